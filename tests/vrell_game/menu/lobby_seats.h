// The host's settings that the client lobby tests start from, over the lobby content.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game_settings.h"

namespace LobbySeats {

// The lobby content's own map, tileset and tech tree; a slot for each control, at the start of
// its index, in a team of its own, with the "emberkin" faction, resource multiplier 5 and a
// player that is ready. thisFaction is the receiving client's slot.
inline Vrell::Game::GameSettings estuarySettings(
    const std::vector<Vrell::Game::ControlType> &controls, int thisFaction) {
  Vrell::Game::GameSettings settings;
  settings.setMap("split_estuary");
  settings.setTileset("reedmarsh");
  settings.setTech("tideforge");
  settings.setFactionCount(static_cast<int>(controls.size()));
  settings.setThisFactionIndex(thisFaction);
  for (uint32_t i = 0; i < controls.size(); ++i) {
    settings.setFactionControl(i, controls[i]);
    settings.setStartLocationIndex(i, static_cast<int>(i));
    settings.setTeam(i, static_cast<int>(i));
    settings.setResourceMultiplierIndex(i, 5);
    settings.setFactionTypeName(i, "emberkin");
    settings.setNetworkPlayerStatuses(i, 1);
  }
  return settings;
}

}  // namespace LobbySeats
