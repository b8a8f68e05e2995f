// The host lobby's match settings record, from its widgets and back into them, with the content
// checksums that clients compare their copies against.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "menu/lobby_content_checksums.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/wall_clock.h"
#include "util/format.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;

// The multiplier index a closed slot carries in the record.
constexpr int closedSlotMultiplierIndex = 10;
// The text of the list item, not its index; observerTeamIndex is the matching index, one lower
// because the items count from 1.
constexpr const char *observerTeamItem = "9";

// Counts a player waiting without a place as networked too, so such a slot is treated like any
// other that a client can hold.
bool isNetworkControl(int control) {
  return control == ctNetwork || control == ctNetworkUnassigned;
}

// The entry of names at the list's selection; "" when the list selects nothing of it.
std::string selectedName(const std::vector<std::string> &names, const GraphicListBox &list) {
  const int index = list.getSelectedItemIndex();
  return index >= 0 && index < static_cast<int>(names.size())
             ? names[static_cast<std::size_t>(index)]
             : std::string();
}

// Settings files and a headless host's administrating client hand in records; the list boxes
// select any index they are given, so every index is checked before a widget changes.
void checkIndex(const char *field, int position, int value, int last) {
  // A negative position stands for a field that exists once in the record and leaves the place out
  // of the text. For the field teams at position 3 with value 12 and last 8, the text ends in
  // "teams at position 3 is 12, not within 0 to 8".
  if (value >= 0 && value <= last) return;
  const std::string where =
      position < 0 ? "" : Shared::Util::formatText(" at position %d", position);
  throw korvane_runtime_error(
      Shared::Util::formatText("The game settings are refused: %s%s is %d, not within 0 to %d",
                               field, where.c_str(), value, last));
}

// Throws at the first bad index. The start location matters most, since setupUIFromGameSettings
// uses it directly as an index into the slot arrays. The faction control is not among these
// checks; it is tested where it is applied.
void checkRecordIndices(const GameSettings &record) {
  checkIndex("mapFilterIndex", -1, record.getMapFilterIndex(), MenuStateCustomGame::slotCount);
  checkIndex("fallbackCpuMultiplier", -1, record.getFallbackCpuMultiplier(),
             multiplierItemCount - 1);
  for (int k = 0; k < GameSettings::maxSlots; ++k) {
    const uint32_t position = static_cast<uint32_t>(k);
    checkIndex("resourceMultiplierIndex", k, record.getResourceMultiplierIndex(position),
               multiplierItemCount - 1);
    checkIndex("teams", k, record.getTeam(position), MenuStateCustomGame::observerTeamIndex);
    checkIndex("startLocationIndex", k, record.getStartLocationIndex(position),
               MenuStateCustomGame::slotCount - 1);
  }
}

// The cached folder-tree sum; a 0 may be a stale cache entry of a tree read while it was being
// written, so it is computed once more from the files.

}  // namespace

// Fills the record from the widgets, but also corrects widgets on the way: slots may be closed or
// reassigned, teams changed and name labels rewritten. With closeVacantSlots, as PlayNow asks for
// it, network slots without a client are closed; without it they stay open for one.
void MenuStateCustomGame::loadGameSettings(GameSettings *gameSettings, bool closeVacantSlots) {
  const Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);

  // The administrating client of a headless host changes the settings on the server.
  if (headless && server != nullptr) {
    const int updateCount = server->getGameSettingsUpdateCount();
    // The counter lets each change by the administrator reach the widgets once, so later edits are
    // not overwritten by the same record.
    if (updateCount > lastAppliedSettingsUpdateCount && server->getGameSettings() != nullptr) {
      // Stored before the record is applied: if the record is refused with an exception, the next
      // call does not try the same one again.
      lastAppliedSettingsUpdateCount = updateCount;
      // Works on a copy, so a later change to the server's record cannot reach the one being
      // applied.
      GameSettings adminSettings = *server->getGameSettings();
      setupUIFromGameSettings(&adminSettings);
    }
  }

  const bool scenarioTicked = checkBoxScenario.getValue();
  // Both branches write the scenario fields, since a record that is filled again could still name
  // an earlier scenario.
  if (scenarioTicked) {
    gameSettings->setScenario(scenarioInfo.name);
    gameSettings->setScenarioDir(Scenario::getScenarioPath(scenarioFolders, scenarioInfo.name));
    gameSettings->setDefaultResources(scenarioInfo.defaultResources);
    gameSettings->setDefaultUnits(scenarioInfo.defaultUnits);
    gameSettings->setDefaultVictoryConditions(scenarioInfo.defaultVictoryConditions);
  } else {
    gameSettings->setScenario("");
    gameSettings->setScenarioDir("");
  }

  gameSettings->setMapFilterIndex(listBoxMapFilter.getSelectedItemIndex());
  // A filter without maps of its player count selects no map.
  std::string map;
  // With nothing selected the map stays "", which PlayNow recognises and refuses.
  if (listBoxMap.getSelectedItemIndex() >= 0) map = getCurrentMapFile();
  gameSettings->setDescription(formatNameForDisplay(map));
  gameSettings->setMap(map);
  gameSettings->setTileset(selectedName(tilesetFiles, listBoxTileset));
  gameSettings->setTech(selectedName(techTreeFiles, listBoxTechTree));

  // The automatic start's settings take precedence and replace even the three defaults that a
  // scenario has just set.
  if (autoStartSettings != nullptr) {
    gameSettings->setDefaultUnits(autoStartSettings->getDefaultUnits());
    gameSettings->setDefaultResources(autoStartSettings->getDefaultResources());
    gameSettings->setDefaultVictoryConditions(autoStartSettings->getDefaultVictoryConditions());
  } else if (!scenarioTicked) {
    gameSettings->setDefaultUnits(true);
    gameSettings->setDefaultResources(true);
    gameSettings->setDefaultVictoryConditions(true);
  }

  // Starts from the flags already in the record, so bits that are not set or cleared below are
  // carried over.
  uint32_t flags = gameSettings->getFlagTypes1();
  const auto setFlag = [&flags](uint32_t flag, bool value) {
    flags = value ? flags | flag : flags & ~flag;
  };
  const int fog = listBoxFogOfWar.getSelectedItemIndex();
  // The three fog choices become two values: enabled gives fog without the explored flag, explored
  // gives both, and disabled gives no fog but still sets the flag. The reader has to test the fog
  // value first to tell the last two apart.
  gameSettings->setFogOfWar(fog == fogEnabled || fog == fogExplored);
  gameSettings->setAllowObservers(checkBoxAllowObservers.getValue());
  setFlag(GameSettings::ft1ExploredMap, fog == fogExplored || fog == fogDisabled);
  gameSettings->setEnableObserverModeAtEndGame(true);
  setFlag(GameSettings::ft1AllowTeamSwitching, checkBoxEnableSwitchTeamMode.getValue());
  // The items of this list must be plain numbers, as std::stoi throws on a text that does not
  // begin with one.
  gameSettings->setAiAcceptSwitchTeamPercentChance(
      std::stoi(listBoxAISwitchTeamAcceptPercent.getSelectedItem()));
  gameSettings->setFallbackCpuMultiplier(listBoxFallbackCpuMultiplier.getSelectedItemIndex());
  setFlag(GameSettings::ft1AllowInGameJoinPlayer, checkBoxAllowInGameJoinPlayer.getValue());
  gameSettings->setFlagTypes1(flags);

  // The open slots take the positions first, in slot order; the closed ones follow.
  uint32_t position = 0;
  int cpuNameCount = 0;
  std::string cpuName;
  // With slot 0 human, 1 closed, 2 a computer and 3 a network player, slots 0, 2 and 3 take
  // positions 0, 1 and 2, and slot 1 follows at position 3. The start location keeps the slot
  // number, so the record holds 0, 2, 3, 1 and setupUIFromGameSettings can find each row again.
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    GraphicListBox &controls = listBoxControls[s];
    GraphicLabel &nameLabel = labelPlayerNames[s];
    // A headless host has no player of its own: its human slot waits for a client.
    if (headless && controls.getSelectedItemIndex() == ctHuman) {
      controls.setSelectedItemIndex(ctNetwork);
      syncResourceMultiplier(i);
    }
    ConnectionSlot *slot = server != nullptr ? server->getSlot(i) : nullptr;
    const bool connected = slot != nullptr && slot->isConnected();
    int control = controls.getSelectedItemIndex();
    // A scenario's network slots stay open even without a client. A connected player in an
    // unassigned slot also stays as it is, which is what lets PlayNow refuse the start.
    if (closeVacantSlots && isNetworkControl(control)) {
      if (!connected && !scenarioTicked) {
        controls.setSelectedItemIndex(ctClosed);
        control = ctClosed;
      }
    } else if (!closeVacantSlots && control == ctNetworkUnassigned && i < mapInfo.players) {
      controls.setSelectedItemIndex(ctNetwork);
      control = ctNetwork;
    }
    if (control == ctClosed) {
      gameSettings->setNetworkPlayerStatuses(position, 0);
      nameLabel.setText("");
      continue;
    }

    gameSettings->setFactionControl(position, static_cast<ControlType>(control));
    if (control == ctHuman) {
      // Tells the match which position is the local player. It is the position in the record,
      // which differs from the slot number when an earlier slot is closed.
      gameSettings->setThisFactionIndex(static_cast<int>(position));
      gameSettings->setNetworkPlayerName(position, getHumanPlayerName(i));
      gameSettings->setNetworkPlayerUUID(position, config.getString("PlayerId", ""));
      gameSettings->setNetworkPlayerStatuses(position, getNetworkPlayerStatus());
      gameSettings->setNetworkPlayerLanguages(position, lang.getLanguage());
    } else if (slot != nullptr) {
      gameSettings->setNetworkPlayerLanguages(position, slot->getNetworkPlayerLanguage());
    }
    gameSettings->setResourceMultiplierIndex(position,
                                             listBoxRMultiplier[s].getSelectedItemIndex());
    const std::string faction = selectedName(factionFiles, listBoxFactions[s]);
    gameSettings->setFactionTypeName(position, faction);

    GraphicListBox &teams = listBoxTeams[s];
    // The observer faction and the observers' team belong together: choosing the faction moves the
    // slot to that team, and a slot that gives up the faction is taken off it below. A computer in
    // a ticked scenario may stay on that team.
    if (faction == observerFaction) {
      teams.setSelectedItem(observerTeamItem);
    } else if (teams.getSelectedItem() == observerTeamItem &&
               !(isCpuControl(control) && scenarioTicked)) {
      // Leaving the observers: back to the team remembered, with teams 1 and 8 swapped.
      int team = rememberedTeamIndex.count(i) != 0 ? rememberedTeamIndex[i] : -1;
      // No team remembered, or only the observers' own, leaves nothing to return to, so the slot
      // goes to team 1.
      if (team < 0 || team >= observerTeamIndex) {
        teams.setSelectedItem("1");
      } else {
        if (team == 0) {
          team = observerTeamIndex - 1;
        } else if (team == observerTeamIndex - 1) {
          team = 0;
        }
        rememberedTeamIndex[i] = team;
        teams.setSelectedItemIndex(team);
      }
    }
    // Read from the list after the correction above, so the record and the screen agree.
    gameSettings->setTeam(position, teams.getSelectedItemIndex());
    gameSettings->setStartLocationIndex(position, i);

    if (isNetworkControl(control)) {
      if (connected) {
        gameSettings->setNetworkPlayerStatuses(position, slot->getNetworkPlayerStatus());
        gameSettings->setNetworkPlayerName(position, slot->getName());
        nameLabel.setText(slot->getName());
      } else {
        // An open slot without a client is named in the record but shown blank in the lobby.
        gameSettings->setNetworkPlayerName(position, unassignedName);
        nameLabel.setText("");
      }
    } else if (control != ctHuman) {
      // The translation is fetched once, for the first computer. If it is "AI", the computers are
      // called AI1, AI2 and so on; closed slots and people use up no number.
      if (cpuNameCount++ == 0) cpuName = lang.get("AI");
      gameSettings->setNetworkPlayerName(position, cpuName + std::to_string(cpuNameCount));
      nameLabel.setText("");
    }
    if (slot != nullptr) gameSettings->setNetworkPlayerUUID(position, slot->getPlayerUUID());
    ++position;
  }
  // Taken before the closed slots are added, since the record's faction count covers the slots
  // that play or watch.
  const int openCount = static_cast<int>(position);

  // Reads the lists again, so slots that the first loop has just closed are included. Each slot is
  // written by exactly one of the two loops, and position ends at slotCount.
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    if (listBoxControls[s].getSelectedItemIndex() != ctClosed) continue;
    gameSettings->setFactionControl(position, ctClosed);
    gameSettings->setTeam(position, listBoxTeams[s].getSelectedItemIndex());
    gameSettings->setStartLocationIndex(position, i);
    gameSettings->setResourceMultiplierIndex(position, closedSlotMultiplierIndex);
    gameSettings->setFactionTypeName(position, selectedName(factionFiles, listBoxFactions[s]));
    gameSettings->setNetworkPlayerName(position, "Closed");
    gameSettings->setNetworkPlayerUUID(position, "");
    ++position;
  }

  gameSettings->setFactionCount(openCount);
  gameSettings->setEnableServerControlledAI(config.getBool("ServerControlledAI", "true"));
  gameSettings->setNetworkFramePeriod(config.getInt("NetworkSendFrameCount", "20"));
  gameSettings->setNetworkPauseGameForLaggedClients(
      checkBoxNetworkPauseGameForLaggedClients.getValue());

  // The callback reloads the factions and returns the names to be summed. The random and observer
  // entries are choices in the list and not factions of the tech tree, so they are taken out.
  stampChecksums(*gameSettings, [&] {
    reloadFactions(true, scenarioTicked ? selectedName(scenarioFiles, listBoxScenario) : "");
    std::vector<std::string> summed;
    for (const std::string &faction : factionFiles) {
      if (faction != randomFaction && faction != observerFaction) summed.push_back(faction);
    }
    return summed;
  });

  if (!headless) return;
  // The administrator is the client that connected first, within the map before beyond it.
  int64_t earliestConnection = 0;
  bool adminFound = false;
  // Connection times of 500, 300 and 400 make the first client administrator, then the second, and
  // leave the third aside. The first connected client is taken whatever its time, because
  // earliestConnection is still 0.
  const auto considerAdmin = [&](int i) {
    ConnectionSlot *slot = server != nullptr ? server->getSlot(i) : nullptr;
    if (slot == nullptr || !slot->isConnected()) return;
    const int64_t connectedTime = slot->getConnectedTime();
    if (earliestConnection == 0 || (connectedTime > 0 && connectedTime < earliestConnection)) {
      earliestConnection = connectedTime;
      gameSettings->setMasterserver_admin(slot->getSessionKey());
      gameSettings->setMasterserver_admin_factionIndex(slot->getHumanPlayerIndex());
      labelGameName.setText(slot->getName() + " controls");
    }
    // Also true right after the key was set above, so one connected client is enough to end the
    // search.
    if (slot->getSessionKey() == gameSettings->getMasterserver_admin()) adminFound = true;
  };
  for (int i = 0; i < mapInfo.players && i < slotCount; ++i) {
    if (isNetworkControl(listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex())) {
      considerAdmin(i);
    }
  }
  // Clients beyond the map's player count get their turn only when no network slot within it holds
  // a connected client. The control of these slots is not looked at.
  if (!adminFound) {
    for (int i = mapInfo.players; i < slotCount; ++i) considerAdmin(i);
  }
  if (!adminFound) labelGameName.setText("Headless: " + defaultPlayerName);
}

void MenuStateCustomGame::handSettingsToServer(ServerInterface *server,
                                               GameSettings *gameSettings) {
  server->setGameSettings(gameSettings, false);
  // Read back after the host's own record was handed over, so that loadGameSettings does not take
  // it for a change by the administrator and apply it to the widgets again.
  lastAppliedSettingsUpdateCount = server->getGameSettingsUpdateCount();
}

// Applies a record to the widgets, the reverse of loadGameSettings. The order matters: the indices
// are checked first, then the scenario, the lists, the choices in them and the factions, and the
// slots come last because they select from those lists. What is not installed here does not stop
// it, apart from a scenario.
void MenuStateCustomGame::setupUIFromGameSettings(GameSettings *gameSettings) {
  checkRecordIndices(*gameSettings);
  // Fetched before the slots change, so the name is still at hand for the human slot at the end.
  const std::string humanPlayerName = getHumanPlayerName(-1);
  std::string scenarioDir;

  const std::string &scenario = gameSettings->getScenario();
  // A scenario not offered here is refused before the box is ticked for it.
  if (!scenario.empty()) listBoxScenario.setSelectedItem(formatNameForDisplay(scenario));
  checkBoxScenario.setValue(!scenario.empty());
  if (!scenario.empty()) {
    readScenarioInfo(
        Scenario::getScenarioPath(scenarioFolders, selectedName(scenarioFiles, listBoxScenario)),
        &scenarioInfo);
    scenarioDir = Scenario::getScenarioDir(scenarioFolders, scenario);
    listBoxFogOfWar.setSelectedItemIndex(scenarioFogIndex(scenarioInfo));
  }

  // An empty scenario name gives the general lists. All three must be rebuilt before a selection
  // is made, or it would be looked for among the old items.
  setupMapList(scenario);
  setupTechList(scenario);
  setupTilesetList(scenario);

  if (!scenario.empty()) {
    // The filter stays on the scenario map's player count, as the map list shows: the map is
    // taken from the filter's list.
    const std::size_t players = static_cast<std::size_t>(mapInfo.players);
    // at() throws if the player count has no group of its own, rather than reading past the array.
    listBoxMap.setItems(formattedPlayerSortedMaps.at(players));
    listBoxMap.setSelectedItem(formatNameForDisplay(scenarioInfo.mapName));
  } else {
    int filter = gameSettings->getMapFilterIndex();
    // A group left empty, as when the only map of its player count was removed, would leave the
    // match without a map: the first group, which holds every map, stands in for it.
    if (filter < 0 || filter >= mapFilterCount ||
        formattedPlayerSortedMaps[static_cast<std::size_t>(filter)].empty()) {
      filter = 0;
    }
    // The first entry is not a number and is selected by index; the others carry their player
    // count as text, so filter 4 selects "4".
    if (filter == 0) {
      listBoxMapFilter.setSelectedItemIndex(0);
    } else {
      listBoxMapFilter.setSelectedItem(std::to_string(filter));
    }
    listBoxMap.setItems(formattedPlayerSortedMaps[static_cast<std::size_t>(filter)]);
  }

  // Compares the record's raw names with the installed files, while the list boxes are then given
  // the display form. Checking first keeps the list's present choice when the name is not there.
  const auto installed = [](const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (installed(mapFiles, gameSettings->getMap())) {
    listBoxMap.setSelectedItem(formatNameForDisplay(gameSettings->getMap()));
  }
  // A map that is not installed leaves the list's first map, whose summary is then shown.
  if (listBoxMap.getSelectedItemIndex() >= 0) {
    loadMapInfo(Map::getMapPath(getCurrentMapFile(), scenarioDir, true), &mapInfo, true);
    labelMapInfo.setText(mapInfo.description);
  }
  if (installed(tilesetFiles, gameSettings->getTileset())) {
    listBoxTileset.setSelectedItem(formatNameForDisplay(gameSettings->getTileset()));
  }
  if (installed(techTreeFiles, gameSettings->getTech())) {
    listBoxTechTree.setSelectedItem(formatNameForDisplay(gameSettings->getTech()));
  }

  const uint32_t flags = gameSettings->getFlagTypes1();
  // A scenario has already set its own fog above, and the record must not replace it.
  if (scenario.empty()) {
    int fog = fogEnabled;
    // Tested before the explored flag, because loadGameSettings sets that flag for disabled fog as
    // well.
    if (!gameSettings->getFogOfWar()) {
      fog = fogDisabled;
    } else if ((flags & GameSettings::ft1ExploredMap) != 0) {
      fog = fogExplored;
    }
    listBoxFogOfWar.setSelectedItemIndex(fog);
  }

  checkBoxAllowObservers.setValue(gameSettings->getAllowObservers());
  checkBoxEnableSwitchTeamMode.setValue((flags & GameSettings::ft1AllowTeamSwitching) != 0);
  listBoxAISwitchTeamAcceptPercent.setSelectedItem(
      std::to_string(gameSettings->getAiAcceptSwitchTeamPercentChance()));
  listBoxFallbackCpuMultiplier.setSelectedItemIndex(gameSettings->getFallbackCpuMultiplier());
  const bool inGameJoin = (flags & GameSettings::ft1AllowInGameJoinPlayer) != 0;
  checkBoxAllowInGameJoinPlayer.setValue(inGameJoin);
  if (ServerInterface *server = NetworkManager::getInstance().getServerInterface(false)) {
    // The server keeps its own copy of this setting, so it is told directly as well as through the
    // check box.
    server->setInGameJoinAllowed(inGameJoin);
  }
  checkBoxNetworkPauseGameForLaggedClients.setValue(
      gameSettings->getNetworkPauseGameForLaggedClients());

  // Has to follow the choice of the tech tree and precede the slots, which look up their factions
  // in the reloaded lists.
  reloadFactions(false, scenario.empty() ? "" : selectedName(scenarioFiles, listBoxScenario));

  // Each position goes back to the slot row of its start location.
  for (int k = 0; k < GameSettings::maxSlots; ++k) {
    const uint32_t position = static_cast<uint32_t>(k);
    const int slot = gameSettings->getStartLocationIndex(position);
    const std::size_t s = static_cast<std::size_t>(slot);
    GraphicListBox &controls = listBoxControls[s];
    const int control = gameSettings->getFactionControl(position);
    // A control that this list does not offer is ignored, and the slot keeps the one it has.
    if (control >= 0 && control < controls.getItemCount()) controls.setSelectedItemIndex(control);
    syncResourceMultiplier(slot);
    listBoxRMultiplier[s].setSelectedItemIndex(gameSettings->getResourceMultiplierIndex(position));
    const int team = gameSettings->getTeam(position);
    listBoxTeams[s].setSelectedItemIndex(team);
    // May hold the observers' team, which loadGameSettings treats as no team to return to.
    rememberedTeamIndex[slot] = team;
    GraphicListBox &factions = listBoxFactions[s];
    const std::string faction = formatNameForDisplay(gameSettings->getFactionTypeName(position));
    // A faction that the tech tree here does not have becomes the random entry, which PlayNow
    // turns into a real faction at the start.
    factions.setSelectedItem(factions.hasItem(faction) ? faction
                                                       : formatNameForDisplay(randomFaction));
  }

  updateControlers();
  updateNetworkSlots();
  // The box may have changed: what a scenario fixes is locked exactly while one is ticked, as
  // after a change of the box itself.
  SetupUIForScenarios();

  // The record may have placed the host in another slot, so the name saved at the beginning is put
  // on the human slot. A headless host has no such player.
  if (!headless && !humanPlayerName.empty()) {
    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      if (listBoxControls[s].getSelectedItemIndex() != ctHuman) continue;
      if (labelPlayerNames[s].getText() == humanPlayerName) continue;
      labelPlayerNames[s].setText("");
      labelPlayerNames[s].setText(humanPlayerName);
    }
  }

  // Marks the applied settings for the clients and restarts the time since the last change, as an
  // edit of the widgets in scenario mode does.
  if (hasNetworkGameSettings()) {
    settingsChangePending = true;
    lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
  }
}

}  // namespace Game
}  // namespace Vrell
