#include "platform/sdl/mutex.h"

#include <cstdio>
#include <new>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

namespace {
// Null when the system cannot make one.
pthread_mutex_t *createLock() {
  auto *lock = new (std::nothrow) pthread_mutex_t;
  if (lock != nullptr && pthread_mutex_init(lock, nullptr) != 0) {
    delete lock;
    return nullptr;
  }
  return lock;
}

void destroyLock(pthread_mutex_t *lock) {
  pthread_mutex_destroy(lock);
  delete lock;
}
}  // namespace

Mutex::Mutex(const char *ownerId) : ownerId(ownerId) {
  mutexAccessor = createLock();
  if (mutexAccessor == nullptr) {
    KORVANE_THROW(" mutex == NULL");
  }
  pthread_mutex_lock(mutexAccessor);
  mutex = createLock();
  pthread_mutex_unlock(mutexAccessor);
  if (mutex == nullptr) {
    destroyLock(mutexAccessor);
    KORVANE_THROW(" mutex == NULL");
  }
}

Mutex::~Mutex() {
  pthread_mutex_lock(mutexAccessor);
  if (mutex == nullptr) {
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " mutex == NULL refCount = %d owner [%s] deleteownerId [%s]\n",
                 KORVANE_LOCATION_ARGS, refCount, ownerId, deleteownerId);
  } else if (refCount >= 1) {
    // Destroying a lock that somebody holds would pull it from under them: report it and leave
    // the lock in place.
    std::fprintf(stderr,
                 KORVANE_LOCATION_FORMAT
                 " about to destroy mutex refCount = %d owner [%s] deleteownerId [%s]\n",
                 KORVANE_LOCATION_ARGS, refCount, ownerId, deleteownerId);
    pthread_mutex_unlock(mutexAccessor);
    return;
  } else {
    deleteownerId = ownerId;
    destroyLock(mutex);
    mutex = nullptr;
  }
  pthread_mutex_unlock(mutexAccessor);
  destroyLock(mutexAccessor);
  mutexAccessor = nullptr;
}

void Mutex::p() {
  if (mutex == nullptr) [[unlikely]] {
    // A lambda of its own (it keeps this function's name in the text), so that the taking path
    // needs no stack frame.
    [this]() __attribute__((noinline, cold)) {
      KORVANE_THROW(" mutex == NULL refCount = %d owner [%s] deleteownerId [%s]", refCount, ownerId,
                    deleteownerId);
    }
    ();
  }
  const void *self = currentThreadTag();
  if (holder.load(std::memory_order_relaxed) != self) {
    pthread_mutex_lock(mutex);
    holder.store(self, std::memory_order_relaxed);
  }
  ++refCount;
}

void Mutex::v() {
  if (mutex == nullptr) [[unlikely]] {
    // A lambda of its own (it keeps this function's name in the text), so that the taking path
    // needs no stack frame.
    [this]() __attribute__((noinline, cold)) {
      KORVANE_THROW(" mutex == NULL refCount = %d owner [%s] deleteownerId [%s]", refCount, ownerId,
                    deleteownerId);
    }
    ();
  }
  if (holder.load(std::memory_order_relaxed) != currentThreadTag()) return;
  if (--refCount == 0) {
    holder.store(nullptr, std::memory_order_relaxed);
    pthread_mutex_unlock(mutex);
  }
}

void ScopedMutexLock::releaseInDestructor() noexcept {
  try {
    mutex->v();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  mutex = nullptr;
}

void ScopedMutexLock::setMutexAndLock(Mutex *newMutex, const char *newOwnerId) {
  if (mutex != nullptr && holding) {
    mutex->v();
    holding = false;
  }
  mutex = newMutex;
  ownerId = newOwnerId;
  if (mutex != nullptr) {
    mutex->take();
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
