// A wall clock that a test steps by its own readings, so that limits counted in seconds pass
// without waiting for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sdl/wall_clock.h"

namespace KorvaneTest {

// The clock moves one second on every readsPerSecond-th reading of the test's own thread (0:
// it stands still); other threads read it without moving it.
class SteppingWallClock {
 public:
  explicit SteppingWallClock(int readsPerSecond) {
    state().readsPerSecond = readsPerSecond;
    state().reads = 0;
    state().owner = std::this_thread::get_id();
    Shared::Platform::setWallClockSource(&read);
  }
  ~SteppingWallClock() { Shared::Platform::setWallClockSource(nullptr); }
  SteppingWallClock(const SteppingWallClock &) = delete;
  SteppingWallClock &operator=(const SteppingWallClock &) = delete;

  // The time now, read without moving the clock.
  static int64_t peek() {
    const State &s = state();
    const int perSecond = s.readsPerSecond.load();
    return perSecond == 0 ? start : start + s.reads.load() / perSecond;
  }

 private:
  struct State {
    // Atomic: a clock of an earlier test may still be read by the program's threads.
    std::atomic<int> readsPerSecond{0};
    std::atomic<int64_t> reads{0};
    std::atomic<std::thread::id> owner;
  };
  static State &state() {
    static State instance;
    return instance;
  }
  static constexpr int64_t start = 2000000000;
  static int64_t read() {
    State &s = state();
    const int perSecond = s.readsPerSecond.load();
    if (perSecond == 0) return start;
    const int64_t reads = std::this_thread::get_id() == s.owner.load() ? s.reads++ : s.reads.load();
    return start + reads / perSecond;
  }
};

}  // namespace KorvaneTest
