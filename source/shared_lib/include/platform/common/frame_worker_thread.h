// A worker thread that is handed one frame at a time: the main thread hands over a frame index
// (itself, or through a master controller) and waits until the worker reports that frame done;
// the worker does the frame's work, which the owner's subclass supplies. The frame index, its
// completed flag, the master controller and the ended flag sit behind the frame mutex, which the
// worker holds only for a look, never while it works on a frame.
//
// A worker whose body has ended never finishes a frame: its frames stay undone, so that nobody
// goes on as if work had been done that never was, and every wait for one of them ends at once
// rather than at its limit, so that a gone worker holds up nothing. The owner then raises the
// error that ended the worker, or the frame's failure.
#pragma once

#include <memory>

#include "platform/common/base_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"
#include "platform/sdl/trigger.h"

namespace Shared {
namespace PlatformCommon {

class FrameWorkerThread : public BaseThread,
                          public Shared::Platform::SlaveThreadControllerInterface {
 public:
  // reportWaitMilliseconds goes with each pass's report to a master controller.
  FrameWorkerThread(const std::string &uniqueId, int reportWaitMilliseconds);
  // Subclasses stop the body (stopBeforeDestruction) in their own destructors, before the members
  // their frame work uses go.
  ~FrameWorkerThread() override;

  void execute() override;
  // Setting quit also wakes a worker that waits for a frame.
  void setQuitStatus(bool value) override;
  // False while a frame is being worked on; then, when asked, the thread deletes itself when it
  // ends and is told to quit.
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;
  // Marks the frame done when it is still the one handed over last; a stale index changes
  // nothing.
  virtual void setTaskCompleted(int frameIndex);

  // Hands the frame over, to be worked on once (a negative index only wakes the worker).
  void signal(int frameIndex);
  // Exactly when that frame was handed over last and is done; a worker that has not begun
  // counts as running, and one that ended never finishes a frame.
  bool isSignalCompleted(int frameIndex);
  // Blocks until isSignalCompleted holds, the body ended or waitMilliseconds of the tick counter
  // have passed; true when isSignalCompleted holds.
  bool waitTillSignalCompleted(int frameIndex, int waitMilliseconds);
  // Blocks until the body ended or waitMilliseconds of the tick counter have passed; true when it
  // ended (or never started).
  bool waitTillEnded(int waitMilliseconds);
  // The body has run and left: no frame handed over will be done any more.
  bool hasEnded();

  void setMasterController(Shared::Platform::MasterSlaveThreadController *master) override;
  // userData points to the int frame index.
  void signalSlave(void *userData) override;

 protected:
  // The loop goes on while the worker has its owner.
  virtual bool hasOwner() = 0;
  // The frame's work, on the worker, with the executing-task flag set; true when it was done,
  // which marks the frame completed. An exception ends the worker, its error kept for the owner.
  virtual bool workOnFrame(int frameIndex) = 0;
  // Free for a subclass's own link to its owner, under the same rule: held only for a look.
  Shared::Platform::Mutex *getFrameMutex() { return frameMutex.get(); }

 private:
  Shared::Platform::MasterSlaveThreadController *getMasterController();
  // The frame handed over, once: a pass woken without a new frame (a negative signal, quitting)
  // gets -1 and does no work.
  int takeFrameIndex();
  // The loop over the frames, inside the base's worker loop.
  void runFrames();
  // True (after a trace) when the loop is to leave.
  bool quitRequested();
  void runFrame(int frameIndex);
  // Wakes a main thread that waits (a frame done, or the body ended).
  void notifyCompletionWaiters();

  const int reportWaitMilliseconds;
  Shared::Platform::Semaphore taskSignal;
  std::unique_ptr<Shared::Platform::Mutex> frameMutex;
  // All guarded by the frame mutex.
  int frameIndex = 0;
  bool completed = false;
  bool frameTaken = true;
  Shared::Platform::MasterSlaveThreadController *masterController = nullptr;  // not owned
  // Set once the body has run and left.
  bool ended = false;
  // Signalled under the frame mutex when a frame completes or the body ends.
  Shared::Platform::Trigger completionTrigger;
};

}  // namespace PlatformCommon
}  // namespace Shared
