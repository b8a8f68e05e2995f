// Carries out the units' commands skill by skill: the world's main pass calls updateUnit for every
// unit once a frame, and each faction's worker calls updateUnitCommand for its units whose skill
// cycle ends in the frame being prepared, so that their routes are searched in parallel before
// the main thread acts. Owns the path finder from init to destruction. The handlers stay virtual
// so that tests can put scripted ones in their place.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "graphics/vec.h"
#include "platform/sdl/mutex.h"

namespace Vrell {
namespace Game {

class Cell;
class Console;
class Game;
class GameCamera;
class Gui;
class Map;
class PathFinder;
class ScriptManager;
class Unit;
class World;

class UnitUpdater {
 public:
  UnitUpdater();
  // Deletes the path finder, then forgets the cached range cells.
  virtual ~UnitUpdater();
  UnitUpdater(const UnitUpdater &) = delete;
  UnitUpdater &operator=(const UnitUpdater &) = delete;

  // Binds the updater to the match: its parts, "AttackWarnRange" (default 50) and a new path
  // finder over the world's map. Throws "detected unsupported pathfinder type!" when the match
  // names a path finder other than the basic one. The world calls it once it is initialised.
  virtual void init(Game *game);

  // One world frame of the unit on the main thread: skill sound, attack launch, skill progress;
  // when the cycle ended its command's step, the energy stop, spawns and the move into new
  // cells; a unit no longer alive is killed. True when the skill cycle ended in this frame.
  virtual bool updateUnit(Unit *unit);
  // One step of the unit's current command: frameIndex -1 on the main thread steps every
  // command and then gives an operative unit left without orders its stop order; above 0, on a
  // faction worker, only commands that need path finding, after their precached route is
  // dropped; 0 nothing.
  virtual void updateUnitCommand(Unit *unit, int frameIndex);
  // The units within radius cells of the unit.
  virtual std::vector<Unit *> findUnitsInRange(const Unit *unit, int radius);
  // The path finder forgets what it cached for the unit.
  virtual void removeUnitPrecache(Unit *unit);
  // The path finder forgets every cached route (when a paused game resumes); the range cells
  // stay until the updater goes.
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
  // Does nothing: a team switch takes effect when it is ordered.
  virtual void updateSwitchTeam(Unit *unit, int frameIndex);

  // The attack of the unit's current attack skill leaves in the frame its start time passes.
  virtual void launchAttack(Unit *unit);

  // Null before init.
  PathFinder *getPathFinder() const { return pathFinder.get(); }
  float getAttackWarnRange() const { return attackWarnRange; }

 protected:
  // Where the listener of positional sounds stands: the game camera's position, the origin before
  // init.
  virtual Shared::Graphics::Vec3f listenerPosition() const;

  // The steps of updateUnit once the unit's cycle ended, after its command's step.
  // A unit that cannot pay its skill's energy stops and drops its last order.
  void stopWithoutEnergy(Unit *unit);
  // The units an attack skill spawns, near the attacker's centre.
  void spawnUnits(Unit *unit);
  // A land unit walking into water splashes audibly.
  void playWaterSound(Unit *unit);

  GameCamera *gameCamera = nullptr;
  Gui *gui = nullptr;
  Map *map = nullptr;
  World *world = nullptr;
  Console *console = nullptr;
  ScriptManager *scriptManager = nullptr;
  std::unique_ptr<PathFinder> pathFinder;
  Game *game = nullptr;
  Shared::Platform::Mutex attackWarningsMutex;
  // World units: a new attack warning this close to a recent one merges with it.
  float attackWarnRange = 0.0f;
  Shared::Platform::Mutex rangeCellsCacheMutex;
  // Cell -> unit size -> range -> the cells within that range, shared by the target searches.
  std::map<Shared::Graphics::Vec2i, std::map<int, std::map<int, std::vector<Cell *>>>>
      UnitRangeCellsLookupItemCache;
};

}  // namespace Game
}  // namespace Vrell
