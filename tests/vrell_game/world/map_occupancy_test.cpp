// The map's free tests (exact and by a team's knowledge), the footprint and adjacency tests, the
// worker's approach cell, the builder of a selection and the two step tests with their lookup
// caches, on a 16 x 16 cell map whose units are bare units of the builder's types.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "world/map.h"

using namespace Vrell::Game;
using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;

namespace {

// The team of the units that ask, and the team of the units in their way.
constexpr int ownTeam = 0;
constexpr int enemyTeam = 1;

// Fixture for the tests below. Types point into the faction member and the map holds raw unit
// pointers, so a test's units are plain locals that must keep their address while the map is asked
// about them.
class MapOccupancyTest : public testing::Test {
 protected:
  void SetUp() override {
    // A map announces its end on the loading screen, which reads the settings.
    KorvaneTest::registeredGameSettings();
    freshMap();
    TechTypeBuilder::nameFaction(faction, "f", {"walker", "wagon", "hall"});
    // Index 0 is the one type of size 1. Indexes 1 and 2 both have size 2, so a test can pass a
    // type that differs from a unit's own while the footprint stays the same.
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 0), {.size = 1});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 1), {.size = 2});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 2), {.size = 2});
  }

  // Cells below -0.5 are deep water.
  void freshMap() {
    // A new map drops units, objects, heights and seen flags together. Nothing done to the old one
    // carries over, so units have to be written into cells again.
    map = std::make_unique<Map>();
    KorvaneTest::MapBuilder(*map).surface(8, 8).water(1.0f, 1.0f);
  }
  const UnitType *type(int i) { return &TechTypeBuilder::unitType(faction, i); }
  // A bare unit of the type; it stands nowhere until the test writes it into cells.
  void place(Unit &unit, int id, int typeIndex, Vec2i pos, int team = ownTeam) {
    TechTypeBuilder::place(
        unit, {.id = id, .type = type(typeIndex), .factionIndex = team, .team = team, .pos = pos});
  }
  // Writes the unit into the size x size square that starts at its position, so place() must run
  // first. A wagon at (6, 6) fills (6, 6), (6, 7), (7, 6) and (7, 7). Cells written earlier are
  // not cleared. The field comes from the argument, not from the unit's type.
  void occupy(const Unit &unit, int field = fLand) {
    const int size = unit.getType()->getSize();
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        map->setCellUnit(unit.getPos() + Vec2i(i, j), field, const_cast<Unit *>(&unit));
      }
    }
  }
  // An object without a type: a rock or a tree, on which no unit stands.
  void putRock(Vec2i cell) {
    // A surface cell spans 2 x 2 cells, so a rock put at (6, 6) also covers (7, 6), (6, 7) and (7,
    // 7).
    map->getSurfaceCell(Map::toSurfaceCoords(cell))
        ->setObject(new Object(nullptr, Vec3f(0, 0, 0), Map::toSurfaceCoords(cell)));
  }
  // The flags belong to the surface cell, so they cover its four cells: seen((5, 6)) also marks
  // (4, 6), (4, 7) and (5, 7), but not (5, 5). They are set for ownTeam alone.
  void seen(Vec2i cell, bool explored, bool visible) {
    SurfaceCell *sc = map->getSurfaceCell(Map::toSurfaceCoords(cell));
    sc->setExplored(ownTeam, explored);
    sc->setVisible(ownTeam, visible);
  }

  std::unique_ptr<Map> map;
  FactionType faction;
};

TEST_F(MapOccupancyTest, FreeCellsExactlyAndAsATeamKnowsThem) {
  Unit enemy;
  Unit flyer;
  const Vec2i cell(4, 4);
  // The table's "team" column: -1 asks the true state.
  struct Case {
    const char *what;
    std::function<void()> setUp;
    int field;
    int team;
    bool free;
  } cases[] = {
      {"deep water under a tree, air",
       [&] {
         putRock(cell);
         map->getCell(cell)->setHeight(-2.0f);
       },
       fAir, -1, true},
      {"deep water under a tree, land",
       [&] {
         putRock(cell);
         map->getCell(cell)->setHeight(-2.0f);
       },
       fLand, -1, false},
      {"deep water alone, land", [&] { map->getCell(cell)->setHeight(-2.0f); }, fLand, -1, false},
      {"an air unit, air",
       [&] {
         // The flyer has the walker's type. What makes it an air unit here is that it is written
         // into the cell's fAir slot.
         place(flyer, 2, 0, cell);
         occupy(flyer, fAir);
       },
       fAir, -1, false},
      {"an air unit, land",
       [&] {
         // The two fields are separate slots of a cell, so the same flyer leaves the ground below
         // it free.
         place(flyer, 2, 0, cell);
         occupy(flyer, fAir);
       },
       fLand, -1, true},
      {"never explored, rock and enemy",
       [&] {
         // A team that never explored the cell gets "free" whatever stands there, so neither the
         // rock nor the enemy may show in the answer.
         putRock(cell);
         place(enemy, 1, 0, cell, enemyTeam);
         occupy(enemy);
       },
       fLand, ownTeam, true},
      {"explored, rock, land",
       [&] {
         putRock(cell);
         seen(cell, true, false);
       },
       fLand, ownTeam, false},
      {"explored, rock, air",
       [&] {
         putRock(cell);
         seen(cell, true, false);
       },
       fAir, ownTeam, true},
      {"explored, deep water, land",
       [&] {
         map->getCell(cell)->setHeight(-2.0f);
         seen(cell, true, false);
       },
       fLand, ownTeam, false},
      {"explored, only the enemy",
       [&] {
         // Explored but not visible: terrain and objects are known, while an enemy unit is not
         // reported, so the cell counts as free. The next case differs just in the visible flag
         // and is blocked.
         place(enemy, 1, 0, cell, enemyTeam);
         occupy(enemy);
         seen(cell, true, false);
       },
       fLand, ownTeam, true},
      {"visible, only the enemy",
       [&] {
         place(enemy, 1, 0, cell, enemyTeam);
         occupy(enemy);
         seen(cell, true, true);
       },
       fLand, ownTeam, false},
  };
  for (const Case &c : cases) {
    // The cases share one cell and two units, so a rock, height or flag left by the case before
    // would change the answer.
    freshMap();
    c.setUp();
    const bool free =
        c.team < 0 ? map->isFreeCell(cell, c.field) : map->isFreeCellForTeam(cell, c.field, c.team);
    EXPECT_EQ(free, c.free) << c.what;
  }

  freshMap();
  // Valid coordinates run from 0 to 15, so 16 is the first one past the edge. The team's test
  // refuses these cells too, although it calls unexplored cells inside the map free.
  for (const Vec2i outside : {Vec2i(-1, 0), Vec2i(16, 3), Vec2i(3, 16)}) {
    EXPECT_FALSE(map->isFreeCell(outside, fLand)) << outside.toString();
    EXPECT_FALSE(map->isFreeCellForTeam(outside, fAir, ownTeam)) << outside.toString();
  }
  // With size 0 there is no cell to look at, so even a position off the map gives true.
  EXPECT_TRUE(map->isFreeCells(Vec2i(-5, -5), 0, fLand)) << "an empty square is free";
  place(enemy, 1, 1, Vec2i(6, 6));
  occupy(enemy);
  // The enemy covers 6 to 7 on both axes and the square covers 5 to 6, so they share the single
  // cell (6, 6). That one cell is enough to refuse.
  EXPECT_FALSE(map->isFreeCells(Vec2i(5, 5), 2, fLand));
  EXPECT_TRUE(map->isFreeCellsOrHasUnit(Vec2i(6, 6), 2, fLand, &enemy, type(2)));
  // A mixed square: three cells are empty and (6, 6) holds the named unit. Both kinds pass.
  EXPECT_TRUE(map->isFreeCellsOrHasUnit(Vec2i(5, 5), 2, fLand, &enemy, type(2)));
  EXPECT_FALSE(map->isFreeCellsOrHasUnit(Vec2i(5, 5), 2, fLand, &flyer, type(2)))
      << "another unit's cell";
  EXPECT_FALSE(map->isFreeCellsOrHasUnit(Vec2i(15, 15), 2, fLand, &enemy, type(2)))
      << "a square past the edge";
  // The same square that the exact test refused above. No cell of this map is explored, so the
  // team does not learn of the enemy.
  EXPECT_TRUE(map->isFreeCellsForTeam(Vec2i(5, 5), 2, fLand, ownTeam)) << "never seen";
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { map->isFreeCellsOrHasUnit(Vec2i(0, 0), 1, fLand, nullptr, type(2)); }),
            "unit == NULL");
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { map->isFreeCellsOrHasUnit(Vec2i(0, 0), 1, fLand, &enemy, nullptr); }),
            "munit == NULL");
  EXPECT_TRUE(map->isFreeCellsOrHasUnit(Vec2i(0, 0), 1, fLand, nullptr, nullptr, true))
      << "told to ignore them";
}

TEST_F(MapOccupancyTest, StepTestsFollowTheCornerRuleAndTheWholeFootprint) {
  Unit blocker;
  // The blocker must be visible as well as present, since canMove answers by what the unit's team
  // knows.
  place(blocker, 9, 0, Vec2i(5, 6), enemyTeam);
  occupy(blocker);
  seen(Vec2i(5, 6), true, true);
  Unit walker;
  place(walker, 1, 0, Vec2i(5, 5));
  occupy(walker);
  Unit wagon;
  place(wagon, 2, 1, Vec2i(5, 5));

  // A diagonal step of a size 1 unit passes two corner cells, here (5, 6) and (6, 5). One blocked
  // corner refuses it, and the next check shows that the target itself is free.
  EXPECT_FALSE(map->canMove(&walker, Vec2i(5, 5), Vec2i(6, 6))) << "the corner (5, 6) is blocked";
  EXPECT_TRUE(map->isFreeCellForTeam(Vec2i(6, 6), fLand, ownTeam));
  EXPECT_TRUE(map->canMove(&walker, Vec2i(5, 5), Vec2i(6, 5))) << "a straight step";
  // The wagon would cover 6 to 7 on both axes, which is free. The blocker at (5, 6) lies outside
  // that square and is not consulted as a corner.
  EXPECT_TRUE(map->canMove(&wagon, Vec2i(5, 5), Vec2i(6, 6))) << "no corner rule above size 1";
  EXPECT_FALSE(map->canMove(&walker, Vec2i(5, 5), Vec2i(16, 6)));

  // A size-2 unit: its own cells pass, every other cell must pass, empty ones included.
  freshMap();
  place(wagon, 2, 1, Vec2i(4, 4));
  occupy(wagon);
  putRock(Vec2i(6, 6));
  seen(Vec2i(6, 6), true, false);
  // The target square holds (4, 5) and (5, 5), which the wagon occupies already, and the empty
  // cells (4, 6) and (5, 6).
  EXPECT_TRUE(map->canMove(&wagon, Vec2i(4, 4), Vec2i(4, 5))) << "onto its own cells";
  EXPECT_TRUE(map->canMoveExact(&wagon, Vec2i(4, 4), Vec2i(4, 5)));
  // The target covers 5 to 6 on both axes: (5, 5) is the wagon's own, (5, 6) and (6, 5) are empty,
  // and (6, 6) has the rock. The rock was marked explored so that canMove knows of it too.
  EXPECT_FALSE(map->canMove(&wagon, Vec2i(4, 4), Vec2i(5, 5))) << "an empty cell with a rock";
  EXPECT_FALSE(map->canMoveExact(&wagon, Vec2i(4, 4), Vec2i(5, 5)));
  EXPECT_FALSE(map->canMoveExact(&wagon, Vec2i(4, 4), Vec2i(15, 4))) << "past the edge";
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { map->canMove(nullptr, Vec2i(4, 4), Vec2i(4, 5)); }),
            "unit == NULL");

  // A harvester never steps onto a cell it marked as a bad harvest position.
  HarvestCommandType harvest;
  wagon.addCommandToQueue(new Command(&harvest, Vec2i(0, 0)));
  wagon.addBadHarvestPos(Vec2i(4, 6));
  // The target square, 4 to 5 by 6 to 7, is clear of the rock, so the refusal comes from the bad
  // harvest mark at (4, 6).
  EXPECT_FALSE(map->canMove(&wagon, Vec2i(4, 5), Vec2i(4, 6)));
  EXPECT_FALSE(map->canMoveExact(&wagon, Vec2i(4, 5), Vec2i(4, 6)));
  EXPECT_TRUE(map->canMove(&wagon, Vec2i(4, 4), Vec2i(3, 4)));
}

TEST_F(MapOccupancyTest, LookupCachesKeepTheirKeysAndAnswerWithoutTheMap) {
  Unit walker;
  place(walker, 1, 0, Vec2i(2, 2));
  occupy(walker);
  Unit rock;
  place(rock, 3, 0, Vec2i(3, 3), enemyTeam);
  occupy(rock);
  seen(Vec2i(3, 3), true, true);

  CanMoveCache cache;
  EXPECT_FALSE(map->canMove(&walker, Vec2i(2, 2), Vec2i(3, 3), &cache));
  ASSERT_EQ(cache.size(), 1u);
  // The keys are from, to, team, size and field, in that order. at() throws on an absent key, so
  // this also proves that the entry was stored under exactly these.
  EXPECT_FALSE(cache.at(Vec2i(2, 2)).at(Vec2i(3, 3)).at(ownTeam).at(1).at(fLand));
  // A full key answers without looking: the cell is blocked, the cache says otherwise.
  cache[Vec2i(2, 2)][Vec2i(3, 3)][ownTeam][1][fLand] = true;
  EXPECT_TRUE(map->canMove(&walker, Vec2i(2, 2), Vec2i(3, 3), &cache));
  cache[Vec2i(2, 2)][Vec2i(3, 3)][enemyTeam][1][fLand] = false;
  EXPECT_TRUE(map->canMove(&walker, Vec2i(2, 2), Vec2i(3, 3), &cache)) << "another team's entry";

  // Outside the grids: neither read nor stored.
  CanMoveCache outside;
  outside[Vec2i(2, 2)][Vec2i(-1, 2)][ownTeam][1][fLand] = true;
  // The planted "true" lies under a target off the map. The answer stays false, which shows that
  // the entry was not read, and the size below shows that none was added.
  EXPECT_FALSE(map->canMove(&walker, Vec2i(2, 2), Vec2i(-1, 2), &outside));
  EXPECT_EQ(outside.at(Vec2i(2, 2)).size(), 1u);
  CanMoveCache empty;
  EXPECT_FALSE(map->canMove(&walker, Vec2i(2, 2), Vec2i(2, 16), &empty));
  EXPECT_TRUE(empty.empty());

  CanMoveExactCache exact;
  EXPECT_FALSE(map->canMoveExact(&walker, Vec2i(2, 2), Vec2i(2, 16), &exact));
  // The exact cache has no team key, because it holds the true state. Unlike the cache of canMove
  // it also keeps results for targets off the map.
  EXPECT_FALSE(exact.at(Vec2i(2, 2)).at(Vec2i(2, 16)).at(1).at(fLand)) << "stored all the same";
  EXPECT_TRUE(map->canMoveExact(&walker, Vec2i(2, 2), Vec2i(2, 3), &exact));
  exact[Vec2i(9, 9)][Vec2i(3, 3)][1][fLand] = true;
  // (9, 9) to (3, 3) is no single step and an enemy stands on (3, 3), so "true" can come from the
  // planted entry alone.
  EXPECT_TRUE(map->canMoveExact(&walker, Vec2i(9, 9), Vec2i(3, 3), &exact));
  EXPECT_FALSE(map->canMoveExact(&walker, Vec2i(8, 9), Vec2i(3, 3), &exact))
      << "from is part of the key";
}

TEST_F(MapOccupancyTest, FootprintsAdjacencyAndTheApproachCell) {
  const UnitType *single = type(0);
  struct Case {
    Vec2i cell;
    bool inFootprint, nextTo;
  } cases[] = {
      {Vec2i(10, 10), true, false}, {Vec2i(12, 12), false, true}, {Vec2i(13, 10), false, false},
      {Vec2i(8, 9), false, true},   {Vec2i(11, 10), false, true}, {Vec2i(10, 7), false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(map->isInFootprint(single, Vec2i(10, 10), c.cell), c.inFootprint)
        << c.cell.toString();
    // For this type the band reaches two cells out: (12, 12) and (8, 9) count, while (13, 10) and
    // (10, 7), three away, do not. The footprint's own cell is not next to itself.
    EXPECT_EQ(map->isNextToFootprint(single, Vec2i(10, 10), c.cell), c.nextTo) << c.cell.toString();
  }
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [&] { map->isInFootprint(nullptr, Vec2i(10, 10), Vec2i(10, 10)); }),
            "ut == NULL");

  Unit hall;
  place(hall, 1, 2, Vec2i(4, 4));
  occupy(hall);
  Unit neighbour;
  place(neighbour, 2, 0, Vec2i(6, 6));
  occupy(neighbour);
  Unit farAway;
  place(farAway, 3, 0, Vec2i(7, 4));
  occupy(farAway);
  // The hall covers 4 to 5 on both axes, so (6, 6) touches its corner. The unit at (7, 4) is left
  // out because column 6 lies between.
  EXPECT_TRUE(map->isNextTo(&hall, &neighbour)) << "diagonally past the corner";
  EXPECT_FALSE(map->isNextTo(&hall, &farAway));
  EXPECT_TRUE(map->isNextTo(Vec2i(7, 7), &neighbour));
  EXPECT_FALSE(map->isNextTo(Vec2i(8, 8), &neighbour));
  // Writes farAway into the slot for empty footprint cells, though it stands at (7, 4). The
  // neighbour test therefore has to read that slot as well as the occupant.
  map->getCell(8, 9)->setUnitWithEmptyCellMap(fLand, &farAway);
  EXPECT_TRUE(map->isNextTo(Vec2i(9, 9), &farAway)) << "an empty footprint counts";
  EXPECT_TRUE(map->isNextTo(Vec2i(3, 3), Vec2i(2, 4)));
  EXPECT_FALSE(map->isNextTo(Vec2i(3, 3), Vec2i(3, 5)));
  // Left of row 4 is not the last cell of row 3.
  EXPECT_FALSE(map->isNextTo(Vec2i(15, 3), Vec2i(-1, 4)));
}

TEST_F(MapOccupancyTest, WorkersApproachTheNearestRingCellAndTheClosestUnitBuilds) {
  Unit worker;
  place(worker, 1, 0, Vec2i(0, 0));
  occupy(worker);
  const UnitType *site = type(2);
  // The ring around the 2 x 2 site runs from 3 to 6 on both axes. Its corner (3, 3) is the nearest
  // to a worker at (0, 0).
  EXPECT_EQ(map->findBuildApproachPos(&worker, Vec2i(4, 4), site), Vec2i(3, 3));

  // Every ring cell taken: the site itself.
  std::vector<std::unique_ptr<Unit>> crowd;
  for (int x = 3; x <= 6; ++x) {
    for (int y = 3; y <= 6; ++y) {
      if (x >= 4 && x <= 5 && y >= 4 && y <= 5) continue;
      // The units are held by pointer so that their addresses survive the vector's growth; the map
      // keeps those addresses. The loops fill the 4 x 4 square less the 2 x 2 site, which makes 12
      // units.
      crowd.push_back(std::make_unique<Unit>());
      place(*crowd.back(), 10 + static_cast<int>(crowd.size()), 0, Vec2i(x, y));
      occupy(*crowd.back());
    }
  }
  EXPECT_EQ(map->findBuildApproachPos(&worker, Vec2i(4, 4), site), Vec2i(4, 4));
  // A ring cell that holds the worker itself serves.
  map->setCellUnit(Vec2i(6, 6), fLand, &worker);
  // (6, 6) is the ring cell farthest from the worker's position, yet it wins because the other
  // eleven are taken by other units.
  EXPECT_EQ(map->findBuildApproachPos(&worker, Vec2i(4, 4), site), Vec2i(6, 6));

  Unit nearOne;
  Unit farOne;
  Unit twin;
  place(farOne, 20, 0, Vec2i(14, 14));
  place(nearOne, 21, 0, Vec2i(9, 8));
  place(twin, 22, 0, Vec2i(9, 8));
  KorvaneTest::FakeSelection selection;
  EXPECT_EQ(map->chooseBuilder(&selection, Vec2i(10, 10), site), nullptr);
  // The far unit goes in first, so a choice by selection order alone would fail. nearOne and twin
  // share a position, which makes their distances equal and leaves their order to decide.
  selection.add(&farOne);
  selection.add(&nearOne);
  selection.add(&twin);
  EXPECT_EQ(map->chooseBuilder(&selection, Vec2i(10, 10), site), &nearOne)
      << "the closest unit, the earlier one of a tie";
}

}  // namespace
