// The one lock type of the system, and the one way to take it. Each take records an owner text
// (source file and line of the lock site) on the mutex, so a report about a lock says who held it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <string_view>

namespace Shared {
namespace Platform {

// The one empty owner text that every lock site without one points to.
inline constexpr char noMutexOwnerId[] = "";

// Owner texts are kept by pointer, never copied: give a text that outlives every use of the mutex
// (a string literal, or KORVANE_MUTEX_OWNER_ID).
//
// Recursive: the holder may take it again; it is free when every take has been released. A thread
// that does not hold it releases nothing.
class Mutex {
 public:
  explicit Mutex(const char *ownerId = noMutexOwnerId);
  // Never throws: a mutex that is still held is reported to the error stream and left intact.
  ~Mutex();
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  void p();
  void v();
  // The common cases of p and v (a first take, a last release) in line, so that a lock site
  // costs little more than a bare std::mutex; recursion, a missing lock and its error go through
  // p and v. releaseLastTake does nothing and returns false when its case does not apply.
  void take() {
    const void *self = currentThreadTag();
    if (mutex != nullptr && holder.load(std::memory_order_relaxed) != self) {
      pthread_mutex_lock(mutex);
      holder.store(self, std::memory_order_relaxed);
      ++refCount;
    } else {
      p();
    }
  }
  bool releaseLastTake() noexcept {
    if (mutex == nullptr || holder.load(std::memory_order_relaxed) != currentThreadTag() ||
        refCount != 1) {
      return false;
    }
    refCount = 0;
    holder.store(nullptr, std::memory_order_relaxed);
    pthread_mutex_unlock(mutex);
    return true;
  }
  // Not locked by itself: callers set it while they hold the mutex.
  void setOwnerId(const char *ownerId) { this->ownerId = ownerId; }
  std::string_view getOwnerId() const { return ownerId; }
  int getRefCount() const { return refCount; }

 private:
  // A condition waits on the underlying lock itself.
  friend class Trigger;

  static const void *currentThreadTag() {
    static thread_local const char tag = 0;
    return &tag;
  }

  // A plain POSIX mutex with the recursion counted here (the holder's further takes only count
  // up): SDL's mutex, or a recursive POSIX one, would make every lock cost twice or more a bare
  // std::mutex, on paths that take a lock per unit.
  pthread_mutex_t *mutex = nullptr;
  // The thread that holds the lock (its tag), or null; written only by that thread while it
  // holds the lock, so a thread that reads its own tag here is sure to hold it.
  std::atomic<const void *> holder{nullptr};
  int refCount = 0;
  const char *ownerId;
  const char *deleteownerId = noMutexOwnerId;
  // Serialises construction and destruction of the main lock.
  pthread_mutex_t *mutexAccessor = nullptr;
};

class ScopedMutexLock {
 public:
  // In the header: a lock site's whole cost is then the mutex's own take and release.
  explicit ScopedMutexLock(Mutex *mutex, const char *ownerId = noMutexOwnerId)
      : mutex(mutex), ownerId(ownerId) {
    if (mutex != nullptr) {
      mutex->take();
      holding = true;
      mutex->setOwnerId(ownerId);
    }
  }
  ~ScopedMutexLock() {
    if (mutex != nullptr && holding && !mutex->releaseLastTake()) releaseInDestructor();
  }
  ScopedMutexLock(const ScopedMutexLock &) = delete;
  ScopedMutexLock &operator=(const ScopedMutexLock &) = delete;

  // Hands a mutex to a guard built without one (or after a release) and takes it; a mutex the
  // guard still holds is released first.
  void setMutexAndLock(Mutex *mutex, const char *ownerId = noMutexOwnerId);

  // keepMutex: remember the mutex so that relock() can take it again;
  // deleteMutexOnRelease: destroy the mutex after releasing it.
  void release(bool keepMutex = false, bool deleteMutexOnRelease = false);
  void relock();

  bool isHolding() const { return mutex != nullptr && holding; }

 private:
  // Never throws out of the destructor: a failed release is reported to the error stream.
  void releaseInDestructor() noexcept;

  Mutex *mutex;
  const char *ownerId;
  bool holding = false;
};

#define KORVANE_MUTEX_LINE_TEXT(line) #line
#define KORVANE_MUTEX_LINE(line) KORVANE_MUTEX_LINE_TEXT(line)

// The owner text of a lock site: the source path (repository-relative: the build maps the
// source root away), "_" and the line. A string literal, so it costs nothing per lock and
// outlives every static destructor that still takes a lock at exit.
#define KORVANE_MUTEX_OWNER_ID (__FILE__ "_" KORVANE_MUTEX_LINE(__LINE__))

}  // namespace Platform
}  // namespace Shared
