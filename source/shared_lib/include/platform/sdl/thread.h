// The owner of one operating-system thread with a virtual body, and the process-wide list of live
// threads that the shell asks to quit at exit.
#pragma once

#include <atomic>
#include <exception>
#include <vector>

#include "platform/sdl/mutex.h"

struct SDL_Thread;

namespace Shared {
namespace Platform {

class Thread {
 public:
  Thread();
  // Waits without limit for the body to end; never throws (a list fault goes to stderr).
  virtual ~Thread();
  Thread(const Thread &) = delete;
  Thread &operator=(const Thread &) = delete;

  virtual void execute() = 0;

  void start();
  // The thread entry; data is the Thread. An error that escapes the body is logged, kept for
  // the owner and ends the thread; it never reaches the process.
  static int beginExecution(void *data);
  // With autoCleanup set, hands the finished thread to the collector, which deletes it.
  void queueForCleanup();

  void setPriority(int priority);
  void suspend();
  void resume();

  // The error that ended the body, or null. The owner raises it on its own thread with
  // raiseExecutionError (which clears it).
  std::exception_ptr getExecutionError();
  void raiseExecutionError();

  static std::vector<Thread *> getThreadList();
  // At process exit: signals every running worker without waiting, gives the collector of
  // finished threads at most 5 seconds and deletes it.
  static void shutdownThreads();

 protected:
  void setAutoCleanup(bool value) { autoCleanup.store(value); }
  bool getAutoCleanup() const { return autoCleanup.load(); }
  // For bodies that log their own errors: keeps the error for the owner.
  void keepExecutionError(std::exception_ptr error);
  // Waits for the operating-system thread to end. Destructors of subclasses call it (through
  // BaseThread) before their members go, since the body may still be leaving its loop.
  void joinThread();
  // The collector is never listed, so that shutdownThreads never signals it.
  void removeFromThreadList();
  // Unlists a thread being destroyed; reports one that was missing from the list. Worker
  // destructors call it first, so that shutdownThreads never signals a worker whose members are
  // going.
  void leaveThreadList();

 private:
  friend class ThreadGarbageCollector;

  // Guards the handle: a body that ends at once may be deleted by the collector before start
  // has stored it.
  Mutex startMutex;
  SDL_Thread *thread = nullptr;
  std::atomic<bool> autoCleanup{false};
  // Set when the thread left the list on purpose (the collector, or a finished thread handed to
  // it), so that its destructor does not look for it.
  bool unlisted = false;
  Mutex errorMutex;
  std::exception_ptr executionError;
};

}  // namespace Platform
}  // namespace Shared
