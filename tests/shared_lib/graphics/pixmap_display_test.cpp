// Rescaling a pixmap through GLU, which needs a current OpenGL context (Xvfb with Mesa's
// software renderer).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/pixmap.h"
#include "platform/sdl/runtime_flags.h"
#include "shared_lib/graphics/gl_test_window.h"

using namespace Shared::Graphics;
using Shared::Platform::RuntimeFlags;

namespace {

// Rescales small pixmaps inside a live GL context, then checks the size, sample pixels or printed
// output. The fixture's base class supplies the context, and its tear-down resets the process-wide
// verbose flag that one test sets. Where output matters, capture starts just before the scale call
// and ends before the first expectation on it.
class PixmapScale : public KorvaneTest::GlTestWindow {
 protected:
  void TearDown() override {
    // Runs after a failed ASSERT too, so a test that stops early cannot leave the flag set for
    // later ones.
    RuntimeFlags::verbose = false;
    GlTestWindow::TearDown();
  }
};

void fill(Pixmap2D &pixmap, const uint8_t *value) {
  pixmap.setPixels(value);
}

}  // namespace

TEST_F(PixmapScale, ReachesTheNewSizeAndKeepsTheColours) {
  Pixmap2D pixmap(100, 60, 3);
  const uint8_t colour[3] = {40, 120, 200};
  fill(pixmap, colour);
  // The left half a different colour, so that the picture must keep its layout.
  const uint8_t left[3] = {250, 10, 0};
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 50; ++x) pixmap.setPixel(x, y, left);
  }
  RuntimeFlags::verbose = true;
  testing::internal::CaptureStdout();
  pixmap.scale(GL_RGB, 128, 64);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scaled image from [100 x 60] to [128 x 64]\n");
  ASSERT_EQ(pixmap.getW(), 128);
  ASSERT_EQ(pixmap.getH(), 64);
  EXPECT_EQ(pixmap.getPixelByteCount(), 128u * 64 * 3);
  uint8_t pixel[3];
  // The seam moves from x = 50 to x = 50 * 128 / 100 = 64, so columns 10 and 120 lie well clear of
  // any blending there.
  pixmap.getPixel(10, 5, pixel);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), std::vector<uint8_t>(left, left + 3));
  pixmap.getPixel(120, 60, pixel);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), std::vector<uint8_t>(colour, colour + 3));
}

TEST_F(PixmapScale, RowsOfAnyLengthAreReadWhole) {
  // Three pixels of three bytes: rows of 9 bytes, which GLU at its default alignment of 4
  // would read as 12.
  Pixmap2D pixmap(3, 3, 3);
  for (int y = 0; y < 3; ++y) {
    // Rows run from (0, 200, 60) over (80, 120, 60) to (160, 40, 60); blue is the same in each, so
    // any blend of rows must still give 60.
    const uint8_t row[3] = {uint8_t(80 * y), uint8_t(200 - 80 * y), 60};
    for (int x = 0; x < 3; ++x) pixmap.setPixel(x, y, row);
  }
  pixmap.scale(GL_RGB, 3, 6);
  for (int y = 0; y < 6; ++y) {
    SCOPED_TRACE(y);
    uint8_t first[3], last[3];
    pixmap.getPixel(0, y, first);
    pixmap.getPixel(2, y, last);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 3), std::vector<uint8_t>(last, last + 3))
        << "each row stays one colour";
    EXPECT_EQ(first[2], 60);
  }
}

TEST_F(PixmapScale, AGluErrorIsPrintedAndChangesNothing) {
  Pixmap2D pixmap(4, 4, 4);
  const uint8_t colour[4] = {1, 2, 3, 4};
  fill(pixmap, colour);
  testing::internal::CaptureStdout();
  pixmap.scale(0x1234, 8, 8);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("ERROR Scaling image from [4 x 4] to [8 x 8] error: ", 0), 0u) << printed;
  EXPECT_EQ(pixmap.getW(), 4);
  EXPECT_EQ(pixmap.getH(), 4);
  // Byte 63 is the last of the 64: component 3 of pixel (3, 3).
  EXPECT_EQ(pixmap.getPixels()[15 * 4 + 3], 4);
}
