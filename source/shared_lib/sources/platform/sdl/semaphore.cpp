/*
 * Wraps an SDL counting semaphore that is created with the object and destroyed with it.
 * Signalling raises the count and waiting lowers it, while failure to create the semaphore throws.
 */
#include "platform/sdl/semaphore.h"

#include <SDL/SDL.h>

#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

Semaphore::Semaphore(uint32_t initialValue) {
  semaphore = SDL_CreateSemaphore(initialValue);
  if (semaphore == nullptr) KORVANE_THROW(" semaphore == NULL");
}

Semaphore::~Semaphore() {
  if (semaphore != nullptr) SDL_DestroySemaphore(semaphore);
  semaphore = nullptr;
}

void Semaphore::signal() {
  if (semaphore == nullptr) KORVANE_THROW(" semaphore == NULL");
  SDL_SemPost(semaphore);
}

int Semaphore::waitTillSignalled(int waitMilliseconds) {
  if (semaphore == nullptr) {
    KORVANE_THROW(" semaphore == NULL");
  }
  // A negative time waits without limit. Otherwise the result is 0 when a unit was taken,
  // SDL_MUTEX_TIMEDOUT when time ran out and -1 on an error.
  if (waitMilliseconds < 0) return SDL_SemWait(semaphore);
  return SDL_SemWaitTimeout(semaphore, static_cast<Uint32>(waitMilliseconds));
}

bool Semaphore::tryDecrement() {
  if (semaphore == nullptr) KORVANE_THROW(" semaphore == NULL");
  return SDL_SemTryWait(semaphore) == 0;
}

uint32_t Semaphore::getSemValue() {
  if (semaphore == nullptr) KORVANE_THROW(" semaphore == NULL");
  return SDL_SemValue(semaphore);
}

// Only raises the count: from 2 with a target of 5 it posts three times, while 7 stays 7.
void Semaphore::resetSemValue(uint32_t target) {
  if (semaphore == nullptr) KORVANE_THROW(" semaphore == NULL");
  while (SDL_SemValue(semaphore) < target) SDL_SemPost(semaphore);
}

}  // namespace Platform
}  // namespace Shared
