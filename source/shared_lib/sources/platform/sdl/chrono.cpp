/*
 * Measures elapsed time over start and stop spans, keeping finished spans in accumulatedTicks and
 * adding the running one when queried.
 */
#include "platform/sdl/chrono.h"

#include "platform/sdl/ticks.h"

namespace Shared {
namespace Platform {

Chrono::Chrono(bool autoStart) {
  if (autoStart) {
    stopped = false;
    startTicks = getTicks();
  }
}

// Starting again while running drops the span in progress, since only stop adds it to the total.
void Chrono::start() {
  stopped = false;
  startTicks = getTicks();
}

int64_t Chrono::stop() {
  const uint32_t now = getTicks();
  stopped = true;
  // Unsigned 32-bit difference: the counter's wrap cancels out.
  const uint32_t span = now - startTicks;
  accumulatedTicks += span;
  return span;
}

void Chrono::reset() {
  accumulatedTicks = 0;
  lastStartTicks = 0;
  lastTickCount = 0;
  lastResult = 0;
  lastMultiplier = 0;
  startTicks = getTicks();
}

int64_t Chrono::queryCounter(int multiplier) {
  // The last result is reused when these inputs match and, for a running chrono, the tick has not
  // moved.
  if (multiplier == lastMultiplier && stopped == lastStopped && startTicks == lastStartTicks) {
    if (stopped) return lastResult;
    const uint32_t now = getTicks();
    if (now == lastTickCount) return lastResult;
  }
  // Multiplying before dividing keeps the fraction: at 1000 ticks a second, 1500 ticks with
  // multiplier 60 give 90, not 60.
  uint64_t elapsed = accumulatedTicks;
  if (!stopped) {
    const uint32_t now = getTicks();
    lastTickCount = now;
    elapsed += static_cast<uint32_t>(now - startTicks);
  }
  // Formed in 64 bits: a 32-bit product would wrap after about 71 minutes of milliseconds.
  const int64_t result =
      static_cast<int64_t>(static_cast<uint64_t>(multiplier) * elapsed / ticksPerSecond);
  lastStartTicks = startTicks;
  lastMultiplier = multiplier;
  lastStopped = stopped;
  lastResult = result;
  return result;
}

int64_t Chrono::getCurrentTicks() {
  return getTicks();
}

int64_t Chrono::getCurrentMillis() {
  return getTicks();
}

}  // namespace Platform
}  // namespace Shared
