// A wall clock that a test sets by hand, so that limits counted in seconds pass without waiting
// for them; every thread reads it as it stands.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sdl/wall_clock.h"

namespace KorvaneTest {

class SetWallClock {
 public:
  static constexpr int64_t start = 1900000000;

  // The program reads this clock from now on, standing at start.
  static void install() {
    now() = start;
    Shared::Platform::setWallClockSource(&read);
  }
  static void uninstall() { Shared::Platform::setWallClockSource(nullptr); }
  static void set(int64_t seconds) { now() = seconds; }

 private:
  // Atomic: the program's threads read it while the test sets it.
  static std::atomic<int64_t> &now() {
    static std::atomic<int64_t> value{start};
    return value;
  }
  static int64_t read() { return now().load(); }
};

}  // namespace KorvaneTest
