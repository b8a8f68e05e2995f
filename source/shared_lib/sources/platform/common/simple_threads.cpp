#include "platform/common/simple_threads.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <exception>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/wall_clock.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::wallClockSeconds;
using Shared::Util::SystemFlags;

namespace {

// A task thread whose last task ended this long ago (wall-clock seconds) is lagging; the shell
// then runs the sound update itself.
constexpr int64_t executionLagSeconds = 5;

// The log writer writes a batch at most this often (wall-clock seconds) ...
constexpr int64_t logBatchIntervalSeconds = 5;
// ... or at once when more entries than this are queued, so the queue cannot grow without bound.
constexpr std::size_t maxQueuedLogEntries = 999999;
// How often the log writer wakes to look at its queue, in milliseconds.
constexpr int logWriterWakeMilliseconds = 25;

bool traceEnabled() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

void logError(const std::string &message) {
  try {
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", message.c_str());
  } catch (const std::exception &) {
    std::fprintf(stderr, "%s", message.c_str());
  }
}

// A macro, so that the text names the catching site.
#define KORVANE_LOG_THREAD_ERROR(text)                                       \
  logError(Shared::Util::formatText(KORVANE_LOCATION_FORMAT " Error [%s]\n", \
                                    KORVANE_LOCATION_ARGS, (text)))

}  // namespace

SimpleTaskThread::SimpleTaskThread(SimpleTaskCallbackInterface *simpleTaskInterface,
                                   unsigned int executionCount, int millisecsBetweenExecutions,
                                   bool needTaskSignal)
    : simpleTaskInterface(simpleTaskInterface),
      simpleTaskInterfaceValid(simpleTaskInterface != nullptr),
      executionCount(executionCount),
      millisecsBetweenExecutions(millisecsBetweenExecutions),
      needTaskSignal(needTaskSignal),
      lastExecuteTimestamp(wallClockSeconds()) {
  setUniqueID("SimpleTaskThread");
  if (simpleTaskInterfaceValid) this->simpleTaskInterface->setupTask(this);
}

SimpleTaskThread::~SimpleTaskThread() {
  // The hook runs after the last task, and the members outlive the body.
  stopBeforeDestruction();
  try {
    if (overrideShutdownTask != nullptr) {
      const taskFunctionCallback hook = overrideShutdownTask;
      overrideShutdownTask = nullptr;
      hook(this);
    } else if (simpleTaskInterface != nullptr && getTaskCallbackValid()) {
      SimpleTaskCallbackInterface *callback = simpleTaskInterface;
      simpleTaskInterface = nullptr;
      callback->shutdownTask(this);
    }
  } catch (const std::exception &e) {
    // A destructor cannot pass it on without ending the process (the collector deletes these
    // threads on its own thread): the log keeps it.
    KORVANE_LOG_THREAD_ERROR(e.what());
  }
}

void SimpleTaskThread::setTaskCallbackValid(bool value) {
  const char *const owner = KORVANE_MUTEX_OWNER_ID;
  ScopedMutexLock lock(&mutexSimpleTaskInterfaceValid, owner);
  simpleTaskInterfaceValid = value;
}

bool SimpleTaskThread::getTaskCallbackValid() {
  ScopedMutexLock lock(&mutexSimpleTaskInterfaceValid, KORVANE_MUTEX_OWNER_ID);
  return simpleTaskInterfaceValid;
}

void SimpleTaskThread::setTaskSignalled(bool value) {
  ScopedMutexLock lock(&mutexTaskSignaller, KORVANE_MUTEX_OWNER_ID);
  taskSignalled = value;
}

bool SimpleTaskThread::getTaskSignalled() {
  ScopedMutexLock lock(&mutexTaskSignaller, KORVANE_MUTEX_OWNER_ID);
  return taskSignalled;
}

bool SimpleTaskThread::isThreadExecutionLagging() {
  ScopedMutexLock lock(&mutexLastExecuteTimestamp, KORVANE_MUTEX_OWNER_ID);
  return wallClockSeconds() - lastExecuteTimestamp >= executionLagSeconds;
}

void SimpleTaskThread::setOverrideShutdownTask(taskFunctionCallback overrideShutdownTask) {
  this->overrideShutdownTask = overrideShutdownTask;
}

bool SimpleTaskThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

void SimpleTaskThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (getQuitStatus()) {
    // A thread told to delete itself must still reach the collector.
    markForCleanupIfRequested();
    setRunningStatus(false);
    return;
  }
  const std::string id = getUniqueID();
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s]\n", id.c_str());
  }
  try {
    unsigned int passes = 0;
    for (;;) {
      if (SystemFlags::VERBOSE_MODE_ENABLED) {
        std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
      }
      if (simpleTaskInterface == nullptr || !getTaskCallbackValid()) break;
      bool run = true;
      if (needTaskSignal) {
        run = getTaskSignalled();
        if (run) setTaskSignalled(false);
      }
      if (getQuitStatus()) break;
      if (run && !getQuitStatus()) {
        ScopedExecutingTask executingGuard(this);
        setExecutingTask(true);
        simpleTaskInterface->simpleTask(this);
        {
          ScopedMutexLock lock(&mutexLastExecuteTimestamp, KORVANE_MUTEX_OWNER_ID);
          lastExecuteTimestamp = wallClockSeconds();
        }
        setExecutingTask(false);
      }
      if (executionCount != 0) {
        ++passes;
        if (passes >= executionCount) break;
      }
      if (getQuitStatus()) break;
      SDL_Delay(millisecsBetweenExecutions > 0 ? static_cast<Uint32>(millisecsBetweenExecutions)
                                               : 0);
    }
  } catch (const std::exception &e) {
    KORVANE_LOG_THREAD_ERROR(e.what());
    keepExecutionError(std::make_exception_ptr(korvane_runtime_error(e.what(), true)));
  } catch (...) {
    KORVANE_LOG_THREAD_ERROR("UNKNOWN Error");
    keepExecutionError(std::current_exception());
  }
  const bool mustDeleteSelf = getDeleteSelfOnExit();
  // Traced while still running: whoever waits for the thread to end may close the log next.
  if (traceEnabled()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " uniqueID [%s] END\n", id.c_str());
  }
  setRunningStatus(false);
  if (mustDeleteSelf && !BaseThread::isThreadDeleted(this)) setAutoCleanup(true);
}

bool stopAndDeleteTaskThread(SimpleTaskThread *thread) {
  if (thread == nullptr) return false;
  if (BaseThread::shutdownThreadAndWait(thread)) {
    delete thread;
    return true;
  }
  // Decided under the thread's task lock: marked here, it reaches the collector when its task
  // ends.
  if (!thread->canShutdown(true)) return false;
  // Out of its task and leaving its loop: the destructor waits for the rest.
  delete thread;
  return true;
}

LogFileThread::LogFileThread()
    : mutexLogList(KORVANE_MUTEX_OWNER_ID), lastSaveToDisk(wallClockSeconds()) {
  setUniqueID("LogFileThread");
}

LogFileThread::~LogFileThread() {
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("#1 " KORVANE_LOCATION_FORMAT " LogFile thread is deleting\n",
                KORVANE_LOCATION_ARGS);
  }
  stopBeforeDestruction();
}

bool LogFileThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

bool LogFileThread::addLogEntry(int type, const std::string &logEntry) {
  ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
  if (!acceptingEntries) return false;
  logList.push_back(LogFileEntry{type, logEntry, static_cast<time_t>(wallClockSeconds())});
  return true;
}

std::size_t LogFileThread::getLogEntryBufferCount() {
  ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
  return logList.size();
}

bool LogFileThread::checkSaveCurrentLogBufferToDisk() {
  const int64_t now = wallClockSeconds();
  const bool due = now - lastSaveToDisk >= logBatchIntervalSeconds ||
                   getLogEntryBufferCount() > maxQueuedLogEntries;
  if (due) lastSaveToDisk = now;
  return due;
}

void LogFileThread::saveToDisk() {
  ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
  const std::size_t logCount = logList.size();
  if (logCount == 0) return;
  const std::vector<LogFileEntry> batch(logList.begin(), logList.begin() + logCount);
  lock.release();

  // Written without the lock, so that tracing threads never wait for file output.
  for (const LogFileEntry &entry : batch) {
    SystemFlags::logDebugEntry(static_cast<SystemFlags::DebugType>(entry.type), entry.entry,
                               entry.entryDateTime);
  }

  ScopedMutexLock removeLock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
  if (!logList.empty()) {
    if (logList.size() < logCount) {
      throw korvane_runtime_error(Shared::Util::formatText(
          "logList.size() <= logCount [%lld][%lld]", static_cast<long long>(logList.size()),
          static_cast<long long>(logCount)));
    }
    logList.erase(logList.begin(), logList.begin() + logCount);
  }
}

void LogFileThread::finalFlush() {
  // Entries queued while a batch is written would otherwise be left behind at the end.
  for (;;) {
    saveToDisk();
    ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
    if (logList.empty()) {
      acceptingEntries = false;
      return;
    }
  }
}

void LogFileThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (getQuitStatus()) {
    // Told to quit before it began: entries queued meanwhile are still written, not lost.
    try {
      finalFlush();
    } catch (const std::exception &e) {
      KORVANE_LOG_THREAD_ERROR(e.what());
    }
    {
      ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
      acceptingEntries = false;
    }
    markForCleanupIfRequested();
    setRunningStatus(false);
    return;
  }
  if (traceEnabled()) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, "LogFile thread is running\n");
  }
  try {
    ScopedExecutingTask executingGuard(this);
    setExecutingTask(true);
    while (!getQuitStatus()) {
      while (!getQuitStatus() && checkSaveCurrentLogBufferToDisk()) saveToDisk();
      if (!getQuitStatus()) SDL_Delay(logWriterWakeMilliseconds);
    }
    finalFlush();
    setExecutingTask(false);
  } catch (const std::exception &e) {
    {
      // From now on every trace is written by its own thread.
      ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
      acceptingEntries = false;
    }
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " Error [%s]\n", KORVANE_LOCATION_ARGS, e.what());
    }
    KORVANE_LOG_THREAD_ERROR(e.what());
    keepExecutionError(std::current_exception());
  } catch (...) {
    {
      ScopedMutexLock lock(&mutexLogList, KORVANE_MUTEX_OWNER_ID);
      acceptingEntries = false;
    }
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " UNKNOWN Error\n", KORVANE_LOCATION_ARGS);
    }
    KORVANE_LOG_THREAD_ERROR("UNKNOWN Error");
    keepExecutionError(std::current_exception());
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " LogFile thread is starting to exit\n",
                KORVANE_LOCATION_ARGS);
  }
  const bool mustDeleteSelf = getDeleteSelfOnExit();
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " LogFile thread is exiting, mustDeleteSelf = %d\n",
                KORVANE_LOCATION_ARGS, mustDeleteSelf);
  }
  setRunningStatus(false);
  if (mustDeleteSelf) {
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " LogFile thread is deleting self\n",
                  KORVANE_LOCATION_ARGS);
    }
    if (!BaseThread::isThreadDeleted(this)) setAutoCleanup(true);
  }
}

}  // namespace PlatformCommon
}  // namespace Shared
