// The world step: one world frame on the main thread, with the faction workers' hand-off before
// the main pass, and the World services the unit updater calls while units move.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/script_manager.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/ticks.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/faction_thread.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Platform::Chrono;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// The staggered tick serves the factions in this many slices of a second.
constexpr int staggeredSlices = 8;
// Performance lines are printed only for steps at least this slow (ms).
constexpr int64_t perfReportMilliseconds = 50;
// Verbose console lines: the hand-off above this (ms), the main pass above that (ms).
constexpr int64_t verboseHandOffMilliseconds = 10;
constexpr int64_t verboseMainPassMilliseconds = 20;
// The water splashes of one wading step, each drawn at an offset of this range (cells) from the
// centre of the unit's previous footprint.
constexpr int splashesPerStep = 3;
constexpr float splashOffsetMin = -0.9f;
constexpr float splashOffsetMax = -0.1f;
// Stores further away than this (cells) are never chosen.
constexpr float nearestStoreStartDistance = 1000000.0f;
// Per-frame ageing of the two splash lists: attack markers live four times as long.
constexpr float waterEffectsAmount = 1.0f;
constexpr float attackEffectsAmount = 0.25f;
// The report's class number for a unit without a command or without a skill.
constexpr int noClassCounted = 12;
// A teardown waits this long (ms) for the workers to leave their frames.
constexpr int teardownWaitMilliseconds = factionWorkerWaitMilliseconds;
// While it waits it looks this often (ms).
constexpr int teardownPollMilliseconds = 5;

// The "ShowPerfStats" lines of a step are kept only when the setting is on, and printed to the
// standard output when the step took perfReportMilliseconds or more.
bool showPerfStats() {
  return Config::getInstance().getBool("ShowPerfStats", "false");
}

// Counts of command and skill classes for the report of one faction.
struct ClassCounts {
  std::map<int, int> commands;
  std::map<int, int> skills;
};

int commandClassOf(const Unit *unit) {
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr || command->getCommandType() == nullptr) return noClassCounted;
  return command->getCommandType()->getClass();
}

int skillClassOf(const Unit *unit) {
  const SkillType *skill = unit->getCurrSkill();
  return skill != nullptr ? skill->getClass() : noClassCounted;
}

[[noreturn]] void endWithStuckWorker(const Faction *faction) {
  const std::string text = formatText(
      "The worker thread of faction %d is still inside a world frame after %d ms; the program "
      "ends without freeing what it may still read\n",
      faction->getIndex(), teardownWaitMilliseconds);
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  std::fprintf(stderr, "%s", text.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(EXIT_FAILURE);
}

// The main pass takes the units one after another, and each is a few kilobytes of which the
// update reads a scatter; with every faction's units between two visits, little of one is still
// cached. Asking for the next while this one is updated hides most of that wait. A hint only:
// nothing is read or written.
void prefetchUnit(const Unit *unit) {
  const char *bytes = reinterpret_cast<const char *>(unit);
  constexpr std::size_t cacheLine = 64;
  for (std::size_t offset = 0; offset < sizeof(Unit); offset += cacheLine) {
    __builtin_prefetch(bytes + offset);
  }
}

}  // namespace

int World::staggeredTickInterval() {
  // Below 8 updates a second the integer interval would be 0: every frame is a turn then.
  return std::max(1, GameConstants::updateFps / staggeredSlices);
}

void World::update() {
  Shared::Util::ScopeTimer perf(showPerfStats(), true);
  ++frameCount;

  timeFlow.update();
  KORVANE_TIMER_KEEP(perf, "\n");
  if (scriptManager != nullptr) scriptManager->onDayNightTriggerEvent();
  KORVANE_TIMER_KEEP(perf, "\n");
  waterEffects.update(waterEffectsAmount);
  attackEffects.update(attackEffectsAmount);
  KORVANE_TIMER_KEEP(perf, "\n");
  updateTilesetObjects();
  KORVANE_TIMER_KEEP(perf, "\n");

  if (!factions.empty()) {
    updateAllFactionUnits();
    KORVANE_TIMER_KEEP(perf, "\n");
    underTakeDeadFactionUnits();
    KORVANE_TIMER_KEEP(perf, "\n");
    applyConsumableCosts();
    KORVANE_TIMER_KEEP(perf, "\n");

    if (const float t = minimapFogBlendFactor(); t >= 0.0f) minimap.updateFowTexture(t);
    KORVANE_TIMER_KEEP(perf, "\n");

    if (needToTick()) tick();
    KORVANE_TIMER_KEEP(perf, "\n");
  }
  perf.printKeptIfSlow(perfReportMilliseconds);
}

float World::minimapFogBlendFactor() const {
  // A skip below 0 from the settings blends every frame: -1 would divide by 0. The settings and
  // saved games may give the largest int, whose period is one past it.
  const int64_t period = int64_t{std::max(0, fogOfWarSmoothingFrameSkip)} + 1;
  if (!fogOfWarSmoothing || (int64_t{frameCount} + 1) % period != 0) return -1.0f;
  const int fps = GameConstants::updateFps;
  const float t = static_cast<float>(frameCount % fps) / static_cast<float>(fps);
  return std::clamp(t, 0.0f, 1.0f);
}

bool World::needToTick() const {
  const int interval = staggeredFactionUpdates ? staggeredTickInterval() : GameConstants::updateFps;
  return frameCount % interval == 0;
}

bool World::canTickFaction(int factionIndex) const {
  const int interval = staggeredTickInterval();
  int expected = frameCount / interval - 1;
  if (expected >= staggeredSlices) expected = expected % staggeredSlices;
  const bool result = expected == factionIndex;
  KORVANE_TRACE(SystemFlags::debugUnitCommands,
                " factionIdx = %d, frameCount = %d, GameConstants::updateFps = %d, "
                "expectedFactionIdx = %d, factionUpdateInterval = %d, result = %d\n",
                factionIndex, frameCount, GameConstants::updateFps, expected, interval, result);
  return result;
}

int World::tickFactionIndex() const {
  int result = -1;
  for (int i = 0; i < getFactionCount(); ++i) {
    if (canTickFaction(i)) {
      result = i;
      break;
    }
  }
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " factionIdxToTick = %d\n", result);
  return result;
}

FactionHandOff World::currentFactionHandOff() const {
  if (factionHandOff != FactionHandOff::fromSettings) return factionHandOff;
  return Config::getInstance().getBool("EnableNewThreadManager", "false") ? FactionHandOff::barrier
                                                                          : FactionHandOff::threads;
}

void World::handOffToFactionWorkers() {
  const FactionHandOff mode = currentFactionHandOff();
  Chrono chrono(true);
  if (mode == FactionHandOff::inlineWalk) {
    for (Faction *faction : factions) {
      if (faction->getWorkerThread() != nullptr) walkFactionUnitsForFrame(faction, frameCount);
    }
    return;
  }
  const bool barrier = mode == FactionHandOff::barrier;
  // Raises for a worker that failed or is late: the frame's main pass then never runs.
  handOffFrameToFactionWorkers(factions, frameCount, barrier ? &masterController : nullptr,
                               factionWorkerWaitMilliseconds);
  const int64_t took = chrono.getMillis();
  if (SystemFlags::VERBOSE_MODE_ENABLED && took >= verboseHandOffMilliseconds) {
    if (barrier) {
      std::printf(KORVANE_LOCATION_FORMAT
                  " *** Faction thread preprocessing took [%lld] msecs for %d factions for "
                  "frameCount = %d slavesCompleted = %d.\n",
                  KORVANE_LOCATION_ARGS, static_cast<long long>(took), getFactionCount(),
                  frameCount, 1);
    } else {
      std::printf(KORVANE_LOCATION_FORMAT
                  " *** Faction thread preprocessing took [%lld] msecs for %d factions for "
                  "frameCount = %d.\n",
                  KORVANE_LOCATION_ARGS, static_cast<long long>(took), getFactionCount(),
                  frameCount);
    }
  }
}

void World::updateAllFactionUnits() {
  Shared::Util::ScopeTimer perf(showPerfStats(), true);
  if (scriptManager != nullptr) scriptManager->onTimerTriggerEvent();
  KORVANE_TIMER_KEEP(perf, "\n");

  for (Faction *faction : factions) {
    faction->clearUnitsPathfinding();
    if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) faction->clearWorldSynchLog();
  }
  using WallClock = std::chrono::steady_clock;
  const WallClock::time_point handOffStart = WallClock::now();
  handOffToFactionWorkers();
  const WallClock::time_point mainPassStart = WallClock::now();
  lastFrameTimes.handOffMillis =
      std::chrono::duration<double, std::milli>(mainPassStart - handOffStart).count();
  KORVANE_TIMER_KEEP(perf, "\n");

  Chrono mainPass(true);
  int totalUnitsProcessed = 0;
  for (int f = 0; f < getFactionCount(); ++f) {
    Faction *faction = factions[static_cast<std::size_t>(f)];
    faction->flushWorldSynchLog();
    faction->clearUnitsPathfinding();

    ClassCounts counts;
    int unitCountUpdated = 0;
    int unitCountStuck = 0;
    // Units made during the pass wait for the next frame.
    const int unitCount = faction->getUnitCount();
    for (int i = 0; i < unitCount; ++i) {
      Unit *unit = faction->getUnit(i);
      if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
      if (i + 1 < unitCount) prefetchUnit(faction->getUnit(i + 1));
      if (perf.keepsLines()) {
        ++counts.commands[commandClassOf(unit)];
        ++counts.skills[skillClassOf(unit)];
      }
      // Draws from the unit's generator: every peer asks every unit, in this order, whatever
      // the answer is used for.
      if (unit->wasStuckRecently()) ++unitCountStuck;
      if (unitUpdater->updateUnit(unit)) ++unitCountUpdated;
    }
    totalUnitsProcessed += unitCount;
    if (perf.keepsLines()) {
      KORVANE_TIMER_KEEP(perf,
                         " faction: %d / %d unitCount = %d unitCountUpdated = %d "
                         "unitCountStuck = %d\n",
                         f, getFactionCount(), unitCount, unitCountUpdated, unitCountStuck);
      for (const auto &[commandClass, count] : counts.commands) {
        perf.keep(formatText("Command class = %d, count = %d\n", commandClass, count));
      }
      for (const auto &[skillClass, count] : counts.skills) {
        perf.keep(formatText("Skill class = %d, count = %d\n", skillClass, count));
      }
    }
  }
  lastFrameTimes.mainPassMillis =
      std::chrono::duration<double, std::milli>(WallClock::now() - mainPassStart).count();
  const int64_t mainPassTook = mainPass.getMillis();
  if (SystemFlags::VERBOSE_MODE_ENABLED && mainPassTook >= verboseMainPassMilliseconds) {
    std::printf(KORVANE_LOCATION_FORMAT
                " *** Faction MAIN thread processing took [%lld] msecs for %d factions for "
                "frameCount = %d.\n",
                KORVANE_LOCATION_ARGS, static_cast<long long>(mainPassTook), getFactionCount(),
                frameCount);
  }
  KORVANE_TIMER_KEEP(perf, " totalUnitsProcessed = %d\n", totalUnitsProcessed);
  perf.printKeptIfSlow(perfReportMilliseconds);
}

void World::underTakeDeadFactionUnits() {
  int factionIdxToTick = -1;
  if (staggeredFactionUpdates) {
    factionIdxToTick = tickFactionIndex();
    if (factionIdxToTick < 0) return;
  }
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " factionIdxToTick = %d, factionCount = %d\n",
                factionIdxToTick, getFactionCount());
  for (int f = 0; f < getFactionCount(); ++f) {
    if (factionIdxToTick != -1 && factionIdxToTick != f) continue;
    Faction *faction = factions[static_cast<std::size_t>(f)];
    KORVANE_TRACE(SystemFlags::debugUnitCommands,
                  " factionIdxToTick = %d, i = %d, unitCount = %d\n", factionIdxToTick, f,
                  faction->getUnitCount());
    // Downwards: removing a unit keeps the indices of those not yet visited.
    for (int i = faction->getUnitCount() - 1; i >= 0; --i) {
      Unit *unit = faction->getUnit(i);
      if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
      if (!unit->getToBeUndertaken()) continue;
      unit->undertake();
      delete unit;
    }
  }
}

void World::applyConsumableCosts() {
  if (techTree == nullptr) return;
  for (int r = 0; r < techTree->getResourceTypeCount(); ++r) {
    const ResourceType *rt = techTree->getResourceType(r);
    if (rt->getClass() != rcConsumable) continue;
    if (rt->getInterval() <= 0) {
      // The modulus would be 0: such a resource is never consumed.
      if (reportedBadConsumables.insert(rt).second) {
        const std::string text = formatText(
            "The consumable resource [%s] has an interval of %d seconds; it is never consumed\n",
            rt->getName(false).c_str(), rt->getInterval());
        SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
        std::fprintf(stderr, "%s", text.c_str());
      }
      continue;
    }
    if (frameCount % (GameConstants::updateFps * rt->getInterval()) != 0) continue;
    for (Faction *faction : factions) {
      if (faction == nullptr) throw korvane_runtime_error("faction == NULL");
      faction->applyConsumption(rt);
    }
  }
}

void World::updateTilesetObjects() {
  // Only the cells with objects, in memory order: walking the whole grid read every cell of a
  // large map each frame. Each object's step reads and writes that object alone, so the order of
  // the objects changes nothing.
  for (SurfaceCell *cell : map.getObjectCells()) {
    if (Object *object = cell->getObject()) object->update();
  }
}

void World::tick() {
  Shared::Util::ScopeTimer perf(showPerfStats(), true);
  int k = -1;
  if (staggeredFactionUpdates) {
    k = tickFactionIndex();
    if (k < 0) return;
  }
  computeFow(k);
  KORVANE_TIMER_KEEP(perf, " fogOfWar: %d\n", fogOfWar);
  if ((k == -1 || k == 0) && !fogOfWarSmoothing) minimap.updateFowTexture(1.0f);
  KORVANE_TIMER_KEEP(perf, "\n");

  for (int f = 0; f < getFactionCount(); ++f) {
    if (k != -1 && k != f) continue;
    Faction *faction = factions[static_cast<std::size_t>(f)];
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
      unit->tick();
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  for (int f = 0; f < getFactionCount(); ++f) {
    if (k != -1 && k != f) continue;
    Faction *faction = factions[static_cast<std::size_t>(f)];
    for (int r = 0; techTree != nullptr && r < techTree->getResourceTypeCount(); ++r) {
      const ResourceType *rt = techTree->getResourceType(r);
      if (rt->getClass() != rcConsumable) continue;
      int balance = 0;
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        const Resource *cost = unit->getType()->getCost(rt);
        if (cost != nullptr && unit->isOperative()) balance -= cost->getAmount();
      }
      faction->setResourceBalance(rt, balance);
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");
  perf.printKeptIfSlow(perfReportMilliseconds);
}

void World::moveUnitCells(Unit *unit) {
  if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
  const Vec2i newPos = unit->getTargetPos();
  if (newPos != unit->getPos()) {
    // Cells another unit holds refuse the unit: a moving one is not placed and stays where it
    // stands, any other raises the occupied-cell error. Either way it keeps the cells it stands
    // on, so they are given up only for a placement that will be made.
    if (map.footprintOccupant(unit, newPos, unit->getType(), false) == nullptr) {
      map.clearUnitCells(unit, unit->getPos());
    }
    map.putUnitCells(unit, newPos);
  }
  unit->getFaction()->addCloseResourceTargetToCache(newPos);

  if (tileset->getWaterEffects() && unit->getCurrField() == fLand) {
    const Vec2i &lastPos = unit->getLastPos();
    const float height = Shared::Util::truncateToDecimals(map.getCell(lastPos)->getHeight(), 6);
    if (map.getWaterLevel() > height) {
      const int size = unit->getType()->getSize();
      const float half = static_cast<float>(size) * 0.5f;
      for (int i = 0; i < splashesPerStep; ++i) {
        // x first: two statements, so the order of the draws is fixed.
        const float x = random.randRange(splashOffsetMin, splashOffsetMax) +
                        static_cast<float>(lastPos.x) + half;
        const float y = random.randRange(splashOffsetMin, splashOffsetMax) +
                        static_cast<float>(lastPos.y) + half;
        waterEffects.addWaterSplash(Vec2f(x, y), size);
      }
    }
  }
  if (scriptManager != nullptr) scriptManager->onCellTriggerEvent(unit);
}

Unit *World::nearestStore(const Vec2i &pos, int factionIndex, const ResourceType *resourceType) {
  if (factionIndex >= getFactionCount()) {
    throw korvane_runtime_error("factionIndex >= getFactionCount()");
  }
  Faction *faction = getFaction(factionIndex);
  float bestDistance = nearestStoreStartDistance;
  Unit *best = nullptr;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *unit = faction->getUnit(i);
    if (unit->getType()->getStoredAmount(resourceType) <= 0 || !unit->isOperative()) continue;
    const float distance = pos.dist(unit->getPos());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = unit;
    }
  }
  return best;
}

void World::waitForFactionWorkersToLeaveFrames() {
  for (Faction *faction : factions) {
    if (FactionThread *worker = faction->getWorkerThread()) worker->signalQuit();
  }
  const uint32_t start = Shared::Platform::getTicks();
  for (Faction *faction : factions) {
    FactionThread *worker = faction->getWorkerThread();
    if (worker == nullptr) continue;
    while (worker->getExecutingTask()) {
      if (static_cast<int32_t>(Shared::Platform::getTicks() - start) >= teardownWaitMilliseconds) {
        endWithStuckWorker(faction);
      }
      Shared::Platform::sleep(teardownPollMilliseconds);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
