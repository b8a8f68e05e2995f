/*
 * Tests the life of worker threads: collection of those that delete themselves, those left to an
 * owner, errors carried out of a worker, and shutdown. A self-deleting worker is marked before
 * start(), reads that mark at the end of execute() and asks for automatic cleanup, after which the
 * collector deletes it. The tests follow this through liveWorkers, raised in the constructor and
 * lowered in the destructor, and through the thread list. As work ends on other threads, they poll
 * with waitUntil before checking.
 */
#include "platform/sdl/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/common/korvane_runtime_error.h"
#include "shared_lib/platform/thread_test_support.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Thread;
using Shared::PlatformCommon::BaseThread;
using Shared::PlatformCommon::ScopedRunningStatus;
using Shared::Util::SystemFlags;

// Atomic because workers are also deleted on the collector's thread. Tests compare it with exact
// numbers, so a worker left behind would upset the tests after it.
std::atomic<int> liveWorkers{0};

// Ends at once; counts its live objects so that a test sees the collector delete them.
class CountedWorker : public BaseThread {
 public:
  explicit CountedWorker(bool fail = false) : fail(fail) { ++liveWorkers; }
  // The thread is stopped first, while its members still exist for execute() to use. The count
  // drops after that, so a test that sees the new count knows the worker has already left the
  // thread list.
  ~CountedWorker() override {
    stopBeforeDestruction();
    --liveWorkers;
  }
  void execute() override {
    setRunningStatus(true);
    ScopedRunningStatus guard(this);
    // The throw skips the rest of execute(), including setAutoCleanup(true); a self-deleting
    // worker that ends this way is still expected to be collected.
    if (fail) throw korvane_runtime_error("worker failed on purpose", true);
    // Copied to a local while the worker still counts as running: an owner that waits for the
    // status to clear may go on to delete the object.
    const bool mustDeleteSelf = getDeleteSelfOnExit();
    setRunningStatus(false);
    if (mustDeleteSelf && !isThreadDeleted(this)) setAutoCleanup(true);
  }

 private:
  bool fail;
};

// A thread that is not a worker: shutdownThreads has nothing to signal on it.
class PlainThread : public Thread {
 public:
  // This class reports no running status, so the flag is how a test learns that execute() has run.
  std::atomic<bool> done{false};
  void execute() override { done = true; }
};

// Compares addresses without following them, so it can also be asked about a thread that has been
// deleted.
bool listed(Thread *thread) {
  const std::vector<Thread *> all = Thread::getThreadList();
  return std::find(all.begin(), all.end(), thread) != all.end();
}

TEST(ThreadCollector, HundredSelfDeletingThreadsAreAllCollected) {
  std::vector<CountedWorker *> workers;
  for (int i = 0; i < 100; ++i) workers.push_back(new CountedWorker());
  // Starting waits until all hundred exist; otherwise early workers could be collected and the
  // count touch 0 before the last was made. The mark is set before start() because execute() reads
  // it.
  for (CountedWorker *worker : workers) {
    worker->setDeleteSelfOnExit(true);
    worker->start();
  }
  ASSERT_TRUE(KorvaneTest::waitUntil([] { return liveWorkers.load() == 0; }));
  for (CountedWorker *worker : workers) {
    EXPECT_TRUE(BaseThread::isThreadDeleted(worker));
    EXPECT_FALSE(listed(worker));
  }
}

TEST(ThreadCollector, ThreadWithoutAutoCleanupIsLeftToItsOwner) {
  auto *owned = new CountedWorker();
  owned->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return !owned->getRunningStatus(); }));
  // A self-deleting thread makes the collector run passes while the owned one sits finished.
  auto *collected = new CountedWorker();
  collected->setDeleteSelfOnExit(true);
  collected->start();
  // Two workers are alive at this point, so a count of 1 means that the self-deleting one is gone
  // and the owned one remains.
  ASSERT_TRUE(KorvaneTest::waitUntil([] { return liveWorkers.load() == 1; }));
  EXPECT_FALSE(BaseThread::isThreadDeleted(owned));
  EXPECT_TRUE(listed(owned));
  delete owned;
  EXPECT_EQ(liveWorkers.load(), 0);
  EXPECT_FALSE(listed(owned));
}

TEST(ThreadErrors, ErrorOnWorkerIsLoggedKeptAndRaisedByOwner) {
  const std::string logPath = KorvaneTest::scratchDir() + "error.log";
  SystemFlags::getDebugTypeSettings(SystemFlags::debugError).enabled = true;
  SystemFlags::getDebugTypeSettings(SystemFlags::debugError).logFileName = logPath;

  auto *worker = new CountedWorker(true);
  worker->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return !worker->getRunningStatus(); }));
  // A separate wait, because the cleared running status does not by itself say that the error has
  // been stored.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return worker->getExecutionError() != nullptr; }));
  try {
    worker->raiseExecutionError();
    ADD_FAILURE() << "the kept error was not raised";
  } catch (const korvane_runtime_error &e) {
    EXPECT_STREQ(e.what(), "worker failed on purpose");
  }
  // Raised once: the owner has taken it.
  EXPECT_NO_THROW(worker->raiseExecutionError());
  delete worker;
  SystemFlags::Close();
  EXPECT_NE(KorvaneTest::readFile(logPath).find("Error [worker failed on purpose]"),
            std::string::npos);
}

TEST(ThreadErrors, SelfDeletingThreadEndedByErrorIsStillCollected) {
  auto *worker = new CountedWorker(true);
  worker->setDeleteSelfOnExit(true);
  worker->start();
  EXPECT_TRUE(KorvaneTest::waitUntil([] { return liveWorkers.load() == 0; }));
}

// Records whether it was still listed while its own members were still there to be used.
class ListedWhileDestroyed : public KorvaneTest::CooperativeThread {
 public:
  // The result goes to a variable of the test, which outlives this object and can be read after
  // the delete.
  explicit ListedWhileDestroyed(bool &listedLate) : listedLate(listedLate) {}
  ~ListedWhileDestroyed() override {
    stopBeforeDestruction();
    listedLate = listed(this);
  }

 private:
  bool &listedLate;
};

TEST(ThreadShutdown, WorkerBeingDestroyedIsNoLongerListedForTheShutdownSignal) {
  // Starts as true, so the test fails if the destructor does not write the result.
  bool listedLate = true;
  auto *worker = new ListedWhileDestroyed(listedLate);
  worker->start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return worker->entered.load(); }));
  EXPECT_TRUE(listed(worker));
  delete worker;
  // shutdownThreads on another thread would otherwise signal it while its members go.
  EXPECT_FALSE(listedLate);
}

TEST(ThreadShutdown, SignalsRunningWorkersOnlyAndStopsTheCollector) {
  // Sets up three kinds side by side: a worker still running, a worker that has finished and a
  // thread that is no worker. The quit signal is expected on the first and not on the second.
  KorvaneTest::CooperativeThread running;
  running.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return running.entered.load(); }));
  CountedWorker finished;
  finished.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return !finished.getRunningStatus(); }));
  PlainThread plain;
  plain.start();
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return plain.done.load(); }));
  // Brings the collector to life, so that shutdownThreads has one to stop.
  auto *collected = new CountedWorker();
  collected->setDeleteSelfOnExit(true);
  collected->start();
  // The finished worker on the stack is still counted, so 1, not 0, shows that the collected one
  // has gone.
  ASSERT_TRUE(KorvaneTest::waitUntil([] { return liveWorkers.load() == 1; }));

  Thread::shutdownThreads();

  EXPECT_TRUE(running.getQuitStatus());
  EXPECT_TRUE(KorvaneTest::waitUntil([&] { return !running.getRunningStatus(); }));
  EXPECT_FALSE(finished.getQuitStatus());

  // A later self-deleting thread gets a new collector.
  auto *later = new CountedWorker();
  later->setDeleteSelfOnExit(true);
  later->start();
  EXPECT_TRUE(KorvaneTest::waitUntil([] { return liveWorkers.load() == 1; }));
}

}  // namespace
