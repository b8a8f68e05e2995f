// A unit in play: a building or a mobile unit of a faction, with its hit points and energy, its
// current skill and the fixed-point progress of that skill, its queue of commands, its path, its
// position, rotation and target, its level and accumulated upgrades, the particle systems that
// show its state, and the caches of the path finder, the harvest logic and the minimap fog.
//
// A unit is constructed, created on the map (create), born, killed, undertaken and destroyed; its
// faction owns it. Units refer to each other across frames only through UnitReference, which
// resolves through the faction's id map, so an undertaken unit is never reached again.
//
// The main thread reads and writes units. While it waits for the faction workers, each worker
// reads any unit but writes only units of its own faction, and of those only what the path finder
// keeps of the walk: the requested cell, the bail-out and stuck fields, the count of failed
// searches and the draw that wasStuckRecently makes from the unit's generator, in unit order, so
// that the main pass finds the same units whatever the timing; and the height-factor cache, which
// needToUpdate fills, and the memo of the range cells its target searches used. The commands
// mutex guards the command queue, the position and the sight-cache position.
// Everything that draws from the unit's generator runs in the same order on every peer.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/color_pick.h"
#include "graphics/vec.h"
#include "platform/sdl/mutex.h"
#include "types/skill_type.h"
#include "types/upgrade_type.h"
#include "util/random_gen.h"
#include "world/range_cells.h"

namespace Shared {
namespace Graphics {
class FireParticleSystem;
class Model;
class ParticleSystem;
class UnitParticleSystem;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class AttackBoost;
class Cell;
class Command;
class CommandType;
class Faction;
class Game;
class GameSettings;
class Level;
class Map;
class MorphCommandType;
class ResourceType;
class UnitObserver;
class UnitParticleSystemType;
class UnitPathInterface;
class UnitType;
class World;

class Unit;

// A unit id and its faction; -1 and none for no unit.
class UnitReference {
 public:
  UnitReference() = default;
  // The empty reference for none.
  explicit UnitReference(const Unit *unit);

  // The faction's unit with the id; none without a faction or once the faction no longer holds
  // the id.
  Unit *getUnit() const;
  int getUnitId() const { return id; }
  Faction *getFaction() const { return faction; }

  // Adds a "UnitReference" child with "id" and, with a faction, its "factionIndex".
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the first "UnitReference" child (required). A "factionIndex" outside the world's
  // factions throws "factionIndex >= world->getFactionCount() [%d] : [%d]"; without one the
  // faction stays as it was.
  void loadGame(const Shared::Xml::XmlNode *rootNode, const World *world);

 private:
  int id = -1;
  Faction *faction = nullptr;  // not owned
};

// The world's faction at an index read from a saved game; an index outside the factions throws
// "factionIndex >= world->getFactionCount() [%d] : [%d]" with the index and the count.
Faction *savedGameFaction(const World *world, int factionIndex);

// A boost applied to a unit: the skill's boost, the unit that emits it and its effect.
class UnitAttackBoostEffect {
 public:
  UnitAttackBoostEffect() = default;
  // Fades and releases the particle system while the renderer still manages it.
  virtual ~UnitAttackBoostEffect();
  UnitAttackBoostEffect(const UnitAttackBoostEffect &) = delete;
  UnitAttackBoostEffect &operator=(const UnitAttackBoostEffect &) = delete;

  // Adds a "UnitAttackBoostEffect" child: the boost's node, "source", the live particle system's
  // node and the particle type's node, each only when set.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  const AttackBoost *boost = nullptr;  // the skill type's
  const Unit *source = nullptr;        // not owned
  // The source's id as a saved game holds it, until every faction has loaded and the effect
  // finds its source and, through the source's emitted skill, its boost; -1 otherwise.
  int loadedSourceId = -1;
  Shared::Graphics::UnitParticleSystem *ups = nullptr;  // the renderer's
  std::unique_ptr<UnitParticleSystemType> upst;         // an owned copy of the boost's effect
};

// The boost a unit emits: its skill, the ids of the units it boosts now and its own effect.
class UnitAttackBoostEffectOriginator {
 public:
  UnitAttackBoostEffectOriginator();
  virtual ~UnitAttackBoostEffectOriginator();
  UnitAttackBoostEffectOriginator(const UnitAttackBoostEffectOriginator &) = delete;
  UnitAttackBoostEffectOriginator &operator=(const UnitAttackBoostEffectOriginator &) = delete;

  // Adds a "UnitAttackBoostEffectOriginator" child: "skillType", the boosted unit ids and the
  // effect on the emitter itself.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  const SkillType *skillType = nullptr;
  std::vector<int> currentAttackBoostUnits;
  std::unique_ptr<UnitAttackBoostEffect> currentAppliedEffect;
};

// The minimap fog cells around a unit: surface cells and one alpha (0 to 1) each.
struct SightCells {
  std::vector<Shared::Graphics::Vec2i> cells;
  std::vector<float> alphas;
};

// A planned building of a builder that has not started yet.
struct PendingBuild {
  const Unit *unit = nullptr;
  int facing = 0;
  Shared::Graphics::Vec2i pos;
  const UnitType *buildType = nullptr;
};

// The kinds that isInteresting tells apart.
enum InterestingUnitType : int {
  iutIdleHarvester = 0,
  iutBuiltBuilding = 1,
  iutProducer = 2,
  iutDamaged = 3,
  iutStore = 4,
};

// Saved with the unit and reported to the scripts.
enum CauseOfDeath : int {
  ucodNone = 0,
  ucodAttacked = 1,
  ucodAttackBoost = 2,
  ucodStarvedResource = 3,
  ucodStarvedRegeneration = 4,
};

// The outcome of giving, checking, finishing or cancelling an order.
enum CommandResult : int {
  crSuccess = 0,
  crFailRes = 1,
  crFailReqs = 2,
  crFailUndefined = 3,
  crInvalid = 4,
  crSomeFailed = 5,
};

// A result with its text: the missing costs or requirements for crFailRes and crFailReqs, else
// empty.
struct CommandResultText {
  CommandResult result = crInvalid;
  std::string text;
};

class Unit : public Shared::Graphics::BaseColorPickEntity {
 public:
  // The team of observer slots: every faction counts it as an ally (teams of players are 0 to
  // 7, one per slot).
  static constexpr int observerTeam = 8;
  // Skill progress is fixed point: this much is one cycle of the current skill.
  static constexpr int64_t progressPerCycle = 100000;
  // Factor of a straight, flat step: the diagonal and height factors are given in it.
  static constexpr int64_t flatStepFactor = 100000;
  // A diagonal step: the single-precision 0.71 times 100000, truncated.
  static constexpr int64_t diagonalStepFactor = 70999;
  // The speed used in the update after the active command was replaced.
  static constexpr int changedActiveCommandSpeed = 325;
  // A harvest target recorded this many seconds ago without a change is marked bad.
  static constexpr int badHarvestTargetSeconds = 5;

  // A unit outside any faction and map, with no type and id 0, for what only reads a unit's
  // values (the type code and its tests). It is never created on a map.
  Unit();
  // Constructed, not yet in the faction's list nor on the map. Takes over path. Throws "#2
  // Invalid path position = " and the cell for a position outside the map.
  Unit(int id, UnitPathInterface *path, const Shared::Graphics::Vec2i &pos, const UnitType *type,
       Faction *faction, Map *map, int facing);
  ~Unit() override;

  // Lifecycle.
  // Into the faction's list and the map; a starting unit pays its static costs.
  void create(bool startingUnit = false);
  // Storage and static production for the faction, the stop skill and full hit points.
  void born(const CommandType *ct);
  // The unit leaves the map and its commands and shows its die skill. Callers clear alive first.
  void kill();
  // Out of the world's bookkeeping: the unit leaves its faction's list; the owner deletes it.
  void undertake();

  // Position, target and facing (unit-cell coordinates).
  // Throws "#3 Invalid path position = " and the cell for a cell outside the map.
  void setPos(const Shared::Graphics::Vec2i &pos, bool clearPathFinder = false);
  // Throws "#4 Invalid path position = " and leaves the unit as it was for a cell outside.
  void setTargetPos(const Shared::Graphics::Vec2i &targetPos);
  void setTarget(const Unit *unit);
  void setTargetVec(const Shared::Graphics::Vec3f &targetVec);
  // Clamped into the map first.
  void setMeetingPos(const Shared::Graphics::Vec2i &meetingPos);
  void setModelFacing(int value);
  // Raises the field-changed script event when the value changes.
  void setCurrField(int value);

  Shared::Graphics::Vec2i getPos() const;
  // Without the lock, for the path search's many reads while the main thread, which alone moves
  // units, waits for the workers.
  const Shared::Graphics::Vec2i &getPosNotThreadSafe() const { return pos; }
  const Shared::Graphics::Vec2i &getLastPos() const { return lastPos; }
  const Shared::Graphics::Vec2i &getTargetPos() const { return targetPos; }
  const Shared::Graphics::Vec2i &getMeetingPos() const { return meetingPos; }
  const Shared::Graphics::Vec3f &getTargetVec() const { return targetVec; }
  // The position plus half the type's size (integer halves).
  Shared::Graphics::Vec2i getCenteredPos() const;
  Shared::Graphics::Vec2f getFloatCenteredPos() const;
  // The occupied footprint cell nearest the centre; ties keep the smaller x, then y.
  Shared::Graphics::Vec2i getCellPos() const;
  Shared::Graphics::Vec2i getFootprintAnchorCell() const;
  // The drawing position between two cells, moving along a move skill's progress.
  Shared::Graphics::Vec3f getVectorFlat(const Shared::Graphics::Vec2i &lastPosValue,
                                        const Shared::Graphics::Vec2i &curPosValue) const;
  Shared::Graphics::Vec3f getCurrVectorFlat() const;
  // With half the type's height added.
  Shared::Graphics::Vec3f getCurrVector() const;
  float getRotation() const { return rotation; }
  float getTargetRotation() const { return targetRotation; }
  float getLastRotation() const { return lastRotation; }
  float getRotationZ() const { return rotationZ; }
  float getRotationX() const { return rotationX; }
  float getTargetRotationZ() const { return targetRotationZ; }
  float getTargetRotationX() const { return targetRotationX; }
  // One step, at most 1 degree per axis, towards the tilt of the terrain under the unit.
  void updateTerrainTilt();
  std::string getUniquePickName() const override;

  // Health, energy, level and kinds.
  float getHpRatio() const;
  float getEpRatio() const;
  // Alive and below the total max hp: a destroyed building still in a peer's build order is
  // never repaired.
  bool isDamaged() const;
  // Pays the current skill's ep cost; true when the unit cannot pay (nothing changes then).
  bool computeEp();
  const Level *getNextLevel() const;
  std::string getFullName(bool translatedValue = true) const;
  bool isAlly(const Unit *unit) const;
  bool isBeingBuilt() const;
  bool isBuilt() const { return !isBeingBuilt(); }
  // Alive and not being built.
  bool isOperative() const;
  bool isAnimProgressBound() const;
  bool isInteresting(InterestingUnitType iut) const;
  bool hasMeetingPoint() const;
  // The type before the unit's last morph, or none.
  const UnitType *getPreMorphType() const { return preMorph_type; }
  // Adds the upgrade to the unit's total and its max hp value to hp, when it affects the type.
  void applyUpgrade(const UpgradeType *upgradeType);

  // Progress of the current skill in one world update.
  int64_t getDiagonalFactor() const;
  int64_t getHeightFactor(float heightMultiplier = static_cast<float>(flatStepFactor)) const;
  static int64_t computeProgressStep(int64_t progress, int64_t updateFps, int64_t speed,
                                     int64_t diagonalFactor, int64_t heightFactor);
  // The progress after this update; stores nothing. Throws without a skill, a game or a world,
  // and for a progress beyond one cycle.
  int64_t getUpdateProgress();
  bool needToUpdate();
  float getProgressAsFloat() const;
  int incProgress2() { return ++progress2; }
  int getProductionPercent() const;
  float getProgressRatio() const;
  void resetHighlight() { highlight = 1.0f; }
  void computeTotalUpgrade();

  // Commands.
  // Takes over the command: queued behind the others, or replacing them, by the command type's
  // queue policy and tryQueue; checked, then charged to the faction. A refused command is
  // deleted; what the queue or replace step removed stays removed (and refunded).
  CommandResultText giveCommand(Command *command, bool tryQueue = false);
  // Changes nothing.
  CommandResultText checkCommand(const Command *command) const;
  // Charges the faction for a command that passed the check.
  void applyCommand(const Command *command);
  // Gives back what applyCommand charged.
  void undoCommand(const Command *command);
  // Ends the active command and drops the queued ones aimed at a unit of another faction that
  // still exists, without refunds; crInvalid on an empty queue.
  CommandResult finishCommand();
  // Undoes and removes the last queued command; crInvalid on an empty queue.
  CommandResult cancelCommand();
  // Undoes and deletes a command the caller is about to unlink from the queue.
  void deleteQueuedCommand(Command *command);
  // The command type a click on the cell, or on the target unit, stands for. Throws "#6 Invalid
  // path position = " and the cell for a cell outside the map.
  const CommandType *computeCommandType(const Shared::Graphics::Vec2i &cell,
                                        const Unit *targetUnit = nullptr) const;
  void setIgnoreCheckCommand(bool value) { ignoreCheckCommand = value; }
  bool getIgnoreCheckCommand() const { return ignoreCheckCommand; }
  Command *getCurrentCommand() const;
  Command *getCurrentCommandLocked() const;
  unsigned int getCommandSize() const { return static_cast<unsigned int>(commands.size()); }
  // Front first; read on the main thread without the lock.
  const std::list<Command *> &getCommands() const { return commands; }
  // With validation: some queued command has a type of a class other than stop.
  bool hasAnyCommand(bool validateCommandType = false) const;
  // The caller keeps the replaced command.
  void replaceCurrCommand(Command *command);
  // Takes over the command at the back of the queue.
  void addCommandToQueue(Command *command);
  // Clears the path and the title, then undoes and deletes every command from the back.
  void clearCommands();
  int getCountOfProducedUnits(const UnitType *unitType) const;
  bool isBuildCommandPending() const;
  PendingBuild getPendingBuild() const;

  // Visibility, particles and observers.
  void setVisible(bool value);
  bool getVisible() const { return visible; }
  // Where the unit pass last projected the unit: real-screen pixels and depth.
  const Shared::Graphics::Vec3f &getScreenPos() const { return screenPos; }
  void setScreenPos(const Shared::Graphics::Vec3f &value) { screenPos = value; }
  Shared::Graphics::FireParticleSystem *getFireSystem() const;
  void stopDamageParticles(bool force);
  bool hasAttackBoostOfSameKind(const AttackBoost *boost, const Unit *source) const;
  void addObserver(UnitObserver *observer) { observers.push_back(observer); }
  void notifyObservers(int event);

  // Caches and harvest memory.
  SightCells computeSightCells(bool useCache) const;
  // The cached fog list itself, without a copy (the world's fog tick reads it every second). It
  // is the list of the cell and sight the unit had when it last moved, worked out when it is
  // first read: a unit steps many times between two reads.
  const SightCells &getCachedSightCells() const;
  void refreshSightCache();
  void clearCaches();
  // The range cells of a target search by the cache that handed them out (its serial, which no
  // other cache of the process shares), when this unit used them last for the same cell, size
  // and range; none otherwise. A unit searches again and again from one cell, with its sight and
  // its attack range.
  const RangeCells *rememberedRangeCells(uint64_t cacheSerial, const Shared::Graphics::Vec2i &pos,
                                         int size, int range) const;
  // Kept in place of the older of the two remembered lists. The cache must keep the list and its
  // disc as they are for as long as it lives.
  void rememberRangeCells(uint64_t cacheSerial, const Shared::Graphics::Vec2i &pos, int size,
                          int range, const RangeCells &cells) const;
  // Draws once from the unit's generator on every call.
  bool wasStuckRecently();
  void markStuckNow();
  void markPathfindFailedNow();
  void setLastHarvestResourceTarget(const Shared::Graphics::Vec2i *pos);
  // The cell where the unit last gathered; not saved, back to (0, 0) with the caches.
  const Shared::Graphics::Vec2i &getLastHarvestedPos() const { return harvestResourcePos; }
  void setLastHarvestedPos(const Shared::Graphics::Vec2i &value) { harvestResourcePos = value; }
  void addBadHarvestPos(const Shared::Graphics::Vec2i &value);
  void removeBadHarvestPos(const Shared::Graphics::Vec2i &value);
  void cleanupOldBadHarvestPos();
  // The cell is marked bad for this unit or, with checkPeerUnits, for a harvester of its
  // faction no larger than it.
  bool isBadHarvestPos(const Shared::Graphics::Vec2i &value, bool checkPeerUnits = true) const;
  const std::map<Shared::Graphics::Vec2i, int> &getBadHarvestPosList() const {
    return badHarvestPosList;
  }

  // Models.
  const Shared::Graphics::Model *getCurrentModel();
  Shared::Graphics::Model *getCurrentModelPtr();
  bool checkModelStateForHp();

  // One world update: progress, animation, turn, tilt, the attached effects and the emitted
  // boost; true when the current skill completed a cycle (never for the die skill).
  bool update();
  // Once a second: hit-point and energy regeneration.
  void tick();
  // Re-aims at the target unit while it exists.
  void updateTarget();
  // Every world update, before update: starts the current skill's queued effects whose start
  // time the animation has reached, and fades the time-limited ones whose time is over.
  void startQueuedUnitParticleSystems();

  // Skills: the same skill keeps its effects and animation but restarts progress2.
  void setCurrSkill(const SkillType *currSkill);
  void setCurrSkill(SkillClass sc);

  // Exploration around the unit for its team (a live, finished unit), within its type's own
  // sight: sight upgrades do not widen what it uncovers.
  void exploreCells();

  // Takes the hit points off; true when that kills the unit (hp 0, not alive). Nothing for a
  // unit already at 0.
  bool decHp(int amount);
  // One repair step; true once the unit is fully repaired (a step that lands exactly on the
  // maximum reports false). Throws for a type whose production time is 0.
  bool repair();
  // Into the morph command type's unit type in place; false, with the cells released, when the
  // new footprint does not fit (the caller's cancellation puts the unit back).
  bool morph(const MorphCommandType *mct);

  // Bonuses: boosts received from other units (or the unit itself), kills and levels.
  // False when a boost of the same kind is already on the unit and the boost allows no more.
  bool applyAttackBoost(const AttackBoost *boost, const Unit *source);
  void deapplyAttackBoost(const AttackBoost *boost, const Unit *source);
  // As the emitter: takes the current skill's boost back from the unit.
  void withdrawAttackBoostFrom(Unit *unit);
  // As the emitter, at the end of every update: the boost reaches the units in range while its
  // skill is the current one.
  void updateAttackBoostProgress();
  void incKills(int victimTeam);
  // At most one level per call, when the enemy kills reach it.
  void checkLevelUp();
  const std::vector<std::unique_ptr<UnitAttackBoostEffect>> &getAttackBoostEffects() const {
    return attackBoostEffects;
  }
  int getLastAttackerUnitId() const { return lastAttackerUnitId; }
  void setLastAttackerUnitId(int value) { lastAttackerUnitId = value; }
  int getLastAttackedUnitId() const { return lastAttackedUnitId; }
  void setLastAttackedUnitId(int value) { lastAttackedUnitId = value; }
  // A one-shot permission to run the current command again at once after a blocked path.
  int getRetryCurrCommandCount() const { return retryCurrCommandCount; }
  void setRetryCurrCommandCount(int value) { retryCurrCommandCount = value; }

  // The damage effects: fire and smoke below half the base max hp, and the hp-bound effects.
  void startDamageParticles();
  void checkHpBoundDamageParticles(bool force);
  const std::vector<Shared::Graphics::UnitParticleSystem *> &getSmokeParticleSystems() const {
    return smokeParticleSystems;
  }
  const std::vector<Shared::Graphics::UnitParticleSystem *> &getDamageParticleSystems() const {
    return damageParticleSystems;
  }

  // The translated information text of the interface for a selected unit.
  std::string getDesc() const;
  // The translated names of the queued commands, one a line; empty without any.
  std::string getQueuedOrdersDesc() const;
  // The untranslated dump of the unit's state that errors and debug texts carry.
  std::string toString() const;

  // Saved games. saveGame adds a "Unit" child to the faction's node and changes nothing.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // A new unit from a "Unit" node for the faction, which the caller adds to the faction. Alive,
  // it stands on the map; its particle systems wait in the renderer's deferred queue. A node the
  // unit's own save could not have written (a field, facing, progress or command type outside
  // what play produces, an unknown name, occupied cells) throws, naming the attribute, and
  // leaves nothing behind. settings may be null (no path finder other than the basic one).
  static Unit *loadGame(const Shared::Xml::XmlNode *rootNode, const GameSettings *settings,
                        Faction *faction, World *world);
  // Once every faction of a loaded game holds its units: each boost effect on the unit finds its
  // source unit by id and the boost through the source's emitted skill. An effect whose source
  // is gone keeps no boost.
  void linkLoadedAttackBoosts(const World *world);

  // World synchronisation entries (while debugWorldSynch is on): the unit's state with the
  // caller's file, line and text, written only when one of them changed since the unit's last
  // entry. The threaded variant, for the faction's worker, queues the entry in the faction.
  void logSynchData(const std::string &file, int line, const std::string &source = "");
  void logSynchDataThreaded(const std::string &file, int line, const std::string &source = "");

  // The world frame of the running game, 0 outside one.
  static int currentWorldFrame();
  // The match being played, as its reset records it and its end clears it; unit code itself
  // reaches its match through the renderer's current game.
  static void setGame(Game *value) { game = value; }
  static Game *getGame() { return game; }

  // Plain accessors.
  int getId() const { return id; }
  int getHp() const { return hp; }
  int getEp() const { return ep; }
  int getLoadCount() const { return loadCount; }
  int getDeadCount() const { return deadCount; }
  int64_t getProgress() const { return progress; }
  int getProgress2() const { return progress2; }
  int getKills() const { return kills; }
  int getEnemyKills() const { return enemyKills; }
  float getHighlight() const { return highlight; }
  bool getMorphCellsReserved() const { return morphCellsReserved; }
  const UnitReference &getTargetRef() const { return targetRef; }
  int getCurrField() const { return currField; }
  int getTargetField() const { return targetField; }
  const Level *getLevel() const { return level; }
  const UnitType *getType() const { return type; }
  const ResourceType *getLoadType() const { return loadType; }
  const SkillType *getCurrSkill() const { return currSkill; }
  bool getToBeUndertaken() const { return toBeUndertaken; }
  bool isAlive() const { return alive; }
  Faction *getFaction() const { return faction; }
  // The faction's index and team; 0 without a faction.
  int getFactionIndex() const;
  int getTeam() const;
  const TotalUpgrade *getTotalUpgrade() const { return &totalUpgrade; }
  UnitPathInterface *getPath() const { return path; }
  int getModelFacing() const { return modelFacing; }
  int getPathFindRefreshCellCount() const { return pathFindRefreshCellCount; }
  // The unit's own generator: every draw belongs to the simulation, in the same order on every
  // peer.
  Shared::Util::RandomGen *getRandom() { return &random; }
  const Shared::Util::RandomGen *getRandom() const { return &random; }
  int getLastModelIndexForCurrSkillType() const { return lastModelIndexForCurrSkillType; }
  int getAnimationRandomCycleCount() const { return animationRandomCycleCount; }
  bool getChangedActiveCommand() const { return changedActiveCommand; }
  int getCauseOfDeath() const { return causeOfDeath; }
  const std::string &getCurrentUnitTitle() const { return currentUnitTitle; }
  int getLastStuckFrame() const { return lastStuckFrame; }
  int getLastPathfindFailedFrame() const { return lastPathfindFailedFrame; }
  const std::pair<Shared::Graphics::Vec2i, int> &getLastHarvestResourceTarget() const {
    return lastHarvestResourceTarget;
  }
  const UnitAttackBoostEffectOriginator &getAttackBoostOriginator() const {
    return attackBoostOriginator;
  }
  const std::vector<Shared::Graphics::UnitParticleSystem *> &getUnitParticleSystems() const {
    return unitParticleSystems;
  }
  const std::vector<const UnitParticleSystemType *> &getQueuedUnitParticleSystemTypes() const {
    return queuedUnitParticleSystemTypes;
  }

  void setHp(int value) { hp = value; }
  void setHighlight(float value) { highlight = value; }
  void setRotations(float last, float target) {
    lastRotation = rotation = last;
    targetRotation = target;
  }
  // The animation progress before the last update; getAnimProgress is the one after it.
  int64_t getLastAnimProgress() const { return lastAnimProgress; }
  int64_t getAnimProgress() const { return animProgress; }
  void setAnimProgress(int64_t value) { animProgress = value; }
  void setEp(int value) { ep = value; }
  void setAlive(bool value) { alive = value; }
  void setDeadCount(int value) { deadCount = value; }
  void setToBeUndertaken(bool value) { toBeUndertaken = value; }
  void setProgress(int64_t value) { progress = value; }
  void setProgress2(int value) { progress2 = value; }
  void setLoadCount(int value) { loadCount = value; }
  void setLoadType(const ResourceType *value) { loadType = value; }
  void setLevel(const Level *value) { level = value; }
  void setMorphCellsReserved(bool value) { morphCellsReserved = value; }
  void setChangedActiveCommand(bool value) { changedActiveCommand = value; }
  void setCauseOfDeath(int value) { causeOfDeath = value; }
  void setCurrentUnitTitle(const std::string &value) { currentUnitTitle = value; }

  // The path finder's bookkeeping of the unit's walk, which the faction's worker writes too.
  const Shared::Graphics::Vec2i &getCurrentPathFinderDesiredFinalPos() const {
    return currentPathFinderDesiredFinalPos;
  }
  void setCurrentPathFinderDesiredFinalPos(const Shared::Graphics::Vec2i &value) {
    currentPathFinderDesiredFinalPos = value;
  }
  bool getInBailOutAttempt() const { return inBailOutAttempt; }
  void setInBailOutAttempt(bool value) { inBailOutAttempt = value; }
  const Shared::Graphics::Vec2i &getLastStuckPos() const { return lastStuckPos; }
  void setLastStuckPos(const Shared::Graphics::Vec2i &value) { lastStuckPos = value; }
  bool getUsePathfinderExtendedMaxNodes() const { return usePathfinderExtendedMaxNodes; }
  void setUsePathfinderExtendedMaxNodes(bool value) { usePathfinderExtendedMaxNodes = value; }
  uint32_t getPathfindFailedConsecutiveFrameCount() const {
    return pathfindFailedConsecutiveFrameCount;
  }
  void setPathfindFailedConsecutiveFrameCount(uint32_t value) {
    pathfindFailedConsecutiveFrameCount = value;
  }

 private:
  static Game *game;
  friend class KorvaneTest::TechTypeBuilder;

  // The fog list of a unit of that sight on that cell.
  static SightCells sightCellsAround(const Map *map, const Shared::Graphics::Vec2i &pos, int sight);

  // Whether the cell and its surface cell lie on the map.
  bool isInsideMap(const Shared::Graphics::Vec2i &cell) const;
  [[noreturn]] static void throwInvalidPathPosition(const char *tag,
                                                    const Shared::Graphics::Vec2i &cell);
  float drawingHeight(const Shared::Graphics::Vec2i &cell) const;
  // Calls visit with every particle system that rides with the unit (its own, damage, smoke and
  // attack-boost effects), managed or not.
  template <typename Visit>
  void forEachAttachedParticleSystem(Visit visit) const;
  void raiseScriptEvent(int event) const;
  void logSynchDataCommon(const std::string &file, int line, const std::string &source,
                          bool threaded);
  void startUnitParticleSystem(const UnitParticleSystemType *particleType);
  // A unit particle system of the type at the unit, in the faction colour, handed to the
  // renderer.
  Shared::Graphics::UnitParticleSystem *newUnitParticleSystem(
      const UnitParticleSystemType *particleType) const;
  void dieOfAttackBoost(const Unit *source);
  // Verbose console line about a boost on this unit: this unit's type name and id, the source's,
  // then hp.
  void traceAttackBoost(const char *format, const Unit *source) const;
  // A sound of the type's first die skill, when the unit is the local player's or the whole map
  // is shown to the local player.
  void playDieSoundForLocalPlayer() const;
  // hp moved by the change of the max hp bonus (and the regeneration bonus) since before.
  void followMaxHpBonus(int maxHpBefore, int regenerationBefore, bool removing);
  void startDamageParticleSystem(int typeIndex);
  void fadeUnitParticleSystems();

  int id = 0;
  int hp = 0;
  int ep = 0;
  int loadCount = 0;
  // World updates spent dead.
  int deadCount = 0;
  int64_t progress = 0;
  int64_t lastAnimProgress = 0;
  int64_t animProgress = 0;
  float highlight = 0.0f;
  int progress2 = 0;
  int kills = 0;
  int enemyKills = 0;
  // Set while the cells of the morph target's footprint hold the unit as well; not saved.
  bool morphCellsReserved = false;
  UnitReference targetRef;
  int currField = 0;
  int targetField = 0;
  const Level *level = nullptr;  // the type's
  Shared::Graphics::Vec2i pos;
  Shared::Graphics::Vec2i lastPos;
  Shared::Graphics::Vec2i targetPos;
  Shared::Graphics::Vec3f targetVec;
  Shared::Graphics::Vec2i meetingPos;
  // Degrees.
  float lastRotation = 0.0f;
  float targetRotation = 0.0f;
  float rotation = 0.0f;
  float targetRotationZ = 0.0f;
  float targetRotationX = 0.0f;
  float rotationZ = 0.0f;
  float rotationX = 0.0f;
  const UnitType *preMorph_type = nullptr;
  const UnitType *type = nullptr;
  const ResourceType *loadType = nullptr;
  const SkillType *currSkill = nullptr;
  int lastModelIndexForCurrSkillType = -1;
  int animationRandomCycleCount = 0;
  bool toBeUndertaken = false;
  bool alive = true;
  bool showUnitParticles = true;
  Faction *faction = nullptr;                                  // the owner
  Shared::Graphics::FireParticleSystem *fireSystem = nullptr;  // the renderer's
  TotalUpgrade totalUpgrade;
  Map *map = nullptr;
  UnitPathInterface *path = nullptr;  // owned
  // Front = current command; owned.
  std::list<Command *> commands;
  std::vector<UnitObserver *> observers;  // not owned
  // The renderer's.
  std::vector<Shared::Graphics::UnitParticleSystem *> unitParticleSystems;
  std::vector<const UnitParticleSystemType *> queuedUnitParticleSystemTypes;
  std::vector<Shared::Graphics::UnitParticleSystem *> damageParticleSystems;
  std::map<int, Shared::Graphics::UnitParticleSystem *> damageParticleSystemsInUse;
  std::vector<Shared::Graphics::ParticleSystem *> fireParticleSystems;
  std::vector<Shared::Graphics::UnitParticleSystem *> smokeParticleSystems;
  int modelFacing = 0;
  // The last synchronisation entry written; saved but never read back.
  std::string lastSynchDataString;
  std::string lastFile;
  int lastLine = 0;
  std::string lastSource;
  // A frame number kept for the renderer.
  int lastRenderFrame = 0;
  bool visible = true;
  int retryCurrCommandCount = 0;
  Shared::Graphics::Vec3f screenPos;
  std::string currentUnitTitle;
  bool inBailOutAttempt = false;
  // Cell -> world frame of marking.
  std::map<Shared::Graphics::Vec2i, int> badHarvestPosList;
  // The cell and the world frame at which it was first recorded.
  std::pair<Shared::Graphics::Vec2i, int> lastHarvestResourceTarget;
  // Compared unsigned.
  int lastStuckFrame = 0;
  Shared::Graphics::Vec2i lastStuckPos;
  int lastPathfindFailedFrame = 0;
  Shared::Graphics::Vec2i lastPathfindFailedPos;
  int maxQueuedCommandDisplayCount = 0;
  UnitAttackBoostEffectOriginator attackBoostOriginator;
  std::vector<std::unique_ptr<UnitAttackBoostEffect>> attackBoostEffects;
  std::unique_ptr<Shared::Platform::Mutex> commandsMutex;
  // Set when the active command was replaced: the next update runs at a fixed speed.
  bool changedActiveCommand = false;
  // Set by the scenario calls that force an order: the requirement and cost tests are skipped.
  bool ignoreCheckCommand = false;
  int lastAttackerUnitId = -1;
  int lastAttackedUnitId = -1;
  int causeOfDeath = ucodNone;
  // The unit's own generator, seeded with its id.
  Shared::Util::RandomGen random;
  int pathFindRefreshCellCount = 0;
  // The cell asked of the path finder last.
  Shared::Graphics::Vec2i currentPathFinderDesiredFinalPos;
  // Set after a route found with the pool-sized node limit: the next search uses it again.
  bool usePathfinderExtendedMaxNodes = false;
  // Searches in a row that ended on their node limit.
  uint32_t pathfindFailedConsecutiveFrameCount = 0;
  // Made from sightCellsPos and sightCellsSight when first read after a move; not saved.
  mutable SightCells sightCells;
  mutable bool sightCellsStale = false;
  Shared::Graphics::Vec2i sightCellsPos;
  int sightCellsSight = 0;
  // The last height factor and the heights and multiplier it was worked out from, compared bit
  // for bit: most updates of a unit see the same two cells as the one before. Written by the
  // faction's worker too (needToUpdate), for its own units only.
  struct HeightFactorCache {
    bool valid = false;
    float from = 0.0f;
    float to = 0.0f;
    float multiplier = 0.0f;
    int64_t factor = 0;
  };
  mutable HeightFactorCache heightFactorCache;
  // Written by the faction's worker too, for its own units only, as their searches run.
  struct RangeCellsMemo {
    uint64_t cacheSerial = 0;  // none: serials start at 1
    Shared::Graphics::Vec2i pos;
    int size = 0;
    int range = 0;
    RangeCells cells;
  };
  static constexpr int rangeCellsMemoCount = 2;  // sight and attack range
  mutable RangeCellsMemo rangeCellsMemos[rangeCellsMemoCount];
  mutable int olderRangeCellsMemo = 0;
  Shared::Graphics::Vec2i harvestResourcePos;
};

}  // namespace Game
}  // namespace Vrell
