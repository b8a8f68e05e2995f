// The one lock type of the system, and the one way to take it. Each take records an owner text
// (source file and line of the lock site) on the mutex, so a report about a lock says who held it.
#pragma once

#include <string>

struct SDL_mutex;

namespace Shared {
namespace Platform {

// Recursive: the holder may take it again; it is free when every take has been released.
class Mutex {
 public:
  explicit Mutex(const std::string &ownerId = "");
  // Never throws: a mutex that is still held is reported to the error stream and left intact.
  ~Mutex();
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  void p();
  void v();
  // Not locked by itself: callers set it while they hold the mutex.
  void setOwnerId(const std::string &ownerId);
  const std::string &getOwnerId() const { return ownerId; }
  int getRefCount() const { return refCount; }

 private:
  // A condition waits on the underlying lock itself.
  friend class Trigger;

  SDL_mutex *mutex = nullptr;
  int refCount = 0;
  std::string ownerId;
  std::string deleteownerId;
  // Serialises construction and destruction of the main lock.
  SDL_mutex *mutexAccessor = nullptr;
};

class ScopedMutexLock {
 public:
  explicit ScopedMutexLock(Mutex *mutex, const std::string &ownerId = "");
  ~ScopedMutexLock();
  ScopedMutexLock(const ScopedMutexLock &) = delete;
  ScopedMutexLock &operator=(const ScopedMutexLock &) = delete;

  // Hands a mutex to a guard built without one (or after a release) and takes it; a mutex the
  // guard still holds is released first.
  void setMutexAndLock(Mutex *mutex, const std::string &ownerId = "");

  // keepMutex: remember the mutex so that relock() can take it again;
  // deleteMutexOnRelease: destroy the mutex after releasing it.
  void release(bool keepMutex = false, bool deleteMutexOnRelease = false);
  void relock();

  bool isHolding() const { return mutex != nullptr && holding; }

 private:
  Mutex *mutex;
  std::string ownerId;
  bool holding = false;
};

// The owner text of a lock site: the source path, "_" and the line, built once per site. Never
// destroyed: locks are still taken by static destructors at exit (the debug log's Close).
#define KORVANE_MUTEX_OWNER_ID                                             \
  ([]() -> const std::string & {                                          \
    static const std::string *id =                                        \
        new std::string(std::string(__FILE__) + "_" + std::to_string(__LINE__)); \
    return *id;                                                           \
  }())

}  // namespace Platform
}  // namespace Shared
