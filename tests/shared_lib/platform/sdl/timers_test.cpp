/*
 * Tests a stopwatch and a fixed-rate interval timer against a clock that the tests move by hand,
 * so the expected times are exact and nothing sleeps. The fixture sets the clock to 5000 and
 * installs it before a test builds its timers, and takes it out again afterwards. Adding to
 * fakeNow is what makes time pass.
 */
#include <gtest/gtest.h>

#include "platform/sdl/chrono.h"
#include "platform/sdl/interval_timer.h"
#include "platform/sdl/ticks.h"

using namespace Shared::Platform;

namespace {

uint32_t fakeNow = 0;
uint32_t fakeTicks() {
  return fakeNow;
}

class Timers : public testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 5000;
    setTickSource(&fakeTicks);
  }
  void TearDown() override { setTickSource(nullptr); }
};

TEST_F(Timers, ChronoAccumulatesSpans) {
  Chrono idle(false);
  fakeNow += 300;
  EXPECT_EQ(idle.getMillis(), 0);
  EXPECT_EQ(idle.getSeconds(), 0);

  Chrono watch(true);
  EXPECT_EQ(watch.getMillis(), 0);
  fakeNow += 100;
  EXPECT_EQ(watch.stop(), 100);
  fakeNow += 50;
  watch.start();
  fakeNow += 100;
  EXPECT_EQ(watch.stop(), 100) << "stop returns the last span only";
  // Two spans of 100 ms; the 50 ms while the watch was stopped are left out.
  EXPECT_EQ(watch.getMillis(), 200);
  fakeNow += 1000;
  EXPECT_EQ(watch.getMillis(), 200) << "a stopped watch does not move";
}

TEST_F(Timers, ChronoTruncatesAndResets) {
  Chrono watch(true);
  fakeNow += 1999;
  EXPECT_EQ(watch.getSeconds(), 1);
  EXPECT_EQ(watch.getMillis(), 1999);
  EXPECT_EQ(watch.getMicros(), 1999000);
  watch.reset();
  EXPECT_TRUE(watch.isStarted());
  // The reset watch keeps running but counts from the reset, so 10 is expected and not 2009.
  fakeNow += 10;
  EXPECT_EQ(watch.getMillis(), 10);
}

TEST_F(Timers, ChronoSurvivesLongMatchesAndTheCounterWrap) {
  Chrono watch(true);
  // 80 minutes: a 32-bit product of milliseconds would have wrapped at about 71.6 minutes.
  fakeNow += 80u * 60u * 1000u;
  EXPECT_EQ(watch.getMillis(), 80ll * 60 * 1000);
  EXPECT_EQ(watch.getMicros(), 80ll * 60 * 1000 * 1000);

  // Adding 0x200 to 0xFFFFFF00 wraps to 0x100; the unsigned difference of the two readings is
  // still 0x200.
  fakeNow = 0xFFFFFF00u;
  Chrono acrossWrap(true);
  fakeNow += 0x200u;  // the 32-bit counter wraps
  EXPECT_EQ(acrossWrap.getMillis(), 0x200);
}

TEST_F(Timers, IntervalPeriods) {
  struct Case {
    float rate;
    uint32_t period;
  } cases[] = {{1, 1000}, {40, 25}, {100, 10}, {30, 33}};
  // The period is 1000 / rate with the fraction dropped: 30 per second gives 33 ms.
  for (const Case &c : cases) {
    IntervalTimer timer;
    timer.init(c.rate, 10);
    EXPECT_EQ(timer.getPeriod(), c.period) << c.rate;
  }
}

TEST_F(Timers, IntervalCatchUpIsLimitedPerFrameButNeverDropped) {
  IntervalTimer timer;
  timer.init(40, 10);
  fakeNow += 1000;  // a stall of 40 periods
  int total = 0;
  std::vector<int> perFrame;
  // The stall is worth 1000 / 25 = 40 steps. The limit of 10 makes isDue() return false once per
  // frame, which ends the inner loop, and the next frame goes on with the rest.
  while (total < 40) {
    int steps = 0;
    while (timer.isDue()) ++steps;
    perFrame.push_back(steps);
    total += steps;
  }
  EXPECT_EQ(perFrame, (std::vector<int>{10, 10, 10, 10}));
  EXPECT_FALSE(timer.isDue()) << "caught up: nothing more is due";
}

TEST_F(Timers, IntervalKeepsItsCadence) {
  IntervalTimer timer;
  timer.init(40, 10);
  int granted = 0;
  for (int call = 0; call < 100; ++call) {  // one second of frames every 10 ms
    fakeNow += 10;
    while (timer.isDue()) ++granted;
  }
  // The step due at 25 ms is granted at 30, yet the next stays due at 50. Counting from the grant
  // would give a step every 30 ms, about 33 in the second.
  EXPECT_EQ(granted, 40);
}

TEST_F(Timers, RestartDiscardsTheBacklog) {
  IntervalTimer timer;
  timer.init(100, 10);
  fakeNow += 500;
  // Drops the 50 periods of 10 ms that have piled up; the next step is due a full period after the
  // restart, at 9 + 1 ms.
  EXPECT_EQ(timer.restart(), fakeNow);
  EXPECT_FALSE(timer.isDue());
  fakeNow += 9;
  EXPECT_FALSE(timer.isDue());
  fakeNow += 1;
  EXPECT_TRUE(timer.isDue());
  EXPECT_FALSE(timer.isDue());
}

}  // namespace
