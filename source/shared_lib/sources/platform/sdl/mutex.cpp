#include "platform/sdl/mutex.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

using Shared::Util::formatText;

namespace {}  // namespace

Mutex::Mutex(const std::string &ownerId) : ownerId(ownerId) {
  mutexAccessor = SDL_CreateMutex();
  if (mutexAccessor == nullptr) {
    KORVANE_THROW(" mutex == NULL");
  }
  SDL_mutexP(mutexAccessor);
  mutex = SDL_CreateMutex();
  SDL_mutexV(mutexAccessor);
  if (mutex == nullptr) {
    SDL_DestroyMutex(mutexAccessor);
    KORVANE_THROW(" mutex == NULL");
  }
}

Mutex::~Mutex() {
  SDL_mutexP(mutexAccessor);
  if (mutex == nullptr) {
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " mutex == NULL refCount = %d owner [%s] deleteownerId [%s]\n",
                 KORVANE_LOCATION_ARGS, refCount, ownerId.c_str(), deleteownerId.c_str());
  } else if (refCount >= 1) {
    // Destroying a lock that somebody holds would pull it from under them: report it and leave
    // the lock in place.
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " about to destroy mutex refCount = %d owner [%s] deleteownerId [%s]\n",
                 KORVANE_LOCATION_ARGS, refCount, ownerId.c_str(), deleteownerId.c_str());
    SDL_mutexV(mutexAccessor);
    return;
  } else {
    deleteownerId = ownerId;
    SDL_DestroyMutex(mutex);
    mutex = nullptr;
  }
  SDL_mutexV(mutexAccessor);
  SDL_DestroyMutex(mutexAccessor);
  mutexAccessor = nullptr;
}

void Mutex::p() {
  if (mutex == nullptr) {
    KORVANE_THROW(" mutex == NULL refCount = %d owner [%s] deleteownerId [%s]", refCount,
                  ownerId.c_str(), deleteownerId.c_str());
  }
  SDL_mutexP(mutex);
  ++refCount;
}

void Mutex::v() {
  if (mutex == nullptr) {
    KORVANE_THROW(" mutex == NULL refCount = %d owner [%s] deleteownerId [%s]", refCount,
                  ownerId.c_str(), deleteownerId.c_str());
  }
  --refCount;
  SDL_mutexV(mutex);
}

void Mutex::setOwnerId(const std::string &ownerId) {
  if (this->ownerId != ownerId) this->ownerId = ownerId;
}

ScopedMutexLock::ScopedMutexLock(Mutex *mutex, const std::string &ownerId)
    : mutex(mutex), ownerId(ownerId) {
  if (this->mutex != nullptr) {
    this->mutex->p();
    holding = true;
    this->mutex->setOwnerId(ownerId);
  }
}

ScopedMutexLock::~ScopedMutexLock() {
  if (mutex != nullptr && holding) {
    try {
      mutex->v();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  mutex = nullptr;
}

void ScopedMutexLock::setMutexAndLock(Mutex *newMutex, const std::string &newOwnerId) {
  if (mutex != nullptr && holding) {
    mutex->v();
    holding = false;
  }
  mutex = newMutex;
  ownerId = newOwnerId;
  if (mutex != nullptr) {
    mutex->p();
    holding = true;
    mutex->setOwnerId(ownerId);
  }
}

void ScopedMutexLock::release(bool keepMutex, bool deleteMutexOnRelease) {
  if (mutex == nullptr) return;
  if (holding) {
    mutex->v();
    holding = false;
  }
  if (deleteMutexOnRelease) {
    delete mutex;
    mutex = nullptr;
  } else if (!keepMutex) {
    mutex = nullptr;
  }
}

void ScopedMutexLock::relock() {
  if (mutex == nullptr || holding) return;
  mutex->p();
  holding = true;
  mutex->setOwnerId(ownerId);
}

}  // namespace Platform
}  // namespace Shared
