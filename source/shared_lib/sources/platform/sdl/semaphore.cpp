#include "platform/sdl/semaphore.h"

#include <SDL/SDL.h>

#include <string>

#include "platform/common/path_util.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

namespace {
[[noreturn]] void throwMissing(const char *function, int line) {
  throw korvane_runtime_error(Shared::Util::formatText("In [%s::%s Line: %d] semaphore == NULL",
                                                       KORVANE_SOURCE_FILE, function, line));
}
}  // namespace

Semaphore::Semaphore(uint32_t initialValue) {
  semaphore = SDL_CreateSemaphore(initialValue);
  if (semaphore == nullptr) throwMissing("Shared::Platform::Semaphore::Semaphore", __LINE__);
}

Semaphore::~Semaphore() {
  if (semaphore != nullptr) SDL_DestroySemaphore(semaphore);
  semaphore = nullptr;
}

void Semaphore::signal() {
  if (semaphore == nullptr) throwMissing("Shared::Platform::Semaphore::signal", __LINE__);
  SDL_SemPost(semaphore);
}

int Semaphore::waitTillSignalled(int waitMilliseconds) {
  if (semaphore == nullptr) {
    throwMissing("Shared::Platform::Semaphore::waitTillSignalled", __LINE__);
  }
  if (waitMilliseconds < 0) return SDL_SemWait(semaphore);
  return SDL_SemWaitTimeout(semaphore, static_cast<Uint32>(waitMilliseconds));
}

bool Semaphore::tryDecrement() {
  if (semaphore == nullptr) throwMissing("Shared::Platform::Semaphore::tryDecrement", __LINE__);
  return SDL_SemTryWait(semaphore) == 0;
}

uint32_t Semaphore::getSemValue() {
  if (semaphore == nullptr) throwMissing("Shared::Platform::Semaphore::getSemValue", __LINE__);
  return SDL_SemValue(semaphore);
}

void Semaphore::resetSemValue(uint32_t target) {
  if (semaphore == nullptr) throwMissing("Shared::Platform::Semaphore::resetSemValue", __LINE__);
  while (SDL_SemValue(semaphore) < target) SDL_SemPost(semaphore);
}

}  // namespace Platform
}  // namespace Shared
