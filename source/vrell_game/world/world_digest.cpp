/*
 * Folds the world's simulation state into one 64-bit value without changing the world. A single
 * accumulator takes the frame and random state first, then the factions with their units, the next
 * unit ids and finally the two grids.
 */
#include "ai/path_finder.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "world/simulation_digest.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

uint64_t World::computeDigest() const {
  SimulationDigest d;
  d.add(frameCount).add(static_cast<int64_t>(random.getLastNumber()));
  // Without a unit updater or path finder this step adds nothing, not even zeros.
  if (unitUpdater != nullptr && unitUpdater->getPathFinder() != nullptr) {
    const PathFinder *pathFinder = unitUpdater->getPathFinder();
    for (int i = 0; i < pathFindFactionCount; ++i) {
      d.add(static_cast<int64_t>(pathFinder->getFactionState(i).random.getLastNumber()));
    }
  }
  d.add(getFactionCount());
  for (Faction *faction : factions) {
    d.add(factionDigest(*faction));
    for (int i = 0; i < faction->getUnitCount(); ++i) d.add(unitDigest(*faction->getUnit(i)));
  }
  {
    // The braces end the lock before the long grid walks begin.
    Shared::Platform::ScopedMutexLock lock(mutexFactionNextUnitId.get(), KORVANE_MUTEX_OWNER_ID);
    for (const auto &[factionIndex, nextId] : FactionNextUnitId) d.add(factionIndex).add(nextId);
  }
  for (int sx = 0; sx < map.getSurfaceW(); ++sx) {
    for (int sy = 0; sy < map.getSurfaceH(); ++sy) {
      const SurfaceCell *sc = map.getSurfaceCell(sx, sy);
      // Flags of every team slot count, not just the local player's.
      for (int team = 0; team < Faction::teamCount; ++team) {
        d.add(sc->isExplored(team)).add(sc->isVisible(team));
      }
      const Object *object = sc->getObject();
      const Resource *resource = object != nullptr ? object->getResource() : nullptr;
      // Cells without a resource are skipped, so the coordinates must go in to tell where an
      // amount lies.
      if (resource != nullptr) {
        d.add(sx).add(sy).add(resource->getType()->getName()).add(resource->getAmount());
      }
    }
  }
  for (int x = 0; x < map.getW(); ++x) {
    for (int y = 0; y < map.getH(); ++y) {
      const Cell *cell = map.getCell(x, y);
      for (int field = 0; field < fieldCount; ++field) {
        const Unit *unit = cell->getUnit(field);
        // A unit id 7 in field 0 of cell (2, 5) adds 2, 5, 0, 7; empty fields add nothing.
        if (unit != nullptr) d.add(x).add(y).add(field).add(unit->getId());
      }
    }
  }
  return d.value();
}

}  // namespace Game
}  // namespace Vrell
