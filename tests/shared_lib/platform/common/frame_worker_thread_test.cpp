// The frame hand-off that the faction and computer player workers share: what a frame handed to
// a worker counts as once its body has ended, however it ended.
#include "platform/common/frame_worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace {

using Shared::PlatformCommon::FrameWorkerThread;

// Counts the frames it works on; throws on failOn; leaves its loop once it loses its owner.
class CountingWorker : public FrameWorkerThread {
 public:
  CountingWorker() : FrameWorkerThread("CountingWorker", 1000) {}
  ~CountingWorker() override { stopBeforeDestruction(); }

  std::atomic<int> worked{0};
  std::atomic<bool> owned{true};
  std::atomic<int> failOn{-1};

 protected:
  bool hasOwner() override { return owned; }
  bool workOnFrame(int frame) override {
    if (frame == failOn) throw std::runtime_error("frame 4 went wrong");
    ++worked;
    return true;
  }
};

struct Ending {
  const char *name;
  std::function<void(CountingWorker &)> end;
  std::string error;  // kept for the owner
};

TEST(FrameWorkerThreadTest, AnEndedWorkerKeepsWhatItDidAndLeavesEveryLaterFrameUndone) {
  const Ending endings[] = {
      {"quit while waiting", [](CountingWorker &worker) { worker.setQuitStatus(true); },
       "(no error)"},
      {"its work failed",
       [](CountingWorker &worker) {
         worker.failOn = 4;
         worker.signal(4);
       },
       "frame 4 went wrong"},
      {"its owner went",
       [](CountingWorker &worker) {
         worker.owned = false;
         worker.signal(-1);
       },
       "(no error)"},
  };
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.name);
    CountingWorker worker;
    worker.start();
    worker.signal(1);
    ASSERT_TRUE(worker.waitTillSignalCompleted(1, 5000));

    ending.end(worker);
    ASSERT_TRUE(worker.waitTillEnded(5000));
    EXPECT_TRUE(worker.hasEnded());
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { worker.raiseExecutionError(); }), ending.error);
    EXPECT_FALSE(worker.isSignalCompleted(4)) << "a failed frame is not done";

    // Frame 5 is handed over after the end: nobody works on it, it never counts as done, and a
    // wait for it ends at once rather than at its limit.
    worker.signal(5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.waitTillSignalCompleted(5, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(worker.isSignalCompleted(5));
    EXPECT_EQ(worker.worked, 1);
  }
}

TEST(FrameWorkerThreadTest, EachFrameIsWorkedOnceAndAWorkerNotYetBegunHoldsItsFrames) {
  CountingWorker worker;
  // Not begun counts as running: its frame waits for it, until the wait's limit.
  worker.signal(2);
  EXPECT_FALSE(worker.waitTillSignalCompleted(2, 50));
  EXPECT_FALSE(worker.hasEnded());
  EXPECT_TRUE(worker.waitTillEnded(0)) << "never started: nothing to wait for";

  worker.start();
  ASSERT_TRUE(worker.waitTillSignalCompleted(2, 5000));
  // Wakes that hand over no new frame (a negative signal) work on nothing.
  worker.signal(-1);
  int three = 3;
  worker.signalSlave(&three);
  ASSERT_TRUE(worker.waitTillSignalCompleted(3, 5000));
  worker.signal(-1);
  worker.setTaskCompleted(2);  // stale: changes nothing
  EXPECT_FALSE(worker.isSignalCompleted(2));
  EXPECT_TRUE(worker.isSignalCompleted(3));
  worker.setQuitStatus(true);
  ASSERT_TRUE(worker.waitTillEnded(5000));
  EXPECT_EQ(worker.worked, 2);
}

}  // namespace
