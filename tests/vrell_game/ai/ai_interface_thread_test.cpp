// The computer players' worker threads: one step per frame handed over, quitting at every point,
// errors kept for the main thread, joined before their interface goes; and eight players whose
// output equals the run without workers whatever the threads' timing.
#include "ai/ai_interface_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "platform/sdl/ticks.h"
#include "support/match_fakes.h"
#include "types/command_type.h"
#include "vrell_game/ai/ai_interface_support.h"

namespace {

using namespace AiInterfaceTestSupport;
using KorvaneTest::scriptedAiInterface;
using Vrell::Game::AiInterfaceThread;

// Held workers wait here until let go.
std::atomic<bool> holdWorkers{false};
std::atomic<int> workersHeld{0};
void holdWhileAsked(AiInterface *, int) {
  ++workersHeld;
  while (holdWorkers.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  --workersHeld;
}

bool eventually(const std::function<bool()> &condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

class AiWorkerTest : public AiInterfaceFixture {
 protected:
  void SetUp() override {
    AiInterfaceFixture::SetUp();
    KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", "true"}});
    match();
  }
  void TearDown() override {
    holdWorkers = false;
    interfaces.clear();
    AiInterfaceThread::setFrameEntryHook(nullptr);
    Shared::Platform::setTickSource(nullptr);
    AiInterfaceFixture::TearDown();
  }
  // A player that counts its steps.
  AiInterface &counting(int factionIndex) {
    interfaces.push_back(
        scriptedAiInterface(*game(), factionIndex, [this](AiInterface &) { ++steps; }));
    return *interfaces.back();
  }
  std::atomic<int> steps{0};
};

TEST_F(AiWorkerTest, EachSignalRunsOneStepAndANegativeFrameOnlyWakesTheWorker) {
  AiInterface &ai = counting(1);
  AiInterfaceThread *worker = ai.getWorkerThread();
  ASSERT_NE(worker, nullptr);
  // Not yet begun counts as running: the frame waits for it.
  EXPECT_FALSE(ai.isWorkerThreadSignalCompleted(5));
  for (int frame = 0; frame < 3; ++frame) {
    ai.signalWorkerThread(frame);
    ASSERT_TRUE(ai.waitTillWorkerThreadSignalCompleted(frame, 5000));
    EXPECT_FALSE(ai.isWorkerThreadSignalCompleted(frame + 1));
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ai.getTimer(), 3);

  worker->signal(-1);
  EXPECT_TRUE(ai.isWorkerThreadSignalCompleted(2)) << "the stored frame stays";
  worker->setTaskCompleted(1);  // a stale frame changes nothing
  ai.signalWorkerThread(3);
  ASSERT_TRUE(ai.waitTillWorkerThreadSignalCompleted(3, 5000));
  EXPECT_EQ(steps, 4) << "the wake-up ran no step";
}

TEST_F(AiWorkerTest, WithoutWorkerThreadsTheStepRunsInline) {
  KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", "false"}});
  AiInterface &ai = counting(1);
  EXPECT_EQ(ai.getWorkerThread(), nullptr);
  EXPECT_TRUE(ai.isWorkerThreadSignalCompleted(9));
  ai.signalWorkerThread(0);
  EXPECT_EQ(steps, 1);
}

TEST_F(AiWorkerTest, QuittingEndsTheLoopWhileWaitingAndAfterAStep) {
  // While waiting: the quit flag wakes it, and no step runs.
  AiInterface &waiting = counting(1);
  ASSERT_TRUE(eventually([&] { return waiting.getWorkerThread()->getHasBeginExecution(); }));
  waiting.getWorkerThread()->setQuitStatus(true);
  EXPECT_TRUE(waiting.getWorkerThread()->waitTillEnded(5000));
  EXPECT_EQ(steps, 0);
  // An ended worker never finishes a frame, and a wait for one ends at once, not at its limit.
  EXPECT_TRUE(waiting.getWorkerThread()->hasEnded());
  waiting.signalWorkerThread(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiting.waitTillWorkerThreadSignalCompleted(0, aiWorkerWaitMilliseconds));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(waiting.isWorkerThreadSignalCompleted(0));
  EXPECT_EQ(steps, 0);

  // While stepping: it cannot shut down; asked to, it marks itself for the collector and quits
  // after the step. A worker of its own, as the interface never lets its worker delete itself.
  KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", "false"}});
  AiInterface &owner = counting(1);
  auto *worker = new AiInterfaceThread(&owner);
  worker->start();
  holdWorkers = true;
  AiInterfaceThread::setFrameEntryHook(holdWhileAsked);
  worker->signal(0);
  ASSERT_TRUE(eventually([] { return workersHeld.load() == 1; }));
  EXPECT_FALSE(worker->canShutdown(false));
  EXPECT_FALSE(worker->getQuitStatus());
  EXPECT_FALSE(worker->canShutdown(true));
  EXPECT_TRUE(worker->getDeleteSelfOnExit());
  EXPECT_TRUE(worker->getQuitStatus());
  holdWorkers = false;
  // The step still runs to its end; then the collector deletes the thread.
  EXPECT_TRUE(
      eventually([&] { return Shared::PlatformCommon::BaseThread::isThreadDeleted(worker); }));
  EXPECT_EQ(steps, 1);
}

TEST_F(AiWorkerTest, AFailedStepIsRaisedOnTheMainThreadAndNeverCountsAsDone) {
  interfaces.push_back(scriptedAiInterface(
      *game(), 1, [](AiInterface &) { throw std::runtime_error("rule 3 fell over"); }));
  AiInterface &ai = *interfaces.back();
  ai.signalWorkerThread(0);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { ai.waitTillWorkerThreadSignalCompleted(0, 5000); }),
            "rule 3 fell over");
  EXPECT_FALSE(ai.isWorkerThreadSignalCompleted(0));
}

// A clock that jumps a second at every reading.
uint32_t fastTicks() {
  static uint32_t now = 0;
  return now += 1000;
}

TEST_F(AiWorkerTest, AHeldWorkerRunsOutTheTickCounterAndItsInterfaceWaitsForItToGo) {
  holdWorkers = true;
  AiInterfaceThread::setFrameEntryHook(holdWhileAsked);
  AiInterface &ai = counting(1);
  ai.signalWorkerThread(0);
  ASSERT_TRUE(eventually([] { return workersHeld.load() == 1; }));
  Shared::Platform::setTickSource(fastTicks);
  EXPECT_FALSE(ai.waitTillWorkerThreadSignalCompleted(0, aiWorkerWaitMilliseconds));
  Shared::Platform::setTickSource(nullptr);

  // Destroying the interface waits for the held step, which still finds everything in place.
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    interfaces.clear();
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  holdWorkers = false;
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(steps, 1);
}

using AiWorkerDeathTest = AiWorkerTest;

TEST_F(AiWorkerDeathTest, AWorkerThatDoesNotStopEndsTheProgramNamingItsFaction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        holdWorkers = true;
        AiInterfaceThread::setFrameEntryHook(holdWhileAsked);
        AiInterface &ai = counting(1);
        ai.signalWorkerThread(0);
        while (workersHeld.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Shared::Platform::setTickSource(fastTicks);
        interfaces.clear();
      },
      "the computer player of faction 1 has not stopped its worker thread within 20000 ms");
}

TEST_F(AiWorkerTest, TheThreadManagerHandsTheFrameToEveryWorkerAndCountsEachPassOnce) {
  AiInterface &first = counting(0);
  AiInterface &second = counting(1);
  Shared::Platform::MasterSlaveThreadController controller;
  controller.setSlaves({first.getWorkerThread(), second.getWorkerThread()});
  for (int frame = 0; frame < 5; ++frame) {
    int frameIndex = frame;
    controller.signalSlaves(&frameIndex);
    ASSERT_TRUE(controller.waitTillSlavesComplete(5000));
    EXPECT_TRUE(first.waitTillWorkerThreadSignalCompleted(frame, 5000));
    EXPECT_TRUE(second.waitTillWorkerThreadSignalCompleted(frame, 5000));
  }
  EXPECT_EQ(steps, 10);
  controller.clearSlaves();
  // The controller's wait ends as the last report is signalled, while that worker may still be
  // releasing the controller's mutex: the workers end before the controller goes.
  interfaces.clear();
}

// Eight computer players, each step a few orders with drawn group ids and an echoed log line; the
// workers sleep at random within their steps. What the match receives must be what the run
// without workers received.
class AiOutputOrderTest : public AiInterfaceFixture {
 protected:
  struct Run {
    std::vector<std::vector<int>> records;
    std::vector<std::string> lines;
    std::vector<std::vector<int>> directOrders;
    unsigned int nextGroupId = 0;
  };

  Run play(bool threads, int frames) {
    KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", threads ? "true" : "false"},
                                       {"AiLog", "1"},
                                       {"AiRedir", "true"}});
    // Faction 0 is the local human's: its player gives orders straight to the units.
    match(24, 24, 8);
    const std::string logs = KorvaneTest::scratchDir() + "ai-order-logs/";
    std::filesystem::create_directories(logs);
    KorvaneTest::setPathCache("logs", logs);
    for (int f = 0; f < 8; ++f) {
      for (int u = 0; u < 3; ++u) {
        placed(f, f % 2 == 0 ? "tinker" : "delver", Vec2i(4 + 3 * u, 4 + 5 * f));
      }
    }
    Console *console = game()->getConsole();
    const int linesBefore = console->getStoredLineCount();
    std::vector<std::unique_ptr<AiInterface>> players;
    for (int f = 0; f < 8; ++f) {
      players.push_back(scriptedAiInterface(*game(), f, [threads, f](AiInterface &ai) {
        thread_local std::mt19937 jitter(std::random_device{}());
        const auto pause = [&] {
          if (threads) std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 300));
        };
        const int step = ai.getTimer();
        const int group = ai.getNextCommandGroupId();
        pause();
        const int other = step % 3 == 0 ? ai.getNextCommandGroupId() : -1;
        const Unit *unit = ai.getMyUnit(step % 3);
        const CommandType *move = unit->getType()->getFirstCommandTypeOfClass(ccMove);
        ai.giveCommand(step % 3, move, Vec2i(2 + (step + f) % 30, 2 + step % 40), group);
        pause();
        ai.printLog(1, "step " + std::to_string(step) + " of " + std::to_string(f));
        ai.giveCommand(unit, move, Vec2i(3 + f, 3 + step % 20), other);
        ai.giveCommand((step + 1) % 3, ccStop);
      }));
    }
    Run run;
    for (int frame = 0; frame < frames; ++frame) {
      for (auto &player : players) player->signalWorkerThread(frame);
      for (auto &player : players) {
        EXPECT_TRUE(player->waitTillWorkerThreadSignalCompleted(frame, 20000));
      }
      for (auto &player : players) player->handOnStepOutput();
      for (int u = 0; u < 3; ++u) {
        const Command *given = world->getFaction(0)->getUnit(u)->getCurrentCommand();
        if (given != nullptr) {
          run.directOrders.push_back(
              {frame, u, given->getPos().x, given->getPos().y, given->getUnitCommandGroupId()});
        }
      }
    }
    for (const NetworkCommand &record : requests()) run.records.push_back(fieldsOf(record));
    for (int i = linesBefore; i < console->getStoredLineCount(); ++i) {
      run.lines.push_back(console->getStoredLine(i).text);
    }
    run.nextGroupId = world->getNextCommandGroupId();
    players.clear();
    KorvaneTest::overrideGameSettings({{"AiLog", "0"}, {"AiRedir", "false"}});
    NetworkManager::getInstance().end();
    return run;
  }
};

TEST_F(AiOutputOrderTest, EightWorkersGiveTheOrdersIdsAndLinesOfTheInlineRun) {
  constexpr int frames = 200;
  const Run inlineRun = play(false, frames);
  // Seven players through the commander, three records a step each.
  ASSERT_EQ(inlineRun.records.size(), 7u * 3u * frames);
  ASSERT_FALSE(inlineRun.directOrders.empty());
  EXPECT_GT(inlineRun.nextGroupId, static_cast<unsigned int>(8 * frames));
  for (int repeat = 0; repeat < 3; ++repeat) {
    SCOPED_TRACE(repeat);
    const Run threaded = play(true, frames);
    EXPECT_EQ(threaded.records, inlineRun.records);
    EXPECT_EQ(threaded.lines, inlineRun.lines);
    EXPECT_EQ(threaded.directOrders, inlineRun.directOrders);
    EXPECT_EQ(threaded.nextGroupId, inlineRun.nextGroupId);
  }
}

}  // namespace
