// The map preview drawn from a fake map under Xvfb with Mesa's software renderer, read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "graphics/base_renderer.h"
#include "graphics/map_preview_view.h"
#include "shared_lib/graphics/gl_test_window.h"

namespace {

// A 4 by 4 map whose cells all start as surface 1 at height 10 with no object, resource or cliff,
// so a test sets only the cells it is about.
class FakeMap : public Shared::Graphics::MapPreviewView {
 public:
  static constexpr int size = 4;
  struct Cell {
    int surface = 1;
    float height = 10;
    int object = 0;
    int resource = 0;
    bool cliff = false;
  };

  int getW() const override { return size; }
  int getH() const override { return size; }
  int getWaterLevel() const override { return waterLevel; }
  int getCliffLevel() const override { return cliffLevel; }
  int getMaxFactions() const override { return 1; }
  float getHeight(int x, int y) const override { return cells[x][y].height; }
  int getSurface(int x, int y) const override { return cells[x][y].surface; }
  int getObject(int x, int y) const override { return cells[x][y].object; }
  int getResource(int x, int y) const override { return cells[x][y].resource; }
  bool isCliff(int x, int y) const override { return cells[x][y].cliff; }
  // The player index is ignored; with one faction, the start location is cell (2, 2).
  int getStartLocationX(int) const override { return 2; }
  int getStartLocationY(int) const override { return 2; }

  // The first index is x and the second y, as in the getters.
  Cell cells[size][size];
  int waterLevel = 10;
  int cliffLevel = 1;
};

class BaseRendererDisplay : public KorvaneTest::GlTestWindow {
 protected:
  static constexpr int cellSize = 20;
  // A point of the cell clear of its edges, its centre marker and its diagonals.
  static std::vector<int> fillOf(int i, int j) {
    // Map row 0 lies at the top of the window, where y is largest, so j is subtracted from height:
    // fillOf(2, 1) reads x 43, y height - 30.
    return pixel(i * cellSize + 3, height - j * cellSize - 10);
  }
  static std::vector<int> centreOf(int i, int j) {
    return pixel(i * cellSize + 10, height - j * cellSize - 10);
  }
  static std::vector<int> bytes(float r, float g, float b) {
    // Values above 1 are clamped before scaling and the 0.5 rounds to the nearest byte: 0.35 gives
    // 89.25 and so 89.
    auto byte = [](float v) { return static_cast<int>(std::min(v, 1.0f) * 255.0f + 0.5f); };
    return {byte(r), byte(g), byte(b)};
  }
  static bool near(const std::vector<int> &actual, const std::vector<int> &expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Each channel may be off by 2, which leaves room for rounding in the renderer and the
      // driver.
      if (std::abs(actual[i] - expected[i]) > 2) return false;
    }
    return true;
  }
};

TEST_F(BaseRendererDisplay, CellsObjectsResourcesAndStartLocationsShowInTheirColours) {
  FakeMap map;
  map.cells[1][0].surface = 2;
  map.cells[2][0].surface = 9;  // unknown: the colour of the cell before
  map.cells[3][0].surface = 3;
  map.cells[3][0].height = 4;  // under water
  map.cells[0][1].surface = 4;
  map.cells[1][1].surface = 5;
  map.cells[2][1].cliff = true;
  map.cells[3][2].object = 1;
  map.cells[0][2].resource = 1;

  Shared::Graphics::BaseRenderer renderer;
  // The surface is set up before the map is drawn on it.
  renderer.initMapSurface(width, height);
  renderer.renderMap(&map, 0, 0, width, height, cellSize, false);

  // Heights of 10 are 0.5; the water level of 10 covers only the lower cell.
  EXPECT_TRUE(near(fillOf(0, 0), bytes(0, 0.4f, 0))) << fillOf(0, 0)[1];
  EXPECT_TRUE(near(fillOf(1, 0), bytes(0.2f, 0.3f, 0)));
  EXPECT_TRUE(near(fillOf(2, 0), bytes(0.2f, 0.3f, 0)));
  // On the scale where 10 is 0.5, height 4 is 0.2; red and green are that value times 0.6 and 0.3,
  // about 31 and 15 as bytes.
  EXPECT_TRUE(near(fillOf(3, 0), bytes(0.2f * 0.6f, 0.2f * 0.3f, 0.3f)));
  EXPECT_TRUE(near(fillOf(0, 1), bytes(0.35f, 0.35f, 0.35f)));
  EXPECT_TRUE(near(fillOf(1, 1), bytes(0.35f, 0.25f, 0.15f)));
  EXPECT_TRUE(near(fillOf(2, 1), bytes(0.475f, 0.4f, 0))) << "the cliff colour";
  EXPECT_TRUE(near(centreOf(2, 1), bytes(0, 0, 0))) << "a cliff is marked";
  EXPECT_TRUE(near(centreOf(3, 2), bytes(1, 0, 0))) << "an object point";
  // The object marks only the centre, so the rest of its cell keeps the ground colour.
  EXPECT_TRUE(near(fillOf(3, 2), bytes(0, 0.4f, 0)));
  EXPECT_TRUE(near(centreOf(0, 2), bytes(1, 1, 0))) << "a resource cross";
  EXPECT_TRUE(near(centreOf(2, 2), bytes(1, 0, 0))) << "player 0's start location";
  EXPECT_TRUE(near(centreOf(1, 1), bytes(1, 0, 0))) << "the start cross spans three cells";
  // No marker reaches this cell, so even its centre shows plain ground.
  EXPECT_TRUE(near(centreOf(0, 3), bytes(0, 0.4f, 0)));

  GLfloat lineWidth = 0;
  // Drawing must leave the line width at 1, the OpenGL default, or later line drawing would
  // inherit another one.
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  EXPECT_EQ(lineWidth, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
