#include "platform/sdl/trigger.h"

#include <SDL/SDL.h>

#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

Trigger::Trigger() {
  trigger = SDL_CreateCond();
  if (trigger == nullptr) KORVANE_THROW(" trigger == NULL");
}

Trigger::~Trigger() {
  if (trigger != nullptr) SDL_DestroyCond(trigger);
  trigger = nullptr;
}

void Trigger::signal(bool allThreads) {
  if (trigger == nullptr) KORVANE_THROW(" trigger == NULL");
  if (allThreads) {
    SDL_CondBroadcast(trigger);
  } else {
    SDL_CondSignal(trigger);
  }
}

int Trigger::waitTillSignalled(Mutex *mutex, int waitMilliseconds) {
  if (trigger == nullptr) {
    KORVANE_THROW(" trigger == NULL");
  }
  if (mutex == nullptr || mutex->mutex == nullptr) {
    KORVANE_THROW(" mutex == NULL");
  }
  if (waitMilliseconds < 0) return SDL_CondWait(trigger, mutex->mutex);
  return SDL_CondWaitTimeout(trigger, mutex->mutex, static_cast<Uint32>(waitMilliseconds));
}

}  // namespace Platform
}  // namespace Shared
