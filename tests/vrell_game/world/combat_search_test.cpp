// The target searches of the unit updater: the range cells and their cache, the choice of a
// target, the attack warnings, and the searches of the computer players and the attack boosts.

#include <gtest/gtest.h>

#include <latch>
#include <random>
#include <thread>

#include "global/core_data.h"
#include "util/format.h"
#include "vrell_game/world/combat_support.h"

using namespace CombatTest;
using KorvaneTest::TechTypeBuilder;

namespace {

class CombatSearchTest : public CombatFixture {};

// The cells of the square around a unit, x outer, whose exact distance from the unit's float
// centre is below range + 2: what a floor of the root at most range + 1 keeps.
std::vector<Vec2i> expectedRangeCells(const Map &map, Vec2i pos, int size, int range) {
  const double centreX = pos.x - 0.5 + size * 0.5;
  const double centreY = pos.y - 0.5 + size * 0.5;
  std::vector<Vec2i> cells;
  for (int x = pos.x - range; x < pos.x + size + range; ++x) {
    for (int y = pos.y - range; y < pos.y + size + range; ++y) {
      if (!map.isInside(x, y)) continue;
      const double squares = (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
      if (squares < (range + 2.0) * (range + 2.0)) cells.emplace_back(x, y);
    }
  }
  return cells;
}

std::vector<Vec2i> positionsOf(const Map &map, const std::vector<Cell *> &cells) {
  std::vector<Vec2i> positions;
  for (const Cell *cell : cells) {
    const auto index = static_cast<int>(cell - map.getCell(0, 0));
    positions.emplace_back(index % map.getW(), index / map.getW());
  }
  return positions;
}

bool contains(const std::vector<Vec2i> &cells, Vec2i cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

TEST_F(CombatSearchTest, RangeCellsKeepTheFlooredDistanceFromTheFloatCentreUpToTheRangeAndOne) {
  const Map &map = *combatWorld().getMap();
  const struct {
    const char *type;
    Vec2i pos;
    int range;
  } cases[] = {
      {"halberdier", {8, 8}, 0},    {"halberdier", {14, 8}, 4}, {"halberdier", {40, 40}, 13},
      {"halberdier", {30, 30}, 20}, {"depot", {10, 40}, 3},     {"moot_hall", {40, 10}, 5},
      {"halberdier", {1, 1}, 3},  // clipped at the map's corner
  };
  for (const auto &c : cases) {
    const Unit *unit = spawn(0, c.type, c.pos);
    const std::vector<Vec2i> cells = positionsOf(map, updater->rangeCellsOf(unit, c.range));
    EXPECT_EQ(cells, expectedRangeCells(map, c.pos, unit->getType()->getSize(), c.range))
        << c.type << " range " << c.range;
  }
  // Clipped at the far corner, by a unit of two cells whose square passes both far edges.
  const Vec2i farCorner(map.getW() - 2, map.getH() - 2);
  const Unit *depot = spawn(0, "depot", farCorner);
  EXPECT_EQ(positionsOf(map, updater->rangeCellsOf(depot, 4)),
            expectedRangeCells(map, farCorner, depot->getType()->getSize(), 4));
  const Unit *unit = spawn(0, "halberdier", Vec2i(20, 20));
  // Exactly range + 1 away (5 for range 4) is in; 21.93 for range 20 is in as well; exactly
  // range + 2 (15 for range 13) is out.
  EXPECT_TRUE(contains(positionsOf(map, updater->rangeCellsOf(unit, 4)), Vec2i(24, 23)));
  EXPECT_TRUE(contains(positionsOf(map, updater->rangeCellsOf(unit, 20)), Vec2i(40, 29)));
  EXPECT_FALSE(contains(positionsOf(map, updater->rangeCellsOf(unit, 13)), Vec2i(29, 32)));
  EXPECT_TRUE(contains(positionsOf(map, updater->rangeCellsOf(unit, 13)), Vec2i(29, 31)));
}

TEST_F(CombatSearchTest, TheCacheKeepsGeometryOnlyAndReportsWhatItHolds) {
  const Map &map = *combatWorld().getMap();
  EXPECT_EQ(updater->getRangeCellsCacheReport(), "pos [0] size [0] range [0][0] total KB: 0");
  Unit *searcher = spawn(0, "halberdier", Vec2i(30, 30));
  Unit *found = KorvaneTest::unitHandle(0);
  EXPECT_FALSE(updater->findTargetInRange(searcher, 20, &found, nullptr, true));
  EXPECT_EQ(found, KorvaneTest::unitHandle(0)) << "untouched when nothing is found";
  const std::size_t cells = expectedRangeCells(map, Vec2i(30, 30), 1, 20).size();
  const std::string oneEntry = Shared::Util::formatText(
      "pos [1] size [1] range [1][%zu] total KB: %zu", cells, cells * 4 / 1000);
  EXPECT_EQ(updater->getRangeCellsCacheReport(), oneEntry);

  // A unit arriving in a cached cell is found: the cells are looked at anew on every hit.
  Unit *enemy = spawn(1, "axeguard", Vec2i(45, 30));
  EXPECT_TRUE(updater->findTargetInRange(searcher, 20, &found, nullptr, true));
  EXPECT_EQ(found, enemy);
  EXPECT_EQ(updater->getRangeCellsCacheReport(), oneEntry);

  // Another size at the same cell and another range are entries of their own.
  spawn(1, "ore_cellar", Vec2i(10, 10));
  Unit *depot = spawn(0, "depot", Vec2i(50, 50));
  updater->findTargetInRange(depot, 2, &found, nullptr, true);
  updater->findTargetInRange(searcher, 3, &found, nullptr, true);
  const std::string report = updater->getRangeCellsCacheReport();
  EXPECT_EQ(report.substr(0, report.find("][")), "pos [2] size [2] range [3");
}

// The report counts the cells of a disc that lie on the map, also where the map's edges cut it,
// as many as the list the disc's search stands for.
TEST_F(CombatSearchTest, TheReportCountsTheRangeCellsOnTheMapWhereTheEdgesCutTheDisc) {
  const Map &map = *combatWorld().getMap();
  const int w = map.getW();
  const int h = map.getH();
  const struct {
    Vec2i pos;
    const char *type;
    int range;
  } cases[] = {
      {{0, 0}, "halberdier", 5},         {{w - 1, h - 1}, "halberdier", 7},
      {{0, h / 2}, "halberdier", 3},     {{w / 2, h - 2}, "halberdier", 12},
      {{w - 2, 1}, "depot", 4},          {{2, h - 3}, "depot", 9},
      {{w / 2, h / 2}, "halberdier", 0},
  };
  for (const auto &c : cases) {
    OpenUnitUpdater fresh;
    fresh.init(match.get());
    Unit *searcher = spawn(0, c.type, c.pos);
    Unit *found = nullptr;
    fresh.findTargetInRange(searcher, c.range, &found, nullptr, true);
    const std::size_t cells =
        expectedRangeCells(map, c.pos, searcher->getType()->getSize(), c.range).size();
    EXPECT_EQ(fresh.getRangeCellsCacheReport(),
              Shared::Util::formatText("pos [1] size [1] range [1][%zu] total KB: %zu", cells,
                                       cells * 4 / 1000))
        << c.type << " at " << c.pos.toString() << " range " << c.range;
  }
}

// A unit keeps the lists of its last searches: after a move, with a third range or through
// another updater it is answered from the cells of that search.
TEST_F(CombatSearchTest, ASearchAfterAMoveOrWithAnotherRangeLooksAtItsOwnCells) {
  Map &map = *combatWorld().getMap();
  Unit *searcher = spawn(0, "halberdier", Vec2i(30, 30));
  Unit *east = spawn(1, "axeguard", Vec2i(33, 30));
  Unit *south = spawn(1, "axeguard", Vec2i(30, 50));
  const struct {
    Vec2i pos;
    int range;
    const Unit *expected;
  } steps[] = {
      {{30, 30}, 4, east},  {{30, 30}, 20, east},  {{30, 30}, 1, nullptr}, {{30, 30}, 4, east},
      {{30, 47}, 4, south}, {{30, 47}, 20, south}, {{30, 47}, 1, nullptr}, {{30, 30}, 4, east},
  };
  for (const auto &step : steps) {
    if (searcher->getPos() != step.pos) {
      map.clearUnitCells(searcher, searcher->getPos());
      searcher->setPos(step.pos);
      map.putUnitCells(searcher, step.pos);
    }
    Unit *found = nullptr;
    updater->findTargetInRange(searcher, step.range, &found, nullptr, true);
    EXPECT_EQ(found, step.expected) << "at " << step.pos.toString() << " range " << step.range;
  }

  OpenUnitUpdater other;
  other.init(match.get());
  Unit *found = nullptr;
  EXPECT_TRUE(other.findTargetInRange(searcher, 4, &found, nullptr, true));
  EXPECT_EQ(found, east);
  const std::string report = other.getRangeCellsCacheReport();
  EXPECT_EQ(report.substr(0, report.find("][")), "pos [1] size [1] range [1") << report;

  // An emptied cache is not read through the lists the unit kept of it (freed with it).
  other.clearRangeCellsCache();
  EXPECT_EQ(other.getRangeCellsCacheReport(), "pos [0] size [0] range [0][0] total KB: 0");
  found = nullptr;
  EXPECT_TRUE(other.findTargetInRange(searcher, 4, &found, nullptr, true));
  EXPECT_EQ(found, east);
  const std::string refilled = other.getRangeCellsCacheReport();
  EXPECT_EQ(refilled.substr(0, refilled.find("][")), "pos [1] size [1] range [1") << refilled;
}

// The searches read the map's packed record of held fields in place of the cells: it follows
// every step, departure and flight, and a search finds each enemy where it now stands.
TEST_F(CombatSearchTest, SearchesFollowEveryStepOfLandAndAirUnits) {
  Map &map = *combatWorld().getMap();
  Unit *searcher = spawn(0, "halberdier", Vec2i(30, 30));
  Unit *walker = spawn(1, "axeguard", Vec2i(33, 30));
  Unit *flier = spawn(1, "cinder_wasp", Vec2i(30, 40));
  auto moveTo = [&](Unit *unit, Vec2i pos) {
    map.clearUnitCells(unit, unit->getPos());
    unit->setPos(pos);
    map.putUnitCells(unit, pos);
  };
  const struct {
    Unit *mover;
    Vec2i to;
    const Unit *expected;
  } steps[] = {
      {nullptr, {}, walker},      {walker, {30, 45}, nullptr}, {flier, {31, 32}, flier},
      {flier, {31, 50}, nullptr}, {walker, {29, 31}, walker},  {walker, {60, 60}, nullptr},
  };
  for (const auto &step : steps) {
    if (step.mover != nullptr) moveTo(step.mover, step.to);
    for (int x = 0; x < map.getW(); ++x) {
      for (int y = 0; y < map.getH(); ++y) {
        const Cell *cell = map.getCell(x, y);
        for (int field = fLand; field <= fAir; ++field) {
          ASSERT_EQ(map.cellFieldHeld(cell, field), cell->getUnit(field) != nullptr)
              << "cell " << x << "," << y << " field " << field;
        }
      }
    }
    Unit *found = nullptr;
    updater->findTargetInRange(searcher, 5, &found, nullptr, true);
    EXPECT_EQ(found, step.expected) << "after a step to " << step.to.toString();
  }
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { map.setCellUnit(Vec2i(1, 1), 2, walker); }),
            "Invalid field value2");
  EXPECT_FALSE(map.cellFieldHeld(map.getCell(1, 1), fLand));
}

// A search reads the map's bits of held cells column by column in place of the range cells'
// list: it must find the list's enemies in the list's order, near every edge, for units of one
// and of two cells, in the fields the skill hits.
TEST_F(CombatSearchTest, ASearchFindsTheEnemiesOfItsRangeCellsInTheirOrder) {
  Map &map = *combatWorld().getMap();
  // The searchers stand off the map, so that the units around them may take any cell.
  const Vec2i places[] = {{0, 0}, {1, 62}, {62, 1}, {62, 62}, {31, 0}, {0, 33}, {33, 33}};
  std::vector<Unit *> searchers;
  for (const Vec2i place : places) {
    for (const char *type : {"halberdier", "depot"}) {
      Unit *unit = spawn(0, type, place);
      map.clearUnitCells(unit, place);
      searchers.push_back(unit);
    }
  }
  std::mt19937 random(7);
  const char *enemyTypes[] = {"axeguard", "cinder_wasp"};
  for (int x = 0; x < map.getW(); x += 2) {
    for (int y = 0; y < map.getH(); y += 2) {
      if (random() % 3 != 0) continue;
      const bool ally = random() % 3 == 0;
      spawn(ally ? 0 : 1, ally ? "halberdier" : enemyTypes[random() % 2], Vec2i(x, y));
      // Some cells hold a flier above a walker too.
      if (random() % 4 == 0 && map.getCell(x, y)->getUnit(fAir) == nullptr) {
        spawn(1, "cinder_wasp", Vec2i(x, y));
      }
    }
  }
  const AttackSkillType *landOnly = attackSkill(searchers.front());
  ASSERT_FALSE(landOnly->getAttackField(fAir));
  for (Unit *searcher : searchers) {
    for (const AttackSkillType *ast : {landOnly, static_cast<const AttackSkillType *>(nullptr)}) {
      for (int range : {0, 1, 4, 9, 13, 30, 70}) {
        std::vector<Unit *> expected;
        for (const Cell *cell : updater->rangeCellsOf(searcher, range)) {
          for (int field = fLand; field <= fAir; ++field) {
            Unit *unit = cell->getUnit(field);
            if ((ast == nullptr || ast->getAttackField(static_cast<Field>(field))) &&
                unit != nullptr && unit->isAlive() && !searcher->isAlly(unit)) {
              expected.push_back(unit);
            }
          }
        }
        // Twice: from the shared cache's new entry, then from the list the unit kept.
        for (int pass = 0; pass < 2; ++pass) {
          std::vector<Unit *> found;
          updater->collectEnemiesFromCachedCells(searcher, searcher->getPos(), range, ast, nullptr,
                                                 found);
          EXPECT_EQ(found, expected)
              << searcher->getType()->getName(false) << " at " << searcher->getPos().toString()
              << " range " << range << (ast == nullptr ? " both fields" : " land");
        }
      }
    }
  }
}

// Eight faction workers search at once (the thread sanitizer watches this case): every search
// answers as it does alone and the cache ends up with the same geometry.
TEST_F(CombatSearchTest, EightWorkersSearchAtOnceAsTheyWouldOneByOne) {
  World &world = combatWorld(8);
  std::vector<Unit *> searchers;
  for (int f = 0; f < 8; ++f) {
    searchers.push_back(spawn(f, f % 2 == 0 ? "halberdier" : "axeguard", Vec2i(6 + 7 * f, 30)));
    spawn((f + 1) % 8, f % 2 == 0 ? "axeguard" : "halberdier", Vec2i(6 + 7 * f, 33 + f % 3));
  }
  constexpr int maxRange = 12;
  std::vector<std::vector<Unit *>> threaded(8, std::vector<Unit *>(maxRange + 1));
  std::vector<std::thread> workers;
  // All start together, as the frame barrier lets them go.
  std::latch start(8);
  for (int f = 0; f < 8; ++f) {
    workers.emplace_back([&, f] {
      start.arrive_and_wait();
      for (int r = 0; r <= maxRange; ++r) {
        Unit *found = nullptr;
        updater->findTargetInRange(searchers[f], r, &found, nullptr, true);
        threaded[f][r] = found;
      }
    });
  }
  for (std::thread &worker : workers) worker.join();

  OpenUnitUpdater alone;
  alone.init(match.get());
  for (int f = 0; f < 8; ++f) {
    for (int r = 0; r <= maxRange; ++r) {
      Unit *found = nullptr;
      alone.findTargetInRange(searchers[f], r, &found, nullptr, true);
      EXPECT_EQ(threaded[f][r], found) << "faction " << f << " range " << r;
    }
  }
  EXPECT_EQ(updater->UnitRangeCellsLookupItemCache, alone.UnitRangeCellsLookupItemCache);
  EXPECT_EQ(world.getFrameCount(), 0);
}

TEST_F(CombatSearchTest, TheChoiceIsTheTargetTheNearestArmedEnemyOrTheFirstEnemy) {
  combatWorld();
  TechTypeBuilder::removeAttacks(type(1, "delver"));
  const struct {
    const char *name;
    // Enemies of faction 1 as offsets from the searcher; armed are axeguards, unarmed delvers.
    std::vector<std::pair<Vec2i, bool>> enemies;
    int deadEnemy;    // index of an enemy that is not alive, or -1
    int targetEnemy;  // index of the enemy the searcher's order aims at, or -1
    int expected;     // index of the enemy found, or -1
  } cases[] = {
      {"nearest armed", {{{-3, 0}, true}, {{1, 1}, true}, {{2, 0}, true}}, -1, -1, 1},
      {"ties keep the earlier", {{{-2, 0}, true}, {{2, 0}, true}}, -1, -1, 0},
      {"armed before nearer unarmed", {{{-3, 0}, true}, {{1, 0}, false}}, -1, -1, 0},
      {"armed after unarmed", {{{-1, 0}, false}, {{3, 0}, true}}, -1, -1, 1},
      {"first unarmed", {{{-3, 0}, false}, {{1, 0}, false}}, -1, -1, 0},
      {"dead skipped", {{{-1, 0}, true}, {{3, 0}, true}}, 0, -1, 1},
      {"only the target", {{{-1, 0}, true}, {{3, 0}, true}}, -1, 1, 1},
      {"target out of range", {{{-1, 0}, true}, {{9, 0}, true}}, -1, 1, -1},
      {"dead target: any enemy", {{{-1, 0}, true}, {{3, 0}, true}}, 1, 1, 0},
  };
  int row = 0;
  for (const auto &c : cases) {
    const Vec2i at(6 + 12 * (row % 4), 10 + 20 * (row / 4));
    ++row;
    Unit *searcher = spawn(0, "halberdier", at);
    spawn(0, "halberdier", at + Vec2i(0, 1));  // an ally in range is never chosen
    std::vector<Unit *> enemies;
    for (const auto &[offset, armed] : c.enemies) {
      enemies.push_back(spawn(1, armed ? "axeguard" : "delver", at + offset));
    }
    if (c.targetEnemy >= 0) order(searcher, ccAttack, Vec2i(), enemies[c.targetEnemy]);
    if (c.deadEnemy >= 0) enemies[c.deadEnemy]->setAlive(false);
    Unit *found = nullptr;
    const bool any = updater->findTargetInRange(searcher, 4, &found, nullptr, true);
    EXPECT_EQ(any, c.expected >= 0) << c.name;
    EXPECT_EQ(found, c.expected >= 0 ? enemies[c.expected] : nullptr) << c.name;
  }
}

// An attacking enemy met before a nearer idle one: the strongest computer players turn to it
// unless their unit's own generator draws 2; the others keep the nearest and draw nothing.
TEST_F(CombatSearchTest, TheStrongestComputerPlayersHitBackAtAttackersTwoTimesInThree) {
  combatWorld();
  Unit *searcher = spawn(1, "axeguard", Vec2i(30, 30));
  Unit *attacker = spawn(0, "halberdier", Vec2i(27, 30));
  attacker->setCurrSkill(scAttack);
  Unit *nearest = spawn(0, "halberdier", Vec2i(31, 30));
  for (const ControlType control : {ctCpuEasy, ctCpu, ctHuman, ctNetwork, ctCpuUltra, ctCpuMega,
                                    ctNetworkCpuUltra, ctNetworkCpuMega}) {
    TechTypeBuilder::setControlType(*searcher->getFaction(), control);
    const bool hitsBack = control == ctCpuUltra || control == ctCpuMega ||
                          control == ctNetworkCpuUltra || control == ctNetworkCpuMega;
    int turned = 0;
    for (int i = 0; i < 12; ++i) {
      Shared::Util::RandomGen expectedRandom = *searcher->getRandom();
      const bool draw2 = hitsBack && expectedRandom.randRange(0, 2) == 2;
      Unit *found = nullptr;
      // Workers (evaluation only) draw alike.
      ASSERT_TRUE(updater->findTargetInRange(searcher, 4, &found, nullptr, i % 2 == 0));
      EXPECT_EQ(found, hitsBack && !draw2 ? attacker : nearest) << control;
      EXPECT_EQ(searcher->getRandom()->getLastNumber(), expectedRandom.getLastNumber()) << control;
      if (found == attacker) ++turned;
    }
    if (hitsBack) {
      EXPECT_GT(turned, 0) << control;
    }
  }
}

class AttackWarningTest : public CombatFixture {
 protected:
  // A fight of a local halberdier with an emberkin axeguard east of it (the warning's cause) at
  // the frame; the searcher is made once per place.
  void fight(Vec2i place, int frame, int enemyFaction = 1, int searcherFaction = 0) {
    world().setFrameCount(frame);
    Unit *&searcher = searchers[{place.x, place.y}];
    if (searcher == nullptr) {
      searcher =
          spawn(searcherFaction, searcherFaction % 2 == 0 ? "halberdier" : "axeguard", place);
      spawn(enemyFaction, enemyFaction % 2 == 0 ? "halberdier" : "axeguard", place + Vec2i(1, 0));
    }
    Unit *found = nullptr;
    ASSERT_TRUE(updater->findTargetInRange(searcher, 1, &found, nullptr, false));
  }
  std::size_t attentionSounds() const {
    return static_cast<std::size_t>(std::count(sound->played.begin(), sound->played.end(),
                                               CoreData::getInstance().getAttentionSound()));
  }
  std::vector<std::pair<Vec2f, int>> warnings() {
    std::vector<std::pair<Vec2f, int>> result;
    for (const AttackWarning &w : updater->getRecentAttackWarnings()) {
      result.emplace_back(w.warnPosition, w.warnFrame);
    }
    return result;
  }

  std::map<std::pair<int, int>, Unit *> searchers;
};

TEST_F(AttackWarningTest, AFightNearARecentWarningRefreshesItSilently) {
  combatWorld();
  EXPECT_EQ(updater->getAttackWarnRange(), 50.0f);
  fight(Vec2i(10, 10), 0);
  EXPECT_EQ(attentionSounds(), 1u);
  // 30 cells away 100 frames later: the same warning, now there.
  fight(Vec2i(40, 10), 100);
  EXPECT_EQ(attentionSounds(), 1u);
  EXPECT_EQ(warnings(), (std::vector<std::pair<Vec2f, int>>{{Vec2f(41, 10), 100}}));
  // 201 frames after the last warning it has gone: a new one sounds.
  fight(Vec2i(10, 10), 301);
  EXPECT_EQ(attentionSounds(), 2u);
  EXPECT_EQ(warnings(), (std::vector<std::pair<Vec2f, int>>{{Vec2f(11, 10), 301}}));
  // 200 frames after it, it still holds.
  fight(Vec2i(10, 2), 501);
  EXPECT_EQ(attentionSounds(), 2u);
  // Exactly the warning range away is not within it.
  fight(Vec2i(10, 2 + 50), 501);
  EXPECT_EQ(attentionSounds(), 3u);
}

TEST_F(AttackWarningTest, TheNewestOfTwoEquallyNearWarningsIsRefreshed) {
  combatWorld();
  fight(Vec2i(10, 40), 1000);
  fight(Vec2i(60, 40), 1010);
  fight(Vec2i(35, 40), 1020);  // its cause (36, 40) lies 25 from both
  EXPECT_EQ(attentionSounds(), 2u);
  EXPECT_EQ(warnings(),
            (std::vector<std::pair<Vec2f, int>>{{Vec2f(11, 40), 1000}, {Vec2f(36, 40), 1020}}));
}

TEST_F(AttackWarningTest, OnlyFightsOfTheLocalTeamWarnAndOnlyAnEnabledWarningSoundsAndMarks) {
  combatWorld(3);
  // The local team defends: the cause is the searching enemy.
  fight(Vec2i(10, 10), 0, 0, 1);
  EXPECT_EQ(warnings(), (std::vector<std::pair<Vec2f, int>>{{Vec2f(10, 10), 0}}));
  // With the sound, a marker of size 1 at the cause's cell.
  const WaterEffects &markers = *world().getAttackEffects();
  ASSERT_EQ(markers.getWaterSplashCount(), 1);
  EXPECT_EQ(markers.getWaterSplash(0)->getPos(), Vec2f(10, 10));
  EXPECT_EQ(markers.getWaterSplash(0)->getSize(), 1);
  // Two other teams fight: nothing.
  fight(Vec2i(40, 40), 0, 2, 1);
  EXPECT_EQ(warnings().size(), 1u);
  // A worker's search (evaluation only) never warns.
  Unit *found = nullptr;
  updater->findTargetInRange(searchers[{10, 10}], 1, &found, nullptr, true);
  EXPECT_EQ(warnings().size(), 1u);
  EXPECT_EQ(attentionSounds(), 1u);
  // Switched off, a new warning is still remembered but plays nothing.
  world().setAttackWarningsEnabled(false);
  EXPECT_FALSE(world().getAttackWarningsEnabled());
  fight(Vec2i(60, 60), 0);
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_EQ(attentionSounds(), 1u);
  EXPECT_EQ(markers.getWaterSplashCount(), 1);
}

TEST_F(CombatSearchTest, PickingInSkillRangeTakesTheFirstEnemyNearerThanAllBeforeIt) {
  combatWorld();
  TechTypeBuilder::editAttack(type(0, "slinger"), "shoot", {.range = 4});
  const struct {
    std::vector<Vec2i> enemies;  // offsets, in scan order
    int expected;
    float bestDistance;
  } cases[] = {
      {{{-5, 0}, {0, 7}, {3, 0}}, 2, 3.0f},  // distances 5, 7, 3
      {{{-3, 0}, {2, 0}}, 0, 3.0f},          // distances 3, 2
      {{{-6, 0}, {0, 5}}, -1, 5.0f},         // none within 4
  };
  int row = 0;
  for (const auto &c : cases) {
    const Vec2i at(10 + 20 * row++, 20);
    Unit *slinger = spawn(0, "slinger", at);
    TechTypeBuilder::setAttackRangeBonus(*slinger, 3);
    std::vector<Unit *> enemies;
    for (const Vec2i &offset : c.enemies) enemies.push_back(spawn(1, "axeguard", at + offset));
    float distance = -1.0f;
    const auto [found, enemy] =
        updater->pickEnemyInSkillRange(slinger, attackSkill(slinger), &distance);
    EXPECT_EQ(found, c.expected >= 0);
    EXPECT_EQ(enemy, c.expected >= 0 ? enemies[c.expected] : nullptr);
    EXPECT_EQ(distance, c.bestDistance);
    // Over every skill of the type alike; no skill, no search.
    EXPECT_EQ(updater->pickEnemyInAnySkillRange(slinger), std::make_pair(found, enemy));
    EXPECT_EQ(updater->pickEnemyInSkillRange(slinger, nullptr),
              std::make_pair(false, static_cast<Unit *>(nullptr)));
  }
  EXPECT_TRUE(updater->getRecentAttackWarnings().empty());
}

// A halberdier strikes land at 1 cell and hurls at fliers up to 3, in that order of its skills:
// each later skill looks only for enemies nearer than all the earlier skills compared, and keeps
// an earlier find when it finds nothing.
TEST_F(CombatSearchTest, PickingInAnySkillRangeSharesTheDistanceAcrossTheSkills) {
  combatWorld();
  giveHalberdiersAHurlingGuard();
  const struct {
    const char *name;
    Vec2i axeguard;  // offsets from the halberdier; (1, 1) is 1.41 away, out of the strike's reach
    Vec2i wasp;
    const char *expected;  // the type found, or none
  } cases[] = {
      {"the flier is no nearer than the axeguard struck at", {1, 1}, {0, 3}, nullptr},
      {"the nearer flier is hurled at", {1, 1}, {0, 1}, "cinder_wasp"},
      {"the axeguard in reach stays", {1, 0}, {0, 2}, "axeguard"},
  };
  int row = 0;
  for (const auto &c : cases) {
    const Vec2i at(10 + 14 * row++, 40);
    Unit *halberdier = spawn(0, "halberdier", at);
    Unit *axeguard = spawn(1, "axeguard", at + c.axeguard);
    Unit *wasp = spawn(1, "cinder_wasp", at + c.wasp);
    Unit *expected = c.expected == nullptr                   ? nullptr
                     : std::string(c.expected) == "axeguard" ? axeguard
                                                             : wasp;
    EXPECT_EQ(updater->pickEnemyInAnySkillRange(halberdier),
              std::make_pair(expected != nullptr, expected))
        << c.name;
  }
}

TEST_F(CombatSearchTest, EnemiesNearAnAreaAreTheLiveUnitsOfOtherTeamsLandFirst) {
  combatWorld();
  TechTypeBuilder::removeAttacks(type(1, "delver"));
  const Faction *own = world().getFaction(0);
  // The square of radius 18 around a 2 x 2 site at (20, 20): cells 2 to 39.
  Unit *wasp = spawn(1, "cinder_wasp", Vec2i(2, 2));
  Unit *axeguard = spawn(1, "axeguard", Vec2i(39, 39));
  Unit *delver = spawn(1, "delver", Vec2i(30, 20));
  spawn(1, "axeguard", Vec2i(40, 20));    // outside
  spawn(0, "halberdier", Vec2i(21, 21));  // own team
  spawn(1, "axeguard", Vec2i(25, 25))->setAlive(false);
  std::vector<Unit *> enemies;
  updater->collectEnemiesNearArea(20, 20, 2, 18, own, enemies, false);
  EXPECT_EQ(enemies, (std::vector<Unit *>{delver, axeguard, wasp}));
  enemies.clear();
  updater->collectEnemiesNearArea(20, 20, 2, 18, own, enemies, true);
  EXPECT_EQ(enemies, (std::vector<Unit *>{axeguard, wasp}));
}

TEST_F(CombatSearchTest, UnitsInRangeAreEveryLiveUnitOncePerCell) {
  combatWorld();
  Unit *centre = spawn(0, "halberdier", Vec2i(20, 20));
  Unit *ally = spawn(0, "kite_rider", Vec2i(20, 20));   // above it, in the air
  Unit *enemy = spawn(1, "ore_cellar", Vec2i(22, 19));  // 2 x 2, all four cells in range
  spawn(1, "axeguard", Vec2i(19, 21))->setAlive(false);
  spawn(1, "axeguard", Vec2i(26, 20));
  const std::vector<Unit *> units = updater->findUnitsInRange(centre, 3);
  EXPECT_EQ(units, (std::vector<Unit *>{centre, ally, enemy, enemy, enemy, enemy}));
  EXPECT_EQ(updater->getRangeCellsCacheReport(), "pos [0] size [0] range [0][0] total KB: 0");
}

}  // namespace
