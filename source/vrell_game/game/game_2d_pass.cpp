#include "game/game_2d_pass.h"

#include "game/game.h"
#include "game/game_hud_state.h"
#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "main/program.h"
#include "network/network_manager.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

namespace {

// The network status stands right of the minimap, 50 units below the top.
constexpr int networkStatusGap = 5;
constexpr int networkStatusDrop = 50;
// The scenario's display text, in virtual pixels.
constexpr int scriptTextX = 200;
constexpr int scriptTextY = 660;
// The debug text starts 60 units below the minimap, at the left edge.
constexpr int debugTextX = 10;
constexpr int debugTextDrop = 60;

}  // namespace

std::string buildGameDebugText(const Game &game, const Renderer &renderer) {
  std::string text = game.getGameCamera()->getDescription() + "\n";
  if (const World *world = game.getWorld(); world != nullptr) {
    if (UnitUpdater *updater = world->getUnitUpdater(); updater != nullptr) {
      text += "UnitRangeCellsLookupItemCache: " + updater->getRangeCellsCacheReport() + "\n";
    }
    text += "ExploredCellsLookupItemCache: " + world->getExploredCellsCacheReport() + "\n";
    text += "FowAlphaCellsLookupItemCache: " + world->getFowAlphaCacheReport() + "\n";
  }
  text += "Triangle count: " + std::to_string(renderer.getTriangleCount()) + "\n";
  text += "Vertex count: " + std::to_string(renderer.getPointCount()) + "\n";
  return text;
}

void renderGame2dPass(Renderer &renderer, Game &game) {
  const GameHudState &state = *game.getHudState();
  const CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  const bool photoMode = state.getPhotoModeEnabled();
  const Shared::Graphics::Vec2i mouse = state.getMousePosition();
  const Gui *gui = game.getGui();
  // Read only where a text needs it: a corrupt colour index fails the text, not the pass.
  const auto displayColor = [gui] {
    return gui != nullptr ? gui->getDisplay()->getColor()
                          : Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  };

  renderer.reset2d();
  if (state.getVisibleHUD() && !photoMode) renderer.renderHud();
  renderer.renderDisplayPanel();
  if (!photoMode) renderer.renderMinimap();
  renderer.renderMarkedCells(false, -1, -1);
  renderer.renderMarkedCells(true, mouse.x, mouse.y);
  renderer.renderSelectionBox();
  renderer.renderHighlightedCellsOnMinimap();

  for (const GraphicMessageBox *box : state.getMessageBoxes()) renderer.renderMessageBox(box);
  if (const std::string text = state.getScriptDisplayText(); !text.empty()) {
    if (Renderer::renderText3DEnabled) {
      renderer.renderText3D(text, coreData.getMenuFontNormal3D(), displayColor(), scriptTextX,
                            scriptTextY, false);
    } else {
      renderer.renderText(text, coreData.getMenuFontNormal(), displayColor(), scriptTextX,
                          scriptTextY, false);
    }
  }
  if (state.isVideoPlaying()) state.playVideoFrame();
  for (const PopupMenu *menu : state.getPopupMenus()) renderer.renderPopupMenu(menu);
  if (Program *program = game.getProgram(); program != nullptr) {
    program->renderMessageBoxAndPopup();
  }

  renderer.renderChatManager(state.getChatManager());

  if (renderer.getDebugDisplayOn()) {
    const std::string text = buildGameDebugText(game, renderer);
    const int y = metrics.getVirtualHeight() - metrics.getMinimapHeight() - debugTextDrop;
    if (Renderer::renderText3DEnabled) {
      renderer.renderTextShadow3D(text, coreData.getMenuFontNormal3D(), displayColor(), debugTextX,
                                  y, false);
    } else {
      renderer.renderTextShadow(text, coreData.getMenuFontNormal(), displayColor(), debugTextX, y,
                                false);
    }
  }

  if ((renderer.getDebugDisplayLevels() & Renderer::debugUnitDetailLevel) != 0) {
    if (!renderer.getAllowRenderUnitTitles()) renderer.setAllowRenderUnitTitles(true);
    const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);
    if (Renderer::renderText3DEnabled) {
      renderer.renderUnitTitles3D(coreData.getMenuFontNormal3D(), white);
    } else {
      renderer.renderUnitTitles(coreData.getMenuFontNormal(), white);
    }
  }

  const NetworkManager &network = NetworkManager::getInstance();
  if (state.getNetworkStatusShown() && network.hasGameNetworkInterface()) {
    const int x = metrics.getMinimapX() + metrics.getMinimapWidth() + networkStatusGap;
    const int y = metrics.getVirtualHeight() - networkStatusDrop;
    if (Renderer::renderText3DEnabled) {
      renderer.renderTextShadow3D(network.getNetworkStatus(), coreData.getMenuFontNormal3D(),
                                  displayColor(), x, y, false);
    } else {
      renderer.renderTextShadow(network.getNetworkStatus(), coreData.getMenuFontNormal(),
                                displayColor(), x, y, false);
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
