// The client that administers a headless host: its clicks change the lobby's widgets, and the
// settings built from them go to the host a little after the last change, so that a burst of
// clicks makes one message.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "game/scenario.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/lobby_content_checksums.h"
#include "menu/lobby_lists.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound_renderer.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Matched against the text of the team list's items, not their position: loadGameSettings selects
// the item that reads "9" for an observer.
const int observerTeamItem = 9;
// A position in the multiplier list, as the record stores it. Counting in tenths from 0.5, index
// 10 is 1.5.
const int closedMultiplierIndex = 10;

// Rows and faction slots share this range, 0 to slotCount - 1. The throw also stops an index of -1
// before a caller casts it to unsigned and turns it into a huge slot number.
void checkSlot(int index) {
  if (index < 0 || index >= MenuStateConnectedGame::slotCount) {
    throw korvane_runtime_error(
        formatText("In [%s] Invalid factionIndex = %d\n", KORVANE_SOURCE_FILE, index));
  }
}

// The multiplier list holds 0.5 to 3.5 in tenths.
int multiplierIndexFor(int control) {
  // An index is the distance from 0.5 in tenths: 0 gives 0.5, 5 gives 1.0, 10 gives 1.5 and 20
  // gives 2.5. People, open network slots and the remaining computer levels take the default of
  // 1.0.
  switch (control) {
    case ctCpuEasy:
    case ctNetworkCpuEasy:
      return 0;
    case ctCpuUltra:
    case ctNetworkCpuUltra:
      return 10;
    case ctCpuMega:
    case ctNetworkCpuMega:
      return 20;
    default:
      return 5;
  }
}

// Works by exclusion, so a control value added to the enumeration counts as a computer until it is
// named here.
bool isComputerControl(int control) {
  return control != ctClosed && control != ctNetwork && control != ctNetworkUnassigned &&
         control != ctHuman;
}

}  // namespace

// Restarts the delay on each call. broadcastGameSettingsToHeadlessServer measures from this time,
// so a second click before the delay has run out puts the message off again.
void MenuStateConnectedGame::markSettingsChanged() {
  settingsBroadcastPending = true;
  settingsBroadcastTime = now();
}

// The widgets are asked in turn, and in most cases the first to take the click ends the method.
// Nothing is sent to the host from here except through PlayNow; the other branches change widgets
// and leave a pending mark for the delayed broadcast.
void MenuStateConnectedGame::mouseClickAdmin(int x, int y, int /*button*/,
                                             const std::string &advanceToItemStartingWith) {
  try {
    // A hit on the button while it is disabled fails the second test and goes on to the widgets
    // below.
    if (buttonPlayNow.mouseClick(x, y) && buttonPlayNow.getEnabled()) {
      PlayNow(true);
      return;
    }
    if (buttonRestoreLastSettings.mouseClick(x, y) && buttonRestoreLastSettings.getEnabled()) {
      SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundB());
      RestoreLastGameSettings();
      return;
    }
    if (listBoxMap.mouseClick(x, y, advanceToItemStartingWith)) {
      // The list shows formatted names, while the map is loaded by its file name.
      // formattedMapFiles and mapFiles run in parallel, so the position found in one picks the
      // entry in the other.
      const std::vector<std::string>::const_iterator shown = std::find(
          formattedMapFiles.begin(), formattedMapFiles.end(), listBoxMap.getSelectedItem());
      // Stays on the label when the shown name has no file or the map's information can't be
      // loaded, so the text of the map chosen before doesn't linger.
      std::string description = unassignedName;
      if (shown != formattedMapFiles.end()) {
        const std::string file =
            mapFiles[static_cast<std::size_t>(shown - formattedMapFiles.begin())];
        if (loadMapInfo(Map::getMapPath(file, "", false), &mapInfo, true)) {
          description = mapInfo.description;
        }
      }
      labelMapInfo.setText(description);
      markSettingsChanged();
      return;
    }
    // The two lists that can be disabled are asked for their state before they get the click,
    // because mouseClick itself moves the selection.
    if (listBoxFogOfWar.mouseClick(x, y) || checkBoxAllowObservers.mouseClick(x, y) ||
        checkBoxEnableSwitchTeamMode.mouseClick(x, y) ||
        (listBoxAISwitchTeamAcceptPercent.getEnabled() &&
         listBoxAISwitchTeamAcceptPercent.mouseClick(x, y)) ||
        (listBoxFallbackCpuMultiplier.getEnabled() &&
         listBoxFallbackCpuMultiplier.mouseClick(x, y)) ||
        listBoxTileset.mouseClick(x, y, advanceToItemStartingWith)) {
      markSettingsChanged();
      return;
    }
    if (listBoxTechTree.mouseClick(x, y, advanceToItemStartingWith)) {
      // Comes before the mark because the record is built by looking up a faction list's index in
      // factionFiles, and both must belong to the tech tree now selected.
      reloadFactions(false, "");
      markSettingsChanged();
      return;
    }

    GameSettings *settings = currentClientSettings();
    // Rows past the map's player count take no clicks: on a map for four, rows 0 to 3 are asked.
    for (int r = 0; r < std::min(mapInfo.players, slotCount); ++r) {
      const std::size_t row = static_cast<std::size_t>(r);
      // Asked before the test for the administrator's own row, so this is the one widget of that
      // row that still reacts. There is no return here, and the loop simply goes on.
      if (listBoxRMultiplier[row].mouseClick(x, y)) markSettingsChanged();

      // Without settings the index becomes -1 and checkSlot throws, so the pointer is not followed
      // below when it is null. The handler at the end shows the error.
      const int own = settings != nullptr ? settings->getThisFactionIndex() : -1;
      checkSlot(own);
      // Slots and rows are numbered differently once a row is closed, but a slot's start location
      // is its row. This finds the administrator's own row, whose control, faction and team are
      // not to be changed by a click.
      if (settings->getStartLocationIndex(static_cast<uint32_t>(own)) == r) continue;

      GraphicListBox &controls = listBoxControls[row];
      // Read before the click, since mouseClick changes the selection and the direction of the
      // step is worked out from both values.
      const int before = controls.getSelectedItemIndex();
      if (controls.mouseClick(x, y)) {
        // With ten items, going from 0 to 9 is a step backwards and going from 9 to 0 a step
        // forwards, although the plain comparison says the opposite.
        const int count = controls.getItemCount();
        const int after = controls.getSelectedItemIndex();
        // Stepping past either end wraps, so the direction is the short way round.
        const bool forwards = (after > before && !(before == 0 && after == count - 1)) ||
                              (before == count - 1 && after == 0);
        // Moves one further in the direction of the click. Adding count before the remainder keeps
        // the index from going negative: with ten items, back from 0 is (-1 + 10) % 10 = 9.
        const auto step = [&] {
          const int next = controls.getSelectedItemIndex() + (forwards ? 1 : -1);
          controls.setSelectedItemIndex((next + count) % count);
        };
        // An unassigned network slot and the human control are the host's to give.
        if (controls.getSelectedItemIndex() == ctNetworkUnassigned) step();
        if (controls.getSelectedItemIndex() == ctHuman) step();
        // Tested again because the step away from ctHuman can land on ctNetworkUnassigned.
        if (controls.getSelectedItemIndex() == ctNetworkUnassigned) step();
        // Has to follow the steps above, as it reads the control that the row ends up with.
        updateResourceMultiplier(r);
        markSettingsChanged();
        return;
      }
      if (listBoxFactions[row].mouseClick(x, y, advanceToItemStartingWith)) {
        const int control = controls.getSelectedItemIndex();
        // A computer can't take the observer faction, so the row falls back to the first faction
        // in its list. The range test relies on the values from ctCpuEasy to ctCpuMega being
        // consecutive, and on the list index being the control's value.
        if (listBoxFactions[row].getSelectedItem() == formatNameForDisplay(observerFaction) &&
            control >= ctCpuEasy && control <= ctCpuMega) {
          listBoxFactions[row].setSelectedItemIndex(0);
        }
        markSettingsChanged();
        return;
      }
      if (listBoxTeams[row].mouseClick(x, y)) markSettingsChanged();
    }
  } catch (const std::exception &error) {
    // An exception from any widget or lookup above ends here: it goes to both logs and a message
    // box, and the lobby stays open.
    const std::string text = lobbyErrorText(KORVANE_SOURCE_FILE, __func__, __LINE__, error.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    showMessageBox(text, "Error", false);
  }
}

// Brings a row's multiplier in line with its control. Choosing a control resets the multiplier to
// that control's default, so a value set by hand before is lost.
void MenuStateConnectedGame::updateResourceMultiplier(int row) {
  checkSlot(row);
  GraphicListBox &list = listBoxRMultiplier[static_cast<std::size_t>(row)];
  const int control = listBoxControls[static_cast<std::size_t>(row)].getSelectedItemIndex();
  // An unassigned network row keeps its multiplier and its enabled state as they were.
  if (control != ctNetworkUnassigned) {
    const bool computer = isComputerControl(control);
    list.setSelectedItemIndex(multiplierIndexFor(control));
    list.setEnabled(computer);
  }
  // Editable and visible follow the enabled state, so the list is seen on computer rows and hidden
  // for people and closed rows.
  list.setEditable(list.getEnabled());
  list.setVisible(list.getEnabled());
}

void MenuStateConnectedGame::broadcastGameSettingsToHeadlessServer(bool forceNow) {
  if (!isHeadlessAdmin()) return;
  // Without force, two things must hold: a change is pending and settingsSendDelaySeconds have
  // passed since the last one. With force, neither is asked.
  if (!forceNow && (!settingsBroadcastPending ||
                    std::difftime(now(), settingsBroadcastTime) < settingsSendDelaySeconds)) {
    return;
  }
  settingsBroadcastPending = false;
  settingsBroadcastTime = now();

  // Fits the network rows to the map. After a change from eight players to four, a ctNetwork row 5
  // becomes ctNetworkUnassigned; when a larger map is chosen it turns back into ctNetwork. This
  // must precede loadGameSettings, which reads the controls.
  for (int r = 0; r < slotCount; ++r) {
    GraphicListBox &controls = listBoxControls[static_cast<std::size_t>(r)];
    if (r < mapInfo.players && controls.getSelectedItemIndex() == ctNetworkUnassigned) {
      controls.setSelectedItemIndex(ctNetwork);
    } else if (r >= mapInfo.players && controls.getSelectedItemIndex() == ctNetwork) {
      controls.setSelectedItemIndex(ctNetworkUnassigned);
    }
  }

  ClientInterface *client = clientInterface(true);
  // Starts from a copy of the host's record, so that whatever loadGameSettings doesn't set goes
  // back unchanged.
  GameSettings settings = *client->getGameSettings();
  loadGameSettings(&settings);
  if (Shared::Platform::RuntimeFlags::verbose) {
    printf("broadcast settings:\n%s\n", settings.toString().c_str());
  }
  client->broadcastGameSetup(&settings);
}

// The fallback needs two places for text: the local player's name first, then the name of the
// content as the list shows it.
void MenuStateConnectedGame::reportMissingContent(const GameSettings *settings,
                                                  const std::string &key,
                                                  const std::string &fallback,
                                                  const std::string &shown) {
  sendNoticeToEveryLanguage(settings, key, fallback, {getHumanPlayerName(), shown});
}

// Writes the widgets' state over the given record. What the record holds on entry matters: missing
// content leaves its old name in place, other flag bits survive, and a slot's former control
// decides whether its player name is kept.
void MenuStateConnectedGame::loadGameSettings(GameSettings *gameSettings) {
  const Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  const GameSettings *received = currentClientSettings();

  if (checkBoxScenario.getValue()) {
    gameSettings->setScenario(scenarioInfo.name);
    gameSettings->setScenarioDir(Scenario::getScenarioPath(scenarioDirs, scenarioInfo.name));
    gameSettings->setDefaultUnits(scenarioInfo.defaultUnits);
    gameSettings->setDefaultResources(scenarioInfo.defaultResources);
    gameSettings->setDefaultVictoryConditions(scenarioInfo.defaultVictoryConditions);
  } else {
    // Cleared explicitly, because the record is a copy and may still name a scenario chosen
    // earlier.
    gameSettings->setScenario("");
    gameSettings->setScenarioDir("");
  }

  const std::vector<std::string>::const_iterator shownMap =
      std::find(formattedMapFiles.begin(), formattedMapFiles.end(), listBoxMap.getSelectedItem());
  if (listBoxMap.getSelectedItemIndex() >= 0 && shownMap != formattedMapFiles.end()) {
    gameSettings->setMap(mapFiles[static_cast<std::size_t>(shownMap - formattedMapFiles.begin())]);
    gameSettings->setDescription(*shownMap);
  } else {
    // The record keeps the map it came with, and the players are told that this client lacks the
    // one shown.
    reportMissingContent(received, "DataMissingMap", "Player: %s is missing the map: %s",
                         listBoxMap.getSelectedItem());
  }
  // Unlike the map, the tileset and tech tree are found by list index, so their lists must stay in
  // the same order as tilesetFiles and techTreeFiles.
  const int tileset = listBoxTileset.getSelectedItemIndex();
  if (tileset >= 0 && tileset < static_cast<int>(tilesetFiles.size())) {
    gameSettings->setTileset(tilesetFiles[static_cast<std::size_t>(tileset)]);
  } else {
    reportMissingContent(received, "DataMissingTileset", "Player: %s is missing the tileset: %s",
                         listBoxTileset.getSelectedItem());
  }
  const int tech = listBoxTechTree.getSelectedItemIndex();
  if (tech >= 0 && tech < static_cast<int>(techTreeFiles.size())) {
    gameSettings->setTech(techTreeFiles[static_cast<std::size_t>(tech)]);
  } else {
    reportMissingContent(received, "DataMissingTechtree", "Player: %s is missing the techtree: %s",
                         listBoxTechTree.getSelectedItem());
  }

  // With a scenario these three were taken from its own information above and must not be
  // overwritten.
  if (!checkBoxScenario.getValue()) {
    gameSettings->setDefaultUnits(true);
    gameSettings->setDefaultResources(true);
    gameSettings->setDefaultVictoryConditions(true);
  }
  // One list sets two values. Item 0 gives fog on with the lowest flag bit clear, item 1 fog on
  // with the bit set, item 2 fog off with the bit set.
  const int fog = listBoxFogOfWar.getSelectedItemIndex();
  gameSettings->setFogOfWar(fog == 0 || fog == 1);
  // Read first and changed bit by bit, so that flags without a widget here pass through.
  uint32_t flags = gameSettings->getFlagTypes1();
  flags = (fog == 1 || fog == 2) ? (flags | 0x1u) : (flags & ~0x1u);
  flags = checkBoxEnableSwitchTeamMode.getValue() ? (flags | 0x2u) : (flags & ~0x2u);
  gameSettings->setFlagTypes1(flags);
  gameSettings->setAllowObservers(checkBoxAllowObservers.getValue());
  gameSettings->setEnableObserverModeAtEndGame(true);
  // The percentage is parsed from the item's text, whereas the fallback multiplier below is stored
  // as a list index.
  gameSettings->setAiAcceptSwitchTeamPercentChance(
      Shared::Util::parseInt(listBoxAISwitchTeamAcceptPercent.getSelectedItem()));
  gameSettings->setFallbackCpuMultiplier(listBoxFallbackCpuMultiplier.getSelectedItemIndex());

  // Gives an empty name when nothing is selected or the index lies past factionFiles.
  const auto factionAt = [&](std::size_t row) {
    const int index = listBoxFactions[row].getSelectedItemIndex();
    return index >= 0 && index < static_cast<int>(factionFiles.size())
               ? factionFiles[static_cast<std::size_t>(index)]
               : std::string();
  };

  // Slots are packed while rows may have gaps. With row 0 human, row 1 closed and row 2 a
  // computer, rows 0 and 2 become slots 0 and 1, and the closed row follows as slot 2.
  int slot = 0;
  int computerCount = 1;
  for (int r = 0; r < slotCount; ++r) {
    const std::size_t row = static_cast<std::size_t>(r);
    const int control = listBoxControls[row].getSelectedItemIndex();
    if (control == ctClosed) {
      labelPlayerNames[row].setText("");
      continue;
    }
    checkSlot(slot);
    const uint32_t s = static_cast<uint32_t>(slot);
    // Must be read before the next statement replaces it; the network branch below needs the
    // former control.
    const int previousControl = gameSettings->getFactionControl(s);
    gameSettings->setFactionControl(s, static_cast<ControlType>(control));
    if (control == ctHuman) {
      // The slot is stored, not the row; the two differ as soon as a row above this one is closed.
      gameSettings->setThisFactionIndex(slot);
      gameSettings->setNetworkPlayerName(s, getHumanPlayerName());
      gameSettings->setNetworkPlayerUUID(s, config.getString("PlayerId", ""));
      gameSettings->setNetworkPlayerStatuses(s, getNetworkPlayerStatus());
      gameSettings->setNetworkPlayerLanguages(s, lang.getLanguage());
    }
    gameSettings->setResourceMultiplierIndex(s, listBoxRMultiplier[row].getSelectedItemIndex());
    const std::string faction = factionAt(row);
    gameSettings->setFactionTypeName(s, faction);
    // Moves the row's team list to the observers' item before the team is read from it just below.
    if (faction == formatNameForDisplay(observerFaction)) {
      listBoxTeams[row].setSelectedItem(std::to_string(observerTeamItem));
    }
    gameSettings->setTeam(s, listBoxTeams[row].getSelectedItemIndex());
    // Keeps the link from the packed slot back to its row, on which mouseClickAdmin relies.
    gameSettings->setStartLocationIndex(s, r);
    if (control == ctNetwork || control == ctNetworkUnassigned) {
      // A slot that was already a network slot may have a player in it, so the name stays. One
      // that was a computer or closed until now loses its old name.
      if (previousControl != ctNetwork && previousControl != ctNetworkUnassigned) {
        gameSettings->setNetworkPlayerName(s, "");
      }
    } else if (control != ctHuman) {
      // Numbered by computer players, not slots: the first is 1 even if people hold the slots
      // before it.
      gameSettings->setNetworkPlayerName(s, lang.get("AI") + std::to_string(computerCount++));
      labelPlayerNames[row].setText("");
    }
    ++slot;
  }
  // Taken between the two passes, so closed rows have a slot but aren't counted as factions.
  const int factionCount = slot;
  for (int r = 0; r < slotCount; ++r) {
    const std::size_t row = static_cast<std::size_t>(r);
    if (listBoxControls[row].getSelectedItemIndex() != ctClosed) continue;
    // The two passes together give each row one slot, so all slotCount slots are rewritten and no
    // entry of an earlier arrangement is left over.
    checkSlot(slot);
    const uint32_t s = static_cast<uint32_t>(slot++);
    gameSettings->setFactionControl(s, ctClosed);
    gameSettings->setTeam(s, listBoxTeams[row].getSelectedItemIndex());
    gameSettings->setStartLocationIndex(s, r);
    gameSettings->setResourceMultiplierIndex(s, closedMultiplierIndex);
    gameSettings->setFactionTypeName(s, factionAt(row));
    gameSettings->setNetworkPlayerStatuses(s, 0);
    gameSettings->setNetworkPlayerName(s, "Closed");
  }
  gameSettings->setFactionCount(factionCount);
  gameSettings->setEnableServerControlledAI(config.getBool("ServerControlledAI", "true"));
  gameSettings->setNetworkFramePeriod(config.getInt("NetworkSendFrameCount", "20"));

  if (hasNetworkGameSettings()) {
    stampChecksums(*gameSettings, [&] {
      // Factions are read anew for the record's scenario, and the random and observer entries are
      // left out of the names to be summed.
      reloadFactions(true, gameSettings->getScenario());
      std::vector<std::string> summed;
      for (const std::string &faction : factionFiles) {
        if (faction != formatNameForDisplay(randomFaction) &&
            faction != formatNameForDisplay(observerFaction)) {
          summed.push_back(faction);
        }
      }
      return summed;
    });
  }

  // Seen from the host, the administrator's own slot is one of its network slots.
  for (int s = 0; s < gameSettings->getFactionCount(); ++s) {
    // Changes the record and not the list box, so the screen still shows the administrator as
    // human and the next call recognises the row again. Closed slots lie past the faction count
    // and aren't visited.
    if (gameSettings->getFactionControl(static_cast<uint32_t>(s)) == ctHuman) {
      gameSettings->setFactionControl(static_cast<uint32_t>(s), ctNetwork);
    }
  }
}

// Sends the start request for the settings on screen, either to join a running game or to begin a
// new one.
void MenuStateConnectedGame::PlayNow(bool saveSettings) {
  ClientInterface *client = clientInterface(true);
  GameSettings settings = *client->getGameSettings();
  loadGameSettings(&settings);
  // The file gets the record as the host sees it, with the administrator's own slot already turned
  // into a network slot.
  if (saveSettings) {
    CoreData::getInstance().saveGameSettingsToFile(lastHeadlessSettingsFile, &settings, 1);
  }
  SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundC());

  if (client->getJoinedGameInProgress()) {
    // Once the saved game has been fetched, no further notice or start request goes out.
    if (savedGameReadyToJoin) return;
    sendNoticeToEveryLanguage(client->getGameSettings(), "JoinPlayerToCurrentGameLaunch",
                              "Player: %s is about to join the game, please wait...",
                              {getHumanPlayerName()});
    leavingScreen = true;
    client->broadcastGameStart(&settings);
    return;
  }
  leavingScreen = true;
  // A pending change is forced out without waiting for the delay, ahead of the start request. With
  // nothing pending the argument is false and the call returns without sending.
  broadcastGameSettingsToHeadlessServer(settingsBroadcastPending);
  client->broadcastGameStart(&settings);
}

void MenuStateConnectedGame::RestoreLastGameSettings() {
  ClientInterface *client = clientInterface(true);
  GameSettings settings = *client->getGameSettings();
  // Without a saved file the copy is still the host's last record, which would undo the
  // administrator's changes not yet sent: the screen's own settings stand instead.
  const bool restored =
      CoreData::getInstance().loadGameSettingsFromFile(lastHeadlessSettingsFile, &settings);
  // A file that loads but names no map is treated like no file.
  if (!restored || settings.getMap().empty()) loadGameSettings(&settings);
  setupUIFromGameSettings(&settings, false);
  // The restored settings reach the host through the usual delayed broadcast, not from here.
  markSettingsChanged();
}

}  // namespace Game
}  // namespace Vrell
