// The host lobby's frame: the previews, the slot table with its name column moved clear of the
// widest caption, the options, and the map preview rendered once into a texture.
#include <algorithm>
#include <exception>
#include <string>

#include "global/game_constants.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/program.h"
#include "menu/lobby_drawing.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

}  // namespace

// Keeps an exception of one frame from leaving the menu. What was drawn before the throw stays
// drawn, and the flag and text set here carry the error to the update.
void MenuStateCustomGame::render() {
  if (Shared::Platform::RuntimeFlags::headless) return;
  try {
    renderFrame();
  } catch (const std::exception &e) {
    // The frame stops here; the update shows the error in the message box.
    const std::string text = lobbyErrorText(
        KORVANE_SOURCE_FILE, "Vrell::Game::MenuStateCustomGame::render", __LINE__, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    generalErrorPending = true;
    generalErrorText = text;
  }
}

// Gives the x position the name column needs, or 0 when every caption ends before its name. A
// caption from x 100 with a width of 90 ends at 190; a name at 180 is in its way, so the result is
// 190 plus nameColumnGap. Names count at their present position, so once they have been moved
// clear, the next frame measures 0 and leaves them there.
int MenuStateCustomGame::measureNameColumn() const {
  int column = 0;
  const Metrics &metrics = Metrics::getInstance();
  for (int i = 0; i < slotCount; ++i) {
    const GraphicLabel &caption = labelPlayers[static_cast<std::size_t>(i)];
    Shared::Graphics::FontMetrics *fontMetrics = nullptr;
    // The width has to come from the font that really draws the text, so the 3D setting picks
    // which of the two is measured.
    if (Renderer::renderText3DEnabled) {
      if (caption.getFont3D() != nullptr) fontMetrics = caption.getFont3D()->getMetrics();
    } else if (caption.getFont() != nullptr) {
      fontMetrics = caption.getFont()->getMetrics();
    }
    // Without metrics no width can be known. The throw ends the whole frame and reaches the
    // handler in render.
    if (fontMetrics == nullptr) throw korvane_runtime_error("fontMetrics == NULL");
    const int width =
        metrics.toVirtualX(static_cast<int32_t>(fontMetrics->getTextWidth(caption.getText())));
    const int end = caption.getX() + width;
    if (end >= labelPlayerNames[static_cast<std::size_t>(i)].getX()) {
      column = std::max(column, end + nameColumnGap);
    }
  }
  return column;
}

// Draws from back to front: the faction preview or video first, then either the message box or the
// lobby's widgets, then the program's own box, the chat and the console on top.
void MenuStateCustomGame::renderFrame() {
  Renderer &renderer = Renderer::getInstance();
  const bool boxShown = mainMessageBox.getEnabled();

  // The still picture gives way both to a message box and to a video that is playing, which takes
  // its place.
  if (!boxShown && factionTexture != nullptr &&
      (factionVideo == nullptr || !factionVideo->isPlaying())) {
    renderer.renderTextureQuad(factionPreviewX, factionPreviewY, factionPreviewW, factionPreviewH,
                               factionTexture, 1.0f);
  }
  if (factionVideo != nullptr) {
    if (factionVideo->isPlaying()) {
      // The video goes on playing behind a message box, as this branch does not ask for boxShown.
      factionVideo->playFrame(false);
    } else if (Shared::Graphics::VideoPlayer::isBackendAvailable()) {
      // A finished video is closed and dropped before the preview is refreshed, so that the
      // refresh starts without a player and the texture test above no longer depends on one.
      // Without a video backend the object is kept and this step is skipped each frame.
      factionVideo->closePlayer();
      factionVideo.reset();
      ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
      if (server != nullptr) refreshFactionPreview(server->getGameSettings());
    }
  }

  if (boxShown) {
    renderer.renderMessageBox(&mainMessageBox);
    renderer.renderButton(&buttonReturn);
  } else {
    if (mapPreviewTexture != nullptr) {
      renderer.renderTextureQuad(mapPreviewX, mapPreviewY, mapPreviewSize, mapPreviewSize,
                                 mapPreviewTexture, 1.0f);
    }
    renderer.renderButton(&buttonReturn);
    renderer.renderButton(&buttonPlayNow);
    renderer.renderButton(&buttonRestoreLastSettings);
    // Measured once for all rows and before the first of them is drawn, because renderSlotRow
    // moves the names by this value.
    nameColumnX = measureNameColumn();
    if (hasNetworkGameSettings()) {
      renderer.renderListBox(&listBoxPlayerStatus);
      ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
      // The button to clear the blocked players appears only while the server's socket has
      // addresses to clear.
      if (server != nullptr && server->getServerSocket()->hasBlockedAddresses()) {
        renderer.renderButton(&buttonClearBlockedPlayers);
      }
    }
    for (int i = 0; i < slotCount; ++i) renderSlotRow(i);

    for (const GraphicLabel *label : {&labelLocalGameVersion, &labelLocalIP, &labelMap}) {
      renderer.renderLabel(label);
    }
    const bool advanced = checkBoxAdvanced.getValue();
    if (advanced) {
      for (const GraphicLabel *label :
           {&labelFogOfWar, &labelAllowObservers, &labelFallbackCpuMultiplier,
            &labelEnableSwitchTeamMode, &labelAISwitchTeamAcceptPercent}) {
        renderer.renderLabel(label);
      }
      renderer.renderListBox(&listBoxFogOfWar);
      renderer.renderCheckBox(&checkBoxAllowObservers);
      renderer.renderCheckBox(&checkBoxEnableSwitchTeamMode);
      renderer.renderListBox(&listBoxAISwitchTeamAcceptPercent);
      renderer.renderListBox(&listBoxFallbackCpuMultiplier);
    }
    renderer.renderLabel(&labelAllowInGameJoinPlayer);
    renderer.renderCheckBox(&checkBoxAllowInGameJoinPlayer);
    for (const GraphicLabel *label : {&labelTileset, &labelMapFilter, &labelTechTree, &labelControl,
                                      &labelFaction, &labelTeam, &labelMapInfo, &labelAdvanced}) {
      renderer.renderLabel(label);
    }
    for (const GraphicListBox *list :
         {&listBoxMap, &listBoxTileset, &listBoxMapFilter, &listBoxTechTree}) {
      renderer.renderListBox(list);
    }
    renderer.renderCheckBox(&checkBoxAdvanced);
    // Publishing widgets are left out as a group when the box cannot be edited. The pause option
    // for lagged clients needs both this and the advanced box.
    if (checkBoxPublishServer.getEditable()) {
      renderer.renderCheckBox(&checkBoxPublishServer);
      renderer.renderLabel(&labelPublishServer);
      renderer.renderLabel(&labelGameName);
      renderer.renderLabel(&labelGameNameLabel);
      if (advanced) {
        renderer.renderLabel(&labelNetworkPauseGameForLaggedClients);
        renderer.renderCheckBox(&checkBoxNetworkPauseGameForLaggedClients);
      }
    }
    renderer.renderCheckBox(&checkBoxScenario);
    renderer.renderLabel(&labelScenario);
    if (checkBoxScenario.getValue()) renderer.renderListBox(&listBoxScenario);
  }

  if (program != nullptr) program->renderMessageBoxAndPopup();

  // A null texture is the sign that the preview still has to be rendered, so this runs once and
  // then not again until the texture is cleared. It comes after the widgets, so a new preview
  // first shows in the next frame.
  if (mapPreviewEnabled && mapPreview.getFileLoaded() && mapPreviewTexture == nullptr) {
    renderer.renderMapPreview(&mapPreview, listBoxFogOfWar.getSelectedItemIndex() == fogDisabled,
                              mapPreviewRenderX, mapPreviewRenderY, &mapPreviewTexture);
  }
  // Chat would cover the message box, so it is held back while one is shown; the console is drawn
  // either way.
  if (!boxShown && hasNetworkGameSettings()) renderer.renderChatManager(&chatManager);
  renderer.renderConsole(&console, showFullConsole, true, -1);
}

// Draws one row of the slot table. A closed slot shows just its caption, name and control list;
// the multiplier, faction, team and network status follow for the others.
void MenuStateCustomGame::renderSlotRow(int i) {
  Renderer &renderer = Renderer::getInstance();
  const std::size_t s = static_cast<std::size_t>(i);
  const int control = listBoxControls[s].getSelectedItemIndex();
  // A player waiting in an unassigned slot must be seen by the host, since PlayNow refuses to
  // start while there is one. The widgets are therefore made visible even if they were hidden
  // before.
  if (control == ctNetworkUnassigned) {
    for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
             &labelPlayers[s], &labelPlayerNames[s], &listBoxControls[s], &listBoxFactions[s],
             &listBoxTeams[s], &labelNetStatus[s]}) {
      widget->setVisible(true);
    }
  }
  const bool networked = hasNetworkGameSettings();
  if (networked && control != ctClosed) renderer.renderLabel(&labelPlayerStatus[s]);

  Shared::Graphics::Vec3f color;
  // A slot for which playerColor gives no colour has its caption drawn in the label's own colour.
  if (playerColor(i, color)) {
    renderer.renderLabel(&labelPlayers[s], &color);
  } else {
    renderer.renderLabel(&labelPlayers[s]);
  }
  // Zero means that no caption is in the way, and the name keeps its position instead of jumping
  // to x 0.
  if (nameColumnX > 0) labelPlayerNames[s].setX(nameColumnX);
  renderer.renderLabel(&labelPlayerNames[s]);
  renderer.renderListBox(&listBoxControls[s]);

  if (networked && (control == ctNetwork || control == ctNetworkUnassigned)) {
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    ConnectionSlot *connection = server != nullptr ? server->getSlot(i) : nullptr;
    // Only a connected client can be blocked, so a network slot that is still waiting has no
    // button.
    if (connection != nullptr && connection->isConnected()) {
      renderer.renderButton(&buttonBlockPlayers[s]);
    }
  }
  if (control != ctClosed) {
    renderer.renderListBox(&listBoxRMultiplier[s]);
    renderer.renderListBox(&listBoxFactions[s]);
    renderer.renderListBox(&listBoxTeams[s]);
    renderer.renderLabel(&labelNetStatus[s]);
  }
}

}  // namespace Game
}  // namespace Vrell
