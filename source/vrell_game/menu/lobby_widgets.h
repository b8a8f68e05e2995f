// The widgets that the host and the client lobby both show: the eight slot rows and the match's
// content and options. Each lobby holds them as a base beside the widgets of its own, places and
// registers them itself and decides which of them the player may change.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"

namespace Vrell {
namespace Game {

struct LobbyWidgets {
  // Slot rows: one per start location a map may have.
  static constexpr int slotCount = 8;
  static constexpr const char *observerFaction = "*Observer*";

  // Gives every slot's faction list the items (display forms). With keepSelection a slot keeps
  // its choice where the items still hold it, but not the observer faction while observers are
  // not allowed; otherwise slot i takes item i, wrapping. A slot that leaves the observer faction
  // leaves the observer team for team 1.
  void setFactionItems(const std::vector<std::string> &items, bool keepSelection);

  GraphicMessageBox mainMessageBox;
  GraphicButton buttonPlayNow;
  GraphicButton buttonRestoreLastSettings;

  // The match's content.
  GraphicLabel labelMap;
  GraphicListBox listBoxMap;
  GraphicLabel labelMapInfo;
  GraphicLabel labelTileset;
  GraphicListBox listBoxTileset;
  GraphicLabel labelTechTree;
  GraphicListBox listBoxTechTree;
  GraphicLabel labelScenario;
  GraphicCheckBox checkBoxScenario;
  GraphicListBox listBoxScenario;

  // The match's options.
  GraphicLabel labelFogOfWar;
  GraphicListBox listBoxFogOfWar;
  GraphicLabel labelAllowObservers;
  GraphicCheckBox checkBoxAllowObservers;
  GraphicLabel labelFallbackCpuMultiplier;
  GraphicListBox listBoxFallbackCpuMultiplier;
  GraphicLabel labelEnableSwitchTeamMode;
  GraphicCheckBox checkBoxEnableSwitchTeamMode;
  GraphicLabel labelAISwitchTeamAcceptPercent;
  GraphicListBox listBoxAISwitchTeamAcceptPercent;
  // The local player's network status.
  GraphicListBox listBoxPlayerStatus;

  // The captions above the slot rows' columns.
  GraphicLabel labelControl;
  GraphicLabel labelFaction;
  GraphicLabel labelTeam;

  // The slot rows, indexed by start location.
  std::array<GraphicLabel, slotCount> labelPlayerStatus;
  std::array<GraphicLabel, slotCount> labelPlayers;
  std::array<GraphicLabel, slotCount> labelPlayerNames;
  std::array<GraphicListBox, slotCount> listBoxControls;
  std::array<GraphicListBox, slotCount> listBoxRMultiplier;
  std::array<GraphicListBox, slotCount> listBoxFactions;
  std::array<GraphicListBox, slotCount> listBoxTeams;
  std::array<GraphicLabel, slotCount> labelNetStatus;
};

}  // namespace Game
}  // namespace Vrell
