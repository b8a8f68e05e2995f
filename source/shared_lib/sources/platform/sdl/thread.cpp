#include "platform/sdl/thread.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/common/base_thread.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/thread_garbage_collector.h"
#include "platform/sdl/wall_clock.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Platform {

using Shared::PlatformCommon::BaseThread;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Bounds the wait for the collector's final pass at process exit.
constexpr int64_t collectorStopLimitSeconds = 5;
constexpr int collectorStopPollMilliseconds = 100;

// Kept for the life of the process: threads may be destroyed by other statics at exit.
struct ThreadListState {
  Mutex mutex;
  std::vector<Thread *> threads;
};
ThreadListState &threadListState() {
  static ThreadListState *state = new ThreadListState();
  return *state;
}

// Serialises the creation of the single collector (two threads may finish at the same moment)
// and every use of the pointer, so that nobody hands a thread to a collector being deleted.
Mutex &collectorMutex() {
  static Mutex *mutex = new Mutex();
  return *mutex;
}
ThreadGarbageCollector *cleanupThread = nullptr;

ThreadGarbageCollector *takeCollector() {
  ScopedMutexLock lock(&collectorMutex());
  ThreadGarbageCollector *collector = cleanupThread;
  cleanupThread = nullptr;
  return collector;
}

void logThreadError(const std::string &message) {
  try {
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", message.c_str());
  } catch (const std::exception &) {
    std::fprintf(stderr, "%s", message.c_str());
  }
}

// A macro, so that the text names the catching site.
#define KORVANE_LOG_THREAD_ERROR(text) \
  logThreadError(formatText(KORVANE_LOCATION_FORMAT " Error [%s]\n", KORVANE_LOCATION_ARGS, (text)))

// Deletes a collector that shutdownThreads never reached.
struct CollectorCleanupAtExit {
  ~CollectorCleanupAtExit() {
    ThreadGarbageCollector *collector = takeCollector();
    if (collector == nullptr) return;
    // The debug log may already be closed; late traces must not reopen it.
    SystemFlags::SHUTDOWN_PROGRAM_MODE = true;
    collector->signalQuit();
    delete collector;
  }
} collectorCleanupAtExit;

}  // namespace

Thread::Thread() {
  ThreadListState &state = threadListState();
  ScopedMutexLock lock(&state.mutex);
  state.threads.push_back(this);
}

Thread::~Thread() {
  joinThread();
  leaveThreadList();
}

void Thread::leaveThreadList() {
  ThreadListState &state = threadListState();
  ScopedMutexLock lock(&state.mutex);
  auto found = std::find(state.threads.begin(), state.threads.end(), this);
  if (found != state.threads.end()) {
    state.threads.erase(found);
  } else if (!unlisted) {
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " iterFind == Thread::threadList.end()"
                 "\n",
                 KORVANE_LOCATION_ARGS);
  }
  unlisted = true;
}

void Thread::removeFromThreadList() {
  ThreadListState &state = threadListState();
  ScopedMutexLock lock(&state.mutex);
  auto found = std::find(state.threads.begin(), state.threads.end(), this);
  if (found != state.threads.end()) state.threads.erase(found);
  unlisted = true;
}

void Thread::start() {
  ScopedMutexLock lock(&startMutex);
  thread = SDL_CreateThread(beginExecution, this);
  if (thread == nullptr) {
    KORVANE_THROW(" thread == NULL");
  }
}

int Thread::beginExecution(void *data) {
  Thread *thread = static_cast<Thread *>(data);
  if (thread == nullptr) {
    // Raising here would end the process: nobody is above the thread entry to catch it.
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " thread == NULL"
                 "\n",
                 KORVANE_LOCATION_ARGS);
    return -1;
  }
  try {
    thread->execute();
  } catch (const std::exception &e) {
    KORVANE_LOG_THREAD_ERROR(e.what());
    thread->keepExecutionError(std::current_exception());
  } catch (...) {
    KORVANE_LOG_THREAD_ERROR("UNKNOWN Error");
    thread->keepExecutionError(std::current_exception());
  }
  try {
    thread->queueForCleanup();
  } catch (const std::exception &e) {
    // Without a collector the finished thread cannot be deleted; say so rather than fail.
    KORVANE_LOG_THREAD_ERROR(e.what());
  }
  return 0;
}

void Thread::queueForCleanup() {
  if (!autoCleanup.load()) return;
  ScopedMutexLock lock(&collectorMutex());
  if (cleanupThread == nullptr) {
    cleanupThread = new ThreadGarbageCollector();
    cleanupThread->start();
    SDL_Delay(0);
  }
  cleanupThread->addThread(this);
}

void Thread::setPriority(int) {
  std::printf("Shared::Platform::Thread::setPriority not implemented.\n");
}

void Thread::suspend() {
  std::printf("Shared::Platform::Thread::suspend not implemented.\n");
}

void Thread::resume() {
  std::printf("Shared::Platform::Thread::resume not implemented.\n");
}

void Thread::keepExecutionError(std::exception_ptr error) {
  ScopedMutexLock lock(&errorMutex);
  executionError = error;
}

std::exception_ptr Thread::getExecutionError() {
  ScopedMutexLock lock(&errorMutex);
  return executionError;
}

void Thread::raiseExecutionError() {
  ScopedMutexLock lock(&errorMutex);
  std::exception_ptr error = executionError;
  executionError = nullptr;
  lock.release();
  if (error) std::rethrow_exception(error);
}

void Thread::joinThread() {
  SDL_Thread *handle = nullptr;
  {
    ScopedMutexLock lock(&startMutex);
    handle = thread;
    thread = nullptr;
  }
  if (handle == nullptr) return;
  if (SDL_GetThreadID(handle) == SDL_ThreadID()) {
    // A thread never deletes itself; joining itself would hang for ever.
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " thread deleted by itself"
                 "\n",
                 KORVANE_LOCATION_ARGS);
    return;
  }
  SDL_WaitThread(handle, nullptr);
}

std::vector<Thread *> Thread::getThreadList() {
  ThreadListState &state = threadListState();
  ScopedMutexLock lock(&state.mutex);
  return state.threads;
}

void Thread::shutdownThreads() {
  {
    ThreadListState &state = threadListState();
    ScopedMutexLock lock(&state.mutex);
    for (Thread *listed : state.threads) {
      BaseThread *worker = dynamic_cast<BaseThread *>(listed);
      if (worker != nullptr && worker->getRunningStatus()) worker->signalQuit();
    }
  }
  ThreadGarbageCollector *collector = takeCollector();
  if (collector == nullptr) return;
  SDL_Delay(0);
  collector->signalQuit();
  const int64_t started = wallClockSeconds();
  while (collector->getRunningStatus()) {
    if (wallClockSeconds() - started > collectorStopLimitSeconds) break;
    SDL_Delay(collectorStopPollMilliseconds);
  }
  delete collector;
}

}  // namespace Platform
}  // namespace Shared
