/*
 * Shifts a unit's map cells from its current position to its target position, then hands that
 * target to its faction's resource cache.
 */
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

void World::moveUnitCells(Unit *unit) {
  if (unit == nullptr) throw Shared::Platform::korvane_runtime_error("unit == NULL");
  const Shared::Graphics::Vec2i newPos = unit->getTargetPos();
  if (newPos != unit->getPos()) {
    map.clearUnitCells(unit, unit->getPos());
    map.putUnitCells(unit, newPos);
  }
  // This runs even when the unit stayed put.
  unit->getFaction()->addCloseResourceTargetToCache(newPos);
}

}  // namespace Game
}  // namespace Vrell
