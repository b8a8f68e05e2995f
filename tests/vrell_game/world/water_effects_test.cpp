// The water splashes and attack markers: how long a splash lives by its size and the amount it
// ages by (single precision), how finished records are reused, and the water phase's wrap.
#include "world/water_effects.h"

#include <gtest/gtest.h>

#include "global/game_constants.h"

namespace {

using Shared::Graphics::Vec2f;
using Vrell::Game::GameConstants;
using Vrell::Game::WaterEffects;

// A row pairs the arguments of addWaterSplash and update with what they must lead to: unit sizes 1
// and 2 give splash size 1, unit sizes 3 and 4 give splash size 2.
struct Lifetime {
  float amount;
  int unitSize;
  int expectedSplashSize;
  // The update during which the splash's age first exceeds 1.
  int disabledByUpdate;
};

class WaterSplashLifetime : public testing::TestWithParam<Lifetime> {};

TEST_P(WaterSplashLifetime, DisabledByTheFirstUpdatePastOneAndKeepsItsAge) {
  const Lifetime &c = GetParam();
  // The expected update counts hold only at 40 updates a second: a size 1 splash aged by 1.0 gains
  // about 1/40 each time, reaches about 1 after 40 updates and passes it on the 41st.
  ASSERT_EQ(GameConstants::updateFps, 40);
  WaterEffects effects;
  effects.addWaterSplash(Vec2f(3.5f, 4.25f), c.unitSize);
  ASSERT_EQ(effects.getWaterSplashCount(), 1);
  EXPECT_EQ(effects.getWaterSplash(0)->getSize(), c.expectedSplashSize);
  for (int update = 1; update < c.disabledByUpdate; ++update) {
    effects.update(c.amount);
    ASSERT_TRUE(effects.getWaterSplash(0)->getEnabled()) << "update " << update;
  }
  effects.update(c.amount);
  EXPECT_FALSE(effects.getWaterSplash(0)->getEnabled());
  const float finished = effects.getWaterSplash(0)->getAnim();
  EXPECT_GT(finished, 1.0f);
  effects.update(c.amount);
  EXPECT_EQ(effects.getWaterSplash(0)->getAnim(), finished) << "a finished record stops ageing";
}

// Size 2 ages at half the pace, hence 81 instead of 41. In the last row 0.25 / 40 = 0.00625, and
// 160 such steps make exactly 1 on paper; the rounding of the float sum carries it just above 1,
// so the splash ends at 160 and not at 161.
INSTANTIATE_TEST_SUITE_P(BySizeAndAmount, WaterSplashLifetime,
                         testing::Values(Lifetime{1.0f, 1, 1, 41}, Lifetime{1.0f, 2, 1, 41},
                                         Lifetime{1.0f, 3, 2, 81}, Lifetime{1.0f, 4, 2, 81},
                                         // An attack marker: always size 1, a quarter per frame.
                                         Lifetime{0.25f, 1, 1, 160}));

TEST(WaterEffectsTest, FinishedRecordsAreReusedLowestFirstAndTheListNeverShrinks) {
  WaterEffects effects;
  for (int i = 0; i < 3; ++i) effects.addWaterSplash(Vec2f(static_cast<float>(i), 0.0f), 1);
  for (int frame = 0; frame < 41; ++frame) effects.update(1.0f);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(effects.getWaterSplash(i)->getEnabled());

  // Unit size 3 and x from 10 upwards differ from the first batch, so the checks below tell a
  // rewritten record from a stale one, and x = 10 + i shows the order of reuse.
  for (int i = 0; i < 3; ++i) effects.addWaterSplash(Vec2f(10.0f + static_cast<float>(i), 1), 3);
  ASSERT_EQ(effects.getWaterSplashCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto *splash = effects.getWaterSplash(i);
    EXPECT_TRUE(splash->getEnabled());
    EXPECT_EQ(splash->getPos().x, 10.0f + static_cast<float>(i)) << "record " << i;
    EXPECT_EQ(splash->getSize(), 2);
    EXPECT_EQ(splash->getAnim(), 0.0f);
  }
  effects.addWaterSplash(Vec2f(20.0f, 0.0f), 1);
  EXPECT_EQ(effects.getWaterSplashCount(), 4) << "all alive: appended";
}

TEST(WaterEffectsTest, ANewSplashTakesTheFirstDisabledRecordAheadOfLaterOnes) {
  WaterEffects effects;
  effects.addWaterSplash(Vec2f(0.0f, 0.0f), 1);
  // The first splash gets 20 + 21 = 41 updates and is finished; the second gets only 21 and is
  // about halfway, so exactly one record is free.
  for (int frame = 0; frame < 20; ++frame) effects.update(1.0f);
  effects.addWaterSplash(Vec2f(1.0f, 0.0f), 1);
  for (int frame = 0; frame < 21; ++frame) effects.update(1.0f);
  ASSERT_FALSE(effects.getWaterSplash(0)->getEnabled());
  ASSERT_TRUE(effects.getWaterSplash(1)->getEnabled());
  effects.addWaterSplash(Vec2f(2.0f, 0.0f), 1);
  EXPECT_EQ(effects.getWaterSplashCount(), 2);
  EXPECT_EQ(effects.getWaterSplash(0)->getPos().x, 2.0f);
}

TEST(WaterEffectsTest, ThePhaseWrapsToZeroOnTheFirstFramePastOne) {
  WaterEffects effects;
  float before = 0.0f;
  int frame = 0;
  // The loop ends when the phase falls, leaving the last value before the wrap in before. The
  // limit of 200 frames stops a phase that never wraps from hanging the test.
  while (effects.getAnim() >= before) {
    before = effects.getAnim();
    effects.update(1.0f);
    ASSERT_LT(++frame, 200);
  }
  EXPECT_EQ(effects.getAnim(), 0.0f) << "never the excess";
  EXPECT_GT(before + 0.5f / 40.0f, 1.0f);
  EXPECT_LE(before, 1.0f);
  EXPECT_EQ(frame, 81) << "0.0125 a frame, in single precision";
}

}  // namespace
