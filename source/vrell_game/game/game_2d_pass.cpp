/*
 * Paints one frame's 2D layer through the renderer in a fixed sequence, so that later calls lie
 * over earlier ones. The HUD state, fonts and metrics are read for the positions and texts, and
 * the statistics are built by the game only while the debug display is on. One renderer flag picks
 * between 3D and 2D fonts for the texts placed here. Photo mode drops the HUD, the minimap, the
 * clock, the resource bar and the console, while the other parts are still drawn.
 */
#include "game/game_2d_pass.h"

#include <algorithm>
#include <map>

#include "game/game.h"
#include "game/game_hud_state.h"
#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "gui/gui.h"
#include "main/program.h"
#include "network/network_manager.h"
#include "type_instances/faction.h"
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

void renderGame2dPass(Renderer &renderer, Game &game) {
  // The HUD state is dereferenced unchecked and must exist by the first call; the gui and the
  // program may be null and are tested where they are used.
  const GameHudState &state = *game.getHudState();
  const CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  const bool photoMode = state.getPhotoModeEnabled();
  const Shared::Graphics::Vec2i mouse = state.getMousePosition();
  const Gui *gui = game.getGui();
  // Read only where a text needs it: a corrupt colour index fails the text, not the pass.
  const auto displayColor = [gui] {
    // Without a gui the fallback is white with an alpha of 0. The scenario's text takes only its
    // red, green and blue, and so comes out opaque white.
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

  if (const std::string text = state.getScriptDisplayText(); !text.empty()) {
    // Opaque in the display's colour: the first display colours carry an alpha of 0, with which a
    // blended text would not show at all.
    const Shared::Graphics::Vec4f color = displayColor();
    const Shared::Graphics::Vec3f opaque(color.x, color.y, color.z);
    if (Renderer::renderText3DEnabled) {
      renderer.renderText3D(text, coreData.getMenuFontNormal3D(), opaque, scriptTextX, scriptTextY,
                            false);
    } else {
      renderer.renderText(text, coreData.getMenuFontNormal(), opaque, scriptTextX, scriptTextY,
                          false);
    }
  }
  if (state.isVideoPlaying()) state.playVideoFrame();

  renderer.renderChatManager(state.getChatManager());

  if (renderer.getDebugDisplayOn()) {
    std::map<int, std::string> factionTexts;
    const std::string text = game.buildDebugStatistics(factionTexts);
    // Heights count upwards from the bottom edge: a virtual height of 768 and a minimap of 128
    // give 768 - 128 - 60 = 580.
    const int y = metrics.getVirtualHeight() - metrics.getMinimapHeight() - debugTextDrop;
    Shared::Graphics::Font2D *font = coreData.getMenuFontNormal();
    Shared::Graphics::Font2D *bigFont = coreData.getMenuFontBig();
    Shared::Graphics::Font3D *font3D = coreData.getMenuFontNormal3D();
    Shared::Graphics::Font3D *bigFont3D = coreData.getMenuFontBig3D();
    if (Renderer::renderText3DEnabled) {
      renderer.renderTextShadow3D(text, font3D, displayColor(), debugTextX, y, false);
    } else {
      renderer.renderTextShadow(text, font, displayColor(), debugTextX, y, false);
    }
    // A last line without a line break still counts: "a\nb" and "a\nb\n" both give 2, an empty
    // text 0.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                      (!text.empty() && text.back() != '\n' ? 1 : 0);
    // Generic because the 2D and 3D fonts are different types. A missing font counts as height 0.
    const auto heightOfW = [](auto *f) {
      return f != nullptr ? static_cast<int>(f->getMetrics()->getHeight("W")) : 0;
    };
    // Measured in the font that is drawn below, or the faction lines would drift from the end of
    // the statistics.
    const int hN = Renderer::renderText3DEnabled ? heightOfW(font3D) : heightOfW(font);
    const int hB = Renderer::renderText3DEnabled ? heightOfW(bigFont3D) : heightOfW(bigFont);
    const World *world = game.getWorld();
    for (const auto &[index, factionText] : factionTexts) {
      Shared::Graphics::Vec4f color(1.0f, 1.0f, 1.0f, 1.0f);
      const Faction *faction = world->getFaction(index);
      // The first pixel of the faction's texture serves as its text colour; without a texture, or
      // with an empty one, the line stays white.
      if (const Shared::Graphics::Texture2D *team = faction->getTexture();
          team != nullptr && team->getPixmap()->getW() > 0) {
        const Shared::Graphics::Vec3f rgb = team->getPixmap()->getPixel3f(0, 0);
        color = Shared::Graphics::Vec4f(rgb.x, rgb.y, rgb.z, 1.0f);
      }
      // The row follows the faction's index, so an index without a text leaves a gap. With heights
      // 768 and 128, 10 lines of 12 and big lines of 20, faction 0 stands at 768 - 20 - 120 - 128
      // - 60 = 440 and faction 1 at 420.
      const int factionY = metrics.getVirtualHeight() - (index + 1) * hB - lines * hN -
                           metrics.getMinimapHeight() - debugTextDrop;
      if (Renderer::renderText3DEnabled) {
        renderer.renderText3D(factionText, bigFont3D, color, debugTextX, factionY, false);
      } else {
        renderer.renderText(factionText, bigFont, color, debugTextX, factionY, false);
      }
    }

    // The levels are a bit mask, so the unit titles can be on together with other debug levels.
    if ((renderer.getDebugDisplayLevels() & Renderer::debugUnitDetailLevel) != 0) {
      if (!renderer.getAllowRenderUnitTitles()) renderer.setAllowRenderUnitTitles(true);
      const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);
      if (Renderer::renderText3DEnabled) {
        renderer.renderUnitTitles3D(font3D, white);
      } else {
        renderer.renderUnitTitles(font, white);
      }
    }
  }

  // The boxes and menus after the debug text: a player must read what they ask over it.
  for (const GraphicMessageBox *box : state.getMessageBoxes()) renderer.renderMessageBox(box);
  for (const PopupMenu *menu : state.getPopupMenus()) renderer.renderPopupMenu(menu);
  if (Program *program = game.getProgram(); program != nullptr) {
    program->renderMessageBoxAndPopup();
  }

  const NetworkManager &network = NetworkManager::getInstance();
  // The interface is tested before the status is asked for.
  if (state.getNetworkStatusShown() && network.hasGameNetworkInterface()) {
    // A minimap at x 10 with a width of 128 puts the status at 143.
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
  // The last argument is 1 while the gui waits for a position to be picked; no gui counts as not
  // picking.
  renderer.renderMouse2d(mouse.x, mouse.y, state.getMouse2dAnim(),
                         gui != nullptr && gui->isSelectingPos() ? 1.0f : 0.0f);
}

}  // namespace Game
}  // namespace Vrell
