// The base of every worker thread: the cooperative stop protocol on top of Thread. The owner asks
// the body to quit, the body polls its quit flag between units of work, and the owner waits a
// bounded time for it to stop. Every flag sits behind its own Mutex.
#pragma once

#include <functional>
#include <string>

#include "platform/sdl/mutex.h"
#include "platform/sdl/thread.h"

namespace Shared {
namespace PlatformCommon {

class BaseThread : public Shared::Platform::Thread {
 public:
  BaseThread();
  // Stops the body as a last resort (owners stop it first) and waits for it to end before the
  // members go.
  ~BaseThread() override;

  void execute() override = 0;

  virtual void setQuitStatus(bool quit);
  // A body that sleeps on its own semaphore overrides setQuitStatus or signalQuit to wake it.
  virtual void signalQuit();
  virtual bool getQuitStatus();
  // True while the body runs, and also before it has begun.
  virtual bool getRunningStatus();
  virtual bool getHasBeginExecution();
  virtual void setHasBeginExecution(bool value);
  // True when the thread stopped; waits at most 5 seconds, 2 while a task is executing. A thread
  // that does not stop keeps running with its quit flag set.
  virtual bool shutdownAndWait();
  virtual bool canShutdown(bool deleteSelfIfShutdownDelayed = false);
  virtual bool getDeleteSelfOnExit();
  virtual void setDeleteSelfOnExit(bool value);
  virtual void setRunningStatus(bool value);

  void setExecutingTask(bool value);
  bool getExecutingTask();
  void setThreadOwnerValid(bool value);
  bool getThreadOwnerValid();
  // Null once the owner is gone. A callback into the owner holds this lock for its whole run, so
  // that setThreadOwnerValid(false) waits for it.
  Shared::Platform::Mutex *getMutexThreadOwnerValid();
  // Guards no flag of the base: owners and the thread's callbacks lock it around data they share.
  Shared::Platform::Mutex *getMutexThreadObjectAccessor() { return &mutexThreadObjectAccessor; }
  // An untyped slot for the owner's per-thread resource (a task thread's HTTP handle). Set
  // before the body starts or from the body itself; the base never reads it.
  void setGenericData(void *data) { genericData = data; }
  void *getGenericData() const { return genericData; }

  void setUniqueID(const std::string &id);
  std::string getUniqueID();

  static bool shutdownThreadAndWait(BaseThread *thread);
  // With deleteSelfOnExit set, lets the collector delete the object once the body returns.
  void markForCleanupIfRequested();
  static bool isThreadDeleted(void *ptr);

 protected:
  // The answer of the threads that run tasks: false while a task executes; then, when asked, the
  // thread is marked to delete itself and told to quit, so that its owner may forget it.
  bool canShutdownUnlessExecutingTask(bool deleteSelfIfShutdownDelayed);
  // For destructors of subclasses whose members the body uses: leave the thread list, stop the
  // body, then wait for it.
  void stopBeforeDestruction();
  // The frame workers' execute: sets the running status for the length of the loop (with the
  // verbose start and end lines), logs an error that ends it to the error log and keeps it for
  // the owner here rather than at the thread entry, so that the owner finds it as soon as the
  // running status is clear. onExit runs last, after the status is clear.
  void runWorkerLoop(const std::function<void()> &loop, const std::function<void()> &onExit);

 private:
  Shared::Platform::Mutex mutexRunning;
  Shared::Platform::Mutex mutexQuit;
  Shared::Platform::Mutex mutexBeginExecution;
  Shared::Platform::Mutex mutexDeleteSelfOnExit;
  Shared::Platform::Mutex mutexThreadObjectAccessor;
  Shared::Platform::Mutex mutexThreadOwnerValid;
  Shared::Platform::Mutex mutexExecutingTask;
  // The owner may rename a thread while its body writes log lines.
  Shared::Platform::Mutex mutexUniqueID;

  bool quit = false;
  bool running = false;
  bool hasBeginExecution = false;
  bool deleteSelfOnExit = false;
  bool executingTask = false;
  bool threadOwnerValid = true;
  void *ptr = nullptr;
  void *genericData = nullptr;
  std::string uniqueID;
};

// Armed at the start of a body: the running status ends false however the body is left. When it
// is left by an error, a thread marked to delete itself is still handed to the collector.
class ScopedRunningStatus {
 public:
  explicit ScopedRunningStatus(BaseThread *thread);
  ~ScopedRunningStatus();
  ScopedRunningStatus(const ScopedRunningStatus &) = delete;
  ScopedRunningStatus &operator=(const ScopedRunningStatus &) = delete;

 private:
  BaseThread *thread;
  int uncaughtAtEntry;
};

class ScopedExecutingTask {
 public:
  explicit ScopedExecutingTask(BaseThread *thread) : thread(thread) {}
  ~ScopedExecutingTask();
  ScopedExecutingTask(const ScopedExecutingTask &) = delete;
  ScopedExecutingTask &operator=(const ScopedExecutingTask &) = delete;

 private:
  BaseThread *thread;
};

}  // namespace PlatformCommon
}  // namespace Shared
