// The worker thread of one computer player: once per world frame the main thread hands it the
// frame index, and it runs the player's step under the interface's mutex while the main thread
// waits. The main thread signals and waits (or the master controller does); the worker runs
// execute. The frame index and its completed flag sit behind the frame mutex, which the worker
// never takes while it holds the interface's mutex for longer than a look.
#pragma once

#include <memory>

#include "platform/common/base_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"
#include "platform/sdl/trigger.h"

namespace Vrell {
namespace Game {

class AiInterface;

class AiInterfaceThread : public Shared::PlatformCommon::BaseThread,
                          public Shared::Platform::SlaveThreadControllerInterface {
 public:
  explicit AiInterfaceThread(AiInterface *aiInterface);
  // Stops the body before the members it uses go.
  ~AiInterfaceThread() override;

  void execute() override;
  // Setting quit also wakes a worker that waits for a frame.
  void setQuitStatus(bool value) override;
  // Cuts the link to the interface once a running step is over, then quits.
  void signalQuit() override;
  // False while a step runs; then, when asked, the thread deletes itself when it ends and is told
  // to quit.
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;
  // Marks the frame done when it is still the one handed over last; a stale index changes
  // nothing.
  virtual void setTaskCompleted(int frameIndex);

  // Hands the frame over (a negative index only wakes the worker).
  void signal(int frameIndex);
  // Exactly when that frame was handed over last and is done; a worker that has not begun counts
  // as running, and one that ended never finishes a frame.
  bool isSignalCompleted(int frameIndex);
  // Blocks until isSignalCompleted holds, the body ended or waitMilliseconds of the tick counter
  // have passed; true when isSignalCompleted holds.
  bool waitTillSignalCompleted(int frameIndex, int waitMilliseconds);
  // Blocks until the body ended or waitMilliseconds of the tick counter have passed; true when it
  // ended (or never started).
  bool waitTillEnded(int waitMilliseconds);

  void setMasterController(Shared::Platform::MasterSlaveThreadController *master) override;
  // userData points to the int frame index.
  void signalSlave(void *userData) override;

  // Tests: every worker calls the hook as it enters a step, before it takes the interface's
  // mutex, so that a test can hold a worker inside a frame. None by default.
  using FrameEntryHook = void (*)(AiInterface *aiInterface, int frameIndex);
  static void setFrameEntryHook(FrameEntryHook hook);

 private:
  Shared::Platform::MasterSlaveThreadController *getMasterController();
  AiInterface *getAiInterface();
  // The frame handed over, once: a pass woken without a new frame (a negative signal, quitting)
  // gets -1 and runs no step.
  int takeFrameIndex();
  // Step 2 of execute: the loop over the frames.
  void runFrames();
  void workOnFrame(int frameIndex);
  // Wakes a main thread that waits (a frame done, or the body ended).
  void notifyCompletionWaiters();
  bool hasEnded();

  AiInterface *aiInterface;  // not owned; guarded by the frame mutex, cleared by signalQuit
  Shared::Platform::Semaphore taskSignal;
  std::unique_ptr<Shared::Platform::Mutex> frameMutex;
  // Both guarded by the frame mutex, as are the master controller and the ended flag.
  int frameIndex = 0;
  bool completed = false;
  bool frameTaken = true;
  Shared::Platform::MasterSlaveThreadController *masterController = nullptr;  // not owned
  // Set once the body has run and left.
  bool ended = false;
  Shared::Platform::Trigger completionTrigger;
};

// A computer player's worker gets this long for one frame, in milliseconds; past it the match
// cannot go on.
constexpr int aiWorkerWaitMilliseconds = 20000;

}  // namespace Game
}  // namespace Vrell
