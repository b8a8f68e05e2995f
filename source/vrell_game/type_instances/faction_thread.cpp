#include "type_instances/faction_thread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::MasterSlaveThreadController;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Every blocking wait of the hand-off lasts at most this long, in milliseconds: a master
// controller's wait then looks whether a worker that can no longer report (its body ended) leaves
// nothing to wait for, and every wait looks at the tick counter again, which a test may move.
constexpr int waitSliceMilliseconds = 10;
// Without a master controller the main thread first polls the workers for this long before it
// blocks: most frames' route searches end well within it, and waking a blocked main thread cost
// about as much as the searches themselves. Each look that finds a worker still busy yields the
// processor, so that a worker sharing it runs.
constexpr auto pollBeforeBlocking = std::chrono::microseconds(1000);

using TickDeadline = uint32_t;
using Shared::Platform::millisecondsUntilTicks;
using Shared::Platform::ticksDeadlineAfter;

std::atomic<FactionThread::FrameEntryHook> frameEntryHook{nullptr};

}  // namespace

FactionThread::FactionThread(Faction *faction)
    : FrameWorkerThread("FactionThread", factionWorkerWaitMilliseconds), faction(faction) {}

FactionThread::~FactionThread() {
  stopBeforeDestruction();
  faction = nullptr;
}

void FactionThread::setFrameEntryHook(FrameEntryHook hook) {
  frameEntryHook.store(hook);
}

bool FactionThread::hasOwner() {
  return faction != nullptr;
}

bool FactionThread::workOnFrame(int frame) {
  if (faction == nullptr) throw korvane_runtime_error("this->faction == NULL");
  if (FrameEntryHook hook = frameEntryHook.load()) hook(faction, frame);
  walkFactionUnitsForFrame(faction, frame);
  return true;
}

void walkFactionUnitsForFrame(Faction *faction, int frame) {
  if (faction == nullptr) throw korvane_runtime_error("this->faction == NULL");
  World *world = faction->getWorld();
  if (world == nullptr) throw korvane_runtime_error("world == NULL");
  {
    // The count is taken once under the lock: the list cannot change during the walk.
    ScopedMutexLock lock(faction->getUnitsMutex(), KORVANE_MUTEX_OWNER_ID);
    const int unitCount = faction->getUnitCount();
    for (int i = 0; i < unitCount; ++i) {
      Unit *unit = faction->getUnit(i);
      if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
      const bool update = unit->needToUpdate();
      if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
        const SkillType *skill = unit->getCurrSkill();
        unit->logSynchDataThreaded(
            __FILE__, __LINE__,
            formatText("unit->needToUpdate() returned: %d updateProgressValue: %ld speed: %ld "
                       "changedActiveCommand: %d df: %ld hf: %ld",
                       update, static_cast<long>(unit->getUpdateProgress()),
                       static_cast<long>(skill->getTotalSpeed(unit->getTotalUpgrade())),
                       unit->getChangedActiveCommand(),
                       static_cast<long>(unit->getDiagonalFactor()),
                       static_cast<long>(unit->getHeightFactor())));
      }
      if (!update) continue;
      UnitUpdater *unitUpdater = world->getUnitUpdater();
      if (unitUpdater == nullptr) throw korvane_runtime_error("world->getUnitUpdater() == NULL");
      unitUpdater->updateUnitCommand(unit, frame);
    }
  }
}

namespace {

[[noreturn]] void throwWorkerTimeout(const Faction *faction, int frameIndex, int waitMilliseconds) {
  const std::string name =
      faction->getType() != nullptr ? faction->getType()->getName(false) : std::string();
  throw korvane_runtime_error(
      formatText("The worker thread of faction %d [%s] has not finished world frame %d within %d "
                 "ms; the match cannot go on",
                 faction->getIndex(), name.c_str(), frameIndex, waitMilliseconds));
}

// A frame is settled for a faction when its worker is done with it or has ended, which leaves
// nothing to wait for: the worker will never report again.
bool allWorkersSettled(const std::vector<Faction *> &factions, int frameIndex) {
  return std::all_of(factions.begin(), factions.end(), [frameIndex](Faction *faction) {
    FactionThread *worker = faction->getWorkerThread();
    return faction->isWorkerThreadSignalCompleted(frameIndex) ||
           (worker != nullptr && worker->hasEnded());
  });
}

// True when every worker settled the frame within the poll's time.
bool pollWorkersSettled(const std::vector<Faction *> &factions, int frameIndex) {
  const auto end = std::chrono::steady_clock::now() + pollBeforeBlocking;
  for (;;) {
    if (allWorkersSettled(factions, frameIndex)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    sched_yield();
  }
}

}  // namespace

void handOffFrameToFactionWorkers(const std::vector<Faction *> &factions, int frameIndex,
                                  MasterSlaveThreadController *masterController,
                                  int waitMilliseconds) {
  const TickDeadline deadline = ticksDeadlineAfter(waitMilliseconds);
  if (masterController != nullptr) {
    int frame = frameIndex;
    masterController->signalSlaves(&frame);
    // A worker whose body ended never reports: the frame then settles without it.
    while (!masterController->waitTillSlavesComplete(
        std::min(waitSliceMilliseconds, millisecondsUntilTicks(deadline)))) {
      if (allWorkersSettled(factions, frameIndex) || millisecondsUntilTicks(deadline) <= 0) break;
    }
  } else {
    for (Faction *faction : factions) faction->signalWorkerThread(frameIndex);
    pollWorkersSettled(factions, frameIndex);
  }
  // Also after the master's wait: a worker that fails reports while it unwinds, before its error
  // is kept and its body ends. Every worker is waited for before anything is raised, so that none
  // is left inside the frame when the error ends the match.
  const Faction *unfinished = nullptr;
  for (Faction *faction : factions) {
    FactionThread *worker = faction->getWorkerThread();
    if (worker != nullptr &&
        !worker->waitTillSignalCompleted(frameIndex, millisecondsUntilTicks(deadline)) &&
        unfinished == nullptr) {
      unfinished = faction;
    }
  }
  // What ended a failed worker says more than the frame it left undone.
  for (Faction *faction : factions) {
    if (FactionThread *worker = faction->getWorkerThread()) worker->raiseExecutionError();
  }
  if (unfinished != nullptr) throwWorkerTimeout(unfinished, frameIndex, waitMilliseconds);
}

}  // namespace Game
}  // namespace Vrell
