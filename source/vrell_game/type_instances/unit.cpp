/*
 * Carries a unit through a match: construction, orders, skills, movement, damage, morphing and
 * death. The constructor prepares the unit, create() puts it on the map and born() completes it.
 * Each update() then advances the current skill and returns true when a cycle ends, while tick()
 * applies regeneration. giveCommand() checks and charges an order before it queues it, and
 * undoCommand() returns the charge. kill() starts the death skill, at the end of which update()
 * marks the unit for undertake(). Scripts hear of changes through raiseScriptEvent(), and effects
 * belong to the renderer, so their pointers are tested with isManaged() before use.
 */
#include "type_instances/unit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "game/game.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound_renderer.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/unit_observer.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/damage_multiplier.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/object_type.h"
#include "world/pos_iterators.h"
#include "world/unit_updater.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::rsGame;
using Shared::Graphics::Texture2D;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;
namespace DetMath = Shared::Util::DetMath;

// The checks about a unit name the failed test and the unit.
#define KORVANE_UNIT_THROW(test) \
  KORVANE_THROW(" ERROR: " test ", Unit = [%s]\n", toString().c_str())

namespace {

// Degrees per radian, as the heading has always been computed: 360 over the single-precision
// 2 pi constant.
constexpr float degreesPerTurn = 360.0f;
constexpr float twoPi = 6.283185f;
// Decimal places kept of drawing positions and progress ratios.
constexpr int drawingDecimals = 6;
// The height factor compares heights cut to two decimals.
constexpr int heightFactorDecimals = 2;
// The height factor lies between a fifth and five times the multiplier.
constexpr double heightFactorSpan = 5.0;
constexpr float heightFactorFloor = 0.2f;
// Air units fly this far above the ground, and rise over tall units and objects up to this far.
constexpr float airFlightHeight = 5.0f;
// A flyer therefore rises at most 15 - 5 = 10 above its normal height, however tall the thing
// below it is.
constexpr float airMaxClearance = 15.0f;
// Degrees per update that the terrain tilt follows the ground.
constexpr float tiltStepDegrees = 1.0f;
// Speeds are in hundredths of a cycle per second.
constexpr int64_t speedPerCycle = 100;
// Units of a new skill's effect.
constexpr int unitParticleSystemParticleCount = 200;
// The fire and smoke of a burning unit: particle counts, speeds in cells per second, the smoke's
// rise per frame and its particles' lifetime in frames.
constexpr int fireParticleCount = 200;
constexpr int smokeParticleCount = 400;
constexpr float fireSpeed = 2.5f;
constexpr float smokeSpeed = 2.0f;
constexpr float smokeGravity = 0.0004f;
constexpr int smokeParticleEnergy = 150;
// The selection flash fades in half a second of world time.
constexpr double highlightFadeSeconds = 0.5;
// World updates a dead unit lies after its first death cycle: 25 seconds at 40 a second.
constexpr int deadUpdatesBeforeUndertaking = 1000;
// The sight disc of the minimap fog reaches this many cells beyond the sight and fades over them.
constexpr int sightFadeCells = 5;
// A border of the map is shown dimmed, and beyond it not at all.
constexpr int fullAlphaBorder = 2;
constexpr int dimAlphaBorder = 1;
constexpr float dimBorderAlpha = 0.3f;

// A cell of a unit's minimap sight disc, as an offset from the unit, with the part of its alpha
// that depends on the distance alone.
struct SightDiscOffset {
  int dx = 0;
  int dy = 0;
  bool faded = false;  // beyond the sight, in the fading ring
  // Set for faded cells only. It can fall below 0 at the outermost cells of the disc;
  // sightCellsAround() clamps it.
  float fadeAlpha = 0.0f;
};

// Sorts a cell by its distance from the unit: up to the sight it is not faded, beyond it the alpha
// falls in a straight line over five cells. With a sight of 10, a cell 12 to the side is faded
// with 1 - 2 / 5 = 0.6, and one 15 to the side gets 0.
SightDiscOffset sightDiscOffset(int dx, int dy, int sight) {
  const float distance = DetMath::sqrt(static_cast<float>(dx * dx + dy * dy));
  SightDiscOffset offset{dx, dy, distance > static_cast<float>(sight), 0.0f};
  if (offset.faded) {
    offset.fadeAlpha =
        1.0f - (distance - static_cast<float>(sight)) / static_cast<float>(sightFadeCells);
  }
  return offset;
}

// Sights up to this many cells keep their disc; a larger one walks the part of the map it covers.
constexpr int largestKeptSightDisc = 64;

// The disc of cells a sight covers with its fading ring, in the order the circular walk gives
// them (rows, then columns): the same for every position, where each unit that moved took two
// square roots for every cell of its square. Kept per thread, as any thread may run a world.
const std::vector<SightDiscOffset> *sightDiscOffsets(int sight) {
  // Null is not an error. sightCellsAround() then walks the map with the iterator, so a sight
  // outside 0 to 64 costs time in each call instead of memory kept per thread.
  if (sight < 0 || sight > largestKeptSightDisc) return nullptr;
  // The outer vector is made with one place per sight and is not resized afterwards, so a pointer
  // handed out stays valid for the thread while the discs of other sights are filled in.
  thread_local std::vector<std::vector<SightDiscOffset>> discs(largestKeptSightDisc + 1);
  std::vector<SightDiscOffset> &disc = discs[static_cast<std::size_t>(sight)];
  // A finished disc holds at least its own centre at distance 0, so an empty one can only mean
  // that it has not been built yet.
  if (!disc.empty()) return &disc;
  const int radius = sight + sightFadeCells;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      // The distance is floored before the test, which lets in cells up to almost one beyond the
      // radius. With a sight of 10 the radius is 15: the offset (15, 5) at 15.81 floors to 15 and
      // stays, while (15, 6) at 16.16 is dropped. The first one ends up with a fade alpha of about
      // -0.16.
      const float distance = DetMath::floor(DetMath::sqrt(static_cast<float>(dx * dx + dy * dy)));
      if (distance >= static_cast<float>(radius + 1)) continue;
      disc.push_back(sightDiscOffset(dx, dy, sight));
    }
  }
  return &disc;
}
// A unit stuck this many frames ago is remembered, in hundreds of frames drawn at random: late
// in a game (from frame 25000) the memory is longer.
constexpr unsigned int lateGameStuckFrame = 25000;
constexpr int stuckFramesStep = 100;
constexpr int earlyStuckStepsMin = 2;
constexpr int earlyStuckStepsMax = 6;
constexpr int lateStuckStepsMin = 6;
constexpr int lateStuckStepsMax = 8;
// The start rotation of a mobile unit, degrees either way.
constexpr int startRotationSpread = 5;
// Cells between path-finder refreshes, drawn once.
constexpr int pathFindRefreshMin = 10;
constexpr int pathFindRefreshMax = 20;
// A new unit starts with this share of its hit points: 1 / 20.
constexpr int startHpDivisor = 20;
// Degrees per facing step.
constexpr float degreesPerFacing = 90.0f;

// A time-limited skill effect ends once the animation is this far through, whatever its own end.
constexpr float effectEndRatio = 0.99f;

// Cuts a value to six decimals instead of rounding it. The cut is made at steps in between as well
// as at the end, so moving or merging these calls changes the last digits of positions and ratios.
float truncate6(float value) {
  return Shared::Util::truncateToDecimals(value, drawingDecimals);
}

// The x difference is the first argument of atan2, so 0 degrees points along +y and 90 along +x:
// from (3, 3) to (5, 3) the differences 2 and 0 give 90. Results lie between about -180 and 180,
// not between 0 and 360.
float headingTo(const Vec2i &from, const Vec2i &to) {
  return DetMath::atan2(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y)) *
         degreesPerTurn / twoPi;
}

// The re-aim at a target unit in each update computes in double, the single-precision 2 pi
// widened, and rounds once; a heading set from a cell stays in single precision.
float headingToTarget(const Vec2i &from, const Vec2i &to) {
  const double angle =
      DetMath::atan2(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y));
  return static_cast<float>(angle * static_cast<double>(degreesPerTurn) /
                            static_cast<double>(twoPi));
}

}  // namespace

Game *Unit::game = nullptr;

namespace {

// The renderer takes the match only once it has started; the world's set-up before it already
// places units, which find the match that is being built.
Game *runningGame() {
  Game *game = Renderer::getInstance().getGame();
  return game != nullptr ? game : Unit::getGame();
}

// Null when there is no match or the match has no world, so a caller has to test the result before
// it uses it.
World *runningWorld() {
  Game *game = runningGame();
  return game != nullptr ? game->getWorld() : nullptr;
}

// Units keep plain pointers to effects that the renderer owns and may already have ended. A
// pointer has to pass this test before it is followed; null fails it as well.
bool isManaged(Shared::Graphics::ParticleSystem *particleSystem) {
  return particleSystem != nullptr &&
         Renderer::getInstance().validateParticleSystemStillExists(particleSystem, rsGame);
}

void fadeIfManaged(Shared::Graphics::ParticleSystem *particleSystem) {
  if (isManaged(particleSystem)) particleSystem->fade();
}

}  // namespace

// Turns a faction number read from a saved game into the faction. The valid range is 0 up to the
// count less one, so 4 is refused in a world of 4 factions; a number outside it throws instead of
// reaching getFaction().
Faction *savedGameFaction(const World *world, int factionIndex) {
  if (factionIndex < 0 || factionIndex >= world->getFactionCount()) {
    throw korvane_runtime_error(
        Shared::Util::formatText("factionIndex >= world->getFactionCount() [%d] : [%d]",
                                 factionIndex, world->getFactionCount()));
  }
  return world->getFaction(factionIndex);
}

// UnitReference

UnitReference::UnitReference(const Unit *unit) {
  // Holds the id and the faction, not the unit's address, so a reference can outlive its unit. A
  // null unit leaves the reference at its defaults.
  if (unit != nullptr) {
    id = unit->getId();
    faction = unit->getFaction();
  }
}

// The unit is looked up anew in each call. Callers have to expect null, as updateTarget() does,
// because the unit may have gone since the reference was made.
Unit *UnitReference::getUnit() const {
  return faction != nullptr ? faction->findUnit(id) : nullptr;
}

void UnitReference::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *referenceNode = rootNode->addChild("UnitReference");
  referenceNode->addAttribute("id", std::to_string(id));
  // The index is left out for a reference without a faction, and loadGame() looks for the
  // attribute before it reads it.
  if (faction != nullptr) {
    referenceNode->addAttribute("factionIndex", std::to_string(faction->getIndex()));
  }
}

void UnitReference::loadGame(const Shared::Xml::XmlNode *rootNode, const World *world) {
  const Shared::Xml::XmlNode *referenceNode = rootNode->getChild("UnitReference");
  id = Shared::Xml::savedIntAttribute(referenceNode, "id");
  if (referenceNode->hasAttribute("factionIndex")) {
    faction =
        savedGameFaction(world, Shared::Xml::savedIntAttribute(referenceNode, "factionIndex"));
  }
}

// Attack boosts

UnitAttackBoostEffect::~UnitAttackBoostEffect() {
  // The visible effect ends together with the record of the boost. It is faded and then passed to
  // the renderer's clean-up in a list of one, because that call takes a list; a system that the
  // renderer has already dropped is not touched.
  if (isManaged(ups)) {
    ups->fade();
    std::vector<UnitParticleSystem *> released{ups};
    Renderer::getInstance().cleanupUnitParticleSystems(released, rsGame);
  }
  ups = nullptr;
}

UnitAttackBoostEffectOriginator::UnitAttackBoostEffectOriginator() = default;

UnitAttackBoostEffectOriginator::~UnitAttackBoostEffectOriginator() = default;

// Construction and life

Unit::Unit() : commandsMutex(std::make_unique<Shared::Platform::Mutex>(KORVANE_MUTEX_OWNER_ID)) {}

// Prepares a unit but does not put it on the map; create() does that. The constructor takes over
// path and holds it in ownPath, so a throw still frees it. The position is checked before it is
// stored, and a cell outside the map throws.
Unit::Unit(int id, UnitPathInterface *path, const Vec2i &pos, const UnitType *type,
           Faction *faction, Map *map, int facing)
    : commandsMutex(std::make_unique<Shared::Platform::Mutex>(KORVANE_MUTEX_OWNER_ID)) {
  std::unique_ptr<UnitPathInterface> ownPath(path);
  try {
    this->id = id;
    this->map = map;
    if (path != nullptr) path->setMap(map);
    // Seeding with the id makes the draws the same wherever the unit is made with that id.
    random.init(id);
    pathFindRefreshCellCount = random.randRange(pathFindRefreshMin, pathFindRefreshMax);
    if (!isInsideMap(pos)) throwInvalidPathPosition("#2", pos);
    this->pos = pos;
    this->faction = faction;
    this->type = type;
    lastRotation = targetRotation = rotation = static_cast<float>(facing) * degreesPerFacing;
    modelFacing = facing;
    showUnitParticles = Config::getInstance().getBool("UnitParticles", "true") &&
                        !Shared::Platform::RuntimeFlags::headless;
    maxQueuedCommandDisplayCount =
        Config::getInstance().getInt("MaxQueuedCommandDisplayCount", "15");
    lastPos = meetingPos = pos;
    // A twentieth of the type's maximum in whole numbers: 500 gives 25. born() later sets the full
    // amount.
    hp = type->getMaxHp() / startHpDivisor;
    alive = true;
    // A type that has no scBeBuilt skill gets a small random turn of up to 5 degrees either way in
    // place of the given facing; modelFacing keeps the facing. The generator is seeded again, so
    // the turn is the first draw after the seed and does not depend on the draw for the path
    // refresh above.
    if (!type->hasSkillClass(scBeBuilt)) {
      random.init(id);
      lastRotation = targetRotation = rotation =
          static_cast<float>(random.randRange(-startRotationSpread, startRotationSpread));
    }
    // Land is tested last, so a type that has both fields starts on land.
    if (type->getField(fAir)) currField = fAir;
    if (type->getField(fLand)) currField = fLand;
    faction->getUpgradeManager()->computeTotalUpgrade(this, &totalUpgrade);
    lastModelIndexForCurrSkillType = -1;
    animationRandomCycleCount = 0;
    currSkill = type->getFirstSkillTypeOfClass(scStop);
    // The originator starts with the same skill as the unit, so the first
    // updateAttackBoostProgress() takes the branch for an unchanged skill and has nothing to
    // withdraw.
    attackBoostOriginator.skillType = currSkill;
  } catch (...) {
    // No destructor runs for a unit whose constructor throws, so the colour is returned here. The
    // path is freed by ownPath.
    recycleUniqueColor();
    throw;
  }
  this->path = ownPath.release();
  // The faction is told only after the checks above have passed, so a construction that failed
  // there leaves no pointer to a dead unit in its list.
  faction->addLivingUnits(this);
  refreshSightCache();
  logSynchData(__FILE__, __LINE__);
}

// Leaves the faction's list of living units and then frees the queued commands. They are deleted
// without undoCommand(), so nothing is refunded here; clearCommands() is the way to drop orders
// and get their costs back.
Unit::~Unit() {
  badHarvestPosList.clear();
  if (faction != nullptr) faction->deleteLivingUnits(this);
  {
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    changedActiveCommand = false;
    while (!commands.empty()) {
      delete commands.back();
      commands.pop_back();
    }
  }
  // A bare unit was never on a map: it holds no effects, and nothing drew or selected it.
  if (map == nullptr) {
    recycleUniqueColor();
    return;
  }
  Renderer &renderer = Renderer::getInstance();
  // The effects of an invisible unit go straight to the renderer's clean-up. The fire is tested
  // once more afterwards, as that clean-up may just have ended it. What is still listed after this
  // block is faded.
  if (!visible) {
    renderer.cleanupUnitParticleSystems(unitParticleSystems, rsGame);
    renderer.cleanupParticleSystems(fireParticleSystems, rsGame);
    if (!isManaged(fireSystem)) fireSystem = nullptr;
  }
  queuedUnitParticleSystemTypes.clear();
  fadeUnitParticleSystems();
  stopDamageParticles(true);
  while (!attackBoostEffects.empty()) attackBoostEffects.pop_back();
  attackBoostOriginator.currentAppliedEffect.reset();
  delete path;
  path = nullptr;
  // The renderer and the selection refer to the unit by address, so both have to let go of it
  // before its memory is freed.
  renderer.forgetUnit(this);
  if (Game *game = runningGame()) game->removeUnitFromSelection(this);
  recycleUniqueColor();
}

// Follows the constructor: the faction takes the unit and the map marks its cells as occupied.
// Only a starting unit has its static costs applied here, with no command type, since no order
// made it.
void Unit::create(bool startingUnit) {
  faction->addUnit(this);
  map->putUnitCells(this, pos, false);
  if (startingUnit) faction->applyStaticCosts(type, nullptr);
}

// Completes the unit. From here on its stores and its static production count for the faction, and
// kill() takes the store away again for a finished unit. The hit points become the type's own
// maximum, without the share of upgrades.
void Unit::born(const CommandType *ct) {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  faction->addStore(type);
  faction->applyStaticProduction(type, ct);
  setCurrSkill(scStop);
  const int oldHp = hp;
  hp = type->getMaxHp();
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
}

// The command type and the state of construction are read first, because the steps below delete
// the queue and replace the skill. A unit still being built returns its static costs and has no
// store to remove; a finished one gives up its consumption and its store.
void Unit::kill() {
  const Command *front = getCurrentCommand();
  const CommandType *ct = front != nullptr ? front->getCommandType() : nullptr;
  const bool wasBeingBuilt = isBeingBuilt();
  if (wasBeingBuilt) {
    faction->deApplyStaticCosts(type, ct);
  } else {
    faction->deApplyStaticConsumption(type, ct);
  }
  // The orders go while the old skill is still set. undoCommand() looks at that skill to decide
  // whether a build order is refunded, and refunds none once it is scDie. It may also put map
  // cells back for a running morph, so the cells are cleared only afterwards.
  clearCommands();
  map->clearUnitCells(this, pos, true);
  if (!wasBeingBuilt) faction->removeStore(type);
  setCurrSkill(scDie);
  notifyObservers(UnitObserver::eKill);
  if (World *world = runningWorld(); world != nullptr && world->getUnitUpdater() != nullptr) {
    world->getUnitUpdater()->removeUnitPrecache(this);
  }
}

// Takes a dead unit out of the game for good; update() sets toBeUndertaken once it is due. An
// error is logged here and passed on to the caller.
void Unit::undertake() {
  try {
    KORVANE_TRACE(SystemFlags::debugSystem, " about to undertake unit id = %d [%s] [%s]\n", id,
                  getFullName(false).c_str(), toString().c_str());
    // Withdrawing this unit's boosts from the units it boosts arrives with the boosts, which are
    // the only writers of the list; until then it is empty.
    attackBoostOriginator.currentAttackBoostUnits.clear();
    if (World *world = runningWorld(); world != nullptr && world->getUnitUpdater() != nullptr) {
      world->getUnitUpdater()->removeUnitPrecache(this);
    }
    faction->deleteLivingUnits(this);
    // Kept as the last step, so no member of the unit is used after the faction has removed it.
    faction->removeUnit(this);
  } catch (const korvane_runtime_error &e) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_SHORT_FORMAT "\nerror [%s]\n", KORVANE_LOCATION_ARGS,
                             e.what());
    throw;
  }
}

// Position, target and facing

bool Unit::isInsideMap(const Vec2i &cell) const {
  return map != nullptr && map->isInside(cell) && map->isInsideSurface(Map::toSurfaceCoords(cell));
}

void Unit::throwInvalidPathPosition(const char *tag, const Vec2i &cell) {
  throw korvane_runtime_error(std::string(tag) + " Invalid path position = " + cell.toString());
}

// Moves the unit to a new cell at once in terms of state; the drawn walk from lastPos to pos
// follows with the progress of the move skill. The map's own record of occupied cells is not
// changed here. A cell outside the map throws before anything is modified.
void Unit::setPos(const Vec2i &newPos, bool clearPathFinder) {
  if (!isInsideMap(newPos)) throwInvalidPathPosition("#3", newPos);
  {
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    if (clearPathFinder && path != nullptr) path->clear();
    // Has to come before pos changes. getVectorFlat() draws between the two, getDiagonalFactor()
    // tells a diagonal step by them, and updateTerrainTilt() takes a difference as a sign that the
    // unit has moved.
    lastPos = pos;
    pos = map->getClampedPos(newPos);
    // The meeting point falls back to the cell diagonally before the new position. For a unit at
    // (0, 0) that would be (-1, -1), hence the clamp.
    meetingPos = map->getClampedPos(newPos - Vec2i(1, 1));
  }
  // These calls stand outside the locked block because both take the same mutex themselves, the
  // first through getCenteredPos().
  exploreCells();
  refreshSightCache();
  logSynchData(__FILE__, __LINE__);
}

// Aims at a cell. The unit reference is cleared, as updateTarget() would otherwise overwrite the
// cell with the old target's position in the next update.
void Unit::setTargetPos(const Vec2i &newTargetPos) {
  if (!isInsideMap(newTargetPos)) throwInvalidPathPosition("#4", newTargetPos);
  targetRotation = headingTo(pos, newTargetPos);
  targetRef = UnitReference();
  targetPos = map->getClampedPos(newTargetPos);
  logSynchData(__FILE__, __LINE__);
}

void Unit::setTargetVec(const Vec3f &value) {
  targetVec = value;
  logSynchData(__FILE__, __LINE__);
}

void Unit::setTarget(const Unit *unit) {
  if (unit == nullptr) KORVANE_UNIT_THROW("unit == NULL");
  setTargetPos(unit->getCellPos());
  targetField = unit->getCurrField();
  targetVec = unit->getCurrVector();
  // Set last, because setTargetPos() above clears the reference. From now on updateTarget()
  // follows the unit.
  targetRef = UnitReference(unit);
}

// The clamp brings the cell onto the map; the check after it still throws for a cell that the
// surface grid does not hold.
void Unit::setMeetingPos(const Vec2i &value) {
  meetingPos = map->getClampedPos(value);
  if (!isInsideMap(meetingPos)) throwInvalidPathPosition("#8", meetingPos);
  logSynchData(__FILE__, __LINE__);
}

// All three rotations are set together, so the unit faces the new way at once instead of turning
// over the next cycle. Facing 3 gives 270 degrees.
void Unit::setModelFacing(int value) {
  modelFacing = value;
  lastRotation = targetRotation = rotation = static_cast<float>(value) * degreesPerFacing;
}

void Unit::setCurrField(int value) {
  const int oldField = currField;
  currField = value;
  if (currField != oldField) raiseScriptEvent(uekFieldChanged);
}

Vec2i Unit::getPos() const {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return pos;
}

// The centre as a whole cell: a size of 3 adds 1 and a size of 4 adds 2, so for an even size it is
// the cell just past the middle. getFloatCenteredPos() gives the exact point.
Vec2i Unit::getCenteredPos() const {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const int half = type->getSize() / 2;
  return pos + Vec2i(half, half);
}

// Whole coordinates mark the middle of a cell, which is why half a cell is taken off. At (5, 5) a
// unit of size 1 has its centre at (5, 5) and one of size 2 at (5.5, 5.5).
Vec2f Unit::getFloatCenteredPos() const {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const float half = static_cast<float>(type->getSize()) * 0.5f;
  return Vec2f(static_cast<float>(pos.x) - 0.5f + half, static_cast<float>(pos.y) - 0.5f + half);
}

// Gives a cell that the unit really covers, for others to aim at. With a cell map this is the used
// cell nearest to the centre, so a building with an open yard is not targeted at an empty cell.
Vec2i Unit::getCellPos() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  // A cell map without a used cell leads to pos either way: here when the type does not allow it,
  // otherwise because the search below finds nothing.
  if (!type->hasCellMap() || (type->hasEmptyCellMap() && !type->getAllowEmptyCellMap())) {
    return pos;
  }
  const Vec2i centre = getCenteredPos();
  Vec2i best = pos;
  float bestDistance = -1.0f;
  const int size = type->getSize();
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      if (!type->getCellMapCell(x, y, modelFacing)) continue;
      const Vec2i candidate = pos + Vec2i(x, y);
      const int dx = candidate.x - centre.x;
      const int dy = candidate.y - centre.y;
      const float distance = DetMath::sqrt(static_cast<float>(dx * dx + dy * dy));
      // Only a smaller distance replaces the best, so the first of several equal cells wins,
      // scanning x and then y. For a size of 3 with just the middle open, that is pos + (0, 1) at
      // distance 1.
      if (bestDistance < 0.0f || distance < bestDistance) {
        bestDistance = distance;
        best = candidate;
      }
    }
  }
  return best;
}

// Unlike getCellPos() this takes the first used cell in the scan, whatever its distance to the
// centre. The facing matters, since it turns the cell map.
Vec2i Unit::getFootprintAnchorCell() const {
  if (type == nullptr || !type->hasCellMap()) return pos;
  const int size = type->getSize();
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      if (type->getCellMapCell(x, y, modelFacing)) return pos + Vec2i(x, y);
    }
  }
  return pos;
}

// The height at which the unit is drawn over a cell: the ground for land units, otherwise 5 above
// it. Over a unit or object taller than 5 it becomes the ground plus that height, at most 15. Over
// ground at 2, a building of 8 gives 2 + 5 + 8 - 5 = 10 and one of 30 gives 17. A tall unit counts
// before an object on the same cell.
float Unit::drawingHeight(const Vec2i &cell) const {
  if (!isInsideMap(cell)) throwInvalidPathPosition("#7", cell);
  const float h = truncate6(map->getCell(cell)->getHeight());
  if (currField == fLand) return h;
  const float air = truncate6(h + airFlightHeight);
  float clearance = 0.0f;
  const Unit *below = map->getCell(cell)->getUnit(fLand);
  const Object *object = map->getSurfaceCell(Map::toSurfaceCoords(cell))->getObject();
  if (below != nullptr && below->getType() != nullptr &&
      static_cast<float>(below->getType()->getHeight()) > airFlightHeight) {
    clearance = std::min(static_cast<float>(below->getType()->getHeight()), airMaxClearance);
  } else if (object != nullptr && object->getType() != nullptr &&
             static_cast<float>(object->getType()->getHeight()) > airFlightHeight) {
    clearance = std::min(static_cast<float>(object->getType()->getHeight()), airMaxClearance);
  } else {
    return air;
  }
  return truncate6(air + clearance - airFlightHeight);
}

// Works out the drawing position between two cells. During a move it lies at the share of the way
// that the progress gives, otherwise at the second cell. Half-way from (3, 4) to (4, 4) gives x
// 3.5 and z 4. The map's y becomes the world's z, while the world's y is the height.
Vec3f Unit::getVectorFlat(const Vec2i &from, const Vec2i &to) const {
  const float hFrom = drawingHeight(from);
  const float hTo = drawingHeight(to);
  float x;
  float y;
  float z;
  if (currSkill != nullptr && currSkill->getClass() == scMove) {
    const float p = getProgressAsFloat();
    x = truncate6(p * static_cast<float>(to.x - from.x) + static_cast<float>(from.x));
    z = truncate6(getProgressAsFloat() * static_cast<float>(to.y - from.y) +
                  static_cast<float>(from.y));
    y = truncate6(hFrom + (hTo - hFrom) * getProgressAsFloat());
  } else {
    x = static_cast<float>(to.x);
    z = static_cast<float>(to.y);
    y = hTo;
  }
  // Moves the point from the corner cell to the middle of the unit: 0 for a size of 1, 0.5 for 2
  // and 1 for 3.
  const float centring = truncate6(static_cast<float>(type->getSize()) * 0.5f - 0.5f);
  return Vec3f(x + centring, y, z + centring);
}

Vec3f Unit::getCurrVectorFlat() const {
  return getVectorFlat(lastPos, pos);
}

// The middle of the body, half the type's height above getCurrVectorFlat(). Effects are placed
// here, and a unit that aims at this one uses it as its target point.
Vec3f Unit::getCurrVector() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const float lift = truncate6(static_cast<float>(static_cast<double>(type->getHeight()) * 0.5));
  Vec3f v = getCurrVectorFlat();
  v.y += lift;
  return v;
}

// Tilts the unit with the slope of the ground. New target angles are taken only while pos and
// lastPos differ, but the angles in use go on following the last targets in each call.
void Unit::updateTerrainTilt() {
  if (pos != lastPos) {
    const Vec3f &n = map->getSurfaceCell(Map::toSurfaceCoords(pos))->getNormal();
    const float tz = DetMath::atan2(std::fabs(n.x), std::fabs(n.y)) * degreesPerTurn / twoPi;
    const float tx = DetMath::atan2(std::fabs(n.z), std::fabs(n.y)) * degreesPerTurn / twoPi;
    // The angles above come from absolute values and so lie between 0 and 90; the signs of the
    // normal choose the side. With an upright normal, a lean towards -x gives +tz, and a lean
    // towards -z gives -tx.
    targetRotationZ = ((n.x < 0.0f) != (n.y < 0.0f)) ? tz : -tz;
    targetRotationX = ((n.z < 0.0f) != (n.y < 0.0f)) ? -tx : tx;
  }
  // Moves by one degree and lands exactly on the target once it is less than a degree away:
  // towards 2.5 the angle goes 0, 1, 2, 2.5. Without the last case it would swing around the
  // target.
  auto follow = [](float current, float target) {
    if (std::fabs(target - current) < tiltStepDegrees) return target;
    return current < target ? current + tiltStepDegrees : current - tiltStepDegrees;
  };
  rotationZ = follow(rotationZ, targetRotationZ);
  rotationX = follow(rotationX, targetRotationX);
}

std::string Unit::getUniquePickName() const {
  return std::to_string(id) + " - " + (type != nullptr ? type->getName(false) : std::string()) +
         " : " + pos.toString();
}

// Health, energy, level and kinds

float Unit::getHpRatio() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const int maxHp = type->getTotalMaxHp(&totalUpgrade);
  if (maxHp == 0) return 0.0f;
  return std::clamp(static_cast<float>(hp) / static_cast<float>(maxHp), 0.0f, 1.0f);
}

float Unit::getEpRatio() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const int maxEp = type->getTotalMaxEp(&totalUpgrade);
  if (maxEp == 0) return 0.0f;
  return std::clamp(static_cast<float>(ep) / static_cast<float>(maxEp), 0.0f, 1.0f);
}

bool Unit::isDamaged() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  return alive && hp < type->getTotalMaxHp(&totalUpgrade);
}

// Pays the energy for the current skill. The result is true when the energy does not suffice, and
// nothing is taken then: 30 energy against a cost of 40 returns true, while a cost of 10 leaves 20
// and returns false. The cap at the end matters for a negative cost, which adds energy.
bool Unit::computeEp() {
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  if (ep - currSkill->getEpCost() < 0) return true;
  const int oldEp = ep;
  ep -= currSkill->getEpCost();
  if (ep != oldEp) raiseScriptEvent(uekEpChanged);
  if (type == nullptr) KORVANE_UNIT_THROW("getType() == NULL");
  const int maxEp = type->getTotalMaxEp(&totalUpgrade);
  if (ep > maxEp) {
    const int paidEp = ep;
    ep = maxEp;
    if (ep != paidEp) raiseScriptEvent(uekEpChanged);
  }
  return false;
}

// A unit without a level gets the first one of its type. Null means that there is nothing further:
// the last level is reached, the type has no levels, or the current level is not one of this
// type's.
const Level *Unit::getNextLevel() const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  if (level == nullptr) return type->getLevelCount() > 0 ? type->getLevel(0) : nullptr;
  for (int i = 0; i + 1 < type->getLevelCount(); ++i) {
    if (type->getLevel(i) == level) return type->getLevel(i + 1);
  }
  return nullptr;
}

std::string Unit::getFullName(bool translatedValue) const {
  if (type == nullptr) throw korvane_runtime_error("type == NULL in Unit::getFullName()!");
  std::string text;
  if (level != nullptr) text = level->getName(translatedValue) + " ";
  return text + type->getName(translatedValue);
}

bool Unit::isAlly(const Unit *unit) const {
  if (unit == nullptr) KORVANE_UNIT_THROW("unit == NULL");
  return faction->isAlly(unit->getFaction());
}

bool Unit::isBeingBuilt() const {
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  return currSkill->getClass() == scBeBuilt;
}

bool Unit::isOperative() const {
  return alive && !isBeingBuilt();
}

// Tells update() whether the animation shows how far the work has come instead of running at its
// own speed. The casts rely on the skill class matching the object's real type, so a new class
// needs its own case here.
bool Unit::isAnimProgressBound() const {
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  switch (currSkill->getClass()) {
    case scBeBuilt:
      return static_cast<const BeBuiltSkillType *>(currSkill)->getAnimProgressBound();
    case scProduce:
    case scUpgrade:
    case scMorph:
      return static_cast<const ProductionSkillType *>(currSkill)->getAnimProgressBound();
    default:
      return false;
  }
}

bool Unit::isInteresting(InterestingUnitType iut) const {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  switch (iut) {
    case iutIdleHarvester:
      // Idle means that the front order is a stop order. A harvester with an empty queue is not
      // reported.
      if (type->getFirstCommandTypeOfClass(ccHarvest) == nullptr || commands.empty()) {
        return false;
      }
      return commands.front()->getCommandType() != nullptr &&
             commands.front()->getCommandType()->getClass() == ccStop;
    case iutBuiltBuilding:
      return type->hasSkillClass(scBeBuilt) && isBuilt();
    case iutProducer:
      return type->hasSkillClass(scProduce);
    case iutDamaged:
      return isDamaged();
    case iutStore:
      return type->getStoredResourceCount() > 0;
  }
  return false;
}

bool Unit::hasMeetingPoint() const {
  return type != nullptr && type->getMeetingPoint();
}

void Unit::applyUpgrade(const UpgradeType *upgradeType) {
  if (upgradeType == nullptr) KORVANE_UNIT_THROW("upgradeType == NULL");
  if (!upgradeType->isAffected(type)) return;
  totalUpgrade.sum(upgradeType, this);
  const int oldHp = hp;
  // The hit points rise by the same amount as the maximum, so the damage taken stays the same: 60
  // of 100 with an upgrade of 20 becomes 80 of 120.
  hp += upgradeType->getMaxHp();
  // A live unit keeps at least 1 hp: at 0 it could never die, as decHp ignores a unit at 0.
  if (hp <= 0) hp = alive ? 1 : 0;
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
}

// A kill within the unit's own team counts in the total only; levels depend on enemyKills alone.
void Unit::incKills(int victimTeam) {
  ++kills;
  if (victimTeam != getTeam()) ++enemyKills;
  checkLevelUp();
}

// Rises by at most one level in a call, even if the kills would do for several. The old bonus has
// to be read before incLevel(), because the hit points grow by the difference: a bonus going from
// 0 to 50 turns 70 hit points into 120.
void Unit::checkLevelUp() {
  const Level *next = getNextLevel();
  if (next == nullptr || enemyKills < next->getKills()) return;
  const int maxHpBefore = totalUpgrade.getMaxHp();
  level = next;
  totalUpgrade.incLevel(type);
  raiseScriptEvent(uekLevelChanged);
  const int oldHp = hp;
  hp += totalUpgrade.getMaxHp() - maxHpBefore;
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
}

// Progress

int64_t Unit::getDiagonalFactor() const {
  // A step from (3, 3) to (4, 4) changes both coordinates and sums to 2, a straight step to (4, 3)
  // sums to 1. Outside a move the flat factor applies, since pos and lastPos then say nothing
  // about the current skill.
  if (currSkill != nullptr && currSkill->getClass() == scMove &&
      std::abs(pos.x - lastPos.x) + std::abs(pos.y - lastPos.y) == 2) {
    return diagonalStepFactor;
  }
  return flatStepFactor;
}

// Changes the speed of a move with the slope between the unit's cell and its target cell: downhill
// gives a larger factor, uphill a smaller one. Outside a move the multiplier comes back unchanged.
int64_t Unit::getHeightFactor(float heightMultiplier) const {
  if (currSkill == nullptr || currSkill->getClass() != scMove) {
    return static_cast<int64_t>(heightMultiplier);
  }
  const Cell *unitCell = map->getCell(pos);
  if (unitCell == nullptr) throw korvane_runtime_error("unitCell == NULL");
  const Cell *targetCell = map->getCell(targetPos);
  if (targetCell == nullptr) throw korvane_runtime_error("targetCell == NULL");
  const float from = unitCell->getHeight();
  const float to = targetCell->getHeight();
  // Keeps the last result for the same heights and multiplier. The inputs are compared by their
  // bits, so 0.0 and -0.0 count as different and a value that is not a number still matches
  // itself.
  HeightFactorCache &cache = heightFactorCache;
  if (cache.valid && std::bit_cast<uint32_t>(cache.from) == std::bit_cast<uint32_t>(from) &&
      std::bit_cast<uint32_t>(cache.to) == std::bit_cast<uint32_t>(to) &&
      std::bit_cast<uint32_t>(cache.multiplier) == std::bit_cast<uint32_t>(heightMultiplier)) {
    return cache.factor;
  }
  const float a = truncate6(from) * heightMultiplier;
  const float b = truncate6(to) * heightMultiplier;
  // Both products are cut to two decimals before the subtraction, and the difference then loses
  // its fraction. With a multiplier of 100, going from height 12 to 2 gives 1200 - 200 = 1000 and
  // a factor of 100 + 1000 / 500 = 102; the way back gives 98. The clamp would hold the result
  // between about 20 and 500.
  const int64_t difference =
      static_cast<int64_t>(Shared::Util::truncateToDecimals(a, heightFactorDecimals) -
                           Shared::Util::truncateToDecimals(b, heightFactorDecimals));
  const double multiplier = static_cast<double>(heightMultiplier);
  const float factor = static_cast<float>(std::clamp(
      multiplier + static_cast<double>(difference) / (multiplier * heightFactorSpan),
      multiplier * static_cast<double>(heightFactorFloor), multiplier * heightFactorSpan));
  cache = {true, from, to, heightMultiplier, static_cast<int64_t>(factor)};
  return cache.factor;
}

// Adds one update's step to a progress value, using nothing but its arguments. Speeds are
// hundredths of a cycle per second, so the divisor contains the updates per second times 100. The
// division drops the fraction; a slow skill would then stand still for ever, so a step of 0
// becomes 1 as long as the speed and both factors are positive.
int64_t Unit::computeProgressStep(int64_t progress, int64_t updateFps, int64_t speed,
                                  int64_t diagonalFactor, int64_t heightFactor) {
  const int64_t denominator = static_cast<int64_t>(static_cast<double>(updateFps * speedPerCycle) *
                                                   static_cast<double>(progressPerCycle));
  int64_t step = speed * diagonalFactor * heightFactor / denominator;
  if (step == 0 && speed > 0 && diagonalFactor > 0 && heightFactor > 0) step = 1;
  return progress + step;
}

// Works out the value that the next update() will reach, without storing it. The choice of speed
// and the two factors have to stay the same as in update(), or needToUpdate() would answer for a
// different step. A dying unit's progress is returned as it is, and a progress already past a full
// cycle throws.
int64_t Unit::getUpdateProgress() {
  if (progress > progressPerCycle) {
    KORVANE_THROW(" ERROR: progress > %f, progress = [%lld]\n",
                  static_cast<double>(progressPerCycle), static_cast<long long>(progress));
  }
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  if (currSkill->getClass() == scDie) return progress;
  Game *game = runningGame();
  if (game == nullptr) throw korvane_runtime_error("game == NULL");
  if (game->getWorld() == nullptr) throw korvane_runtime_error("game->getWorld() == NULL");
  const int64_t speed =
      changedActiveCommand ? changedActiveCommandSpeed : currSkill->getTotalSpeed(&totalUpgrade);
  return computeProgressStep(progress, GameConstants::updateFps, speed, getDiagonalFactor(),
                             getHeightFactor(static_cast<float>(flatStepFactor)));
}

// True when the coming update() will complete the cycle. A dying unit is never reported, as its
// progress rests at the end of the cycle.
bool Unit::needToUpdate() {
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  if (currSkill->getClass() == scDie) return false;
  const int32_t low = static_cast<int32_t>(getUpdateProgress());
  return static_cast<float>(low) >= static_cast<float>(progressPerCycle);
}

float Unit::getProgressAsFloat() const {
  return truncate6(static_cast<float>(progress) / static_cast<float>(progressPerCycle));
}

// The share of the front order's product that is done: progress2 of 30 with a production time of
// 120 gives 25. A result of -1 means that nothing is being produced, which differs from 0 for a
// product just begun or one that takes no time.
int Unit::getProductionPercent() const {
  if (commands.empty()) return -1;
  const CommandType *ct = commands.front()->getCommandType();
  const ProducibleType *produced = ct != nullptr ? ct->getProduced() : nullptr;
  if (produced == nullptr) return -1;
  if (produced->getProductionTime() == 0) return 0;
  return std::clamp(progress2 * 100 / produced->getProductionTime(), 0, 100);
}

// The same share as a fraction, 0.25 for 30 of 120. When there is no product, the -1 gives
// update() a negative animation target, and the animation then stays where it is.
float Unit::getProgressRatio() const {
  if (commands.empty()) return -1.0f;
  const CommandType *ct = commands.front()->getCommandType();
  const ProducibleType *produced = ct != nullptr ? ct->getProduced() : nullptr;
  if (produced == nullptr) return -1.0f;
  if (produced->getProductionTime() == 0) return 0.0f;
  return std::clamp(
      static_cast<float>(progress2) / static_cast<float>(produced->getProductionTime()), 0.0f,
      1.0f);
}

void Unit::computeTotalUpgrade() {
  faction->getUpgradeManager()->computeTotalUpgrade(this, &totalUpgrade);
}

// Commands

Command *Unit::getCurrentCommand() const {
  return commands.empty() ? nullptr : commands.front();
}

Command *Unit::getCurrentCommandLocked() const {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return getCurrentCommand();
}

bool Unit::hasAnyCommand(bool validateCommandType) const {
  // With validation a queue that holds nothing but stop orders, or commands without a type, counts
  // as empty.
  if (!validateCommandType) return !commands.empty();
  return std::any_of(commands.begin(), commands.end(), [](const Command *command) {
    return command->getCommandType() != nullptr && command->getCommandType()->getClass() != ccStop;
  });
}

// The previous front command is neither undone nor deleted here, so the caller has to see to it.
// With an empty queue the command simply becomes the first.
void Unit::replaceCurrCommand(Command *command) {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (commands.empty()) {
    commands.push_back(command);
  } else {
    commands.front() = command;
  }
  currentUnitTitle.clear();
}

void Unit::addCommandToQueue(Command *command) {
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  commands.push_back(command);
  if (commands.size() == 1) currentUnitTitle.clear();
}

// Works from the back of the queue, so the running order is undone last. From the front, each
// waiting order would become the current one in turn, and undoCommand() would take a queued morph
// for the one in progress. The lock covers only the removal, not the undoing.
void Unit::clearCommands() {
  currentUnitTitle.clear();
  if (path != nullptr) path->clear();
  while (!commands.empty()) {
    undoCommand(commands.back());
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    delete commands.back();
    commands.pop_back();
  }
  changedActiveCommand = false;
}

namespace {

bool isAttackClass(CommandClass commandClass) {
  return commandClass == ccAttack || commandClass == ccAttackStopped;
}

// Whether replacing an order of class front with one of class next switches the unit between
// attacking and not.
bool switchesAttacking(CommandClass front, CommandClass next) {
  // Two different attack classes count as a switch as well, since only equal classes are ruled out
  // first.
  if (front == next) return false;
  return isAttackClass(front) || isAttackClass(next);
}

// " - " + the translated "Reqs" + " : " + the list.
std::string failureText(const std::string &list) {
  return " - " + Lang::getInstance().get("Reqs") + " : " + list;
}

}  // namespace

// Takes over the command: on success it goes into the queue, on a refusal it is deleted, so the
// caller may not use the pointer after any result but crSuccess. In between, older orders make
// way, then the command is checked and charged.
CommandResultText Unit::giveCommand(Command *command, bool tryQueue) {
  if (SystemFlags::isEnabled(SystemFlags::debugUnitCommands)) {
    SystemFlags::handleDebug(SystemFlags::debugUnitCommands,
                             "\n======================\nUnit Command tryQueue = %d\nUnit "
                             "Info:\n%s\nCommand Info:\n%s\n",
                             tryQueue, toString().c_str(),
                             command != nullptr ? command->toString().c_str() : "");
  }
  CommandResultText result;
  changedActiveCommand = false;
  if (command == nullptr) KORVANE_UNIT_THROW("command == NULL");
  const CommandType *ct = requireCommandType(command);
  const int priority = command->getPriority();
  const QueuePolicy policy = ct->getQueuePolicy();
  // A qNever order always replaces the queue and a qAlways order never does; for the other
  // policies tryQueue decides.
  const bool replace = policy == qNever || (policy != qAlways && !tryQueue);
  if (replace) {
    KORVANE_TRACE(SystemFlags::debugUnitCommands,
                  " Clear commands because current is NOT queable.\n");
    // The flag needs the old front command, so it is worked out before the queue is cleared. It
    // can be stored only afterwards, because clearCommands() resets it. Once set, it makes
    // update() use changedActiveCommandSpeed until the cycle ends.
    const Command *front = getCurrentCommand();
    const bool flag = front != nullptr &&
                      switchesAttacking(requireCommandType(front)->getClass(), ct->getClass());
    clearCommands();
    changedActiveCommand = flag;
  } else {
    KORVANE_TRACE(SystemFlags::debugUnitCommands, " Command is Queable\n");
    // Waiting orders of lower priority are dropped: a new order of priority 2 removes the 1 from a
    // queue of 3, 1, 2. Only a qAlways order given with tryQueue leaves them all in place.
    if (!(policy == qAlways && tryQueue)) {
      for (auto it = commands.begin(); it != commands.end();) {
        if ((*it)->getPriority() >= priority) {
          ++it;
          continue;
        }
        KORVANE_TRACE(SystemFlags::debugUnitCommands, " Deleting lower priority command [%s]\n",
                      (*it)->toString().c_str());
        Command *lower = *it;
        // The command is undone and freed while its entry is still in the queue, as undoCommand()
        // compares it with the front. The erase below then removes the leftover pointer.
        deleteQueuedCommand(lower);
        ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
        it = commands.erase(it);
      }
    }
    if (!commands.empty()) {
      // An order that allows nothing after it, qNever or qLastOnly, is cancelled when it is the
      // last one, and its costs go back before the new order is checked.
      const QueuePolicy lastPolicy = requireCommandType(commands.back())->getQueuePolicy();
      if (lastPolicy == qNever || lastPolicy == qLastOnly) {
        KORVANE_TRACE(SystemFlags::debugUnitCommands,
                      " Cancel command because last one is NOT queable [%s]\n",
                      commands.back()->toString().c_str());
        cancelCommand();
      }
    }
  }
  // Checked only after the old orders have been undone, so that the resources they return can pay
  // for this one. It also means that a refused order does not bring back what was cleared above.
  result = checkCommand(command);
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " checkCommand returned: [%d]\n", result.result);
  if (result.result == crSuccess) {
    // The order is charged before it is queued; undoCommand() relies on queued orders having been
    // paid for.
    applyCommand(command);
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    commands.push_back(command);
  } else {
    delete command;
    changedActiveCommand = false;
  }
  return result;
}

// Tests an order without changing anything. The first stage asks whether the unit is operative,
// knows the command type, has its requirements met and does not target itself. The one way past it
// is a repair order on itself, for a type that can repair its own kind. A plain {} refuses without
// a reason, while missing requirements or resources come back with a text.
CommandResultText Unit::checkCommand(const Command *command) const {
  if (command == nullptr) KORVANE_UNIT_THROW("command == NULL");
  const CommandType *ct = command->getCommandType();
  const Unit *target = command->getUnit();
  // A null command type is refused below by hasCommandType before it is reported.
  const bool firstStage =
      (isOperative() && target != this && ct != nullptr && type->hasCommandType(ct) &&
       (ignoreCheckCommand || faction->reqsOk(ct))) ||
      (target == this && ct != nullptr && ct->getClass() == ccRepair &&
       type->getFirstRepairCommand(type) != nullptr);
  if (!firstStage) {
    KORVANE_TRACE(SystemFlags::debugLUA,
                  " isOperative() = %d, command->getUnit() = %p, "
                  "getType()->hasCommandType(command->getCommandType()) = %d, "
                  "this->getFaction()->reqsOk(command->getCommandType()) = %d\n",
                  isOperative(), static_cast<const void *>(target),
                  ct != nullptr && type->hasCommandType(ct), ct != nullptr && faction->reqsOk(ct));
    return {};
  }
  const Vec2i &cell = command->getPos();
  if (map == nullptr || !map->isInside(cell)) return {};
  if (ct == nullptr) KORVANE_UNIT_THROW("command->getCommandType() == NULL");
  const ProducibleType *produced = ct->getProduced();
  // ignoreCheckCommand waives the requirements and costs of the product here, but the checks for a
  // building below apply in any case.
  if (produced != nullptr && !ignoreCheckCommand) {
    if (!faction->reqsOk(produced)) {
      return {crFailReqs, failureText(produced->getUnitAndUpgradeReqDesc(false))};
    }
    if (!faction->checkCosts(produced, ct)) {
      return {crFailRes, failureText(produced->getResourceReqDesc(false))};
    }
  }
  // What a build order puts up is named by the command itself, so the test of getProduced() above
  // does not cover it.
  if (ct->getClass() == ccBuild) {
    const UnitType *builtUnit = command->getUnitType();
    if (builtUnit == nullptr) KORVANE_UNIT_THROW("builtUnit == NULL");
    if (!faction->reqsOk(builtUnit)) {
      return {crFailReqs, failureText(builtUnit->getUnitAndUpgradeReqDesc(false))};
    }
    if (!faction->checkCosts(builtUnit, nullptr)) {
      return {crFailRes, failureText(builtUnit->getResourceReqDesc(false))};
    }
  }
  if (ct->getClass() == ccUpgrade) {
    const auto *uct = static_cast<const UpgradeCommandType *>(ct);
    // The faction pays for an upgrade only once, so one already running or finished is refused.
    if (faction->getUpgradeManager()->isUpgradingOrUpgraded(uct->getProducedUpgrade())) return {};
  }
  return {crSuccess, ""};
}

// Takes the price of an order and, for an upgrade, registers it as started. undoCommand() is the
// counterpart: whatever is charged or registered here has to be reversed there too.
void Unit::applyCommand(const Command *command) {
  if (command == nullptr) KORVANE_UNIT_THROW("command == NULL");
  const CommandType *ct = command->getCommandType();
  if (ct == nullptr) KORVANE_UNIT_THROW("command->getCommandType() == NULL");
  if (const ProducibleType *produced = ct->getProduced(); produced != nullptr) {
    faction->applyCosts(produced, ct);
  }
  if (ct->getClass() == ccBuild) {
    faction->applyCosts(command->getUnitType(), ct);
    return;
  }
  if (ct->getClass() == ccUpgrade) {
    faction->startUpgrade(static_cast<const UpgradeCommandType *>(ct)->getProducedUpgrade());
  }
}

// Returns what applyCommand() took. The command is neither removed from the queue nor deleted,
// which is left to the caller, and it has to be called while the old skill is still set.
void Unit::undoCommand(const Command *command) {
  if (command == nullptr) KORVANE_UNIT_THROW("command == NULL");
  const CommandType *ct = command->getCommandType();
  if (ct == nullptr) KORVANE_UNIT_THROW("command->getCommandType() == NULL");
  // Only a morph in progress redoes the unit's cells on the map: the order is at the front and the
  // skill is scMorph. A morph that waits in the queue leaves them alone.
  if (command == getCurrentCommand() && ct->getClass() == ccMorph && currSkill != nullptr &&
      currSkill->getClass() == scMorph) {
    map->clearUnitCells(this, pos, false);
    map->putUnitCells(this, pos, true);
  }
  if (const ProducibleType *produced = ct->getProduced(); produced != nullptr) {
    faction->deApplyCosts(produced, ct);
  }
  // A build order that a linked follower made for itself was never charged.
  if (ct->getClass() == ccBuild && command->getStateType() != cst_linkedUnit &&
      currSkill != nullptr && currSkill->getClass() != scBuild && currSkill->getClass() != scDie) {
    // The price comes back only while the unit is neither building nor dying; in scBuild or scDie
    // it stays spent.
    faction->deApplyCosts(command->getUnitType(), ct);
  }
  if (ct->getClass() == ccUpgrade) {
    const auto *uct = dynamic_cast<const UpgradeCommandType *>(ct);
    if (uct == nullptr) KORVANE_UNIT_THROW("uct == NULL");
    faction->cancelUpgrade(uct->getProducedUpgrade());
  }
  retryCurrCommandCount = 0;
  currentUnitTitle.clear();
}

// Removes the front order as done, without undoCommand(), so its price is kept. An empty queue
// gives crInvalid.
CommandResult Unit::finishCommand() {
  changedActiveCommand = false;
  retryCurrCommandCount = 0;
  currentUnitTitle.clear();
  if (commands.empty()) {
    KORVANE_TRACE(SystemFlags::debugLUA, "\n");
    return crInvalid;
  }
  {
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    delete commands.front();
    commands.pop_front();
  }
  if (path != nullptr) path->clear();
  // Orders that come next are skipped when their target unit is no longer among the living, so the
  // unit does not start on one aimed at a dead unit. The first order without a target, or with a
  // living one, ends the loop.
  while (!commands.empty()) {
    const Unit *target = commands.front()->getUnit();
    if (target == nullptr || faction->isUnitInLivingUnits(target)) break;
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    delete commands.front();
    commands.pop_front();
  }
  return crSuccess;
}

// Cancels the newest order, not the running one; the two are the same only when the queue holds a
// single order. Its costs go back, and the path is cleared in either case.
CommandResult Unit::cancelCommand() {
  changedActiveCommand = false;
  retryCurrCommandCount = 0;
  currentUnitTitle.clear();
  if (commands.empty()) {
    KORVANE_TRACE(SystemFlags::debugLUA, "\n");
    return crInvalid;
  }
  undoCommand(commands.back());
  {
    ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    delete commands.back();
    commands.pop_back();
  }
  if (path != nullptr) path->clear();
  return crSuccess;
}

// Frees the command but leaves its entry in the queue. The caller has to erase that entry straight
// away, as giveCommand() does.
void Unit::deleteQueuedCommand(Command *command) {
  if (command == getCurrentCommand()) {
    currentUnitTitle.clear();
    if (path != nullptr) path->clear();
  }
  undoCommand(command);
  delete command;
}

// Picks the order that suits a place or a unit. On a cell, harvesting comes first, then repairing
// a unit of the same faction that stands there. An ally in need is repaired, and an enemy is
// attacked with a command for its field. Whatever fits nothing becomes a move, which is null for a
// type that cannot move.
const CommandType *Unit::computeCommandType(const Vec2i &cell, const Unit *targetUnit) const {
  if (!isInsideMap(cell)) throwInvalidPathPosition("#6", cell);
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const CommandType *move = type->getFirstCommandTypeOfClass(ccMove);
  if (targetUnit == nullptr) {
    const SurfaceCell *sc = map->getSurfaceCell(Map::toSurfaceCoords(cell));
    if (const Resource *resource = sc->getResource(); resource != nullptr) {
      if (const CommandType *harvest = type->getFirstHarvestCommand(resource->getType(), faction);
          harvest != nullptr) {
        return harvest;
      }
    }
    const Unit *standing = map->getCell(cell)->getUnit(currField);
    if (standing != nullptr && standing->getFaction() == faction &&
        (standing->isBeingBuilt() || standing->isDamaged())) {
      if (const CommandType *repair = type->getFirstRepairCommand(standing->getType());
          repair != nullptr) {
        return repair;
      }
    }
    return move;
  }
  if (isAlly(targetUnit)) {
    if (targetUnit->isBeingBuilt() || targetUnit->isDamaged()) {
      if (const CommandType *repair = type->getFirstRepairCommand(targetUnit->getType());
          repair != nullptr) {
        return repair;
      }
    }
    // A load can be brought only to a unit of the same faction, not to another ally, and only if
    // that unit stores the kind of resource carried.
    if (targetUnit->getFaction() == faction && targetUnit->isOperative() && loadType != nullptr &&
        loadCount > 0 && targetUnit->getType()->getStoredAmount(loadType) > 0) {
      return type->getFirstHarvestEmergencyReturnCommand();
    }
    return move;
  }
  const CommandType *attack =
      type->getFirstAttackCommand(static_cast<Field>(targetUnit->getCurrField()));
  return attack != nullptr ? attack : move;
}

// Counts what the queue will still bring. Produce and morph orders name their unit through the
// command type, build orders through the command.
int Unit::getCountOfProducedUnits(const UnitType *unitType) const {
  int count = 0;
  for (const Command *command : commands) {
    const CommandType *ct = command->getCommandType();
    if (ct == nullptr) continue;
    if ((ct->getClass() == ccProduce || ct->getClass() == ccMorph) &&
        ct->getProduced() == unitType) {
      ++count;
    } else if (ct->getClass() == ccBuild && command->getUnitType() == unitType) {
      ++count;
    }
  }
  return count;
}

// Pending means that the build order is at the front but the skill is not yet scBuild, as while
// the unit walks to the site.
bool Unit::isBuildCommandPending() const {
  const Command *front = getCurrentCommand();
  return front != nullptr && dynamic_cast<const BuildCommandType *>(front->getCommandType()) &&
         currSkill != nullptr && currSkill->getClass() != scBuild;
}

PendingBuild Unit::getPendingBuild() const {
  PendingBuild pending;
  if (isBuildCommandPending()) {
    const Command *front = getCurrentCommand();
    pending.unit = this;
    pending.facing = front->getFacing();
    pending.pos = front->getOriginalPos();
    pending.buildType = front->getUnitType();
  }
  return pending;
}

// Visibility, particles and observers

template <typename Visit>
void Unit::forEachAttachedParticleSystem(Visit visit) const {
  // The fire is not among the visited systems; update() moves it separately. The visitor may be
  // handed null, for a boost without an effect, or a system that has already ended, so it has to
  // test with isManaged().
  for (UnitParticleSystem *ups : unitParticleSystems) visit(ups);
  for (UnitParticleSystem *ups : damageParticleSystems) visit(ups);
  for (UnitParticleSystem *ups : smokeParticleSystems) visit(ups);
  for (const std::unique_ptr<UnitAttackBoostEffect> &effect : attackBoostEffects) {
    visit(effect->ups);
  }
  if (attackBoostOriginator.currentAppliedEffect != nullptr) {
    visit(attackBoostOriginator.currentAppliedEffect->ups);
  }
}

void Unit::setVisible(bool value) {
  visible = value;
  forEachAttachedParticleSystem([value](UnitParticleSystem *ups) {
    if (isManaged(ups)) ups->setVisible(value);
  });
}

Shared::Graphics::FireParticleSystem *Unit::getFireSystem() const {
  return isManaged(fireSystem) ? fireSystem : nullptr;
}

// Without force, a unit at or below half of its full hit points keeps its fire and smoke, and only
// the effects bound to a range are looked at again. With a maximum of 200, 100 hit points return
// early and 101 clear the effects. Death passes force and ends everything.
void Unit::stopDamageParticles(bool force) {
  if (!force && type != nullptr && hp <= type->getTotalMaxHp(&totalUpgrade) / 2) {
    checkHpBoundDamageParticles(false);
    return;
  }
  if (!isManaged(fireSystem)) fireSystem = nullptr;
  if (fireSystem != nullptr) {
    fireSystem->fade();
    fireSystem = nullptr;
  }
  while (!smokeParticleSystems.empty()) {
    fadeIfManaged(smokeParticleSystems.back());
    smokeParticleSystems.pop_back();
  }
  // Runs backwards, so that an erase does not shift the entries still to be visited.
  for (int i = static_cast<int>(damageParticleSystems.size()) - 1; i >= 0; --i) {
    UnitParticleSystem *ups = damageParticleSystems[static_cast<std::size_t>(i)];
    const bool managed = isManaged(ups);
    // Stands for a system that has no entry in the map of effects in use.
    int key = -2;
    const UnitParticleSystemType *damageType = nullptr;
    if (managed) {
      for (const auto &entry : damageParticleSystemsInUse) {
        if (entry.second == ups && entry.first >= 0) {
          key = entry.first;
          break;
        }
      }
      if (key >= 0 && type != nullptr &&
          key < static_cast<int>(type->getDamageParticleSystemTypes().size())) {
        damageType = type->getDamageParticleSystemTypes()[static_cast<std::size_t>(key)].get();
      }
      // Effects bound to a range of hit points are left to checkHpBoundDamageParticles() below.
      // One whose type cannot be found also stays, unless force is set.
      if (!force && (damageType == nullptr || damageType->getMinmaxEnabled())) continue;
    }
    damageParticleSystemsInUse.erase(key);
    if (managed) ups->fade();
    damageParticleSystems.erase(damageParticleSystems.begin() + i);
  }
  checkHpBoundDamageParticles(force);
}

// The same kind means a boost of the same name from a source of the same unit type. Two different
// units of one type therefore do not stack such a boost on a target.
bool Unit::hasAttackBoostOfSameKind(const AttackBoost *boost, const Unit *source) const {
  for (const std::unique_ptr<UnitAttackBoostEffect> &effect : attackBoostEffects) {
    if (effect->boost != nullptr && effect->boost->getName() == boost->getName() &&
        effect->source != nullptr &&
        effect->source->getType()->getId() == source->getType()->getId()) {
      return true;
    }
  }
  return false;
}

// An observer may not take itself off the list inside unitEvent(), as that would disturb the loop
// running over it.
void Unit::notifyObservers(int event) {
  for (UnitObserver *observer : observers) {
    observer->unitEvent(static_cast<UnitObserver::Event>(event), this);
  }
}

// Caches and harvest memory

SightCells Unit::computeSightCells(bool useCache) const {
  // The cached cells belong to the position of the last refresh; without the cache they are worked
  // out for the position of this moment.
  if (useCache) return getCachedSightCells();
  return sightCellsAround(map, pos, type->getSight());
}

// Returns surface cells and their alphas in two lists that match index by index. The map's rim is
// darkened: on a surface 64 wide, columns 0 and 63 get alpha 0, columns 1 and 62 get 0.3 and those
// between get 1. Rows work the same way, and the worse of the two decides.
SightCells Unit::sightCellsAround(const Map *map, const Vec2i &pos, int sight) {
  SightCells result;
  const int surfaceW = map->getSurfaceW();
  const int surfaceH = map->getSurfaceH();
  const auto add = [&](const Vec2i &c, bool faded, float fadeAlpha) {
    const Vec2i s = Map::toSurfaceCoords(c);
    float borderAlpha = 0.0f;
    if (s.x >= fullAlphaBorder && s.x < surfaceW - fullAlphaBorder && s.y >= fullAlphaBorder &&
        s.y < surfaceH - fullAlphaBorder) {
      borderAlpha = 1.0f;
    } else if (s.x >= dimAlphaBorder && s.x < surfaceW - dimAlphaBorder && s.y >= dimAlphaBorder &&
               s.y < surfaceH - dimAlphaBorder) {
      borderAlpha = dimBorderAlpha;
    }
    result.cells.push_back(s);
    // In the fading ring the smaller of the two alphas counts: a fade of 0.6 in the dimmed border
    // gives 0.3, and a fade of -0.16 becomes 0.
    result.alphas.push_back(faded ? std::clamp(fadeAlpha, 0.0f, borderAlpha) : borderAlpha);
  };
  if (const std::vector<SightDiscOffset> *disc = sightDiscOffsets(sight)) {
    result.cells.reserve(disc->size());
    result.alphas.reserve(disc->size());
    for (const SightDiscOffset &offset : *disc) {
      const Vec2i c(pos.x + offset.dx, pos.y + offset.dy);
      // The kept disc knows nothing of the map's edges, so cells outside either grid are dropped
      // before their coordinates are used.
      if (!map->isInside(c) || !map->isInsideSurface(Map::toSurfaceCoords(c))) continue;
      add(c, offset.faded, offset.fadeAlpha);
    }
    return result;
  }
  CircularPosIterator it(map, pos, sight + sightFadeCells);
  while (it.next()) {
    const Vec2i c = it.getPos();
    const SightDiscOffset offset = sightDiscOffset(c.x - pos.x, c.y - pos.y, sight);
    add(c, offset.faded, offset.fadeAlpha);
  }
  return result;
}

// Only notes the new position and sight and marks the cells as stale; getCachedSightCells() works
// them out on the next use, so a unit that nobody asks about costs nothing. Without fog of war, or
// while the unit stays on its cell, nothing happens, and a changed sight is picked up with the
// next change of cell.
void Unit::refreshSightCache() {
  World *world = runningWorld();
  if (world == nullptr || !world->getFogOfWar() || pos == sightCellsPos) return;
  sightCellsSight = type->getSight();
  sightCellsStale = true;
  ScopedMutexLock lock(commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  sightCellsPos = pos;
}

// Fills the cache from the position and sight that refreshSightCache() noted, not from the current
// ones. The reference stays valid, but its content changes with a later refresh.
const SightCells &Unit::getCachedSightCells() const {
  if (sightCellsStale) {
    sightCells = sightCellsAround(map, sightCellsPos, sightCellsSight);
    sightCellsStale = false;
  }
  return sightCells;
}

void Unit::clearCaches() {
  sightCells.alphas.clear();
  sightCells.cells.clear();
  sightCellsStale = false;
  sightCellsPos = Vec2i(0, 0);
  if (path != nullptr) path->clearCaches();
  harvestResourcePos = Vec2i(0, 0);
}

// All four values have to match, the serial included, so cells remembered under another serial are
// not returned. The pointer leads into the memo and holds only until rememberRangeCells() reuses
// that slot.
const RangeCells *Unit::rememberedRangeCells(uint64_t cacheSerial, const Vec2i &pos, int size,
                                             int range) const {
  for (const RangeCellsMemo &memo : rangeCellsMemos) {
    if (memo.cacheSerial == cacheSerial && memo.pos == pos && memo.size == size &&
        memo.range == range) {
      return &memo.cells;
    }
  }
  return nullptr;
}

void Unit::rememberRangeCells(uint64_t cacheSerial, const Vec2i &pos, int size, int range,
                              const RangeCells &cells) const {
  rangeCellsMemos[olderRangeCellsMemo] = {cacheSerial, pos, size, range, cells};
  // The slots are reused in turn, so the entry written longest ago goes next.
  olderRangeCellsMemo = (olderRangeCellsMemo + 1) % rangeCellsMemoCount;
}

// The length of the memory is drawn anew in each call: for a unit stuck at frame 1000, a draw of 3
// gives true up to frame 1300. The draw moves the unit's generator on, so an extra call changes
// the numbers drawn after it and has to happen alike on every peer.
bool Unit::wasStuckRecently() {
  const unsigned int lastFrame = static_cast<unsigned int>(lastStuckFrame);
  const int steps = lastFrame >= lateGameStuckFrame
                        ? random.randRange(lateStuckStepsMin, lateStuckStepsMax)
                        : random.randRange(earlyStuckStepsMin, earlyStuckStepsMax);
  const unsigned int elapsed = static_cast<unsigned int>(currentWorldFrame()) - lastFrame;
  return elapsed <= static_cast<unsigned int>(steps * stuckFramesStep);
}

void Unit::markStuckNow() {
  lastStuckFrame = currentWorldFrame();
}

void Unit::markPathfindFailedNow() {
  lastPathfindFailedFrame = currentWorldFrame();
}

// Watches how long a harvester keeps the same target. A new cell starts the clock, and setting the
// same cell again does not restart it; after badHarvestTargetSeconds the cell is listed as bad.
// Null forgets the target by setting the cell to (0, 0).
void Unit::setLastHarvestResourceTarget(const Vec2i *cell) {
  if (cell == nullptr) {
    lastHarvestResourceTarget.first = Vec2i(0, 0);
    return;
  }
  const int frame = currentWorldFrame();
  if (*cell != lastHarvestResourceTarget.first) {
    lastHarvestResourceTarget = std::make_pair(*cell, frame);
  } else if (frame - lastHarvestResourceTarget.second >=
             GameConstants::updateFps * badHarvestTargetSeconds) {
    addBadHarvestPos(*cell);
  }
}

void Unit::addBadHarvestPos(const Vec2i &value) {
  badHarvestPosList[value] = currentWorldFrame();
  cleanupOldBadHarvestPos();
}

void Unit::removeBadHarvestPos(const Vec2i &value) {
  badHarvestPosList.erase(value);
  cleanupOldBadHarvestPos();
}

// Does its work only in frames that are a multiple of the window, which keeps the other calls
// cheap. An entry can therefore outlive the window: one made in frame 1 is still too young at the
// end of the first window and goes at the end of the second.
void Unit::cleanupOldBadHarvestPos() {
  const int window = GameConstants::updateFps * badHarvestTargetSeconds;
  const int frame = currentWorldFrame();
  if (frame % window != 0) return;
  // The cells are collected first, because erasing an entry inside the loop over the same map
  // would invalidate the loop's iterator.
  std::vector<Vec2i> purgeList;
  for (const auto &entry : badHarvestPosList) {
    if (frame - entry.second >= window) purgeList.push_back(entry.first);
  }
  for (const Vec2i &cell : purgeList) badHarvestPosList.erase(cell);
}

// A unit that has no bad cells of its own answers at once and does not ask its peers. Otherwise
// peers that can harvest count as well, but only those of the same or a smaller size, since a cell
// closed to a larger unit may be open to this one. The inner call passes false, so peers do not
// ask each other in turn.
bool Unit::isBadHarvestPos(const Vec2i &value, bool checkPeerUnits) const {
  if (badHarvestPosList.empty()) return false;
  if (badHarvestPosList.count(value) != 0) return true;
  if (!checkPeerUnits || faction == nullptr) return false;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    const Unit *peer = faction->getUnit(i);
    if (peer == this || peer->getType() == nullptr) continue;
    if (peer->getType()->getFirstCommandTypeOfClass(ccHarvest) != nullptr &&
        peer->getType()->getSize() <= type->getSize() && peer->isBadHarvestPos(value, false)) {
      return true;
    }
  }
  return false;
}

// Models

Shared::Graphics::Model *Unit::getCurrentModelPtr() {
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  const int before = lastModelIndexForCurrSkillType;
  Shared::Graphics::Model *model = currSkill->getAnimation(
      static_cast<float>(animProgress) / static_cast<float>(progressPerCycle), this,
      &lastModelIndexForCurrSkillType, &animationRandomCycleCount);
  if (lastModelIndexForCurrSkillType != before) {
    ++animationRandomCycleCount;
    if (animationRandomCycleCount >= currSkill->getAnimationCount()) animationRandomCycleCount = 0;
  }
  return model;
}

const Shared::Graphics::Model *Unit::getCurrentModel() {
  return getCurrentModelPtr();
}

// An animation may be tied to a range of hit points, both ends included. When the unit has left
// the range, the index becomes -1 so that the next request chooses anew: a range of 0 to 50 is
// given up at 60. A range of 0 to 0 means no limit. Code that changes the hit points calls this
// afterwards.
bool Unit::checkModelStateForHp() {
  if (currSkill == nullptr || currSkill->getAnimationCount() <= 1 ||
      lastModelIndexForCurrSkillType < 0) {
    return false;
  }
  const AnimationAttributes range =
      currSkill->getAnimationAttribute(lastModelIndexForCurrSkillType);
  if (range.minHp == 0 && range.maxHp == 0) return false;
  if (hp < range.minHp || hp > range.maxHp) {
    animationRandomCycleCount = 0;
    lastModelIndexForCurrSkillType = -1;
    return true;
  }
  return false;
}

// Update

bool Unit::update() {
  if (highlight > 0.0f) {
    highlight =
        static_cast<float>(highlight - 1.0 / (GameConstants::updateFps * highlightFadeSeconds));
  }
  if (currSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  // After a switch between attacking and not attacking, a fixed speed stands in for the skill's
  // own until the cycle ends; the flag is cleared at the bottom.
  int64_t speed =
      changedActiveCommand ? changedActiveCommandSpeed : currSkill->getTotalSpeed(&totalUpgrade);
  const int64_t diagonal = getDiagonalFactor();
  const int64_t height = getHeightFactor(static_cast<float>(flatStepFactor));
  lastAnimProgress = animProgress;
  const int64_t updateFps = GameConstants::updateFps;
  progress = computeProgressStep(progress, updateFps, speed, diagonal, height);

  if (isAnimProgressBound()) {
    float ratio = 0.0f;
    const SkillClass sc = currSkill->getClass();
    if (sc == scBeBuilt) {
      ratio = getHpRatio();
    } else if (sc == scProduce || sc == scUpgrade || sc == scMorph) {
      ratio = getProgressRatio();
    }
    const float target = static_cast<float>(ratio * static_cast<double>(progressPerCycle));
    const float current = static_cast<float>(animProgress);
    // The animation closes one part in updateFps of the gap in each update and never runs
    // backwards. At 40 updates a second, a target 400 ahead moves it by 10. This spreads out the
    // jumps in hit points or production.
    if (target > current) {
      const float diff = target - current;
      float next = diff / static_cast<float>(updateFps) + current;
      if (diff > 0.0f && updateFps > 0 && next == 0.0f) next = 1.0f;
      animProgress = static_cast<int64_t>(next);
    }
  } else {
    // The animation runs at its own speed with the height factor but without the diagonal one. As
    // with the progress, a step that the division cuts to 0 becomes 1, so slow animations still
    // move.
    const int64_t animSpeed = currSkill->getAnimSpeed();
    int64_t step = animSpeed * height / (updateFps * speedPerCycle);
    if (animSpeed > 0 && height > 0 && step == 0) step = 1;
    animProgress += step;
  }

  updateTarget();

  if (currSkill->getClass() != scStop && type->hasSkillClass(scMove)) {
    // Rounded only here: buildings and stopped units never turn.
    const float cycle = truncate6(
        static_cast<float>(static_cast<double>(progress) / static_cast<double>(progressPerCycle)));
    // The turn is finished in the first half of the cycle: from 10 to 50 degrees, a cycle of 0.25
    // gives 30. A difference of 180 or more goes the short way round through 360: from 350 to 10
    // the way is -340 + 360 = 20, so a cycle of 0.25 gives 360.
    if (cycle < 0.5f) {
      const float last = lastRotation;
      const float want = targetRotation;
      if (std::abs(static_cast<int>(last - want)) < 180) {
        rotation = last + (want - last) * cycle * 2.0f;
      } else {
        const float k = want > last ? -360.0f : 360.0f;
        rotation = last + (want - last + k) * cycle * 2.0f;
      }
    }
  }

  if (type->getProperty(pRotatedClimb)) {
    updateTerrainTilt();
  } else {
    rotationZ = rotationX = 0.0f;
  }

  // A fire that has ended is set to null here, and startDamageParticles() lights a new one only
  // when the pointer is null.
  if (!isManaged(fireSystem)) {
    fireSystem = nullptr;
  } else {
    fireSystem->setPos(getCurrVector());
  }
  // Worked out for the first system that follows the unit: most units carry none, and the
  // drawing position takes a dozen roundings.
  std::optional<Vec3f> at;
  forEachAttachedParticleSystem([&](UnitParticleSystem *ups) {
    if (!isManaged(ups)) return;
    if (!at) at = getCurrVector();
    ups->setPos(*at);
    ups->setRotation(rotation);
  });

  // The animation starts over at 0 and drops the excess, except for a dying unit, which stays on
  // the last frame. An index of -1 lets the next request choose another animation.
  if (animProgress > progressPerCycle) {
    const bool chooseAgain = currSkill->canCycleNextRandomAnimation(&animationRandomCycleCount);
    animProgress = currSkill->getClass() == scDie ? progressPerCycle : 0;
    if (chooseAgain) lastModelIndexForCurrSkillType = -1;
  }

  bool result = false;
  // A living unit starts its next cycle at 0. A dead one keeps its progress at the end, so each
  // further update lands here again and counts up deadCount until the unit may be undertaken.
  if (progress >= progressPerCycle) {
    lastRotation = targetRotation;
    if (currSkill->getClass() == scDie) {
      progress = progressPerCycle;
      if (++deadCount >= deadUpdatesBeforeUndertaking) toBeUndertaken = true;
    } else {
      progress = 0;
      result = true;
    }
  }
  updateAttackBoostProgress();
  if (result) changedActiveCommand = false;
  return result;
}

// Applies one round of regeneration to hit points and energy; a dead unit gets neither. The total
// with upgrades is used when it is not 0, otherwise the type's own value. Negative values are
// damage and go through decHp(), so a unit can starve. In that case the cause, the statistics and
// the script are seen to here, but kill() is not called.
void Unit::tick() {
  if (!alive) return;
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  const int regeneration = type->getTotalMaxHpRegeneration(&totalUpgrade);
  const bool beingBuilt = isBeingBuilt();
  int damage = 0;
  int heal = 0;
  // A heal of 0 still checks the animation against the hit points.
  bool heals = false;
  if (regeneration != 0) {
    if (!beingBuilt) {
      if (regeneration < 0) {
        damage = -regeneration;
      } else {
        heal = regeneration;
        heals = true;
      }
    }
  } else {
    const int base = type->getHpRegeneration();
    if (base < 0) {
      damage = -base;
    } else if (!beingBuilt) {
      heal = base;
      heals = true;
    }
  }
  if (heals) {
    const int oldHp = hp;
    hp = std::min(hp + heal, type->getTotalMaxHp(&totalUpgrade));
    if (hp != oldHp) raiseScriptEvent(uekHpChanged);
    checkModelStateForHp();
  } else if (damage != 0) {
    Game *game = runningGame();
    // decHp() returns true only in the call that ends the unit, so the death is recorded once.
    if (decHp(damage)) {
      causeOfDeath = ucodStarvedRegeneration;
      if (game != nullptr && game->getStats() != nullptr) {
        game->getStats()->die(getFactionIndex(), type->getCountUnitDeathInStats());
      }
      if (game != nullptr && game->getScriptManager() != nullptr) {
        game->getScriptManager()->onUnitDied(this);
      }
    }
    playDieSoundForLocalPlayer();
  }
  // Healing may have lifted the unit above half of its hit points or out of a damage range, so its
  // effects are looked at again.
  stopDamageParticles(false);
  const int oldEp = ep;
  ep = std::min(ep + type->getTotalMaxEpRegeneration(&totalUpgrade),
                type->getTotalMaxEp(&totalUpgrade));
  if (ep != oldEp) raiseScriptEvent(uekEpChanged);
}

// The sound is played for the local player's own units, or for others when the world is revealed
// to that player. The const_cast is needed because choosing a random sound is not a const
// operation.
void Unit::playDieSoundForLocalPlayer() const {
  const SkillType *die = type->getFirstSkillTypeOfClass(scDie);
  World *world = runningWorld();
  if (die == nullptr || world == nullptr) return;
  const int local = world->getThisFactionIndex();
  if (getFactionIndex() != local && !world->isWorldRevealedToPlayer(local)) return;
  if (Shared::Sound::StaticSound *sound =
          const_cast<SoundContainer &>(die->getSounds()).getRandSound();
      sound != nullptr) {
    SoundRenderer::getInstance().playFx(sound);
  }
}

// Keeps cell, angle and aiming point on a target that moves. Once the target cannot be found any
// more, the last values stay, so the unit goes on facing the place where it was.
void Unit::updateTarget() {
  if (targetRef.getFaction() == nullptr) return;
  const Unit *target = targetRef.getUnit();
  if (target == nullptr) return;
  targetPos = target->getCellPos();
  targetRotation = headingToTarget(pos, targetPos);
  targetVec = target->getCurrVector();
}

// Skills

void Unit::fadeUnitParticleSystems() {
  while (!unitParticleSystems.empty()) {
    fadeIfManaged(unitParticleSystems.back());
    unitParticleSystems.pop_back();
  }
}

// The renderer owns the effect after release(), and the unit keeps the plain pointer in its list.
// The faction's colour is read from the first pixel of its texture.
void Unit::startUnitParticleSystem(const UnitParticleSystemType *particleType) {
  auto ups = std::make_unique<UnitParticleSystem>(unitParticleSystemParticleCount);
  particleType->setValues(ups.get());
  ups->setPos(getCurrVector());
  if (faction != nullptr && faction->getTexture() != nullptr) {
    ups->setFactionColor(faction->getTexture()->getPixmap()->getPixel3f(0, 0));
  }
  unitParticleSystems.push_back(ups.get());
  Renderer::getInstance().manageParticleSystem(ups.release(), rsGame);
}

// Starts the queued effects whose time in the animation has come and fades those whose time is
// over. Both loops run backwards because they erase as they go, and a null entry in the queue is
// simply removed.
void Unit::startQueuedUnitParticleSystems() {
  // Most units have no system queued or running: nothing to round for them.
  if (queuedUnitParticleSystemTypes.empty() && unitParticleSystems.empty()) return;
  const float at =
      truncate6(static_cast<float>(static_cast<double>(animProgress) / progressPerCycle));
  for (int i = static_cast<int>(queuedUnitParticleSystemTypes.size()) - 1; i >= 0; --i) {
    const UnitParticleSystemType *particleType =
        queuedUnitParticleSystemTypes[static_cast<std::size_t>(i)];
    if (particleType != nullptr && at < truncate6(particleType->getStartTime())) continue;
    if (particleType != nullptr) startUnitParticleSystem(particleType);
    queuedUnitParticleSystemTypes.erase(queuedUnitParticleSystemTypes.begin() + i);
  }
  for (int i = static_cast<int>(unitParticleSystems.size()) - 1; i >= 0; --i) {
    UnitParticleSystem *ups = unitParticleSystems[static_cast<std::size_t>(i)];
    if (!isManaged(ups)) continue;
    const float end = truncate6(ups->getEndTime());
    // A start of 0 with an end of 1 means no limit, so the effect runs until the skill changes.
    // For the rest the animation falls back to 0 after a cycle and might never be seen at exactly
    // 1, so an effect from 0.5 to 1 ends at 0.99.
    const bool timeLimited = truncate6(ups->getStartTime()) != 0.0f || end != 1.0f;
    if (timeLimited && (at >= effectEndRatio || at >= end)) {
      ups->fade();
      unitParticleSystems.erase(unitParticleSystems.begin() + i);
    }
  }
}

// Switches the skill. The animation and the running effects are reset only when the class or the
// name differs, so a unit that enters the same skill again, as when it walks on to the next cell,
// moves without a jerk. The production count progress2 starts again in any case, while progress is
// not touched here.
void Unit::setCurrSkill(const SkillType *newSkill) {
  if (newSkill == nullptr) KORVANE_UNIT_THROW("currSkill == NULL");
  if (currSkill == nullptr) KORVANE_UNIT_THROW("this->currSkill == NULL");
  if (faction != nullptr) {
    // The faction's list of moving units changes only when the unit enters or leaves scMove, not
    // on each new step, so an id is neither added nor removed twice.
    if (currSkill->getClass() != scMove && newSkill->getClass() == scMove) {
      faction->addUnitToMovingList(id);
    } else if (currSkill->getClass() == scMove && newSkill->getClass() != scMove) {
      faction->removeUnitFromMovingList(id);
    }
  }
  changedActiveCommand = false;
  if (newSkill->getClass() != currSkill->getClass() ||
      newSkill->getName() != currSkill->getName()) {
    lastAnimProgress = 0;
    animProgress = 0;
    queuedUnitParticleSystemTypes.clear();
    fadeUnitParticleSystems();
    // The world's register of fog-of-war skills belongs to the world step.
  }
  // The test for an empty list keeps a repeated skill from starting its effects a second time.
  // Effects with a start time wait in the queue for startQueuedUnitParticleSystems().
  if (showUnitParticles && !newSkill->getUnitParticleSystemTypes().empty() &&
      unitParticleSystems.empty()) {
    for (const std::unique_ptr<UnitParticleSystemType> &particleType :
         newSkill->getUnitParticleSystemTypes()) {
      if (particleType->getStartTime() != 0.0f) {
        queuedUnitParticleSystemTypes.push_back(particleType.get());
      } else {
        startUnitParticleSystem(particleType.get());
      }
    }
  }
  progress2 = 0;
  // The comparison has to come before the assignment and the event after it, so that a script
  // reading the unit finds the new skill.
  const bool changed = newSkill != currSkill;
  if (changed) {
    lastModelIndexForCurrSkillType = -1;
    animationRandomCycleCount = 0;
  }
  currSkill = newSkill;
  if (changed) raiseScriptEvent(uekSkillChanged);
}

// Takes the first skill of that class. A type that has none gives null, and the other overload
// then throws.
void Unit::setCurrSkill(SkillClass sc) {
  if (type == nullptr) KORVANE_UNIT_THROW("getType() == NULL");
  setCurrSkill(type->getFirstSkillTypeOfClass(sc));
}

void Unit::exploreCells() {
  if (!alive || isBeingBuilt()) return;
  Game *game = runningGame();
  if (game == nullptr) throw korvane_runtime_error("game == NULL");
  if (game->getWorld() == nullptr) throw korvane_runtime_error("game->getWorld() == NULL");
  game->getWorld()->exploreCells(getCenteredPos(), type->getSight(), getTeam());
}

// Misc

bool Unit::decHp(int amount) {
  if (hp == 0) return false;
  hp -= amount;
  if (amount != 0) raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  startDamageParticles();
  if (hp >= 1) return false;
  alive = false;
  hp = 0;
  raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
  stopDamageParticles(true);
  return true;
}

// One step of repair. The + 1 makes up for the whole-number division and keeps the step from being
// 0: a maximum of 500 with a production time of 60 gives 8 + 1 = 9. True is returned when a step
// would pass the maximum; landing exactly on it still returns false, and the next step then
// reports the end.
bool Unit::repair() {
  if (type == nullptr) KORVANE_UNIT_THROW("type == NULL");
  if (type->getProductionTime() == 0) {
    KORVANE_THROW(" Detected divide by 0 condition: type->getProductionTime() == 0, Unit = [%s]\n",
                  toString().c_str());
  }
  const int oldHp = hp;
  hp += type->getMaxHp() / type->getProductionTime() + 1;
  const int totalMaxHp = type->getTotalMaxHp(&totalUpgrade);
  if (hp > totalMaxHp) {
    hp = totalMaxHp;
    if (hp != oldHp) raiseScriptEvent(uekHpChanged);
    return true;
  }
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
  stopDamageParticles(false);
  return false;
}

// Turns the unit into another type while keeping its id, position and kills. The old cells are
// cleared before the test for space, so the unit is not in its own way. The faction's books are
// then moved from the old type to the new one.
bool Unit::morph(const MorphCommandType *mct) {
  if (mct == nullptr) KORVANE_UNIT_THROW("mct == NULL");
  const UnitType *morphUnitType = mct->getMorphUnit();
  if (morphUnitType == nullptr) KORVANE_UNIT_THROW("morphUnitType == NULL");
  Field newField = fLand;
  if (morphUnitType->getField(fLand)) {
    newField = fLand;
  } else if (morphUnitType->getField(fAir)) {
    newField = fAir;
  }
  map->clearUnitCells(this, pos, false);
  if (!map->isFreeCellsOrHasUnit(pos, morphUnitType->getSize(), newField, this, morphUnitType)) {
    return false;
  }
  const int oldField = currField;
  faction->deApplyStaticConsumption(type, mct);
  // The boosts have to go while the old type and its total upgrade still hold, as taking one off
  // reverses what was added to them. Each withdrawal erases entries of this list, perhaps more
  // than one, hence the backward loop and the second look at the index.
  for (int i = static_cast<int>(attackBoostEffects.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(attackBoostEffects.size())) continue;
    const Unit *source = attackBoostEffects[static_cast<std::size_t>(i)]->source;
    World *world = runningWorld();
    Unit *emitter =
        source != nullptr && world != nullptr ? world->findUnitById(source->getId()) : nullptr;
    if (emitter != nullptr) emitter->withdrawAttackBoostFrom(this);
  }
  const int oldHp = hp;
  // Moves the hit points by the difference of the two types' own maxima, so the damage taken
  // remains: 300 of 400 becomes 500 of 600.
  hp += morphUnitType->getMaxHp() - type->getMaxHp();
  // A live unit keeps at least 1 hp: a damaged unit morphing into a smaller type could end at 0,
  // where decHp ignores it, or below.
  if (hp < 1 && alive) hp = 1;
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
  preMorph_type = type;
  type = morphUnitType;
  currField = newField;
  totalUpgrade.reset();
  computeTotalUpgrade();
  // Level and boost bonuses stay behind, so the hit points may not exceed the new maximum.
  hp = std::min(hp, type->getTotalMaxHp(&totalUpgrade));
  map->putUnitCells(this, pos);
  faction->applyDiscount(morphUnitType, mct->getDiscount());
  faction->addStore(type);
  faction->applyStaticProduction(morphUnitType, mct);
  // Levels belong to a type, so the old one is dropped. The enemy kills stay, and checkLevelUp()
  // may at once grant the first level of the new type, but no more than that.
  level = nullptr;
  raiseScriptEvent(uekLevelChanged);
  checkLevelUp();
  if (currField != oldField) raiseScriptEvent(uekFieldChanged);
  return true;
}

// Attack boosts

UnitParticleSystem *Unit::newUnitParticleSystem(const UnitParticleSystemType *particleType) const {
  auto ups = std::make_unique<UnitParticleSystem>(unitParticleSystemParticleCount);
  particleType->setValues(ups.get());
  ups->setPos(getCurrVector());
  if (faction != nullptr && faction->getTexture() != nullptr) {
    ups->setFactionColor(faction->getTexture()->getPixmap()->getPixel3f(0, 0));
  }
  UnitParticleSystem *result = ups.get();
  Renderer::getInstance().manageParticleSystem(ups.release(), rsGame);
  return result;
}

// Called after the total upgrade has changed, with the values read before it. The hit points move
// with the bonus: when it goes from 0 to 40, 60 becomes 100, and 40 are lost again when it ends.
// That loss can leave less than 1, so both callers test for death afterwards.
void Unit::followMaxHpBonus(int maxHpBefore, int regenerationBefore, bool removing) {
  int oldHp = hp;
  hp += totalUpgrade.getMaxHp() - maxHpBefore;
  if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  if (totalUpgrade.getMaxHpRegeneration() != 0) {
    oldHp = hp;
    const int change = totalUpgrade.getMaxHpRegeneration() - regenerationBefore;
    hp += removing ? -change : change;
    if (hp != oldHp) raiseScriptEvent(uekHpChanged);
  }
}

// The format has to take a name, an id, a second name, a second id and the hit points, in that
// order, since the arguments are fixed here.
void Unit::traceAttackBoost(const char *format, const Unit *source) const {
  if (!Shared::Platform::RuntimeFlags::verbose) return;
  std::printf(format, type != nullptr ? type->getName(false).c_str() : "", id,
              source != nullptr && source->getType() != nullptr
                  ? source->getType()->getName(false).c_str()
                  : "",
              source != nullptr ? source->getId() : -1, hp);
}

// Puts a boost on this unit. False means that one of the same kind is already there and nothing
// was changed, so the source may not list the unit as boosted. A boost that kills the unit still
// returns true.
bool Unit::applyAttackBoost(const AttackBoost *boost, const Unit *source) {
  if (boost == nullptr) KORVANE_UNIT_THROW("boost == NULL");
  if (!boost->getAllowMultipleBoosts() && hasAttackBoostOfSameKind(boost, source)) return false;
  traceAttackBoost("=== APPLYING ATTACK BOOST START to unit [%s - %d] from unit [%s - %d] hp: %d\n",
                   source);
  auto effect = std::make_unique<UnitAttackBoostEffect>();
  effect->boost = boost;
  effect->source = source;
  const int hpBefore = hp;
  const bool wasAlive = alive;
  // Read before the upgrade is applied, because followMaxHpBonus() works with the difference.
  const int maxHpBefore = totalUpgrade.getMaxHp();
  const int regenerationBefore = totalUpgrade.getMaxHpRegeneration();
  totalUpgrade.apply(&boost->getBoostUpgrade(), this);
  followMaxHpBonus(maxHpBefore, regenerationBefore, false);
  checkModelStateForHp();
  if (hp > hpBefore && source != nullptr) lastAttackerUnitId = source->getId();
  if (showUnitParticles && boost->getUnitParticleSystemTypeForAffectedUnit() != nullptr) {
    // The effect keeps its own copy of the particle type next to the system made from it, so both
    // live as long as the record of the boost.
    effect->upst = std::make_unique<UnitParticleSystemType>(
        *boost->getUnitParticleSystemTypeForAffectedUnit());
    effect->ups = newUnitParticleSystem(effect->upst.get());
  }
  attackBoostEffects.push_back(std::move(effect));
  if (wasAlive) {
    if (hp < hpBefore) startDamageParticles();
    if (hp < 1) dieOfAttackBoost(source);
  }
  traceAttackBoost("APPLIED ATTACK BOOST START to unit [%s - %d] from unit [%s - %d] hp: %d\n",
                   source);
  return true;
}

// Takes a boost off again. Losing the bonus can kill the unit, just as applying can; a unit that
// was dead before does not die a second time.
void Unit::deapplyAttackBoost(const AttackBoost *boost, const Unit *source) {
  if (boost == nullptr) KORVANE_UNIT_THROW("boost == NULL");
  traceAttackBoost(
      "=== DE-APPLYING ATTACK BOOST START to unit [%s - %d] from unit [%s - %d] hp: %d\n", source);
  const int hpBefore = hp;
  const bool wasAlive = alive;
  const int maxHpBefore = totalUpgrade.getMaxHp();
  const int regenerationBefore = totalUpgrade.getMaxHpRegeneration();
  totalUpgrade.deapply(&boost->getBoostUpgrade(), this);
  followMaxHpBonus(maxHpBefore, regenerationBefore, true);
  if (hp > hpBefore && source != nullptr) lastAttackerUnitId = source->getId();
  if (wasAlive) {
    if (hp < hpBefore) startDamageParticles();
    if (hp < 1) dieOfAttackBoost(source);
  }
  checkModelStateForHp();
  // Removes one record only, the first with this boost and this source. Its destructor ends the
  // visible effect.
  for (auto it = attackBoostEffects.begin(); it != attackBoostEffects.end(); ++it) {
    if ((*it)->boost == boost && (*it)->source == source) {
      attackBoostEffects.erase(it);
      break;
    }
  }
  traceAttackBoost("DE-APPLIED ATTACK BOOST START to unit [%s - %d] from unit [%s - %d] hp: %d\n",
                   source);
}

// Boosts change the hit points without decHp(), so the steps of a death are repeated here,
// together with the cause, the statistics and the script. kill() is left out when the unit is
// already in scDie, as it would settle the faction's costs a second time.
void Unit::dieOfAttackBoost(const Unit *source) {
  alive = false;
  hp = 0;
  raiseScriptEvent(uekHpChanged);
  checkModelStateForHp();
  stopDamageParticles(true);
  if (source != nullptr) lastAttackerUnitId = source->getId();
  causeOfDeath = ucodAttackBoost;
  if (Game *game = runningGame(); game != nullptr) {
    if (game->getStats() != nullptr) {
      game->getStats()->die(getFactionIndex(), type->getCountUnitDeathInStats());
    }
    if (game->getScriptManager() != nullptr) game->getScriptManager()->onUnitDied(this);
  }
  playDieSoundForLocalPlayer();
  if (currSkill == nullptr || currSkill->getClass() != scDie) kill();
}

// Called on the unit that gives the boost. It uses the skill noted with the originator, not the
// current one, because the boost was handed out under that skill. The id is taken off the list
// too, so a unit that still qualifies can be boosted again in a later update.
void Unit::withdrawAttackBoostFrom(Unit *unit) {
  std::vector<int> &boosted = attackBoostOriginator.currentAttackBoostUnits;
  const SkillType *skill = attackBoostOriginator.skillType;
  if (boosted.empty() || skill == nullptr) return;
  World *world = runningWorld();
  for (int i = static_cast<int>(boosted.size()) - 1; i >= 0; --i) {
    const int boostedId = boosted[static_cast<std::size_t>(i)];
    Unit *found = world != nullptr ? world->findUnitById(boostedId) : nullptr;
    if (found != nullptr && found == unit) {
      found->deapplyAttackBoost(skill->getAttackBoost(), this);
      boosted.erase(boosted.begin() + i);
    }
  }
}

// Hands out the boost of the current skill to units in range and takes it back. While the skill
// stays the same, newcomers are added and units that left or no longer qualify are dropped. When
// it changes, everyone loses the old boost before the new one starts. The list holds ids, not
// pointers, so a unit that has since been removed is simply not found.
void Unit::updateAttackBoostProgress() {
  UnitAttackBoostEffectOriginator &origin = attackBoostOriginator;
  World *world = runningWorld();
  UnitUpdater *updater = world != nullptr ? world->getUnitUpdater() : nullptr;
  // The effect on the giver itself: shown once, and only while at least one unit is being boosted.
  auto startOriginEffect = [&](const AttackBoost *boost) {
    if (!showUnitParticles || origin.currentAttackBoostUnits.empty() ||
        origin.currentAppliedEffect != nullptr ||
        boost->getUnitParticleSystemTypeForSourceUnit() == nullptr) {
      return;
    }
    origin.currentAppliedEffect = std::make_unique<UnitAttackBoostEffect>();
    origin.currentAppliedEffect->upst =
        std::make_unique<UnitParticleSystemType>(*boost->getUnitParticleSystemTypeForSourceUnit());
    origin.currentAppliedEffect->ups =
        newUnitParticleSystem(origin.currentAppliedEffect->upst.get());
  };
  if (currSkill == origin.skillType) {
    if (currSkill == nullptr || !currSkill->isAttackBoostEnabled() || updater == nullptr) return;
    const AttackBoost *boost = currSkill->getAttackBoost();
    const std::vector<Unit *> inRange = updater->findUnitsInRange(this, boost->getRadius());
    std::vector<int> &boosted = origin.currentAttackBoostUnits;
    for (Unit *unit : inRange) {
      auto listed = std::find(boosted.begin(), boosted.end(), unit->getId());
      if (boost->isAffected(this, unit)) {
        // The id is listed only if the boost was accepted. A unit that refused it because of
        // another of the same kind is asked again in the next update.
        if (listed == boosted.end() && unit->applyAttackBoost(boost, this)) {
          boosted.push_back(unit->getId());
        }
      } else if (listed != boosted.end()) {
        unit->deapplyAttackBoost(boost, this);
        boosted.erase(listed);
      }
    }
    // The loop above sees only units in range, so those that walked away are found here by
    // comparing the list with it. The id is erased even if the unit no longer exists.
    for (int i = static_cast<int>(boosted.size()) - 1; i >= 0; --i) {
      const int boostedId = boosted[static_cast<std::size_t>(i)];
      const bool stillInRange = std::any_of(inRange.begin(), inRange.end(),
                                            [&](const Unit *u) { return u->getId() == boostedId; });
      if (stillInRange) continue;
      if (Unit *unit = world->findUnitById(boostedId); unit != nullptr) {
        unit->deapplyAttackBoost(boost, this);
      }
      boosted.erase(boosted.begin() + i);
    }
    if (showUnitParticles) {
      if (boosted.empty()) {
        origin.currentAppliedEffect.reset();
      } else {
        startOriginEffect(boost);
      }
    }
    return;
  }
  // At this point the originator still names the old skill, whose boost has to be withdrawn. It
  // may be replaced only after the loop.
  origin.currentAppliedEffect.reset();
  if (!origin.currentAttackBoostUnits.empty() && origin.skillType != nullptr) {
    for (int boostedId : origin.currentAttackBoostUnits) {
      Unit *unit = world != nullptr ? world->findUnitById(boostedId) : nullptr;
      if (unit != nullptr) unit->deapplyAttackBoost(origin.skillType->getAttackBoost(), this);
    }
  }
  origin.currentAttackBoostUnits.clear();
  origin.skillType = currSkill;
  if (currSkill == nullptr || !currSkill->isAttackBoostEnabled() || updater == nullptr) return;
  const AttackBoost *boost = currSkill->getAttackBoost();
  for (Unit *unit : updater->findUnitsInRange(this, boost->getRadius())) {
    if (boost->isAffected(this, unit) && unit->applyAttackBoost(boost, this)) {
      origin.currentAttackBoostUnits.push_back(unit->getId());
    }
  }
  startOriginEffect(boost);
}

// Damage effects

void Unit::startDamageParticleSystem(int typeIndex) {
  const UnitParticleSystemType *damageType =
      type->getDamageParticleSystemTypes()[static_cast<std::size_t>(typeIndex)].get();
  UnitParticleSystem *ups = newUnitParticleSystem(damageType);
  damageParticleSystems.push_back(ups);
  damageParticleSystemsInUse[typeIndex] = ups;
}

// Starts the effects of a damaged unit that is alive and below half of its type's own maximum: of
// 300, 149 qualifies and 150 does not. Those bound to a range of hit points are passed over in the
// loop and handled by the last call, which runs whatever the hit points are.
void Unit::startDamageParticles() {
  if (hp < type->getMaxHp() / 2 && hp > 0 && alive) {
    const auto &damageTypes = type->getDamageParticleSystemTypes();
    if (showUnitParticles) {
      for (int i = 0; i < static_cast<int>(damageTypes.size()); ++i) {
        if (damageTypes[static_cast<std::size_t>(i)]->getMinmaxEnabled()) continue;
        if (damageParticleSystemsInUse.count(i) != 0) continue;
        startDamageParticleSystem(i);
      }
    }
    if (type->getProperty(pBurnable) && fireSystem == nullptr) {
      const float size = static_cast<float>(type->getSize());
      const Texture2D *fireTexture = CoreData::getInstance().getFireTexture();
      auto fire = std::make_unique<Shared::Graphics::FireParticleSystem>(fireParticleCount);
      // Speeds are given per second and used per update: 2.5 cells at 40 updates a second are
      // 0.0625. Radius and particle size grow with the unit, so a size of 3 gives 1 for both.
      fire->setSpeed(fireSpeed / static_cast<float>(GameConstants::updateFps));
      fire->setPos(getCurrVector());
      fire->setRadius(size / 3.0f);
      fire->setParticleSize(size / 3.0f);
      fire->setTexture(const_cast<Texture2D *>(fireTexture));
      fireSystem = fire.get();
      fireParticleSystems.push_back(fire.get());
      Renderer::getInstance().manageParticleSystem(fire.release(), rsGame);
      // The smoke starts with the fire and so at most once per fire. Its particles shrink as their
      // energy runs out: for a unit of size 3 from 2.4 to 1.8.
      if (showUnitParticles) {
        auto smoke = std::make_unique<UnitParticleSystem>(smokeParticleCount);
        smoke->setColorNoEnergy(Vec4f(0.0f, 0.0f, 0.0f, 0.13f));
        smoke->setColor(Vec4f(0.115f, 0.115f, 0.115f, 0.22f));
        smoke->setPos(getCurrVector());
        smoke->setBlendMode(Shared::Graphics::ParticleSystem::bmBlack);
        smoke->setOffset(Vec3f(0.0f, 2.0f, 0.0f));
        smoke->setDirection(Vec3f(0.0f, 1.0f, -0.2f));
        smoke->setRadius(size / 3.0f);
        smoke->setShape(0);
        smoke->setTexture(const_cast<Texture2D *>(fireTexture));
        smoke->setSpeed(smokeSpeed / static_cast<float>(GameConstants::updateFps));
        smoke->setGravity(smokeGravity);
        smoke->setEmissionRate(1.0f);
        smoke->setMaxParticleEnergy(smokeParticleEnergy);
        smoke->setSizeNoEnergy(size * 0.6f);
        smoke->setParticleSize(size * 0.8f);
        smokeParticleSystems.push_back(smoke.get());
        Renderer::getInstance().manageParticleSystem(smoke.release(), rsGame);
      }
    }
  }
  checkHpBoundDamageParticles(false);
}

// Matches the effects bound to a range with the current hit points: first it ends those whose
// range was left, then it starts those whose range was entered. With force it ends effects of
// either kind and starts none. A range counts in hit points or in percent, both ends included: 30
// of 120 is 25 percent.
void Unit::checkHpBoundDamageParticles(bool force) {
  if (type == nullptr) return;
  const auto &damageTypes = type->getDamageParticleSystemTypes();
  const int totalMaxHp = type->getTotalMaxHp(&totalUpgrade);
  auto valueFor = [&](const UnitParticleSystemType *damageType) {
    if (!damageType->getMinmaxIsPercent()) return hp;
    return totalMaxHp > 0 ? hp * 100 / totalMaxHp : 0;
  };
  auto inRange = [&](const UnitParticleSystemType *damageType) {
    const int v = valueFor(damageType);
    return v >= damageType->getMinHp() && v <= damageType->getMaxHp();
  };
  for (int i = static_cast<int>(damageParticleSystems.size()) - 1; i >= 0; --i) {
    UnitParticleSystem *ups = damageParticleSystems[static_cast<std::size_t>(i)];
    if (!isManaged(ups)) continue;
    int key = -1;
    for (const auto &entry : damageParticleSystemsInUse) {
      if (entry.second == ups) key = entry.first;
    }
    // An effect without a known type index has no range to test and is left running.
    if (key < 0 || key >= static_cast<int>(damageTypes.size())) continue;
    const UnitParticleSystemType *damageType = damageTypes[static_cast<std::size_t>(key)].get();
    if (!force && (!damageType->getMinmaxEnabled() || inRange(damageType))) continue;
    damageParticleSystemsInUse.erase(key);
    ups->fade();
    damageParticleSystems.erase(damageParticleSystems.begin() + i);
  }
  if (force || !showUnitParticles || !alive) return;
  for (int i = 0; i < static_cast<int>(damageTypes.size()); ++i) {
    const UnitParticleSystemType *damageType = damageTypes[static_cast<std::size_t>(i)].get();
    if (!damageType->getMinmaxEnabled() || damageParticleSystemsInUse.count(i) != 0) continue;
    if (inRange(damageType)) startDamageParticleSystem(i);
  }
}

std::string Unit::getQueuedOrdersDesc() const {
  std::string text;
  for (const Command *command : commands) {
    if (command->getCommandType() == nullptr) continue;
    if (!text.empty()) text += "\n";
    text += command->getCommandType()->getName(true);
  }
  return text;
}

// Builds the text about the unit, leaving out lines that do not apply. Bonuses from upgrades
// follow the base value, so a regeneration of 1 with a bonus of 2 reads 1+2. When no orders are
// queued, the stored resources take the place of the order lines.
std::string Unit::getDesc() const {
  using Shared::Util::formatInt64;
  Lang &lang = Lang::getInstance();
  auto label = [&lang](const char *key) { return lang.get(key) + ": "; };
  // "+" and the upgrade's share, when it has one.
  auto bonus = [](int value) { return value != 0 ? "+" + formatInt64(value) : std::string(); };
  auto regeneration = [&](int base, int upgrade) {
    return " (" + label("Regeneration") + formatInt64(base) + bonus(upgrade) + ")";
  };

  std::string str = "\n";
  if (type->getMaxUnitCount() > 0) {
    str += label("MaxUnitCount") + formatInt64(faction->getUnitCountForLimit(type)) + "/" +
           formatInt64(type->getMaxUnitCount());
  }
  str +=
      "\n" + label("Hp") + formatInt64(hp) + "/" + formatInt64(type->getTotalMaxHp(&totalUpgrade));
  if (type->getHpRegeneration() != 0 || totalUpgrade.getMaxHpRegeneration() != 0) {
    str += regeneration(type->getHpRegeneration(), totalUpgrade.getMaxHpRegeneration());
  }
  if (type->getMaxEp() != 0) {
    str += "\n" + label("Ep") + formatInt64(ep) + "/" +
           formatInt64(type->getTotalMaxEp(&totalUpgrade));
  }
  if (type->getEpRegeneration() != 0 || totalUpgrade.getMaxEpRegeneration() != 0) {
    str += regeneration(type->getEpRegeneration(), totalUpgrade.getMaxEpRegeneration());
  }
  str += "\n" + label("Armor") + formatInt64(type->getArmor()) + bonus(totalUpgrade.getArmor()) +
         " (" + (type->getArmorType() != nullptr ? type->getArmorType()->getName(true) : "") + ")";
  str += "\n" + label("Sight") + formatInt64(type->getSight()) + bonus(totalUpgrade.getSight());

  const Level *nextLevel = getNextLevel();
  if (enemyKills > 0 || nextLevel != nullptr) {
    str += "\n" + label("Kills") + formatInt64(enemyKills);
    if (nextLevel != nullptr) {
      str += " (" + nextLevel->getName(true) + ": " + formatInt64(nextLevel->getKills()) + ")";
    }
  }
  if (loadCount != 0) {
    str += "\n" + label("Load") + formatInt64(loadCount) + "  " +
           (loadType != nullptr ? loadType->getName(true) : "");
  }
  for (int i = 0; i < type->getCostCount(); ++i) {
    const Resource *cost = type->getCost(i);
    // Only consumable costs are listed. A negative cost is income: -3 is shown as producing 3.
    if (cost->getType() == nullptr || cost->getType()->getClass() != rcConsumable) continue;
    str += "\n";
    str += label(cost->getAmount() < 0 ? "Produce" : "Consume") +
           formatInt64(std::abs(cost->getAmount())) + " " + cost->getType()->getName(true);
  }
  if (!commands.empty()) {
    const CommandType *front = commands.front()->getCommandType();
    str += "\n" + (front != nullptr ? front->getName(true) : std::string());
    if (commands.size() > 1) {
      str += "\n" + label("OrdersOnQueue") + formatInt64(static_cast<int64_t>(commands.size()));
    }
  } else {
    for (int i = 0; i < type->getStoredResourceCount(); ++i) {
      const Resource *stored = type->getStoredResource(i);
      str += "\n" + label("Store") + formatInt64(stored->getAmount()) + " " +
             stored->getType()->getName(true);
    }
  }
  return str;
}

// Describes the whole state for logs and error messages. KORVANE_UNIT_THROW calls it for units in
// which something is already missing, so a null type, faction, level, skill or path has to be
// passed over here and may not throw.
std::string Unit::toString() const {
  using Shared::Util::formatFloat;
  using Shared::Util::formatInt64;
  // Floats as the saved games write them.
  constexpr int floatDecimals = 16;
  auto f = [](float value) { return formatFloat(value, floatDecimals); };
  auto i = [](int64_t value) { return formatInt64(value); };

  std::string str = "id = " + i(id);
  if (type != nullptr) str += " name [" + type->getName(false) + "][" + i(type->getId()) + "]";
  if (faction != nullptr) {
    str += "\nFactionIndex = " + i(faction->getIndex()) + "\n";
    str += "teamIndex = " + i(faction->getTeam()) + "\n";
    str += "startLocationIndex = " + i(faction->getStartLocationIndex()) + "\n";
    str += "thisFaction = " + i(faction->getThisFaction()) + "\n";
    str += "control = " + i(faction->getControlType()) + "\n";
    if (faction->getType() != nullptr) {
      str += "factionName = " + faction->getType()->getName(false) + "\n";
    }
  }
  str += " hp = " + i(hp) + " ep = " + i(ep) + " loadCount = " + i(loadCount) +
         " deadCount = " + i(deadCount) + " progress = " + i(progress) + "\n";
  str += " lastAnimProgress = " + i(lastAnimProgress) + " animProgress = " + i(animProgress) +
         " highlight = " + f(highlight) + " progress2 = " + i(progress2) + " kills = " + i(kills) +
         " enemyKills = " + i(enemyKills) + "\n";
  if (targetRef.getUnitId() >= 0) {
    // A reference with an id but no faction names faction -1.
    str += " targetRef = " + i(targetRef.getUnitId()) + " - factionIndex = " +
           i(targetRef.getFaction() != nullptr ? targetRef.getFaction()->getIndex() : -1);
  }
  str += " currField = " + i(currField) + " targetField = " + i(targetField);
  if (level != nullptr) str += " level = " + level->getName(false);
  str += "\n pos = " + pos.toString() + " lastPos = " + lastPos.toString() + "\n";
  str += " targetPos = " + targetPos.toString() + " targetVec = " + targetVec.toString() +
         " meetingPos = " + meetingPos.toString() + "\n";
  str += " lastRotation = " + f(lastRotation) + " targetRotation = " + f(targetRotation) +
         " rotation = " + f(rotation);
  if (loadType != nullptr) str += " loadType = " + loadType->getName(false);
  if (currSkill != nullptr) str += " currSkill = " + currSkill->getName();
  str += "\n toBeUndertaken = " + i(toBeUndertaken) + " alive = " + i(alive) +
         " showUnitParticles = " + i(showUnitParticles);
  str += " totalUpgrade = " + totalUpgrade.toString();
  str += " " + (path != nullptr ? path->toString() : std::string("NULL")) + "\n\n";
  str += "Command count = " + i(static_cast<int64_t>(commands.size())) + "\n";
  int index = 0;
  for (const Command *command : commands) {
    str += " index = " + i(index++) + " ";
    if (command != nullptr) str += command->toString() + "\n";
  }
  str += "\nmodelFacing = " + i(modelFacing) + "\n";
  str += "retryCurrCommandCount = " + i(retryCurrCommandCount) + "\n";
  str += "screenPos = " + screenPos.toString() + "\n";
  str += "currentUnitTitle = " + currentUnitTitle + "\n";
  str += "inBailOutAttempt = " + i(inBailOutAttempt) + "\n";
  str += "random = " + i(random.getLastNumber()) + "\n";
  str += "pathFindRefreshCellCount = " + i(pathFindRefreshCellCount) + "\n";
  return str;
}

// Synchronisation log

void Unit::logSynchData(const std::string &file, int line, const std::string &source) {
  logSynchDataCommon(file, line, source, false);
}

void Unit::logSynchDataThreaded(const std::string &file, int line, const std::string &source) {
  logSynchDataCommon(file, line, source, true);
}

// Writes the unit's state for comparing peers, and does nothing unless debugWorldSynch is on. The
// entry names the place of the call, so two logs can be matched step by step.
void Unit::logSynchDataCommon(const std::string &file, int line, const std::string &source,
                              bool threaded) {
  using Shared::Util::formatText;
  if (!SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) return;
  const int frame = currentWorldFrame();
  // Untranslated names: peers playing in different languages compare these logs.
  const std::string factionName =
      faction != nullptr && faction->getType() != nullptr ? faction->getType()->getName(false) : "";
  // Every piece is cut at 8095 characters, as the fixed message buffer of every peer's log cuts
  // it.
  const std::string state = formatText(
      "FrameCount [%d] Unit = %d [%s][%s] pos = %s, lastPos = %s, targetPos = %s, targetVec = "
      "%s, meetingPos = %s, progress [%lld], progress2 [%d]\nUnit Path [%s]\n",
      frame, id, getFullName(false).c_str(), factionName.c_str(), pos.toString().c_str(),
      lastPos.toString().c_str(), targetPos.toString().c_str(), targetVec.toString().c_str(),
      meetingPos.toString().c_str(), static_cast<long long>(progress), progress2,
      path != nullptr ? path->toString().c_str() : "NULL");
  // An entry is left out only if the state and the place of the call are both the same as last
  // time. The frame number is part of the state, so an unchanged unit is logged again in the next
  // frame.
  if (state == lastSynchDataString && file == lastFile && line == lastLine &&
      source == lastSource) {
    return;
  }
  lastSynchDataString = state;
  lastFile = file;
  lastLine = line;
  lastSource = source;

  const std::string typeName = type != nullptr ? type->getName(false) : "";
  std::string entry = formatText(
      "----------------------------------- START [FRAME %d UNIT: %d - %s] "
      "------------------------------------------------\n",
      frame, id, typeName.c_str());
  entry += formatText(KORVANE_SYNCH_LOCATION_FORMAT "\n",
                      Shared::PlatformCommon::getFileNameFromPath(file).c_str(), line);
  if (!source.empty()) entry += formatText("%s ", source.c_str());
  entry += formatText("%s\n", state.c_str());
  entry += formatText(
      "------------------------------------ END [FRAME %d UNIT: %d - %s] "
      "------------------------------------------------\n",
      frame, id, typeName.c_str());

  // From a worker thread the entry goes to the faction's list instead of straight to the log, so
  // the unit needs a faction in that case.
  if (threaded) {
    faction->addWorldSynchThreadedLogList(entry);
  } else {
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", entry.c_str());
  }
}

// Without a running world the frame is 0, so marks made at that time carry frame 0.
int Unit::currentWorldFrame() {
  World *world = runningWorld();
  return world != nullptr ? world->getFrameCount() : 0;
}

// A unit without a faction answers 0, which is also the index of the first faction; code that has
// to tell them apart must test the faction itself.
int Unit::getFactionIndex() const {
  return faction != nullptr ? faction->getIndex() : 0;
}

int Unit::getTeam() const {
  return faction != nullptr ? faction->getTeam() : 0;
}

// Does nothing without a match or a script manager, as for units made before there is one. Callers
// raise the event after they have stored the new value, so that a script reading the unit sees it.
void Unit::raiseScriptEvent(int event) const {
  Game *game = runningGame();
  if (game != nullptr && game->getScriptManager() != nullptr) {
    game->getScriptManager()->onUnitTriggerEvent(this, event);
  }
}

}  // namespace Game
}  // namespace Vrell
