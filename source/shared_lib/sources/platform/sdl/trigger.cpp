#include "platform/sdl/trigger.h"

#include <SDL/SDL.h>

#include <string>

#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

namespace {
[[noreturn]] void throwError(const char *what, const char *function, int line) {
  throw korvane_runtime_error(Shared::Util::formatText("In [%s::%s Line: %d] %s",
                                                       KORVANE_SOURCE_FILE, function, line, what));
}
}  // namespace

Trigger::Trigger() {
  trigger = SDL_CreateCond();
  if (trigger == nullptr)
    throwError("trigger == NULL", "Shared::Platform::Trigger::Trigger", __LINE__);
}

Trigger::~Trigger() {
  if (trigger != nullptr) SDL_DestroyCond(trigger);
  trigger = nullptr;
}

void Trigger::signal(bool allThreads) {
  if (trigger == nullptr)
    throwError("trigger == NULL", "Shared::Platform::Trigger::signal", __LINE__);
  if (allThreads) {
    SDL_CondBroadcast(trigger);
  } else {
    SDL_CondSignal(trigger);
  }
}

int Trigger::waitTillSignalled(Mutex *mutex, int waitMilliseconds) {
  if (trigger == nullptr) {
    throwError("trigger == NULL", "Shared::Platform::Trigger::waitTillSignalled", __LINE__);
  }
  if (mutex == nullptr || mutex->mutex == nullptr) {
    throwError("mutex == NULL", "Shared::Platform::Trigger::waitTillSignalled", __LINE__);
  }
  if (waitMilliseconds < 0) return SDL_CondWait(trigger, mutex->mutex);
  return SDL_CondWaitTimeout(trigger, mutex->mutex, static_cast<Uint32>(waitMilliseconds));
}

}  // namespace Platform
}  // namespace Shared
