/*
 * Runs SimpleTaskThread with small callback objects and checks when its passes start, repeat and
 * stop. The callbacks count what the worker does in atomics or under a mutex, and the test thread
 * polls these or the thread's running status until the expected state shows. The later tests cover
 * a callback withdrawn in mid-task, an exception kept for the caller, and deletion of a thread
 * that is stuck in its task. Callback objects are declared before the threads that use them, so
 * that they outlive the worker.
 */
#include "platform/common/simple_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "shared_lib/platform/thread_test_support.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::PlatformCommon::BaseThread;
using Shared::PlatformCommon::SimpleTaskCallbackInterface;
using Shared::PlatformCommon::SimpleTaskThread;
using Shared::Util::SystemFlags;
using Clock = std::chrono::steady_clock;

class CountingTask : public SimpleTaskCallbackInterface {
 public:
  std::atomic<int> runs{0};
  std::atomic<int> setups{0};
  std::atomic<int> shutdowns{0};
  // Not atomic: the constructor of the thread calls setupTask on the constructing thread, so the
  // worker does not write here.
  std::thread::id setupThread;
  std::mutex mutex;
  // Guarded by mutex, as the worker appends while the test may still be reading.
  std::vector<Clock::time_point> starts;

  void simpleTask(BaseThread *) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      starts.push_back(Clock::now());
    }
    ++runs;
  }
  void setupTask(BaseThread *) override {
    ++setups;
    setupThread = std::this_thread::get_id();
  }
  void shutdownTask(BaseThread *) override { ++shutdowns; }
};

bool ended(SimpleTaskThread &thread) {
  return KorvaneTest::waitUntil([&] { return !thread.getRunningStatus(); });
}

TEST(SimpleTaskThread, PassLimitsAndSignalledMode) {
  // The count limits passes, not task runs: with 3 passes, a needed signal and none given, the
  // thread ends after 0 runs.
  struct Case {
    unsigned executionCount;
    bool needTaskSignal;
    bool signalledBeforeStart;
    int expectedRuns;
  };
  const Case cases[] = {
      {1, false, false, 1},
      {4, false, false, 4},
      // Three passes end the thread even though no signal came.
      {3, true, false, 0},
      // The signal is taken and cleared by the first pass.
      {3, true, true, 1},
  };
  for (const Case &c : cases) {
    CountingTask task;
    SimpleTaskThread thread(&task, c.executionCount, 0, c.needTaskSignal);
    // Set before start so that the first pass is sure to find it.
    thread.setTaskSignalled(c.signalledBeforeStart);
    thread.start();
    ASSERT_TRUE(ended(thread));
    EXPECT_EQ(task.runs.load(), c.expectedRuns) << c.executionCount << " " << c.needTaskSignal;
    // Only the last row sets the signal, so there this shows that a pass cleared it.
    EXPECT_FALSE(thread.getTaskSignalled());
  }
}

TEST(SimpleTaskThread, RunsAtItsIntervalUntilStopped) {
  constexpr int intervalMilliseconds = 20;
  CountingTask task;
  // A count of 0 sets no pass limit; the thread goes on until shutdownAndWait.
  SimpleTaskThread thread(&task, 0, intervalMilliseconds);
  thread.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return task.runs.load() >= 5; }));
  ASSERT_TRUE(thread.shutdownAndWait());
  const int runsAtStop = task.runs.load();
  // Three intervals are 60 ms, time enough for a thread that had not stopped to add runs.
  SDL_Delay(3 * intervalMilliseconds);
  EXPECT_EQ(task.runs.load(), runsAtStop);

  std::lock_guard<std::mutex> lock(task.mutex);
  for (std::size_t i = 1; i < task.starts.size(); ++i) {
    // Only a lower bound holds, since a sleep may last longer than asked on a busy machine.
    EXPECT_GE(task.starts[i] - task.starts[i - 1], std::chrono::milliseconds(intervalMilliseconds));
  }
}

TEST(SimpleTaskThread, HooksRunOnceAndTheOverrideReplacesTheShutdownTask) {
  // Static so that the lambda below can reach them without captures; they are reset here because
  // statics keep their values when the test is repeated in one process.
  static std::atomic<int> overrideCalls{0};
  static BaseThread *overrideThread = nullptr;
  overrideCalls = 0;
  overrideThread = nullptr;
  CountingTask plain;
  CountingTask overridden;
  {
    SimpleTaskThread first(&plain, 1, 0);
    // Checked before start: setup belongs to construction and runs on the caller's thread.
    EXPECT_EQ(plain.setups.load(), 1);
    EXPECT_EQ(plain.setupThread, std::this_thread::get_id());
    first.start();
    ASSERT_TRUE(ended(first));

    auto *second = new SimpleTaskThread(&overridden, 1, 0);
    second->setOverrideShutdownTask([](BaseThread *thread) {
      ++overrideCalls;
      overrideThread = thread;
    });
    second->start();
    ASSERT_TRUE(ended(*second));
    delete second;
    EXPECT_EQ(overrideThread, second);
  }
  EXPECT_EQ(plain.shutdowns.load(), 1);
  EXPECT_EQ(overridden.shutdowns.load(), 0);
  EXPECT_EQ(overrideCalls.load(), 1);
}

TEST(SimpleTaskThread, ClearingTheCallbackLetsTheRunningTaskFinish) {
  // A task that stays inside simpleTask until released, so started at 1 with finished at 0 means a
  // run is in progress.
  struct Slow : SimpleTaskCallbackInterface {
    std::atomic<int> started{0}, finished{0};
    std::atomic<bool> release{false};
    void simpleTask(BaseThread *) override {
      ++started;
      while (!release) SDL_Delay(1);
      ++finished;
    }
    void shutdownTask(BaseThread *) override { ADD_FAILURE() << "owner already gone"; }
  } task;
  SimpleTaskThread thread(&task, 0, 0);
  thread.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return task.started.load() == 1; }));
  // Withdrawn while the task is held. There is no pass limit, so this alone ends the thread; the
  // run in progress still finishes and no second one starts.
  thread.setTaskCallbackValid(false);
  task.release = true;
  ASSERT_TRUE(ended(thread));
  EXPECT_EQ(task.started.load(), 1);
  EXPECT_EQ(task.finished.load(), 1);
}

TEST(SimpleTaskThread, NullCallbackEndsAtTheFirstPass) {
  SimpleTaskThread thread(nullptr, 0, 0);
  EXPECT_FALSE(thread.getTaskCallbackValid());
  thread.start();
  EXPECT_TRUE(ended(thread));
}

TEST(SimpleTaskThread, LagsWhenNoTaskCompletedForFiveSeconds) {
  // Time moves only by advance: after 4 seconds the thread does not lag, at 4 + 1 = 5 it does. A
  // completed run then clears the state.
  KorvaneTest::FakeWallClock clock;
  CountingTask task;
  SimpleTaskThread thread(&task, 1, 0);
  EXPECT_FALSE(thread.isThreadExecutionLagging());
  clock.advance(4);
  EXPECT_FALSE(thread.isThreadExecutionLagging());
  clock.advance(1);
  EXPECT_TRUE(thread.isThreadExecutionLagging());
  thread.start();
  ASSERT_TRUE(ended(thread));
  EXPECT_FALSE(thread.isThreadExecutionLagging());
}

TEST(SimpleTaskThread, TaskErrorIsLoggedKeptAndEndsOnlyTheThread) {
  const std::string logPath = KorvaneTest::scratchDir() + "task-error.log";
  SystemFlags::getDebugTypeSettings(SystemFlags::debugError).enabled = true;
  SystemFlags::getDebugTypeSettings(SystemFlags::debugError).logFileName = logPath;
  struct Failing : SimpleTaskCallbackInterface {
    std::atomic<int> runs{0};
    void simpleTask(BaseThread *) override {
      ++runs;
      throw std::runtime_error("disk on fire");
    }
  } task;
  SimpleTaskThread thread(&task, 0, 0);
  thread.start();
  ASSERT_TRUE(ended(thread));
  // With no pass limit, a single run shows that the exception ended the loop.
  EXPECT_EQ(task.runs.load(), 1);
  EXPECT_FALSE(thread.getExecutingTask());
  try {
    // Raises the worker's error on the calling thread, as a korvane_runtime_error with the same
    // text.
    thread.raiseExecutionError();
    ADD_FAILURE() << "the kept error was not raised";
  } catch (const korvane_runtime_error &e) {
    EXPECT_STREQ(e.what(), "disk on fire");
  }
  SystemFlags::Close();
  EXPECT_NE(KorvaneTest::readFile(logPath).find("Error [disk on fire]"), std::string::npos);
}

}  // namespace

namespace {

class HoldingTask : public SimpleTaskCallbackInterface {
 public:
  std::atomic<bool> hold{false};
  std::atomic<bool> inTask{false};
  void simpleTask(BaseThread *) override {
    inTask = true;
    while (hold) SDL_Delay(1);
    inTask = false;
  }
};

TEST(StopAndDeleteTaskThread, DeletesAStoppedThreadAtOnceAndHandsAStuckOneToTheCollector) {
  HoldingTask task;
  auto *idle = new SimpleTaskThread(&task, 0, 5);
  idle->start();
  // Makes sure that the stop meets a thread which is already executing.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return idle->getHasBeginExecution(); }));
  EXPECT_TRUE(Shared::PlatformCommon::stopAndDeleteTaskThread(idle));
  EXPECT_TRUE(BaseThread::isThreadDeleted(idle));

  // Set before start so that the very first run gets stuck.
  task.hold = true;
  auto *stuck = new SimpleTaskThread(&task, 0, 5);
  stuck->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return task.inTask.load(); }));
  {
    KorvaneTest::FakeWallClock clock;
    // The wait inside stopAndDeleteTaskThread sees time pass with its own clock reads, so it gives
    // up without a long real delay.
    clock.tickOnReadsFromThisThread();
    EXPECT_FALSE(Shared::PlatformCommon::stopAndDeleteTaskThread(stuck));
  }
  EXPECT_FALSE(BaseThread::isThreadDeleted(stuck)) << "never deleted inside its task";
  // Lets the task return; from then on the thread can be deleted without pulling the object from
  // under a running task.
  task.hold = false;
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return BaseThread::isThreadDeleted(stuck); }));
  EXPECT_FALSE(task.inTask) << "and never run again once told to quit";
}

}  // namespace
