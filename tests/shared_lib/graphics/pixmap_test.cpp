// Pixmaps in memory: initialisation and its limits, pixel access and the float rule, and the
// blending and copying operations.
#include "graphics/pixmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "support/test_support.h"
#include "util/random_gen.h"

using namespace Shared::Graphics;
using KorvaneTest::errorOf;

namespace {

// Exercises pixmaps purely in memory, comparing raw bytes with values worked out by hand. Refused
// operations are checked through the text of their error and, in several cases, through the state
// left behind. The splat tests are the most delicate: they recompute one blended pixel
// independently, which works only while the order of pixels, corners and random draws stays the
// same on both sides.
std::vector<uint8_t> bytesOf(const Pixmap2D &pixmap) {
  return std::vector<uint8_t>(pixmap.getPixels(), pixmap.getPixels() + pixmap.getPixelByteCount());
}

void fill(Pixmap2D &pixmap, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Four bytes cover the largest component count used with this helper; for a three-component
  // pixmap the last one is just filler.
  const uint8_t value[4] = {r, g, b, a};
  pixmap.setPixels(value);
}

}  // namespace

TEST(Pixmap2DInit, RefusesSizesBelowOneOrBeyondTheLimitNamingThePath) {
  struct Case {
    int w, h, components;
    bool valid;
  };
  // The byte count w * h * components is what is limited, not only the sides: 16385 * 16384 * 4 is
  // 65536 bytes over 2^30.
  const Case cases[] =
      {
          {0, 10, 3, false},         {10, 10, 0, false}, {-1, 10, 3, false},
          {10, -5, 4, false},        {1, 1, 1, true},    {64, 32, 4, true},
          {16385, 16384, 4, false},  // one column beyond 2^30 bytes
          {65535, 65535, 4, false},  // the largest TGA header: 32-bit products would overflow
          {2147483647, 1, 3, false},
      };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " x " +
                 std::to_string(c.components));
    Pixmap2D pixmap;
    pixmap.setPath("textures/stone.tga");
    const std::string error = errorOf([&] { pixmap.init(c.w, c.h, c.components); });
    if (c.valid) {
      // This is the text errorOf returns when the action raises nothing.
      EXPECT_EQ(error, "(no error)");
      ASSERT_NE(pixmap.getPixels(), nullptr);
      // The cast comes first so that the whole product is worked out in 64 bits.
      EXPECT_EQ(pixmap.getPixelByteCount(), uint64_t(c.w) * c.h * c.components);
    } else {
      EXPECT_EQ(error.substr(0, error.find("\nStack Trace:")),
                "Invalid pixmap dimensions for [textures/stone.tga], h = " + std::to_string(c.h) +
                    ", w = " + std::to_string(c.w) +
                    ", components = " + std::to_string(c.components) + "\n");
      // The refused values stay, without pixels.
      EXPECT_EQ(pixmap.getW(), c.w);
      EXPECT_EQ(pixmap.getH(), c.h);
      EXPECT_EQ(pixmap.getComponents(), c.components);
      EXPECT_EQ(pixmap.getPixels(), nullptr);
    }
  }
}

TEST(PixmapInit, EveryKindStartsUnsetAndTheOtherInitialisersAreCappedToo) {
  const Pixmap2D plain;
  EXPECT_EQ(plain.getW(), -1);
  EXPECT_EQ(plain.getH(), -1);
  EXPECT_EQ(plain.getComponents(), -1);
  EXPECT_EQ(plain.getPixels(), nullptr);
  EXPECT_EQ(plain.getPixelByteCount(), 0u);
  // With two arguments these are the depth and the components; width and height stay unset until
  // init or a load.
  const Pixmap3D volume(4, 3);
  EXPECT_EQ(volume.getD(), 4);
  EXPECT_EQ(volume.getComponents(), 3);
  EXPECT_EQ(volume.getW(), -1);
  EXPECT_EQ(volume.getSlice(), 0);

  Pixmap1D row;
  EXPECT_NE(errorOf([&] { row.init(-1, 3); }).find("Invalid pixmap dimensions"), std::string::npos);
  // 2^29 pixels of 4 bytes are 2^31 bytes, twice the limit, although the width itself is a valid
  // int.
  EXPECT_NE(errorOf([&] { row.init(1 << 29, 4); }).find("Invalid pixmap dimensions"),
            std::string::npos);
  row.init(16, 4);
  EXPECT_EQ(row.getPixelByteCount(), 64u);

  Pixmap3D cube;
  // 1024 * 1024 * 1024 * 4 is 2^32, which 32-bit arithmetic would wrap to 0 and so let through.
  EXPECT_NE(errorOf([&] { cube.init(1024, 1024, 1024, 4); }).find("Invalid pixmap dimensions"),
            std::string::npos);
  EXPECT_EQ(cube.getPixels(), nullptr);
  cube.init(4, 2, 3, 3);
  EXPECT_EQ(cube.getPixelByteCount(), 72u);
  cube.deletePixels();
  EXPECT_EQ(cube.getPixels(), nullptr);
  EXPECT_EQ(cube.getW(), 4) << "dimensions outlive the released pixels";

  PixmapCube faces;
  faces.init(8, 4, 4);
  EXPECT_EQ(faces.getPixelByteCount(), 6u * 8 * 4 * 4);
  // Faces are numbered 0 to 5, so 6 is the first bad index.
  EXPECT_NE(errorOf([&] { faces.getFace(6); }).find("Invalid cube map face: 6"), std::string::npos);
  faces.deletePixels();
  for (int i = 0; i < cubeFaceCount; ++i) EXPECT_EQ(faces.getFace(i)->getPixels(), nullptr);
}

TEST(PixmapPixels, FloatToByteTruncatesAndKeepsTheLowEightBits) {
  struct Case {
    float value;
    uint8_t byte;
  };
  // The value is multiplied by 255 and cut, not rounded: 0.999 gives 254.7 and so 254, 0.5 gives
  // 127.5 and so 127. A negative value wraps the same way as a large one: -0.5 becomes -127,
  // stored as 256 - 127 = 129.
  const Case cases[] = {{0.999f, 254}, {1.0f, 255}, {0.5f, 127},
                        {0.0f, 0},     {1.5f, 126},  // 382 keeps its low eight bits
                        {-0.5f, 129}};
  Pixmap2D pixmap(1, 1, 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    pixmap.setComponent(0, 0, 1, c.value);
    uint8_t stored = 0;
    pixmap.getComponent(0, 0, 1, stored);
    EXPECT_EQ(stored, c.byte);
  }
  pixmap.setComponent(0, 0, 0, uint8_t{51});
  // 51 / 255 is 0.2; getPixelf reads component 0, so it must agree.
  EXPECT_FLOAT_EQ(pixmap.getComponentf(0, 0, 0), 0.2f);
  EXPECT_FLOAT_EQ(pixmap.getPixelf(0, 0), 0.2f);
}

TEST(PixmapPixels, VectorAccessUsesTheComponentsThereAreAndZeroesTheRest) {
  Pixmap2D grey(2, 2, 1);
  grey.setPixel(1, 1, 1.0f);
  EXPECT_EQ(grey.getPixel3f(1, 1), Vec3f(1, 0, 0));
  // Addressing: component c of (x, y) is byte (x + y * w) * components + c.
  EXPECT_EQ(grey.getPixels()[3], 255);

  Pixmap2D rgb(3, 2, 3);
  rgb.setPixel(2, 1, Vec4f(1, 0, 1, 1));
  EXPECT_EQ(rgb.getPixel4f(2, 1), Vec4f(1, 0, 1, 0)) << "no alpha to read back";
  // Pixel (2, 1) starts at byte (2 + 1 * 3) * 3 = 15.
  EXPECT_EQ(std::vector<uint8_t>(rgb.getPixels() + 15, rgb.getPixels() + 18),
            (std::vector<uint8_t>{255, 0, 255}));

  Pixmap2D rgba(2, 1, 4);
  const float colour[4] = {0, 0.5f, 1, 0.25f};
  rgba.setPixels(colour);
  // Overwrites component 3 in both pixels, so the alpha of 0.25 set just before no longer shows in
  // the bytes.
  rgba.setComponents(3, uint8_t{9});
  EXPECT_EQ(bytesOf(rgba), (std::vector<uint8_t>{0, 127, 255, 9, 0, 127, 255, 9}));
  float back[4];
  rgba.getPixel(1, 0, back);
  EXPECT_FLOAT_EQ(back[1], 127 / 255.0f);
  EXPECT_TRUE(rgba.doDimensionsAgree(&rgba));
  EXPECT_FALSE(rgba.doDimensionsAgree(&rgb));
}

// The sources match the 64 x 64 x 4 targets, as splat demands. Red, green and blue each come
// mainly from one corner, so a blended pixel shows how much weight each corner had; d alone has
// alpha 0.
class PixmapSplat : public testing::Test {
 protected:
  // Four corner images of one colour each.
  void SetUp() override {
    for (Pixmap2D *p : {&a, &b, &c, &d}) p->init(64, 64, 4);
    fill(a, 200, 0, 0, 255);
    fill(b, 0, 255, 0, 255);
    fill(c, 0, 0, 255, 255);
    fill(d, 255, 255, 255, 0);
  }
  Pixmap2D a, b, c, d;
};

TEST_F(PixmapSplat, TwoCallsGiveIdenticalBytes) {
  Pixmap2D first(64, 64, 4), second(64, 64, 4);
  first.splat(&a, &b, &c, &d);
  second.splat(&a, &b, &c, &d);
  // The weights are random, so equal bytes require each call to start its generator from the same
  // state.
  EXPECT_EQ(bytesOf(first), bytesOf(second));
  // The blend reaches every corner's colour somewhere.
  EXPECT_NE(bytesOf(first), bytesOf(a));
}

TEST_F(PixmapSplat, TheFirstPixelIsTheFirstCornersAndDrawsOneNumberPerCornerInRange) {
  Pixmap2D target(64, 64, 4);
  target.splat(&a, &b, &c, &d);
  // (64, 0) and (0, 64) lie exactly at the range limit: weight 0.
  uint8_t pixel[4];
  target.getPixel(0, 0, pixel);
  EXPECT_NEAR(pixel[0], 200, 1);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_NEAR(pixel[3], 255, 1);

  // The next pixel blended is (0, 1), x being the outer loop. Pixel (0, 0) drew three numbers
  // (for the corners in range and at the limit, none for (64, 64)), so (0, 1) starts with the
  // generator advanced by three.
  Shared::Util::RandomGen random;
  for (int i = 0; i < 3; ++i) random.rand();
  const float avgSq = 64.0f * 64.0f;
  // The distance mixes the straight line (three parts) with the longer axis (one part). From (0,
  // 0) to (64, 0) it is exactly 64, the limit; to (64, 64) it is (3 * 90.5 + 64) / 4, about 83.9,
  // and out of range.
  auto distSq = [](int dx, int dy) {
    const float dist = (3.0f * std::sqrt(static_cast<float>(dx * dx + dy * dy)) +
                        static_cast<float>(std::max(std::abs(dx), std::abs(dy)))) *
                       0.25f;
    return dist * dist;
  };
  const int corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
  float weights[4];
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    const float sq = distSq(0 - corners[i][0], 1 - corners[i][1]);
    // A corner out of range must draw no number, or each later weight would shift. For (0, 1),
    // corner (64, 0) is just outside at about 64.006, so only the first and third corners draw:
    // their factors are 4096 - 1 = 4095 and 4096 - 3969 = 127.
    weights[i] = sq > avgSq ? 0.0f : random.randRange(0.5f, 1.0f) * (avgSq - sq);
    sum += weights[i];
  }
  // Guards the blue check below: with a zero weight it would pass without proving that the third
  // corner takes part.
  ASSERT_GT(weights[2], 0.0f);
  target.getPixel(0, 1, pixel);
  EXPECT_NEAR(pixel[0], 200.0f * weights[0] / sum, 1.0f);
  EXPECT_NEAR(pixel[1], 255.0f * weights[1] / sum, 1.0f);
  EXPECT_NEAR(pixel[2], 255.0f * weights[2] / sum, 1.0f);
}

TEST_F(PixmapSplat, DisagreeingSizesChangeNothing) {
  // One column short and passed as the third source, so the check has to look beyond the first.
  Pixmap2D narrow(63, 64, 4);
  Pixmap2D target(64, 64, 4);
  fill(target, 1, 2, 3, 4);
  const std::vector<uint8_t> before = bytesOf(target);
  // rfind with position 0 tests for a prefix, leaving room for a stack trace after the message.
  EXPECT_EQ(errorOf([&] {
              target.splat(&a, &b, &narrow, &d);
            }).rfind("Pixmap2D::splat: pixmap dimensions don't agree", 0),
            0u);
  EXPECT_EQ(bytesOf(target), before);
}

TEST(PixmapLerp, BlendsPerPixelAndChecksSizes) {
  Pixmap2D a(2, 2, 3), b(2, 2, 3), result(2, 2, 3), small(1, 2, 3);
  fill(a, 0, 100, 255, 0);
  fill(b, 255, 200, 55, 0);
  result.lerp(0.5f, &a, &b);
  uint8_t pixel[3];
  result.getPixel(1, 1, pixel);
  // Halfway between 0 and 255 lies 127.5, so the tolerance of 1 accepts cutting as well as
  // rounding.
  EXPECT_NEAR(pixel[0], 127, 1);
  EXPECT_NEAR(pixel[1], 150, 1);
  EXPECT_NEAR(pixel[2], 155, 1);
  EXPECT_EQ(errorOf([&] {
              result.lerp(0.5f, &a, &small);
            }).rfind("Pixmap2D::lerp: pixmap dimensions don't agree", 0),
            0u);
}

TEST(PixmapCopy, CopiesWhatFitsAndRefusesWhatDoesNot) {
  Pixmap2D atlas(4, 3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The third component encodes the position as 10 * x + y, so any copied pixel tells where it
      // came from.
      const uint8_t value[3] = {uint8_t(x), uint8_t(y), uint8_t(10 * x + y)};
      atlas.setPixel(x, y, value);
    }
  }
  atlas.setPath("atlas.png");

  Pixmap2D whole(4, 3, 3);
  whole.copy(&atlas);
  EXPECT_EQ(bytesOf(whole), bytesOf(atlas));
  EXPECT_EQ(whole.getPath(), "atlas.png");

  Pixmap2D piece(2, 2, 3);
  piece.copyImagePart(2, 1, &atlas);
  uint8_t pixel[3];
  piece.getPixel(1, 1, pixel);
  // Pixel (1, 1) of the piece is (2 + 1, 1 + 1) = (3, 2) in the atlas, hence 10 * 3 + 2 = 32.
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), (std::vector<uint8_t>{3, 2, 32}));

  Pixmap2D canvas(4, 3, 3);
  fill(canvas, 9, 9, 9, 9);
  canvas.subCopy(1, 1, &piece);
  // The piece was placed at (1, 1), so its own (1, 1) lands on (2, 2); (0, 0) lies outside it and
  // keeps the fill.
  canvas.getPixel(2, 2, pixel);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), (std::vector<uint8_t>{3, 2, 32}));
  canvas.getPixel(0, 0, pixel);
  EXPECT_EQ(pixel[0], 9);

  Pixmap2D wide(5, 3, 3), rgba(4, 3, 4);
  const std::string copyError = "Pixmap2D::copy() dimensions must agree";
  const std::string subError = "Pixmap2D::subCopy(), bad dimensions";
  const std::string partError = "Pixmap2D::copyImagePart(), bad dimensions";
  struct Case {
    const char *name;
    std::function<void()> action;
    std::string error;
  };
  // The piece is 2 wide, so starting at column 3 it would need columns 3 and 4 where only 0 to 3
  // exist. That holds for the canvas as target and for the atlas as source.
  const Case cases[] = {
      {"copy of another width", [&] { whole.copy(&wide); }, copyError},
      {"copy of other components", [&] { whole.copy(&rgba); }, copyError},
      {"sub-copy past the right edge", [&] { canvas.subCopy(3, 0, &piece); }, subError},
      {"sub-copy at a negative origin", [&] { canvas.subCopy(-1, 0, &piece); }, subError},
      {"part beyond the source", [&] { piece.copyImagePart(3, 0, &atlas); }, partError},
      {"part at a negative origin", [&] { piece.copyImagePart(0, -1, &atlas); }, partError},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.action).rfind(c.error, 0), 0u) << errorOf(c.action);
  }
}
