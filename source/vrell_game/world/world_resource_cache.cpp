/*
 * Passes a position to each faction so that it drops it from its cache.
 */
#include "type_instances/faction.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

void World::removeResourceTargetFromCache(const Shared::Graphics::Vec2i &pos) {
  for (Faction *faction : factions) faction->removeResourceTargetFromCache(pos);
}

}  // namespace Game
}  // namespace Vrell
