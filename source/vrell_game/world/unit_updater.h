// Carries out the units' commands skill by skill, as the units, factions and command types reach
// it. Until units carry orders and the path finder exists, every step does nothing, nothing is in
// range and nothing is cached. Main thread, and the faction workers for the path-finding steps.
#pragma once

#include <vector>

namespace Vrell {
namespace Game {

class Game;
class Unit;

class UnitUpdater {
 public:
  UnitUpdater() = default;
  virtual ~UnitUpdater() = default;
  UnitUpdater(const UnitUpdater &) = delete;
  UnitUpdater &operator=(const UnitUpdater &) = delete;

  // Takes the match's parts that the commands reach; the world calls it once it is initialised.
  virtual void init(Game *game);

  // One step of the unit's current command: frameIndex -1 on the main thread steps every
  // command; above 0, on a faction worker, only commands that need path finding; 0 nothing.
  virtual void updateUnitCommand(Unit *unit, int frameIndex);
  // The units within radius cells of the unit.
  virtual std::vector<Unit *> findUnitsInRange(const Unit *unit, int radius);
  // The path finder forgets what it cached for the unit.
  virtual void removeUnitPrecache(Unit *unit);
  // Forgets every cached range and route (when a paused game resumes).
  virtual void clearCaches();

  // One step of the unit's current order of that class, reached only through its command
  // type's update; frameIndex as for updateUnitCommand.
  virtual void updateStop(Unit *unit, int frameIndex);
  virtual void updateMove(Unit *unit, int frameIndex);
  virtual void updateAttack(Unit *unit, int frameIndex);
  virtual void updateAttackStopped(Unit *unit, int frameIndex);
  virtual void updateBuild(Unit *unit, int frameIndex);
  virtual void updateHarvest(Unit *unit, int frameIndex);
  virtual void updateHarvestEmergencyReturn(Unit *unit, int frameIndex);
  virtual void updateRepair(Unit *unit, int frameIndex);
  virtual void updateProduce(Unit *unit, int frameIndex);
  virtual void updateUpgrade(Unit *unit, int frameIndex);
  virtual void updateMorph(Unit *unit, int frameIndex);
};

}  // namespace Game
}  // namespace Vrell
