// Helpers of the thread tests: a wall clock the test moves by hand, and bounded waits.
#pragma once

#include <SDL/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/common/base_thread.h"
#include "platform/sdl/wall_clock.h"

namespace KorvaneTest {

// Installed for the life of the object. Reads from the thread named by tickOnReadsFromThisThread
// move the clock on by one second each, so that a loop bounded by the clock runs through its
// limit at once; the values that thread read are recorded.
class FakeWallClock {
 public:
  explicit FakeWallClock(int64_t start = 1000000000) {
    state().seconds = start;
    state().ticking = false;
    Shared::Platform::setWallClockSource(&read);
  }
  ~FakeWallClock() { Shared::Platform::setWallClockSource(nullptr); }

  void advance(int64_t seconds) { state().seconds += seconds; }
  int64_t now() const { return state().seconds.load(); }

  void tickOnReadsFromThisThread() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().tickingThread = std::this_thread::get_id();
    state().firstTickRead = -1;
    state().lastTickRead = -1;
    state().ticking = true;
  }
  void stopTicking() { state().ticking = false; }
  // The span of clock time the ticking thread saw, first read to last.
  int64_t tickedSpan() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().lastTickRead - state().firstTickRead;
  }

 private:
  struct State {
    std::atomic<int64_t> seconds{0};
    std::atomic<bool> ticking{false};
    std::mutex mutex;
    std::thread::id tickingThread;
    int64_t firstTickRead = -1;
    int64_t lastTickRead = -1;
  };
  static State &state() {
    static State instance;
    return instance;
  }
  static int64_t read() {
    State &s = state();
    if (!s.ticking.load()) return s.seconds.load();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::this_thread::get_id() != s.tickingThread) return s.seconds.load();
    const int64_t value = s.seconds.fetch_add(1);
    if (s.firstTickRead < 0) s.firstTickRead = value;
    s.lastTickRead = value;
    return value;
  }
};

// Polls until the condition holds or the real-time bound passes; true when it held. The bound
// only keeps a broken build from hanging: no test asserts on how fast a condition is reached.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    SDL_Delay(1);
  }
  return true;
}

// A worker whose body ignores its quit flag until the test releases it.
class StubbornThread : public Shared::PlatformCommon::BaseThread {
 public:
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  ~StubbornThread() override {
    release = true;
    stopBeforeDestruction();
  }
  void execute() override {
    setRunningStatus(true);
    Shared::PlatformCommon::ScopedRunningStatus guard(this);
    entered = true;
    while (!release) SDL_Delay(1);
    setRunningStatus(false);
  }
};

// A worker that runs until told to quit.
class CooperativeThread : public Shared::PlatformCommon::BaseThread {
 public:
  std::atomic<bool> entered{false};
  ~CooperativeThread() override { stopBeforeDestruction(); }
  void execute() override {
    setRunningStatus(true);
    Shared::PlatformCommon::ScopedRunningStatus guard(this);
    entered = true;
    while (!getQuitStatus()) SDL_Delay(1);
    setRunningStatus(false);
  }
};

}  // namespace KorvaneTest
