/*
 * Returns whole seconds from the system clock, or from a replacement source once one is installed;
 * installing nullptr brings the system clock back.
 */
#include "platform/sdl/wall_clock.h"

#include <atomic>
#include <ctime>

namespace Shared {
namespace Platform {

namespace {
std::atomic<WallClockSource> clockSource{nullptr};
}

int64_t wallClockSeconds() {
  const WallClockSource source = clockSource.load(std::memory_order_acquire);
  if (source != nullptr) return source();
  return static_cast<int64_t>(std::time(nullptr));
}

void setWallClockSource(WallClockSource source) {
  clockSource.store(source, std::memory_order_release);
}

}  // namespace Platform
}  // namespace Shared
