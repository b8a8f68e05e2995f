#include "world/pos_iterators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "match_kit/map_builder.h"
#include "support/game_settings_fixture.h"
#include "world/map.h"

using KorvaneTest::MapBuilder;
using Shared::Graphics::Vec2i;
using Vrell::Game::CircularPosIterator;
using Vrell::Game::Map;
using Vrell::Game::QuadPosIterator;

namespace {

// They hold a few integers and nothing on the heap.
static_assert(std::is_trivially_destructible_v<CircularPosIterator>);
static_assert(std::is_trivially_destructible_v<QuadPosIterator>);

template <typename Iterator>
std::vector<Vec2i> visit(Iterator &&it) {
  std::vector<Vec2i> cells;
  while (it.next()) cells.push_back(it.getPos());
  EXPECT_FALSE(it.next()) << "stays done";
  return cells;
}

class PosIterators : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    MapBuilder(map).surface(32, 32);
  }
  Map map;
};

TEST_F(PosIterators, DiscsHoldTheCellsWhoseFlooredDistanceIsWithinTheRadiusRowByRow) {
  const struct {
    Vec2i center;
    int radius;
    std::size_t count;
    Vec2i first, last;
  } cases[] = {
      {{10, 10}, 0, 1, {10, 10}, {10, 10}}, {{10, 10}, 1, 9, {9, 9}, {11, 11}},
      {{10, 10}, 2, 25, {8, 8}, {12, 12}},  {{10, 10}, 3, 45, {8, 7}, {12, 13}},
      {{0, 0}, 3, 15, {0, 0}, {2, 3}},      {{63, 63}, 1, 4, {62, 62}, {63, 63}},
  };
  for (const auto &c : cases) {
    const std::vector<Vec2i> cells = visit(CircularPosIterator(&map, c.center, c.radius));
    SCOPED_TRACE(c.center.toString() + " radius " + std::to_string(c.radius));
    ASSERT_EQ(cells.size(), c.count);
    EXPECT_EQ(cells.front(), c.first);
    EXPECT_EQ(cells.back(), c.last);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      EXPECT_TRUE(cells[i - 1].y < cells[i].y ||
                  (cells[i - 1].y == cells[i].y && cells[i - 1].x < cells[i].x))
          << "row by row, left to right";
    }
  }
  // Radius 3: offsets (3, 2) lie at distance 3.6, floored 3, inside; the corners at 4.2 outside.
  const std::vector<Vec2i> disc = visit(CircularPosIterator(&map, Vec2i(10, 10), 3));
  const auto has = [&](Vec2i p) { return std::find(disc.begin(), disc.end(), p) != disc.end(); };
  EXPECT_TRUE(has(Vec2i(13, 12)));
  EXPECT_FALSE(has(Vec2i(13, 13)));
  EXPECT_FALSE(has(Vec2i(7, 7)));
}

TEST_F(PosIterators, DiscCellsMustAlsoLieOnTheSurfaceGrid) {
  Map uneven;
  MapBuilder(uneven).grids(16, 16, 4, 4);  // cells 8 and beyond have no surface cell
  const std::vector<Vec2i> cells = visit(CircularPosIterator(&uneven, Vec2i(8, 4), 1));
  EXPECT_EQ(cells, (std::vector<Vec2i>{{7, 3}, {7, 4}, {7, 5}}));
}

// The disc's cells on the map, found by walking its whole square.
std::vector<Vec2i> discByItsSquare(const Map &map, Vec2i center, int radius) {
  std::vector<Vec2i> cells;
  for (int y = center.y - radius; y <= center.y + radius; ++y) {
    for (int x = center.x - radius; x <= center.x + radius; ++x) {
      const int dx = center.x - x, dy = center.y - y;
      const float distance = std::floor(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
      if (distance < static_cast<float>(radius + 1) && map.isInside(x, y)) cells.emplace_back(x, y);
    }
  }
  return cells;
}

TEST_F(PosIterators, ADiscReachingPastTheMapWalksOnlyTheMapsPartWithTheSameCells) {
  const struct {
    Vec2i center;
    int radius;
  } cases[] = {{{0, 0}, 9},    {{63, 2}, 20},   {{30, 63}, 40}, {{-5, 10}, 7},
               {{70, 70}, 12}, {{32, 32}, 100}, {{-50, 10}, 7}, {{10, 200}, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.center.toString() + " radius " + std::to_string(c.radius));
    EXPECT_EQ(visit(CircularPosIterator(&map, c.center, c.radius)),
              discByItsSquare(map, c.center, c.radius));
  }
  // A sight from a hostile file: the whole map, at the cost of the map.
  EXPECT_EQ(visit(CircularPosIterator(&map, Vec2i(32, 32), 2147483647)).size(), 64u * 64u);
  EXPECT_TRUE(visit(CircularPosIterator(&map, Vec2i(32, 32), -2147483647 - 1)).empty());
}

// The diamond (4, 0), (0, 4), (8, 4), (4, 8) on a lattice of step 2. Inside strictly means
// x + y > 4, y - x < 4, x + y < 12 and x - y < 4 (the four border edges), with 0 <= x, y < 8.
TEST_F(PosIterators, AQuadYieldsTheLatticePointsStrictlyInsideItsBorderRowByRow) {
  const Vec2i p0(4, 0), p1(0, 4), p2(8, 4), p3(4, 8);
  EXPECT_EQ(visit(QuadPosIterator(&map, p0, p1, p2, p3, 2)),
            (std::vector<Vec2i>{{4, 2}, {2, 4}, {4, 4}, {6, 4}, {4, 6}}));

  QuadPosIterator it(&map, p0, p1, p2, p3, 2);
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.next());
  ASSERT_EQ(it.getPos(), Vec2i(2, 4));
  it.skipX();
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getPos(), Vec2i(6, 4)) << "skipX passes over (4, 4)";
}

// The border tests wrap like 32-bit integers on every peer: on a square of side 100000 with step
// 10000, the products of most inner points overflow and turn positive, so only the points whose
// four wrapped products stay negative are inside (exact products would let all 81 in).
TEST_F(PosIterators, AQuadTestsItsBorderIn32BitArithmetic) {
  const int side = 100000;
  const std::vector<Vec2i> cells = visit(
      QuadPosIterator(&map, Vec2i(0, 0), Vec2i(0, side), Vec2i(side, 0), Vec2i(side, side), 10000));
  EXPECT_EQ(cells, (std::vector<Vec2i>{{10000, 10000},
                                       {50000, 10000},
                                       {90000, 10000},
                                       {10000, 50000},
                                       {50000, 50000},
                                       {90000, 50000},
                                       {10000, 90000},
                                       {50000, 90000},
                                       {90000, 90000}}));
}

TEST_F(PosIterators, AQuadIsNotClippedToTheMap) {
  // A rectangle left of and above the map, step 1: its inner points lie at negative positions.
  const std::vector<Vec2i> cells =
      visit(QuadPosIterator(&map, Vec2i(-3, -3), Vec2i(-3, 0), Vec2i(0, -3), Vec2i(0, 0), 1));
  EXPECT_EQ(cells, (std::vector<Vec2i>{{-2, -2}, {-1, -2}, {-2, -1}, {-1, -1}}));
}

}  // namespace
