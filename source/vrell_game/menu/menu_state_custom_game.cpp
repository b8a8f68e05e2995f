/*
 * Builds and serves the lobby in which a player, or a server without a screen, sets up a match and
 * hosts it. The constructor starts the network server first, then creates the widgets, fills them
 * from the content folders, sets the slots, hands a first settings record to the server and
 * finally starts the lobby task. The list helpers keep folder names and displayed names in the
 * same order, so a selected index leads from one to the other. Failures that the lobby can survive
 * are kept as a pending error text, others are rethrown as a screen error. Every way out goes
 * through cleanup(), where ownsNetworkServer decides whether the server ends too.
 */
#include "menu/menu_state_custom_game.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/program.h"
#include "menu/faction_preview.h"
#include "menu/lobby_lists.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_join_game.h"
#include "menu/menu_state_masterserver.h"
#include "menu/menu_state_new_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/posix/socket.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;
// Item 5 of the resource multipliers is 1.0.
constexpr int defaultMultiplierIndex = 5;
// The network player statuses that the host may choose for itself.
constexpr int statusSetup = 1;
constexpr int statusBeRightBack = 2;
constexpr int statusReady = 3;

// A value names a file inside the folder only when it is a plain relative path: tech trees come
// from strangers, and the video player would open an address or any file of the machine.
bool isPlainRelativePath(const std::string &value) {
  // Refuses an empty value and one that starts at the root, in either slash style.
  if (value.empty() || value[0] == '/' || value[0] == '\\') return false;
  // A colon would allow a drive letter or an address with a scheme, so none is accepted anywhere
  // in the value.
  if (value.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  // Looks at each part between slashes. "a/../b" fails at its second part, while "a..b" passes
  // because a part must equal ".." as a whole. The bound includes the size itself: after a closing
  // slash the last part is empty and comparing it there is still valid.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of("/\\", start);
    if (end == std::string::npos) end = value.size();
    if (value.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The order matters throughout: lists are filled before something is selected in them, the tech
// tree is chosen before its factions are read, and the map is known before the slots are set. A
// failed network start is survived; other exceptions that reach the end clean up and leave as a
// screen error.
MenuStateCustomGame::MenuStateCustomGame(Program *program, MainMenu *mainMenu,
                                         bool openNetworkSlots, LobbyParentMenu parentMenu,
                                         bool autostart, GameSettings *settings,
                                         bool headlessServerMode, std::string autoloadScenarioName)
    : MenuState(program, mainMenu, "new-game"),
      parentMenu(parentMenu),
      headless(headlessServerMode),
      autoStartRequested(autostart),
      autoStartSettings(settings) {
  try {
    if (headless) std::printf("Waiting for players to join and start a game...\n");
    lastAppliedSettingsUpdateCount = 0;
    // Set before the server starts, so that a failure later in the constructor ends it through
    // cleanup().
    ownsNetworkServer = true;

    widgetContainer = "CustomGame";
    generalErrorPending = false;
    generalErrorText = "---";
    publishDelayStart = Shared::Platform::wallClockSeconds();

    const Config &config = Config::getInstance();
    // The machine's host name serves as player name when none is configured.
    defaultPlayerName =
        config.getString("NetPlayerName", Shared::Platform::Socket::getHostName().c_str());
    factionPreviewEnabled = config.getBool("FactionPreview", "true");
    mapPreviewEnabled = config.getBool("MapPreview", "true");
    scenarioToAutoload = std::move(autoloadScenarioName);
    scenarioFolders = config.getPathListForType(dfScenarios);

    Lang &lang = Lang::getInstance();
    mainMessageBox.registerGraphicComponent(widgetContainer, "mainMessageBox");
    mainMessageBox.init(lang.get("Ok"));
    mainMessageBox.setEnabled(false);

    NetworkManager &networkManager = NetworkManager::getInstance();
    // Ends whatever network role an earlier screen left behind before the server role begins.
    networkManager.end();
    serverInitFailed = false;
    try {
      networkManager.init(nrServer, openNetworkSlots);
    } catch (const std::exception &e) {
      // The lobby still opens: it shows the error and the next click leads back.
      serverInitFailed = true;
      generalErrorText = formatText(KORVANE_LOCATION_SHORT_FORMAT "\nNetwork init error:\n%s\n",
                                    KORVANE_BARE_LOCATION_ARGS, e.what());
      // Cut before logging, so that the text fits the log's buffer.
      if (generalErrorText.size() > maxErrorTextLength) generalErrorText.resize(maxErrorTextLength);
      // The text is passed as an argument, not as the format: a percent sign within an error
      // message must not be read as a conversion.
      SystemFlags::handleDebug(SystemFlags::debugError, "%s", generalErrorText.c_str());
      generalErrorPending = true;
    }
    settingsChangePending = false;
    republishPending = false;
    broadcastSettingsPending = false;
    masterServerErrorPending = false;
    masterServerFirstErrorTime = 0;
    masterServerErrorText = "---";
    lastSettingsChangeTime = 0;
    lastPublishTime = 0;
    lastPingTime = 0;
    connectionSoundCount = 0;

    const std::string container = widgetContainer;
    // Registers the widget under its name and places it: x, y, w, h and its own extras.
    const auto place = [&container](auto &widget, const std::string &name, auto... placement) {
      // The lambda takes any widget type and passes the placement on unchanged, so labels, lists
      // and check boxes share one call that registers and places them.
      widget.registerGraphicComponent(container, name);
      widget.init(placement...);
    };
    place(buttonReturn, "buttonReturn", 240, 180, 125, 22);
    place(buttonClearBlockedPlayers, "buttonClearBlockedPlayers", 427, 590, 125, 22);
    place(buttonRestoreLastSettings, "buttonRestoreLastSettings", 380, 180, 220, 22);
    place(buttonPlayNow, "buttonPlayNow", 615, 180, 125, 22);
    place(labelLocalGameVersion, "labelLocalGameVersion", 10, 723, 300, 20);
    place(labelLocalIP, "labelLocalIP", 360, 723, 300, 20);

    const std::string serverPort = config.getString("PortServer", "61357");
    // Without a setting of its own the external port equals the server port.
    const std::string externalPort = config.getString("PortExternal", serverPort.c_str());
    // The gateway maps this port to the game port; a typing slip must not map another one. At
    // most five digits, the number cannot overflow before its range is checked.
    const bool digitsOnly = !externalPort.empty() && externalPort.size() <= 5 &&
                            std::all_of(externalPort.begin(), externalPort.end(),
                                        [](unsigned char c) { return std::isdigit(c); });
    // 0 stands for no forwarded port, as the network options show it.
    const int externalPortNumber = digitsOnly ? std::stoi(externalPort) : -1;
    // "70000" has five digits and is refused by the range, "123456" by its length and "80a" by its
    // letter; the last two arrive here as -1.
    if (externalPortNumber < 0 || externalPortNumber > 65535) {
      // Caught at the end of the constructor, so the lobby does not open with a port that cannot
      // be used.
      throw korvane_runtime_error("PortExternal [" + externalPort + "] is not a port number");
    }
    Shared::Platform::ServerSocket::setExternalPort(externalPortNumber);

    const Shared::Graphics::Vec3f &textColor = GraphicComponent::getCustomMenuTextColor();
    place(labelMapFilter, "labelMapFilter", 380, 340, 80, 20);
    place(listBoxMapFilter, "listBoxMapFilter", 380, 315, 80, 22, textColor);
    // The first entry lists the maps of every size.
    std::vector<std::string> filterItems{lang.get("All")};
    // Item n stands for maps of n players, so the selected index is directly the index into
    // playerSortedMaps.
    for (int players = 1; players < mapFilterCount; ++players) {
      filterItems.push_back(std::to_string(players));
    }
    listBoxMapFilter.setItems(filterItems);
    place(labelMap, "labelMap", 170, 340, 200, 20, false, textColor);
    place(listBoxMap, "listBoxMap", 170, 315, 200, 22, textColor);
    // Fills formattedPlayerSortedMaps, which the next line reads, and tells which map to select.
    const int initialMap = setupMapList("");
    listBoxMap.setItems(formattedPlayerSortedMaps[0]);
    listBoxMap.setSelectedItemIndex(initialMap);
    place(labelMapInfo, "labelMapInfo", 170, 270, 200, 40);

    place(labelTileset, "labelTileset", 470, 340, 160, 20);
    place(listBoxTileset, "listBoxTileset", 470, 315, 160, 22, textColor);
    setupTilesetList("");
    std::srand(static_cast<unsigned>(Shared::Platform::Chrono::getCurrentMillis()));
    // The remainder needs at least one tileset; setupTilesetList() has thrown if there was none.
    listBoxTileset.setSelectedItemIndex(std::rand() % static_cast<int>(tilesetFiles.size()));
    place(labelTechTree, "labelTechTree", 640, 340, 180, 20);
    place(listBoxTechTree, "listBoxTechTree", 640, 315, 180, 22, textColor);
    // The call fills the list before it returns the index, so the index refers to the new items.
    listBoxTechTree.setSelectedItemIndex(setupTechList(""));

    place(labelFogOfWar, "labelFogOfWar", 380, 290, 130, 20);
    place(listBoxFogOfWar, "listBoxFogOfWar", 380, 265, 130, 22, textColor);
    listBoxFogOfWar.setItems({lang.get("Enabled"), lang.get("Explored"), lang.get("Disabled")});
    listBoxFogOfWar.setSelectedItemIndex(0);
    place(labelAllowObservers, "labelAllowObservers", 520, 290, 80, 20);
    place(checkBoxAllowObservers, "checkBoxAllowObservers", 520, 265, 22, 22);
    checkBoxAllowObservers.setValue(false);
    place(labelFallbackCpuMultiplier, "labelFallbackCpuMultiplier", 610, 290, 100, 20);
    place(listBoxFallbackCpuMultiplier, "listBoxFallbackCpuMultiplier", 610, 265, 100, 22,
          textColor);
    listBoxFallbackCpuMultiplier.setItems(multiplierItems());
    listBoxFallbackCpuMultiplier.setSelectedItemIndex(defaultMultiplierIndex);
    place(labelEnableSwitchTeamMode, "labelEnableSwitchTeamMode", 720, 290, 100, 20);
    place(checkBoxEnableSwitchTeamMode, "checkBoxEnableSwitchTeamMode", 720, 265, 22, 22);
    checkBoxEnableSwitchTeamMode.setValue(false);
    place(labelAISwitchTeamAcceptPercent, "labelAISwitchTeamAcceptPercent", 830, 290, 160, 20);
    place(listBoxAISwitchTeamAcceptPercent, "listBoxAISwitchTeamAcceptPercent", 830, 265, 80, 22,
          textColor);
    std::vector<std::string> percentItems;
    // Gives the eleven items "0", "10" and so on up to "100"; the default "30" is selected by its
    // text.
    for (int percent = 0; percent <= 100; percent += 10) {
      percentItems.push_back(std::to_string(percent));
    }
    listBoxAISwitchTeamAcceptPercent.setItems(percentItems);
    listBoxAISwitchTeamAcceptPercent.setSelectedItem("30");
    place(labelAllowInGameJoinPlayer, "labelAllowInGameJoinPlayer", 500, 240, 160, 20);
    place(checkBoxAllowInGameJoinPlayer, "checkBoxAllowInGameJoinPlayer", 500, 215, 22, 22);
    checkBoxAllowInGameJoinPlayer.setValue(false);
    place(labelAdvanced, "labelAdvanced", 840, 340, 150, 20);
    place(checkBoxAdvanced, "checkBoxAdvanced", 840, 315, 22, 22);
    checkBoxAdvanced.setValue(false);

    place(labelPublishServer, "labelPublishServer", 50, 690, 150, 20);
    place(checkBoxPublishServer, "checkBoxPublishServer", 20, 690, 22, 22);
    const bool lanOnly = isGameFlagSet(gameFlagLanOnly);
    // Published at first for a headless server or for open network slots, except when the player
    // came from the LAN menu. The LAN-only flag overrules both.
    checkBoxPublishServer.setValue((headless || (openNetworkSlots && parentMenu != lpmLanGame)) &&
                                   !lanOnly);

    CoreData &coreData = CoreData::getInstance();
    place(labelGameNameLabel, "labelGameNameLabel", 210, 690, 100, 20);
    place(labelGameName, "labelGameName", 310, 690, 200, 20);
    labelGameName.setFont(coreData.getMenuFontBig());
    labelGameName.setFont3D(coreData.getMenuFontBig3D());
    labelGameName.setText(headless ? "headless (" + defaultPlayerName + ")"
                                   : defaultPlayerName + "'s game");
    labelGameName.setMaxEditWidth(20);
    labelGameName.setMaxEditRenderWidth(160);
    place(labelNetworkPauseGameForLaggedClients, "labelNetworkPauseGameForLaggedClients", 560, 690,
          180, 20);
    place(checkBoxNetworkPauseGameForLaggedClients, "checkBoxNetworkPauseGameForLaggedClients", 750,
          690, 22, 22);
    checkBoxNetworkPauseGameForLaggedClients.setValue(true);

    const int rowTop = 560;
    const int rowHeight = 27;
    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const std::string n = std::to_string(i);
      // Rows run downwards from 560 in steps of 27: slot 0 lies at 560, slot 1 at 533, slot 3 at
      // 479, and the column headers one step above at 587.
      const int y = rowTop - i * rowHeight;
      place(labelPlayerStatus[s], "labelPlayerStatus" + n, 10, y, 60, 20);
      place(labelPlayers[s], "labelPlayers" + n, 100, y, 70, 20);
      place(labelPlayerNames[s], "labelPlayerNames" + n, 170, y, 135, 20);
      place(listBoxControls[s], "listBoxControls" + n, 310, y, 135, 22, textColor);
      place(buttonBlockPlayers[s], "buttonBlockPlayers" + n, 350, y, 70, 22);
      buttonBlockPlayers[s].setText(lang.get("BlockPlayer"));
      buttonBlockPlayers[s].setFont(coreData.getDisplayFontSmall());
      buttonBlockPlayers[s].setFont3D(coreData.getDisplayFontSmall3D());
      place(listBoxRMultiplier[s], "listBoxRMultiplier" + n, 450, y, 70, 22, textColor);
      place(listBoxFactions[s], "listBoxFactions" + n, 530, y, 150, 22, textColor);
      place(listBoxTeams[s], "listBoxTeams" + n, 690, y, 60, 22, textColor);
      place(labelNetStatus[s], "labelNetStatus" + n, 755, y, 60, 20);
      labelNetStatus[s].setFont(coreData.getDisplayFontSmall());
      labelNetStatus[s].setFont3D(coreData.getDisplayFontSmall3D());
    }
    place(labelControl, "labelControl", 310, rowTop + rowHeight, 100, 20);
    place(labelRMultiplier, "labelRMultiplier", 450, rowTop + rowHeight, 70, 20);
    place(labelFaction, "labelFaction", 560, rowTop + rowHeight, 100, 20);
    place(labelTeam, "labelTeam", 690, rowTop + rowHeight, 60, 20);
    for (GraphicLabel *header : {&labelControl, &labelFaction, &labelTeam}) {
      header->setFont(coreData.getMenuFontBig());
      header->setFont3D(coreData.getMenuFontBig3D());
    }

    const std::vector<std::string> controlItems = controllerItems();
    std::vector<std::string> teamItems;
    // The texts start at 1 and the indices at 0, so team "1" is index 0 and the last item has the
    // index observerTeamIndex.
    for (int team = 1; team <= observerTeamIndex + 1; ++team) {
      teamItems.push_back(std::to_string(team));
    }

    // Reads the selected tech tree and the observer check box, both of which have been set above.
    reloadFactions(false, "");

    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      labelPlayerStatus[s].setText("");
      labelPlayerNames[s].setText("*");
      labelPlayerNames[s].setMaxEditWidth(16);
      labelPlayerNames[s].setMaxEditRenderWidth(135);
      listBoxTeams[s].setItems(teamItems);
      // Every slot starts in a team of its own: slot 0 in team "1", slot 1 in team "2".
      listBoxTeams[s].setSelectedItemIndex(i);
      rememberedTeamIndex[i] = i;
      listBoxControls[s].setItems(controlItems);
      listBoxRMultiplier[s].setItems(multiplierItems());
      listBoxRMultiplier[s].setSelectedItemIndex(defaultMultiplierIndex);
      labelNetStatus[s].setText("");
    }
    setCaptions();

    // Comes after the rows are set up because it hides those beyond the map's player count, and
    // before the slots are opened because they follow mapInfo.players.
    loadMapInfo(Map::getMapPath(getCurrentMapFile(), "", true), &mapInfo, true);
    labelMapInfo.setText(mapInfo.description);

    // Without a server there is no one to take the settings, so the slots keep their initial state
    // and the pending error is shown instead.
    if (!serverInitFailed) {
      ServerInterface *server = networkManager.getServerInterface(true);
      // A headless server has no player of its own, so its first slot is open to the network as
      // well.
      listBoxControls[0].setSelectedItemIndex(headless ? ctNetwork : ctHuman);
      syncResourceMultiplier(0);
      // The label still holds the placeholder of an empty row, which would pass for a name.
      labelPlayerNames[0].setText("");
      // Finds the human slot just set and, its label being empty, gets the default name. On a
      // headless server no slot is human and the default name is returned as well.
      labelPlayerNames[0].setText(getHumanPlayerName(-1));
      if (openNetworkSlots) {
        // On a map for 4 players the slots 1, 2 and 3 are opened; slot 0 was set above. The
        // smaller of the two limits keeps the index inside the widget arrays.
        for (int i = 1; i < std::min(mapInfo.players, slotCount); ++i) {
          listBoxControls[static_cast<std::size_t>(i)].setSelectedItemIndex(ctNetwork);
        }
      } else {
        // A local game starts with one computer opponent.
        listBoxControls[1].setSelectedItemIndex(ctCpu);
      }
      updateControlers();
      updateNetworkSlots();
      // The record is taken after the slots have settled, so the server's first settings already
      // match what the lobby shows.
      GameSettings record;
      loadGameSettings(&record);
      handSettingsToServer(server, &record);
    }
    syncAllResourceMultipliers();

    place(listBoxPlayerStatus, "listBoxPlayerStatus", 770, 180, 150, 22, textColor);
    listBoxPlayerStatus.setItems({lang.get("PlayerStatusSetup"),
                                  lang.get("PlayerStatusBeRightBack"),
                                  lang.get("PlayerStatusReady")});
    // Index 2 is the ready entry, which getNetworkPlayerStatus() turns into statusReady.
    listBoxPlayerStatus.setSelectedItemIndex(2);
    listBoxPlayerStatus.setTextColor(Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
    listBoxPlayerStatus.setLighted(false);
    listBoxPlayerStatus.setVisible(true);

    place(labelScenario, "labelScenario", 170, 240, 200, 20);
    place(listBoxScenario, "listBoxScenario", 200, 215, 200, 22, textColor);
    place(checkBoxScenario, "checkBoxScenario", 170, 215, 22, 22);
    checkBoxScenario.setValue(false);
    std::vector<std::string> scenarioNames;
    Shared::PlatformCommon::findDirsInPathList(scenarioFolders, scenarioNames);
    for (const std::string &name : scenarioNames) {
      // The try block sits inside the loop, so a scenario that cannot be read is skipped and
      // reported while the others are still listed.
      try {
        const std::string file = Scenario::getScenarioPath(scenarioFolders, name);
        if (file.empty()) continue;
        readScenarioInfo(file, &scenarioInfo);
        // Only scenarios with at least one network slot are offered here.
        const bool networkSlot = std::any_of(
            std::begin(scenarioInfo.factionControls), std::end(scenarioInfo.factionControls),
            [](ControlType control) { return control == ctNetwork; });
        if (networkSlot) scenarioFiles.push_back(name);
      } catch (const std::exception &e) {
        generalErrorText =
            formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError loading scenario [%s]:\n%s\n",
                       KORVANE_BARE_LOCATION_ARGS, name.c_str(), e.what());
        SystemFlags::handleDebug(SystemFlags::debugError, "%s", generalErrorText.c_str());
        generalErrorPending = true;
      }
    }
    // The displayed names keep the order of scenarioFiles, so an index in the list box finds the
    // scenario's folder name.
    listBoxScenario.setItems(displayForms(scenarioFiles));
    // With no scenario to choose the box cannot be ticked.
    if (scenarioFiles.empty()) checkBoxScenario.setEnabled(false);

    console.addLine(lang.get("ToSwitchOffMusicPress") + " - \"" +
                        menuKeyConfig().getString("ToggleMusic", "") + "\"",
                    false, -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false, false);
    chatManager.init(&console, -1, true, "");

    // Applies the stored properties by container name, so all widgets of the lobby have to be
    // registered by now.
    GraphicComponent::loadAllCustomProperties(widgetContainer);
    // Started after the widgets, the lists and the pending flags have their first values;
    // cleanup() is what stops it.
    startLobbyTask();

    const std::string setupFile =
        findGameSetupFile(openNetworkSlots ? defaultNetworkGameSetupFile : defaultGameSetupFile);
    // Comes last, so that a saved setup replaces the defaults chosen above and not the other way
    // round.
    if (!setupFile.empty()) loadGameSettings(setupFile);
  } catch (const std::exception &e) {
    // C++ runs no destructor for an object whose constructor throws, so the task, the preview
    // texture, the video and the server have to be released here.
    cleanup();
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

MenuStateCustomGame::~MenuStateCustomGame() {
  // May follow a cleanup() already done by returnToParentMenu(). The texture and the video are
  // null by then, and ownsNetworkServer is false, so the server of the next menu is left alone.
  cleanup();
}

// Checks before converting: a slot of -1 would otherwise turn into a huge unsigned index.
std::size_t MenuStateCustomGame::slotAt(int slot) {
  if (slot < 0 || slot >= slotCount) throw std::out_of_range("slot " + std::to_string(slot));
  return static_cast<std::size_t>(slot);
}

// The task is stopped first, so that it no longer runs while the objects below are released. The
// pointers are reset on the way, which lets a second call pass over them.
void MenuStateCustomGame::cleanup() {
  stopLobbyTask();
  cleanupMapPreviewTexture();
  if (factionVideo != nullptr) {
    factionVideo->closePlayer();
    factionVideo.reset();
  }
  // Skipped when another menu takes over, because that menu starts or ends the network on its own
  // terms.
  if (ownsNetworkServer) NetworkManager::getInstance().end();
}

// --- Content lists ---

int MenuStateCustomGame::setupMapList(const std::string &scenario) {
  try {
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioFolders, scenario);
    // Fills the map list and, for each player count, the file names and their displayed forms in
    // the same order. The returned index is the entry the caller should select.
    const int initialMapSelection = listLobbyMaps(scenarioDir, !scenario.empty(), mapInfo, mapFiles,
                                                  playerSortedMaps, formattedPlayerSortedMaps);
    if (!scenario.empty()) {
      const std::string scenarioFile = Scenario::getScenarioPath(scenarioFolders, scenario);
      readScenarioInfo(scenarioFile, &scenarioInfo);
      loadMapInfo(Map::getMapPath(scenarioInfo.mapName, scenarioDir, true), &mapInfo, false);
      // A scenario fixes its map, so the filter moves to that map's player count; a map for 4
      // players shows the list of entry "4".
      listBoxMapFilter.setSelectedItem(std::to_string(mapInfo.players));
      // The checked access turns a player count beyond the filter's range into an exception, which
      // leaves as a screen error.
      listBoxMap.setItems(formattedPlayerSortedMaps.at(static_cast<std::size_t>(mapInfo.players)));
    } else {
      listBoxMapFilter.setSelectedItemIndex(0);
      listBoxMap.setItems(formattedPlayerSortedMaps[0]);
    }
    return initialMapSelection;
  } catch (const std::exception &e) {
    // Does not return normally, which is why no value follows it.
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

void MenuStateCustomGame::loadMapInfo(const std::string &file, Shared::Map::MapInfo *info,
                                      bool loadMapPreview) {
  try {
    Lang &lang = Lang::getInstance();
    // A header that the reader refuses leaves the rows and the preview as they are.
    if (!Shared::Map::MapPreview::loadMapInfo(file, info, lang.get("MaxPlayers"), lang.get("Size"),
                                              false)) {
      return;
    }
    // May be null, for instance when the network did not start; the rows are then still shown or
    // hidden, but no player is moved.
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const int control = listBoxControls[s].getSelectedItemIndex();
      // Slots count from 0 and players from 1: on a map for 4 players the slot with index 4 is the
      // first one too many.
      if (server != nullptr && (control == ctNetwork || control == ctNetworkUnassigned) &&
          i + 1 > info->players) {
        ConnectionSlot *slot = server->getSlot(i);
        if (slot != nullptr && slot->isConnected() && control != ctNetworkUnassigned) {
          // A connected player whose slot the new map lacks is kept as unassigned rather than
          // dropped. A slot that is unassigned already stays as it is.
          listBoxControls[s].setSelectedItemIndex(ctNetworkUnassigned);
        }
      }
      const bool shown = i + 1 <= info->players;
      for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
               &labelPlayers[s], &labelPlayerNames[s], &listBoxControls[s], &listBoxFactions[s],
               &listBoxTeams[s], &labelNetStatus[s]}) {
        widget->setVisible(shown);
      }
    }
    if (loadMapPreview) {
      mapPreview.loadFromFile(file);
      // The texture still shows the previous map, so it goes as soon as the new preview data is
      // loaded.
      cleanupMapPreviewTexture();
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_FORMAT " Error [%s] loading map [%s]\n",
                             KORVANE_BARE_LOCATION_ARGS, e.what(), file.c_str());
    // Wrapped with the file name, because the reader's own message need not say which map failed.
    throw korvane_runtime_error("Error loading map file: [" + file + "] msg: " + e.what());
  }
}

// The filter picks the list and the map index the entry in it, so both must come from the same
// state of the widgets. With nothing selected an index is negative and the call throws; at()
// guards the upper end.
std::string MenuStateCustomGame::getCurrentMapFile() const {
  const int filter = listBoxMapFilter.getSelectedItemIndex();
  const int map = listBoxMap.getSelectedItemIndex();
  if (filter < 0 || filter >= mapFilterCount || map < 0) {
    throw std::out_of_range("map " + std::to_string(map) + " of filter " + std::to_string(filter));
  }
  return playerSortedMaps[static_cast<std::size_t>(filter)].at(static_cast<std::size_t>(map));
}

void MenuStateCustomGame::setupTilesetList(const std::string &scenario) {
  try {
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioFolders, scenario);
    std::vector<std::string> results;
    Shared::PlatformCommon::findDirsInPathList(
        Config::getInstance().getPathListForType(dfTilesets, scenarioDir), results);
    // Throwing here guarantees the callers a list with at least one entry.
    if (results.empty()) throw korvane_runtime_error("No tile-sets were found!");
    // Keeps the folder names, while the list box gets the displayed forms in the same order.
    tilesetFiles = results;
    listBoxTileset.setItems(displayForms(results));
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

int MenuStateCustomGame::setupTechList(const std::string &scenario) {
  try {
    int initialTechSelection = 0;
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioFolders, scenario);
    std::vector<std::string> results;
    Shared::PlatformCommon::findDirsInPathList(
        Config::getInstance().getPathListForType(dfTechs, scenarioDir), results);
    if (results.empty()) throw korvane_runtime_error("No tech-trees were found!");
    // Copied before the loop rewrites the names for display; later searches need the real folder
    // names.
    techTreeFiles = results;
    const std::string initialTechTree =
        Config::getInstance().getString("InitialTechTree", "Tarnholm");
    for (std::size_t i = 0; i < results.size(); ++i) {
      results[i] = formatNameForDisplay(results[i]);
      // The setting is compared with the displayed form, not with the folder name. When nothing
      // matches, the first tech tree stays selected.
      if (results[i] == initialTechTree) initialTechSelection = static_cast<int>(i);
    }
    listBoxTechTree.setItems(results);
    return initialTechSelection;
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

// Looks through the configured folders in order and takes the factions of the first one that has
// any for the selected tech tree; they are not merged. With no tech tree selected the index is
// invalid and at() throws.
std::vector<std::string> MenuStateCustomGame::findFactions(const std::string &scenarioDir) const {
  const std::string &techTree =
      techTreeFiles.at(static_cast<std::size_t>(listBoxTechTree.getSelectedItemIndex()));
  std::vector<std::string> factions;
  // Each folder is a copy, because a trailing slash may be added to it.
  for (std::string folder : Config::getInstance().getPathListForType(dfTechs, scenarioDir)) {
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    Shared::PlatformCommon::findDirs(folder + techTree + "/factions/", factions);
    if (!factions.empty()) break;
  }
  return factions;
}

void MenuStateCustomGame::reloadFactions(bool keepSelection, const std::string &scenario) {
  try {
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioFolders, scenario);
    std::vector<std::string> results = findFactions(scenarioDir);
    // The lobby goes on: the error is shown later and the list still gets its random entry, so it
    // is never empty.
    if (results.empty()) {
      generalErrorPending = true;
      generalErrorText =
          "[#2] There are no factions for the tech tree [" +
          techTreeFiles.at(static_cast<std::size_t>(listBoxTechTree.getSelectedItemIndex())) + "]";
    }
    const bool observersAllowed = checkBoxAllowObservers.getValue();
    // The special entries come after the real factions, so these keep their indices: with 3
    // factions they are 0 to 2, random is 3 and observer, if allowed, is 4.
    results.push_back(randomFaction);
    if (observersAllowed) results.push_back(observerFaction);
    factionFiles = results;
    setFactionItems(displayForms(results), keepSelection);
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

void MenuStateCustomGame::readScenarioInfo(const std::string &file, ScenarioInfo *info) {
  Scenario::loadScenarioInfo(file, info, Scenario::isTutorialPath(file));
}

// --- Previews ---

void MenuStateCustomGame::refreshFactionPreview(const GameSettings *record) {
  // No value means that the picture need not change, so the texture stays. The path check goes
  // along because file names inside a tech tree have to stay within its folder.
  const std::optional<std::string> picture =
      updateFactionPreview(record, factionPreviewFaction, isPlainRelativePath,
                           {factionVideo, factionPreviewVideoFile, factionVideoMutedMusic});
  if (picture) loadFactionTexture(*picture);
}

void MenuStateCustomGame::loadFactionTexture(const std::string &path) {
  // With previews switched off the texture is left as it was, not cleared.
  if (!factionPreviewEnabled) return;
  // An empty path clears the picture. The texture comes from the renderer and, unlike the map
  // preview, is not deleted by this class.
  factionTexture = path.empty() ? nullptr : Renderer::findTexture(path);
}

// Ends the texture before deleting it and sets the pointer to null, so repeated calls are
// harmless.
void MenuStateCustomGame::cleanupMapPreviewTexture() {
  if (mapPreviewTexture == nullptr) return;
  mapPreviewTexture->end();
  delete mapPreviewTexture;
  mapPreviewTexture = nullptr;
}

// Takes over ownership: the lobby deletes the texture later. It must not be the one already held,
// since that one is deleted first.
void MenuStateCustomGame::setMapPreviewTexture(Shared::Graphics::Texture2D *texture) {
  cleanupMapPreviewTexture();
  mapPreviewTexture = texture;
}

// --- Helpers ---

void MenuStateCustomGame::showMessageBox(const std::string &text, const std::string &header,
                                         bool toggle) {
  // Without toggle the box is closed first and therefore always opens with the new text. With
  // toggle a call on an open box just closes it.
  if (!toggle) mainMessageBox.setEnabled(false);
  if (mainMessageBox.getEnabled()) {
    mainMessageBox.setEnabled(false);
  } else {
    mainMessageBox.setText(text);
    mainMessageBox.setHeader(header);
    mainMessageBox.setEnabled(true);
  }
}

// A negative index means the first human slot. When there is none, the index is too high or the
// label has no real name, the configured default name is returned, so the result is not a
// placeholder.
std::string MenuStateCustomGame::getHumanPlayerName(int index) {
  std::string result = defaultPlayerName;
  if (index < 0) {
    for (int i = 0; i < slotCount; ++i) {
      if (listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex() == ctHuman) {
        index = i;
        break;
      }
    }
    if (index < 0) return result;
  }
  if (index >= slotCount) return result;
  GraphicLabel &label = labelPlayerNames[static_cast<std::size_t>(index)];
  std::string text = label.getText();
  // Only the label being edited carries the cursor; another name may hold a "_" of its own. The
  // cursor goes first, so that a name erased while it is edited still counts as empty.
  if (activeInputLabel == &label) {
    // While being edited, "Player_" gives "Player", and a lone "_" leaves an empty text, for which
    // the default name is returned below.
    const std::size_t cursor = text.find_last_of('_');
    if (cursor != std::string::npos) text.erase(cursor);
  }
  if (text.empty() || text == unassignedName) return result;
  return text;
}

// Translates the list index into the status number sent to others, so the order of the list
// entries is bound to these cases. An empty selection counts as setup.
int MenuStateCustomGame::getNetworkPlayerStatus() const {
  switch (listBoxPlayerStatus.getSelectedItemIndex()) {
    case 1:
      return statusBeRightBack;
    case 2:
      return statusReady;
    default:
      return statusSetup;
  }
}

bool MenuStateCustomGame::isTextInputActive() {
  return chatManager.getEditEnabled() || activeInputLabel != nullptr;
}

bool MenuStateCustomGame::isVideoPlaying() {
  return factionVideo != nullptr && factionVideo->isPlaying();
}

// --- The screen ---

bool MenuStateCustomGame::selectMap(const std::string &mapName) {
  // Searches only the list that the current filter shows, because the index set below refers to
  // that list.
  const int filter = listBoxMapFilter.getSelectedItemIndex();
  if (filter < 0 || filter >= mapFilterCount) return false;
  const std::vector<std::string> &shown = playerSortedMaps[static_cast<std::size_t>(filter)];
  const auto found = std::find(shown.begin(), shown.end(), mapName);
  // The selection is left untouched when the map is not in the shown list; the caller learns this
  // from the result.
  if (found == shown.end()) return false;
  listBoxMap.setSelectedItemIndex(static_cast<int>(found - shown.begin()));
  return true;
}

void MenuStateCustomGame::returnToParentMenu() {
  {
    // The flags are shared with the lobby task. The inner block gives the lock back before
    // cleanup() stops that task, which could not finish while it waited for this mutex.
    Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
    republishPending = false;
    broadcastSettingsPending = false;
    lastPingTime = Shared::Platform::wallClockSeconds();
  }
  // The next menu's construction ends the server; leaving must not wait on the task thread.
  ownsNetworkServer = false;
  cleanup();
  // Goes back to the menu that opened the lobby; any other origin leads to the new-game menu. The
  // switch is the last action, so no member is used after it.
  if (parentMenu == lpmMasterServer) {
    mainMenu->setState(new MenuStateMasterserver(program, mainMenu));
  } else if (parentMenu == lpmLanGame) {
    mainMenu->setState(new MenuStateJoinGame(program, mainMenu, false,
                                             Shared::Platform::IpAddress("0.0.0.0"), -1));
  } else {
    mainMenu->setState(new MenuStateNewGame(program, mainMenu));
  }
}

}  // namespace Game
}  // namespace Vrell
