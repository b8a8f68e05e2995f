/*
 * Runs a worker thread that handles one numbered frame at a time on behalf of other threads.
 * signal stores the frame number and wakes the thread; runFrames takes the number, hands it to
 * workOnFrame and, on success, marks that frame completed for those waiting on it. The frame
 * number, its taken and completed flags, the ended flag and the master controller are shared
 * between threads, and the code here reads and writes them under frameMutex. A quit request wakes
 * the thread through the same taskSignal as a frame does.
 */
#include "platform/common/frame_worker_thread.h"

#include <algorithm>
#include <cstdint>

#include "platform/sdl/ticks.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::MasterSlaveThreadController;
using Shared::Platform::millisecondsUntilTicks;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::ticksDeadlineAfter;
using Shared::Util::SystemFlags;

namespace {

// Every blocking wait lasts at most this long, in milliseconds, before it looks at the tick
// counter again, which a test may move.
constexpr int waitSliceMilliseconds = 10;

}  // namespace

FrameWorkerThread::FrameWorkerThread(const std::string &uniqueId, int reportWaitMilliseconds)
    : reportWaitMilliseconds(reportWaitMilliseconds),
      taskSignal(0),
      frameMutex(std::make_unique<Shared::Platform::Mutex>()) {
  setUniqueID(uniqueId);
}

FrameWorkerThread::~FrameWorkerThread() {
  setMasterController(nullptr);
}

void FrameWorkerThread::setQuitStatus(bool value) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, " value = %d\n", value);
  BaseThread::setQuitStatus(value);
  // runFrames waits on taskSignal without a time limit, so the flag is set first and the wake-up
  // sent second; without the wake-up an idle thread would not notice the request.
  if (value) taskSignal.signal();
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, "\n");
}

bool FrameWorkerThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

// A negative frame wakes the thread without touching the stored number or its flags.
void FrameWorkerThread::signal(int frame) {
  if (frame >= 0) {
    ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
    frameIndex = frame;
    completed = false;
    // A newer frame replaces one not yet taken: if signal(6) follows signal(5) before the thread
    // takes a number, 6 is run and 5 is skipped.
    frameTaken = false;
  }
  taskSignal.signal();
}

void FrameWorkerThread::setTaskCompleted(int frame) {
  if (frame < 0) return;
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  // A late finish must not mark a newer frame: if 6 was signalled while 5 was running, the report
  // for 5 is dropped.
  if (frame != frameIndex) return;
  completed = true;
  completionTrigger.signal(true);
}

bool FrameWorkerThread::isSignalCompleted(int frame) {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return frame == frameIndex && completed;
}

bool FrameWorkerThread::waitTillSignalCompleted(int frame, int waitMilliseconds) {
  const uint32_t deadline = ticksDeadlineAfter(waitMilliseconds);
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  for (;;) {
    // Checked before ended, so that a frame finished just before the thread stopped still counts
    // as done.
    if (frame == frameIndex && completed) return true;
    // Looked at under the frame mutex: the body sets it and wakes the waiters under it, so that
    // wake-up cannot pass between this look and the wait.
    if (ended) return false;
    const int left = millisecondsUntilTicks(deadline);
    if (left <= 0) return false;
    completionTrigger.waitTillSignalled(frameMutex.get(), std::min(left, waitSliceMilliseconds));
  }
}

bool FrameWorkerThread::waitTillEnded(int waitMilliseconds) {
  const uint32_t deadline = ticksDeadlineAfter(waitMilliseconds);
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  for (;;) {
    // A thread that has not begun counts as ended. Completed frames signal the same trigger, so a
    // wake-up alone proves nothing and the state is read again.
    if (ended || !getHasBeginExecution()) return true;
    const int left = millisecondsUntilTicks(deadline);
    if (left <= 0) return false;
    completionTrigger.waitTillSignalled(frameMutex.get(), std::min(left, waitSliceMilliseconds));
  }
}

bool FrameWorkerThread::hasEnded() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return ended;
}

void FrameWorkerThread::notifyCompletionWaiters() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  ended = true;
  completionTrigger.signal(true);
}

void FrameWorkerThread::setMasterController(MasterSlaveThreadController *master) {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  masterController = master;
}

MasterSlaveThreadController *FrameWorkerThread::getMasterController() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  return masterController;
}

void FrameWorkerThread::signalSlave(void *userData) {
  // userData must point to an int holding the frame number; it is read during this call.
  signal(*static_cast<int *>(userData));
}

int FrameWorkerThread::takeFrameIndex() {
  ScopedMutexLock lock(frameMutex.get(), KORVANE_MUTEX_OWNER_ID);
  // Hands out a signalled number once, so a wake-up without a new frame does not run the old one
  // again.
  if (frameTaken) return -1;
  frameTaken = true;
  return frameIndex;
}

void FrameWorkerThread::execute() {
  // The error stays with the thread: the main thread finds the frame failed, never done.
  runWorkerLoop([this] { runFrames(); }, [this] { notifyCompletionWaiters(); });
}

bool FrameWorkerThread::quitRequested() {
  if (!getQuitStatus()) return false;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  return true;
}

void FrameWorkerThread::runFrames() {
  while (hasOwner()) {
    if (quitRequested()) break;
    taskSignal.waitTillSignalled();
    // Every pass reports to a master controller exactly once, however it ends.
    Shared::Platform::ScopedSlaveCompletion completion(
        getMasterController(), reportWaitMilliseconds, KORVANE_MUTEX_OWNER_ID);
    // The wake-up may have come from setQuitStatus; a frame still pending is then left unrun.
    if (quitRequested()) break;
    const int frame = takeFrameIndex();
    if (frame >= 0) runFrame(frame);
    if (quitRequested()) break;
  }
}

void FrameWorkerThread::runFrame(int frame) {
  ScopedExecutingTask executingGuard(this);
  setExecutingTask(true);
  // A false result leaves the frame uncompleted, so its waiters give up at their deadline or once
  // the thread has ended.
  if (workOnFrame(frame)) setTaskCompleted(frame);
}

}  // namespace PlatformCommon
}  // namespace Shared
