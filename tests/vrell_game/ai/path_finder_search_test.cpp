// The path finder's search on text grids with bare walkers: the soon-free step tests, the
// destination choice, the best-first search with its order, draws, limits and fallback, the kept
// part of a route, the precaches, the saved node, the frozen trace of a maze and eight factions
// searching at once.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ai/path_finder.h"
#include "match_kit/path_grid.h"
#include "match_kit/tech_type_builder.h"
#include "path_trace/path_trace.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "world/map.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::BareWalker;
using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using Shared::Util::RandomGen;

namespace {

// The grids are built with what this team has explored, and the walkers that search belong to it,
// so the searches see exactly the knowledge written into the rows.
constexpr int ownTeam = 0;
constexpr int otherTeam = 1;
// Worker calls stand for this world frame.
constexpr int workerFrame = 1;
// A negative frame index marks a call from the main thread. Such a call puts its route and its
// block count on the unit's own path, whereas a call with a world frame leaves its result in the
// faction's precache.
constexpr int mainThread = -1;

// The values index the unit types of the faction, so their order has to match the list of names
// that SetUp passes to nameFaction.
enum TypeIndex { walkerType, wagonType, postType, runnerType };

// A row of n copies of c.
std::string row(int n, char c = '.') {
  // The cast turns the int count into the size type of the string constructor; a negative n would
  // become a huge length, so n must be zero or more.
  return std::string(static_cast<std::size_t>(n), c);
}

// Fixture for searches without a running game. SetUp prepares the unit types once, and a test then
// calls grid() before add(), because units are built on the current map and the finder is
// initialised with it. A test may call grid() again for its next case, which drops the units, the
// map and the finder of the case before.
class PathSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    TechTypeBuilder::nameFaction(faction, "f", {"walker", "wagon", "post", "runner"});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, walkerType), {.size = 1});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, wagonType), {.size = 2});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, postType), {.size = 1});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, runnerType), {.size = 1});
    std::vector<std::unique_ptr<SkillType>> skills;
    // The runner gets a move skill and the post gets none, although both are one cell large. That
    // difference is what the tests of moving and standing occupants rest on.
    skills.push_back(std::make_unique<MoveSkillType>());
    TechTypeBuilder::addSkills(TechTypeBuilder::unitType(faction, runnerType), std::move(skills));
  }
  void TearDown() override {
    // The units go before the map they were built on, and so does the finder, which was given a
    // pointer to that map.
    units.clear();
    finder.reset();
    map.reset();
  }

  void grid(const std::vector<std::string> &rows) {
    // Walkers of the previous case refer to the old map, so they have to be gone before it is
    // replaced. The new finder also brings empty precaches and a generator in its starting state.
    units.clear();
    map = std::make_unique<Map>();
    KorvaneTest::buildPathGrid(*map, rows, ownTeam);
    finder = std::make_unique<PathFinder>();
    finder->init(map.get());
  }
  const UnitType *type(int i) { return &TechTypeBuilder::unitType(faction, i); }
  // Puts a walker on the current map and keeps it in units. The returned reference survives
  // further add() calls, since the vector holds pointers and growing it doesn't move the walkers,
  // but it ends with the next grid().
  Unit &add(int id, int typeIndex, Vec2i pos, int factionIndex = 0, int team = ownTeam,
            int refresh = 15, int field = fLand) {
    units.push_back(std::make_unique<BareWalker>(
        *map, TechTypeBuilder::UnitState{.id = id,
                                         .type = type(typeIndex),
                                         .factionIndex = factionIndex,
                                         .team = team,
                                         .pos = pos,
                                         .pathFindRefreshCellCount = refresh,
                                         .field = field}));
    return units.back()->get();
  }
  // Units in the walker's way, of another team.
  Unit &standing(int id, Vec2i pos) { return add(id, postType, pos, 1, otherTeam); }
  // The occupant differs from a standing one by its type alone: the runner has a move skill, so
  // the finder may expect it to have left by the time a distant walker arrives.
  Unit &moving(int id, Vec2i pos) { return add(id, runnerType, pos, 1, otherTeam); }
  Unit &decaying(int id, Vec2i pos) {
    Unit &unit = add(id, postType, pos, 1, otherTeam);
    // A dead count above zero is what turns an ordinary post into a decaying body; its type, team
    // and cell stay those of a standing unit.
    unit.setDeadCount(1);
    return unit;
  }
  // The unit's path must be a UnitPathBasic: the cast yields null for another class, and the
  // result is dereferenced without a check.
  UnitPathBasic &pathOf(const Unit &unit) { return *dynamic_cast<UnitPathBasic *>(unit.getPath()); }
  const PathFinder::FactionPathState &state(int factionIndex = 0) {
    return finder->getFactionState(factionIndex);
  }
  // Returns a copy, so a route can still be compared after a later search has replaced the entry.
  // A unit without an entry and one with an empty route both give an empty vector; tests that must
  // tell them apart read state() directly.
  std::vector<Vec2i> precached(const Unit &unit, int factionIndex = 0) {
    const auto found = state(factionIndex).precachedPath.find(unit.getId());
    return found == state(factionIndex).precachedPath.end() ? std::vector<Vec2i>() : found->second;
  }

  FactionType faction;
  std::unique_ptr<Map> map;
  std::unique_ptr<PathFinder> finder;
  // Declared last so that the units are destroyed first, ahead of the map and the faction types
  // they point to.
  std::vector<std::unique_ptr<BareWalker>> units;
};

// ---- Containers

TEST(PathFinderOpenList, SmallestKeyFirstAndFirstInFirstOutWithinAKey) {
  PathFinder::SearchNode nodes[6];
  // Three keys with repeats: node 4 has 0.5, nodes 1, 3 and 5 share 1.0, and nodes 0 and 2 share
  // 2.0. The expected order is therefore 4, then 1, 3, 5, then 0, 2.
  const float keys[6] = {2.0f, 1.0f, 2.0f, 1.0f, 0.5f, 1.0f};
  PathFinder::OpenList open;
  for (int i = 0; i < 6; ++i) {
    // The key is part of the node, so it has to be set before the node is pushed.
    nodes[i].heuristic = keys[i];
    open.push(&nodes[i]);
  }
  std::vector<int> order;
  while (!open.empty()) order.push_back(static_cast<int>(open.pop() - nodes));
  EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 5, 0, 2}));
  // Popping an empty list is an error and not a null result; the message is the text of the failed
  // condition.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { open.pop(); }), "openNodesList.empty() == true");
}

TEST(PathFinderSeenSet, HoldsAPoolOfCellsAndForgetsThemOnClear) {
  PathFinder::SeenSet seen;
  // The 900 indices fill a block of 30 by 30 cells, with x from 0 to 29 and y from -7 to 22, so
  // negative coordinates are covered too.
  for (int i = 0; i < pathFindNodesAbsoluteMax; ++i) seen.insert(Vec2i(i % 30, i / 30 - 7));
  // This cell went in already as index 3 (3 % 30 is 3, 3 / 30 - 7 is -7), so the size must stay at
  // 900.
  seen.insert(Vec2i(3, -7));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(pathFindNodesAbsoluteMax));
  for (int i = 0; i < pathFindNodesAbsoluteMax; ++i) {
    ASSERT_TRUE(seen.contains(Vec2i(i % 30, i / 30 - 7))) << i;
  }
  // One step past the largest x in the block, with a y that the block does contain.
  EXPECT_FALSE(seen.contains(Vec2i(30, 0)));
  seen.clear();
  EXPECT_FALSE(seen.contains(Vec2i(3, -7)));
  EXPECT_EQ(seen.size(), 0u);
}

// ---- Cell tests

TEST_F(PathSearchTest, SoonFreeStepsAsTheTeamKnowsTheCells) {
  // Surface cells: row 0 open; (1, 1) a rock; (2, 1) deep water; (3, 1) explored only with a
  // rock; (4, 1) explored only; (5, 1) never explored with a rock.
  struct Case {
    const char *what;
    std::function<void()> setUp;
    int typeIndex;
    // Positions are in unit cells, two to a surface cell along each axis. A step to (2, 2) thus
    // enters surface cell (1, 1), the rock, and a step to (10, 2) enters surface cell (5, 1),
    // which was never explored.
    Vec2i from;
    Vec2i to;
    bool allowed;
  } cases[] = {
      {"open step", [] {}, walkerType, Vec2i(0, 0), Vec2i(1, 0), true},
      {"into a rock", [] {}, walkerType, Vec2i(2, 1), Vec2i(2, 2), false},
      {"into deep water", [] {}, walkerType, Vec2i(4, 1), Vec2i(4, 2), false},
      {"explored rock", [] {}, walkerType, Vec2i(6, 1), Vec2i(6, 2), false},
      {"explored open ground", [] {}, walkerType, Vec2i(8, 1), Vec2i(8, 2), true},
      {"never explored rock", [] {}, walkerType, Vec2i(10, 1), Vec2i(10, 2), true},
      {"diagonal past two blocked corners",
       [&] {
         standing(10, Vec2i(1, 0));
         standing(11, Vec2i(0, 1));
       },
       walkerType, Vec2i(0, 0), Vec2i(1, 1), false},
      {"diagonal past one blocked corner", [&] { standing(10, Vec2i(1, 0)); }, walkerType,
       Vec2i(0, 0), Vec2i(1, 1), false},
      {"a wagon's diagonal needs only its square at the target",
       [&] {
         // At (10, 0) the wagon covers x 10 to 11 and y 0 to 1, and at (11, 1) it covers x 11 to
         // 12 and y 1 to 2. The posts on (12, 0) and (10, 2) lie outside both squares, though
         // either straight step would run into one of them.
         standing(10, Vec2i(12, 0));
         standing(11, Vec2i(10, 2));
       },
       wagonType, Vec2i(10, 0), Vec2i(11, 1), true},
      {"a wagon whose square at the target is taken", [&] { standing(10, Vec2i(12, 2)); },
       wagonType, Vec2i(10, 0), Vec2i(11, 1), false},
      {"outside the map", [] {}, walkerType, Vec2i(0, 0), Vec2i(-1, 0), false},
  };
  for (const Case &c : cases) {
    grid({row(8), ".#~ee?.."});
    // A grid letter gives either the ground or what the team knows of it, so the rocks on the
    // explored and the unexplored cell are added by hand. The first one must block the step and
    // the second must not, because the team can't know of it.
    map->getSurfaceCell(3, 1)->setObject(
        new Object(nullptr, Shared::Graphics::Vec3f(0, 0, 0), Vec2i(3, 1)));
    map->getSurfaceCell(5, 1)->setObject(
        new Object(nullptr, Shared::Graphics::Vec3f(0, 0, 0), Vec2i(5, 1)));
    // The blockers are added after grid(), which would have removed them, and their ids start at
    // 10 to stay clear of the walker's id 1.
    c.setUp();
    const Unit &walker = add(1, c.typeIndex, c.from);
    EXPECT_EQ(map->canStepSoonForTeam(&walker, c.from, c.to), c.allowed) << c.what;
  }
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { map->canStepSoonForTeam(nullptr, Vec2i(0, 0), Vec2i(1, 0)); }),
            "unit == NULL");
}

// Whether an occupied cell counts as free soon depends on the occupant and its distance. The cell
// (5, 1) is about 5.1 cells from (0, 0) and so just beyond the bound, while (5, 0) is exactly 5
// away and still counts as taken.
TEST_F(PathSearchTest, OccupantsFarAwayAreExpectedToHaveMovedOn) {
  // The walker stands at (0, 0); the cell asked is 5 cells away along x, or just beyond.
  struct Case {
    const char *what;
    int kind;  // 0 standing, 1 moving, 2 decaying
    Vec2i cell;
    bool free;
  } cases[] = {
      {"a mobile unit just beyond 5 cells", 1, Vec2i(5, 1), true},
      {"a mobile unit at 5 cells", 1, Vec2i(5, 0), false},
      {"a building beyond 5 cells", 0, Vec2i(9, 0), false},
      {"a decaying body close by", 2, Vec2i(1, 0), true},
  };
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(8, 2));
    if (c.kind == 0) standing(10, c.cell);
    if (c.kind == 1) moving(10, c.cell);
    if (c.kind == 2) decaying(10, c.cell);
    EXPECT_EQ(map->isCellFreeSoonForTeam(Vec2i(0, 0), c.cell, fLand, ownTeam), c.free) << c.what;
    // The cell alone must give the same answer as the map does for the team, since the whole grid
    // is explored and the team's knowledge changes nothing here.
    EXPECT_EQ(map->getCell(c.cell)->isFreeSoon(Vec2i(0, 0), c.cell, fLand), c.free) << c.what;
    // The air above stays free.
    EXPECT_TRUE(map->isCellFreeSoon(Vec2i(0, 0), c.cell, fAir)) << c.what;
  }
  // A field number of 2 is refused with an error that names the value, so a wrong field can't pass
  // as a free or a taken cell.
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { map->getCell(0, 0)->isFreeSoon(Vec2i(0, 0), Vec2i(0, 0), 2); }),
            "Invalid field value2");
}

// An occupied goal is replaced by a free cell near it, with the distance to the unit deciding
// between equally near cells. For a unit at (0, 10) and the goal (10, 10), the cell (9, 10) is 9
// away from the unit and (10, 9) about 10.05, so (9, 10) is chosen.
TEST_F(PathSearchTest, OccupiedDestinationsGiveWayToTheNearestFreeCell) {
  struct Case {
    const char *what;
    std::vector<Vec2i> blocked;
    Vec2i unitPos;
    Vec2i goal;
    Vec2i chosen;
  } cases[] = {
      {"a free goal", {}, Vec2i(0, 0), Vec2i(10, 10), Vec2i(10, 10)},
      // The four orthogonal neighbours are equally near; the one nearest the unit wins.
      {"ties go to the cell nearest the unit",
       {Vec2i(10, 10)},
       Vec2i(0, 10),
       Vec2i(10, 10),
       Vec2i(9, 10)},
      {"then to the first in x-outer order",
       {Vec2i(10, 10)},
       Vec2i(10, 0),
       Vec2i(10, 10),
       Vec2i(10, 9)},
      // Next to the goal already: no cell is strictly nearer than the unit itself.
      {"none nearer than the unit", {Vec2i(10, 10)}, Vec2i(11, 10), Vec2i(10, 10), Vec2i(11, 10)},
  };
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(12, 12));
    int id = 10;
    for (const Vec2i &cell : c.blocked) standing(id++, cell);
    const Unit &walker = add(1, walkerType, c.unitPos);
    EXPECT_EQ(finder->findNearestFreePos(&walker, c.goal), c.chosen) << c.what;
  }
  // This finder never had init() called, so it has no map and must refuse before it looks at a
  // cell.
  PathFinder withoutMap;
  const Unit &walker = add(2, walkerType, Vec2i(1, 1));
  EXPECT_EQ(
      KorvaneTest::errorMessageOf([&] { withoutMap.findNearestFreePos(&walker, Vec2i(0, 0)); }),
      "map == NULL");
}

// ---- The search

TEST_F(PathSearchTest, RoutesAndRefusals) {
  // Units on the eight cells around (3, 3), but on the way out when there is one.
  const auto boxIn = [&](std::optional<Vec2i> wayOut) {
    int id = 10;
    for (int x = 2; x <= 4; ++x) {
      for (int y = 2; y <= 4; ++y) {
        const Vec2i cell(x, y);
        // Leaves out the centre, where the walker will stand, and the way out if one is given:
        // eight units without a way out, seven with one.
        if (!(cell == Vec2i(3, 3)) && !(wayOut && cell == *wayOut)) standing(id++, cell);
      }
    }
  };
  struct Case {
    const char *what;
    std::vector<std::string> rows;
    std::function<void()> setUp;
    Vec2i from;
    Vec2i goal;
    TravelState ts;
    // The last route cell, for a route.
    Vec2i end;
    // The expected number of nodes taken from the pool, or -1 where it isn't checked. A value of 1
    // means the start node alone, so no neighbour was ever added.
    int nodes;
  } cases[] = {
      {"a straight route", KorvaneTest::openPathGrid(8, 2), [] {}, Vec2i(0, 0), Vec2i(10, 0),
       tsMoving, Vec2i(10, 0), -1},
      {"into the unknown: the first unexplored cell taken",
       {"..??????"},
       [] {},
       Vec2i(0, 0),
       Vec2i(14, 0),
       tsMoving,
       Vec2i(4, 0),
       -1},
      {"boxed in: no search", KorvaneTest::openPathGrid(4, 4), [&] { boxIn(std::nullopt); },
       Vec2i(3, 3), Vec2i(7, 7), tsBlocked, Vec2i(), 1},
      {"one way out of the box: searched", KorvaneTest::openPathGrid(4, 4),
       [&] { boxIn(Vec2i(4, 3)); }, Vec2i(3, 3), Vec2i(7, 7), tsMoving, Vec2i(7, 7), -1},
      {"at the nearest free cell already", KorvaneTest::openPathGrid(8, 2),
       [&] { standing(10, Vec2i(5, 0)); }, Vec2i(4, 0), Vec2i(5, 0), tsBlocked, Vec2i(), -1},
  };
  for (const Case &c : cases) {
    grid(c.rows);
    c.setUp();
    Unit &walker = add(1, walkerType, c.from);
    // Starting from 1 lets the later check tell an untouched count from one that was reset to 0 or
    // raised to 2.
    walker.setPathfindFailedConsecutiveFrameCount(1);
    EXPECT_EQ(finder->aStar(&walker, c.goal, false, workerFrame), c.ts) << c.what;
    // The state is stored for refusals as well as for routes, so the main thread can read a
    // worker's result in either case.
    EXPECT_EQ(state().precachedTravelState.at(1), c.ts) << c.what;
    if (c.ts == tsMoving) {
      ASSERT_FALSE(precached(walker).empty()) << c.what;
      // In the row with unexplored ground the known part covers x 0 to 3, so the route stops at
      // (4, 0), well short of the goal at (14, 0).
      EXPECT_EQ(precached(walker).back(), c.end) << c.what;
    }
    if (c.nodes >= 0) {
      EXPECT_EQ(state().nodePoolCount, c.nodes) << c.what;
      // A refusal without a search leaves the count of failed searches alone.
      EXPECT_EQ(walker.getPathfindFailedConsecutiveFrameCount(), 1u) << c.what;
    }
  }
}

// The walker at (3, 3) is ringed by eight posts, so the search has no first step. On the main
// thread this must show on the unit itself: one more block, an emptied path and the flag for the
// larger node limit taken back.
TEST_F(PathSearchTest, AFailedMainThreadSearchCountsABlock) {
  grid(KorvaneTest::openPathGrid(4, 4));
  int id = 10;
  for (const Vec2i &cell : {Vec2i(2, 2), Vec2i(3, 2), Vec2i(4, 2), Vec2i(2, 3), Vec2i(4, 3),
                            Vec2i(2, 4), Vec2i(3, 4), Vec2i(4, 4)}) {
    standing(id++, cell);
  }
  Unit &walker = add(1, walkerType, Vec2i(3, 3));
  // A leftover path cell and a raised flag are set up first; otherwise the checks after the search
  // would hold even if it changed nothing.
  pathOf(walker).add(Vec2i(0, 0));
  walker.setUsePathfinderExtendedMaxNodes(true);
  EXPECT_EQ(finder->aStar(&walker, Vec2i(7, 7), false, mainThread), tsBlocked);
  EXPECT_EQ(pathOf(walker).getBlockCount(), 1);
  EXPECT_TRUE(pathOf(walker).isEmpty());
  EXPECT_FALSE(walker.getUsePathfinderExtendedMaxNodes());
}

// The draw made for an expanded node picks one of four orders in which its neighbours are visited.
// The test forces each of the four values for the first node and reads the order back from the
// pool.
TEST_F(PathSearchTest, OneDrawPerExpandedNodeAndTheNeighbourOrderOfEachDirection) {
  // dir -> the offsets visited, (0, 0) left out, in the order the table gives.
  const std::vector<Vec2i> expected[4] = {
      {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}},
      {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}},
      {{-1, 1}, {-1, 0}, {-1, -1}, {0, 1}, {0, -1}, {1, 1}, {1, 0}, {1, -1}},
      {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}},
  };
  for (int dir = 0; dir < 4; ++dir) {
    // A generator state whose next randRange(0, 3) is dir.
    int32_t seed = 0;
    // Tries the states 0, 1, 2 and so on until the first draw gives dir. The seed is declared
    // outside the loop because the search and the replay both start from it.
    for (;; ++seed) {
      RandomGen probe;
      probe.setLastNumber(seed);
      if (probe.randRange(0, 3) == dir) break;
    }
    grid(KorvaneTest::openPathGrid(16, 16));
    Unit &walker = add(1, walkerType, Vec2i(10, 10));
    finder->getRandom(0).setLastNumber(seed);
    uint32_t rounds = 0;
    ASSERT_EQ(finder->aStar(&walker, Vec2i(20, 12), false, workerFrame, -1, &rounds), tsMoving);
    std::vector<Vec2i> offsets;
    // Pool node 0 is the walker's own cell, and the first expansion fills nodes 1 to 8. On open
    // ground none of the eight neighbours is left out, so their offsets show the visiting order in
    // full.
    for (int i = 1; i <= 8; ++i) offsets.push_back(state().nodePool[i].pos - Vec2i(10, 10));
    EXPECT_EQ(offsets, expected[dir]) << "dir " << dir;
    // Every round but the last expanded one node and drew once.
    RandomGen replay;
    replay.setLastNumber(seed);
    // Repeats the draws on a second generator: a search of 5 rounds must have drawn 4 times. One
    // draw too many or too few leaves the two states different.
    for (uint32_t i = 0; i + 1 < rounds; ++i) replay.randRange(0, 3);
    EXPECT_EQ(state().random.getLastNumber(), replay.getLastNumber()) << "dir " << dir;
  }
}

TEST_F(PathSearchTest, NodeLimitsAndTheFallbackToTheNearestExpandedCell) {
  // A wall across the map between the walker and its goal: the goal cannot be reached.
  std::vector<std::string> rows = KorvaneTest::openPathGrid(40, 40);
  // Each letter covers two cells, so row 20 blocks y 40 and 41 over the full width. The last open
  // row on the walker's side is therefore y 39.
  rows[20] = row(40, '#');
  grid(rows);
  Unit &walker = add(1, walkerType, Vec2i(40, 10));
  const Vec2i goal(40, 70);

  // The steps run in order on one walker, and each leaves its count of failed searches to the
  // next: 0, 1, 2, 3 and 4 before the calls. Reordering them would break the expected limits.
  struct Step {
    int limit;
    uint32_t failedBefore;
    int nodes;
  } steps[] = {
      {-1, 0, pathFindNodesAbsoluteMax},  // the default 2000, cut to the pool
      {-1, 1, pathFindNodesAbsoluteMax},
      {-1, 2, pathFindNodesAbsoluteMax},
      {-1, 3, pathFindNodesAfterFailures},  // three limit hits in a row
      {pathFindBailOutNodes, 4, pathFindNodesAfterFailures},
  };
  for (const Step &s : steps) {
    ASSERT_EQ(walker.getPathfindFailedConsecutiveFrameCount(), s.failedBefore);
    // The search hits its node limit and still reports tsMoving, because it falls back to a route
    // towards the nearest cell it expanded.
    EXPECT_EQ(finder->aStar(&walker, goal, true, workerFrame, s.limit), tsMoving);
    EXPECT_EQ(state().nodePoolCount, s.nodes);
    EXPECT_EQ(walker.getPathfindFailedConsecutiveFrameCount(), s.failedBefore + 1);
    // The route ends at the expanded cell nearest the goal: on the row just above the wall,
    // straight above the goal when enough nodes reach it.
    if (s.nodes == pathFindNodesAbsoluteMax) {
      EXPECT_EQ(precached(walker).back(), Vec2i(40, 39));
    }
  }
  // The reduced limit applies to the searches themselves; the stored limit of the faction must
  // still be the default.
  EXPECT_EQ(state().useMaxNodeCount, pathFindNodesMax);

  // A search that ends without the limit starts the count again.
  EXPECT_EQ(finder->aStar(&walker, Vec2i(44, 12), false, workerFrame), tsMoving);
  // The five limited searches had brought the count to 5, and one search that reaches its goal
  // sets it back to 0.
  EXPECT_EQ(walker.getPathfindFailedConsecutiveFrameCount(), 0u);
}

// A main-thread search keeps just the first cells of its route: as many as the unit's refresh
// count, 12 here, or 40 once the search took 25 rounds or more.
TEST_F(PathSearchTest, AMainThreadRouteKeepsTheRefreshCountOrFortyAfterALongSearch) {
  struct Case {
    const char *what;
    Vec2i goal;
    bool longSearch;
  } cases[] = {
      {"a short search", Vec2i(20, 0), false},
      {"at least 25 rounds", Vec2i(60, 0), true},
  };
  for (const Case &c : cases) {
    grid(KorvaneTest::openPathGrid(32, 2));
    Unit &walker = add(1, walkerType, Vec2i(0, 0), 0, ownTeam, 12);
    // A block counted beforehand makes it visible that a found route resets the count to 0.
    pathOf(walker).incBlockCount();
    const int32_t before = state().random.getLastNumber();
    uint32_t rounds = 0;
    ASSERT_EQ(finder->aStar(&walker, c.goal, false, mainThread, pathFindNodesAbsoluteMax, &rounds),
              tsMoving);
    // Makes sure the goal really puts the search on the intended side of 25 rounds; otherwise the
    // expectations below would test the wrong branch.
    ASSERT_EQ(rounds >= static_cast<uint32_t>(pathFindLongSearchRounds), c.longSearch) << c.what;
    const int routeLength = c.goal.x;  // one cell per step along the row
    EXPECT_EQ(pathOf(walker).getQueueCount(), c.longSearch ? pathFindExtendedRefreshCount : 12)
        << c.what;
    EXPECT_EQ(pathOf(walker).getBlockCount(), 0) << c.what;
    EXPECT_EQ(pathOf(walker).getQueue().front(), Vec2i(1, 0)) << c.what;
    EXPECT_TRUE(walker.getUsePathfinderExtendedMaxNodes()) << c.what;
    // The search's draws, then one randRange(40, 40) per route cell past the refresh count.
    RandomGen replay;
    replay.setLastNumber(before);
    for (uint32_t i = 0; i + 1 < rounds; ++i) replay.randRange(0, 3);
    if (c.longSearch) {
      // With equal bounds the drawn value is fixed, so what counts is how far the generator moves
      // on. For the route of 60 cells the draws are made for indices 12 to 59, which is 48 of
      // them.
      for (int i = 12; i < routeLength; ++i) replay.randRange(40, 40);
    }
    EXPECT_EQ(state().random.getLastNumber(), replay.getLastNumber()) << c.what;
  }
}

TEST_F(PathSearchTest, WithoutMapOrPoolTheSearchRefuses) {
  grid(KorvaneTest::openPathGrid(4, 4));
  Unit &walker = add(1, walkerType, Vec2i(0, 0));
  // Never initialised, so both entry points must stop at the missing map.
  PathFinder fresh;
  EXPECT_EQ(
      KorvaneTest::errorMessageOf([&] { fresh.aStar(&walker, Vec2i(3, 3), false, mainThread); }),
      "map == NULL");
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { fresh.findPath(&walker, Vec2i(3, 3), nullptr, mainThread); }),
            "map == NULL");
  // This finder has its map, so the call gets past that check. A limit of 0 then leaves no node
  // for the walker's own cell, which is the error expected here.
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { finder->aStar(&walker, Vec2i(3, 3), false, mainThread, 0); }),
            "firstNode == NULL");
}

// ---- Precaches

TEST_F(PathSearchTest, PrecacheUpkeep) {
  grid(KorvaneTest::openPathGrid(4, 4));
  Unit &walker = add(1, walkerType, Vec2i(0, 0));
  Unit &other = add(2, walkerType, Vec2i(5, 5), 3);
  // Clearing keeps an entry for the unit, with tsImpossible and an empty route, while removing
  // erases it from both containers. That is why the checks use at() here and count() after the
  // removal.
  finder->clearUnitPrecache(&walker);
  EXPECT_EQ(state().precachedTravelState.at(1), tsImpossible);
  EXPECT_TRUE(state().precachedPath.at(1).empty());

  ASSERT_EQ(finder->aStar(&other, Vec2i(7, 7), false, workerFrame), tsMoving);
  EXPECT_FALSE(precached(other, 3).empty());
  finder->removeUnitPrecache(&other);
  EXPECT_EQ(state(3).precachedTravelState.count(2), 0u);
  EXPECT_EQ(state(3).precachedPath.count(2), 0u);
  finder->removeUnitPrecache(&other);  // nothing left: nothing changes
  // A null unit is accepted by both calls and ignored; an exception here would fail the test.
  finder->clearUnitPrecache(nullptr);
  finder->removeUnitPrecache(nullptr);

  finder->clearAllPrecaches();
  // The entry that clearing left for the walker is still there until this call, so the emptiness
  // shows that all entries of the faction went.
  EXPECT_TRUE(state().precachedTravelState.empty());
  EXPECT_TRUE(state().precachedPath.empty());
}

// ---- Saved state

TEST_F(PathSearchTest, TheSavedNodeRightAfterInit) {
  grid(KorvaneTest::openPathGrid(2, 2));
  Shared::Xml::XmlNode root("root");
  finder->saveGame(&root);
  const Shared::Xml::XmlNode *node = root.getChild("PathFinder");
  // The numbers are written out as text instead of using the constants, so a changed constant
  // shows up here as a changed save format.
  EXPECT_EQ(node->getAttribute("pathFindNodesMax")->getValue(), "2000");
  EXPECT_EQ(node->getAttribute("pathFindNodesAbsoluteMax")->getValue(), "900");
  ASSERT_EQ(node->getChildCount(), 8u);
  for (unsigned int f = 0; f < 8; ++f) {
    const Shared::Xml::XmlNode *factionNode = node->getChild("factions", f);
    EXPECT_EQ(factionNode->getAttribute("nodePoolCount")->getValue(), "0");
    EXPECT_EQ(factionNode->getAttribute("random")->getValue(), "0");
    EXPECT_EQ(factionNode->getAttribute("useMaxNodeCount")->getValue(), "2000");
    // All 900 pool nodes are saved even though none is in use, as the pool count of 0 above shows.
    ASSERT_EQ(factionNode->getChildCount(), 900u);
    // The step of 899 visits index 0 and index 899, the first and the last pool node.
    for (unsigned int i = 0; i < 900; i += 899) {
      const Shared::Xml::XmlNode *poolNode = factionNode->getChild("nodePool", i);
      EXPECT_EQ(poolNode->getAttribute("pos")->getValue(), "x [0] y [0]");
      EXPECT_EQ(poolNode->getAttribute("next")->getValue(), "-1");
      EXPECT_EQ(poolNode->getAttribute("prev")->getValue(), "-1");
      EXPECT_EQ(poolNode->getAttribute("heuristic")->getValue(), "0.0000000000000000");
      EXPECT_EQ(poolNode->getAttribute("exploredCell")->getValue(), "0");
    }
  }
}

TEST_F(PathSearchTest, SaveAndLoadKeepEveryGeneratorAndThePool) {
  grid(KorvaneTest::openPathGrid(16, 16));
  Unit &walker = add(1, walkerType, Vec2i(0, 0));
  Unit &second = add(2, walkerType, Vec2i(0, 8), 5);
  ASSERT_EQ(finder->aStar(&walker, Vec2i(20, 20), false, workerFrame), tsMoving);
  ASSERT_EQ(finder->aStar(&second, Vec2i(20, 20), false, workerFrame), tsMoving);
  Shared::Xml::XmlNode root("root");
  finder->saveGame(&root);
  // The saved limit is changed to 7 to show that loading doesn't take it over: the loaded finder
  // must still hold the default.
  root.getChild("PathFinder")
      ->getChild("factions", 0)
      ->getAttribute("useMaxNodeCount")
      ->setValue("7");

  PathFinder loaded;
  loaded.init(map.get());
  loaded.loadGame(&root);
  for (int f : {0, 5}) {
    const PathFinder::FactionPathState &a = state(f);
    const PathFinder::FactionPathState &b = loaded.getFactionState(f);
    EXPECT_EQ(b.random.getLastNumber(), a.random.getLastNumber());
    EXPECT_EQ(b.nodePoolCount, a.nodePoolCount);
    EXPECT_EQ(b.useMaxNodeCount, pathFindNodesMax);
    // Compares the nodes in use. Links are compared as positions within their own pool, with -1
    // for null, because the two finders keep their nodes in different arrays.
    for (int i = 0; i < a.nodePoolCount; ++i) {
      EXPECT_EQ(b.nodePool[i].pos, a.nodePool[i].pos);
      EXPECT_EQ(b.nodePool[i].heuristic, a.nodePool[i].heuristic);
      EXPECT_EQ(b.nodePool[i].prev == nullptr ? -1 : b.nodePool[i].prev - b.nodePool.data(),
                a.nodePool[i].prev == nullptr ? -1 : a.nodePool[i].prev - a.nodePool.data());
    }
  }
  // Precached routes aren't part of the saved state, so a loaded finder starts without them.
  EXPECT_TRUE(loaded.getFactionState(0).precachedPath.empty());

  // The next search of each draws what it would have drawn.
  ASSERT_EQ(finder->aStar(&walker, Vec2i(25, 25), false, workerFrame), tsMoving);
  const std::vector<Vec2i> route = precached(walker);
  // The loaded finder searches for the same walker on the same map, so an equal route and an equal
  // generator state afterwards show that nothing the search depends on was lost.
  ASSERT_EQ(loaded.aStar(&walker, Vec2i(25, 25), false, workerFrame), tsMoving);
  EXPECT_EQ(loaded.getFactionState(0).precachedPath.at(1), route);
  EXPECT_EQ(loaded.getFactionState(0).random.getLastNumber(), state().random.getLastNumber());
}

// A saved node is checked as a whole before it is applied. Some cases have their bad value in a
// later faction, so a loader that applied factions one by one would already have changed faction
// 0.
TEST_F(PathSearchTest, HostileSavedNodesAreRefusedBeforeAnythingChanges) {
  grid(KorvaneTest::openPathGrid(2, 2));
  struct Case {
    const char *what;
    std::function<void(Shared::Xml::XmlNode *)> edit;
    const char *error;
  } cases[] = {
      {"a next link past the pool",
       [](Shared::Xml::XmlNode *n) {
         // The pool has indices 0 to 899, so 900 is the smallest link that must be refused.
         n->getChild("factions", 1)->getChild("nodePool", 3)->getAttribute("next")->setValue("900");
       },
       "PathFinder: \"next\" of nodePool 3 in factions 1 is 900, not below 900"},
      {"a prev link past the pool",
       [](Shared::Xml::XmlNode *n) {
         n->getChild("factions", 0)
             ->getChild("nodePool", 0)
             ->getAttribute("prev")
             ->setValue("123456");
       },
       "PathFinder: \"prev\" of nodePool 0 in factions 0 is 123456, not below 900"},
      {"a pool count past the pool",
       [](Shared::Xml::XmlNode *n) {
         n->getChild("factions", 7)->getAttribute("nodePoolCount")->setValue("901");
       },
       "PathFinder: \"nodePoolCount\" of factions 7 is 901, not within 0 to 900"},
      {"a negative pool count",
       [](Shared::Xml::XmlNode *n) {
         n->getChild("factions", 2)->getAttribute("nodePoolCount")->setValue("-1");
       },
       "PathFinder: \"nodePoolCount\" of factions 2 is -1, not within 0 to 900"},
      {"a ninth faction",
       [](Shared::Xml::XmlNode *n) {
         Shared::Xml::XmlNode *extra = n->addChild("factions");
         extra->addAttribute("nodePoolCount", "0");
         extra->addAttribute("random", "0");
       },
       "PathFinder: 9 \"factions\" elements, at most 8 are allowed"},
  };
  for (const Case &c : cases) {
    PathFinder source;
    source.init(map.get());
    // The saved state is 4242 and the target holds 77. Finding 77 after the refused load proves
    // that faction 0 was not overwritten.
    source.getRandom(0).setLastNumber(4242);
    Shared::Xml::XmlNode root("root");
    source.saveGame(&root);
    c.edit(root.getChild("PathFinder"));
    PathFinder target;
    target.init(map.get());
    target.getRandom(0).setLastNumber(77);
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { target.loadGame(&root); }), c.error) << c.what;
    EXPECT_EQ(target.getFactionState(0).random.getLastNumber(), 77) << c.what;
  }
  // A negative link stays null, as in every saved game.
  PathFinder source;
  source.init(map.get());
  Shared::Xml::XmlNode root("root");
  source.saveGame(&root);
  root.getChild("PathFinder")
      ->getChild("factions", 0)
      ->getChild("nodePool", 1)
      ->getAttribute("next")
      ->setValue("-5");
  PathFinder target;
  target.init(map.get());
  target.loadGame(&root);
  EXPECT_EQ(target.getFactionState(0).nodePool[1].next, nullptr);
}

// ---- The trace tool and threads

TEST_F(PathSearchTest, TheMazeTraceIsFrozen) {
  const std::string fixtures = std::string(KORVANE_FIXTURES_DIR) + "/path_finder/";
  std::ifstream golden(fixtures + "maze.trace");
  std::stringstream expected;
  expected << golden.rdbuf();
  // A file that can't be opened reads as empty text. Stopping here reports that directly, before
  // the trace is compared with nothing.
  ASSERT_FALSE(expected.str().empty());
  EXPECT_EQ(KorvaneTools::runPathTrace(KorvaneTest::readPathGridFile(fixtures + "maze.grid"),
                                       Vec2i(4, 4), Vec2i(26, 20)),
            expected.str());
}

TEST_F(PathSearchTest, EightFactionsOnEightThreadsFindTheRoutesOneThreadFinds) {
  std::vector<std::string> rows = KorvaneTest::openPathGrid(48, 48);
  // Walls stand in rows 4, 12, 20, 28 and 36 and span columns 4 to 41. This leaves 4 open columns
  // on the left and 6 on the right, so routes have to bend around them.
  for (int y = 4; y < 44; y += 8) rows[static_cast<std::size_t>(y)].replace(4, 38, row(38, '#'));
  // Runs the whole scenario on a fresh grid and returns what can be compared, so the threaded and
  // the single run start from the same state.
  const auto run = [&](bool threaded) {
    grid(rows);
    std::vector<Unit *> walkers;
    for (int f = 0; f < pathFindFactionCount; ++f) {
      walkers.push_back(&add(100 + f, walkerType, Vec2i(2 + f * 10, 2), f, ownTeam));
    }
    // Works on one walker and on the state of that walker's faction. The map and the finder are
    // shared by the threads, but no two of them search for the same faction.
    const auto search = [&](int f) {
      for (int goal = 0; goal < 4; ++goal) {
        finder->findPath(walkers[f], Vec2i(90 - f * 5, 60 + goal * 8), nullptr, workerFrame);
      }
    };
    std::vector<std::vector<Vec2i>> routes;
    if (threaded) {
      std::vector<std::thread> threads;
      for (int f = 0; f < pathFindFactionCount; ++f) threads.emplace_back(search, f);
      // The threads use the local walkers and goals through references, so they must all have
      // ended before the results are read and the function returns.
      for (std::thread &t : threads) t.join();
    } else {
      for (int f = 0; f < pathFindFactionCount; ++f) search(f);
    }
    for (int f = 0; f < pathFindFactionCount; ++f) {
      routes.push_back(precached(*walkers[f], f));
      // Packs the generator state and the pool count into one extra entry, so a single comparison
      // covers them too. The precache holds just the last of the four routes, but the generator
      // state depends on the draws of all four searches.
      routes.push_back({Vec2i(state(f).random.getLastNumber(), state(f).nodePoolCount)});
    }
    return routes;
  };
  const auto alone = run(false);
  // Guards against a comparison that would succeed because both runs found nothing.
  EXPECT_FALSE(alone[0].empty());
  EXPECT_EQ(run(true), alone);
}

}  // namespace
