// A millisecond stopwatch over the platform's tick counter.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

class Chrono {
 public:
  explicit Chrono(bool autoStart = false);

  void start();
  // Returns the span just ended in milliseconds, not the total.
  int64_t stop();
  // Clears the accumulated time and restarts the current span's origin; the running state stays.
  void reset();

  // The elapsed time in units of 1/multiplier second, truncated.
  int64_t queryCounter(int multiplier);
  int64_t getMillis() { return queryCounter(1000); }
  int64_t getSeconds() { return queryCounter(1); }
  int64_t getMicros() { return queryCounter(1000000); }

  bool isStarted() const { return !stopped; }

  static int64_t getCurrentTicks();
  static int64_t getCurrentMillis();

 private:
  uint32_t startTicks = 0;
  // Milliseconds of earlier start-stop spans; 64 bits so that long matches never wrap.
  uint64_t accumulatedTicks = 0;
  // The tick counter's resolution.
  uint32_t ticksPerSecond = 1000;
  bool stopped = true;

  // Repeated queries within one millisecond, or on a stopped watch, return the memo.
  uint32_t lastStartTicks = 0;
  uint32_t lastTickCount = 0;
  int64_t lastResult = 0;
  int lastMultiplier = 0;
  bool lastStopped = false;
};

}  // namespace Platform
}  // namespace Shared
