// What the task handlers of the unit updater (produce, upgrade, morph, build, repair, harvest)
// share: the running world of a unit, the path-finder check that precedes every use of the map
// or the path finder, and the messages shown to the local player alone.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Sound {
class StaticSound;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Unit;
class World;

namespace UnitTasks {

// The world of the unit's faction; throws "world == NULL" outside one.
World *worldOf(const Unit *unit);
// Throws "detected unsupported pathfinder type!" when the match names a path finder other than
// the basic one (type 0).
void requireBasicPathFinder(const World *world);
// The unit belongs to the local player's faction.
bool isLocalPlayerUnit(const World *world, const Unit *unit);
// Adds the translated line of the language key to the match's console, for the local player's
// units only.
void addLocalPlayerMessage(const World *world, const Unit *unit, const std::string &key);

// Plays the sound at the unit, heard from the listener, when the unit is the local player's or
// the whole world is shown to the local player.
void playSoundForLocalPlayer(const World *world, const Unit *unit,
                             Shared::Sound::StaticSound *sound,
                             const Shared::Graphics::Vec3f &listener);
// The script event of a unit that came into being (produced, built or morphed).
void reportUnitCreated(const World *world, const Unit *unit);

}  // namespace UnitTasks
}  // namespace Game
}  // namespace Vrell
