// The faction worker thread: the frame protocol (signal, completion, stale completions, quit), the
// walk over the units whose cycle completes, the locks it holds, the master controller's reports,
// the worker's start and stop with the faction, and the hand-off of the world step in both modes
// with its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "faction_worker_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "util/format.h"

namespace {

using namespace FactionWorkerTest;
using KorvaneTest::errorMessageOf;
using Shared::Platform::MasterSlaveThreadController;
using Pairs = std::vector<std::pair<int, int>>;

// A worker of the master controller that never reports by itself.
class SilentSlave : public Shared::Platform::SlaveThreadControllerInterface {
 public:
  void setMasterController(MasterSlaveThreadController *value) override { master = value; }
  void signalSlave(void *) override {}
  MasterSlaveThreadController *master = nullptr;
};

// True once the worker's body has ended (at most 5 s).
bool waitForEnd(FactionThread *worker) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (worker->getRunningStatus()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FactionThreadTest : public FactionWorkerFixture {};

TEST_F(FactionThreadTest, ASignalledFrameCompletesOnlyForItsIndexAfterTheWalk) {
  const UnitType &knight = mobile();
  FactionThread *worker = faction->getWorkerThread();
  ASSERT_NE(worker, nullptr);
  Unit *due = walker(faction.get(), 1, knight, Unit::progressPerCycle);
  Unit *idle = walker(faction.get(), 2, knight, 0);
  Unit *dueToo = walker(faction.get(), 3, knight, Unit::progressPerCycle);
  // Added by the walk itself: the count was taken before, so the walk never reaches it.
  gated->onCall = [&](Unit *unit) {
    if (unit == due) walker(faction.get(), 4, knight, Unit::progressPerCycle);
  };

  gated->hold();
  faction->signalWorkerThread(5);
  ASSERT_TRUE(gated->waitForEntered(1));
  // The worker holds the units mutex, never the trigger mutex, while it walks: both answers
  // come at once.
  EXPECT_FALSE(faction->isWorkerThreadSignalCompleted(5));
  EXPECT_FALSE(faction->isWorkerThreadSignalCompleted(4));
  // A completion of another frame arriving late changes nothing.
  worker->setTaskCompleted(4);
  worker->setTaskCompleted(-1);
  EXPECT_FALSE(faction->isWorkerThreadSignalCompleted(5));
  gated->release();

  ASSERT_TRUE(worker->waitTillSignalCompleted(5, 5000));
  EXPECT_TRUE(faction->isWorkerThreadSignalCompleted(5));
  EXPECT_FALSE(faction->isWorkerThreadSignalCompleted(4));
  EXPECT_EQ(gated->takeCalls(), (Pairs{{1, 5}, {3, 5}})) << "due units only, in list order";
  EXPECT_THAT(gated->unitsMutexTakes, testing::Each(1)) << "held by the walk";
  EXPECT_EQ(faction->getUnitCount(), 4);
  EXPECT_EQ(idle->getProgress(), 0);

  // A frame in which no unit completes a cycle touches nothing and still completes.
  gated->onCall = nullptr;
  for (int i = 0; i < faction->getUnitCount(); ++i) faction->getUnit(i)->setProgress(0);
  faction->signalWorkerThread(6);
  ASSERT_TRUE(worker->waitTillSignalCompleted(6, 5000));
  EXPECT_TRUE(gated->takeCalls().empty());
  EXPECT_EQ(due->getProgress(), 0);
  EXPECT_EQ(dueToo->getCurrSkill()->getClass(), scMove);
}

TEST_F(FactionThreadTest, TheWalkQueuesEveryUnitsSynchronisationEntryInTheFaction) {
  const UnitType &knight = mobile();
  FactionThread *worker = faction->getWorkerThread();
  Unit *due = walker(faction.get(), 1, knight, Unit::progressPerCycle);
  Unit *idle = walker(faction.get(), 2, knight, 0);
  // Straight, flat ground: both step factors are 100000.
  auto entry = [](Unit *unit, int result) {
    return Shared::Util::formatText(
        "unit->needToUpdate() returned: %d updateProgressValue: %lld speed: %d "
        "changedActiveCommand: 0 df: 100000 hf: 100000",
        result, static_cast<long long>(unit->getUpdateProgress()),
        unit->getCurrSkill()->getTotalSpeed(unit->getTotalUpgrade()));
  };
  const std::string dueEntry = entry(due, 1);
  const std::string idleEntry = entry(idle, 0);

  // A first frame brings the worker to its wait, past the traces it reads while the log is
  // set up anew.
  gated->onCall = nullptr;
  faction->signalWorkerThread(4);
  ASSERT_TRUE(worker->waitTillSignalCompleted(4, 5000));
  gated->takeCalls();

  SynchLog log;
  faction->signalWorkerThread(5);
  ASSERT_TRUE(worker->waitTillSignalCompleted(5, 5000));
  // Queued in the faction in list order; the main thread writes them out.
  const std::vector<std::string> queued = faction->getWorldSynchThreadedLogList();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_THAT(queued[0], testing::HasSubstr("[faction_thread.cpp::"));
  EXPECT_THAT(queued[0], testing::HasSubstr(dueEntry));
  EXPECT_THAT(queued[1], testing::HasSubstr(idleEntry));
  EXPECT_EQ(gated->takeCalls(), (Pairs{{1, 5}}));
  faction->flushWorldSynchLog();
  EXPECT_TRUE(faction->getWorldSynchThreadedLogList().empty());
  const std::string written = log.close();
  const std::size_t first = written.find(dueEntry);
  const std::size_t second = written.find(idleEntry);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_GT(second, first);
}

TEST_F(FactionThreadTest, QuitWhileWaitingLeavesWithoutTheUpdaterAndAnEndedWorkerDoesNoFrame) {
  const UnitType &knight = mobile();
  FactionThread *worker = faction->getWorkerThread();
  walker(faction.get(), 1, knight, Unit::progressPerCycle);
  // Make sure the body waits for a frame.
  faction->signalWorkerThread(1);
  ASSERT_TRUE(worker->waitTillSignalCompleted(1, 5000));
  gated->takeCalls();

  worker->setQuitStatus(true);
  ASSERT_TRUE(worker->waitTillEnded(5000));
  EXPECT_TRUE(worker->hasEnded());
  EXPECT_TRUE(faction->isWorkerThreadSignalCompleted(1))
      << "a frame done before the end stays done";
  // A frame handed over to the ended worker is never walked, so it never counts as done; a wait
  // for it ends at once rather than at its limit.
  faction->signalWorkerThread(2);
  ASSERT_TRUE(waitForEnd(worker));
  EXPECT_TRUE(gated->takeCalls().empty());
  for (int frame : {2, 3, -1}) EXPECT_FALSE(faction->isWorkerThreadSignalCompleted(frame));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker->waitTillSignalCompleted(2, 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(FactionThreadTest, EachLoopIterationReportsToTheMasterControllerOnce) {
  const UnitType &knight = mobile();
  FactionThread *worker = faction->getWorkerThread();
  walker(faction.get(), 1, knight, Unit::progressPerCycle);
  SilentSlave silent;
  MasterSlaveThreadController controller({worker, &silent});

  // Two workers and the master: the frame is done after exactly two reports.
  int frame = 8;
  controller.signalSlaves(&frame);
  ASSERT_TRUE(worker->waitTillSignalCompleted(8, 5000));
  EXPECT_FALSE(controller.waitTillSlavesComplete(50)) << "one report, not two";
  silent.master->decrementSlaveRunningCount();
  EXPECT_TRUE(controller.waitTillSlavesComplete(5000));
  EXPECT_EQ(gated->takeCalls(), (Pairs{{1, 8}}));

  // The iteration that leaves on quit reports too. The worker keeps its master; only the silent
  // one is signalled, so the one report that completes the frame is the worker's.
  controller.setSlaves({&silent});
  controller.signalSlaves(&frame);
  worker->setQuitStatus(true);
  EXPECT_TRUE(controller.waitTillSlavesComplete(5000));
  ASSERT_TRUE(waitForEnd(worker));
  EXPECT_TRUE(gated->takeCalls().empty());
  worker->setMasterController(nullptr);
}

TEST_F(FactionThreadTest, TheFactionStartsItsWorkerOnlyForPathFinderZeroAndStopsItAtTheEnd) {
  mobile();
  FactionThread *first = faction->getWorkerThread();
  ASSERT_NE(first, nullptr);
  EXPECT_THAT(first->getUniqueID(), testing::MatchesRegex("faction\\.cpp_[0-9]+"));
  // A second init stops the first worker and starts another.
  faction->init(loadingFaction, ctHuman, tree.get(), game.get(), 0, 0, 0, true, false, nullptr);
  ASSERT_NE(faction->getWorkerThread(), nullptr);
  faction->end();
  EXPECT_EQ(faction->getWorkerThread(), nullptr);
  EXPECT_TRUE(faction->isWorkerThreadSignalCompleted(3));

  GameSettings settings;
  settings.setPathFinderType(1);
  KorvaneTest::FakeGame otherGame(settings);
  Faction mainThreadOnly;
  mainThreadOnly.init(loadingFaction, ctHuman, tree.get(), &otherGame, 1, 1, 1, false, false,
                      nullptr);
  EXPECT_EQ(mainThreadOnly.getWorkerThread(), nullptr);
  mainThreadOnly.signalWorkerThread(3);
  EXPECT_TRUE(mainThreadOnly.isWorkerThreadSignalCompleted(3));
}

// The hand-off in both modes: with and without the master controller.
class HandOffTest : public FactionWorkerFixture, public testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    gated->release();
    // The worker reports to the controller until it has stopped: the controller goes last.
    if (controller != nullptr) controller->clearSlaves(true);
    faction.reset();
    controller.reset();
    FactionWorkerFixture::TearDown();
  }
  void handOff(int frame, int waitMilliseconds = factionWorkerWaitMilliseconds) {
    if (GetParam() && controller == nullptr) {
      controller = std::make_unique<MasterSlaveThreadController>(
          std::vector<Shared::Platform::SlaveThreadControllerInterface *>{
              faction->getWorkerThread()});
    }
    handOffFrameToFactionWorkers({faction.get()}, frame, controller.get(), waitMilliseconds);
  }

  std::unique_ptr<MasterSlaveThreadController> controller;
};

TEST_P(HandOffTest, ReturnsOnceTheWorkersFinishedTheFrame) {
  const UnitType &knight = mobile();
  walker(faction.get(), 1, knight, Unit::progressPerCycle);
  walker(faction.get(), 2, knight, Unit::progressPerCycle);
  for (int frame = 1; frame <= 3; ++frame) {
    handOff(frame);
    EXPECT_TRUE(faction->isWorkerThreadSignalCompleted(frame));
    EXPECT_EQ(gated->takeCalls(), (Pairs{{1, frame}, {2, frame}}));
  }
}

TEST_P(HandOffTest, AWorkerThatHasNotFinishedEndsTheMatchNamingFactionAndFrame) {
  const UnitType &knight = mobile();
  walker(faction.get(), 1, knight, Unit::progressPerCycle);
  gated->hold();
  EXPECT_EQ(errorMessageOf([&] { handOff(9, 50); }),
            "The worker thread of faction 0 [" + loadingFaction->getName(false) +
                "] has not finished world frame 9 within 50 ms; the match cannot go on");
  gated->release();
  ASSERT_TRUE(faction->getWorkerThread()->waitTillSignalCompleted(9, 5000));
}

TEST_P(HandOffTest, AWorkerThatFailedRaisesItsErrorOnTheMainThread) {
  const UnitType &knight = mobile();
  walker(faction.get(), 1, knight, Unit::progressPerCycle);
  gated->onCall = [](Unit *) {
    throw Shared::Platform::korvane_runtime_error("no path to the ore", true);
  };
  EXPECT_EQ(errorMessageOf([&] { handOff(4); }), "no path to the ore");
  EXPECT_FALSE(faction->getWorkerThread()->getRunningStatus());
  EXPECT_EQ(gated->takeCalls(), (Pairs{{1, 4}}));
  // Raised once. The ended worker never walks a later frame: the hand-off says so at once, not
  // at its limit, and the main pass does not run without the routes the worker would have made.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorMessageOf([&] { handOff(5); }),
            "The worker thread of faction 0 [" + loadingFaction->getName(false) +
                "] has not finished world frame 5 within 20000 ms; the match cannot go on");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(gated->takeCalls().empty()) << "frame 5 walked by nobody";
}

INSTANTIATE_TEST_SUITE_P(BothModes, HandOffTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? std::string("MasterController")
                                             : std::string("FactionSignals");
                         });

}  // namespace
