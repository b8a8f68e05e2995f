#include "platform/sdl/ticks.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <atomic>

namespace Shared {
namespace Platform {

namespace {
std::atomic<TickSource> tickSource{nullptr};

uint32_t sdlTicks() {
  // SDL starts its counter on the first call, without a lock; that call is made once here, under
  // the guard of a static's initialisation, so that threads timing their first step at the same
  // moment never race on it (the program's SDL_Init starts it earlier still).
  static const uint32_t firstCall = SDL_GetTicks();
  static_cast<void>(firstCall);
  return SDL_GetTicks();
}
}  // namespace

uint32_t getTicks() {
  const TickSource source = tickSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : sdlTicks();
}

uint32_t ticksDeadlineAfter(int waitMilliseconds) {
  return getTicks() + static_cast<uint32_t>(std::max(0, waitMilliseconds));
}

int millisecondsUntilTicks(uint32_t deadline) {
  const int32_t left = static_cast<int32_t>(deadline - getTicks());
  return std::max<int32_t>(0, left);
}

void setTickSource(TickSource source) {
  tickSource.store(source, std::memory_order_release);
}

void sleep(int milliseconds) {
  if (milliseconds > 0) SDL_Delay(static_cast<Uint32>(milliseconds));
}

}  // namespace Platform
}  // namespace Shared
