// The world's fog of war: the explored-cells cache and its report, the tick that rebuilds every
// team's visibility (the same on every peer, whichever faction is local), what the local player
// is shown of the world, of units and of build sites, and the fog-of-war override of skills and
// scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "support/test_support.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/deterministic_math.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/pos_iterators.h"
#include "world/world.h"

using namespace Vrell::Game;
using namespace PackWorldTest;
using KorvaneTest::errorMessageOf;
using Shared::Graphics::Vec2i;

namespace {

// The cache's entries in view.
class CacheWorld : public KorvaneTest::FakeWorld {
 public:
  using World::exploredCellsCacheAges;
  using World::ExploredCellsLookupItemCache;
};

// Sight 10 at cell (40, 40): 109 surface cells closer than 6 to (20, 20), 437 closer than 12.
constexpr int visibleDiscCells = 109;
constexpr int exploredDiscCells = 437;

class WorldFogTest : public PackWorldFixture {
 protected:
  // Two fog-of-war skills of the local player's faction type: "reveal" switches the fog off for
  // the faction, "shroud" on for the team.
  std::vector<std::unique_ptr<SkillType>> fogSkills(const World &world) {
    const std::string file = KorvaneTest::scratchDir() + "fog-skills/unit.xml";
    KorvaneTest::writeFile(
        file,
        "<unit><skills>"
        "<skill><type value=\"fog_of_war\"/><name value=\"reveal\"/><enable-fog value=\"false\"/>"
        "<apply-team value=\"false\"/><duration value=\"2\"/></skill>"
        "<skill><type value=\"fog_of_war\"/><name value=\"shroud\"/><enable-fog value=\"true\"/>"
        "<apply-team value=\"true\"/><duration value=\"2\"/></skill>"
        "</skills></unit>");
    LoadedFileList files;
    return KorvaneTest::loadSkills(file, world.getTechTree(),
                                   world.getTechTree()->getTypeByName("brinefolk"), files);
  }

  // A flat match of two factions on 16 x 16 surface cells, with graphics for the minimap.
  World &flatMatchWithMinimap(bool createUnits) {
    useGraphics();
    World &world = *newGame(packSettings("drill_square", 2)).getWorld();
    loadContent(world, &checksum);
    buildFlatMap(world, 16, 16, {{10, 10}, {22, 22}});
    world.init(game(), createUnits, true);
    return world;
  }
};

float fogAlpha(const World &world, int x, int y) {
  return world.getMinimap()->getFowPixmap1()->getPixelf(x, y);
}

std::string fogBytes(const Shared::Graphics::Pixmap2D *pixmap) {
  return std::string(reinterpret_cast<const char *>(pixmap->getPixels()),
                     pixmap->getPixelByteCount());
}

TEST_F(WorldFogTest, ACacheHitMarksTheRememberedCellsForAnyTeamAndKeepsItsLists) {
  CacheWorld world;
  KorvaneTest::MapBuilder(*world.getMap()).surface(64, 64);
  world.exploreCells(Vec2i(40, 40), 10, 1);
  EXPECT_EQ(world.getExploredCellsCacheReport(),
            "pos [1] sight [1] [437][109] total KB: " +
                std::to_string((exploredDiscCells + visibleDiscCells) * 4 / 1000));

  world.exploreCells(Vec2i(40, 40), 10, 5);
  world.exploreCells(Vec2i(40, 40), 11, 5);
  const Map &map = *world.getMap();
  int visible = 0, explored = 0;
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      const SurfaceCell *sc = map.getSurfaceCell(x, y);
      EXPECT_EQ(sc->isVisible(5), sc->isVisible(1));
      EXPECT_EQ(sc->isExplored(5), sc->isExplored(1));
      visible += sc->isVisible(5);
      explored += sc->isExplored(5);
    }
  }
  EXPECT_EQ(visible, visibleDiscCells);
  EXPECT_EQ(explored, exploredDiscCells);
  const auto &item = world.ExploredCellsLookupItemCache.at(Vec2i(40, 40)).at(10);
  EXPECT_EQ(item.visibleSurfaceCells.size(), static_cast<std::size_t>(visibleDiscCells));
  EXPECT_EQ(item.exploredSurfaceCells.size(), static_cast<std::size_t>(exploredDiscCells));
  EXPECT_EQ(world.getExploredCellsCacheReport(), "pos [1] sight [2] [874][218] total KB: 4");

  // Outside the grid nothing is marked and nothing remembered.
  world.exploreCells(Vec2i(-100, -100), 10, 1);
  EXPECT_EQ(world.ExploredCellsLookupItemCache.count(Vec2i(-100, -100)), 0u);

  world.clearCaches();
  EXPECT_EQ(world.getExploredCellsCacheReport(), "pos [0] sight [0] [0][0] total KB: 0");

  // A grid laid anew (another map) is never marked through the old one's cells.
  world.exploreCells(Vec2i(40, 40), 10, 1);
  KorvaneTest::MapBuilder(*world.getMap()).surface(32, 32);
  world.exploreCells(Vec2i(40, 40), 10, 1);
  EXPECT_TRUE(world.getMap()->getSurfaceCell(20, 20)->isVisible(1));
  EXPECT_EQ(world.getExploredCellsCacheReport().substr(0, 16), "pos [1] sight [1");
}

// The surface cells within distance of the surface cell under pos, found by walking the whole
// square around it, in the order of the walk (x outer, y inner).
std::vector<const SurfaceCell *> discBySquare(const Map &map, Vec2i pos, int radius) {
  std::vector<const SurfaceCell *> cells;
  const Vec2i s = Map::toSurfaceCoords(pos);
  for (int i = -radius; i <= radius; ++i) {
    for (int j = -radius; j <= radius; ++j) {
      if (!map.isInsideSurface(s.x + i, s.y + j)) continue;
      if (std::sqrt(static_cast<float>(i * i + j * j)) < static_cast<float>(radius)) {
        cells.push_back(map.getSurfaceCell(s.x + i, s.y + j));
      }
    }
  }
  return cells;
}

TEST_F(WorldFogTest, ASightPastTheMapsEdgeMarksTheSameCellsAndAHugeOneStaysCheap) {
  CacheWorld world;
  KorvaneTest::MapBuilder(*world.getMap()).surface(64, 64);
  const Map &map = *world.getMap();
  const struct {
    Vec2i pos;
    int sight;
  } cases[] = {{{0, 0}, 10}, {{127, 60}, 24}, {{60, 1}, 7}, {{126, 127}, 40}, {{64, 64}, 150}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pos.toString() + " sight " + std::to_string(c.sight));
    world.exploreCells(c.pos, c.sight, 2);
    const auto &item = world.ExploredCellsLookupItemCache.at(c.pos).at(c.sight);
    const int visibleRadius = c.sight / 2 + 1;
    EXPECT_EQ(std::vector<const SurfaceCell *>(item.visibleSurfaceCells.begin(),
                                               item.visibleSurfaceCells.end()),
              discBySquare(map, c.pos, visibleRadius));
    EXPECT_EQ(std::vector<const SurfaceCell *>(item.exploredSurfaceCells.begin(),
                                               item.exploredSurfaceCells.end()),
              discBySquare(map, c.pos, visibleRadius + 6));
  }
  // The largest int as sight: every cell of the map, at once.
  world.exploreCells(Vec2i(64, 64), 2147483647, 3);
  int explored = 0;
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) explored += map.getSurfaceCell(x, y)->isExplored(3);
  }
  EXPECT_EQ(explored, 64 * 64);
}

// Full at 9500 positions: each new position replaces the one stored last, and the oldest stay.
TEST_F(WorldFogTest, AFullCacheEvictsItsNewestEntry) {
  CacheWorld world;
  KorvaneTest::MapBuilder(*world.getMap()).surface(128, 128);
  std::vector<Vec2i> stored;
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 95; ++y) stored.emplace_back(x * 2, y * 2);
  }
  ASSERT_EQ(static_cast<int>(stored.size()), World::maxExploredCellsCachePositions);
  for (const Vec2i &pos : stored) world.exploreCells(pos, 0, 0);
  ASSERT_EQ(world.ExploredCellsLookupItemCache.size(), stored.size());

  world.exploreCells(Vec2i(250, 250), 0, 0);
  EXPECT_EQ(world.ExploredCellsLookupItemCache.size(), stored.size());
  EXPECT_EQ(world.ExploredCellsLookupItemCache.count(stored.back()), 0u);
  EXPECT_EQ(world.ExploredCellsLookupItemCache.count(stored.front()), 1u);
  EXPECT_EQ(world.ExploredCellsLookupItemCache.count(Vec2i(250, 250)), 1u);
  EXPECT_EQ(world.exploredCellsCacheAges.size(), stored.size());

  // A hit in a call that evicted renews the entry's age: it is then the newest.
  world.exploreCells(stored.front(), 0, 0);
  EXPECT_EQ(world.ExploredCellsLookupItemCache.count(Vec2i(250, 250)), 0u);
  EXPECT_EQ(std::prev(world.exploredCellsCacheAges.end())->second.pos, stored.front());
  EXPECT_EQ(world.ExploredCellsLookupItemCache.size(), stored.size() - 1);
  // A hit while not full leaves the ages alone.
  world.exploreCells(stored[1], 0, 0);
  EXPECT_EQ(std::prev(world.exploredCellsCacheAges.end())->second.pos, stored.front());
}

TEST_F(WorldFogTest, TheWorldIsRevealedByTheEightRules) {
  const struct {
    const char *name;
    int factionIndex;
    bool ignoreOverride;
    int fogOverride;  // -1 none, else setFogOfWar(value != 0)
    int localTeam;
    bool gameOver, network, observersAtEnd, victory, units;
    bool revealed;
  } cases[] = {
      {"fog switched off", 1, false, 0, 0, false, false, false, false, true, true},
      {"override ignored", 1, true, 0, 0, true, false, false, false, true, false},
      {"another faction", 1, false, -1, 0, true, false, false, false, true, false},
      {"local observer", 0, false, -1, 8, false, false, false, false, true, true},
      {"match running", 0, false, 1, 0, false, false, false, false, true, false},
      {"over, not networked", 0, false, -1, 0, true, false, false, false, true, true},
      {"over, no observers", 0, false, -1, 0, true, true, false, true, false, false},
      {"over, won", 0, false, -1, 0, true, true, true, true, true, true},
      {"over, lost, still moving", 0, false, -1, 0, true, true, true, false, true, false},
      {"over, lost, nothing moves", 0, false, -1, 0, true, true, true, false, false, true},
  };
  for (const auto &c : cases) {
    GameSettings gs = packSettings("drill_square", 2);
    gs.setTeam(0, c.localTeam);
    gs.setEnableObserverModeAtEndGame(c.observersAtEnd);
    if (c.network) gs.setFactionControl(1, ctNetwork);
    World &world = loadMatch(gs);
    world.init(game(), c.units, true);
    game()->setGameOver(c.gameOver);
    world.getStats()->getPlayer(0)->victory = c.victory;
    if (c.fogOverride != -1) world.setFogOfWar(c.fogOverride != 0);
    EXPECT_EQ(world.isWorldRevealedToPlayer(c.factionIndex, c.ignoreOverride), c.revealed)
        << c.name;
  }
  const World outside;
  EXPECT_FALSE(outside.isWorldRevealedToPlayer(0));
}

// The fog's first tick in init: every team sees around its own units only.
TEST_F(WorldFogTest, AnAttackerIsSeenWhileItAttacksACellThePlayerSees) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  const Unit *own = world.getFaction(0)->getUnit(0);
  EXPECT_TRUE(world.isUnitVisibleToPlayer(own));
  std::unique_ptr<Unit> enemy(newUnit(world, 1, "axeguard"));
  ASSERT_TRUE(world.placeUnit(world.getMap()->getStartLocation(1), 100, enemy.get(), true));
  ASSERT_FALSE(
      world.getMap()->getSurfaceCell(Map::toSurfaceCoords(enemy->getCenteredPos()))->isVisible(0));
  enemy->setTargetPos(own->getPos());
  enemy->setCurrSkill(scMove);
  EXPECT_FALSE(world.isUnitVisibleToPlayer(enemy.get()));
  enemy->setCurrSkill(scAttack);
  EXPECT_TRUE(world.isUnitVisibleToPlayer(enemy.get()));
  enemy->setTargetPos(world.getMap()->getStartLocation(1));
  EXPECT_FALSE(world.isUnitVisibleToPlayer(enemy.get()));
  world.setFogOfWar(false);
  EXPECT_TRUE(world.isUnitVisibleToPlayer(enemy.get()));
  EXPECT_EQ(errorMessageOf([&] { world.isUnitVisibleToPlayer(nullptr); }), "unit == NULL");
}

TEST_F(WorldFogTest, OnlyTheLocalTeamsBuildSitesInItsSightAreShown) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  const Unit *builder = world.getFaction(0)->getUnit(0);
  const Unit *enemyBuilder = world.getFaction(1)->getUnit(0);
  const UnitType *depot = builder->getFaction()->getType()->getUnitType("depot");
  const Vec2i near = builder->getPos() + Vec2i(2, 0);
  const Vec2i far = world.getMap()->getStartLocation(1);
  EXPECT_TRUE(world.isBuildSiteVisibleToPlayer(PendingBuild{builder, 0, near, depot}));
  EXPECT_FALSE(world.isBuildSiteVisibleToPlayer(PendingBuild{builder, 0, far, depot}));
  EXPECT_FALSE(world.isBuildSiteVisibleToPlayer(PendingBuild{enemyBuilder, 0, near, depot}));
  world.setFogOfWar(false);
  EXPECT_TRUE(world.isBuildSiteVisibleToPlayer(PendingBuild{enemyBuilder, 0, far, depot}));
  EXPECT_EQ(errorMessageOf([&] {
              world.isBuildSiteVisibleToPlayer(PendingBuild{nullptr, 0, near, depot});
            }),
            "unit == NULL");
}

// Two peers of one match, one playing faction 0 and one faction 1, tick the fog staggered (one
// faction per tick) while the units walk: every team's flags stay the same on both.
TEST_F(WorldFogTest, EveryPeerHoldsTheSameFlagsWhicheverFactionIsLocal) {
  for (const bool fogOfWar : {false, true}) {
    World *worlds[2];
    PackGame *peers[2];
    for (int local = 0; local < 2; ++local) {
      GameSettings gs = packSettings("drill_square", 2);
      gs.setFogOfWar(fogOfWar);
      gs.setThisFactionIndex(local);
      worlds[local] = &loadMatch(gs);
      peers[local] = game();
      worlds[local]->init(peers[local], true, true);
    }
    for (int tick = 0; tick < 100; ++tick) {
      const int factionIdxToTick = tick % 2;
      for (int peer = 0; peer < 2; ++peer) {
        renderer.setGame(peers[peer]);
        World &world = *worlds[peer];
        Unit *walker = world.getFaction(factionIdxToTick)->getUnit(1 + tick % 3);
        const int step = tick / 6 % 2 == 0 ? 1 : -1;
        walker->setPos(walker->getPos() + Vec2i(step, step));
        world.computeFow(factionIdxToTick);
      }
      const Map &a = *worlds[0]->getMap();
      const Map &b = *worlds[1]->getMap();
      int differing = 0;
      bool allVisible = true;
      for (int x = 0; x < a.getSurfaceW(); ++x) {
        for (int y = 0; y < a.getSurfaceH(); ++y) {
          const SurfaceCell *ca = a.getSurfaceCell(x, y);
          const SurfaceCell *cb = b.getSurfaceCell(x, y);
          for (int team = 0; team < teamFlagCount; ++team) {
            differing += ca->isVisible(team) != cb->isVisible(team);
            differing += ca->isExplored(team) != cb->isExplored(team);
            allVisible = allVisible && ca->isVisible(team);
          }
        }
      }
      ASSERT_EQ(differing, 0) << "fog " << fogOfWar << " tick " << tick;
      // With fog of war off no visible flag is ever cleared.
      ASSERT_EQ(allVisible, !fogOfWar) << "tick " << tick;
    }
    games.clear();
  }
}

// The override: a fog-of-war skill of the local player (its faction, or its team with
// "apply-team") switches the fog; the last one to end lifts the override.
TEST_F(WorldFogTest, FogOfWarSkillsAndScriptsOverrideTheFog) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  const auto skills = fogSkills(world);
  const auto *reveal = static_cast<const FogOfWarSkillType *>(skills.at(0).get());
  const auto *shroud = static_cast<const FogOfWarSkillType *>(skills.at(1).get());
  Unit *own = world.getFaction(0)->getUnit(0);
  Unit *ownSecond = world.getFaction(0)->getUnit(1);
  Unit *enemy = world.getFaction(1)->getUnit(0);

  world.addFogOfWarSkill(enemy, reveal);  // not the local player's
  EXPECT_EQ(world.getFogOfWarOverrideValue(), -1);
  world.addFogOfWarSkill(own, reveal);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 0);
  EXPECT_TRUE(world.isWorldRevealedToPlayer(1));
  world.addFogOfWarSkill(ownSecond, shroud);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 1);
  world.removeFogOfWarSkill(ownSecond);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 0);  // the remaining local skill wants no fog
  world.removeFogOfWarSkill(world.getFaction(0)->getUnit(2));  // no entry: nothing happens
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 0);
  world.addFogOfWarSkill(ownSecond, shroud);
  world.removeFogOfWarSkill(own);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 1);
  world.removeFogOfWarSkill(ownSecond);
  world.removeFogOfWarSkill(enemy);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), -1);
  EXPECT_FALSE(world.isWorldRevealedToPlayer(0));

  world.setFogOfWar(false);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 0);
  world.setFogOfWar(true);
  EXPECT_EQ(world.getFogOfWarOverrideValue(), 1);
}

// The revealed map reaches the minimap within its border: the outermost ring dark, the next
// half-dark, the rest clear.
TEST_F(WorldFogTest, TheRevealedMinimapKeepsItsDarkBorder) {
  World &world = flatMatchWithMinimap(false);
  EXPECT_EQ(fogAlpha(world, 8, 8), 0.0f);
  world.setFogOfWar(false);
  world.computeFow(-1);
  const struct {
    int x, y;
    float alpha;
  } cases[] = {{0, 0, 0.0f}, {0, 8, 0.0f},   {15, 8, 0.0f}, {8, 15, 0.0f},
               {1, 1, 0.3f}, {1, 8, 0.3f},   {14, 8, 0.3f}, {8, 14, 0.3f},
               {2, 2, 1.0f}, {13, 13, 1.0f}, {8, 8, 1.0f},  {2, 13, 1.0f}};
  for (const auto &c : cases) {
    EXPECT_NEAR(fogAlpha(world, c.x, c.y), c.alpha, 1.0f / 255) << c.x << " " << c.y;
    EXPECT_EQ(World::borderAlpha(c.x, c.y, 16, 16), c.alpha) << c.x << " " << c.y;
  }
}

// Operative units of the local team raise the fog around them in both fog states.
TEST_F(WorldFogTest, TheLocalTeamsUnitsClearTheMinimapAroundThem) {
  World &world = flatMatchWithMinimap(true);
  const Vec2i own = Map::toSurfaceCoords(world.getFaction(0)->getUnit(0)->getPos());
  const Vec2i enemy = Map::toSurfaceCoords(world.getFaction(1)->getUnit(0)->getPos());
  EXPECT_EQ(fogAlpha(world, own.x, own.y), 1.0f);
  EXPECT_EQ(world.getMinimap()->getFowPixmap1Copy()->getPixelf(own.x, own.y), 1.0f);
  EXPECT_EQ(fogAlpha(world, enemy.x, enemy.y), 0.0f);
}

// The fog as it was when the first override began comes back when the last skill ends.
TEST_F(WorldFogTest, TheMinimapFogReturnsFromItsBackupWhenTheLastOverrideEnds) {
  World &world = flatMatchWithMinimap(true);
  const auto skills = fogSkills(world);
  const auto *reveal = static_cast<const FogOfWarSkillType *>(skills.at(0).get());
  const std::string before = fogBytes(world.getMinimap()->getFowPixmap1());
  Unit *own = world.getFaction(0)->getUnit(0);
  world.addFogOfWarSkill(own, reveal);
  world.computeFow(-1);
  EXPECT_NE(fogBytes(world.getMinimap()->getFowPixmap1()), before);
  EXPECT_NEAR(fogAlpha(world, 8, 8), 1.0f, 1.0f / 255);
  world.addFogOfWarSkill(world.getFaction(0)->getUnit(1), reveal);
  world.computeFow(-1);
  world.removeFogOfWarSkill(own);
  EXPECT_NE(fogBytes(world.getMinimap()->getFowPixmap1()), before);
  world.removeFogOfWarSkill(world.getFaction(0)->getUnit(1));
  EXPECT_EQ(fogBytes(world.getMinimap()->getFowPixmap1()), before);
}

// The fog cache of the local team's units, as the game's cache report shows it.
TEST_F(WorldFogTest, TheFogAlphaReportCountsTheLocalTeamsCachedFog) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  uint64_t cells = 0;
  const Faction *faction = world.getFaction(0);
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    cells += faction->getUnit(i)->computeSightCells(true).cells.size();
  }
  ASSERT_GT(cells, 0u);
  EXPECT_EQ(world.getFowAlphaCacheReport(),
            "surface count [" + std::to_string(cells) + "] alpha count [" + std::to_string(cells) +
                "] total KB: " + std::to_string((cells * 4 + cells * 8) / 1000));
}

}  // namespace

// A unit uncovers the fog within its type's own sight: levels and upgrades that raise its sight
// do not widen the disc.
TEST_F(WorldFogTest, AUnitExploresWithItsTypesSightWhateverItsUpgrades) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), false, true);
  std::unique_ptr<Unit> unit(newUnit(world, 1, "axeguard"));
  auto *upgrade = const_cast<TotalUpgrade *>(unit->getTotalUpgrade());
  for (int level = 0; level < 10; ++level) upgrade->incLevel(unit->getType());
  const int sight = unit->getType()->getSight();
  ASSERT_GT(unit->getType()->getTotalSight(upgrade) / 2, sight / 2 + 2);
  ASSERT_TRUE(world.placeUnit(world.getMap()->getStartLocation(1), 100, unit.get(), true));
  unit->exploreCells();

  const Vec2i centre = Map::toSurfaceCoords(unit->getCenteredPos());
  const int radius = sight / 2 + 1;
  // Towards the middle of the map, so that both cells lie on it.
  const int dx = centre.x < world.getMap()->getSurfaceW() / 2 ? 1 : -1;
  const Map *map = world.getMap();
  EXPECT_TRUE(map->getSurfaceCell(centre + Vec2i(dx * (radius - 1), 0))->isVisible(1));
  EXPECT_FALSE(map->getSurfaceCell(centre + Vec2i(dx * radius, 0))->isVisible(1));
  EXPECT_TRUE(map->getSurfaceCell(centre + Vec2i(dx * (radius + 5), 0))->isExplored(1));
  EXPECT_FALSE(map->getSurfaceCell(centre + Vec2i(dx * (radius + 6), 0))->isExplored(1));
}

// The fog list is worked out when it is read: a unit that stepped twice since the last read gives
// the list of the cell it stands on, and one that has not stepped since keeps it.
TEST_F(WorldFogTest, TheFogListIsTheOneOfTheCellTheUnitLastSteppedTo) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  Unit *unit = world.getFaction(0)->getUnit(0);
  const Vec2i start = unit->getPos();
  const SightCells before = unit->getCachedSightCells();
  ASSERT_EQ(before.cells, unit->computeSightCells(false).cells);
  for (const Vec2i &step : {Vec2i(1, 0), Vec2i(2, 1)}) unit->setPos(start + step);
  const SightCells moved = unit->computeSightCells(false);
  ASSERT_NE(moved.cells, before.cells);
  EXPECT_EQ(unit->getCachedSightCells().cells, moved.cells);
  EXPECT_EQ(unit->getCachedSightCells().alphas, moved.alphas);
  unit->setPos(start + Vec2i(2, 1));
  EXPECT_EQ(unit->computeSightCells(true).cells, moved.cells);
}

// A unit's minimap fog list: the surface cells of the map cells of its circle (its sight and five
// fading cells), in the order of the circular walk, each with the alpha of its distance and of the
// map's border; the same for a sight kept as a disc and for one past it, at the map's corners and
// edges as inside.
TEST_F(WorldFogTest, AFogListHoldsTheCirclesCellsWithTheAlphasOfTheirDistance) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  Unit *unit = world.getFaction(0)->getUnit(0);
  ASSERT_EQ(unit->getType()->getSize(), 1);
  auto &type = const_cast<UnitType &>(*unit->getType());
  const Map &map = *world.getMap();
  const int w = map.getW();
  const int h = map.getH();
  const int surfaceW = map.getSurfaceW();
  const int surfaceH = map.getSurfaceH();
  const Vec2i positions[] = {{0, 0}, {w - 1, h - 1}, {w / 2, 1}, {2, h / 2}, {w / 2, h / 2}};
  for (const int sight : {0, 7, 64, 65, 90}) {
    KorvaneTest::TechTypeBuilder::setValues(type, {type.getMaxHp(), 0, 0, 0, 0, sight, 1});
    for (const Vec2i &pos : positions) {
      SCOPED_TRACE(pos.toString() + " sight " + std::to_string(sight));
      unit->setPos(pos);
      SightCells expected;
      CircularPosIterator it(&map, pos, sight + 5);
      while (it.next()) {
        const Vec2i c = it.getPos();
        const Vec2i s = Map::toSurfaceCoords(c);
        const float border = World::borderAlpha(s.x, s.y, surfaceW, surfaceH);
        const float distance = Shared::Util::DetMath::sqrt(
            static_cast<float>((c.x - pos.x) * (c.x - pos.x) + (c.y - pos.y) * (c.y - pos.y)));
        const float faded = 1.0f - (distance - static_cast<float>(sight)) / 5.0f;
        expected.cells.push_back(s);
        expected.alphas.push_back(
            distance > static_cast<float>(sight) ? std::clamp(faded, 0.0f, border) : border);
      }
      ASSERT_FALSE(expected.cells.empty());
      const SightCells &cells = unit->getCachedSightCells();
      EXPECT_EQ(cells.cells, expected.cells);
      EXPECT_EQ(cells.alphas, expected.alphas);
    }
  }
}

// Exploring all units again, as a resumed game and the fog's tick do, also gives a unit whose
// caches were cleared its minimap fog list back.
TEST_F(WorldFogTest, ExploringEveryUnitAgainRefillsItsClearedFogList) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  Unit *unit = world.getFaction(0)->getUnit(0);
  const SightCells expected = unit->computeSightCells(false);
  ASSERT_FALSE(expected.cells.empty());
  for (const bool byTick : {false, true}) {
    SCOPED_TRACE(byTick);
    unit->clearCaches();
    ASSERT_TRUE(unit->getCachedSightCells().cells.empty());
    if (byTick) {
      world.computeFow(-1);
    } else {
      world.refreshAllUnitExplorations();
    }
    EXPECT_EQ(unit->getCachedSightCells().cells, expected.cells);
    EXPECT_EQ(unit->getCachedSightCells().alphas, expected.alphas);
  }
}
