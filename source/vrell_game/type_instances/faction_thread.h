// The worker thread of one faction. Once per world frame the world step hands it the frame index;
// it walks the faction's units in list order and, for each unit whose skill cycle completes in
// that frame, lets the unit updater advance the unit's command ahead of time when the command
// needs path finding, so that the main thread's pass finds the path steps ready. The result does
// not depend on timing: each worker touches only its own faction's units, in order, and only on
// the frames in which the main thread will update the same units.
//
// The frame hand-off itself is FrameWorkerThread's: the main thread signals and polls (or waits
// through the master controller), the worker walks the frame. The worker never takes the frame
// mutex while it holds the faction's units mutex.
#pragma once

#include <vector>

#include "platform/common/frame_worker_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"

namespace Vrell {
namespace Game {

class Faction;

class FactionThread : public Shared::PlatformCommon::FrameWorkerThread {
 public:
  explicit FactionThread(Faction *faction);
  // Stops the body before the members it uses go.
  ~FactionThread() override;

  // Tests: every worker calls the hook as it enters a frame, before it walks the units, so that
  // a test can hold a worker inside a frame. None by default.
  using FrameEntryHook = void (*)(Faction *faction, int frameIndex);
  static void setFrameEntryHook(FrameEntryHook hook);

 protected:
  bool hasOwner() override;
  bool workOnFrame(int frameIndex) override;

 private:
  Faction *faction;  // not owned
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
// its looks; past it the wait blocks. A worker that ended by an error raises that error here; one
// that has not finished within waitMilliseconds, or ended without finishing (then at once, as it
// never will), ends the match with an error naming the faction and the frame: its route head
// start is what the main pass would use, so the frame cannot go on without it. Factions without a
// worker are complete at once.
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
