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
    : faction(faction), semaphore(0), triggerMutex(std::make_unique<Shared::Platform::Mutex>()) {
  setUniqueID("FactionThread");
}

FactionThread::~FactionThread() {
  stopBeforeDestruction();
  faction = nullptr;
  setMasterController(nullptr);
}

void FactionThread::setQuitStatus(bool value) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, " value = %d\n", value);
  BaseThread::setQuitStatus(value);
  if (value) semaphore.signal();
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, "\n");
}

bool FactionThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

void FactionThread::signal(int frameIndex) {
  if (frameIndex >= 0) {
    ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
    this->frameIndex = frameIndex;
    completed = false;
  }
  semaphore.signal();
}

void FactionThread::setTaskCompleted(int frameIndex) {
  if (frameIndex < 0) return;
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (frameIndex != this->frameIndex) return;
  completed = true;
  completionTrigger.signal(true);
}

bool FactionThread::isSignalCompleted(int frameIndex) {
  if (!getRunningStatus()) return true;
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return frameIndex == this->frameIndex && completed;
}

bool FactionThread::waitTillSignalCompleted(int frameIndex, int waitMilliseconds) {
  const TickDeadline deadline = ticksDeadlineAfter(waitMilliseconds);
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  for (;;) {
    if (frameIndex == this->frameIndex && completed) return true;
    // Looked at under the trigger mutex: the body wakes the waiters under it once it has
    // stopped running, so that wake-up cannot pass between this look and the wait.
    if (!getRunningStatus()) return true;
    const int left = millisecondsUntilTicks(deadline);
    if (left <= 0) return false;
    completionTrigger.waitTillSignalled(triggerMutex.get(), std::min(left, waitSliceMilliseconds));
  }
}

void FactionThread::notifyCompletionWaiters() {
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  completionTrigger.signal(true);
}

void FactionThread::setMasterController(MasterSlaveThreadController *master) {
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  masterController = master;
}

MasterSlaveThreadController *FactionThread::getMasterController() {
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return masterController;
}

void FactionThread::signalSlave(void *userData) {
  signal(*static_cast<int *>(userData));
}

int FactionThread::getFrameIndex() {
  ScopedMutexLock lock(triggerMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return frameIndex;
}

void FactionThread::execute() {
  // Declared first, so that it runs last: after the running flag is clear.
  struct WakeWaitersOnExit {
    FactionThread *thread;
    ~WakeWaitersOnExit() { thread->notifyCompletionWaiters(); }
  } wakeWaiters{this};
  setRunningStatus(true);
  Shared::PlatformCommon::ScopedRunningStatus runningGuard(this);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " ****************** STARTING worker thread this = %p\n",
                KORVANE_LOCATION_ARGS, static_cast<void *>(this));
  }
  try {
    runFrames();
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " ****************** ENDING worker thread this = %p\n",
                  KORVANE_LOCATION_ARGS, static_cast<void *>(this));
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
    // Kept here rather than by the thread entry: the hand-off looks for it as soon as the
    // running flag is clear, which happens before the entry would see the error.
    keepExecutionError(std::make_exception_ptr(korvane_runtime_error(e.what(), true)));
  } catch (...) {
    const std::string text =
        formatText(KORVANE_LOCATION_SHORT_FORMAT " UNKNOWN error\n", KORVANE_LOCATION_ARGS);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    keepExecutionError(std::make_exception_ptr(korvane_runtime_error(text, true)));
  }
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, "\n");
}

void FactionThread::runFrames() {
  while (faction != nullptr) {
    if (getQuitStatus()) {
      KORVANE_TRACE(SystemFlags::debugSystem, "\n");
      break;
    }
    semaphore.waitTillSignalled();
    // Every iteration reports to a master controller exactly once, however it ends.
    Shared::Platform::ScopedSlaveCompletion completion(
        getMasterController(), factionWorkerWaitMilliseconds, KORVANE_MUTEX_OWNER_ID);
    if (getQuitStatus()) {
      KORVANE_TRACE(SystemFlags::debugSystem, "\n");
      break;
    }
    const int frame = getFrameIndex();
    if (frame >= 0) workOnFrame(frame);
    if (getQuitStatus()) {
      KORVANE_TRACE(SystemFlags::debugSystem, "\n");
      break;
    }
  }
}

void FactionThread::setFrameEntryHook(FrameEntryHook hook) {
  frameEntryHook.store(hook);
}

void FactionThread::workOnFrame(int frame) {
  Shared::PlatformCommon::ScopedExecutingTask executingGuard(this);
  setExecutingTask(true);
  if (faction == nullptr) throw korvane_runtime_error("this->faction == NULL");
  if (FrameEntryHook hook = frameEntryHook.load()) hook(faction, frame);
  walkFactionUnitsForFrame(faction, frame);
  setTaskCompleted(frame);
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

bool allWorkersCompleted(const std::vector<Faction *> &factions, int frameIndex) {
  return std::all_of(factions.begin(), factions.end(), [frameIndex](Faction *faction) {
    return faction->isWorkerThreadSignalCompleted(frameIndex);
  });
}

// True when every worker completed the frame within the poll's time.
bool pollWorkersCompleted(const std::vector<Faction *> &factions, int frameIndex) {
  const auto end = std::chrono::steady_clock::now() + pollBeforeBlocking;
  for (;;) {
    if (allWorkersCompleted(factions, frameIndex)) return true;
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
    // A worker whose body ended never reports; it is complete all the same.
    while (!masterController->waitTillSlavesComplete(
        std::min(waitSliceMilliseconds, millisecondsUntilTicks(deadline)))) {
      if (allWorkersCompleted(factions, frameIndex) || millisecondsUntilTicks(deadline) <= 0) break;
    }
  } else {
    for (Faction *faction : factions) faction->signalWorkerThread(frameIndex);
    pollWorkersCompleted(factions, frameIndex);
  }
  // Also after the master's wait: a worker that fails reports while it unwinds, before its error
  // is kept and its running flag cleared.
  for (Faction *faction : factions) {
    FactionThread *worker = faction->getWorkerThread();
    if (worker != nullptr &&
        !worker->waitTillSignalCompleted(frameIndex, millisecondsUntilTicks(deadline))) {
      throwWorkerTimeout(faction, frameIndex, waitMilliseconds);
    }
  }
  for (Faction *faction : factions) {
    if (FactionThread *worker = faction->getWorkerThread()) worker->raiseExecutionError();
  }
}

}  // namespace Game
}  // namespace Vrell
