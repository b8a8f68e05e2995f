// The atlas of terrain textures: one texture per combination of image pointers, made once, the
// dimension rule of the first image, and the no-graphics mode.
#include "world/surface_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/test_support.h"

using KorvaneTest::errorMessageOf;
using Shared::Graphics::Pixmap2D;
using Shared::Platform::RuntimeFlags;
using Vrell::Game::Renderer;
using Vrell::Game::SurfaceAtlas;
using Vrell::Game::SurfaceInfo;

namespace {

// Byte i holds (seed + i * 7) modulo 256, so seed 1 starts 1, 8, 15 and byte 37 wraps from 260 to
// 4. Equal sizes and seeds therefore give equal bytes in separate objects, and seeds 1 to 4 differ
// in every byte.
std::unique_ptr<Pixmap2D> image(int w, int h, uint8_t seed = 0) {
  auto pixmap = std::make_unique<Pixmap2D>(w, h, 3);
  for (uint64_t i = 0; i < pixmap->getPixelByteCount(); ++i) {
    pixmap->getPixels()[i] = static_cast<uint8_t>(seed + i * 7);
  }
  return pixmap;
}

// The byte count comes from a alone, so both images need the same number of components. The size
// test stands first because && then skips memcmp for images of different size.
bool samePixels(const Pixmap2D &a, const Pixmap2D &b) {
  return a.getW() == b.getW() && a.getH() == b.getH() &&
         std::memcmp(a.getPixels(), b.getPixels(), a.getPixelByteCount()) == 0;
}

class SurfaceAtlasTest : public testing::Test {
 protected:
  // The flag and the renderer instance are shared by the whole process, so each test sets both
  // before it uses the atlas.
  void SetUp() override {
    RuntimeFlags::headless = false;
    Renderer::replaceInstance(&renderer);
  }
  void TearDown() override {
    // The instance points at a member of this fixture and must be dropped before the fixture is
    // destroyed.
    Renderer::replaceInstance(nullptr);
    RuntimeFlags::headless = false;
  }

  KorvaneTest::FakeRenderer renderer;
  SurfaceAtlas atlas;
};

TEST_F(SurfaceAtlasTest, ACombinationIsItsFiveImagePointersAndGetsOneTextureOnce) {
  const auto a = image(8, 8, 1), b = image(8, 8, 2), c = image(8, 8, 3), d = image(8, 8, 4);
  // Same seed as a, hence the same bytes at another address: it shows that the pointer and not the
  // content makes a combination.
  const auto sameAsA = image(8, 8, 1);

  // The constructor takes left-up, right-up, left-down, right-down, which is not the order in
  // which the corners are tested.
  SurfaceInfo blend(a.get(), b.get(), c.get(), d.get());
  atlas.addSurface(&blend);
  ASSERT_EQ(atlas.getSurfaceInfos().size(), 1u);
  ASSERT_EQ(renderer.textures.size(), 1u);
  EXPECT_EQ(blend.getTexture(), renderer.textures[0].get());
  EXPECT_EQ(blend.getCoord(), Shared::Graphics::Vec2f(0.0f, 0.0f));
  EXPECT_EQ(renderer.textureScopes[0], Shared::Graphics::rsGame);
  EXPECT_EQ(blend.getTexture()->getWrapMode(), Shared::Graphics::Texture::wrapClampToEdge);
  Pixmap2D splatted(8, 8, 3);
  splatted.splat(a.get(), b.get(), c.get(), d.get());
  EXPECT_TRUE(samePixels(*blend.getTexture()->getPixmap(), splatted));

  struct Case {
    const char *what;
    SurfaceInfo info;
    std::size_t combinations;
    int texture;
  };
  // The rows run in order on one atlas that already lists blend, so combinations is a running
  // total: 1, 2, 3, 4, 4. Texture indices follow the order of making, and a repeated combination
  // gets its earlier index back.
  Case cases[] = {
      {"the same corners again", SurfaceInfo(a.get(), b.get(), c.get(), d.get()), 1, 0},
      {"the same images in another corner order", SurfaceInfo(b.get(), a.get(), c.get(), d.get()),
       2, 1},
      {"equal pixels in another image", SurfaceInfo(sameAsA.get(), b.get(), c.get(), d.get()), 3,
       2},
      {"one image alone", SurfaceInfo(a.get()), 4, 3},
      {"that image alone again", SurfaceInfo(a.get()), 4, 3},
  };
  for (Case &c : cases) {
    atlas.addSurface(&c.info);
    EXPECT_EQ(atlas.getSurfaceInfos().size(), c.combinations) << c.what;
    // An ASSERT, because the next line indexes the vector and an EXPECT would carry on past its
    // end.
    ASSERT_LT(static_cast<std::size_t>(c.texture), renderer.textures.size()) << c.what;
    EXPECT_EQ(c.info.getTexture(), renderer.textures[c.texture].get()) << c.what;
  }
  // A uniform cell's texture is a copy of its image.
  EXPECT_TRUE(samePixels(*renderer.textures[3]->getPixmap(), *a));
}

TEST_F(SurfaceAtlasTest, TheFirstImageFixesTheSizeAndEveryLaterOneMustBeSquareAtIt) {
  const auto wide = image(256, 128), square = image(256, 256), wideAgain = image(256, 128);
  // The first image may be oblong: 256 x 128 passes and its width becomes the size. The 256 x 256
  // image then fits, while a second 256 x 128 one fails on its height.
  atlas.checkDimensions(wide.get());
  EXPECT_EQ(atlas.getSurfaceSize(), 256);
  atlas.checkDimensions(square.get());
  EXPECT_EQ(errorMessageOf([&] { atlas.checkDimensions(wideAgain.get()); }),
            "Bad surface texture dimensions, expected surfaceSize = 256, texture w = 256, h = 128");
  EXPECT_EQ(errorMessageOf([&] { atlas.checkDimensions(nullptr); }),
            "Bad surface texture pixmap (NULL)");
  EXPECT_EQ(errorMessageOf([&] { atlas.addSurface(nullptr); }), "Bad surface info (NULL)");
  EXPECT_TRUE(atlas.getSurfaceInfos().empty());
}

// Corners are tested left-up, left-down, right-up, right-down: the first bad one names itself,
// and nothing is listed or made.
TEST_F(SurfaceAtlasTest, BlendCornersAreTestedLeftUpLeftDownRightUpRightDown) {
  // All are 16 wide but each bad image has its own height, so the h in the message tells which
  // corner was tested.
  const auto good = image(16, 16), rightUpBad = image(16, 4), leftDownBad = image(16, 8),
             rightDownBad = image(16, 2);
  // Right-up (h = 4) comes earlier in the arguments, yet left-down (h = 8) is the one reported.
  SurfaceInfo info(good.get(), rightUpBad.get(), leftDownBad.get(), rightDownBad.get());
  EXPECT_EQ(errorMessageOf([&] { atlas.addSurface(&info); }),
            "Bad surface texture dimensions, expected surfaceSize = 16, texture w = 16, h = 8");
  // With a good left-down corner the test moves on to right-up, h = 4, ahead of right-down, h = 2.
  SurfaceInfo withoutLeftDown(good.get(), rightUpBad.get(), good.get(), rightDownBad.get());
  EXPECT_EQ(errorMessageOf([&] { atlas.addSurface(&withoutLeftDown); }),
            "Bad surface texture dimensions, expected surfaceSize = 16, texture w = 16, h = 4");
  EXPECT_TRUE(atlas.getSurfaceInfos().empty());
  EXPECT_TRUE(renderer.textures.empty());
}

TEST_F(SurfaceAtlasTest, WithoutGraphicsInfosAreListedWithoutTexturesOrTests) {
  RuntimeFlags::headless = true;
  const auto big = image(64, 64), odd = image(16, 8);
  SurfaceInfo first(big.get());
  // An oblong image, a second size and a null corner together: with graphics the dimension tests
  // would refuse this info.
  SurfaceInfo second(odd.get(), big.get(), nullptr, odd.get());
  SurfaceInfo firstAgain(big.get());
  for (SurfaceInfo *info : {&first, &second, &firstAgain}) atlas.addSurface(info);
  EXPECT_EQ(atlas.getSurfaceInfos().size(), 2u);
  // The size stays at -1 because no image was tested, and firstAgain adds no third entry since it
  // holds the same pointer as first.
  EXPECT_EQ(atlas.getSurfaceSize(), -1);
  for (const SurfaceInfo &info : atlas.getSurfaceInfos()) EXPECT_EQ(info.getTexture(), nullptr);
  EXPECT_TRUE(renderer.textures.empty());
}

}  // namespace
