// Worker threads with one job each: the periodic task thread that runs an owner's task at an
// interval, and the log writer that takes file output off the threads that trace.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace PlatformCommon {

class SimpleTaskCallbackInterface {
 public:
  virtual void simpleTask(BaseThread *callingThread) = 0;
  // Run once on the creating thread when the task thread is constructed.
  virtual void setupTask(BaseThread *callingThread) { (void)callingThread; }
  // Run once on the deleting thread when the task thread is destroyed.
  virtual void shutdownTask(BaseThread *callingThread) { (void)callingThread; }
  virtual ~SimpleTaskCallbackInterface() {}
};

typedef void (*taskFunctionCallback)(BaseThread *callingThread);

class SimpleTaskThread : public BaseThread {
 public:
  // executionCount 0 runs until stopped; millisecsBetweenExecutions is the pause after every
  // pass; with needTaskSignal a pass runs the task only when setTaskSignalled(true) came first.
  SimpleTaskThread(SimpleTaskCallbackInterface *simpleTaskInterface,
                   unsigned int executionCount = 0, int millisecsBetweenExecutions = 0,
                   bool needTaskSignal = false);
  ~SimpleTaskThread() override;

  void execute() override;
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;

  // An owner that goes away clears it; the loop then ends without calling the task again.
  void setTaskCallbackValid(bool value);
  bool getTaskCallbackValid();
  void setTaskSignalled(bool value);
  bool getTaskSignalled();
  // True when no task has completed for 5 seconds of wall-clock time.
  bool isThreadExecutionLagging();
  // Called at destruction in place of the callback's shutdownTask, so that a thread that
  // outlives its owner can still release what the owner gave it.
  void setOverrideShutdownTask(taskFunctionCallback overrideShutdownTask);

 private:
  Shared::Platform::Mutex mutexSimpleTaskInterfaceValid;
  SimpleTaskCallbackInterface *simpleTaskInterface;
  bool simpleTaskInterfaceValid;
  unsigned int executionCount;
  int millisecsBetweenExecutions;
  bool needTaskSignal;
  Shared::Platform::Mutex mutexTaskSignaller;
  bool taskSignalled = false;
  Shared::Platform::Mutex mutexLastExecuteTimestamp;
  int64_t lastExecuteTimestamp;
  taskFunctionCallback overrideShutdownTask = nullptr;
};

// Stops a task thread its owner is done with and deletes it. A thread still inside its task when
// the stop limit has passed is told to quit and handed to the collector, which deletes it once
// the task returns; either way the caller must forget the pointer. Outside a task the body only
// pauses between passes, so a thread that is not in its task always stops. True when the thread
// has stopped and is deleted; false when it was handed to the collector (or was null).
bool stopAndDeleteTaskThread(SimpleTaskThread *thread);

class LogFileThread : public BaseThread {
 public:
  LogFileThread();
  // Entries still queued are lost; SystemFlags::Close waits for the final flush first.
  ~LogFileThread() override;

  void execute() override;
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;

  // False once the final flush is done: the caller then writes the entry itself, so that no
  // entry is queued where nobody will write it.
  bool addLogEntry(int type, const std::string &logEntry);
  std::size_t getLogEntryBufferCount();
  // True when a batch is due: 5 seconds after the last one, or at once with a million entries
  // queued.
  bool checkSaveCurrentLogBufferToDisk();
  void saveToDisk();

 private:
  struct LogFileEntry {
    int type;
    std::string entry;
    time_t entryDateTime;
  };

  // Writes until the queue is empty and then stops taking entries, in one step under the lock.
  void finalFlush();

  Shared::Platform::Mutex mutexLogList;
  std::vector<LogFileEntry> logList;
  bool acceptingEntries = true;
  int64_t lastSaveToDisk;
};

}  // namespace PlatformCommon
}  // namespace Shared
