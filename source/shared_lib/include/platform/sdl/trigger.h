// A condition variable over the project's Mutex.
#pragma once

#include <pthread.h>

namespace Shared {
namespace Platform {

class Mutex;

class Trigger {
 public:
  Trigger();
  ~Trigger();
  Trigger(const Trigger &) = delete;
  Trigger &operator=(const Trigger &) = delete;

  void signal(bool allThreads = false);
  // The caller holds mutex; a negative time waits without limit. Returns 0 when signalled, 1 when
  // the time ran out, -1 on error.
  int waitTillSignalled(Mutex *mutex, int waitMilliseconds = -1);

 private:
  // The POSIX result of the wait.
  int waitOn(pthread_mutex_t *lock, int waitMilliseconds);

  // On the monotonic clock, so that a change of the wall clock does not stretch a timed wait.
  pthread_cond_t *trigger = nullptr;
};

}  // namespace Platform
}  // namespace Shared
