// A millisecond tick counter that the test moves by hand, in place of the platform's for as long
// as the object lives: every timer and clock of the program reads it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sdl/ticks.h"

namespace KorvaneTest {

class FakeTicks {
 public:
  explicit FakeTicks(uint32_t start = 1000000) {
    now() = start;
    Shared::Platform::setTickSource(&read);
  }
  ~FakeTicks() { Shared::Platform::setTickSource(nullptr); }
  FakeTicks(const FakeTicks &) = delete;
  FakeTicks &operator=(const FakeTicks &) = delete;

  void advance(uint32_t millis) { now() += millis; }
  void set(uint32_t millis) { now() = millis; }

 private:
  static std::atomic<uint32_t> &now() {
    static std::atomic<uint32_t> value{0};
    return value;
  }
  static uint32_t read() { return now().load(); }
};

}  // namespace KorvaneTest
