/*
 * Exercises the queue of cells a unit walks along and the count of its blocked attempts, which
 * share one path object. Counting an attempt empties the queue, so tests that need both count
 * first and add cells afterwards. With a map set, a cell is checked before it is stored, and a
 * refused cell leaves the queue as it was. Errors are compared by their text.
 */
#include "type_instances/unit_path.h"

#include <gtest/gtest.h>

#include "global/game_constants.h"
#include "match_kit/map_builder.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "world/map.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::MapBuilder;
using Shared::Graphics::Vec2i;
using Vrell::Game::GameConstants;
using Vrell::Game::Map;
using Vrell::Game::UnitPathBasic;
using Vrell::Game::UnitPathInterface;

namespace {

class UnitPath : public testing::Test {
 protected:
  void SetUp() override { KorvaneTest::registeredGameSettings(); }
  // updateFps is static and outlives the fixture, so the 80 set in the first test would otherwise
  // reach later ones.
  void TearDown() override { GameConstants::updateFps = GameConstants::defaultUpdateFps; }

  UnitPathBasic path;
};

TEST_F(UnitPath, BlockedAfterHalfASecondOfAttemptsAndStuckAfterTwice) {
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(path.getBlockCount(), 0);
  EXPECT_EQ(UnitPathBasic::maxBlockCount, 20);
  // A later change of the world rate (game speed) leaves the limit as it was.
  GameConstants::updateFps = 80;

  const struct {
    int attempts;
    bool blocked, stuck;
  } cases[] = {{0, false, false},
               {19, false, false},
               {20, true, false},
               {39, true, false},
               {40, true, true}};
  // Carried over from case to case, so the rows must ascend: going from 19 to 20 makes one more
  // call, from 20 to 39 nineteen more.
  int attempts = 0;
  for (const auto &c : cases) {
    for (; attempts < c.attempts; ++attempts) path.incBlockCount();
    EXPECT_EQ(path.getBlockCount(), c.attempts);
    EXPECT_EQ(path.isBlocked(), c.blocked) << c.attempts;
    EXPECT_EQ(path.isStuck(), c.stuck) << c.attempts;
  }
}

TEST_F(UnitPath, BlockCountingThrowsThePathAwayAndTheClearsResetWhatTheySay) {
  const struct {
    const char *name;
    void (UnitPathInterface::*operation)();
    bool keepsCells, keepsCount;
  } cases[] = {
      {"incBlockCount", &UnitPathInterface::incBlockCount, false, true},
      {"clearBlockCount", &UnitPathInterface::clearBlockCount, true, false},
      {"clear", &UnitPathInterface::clear, false, false},
      {"clearCaches", &UnitPathInterface::clearCaches, false, false},
  };
  for (const auto &c : cases) {
    UnitPathBasic p;
    // Counted before the cells go in, as incBlockCount would drop them. The operation under test
    // then takes the count from 2 to 3 or to 0.
    p.incBlockCount();
    p.incBlockCount();
    p.add(Vec2i(1, 2));
    p.add(Vec2i(3, 4));
    (p.*c.operation)();
    EXPECT_EQ(p.isEmpty(), !c.keepsCells) << c.name;
    EXPECT_EQ(p.getQueueCount(), c.keepsCells ? 2 : 0) << c.name;
    EXPECT_EQ(p.getBlockCount() > 0, c.keepsCount) << c.name;
  }
}

TEST_F(UnitPath, PopReturnsTheFrontAndRemovesItOnlyWhenAsked) {
  path.add(Vec2i(1, 2));
  path.add(Vec2i(3, 4));
  EXPECT_EQ(path.pop(false), Vec2i(1, 2));
  EXPECT_EQ(path.pop(false), Vec2i(1, 2));
  EXPECT_EQ(path.pop(true), Vec2i(1, 2));
  EXPECT_EQ(path.getQueue(), std::vector<Vec2i>{Vec2i(3, 4)});
  // Without an argument pop removes the cell, which leaves the queue empty for the two error
  // checks.
  EXPECT_EQ(path.pop(), Vec2i(3, 4));
  EXPECT_EQ(errorMessageOf([&] { path.pop(false); }), "pathQueue.size() = 0");
  EXPECT_EQ(errorMessageOf([&] { path.pop(true); }), "pathQueue.size() = 0");
}

TEST_F(UnitPath, CellsAreCheckedAgainstBothGridsOfTheMapWhenOneIsSet) {
  path.add(Vec2i(-5, -7));
  EXPECT_EQ(path.getQueueCount(), 1) << "without a map any cell goes";
  EXPECT_NO_THROW(path.checkLastPathCell(Vec2i(-5, -7)));
  path.clear();

  Map square;
  MapBuilder(square).surface(32, 32);
  // The surface grid covers less than half the cell grid.
  Map uneven;
  MapBuilder(uneven).grids(64, 64, 16, 16);
  // The 32 x 32 surface gives 64 x 64 cells, so x 64 is the first one outside. On the uneven map x
  // 40 passes the cell check, but at two cells to a surface cell it lands on surface column 20,
  // past the last one, 15.
  const struct {
    const Map *map;
    Vec2i cell;
    const char *text;
  } cases[] = {
      {&square, {64, 3}, "Invalid map path position = x [64] y [3] map w x h = 64 64"},
      {&square, {3, -1}, "Invalid map path position = x [3] y [-1] map w x h = 64 64"},
      {&uneven,
       {40, 3},
       "Invalid map surface path position = x [40] y [3] map surface w x h = 16 16"},
  };
  for (const auto &c : cases) {
    UnitPathBasic p;
    p.setMap(c.map);
    p.add(Vec2i(1, 1));
    EXPECT_EQ(errorMessageOf([&] { p.add(c.cell); }), c.text);
    EXPECT_EQ(errorMessageOf([&] { p.checkLastPathCell(c.cell); }), c.text);
    EXPECT_EQ(p.getQueue(), std::vector<Vec2i>{Vec2i(1, 1)}) << "unchanged";
  }
  path.setMap(&square);
  EXPECT_EQ(path.getMap(), &square);
  // The last cell of the 64 x 64 grid, still inside.
  path.add(Vec2i(63, 63));
  path.checkLastPathCell(Vec2i(0, 0));
  EXPECT_EQ(path.getQueueCount(), 1) << "the check stores nothing";
}

TEST_F(UnitPath, TheDebugTextNamesTheCountTheSizeAndEachCell) {
  EXPECT_EQ(path.toString(), "unit path blockCount = 0 pathQueue size = 0");
  path.incBlockCount();
  path.incBlockCount();
  path.add(Vec2i(1, 2));
  path.add(Vec2i(3, 4));
  EXPECT_EQ(path.toString(),
            "unit path blockCount = 2 pathQueue size = 2 index = 0 x [1] y [2] index = 1 x [3] "
            "y [4]");
}

}  // namespace
