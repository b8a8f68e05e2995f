/*
 * Wraps a pthread condition variable whose timed waits run on the monotonic clock, so a change of
 * the system time neither shortens nor stretches them. A waiter must already hold the Mutex it
 * passes in; the wait clears that mutex's holder and take count, sleeps, and restores both once
 * pthread has locked it again.
 */
#include "platform/sdl/trigger.h"

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Platform {

namespace {
constexpr long nanosecondsPerSecond = 1000000000L;
constexpr long nanosecondsPerMillisecond = 1000000L;

pthread_cond_t *createCondition() {
  auto *condition = new (std::nothrow) pthread_cond_t;
  if (condition == nullptr) return nullptr;
  pthread_condattr_t attributes;
  bool made = pthread_condattr_init(&attributes) == 0;
  if (made) made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0;
  if (made) made = pthread_cond_init(condition, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (!made) {
    delete condition;
    return nullptr;
  }
  return condition;
}
}  // namespace

Trigger::Trigger() {
  trigger = createCondition();
  if (trigger == nullptr) KORVANE_THROW(" trigger == NULL");
}

Trigger::~Trigger() {
  if (trigger != nullptr) {
    pthread_cond_destroy(trigger);
    delete trigger;
  }
  trigger = nullptr;
}

void Trigger::signal(bool allThreads) {
  if (trigger == nullptr) KORVANE_THROW(" trigger == NULL");
  if (allThreads) {
    pthread_cond_broadcast(trigger);
  } else {
    pthread_cond_signal(trigger);
  }
}

// Returns 0 when woken, 1 on timeout and -1 on another error. A pthread wait may also end without
// a signal, so after 0 the caller has to test its condition again.
int Trigger::waitTillSignalled(Mutex *mutex, int waitMilliseconds) {
  if (trigger == nullptr) {
    KORVANE_THROW(" trigger == NULL");
  }
  if (mutex == nullptr || mutex->mutex == nullptr) {
    KORVANE_THROW(" mutex == NULL");
  }
  // The wait lets go of every take of the holder, so that a signalling thread can take the
  // mutex, and gives them back before it returns.
  const void *self = Mutex::currentThreadTag();
  if (mutex->holder.load(std::memory_order_relaxed) != self) {
    KORVANE_THROW(" mutex == NULL");
  }
  // These fields change only while the lock is held: three takes become 0 here and 3 again after
  // the wait.
  const int takes = mutex->refCount;
  mutex->refCount = 0;
  mutex->holder.store(nullptr, std::memory_order_relaxed);
  const int result = waitOn(mutex->mutex, waitMilliseconds);
  mutex->holder.store(self, std::memory_order_relaxed);
  mutex->refCount = takes;
  if (result == 0) return 0;
  return result == ETIMEDOUT ? 1 : -1;
}

int Trigger::waitOn(pthread_mutex_t *lock, int waitMilliseconds) {
  if (waitMilliseconds < 0) return pthread_cond_wait(trigger, lock);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Waiting 2500 ms from 10 s + 700000000 ns gives 12 s + 1200000000 ns, carried to 13 s +
  // 200000000 ns; pthread rejects a nanosecond part of a full second or more.
  deadline.tv_sec += waitMilliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(waitMilliseconds % 1000) * nanosecondsPerMillisecond;
  if (deadline.tv_nsec >= nanosecondsPerSecond) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= nanosecondsPerSecond;
  }
  return pthread_cond_timedwait(trigger, lock, &deadline);
}

}  // namespace Platform
}  // namespace Shared
