// Carries out the units' commands skill by skill: the world's main pass calls updateUnit for every
// unit once a frame, and each faction's worker calls updateUnitCommand for its units whose skill
// cycle ends in the frame being prepared, so that their routes are searched in parallel before
// the main thread acts. Owns the path finder from init to destruction. The handlers stay virtual
// so that tests can put scripted ones in their place.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/vec.h"
#include "platform/sdl/mutex.h"
#include "world/range_cells.h"
#include "world/range_cells_cache.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class AttackSkillType;
class Cell;
class CommandType;
class Console;
class Faction;
class Game;
class GameCamera;
class Gui;
class HarvestCommandType;
class Map;
class PathFinder;
class ScriptManager;
class Unit;
class World;

// One recent attack warning: the float centre of the unit that caused it and the world frame of
// the last warning at that place.
struct AttackWarning {
  Shared::Graphics::Vec2f warnPosition;
  int warnFrame = 0;
};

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

  // Combat: target searches, attack warnings, damage and projectiles.
  //
  // Warnings older than this are dropped when a later one is considered (5 s at 40 frames/s).
  static constexpr int attackWarningLifeFrames = 200;

  // The central search within range cells of the unit: with a live target unit in its front
  // command only that target counts; otherwise the nearest armed enemy, or the first enemy when
  // none is armed (computer players of the two strongest kinds answer an attacker two times in
  // three). ast null: both fields. Raises attack warnings unless evaluateOnly. False, with
  // foundUnit untouched, when nothing is found.
  bool findTargetInRange(Unit *unit, int range, Unit **foundUnit, const AttackSkillType *ast,
                         bool evaluateOnly);
  bool findTargetInSight(Unit *unit, Unit **foundUnit, bool evaluateOnly);
  bool findAttackableInSight(Unit *unit, Unit **foundUnit, const AttackSkillType *ast,
                             bool evaluateOnly);
  bool findAttackableInRange(Unit *unit, Unit **foundUnit, const AttackSkillType *ast,
                             bool evaluateOnly);
  // Every live enemy in the skill's total range (the sight without a skill), once per cell.
  std::vector<Unit *> collectEnemiesInRange(Unit *unit, const AttackSkillType *ast);
  // The first enemy, in the order of collectEnemiesInRange, that is nearer than every enemy
  // before it and within the skill's base range; distance (may be null) is the best distance
  // to beat on entry and the best compared on return. No warnings.
  std::pair<bool, Unit *> pickEnemyInSkillRange(Unit *unit, const AttackSkillType *ast,
                                                float *distance = nullptr);
  // pickEnemyInSkillRange over every skill of the unit's type with one shared distance; a later
  // skill's find overwrites an earlier one.
  std::pair<bool, Unit *> pickEnemyInAnySkillRange(Unit *unit);
  // The live units of other teams than the faction's in the square of x - radius up to
  // x + size + radius (the same in y), land first, then air; onlyAttackers keeps units whose
  // type has an attack or guard command.
  void collectEnemiesNearArea(int x, int y, int size, int radius, const Faction *faction,
                              std::vector<Unit *> &enemies, bool onlyAttackers);
  // "pos [..] size [..] range [..][cells] total KB: .."
  std::string getRangeCellsCacheReport();

  // One unit at the target cell, or every unit in the splash radius (allies only on the target
  // cell itself unless the skill damages all).
  void hit(Unit *attacker, const AttackSkillType *ast, const Shared::Graphics::Vec2i &targetPos,
           int targetField);
  void hit(Unit *attacker);
  // Takes the points of the damage formula off the attacked unit, with the kill's bookkeeping
  // and the script events.
  void damage(Unit *attacker, const AttackSkillType *ast, Unit *attacked, float distance);
  // The points taken: every step rounded to single precision, truncated, at least 1. variation
  // is the drawn random variation.
  static int damagePoints(int variation, int strength, float distance, int armor, float multiplier);

  World *getWorld() const { return world; }
  Shared::Graphics::Vec3f getListenerPosition() const { return listenerPosition(); }
  // For the reports and tests: the warnings' places and frames, oldest first.
  std::vector<AttackWarning> getRecentAttackWarnings();

  // Null before init.
  PathFinder *getPathFinder() const { return pathFinder.get(); }
  float getAttackWarnRange() const { return attackWarnRange; }
  // Saved games: "UnitUpdater" under the world's node, with the path finder's node and
  // "attackWarnRange"; loading (after init) takes the saved range over the setting.
  void saveGame(Shared::Xml::XmlNode *worldNode) const;
  void loadGame(const Shared::Xml::XmlNode *worldNode);

  // The fallback search of a harvester: the first cell, in x-then-y order, of the smallest square
  // up to 9 cells around the front command's cell that holds a resource hct can harvest and is
  // not a bad harvest cell of the unit or its faction's harvesters; the command moves there.
  bool searchForResource(Unit *unit, const HarvestCommandType *hct);

  // Cooperative construction. The builder that a linked follower (a repair order of state type
  // 1) belongs to: the faction's unit with the follower's state value holding a build order,
  // else one holding a repair order; null for any other unit.
  Unit *findPeerUnitBuilder(Unit *unit);
  // The two units' front commands change places (and owners); nothing without commands.
  void SwapActiveCommand(Unit *unitSrc, Unit *unitDest);
  // For state type 1 and a build command type: the faction's units whose front command is linked
  // to oldValue are linked to newValue.
  void SwapActiveCommandState(Unit *unit, int commandStateType, const CommandType *commandType,
                              int oldValue, int newValue);

 protected:
  // On a faction worker's frame: the path finder forgets the unit's precomputed route.
  void dropPrecachedPath(Unit *unit);
  // The opening of the work-in-place handlers: on a worker's frame the route is dropped and
  // false returned; on the main thread the synch line is written.
  bool beginMainThreadWork(Unit *unit, int frameIndex, const char *synchText);

  // A linked follower standing at the site of its builder's unplaced building takes the build
  // order over (or makes its own, never charged, when the peer is a linked repairer too).
  void takeOverConstruction(Unit *unit, Unit *peer);
  // The three situations of a harvest order that is not gathering or is: a loaded harvester
  // carries its load to the nearest store, an empty one (or one topping up) walks to the
  // resource, a gathering one loads a unit every hits-per-unit cycles (main thread only).
  void returnLoadToStore(Unit *unit, int frameIndex);
  void goForResources(Unit *unit, int frameIndex);
  void gather(Unit *unit);

  // Where the listener of positional sounds stands: the game camera's position, the origin before
  // init.
  virtual Shared::Graphics::Vec3f listenerPosition() const;
  // The idle unit's reactions to an enemy in sight: attack it with the first listed attack or
  // guard command that finds it, or run from it.
  void reactToEnemiesInSight(Unit *unit, int frameIndex);
  // The range cells of a unit at pos of size for range, in scan order. Returns the disc they were
  // cut from, or none when the unit's centre or the coordinates left it out.
  const RangeDisc *computeRangeCells(const Unit *unit, const Shared::Graphics::Vec2i &pos, int size,
                                     int range, std::vector<Cell *> &cells) const;
  // The disc whose cells are the range cells at pos, or none when the unit's centre or the
  // coordinates leave them to a scan of their own.
  const RangeDisc *exactRangeDisc(const Unit *unit, const Shared::Graphics::Vec2i &pos, int size,
                                  int range) const;
  // How many cells of a disc of single runs, placed at pos, lie on the map.
  std::size_t discCellsOnMap(const RangeDisc &disc, const Shared::Graphics::Vec2i &pos,
                             int range) const;
  const RangeDisc &rangeDisc(int size, int range) const;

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
  // Size and range -> the disc; entries stay while the updater lives, so the disc may be read
  // after the lock is released.
  mutable Shared::Platform::Mutex rangeDiscsMutex;
  mutable std::map<std::pair<int, int>, RangeDisc> rangeDiscs;
  // The discs of the common sizes and ranges once made, found without the lock: every search at
  // a new cell asks for one, on every faction's worker at once.
  static constexpr int quickDiscSizes = 16;
  static constexpr int quickDiscRanges = 64;
  mutable std::atomic<const RangeDisc *> quickDiscs[quickDiscSizes][quickDiscRanges] = {};
  // Cell -> unit size -> range -> the cells within that range, shared by the target searches,
  // which find and store without a lock; rangeCellsCacheMutex guards its report and emptying.
  RangeCellsCache UnitRangeCellsLookupItemCache;
  // Names this cache to the units that keep its lists: an updater made later at the same address
  // holds other lists, and so does this one once it was emptied.
  uint64_t rangeCellsCacheSerial = newRangeCellsCacheSerial();
  // Empties the shared range cells and renames the cache, so that no unit reads a list it
  // remembered from before.
  void clearRangeCellsCache();
  // The enemies of the range cells of the key (the unit's size), land before air in each cell,
  // in the cells' order; with a target only the target, and only in the fields the skill hits.
  void collectEnemiesFromCachedCells(Unit *unit, const Shared::Graphics::Vec2i &pos, int range,
                                     const AttackSkillType *ast, const Unit *target,
                                     std::vector<Unit *> &enemies);

 private:
  static uint64_t newRangeCellsCacheSerial();
  // The cached range cells of the key, computed and stored on a miss; null cells when none lies
  // on the map. The disc is given when the list is the one cut from it.
  RangeCells rangeCells(const Unit *unit, const Shared::Graphics::Vec2i &pos, int range);
  void raiseAttackWarning(Unit *unit, Unit *enemy);
  // Saved projectiles of this match come back with their damage dealers.
  void initCombat();

  // Keeps saved projectiles loading with their damagers for this updater's match.
  std::shared_ptr<void> damagerLoaderRegistration;
  // Recent attack warnings, oldest first; guarded by attackWarningsMutex.
  std::vector<std::unique_ptr<AttackWarning>> recentAttackWarnings;
};

}  // namespace Game
}  // namespace Vrell
