// The economy order set of the world-run tool and of the economy tests and benchmark: every
// faction gets, beside its starting units, a finished producer of upgrades and a finished unit
// that can morph, both near its start; then its workers harvest the nearest cells of the first
// two harvestable resources, one worker builds the building that produces the faction's
// consumable, the store trains workers that gather where they are born, the producer researches
// its first upgrade and the tower morphs. Everything is derived from the faction's types, so any
// tech tree with such types serves; a faction without one of them skips that part.
#pragma once

namespace Vrell {
namespace Game {
class World;
}
}  // namespace Vrell

namespace KorvaneWorldRun {

// Before the first frame, once the world holds its starting units.
void placeEconomyBuildings(Vrell::Game::World &world);
// At the first frame.
void giveEconomyOrders(Vrell::Game::World &world);

// The harvest economy of the benchmark: count more units of each faction's first harvester type
// near its start, a free cell between any two (packed tight, the inner ones stood boxed in and
// used up a computer faction's searches of every frame, so that nobody ever walked), and every
// harvester sent to the nearest cell of one of the first two resources it gathers, alternately.
void addHarvesters(Vrell::Game::World &world, int count);
void giveHarvestOrders(Vrell::Game::World &world);

}  // namespace KorvaneWorldRun
