// The wall-clock time, in whole seconds since the epoch, that the threads' stop limits, the
// log-writer's batch interval and the lag test measure. A test may put its own clock in place so
// that those limits can be checked without waiting for them.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

using WallClockSource = int64_t (*)();

int64_t wallClockSeconds();

// Null restores the system clock. The source is called from every thread that reads the clock.
void setWallClockSource(WallClockSource source);

}  // namespace Platform
}  // namespace Shared
