// The fixture tileset "meadow" loaded headless and with graphics, then one edit of its XML per
// case: surfaces, tiled parts and the texture choice, objects and their model defaults, sounds,
// fog and weather, the clock's place, and hostile copies.
#include "world/tileset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "graphics/unit_particle_type.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "support/fake_renderer.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "support/tileset_fixture.h"
#include "type_instances/object.h"
#include "util/checksum.h"
#include "world/world.h"

using namespace Vrell::Game;
using KorvaneTest::errorMessageOf;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;
using KorvaneTest::MeadowFixture::tiledPixel;
using Shared::Graphics::Pixmap2D;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;
using Shared::Util::Checksum;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Textures for the models' meshes, never uploaded.
class ModelTextureFactory : public Shared::Graphics::GraphicsFactory {
 public:
  // Gives the model meshes a texture object whose pixels the tests can inspect without a graphics
  // context.
  Shared::Graphics::Texture2D *newTexture2D() override { return new KorvaneTest::FakeTexture2D(); }
};

// Kept at namespace scope because the clock source is a plain function and can't capture. It is
// read at each call, so assigning it moves the time. Nothing resets it between tests, so a test
// that installs testClock sets it before loading.
int64_t clockSeconds = 0;
int64_t testClock() {
  return clockSeconds;
}

class TilesetTest : public testing::Test {
 protected:
  // Tests start headless; one that needs images or models calls useGraphics before it loads.
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    RuntimeFlags::headless = true;
    // The folder carries the running test's name, so an XML file edited by one test is not the one
    // another test loads.
    root = KorvaneTest::scratchDir() + "tileset/" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    folder = KorvaneTest::writeMeadowTileset(root);
    xmlPath = folder + "/meadow.xml";
    // Kept in memory as the starting point of each later edit.
    original = readFile(xmlPath);
  }
  // The renderer and the factory are members of this fixture, so the global pointers to them must
  // go before it is destroyed. The resets run for headless tests too, which keeps one test's
  // globals out of the next.
  void TearDown() override {
    Renderer::replaceInstance(nullptr);
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
    Shared::Platform::setWallClockSource(nullptr);
    RuntimeFlags::headless = false;
  }

  // From now on with the fake renderer, whose models load their textures.
  void useGraphics() {
    RuntimeFlags::headless = false;
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory);
    // The renderer gets its texture manager before it becomes the instance, so it is complete by
    // the time a load asks it for a model.
    renderer.modelTextureManager = &modelTextures;
    Renderer::replaceInstance(&renderer);
  }

  // Goes straight to the folder, without the search through roots that loadTileset does. The
  // checksums and the file list are fixture members shared by all loads of a test, so a test that
  // compares records after a second load clears files first.
  void load(Tileset &tileset) { tileset.load(folder, &gameChecksum, &tilesetChecksum, files); }

  // The fixture's XML with one text replaced (which must be there).
  void edit(const std::string &from, const std::string &to) {
    // Starts from the original text and not from the file on disk, so a second edit replaces the
    // first instead of adding to it. Just the first occurrence of from is changed, so it must be
    // long enough to hit the intended element.
    std::string text = original;
    const std::size_t at = text.find(from);
    // A failed ASSERT leaves this helper but not the calling test, which runs on with the XML as
    // it was and is reported as failed.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    writeFile(xmlPath, text);
  }

  // The tileset's own records of what it names: (XML path, the path as written).
  Pairs named(const std::string &asWritten, int times = 1) {
    // Builds equal pairs by count: named("models/bush.v3d", 4) is four copies of (xmlPath,
    // "models/bush.v3d"), one for each time the XML names that file.
    return Pairs(static_cast<std::size_t>(times), {xmlPath, asWritten});
  }

  // root ends in a slash and folder does not, so paths below folder are built with a leading
  // slash.
  std::string root;
  std::string folder;
  std::string xmlPath;
  std::string original;
  Checksum gameChecksum;
  Checksum tilesetChecksum;
  LoadedFileList files;

  // Members are destroyed in reverse order: the renderer with its models goes first, then the
  // texture manager, then the factory.
  ModelTextureFactory factory;
  Shared::Graphics::TextureManager modelTextures;
  KorvaneTest::FakeRenderer renderer;
};

TEST_F(TilesetTest, AFreshTilesetInTheWorldIsEmpty) {
  const World world;
  const Tileset *tileset = world.getTileset();
  ASSERT_NE(tileset, nullptr);
  EXPECT_EQ(tileset->getName(), "");
  EXPECT_EQ(tileset->getWeather(), wSunny);
  EXPECT_EQ(tileset->getWaterTex(), nullptr);
  EXPECT_FALSE(tileset->getWaterEffects());
  EXPECT_FALSE(tileset->getFog());
  EXPECT_EQ(tileset->getFogMode(), 0);
  EXPECT_EQ(tileset->getFogDensity(), 0.0f);
  // -1 is the size of an atlas that has tested no image yet.
  EXPECT_EQ(tileset->getSurfaceAtlas()->getSurfaceSize(), -1);
  for (int i = 0; i < surfaceKindCount; ++i) {
    EXPECT_EQ(tileset->getSurfacePixmapCount(i), 0);
    EXPECT_EQ(tileset->getPartsize(i), 0);
  }
  for (int i = 0; i < objectClassCount; ++i)
    EXPECT_EQ(tileset->getObjectType(i)->getModelCount(), 0);
}

TEST_F(TilesetTest, TheFixtureLoadsHeadlessReadingEveryAttributeAndRecordingEveryFile) {
  Tileset tileset;
  // The search has to pass a root that doesn't exist and one that exists but holds another tileset
  // before it reaches the root with meadow.
  std::filesystem::create_directories(root + "elsewhere/heath");
  Checksum returned = tileset.loadTileset({root + "missing", root + "elsewhere", root + "tilesets"},
                                          "meadow", &gameChecksum, files);
  EXPECT_EQ(tileset.getName(), "meadow");

  // The XML file, and only it, enters the three checksums.
  Checksum xmlOnly;
  // A reference built from the XML file alone. Were a texture, model or sound added to any of the
  // three checksums, its file count would leave 1.
  xmlOnly.addFile(xmlPath);
  for (Checksum *checksum : {&gameChecksum, &returned, tileset.getChecksumValue()}) {
    EXPECT_EQ(checksum->getFileCount(), 1u);
    EXPECT_EQ(checksum->getSum(), xmlOnly.getSum());
  }

  const std::string dir = folder + "/";
  // Each key is a file on disk and each value lists its records in order, the loading file first
  // and the path as written second. The model files have 2 + 2 + 4 + 4 = 12 records, one for each
  // of the 12 models that the load with graphics makes.
  const LoadedFileList expected = {
      {xmlPath, {{dir, dir}}},
      {dir + "textures/grass_a.bmp", named("textures/grass_a.bmp")},
      {dir + "textures/grass_b.bmp", named("textures/grass_b.bmp")},
      {dir + "textures/dirt.bmp", named("textures/dirt.bmp")},
      {dir + "textures/sand_a.bmp", named("textures/sand_a.bmp")},
      {dir + "textures/sand_b.bmp", named("textures/sand_b.bmp")},
      {dir + "textures/stone.bmp", named("textures/stone.bmp")},
      {dir + "textures/paving.png", named("textures/paving.png")},
      {dir + "textures/cliff.bmp", named("textures/cliff.bmp")},
      {dir + "models/tree.v3d", named("models/tree.v3d", 2)},
      {dir + "models/tree_old.v3d", named("models/tree_old.v3d", 2)},
      {dir + "models/bush.v3d", named("models/bush.v3d", 4)},
      {dir + "models/rock.v3d", named("models/rock.v3d", 4)},
      // The particle loader records the file under the tileset, then the tileset itself.
      {dir + "particles/smoke.xml", {{xmlPath, xmlPath}, {xmlPath, "particles/smoke.xml"}}},
      {dir + "particles/glow.xml", {{xmlPath, xmlPath}, {xmlPath, "particles/glow.xml"}}},
      {dir + "particles/puff.bmp", named("particles/puff.bmp")},
      {dir + "sounds/day.wav", named("sounds/day.wav")},
      {dir + "sounds/rain.wav", named("sounds/rain.wav")},
      {dir + "sounds/day_start.wav", named("sounds/day_start.wav")},
      {dir + "water/water_0.png", named("water/water_0.png")},
      {dir + "water/water_1.png", named("water/water_1.png")},
  };
  EXPECT_EQ(files, expected);

  // Surfaces of variations keep no images headless; the tiled one is cut all the same.
  const int counts[surfaceKindCount] = {2, 1, 2, 1, 16, 1};
  for (int i = 0; i < surfaceKindCount; ++i) {
    // The count has to hold before the loop below asks for images by index.
    ASSERT_EQ(tileset.getSurfacePixmapCount(i), counts[i]) << i;
    EXPECT_EQ(tileset.getPartsize(i), i == 4 ? 4 : 0) << i;
    for (int j = 0; j < counts[i]; ++j) {
      EXPECT_EQ(tileset.getSurfacePixmap(i, j) != nullptr, i == 4) << i << " " << j;
    }
  }
  EXPECT_EQ(tileset.getSurfaceWeights(0), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(tileset.getSurfaceWeights(2), (std::vector<float>{0.2f, 0.2f}));
  // Tiled parts carry the weight -1 because a cell takes its part by position, not by a weighted
  // draw.
  EXPECT_EQ(tileset.getSurfaceWeights(4), std::vector<float>(16, -1.0f));

  for (int i = 0; i < objectClassCount; ++i) {
    const ObjectType *type = tileset.getObjectType(i);
    EXPECT_EQ(type->getClass(), i);
    for (int j = 0; j < type->getModelCount(); ++j)
      EXPECT_EQ(type->getModelEntry(j)->getModel(), nullptr);
  }
  // Particle types are read headless as well, although the model they belong to is null.
  EXPECT_EQ(tileset.getObjectType(2)->getModelEntry(0)->getParticleTypes().size(), 2u);

  EXPECT_EQ(tileset.getWaterTex(), nullptr);
  EXPECT_TRUE(tileset.getWaterEffects());
  EXPECT_TRUE(tileset.getFog());
  EXPECT_EQ(tileset.getFogMode(), 2);
  EXPECT_EQ(tileset.getFogDensity(), 0.025f);
  EXPECT_EQ(tileset.getFogColor(), Vec3f(0.5f, 0.6f, 0.75f));
  EXPECT_EQ(tileset.getSunLightColor(), Vec3f(1.0f, 0.95f, 0.9f));
  EXPECT_EQ(tileset.getMoonLightColor(), Vec3f(0.3f, 0.35f, 0.5f));
  // The weather is drawn at random and no clock is fixed here, so the test can hold it only to the
  // range of the enum.
  EXPECT_GE(tileset.getWeather(), wSunny);
  EXPECT_LE(tileset.getWeather(), wSnowy);

  AmbientSounds *sounds = tileset.getAmbientSounds();
  EXPECT_TRUE(sounds->isEnabledDay());
  EXPECT_TRUE(sounds->getAlwaysPlayDay());
  EXPECT_FALSE(sounds->isEnabledNight());
  EXPECT_TRUE(sounds->isEnabledRain());
  EXPECT_FALSE(sounds->isEnabledSnow());
  EXPECT_TRUE(sounds->isEnabledDayStart());
  EXPECT_FALSE(sounds->isEnabledNightStart());
  // Nothing is opened without sound.
  EXPECT_EQ(sounds->getDay()->getInfo()->getSize(), 0u);
  EXPECT_EQ(sounds->getDayStart()->getSamples(), nullptr);
}

// The same files are recorded as headless; the models add what they read themselves.
TEST_F(TilesetTest, WithGraphicsTheImagesModelsWaterAndSoundsAreMadeInTheGameScope) {
  // The headless load supplies the expected records. It makes no models, so the renderer's counts
  // further down belong to the second load alone.
  Tileset headless;
  load(headless);
  const LoadedFileList headlessFiles = files;
  // Both loads write to the same list; without this the records of the first would be counted
  // again in the second.
  files.clear();

  useGraphics();
  Tileset tileset;
  load(tileset);
  LoadedFileList ownRecords;
  for (const auto &[path, pairs] : files) {
    Pairs own;
    for (const auto &pair : pairs) {
      // A model's own reading records the pair (xmlPath, xmlPath). The particle files have that
      // same pair in the headless list too, so the folder test is needed to keep theirs.
      const bool modelRead = pair.first == xmlPath && pair.second == xmlPath &&
                             path.find("/models/") != std::string::npos;
      if (!modelRead) own.push_back(pair);
    }
    // Images named inside a model file have no record besides the model's own. They are left out
    // altogether, since an empty entry would still differ from the headless list.
    if (!own.empty()) ownRecords[path] = own;
  }
  EXPECT_EQ(ownRecords, headlessFiles);
  // The XML doesn't name this image; it enters the list through the model that uses it.
  EXPECT_EQ(files.at(folder + "/models/rock.bmp"), (Pairs{{xmlPath, xmlPath}}));

  for (int i = 0; i < surfaceKindCount; ++i) {
    for (int j = 0; j < tileset.getSurfacePixmapCount(i); ++j) {
      const Pixmap2D *image = tileset.getSurfacePixmap(i, j);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->getW(), KorvaneTest::MeadowFixture::surfaceSize);
      EXPECT_EQ(image->getH(), KorvaneTest::MeadowFixture::surfaceSize);
      EXPECT_EQ(image->getComponents(), 3);
    }
  }

  // One model per model element, in file order, each from the game scope.
  ASSERT_EQ(renderer.models.size(), 12u);
  // Runs on across the object classes without a reset, so it checks the order of making over the
  // whole tileset and not just within one class.
  std::size_t next = 0;
  for (int i = 0; i < objectClassCount; ++i) {
    const ObjectType *type = tileset.getObjectType(i);
    for (int j = 0; j < type->getModelCount(); ++j) {
      EXPECT_EQ(type->getModelEntry(j)->getModel(), renderer.models[next++].get()) << i << j;
    }
  }
  for (auto scope : renderer.modelScopes) EXPECT_EQ(scope, Shared::Graphics::rsGame);
  EXPECT_EQ(renderer.models[0]->getFileName(), folder + "/models/tree.v3d");
  EXPECT_EQ(renderer.models[0]->getSourceLoader(), xmlPath);
  // The model textures give their pixels up once the objects are read.
  const Shared::Graphics::Texture2D *treeSkin = renderer.models[0]->getMesh(0)->getTexture(0);
  ASSERT_NE(treeSkin, nullptr);
  // The texture keeps its pixmap object; it is the pixel storage inside it that has been given up.
  EXPECT_EQ(treeSkin->getPixmap()->getPixels(), nullptr);
  const ObjectParticleSystemType *smoke =
      tileset.getObjectType(2)->getModelEntry(0)->getParticleTypes().at(0);
  ASSERT_NE(smoke->getTexture(), nullptr);
  EXPECT_EQ(smoke->getTexture()->getPath(), folder + "/particles/puff.bmp");

  ASSERT_EQ(renderer.textures3D.size(), 1u);
  const Shared::Graphics::Texture3D *water = tileset.getWaterTex();
  EXPECT_EQ(water, renderer.textures3D[0].get());
  EXPECT_EQ(renderer.texture3DScopes[0], Shared::Graphics::rsGame);
  EXPECT_FALSE(water->getMipmap());
  EXPECT_EQ(water->getWrapMode(), Shared::Graphics::Texture::wrapRepeat);
  // The two water images become the two slices of one 3D texture, hence a depth of 2.
  EXPECT_EQ(water->getPixmap()->getD(), 2);
  EXPECT_EQ(water->getPixmap()->getComponents(), 4);
  EXPECT_EQ(water->getPixmap()->getW(), 4);

  AmbientSounds *sounds = tileset.getAmbientSounds();
  EXPECT_EQ(sounds->getDay()->getFileName(), folder + "/sounds/day.wav");
  EXPECT_GT(sounds->getRain()->getInfo()->getSize(), 0u);
  EXPECT_NE(sounds->getDayStart()->getSamples(), nullptr);
  // The night sound is disabled in the fixture, so its stream was never given a file.
  EXPECT_EQ(sounds->getNight()->getFileName(), "");
}

TEST_F(TilesetTest, ThreeSurfaceElementsFeedKindsThreeToFive) {
  // Cutting from the first element with a partsize to the closing tag leaves three surface
  // elements. The third then supplies kind 2 and also kinds 3 to 5.
  const std::size_t from = original.find("\t\t<surface partsize=\"0\">");
  const std::size_t to = original.find("\t</surfaces>");
  ASSERT_NE(from, std::string::npos);
  edit(original.substr(from, to - from), "");
  Tileset tileset;
  load(tileset);
  for (int i = 2; i < surfaceKindCount; ++i) {
    EXPECT_EQ(tileset.getSurfaceWeights(i), (std::vector<float>{0.2f, 0.2f})) << i;
    EXPECT_EQ(tileset.getPartsize(i), 0) << i;
  }
  // Four records, one for each of the kinds 2, 3, 4 and 5 that read the third element.
  EXPECT_EQ(files.at(folder + "/textures/sand_b.bmp"), named("textures/sand_b.bmp", 4));
  EXPECT_EQ(files.count(folder + "/textures/paving.png"), 0u);

  // Cuts from the second plain surface element onwards, which leaves fewer than the three that are
  // required. As edit starts from the original text, the cut above is undone first.
  const std::size_t second = original.find("\t\t<surface>", original.find("\t\t<surface>") + 1);
  edit(original.substr(second, to - second), "");
  EXPECT_THAT(errorMessageOf([&] {
                Tileset two;
                load(two);
              }),
              AllOf(StartsWith("Error: " + xmlPath + "\n"),
                    HasSubstr("\"surfaces\" node doesn't have 3 children named \"surface\"")));
}

// Cell (5, 2) of the tiled surface (4 parts per side) takes part (2 mod 4) * 4 + 5 mod 4 = 9,
// which was cut at pixel (2 * 128, 1 * 128).
TEST_F(TilesetTest, ATiledCellTakesItsPartByPosition) {
  useGraphics();
  Tileset tileset;
  load(tileset);
  // Parts are numbered down each column of the image: 9 = 2 * 4 + 1 is column 2, row 1. The cell's
  // y therefore selects the column and its x the row.
  const Pixmap2D *part = tileset.getSurfacePixmap(4, 9);
  ASSERT_NE(part, nullptr);
  // The points at 127 lie on the last column and the last row of the part, where a cut that is one
  // pixel off would show.
  for (const Vec2i &at : {Vec2i(0, 0), Vec2i(127, 0), Vec2i(0, 127), Vec2i(64, 99)}) {
    EXPECT_EQ(part->getPixel3f(at.x, at.y), tiledPixel(256 + at.x, 128 + at.y)) << at.toString();
  }

  // Starts at a value the call must overwrite, so the (0, 0) expected below can't be left over
  // from the initialisation.
  Vec2f coord(5.0f, 5.0f);
  Shared::Graphics::Texture2D *texture = nullptr;
  // Four equal corner kinds make a uniform cell, whose texture is a copy of the chosen part.
  tileset.assignSurfaceTexture(4, 4, 4, 4, coord, texture, 5, 2);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(coord, Vec2f(0.0f, 0.0f));
  EXPECT_EQ(
      std::memcmp(texture->getPixmap()->getPixels(), part->getPixels(), part->getPixelByteCount()),
      0);
  // (9, 6) lands on the same part and shares the texture.
  Shared::Graphics::Texture2D *again = nullptr;
  // 6 mod 4 = 2 and 9 mod 4 = 1, so the part is again 2 * 4 + 1 = 9. The same image pointer is the
  // same combination, so the atlas lists nothing new.
  tileset.assignSurfaceTexture(4, 4, 4, 4, coord, again, 9, 6);
  EXPECT_EQ(again, texture);
  EXPECT_EQ(tileset.getSurfaceAtlas()->getSurfaceInfos().size(), 1u);

  // A border cell blends the corner kinds into a texture of its own.
  Shared::Graphics::Texture2D *blend = nullptr;
  // Corner kinds with several variations pick theirs by a random draw, so the test asks just for a
  // new texture and a second entry, not for certain pixels.
  tileset.assignSurfaceTexture(0, 1, 2, 3, coord, blend, 0, 0);
  ASSERT_NE(blend, nullptr);
  EXPECT_NE(blend, texture);
  EXPECT_EQ(tileset.getSurfaceAtlas()->getSurfaceInfos().size(), 2u);
}

TEST_F(TilesetTest, TheTextureChoiceFollowsTheRunningWeightAndTheTiledPosition) {
  struct Case {
    std::vector<float> weights;
    float draw;
    int expected;
  };
  // The choice is the first index whose running sum of weights reaches the draw. For {0.5, 0.5}
  // and 0.75 the sums are 0.5 and 1.0, which gives 1. A draw equal to the sum counts as reached.
  // If no sum reaches it, as with 0.4 against 0.9, the result is index 0.
  const Case cases[] = {
      {{0.5f, 0.5f}, 0.75f, 1},
      {{0.2f, 0.2f}, 0.9f, 0},
      {{0.2f, 0.2f}, 0.2f, 0},
      {{0.2f, 0.2f}, 0.3f, 1},
      // 0.1f + 0.2f reaches 0.3f in single precision (not in double).
      {{0.1f, 0.2f}, 0.3f, 1},
      {{0.0f, 0.0f, 2.0f}, 0.0f, 0},
      {{1.0f}, 1.0f, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(chooseSurfaceVariation(c.weights, c.draw), c.expected) << c.draw;
  }
  // The arguments are parts per side, part count, then the cell's x and y. Cell (3, 7) gives 3 * 4
  // + 3 = 15, the last part, and (8, 8) wraps round to 0.
  EXPECT_EQ(tiledSurfacePart(4, 16, 5, 2), 9);
  EXPECT_EQ(tiledSurfacePart(4, 16, 0, 0), 0);
  EXPECT_EQ(tiledSurfacePart(4, 16, 3, 7), 15);
  EXPECT_EQ(tiledSurfacePart(4, 16, 8, 8), 0);
}

TEST_F(TilesetTest, TheWeatherFollowsTheSunAndRainSharesWhateverTheClock) {
  struct Case {
    const char *weather;
    Weather expected;
  };
  // Snow takes the share that sun and rain leave. With sun and rain both 0 that is the whole, so
  // it snows; with 0.5 and 0.5 nothing is left for it.
  const Case cases[] = {
      {"<weather sun=\"1\" rain=\"0\"/>", wSunny},
      {"<weather sun=\"0\" rain=\"0\"/>", wSnowy},
      {"<weather sun=\"0\" rain=\"1\"/>", wRainy},
      {"<weather sun=\"0.5\" rain=\"0.5\"/>", wSunny},
  };
  Shared::Platform::setWallClockSource(testClock);
  for (const Case &c : cases) {
    edit("<weather sun=\"0.6\" rain=\"0.3\"/>", c.weather);
    // Different times seed the tileset's generator differently. A share of 0 or 1 has to fix the
    // weather under each of them, including time 0 and two seconds in a row.
    for (int64_t seconds : {0LL, 1LL, 77LL, 1700000000LL, 1700000001LL}) {
      clockSeconds = seconds;
      Tileset tileset;
      load(tileset);
      // Here the draw decides between sun and rain, so the row's expected value is not used; the
      // test just rules out snow.
      if (std::string(c.weather).find("0.5") != std::string::npos) {
        EXPECT_NE(tileset.getWeather(), wSnowy) << c.weather << " " << seconds;
      } else {
        EXPECT_EQ(tileset.getWeather(), c.expected) << c.weather << " " << seconds;
      }
    }
  }
  // A sun share of 1.5 is above the permitted range, and the load must fail instead of clamping
  // it.
  edit("<weather sun=\"0.6\"", "<weather sun=\"1.5\"");
  EXPECT_THAT(
      errorMessageOf([&] {
        Tileset tileset;
        load(tileset);
      }),
      AllOf(StartsWith("Error: " + xmlPath + "\n"), HasSubstr("Xml attribute float out of range")));
}

TEST_F(TilesetTest, FogOffLeavesItsOtherAttributesUnread) {
  // Mode 9 would be refused if it were read, and density and colour are absent. The load succeeds
  // because enabled="false" stops the reading there, and the getters keep the values of a fresh
  // tileset.
  edit(
      "<fog enabled=\"true\" mode=\"2\" density=\"0.025\" color-red=\"0.5\" color-green=\"0.6\" "
      "color-blue=\"0.75\"/>",
      "<fog enabled=\"false\" mode=\"9\"/>");
  Tileset tileset;
  load(tileset);
  EXPECT_FALSE(tileset.getFog());
  EXPECT_EQ(tileset.getFogMode(), 0);
  EXPECT_EQ(tileset.getFogDensity(), 0.0f);
}

TEST_F(TilesetTest, AnAmbientSoundIsReadWithItsPathOnlyWhenEnabled) {
  struct Case {
    const char *from;
    const char *to;
    const char *file;
    // A pointer to the getter lets one loop query six different flags.
    bool (AmbientSounds::*enabled)() const;
    bool nowEnabled;
  };
  // Each row turns one sound from its state in the fixture to the opposite. The disabled day-start
  // sound even carries a path with a backslash, which would be refused if it were read.
  const Case cases[] = {
      {"<day-sound enabled=\"true\" path=\"sounds/day.wav\" play-always=\"true\"/>",
       "<day-sound enabled=\"false\"/>", "sounds/day.wav", &AmbientSounds::isEnabledDay, false},
      {"<night-sound enabled=\"false\"/>",
       "<night-sound enabled=\"true\" path=\"sounds/night.wav\" play-always=\"true\"/>",
       "sounds/night.wav", &AmbientSounds::isEnabledNight, true},
      {"<rain-sound enabled=\"true\" path=\"sounds/rain.wav\"/>", "<rain-sound enabled=\"false\"/>",
       "sounds/rain.wav", &AmbientSounds::isEnabledRain, false},
      {"<snow-sound enabled=\"false\"/>", "<snow-sound enabled=\"true\" path=\"sounds/snow.wav\"/>",
       "sounds/snow.wav", &AmbientSounds::isEnabledSnow, true},
      {"<day-start-sound enabled=\"true\" path=\"sounds/day_start.wav\"/>",
       "<day-start-sound enabled=\"false\" path=\"\\bad\"/>", "sounds/day_start.wav",
       &AmbientSounds::isEnabledDayStart, false},
      {"<night-start-sound enabled=\"false\"/>",
       "<night-start-sound enabled=\"true\" path=\"sounds/night_start.wav\"/>",
       "sounds/night_start.wav", &AmbientSounds::isEnabledNightStart, true},
  };
  for (const Case &c : cases) {
    edit(c.from, c.to);
    // Without this the records of the previous case would still hold the sound that has just been
    // disabled.
    files.clear();
    Tileset tileset;
    load(tileset);
    AmbientSounds *sounds = tileset.getAmbientSounds();
    // The inner parentheses are needed because a call binds more tightly than ->*.
    EXPECT_EQ((sounds->*c.enabled)(), c.nowEnabled) << c.to;
    // A disabled sound must leave no record of its file, and an enabled one leaves exactly one
    // key.
    EXPECT_EQ(files.count(folder + "/" + c.file), c.nowEnabled ? 1u : 0u) << c.to;
  }
  // Play-always belongs to day and night alone, and only when enabled.
  edit("<night-sound enabled=\"false\"/>",
       "<night-sound enabled=\"true\" path=\"sounds/night.wav\" play-always=\"true\"/>");
  Tileset tileset;
  load(tileset);
  EXPECT_TRUE(tileset.getAmbientSounds()->getAlwaysPlayNight());
  // Replaces the edit above. An enabled night sound without play-always must fail with an error
  // that names the attribute, as it has no default.
  edit("<night-sound enabled=\"false\"/>",
       "<night-sound enabled=\"true\" path=\"sounds/night.wav\"/>");
  EXPECT_THAT(errorMessageOf([&] {
                Tileset missing;
                load(missing);
              }),
              HasSubstr("play-always"));
}

TEST_F(TilesetTest, ObjectClassesAndModelsTakeTheirDefaults) {
  Tileset tileset;
  load(tileset);
  struct ClassCase {
    int objectClass;
    bool walkable;
    int height;
    int models;
  };
  // Class 1 is walkable with a height given: 0. Class 2 gives none: 0.
  const ClassCase classes[] = {{0, false, 4, 2}, {1, true, 0, 1},  {2, false, 0, 1},
                               {3, false, 1, 1}, {4, false, 2, 2}, {9, false, 6, 1}};
  for (const ClassCase &c : classes) {
    const ObjectType *type = tileset.getObjectType(c.objectClass);
    EXPECT_EQ(type->getWalkable(), c.walkable) << c.objectClass;
    EXPECT_EQ(type->getHeight(), c.height) << c.objectClass;
    EXPECT_EQ(type->getModelCount(), c.models) << c.objectClass;
  }

  struct ModelCase {
    int objectClass;
    int variation;
    bool rotationAllowed;
    bool smoothTwoFrameAnim;
    int animSpeed;
    std::size_t particleTypes;
  };
  // The row for class 2 shows the defaults: rotation allowed, no smoothing, speed 0. The row for
  // class 8 differs from them in its speed of 40 alone.
  const ModelCase models[] = {
      // All three given.
      {0, 0, true, true, 100, 0},
      // rotationAllowed as an attribute.
      {0, 1, false, false, 0, 0},
      // rotationAllowed as a child element.
      {1, 0, false, false, 0, 0},
      // Nothing given; particles on.
      {2, 0, true, false, 0, 2},
      // Particles off: their children are not read.
      {3, 0, true, false, 0, 0},
      {8, 0, true, false, 40, 0},
  };
  for (const ModelCase &c : models) {
    const ObjectType::ModelEntry *entry =
        tileset.getObjectType(c.objectClass)->getModelEntry(c.variation);
    EXPECT_EQ(entry->getRotationAllowed(), c.rotationAllowed) << c.objectClass << c.variation;
    EXPECT_EQ(entry->getSmoothTwoFrameAnim(), c.smoothTwoFrameAnim) << c.objectClass << c.variation;
    EXPECT_EQ(entry->getAnimSpeed(), c.animSpeed) << c.objectClass << c.variation;
    EXPECT_EQ(entry->getParticleTypes().size(), c.particleTypes) << c.objectClass << c.variation;
  }
}

// The colour of the centre pixel of the first texture of the first mesh of the last model.
TEST_F(TilesetTest, AnObjectClassTakesTheColourOfItsLastModel) {
  useGraphics();
  Tileset tileset;
  load(tileset);
  const Vec3f black(0.0f, 0.0f, 0.0f);
  const struct {
    int objectClass;
    Vec3f color;
  } cases[] = {
      // tree (red centre), then the untextured old tree.
      {0, black},
      // A model without meshes.
      {1, black},
      {2, KorvaneTest::MeadowFixture::rockCentreColor},
      // tree, then rock.
      {4, KorvaneTest::MeadowFixture::rockCentreColor},
      {6, black},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tileset.getObjectType(c.objectClass)->getColor(), c.color) << c.objectClass;
  }
  // Headless there are no models: black throughout.
  RuntimeFlags::headless = true;
  Renderer::replaceInstance(nullptr);
  Tileset headless;
  load(headless);
  EXPECT_EQ(headless.getObjectType(4)->getColor(), black);
}

// Objects take their placement from their position alone: the clock that seeds the tileset's
// own generator never reaches them.
TEST_F(TilesetTest, ObjectsComeOutAlikeUnderAnyClock) {
  Shared::Platform::setWallClockSource(testClock);
  // Both times are fixed and far apart, so the two tilesets get different seeds and the comparison
  // does not depend on the real clock.
  clockSeconds = 1000;
  Tileset first;
  load(first);
  clockSeconds = 7654321;
  Tileset second;
  load(second);
  for (const Vec3f &pos : {Vec3f(2, 0, 4), Vec3f(18, 1, 30), Vec3f(40, 0, 2), Vec3f(7, 0, 9)}) {
    // Classes 0 and 4 have two models each, so their objects have a variation to choose and a
    // dependence on the clock could show in it.
    for (int objectClass : {0, 4}) {
      // Both objects get the same class, position and cell; the tileset they come from is the one
      // difference, so the values must match exactly.
      const Object a(first.getObjectType(objectClass), pos, Vec2i(1, 1));
      const Object b(second.getObjectType(objectClass), pos, Vec2i(1, 1));
      EXPECT_EQ(a.getPos(), b.getPos());
      EXPECT_EQ(a.getRotation(), b.getRotation());
      EXPECT_EQ(a.getVariation(), b.getVariation());
    }
  }
}

TEST_F(TilesetTest, ATilesetThatNoRootHoldsIsNotFound) {
  // The folder exists so that "other/../meadow" would really lead to the fixture if the name were
  // simply joined to a root.
  std::filesystem::create_directories(root + "tilesets/other");
  // "../tilesets/meadow" and "other/../meadow" would resolve to the existing tileset, and the
  // empty name to the root itself. All of them must be reported as not found, just like the plain
  // name that is absent.
  for (const char *name : {"heath", "../tilesets/meadow", "", "other/../meadow"}) {
    Tileset tileset;
    EXPECT_EQ(errorMessageOf([&] {
                tileset.loadTileset({root + "tilesets/other", root + "tilesets"}, name,
                                    &gameChecksum, files);
              }),
              std::string("Error could not find tileset [") + name + "]\n")
        << name;
  }
  // A failed search leaves no trace: no file is recorded and nothing enters the game's checksum.
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(gameChecksum.getFileCount(), 0u);
}

// Mutated copies of the fixture: each fails with the loader's text and the cause.
TEST_F(TilesetTest, HostileCopiesFailWithTheFileAndTheCause) {
  // The tiled image of another test case: too low for its parts.
  {
    // At partsize 128 the width of 512 asks for 4 parts per side, so the image would have to be 4
    // * 128 = 512 high; it has 256.
    Pixmap2D low(512, 256, 3);
    const uint8_t grey[3] = {9, 9, 9};
    low.setPixels(grey);
    low.save(folder + "/textures/low.png");
    // Cut by a partsize of 1 it would make 4.2 million parts.
    Pixmap2D large(2048, 2048, 3);
    large.setPixels(grey);
    large.save(folder + "/textures/large.png");
    // One pixel over the limit of 4096 in width and far below it in height, so the width alone is
    // the cause.
    Pixmap2D wide(4097, 8, 3);
    wide.setPixels(grey);
    wide.save(folder + "/textures/wide.png");
  }
  struct Case {
    const char *what;
    const char *from;
    const char *to;
    // A std::string and not a pointer, because some causes are put together from the test's own
    // folder.
    std::string cause;
  };
  // Each row breaks one thing, so its cause can't come from another fault. The row with partsize 1
  // replaces the partsize and the image in one piece of text, since edit makes a single
  // replacement.
  const Case cases[] = {
      {"a part wider than the image", "partsize=\"128\"", "partsize=\"600\"",
       "Surface 4: the partsize 600 must lie in 1 to the image width 512"},
      {"a negative part", "partsize=\"128\"", "partsize=\"-128\"",
       "Surface 4: the partsize -128 must lie in 1 to the image width 512"},
      {"a partsize that cuts too many parts",
       "<surface partsize=\"128\">\n\t\t\t<texture path=\"textures/paving.png\"",
       "<surface partsize=\"1\">\n\t\t\t<texture path=\"textures/large.png\"",
       "Surface 4: the partsize 1 cuts the image [" + folder +
           "/textures/large.png] of width 2048 into 2048 x 2048 parts, more than the 1024 parts "
           "a surface may have"},
      {"a tiled image too wide", "textures/paving.png", "textures/wide.png",
       "Surface 4: the image [" + folder +
           "/textures/wide.png] of 4097 x 8 pixels is larger "
           "than 4096 x 4096"},
      {"an image too low for its parts", "textures/paving.png", "textures/low.png",
       "Surface 4: the image of 512 x 256 pixels is too low for 4 rows of parts of 128 pixels"},
      {"a surface without texture", "<texture path=\"textures/dirt.bmp\" prob=\"1\"/>", "",
       "Surface 1 has no texture: at least one is needed"},
      {"a surface child that is no texture", "<texture path=\"textures/dirt.bmp\" prob=\"1\"/>",
       "<model path=\"textures/dirt.bmp\"/>",
       "Node \"surface\" doesn't have 1 children named  \"texture\""},
      {"a surface path out of the folder", "textures/dirt.bmp", "../meadow/textures/dirt.bmp",
       "The path \"../meadow/textures/dirt.bmp\" is not allowed: a tileset path may not hold a "
       "\"..\" folder"},
      {"a model path out of the folder", "models/tree_old.v3d", "models/../../x/tree_old.v3d",
       "The path \"models/../../x/tree_old.v3d\" is not allowed"},
      {"a particle path out of the folder", "particles/glow.xml", "particles/..",
       "The path \"particles/..\" is not allowed"},
      {"a sound path out of the folder", "sounds/day.wav", "../day.wav",
       "The path \"../day.wav\" is not allowed"},
      {"a water path out of the folder", "water/water_1.png", "water/../../../water_1.png",
       "The path \"water/../../../water_1.png\" is not allowed"},
      {"a backslash", "textures/cliff.bmp", "textures\\cliff.bmp",
       "contains a character that is not allowed: \"\\\""},
      {"an unreadable tiled image", "textures/paving.png", "textures/gone.png", "gone.png"},
      {"a missing required element", "<night-sound enabled=\"false\"/>", "",
       "Node \"ambient-sounds\" doesn't have 1 children named  \"night-sound\""},
      {"a missing required attribute", "<object walkable=\"true\" height=\"2\">", "<object>",
       "\"object\" node doesn't have a attribute named \"walkable\""},
      {"a word that is no bool", "walkable=\"true\" height=\"2\"", "walkable=\"yes\"",
       "Not a valid bool value (true or false): walkable: yes"},
      {"a fog mode out of range", "mode=\"2\"", "mode=\"3\"", "Xml Attribute int out of range"},
      {"a fog colour out of range", "color-blue=\"0.75\"", "color-blue=\"1.5\"",
       "Xml attribute float out of range"},
      {"rain out of range", "rain=\"0.3\"", "rain=\"-0.1\"", "Xml attribute float out of range"},
      {"an object child that is no model", "<model path=\"models/bush.v3d\" anim-speed=\"40\"/>",
       "<texture path=\"models/bush.v3d\"/>",
       "Node \"object\" doesn't have 1 children named  \"model\""},
      {"a particle file that is not there", "particles/glow.xml", "particles/none.xml",
       "Error loading ParticleSystem: "},
  };
  // edit restores the original before each change, so a fault from an earlier row can't be the one
  // that is reported.
  for (const Case &c : cases) {
    edit(c.from, c.to);
    files.clear();
    Tileset tileset;
    // The message must begin with the path of the tileset's XML, even when the fault lies in an
    // image or a particle file; the cause may stand anywhere after it.
    EXPECT_THAT(errorMessageOf([&] { load(tileset); }),
                AllOf(StartsWith("Error: " + xmlPath + "\n"), HasSubstr(c.cause)))
        << c.what;
  }
  // Images of variations are read only with graphics.
  useGraphics();
  // The dirt image is the one texture of kind 1, so the error names surface 1. The width limit
  // holds for variations as it does for the tiled image, but here it shows only once the image is
  // read.
  edit("textures/dirt.bmp", "textures/wide.png");
  Tileset tileset;
  EXPECT_THAT(errorMessageOf([&] { load(tileset); }),
              HasSubstr("Surface 1: the image [" + folder +
                        "/textures/wide.png] of 4097 x 8 pixels is larger than 4096 x 4096"));
}

}  // namespace
