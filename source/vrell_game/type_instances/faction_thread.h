// The worker thread of one faction. Once per world frame the world step hands it the frame index;
// it walks the faction's units in list order and, for each unit whose skill cycle completes in
// that frame, lets the unit updater advance the unit's command ahead of time when the command
// needs path finding, so that the main thread's pass finds the path steps ready. The result does
// not depend on timing: each worker touches only its own faction's units, in order, and only on
// the frames in which the main thread will update the same units.
//
// The main thread signals and polls (or waits through the master controller); the worker runs
// execute. The frame index and the completed flag sit behind the trigger mutex, which the worker
// never takes while it holds the faction's units mutex.
#pragma once

#include <memory>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"
#include "platform/sdl/trigger.h"

namespace Vrell {
namespace Game {

class Faction;

class FactionThread : public Shared::PlatformCommon::BaseThread,
                      public Shared::Platform::SlaveThreadControllerInterface {
 public:
  explicit FactionThread(Faction *faction);
  // Stops the body before the members it uses go.
  ~FactionThread() override;

  void execute() override;
  // Setting quit also wakes a worker that waits for a frame.
  void setQuitStatus(bool value) override;
  // False while a frame is being worked on; then, when asked, the thread deletes itself when it
  // ends and is told to quit.
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;
  // Marks the frame done when it is still the one handed over last; a stale index changes
  // nothing.
  virtual void setTaskCompleted(int frameIndex);

  // Hands the frame over (a negative index only wakes the worker).
  void signal(int frameIndex);
  // True when the worker is not running, else exactly when that frame was handed over last and
  // is done.
  bool isSignalCompleted(int frameIndex);
  // Blocks until isSignalCompleted holds or waitMilliseconds have passed; true when it holds.
  bool waitTillSignalCompleted(int frameIndex, int waitMilliseconds);

  void setMasterController(Shared::Platform::MasterSlaveThreadController *master) override;
  // userData points to the int frame index.
  void signalSlave(void *userData) override;

  // Tests: every worker calls the hook as it enters a frame, before it walks the units, so that
  // a test can hold a worker inside a frame. None by default.
  using FrameEntryHook = void (*)(Faction *faction, int frameIndex);
  static void setFrameEntryHook(FrameEntryHook hook);

 private:
  Shared::Platform::MasterSlaveThreadController *getMasterController();
  int getFrameIndex();
  // Step 2 of execute: the loop over the frames.
  void runFrames();
  void workOnFrame(int frameIndex);
  // Wakes a main thread that waits for completion (a frame done, or the body ended).
  void notifyCompletionWaiters();

  Faction *faction;  // not owned
  Shared::Platform::Semaphore semaphore;
  std::unique_ptr<Shared::Platform::Mutex> triggerMutex;
  // Both guarded by the trigger mutex, as is the master controller.
  int frameIndex = 0;
  bool completed = false;
  Shared::Platform::MasterSlaveThreadController *masterController = nullptr;  // not owned
  // Signalled under the trigger mutex when a frame completes or the body ends.
  Shared::Platform::Trigger completionTrigger;
};

// The worker's walk over one frame, on the calling thread: every unit of the faction in list
// order whose skill cycle completes in the frame has its command advanced by the unit updater
// with the frame index. Holds the faction's units mutex throughout. The world's inline hand-off
// runs it faction by faction.
void walkFactionUnitsForFrame(Faction *faction, int frameIndex);

// The frame hand-off of the world step: gives the frame to every faction's worker and returns once
// all of them have finished it, so that the main pass never races a worker over units, paths or
// caches. With a master controller (setting "EnableNewThreadManager") the controller signals its
// registered workers and is waited for; without one each faction is signalled in order and its
// completion awaited, after a poll of at most a millisecond that yields the processor between
// its looks; past it the wait blocks. A worker that ended by an error raises that
// error here, and a worker that has not finished within waitMilliseconds ends the match with an
// error naming the faction and the frame. Factions without a worker are complete at once.
// The time limit is measured on the platform's tick counter (Shared::Platform::getTicks), which
// tests may replace; each blocking wait lasts a few milliseconds at most, so a moved counter is
// seen.
void handOffFrameToFactionWorkers(const std::vector<Faction *> &factions, int frameIndex,
                                  Shared::Platform::MasterSlaveThreadController *masterController,
                                  int waitMilliseconds);

// The world waits this long for the workers of one frame, in milliseconds: far beyond any path
// search, so that only a hung worker reaches it.
constexpr int factionWorkerWaitMilliseconds = 20000;

}  // namespace Game
}  // namespace Vrell
