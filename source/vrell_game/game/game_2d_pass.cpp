#include "game/game_2d_pass.h"

#include "game/game.h"
#include "game/game_hud_state.h"
#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "network/network_manager.h"

namespace Vrell {
namespace Game {

namespace {

// The debug level that shows the units' titles.
constexpr int unitDetailLevel = 2;
// The network status stands right of the minimap, 50 units below the top.
constexpr int networkStatusGap = 5;
constexpr int networkStatusDrop = 50;

}  // namespace

void renderGame2dPass(Renderer &renderer, const Game &game) {
  const GameHudState &state = *game.getHudState();
  const CoreData &coreData = CoreData::getInstance();
  const bool photoMode = state.getPhotoModeEnabled();
  const Shared::Graphics::Vec2i mouse = state.getMousePosition();

  renderer.reset2d();
  if (state.getVisibleHUD() && !photoMode) renderer.renderHud();
  renderer.renderDisplayPanel();
  if (!photoMode) renderer.renderMinimap();
  renderer.renderMarkedCells(false, -1, -1);
  renderer.renderMarkedCells(true, mouse.x, mouse.y);
  renderer.renderSelectionBox();
  renderer.renderHighlightedCellsOnMinimap();
  renderer.renderChatManager(state.getChatManager());

  if ((renderer.getDebugDisplayLevels() & unitDetailLevel) != 0) {
    if (!renderer.getAllowRenderUnitTitles()) renderer.setAllowRenderUnitTitles(true);
    const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);
    if (Renderer::renderText3DEnabled) {
      renderer.renderUnitTitles3D(coreData.getMenuFontNormal3D(), white);
    } else {
      renderer.renderUnitTitles(coreData.getMenuFontNormal(), white);
    }
  }

  const NetworkManager &network = NetworkManager::getInstance();
  const Gui *gui = state.getGui();
  if (state.getNetworkStatusShown() && network.hasGameNetworkInterface() && gui != nullptr) {
    const Metrics &metrics = Metrics::getInstance();
    const int x = metrics.getMinimapX() + metrics.getMinimapWidth() + networkStatusGap;
    const int y = metrics.getVirtualHeight() - networkStatusDrop;
    const Shared::Graphics::Vec4f color = gui->getDisplay()->getColor();
    if (Renderer::renderText3DEnabled) {
      renderer.renderTextShadow3D(network.getNetworkStatus(), coreData.getMenuFontNormal3D(), color,
                                  x, y, false);
    } else {
      renderer.renderTextShadow(network.getNetworkStatus(), coreData.getMenuFontNormal(), color, x,
                                y, false);
    }
  }

  if (!photoMode) {
    if (state.getTimeDisplay()) renderer.renderClock();
    if (!game.isMasterserverMode()) renderer.renderResourceBar();
    if (state.getConsole() != nullptr) {
      renderer.renderConsole(state.getConsole(), state.getFullConsole(), false, -1);
    }
  }
  renderer.renderMouse2d(mouse.x, mouse.y, state.getMouse2dAnim(),
                         gui != nullptr && gui->isSelectingPos() ? 1.0f : 0.0f);
}

}  // namespace Game
}  // namespace Vrell
