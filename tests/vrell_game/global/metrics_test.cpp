/*
 * Checks how screen pixels map onto the 1000 by 750 virtual grid, which points count as inside the
 * two panels laid out on that grid, and where the screen size comes from. The first two tests
 * build their own objects from explicit sizes. The last one works on shared state: it writes the
 * registered settings and then reloads the singleton, so a reload has to follow the settings it
 * should pick up. Its steps depend on each other and end with both size settings blank.
 */
#include "global/metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"

using Shared::Platform::korvane_runtime_error;
using testing::HasSubstr;
using Vrell::Game::Config;
using Vrell::Game::Metrics;

namespace {

Config &gameSettings() {
  return KorvaneTest::registeredGameSettings();
}

struct ConversionCase {
  int screenW;
  int screenH;
  int x;
  int y;
  int virtualX;
  int virtualY;
};

// The result is pixel * 1000 / width, or pixel * 750 / height, with the fraction cut off. On an
// 800 wide screen 799 gives 998.75 and so 998, and -799 gives -998, where rounding down would give
// -999.
TEST(MetricsTest, RealToVirtualTruncatesTowardZero) {
  const ConversionCase cases[] = {
      {1280, 1024, 640, 512, 500, 375},
      {1280, 1024, 1279, 1023, 999, 749},
      {1280, 1024, 0, 0, 0, 0},
      {800, 600, 799, 599, 998, 748},
      {800, 600, -799, -599, -998, -748},
      {1000, 750, 123, 456, 123, 456},
      {640, 480, 1, 1, 1, 1},
      {1920, 1080, 1, 1, 0, 0},
  };
  for (const ConversionCase &c : cases) {
    const Metrics metrics(c.screenW, c.screenH);
    EXPECT_EQ(metrics.toVirtualX(c.x), c.virtualX) << c.screenW << " " << c.x;
    EXPECT_EQ(metrics.toVirtualY(c.y), c.virtualY) << c.screenH << " " << c.y;
  }
  EXPECT_FLOAT_EQ(Metrics(1280, 1024).getAspectRatio(), 1.25f);
  EXPECT_FLOAT_EQ(Metrics(1920, 1080).getAspectRatio(), 1920.0f / 1080.0f);
}

struct RectangleCase {
  int x;
  int y;
  bool inMinimap;
  bool inDisplay;
};

// A point on the border is outside on all four sides. The minimap starts at x 10 and is 128 wide,
// so 11 to 137 hit while 10 and 138 miss.
TEST(MetricsTest, PanelRectanglesExcludeTheirEdges) {
  const Metrics metrics(1024, 768);
  EXPECT_EQ(metrics.getVirtualWidth(), 1000);
  EXPECT_EQ(metrics.getVirtualHeight(), 750);
  EXPECT_EQ(metrics.getMinimapX(), 10);
  EXPECT_EQ(metrics.getMinimapY(), 608);
  EXPECT_EQ(metrics.getMinimapWidth(), 128);
  EXPECT_EQ(metrics.getMinimapHeight(), 128);
  EXPECT_EQ(metrics.getDisplayX(), 800);
  EXPECT_EQ(metrics.getDisplayY(), 250);
  EXPECT_EQ(metrics.getDisplayHeight(), 480);
  EXPECT_EQ(metrics.getDisplayWidth(), 128);

  const RectangleCase cases[] = {
      {10, 700, false, false},  {11, 609, true, false},  {137, 700, true, false},
      {138, 700, false, false}, {50, 608, false, false}, {50, 735, true, false},
      {50, 736, false, false},  {850, 729, false, true}, {850, 730, false, false},
      {850, 250, false, false}, {850, 251, false, true}, {800, 400, false, false},
      {801, 400, false, true},  {927, 400, false, true}, {928, 400, false, false},
  };
  for (const RectangleCase &c : cases) {
    EXPECT_EQ(metrics.isInMinimap(c.x, c.y), c.inMinimap) << c.x << "," << c.y;
    EXPECT_EQ(metrics.isInDisplay(c.x, c.y), c.inDisplay) << c.x << "," << c.y;
  }
}

TEST(MetricsTest, MissingSizesComeFromTheSettings) {
  Config &settings = gameSettings();
  settings.setInt("ScreenWidth", 1024, true);
  settings.setInt("ScreenHeight", 768, true);
  // Zero stands for a size not given: the width falls back to the setting 1024, while the given
  // 600 wins over the setting 768.
  Metrics::reload(0, 600);
  EXPECT_EQ(Metrics::getInstance().getScreenW(), 1024);
  EXPECT_EQ(Metrics::getInstance().getScreenH(), 600);
  Metrics::reload();
  EXPECT_EQ(Metrics::getInstance().getScreenH(), 768);
  Metrics::reload(1280, 1024);
  EXPECT_EQ(Metrics::getInstance().toVirtualX(640), 500);

  settings.setInt("ScreenWidth", 0, true);
  settings.setInt("ScreenHeight", 0, true);
  // With both settings at 0 the object can still be built; the error comes from the first division
  // by a size.
  const Metrics zero;
  try {
    zero.toVirtualX(1);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("div by 0 screenW == 0"));
  }
  try {
    zero.toVirtualY(1);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("div by 0 screenH == 0"));
  }
  EXPECT_THROW(zero.getAspectRatio(), korvane_runtime_error);

  // Without the settings the size cannot be known.
  settings.setString("ScreenWidth", "", true);
  settings.setString("ScreenHeight", "", true);
  EXPECT_THROW(Metrics(), std::runtime_error);
  EXPECT_THROW(Metrics(-1, 600), std::runtime_error);
  EXPECT_EQ(Metrics(640, 480).getScreenW(), 640) << "a given size reads no setting";
}

}  // namespace
