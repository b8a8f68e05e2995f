/*
 * Drives each unit through its skill cycles and commands. On every world update updateUnit fires
 * the sound and attack that fall due in the animation, then advances the unit; when a cycle ends,
 * the current command picks the next skill, energy is charged, and spawning and cell movement
 * follow. Commands receive this updater and a frameIndex: negative means the real update, positive
 * a worker that only prepares routes. init must run before any of this, as it borrows the game's
 * map, world and camera and creates the path finder owned here.
 */
#include "world/unit_updater.h"

#include <string>

#include "ai/path_finder.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "game/game_settings.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/core_data.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// Cells around the spawning unit's centre searched for room for a spawned unit.
constexpr int spawnPlaceRadius = 10;

// Only the basic path finder (type 0) is built; every step that would reach another refuses.
void checkBasicPathFinder(const Game *game) {
  // A null game passes the check, as init also accepts one.
  if (game != nullptr && game->getGameSettings()->getPathFinderType() != 0) {
    throw korvane_runtime_error("detected unsupported pathfinder type!");
  }
}

// Whether a skill event at startTime (a fraction of one cycle) falls in the last update's slice
// of the animation: from its progress before, included, to its progress after, excluded.
bool passesStartTime(const Unit *unit, float startTime) {
  const float cycle = static_cast<float>(Unit::progressPerCycle);
  const float last = static_cast<float>(unit->getLastAnimProgress()) / cycle;
  const float current = static_cast<float>(unit->getAnimProgress()) / cycle;
  // The half-open range makes an event fire once: with start time 0.5, the slice 0.45 to 0.5 does
  // not fire, and the next, 0.5 to 0.55, does.
  return last <= startTime && startTime < current;
}

// False for a unit without a skill, so callers may cast the current skill to the class's type
// right after a true result.
bool hasSkillOfClass(const Unit *unit, SkillClass skillClass) {
  return unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() == skillClass;
}

constexpr const char *methodStart =
    "--------------------------- [START OF METHOD] ---------------------------";
constexpr const char *methodEnd =
    "--------------------------- [END OF METHOD] ---------------------------";

}  // namespace

UnitUpdater::UnitUpdater() = default;

UnitUpdater::~UnitUpdater() {
  pathFinder.reset();
  ScopedMutexLock lock(&rangeCellsCacheMutex, KORVANE_MUTEX_OWNER_ID);
  UnitRangeCellsLookupItemCache.clear();
}

void UnitUpdater::init(Game *game) {
  this->game = game;
  gameCamera = game != nullptr ? game->getGameCamera() : nullptr;
  gui = game != nullptr ? game->getGui() : nullptr;
  console = game != nullptr ? game->getConsole() : nullptr;
  world = game != nullptr ? game->getWorld() : nullptr;
  map = world != nullptr ? world->getMap() : nullptr;
  scriptManager = game != nullptr ? game->getScriptManager() : nullptr;

  attackWarnRange = Config::getInstance().getFloat("AttackWarnRange", "50.0");
  // Checked before the path finder is created, so an unsupported setting throws without replacing
  // the existing one.
  checkBasicPathFinder(game);

  // About two keys a cell (the sight and the attack range) once units have walked the map.
  if (map != nullptr) {
    UnitRangeCellsLookupItemCache.reserve(static_cast<std::size_t>(map->getW()) *
                                          static_cast<std::size_t>(map->getH()));
  }

  pathFinder = std::make_unique<PathFinder>();
  pathFinder->init(map);
  initCombat();
}

// Returns whether the skill cycle ended in this update. Sound and attack are tested before
// unit->update(), because the progress values they compare still describe the previous step;
// advancing first would shift or lose events near the end of a cycle.
bool UnitUpdater::updateUnit(Unit *unit) {
  const Shared::Util::ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " %s\n", methodStart);

  if (const SkillType *skill = unit->getCurrSkill(); skill != nullptr) {
    // The skill owns its sounds; drawing one only moves the container's pick.
    SoundContainer &sounds = const_cast<SoundContainer &>(skill->getSounds());
    if (sounds.getRandSound() != nullptr && passesStartTime(unit, skill->getSoundStartTime())) {
      // Visibility is kept per surface cell, which is coarser than the map cell, hence the
      // conversion. It is asked for the local player's team, so it decides only what this machine
      // plays.
      const SurfaceCell *sc = map->getSurfaceCell(Map::toSurfaceCoords(unit->getPos()));
      if (sc->isVisible(world->getThisTeamIndex()) ||
          world->isWorldRevealedToPlayer(world->getThisFactionIndex())) {
        SoundRenderer::getInstance().playFx(sounds.getRandSound(), unit->getCurrVector(),
                                            listenerPosition());
      }
    }
  }
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after playing skill sound]\n");

  unit->startQueuedUnitParticleSystems();
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance,
                      " [after startQueuedUnitParticleSystems]\n");

  if (hasSkillOfClass(unit, scAttack)) {
    const auto *ast = static_cast<const AttackSkillType *>(unit->getCurrSkill());
    if (passesStartTime(unit, ast->getAttackStartTime())) launchAttack(unit);
  }
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after launchAttack]\n");

  const bool cycleEnded = unit->update();
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after unit->update()]\n");

  if (cycleEnded) {
    // The order matters: the command chooses the next skill, then energy is charged for it, and
    // only then is the skill looked at for spawning and moving. A move the unit cannot pay for has
    // become a stop by then, so its cells do not change.
    updateUnitCommand(unit, -1);
    KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after updateUnitCommand()]\n");
    stopWithoutEnergy(unit);
    KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after computeEp()]\n");
    spawnUnits(unit);
    KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after spawning units]\n");
    if (hasSkillOfClass(unit, scMove)) {
      world->moveUnitCells(unit);
      playWaterSound(unit);
      KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after moveUnitCells()]\n");
    }
  }

  // The die skill marks a death already under way; without that test kill() would run again on
  // every update of a dying unit.
  if (!unit->isAlive() && !hasSkillOfClass(unit, scDie)) unit->kill();
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " %s\n", methodEnd);
  return cycleEnded;
}

// Acts only when computeEp reports that the energy does not suffice: the unit stops and its
// current command is cancelled. A unit under an attack-stopped command may get that same command
// back.
void UnitUpdater::stopWithoutEnergy(Unit *unit) {
  if (!unit->computeEp()) return;

  // A guard that cannot pay for its skill returns to guarding as soon as it can pay for standing.
  std::string guardName;
  // The name is copied before cancelCommand, after which the front command can no longer be relied
  // on.
  if (const Command *front = unit->getCurrentCommand();
      front != nullptr && front->getCommandType() != nullptr &&
      front->getCommandType()->getClass() == ccAttackStopped) {
    guardName = front->getCommandType()->getName(false);
  }
  unit->setCurrSkill(scStop);
  unit->cancelCommand();
  if (guardName.empty()) return;

  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    if (ct->getClass() != ccAttackStopped || ct->getName(false) != guardName) continue;
    const auto *guard = static_cast<const AttackStoppedCommandType *>(ct);
    // The energy must cover the stop skill's cost: at a cost of 10, a unit with 9 stays without
    // the guard order.
    if (unit->getFaction()->reqsOk(ct) && unit->getEp() >= guard->getStopSkillType()->getEpCost()) {
      unit->giveCommand(new Command(ct, Vec2i(0, 0)), true);
    }
    // The first type with the same class and name settles the matter, whether or not the order was
    // given.
    break;
  }
}

// Runs at the end of a cycle and does nothing unless the front command is a plain attack and the
// current skill, if there is one, is an attack. A guard's attack-stopped command therefore spawns
// nothing.
void UnitUpdater::spawnUnits(Unit *unit) {
  if (unit->getCurrSkill() != nullptr && !hasSkillOfClass(unit, scAttack)) return;
  Command *front = unit->getCurrentCommand();
  if (front == nullptr || front->getCommandType() == nullptr ||
      front->getCommandType()->getClass() != ccAttack) {
    return;
  }
  const auto *act = static_cast<const AttackCommandType *>(front->getCommandType());
  const AttackSkillType *ast = act->getAttackSkillType();
  if (ast == nullptr || ast->getSpawnUnit().empty() || ast->getSpawnUnitCount() <= 0) return;

  Faction *faction = unit->getFaction();
  const UnitType *spawnType = faction->getType()->getUnitType(ast->getSpawnUnit());
  for (int i = 0; i < ast->getSpawnUnitCount(); ++i) {
    // A maximum of 0 means no limit. The count is asked again before each unit, so reaching the
    // maximum midway ends the batch with those already placed.
    if (spawnType->getMaxUnitCount() > 0 &&
        faction->getUnitCountForLimit(spawnType) >= spawnType->getMaxUnitCount()) {
      break;
    }
    checkBasicPathFinder(game);
    auto spawned = std::make_unique<Unit>(world->getNextUnitId(faction), new UnitPathBasic(),
                                          Vec2i(0, 0), spawnType, faction, map, 0);
    // When no room is found within the radius, the unique_ptr deletes the unit and the loop goes
    // on to the next one.
    if (!world->placeUnit(unit->getCenteredPos(), spawnPlaceRadius, spawned.get(), false)) {
      continue;
    }
    // Once placed, the unit must outlive this function, so the unique_ptr gives it up before
    // create and born run.
    Unit *born = spawned.release();
    born->create(false);
    born->born(act);
    world->getStats()->produce(faction->getIndex(), spawnType->getCountUnitProductionInStats());
    // The command type is chosen from the spawner's own target, but the order sends the new unit
    // to the spawner's meeting point. If no type fits, it gets no order here.
    if (const CommandType *ct = born->computeCommandType(front->getPos(), front->getUnit());
        ct != nullptr) {
      born->giveCommand(new Command(ct, unit->getMeetingPos()), false);
    }
    // Told last, so that scripts meet a unit that is already created, counted and given its order.
    if (scriptManager != nullptr) scriptManager->onUnitCreated(born);
  }
}

void UnitUpdater::playWaterSound(Unit *unit) {
  using Shared::Util::truncateToDecimals;
  // Both heights are cut to six decimals before comparing, so tiny floating-point differences do
  // not decide. The water must be strictly higher: level with the ground makes no splash.
  const float waterLevel = truncateToDecimals(map->getWaterLevel(), 6);
  const float height = truncateToDecimals(map->getCell(unit->getPos())->getHeight(), 6);
  if (waterLevel > height && unit->getCurrField() == fLand &&
      !Config::getInstance().getBool("DisableWaterSounds", "false")) {
    SoundRenderer::getInstance().playFx(CoreData::getInstance().getWaterSounds().getRandSound(),
                                        unit->getCurrVector(), listenerPosition());
  }
}

// Runs the current command for a real update (frameIndex below 0, as updateUnit passes -1) or lets
// a worker prepare its route (above 0). With 0 no command is run.
void UnitUpdater::updateUnitCommand(Unit *unit, int frameIndex) {
  const Shared::Util::ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " %s\n", methodStart);

  if (unit->hasAnyCommand(false)) {
    const Command *command = unit->getCurrentCommand();
    KORVANE_TRACE(SystemFlags::debugUnitCommands, " unit [%s] has command [%s]\n",
                  unit->toString().c_str(), command->toString().c_str());
    const CommandType *ct = command->getCommandType();
    if (ct == nullptr) throw korvane_runtime_error("command->getCommandType() == NULL");
    if (frameIndex > 0) {
      // A worker only prepares routes: commands that walk start from a clean precache.
      if (ct->usesPathFinder()) {
        if (pathFinder != nullptr) pathFinder->clearUnitPrecache(unit);
        ct->update(this, unit, frameIndex);
      }
    } else if (frameIndex < 0) {
      ct->update(this, unit, frameIndex);
    }
  }
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " [after command update]\n");

  // Asked again after the command ran, since it may just have finished. The stop skill is set
  // directly because the stop order given below takes effect only when it is next updated; until
  // then the unit would keep its old skill.
  if (frameIndex < 0 && !unit->hasAnyCommand() && unit->isOperative()) {
    const UnitType *type = unit->getType();
    if (type->hasSkillClass(scStop)) unit->setCurrSkill(scStop);
    if (const CommandType *stop = type->getFirstCommandTypeOfClass(ccStop); stop != nullptr) {
      unit->giveCommand(new Command(stop, Vec2i(0, 0)), false);
    }
  }
  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance, " %s\n", methodEnd);
}

void UnitUpdater::removeUnitPrecache(Unit *unit) {
  if (pathFinder != nullptr) pathFinder->removeUnitPrecache(unit);
}

void UnitUpdater::clearCaches() {
  if (pathFinder != nullptr) pathFinder->clearAllPrecaches();
}

Vec3f UnitUpdater::listenerPosition() const {
  return gameCamera != nullptr ? gameCamera->getPos() : Vec3f(0.0f, 0.0f, 0.0f);
}

// Needs a current command whose type is a MoveCommandType, as the cast is unchecked. One path
// request per cycle yields a travel state, and that state selects the next skill or ends the
// command.
void UnitUpdater::updateMove(Unit *unit, int frameIndex) {
  Command *command = unit->getCurrentCommand();
  const auto *mct = static_cast<const MoveCommandType *>(command->getCommandType());
  // Following a unit re-aims at its current centre on every cycle.
  const Unit *target = command->getUnit();
  const Vec2i pos = target != nullptr ? target->getCenteredPos() : command->getPos();

  // Only real updates are logged; worker passes leave no entry in the synch log.
  const bool synchLog = frameIndex < 0 && SystemFlags::isEnabled(SystemFlags::debugWorldSynch);
  if (synchLog) {
    unit->logSynchData(
        __FILE__, __LINE__,
        Shared::Util::formatText("[updateMove] pos [%s] unit [%d - %s] cmd [%s]",
                                 pos.toString().c_str(), unit->getId(),
                                 unit->getFullName(false).c_str(), command->toString().c_str()));
  }

  checkBasicPathFinder(game);
  if (pathFinder == nullptr) throw korvane_runtime_error("pathFinder == NULL");
  const TravelState ts = pathFinder->findPath(unit, pos, nullptr, frameIndex);
  // A worker only precomputes the route.
  if (frameIndex >= 0) return;

  switch (ts) {
    case tsMoving:
      unit->setCurrSkill(mct->getMoveSkillType());
      break;
    case tsBlocked:
      unit->setCurrSkill(scStop);
      // A blocked unit stands still but keeps its order and tries again next cycle; the order is
      // given up only once the path itself counts as blocked.
      if (unit->getPath()->isBlocked()) unit->finishCommand();
      break;
    default:
      // Any other state, such as arrival, ends the order. If none is left, updateUnitCommand then
      // puts the unit into its stop skill in the same update.
      unit->finishCommand();
      break;
  }
  if (synchLog) {
    unit->logSynchData(__FILE__, __LINE__,
                       Shared::Util::formatText("[updateMove] tsValue [%d]", static_cast<int>(ts)));
  }
}

void UnitUpdater::updateStop(Unit *unit, int frameIndex) {
  if (frameIndex >= 0) {
    // A standing unit needs no route, so a worker pass just drops what was prepared for it.
    if (pathFinder != nullptr) pathFinder->clearUnitPrecache(unit);
    return;
  }
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, __LINE__, "[updateStop]");
  }
  const Command *command = unit->getCurrentCommand();
  const auto *sct = static_cast<const StopCommandType *>(command->getCommandType());
  // Set before looking for enemies, so the plain stop skill cannot overwrite what the reaction
  // chooses.
  unit->setCurrSkill(sct->getStopSkillType());
  reactToEnemiesInSight(unit, frameIndex);
}

void UnitUpdater::updateSwitchTeam(Unit *, int) {}

}  // namespace Game
}  // namespace Vrell
