// The unit updater: its binding to a match and the path finder it owns.
#include "world/unit_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "ai/path_finder.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/type_instances/running_unit_support.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using Shared::Graphics::Vec2i;

namespace {

class UnitUpdaterInitTest : public RunningUnitTest::RunningUnitFixture {
 protected:
  void TearDown() override {
    KorvaneTest::overrideGameSettings({{"AttackWarnRange", ""}});
    RunningUnitFixture::TearDown();
  }
};

TEST_F(UnitUpdaterInitTest, InitTakesTheWarnRangeAndHandsTheMapToANewPathFinder) {
  const struct {
    const char *setting;  // "" leaves the setting unset
    float range;
  } cases[] = {{"", 50.0f}, {"12.5", 12.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    KorvaneTest::overrideGameSettings({{"AttackWarnRange", c.setting}});
    UnitUpdater updater;
    EXPECT_EQ(updater.getPathFinder(), nullptr);
    updater.init(game.get());
    EXPECT_EQ(updater.getAttackWarnRange(), c.range);
    ASSERT_NE(updater.getPathFinder(), nullptr);
    for (int f = 0; f < pathFindFactionCount; ++f) {
      EXPECT_EQ(updater.getPathFinder()->getFactionState(f).nodePool.size(),
                static_cast<std::size_t>(pathFindNodesAbsoluteMax));
      EXPECT_EQ(updater.getPathFinder()->getFactionState(f).useMaxNodeCount, pathFindNodesMax);
    }
  }
}

TEST_F(UnitUpdaterInitTest, AnotherPathFinderTypeIsRefusedBeforeAnyPathFinderExists) {
  GameSettings settings;
  settings.setPathFinderType(1);
  KorvaneTest::FakeGame otherGame(settings);
  UnitUpdater updater;
  EXPECT_THAT(errorOf([&] { updater.init(&otherGame); }),
              testing::StartsWith("detected unsupported pathfinder type!\n"));
  EXPECT_EQ(updater.getPathFinder(), nullptr);
}

TEST_F(UnitUpdaterInitTest, PrecachesAreDroppedPerUnitOrAllAtOnce) {
  const UnitType &knight = mobile();
  std::unique_ptr<Unit> first(construct(1, knight, Vec2i(1, 1)));
  std::unique_ptr<Unit> second(construct(2, knight, Vec2i(3, 3)));

  UnitUpdater updater;
  // Before init there is no path finder to reach.
  updater.removeUnitPrecache(first.get());
  updater.clearCaches();

  updater.init(game.get());
  PathFinder &pathFinder = *updater.getPathFinder();
  const auto &state = pathFinder.getFactionState(0);
  pathFinder.clearUnitPrecache(first.get());
  pathFinder.clearUnitPrecache(second.get());

  updater.removeUnitPrecache(first.get());
  EXPECT_EQ(state.precachedTravelState.count(1), 0u);
  EXPECT_EQ(state.precachedPath.count(1), 0u);
  EXPECT_EQ(state.precachedTravelState.count(2), 1u);

  updater.clearCaches();
  EXPECT_TRUE(state.precachedTravelState.empty());
  EXPECT_TRUE(state.precachedPath.empty());
}

}  // namespace
