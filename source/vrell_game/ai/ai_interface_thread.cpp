#include "ai/ai_interface_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "ai/ai_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::MasterSlaveThreadController;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Every blocking wait lasts at most this long, in milliseconds, before it looks at the tick
// counter again, which a test may move.
constexpr int waitSliceMilliseconds = 10;

std::atomic<AiInterfaceThread::FrameEntryHook> frameEntryHook{nullptr};

}  // namespace

AiInterfaceThread::AiInterfaceThread(AiInterface *aiInterface)
    : aiInterface(aiInterface),
      taskSignal(0),
      frameMutex(std::make_unique<Shared::Platform::Mutex>()) {
  setUniqueID("AiInterfaceThread");
}

AiInterfaceThread::~AiInterfaceThread() {
  stopBeforeDestruction();
  setMasterController(nullptr);
}

void AiInterfaceThread::setQuitStatus(bool value) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, " value = %d\n", value);
  BaseThread::setQuitStatus(value);
  if (value) taskSignal.signal();
}

void AiInterfaceThread::signalQuit() {
  AiInterface *owner = getAiInterface();
  if (owner != nullptr) {
    // Taken so that a running step finishes before the link is cut.
    ScopedMutexLock stepLock(owner->getMutex(), KORVANE_MUTEX_OWNER_ID);
    ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
    aiInterface = nullptr;
  }
  BaseThread::signalQuit();
}

bool AiInterfaceThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

void AiInterfaceThread::signal(int frame) {
  if (frame >= 0) {
    ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
    frameIndex = frame;
    completed = false;
    frameTaken = false;
  }
  taskSignal.signal();
}

void AiInterfaceThread::setTaskCompleted(int frame) {
  if (frame < 0) return;
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (frame != frameIndex) return;
  completed = true;
  completionTrigger.signal(true);
}

bool AiInterfaceThread::isSignalCompleted(int frame) {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return frame == frameIndex && completed;
}

bool AiInterfaceThread::waitTillSignalCompleted(int frame, int waitMilliseconds) {
  const uint32_t deadline = Shared::Platform::ticksDeadlineAfter(waitMilliseconds);
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  for (;;) {
    if (frame == frameIndex && completed) return true;
    // Looked at under the frame mutex: the body sets it and wakes the waiters under it, so that
    // wake-up cannot pass between this look and the wait.
    if (ended) return false;
    const int left = Shared::Platform::millisecondsUntilTicks(deadline);
    if (left <= 0) return false;
    completionTrigger.waitTillSignalled(frameMutex.get(), std::min(left, waitSliceMilliseconds));
  }
}

bool AiInterfaceThread::waitTillEnded(int waitMilliseconds) {
  const uint32_t deadline = Shared::Platform::ticksDeadlineAfter(waitMilliseconds);
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  for (;;) {
    if (ended || !getHasBeginExecution()) return true;
    const int left = Shared::Platform::millisecondsUntilTicks(deadline);
    if (left <= 0) return false;
    completionTrigger.waitTillSignalled(frameMutex.get(), std::min(left, waitSliceMilliseconds));
  }
}

void AiInterfaceThread::notifyCompletionWaiters() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  ended = true;
  completionTrigger.signal(true);
}

bool AiInterfaceThread::hasEnded() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return ended;
}

void AiInterfaceThread::setMasterController(MasterSlaveThreadController *master) {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  masterController = master;
}

MasterSlaveThreadController *AiInterfaceThread::getMasterController() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return masterController;
}

AiInterface *AiInterfaceThread::getAiInterface() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return aiInterface;
}

void AiInterfaceThread::signalSlave(void *userData) {
  signal(*static_cast<int *>(userData));
}

int AiInterfaceThread::takeFrameIndex() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  if (frameTaken) return -1;
  frameTaken = true;
  return frameIndex;
}

void AiInterfaceThread::setFrameEntryHook(FrameEntryHook hook) {
  frameEntryHook.store(hook);
}

void AiInterfaceThread::execute() {
  // Declared first, so that it runs last: after the error is kept and the running flag clear.
  struct WakeWaitersOnExit {
    AiInterfaceThread *thread;
    ~WakeWaitersOnExit() { thread->notifyCompletionWaiters(); }
  } wakeWaiters{this};
  setRunningStatus(true);
  Shared::PlatformCommon::ScopedRunningStatus runningGuard(this);
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " ****************** STARTING worker thread this = %p\n",
                KORVANE_LOCATION_ARGS, static_cast<void *>(this));
  }
  try {
    runFrames();
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " ****************** ENDING worker thread this = %p\n",
                  KORVANE_LOCATION_ARGS, static_cast<void *>(this));
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    // Kept here rather than by the thread entry, so that the main thread finds it the moment it
    // sees the body ended: the frame is failed, never done.
    keepExecutionError(std::make_exception_ptr(korvane_runtime_error(e.what(), true)));
  } catch (...) {
    const std::string text =
        formatText(KORVANE_LOCATION_SHORT_FORMAT " UNKNOWN error\n", KORVANE_LOCATION_ARGS);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    keepExecutionError(std::make_exception_ptr(korvane_runtime_error(text, true)));
  }
}

void AiInterfaceThread::runFrames() {
  while (getAiInterface() != nullptr) {
    if (getQuitStatus()) break;
    taskSignal.waitTillSignalled();
    // Every pass reports to a master controller exactly once, however it ends.
    Shared::Platform::ScopedSlaveCompletion completion(
        getMasterController(), aiWorkerWaitMilliseconds, KORVANE_MUTEX_OWNER_ID);
    if (getQuitStatus()) break;
    const int frame = takeFrameIndex();
    if (frame >= 0) workOnFrame(frame);
    if (getQuitStatus()) break;
  }
}

void AiInterfaceThread::workOnFrame(int frame) {
  Shared::PlatformCommon::ScopedExecutingTask executingGuard(this);
  setExecutingTask(true);
  AiInterface *owner = getAiInterface();
  if (owner == nullptr) return;
  if (FrameEntryHook hook = frameEntryHook.load()) hook(owner, frame);
  {
    ScopedMutexLock stepLock(owner->getMutex(), KORVANE_MUTEX_OWNER_ID);
    owner->update();
  }
  setTaskCompleted(frame);
}

}  // namespace Game
}  // namespace Vrell
