#include "toolkit/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/pixmap.h"
#include "support/test_support.h"

using KorvaneTest::errorOf;
using KorvaneTest::scratchDir;
using namespace KorvaneContent;

namespace {

// A picture that uses every helper, so that a writer or reader that swaps rows, channels or
// alpha shows.
Image picture(int components, int32_t seed) {
  Image image(24, 16, components);
  image.gradient(Rgba{10, 20, 30, 0}, Rgba{250, 200, 150, 255}, Direction::vertical);
  Random random(seed);
  image.noise(random, 12, 4);
  image.rectangle(2, 3, 5, 4, Rgba{255, 0, 0, 128});
  image.circle(16, 8, 5, Rgba{0, 0, 255, 0});
  return image;
}

TEST(Image, FilesWrittenThroughTheEngineReadBackEqual) {
  const struct {
    const char *file;
    int components;
    // The PNG reader expands grey to RGB.
    int readComponents;
  } cases[] = {{"rgba.tga", 4, 4}, {"rgb.tga", 3, 3},  {"grey.tga", 1, 1}, {"rgba.png", 4, 4},
               {"rgb.png", 3, 3},  {"grey.png", 1, 3}, {"rgb.bmp", 3, 3}};
  for (const auto &c : cases) {
    Image image = picture(c.components, 7);
    const std::string path = scratchDir() + "textures/" + c.file;
    image.save(path);
    Shared::Graphics::Pixmap2D read;
    read.load(path);
    ASSERT_EQ(read.getW(), image.getWidth()) << c.file;
    ASSERT_EQ(read.getH(), image.getHeight()) << c.file;
    ASSERT_EQ(read.getComponents(), c.readComponents) << c.file;
    for (int y = 0; y < image.getHeight(); ++y) {
      for (int x = 0; x < image.getWidth(); ++x) {
        uint8_t written[4] = {}, back[4] = {};
        image.getPixmap().getPixel(x, y, written);
        read.getPixel(x, y, back);
        for (int k = 0; k < c.readComponents; ++k) {
          ASSERT_EQ(back[k], written[c.components == 1 ? 0 : k])
              << c.file << " pixel " << x << ", " << y << " component " << k;
        }
      }
    }
  }
}

TEST(Image, DrawingHelpersPaintWhereTheySay) {
  Image image(8, 6, 4);
  EXPECT_EQ(image.pixel(3, 3), (Rgba{0, 0, 0, 0}));
  image.gradient(Rgba{0, 0, 0, 255}, Rgba{70, 140, 255, 255}, Direction::horizontal);
  EXPECT_EQ(image.pixel(0, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(image.pixel(7, 0), (Rgba{70, 140, 255, 255}));
  // Column 3 of 7 steps: 30, 60 and 109.29 rounded.
  EXPECT_EQ(image.pixel(3, 2), (Rgba{30, 60, 109, 255}));

  // Clipped at the edges: only the pixels inside change.
  image.rectangle(-2, 4, 4, 10, Rgba{1, 2, 3, 0});
  EXPECT_EQ(image.pixel(0, 5), (Rgba{1, 2, 3, 0}));
  EXPECT_EQ(image.pixel(1, 4), (Rgba{1, 2, 3, 0}));
  EXPECT_EQ(image.pixel(2, 4).a, 255);
  EXPECT_EQ(image.pixel(1, 3).a, 255);

  // A circle of radius 1.5 about a pixel centre covers that pixel and its eight neighbours.
  Image disc(5, 5, 1);
  disc.circle(2.5f, 2.5f, 1.5f, Rgba::grey(9));
  int covered = 0;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) covered += disc.pixel(x, y).r == 9 ? 1 : 0;
  }
  EXPECT_EQ(covered, 9);
  EXPECT_EQ(disc.pixel(1, 1).r, 9);
  EXPECT_EQ(disc.pixel(0, 2).r, 0);

  EXPECT_NE(errorOf([] { Image(2, 2, 2); }).find("An image has 1, 3 or 4 components, not 2"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              image.setPixel(8, 0, Rgba{});
            }).find("Pixel (8, 0) is outside the 8 x 6 image"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { image.pixel(0, -1); }).find("Pixel (0, -1) is outside the 8 x 6 image"),
            std::string::npos);
}

TEST(Image, NoiseKeepsAlphaAndTilesAcrossItsEdges) {
  Image image(16, 8, 4);
  image.fill(Rgba{128, 128, 128, 77});
  Random random(3);
  image.noise(random, 20, 4);
  bool varied = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Rgba p = image.pixel(x, y);
      EXPECT_EQ(p.a, 77);
      // The same offset on every colour component, within the amplitude.
      EXPECT_EQ(p.r, p.g);
      EXPECT_EQ(p.g, p.b);
      EXPECT_LE(std::abs(p.r - 128), 20);
      varied = varied || p.r != image.pixel(0, 0).r;
    }
  }
  EXPECT_TRUE(varied);
  // Neighbours across the wrap differ no more than neighbours inside: the corners wrap, so the
  // blotches run on from one edge into the other (cell 4: at most 40 / 4 per pixel, rounded).
  for (int y = 0; y < 8; ++y) {
    EXPECT_LE(std::abs(image.pixel(15, y).r - image.pixel(0, y).r), 11) << y;
  }
  for (int x = 0; x < 16; ++x) {
    EXPECT_LE(std::abs(image.pixel(x, 7).r - image.pixel(x, 0).r), 11) << x;
  }
}

}  // namespace
