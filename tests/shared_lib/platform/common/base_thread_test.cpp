/*
 * Checks how a BaseThread is stopped, handed to the collector, cut off from its owner and tracked
 * after deletion. Worker and test signal each other through atomics, and waitUntil holds the test
 * back until the worker has reached the state in question. The tests of time limits start a fake
 * clock ticking just before the stop, so that tickedSpan covers the stop and not the start-up.
 */
#include "platform/common/base_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/common/simple_threads.h"
#include "shared_lib/platform/thread_test_support.h"

namespace {

using KorvaneTest::FakeWallClock;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::BaseThread;
using Shared::PlatformCommon::SimpleTaskCallbackInterface;
using Shared::PlatformCommon::SimpleTaskThread;

// A task that blocks until the test lets it go.
class BlockingTask : public SimpleTaskCallbackInterface {
 public:
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<int> shutdowns{0};
  void simpleTask(BaseThread *) override {
    // Set from the worker, so a test that sees it knows that the task is running and will stay
    // there until release is set.
    inside = true;
    while (!release) SDL_Delay(1);
    inside = false;
  }
  void shutdownTask(BaseThread *) override { ++shutdowns; }
};

TEST(BaseThreadStop, NotStartedThreadCountsAsRunningUntilTheLimit) {
  FakeWallClock clock;
  auto *thread = new KorvaneTest::CooperativeThread();
  EXPECT_TRUE(thread->getRunningStatus());
  EXPECT_FALSE(thread->getHasBeginExecution());

  clock.tickOnReadsFromThisThread();
  EXPECT_FALSE(thread->shutdownAndWait());
  EXPECT_GT(clock.tickedSpan(), 5);
  EXPECT_LE(clock.tickedSpan(), 6);
  EXPECT_TRUE(thread->getQuitStatus());
  // Its deletion waits the same limit, then goes on.
  delete thread;
}

TEST(BaseThreadStop, GivesUpAfterFiveSecondsOnAThreadThatIgnoresQuit) {
  FakeWallClock clock;
  KorvaneTest::StubbornThread thread;
  thread.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return thread.entered.load(); }));

  clock.tickOnReadsFromThisThread();
  EXPECT_FALSE(thread.shutdownAndWait());
  EXPECT_GT(clock.tickedSpan(), 5);
  EXPECT_LE(clock.tickedSpan(), 6);
  // The stop attempts below read the clock too, and while it ticks they would use up their limit
  // by themselves.
  clock.stopTicking();
  // Left running with its quit flag set.
  EXPECT_TRUE(thread.getRunningStatus());
  EXPECT_TRUE(thread.getQuitStatus());

  thread.release = true;
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return thread.shutdownAndWait(); }));
}

TEST(BaseThreadStop, GivesUpAfterTwoSecondsWhileATaskRuns) {
  FakeWallClock clock;
  BlockingTask task;
  SimpleTaskThread thread(&task, 0, 0);
  thread.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return task.inside.load(); }));

  // Asked with false, canShutdown just answers: it sets neither the quit flag nor the delete flag.
  // With true, as in the delayed shutdown test, it sets both.
  EXPECT_FALSE(thread.canShutdown(false));
  EXPECT_FALSE(thread.getQuitStatus());
  EXPECT_FALSE(thread.getDeleteSelfOnExit());

  clock.tickOnReadsFromThisThread();
  EXPECT_FALSE(thread.shutdownAndWait());
  EXPECT_GT(clock.tickedSpan(), 2);
  EXPECT_LE(clock.tickedSpan(), 3);
  clock.stopTicking();

  task.release = true;
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return !thread.getRunningStatus(); }));
  EXPECT_TRUE(thread.shutdownAndWait());
}

TEST(BaseThreadStop, EndedThreadStopsAtOnceWithoutAQuitSignal) {
  FakeWallClock clock;
  struct Quick : BaseThread {
    // The stop belongs in the most derived destructor: once that has finished, the execute
    // override is gone, and a thread still on its way into it would have nothing valid to call.
    ~Quick() override { stopBeforeDestruction(); }
    void execute() override {
      setRunningStatus(true);
      setRunningStatus(false);
    }
  } thread;
  thread.start();
  // A thread that has not begun counts as running, so this wait cannot pass before execute has set
  // the status to false.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return !thread.getRunningStatus(); }));
  clock.tickOnReadsFromThisThread();
  EXPECT_TRUE(thread.shutdownAndWait());
  EXPECT_FALSE(thread.getQuitStatus());
  EXPECT_EQ(clock.tickedSpan(), 0);
}

TEST(BaseThreadStop, DelayedShutdownMarksTheThreadForTheCollector) {
  auto *task = new BlockingTask();
  auto *thread = new SimpleTaskThread(task, 0, 0);
  thread->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return task->inside.load(); }));

  EXPECT_FALSE(thread->canShutdown(true));
  EXPECT_TRUE(thread->getDeleteSelfOnExit());
  EXPECT_TRUE(thread->getQuitStatus());
  EXPECT_FALSE(BaseThread::isThreadDeleted(thread));

  // The owner forgets the object; the collector deletes it once the task returns.
  task->release = true;
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return BaseThread::isThreadDeleted(thread); }));
  // The collector's work includes the shutdownTask call on the task, so the task may be deleted
  // only after that call was counted.
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return task->shutdowns.load() == 1; }));
  delete task;
}

TEST(BaseThreadOwner, OwnerGoingAwayWaitsForTheRunningCallback) {
  KorvaneTest::CooperativeThread thread;
  std::atomic<bool> callbackHolds{false};
  std::atomic<bool> callbackDone{false};
  std::atomic<bool> letGo{false};
  std::thread callback([&] {
    ScopedMutexLock lock(thread.getMutexThreadOwnerValid());
    callbackHolds = true;
    while (!letGo) SDL_Delay(1);
    // Set while the lock is still held, as the lock goes at the end of the scope. If
    // setThreadOwnerValid returns only after getting the mutex, this flag must be true by then.
    callbackDone = true;
  });
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return callbackHolds.load(); }));
  // The main thread is blocked in setThreadOwnerValid, so another thread has to let the callback
  // go. The 20 ms give the main thread time to get there first.
  std::thread releaser([&] {
    SDL_Delay(20);
    letGo = true;
  });
  thread.setThreadOwnerValid(false);
  EXPECT_TRUE(callbackDone.load());
  callback.join();
  releaser.join();

  EXPECT_EQ(thread.getMutexThreadOwnerValid(), nullptr);
  ScopedMutexLock nothing(thread.getMutexThreadOwnerValid());
  EXPECT_FALSE(nothing.isHolding());
  // Started just to be stopped: a thread that never ran would make the shutdown wait out its
  // limit.
  thread.start();
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return thread.shutdownAndWait(); }));
}

TEST(BaseThreadRegistry, ThreadIsDeletedOnlyOnceItsDestructorRan) {
  auto *thread = new KorvaneTest::CooperativeThread();
  // Kept as a plain address, since after the delete it serves only as a key for the lookup and is
  // not dereferenced.
  void *address = thread;
  EXPECT_FALSE(BaseThread::isThreadDeleted(address));
  thread->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return thread->entered.load(); }));
  ASSERT_TRUE(BaseThread::shutdownThreadAndWait(thread));
  delete thread;
  EXPECT_TRUE(BaseThread::isThreadDeleted(address));
  EXPECT_FALSE(BaseThread::shutdownThreadAndWait(nullptr));
}

}  // namespace
