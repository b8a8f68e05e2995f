// The skirmish order set of the world-run tool and of the skirmish test: two factions of the pack
// on drill_square, each beside its starting units joined by melee, ranged and flying fighters
// near its start and a tower two fifths of the way to the other start; at frame 1 the fighters
// attack the other faction's start and the towers guard. A faction type the set does not name
// gets no fighters.
#pragma once

#include <string>

#include "world_run/world_run_match.h"

namespace Vrell {
namespace Game {
class World;
}
}  // namespace Vrell

namespace KorvaneWorldRun {

// brinefolk against emberkin on drill_square, with their starting units only.
WorldRunOptions skirmishOptions(const std::string &dataFolder);
// Before the first frame, once the world holds its starting units.
void placeSkirmishFighters(Vrell::Game::World &world);
// At the first frame.
void giveSkirmishOrders(Vrell::Game::World &world);

}  // namespace KorvaneWorldRun
