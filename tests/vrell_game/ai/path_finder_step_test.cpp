// The path finder's next step for units of a running game: arrival, following the path, the
// budget of computer factions, the stuck shortcut, the bail-out of a stuck unit and the main
// thread taking over a route that a worker precomputed in the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "match_kit/path_grid.h"
#include "util/system_flags.h"
#include "vrell_game/type_instances/running_unit_support.h"

namespace {

using namespace RunningUnitTest;
using Shared::Util::RandomGen;

// A frame index of zero or more marks a worker's call, which stores its result in the precache and
// leaves the unit's path and target alone.
constexpr int workerFrame = 7;
constexpr int mainThread = -1;

// A generator state whose next randRange(min, max) is value.
int32_t stateDrawing(int32_t min, int32_t max, int32_t value) {
  // Tries one state after another until the draw fits. The value must lie between min and max, or
  // the loop finds no state to return.
  for (int32_t seed = 0;; ++seed) {
    RandomGen probe;
    probe.setLastNumber(seed);
    if (probe.randRange(min, max) == value) return seed;
  }
}

// Fixture for next steps of real units in a game. A test calls walkerType() first, since it
// creates the faction, then grid(), and then places its units with created().
class PathStepTest : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    // A fixed frame count gives the tests a known number to compare with the frame a unit was last
    // stuck in.
    game->fakeWorld->setFrameCount(500);
  }
  const UnitType &walkerType(ControlType control = ctHuman) {
    const UnitType &knight = loadUnit({.skills = mobileSkills, .commands = mobileCommands});
    faction = std::make_unique<Faction>();
    // Replaces the fixture's faction by one with index 0 and the given control type, which decides
    // whether the search budget applies.
    faction->init(loadingFaction, control, tree.get(), game.get(), 0, 0, 0, true, false, nullptr);
    return knight;
  }
  void grid(const std::vector<std::string> &rows) {
    KorvaneTest::buildPathGrid(*map(), rows, 0);
    // The same finder is initialised again for a new grid, so tests with several cases also clear
    // the precaches where an older route could be picked up.
    finder.init(map());
  }
  UnitPathBasic &pathOf(const Unit *unit) {
    return *dynamic_cast<UnitPathBasic *>(unit->getPath());
  }
  // Counts blocks until the path itself reports being stuck, so the tests don't depend on the
  // number of blocks this takes.
  void makeStuck(Unit *unit) {
    while (!pathOf(unit).isStuck()) pathOf(unit).incBlockCount();
  }
  const PathFinder::FactionPathState &state() { return finder.getFactionState(0); }

  PathFinder finder;
};

TEST_F(PathStepTest, ArrivalStopsTheUnitWithoutASearch) {
  const UnitType &type = walkerType();
  grid(KorvaneTest::openPathGrid(8, 8));
  Unit *unit = created(1, type, Vec2i(3, 3));
  // The unit starts out moving with a path cell left over. Arrival must switch it to the stop
  // skill, but the leftover cell stays in the queue.
  unit->setCurrSkill(scMove);
  pathOf(unit).add(Vec2i(4, 3));
  EXPECT_EQ(finder.findPath(unit, Vec2i(3, 3), nullptr, mainThread), tsArrived);
  EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
  EXPECT_EQ(pathOf(unit).getQueueCount(), 1);
  EXPECT_EQ(state().nodePoolCount, 0);
  // The desired final position is recorded even though the call ends before a search.
  EXPECT_EQ(unit->getCurrentPathFinderDesiredFinalPos(), Vec2i(3, 3));
}

TEST_F(PathStepTest, TheNextPathCellIsTakenWhenFreeAndDroppedWhenNot) {
  const UnitType &type = walkerType();
  struct Case {
    const char *what;
    bool occupied;
    int frameIndex;
    // The expected queue length after the call. It is -1 for the case with a search, where the
    // length depends on the new route and isn't checked.
    int queueAfter;
    bool searched;
  } cases[] = {
      {"free, main thread", false, mainThread, 1, false},
      {"free, worker: only looked at", false, workerFrame, 2, false},
      {"occupied: dropped, then a fresh search", true, mainThread, -1, true},
  };
  int id = 1;
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(12, 12));
    finder.clearAllPrecaches();
    Unit *unit = created(id++, type, Vec2i(3, 3));
    if (c.occupied) created(id++, type, Vec2i(4, 3));
    pathOf(unit).add(Vec2i(4, 3));
    pathOf(unit).add(Vec2i(5, 3));
    // A worker's call may not move the unit on, so the target from before the call is kept for
    // comparison.
    const Vec2i targetBefore = unit->getTargetPos();
    EXPECT_EQ(finder.findPath(unit, Vec2i(12, 3), nullptr, c.frameIndex), tsMoving) << c.what;
    EXPECT_EQ(state().nodePoolCount > 0, c.searched) << c.what;
    if (!c.searched) {
      // The queue starts with two cells. The main thread takes (4, 3) from it and leaves one,
      // while a worker leaves both.
      EXPECT_EQ(pathOf(unit).getQueueCount(), c.queueAfter) << c.what;
      EXPECT_EQ(unit->getTargetPos(), c.frameIndex < 0 ? Vec2i(4, 3) : targetBefore) << c.what;
    } else {
      // Around the unit in the way, whose corner a one-cell unit may not cut.
      EXPECT_EQ(unit->getTargetPos().x, 3) << c.what;
      EXPECT_EQ(std::abs(unit->getTargetPos().y - 3), 1) << c.what;
    }
    unit->kill();
  }
}

// Computer factions stop searching once too many units stand in the list for the frame: 10 entries
// still pass and 11 are refused. A human faction passes even with 30.
TEST_F(PathStepTest, ComputerFactionsShareABudgetOfSearchesPerFrame) {
  struct Case {
    ControlType control;
    int alreadyInList;
    bool refused;
  } cases[] = {
      {ctCpu, 10, false},
      {ctCpu, 11, true},  // the unit itself among them
      {ctCpuMega, 11, true},
      {ctHuman, 30, false},
  };
  for (const Case &c : cases) {
    const UnitType &type = walkerType(c.control);
    grid(KorvaneTest::openPathGrid(8, 8));
    Unit *unit = created(1, type, Vec2i(3, 3));
    // The ids start at 1, which is the unit under test, so it counts towards the number in the
    // list.
    for (int i = 0; i < c.alreadyInList; ++i) faction->addUnitToPathfindingList(i + 1);
    makeStuck(unit);
    // The stuck state and the path cell are set up so that a refusal can be seen to leave both as
    // they were.
    pathOf(unit).add(Vec2i(9, 9));
    const int blocks = pathOf(unit).getBlockCount();
    const TravelState ts = finder.findPath(unit, Vec2i(9, 9), nullptr, mainThread);
    if (c.refused) {
      EXPECT_EQ(ts, tsBlocked) << c.control << " " << c.alreadyInList;
      EXPECT_EQ(pathOf(unit).getQueueCount(), 1);
      EXPECT_EQ(pathOf(unit).getBlockCount(), blocks);
      EXPECT_EQ(unit->getTargetPos(), Vec2i(0, 0));
    } else {
      EXPECT_NE(ts, tsBlocked) << c.control << " " << c.alreadyInList;
      EXPECT_EQ(faction->getUnitsPathfindingList().count(1), 1u);
    }
    faction.reset();
  }
}

TEST_F(PathStepTest, TheLargeLimitIsReportedWhenVerbose) {
  const UnitType &type = walkerType();
  grid(KorvaneTest::openPathGrid(8, 8));
  Unit *unit = created(1, type, Vec2i(3, 3));
  const std::string line =
      "\n\n\n\n### Continued call to AStar with LARGE maxnodes for unit [1 - " +
      unit->getFullName(false) + "]\n\n";
  for (const bool verbose : {false, true}) {
    // Cells left from the first pass would be followed without a search, and the line is printed
    // for a search.
    pathOf(unit).clear();
    unit->setUsePathfinderExtendedMaxNodes(true);
    Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = verbose;
    testing::internal::CaptureStdout();
    finder.findPath(unit, Vec2i(12, 12), nullptr, mainThread);
    // Buffered output has to reach the capture before it is read.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // The switch is global, so it is turned off again before the check and can't affect tests that
    // run later.
    Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false;
    EXPECT_EQ(out.find(line) != std::string::npos, verbose) << out;
  }
}

TEST_F(PathStepTest, MainThreadCallsTraceTheirStepsToTheSynchLog) {
  using Shared::Util::SystemFlags;
  const UnitType &type = walkerType();
  grid(KorvaneTest::openPathGrid(12, 12));
  const std::string logPath = KorvaneTest::scratchDir() + "path-finder-synch.log";
  // Logging is closed and started anew so that the record changed below belongs to a fresh setup.
  // The record is a reference, so setting its fields takes effect directly.
  SystemFlags::Close();
  SystemFlags::init(true);
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugWorldSynch);
  record.logFileName = logPath;
  record.enabled = true;

  Unit *unit = created(1, type, Vec2i(3, 3));
  finder.findPath(unit, Vec2i(3, 3), nullptr, mainThread);
  finder.findPath(unit, Vec2i(9, 3), nullptr, mainThread);
  // The route just found is replaced by a single free neighbour cell, which makes the next call
  // take the path-following branch and log its move test.
  pathOf(unit).clear();
  pathOf(unit).add(Vec2i(4, 3));
  finder.findPath(unit, Vec2i(9, 3), nullptr, mainThread);
  // Stuck beside its occupied destination: a search that finds nothing, then a bail-out.
  Unit *stuck = created(2, type, Vec2i(10, 10));
  created(3, type, Vec2i(9, 10));
  makeStuck(stuck);
  finder.findPath(stuck, Vec2i(9, 10), nullptr, mainThread);

  record.enabled = false;
  // Logging is shut down before the file is read, and started again for the tests that follow.
  SystemFlags::Close();
  SystemFlags::init(true);
  const std::string log = KorvaneTest::readFile(logPath);
  for (const char *line : {
           "Unit finalPos [x [3] y [3]] == unit->getPos() [x [3] y [3]]",
           "map->canMove to pos [x [4] y [3]] from [x [3] y [3]]",
           "calling aStar()",
           "nodeLimitReached: 0 failureCount: 0 cellCount: 8",
           "inBailout: 0 unitPos: [x [3] y [3]] finalPos [x [9] y [3]]",
           "Calling doAStarPathSearch nodeLimitReached: 0 whileLoopCount: 0 unitFactionIndex: 0 "
           "pathFound: 1 finalPos [x [9] y [3]] maxNodeCount: 2000 frameIndex: -1",
           "[Setting new path for unit] openNodesList.size() [",
           "[path for unit BLOCKED] openNodesList.size() [",
           "[attempting to BAIL OUT] finalPos [x [9] y [10]] ts [2]",
           "return ts: 1",
       }) {
    // Checks that each text occurs somewhere in the log; their order is not compared.
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// A stuck unit that asks again at once is refused without a search if the goal is the one it got
// stuck on or if it has been blocked very often. A new goal with few blocks still gets its search.
TEST_F(PathStepTest, AStuckUnitAskingAgainWithinItsToleranceGetsNoSearch) {
  const UnitType &type = walkerType();
  struct Case {
    const char *what;
    bool sameStuckPos;
    int extraBlocks;
    bool shortcut;
  } cases[] = {
      {"the cell it was stuck at", true, 0, true},
      {"so many blocks that any cell counts", false, 500, true},
      {"a new cell", false, 0, false},
  };
  int id = 1;
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(12, 12));
    Unit *unit = created(id++, type, Vec2i(3, 3));
    makeStuck(unit);
    for (int i = 0; i < c.extraBlocks; ++i) pathOf(unit).incBlockCount();
    const Vec2i goal(15, 15);
    if (c.sameStuckPos) unit->setLastStuckPos(goal);
    // The world stays at frame 500, so the call below comes in the same frame the unit was marked
    // stuck.
    unit->markStuckNow();
    const int32_t random = state().random.getLastNumber();
    const TravelState ts = finder.findPath(unit, goal, nullptr, mainThread);
    // The shortcut is recognised by two signs together: the answer is tsBlocked and the generator
    // hasn't moved. A search on this open grid would have drawn for the nodes it expanded.
    EXPECT_EQ(ts == tsBlocked && state().random.getLastNumber() == random, c.shortcut) << c.what;
    unit->kill();
  }
}

TEST_F(PathStepTest, ABoxedInStuckUnitBailsOutWithoutADraw) {
  const UnitType &type = walkerType();
  grid(KorvaneTest::openPathGrid(8, 8));
  Unit *unit = created(1, type, Vec2i(5, 5));
  int id = 10;
  for (int x = 4; x <= 6; ++x) {
    for (int y = 4; y <= 6; ++y) {
      if (x != 5 || y != 5) created(id++, type, Vec2i(x, y));
    }
  }
  makeStuck(unit);
  // An arbitrary state that must come back unchanged: a boxed-in unit may cause neither a draw for
  // a search nor the one that orders the bail-out candidates.
  finder.getRandom(0).setLastNumber(1234);
  bool wasStuck = false;
  EXPECT_EQ(finder.findPath(unit, Vec2i(12, 12), &wasStuck, mainThread), tsBlocked);
  EXPECT_TRUE(wasStuck);
  EXPECT_FALSE(unit->getInBailOutAttempt());
  EXPECT_EQ(state().random.getLastNumber(), 1234);
  // What is remembered is the goal the unit failed to reach, not the cell it stands on.
  EXPECT_EQ(unit->getLastStuckPos(), Vec2i(12, 12));
  EXPECT_EQ(unit->getLastStuckFrame(), 500);
  EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
}

TEST_F(PathStepTest, TheBailOutTriesItsCandidatesInTheDrawnOrder) {
  const UnitType &type = walkerType();
  // The unit stands next to its occupied destination, on the nearest free cell: the search gives
  // tsBlocked, and a stuck unit tries the cells around the destination instead.
  const Vec2i goal(24, 24);
  // The draw decides from which corner of the square around the goal the candidates are tried: 1
  // starts at the lowest x and y, 0 at the highest.
  struct Case {
    int drawn;
    Vec2i firstCandidate;
  } cases[] = {
      {1, goal + Vec2i(-pathFindBailOutRadius, -pathFindBailOutRadius)},
      {0, goal + Vec2i(pathFindBailOutRadius, pathFindBailOutRadius)},
  };
  int id = 1;
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(24, 24));
    Unit *unit = created(id++, type, goal + Vec2i(1, 0));
    Unit *inTheWay = created(id++, type, goal);
    makeStuck(unit);
    const Vec2i targetBefore = unit->getTargetPos();
    const int32_t seed = stateDrawing(0, 1, c.drawn);
    finder.getRandom(0).setLastNumber(seed);
    bool wasStuck = false;
    EXPECT_EQ(finder.findPath(unit, goal, &wasStuck, mainThread), tsMoving) << c.drawn;
    EXPECT_TRUE(wasStuck);
    // One draw for the order; then the first candidate's search, which ended on its node limit
    // and drew once per round (the search before it took no round past the unit's own cell).
    RandomGen replay;
    replay.setLastNumber(seed);
    replay.randRange(0, 1);
    for (int i = 0; i < state().lastWhileLoopCount; ++i) replay.randRange(0, 3);
    EXPECT_EQ(state().random.getLastNumber(), replay.getLastNumber()) << c.drawn;
    EXPECT_EQ(state().nodePoolCount, pathFindBailOutNodes) << c.drawn;
    // The search that ended the bail-out aimed at the first candidate.
    EXPECT_EQ(state().nodePool[0].heuristic, cellDistance(unit->getPos(), c.firstCandidate))
        << c.drawn;
    EXPECT_FALSE(pathOf(unit).isEmpty());
    // The bail-out fills the path but takes no step from it yet, so the target is the one from
    // before the call.
    EXPECT_EQ(unit->getTargetPos(), targetBefore);
    inTheWay->kill();
    unit->kill();
  }
}

TEST_F(PathStepTest, TheMainThreadTakesOverTheWorkersRouteOfTheSameFrame) {
  const UnitType &type = walkerType();
  struct Case {
    const char *what;
    int length;
  } cases[] = {
      {"a short route draws nothing", 20},
      {"a route of 25 cells or more draws per index past the refresh count", 60},
  };
  int id = 1;
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(40, 4));
    finder.clearAllPrecaches();
    Unit *unit = created(id++, type, Vec2i(2, 2));
    const Vec2i goal(2 + c.length, 2);
    ASSERT_EQ(finder.findPath(unit, goal, nullptr, workerFrame), tsMoving) << c.what;
    const std::vector<Vec2i> route = state().precachedPath.at(unit->getId());
    // The route leaves out the unit's own cell: from x 2 to x 22 it has 20 cells.
    ASSERT_EQ(static_cast<int>(route.size()), c.length) << c.what;
    const int32_t before = state().random.getLastNumber();

    ASSERT_EQ(finder.findPath(unit, goal, nullptr, mainThread), tsMoving) << c.what;
    EXPECT_EQ(unit->getTargetPos(), route[0]) << c.what;
    EXPECT_EQ(state().precachedTravelState.at(unit->getId()), tsMoving) << c.what;
    // Taking the route over copies it; the precache still holds the whole of it afterwards.
    EXPECT_EQ(state().precachedPath.at(unit->getId()), route) << c.what;

    const int refresh = unit->getPathFindRefreshCellCount();
    RandomGen replay;
    replay.setLastNumber(before);
    int kept = std::min(c.length, refresh);
    if (c.length >= pathFindLongSearchRounds) {
      // The check walk stops after the draw at index 40, the copy walk draws for every index.
      for (int i = refresh; i <= std::min(c.length - 1, pathFindExtendedRefreshCount); ++i) {
        replay.randRange(40, 40);
      }
      for (int i = refresh; i < c.length; ++i) replay.randRange(40, 40);
      // Of the 60 cells 40 are kept, and 39 remain in the queue once the first has become the
      // target.
      kept = std::min(c.length, pathFindExtendedRefreshCount);
    }
    EXPECT_EQ(state().random.getLastNumber(), replay.getLastNumber()) << c.what;
    // The first kept cell became the target.
    EXPECT_EQ(pathOf(unit).getQueueCount(), kept - 1) << c.what;
    unit->kill();
  }
}

TEST_F(PathStepTest, AWorkersRouteThatCanNoLongerBeWalkedIsSearchedAnew) {
  const UnitType &type = walkerType();
  grid(KorvaneTest::openPathGrid(16, 4));
  Unit *unit = created(1, type, Vec2i(2, 2));
  ASSERT_EQ(finder.findPath(unit, Vec2i(20, 2), nullptr, workerFrame), tsMoving);
  const std::vector<Vec2i> route = state().precachedPath.at(1);
  // Another unit steps onto the second cell of the route after the worker found it, so the first
  // step is still free but the route as a whole is not.
  created(2, type, route[1]);
  ASSERT_EQ(finder.findPath(unit, Vec2i(20, 2), nullptr, mainThread), tsMoving);
  // The outdated route is dropped from the precache, so a later call can't take it over again; the
  // new route goes straight to the unit's path.
  EXPECT_EQ(state().precachedTravelState.at(1), tsImpossible);
  EXPECT_TRUE(state().precachedPath.at(1).empty());
  for (const Vec2i &cell : pathOf(unit).getQueue()) EXPECT_NE(cell, route[1]);
}

}  // namespace
