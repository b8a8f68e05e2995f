#include "platform/sdl/ticks.h"

#include <SDL/SDL.h>

#include <atomic>

namespace Shared {
namespace Platform {

namespace {
std::atomic<TickSource> tickSource{nullptr};
}

uint32_t getTicks() {
  const TickSource source = tickSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : SDL_GetTicks();
}

void setTickSource(TickSource source) {
  tickSource.store(source, std::memory_order_release);
}

void sleep(int milliseconds) {
  if (milliseconds > 0) SDL_Delay(static_cast<Uint32>(milliseconds));
}

}  // namespace Platform
}  // namespace Shared
