#include "game/game.h"

#include <gtest/gtest.h>

#include "game/script_manager.h"
#include "game/stats.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "world/world.h"

using KorvaneTest::FakeGame;
using KorvaneTest::unitHandle;
using Vrell::Game::Unit;

namespace {

// The world's map announces its unloading in the loading log, which reads the settings.
class GameTest : public testing::Test {
 protected:
  void SetUp() override { KorvaneTest::registeredGameSettings(); }
};

TEST_F(GameTest, AMatchOwnsItsWorldScriptsAndStatisticsAndKeepsItsSettings) {
  Vrell::Game::GameSettings settings;
  settings.setMap("delta");
  const Vrell::Game::Game game(nullptr, settings);
  ASSERT_NE(game.getWorld(), nullptr);
  ASSERT_NE(game.getScriptManager(), nullptr);
  EXPECT_EQ(game.getGameSettings()->getMap(), "delta");
  EXPECT_EQ(game.getStats(), game.getWorld()->getStats());
  EXPECT_EQ(game.getThisFactionIndex(), 0);
  EXPECT_EQ(game.getWorld()->getGame(), nullptr) << "set when the world is initialised";
}

TEST_F(GameTest, ADestroyedUnitLeavesTheSelectionAtItsFirstPlace) {
  FakeGame game;
  for (int id : {1, 2, 1, 3}) game.fakeSelection->add(unitHandle(id));
  game.removeUnitFromSelection(unitHandle(1));
  game.removeUnitFromSelection(unitHandle(9));
  ASSERT_EQ(game.fakeSelection->getCount(), 3);
  EXPECT_EQ(game.fakeSelection->getUnit(0), unitHandle(2));
  EXPECT_EQ(game.fakeSelection->getUnit(1), unitHandle(1));
  EXPECT_EQ(game.fakeSelection->getUnit(2), unitHandle(3));
}

TEST_F(GameTest, DeathsCountOnlyForUnitTypesThatCountThemAndConsumptionStartsOn) {
  Vrell::Game::Stats stats;
  stats.die(3, true);
  stats.die(3, false);
  stats.die(3, true);
  EXPECT_EQ(stats.getDeaths(3), 2);
  EXPECT_EQ(stats.getDeaths(2), 0);

  Vrell::Game::ScriptManager scripts;
  for (int i = 0; i < Vrell::Game::GameSettings::maxSlots; ++i) {
    EXPECT_TRUE(scripts.getPlayerModifiers(i)->getConsumeEnabled());
  }
  scripts.getPlayerModifiers(4)->setConsumeEnabled(false);
  EXPECT_FALSE(scripts.getPlayerModifiers(4)->getConsumeEnabled());
  EXPECT_TRUE(scripts.getPlayerModifiers(5)->getConsumeEnabled());
}

}  // namespace
