/*
 * Checks how a world answers queries outside a match, marks cells for one team, decides whether it
 * is revealed and hands out its unit updater. Each test builds its own worlds, sets them up
 * through the fakes and then reads the results back. Two tests run tables of cases, with a fresh
 * world for each sight or row so that no earlier result can satisfy a later check.
 */
#include "world/world.h"

#include <gtest/gtest.h>

#include "match_kit/map_builder.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "world/unit_updater.h"

using KorvaneTest::FakeGame;
using KorvaneTest::FakeWorld;
using KorvaneTest::MapBuilder;
using Shared::Graphics::Vec2i;

namespace {

// A world's map announces its unloading in the loading log, which reads the settings.
class WorldTest : public testing::Test {
 protected:
  void SetUp() override { KorvaneTest::registeredGameSettings(); }
};

TEST_F(WorldTest, AWorldOutsideAMatchHasNoSettingsNoUpdaterAndNoFactions) {
  const Vrell::Game::World world;
  EXPECT_EQ(world.getGame(), nullptr);
  EXPECT_EQ(world.getGameSettings(), nullptr);
  EXPECT_EQ(world.getUnitUpdater(), nullptr);
  EXPECT_EQ(world.getTechTree(), nullptr);
  EXPECT_EQ(world.getFrameCount(), 0);
  EXPECT_EQ(world.getFactionCount(), 0);
  EXPECT_EQ(world.findUnitById(0), nullptr);
  // With no factions even index 0 is out of range, so the call must fail with this message.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { world.getFaction(0); }),
            "factionIndex >= getFactionCount()");

  FakeGame game;
  game.fakeWorld->setFrameCount(12);
  EXPECT_EQ(game.getWorld()->getGameSettings(), game.getGameSettings());
  EXPECT_EQ(game.getWorld()->getFrameCount(), 12);
}

// Sight 10 (and 11) at cell (40, 40): surface cells closer than 6 to (20, 20) become visible,
// those closer than 12 explored.
TEST_F(WorldTest, ExploringMarksADiscVisibleAndAWiderRingExploredForTheTeamAlone) {
  FakeWorld world;
  MapBuilder(*world.getMap()).surface(64, 64);
  const Vrell::Game::Map &map = *world.getMap();
  for (int sight : {10, 11}) {
    FakeWorld fresh;
    MapBuilder(*fresh.getMap()).surface(64, 64);
    fresh.exploreCells(Vec2i(40, 40), sight, 3);
    // The rows sit on both sides of each limit, and both limits are strict. (26, 20) is exactly 6
    // away and not visible, (32, 20) exactly 12 away and not explored. The diagonals show that
    // distance is Euclidean: (28, 28) is about 11.3 away, (29, 29) about 12.7.
    const struct {
      Vec2i surfacePos;
      bool visible, explored;
    } cases[] = {
        {{20, 20}, true, true},  {{25, 20}, true, true},   {{26, 20}, false, true},
        {{25, 24}, false, true}, {{31, 20}, false, true},  {{32, 20}, false, false},
        {{28, 28}, false, true}, {{29, 29}, false, false},
    };
    for (const auto &c : cases) {
      const Vrell::Game::SurfaceCell *sc = fresh.getMap()->getSurfaceCell(c.surfacePos);
      EXPECT_EQ(sc->isVisible(3), c.visible) << sight << " " << c.surfacePos.toString();
      EXPECT_EQ(sc->isExplored(3), c.explored) << sight << " " << c.surfacePos.toString();
      EXPECT_FALSE(sc->isExplored(2));
    }
  }
  // Near the corner the disc is cut by the grid.
  world.exploreCells(Vec2i(0, 0), 10, 0);
  EXPECT_TRUE(map.getSurfaceCell(0, 0)->isVisible(0));
  EXPECT_TRUE(map.getSurfaceCell(11, 0)->isExplored(0));
}

// An override of 0 reveals the world even without a match, unless it is ignored. At -1 the result
// depends on the match, the local team and the faction asked about: team 8 reveals it for faction
// 0 but not for faction 1.
TEST_F(WorldTest, TheWorldIsRevealedByAFogOverrideOrToTheLocalObserver) {
  const struct {
    const char *name;
    bool inGame;
    int override_, localTeam, faction;
    bool ignoreOverride, revealed;
  } cases[] = {
      {"fog switched off", false, 0, 0, 5, false, true},
      {"override ignored", false, 0, 0, 5, true, false},
      {"fog switched on", true, 1, 0, 0, false, false},
      {"no match", false, -1, 8, 0, false, false},
      {"local observer", true, -1, 8, 0, false, true},
      {"another faction", true, -1, 8, 1, false, false},
      {"local player", true, -1, 0, 0, false, false},
  };
  for (const auto &c : cases) {
    // Declared before the world, the game is destroyed after it, so the pointer given to setGame
    // stays valid throughout.
    FakeGame game;
    FakeWorld world;
    world.setGame(c.inGame ? &game : nullptr);
    world.setFogOfWarOverride(c.override_);
    world.setThisTeamIndex(c.localTeam);
    EXPECT_EQ(world.isWorldRevealedToPlayer(c.faction, c.ignoreOverride), c.revealed) << c.name;
  }
}

TEST_F(WorldTest, AFakeWorldHandsOutTheUnitUpdaterItIsGiven) {
  FakeWorld world;
  auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
  // Taken before the move, which leaves updater null.
  KorvaneTest::ScriptedUnitUpdater *scripted = updater.get();
  scripted->unitsInRange = {KorvaneTest::unitHandle(2)};
  world.setUnitUpdater(std::move(updater));
  world.setFogOfWar(true);

  Vrell::Game::UnitUpdater *unitUpdater = world.getUnitUpdater();
  // Stops the test here on a mismatch, before the pointer is used below.
  ASSERT_EQ(unitUpdater, scripted);
  EXPECT_EQ(unitUpdater->findUnitsInRange(KorvaneTest::unitHandle(1), 5),
            std::vector<Vrell::Game::Unit *>{KorvaneTest::unitHandle(2)});
  unitUpdater->updateUnitCommand(KorvaneTest::unitHandle(1), -1);
  EXPECT_EQ(scripted->rangeQueries.at(0).second, 5);
  EXPECT_EQ(scripted->updatedCommands.at(0).second, -1);
  EXPECT_TRUE(world.getFogOfWar());

  Vrell::Game::UnitUpdater plain;
  EXPECT_TRUE(plain.findUnitsInRange(KorvaneTest::unitHandle(1), 5).empty());
}

}  // namespace
