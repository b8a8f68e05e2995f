#include "platform/sdl/interval_timer.h"

#include "platform/sdl/ticks.h"

namespace Shared {
namespace Platform {

void IntervalTimer::init(float rate, int maxTimes) {
  timesGranted = 0;
  this->maxTimes = maxTimes;
  lastTicks = getTicks();
  period = static_cast<uint32_t>(1000.0 / static_cast<double>(rate));
}

bool IntervalTimer::isDue() {
  const uint32_t now = getTicks();
  if (now - lastTicks >= period && timesGranted < maxTimes) {
    ++timesGranted;
    // Whole periods, not to now: the average rate stays exact however irregular the frames.
    lastTicks += period;
    return true;
  }
  timesGranted = 0;
  return false;
}

uint32_t IntervalTimer::restart() {
  lastTicks = getTicks();
  return lastTicks;
}

}  // namespace Platform
}  // namespace Shared
