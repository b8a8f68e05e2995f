// Carries out the units' commands skill by skill, as the units and factions reach it. Until the
// commands and the path finder exist there is nothing to step, nothing in range and nothing
// cached. Main thread, and the faction workers for the path-finding steps.
#pragma once

#include <vector>

namespace Vrell {
namespace Game {

class Unit;

class UnitUpdater {
 public:
  UnitUpdater() = default;
  virtual ~UnitUpdater() = default;
  UnitUpdater(const UnitUpdater &) = delete;
  UnitUpdater &operator=(const UnitUpdater &) = delete;

  // One step of the unit's current command: frameIndex -1 on the main thread steps every
  // command; above 0, on a faction worker, only commands that need path finding; 0 nothing.
  virtual void updateUnitCommand(Unit *unit, int frameIndex);
  // The units within radius cells of the unit.
  virtual std::vector<Unit *> findUnitsInRange(const Unit *unit, int radius);
  // The path finder forgets what it cached for the unit.
  virtual void removeUnitPrecache(Unit *unit);
};

}  // namespace Game
}  // namespace Vrell
