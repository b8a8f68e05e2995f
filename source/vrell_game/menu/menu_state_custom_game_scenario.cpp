// The host lobby's scenario mode: a ticked scenario fixes the map, tileset, tech tree and every
// slot of its map, and locks the widgets that show them.
#include <ctime>
#include <exception>
#include <initializer_list>
#include <string>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "menu/menu_state_custom_game.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/wall_clock.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Util::SystemFlags;

// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;

// Builds the text for the message box and writes the same text to the error log, so a caller needs
// to do no logging of its own. A text above the limit loses its end, which is the tail of the
// cause.
std::string scenarioErrorText(const char *operation, int line, const char *cause) {
  std::string text =
      Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                               KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(operation), line, cause);
  if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  return text;
}

}  // namespace

// Explored wins over plain fog: with both flags set, or only fogOfWarExplored, the result is
// fogExplored. Only two false flags switch the fog off.
int MenuStateCustomGame::scenarioFogIndex(const ScenarioInfo &info) {
  if (!info.fogOfWar && !info.fogOfWarExplored) return fogDisabled;
  return info.fogOfWarExplored ? fogExplored : fogEnabled;
}

void MenuStateCustomGame::processScenario() {
  try {
    if (!checkBoxScenario.getValue()) {
      // The empty name rebuilds the lists without a scenario. Group 0 holds every map, and its
      // first one is selected; if there is no map at all, at(0) throws and the handler below
      // reports it.
      setupMapList("");
      listBoxMap.setSelectedItem(formattedPlayerSortedMaps[0].at(0));
      loadMapInfo(Map::getMapPath(getCurrentMapFile(), "", true), &mapInfo, true);
      labelMapInfo.setText(mapInfo.description);
      setupTechList("");
      reloadFactions(false, "");
      setupTilesetList("");
      SetupUIForScenarios();
      return;
    }

    const int selected = listBoxScenario.getSelectedItemIndex();
    const std::string &entry = scenarioFiles.at(static_cast<std::size_t>(selected));
    readScenarioInfo(Scenario::getScenarioPath(scenarioFolders, entry), &scenarioInfo);
    const std::string &name = scenarioInfo.name;
    // The map is looked up with this folder as well, since a scenario can bring its own map.
    const std::string scenarioDir = Scenario::getScenarioDir(scenarioFolders, name);

    listBoxFogOfWar.setSelectedItemIndex(scenarioFogIndex(scenarioInfo));

    setupTechList(name);
    listBoxTechTree.setSelectedItem(formatNameForDisplay(scenarioInfo.techTreeName));
    // Follows the choice of the tech tree, whose factions the slots below select from.
    reloadFactions(false, name);
    setupTilesetList(name);
    listBoxTileset.setSelectedItem(formatNameForDisplay(scenarioInfo.tilesetName));
    setupMapList(name);
    listBoxMap.setSelectedItem(formatNameForDisplay(scenarioInfo.mapName));
    loadMapInfo(Map::getMapPath(getCurrentMapFile(), scenarioDir, true), &mapInfo, true);
    labelMapInfo.setText(mapInfo.description);

    const auto flagChange = [this] {
      if (checkBoxPublishServer.getValue()) republishPending = true;
      if (hasNetworkGameSettings()) {
        settingsChangePending = true;
        lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
      }
    };
    // Twice: the host's human slot may move to a slot that an earlier slot's turn left open.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < mapInfo.players && i < slotCount; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        listBoxRMultiplier[s].setSelectedItem(
            Shared::Util::formatFloat(scenarioInfo.resourceMultipliers[i], 1));
        const int scenarioControl = scenarioInfo.factionControls[i];
        // The control comes from the scenario's data, so it is checked against the list before it
        // is used as an index.
        if (scenarioControl < 0 || scenarioControl >= listBoxControls[s].getItemCount()) {
          throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
              "The scenario's control %d of slot %d is not offered here", scenarioControl, i));
        }
        listBoxControls[s].setSelectedItemIndex(scenarioControl);

        // Finds the first and the last human slot. The lobby has a single host, so after each turn
        // one human slot has to remain.
        int firstHuman = -1;
        int otherHuman = -1;
        for (int j = 0; j < slotCount; ++j) {
          if (listBoxControls[static_cast<std::size_t>(j)].getSelectedItemIndex() != ctHuman) {
            continue;
          }
          if (firstHuman < 0) {
            firstHuman = j;
          } else {
            otherHuman = j;
          }
        }
        // The scenario has just taken the only human slot away, so this slot holds the host until
        // a later turn offers another.
        if (firstHuman < 0) {
          listBoxControls[s].setSelectedItemIndex(ctHuman);
        } else if (otherHuman >= 0) {
          // The host's name follows the host to the scenario's human slot.
          const int closeSlot = firstHuman == i ? otherHuman : firstHuman;
          const int keptSlot = firstHuman == i ? i : otherHuman;
          const std::string hostName =
              labelPlayerNames[static_cast<std::size_t>(closeSlot)].getText();
          listBoxControls[static_cast<std::size_t>(closeSlot)].setSelectedItemIndex(ctClosed);
          labelPlayerNames[static_cast<std::size_t>(keptSlot)].setText(
              hostName.empty() ? getHumanPlayerName(-1) : hostName);
        }

        // Read again, because the steps above may have made this slot human after the scenario's
        // control was set.
        const int control = listBoxControls[s].getSelectedItemIndex();
        if (control != ctClosed) {
          syncResourceMultiplier(i);
          GraphicListBox &factions = listBoxFactions[s];
          GraphicListBox &teams = listBoxTeams[s];
          // A slot the scenario leaves closed names no faction or team; when the host's human
          // slot stays there, it keeps its own.
          if (scenarioControl != ctClosed) {
            factions.setSelectedItem(formatNameForDisplay(scenarioInfo.factionTypeNames[i]));
            // A computer cannot watch: it plays the first faction instead.
            if (factionFiles.at(static_cast<std::size_t>(factions.getSelectedItemIndex())) ==
                    observerFaction &&
                isCpuControl(control)) {
              factions.setSelectedItemIndex(0);
            }
            teams.setSelectedItem(std::to_string(scenarioInfo.teams[i]));
          }
          const bool observer =
              factionFiles.at(static_cast<std::size_t>(factions.getSelectedItemIndex())) ==
              observerFaction;
          const int team = teams.getSelectedItemIndex();
          // Keeps the team that loadGameSettings goes back to when a slot leaves the observers; -1
          // means there is none. A human on the observers' team with a playing faction changes
          // nothing here, so an earlier team is still remembered.
          if (observer) {
            rememberedTeamIndex[i] = -1;
          } else if (team != observerTeamIndex) {
            rememberedTeamIndex[i] = team;
          } else if (isCpuControl(control)) {
            rememberedTeamIndex[i] = observerTeamIndex;
          }
        }
        flagChange();
      }
    }

    updateControlers();
    updateNetworkSlots();
    {
      // The publishing thread shares these flags, so the final change is flagged under its mutex.
      // Without such a thread the lock is given no mutex.
      Shared::Platform::ScopedMutexLock lock(
          publishToMasterserverThread != nullptr
              ? publishToMasterserverThread->getMutexThreadObjectAccessor()
              : nullptr,
          KORVANE_MUTEX_OWNER_ID);
      flagChange();
    }
    SetupUIForScenarios();
  } catch (const std::exception &e) {
    showMessageBox(scenarioErrorText(__func__, __LINE__, e.what()), "Error detected", false);
  }
}

// Locks the widgets while a scenario is ticked and frees them when it is not. The scenario box
// itself is not among them, so the host can still leave the scenario. An error is logged here and
// thrown on with its place in the text, to be shown by processScenario when that is the caller.
void MenuStateCustomGame::SetupUIForScenarios() {
  try {
    const bool editable = !checkBoxScenario.getValue();
    for (int i = 0; i < slotCount; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      for (GraphicComponent *widget :
           std::initializer_list<GraphicComponent *>{&listBoxControls[s], &listBoxFactions[s],
                                                     &listBoxRMultiplier[s], &listBoxTeams[s]}) {
        widget->setEditable(editable);
      }
    }
    for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
             &listBoxFogOfWar, &checkBoxAllowObservers, &checkBoxEnableSwitchTeamMode,
             &listBoxAISwitchTeamAcceptPercent, &listBoxFallbackCpuMultiplier, &listBoxMap,
             &listBoxTileset, &listBoxMapFilter, &listBoxTechTree}) {
      widget->setEditable(editable);
    }
  } catch (const std::exception &e) {
    throw Shared::Platform::korvane_runtime_error(scenarioErrorText(__func__, __LINE__, e.what()));
  }
}

}  // namespace Game
}  // namespace Vrell
