// The minimap over a map built in memory and the fixture tileset "meadow" loaded with graphics:
// the image sizes, the explored start, the fog states with their reset, raise, blend, backup and
// restore, the terrain colours, the saved node, and the headless minimap that holds nothing.
#include "world/minimap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "game/game_settings.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "match_kit/map_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/saved_xml.h"
#include "support/test_support.h"
#include "support/tileset_fixture.h"
#include "type_instances/object.h"
#include "util/checksum.h"
#include "util/deterministic_math.h"
#include "world/object_type.h"
#include "world/world.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::MapBuilder;
using Shared::Graphics::Pixmap2D;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;
using Shared::Xml::XmlNode;
using testing::HasSubstr;

namespace {

// Textures for the tileset models' meshes, never uploaded.
class ModelTextureFactory : public Shared::Graphics::GraphicsFactory {
 public:
  Shared::Graphics::Texture2D *newTexture2D() override { return new KorvaneTest::FakeTexture2D(); }
};

// The fraction is dropped: 0.5 * 255 = 127.5 becomes 127.
constexpr uint8_t exploredByte = 127;  // 0.5 as the fog images store it

// Gives the stored byte of component 0, the only one a fog image has, so the tests can compare
// exactly with 0, 127 and 255 instead of with rounded fractions.
uint8_t byteOf(const Pixmap2D *pixmap, int x, int y) {
  uint8_t value = 0;
  pixmap->getComponent(x, y, 0, value);
  return value;
}

class MinimapTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    RuntimeFlags::headless = false;
    // The factory and the renderer have to be in place before makeGame, which loads the tileset
    // and its models through them.
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory);
    renderer.modelTextureManager = &modelTextures;
    Renderer::replaceInstance(&renderer);
    // A folder named after the running test keeps the written tilesets of different tests apart.
    const std::string root = KorvaneTest::scratchDir() + "minimap/" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    folder = KorvaneTest::writeMeadowTileset(root);
  }
  void TearDown() override {
    // The renderer and the factory are members of this fixture, so the global pointers to them are
    // cleared before the members are destroyed.
    Renderer::replaceInstance(nullptr);
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
    RuntimeFlags::headless = false;
  }

  // A match whose map is surfaceW x surfaceH surface cells of kind 0 at height 3; explored sets
  // the explored-start flag of its settings.
  void makeGame(int surfaceW, int surfaceH, bool explored = false) {
    GameSettings settings;
    settings.setFlagTypes1(explored ? GameSettings::ft1ExploredMap : 0);
    // The settings are complete by now because the game takes them in its constructor. Assigning
    // ends any former game, so a test that calls makeGame again goes on with a new minimap.
    game = std::make_unique<KorvaneTest::FakeGame>(settings);
    World *world = game->fakeWorld;
    // With the water at 0 and the ground at 3, no cell is under water unless a test changes it.
    MapBuilder(*world->getMap()).surface(surfaceW, surfaceH).water(0.0f, 1.0f);
    for (int y = 0; y < surfaceH; ++y) {
      for (int x = 0; x < surfaceW; ++x) {
        world->getMap()->getSurfaceCell(x, y)->setSurfaceType(0);
        world->getMap()->getSurfaceCell(x, y)->setHeight(3.0f);
      }
    }
    // The load call needs both checksums, but nothing here looks at them.
    Shared::Util::Checksum checksum;
    Shared::Util::Checksum tilesetChecksum;
    LoadedFileList files;
    world->getTileset()->load(folder, &checksum, &tilesetChecksum, files);
  }
  World *world() { return game->fakeWorld; }
  void initMinimap(Minimap &minimap, bool fogOfWar = true) {
    const Map *map = world()->getMap();
    // Takes the size in cells, twice the surface size per side. The images are sized by the
    // surface grid all the same: 64 by 48 surface cells are passed as 128 by 96 and give a terrain
    // image of 64 by 48.
    minimap.init(map->getW(), map->getH(), world(), fogOfWar);
  }

  std::string folder;
  ModelTextureFactory factory;
  Shared::Graphics::TextureManager modelTextures;
  KorvaneTest::FakeRenderer renderer;
  // Declared last and therefore destroyed first, while the texture manager and the factory its
  // tileset was loaded with still exist.
  std::unique_ptr<KorvaneTest::FakeGame> game;
};

TEST_F(MinimapTest, TheFogImagesArePowersOfTwoOverTheSurfaceGridAndTheTerrainImageIsItsSize) {
  // 48 is rounded up to 64 and 65 to 128, while 64 and 1 are powers of two already and stay. The
  // terrain image is not rounded.
  const struct {
    int surfaceW, surfaceH, fogW, fogH;
  } cases[] = {
      {64, 48, 64, 64},
      {65, 65, 128, 128},
      {1, 1, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.surfaceW << " x " << c.surfaceH);
    makeGame(c.surfaceW, c.surfaceH);
    Minimap minimap;
    initMinimap(minimap);
    // The two fog states, the backup and the shown texture are matched pixel by pixel and so need
    // one size. The cast on the last entry gives the braced list the single element type it has to
    // have.
    for (const Pixmap2D *pixmap :
         {minimap.getFowPixmap0(), minimap.getFowPixmap1(), minimap.getFowPixmap1Copy(),
          static_cast<const Pixmap2D *>(minimap.getFowTexture()->getPixmap())}) {
      ASSERT_NE(pixmap, nullptr);
      EXPECT_EQ(pixmap->getW(), c.fogW);
      EXPECT_EQ(pixmap->getH(), c.fogH);
      EXPECT_EQ(pixmap->getComponents(), 1);
    }
    const Pixmap2D *terrain = minimap.getTexture()->getPixmap();
    EXPECT_EQ(terrain->getW(), c.surfaceW);
    EXPECT_EQ(terrain->getH(), c.surfaceH);
    EXPECT_EQ(terrain->getComponents(), 3);
    EXPECT_FALSE(minimap.getTexture()->getMipmap());
    EXPECT_FALSE(minimap.getFowTexture()->getMipmap());
    EXPECT_FALSE(minimap.getFowTexture()->getPixmapInit());
    EXPECT_EQ(minimap.getFowTexture()->getFormat(), Shared::Graphics::Texture::formatAlpha);
  }
}

TEST_F(MinimapTest, AnExploredStartShowsHalfTheFogWithAnUnexploredBorder) {
  // The run without the flag shows that all three images otherwise start at 0, so the half value
  // comes from the flag alone.
  for (const bool explored : {false, true}) {
    makeGame(8, 6, explored);
    Minimap minimap;
    initMinimap(minimap);
    const Pixmap2D *shown = minimap.getFowTexture()->getPixmap();
    const Pixmap2D *target = minimap.getFowPixmap1();
    // The image is 8 by 8 over a grid of 8 by 6, so the loop also visits rows 6 and 7, which have
    // no surface cell.
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(byteOf(shown, x, y), explored ? exploredByte : 0) << x << "," << y;
        // The border is that of the surface grid, not of the image: columns 0 and 7 and rows 0 and
        // 5 stay at 0 in the target, as do the spare rows 6 and 7. The shown texture has no such
        // border.
        const bool interior = x >= 1 && x <= 6 && y >= 1 && y <= 4;
        EXPECT_EQ(byteOf(target, x, y), explored && interior ? exploredByte : 0)
            << explored << " " << x << "," << y;
        EXPECT_EQ(byteOf(minimap.getFowPixmap0(), x, y), 0);
      }
    }
  }
}

TEST_F(MinimapTest, AResetKeepsWhatWasSeenAsExploredAndWhatIsNewlySeenInSight) {
  makeGame(8, 8);
  Minimap minimap;
  initMinimap(minimap);
  // p seen in two states running; q half seen, then fully.
  const Vec2i p(1, 1);
  const Vec2i q(2, 1);
  minimap.raiseFowAlpha(p, 1.0f);
  minimap.raiseFowAlpha(q, 0.5f);
  // A reset compares the newer state with the older one. A value that has risen since the last
  // reset is kept, here 0 to 255 for p and 0 to 127 for q.
  minimap.resetFowTexture();
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), p.x, p.y), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), q.x, q.y), exploredByte);
  minimap.raiseFowAlpha(p, 1.0f);
  minimap.raiseFowAlpha(q, 1.0f);
  // p was at 255 in both states, so it is no longer new and drops to 127. q rose from 127 to 255
  // and stays, and the pixel never seen stays at 0.
  minimap.resetFowTexture();
  EXPECT_EQ(byteOf(minimap.getFowPixmap0(), p.x, p.y), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), p.x, p.y), exploredByte);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), q.x, q.y), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 5, 5), 0);

  // Without fog of war every pixel keeps the higher of the two states.
  minimap.setFogOfWar(false);
  // p stood at 255 in the older state and 127 in the newer one, and the higher value wins.
  // Switching the fog off is enough; the test calls no reset of its own.
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), p.x, p.y), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), q.x, q.y), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 5, 5), 0);

  // With an explored start it shows everything.
  makeGame(8, 8, true);
  Minimap explored;
  initMinimap(explored, false);
  // The reset fills the border too, which an explored start leaves at 0 in the target at first.
  explored.resetFowTexture();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(byteOf(explored.getFowPixmap1(), x, y), 255);
  }
}

TEST_F(MinimapTest, RaisingOnlyRaisesAndTheBackupFollowsIncrementalUpdates) {
  makeGame(8, 8);
  Minimap minimap;
  initMinimap(minimap);
  minimap.raiseFowAlpha(Vec2i(3, 2), 1.0f);
  // The lower value is ignored, so several units may see the same cell in any order.
  minimap.raiseFowAlpha(Vec2i(3, 2), 0.5f);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 3, 2), 255);
  // Without the third argument a raise leaves the backup as it was; with it, as in the next call,
  // the backup gets the value at once.
  EXPECT_EQ(byteOf(minimap.getFowPixmap1Copy(), 3, 2), 0);
  minimap.raiseFowAlpha(Vec2i(4, 2), 0.5f, true);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1Copy(), 4, 2), exploredByte);
  // Cells outside the images are left alone.
  minimap.raiseFowAlpha(Vec2i(8, 0), 1.0f, true);
  // The column has to be tested on its own: by flat index (-1, 3) would be 3 * 8 - 1 = 23, the
  // pixel (7, 2).
  minimap.raiseFowAlpha(Vec2i(-1, 3), 1.0f, true);

  minimap.backupFowPixmaps();
  EXPECT_EQ(byteOf(minimap.getFowPixmap1Copy(), 3, 2), 255);
  // The reset and the raise after it change both states, so the restore has something to undo in
  // each.
  minimap.resetFowTexture();
  minimap.raiseFowAlpha(Vec2i(6, 6), 1.0f);
  minimap.restoreFowPixmaps();
  // The backup holds the older state as well: the reset had moved 255 into it at (3, 2), and the
  // restore brings back the 0 from before.
  EXPECT_EQ(byteOf(minimap.getFowPixmap0(), 3, 2), 0);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 3, 2), 255);
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 4, 2), exploredByte);
  // Raised after the backup was taken, so it is gone again.
  EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 6, 6), 0);
}

TEST_F(MinimapTest, TheFogTextureBlendsByTAndWritesOnlyPixelsNotYetAtTheirTarget) {
  makeGame(8, 8);
  Minimap minimap;
  initMinimap(minimap);
  // a: 0 then 1; b: seen twice, so 1 then 0.5, already shown at 0.5.
  const Vec2i a(1, 1);
  const Vec2i b(2, 2);
  // Two rounds of raise and reset leave b at 255 in the older state and 127 in the newer one, the
  // state of a cell that has just gone out of sight.
  minimap.raiseFowAlpha(b, 1.0f);
  minimap.resetFowTexture();
  minimap.raiseFowAlpha(b, 1.0f);
  minimap.resetFowTexture();
  minimap.raiseFowAlpha(a, 1.0f);
  Pixmap2D *shown = minimap.getFowTexture()->getPixmap();
  // Set by hand to the target value, so that the update finds nothing left to do for b.
  shown->setComponent(b.x, b.y, 0, exploredByte);

  minimap.updateFowTexture(0.5f);
  EXPECT_EQ(byteOf(shown, a.x, a.y), 127);  // 0 + (1 - 0) * 0.5
  // A blend would have given about 191, halfway between 255 and 127. The value stays because the
  // shown pixel is compared with its target before anything is written.
  EXPECT_EQ(byteOf(shown, b.x, b.y), exploredByte);
  EXPECT_EQ(byteOf(shown, 5, 5), 0);
  // At t = 1 the blend ends exactly at the newer state.
  minimap.updateFowTexture(1.0f);
  EXPECT_EQ(byteOf(shown, a.x, a.y), 255);
}

TEST_F(MinimapTest, TerrainColoursComeFromObjectsOrTheShadedSurfaceWithWater) {
  makeGame(4, 4);
  Map *map = world()->getMap();
  // The truncated water level is 0.5: cells at 0.5 are under water, one just above it is not.
  const float waterLevel = 0.5000009f;
  ASSERT_EQ(Shared::Util::truncateToDecimals(waterLevel, 6), 0.5f);
  MapBuilder(*map).water(waterLevel, 1.0f);
  const Tileset *tileset = world()->getTileset();
  const Pixmap2D *grass = tileset->getSurfacePixmap(0, 0);
  const Pixmap2D *dirt = tileset->getSurfacePixmap(1, 0);
  // The middle pixel of the first pixmap of a surface kind gives the colour for all cells of that
  // kind.
  const Vec3f grassCentre = grass->getPixel3f(grass->getW() / 2, grass->getH() / 2);
  const Vec3f dirtCentre = dirt->getPixel3f(dirt->getW() / 2, dirt->getH() / 2);
  const ObjectType *rock = tileset->getObjectType(2);
  // A black rock could not be told from a pixel that was never filled in.
  ASSERT_NE(rock->getColor(), Vec3f(0.0f, 0.0f, 0.0f));

  const auto scaled = [](const Vec3f &c, float k) { return Vec3f(c.x * k, c.y * k, c.z * k); };
  const auto capped = [](const Vec3f &c) {
    return Vec3f(std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f));
  };
  // Added to the shaded colour of a cell at or below the water level. Blue reaches 1 through the
  // tint alone, so the sum has to be capped.
  const Vec3f tint(0.5f, 0.5f, 1.0f);
  struct Case {
    Vec2i pos;
    int surface;
    float height;
    Vec3f color;
  };
  // The surface colour is multiplied by height / 6: 12 doubles it, 18 triples it up to the cap of
  // 1, 6 leaves it unchanged, and 0 leaves nothing but the water tint.
  const Case cases[] = {
      {{0, 0}, 1, 12.0f, scaled(dirtCentre, 2.0f)},
      {{1, 0}, 1, 18.0f, capped(scaled(dirtCentre, 3.0f))},
      {{2, 0}, 0, 0.5f, capped(scaled(grassCentre, 0.5f / 6.0f) + tint)},
      {{3, 0}, 0, 0.0f, tint},
      {{0, 1}, 0, 6.0f, grassCentre},
  };
  for (const Case &c : cases) {
    SurfaceCell *cell = map->getSurfaceCell(c.pos);
    cell->setSurfaceType(c.surface);
    cell->setHeight(c.height);
  }
  // Just above the truncated level, though below the untruncated one.
  SurfaceCell *shore = map->getSurfaceCell(1, 1);
  // setHeight would truncate 0.5000005 to 0.5 and put the cell under water, so the vertex is set
  // directly.
  shore->setVertex(Vec3f(0.0f, 0.5000005f, 0.0f));
  // The object's colour replaces that of the ground and is not shaded: the cell is still at height
  // 3, which would halve a surface colour. Cell (4, 2) belongs to surface cell (2, 1).
  map->getSurfaceCell(2, 1)->setObject(new Object(rock, Vec3f(4, 3, 2), Vec2i(4, 2)));

  Minimap minimap;
  // The terrain image is filled from the map as it is now, so all changes to cells and objects
  // come before this call.
  initMinimap(minimap);
  const Pixmap2D *terrain = minimap.getTexture()->getPixmap();
  const auto expectColor = [&](const Vec2i &pos, const Vec3f &color) {
    const Vec3f shown = terrain->getPixel3f(pos.x, pos.y);
    // The image stores bytes, so a colour may be off by up to one step of 1/255.
    EXPECT_NEAR(shown.x, color.x, 1.0f / 255) << pos.x << "," << pos.y;
    EXPECT_NEAR(shown.y, color.y, 1.0f / 255) << pos.x << "," << pos.y;
    EXPECT_NEAR(shown.z, color.z, 1.0f / 255) << pos.x << "," << pos.y;
  };
  for (const Case &c : cases) expectColor(c.pos, c.color);
  expectColor(Vec2i(1, 1), scaled(grassCentre, 0.5000005f / 6.0f));
  expectColor(Vec2i(2, 1), rock->getColor());
}

TEST_F(MinimapTest, TheSavedNodeHoldsTheNonZeroBytesOfTheNewFogState) {
  makeGame(8, 8);
  Minimap minimap;
  initMinimap(minimap);
  XmlNode empty("root");
  // Zero bytes are not written, so a minimap on which nothing has been seen saves a node without
  // children.
  minimap.saveGame(&empty);
  ASSERT_TRUE(empty.hasChild("Minimap"));
  EXPECT_EQ(empty.getChild("Minimap")->getChildCount(), 0u);
  EXPECT_EQ(empty.getChild("Minimap")->getAttributeCount(), 0u);

  // Raised in the opposite order to the one expected below: entries are written by index y * 8 +
  // x, which is 2 for (2, 0) and 13 for (5, 1).
  minimap.raiseFowAlpha(Vec2i(5, 1), 0.5f);
  minimap.raiseFowAlpha(Vec2i(2, 0), 1.0f);
  XmlNode root("root");
  minimap.saveGame(&root);
  const XmlNode *node = root.getChild("Minimap");
  ASSERT_EQ(node->getChildCount(), 2u);
  EXPECT_EQ(node->getChild("fowPixmap1", 0)->getAttribute("index")->getValue(), "2");
  EXPECT_EQ(node->getChild("fowPixmap1", 0)->getAttribute("pixel")->getValue(), "255");
  EXPECT_EQ(node->getChild("fowPixmap1", 1)->getAttribute("index")->getValue(), "13");
  EXPECT_EQ(node->getChild("fowPixmap1", 1)->getAttribute("pixel")->getValue(), "127");

  // Bytes the node does not list keep their value.
  Minimap loaded;
  initMinimap(loaded);
  // Set before loading and absent from the node, so it shows that loadGame does not clear the
  // image first.
  loaded.raiseFowAlpha(Vec2i(7, 7), 1.0f);
  loaded.loadGame(&root);
  EXPECT_EQ(byteOf(loaded.getFowPixmap1(), 2, 0), 255);
  EXPECT_EQ(byteOf(loaded.getFowPixmap1(), 5, 1), 127);
  EXPECT_EQ(byteOf(loaded.getFowPixmap1(), 7, 7), 255);
  // A minimap of nothing but the node saves it again.
  Minimap copy;
  initMinimap(copy);
  copy.loadGame(&root);
  // Comparing the whole saved text also catches a pixel that loading set although the node does
  // not list it.
  EXPECT_EQ(KorvaneTest::savedXml([&](XmlNode *n) { copy.saveGame(n); }),
            KorvaneTest::savedXml([&](XmlNode *n) { minimap.saveGame(n); }));
}

TEST_F(MinimapTest, AHostileSavedNodeFailsAndChangesNothing) {
  makeGame(8, 8);
  Minimap minimap;
  initMinimap(minimap);
  const struct {
    const char *index;
    const char *pixel;
  } cases[] = {{"3", "256"}, {"3", "-1"}, {"x", "1"}, {"3", "1.5"}, {"3", nullptr}, {nullptr, "1"}};
  for (const auto &c : cases) {
    XmlNode root("root");
    XmlNode *node = root.addChild("Minimap");
    // Comes before the bad entry and is valid by itself. That its pixel is still 0 after the
    // failure means no entry is stored until all have been read.
    XmlNode *good = node->addChild("fowPixmap1");
    good->addAttribute("index", "1");
    good->addAttribute("pixel", "9");
    XmlNode *bad = node->addChild("fowPixmap1");
    if (c.index != nullptr) bad->addAttribute("index", c.index);
    if (c.pixel != nullptr) bad->addAttribute("pixel", c.pixel);
    // Any error text will do; the comparison is with what errorMessageOf returns when the call
    // does not throw.
    EXPECT_NE(KorvaneTest::errorMessageOf([&] { minimap.loadGame(&root); }), "(no error)")
        << (c.index ? c.index : "-") << " " << (c.pixel ? c.pixel : "-");
    EXPECT_EQ(byteOf(minimap.getFowPixmap1(), 1, 0), 0);
  }
  // Indices outside the image are passed over.
  XmlNode root("root");
  XmlNode *entry = root.addChild("Minimap")->addChild("fowPixmap1");
  // 64 is the first index past an image of 8 by 8.
  entry->addAttribute("index", "64");
  entry->addAttribute("pixel", "9");
  minimap.loadGame(&root);
  XmlNode saved("root");
  minimap.saveGame(&saved);
  // Zero bytes are not saved, so an empty node proves that the entire image is still at 0.
  EXPECT_EQ(saved.getChild("Minimap")->getChildCount(), 0u);
}

TEST_F(MinimapTest, HeadlessNothingExistsAndEveryOperationDoesNothing) {
  makeGame(8, 8);
  // The match is made first, with graphics, because its tileset load uses the renderer. Only then
  // are the renderer taken out and the flag set, both before init decides whether to create
  // images.
  Renderer::replaceInstance(nullptr);
  RuntimeFlags::headless = true;
  Minimap minimap;
  initMinimap(minimap);
  EXPECT_EQ(minimap.getTexture(), nullptr);
  EXPECT_EQ(minimap.getFowTexture(), nullptr);
  EXPECT_EQ(minimap.getFowPixmap0(), nullptr);
  EXPECT_EQ(minimap.getFowPixmap1(), nullptr);
  // Each call from here on would work on an image that is null, so each has to return before
  // touching one. The third argument of the raise covers the backup as well.
  minimap.resetFowTexture();
  minimap.raiseFowAlpha(Vec2i(1, 1), 1.0f, true);
  minimap.updateFowTexture(0.5f);
  minimap.backupFowPixmaps();
  minimap.restoreFowPixmaps();
  minimap.setFogOfWar(false);
  XmlNode root("root");
  minimap.saveGame(&root);
  // The Minimap node is written even so, and the lines below rely on finding it.
  EXPECT_EQ(root.getChild("Minimap")->getChildCount(), 0u);
  XmlNode *entry = root.getChild("Minimap")->addChild("fowPixmap1");
  entry->addAttribute("index", "1");
  entry->addAttribute("pixel", "9");
  // The entry is valid for an 8 by 8 image, so it is not refused for its values; loading has to
  // pass over it because there is no image to write to.
  minimap.loadGame(&root);
}

}  // namespace
