// The client lobby's content lists and the host's settings mirrored onto its widgets.
#include <algorithm>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

// The network player statuses a slot shows.
constexpr int statusSetup = 1;
constexpr int statusBeRightBack = 2;
constexpr int statusReady = 3;
constexpr int statusClosed = 4;
// These are positions in listBoxFogOfWar, so they must follow the order of its items; renderFrame
// also tests the disabled entry by its number.
constexpr int fogEnabled = 0;
constexpr int fogExplored = 1;
constexpr int fogDisabled = 2;

// A list box's items and selection, put back as they were.
struct ShownList {
  std::vector<std::string> items;
  int selected;
  // The items go in first: replacing them moves the selection, so an index set earlier would be
  // lost.
  void restore(GraphicListBox &listBox) const {
    listBox.setItems(items);
    listBox.setSelectedItemIndex(selected);
  }
};

bool contains(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A host's content name becomes a search pattern and a download target: one that is no plain
// folder name counts as missing, is never looked up and is never offered for download.
bool usableName(const std::string &name) {
  return Shared::Util::isPlainFolderName(name);
}

}  // namespace

// Selects an entry by index. An index outside the list leaves the selection alone, and throws only
// if errorOnIndexMismatch is set. With 5 items, 0 to 4 are accepted and 5 is a mismatch.
void MenuStateConnectedGame::selectIndex(GraphicListBox &listBox, int index,
                                         bool errorOnIndexMismatch) {
  if (index >= 0 && index < listBox.getItemCount()) {
    listBox.setSelectedItemIndex(index);
    return;
  }
  if (!errorOnIndexMismatch) return;
  throw korvane_runtime_error("[" + listBox.getInstanceName() + "] Index not found on list box: [" +
                              std::to_string(index) + "] of " +
                              std::to_string(listBox.getItemCount()));
}

// --- Content lists ---

int MenuStateConnectedGame::setupTechList(const std::string &scenario) {
  // Fills the tech tree list and returns the position of the configured initial tree, or 0 if no
  // name matches. It does not select that entry; the choice is left to the caller.
  try {
    std::vector<std::string> results = findContentFolders(
        dfTechs, Scenario::getScenarioDir(scenarioDirs, scenario), "No tech-trees were found!");
    // The folder names are kept before the loop turns them into display names. Both lists share
    // the same order, so a position in the list box also finds the folder on disk.
    techTreeFiles = results;
    const std::string initial = Config::getInstance().getString("InitialTechTree", "Tarnholm");
    int initialIndex = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
      results[i] = formatNameForDisplay(results[i]);
      // The configured name is compared with the display form, not with the folder name.
      if (results[i] == initial) initialIndex = static_cast<int>(i);
    }
    listBoxTechTree.setItems(results);
    return initialIndex;
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

// Keeps the folder names in tilesetFiles and shows their display forms in the same order, so that
// one index serves both.
void MenuStateConnectedGame::setupTilesetList(const std::string &scenario) {
  try {
    tilesetFiles = findContentFolders(dfTilesets, Scenario::getScenarioDir(scenarioDirs, scenario),
                                      "No tile-sets were found!");
    listBoxTileset.setItems(displayForms(tilesetFiles));
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

int MenuStateConnectedGame::setupMapList(const std::string &scenario) {
  // Rebuilds the map lists. Without a scenario just the stored lists change; with one, its
  // description and map header are read too, and the map list box is filled from them. The result
  // is the initial index reported by listLobbyMaps.
  try {
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioDirs, scenario);
    formattedMapFiles.clear();
    const int initialIndex = listLobbyMaps(scenarioDir, !scenario.empty(), mapInfo, mapFiles,
                                           playerSortedMaps, formattedPlayerSortedMaps);
    // Bucket 0 supplies the names that setupUIFromGameSettings later puts into the map list box.
    formattedMapFiles = formattedPlayerSortedMaps[0];
    if (!scenario.empty()) {
      const std::string file = Scenario::getScenarioPath(scenarioDirs, scenario);
      Scenario::loadScenarioInfo(file, &scenarioInfo, Scenario::isTutorialPath(file));
      // The final false reads the header without loading the preview or touching the record of the
      // last reported map.
      loadMapInfo(Map::getMapPath(scenarioInfo.mapName, scenarioDir, true), &mapInfo, false);
      // The player count comes from a map file and is used as an index, so a count without a
      // bucket leaves the list box as it was.
      if (mapInfo.players >= 0 && mapInfo.players < mapPlayerBuckets) {
        listBoxMap.setItems(formattedPlayerSortedMaps[static_cast<std::size_t>(mapInfo.players)]);
      }
    }
    return initialIndex;
  } catch (const std::exception &e) {
    rethrowAsScreenError(KORVANE_SOURCE_FILE, __func__, __LINE__, e);
  }
}

// The widgets that appear and vanish together with a row. loadMapInfo uses them to hide rows and
// renderSlotRow to bring one back. The pointers refer to members of this menu, so they must not
// outlive it.
std::vector<GraphicComponent *> MenuStateConnectedGame::slotRowWidgets(int row) {
  const std::size_t s = static_cast<std::size_t>(row);
  return {&labelPlayers[s],    &labelPlayerNames[s], &listBoxControls[s], &listBoxRMultiplier[s],
          &listBoxFactions[s], &listBoxTeams[s],     &labelNetStatus[s]};
}

// Reads a map's header into info and fits the visible rows to its player count. An empty path
// means the map is missing. Both a missing and an unreadable map give false, but only the
// unreadable one opens an error box. With loadMapPreview set, the picture data is loaded too.
bool MenuStateConnectedGame::loadMapInfo(const std::string &file, Shared::Map::MapInfo *info,
                                         bool loadMapPreview) {
  Lang &lang = Lang::getInstance();
  try {
    if (file.empty()) {
      cleanupMapPreviewTexture();
      // Only the description is replaced here; the player count and the other fields keep their
      // earlier values.
      info->description = lang.get("DataMissing");
      const GameSettings *settings = currentClientSettings();
      // The path is empty and cannot name the map, so the name is taken from the current settings.
      reportMissing(settings != nullptr ? settings->getMap() : "", lastReportedMissingMap,
                    "DataMissingMap", "Player: %s is missing the map: %s");
      return false;
    }
    // Only the read of the settings' own map re-arms the report: the list rebuilds read every
    // header on each settings update and would otherwise announce the same miss every time.
    if (loadMapPreview) lastReportedMissingMap = file;
    Shared::Map::MapPreview::loadMapInfo(file, info, lang.get("MaxPlayers"), lang.get("Size"),
                                         true);
    for (int r = 0; r < slotCount; ++r) {
      // Rows count from 0 and players from 1: on a map for 4, rows 0 to 3 are shown and row 4 is
      // hidden, as 5 <= 4 fails.
      for (GraphicComponent *widget : slotRowWidgets(r)) widget->setVisible(r + 1 <= info->players);
    }
    // Settings updates often name the same map, so the file is loaded only when its path changes.
    // The old texture is then dropped so that renderFrame draws the new map.
    if (loadMapPreview && mapPreview.getLoadedFilePath() != file) {
      mapPreview.loadFromFile(file);
      cleanupMapPreviewTexture();
    }
    return true;
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_BARE_LOCATION_ARGS, e.what());
    showMessageBox("Error loading map file: " + file + "\n" + e.what(), "Error", false);
    return false;
  }
}

// Fills the faction lists from the tech tree named in the settings. An empty name changes nothing
// and gives false. A tree without factions also gives false, but puts the missing-data entry into
// each faction list and reports the tree to the players.
bool MenuStateConnectedGame::loadFactions(const GameSettings *gameSettings,
                                          bool errorOnNoFactions) {
  const std::string &tech = gameSettings->getTech();
  if (tech.empty()) return false;
  std::vector<std::string> results;
  // A name that is no plain folder name skips the search, so the results stay empty and it is
  // handled like a missing tree.
  if (usableName(tech)) {
    const std::string scenarioDir =
        Scenario::getScenarioDir(scenarioDirs, gameSettings->getScenario());
    for (std::string folder : Config::getInstance().getPathListForType(dfTechs, scenarioDir)) {
      Shared::PlatformCommon::ensureTrailingSlash(folder);
      Shared::PlatformCommon::findDirs(folder + tech + "/factions/", results);
      // The first folder in the path list that has factions for this tree wins; factions of
      // several folders are not mixed.
      if (!results.empty()) break;
    }
  }
  Lang &lang = Lang::getInstance();
  if (results.empty()) {
    const std::string text = "(2)There are no factions for the tech tree [" + tech + "]";
    // The exception and the log line belong to the case where AllowGameDataSynchCheck is off. With
    // it on, the method goes straight to the missing-data entry, whatever errorOnNoFactions says.
    if (!Config::getInstance().getBool("AllowGameDataSynchCheck", "false")) {
      if (errorOnNoFactions) throw korvane_runtime_error(text);
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text.c_str());
    }
    factionFiles = {lang.get("DataMissing")};
    for (GraphicListBox &list : listBoxFactions) list.setItems(factionFiles);
    // showContent reports through the same remembered name, so a tree that both find missing is
    // announced once.
    reportMissing(tech, lastReportedMissingTechtree, "DataMissingTechtree",
                  "Player: %s is missing the techtree: %s");
    return false;
  }
  if (gameSettings->getAllowObservers()) results.push_back(formatNameForDisplay(observerFaction));
  results.push_back(formatNameForDisplay(randomFaction));
  // Taken before the loop formats the entries, so factionFiles keeps the folder names in the order
  // shown in the lists.
  factionFiles = results;
  for (std::string &entry : results) {
    entry = formatNameForDisplay(entry);
    SystemFlags::handleDebug(SystemFlags::debugSystem, "Tech [%s] has faction [%s]\n", tech.c_str(),
                             entry.c_str());
  }
  for (GraphicListBox &list : listBoxFactions) list.setItems(results);
  return true;
}

// Fills the faction lists from the screen's own state, the tree selected in the list box and the
// observers check box, where loadFactions goes by the host's settings.
void MenuStateConnectedGame::reloadFactions(bool keepExistingSelectedItem,
                                            const std::string &scenario) {
  const std::string scenarioDir = Scenario::getScenarioDir(scenarioDirs, scenario);
  const int selected = listBoxTechTree.getSelectedItemIndex();
  std::vector<std::string> results;
  // The list box can hold one entry more than techTreeFiles, the missing-data entry added by
  // showContent. With 3 trees that entry has index 3, fails this test, and no folder is searched.
  if (selected >= 0 && selected < static_cast<int>(techTreeFiles.size())) {
    for (std::string folder : Config::getInstance().getPathListForType(dfTechs, scenarioDir)) {
      Shared::PlatformCommon::ensureTrailingSlash(folder);
      Shared::PlatformCommon::findDirs(
          folder + techTreeFiles[static_cast<std::size_t>(selected)] + "/factions/", results);
      if (!results.empty()) break;
    }
  }
  const bool observersAllowed = checkBoxAllowObservers.getValue();
  results.push_back(formatNameForDisplay(randomFaction));
  if (observersAllowed) results.push_back(formatNameForDisplay(observerFaction));
  factionFiles = results;
  setFactionItems(displayForms(results), keepExistingSelectedItem);
}

// Tells whether some slot is meant for a network player. An unassigned network slot counts in any
// row, a plain network slot only within the map's player count: on a map for 2, one in row 3 is
// ignored. An exception is logged, shown and answered with false.
bool MenuStateConnectedGame::hasNetworkGameSettings() {
  try {
    for (int r = 0; r < slotCount; ++r) {
      const int control = listBoxControls[static_cast<std::size_t>(r)].getSelectedItemIndex();
      if (control == ctNetworkUnassigned) return true;
      if (r < mapInfo.players && control == ctNetwork) return true;
    }
    return false;
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_BARE_LOCATION_ARGS, e.what());
    showMessageBox(e.what(), "Error", false);
    return false;
  }
}

// --- Missing content ---

void MenuStateConnectedGame::reportMissing(const std::string &name, std::string &lastReported,
                                           const std::string &key, const std::string &fallback) {
  // The settings arrive again and again, so a name is announced only when it differs from the last
  // one reported. Each caller passes the memory for its kind of content, and clearing that memory
  // lets the same name be announced again.
  if (name == lastReported) return;
  lastReported = name;
  sendNoticeToEveryLanguage(currentClientSettings(), key, fallback, {getHumanPlayerName(), name});
}

void MenuStateConnectedGame::askDownloadQuestion(int kind, const std::string &name) {
  // These pointers choose which kind's memory, time and catalogue the rest of the method works on.
  // Any kind other than tileset or tech tree is treated as a map.
  std::string *remembered = &missingMapName;
  std::time_t *prompted = &missingMapLastPrompted;
  const std::map<std::string, ModInfo> *catalogue = &modMapInfo;
  const char *questionKey = "DownloadMissingMapQuestion";
  if (kind == mdkTileset) {
    remembered = &missingTilesetName;
    prompted = &missingTilesetLastPrompted;
    catalogue = &modTilesetInfo;
    questionKey = "DownloadMissingTilesetQuestion";
  } else if (kind == mdkTechtree) {
    remembered = &missingTechtreeName;
    prompted = &missingTechtreeLastPrompted;
    catalogue = &modTechtreeInfo;
    questionKey = "DownloadMissingTechtreeQuestion";
  }
  // Nothing is remembered on this way out, so a question held back by an open box can still be
  // asked on a later call. An open question is never replaced by another one.
  if (ftpClientThread == nullptr || ftpMessageBox.getEnabled() || !usableName(name)) return;
  const std::time_t current = now();
  // The same name is asked about again only after downloadQuestionSeconds have passed; a different
  // name is asked about at once.
  if (name == *remembered && std::difftime(current, *prompted) <= downloadQuestionSeconds) return;
  *prompted = current;
  *remembered = name;
  Lang &lang = Lang::getInstance();
  const std::string text = lang.get(questionKey) + " " + name + " ?";
  // The catalogues change on this thread only, when the mod list's effects are applied.
  if (catalogue->find(name) != catalogue->end()) {
    // Content listed in the catalogue has two sources, so the box gets three buttons: mod center,
    // game host and no download. Otherwise it is a plain yes or no.
    ftpMessageBox.init(lang.get("ModCenter"), lang.get("GameHost"));
    ftpMessageBox.addButton(lang.get("NoDownload"));
  } else {
    ftpMessageBox.init(lang.get("Yes"), lang.get("NoDownload"));
  }
  // Records what the open box is about; askReplaceQuestion shares the same box and sets this field
  // to its own kind.
  missingDataKind = kind;
  ftpMessageBox.setText(text);
  ftpMessageBox.setHeader(lang.get("Question"));
  ftpMessageBox.setEnabled(true);
}

// Asks whether an installed file may be replaced. An empty question from the client means there is
// nothing to ask, and an open box is left alone. The client must not be null.
void MenuStateConnectedGame::askReplaceQuestion(ClientInterface *client) {
  const std::string installed = client->getContentReplaceQuestion();
  if (installed.empty() || ftpMessageBox.getEnabled()) return;
  Lang &lang = Lang::getInstance();
  std::string text = lang.get("ModLocalRemoteMismatch");
  const std::size_t at = text.find("%s");
  // The name is inserted as plain text, not through a format call, so percent signs in it have no
  // effect. "Replace %s?" with "a.zip" becomes "Replace a.zip?"; a translation without the marker
  // is shown unchanged.
  if (at != std::string::npos) text.replace(at, 2, installed);
  ftpMessageBox.init(lang.get("Yes"), lang.get("No"));
  missingDataKind = mdkInstalledFile;
  ftpMessageBox.setText(text);
  ftpMessageBox.setHeader(lang.get("Question"));
  ftpMessageBox.setEnabled(true);
}

// Selects the host's tileset or tech tree in its list box, or shows it as missing. The stored
// folder names decide which, so setupTilesetList and setupTechList must have run before.
void MenuStateConnectedGame::showContent(int kind, const std::string &name,
                                         const std::string &scenario) {
  const bool tileset = kind == mdkTileset;
  const std::vector<std::string> &files = tileset ? tilesetFiles : techTreeFiles;
  GraphicListBox &list = tileset ? listBoxTileset : listBoxTechTree;
  std::vector<std::string> working = displayForms(files);
  if (usableName(name) && contains(files, name)) {
    if (tileset) {
      // The content is there, so both memories are cleared: if it goes missing later, it is
      // reported and asked about again without delay.
      lastReportedMissingTileset.clear();
      missingTilesetName.clear();
    } else {
      lastReportedMissingTechtree.clear();
      missingTechtreeName.clear();
      reloadFactions(true, scenario);
    }
    list.setSelectedItem(formatNameForDisplay(name));
    return;
  }
  askDownloadQuestion(kind, name);
  const std::string missing = Lang::getInstance().get("DataMissing");
  // The extra entry goes only into the list box, not into the stored names, so its index lies one
  // past their end.
  working.push_back(missing);
  if (tileset) {
    reportMissing(name, lastReportedMissingTileset, "DataMissingTileset",
                  "Player: %s is missing the tileset: %s");
  } else {
    reportMissing(name, lastReportedMissingTechtree, "DataMissingTechtree",
                  "Player: %s is missing the techtree: %s");
  }
  list.setItems(working);
  list.setSelectedItem(missing);
}

// --- The host's settings ---

void MenuStateConnectedGame::setupUIFromGameSettings(GameSettings *gameSettings,
                                                     bool errorOnIndexMismatch) {
  // Brings all lobby widgets in line with the host's settings. The content lists are rebuilt first
  // because the later steps select from them, and the map is read before the slots, since it
  // decides which rows are visible.
  dataSynchReportPending = true;
  if (gameSettings == nullptr) throw korvane_runtime_error("gameSettings == NULL");
  const std::string scenario =
      usableName(gameSettings->getScenario()) ? gameSettings->getScenario() : "";
  // Taken from the name as sent, while scenario is empty if that name is unusable. Such a name
  // still ticks the scenario box, but no scenario file is looked up for it.
  const bool scenarioMode = !gameSettings->getScenario().empty();
  checkBoxScenario.setValue(scenarioMode);
  if (scenarioMode) {
    const int fogBefore = listBoxFogOfWar.getSelectedItemIndex();
    if (!scenario.empty()) {
      listBoxScenario.setSelectedItem(formatNameForDisplay(scenario));
      const std::string file = Scenario::getScenarioPath(scenarioDirs, scenario);
      Scenario::loadScenarioInfo(file, &scenarioInfo, Scenario::isTutorialPath(file));
      // This and the next three calls write the local scenario's values into the caller's settings
      // object, so the caller sees them too.
      gameSettings->setScenarioDir(Scenario::getScenarioPath(scenarioDirs, scenario));
      gameSettings->setDefaultUnits(scenarioInfo.defaultUnits);
      gameSettings->setDefaultResources(scenarioInfo.defaultResources);
      gameSettings->setDefaultVictoryConditions(scenarioInfo.defaultVictoryConditions);
      // Explored wins over plain fog: with both flags set the list shows explored, and only with
      // neither set does it show disabled.
      int fog = fogEnabled;
      if (!scenarioInfo.fogOfWar && !scenarioInfo.fogOfWarExplored) {
        fog = fogDisabled;
      } else if (scenarioInfo.fogOfWarExplored) {
        fog = fogExplored;
      }
      listBoxFogOfWar.setSelectedItemIndex(fog);
    }
    // The preview texture is drawn for one fog choice, so it is dropped when the choice changes.
    if (listBoxFogOfWar.getSelectedItemIndex() != fogBefore) cleanupMapPreviewTexture();
  }

  // The rebuilds move a list to its first item; a list whose name the settings leave empty, or
  // whose download runs, keeps what it showed.
  const ShownList tilesetShown{listBoxTileset.getItems(), listBoxTileset.getSelectedItemIndex()};
  const ShownList techShown{listBoxTechTree.getItems(), listBoxTechTree.getSelectedItemIndex()};
  setupMapList(scenario);
  setupTechList(scenario);
  setupTilesetList(scenario);

  if (!missingTilesetDownloadInProgress && !gameSettings->getTileset().empty()) {
    showContent(mdkTileset, gameSettings->getTileset(), scenario);
  } else {
    tilesetShown.restore(listBoxTileset);
  }
  if (!missingTechtreeDownloadInProgress && !gameSettings->getTech().empty()) {
    showContent(mdkTechtree, gameSettings->getTech(), scenario);
  } else {
    techShown.restore(listBoxTechTree);
  }

  bool hasFactions = true;
  if (gameSettings->getTech() != currentFactionName && !gameSettings->getTech().empty()) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             KORVANE_LOCATION_FORMAT " hasFactions = %d, currentFactionName [%s]\n",
                             KORVANE_BARE_LOCATION_ARGS, hasFactions, currentFactionName.c_str());
    currentFactionName = gameSettings->getTech();
    hasFactions = loadFactions(gameSettings, false);
  } else {
    loadFactions(gameSettings, false);
  }

  if (!missingMapDownloadInProgress && !gameSettings->getMap().empty()) {
    const std::string &map = gameSettings->getMap();
    std::string shown = formatNameForDisplay(map);
    // Starts from the full list, not from what the box shows, so a missing-data entry from an
    // earlier update does not pile up.
    std::vector<std::string> working = formattedMapFiles;
    if (currentMapFile != map) currentMapFile = map;
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioDirs, scenario);
    // An unusable name gives an empty path, which loadMapInfo treats as a missing map.
    const std::string path =
        usableName(map) ? Map::getMapPath(currentMapFile, scenarioDir, false) : std::string();
    if (loadMapInfo(path, &mapInfo, true)) {
      // A map that loads but is absent from the list is added, so that the selection below can
      // find it.
      if (!contains(working, shown)) working.push_back(shown);
    } else {
      askDownloadQuestion(mdkMap, currentMapFile);
      shown = Lang::getInstance().get("DataMissing");
      working.push_back(shown);
    }
    listBoxMap.setItems(working);
    listBoxMap.setSelectedItem(shown);
    labelMapInfo.setText(mapInfo.description);
  }

  if (!scenarioMode) {
    const int fogBefore = listBoxFogOfWar.getSelectedItemIndex();
    int fog = fogEnabled;
    // The explored flag counts only while fog is on: with fog off and the flag set, the list shows
    // disabled.
    if (!gameSettings->getFogOfWar()) {
      fog = fogDisabled;
    } else if ((gameSettings->getFlagTypes1() & GameSettings::ft1ExploredMap) != 0) {
      fog = fogExplored;
    }
    listBoxFogOfWar.setSelectedItemIndex(fog);
    if (fog != fogBefore) cleanupMapPreviewTexture();
  }
  checkBoxAllowObservers.setValue(gameSettings->getAllowObservers());
  checkBoxEnableSwitchTeamMode.setValue(
      (gameSettings->getFlagTypes1() & GameSettings::ft1AllowTeamSwitching) != 0);
  listBoxAISwitchTeamAcceptPercent.setSelectedItem(
      std::to_string(gameSettings->getAiAcceptSwitchTeamPercentChance()), false);
  selectIndex(listBoxFallbackCpuMultiplier, gameSettings->getFallbackCpuMultiplier(), false);

  ClientInterface *client = clientInterface();
  const bool joinedInProgress = client != nullptr && client->getJoinedGameInProgress();
  const bool admin = isHeadlessAdmin();
  for (int r = 0; r < slotCount; ++r) {
    const std::size_t s = static_cast<std::size_t>(r);
    // Each row starts as closed, so a row that no slot claims below does not keep the player of an
    // earlier update.
    listBoxControls[s].setSelectedItemIndex(ctClosed);
    // The faction and team lists are locked here for a plain client; the slot loop then unlocks
    // the player's own row.
    if (!admin && !joinedInProgress) {
      listBoxFactions[s].setEditable(false);
      listBoxTeams[s].setEditable(false);
    }
    labelPlayerStatus[s].setText("");
  }

  if (hasFactions) {
    Lang &lang = Lang::getInstance();
    // Without a client this is -1, which matches no row that passes the range check below.
    const int ownIndex = client != nullptr ? client->getHumanPlayerIndex() : -1;
    for (int i = 0; i < slotCount; ++i) {
      const uint32_t slot = static_cast<uint32_t>(i);
      // The settings are indexed by slot, the widgets by start location: slot 0 with start
      // location 3 fills row 3. So the settings calls below use slot and the widgets use s.
      const int row = gameSettings->getStartLocationIndex(slot);
      const int control = gameSettings->getFactionControl(slot);
      // Slots past the faction count are skipped, except the unassigned one in this player's own
      // row. With 2 factions, slot 5 is applied only in that case.
      const bool applied = i < gameSettings->getFactionCount() ||
                           (control == ctNetworkUnassigned && row == ownIndex);
      // A start location outside the rows belongs to no row the lobby has.
      if (!applied || row < 0 || row >= slotCount) continue;
      const std::size_t s = static_cast<std::size_t>(row);
      if (control == ctNetwork || control == ctNetworkUnassigned || control == ctHuman) {
        GraphicLabel &status = labelPlayerStatus[s];
        switch (gameSettings->getNetworkPlayerStatuses(slot)) {
          case statusSetup:
            status.setText(lang.get("PlayerStatusSetup"));
            status.setTextColor(Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
            break;
          case statusBeRightBack:
            status.setText(lang.get("PlayerStatusBeRightBack"));
            status.setTextColor(Shared::Graphics::Vec3f(1.0f, 0.8f, 0.0f));
            break;
          case statusReady:
            status.setText(lang.get("PlayerStatusReady"));
            status.setTextColor(Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
            break;
          case statusClosed:
            status.setText(lang.get("Closed"));
            break;
          default:
            status.setText("");
        }
      }
      selectIndex(listBoxControls[s], control, errorOnIndexMismatch);
      selectIndex(listBoxRMultiplier[s], gameSettings->getResourceMultiplierIndex(slot),
                  errorOnIndexMismatch);
      selectIndex(listBoxTeams[s], gameSettings->getTeam(slot), errorOnIndexMismatch);
      listBoxFactions[s].setSelectedItem(
          formatNameForDisplay(gameSettings->getFactionTypeName(slot)), false);
      const bool own = i == gameSettings->getThisFactionIndex();
      if (control == ctNetwork || control == ctNetworkUnassigned) {
        const std::string name = gameSettings->getNetworkPlayerName(slot);
        labelNetStatus[s].setText(name);
        // Other players' names are always taken from the host; the player's own name is left to
        // the block further down.
        if (!own && !name.empty() && name != unassignedName) labelPlayerNames[s].setText(name);
      }
      // The multiplier belongs to slots not played by a connected player, so it is hidden for
      // closed, network and human slots.
      const bool multiplierShown =
          control != ctClosed && control != ctNetwork && control != ctHuman;
      listBoxRMultiplier[s].setEnabled(multiplierShown);
      listBoxRMultiplier[s].setVisible(multiplierShown);
      if (own && (control == ctNetwork || control == ctNetworkUnassigned)) {
        // To the host this is a network slot, but on the player's own screen it is shown as human.
        if (control == ctNetwork) listBoxControls[s].setSelectedItemIndex(ctHuman);
        // In a scenario the own row is not unlocked here, so a plain client cannot change the
        // faction or team there.
        if (!scenarioMode && !joinedInProgress) {
          listBoxFactions[s].setEditable(true);
          listBoxTeams[s].setEditable(true);
        }
        const std::string name = gameSettings->getNetworkPlayerName(slot);
        // The player's own typing is never overwritten.
        if (labelPlayerNames[s].getText().empty() && !name.empty() && name != unassignedName) {
          labelPlayerNames[s].setText(name);
        }
      }
      // Set once some slot has been applied to a row. Until then renderFrame stops after the
      // disconnect button.
      settingsReceivedFromHost = true;
      initialSettingsReceived = true;
    }
  }

  // The preview changes only with the local slot's faction or the tech tree.
  if (factionPreviewEnabled && client != nullptr && client->isConnected()) {
    const int own = gameSettings->getThisFactionIndex();
    // An own index outside the slots gives an empty faction name, so the settings are never asked
    // for a slot that does not exist.
    const std::string faction = own >= 0 && own < slotCount
                                    ? gameSettings->getFactionTypeName(static_cast<uint32_t>(own))
                                    : "";
    if (gameSettings->getTech() != factionPreviewTechName || faction != factionPreviewFactionName) {
      factionPreviewTechName = gameSettings->getTech();
      // Stored before the call because playFactionPreview reads the faction from this field.
      // Storing both names also keeps the next update with the same values from starting the video
      // again.
      factionPreviewFactionName = faction;
      playFactionPreview(gameSettings);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
