#include "platform/sdl/thread_garbage_collector.h"

#include <SDL/SDL.h>

namespace Shared {
namespace Platform {

namespace {
// Pause after a pass that found nothing to delete; a burst of finishing threads is cleared
// without it.
constexpr int idlePollMilliseconds = 200;
}  // namespace

ThreadGarbageCollector::ThreadGarbageCollector() {
  setUniqueID("ThreadGarbageCollector");
  removeFromThreadList();
}

ThreadGarbageCollector::~ThreadGarbageCollector() {
  stopBeforeDestruction();
  // Threads handed over after the final pass.
  cleanupPendingThreads();
}

void ThreadGarbageCollector::addThread(Thread *thread) {
  thread->removeFromThreadList();
  ScopedMutexLock lock(&mutexPendingThreads);
  pendingThreads.push_back(thread);
}

bool ThreadGarbageCollector::cleanupPendingThreads() {
  std::vector<Thread *> finished;
  {
    ScopedMutexLock lock(&mutexPendingThreads);
    finished.swap(pendingThreads);
  }
  // Deleted outside the lock: a deletion joins its thread, which must be able to finish.
  for (Thread *thread : finished) delete thread;
  return !finished.empty();
}

void ThreadGarbageCollector::execute() {
  setRunningStatus(true);
  Shared::PlatformCommon::ScopedRunningStatus runningGuard(this);
  while (!getQuitStatus()) {
    const bool deleted = cleanupPendingThreads();
    if (!deleted && !getQuitStatus()) SDL_Delay(idlePollMilliseconds);
  }
  cleanupPendingThreads();
  setRunningStatus(false);
}

}  // namespace Platform
}  // namespace Shared
