// Match settings over the game's own pack, for the world's tests and the fog benchmark.
#pragma once

#include <string>

#include "game/game_settings.h"

namespace PackWorldTest {

using namespace Vrell::Game;

// Slots alternate brinefolk and emberkin, each on its own team at its own start; slot 0 is the
// local human, the others computers; multiplier index i and name "player i".
inline GameSettings packSettings(const std::string &mapName, int factionCount) {
  GameSettings gs;
  gs.setMap(mapName);
  gs.setTileset("reedmere");
  gs.setTech("tideforge");
  gs.setDescription("pack match");
  gs.setFactionCount(factionCount);
  gs.setThisFactionIndex(0);
  gs.setDefaultUnits(true);
  gs.setDefaultResources(true);
  gs.setFogOfWar(true);
  for (int i = 0; i < factionCount; ++i) {
    const uint32_t slot = static_cast<uint32_t>(i);
    gs.setFactionTypeName(slot, i % 2 == 0 ? "brinefolk" : "emberkin");
    gs.setFactionControl(slot, i == 0 ? ctHuman : ctCpu);
    gs.setTeam(slot, i);
    gs.setStartLocationIndex(slot, i);
    gs.setResourceMultiplierIndex(slot, i);
    gs.setNetworkPlayerName(slot, "player " + std::to_string(i));
  }
  return gs;
}

}  // namespace PackWorldTest
