/*
 * Keeps the life-cycle flags of a thread object behind separate mutexes and stops its body by
 * request, not by force. A body run through runWorkerLoop is marked running, runs its loop, has an
 * escaping exception caught and passed to keepExecutionError, and is marked stopped on the way
 * out. Another thread calls shutdownAndWait, which sets the quit flag and polls the running state
 * up to a time limit; the destructor does this too and then joins. A process-wide registry of
 * object addresses tells whether a thread object still exists.
 */
#include "platform/common/base_thread.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <exception>
#include <map>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::wallClockSeconds;
using Shared::Util::SystemFlags;

namespace {

// How long shutdownAndWait waits for a body to leave its loop, in wall-clock seconds; a body in
// the middle of a task is given less, since its owner usually cannot wait for the task.
constexpr int64_t stopLimitSeconds = 5;
constexpr int64_t stopLimitWhileExecutingSeconds = 2;

bool traceEnabled() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

// The live-thread registry: kept for the life of the process, since threads may be destroyed by
// other statics at exit.
struct Registry {
  Mutex mutex;
  // Keyed by object address. The constructor raises the count from 0 to 1, and the destructor
  // erases the entry once the count falls below 1.
  std::map<void *, int> counts;
};
// The first call builds the registry; the language runs a local static's initialiser once even
// when several threads arrive together.
Registry &registry() {
  static Registry *instance = new Registry();
  return *instance;
}

}  // namespace

BaseThread::BaseThread() {
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  }
  ptr = this;
  {
    Registry &live = registry();
    ScopedMutexLock lock(&live.mutex);
    ++live.counts[ptr];
  }
  uniqueID = "base_thread";
  setQuitStatus(false);
  setRunningStatus(false);
  setHasBeginExecution(false);
  setExecutingTask(false);
  setDeleteSelfOnExit(false);
  setThreadOwnerValid(true);
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  }
}

BaseThread::~BaseThread() {
  leaveThreadList();
  const std::string id = getUniqueID();
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s]\n", id.c_str());
  }
  const bool stopped = shutdownAndWait();
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s] ret [%d] END\n", id.c_str(), stopped);
  }
  {
    // Once the entry is gone, isThreadDeleted answers true, so a body that is still ending no
    // longer gets this object marked for cleanup through markForCleanupIfRequested.
    Registry &live = registry();
    ScopedMutexLock lock(&live.mutex);
    auto found = live.counts.find(ptr);
    if (found == live.counts.end()) {
      std::fprintf(stderr, "%s\n",
                   Shared::Util::formatText("invalid thread delete for ptr: %p", ptr).c_str());
    } else if (--found->second < 1) {
      live.counts.erase(found);
    }
  }
  // The body still reads the flags while it leaves its loop: wait for it before they go.
  joinThread();
}

// Takes the destructor's steps except for the registry entry, which stays until the object is
// destroyed. For a body that has run and ended, the destructor's own shutdownAndWait then returns
// at once.
void BaseThread::stopBeforeDestruction() {
  leaveThreadList();
  shutdownAndWait();
  joinThread();
}

void BaseThread::setQuitStatus(bool value) {
  // Copied before the quit lock is taken, so this method never holds the ID lock and the quit lock
  // together.
  const std::string id = getUniqueID();
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s]\n", id.c_str());
  }
  {
    const char *const owner = KORVANE_MUTEX_OWNER_ID;
    ScopedMutexLock lock(&mutexQuit, owner);
    mutexQuit.setOwnerId(owner);
    quit = value;
  }
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s] END\n", id.c_str());
  }
}

void BaseThread::signalQuit() {
  setQuitStatus(true);
}

bool BaseThread::getQuitStatus() {
  ScopedMutexLock lock(&mutexQuit, KORVANE_MUTEX_OWNER_ID);
  return quit;
}

// A thread whose body has not begun counts as running, so a shutdown waits for it instead of
// missing a late start. As running/begun: false/false after construction gives true, true/true in
// the loop gives true, and false/true after the end gives false.
bool BaseThread::getRunningStatus() {
  // Both flags are read under the running lock, which setRunningStatus holds while it sets them:
  // read apart, a body starting in between would look neither begun-pending nor running.
  ScopedMutexLock lock(&mutexRunning, KORVANE_MUTEX_OWNER_ID);
  return running || !getHasBeginExecution();
}

// Setting false leaves the begun flag alone; that is what lets getRunningStatus report a finished
// body as stopped.
void BaseThread::setRunningStatus(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexRunning, owner);
  mutexRunning.setOwnerId(owner);
  running = value;
  // Nested on purpose (running, then begin-execution): the only nesting of these locks.
  if (value) setHasBeginExecution(true);
}

bool BaseThread::getHasBeginExecution() {
  ScopedMutexLock lock(&mutexBeginExecution, KORVANE_MUTEX_OWNER_ID);
  return hasBeginExecution;
}

void BaseThread::setHasBeginExecution(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexBeginExecution, owner);
  mutexBeginExecution.setOwnerId(owner);
  hasBeginExecution = value;
}

bool BaseThread::getDeleteSelfOnExit() {
  ScopedMutexLock lock(&mutexDeleteSelfOnExit, KORVANE_MUTEX_OWNER_ID);
  return deleteSelfOnExit;
}

void BaseThread::setDeleteSelfOnExit(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexDeleteSelfOnExit, owner);
  mutexDeleteSelfOnExit.setOwnerId(owner);
  deleteSelfOnExit = value;
}

void BaseThread::setExecutingTask(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexExecutingTask, owner);
  mutexExecutingTask.setOwnerId(owner);
  executingTask = value;
}

bool BaseThread::getExecutingTask() {
  ScopedMutexLock lock(&mutexExecutingTask, KORVANE_MUTEX_OWNER_ID);
  return executingTask;
}

void BaseThread::setThreadOwnerValid(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexThreadOwnerValid, owner);
  mutexThreadOwnerValid.setOwnerId(owner);
  threadOwnerValid = value;
}

bool BaseThread::getThreadOwnerValid() {
  ScopedMutexLock lock(&mutexThreadOwnerValid, KORVANE_MUTEX_OWNER_ID);
  return threadOwnerValid;
}

// The flag's lock is released again before the return, so the caller receives the mutex unlocked,
// or null when the owner is marked invalid, and has to test for null before locking.
Mutex *BaseThread::getMutexThreadOwnerValid() {
  return getThreadOwnerValid() ? &mutexThreadOwnerValid : nullptr;
}

void BaseThread::setUniqueID(const std::string &id) {
  ScopedMutexLock lock(&mutexUniqueID, KORVANE_MUTEX_OWNER_ID);
  uniqueID = id;
}

std::string BaseThread::getUniqueID() {
  ScopedMutexLock lock(&mutexUniqueID, KORVANE_MUTEX_OWNER_ID);
  return uniqueID;
}

// Returns true without setting the quit flag if the body has already ended. False means that the
// body outlasted the limit and may still be using the object.
bool BaseThread::shutdownAndWait() {
  const std::string id = getUniqueID();
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s]\n", id.c_str());
  }
  if (!getRunningStatus()) {
    if (traceEnabled()) {
      KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s] END\n", id.c_str());
    }
    return true;
  }
  signalQuit();
  SDL_Delay(0);
  const int64_t limit = canShutdown(false) ? stopLimitSeconds : stopLimitWhileExecutingSeconds;
  bool stopped = false;
  const int64_t started = wallClockSeconds();
  // The difference is in whole seconds and the limit itself still passes: with a limit of 2 the
  // loop goes on at 0, 1 and 2 and gives up at 3.
  while (wallClockSeconds() - started <= limit) {
    if (!getRunningStatus()) {
      stopped = true;
      break;
    }
    SDL_Delay(0);
  }
  SDL_Delay(0);
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s] END\n", id.c_str());
  }
  return stopped;
}

bool BaseThread::canShutdown(bool) {
  return true;
}

bool BaseThread::canShutdownUnlessExecutingTask(bool deleteSelfIfShutdownDelayed) {
  // Held while deciding, so that the body cannot end its task and pass its own look at
  // deleteSelfOnExit between our test and our marking: it would then be deleted by nobody.
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexExecutingTask, owner);
  // Reads the field directly because this method already holds the lock that getExecutingTask
  // would take.
  if (!executingTask) return true;
  // The delete flag has to be set before markForCleanupIfRequested, which does nothing without it.
  // These calls take other locks while the executing-task lock is held, so code holding one of
  // those must not wait for this one.
  if (deleteSelfIfShutdownDelayed) {
    setDeleteSelfOnExit(true);
    markForCleanupIfRequested();
    signalQuit();
  }
  return false;
}

// Exceptions from the loop end here instead of leaving the thread. onExit may be empty; it is
// called from a destructor, so an exception escaping it would end the process.
void BaseThread::runWorkerLoop(const std::function<void()> &loop,
                               const std::function<void()> &onExit) {
  // Declared before runningGuard and therefore destroyed after it: onExit runs when the running
  // flag is already false, and a shutdownAndWait elsewhere may have returned by then.
  struct RunOnExit {
    const std::function<void()> &action;
    ~RunOnExit() {
      if (action) action();
    }
  } exitAction{onExit};
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " ****************** STARTING worker thread this = %p\n",
                KORVANE_LOCATION_ARGS, static_cast<void *>(this));
  }
  try {
    loop();
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " ****************** ENDING worker thread this = %p\n",
                  KORVANE_LOCATION_ARGS, static_cast<void *>(this));
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    // Only the message text is carried over into the new exception; the type of the caught one is
    // lost.
    keepExecutionError(
        std::make_exception_ptr(Shared::Platform::korvane_runtime_error(e.what(), true)));
  } catch (...) {
    const std::string text = Shared::Util::formatText(
        KORVANE_LOCATION_SHORT_FORMAT " UNKNOWN error\n", KORVANE_LOCATION_ARGS);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    keepExecutionError(
        std::make_exception_ptr(Shared::Platform::korvane_runtime_error(text, true)));
  }
}

// A null thread gives false, the same answer as a body that did not stop in time.
bool BaseThread::shutdownThreadAndWait(BaseThread *thread) {
  if (thread == nullptr) return false;
  return thread->shutdownAndWait();
}

// The registry check keeps an object whose destructor has already removed its entry from being
// marked.
void BaseThread::markForCleanupIfRequested() {
  if (getDeleteSelfOnExit() && !isThreadDeleted(ptr)) setAutoCleanup(true);
}

// The address is only looked up, never dereferenced, so it may belong to an object that is gone. A
// new thread object built at the same address counts as alive.
bool BaseThread::isThreadDeleted(void *address) {
  Registry &live = registry();
  ScopedMutexLock lock(&live.mutex);
  auto found = live.counts.find(address);
  return found == live.counts.end() || found->second < 1;
}

// Remembers how many exceptions were already in flight, so that the destructor can recognise a new
// one. If 1 was in flight at entry and still is at exit, 1 > 1 is false and the exit counts as
// normal.
ScopedRunningStatus::ScopedRunningStatus(BaseThread *thread)
    : thread(thread), uncaughtAtEntry(std::uncaught_exceptions()) {}

ScopedRunningStatus::~ScopedRunningStatus() {
  if (thread == nullptr) return;
  // Done before the running flag is cleared, since after that a waiting shutdownAndWait can return
  // and its caller can move on to destroying the thread.
  if (std::uncaught_exceptions() > uncaughtAtEntry) thread->markForCleanupIfRequested();
  thread->setRunningStatus(false);
}

// Clears the flag however the task's scope is left. Doing so needs the executing-task lock, so a
// task cannot be marked finished while canShutdownUnlessExecutingTask is deciding.
ScopedExecutingTask::~ScopedExecutingTask() {
  if (thread != nullptr) thread->setExecutingTask(false);
}

}  // namespace PlatformCommon
}  // namespace Shared
