// Picking over the OpenGL frame, under Xvfb with Mesa's software renderer: models drawn flat in
// their picking colours are found by reading the frame back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/color_pick.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/pixel_read_buffers.h"
#include "shared_lib/graphics/gl/render_test_support.h"
#include "shared_lib/graphics/gl_test_window.h"

using namespace Shared::Graphics;

namespace {

// Draws flat-coloured models into an OpenGL frame, then asks the picking code which units lie in a
// rectangle of it. The fixture resets the shared pool of picking colours before each test, and a
// unit gives its colour back when it is destroyed. Drawing must come first, because a pick works
// from the pixels then in the frame. The answers are indices into the list of objects passed in,
// not colours or pointers, so the order of that list decides the expected numbers.
class Unit : public BaseColorPickEntity {
 public:
  ~Unit() override { recycleUniqueColor(); }
  std::string getUniquePickName() const override { return "unit " + getColorDescription(); }
};

class ColorPickDisplay : public KorvaneTest::GlTestWindow {
 protected:
  void SetUp() override {
    KorvaneTest::GlTestWindow::SetUp();
    BaseColorPickEntity::resetUniqueColors();
  }

  // Draws each unit's model in its colour through the renderer's picking mode.
  static void drawPicking(const std::vector<std::pair<Unit *, Model *>> &drawn) {
    Gl::ModelRendererGl renderer;
    renderer.begin(true, true, true, true);
    for (const auto &[unit, model] : drawn) {
      // The colour has to be set before the model is rendered, since picking mode draws with the
      // colour current at that moment.
      unit->setUniquePickingColor();
      renderer.render(model);
    }
    renderer.end();
  }
};

TEST_F(ColorPickDisplay, ModelsDrawnInTheirColoursAreFoundByTheirRectangles) {
  KorvaneTest::ModelLoader loader;
  Model *high = loader.load("high", {KorvaneTest::quadMesh(20, 150, 80, 200)});
  Model *low = loader.load("low", {KorvaneTest::quadMesh(200, 20, 260, 60)});
  Unit a, b;
  drawPicking({{&a, high}, {&b, low}});

  const std::vector<Unit *> objects = {&a, &b};
  // The whole window meets the low model first.
  EXPECT_EQ(BaseColorPickEntity::getPickedList(0, 0, width, height, objects),
            (std::vector<int>{1, 0}));
  // The rectangle is x, y, width and height from the lower left: this one spans x 10 to 110 and y
  // 140 to 220, which encloses the high quad and misses the low one.
  EXPECT_EQ(BaseColorPickEntity::getPickedList(10, 140, 100, 80, objects), (std::vector<int>{0}));
  EXPECT_EQ(BaseColorPickEntity::getPickedList(190, 10, 80, 60, objects), (std::vector<int>{1}));
  EXPECT_TRUE(BaseColorPickEntity::getPickedList(100, 100, 50, 30, objects).empty());
  // A null entry is passed over but keeps its place, so b is still reported as index 1.
  const std::vector<Unit *> withNull = {nullptr, &b};
  EXPECT_EQ(BaseColorPickEntity::getPickedList(0, 0, width, height, withNull),
            (std::vector<int>{1}));
  // The pixels are kept for the next look.
  ASSERT_NE(BaseColorPickEntity::getPickingPixels(), nullptr);
  EXPECT_EQ(BaseColorPickEntity::getPickingPixels()->getW(), width);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ColorPickDisplay, AThreeByThreeRectangleSamplesOnlyItsFirstPixel) {
  KorvaneTest::ModelLoader loader;
  // a covers the pixel (100, 100) only; b the rest of the 3 x 3 square and more.
  Model *dot = loader.load("dot", {KorvaneTest::quadMesh(100, 100, 101, 101)});
  Model *around = loader.load("around", {KorvaneTest::quadMesh(101, 90, 120, 120),
                                         KorvaneTest::quadMesh(90, 101, 101, 120)});
  Unit a, b;
  drawPicking({{&a, dot}, {&b, around}});
  // b comes first in the list, so a is index 1. Of the nine pixels at (100, 100), eight belong to
  // b; sampling any of them would add index 0 to the first result.
  const std::vector<Unit *> objects = {&b, &a};
  EXPECT_EQ(BaseColorPickEntity::getPickedList(100, 100, 3, 3, objects), (std::vector<int>{1}));
  EXPECT_EQ(BaseColorPickEntity::getPickedList(101, 100, 3, 3, objects), (std::vector<int>{0}));
}

TEST_F(ColorPickDisplay, ARectangleLargerThanTheReadBuffersIsReadIntoMemory) {
  KorvaneTest::ModelLoader loader;
  Model *model = loader.load("model", {KorvaneTest::quadMesh(280, 200, 318, 238)});
  Unit a;
  // The list holds a alone, so the columns past the window's edge, whose contents OpenGL leaves
  // undefined, cannot add another index.
  drawPicking({{&a, model}});
  const PixelReadBuffers buffers = getPixelReadBuffers();
  if (GLEW_ARB_pixel_buffer_object) {
    EXPECT_EQ(buffers.bytes, width * height * 4);
  }
  // Wider than the window: more bytes than a buffer holds.
  EXPECT_EQ(BaseColorPickEntity::getPickedList(0, 0, width + 64, height, std::vector<Unit *>{&a}),
            (std::vector<int>{0}));
}

TEST_F(ColorPickDisplay, AFullWindowPickWorksAfterTheWindowGrows) {
  // The window grows before anything is drawn, and both quads are needed: the far one lies near
  // the top right corner of the larger frame.
  changeVideoMode(640, 480);
  KorvaneTest::ModelLoader loader;
  Model *farCorner = loader.load("far", {KorvaneTest::quadMesh(560, 400, 620, 460)});
  Model *near = loader.load("near", {KorvaneTest::quadMesh(20, 20, 60, 60)});
  Unit a, b;
  drawPicking({{&a, farCorner}, {&b, near}});
  if (GLEW_ARB_pixel_buffer_object) {
    const PixelReadBuffers buffers = getPixelReadBuffers();
    // Four bytes a pixel makes 1228800 bytes for 640 x 480; a smaller buffer could not take the
    // full-window read below.
    EXPECT_GE(buffers.bytes, 640 * 480 * 4);
    for (const unsigned int id : buffers.ids) EXPECT_EQ(glIsBufferARB(id), GL_TRUE);
  }
  EXPECT_EQ(BaseColorPickEntity::getPickedList(0, 0, 640, 480, std::vector<Unit *>{&a, &b}),
            (std::vector<int>{1, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
