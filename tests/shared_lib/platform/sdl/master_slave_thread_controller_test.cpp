/*
 * Checks the frame barrier between a master and its workers: the master signals a frame, then
 * waits until every worker has reported it or the time limit runs out. The threaded tests run
 * three real workers that can be held inside a chosen frame, which produces time-outs and late
 * reports on demand. The counting tests use passive slaves and make the reports by hand on one
 * thread. Each report belongs to the frame it was begun in, so one left from a timed-out frame
 * must not release a later one. Workers get their master from the controller and have to be
 * stopped before it is destroyed.
 */
#include "platform/sdl/master_slave_thread_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/semaphore.h"
#include "shared_lib/platform/thread_test_support.h"

namespace {

using Shared::Platform::MasterSlaveThreadController;
using Shared::Platform::ScopedSlaveCompletion;
using Shared::Platform::Semaphore;
using Shared::Platform::SlaveThreadControllerInterface;
using Shared::PlatformCommon::BaseThread;
using Shared::PlatformCommon::ScopedRunningStatus;

// The frame time-out of the world and the game.
constexpr int frameLimitMilliseconds = 20000;

// Records what the controller tells it; reports are made by the test.
class RecordingSlave : public SlaveThreadControllerInterface {
 public:
  MasterSlaveThreadController *master = nullptr;
  int signals = 0;
  void setMasterController(MasterSlaveThreadController *controller) override {
    master = controller;
  }
  void signalSlave(void *) override { ++signals; }
};

// A frame worker the way the game builds one: it sleeps on its own semaphore, takes the frame it
// was given and reports through a ScopedSlaveCompletion. A gate can hold it inside one frame.
class FrameWorker : public BaseThread, public SlaveThreadControllerInterface {
 public:
  // These fields are atomic because the test thread and the worker share them. Test frames count
  // up from 1, so the -1 in holdAtFrame matches none and leaves the gate open.
  std::atomic<MasterSlaveThreadController *> master{nullptr};
  std::atomic<long> doneFrame{0};
  std::atomic<long> holdAtFrame{-1};
  std::atomic<bool> held{false};
  std::atomic<long> heldAt{-1};

  // The thread has to end before the members are destroyed, since execute still uses the semaphore
  // and the frame number.
  ~FrameWorker() override { stopBeforeDestruction(); }
  void setMasterController(MasterSlaveThreadController *controller) override {
    master = controller;
  }
  void signalSlave(void *userData) override {
    // The number is copied before the wake-up, so the woken worker finds the new frame, and the
    // caller may change its own variable afterwards.
    pendingFrame = *static_cast<long *>(userData);
    wake.signal();
  }
  void execute() override {
    setRunningStatus(true);
    ScopedRunningStatus guard(this);
    while (!getQuitStatus()) {
      // The short time-out brings the loop back to the quit check when no frame comes.
      if (wake.waitTillSignalled(10) != 0) continue;
      const long frame = pendingFrame;
      // Built before the gate, so the report stays tied to this frame even if the worker is held
      // past its time-out. It is sent when the scope ends, after doneFrame is set, so a released
      // master already sees the frame as done.
      ScopedSlaveCompletion completion(master, frameLimitMilliseconds);
      if (frame == holdAtFrame) {
        heldAt = frame;
        held = true;
        while (holdAtFrame == frame) SDL_Delay(1);
        held = false;
      }
      doneFrame = frame;
    }
    setRunningStatus(false);
  }

 private:
  Semaphore wake{0};
  std::atomic<long> pendingFrame{0};
};

class FrameBarrier : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<SlaveThreadControllerInterface *> slaves;
    for (auto &worker : workers) {
      worker = std::make_unique<FrameWorker>();
      slaves.push_back(worker.get());
    }
    controller = std::make_unique<MasterSlaveThreadController>(slaves);
    // The threads start only after the controller has given each worker its master, which is null
    // until then.
    for (auto &worker : workers) worker->start();
  }
  void TearDown() override {
    for (auto &worker : workers) {
      // The gate has to open first: a held worker doesn't look at the quit status, so shutting it
      // down would wait for nothing.
      worker->holdAtFrame = -1;
      ASSERT_TRUE(worker->shutdownAndWait());
    }
    // Destroyed only now that no thread uses it. Its destructor must also take itself back from
    // the workers, which the next line checks.
    controller.reset();
    for (auto &worker : workers) EXPECT_EQ(worker->master.load(), nullptr);
  }
  // Advances the caller's own counter, so afterwards frame is the number just run, whether it
  // completed or timed out.
  bool runFrame(long &frame, int limit = frameLimitMilliseconds) {
    ++frame;
    controller->signalSlaves(&frame);
    return controller->waitTillSlavesComplete(limit);
  }
  bool allDone(long frame) const {
    for (const auto &worker : workers) {
      if (worker->doneFrame != frame) return false;
    }
    return true;
  }

  std::unique_ptr<FrameWorker> workers[3];
  std::unique_ptr<MasterSlaveThreadController> controller;
};

TEST_F(FrameBarrier, ReleasesTheMasterOnlyWhenAllThreeFinishedEachFrame) {
  long frame = 0;
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(runFrame(frame));
    ASSERT_TRUE(allDone(frame)) << "frame " << frame;
  }
}

TEST_F(FrameBarrier, LateReportOfATimedOutFrameDoesNotCountForTheNext) {
  long frame = 0;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(runFrame(frame));
  // After 20 frames this holds the third worker in frame 21, which runFrame starts next and gives
  // up on after 50 milliseconds.
  workers[2]->holdAtFrame = frame + 1;
  EXPECT_FALSE(runFrame(frame, 50));
  ASSERT_TRUE(workers[2]->held.load());

  ++frame;
  // Frame 22 is signalled while the third worker is still inside 21. Its semaphore keeps the
  // signal until it comes back to wait.
  controller->signalSlaves(&frame);
  ASSERT_TRUE(KorvaneTest::waitUntil(
      [&] { return workers[0]->doneFrame == frame && workers[1]->doneFrame == frame; }));
  // The held worker now ends the old frame, reports it, and is held again in this one: its late
  // report must not release this frame.
  workers[2]->holdAtFrame = frame;
  // Being held at 22 proves that the guard of frame 21 is gone, so the late report has been made
  // by the time the wait below is tried.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] {
    return workers[2]->heldAt == frame && workers[2]->held && workers[2]->doneFrame == frame - 1;
  }));
  // Three reports have arrived since the signal, but one belongs to frame 21. With two of three
  // counted, a wait of zero must fail.
  EXPECT_FALSE(controller->waitTillSlavesComplete(0));
  workers[2]->holdAtFrame = -1;
  ASSERT_TRUE(controller->waitTillSlavesComplete(frameLimitMilliseconds));
  EXPECT_TRUE(allDone(frame));

  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(runFrame(frame));
    ASSERT_TRUE(allDone(frame)) << "frame " << frame;
  }
}

TEST_F(FrameBarrier, CompletionLeftFromATimedOutFrameIsDropped) {
  long frame = 0;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(runFrame(frame));
  workers[2]->holdAtFrame = frame + 1;
  EXPECT_FALSE(runFrame(frame, 50));
  // The late worker completes the old frame after the time-out: the master missed that signal.
  workers[2]->holdAtFrame = -1;
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return allDone(frame); }));

  // Now another worker is held, so the other two can finish frame 22 while this one can't. A
  // leftover completion would let the master go at once.
  workers[0]->holdAtFrame = frame + 1;
  ++frame;
  controller->signalSlaves(&frame);
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return workers[0]->held.load(); }));
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    SDL_Delay(50);
    // Set before the gate opens: a master that returns while this is still false was released
    // without the held worker.
    released = true;
    workers[0]->holdAtFrame = -1;
  });
  ASSERT_TRUE(controller->waitTillSlavesComplete(frameLimitMilliseconds));
  EXPECT_TRUE(released.load());
  EXPECT_TRUE(allDone(frame));
  releaser.join();
}

TEST(FrameBarrierCounting, CountsReportsOfTheCurrentFrameOnly) {
  RecordingSlave slaves[3];
  MasterSlaveThreadController controller({&slaves[0], &slaves[1], &slaves[2]});
  for (RecordingSlave &slave : slaves) EXPECT_EQ(slave.master, &controller);

  long frame = 1;
  controller.signalSlaves(&frame);
  const int64_t first = controller.getFrameTag();
  // Three workers are expected, so two reports leave one open and only the third lets the wait
  // succeed.
  controller.decrementSlaveRunningCount(first);
  controller.decrementSlaveRunningCount(first);
  EXPECT_FALSE(controller.waitTillSlavesComplete(0));
  controller.decrementSlaveRunningCount(first);
  EXPECT_TRUE(controller.waitTillSlavesComplete(0));

  controller.signalSlaves(&frame);
  // Three reports with the old tag would be enough to finish the frame if they counted, but the
  // new frame must stay open.
  for (int i = 0; i < 3; ++i) controller.decrementSlaveRunningCount(first);
  EXPECT_FALSE(controller.waitTillSlavesComplete(0));
  {
    // These guards are built after the second signal, so they report for the current frame, all
    // three at the closing brace.
    ScopedSlaveCompletion a(&controller, frameLimitMilliseconds);
    ScopedSlaveCompletion b(&controller, frameLimitMilliseconds);
    ScopedSlaveCompletion c(&controller, frameLimitMilliseconds);
  }
  EXPECT_TRUE(controller.waitTillSlavesComplete(0));
  for (RecordingSlave &slave : slaves) EXPECT_EQ(slave.signals, 2);
}

TEST(FrameBarrierCounting, NoWorkersAndClearingTheList) {
  MasterSlaveThreadController empty;
  // With no workers there is nothing to wait for, so this returns true without using up the limit.
  EXPECT_TRUE(empty.waitTillSlavesComplete(frameLimitMilliseconds));

  RecordingSlave slaves[2];
  MasterSlaveThreadController controller({&slaves[0], &slaves[1]});
  // With true the slaves keep their master pointer, with false further down it is set to null. In
  // both cases the list is emptied, and a wait on the empty list succeeds at once.
  controller.clearSlaves(true);
  EXPECT_EQ(slaves[0].master, &controller);
  EXPECT_TRUE(controller.waitTillSlavesComplete(0));
  controller.setSlaves({&slaves[0], &slaves[1]});
  controller.clearSlaves(false);
  EXPECT_EQ(slaves[0].master, nullptr);
  EXPECT_EQ(slaves[1].master, nullptr);
  // A guard without a master reports to nobody.
  { ScopedSlaveCompletion nobody(nullptr, frameLimitMilliseconds); }
}

}  // namespace
