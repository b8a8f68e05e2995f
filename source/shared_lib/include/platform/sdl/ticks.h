// The platform's millisecond tick counter, which every timer of the program reads, and the
// blocking delay that goes with it.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

// Milliseconds since the library was initialised, unsigned 32-bit (wraps after 49.7 days).
uint32_t getTicks();

// Replaces the tick counter, so that tests can drive timers with a clock of their own; nullptr
// restores the platform's counter.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

// A point on the tick counter waitMilliseconds from now (a negative wait counts as 0), for the
// bounded waits that read the counter again and again, so that a test's counter is seen.
uint32_t ticksDeadlineAfter(int waitMilliseconds);
// Milliseconds left until the counter reaches deadline, 0 once it has; right across the wrap.
int millisecondsUntilTicks(uint32_t deadline);

// Blocks the calling thread for the given number of milliseconds.
void sleep(int milliseconds);

}  // namespace Platform
}  // namespace Shared
