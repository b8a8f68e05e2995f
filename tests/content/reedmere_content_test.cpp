// The game's own tileset "reedmere" as a match loads it, with graphics: every file passes its
// loader and is recorded, the surfaces fit the atlas and blend, every object class has its
// models, the sizes stay small, and make_tileset writes the committed files again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "graphics/model.h"
#include "graphics/texture.h"
#include "sound/sound.h"
#include "util/checksum.h"
#include "world/surface_atlas.h"
#include "world/tileset.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;

namespace {

// Loads the tileset once with graphics and checks the result against the numbers its files were
// made with. The tests of the fixture share that one loaded tileset and the list of files its
// loader recorded, and a failed load fails each of them with the loader's message. The size test
// and the generator test stand apart from the fixture and work on the files on disk. The generator
// test runs the program twice, to show that its output repeats and still agrees with the committed
// files.
const std::string tilesetName = "reedmere";

// Ends with a slash, so a relative path can be appended directly.
std::string tilesetFolder() {
  return KorvaneTest::contentRoot() + "tilesets/" + tilesetName + "/";
}

// The static members are filled once before the first test and are only read by the tests, so
// their order does not matter.
class ReedmereContent : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ContentTest::enterContentRoot("reedmere");
    // The graphics must stand before the tileset loads, because its textures and models are made
    // through them.
    graphics = std::make_unique<KorvaneTest::ContentPackGraphics>();
    tileset = std::make_unique<Tileset>();
    files = std::make_unique<LoadedFileList>();
    Shared::Util::Checksum checksum;
    // The message is kept instead of letting the exception escape, so that SetUp can show it for
    // each test.
    try {
      tileset->loadTileset({KorvaneTest::contentRoot() + "tilesets"}, tilesetName, &checksum,
                           *files);
    } catch (const std::exception &e) {
      loadError = e.what();
    }
  }
  // The reverse of the setup: the tileset lets go of its textures and models while the graphics
  // still exist.
  static void TearDownTestSuite() {
    tileset.reset();
    graphics.reset();
    ContentTest::leaveContentRoot();
  }
  // A fatal failure in SetUp keeps the test body from running, so the bodies may use the tileset
  // without checking that it loaded.
  void SetUp() override { ASSERT_EQ(loadError, ""); }

  static std::unique_ptr<KorvaneTest::ContentPackGraphics> graphics;
  static std::unique_ptr<Tileset> tileset;
  static std::unique_ptr<LoadedFileList> files;
  static std::string loadError;
};

std::unique_ptr<KorvaneTest::ContentPackGraphics> ReedmereContent::graphics;
std::unique_ptr<Tileset> ReedmereContent::tileset;
std::unique_ptr<LoadedFileList> ReedmereContent::files;
std::string ReedmereContent::loadError;

TEST_F(ReedmereContent, EverySurfaceFitsTheAtlasAndAnyTwoKindsBlend) {
  // Marsh grass, dune sand, the boardwalk's 4 x 4 parts, shingle, heather, cliff rock.
  const int counts[surfaceKindCount] = {3, 2, 16, 2, 2, 1};
  // One weight for each of the three grass pixmaps, together 1.
  const std::vector<float> grassWeights = {0.5f, 0.3f, 0.2f};
  EXPECT_EQ(tileset->getSurfaceWeights(0), grassWeights);
  // The boardwalk is one picture cut into 4 x 4 parts, which is why its count above is 16.
  EXPECT_EQ(tileset->getPartsize(2), 4);
  SurfaceAtlas atlas;
  uint64_t imageBytes = 0;
  for (int kind = 0; kind < surfaceKindCount; ++kind) {
    SCOPED_TRACE(kind);
    // Stops here on a wrong count, before the loop asks for pixmaps by index.
    ASSERT_EQ(tileset->getSurfacePixmapCount(kind), counts[kind]);
    for (int j = 0; j < counts[kind]; ++j) {
      const Shared::Graphics::Pixmap2D *image = tileset->getSurfacePixmap(kind, j);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->getComponents(), 3);
      EXPECT_NO_THROW(atlas.checkDimensions(image));
      // Worked out for the limit below: 3 + 2 + 16 + 2 + 2 + 1 = 26 pixmaps of 128 x 128 with 3
      // bytes per pixel make 1,277,952 bytes, against 2,097,152 allowed.
      imageBytes += image->getPixelByteCount();
    }
  }
  EXPECT_EQ(atlas.getSurfaceSize(), 128);
  // What the surfaces hold in memory for the whole match.
  EXPECT_LT(imageBytes, 2u << 20);

  // Starting b at a + 1 leaves out a kind with itself and the same pair in reverse, so six kinds
  // give 15 pairs.
  for (int a = 0; a < surfaceKindCount; ++a) {
    for (int b = a + 1; b < surfaceKindCount; ++b) {
      SCOPED_TRACE(testing::Message() << a << " with " << b);
      SurfaceInfo blend(tileset->getSurfacePixmap(a, 0), tileset->getSurfacePixmap(b, 0),
                        tileset->getSurfacePixmap(b, 1), tileset->getSurfacePixmap(a, 1));
      EXPECT_NO_THROW(atlas.addSurface(&blend));
      EXPECT_NE(blend.getTexture(), nullptr);
    }
  }
}

TEST_F(ReedmereContent, EveryObjectClassHasItsModelsAndTreesAndReedsSway) {
  // Models per class, and whether units walk through: trees, bushes, boulders, reeds, ruins,
  // driftwood, standing stones, mushrooms, fences, the cliff blocker.
  const struct {
    int models;
    bool walkable;
    // Whether the models move: such a model has two frames and blends smoothly between them, the
    // others have a single frame. Here that is trees and reeds.
    bool sways;
  } classes[objectClassCount] = {
      {3, false, true}, {2, true, false},  {2, false, false}, {2, true, true},   {2, false, false},
      {2, true, false}, {2, false, false}, {2, true, false},  {2, false, false}, {1, false, false}};
  for (int i = 0; i < objectClassCount; ++i) {
    SCOPED_TRACE(i);
    const ObjectType *type = tileset->getObjectType(i);
    // Fatal, because the loop below runs to the type's own count and would silently check too few
    // models.
    ASSERT_EQ(type->getModelCount(), classes[i].models);
    EXPECT_EQ(type->getWalkable(), classes[i].walkable);
    for (int j = 0; j < type->getModelCount(); ++j) {
      const Shared::Graphics::Model *model = type->getModelEntry(j)->getModel();
      ASSERT_NE(model, nullptr);
      // Exactly one mesh is required before mesh 0 is read below.
      ASSERT_EQ(model->getMeshCount(), 1u);
      EXPECT_GT(model->getTriangleCount(), 0u);
      EXPECT_EQ(model->getMesh(0)->getFrameCount(), classes[i].sways ? 2u : 1u);
      EXPECT_NE(model->getMesh(0)->getTexture(0), nullptr);
      EXPECT_EQ(type->getModelEntry(j)->getSmoothTwoFrameAnim(), classes[i].sways);
    }
  }
  // Fireflies over the first reeds, smoke from the first ruin.
  EXPECT_EQ(tileset->getObjectType(3)->getModelEntry(0)->getParticleTypes().size(), 1u);
  EXPECT_EQ(tileset->getObjectType(4)->getModelEntry(0)->getParticleTypes().size(), 1u);
}

TEST_F(ReedmereContent, WaterFogWeatherAndSoundsAreAsMadeAndEveryFileOutsideLangIsRecorded) {
  const Shared::Graphics::Texture3D *water = tileset->getWaterTex();
  // The water is a 3-D texture whose depth holds the animation, here 8 layers.
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->getPixmap()->getD(), 8);
  EXPECT_EQ(water->getPixmap()->getW(), 64);
  EXPECT_EQ(water->getPixmap()->getComponents(), 4);
  EXPECT_TRUE(tileset->getFog());
  EXPECT_EQ(tileset->getFogMode(), 2);

  AmbientSounds *sounds = tileset->getAmbientSounds();
  for (bool enabled :
       {sounds->isEnabledDay(), sounds->isEnabledNight(), sounds->isEnabledRain(),
        sounds->isEnabledSnow(), sounds->isEnabledDayStart(), sounds->isEnabledNightStart()}) {
    EXPECT_TRUE(enabled);
  }
  EXPECT_NE(sounds->getDayStart()->getSamples(), nullptr);
  EXPECT_NE(sounds->getNightStart()->getSamples(), nullptr);
  EXPECT_GT(sounds->getNight()->getInfo()->getSize(), 0u);

  // Paths are normalised on both sides, since the loader and the folder listing may spell the same
  // file differently. The set also merges a file that was recorded more than once.
  std::set<std::string> recorded;
  for (const auto &entry : *files) recorded.insert(KorvaneTest::normalisedPath(entry.first));
  int langFiles = 0;
  for (const std::string &path : KorvaneTest::filesBelow(tilesetFolder())) {
    // Language files are exempt from the record, so they are counted instead; the check for two
    // below keeps the exemption from growing unnoticed.
    if (path.find("/lang/") != std::string::npos) {
      ++langFiles;
      continue;
    }
    // A file that no loader recorded would only add to the download.
    EXPECT_EQ(recorded.count(KorvaneTest::normalisedPath(path)), 1u) << path << " is never read";
  }
  EXPECT_EQ(langFiles, 2);
  // The fallback "?" differs from the expected text, so a key that is not found fails the test.
  EXPECT_EQ(Lang::getInstance().getTilesetString("FieldLandName", "?"), "Land");
}

TEST(ReedmereSize, TheTilesetStaysUnderItsLimit) {
  // The tileset's share of the game's download.
  constexpr uint64_t tilesetLimit = 4u << 20;  // bytes
  // The whole folder counts, language files included, and must stay below 4,194,304 bytes.
  EXPECT_LT(KorvaneTest::folderBytes(tilesetFolder()), tilesetLimit);
}

#ifdef KORVANE_MAKE_TILESET
// The two runs must agree in every byte, whatever the format. Against the committed files the
// comparison depends on the extension, because encoders may differ between machines.
TEST(ReedmereGenerator, TwoRunsAgreeAndWriteTheCommittedFiles) {
  const std::string first =
      ContentTest::runContentProgram(KORVANE_MAKE_TILESET, "reedmere-run1") + "tilesets/reedmere/";
  const std::string second =
      ContentTest::runContentProgram(KORVANE_MAKE_TILESET, "reedmere-run2") + "tilesets/reedmere/";
  const std::vector<std::string> written = KorvaneTest::filesBelow(first);
  // Keeps the loop from passing on an empty or nearly empty output folder.
  ASSERT_GT(written.size(), 40u);
  int oggs = 0;
  for (const std::string &path : written) {
    const std::string relative = path.substr(first.size());
    SCOPED_TRACE(relative);
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes, readFile(second + relative));
    const std::string committed = tilesetFolder() + relative;
    ASSERT_TRUE(std::filesystem::exists(committed)) << "not committed";
    const std::string extension = std::filesystem::path(path).extension().string();
    // These formats are written without an outside encoder's choices, so the committed bytes must
    // match exactly.
    if (extension == ".v3d" || extension == ".tga" || extension == ".wav") {
      EXPECT_EQ(bytes, readFile(committed));
    } else if (extension == ".png") {
      ContentTest::expectSamePixels(committed, path);
    } else if (extension == ".ogg") {
      // Another libvorbis may pick other bits: the headers and the length must agree.
      const std::string kept = readFile(committed);
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the file begins with the Ogg page mark. The next line looks for the Vorbis identification
      // header.
      ASSERT_EQ(kept.rfind("OggS", 0), 0u);
      EXPECT_NE(kept.find("\x01vorbis"), std::string::npos);
      // Length at 22050 samples per second; the tolerance of 0.01 seconds is about 220 samples.
      const double seconds = ContentTest::oggSeconds(kept, 22050);
      EXPECT_NEAR(seconds, ContentTest::oggSeconds(bytes, 22050), 0.01);
      EXPECT_GE(seconds, 20.0);
      EXPECT_LE(seconds, 30.0);
      ++oggs;
    } else {
      // A new kind of output fails here until it is given its own rule of comparison.
      ADD_FAILURE() << "the program writes no such file";
    }
  }
  // Makes sure that the Ogg branch really ran, once for each of the four sounds.
  EXPECT_EQ(oggs, 4);
}
#endif

}  // namespace
