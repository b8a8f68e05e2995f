// The fixed-rate timer of the program loop: it tells how many fixed steps are due, keeping a
// fixed cadence and at most a set number of catch-up steps per frame.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

class IntervalTimer {
 public:
  // The period is 1000 / rate milliseconds, truncated (40 per second gives 25 ms).
  void init(float rate, int maxTimes);
  // Call in a loop, one step for each true. A run ends with false, which clears the count so the
  // next frame may again take up to maxTimes steps. Backlog is never dropped here.
  bool isDue();
  // Discards any backlog; returns the new origin.
  uint32_t restart();

  uint32_t getPeriod() const { return period; }

 private:
  uint32_t lastTicks = 0;
  uint32_t period = 0;  // milliseconds between steps
  int timesGranted = 0;
  int maxTimes = 0;
};

}  // namespace Platform
}  // namespace Shared
