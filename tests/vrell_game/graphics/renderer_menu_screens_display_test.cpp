// What the screens outside a match draw, under Xvfb and Mesa, by read-back: map previews on the
// screen and into a texture, and the main menu's background scene.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/texture_gl.h"
#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture_manager.h"
#include "map/map_preview.h"
#include "menu/menu_background.h"
#include "platform/common/object_cache.h"
#include "renderer_test_support.h"
#include "shared_lib/graphics/gl/render_test_support.h"
#include "support/test_support.h"

using Shared::Graphics::rsMenu;
using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;
using Shared::Map::MapPreview;

namespace {

using Pixel = std::array<int, 4>;

// A renderer whose preview frame buffer can be made to fail.
class PreviewRenderer : public RendererTest::TestRenderer {
 public:
  bool isPreviewFrameBufferComplete(Texture2D *texture) override {
    return !failFrameBuffer && Renderer::isPreviewFrameBufferComplete(texture);
  }
  bool failFrameBuffer = false;
};

class MenuScreens : public RendererTest::RendererDisplayFixture {
 protected:
  // One real pixel per virtual unit.
  static constexpr int width = 1000;
  static constexpr int height = 750;

  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"LegacyMapPreviewRendering", "false"}});
    openWindow(width, height, "Korvane menu screens test");
    auto own = std::make_unique<PreviewRenderer>();
    preview = own.get();
    renderer = std::move(own);
    Vrell::Game::Renderer::replaceInstance(renderer.get());
    program = std::make_unique<Vrell::Game::Program>();
    renderer->setProgram(program.get());
    renderer->init();
  }
  void TearDown() override {
    RendererDisplayFixture::TearDown();
    KorvaneTest::overrideGameSettings({{"LegacyMapPreviewRendering", "false"}});
  }

  static Pixel pixel(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  static Pixel rgb(int r, int g, int b) { return {r, g, b, 0}; }
  static void expectColor(const Pixel &drawn, const Pixel &expected, const std::string &what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(drawn[c], expected[c], 2) << what << ", channel " << c;
  }
  // The interface state over a magenta screen, which shows what the preview leaves.
  void clearForPreview() {
    renderer->reset2d();
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A texture of the menu scope in one colour.
  Texture2D *solidTexture(const std::array<uint8_t, 4> &rgba) {
    Texture2D *texture = renderer->newTexture2D(rsMenu);
    texture->setMipmap(false);
    texture->getPixmap()->init(4, 4, 4);
    texture->getPixmap()->setPixels(rgba.data());
    renderer->initTexture(rsMenu, texture);
    return texture;
  }

  PreviewRenderer *preview = nullptr;
};

// The screen preview's cells are 8 units for a 16 x 16 map: cell (x, y) spans 8x to 8x + 8 right
// of screenX and 8y to 8y + 8 below screenY.
constexpr int previewX = 100;
constexpr int previewY = 600;
constexpr int cell16 = 8;
int cellCentreX(int x) {
  return previewX + x * cell16 + cell16 / 2;
}
int cellCentreY(int y) {
  return previewY - y * cell16 - cell16 / 2;
}

// A map of one surface and height with one player, whose start location lies in the middle.
std::unique_ptr<MapPreview> evenMap(int w, int h, float height, int surface) {
  auto map = std::make_unique<MapPreview>();
  map->reset(w, h, height, surface);
  map->resetFactions(1);
  map->setStartLocation(w / 2, h / 2, 0);
  return map;
}

TEST_F(MenuScreens, APreviewCellTakesTheColourOfItsSurfaceAndHeightWithTheWaterOverIt) {
  const std::unique_ptr<MapPreview> owned = evenMap(16, 16, 10.0f, 1);
  MapPreview &map = *owned;
  struct Case {
    int x, y;
    int surface;
    float height;
    Pixel color;
  };
  // a = height / 20; the water's depth, level 4 of 20, goes to blue.
  const Case cases[] = {
      {1, 1, 1, 10.0f, rgb(0, 102, 0)},  {3, 1, 2, 20.0f, rgb(102, 153, 0)},
      {5, 1, 3, 10.0f, rgb(77, 38, 0)},  {7, 1, 4, 20.0f, rgb(179, 179, 179)},
      {9, 1, 5, 10.0f, rgb(89, 64, 38)}, {11, 1, 1, 2.0f, rgb(0, 20, 26)},
      {13, 1, 4, 0.0f, rgb(0, 0, 51)},
  };
  for (const Case &c : cases) {
    map.setSurface(c.x, c.y, c.surface);
    map.setHeight(c.x, c.y, c.height);
  }
  clearForPreview();
  renderer->renderMapPreview(&map, false, previewX, previewY, nullptr);
  for (const Case &c : cases) {
    expectColor(pixel(cellCentreX(c.x), cellCentreY(c.y)), c.color,
                "surface " + std::to_string(c.surface) + " at " + std::to_string(c.height));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuScreens, ACellBelowItsNeighbourGetsADarkEdgeAndOneAboveABrightEdge) {
  const std::unique_ptr<MapPreview> owned = evenMap(16, 16, 10.0f, 1);
  MapPreview &map = *owned;
  // (5, 4) is below its left and upper neighbours; (9, 4) above them.
  map.setHeight(5, 4, 5.0f);
  map.setHeight(9, 4, 15.0f);
  clearForPreview();
  renderer->renderMapPreview(&map, false, previewX, previewY, nullptr);
  // The line lies on the cells' shared edge, in the pixels on one side of it or the other.
  auto leftEdge = [](int x, int y) {
    return std::vector<Pixel>{pixel(previewX + x * cell16 - 1, cellCentreY(y)),
                              pixel(previewX + x * cell16, cellCentreY(y))};
  };
  auto topEdge = [](int x, int y) {
    return std::vector<Pixel>{pixel(cellCentreX(x), previewY - y * cell16 - 1),
                              pixel(cellCentreX(x), previewY - y * cell16)};
  };
  auto greenOf = [](const std::vector<Pixel> &pixels) {
    std::vector<int> greens;
    for (const Pixel &p : pixels) greens.push_back(p[1]);
    return greens;
  };
  // Surface 1 at 5 is (0, 0.2, 0): dark (0, 0.1, 0); at 15 (0, 0.6, 0): bright, clamped to 1.
  const testing::Matcher<std::vector<int>> dark =
      testing::Contains(testing::AllOf(testing::Ge(24), testing::Le(28)));
  const testing::Matcher<std::vector<int>> bright = testing::Contains(255);
  EXPECT_THAT(greenOf(leftEdge(5, 4)), dark);
  EXPECT_THAT(greenOf(topEdge(5, 4)), dark);
  EXPECT_THAT(greenOf(leftEdge(9, 4)), bright);
  EXPECT_THAT(greenOf(topEdge(9, 4)), bright);
  // Level ground has no edge: both sides keep the cell colour (0, 0.4, 0).
  for (const Pixel &p : leftEdge(3, 4)) expectColor(p, rgb(0, 102, 0), "level");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuScreens, ObjectsAndResourcesShowOnlyWhenAllIsAskedAndStartLocationsAlways) {
  MapPreview map;
  map.reset(16, 16, 10.0f, 1);
  map.resetFactions(2);
  map.setStartLocation(3, 11, 0);
  map.setStartLocation(11, 3, 1);
  map.setObject(12, 12, 1);
  // Class 10 gets no mark.
  map.setObject(4, 4, 10);
  map.setResource(12, 8, 1);
  const Pixel ground = rgb(0, 102, 0);
  // The middle of a start location's cross: (8 sx + 4, 8 sy + 4) from the corner, 8 being the
  // larger of the cell size and 4.
  auto crossX = [](int sx) { return previewX + sx * cell16 + cell16 / 2; };
  auto crossY = [](int sy) { return previewY - sy * cell16 - cell16 / 2; };
  // The resource's diagonals cross in its cell's middle; one of the pixels around it holds them.
  auto resourceInk = [] {
    int yellow = 0;
    for (int dx = -1; dx <= 0; ++dx) {
      for (int dy = -1; dy <= 0; ++dy) {
        const Pixel p = pixel(cellCentreX(12) + dx, cellCentreY(8) + dy);
        if (p[0] > 200 && p[1] > 200 && p[2] < 50) ++yellow;
      }
    }
    return yellow;
  };
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all" : "terrain only");
    clearForPreview();
    renderer->renderMapPreview(&map, all, previewX, previewY, nullptr);
    expectColor(pixel(cellCentreX(12), cellCentreY(12)), all ? rgb(255, 0, 0) : ground, "object");
    expectColor(pixel(cellCentreX(4), cellCentreY(4)), ground, "object class 10");
    if (all) {
      EXPECT_GT(resourceInk(), 0);
    } else {
      EXPECT_EQ(resourceInk(), 0);
    }
    expectColor(pixel(crossX(3), crossY(11)), rgb(255, 0, 0), "first start location");
    expectColor(pixel(crossX(11), crossY(3)), rgb(0, 0, 255), "second start location");
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuScreens, OnTheScreenAMapFillsThe128UnitsOfItsLongerSide) {
  const std::unique_ptr<MapPreview> map = evenMap(64, 32, 20.0f, 4);
  clearForPreview();
  renderer->renderMapPreview(map.get(), false, previewX, previewY, nullptr);
  const Pixel grey = rgb(179, 179, 179);
  const Pixel untouched = rgb(255, 0, 255);
  // 2 units a cell: 128 x 64 below and right of the corner.
  expectColor(pixel(previewX, previewY - 1), grey, "top left");
  expectColor(pixel(previewX + 127, previewY - 64), grey, "bottom right");
  expectColor(pixel(previewX - 1, previewY - 30), untouched, "left of it");
  expectColor(pixel(previewX + 128, previewY - 30), untouched, "right of it");
  expectColor(pixel(previewX + 60, previewY), untouched, "above it");
  expectColor(pixel(previewX + 60, previewY - 65), untouched, "below it");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuScreens, IntoATextureEveryMapSizeSpansTheWhole750Units) {
  for (const int size : {64, 96, 512}) {
    SCOPED_TRACE(size);
    const std::unique_ptr<MapPreview> owned = evenMap(size, size, 10.0f, 1);
    MapPreview &map = *owned;
    // The two far corners grey, the rest green.
    map.setSurface(0, 0, 4);
    map.setHeight(0, 0, 20.0f);
    map.setSurface(size - 1, size - 1, 4);
    map.setHeight(size - 1, size - 1, 20.0f);
    clearForPreview();
    Texture2D *texture = nullptr;
    renderer->renderMapPreview(&map, false, previewX, previewY, &texture);
    ASSERT_NE(texture, nullptr) << "Mesa has frame buffers";
    std::unique_ptr<Texture2D> ownedTexture(texture);
    expectColor(pixel(previewX + 10, previewY - 10), rgb(255, 0, 255), "the screen is left alone");

    auto *gl = dynamic_cast<Shared::Graphics::Gl::Texture2DGl *>(texture);
    ASSERT_NE(gl, nullptr);
    constexpr int side = 750;
    std::vector<unsigned char> texels(static_cast<std::size_t>(side) * side * 4);
    glBindTexture(GL_TEXTURE_2D, gl->getHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    auto texel = [&](int x, int y) {
      const unsigned char *p = &texels[(static_cast<std::size_t>(y) * side + x) * 4];
      return Pixel{p[0], p[1], p[2], p[3]};
    };
    // Rows run from the top of the picture, the texture's last row.
    expectColor(texel(0, side - 1), rgb(179, 179, 179), "first cell");
    expectColor(texel(side - 1, 0), rgb(179, 179, 179), "last cell");
    expectColor(texel(side - 1, side - 1), rgb(0, 102, 0), "top right");
    expectColor(texel(0, 0), rgb(0, 102, 0), "bottom left");
    ownedTexture->end();
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuScreens, WithoutAUsableFrameBufferThePreviewFallsBackToTheScreen) {
  const std::unique_ptr<MapPreview> owned = evenMap(16, 16, 20.0f, 4);
  MapPreview &map = *owned;
  const Pixel grey = rgb(179, 179, 179);

  preview->failFrameBuffer = true;
  clearForPreview();
  Shared::Graphics::Gl::Texture2DGl stale;
  Texture2D *texture = &stale;
  renderer->renderMapPreview(&map, false, previewX, previewY, &texture);
  EXPECT_EQ(texture, nullptr) << "the incomplete frame buffer's texture is gone";
  expectColor(pixel(cellCentreX(2), cellCentreY(2)), grey, "on the screen");

  // The legacy setting switches the texture path off for good.
  preview->failFrameBuffer = false;
  KorvaneTest::overrideGameSettings({{"LegacyMapPreviewRendering", "true"}});
  texture = nullptr;
  clearForPreview();
  renderer->renderMapPreview(&map, false, previewX, previewY, &texture);
  EXPECT_EQ(texture, nullptr);
  expectColor(pixel(cellCentreX(2), cellCentreY(2)), grey, "legacy");
  KorvaneTest::overrideGameSettings({{"LegacyMapPreviewRendering", "false"}});
  clearForPreview();
  renderer->renderMapPreview(&map, false, previewX, previewY, &texture);
  EXPECT_EQ(texture, nullptr) << "never on again";
  expectColor(pixel(cellCentreX(2), cellCentreY(2)), grey, "after the legacy setting");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The menu's scene seen from the origin along -z, the menu's camera without a turn.
class MenuBackgroundDisplay : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    KorvaneTest::writeQuadrantImage(KorvaneTest::scratchDir() + "quadrants.bmp");
    const std::vector<KorvaneTest::V3dMesh> meshes{
        KorvaneTest::quadMesh(-1.0f, -1.0f, 1.0f, 1.0f, false, "quadrants.bmp")};
    quad = renderer->newModel(rsMenu);
    quad->load(KorvaneTest::writeFile(KorvaneTest::scratchDir() + "menu-quad.v3d",
                                      KorvaneTest::v3dFile(4, meshes)));
    renderer->getTextureManager(rsMenu)->init();
    background.setFade(1.0f);
  }
  void draw() {
    renderer->reset3dMenu();
    renderer->clearZBuffer();
    renderer->loadCameraMatrix(background.getCamera());
    renderer->renderMenuBackground(&background);
    glFinish();
  }
  static std::vector<Vec3f> &characterPositions() {
    return *Shared::PlatformCommon::ObjectCache::getItem<std::vector<Vec3f>>(
        "characterMenuScreenPositionListCache");
  }

  Shared::Graphics::Model *quad = nullptr;
  Vrell::Game::MenuBackground background{Vrell::Game::MenuBackground::Empty{}};
};

TEST_F(MenuBackgroundDisplay, TheSceneFadesInFromBlack) {
  background.setMainModel(quad);
  background.setFade(0.0f);
  draw();
  expectColor(pixel(5, 5), rgb(0, 0, 0), "no fade");
  background.setFade(1.0f);
  draw();
  expectColor(pixel(5, 5), rgb(102, 102, 102), "full fade");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuBackgroundDisplay, CharactersShowNearTheAboutPositionAndLeaveTheirScreenPlaces) {
  for (int i = 0; i < Vrell::Game::MenuBackground::characterCount; ++i) {
    background.setCharacterModel(i, quad);
  }
  // The middle character stands at (0, -1.4, -7.5) before the camera, 254 units up the screen;
  // a point on it away from its middle, where the quadrants of its image meet.
  const int onX = 470;
  const int onY = 220;
  const Pixel grey = rgb(102, 102, 102);
  struct Case {
    float distance;
    // Of the character over the background.
    float alpha;
  };
  Pixel opaque{};
  for (const Case c : {Case{0.0f, 1.0f}, Case{1.5f, 0.5f}, Case{2.25f, 0.25f}}) {
    SCOPED_TRACE(c.distance);
    background.setAboutPosition(Vec3f(0.0f, 0.0f, c.distance));
    characterPositions() = {Vec3f(-1.0f, -1.0f, -1.0f)};
    draw();
    const Pixel drawn = pixel(onX, onY);
    if (c.alpha == 1.0f) {
      opaque = drawn;
      EXPECT_NE(opaque, pixel(5, 5)) << "the character is drawn";
    }
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(drawn[channel],
                  grey[channel] * (1.0f - c.alpha) + static_cast<float>(opaque[channel]) * c.alpha,
                  3)
          << "channel " << channel;
    }
    const std::vector<Vec3f> &positions = characterPositions();
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_NEAR(positions[2].x, 500.0f, 0.5f);
    EXPECT_NEAR(positions[2].y, 254.0f, 1.0f);
    for (int i = 1; i < 5; ++i) {
      EXPECT_NEAR(positions[i].x - positions[i - 1].x, positions[1].x - positions[0].x, 0.01f);
      EXPECT_FLOAT_EQ(positions[i].y, positions[0].y);
    }
  }
  // From 3 units on they are not drawn, and the stored places stay.
  for (const float distance : {3.0f, 4.0f}) {
    background.setAboutPosition(Vec3f(0.0f, 0.0f, distance));
    characterPositions() = {Vec3f(-1.0f, -1.0f, -1.0f)};
    draw();
    expectColor(pixel(onX, onY), grey, "not drawn");
    EXPECT_EQ(characterPositions(), (std::vector<Vec3f>{Vec3f(-1.0f, -1.0f, -1.0f)}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuBackgroundDisplay, WaterAndItsRaindropsShowOnlyWithWater) {
  RendererTest::SplashCoreData coreData(solidTexture({255, 255, 255, 255}));
  const Texture2D *blue = solidTexture({0, 0, 255, 255});
  // The water one unit down; a drop 3 units ahead of the camera, half grown (a square of one
  // unit at a quarter opacity).
  background.setRaindropPos(0, Vec2f(0.0f, -3.0f));
  background.setRaindropState(0, 0.5f);
  // On the water far ahead, and under the drop, 161 units up the screen.
  const int farX = 500;
  const int farY = 60;
  const int dropY = 160;
  const Pixel grey = rgb(102, 102, 102);

  background.setRain(true);
  background.setWater(false, -1.0f, blue);
  draw();
  expectColor(pixel(farX, farY), grey, "no water");
  expectColor(pixel(farX, dropY), grey, "no raindrops without water");

  background.setRain(false);
  background.setWater(true, -1.0f, blue);
  draw();
  const Pixel water = pixel(farX, farY);
  EXPECT_GT(water[2], water[0] + 50) << "the water's blue";
  const Pixel dry = pixel(farX, dropY);
  EXPECT_GT(dry[2], dry[0] + 50);

  background.setRain(true);
  draw();
  const Pixel drop = pixel(farX, dropY);
  // White at a quarter over the water.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(drop[c], dry[c] * 0.75f + 255.0f * 0.25f, 3) << "channel " << c;
  }
  expectColor(pixel(farX, farY), water, "away from the drop");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
