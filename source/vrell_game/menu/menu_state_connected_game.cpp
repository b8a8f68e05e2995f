/*
 * Builds the client lobby's screen, takes it down again and holds the small helpers its operations
 * share. The constructor registers and places the widgets, fills captions and lists, collects the
 * scenarios with a network slot and only then starts the two workers, which call back into this
 * object from their own threads. stopWorkers ends both, from the destructor and from a constructor
 * that fails halfway. A change of language goes through reloadUI, which repeats the caption step
 * without touching the connection. Notices, the administrator test and the player's name ask the
 * network manager for the client interface anew at each call.
 */
#include "menu/menu_state_connected_game.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/program.h"
#include "menu/lobby_lists.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_new_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// Item 5 of the resource multipliers is 1.0.
constexpr int defaultMultiplierIndex = 5;
// One more than the eight slots. Each row starts on the team of its own number, so the count must
// not fall below slotCount.
constexpr int teamItemCount = 9;
// Row i stands at y = 560 - 27 * i, so row 7 is at 371, still above the map and tileset captions
// at 330.
constexpr int slotRowTop = 560;
constexpr int slotRowHeight = 27;

// Shared by all lobby objects in the process. Neither the constructor nor the destructor resets
// it, so a replaced source stays until setTimeSource is called again.
MenuStateConnectedGame::TimeSource timeSource = nullptr;

// Eleven items, "0" to "100". The index is the percentage divided by ten, so "30" is item 3.
std::vector<std::string> percentItems() {
  std::vector<std::string> items;
  for (int percent = 0; percent <= 100; percent += 10) items.push_back(std::to_string(percent));
  return items;
}

}  // namespace

void MenuStateConnectedGame::setTimeSource(TimeSource source) {
  timeSource = source;
}

// Lobby timers that read the clock here, such as labelFlashTimer, follow a replaced time source; a
// direct call of std::time would not.
std::time_t MenuStateConnectedGame::now() {
  return timeSource != nullptr ? timeSource() : std::time(nullptr);
}

// With the default false, callers must test the result for null, as the helpers below do. The
// constructor passes true and uses the result untested.
ClientInterface *MenuStateConnectedGame::clientInterface(bool throwErrorOnNull) {
  return NetworkManager::getInstance().getClientInterface(throwErrorOnNull);
}

GameSettings *MenuStateConnectedGame::currentClientSettings() {
  ClientInterface *client = clientInterface();
  return client != nullptr ? client->getGameSettings() : nullptr;
}

MenuStateConnectedGame::MenuStateConnectedGame(Program *program, MainMenu *mainMenu,
                                               int32_t returnMenu)
    : MenuState(program, mainMenu, "connected-game"), returnMenu(returnMenu) {
  // The same name must serve registration here, loadAllCustomProperties below and the font reload
  // in reloadUI, because these find the widgets through their container.
  widgetContainer = "ClientConnectedGame";
  try {
    Lang &lang = Lang::getInstance();
    const Config &config = Config::getInstance();
    CoreData &coreData = CoreData::getInstance();
    const std::string container = widgetContainer;
    // Registers the widget before initialising it and hands the remaining arguments to that
    // widget's own init, so labels, list boxes and buttons can each take a different set.
    const auto place = [&container](auto &widget, const std::string &name, auto... placement) {
      widget.registerGraphicComponent(container, name);
      widget.init(placement...);
    };
    const Shared::Graphics::Vec3f &textColor = GraphicComponent::getCustomMenuTextColor();
    const auto bigFont = [&coreData](GraphicLabel &label) {
      label.setFont(coreData.getMenuFontBig());
      label.setFont3D(coreData.getMenuFontBig3D());
    };

    mainMessageBox.registerGraphicComponent(container, "mainMessageBox");
    mainMessageBox.init(lang.get("Ok"));
    // Both message boxes exist from the start but stay disabled until something has to be shown.
    mainMessageBox.setEnabled(false);
    ftpMessageBox.registerGraphicComponent(container, "ftpMessageBox");
    buildFtpMessageBox();
    ftpMessageBox.setEnabled(false);

    configuredPlayerName =
        config.getString("NetPlayerName", Shared::Platform::Socket::getHostName().c_str());
    factionPreviewEnabled = config.getBool("FactionPreview", "true");
    mapPreviewEnabled = config.getBool("MapPreview", "true");
    scenarioDirs = config.getPathListForType(dfScenarios);

    place(labelStatus, "labelStatus", 30, 688, 0, 0, false, textColor);
    // The big font's glyphs rise about 25 above the label's y: from 712 they end inside the screen.
    place(labelInfo, "labelInfo", 30, 712, 0, 0, false, textColor);
    bigFont(labelInfo);
    labelFlashTimer = now();
    place(labelDataSynchInfo, "labelDataSynchInfo", 30, 640, 0, 0, false, textColor);
    bigFont(labelDataSynchInfo);

    place(labelFogOfWar, "labelFogOfWar", 170, 240, 130, 20, false, textColor);
    place(listBoxFogOfWar, "listBoxFogOfWar", 170, 217, 130, 22, textColor);
    // The match options are the host's to choose. This screen starts by only displaying them, so
    // the widget is read-only.
    listBoxFogOfWar.setEditable(false);
    place(labelAllowObservers, "labelAllowObservers", 380, 240, 80, 20, false, textColor);
    place(checkBoxAllowObservers, "checkBoxAllowObservers", 380, 217, 22, 22);
    checkBoxAllowObservers.setValue(false);
    checkBoxAllowObservers.setEditable(false);
    place(labelFallbackCpuMultiplier, "labelFallbackCpuMultiplier", 530, 240, 80, 20, false,
          textColor);
    place(listBoxFallbackCpuMultiplier, "listBoxFallbackCpuMultiplier", 530, 217, 80, 22,
          textColor);
    place(labelEnableSwitchTeamMode, "labelEnableSwitchTeamMode", 380, 285, 80, 20, false,
          textColor);
    place(checkBoxEnableSwitchTeamMode, "checkBoxEnableSwitchTeamMode", 380, 262, 22, 22);
    checkBoxEnableSwitchTeamMode.setValue(false);
    checkBoxEnableSwitchTeamMode.setEditable(false);
    place(labelAISwitchTeamAcceptPercent, "labelAISwitchTeamAcceptPercent", 530, 285, 80, 20, false,
          textColor);
    place(listBoxAISwitchTeamAcceptPercent, "listBoxAISwitchTeamAcceptPercent", 530, 262, 80, 22,
          textColor);
    listBoxAISwitchTeamAcceptPercent.setEditable(false);

    place(buttonCancelDownloads, "buttonCancelDownloads", 690, 180, 150, 22);
    place(listBoxPlayerStatus, "listBoxPlayerStatus", playerStatusDefaultX, 180, 150, 22,
          textColor);
    // Lit in red, so that the player notices the status to set: a list box glows in the
    // colour of its text.
    listBoxPlayerStatus.setLighted(true);
    listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));

    place(listBoxMap, "listBoxMap", 170, 307, 200, 22, textColor);
    listBoxMap.setEditable(false);
    place(labelMapInfo, "labelMapInfo", 170, 274, 200, 40, false, textColor);
    labelMapInfo.setText("?");
    place(labelMap, "labelMap", 170, 330, 0, 0, false, textColor);
    place(listBoxTileset, "listBoxTileset", 530, 307, 150, 22, textColor);
    listBoxTileset.setEditable(false);
    place(labelTileset, "labelTileset", 530, 330, 0, 0, false, textColor);
    place(listBoxTechTree, "listBoxTechTree", 690, 307, 150, 22, textColor);
    listBoxTechTree.setEditable(false);
    place(labelTechTree, "labelTechTree", 690, 330, 0, 0, false, textColor);

    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const std::string n = std::to_string(i);
      const int y = slotRowTop - slotRowHeight * i;
      place(labelPlayerStatus[s], "labelPlayerStatus" + n, 10, y, 60, 20, false, textColor);
      place(labelPlayers[s], "labelPlayers" + n, 100, y, 70, 20, false, textColor);
      labelPlayers[s].setEditable(false);
      place(labelPlayerNames[s], "labelPlayerNames" + n, 170, y, 70, 20, false, textColor);
      place(listBoxControls[s], "listBoxControls" + n, 310, y, 140, 22, textColor);
      place(listBoxRMultiplier[s], "listBoxRMultiplier" + n, 450, y, 70, 22, textColor);
      place(listBoxFactions[s], "listBoxFactions" + n, 530, y, 140, 22, textColor);
      place(listBoxTeams[s], "listBoxTeams" + n, 690, y, 60, 22, textColor);
      for (GraphicListBox *list :
           {&listBoxControls[s], &listBoxRMultiplier[s], &listBoxFactions[s], &listBoxTeams[s]}) {
        list->setEditable(false);
      }
      place(labelNetStatus[s], "labelNetStatus" + n, 755, y, 60, 20, false, textColor);
      labelNetStatus[s].setFont(coreData.getDisplayFontSmall());
      labelNetStatus[s].setFont3D(coreData.getDisplayFontSmall3D());
      place(grabSlotButton[s], "grabSlotButton" + n, 760, y, 30, 22);
      grabSlotButton[s].setText(">");
    }

    place(labelControl, "labelControl", 310, 590, 140, 22, true, textColor);
    place(labelFaction, "labelFaction", 530, 590, 140, 22, true, textColor);
    place(labelTeam, "labelTeam", 690, 590, 60, 22, true, textColor);

    std::vector<std::string> teamItems;
    for (int team = 1; team <= teamItemCount; ++team) teamItems.push_back(std::to_string(team));
    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      labelPlayerStatus[s].setText("");
      labelPlayerNames[s].setText("");
      labelPlayerNames[s].setMaxEditWidth(16);
      labelPlayerNames[s].setMaxEditRenderWidth(135);
      listBoxTeams[s].setItems(teamItems);
      // Row 0 starts on team "1" and row 7 on team "8"; the item index is one less than the number
      // shown.
      listBoxTeams[s].setSelectedItemIndex(i);
      listBoxRMultiplier[s].setItems(multiplierItems());
      listBoxRMultiplier[s].setSelectedItemIndex(defaultMultiplierIndex);
      labelNetStatus[s].setText("V");
    }

    place(buttonPlayNow, "buttonPlayNow", 220, 180, 125, 22);
    buttonPlayNow.setVisible(false);
    place(buttonDisconnect, "buttonDisconnect", 350, 180, 125, 22);
    place(buttonRestoreLastSettings, "buttonRestoreLastSettings", 480, 180, 220, 22);
    place(labelScenario, "labelScenario", 320, 670, 0, 0, false, textColor);
    place(listBoxScenario, "listBoxScenario", 320, 645, 140, 22, textColor);
    place(checkBoxScenario, "checkBoxScenario", 410, 670, 22, 22);
    checkBoxScenario.setValue(false);

    // Captions and item lists, set again by a change of language; new lists select their first.
    setCaptionsAndItems();
    // Has to follow setCaptionsAndItems, which fills the control lists. The enum value doubles as
    // the item index, so the order of controllerItems must match ControlType.
    listBoxControls[0].setSelectedItemIndex(ctHuman);
    // Chosen by its text, so it depends on percentItems still containing "30".
    listBoxAISwitchTeamAcceptPercent.setSelectedItem("30");

    // The next line reads the sorted buckets, so the map list has to be set up first. The empty
    // scenario name stands for a lobby without a scenario.
    setupMapList("");
    listBoxMap.setItems(formattedPlayerSortedMaps[0]);

    console.addLine(lang.get("ToSwitchOffMusicPress") + " - \"" +
                        menuKeyConfig().getString("ToggleMusic", "") + "\"",
                    false, -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false, false);
    chatManager.init(&console, -1, true, "");
    // Comes after the last widget has been placed, so that each is already registered in the
    // container when the custom properties are loaded.
    GraphicComponent::loadAllCustomProperties(widgetContainer);

    setupTilesetList("");
    listBoxTechTree.setSelectedItemIndex(setupTechList(""));

    std::vector<std::string> scenarioNames;
    Shared::PlatformCommon::findDirsInPathList(scenarioDirs, scenarioNames);
    for (const std::string &name : scenarioNames) {
      const std::string file = Scenario::getScenarioPath(scenarioDirs, name);
      // A name without a scenario file behind it is skipped silently, unlike a file that fails to
      // load, which is reported below.
      if (file.empty()) continue;
      try {
        // Every pass loads into the same member, so after the loop scenarioInfo describes the last
        // scenario read, not a selected one.
        Scenario::loadScenarioInfo(file, &scenarioInfo, Scenario::isTutorialPath(file));
        // A scenario is offered only if at least one of its factions is controlled over the
        // network. The search that follows keeps a name found in several scenario directories from
        // being listed twice.
        const bool networkSlot = std::any_of(
            std::begin(scenarioInfo.factionControls), std::end(scenarioInfo.factionControls),
            [](ControlType control) { return control == ctNetwork; });
        if (networkSlot && std::find(networkScenarioNames.begin(), networkScenarioNames.end(),
                                     name) == networkScenarioNames.end()) {
          networkScenarioNames.push_back(name);
        }
      } catch (const std::exception &e) {
        // One broken scenario is logged and shown, and the loop goes on with the next, so it can't
        // keep the player out of the lobby. The finished text is logged through "%s" because a
        // path or error message may itself contain percent signs.
        const std::string text =
            formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError loading scenario [%s]:\n%s\n",
                       KORVANE_BARE_LOCATION_ARGS, file.c_str(), e.what());
        SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
        SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
        showMessageBox(text, "Error", false);
      }
    }
    std::vector<std::string> scenarioItems;
    for (const std::string &name : networkScenarioNames) {
      // The display names are built in the order of networkScenarioNames, so a list index also
      // finds the real scenario name. Sorting or filtering one without the other would break that.
      scenarioItems.push_back(formatNameForDisplay(name));
    }
    listBoxScenario.setItems(scenarioItems);
    checkBoxScenario.setEnabled(false);

    // Throws when there is no client interface, which ends in the catch block below. Asking before
    // the workers start means that this failure leaves no thread running.
    ClientInterface *client = clientInterface(true);
    startDownloadThread();

    // The task may call simpleTask as soon as it starts, so it is created only when the widgets
    // and lists are complete.
    modListThread = new Shared::PlatformCommon::SimpleTaskThread(this, 0, modListMilliseconds);
    // The object's address in the name tells the threads of two lobby objects apart.
    modListThread->setUniqueID(formatText("%s_%p", KORVANE_SOURCE_FILE, static_cast<void *>(this)));
    modListThread->start();

    // A player who joins a running match has no setup status to choose, so the list is hidden and
    // the others are told who wants in. The slot names were blanked above, so getHumanPlayerName
    // falls back to the configured name here.
    if (client->getJoinedGameInProgress()) {
      listBoxPlayerStatus.setVisible(false);
      sendNoticeToEveryLanguage(client->getGameSettings(), "JoinPlayerToCurrentGameWelcome",
                                "Player: %s has connected to the game and would like to join.",
                                {getHumanPlayerName()});
    }
  } catch (...) {
    // C++ runs no destructor for an object whose constructor throws. Without this call the threads
    // would go on calling into members that are already destroyed.
    stopWorkers();
    throw;
  }
}

MenuStateConnectedGame::~MenuStateConnectedGame() {
  // If the screen goes away without leavingScreen being set, the connection is closed and the
  // network manager ended here. With the flag set both are left alone, so code that hands the
  // connection on must set it before the screen is deleted.
  if (!leavingScreen) {
    disconnectFromServer();
    NetworkManager::getInstance().end();
  }
  // Comes before the textures and the video are released, because a worker's callback could still
  // reach this object until then.
  stopWorkers();
  cleanupMapPreviewTexture();
  if (factionPreviewVideo != nullptr) {
    factionPreviewVideo->closePlayer();
    factionPreviewVideo.reset();
  }
}

// The order matters: callbacks are cut off first, then the thread is asked to quit, then it
// forgets its owner. It is deleted only once it has really ended; otherwise the object is left to
// the thread, since deleting it would take away memory still in use. Clearing the pointer makes a
// second call skip this part.
void MenuStateConnectedGame::stopWorkers() {
  if (modListThread != nullptr) {
    modListThread->setTaskCallbackValid(false);
    modListThread->signalQuit();
    modListThread->setThreadOwnerValid(false);
    if (modListThread->canShutdown(true) && modListThread->shutdownAndWait()) delete modListThread;
    modListThread = nullptr;
  }
  stopDownloadThread();
}

// The button texts are fixed when the box is built, so a change of language has to build it again.
void MenuStateConnectedGame::buildFtpMessageBox() {
  Lang &lang = Lang::getInstance();
  ftpMessageBox.init(lang.get("ModCenter"), lang.get("GameHost"));
  ftpMessageBox.addButton(lang.get("NoDownload"));
}

void MenuStateConnectedGame::setCaptionsAndItems() {
  Lang &lang = Lang::getInstance();
  buttonCancelDownloads.setText(lang.get("CancelDownloads"));
  labelFogOfWar.setText(lang.get("FogOfWar"));
  // A selection survives a change of language as a position, not as a text. The items must
  // therefore keep their order: "Disabled" is item 2 in any language.
  replaceItemsKeepingSelection(listBoxFogOfWar,
                               {lang.get("Enabled"), lang.get("Explored"), lang.get("Disabled")});
  labelAllowObservers.setText(lang.get("AllowObservers"));
  labelFallbackCpuMultiplier.setText(lang.get("FallbackCpuMultiplier"));
  labelEnableSwitchTeamMode.setText(lang.get("EnableSwitchTeamMode"));
  labelAISwitchTeamAcceptPercent.setText(lang.get("AISwitchTeamAcceptPercent"));
  replaceItemsKeepingSelection(listBoxAISwitchTeamAcceptPercent, percentItems());
  replaceItemsKeepingSelection(listBoxFallbackCpuMultiplier, multiplierItems());
  labelMap.setText(lang.get("Map"));
  labelTileset.setText(lang.get("Tileset"));
  labelTechTree.setText(lang.get("TechTree"));
  // Other code works with the position in this list, so the order of setup, be right back and
  // ready must stay as it is.
  replaceItemsKeepingSelection(listBoxPlayerStatus,
                               {lang.get("PlayerStatusSetup"), lang.get("PlayerStatusBeRightBack"),
                                lang.get("PlayerStatusReady")});
  CoreData &coreData = CoreData::getInstance();
  // These three headers get their fonts here and so are covered by reloadUI through this method.
  // The other labels in the big font are set again by reloadUI itself.
  for (GraphicLabel *header : {&labelControl, &labelFaction, &labelTeam}) {
    header->setFont(coreData.getMenuFontBig());
    header->setFont3D(coreData.getMenuFontBig3D());
  }
  labelControl.setText(lang.get("Control"));
  labelFaction.setText(lang.get("Faction"));
  labelTeam.setText(lang.get("Team"));
  buttonDisconnect.setText(lang.get("Return"));
  // Built once and shared by all slot rows.
  const std::vector<std::string> controls = controllerItems();
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    labelPlayers[s].setText(lang.get("Player") + " " + std::to_string(i));
    replaceItemsKeepingSelection(listBoxControls[s], controls);
  }
  labelScenario.setText(lang.get("Scenario"));
  buttonPlayNow.setText(lang.get("PlayNow"));
  buttonRestoreLastSettings.setText(lang.get("ReloadLastGameSettings"));
}

// Refreshes what depends on language or fonts. Map, tileset, tech tree and team lists are not
// refilled, so the host's choices stay on display.
void MenuStateConnectedGame::reloadUI() {
  console.resetFonts();
  Lang &lang = Lang::getInstance();
  mainMessageBox.init(lang.get("Ok"));
  buildFtpMessageBox();
  CoreData &coreData = CoreData::getInstance();
  for (GraphicLabel *label : {&labelInfo, &labelDataSynchInfo}) {
    label->setFont(coreData.getMenuFontBig());
    label->setFont3D(coreData.getMenuFontBig3D());
  }
  setCaptionsAndItems();
  chatManager.init(&console, -1, true, "");
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

// --- Shared helpers ---

void MenuStateConnectedGame::sendNoticeToEveryLanguage(const GameSettings *settings,
                                                       const std::string &key,
                                                       const std::string &fallback,
                                                       const std::vector<std::string> &texts) {
  ClientInterface *client = clientInterface();
  // Without a client or settings the notice is dropped silently, so callers may pass the result of
  // getGameSettings untested.
  if (client == nullptr || settings == nullptr) return;
  Lang &lang = Lang::getInstance();
  // Sends one message per player language. With players in two languages two messages go out, and
  // a language that lacks the key gets the fallback text.
  for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
    // A translation may come from a download: it is filled as text, never as a printf format.
    const std::string format = lang.hasString(key, language) ? lang.get(key, language) : fallback;
    std::string text = formatTranslation(format, texts);
    // Counts bytes: a text of 9000 is cut to 8095, which leaves one for the terminator in a buffer
    // of 8096.
    if (text.size() >= noticeBufferSize) text.resize(noticeBufferSize - 1);
    // The third argument is true for the player's own language only, so the sender doesn't see the
    // same notice once per language.
    client->sendTextMessage(text, -1, lang.isCurrentLanguage(language), language);
  }
  Shared::Platform::sleep(1);
}

bool MenuStateConnectedGame::isHeadlessAdmin() {
  ClientInterface *client = clientInterface();
  if (client == nullptr || !client->isConnected()) return false;
  const int admin = client->getGameSettings()->getMasterserver_admin();
  // An administrator key of 0 means that none is set. Without the first test, a client whose
  // session key is also 0 would pass as administrator.
  return admin > 0 && admin == client->getSessionKey();
}

std::string MenuStateConnectedGame::getHumanPlayerName() {
  ClientInterface *client = clientInterface();
  const int index = client != nullptr ? client->getHumanPlayerIndex() : -1;
  if (index >= 0 && index < slotCount) {
    std::string text = labelPlayerNames[static_cast<std::size_t>(index)].getText();
    // While the label is being edited its text ends in an underscore as cursor, so "Rook_" yields
    // "Rook". Outside editing a final underscore belongs to the name and stays. A lone cursor
    // leaves an empty text and so leads to the configured name.
    if (activeEditLabel == &labelPlayerNames[static_cast<std::size_t>(index)] && !text.empty() &&
        text.back() == '_') {
      text.pop_back();
    }
    if (!text.empty() && text != unassignedName) return text;
  }
  return configuredPlayerName;
}

void MenuStateConnectedGame::showMessageBox(const std::string &text, const std::string &header,
                                            bool toggle) {
  toggleMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateConnectedGame::cleanupMapPreviewTexture() {
  // Makes repeated calls harmless, as the pointer is cleared at the end. The texture is owned
  // here, so end() has to release its resources before the object is deleted.
  if (mapPreviewTexture == nullptr) return;
  mapPreviewTexture->end();
  delete mapPreviewTexture;
  mapPreviewTexture = nullptr;
}

bool MenuStateConnectedGame::isTextInputActive() {
  // Text can go to two places, the chat line and a slot name under edit, and either one counts.
  return chatManager.getEditEnabled() || activeEditLabel != nullptr;
}

bool MenuStateConnectedGame::isVideoPlaying() {
  // The player object exists only while a faction preview video is loaded, hence the null test
  // first.
  return factionPreviewVideo != nullptr && factionPreviewVideo->isPlaying();
}

}  // namespace Game
}  // namespace Vrell
