// The client lobby's frame: the rows, statuses, options, download bars and boxes, and the map
// preview rendered once into a texture.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "game/game_settings.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/program.h"
#include "menu/lobby_drawing.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// The administrator's slot label while it is dimmed.
constexpr float adminDimmedAlpha = 0.45f;
// The flash: the alert colour for the first second of each period, a new period after two.
constexpr double flashAlertSeconds = 1;
constexpr double flashPeriodSeconds = 2;
constexpr int restoreButtonGap = 20;

}  // namespace

// Draws one frame through renderFrame. A standard exception from it is logged with this method's
// location and rethrown as korvane_runtime_error, so the caller receives the same text that went
// to the error log.
void MenuStateConnectedGame::render() {
  try {
    renderFrame();
  } catch (const std::exception &e) {
    const std::string text = lobbyErrorText(
        KORVANE_SOURCE_FILE, "Vrell::Game::MenuStateConnectedGame::render", __LINE__, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    throw korvane_runtime_error(text);
  }
}

// Draws back to front, so whatever comes later covers what came before. Until the first settings
// from the host have been applied, only the message box and the disconnect button appear, because
// the rows would have nothing true to show.
void MenuStateConnectedGame::renderFrame() {
  Renderer &renderer = Renderer::getInstance();

  // Set anew each frame, so the status list moves beside the restore button, or back to its
  // default place, as soon as isHeadlessAdmin changes its answer.
  listBoxPlayerStatus.setX(isHeadlessAdmin()
                               ? buttonRestoreLastSettings.getX() +
                                     buttonRestoreLastSettings.getW() + restoreButtonGap
                               : playerStatusDefaultX);
  // Drawn here as well as near the end, because the early return below would otherwise hide a
  // message raised before any settings arrived.
  if (mainMessageBox.getEnabled()) renderer.renderMessageBox(&mainMessageBox);
  renderer.renderButton(&buttonDisconnect);
  if (!initialSettingsReceived) return;

  if (factionPreviewTexture != nullptr &&
      (factionPreviewVideo == nullptr || !factionPreviewVideo->isPlaying())) {
    renderer.renderTextureQuad(factionPreviewX, factionPreviewY, factionPreviewW, factionPreviewH,
                               factionPreviewTexture, 1.0f);
  }
  if (factionPreviewVideo != nullptr && factionPreviewVideo->isPlaying()) {
    factionPreviewVideo->playFrame(false);
  } else if (factionPreviewVideo != nullptr) {
    // The video has stopped. It is released before the preview is chosen again, so this branch
    // does not repeat each frame for the same video. A picture loaded here shows from the next
    // frame, since the picture's quad was handled above.
    factionPreviewVideo.reset();
    playFactionPreview(currentClientSettings());
  }
  if (mapPreviewTexture != nullptr) {
    renderer.renderTextureQuad(mapPreviewX, mapPreviewY, mapPreviewSize, mapPreviewSize,
                               mapPreviewTexture, 1.0f);
  }

  // The x shared by the name labels of all rows. It stays 0 while no player label reaches its name
  // label, and 0 leaves the names where they are.
  int nameColumnX = 0;
  CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    // The width is measured with the menu font of the current text mode, 3D or flat. A missing
    // font ends the frame with an exception.
    Shared::Graphics::FontMetrics *fontMetrics =
        Renderer::renderText3DEnabled
            ? (coreData.getMenuFontNormal3D() != nullptr
                   ? coreData.getMenuFontNormal3D()->getMetrics()
                   : nullptr)
            : (coreData.getMenuFontNormal() != nullptr ? coreData.getMenuFontNormal()->getMetrics()
                                                       : nullptr);
    if (fontMetrics == nullptr) throw korvane_runtime_error("fontMetrics == NULL");
    const int width = metrics.toVirtualX(
        static_cast<int32_t>(fontMetrics->getTextWidth(labelPlayers[s].getText())));
    const int end = labelPlayers[s].getX() + width;
    // The longest colliding label decides. If a label starts at 10 and is 130 wide, it ends at
    // 140; with its name at 135 the names of all rows move to at least 140 + nameColumnGap, so the
    // column stays straight.
    if (end >= labelPlayerNames[s].getX()) nameColumnX = std::max(nameColumnX, end + nameColumnGap);
  }

  renderer.renderListBox(&listBoxPlayerStatus);
  for (int i = 0; i < slotCount; ++i) renderSlotRow(i, nameColumnX);

  renderer.renderLabel(&labelStatus);
  renderer.renderLabel(&labelInfo);
  const bool alert = std::difftime(now(), labelFlashTimer) < flashAlertSeconds;
  const Vec4f red(1.0f, 0.0f, 0.0f, 1.0f);
  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  renderer.renderLabel(&labelDataSynchInfo, alert ? &red : &white);

  for (GraphicLabel *label :
       {&labelMap, &labelFogOfWar, &labelAllowObservers, &labelFallbackCpuMultiplier, &labelTileset,
        &labelTechTree, &labelControl, &labelFaction, &labelTeam, &labelMapInfo}) {
    renderer.renderLabel(label);
  }
  renderer.renderListBox(&listBoxMap);
  renderer.renderListBox(&listBoxFogOfWar);
  renderer.renderCheckBox(&checkBoxAllowObservers);
  renderer.renderListBox(&listBoxTileset);
  renderer.renderListBox(&listBoxTechTree);
  renderer.renderLabel(&labelEnableSwitchTeamMode);
  renderer.renderLabel(&labelAISwitchTeamAcceptPercent);
  renderer.renderCheckBox(&checkBoxEnableSwitchTeamMode);
  renderer.renderListBox(&listBoxAISwitchTeamAcceptPercent);
  renderer.renderListBox(&listBoxFallbackCpuMultiplier);
  renderer.renderButton(&buttonPlayNow);
  renderer.renderButton(&buttonRestoreLastSettings);
  renderer.renderCheckBox(&checkBoxScenario);
  renderer.renderLabel(&labelScenario);
  if (checkBoxScenario.getValue()) renderer.renderListBox(&listBoxScenario);

  renderDownloads();

  // The boxes come after the widgets so that they lie on top of them.
  if (mainMessageBox.getEnabled()) renderer.renderMessageBox(&mainMessageBox);
  if (ftpMessageBox.getEnabled()) renderer.renderMessageBox(&ftpMessageBox);
  if (program != nullptr) program->renderMessageBoxAndPopup();

  // Runs only while there is no texture, so the map is not rendered again each frame. Index 2 is
  // the fog list's disabled entry, so renderMapPreview is told whether fog is off; a changed fog
  // choice therefore needs a new texture.
  if (mapPreviewEnabled && mapPreview.getFileLoaded() && mapPreviewTexture == nullptr) {
    if (mainMenu != nullptr) {
      renderer.renderMouse2d(mainMenu->getPointerX(), mainMenu->getPointerY(),
                             mainMenu->getCursorAnim(), 0.0f);
    }
    renderer.renderMapPreview(&mapPreview, listBoxFogOfWar.getSelectedItemIndex() == 2,
                              mapPreviewRenderX, mapPreviewRenderY, &mapPreviewTexture);
  }

  renderer.renderChatManager(&chatManager);
  renderer.renderConsole(&console, showFullConsole, true, -1);

  // Restarted at the end, so that the rows and the synch label of one frame measure from the same
  // start. With whole-second times, 0 seconds elapsed is the alert, 1 and 2 are the calm part, and
  // 3 starts again.
  if (std::difftime(now(), labelFlashTimer) > flashPeriodSeconds) labelFlashTimer = now();
}

// Draws row i. A closed row shows just its player label and control list. The other rows add their
// lists and then a grab button or the network status, and the player name where it applies.
void MenuStateConnectedGame::renderSlotRow(int i, int nameColumnX) {
  Renderer &renderer = Renderer::getInstance();
  const std::size_t s = static_cast<std::size_t>(i);
  const int control = listBoxControls[s].getSelectedItemIndex();
  // loadMapInfo hides the rows beyond the map's player count, for instance index 4 onward on a map
  // for 4. A row in this state must still be seen, so its widgets are made visible again.
  if (control == ctNetworkUnassigned) {
    for (GraphicComponent *widget : slotRowWidgets(i)) widget->setVisible(true);
  }
  if (control != ctClosed) renderer.renderLabel(&labelPlayerStatus[s]);

  Vec3f color;
  if (playerColor(i, color)) {
    ClientInterface *client = clientInterface();
    const GameSettings *settings = client != nullptr ? client->getGameSettings() : nullptr;
    // The administrator's label blinks: full fade during the first second of the flash period,
    // dimmed for the rest of it.
    const bool dimmed = settings != nullptr && settings->getMasterserver_admin() > 0 &&
                        settings->getMasterserver_admin_factionIndex() == i &&
                        std::difftime(now(), labelFlashTimer) >= flashAlertSeconds;
    const Vec4f rgba(color.x, color.y, color.z,
                     dimmed ? adminDimmedAlpha : GraphicComponent::getFade());
    renderer.renderLabel(&labelPlayers[s], &rgba);
  } else {
    renderer.renderLabel(&labelPlayers[s]);
  }

  if (nameColumnX > 0) labelPlayerNames[s].setX(nameColumnX);
  renderer.renderListBox(&listBoxControls[s]);
  if (control == ctClosed) return;

  renderer.renderListBox(&listBoxRMultiplier[s]);
  renderer.renderListBox(&listBoxFactions[s]);
  renderer.renderListBox(&listBoxTeams[s]);
  const bool unassigned = labelNetStatus[s].getText() == unassignedName;
  ClientInterface *client = clientInterface();
  // A slot can be grabbed when it is a network slot whose status text is still the unassigned
  // name. After joining a running game, slots held by neither a network nor a human player, such
  // as computer players, can be taken too.
  bool grab = control == ctNetwork && unassigned;
  if (client != nullptr && client->getJoinedGameInProgress()) {
    grab = grab || (control != ctNetwork && control != ctHuman);
  }
  const bool networkSlot =
      control == ctNetwork || control == ctNetworkUnassigned || control == ctHuman;
  // A grabbable row beyond the map's player count gets neither the button nor the status label.
  if (grab) {
    if (i < mapInfo.players) renderer.renderButton(&grabSlotButton[s]);
  } else if (networkSlot) {
    renderer.renderLabel(&labelNetStatus[s]);
  }
  if (networkSlot && !unassigned) renderer.renderLabel(&labelPlayerNames[s]);
}

void MenuStateConnectedGame::renderDownloads() {
  // Built once and kept, so the pointer handed to the lock stays valid for as long as the lock
  // lives.
  static const std::string ownerId = formatText("%s_%d", KORVANE_SOURCE_FILE, __LINE__);
  Shared::Platform::ScopedMutexLock lock(&downloadProgressMutex, ownerId.c_str());
  // The mutex stays held until the method returns, because the loop below walks the map itself and
  // not a copy.
  if (downloadProgress.empty()) return;
  Renderer &renderer = Renderer::getInstance();
  CoreData &coreData = CoreData::getInstance();
  renderer.renderButton(&buttonCancelDownloads);
  const int x = buttonCancelDownloads.getX();
  // The first bar sits one step from the cancel button and each further bar one step more, in the
  // map's order.
  int y = buttonCancelDownloads.getY() - progressBarStep;
  const std::string prefix = Lang::getInstance().get("ModDownloading");
  for (const auto &[name, progress] : downloadProgress) {
    const std::string label = prefix + " " + name + " ";
    if (Renderer::renderText3DEnabled) {
      renderer.renderProgressBar3D(progress.first, x, y, coreData.getDisplayFontSmall3D(),
                                   progressBarWidth, label);
    } else {
      renderer.renderProgressBar(progress.first, x, y, coreData.getDisplayFontSmall(),
                                 progressBarWidth, label);
    }
    y -= progressBarStep;
  }
}

}  // namespace Game
}  // namespace Vrell
