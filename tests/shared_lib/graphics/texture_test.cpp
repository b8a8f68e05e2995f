/*
 * Checks how textures load their pixels and how the texture manager creates, initialises and
 * deletes them, without a graphics device. A recording factory hands out textures that note each
 * init, end, reset and deletion in one shared journal, which the manager tests compare with the
 * exact sequence they expect. Textures are named t1, t2 and so on in order of creation. The
 * manager gets its factory through the GraphicsInterface singleton, so one must be installed
 * first, while the loading tests call the factory directly. The factory has to outlive its
 * textures, since even their destructors write to the journal.
 */
#include "graphics/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/texture_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using namespace Shared::Graphics;
using Shared::Util::SystemFlags;

namespace {

using Journal = std::vector<std::string>;

// A texture kind whose device side only writes what is asked of it into a journal.
template <typename Kind>
class RecordingTexture : public Kind {
 public:
  // The journal is held by reference and belongs to the factory. In the initialiser list,
  // name(std::move(name)) moves the parameter into the member of the same name.
  RecordingTexture(Journal &journal, std::string name) : journal(journal), name(std::move(name)) {}
  ~RecordingTexture() override { journal.push_back(name + " deleted"); }

  // An entry ends in "(kept)" when the texture was initialised already; the text is built before
  // inited is set, so a first call does not carry it.
  void init(Texture::FilterType filter, int maxAnisotropy) override {
    journal.push_back(name + " init " + std::to_string(filter) + " " +
                      std::to_string(maxAnisotropy) + (this->inited ? " (kept)" : ""));
    this->inited = true;
  }
  // The call is noted before the early return, so ending a texture that is not initialised still
  // leaves an entry but does not delete its pixels.
  void end(bool deletePixelBuffer) override {
    journal.push_back(name + " end " + (deletePixelBuffer ? "true" : "false"));
    if (!this->inited) return;
    this->inited = false;
    if (deletePixelBuffer) this->deletePixels();
  }
  void resetInitState() override {
    journal.push_back(name + " reset");
    Texture::resetInitState();
  }

 private:
  Journal &journal;
  std::string name;
};

class RecordingFactory : public GraphicsFactory {
 public:
  Texture1D *newTexture1D() override { return make<Texture1D>(); }
  Texture2D *newTexture2D() override {
    if (nextIsNull) {
      nextIsNull = false;
      return nullptr;
    }
    return make<Texture2D>();
  }
  Texture3D *newTexture3D() override { return make<Texture3D>(); }
  TextureCube *newTextureCube() override { return make<TextureCube>(); }

  template <typename Kind>
  Kind *make() {
    // The caller owns the result. Counting up before use makes the first name t1.
    return new RecordingTexture<Kind>(journal, "t" + std::to_string(++made));
  }

  Journal journal;
  int made = 0;
  // Makes just the next newTexture2D return null; that call resets it, and no number is used up.
  bool nextIsNull = false;
};

class TextureManagerTest : public testing::Test {
 protected:
  void SetUp() override { GraphicsInterface::getInstance().setFactory(&factory); }
  // The singleton would otherwise keep a pointer to the factory, which dies with the fixture.
  void TearDown() override { GraphicsInterface::getInstance().setFactory(nullptr); }

  RecordingFactory factory;
};

// A 2 × 2 picture of 3 components per pixel with distinct values.
Pixmap2D rgbPicture() {
  Pixmap2D picture(2, 2, 3);
  // Runs from 10 to 230 in steps of 20, so the twelve values stay within a byte and a swapped
  // channel or row shows up.
  for (int i = 0; i < 12; ++i) picture.getPixels()[i] = static_cast<uint8_t>(10 + i * 20);
  return picture;
}

// The project's own error type gets a prefix, so a bare message proves that another kind of
// runtime error was thrown. Exceptions that match neither handler pass through to the caller.
std::string standardErrorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    return "korvane_runtime_error: " + std::string(e.what());
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Texture, AFileWithoutAPresetComponentCountLoadsAsRgbaWithOpaqueAlpha) {
  Pixmap2D picture = rgbPicture();
  const std::string bmp = KorvaneTest::scratchDir() + "rgb24.bmp";
  // A row takes 6 bytes, which BMP pads to 8, so the pixel comparison below also covers the
  // padding.
  picture.saveBmp(bmp);

  RecordingFactory factory;
  std::unique_ptr<Texture2D> texture(factory.make<Texture2D>());
  texture->load(bmp);
  const Pixmap2D *pixmap = texture->getPixmap();
  ASSERT_EQ(pixmap->getComponents(), 4);
  ASSERT_EQ(pixmap->getW(), 2);
  ASSERT_EQ(pixmap->getH(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      uint8_t rgba[4];
      uint8_t rgb[3];
      pixmap->getPixel(x, y, rgba);
      picture.getPixel(x, y, rgb);
      EXPECT_EQ(rgba[0], rgb[0]);
      EXPECT_EQ(rgba[1], rgb[1]);
      EXPECT_EQ(rgba[2], rgb[2]);
      EXPECT_EQ(rgba[3], 255);
    }
  }
  EXPECT_EQ(texture->getPath(), bmp);
  EXPECT_EQ(texture->getPixelByteCount(), 16u);
  EXPECT_EQ(texture->getTextureWidth(), 2);
  EXPECT_EQ(texture->getTextureHeight(), 2);

  // A count the caller set is kept.
  std::unique_ptr<Texture2D> rgb(factory.make<Texture2D>());
  rgb->getPixmap()->init(3);
  rgb->load(bmp);
  EXPECT_EQ(rgb->getPixmap()->getComponents(), 3);
}

TEST(Texture, EveryKindLoadsFourComponentsAndTracesItsPath) {
  const std::string log = KorvaneTest::scratchDir() + "texture-load.log";
  SystemFlags::Close();
  SystemFlags::init(true);
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
  record.enabled = true;
  record.logFileName = log;

  Pixmap2D row(3, 1, 3);
  for (int i = 0; i < 9; ++i) row.getPixels()[i] = static_cast<uint8_t>(i * 9);
  const std::string rowFile = KorvaneTest::scratchDir() + "row.tga";
  row.saveTga(rowFile);
  const std::string pictureFile = KorvaneTest::scratchDir() + "picture.tga";
  rgbPicture().saveTga(pictureFile);

  RecordingFactory factory;
  std::unique_ptr<Texture1D> line(factory.make<Texture1D>());
  line->load(rowFile);
  EXPECT_EQ(line->getPixmap()->getComponents(), 4);
  EXPECT_EQ(line->getPixmap()->getW(), 3);
  EXPECT_EQ(line->getPixmap()->getPixels()[3], 255);
  EXPECT_EQ(line->getTextureWidth(), 3);
  EXPECT_EQ(line->getTextureHeight(), -1);

  // The depth set beforehand survives the choice of four components.
  std::unique_ptr<Texture3D> volume(factory.make<Texture3D>());
  // Sets depth 2 and leaves the component count open with −1; the load then picks 4, giving 2 × 2
  // × 2 × 4 = 32 bytes.
  volume->getPixmap()->init(2, -1);
  volume->loadSlice(pictureFile, 1);
  EXPECT_EQ(volume->getPixmap()->getComponents(), 4);
  EXPECT_EQ(volume->getPixmap()->getD(), 2);
  EXPECT_EQ(volume->getPixelByteCount(), 2u * 2 * 2 * 4);
  EXPECT_EQ(volume->getPath(), pictureFile);

  std::unique_ptr<TextureCube> cube(factory.make<TextureCube>());
  EXPECT_EQ(cube->getPath(), "");
  cube->loadFace(pictureFile, 0);
  cube->loadFace(rowFile, 2);
  EXPECT_EQ(cube->getPixmap()->getFace(0)->getComponents(), 4);
  EXPECT_EQ(cube->getPixmap()->getFace(2)->getComponents(), 4);
  EXPECT_EQ(cube->getPath(), pictureFile + "," + rowFile);
  EXPECT_EQ(cube->getTextureWidth(), -1);
  EXPECT_EQ(cube->getTextureHeight(), -1);
  // The log is closed before it is read, so that entries still held in a buffer do not go missing.
  SystemFlags::Close();

  const std::string written = KorvaneTest::readFile(log);
  // The search text stops before the line number, so edits that shift lines in texture.cpp do not
  // break it.
  for (const std::string function :
       {"Texture1D::load", "Texture3D::loadSlice", "TextureCube::loadFace"}) {
    EXPECT_NE(written.find("In [texture.cpp::Shared::Graphics::" + function + " Line: "),
              std::string::npos)
        << function << "\n"
        << written;
  }
  EXPECT_NE(written.find("] this->path = [" + rowFile + "]\n"), std::string::npos) << written;
}

TEST(Texture, AFailedLoadKeepsTheRequestedPath) {
  RecordingFactory factory;
  std::unique_ptr<Texture2D> texture(factory.make<Texture2D>());
  const std::string missing = KorvaneTest::scratchDir() + "missing.png";
  EXPECT_THROW(texture->load(missing), std::exception);
  // The path is kept even though reading failed, so the texture still tells which file was wanted.
  EXPECT_EQ(texture->getPath(), missing);
  EXPECT_EQ(texture->getPixmap()->getPixels(), nullptr);
}

TEST_F(TextureManagerTest, CreatesThroughTheFactoryAndFindsTexturesByTheirExactPath) {
  TextureManager manager;
  Texture2D *first = manager.newTexture2D();
  Texture2D *second = manager.newTexture2D();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->getInited());
  EXPECT_TRUE(first->getMipmap());
  EXPECT_TRUE(first->getPixmapInit());
  EXPECT_EQ(first->getWrapMode(), Texture::wrapRepeat);
  EXPECT_EQ(first->getFormat(), Texture::formatAuto);
  EXPECT_EQ(first->getTextureId(), 0);
  EXPECT_FALSE(first->getForceCompressionDisabled());
  first->getPixmap()->setPath("Data/Stone.PNG");
  second->getPixmap()->setPath("data/stone.png");

  EXPECT_EQ(manager.getTexture("Data/Stone.PNG"), first);
  EXPECT_EQ(manager.getTexture("data/stone.png"), second);
  EXPECT_EQ(manager.getTexture("DATA/STONE.PNG"), nullptr);
  EXPECT_NE(manager.newTexture1D(), nullptr);
  EXPECT_NE(manager.newTexture3D(), nullptr);
  EXPECT_NE(manager.newTextureCube(), nullptr);

  manager.setFilter(Texture::filterTrilinear);
  manager.setMaxAnisotropy(8);
  manager.initTexture(first);
  manager.initTexture(nullptr);
  // The 1 is filterTrilinear, and the null texture leaves no entry.
  EXPECT_EQ(factory.journal, (Journal{"t1 init 1 8"}));
}

TEST_F(TextureManagerTest, ForcedInitEndsEveryTextureKeepingItsPixelsBeforeRecreatingIt) {
  TextureManager manager;
  Texture2D *a = manager.newTexture2D();
  Texture2D *b = manager.newTexture2D();
  a->getPixmap()->init(2, 2, 4);
  b->getPixmap()->init(1, 1, 4);
  manager.init();
  manager.init();
  // The manager passes init on to both textures each time; the texture itself decides what to do
  // when it is initialised already.
  EXPECT_EQ(factory.journal,
            (Journal{"t1 init 0 1", "t2 init 0 1", "t1 init 0 1 (kept)", "t2 init 0 1 (kept)"}));

  factory.journal.clear();
  manager.init(true);
  // end gets false, so the pixels survive and the new init has data to work from.
  EXPECT_EQ(factory.journal, (Journal{"t1 reset", "t1 end false", "t1 init 0 1", "t2 reset",
                                      "t2 end false", "t2 init 0 1"}));
  EXPECT_NE(a->getPixmap()->getPixels(), nullptr);
  EXPECT_NE(b->getPixmap()->getPixels(), nullptr);
}

TEST_F(TextureManagerTest, EndingTexturesEndsThemWithTheirPixelsAndDeletesThem) {
  TextureManager manager;
  Texture2D *a = manager.newTexture2D();
  manager.newTexture2D();
  manager.newTexture2D();
  manager.init();
  factory.journal.clear();

  manager.endTexture(a);
  EXPECT_EQ(factory.journal, (Journal{"t1 end true", "t1 deleted"}));
  manager.endTexture(nullptr, true);

  // A texture the manager never made is still ended and deleted unless it must be listed.
  Texture2D *foreign = factory.make<Texture2D>();
  foreign->init();
  factory.journal.clear();
  // foreign is a raw pointer because this call deletes it.
  manager.endTexture(foreign, false);
  EXPECT_EQ(factory.journal, (Journal{"t4 end true", "t4 deleted"}));

  factory.journal.clear();
  // The last listed texture is t3: t4 was never put on the list.
  manager.endLastTexture();
  EXPECT_EQ(factory.journal, (Journal{"t3 end true", "t3 deleted"}));

  factory.journal.clear();
  manager.newTexture3D();
  manager.end();
  EXPECT_EQ(factory.journal, (Journal{"t2 end true", "t2 deleted", "t5 end true", "t5 deleted"}));
  factory.journal.clear();
  // With an empty list and no demand for a match, the call does nothing.
  manager.endLastTexture();
  EXPECT_TRUE(factory.journal.empty());

  {
    TextureManager scoped;
    scoped.newTextureCube();
  }
  EXPECT_EQ(factory.journal, (Journal{"t6 end true", "t6 deleted"}));
}

TEST_F(TextureManagerTest, ItsErrorsAreStandardRuntimeErrorsThatLeaveTheListAsItWas) {
  TextureManager manager;
  Texture2D *kept = manager.newTexture2D();
  kept->getPixmap()->setPath("kept.png");

  // A unique_ptr owns it here, since the refused call leaves the texture to the caller.
  std::unique_ptr<Texture2D> foreign(factory.make<Texture2D>());
  EXPECT_EQ(standardErrorOf([&] { manager.endTexture(foreign.get(), true); }),
            "found == false in endTexture");
  EXPECT_EQ(manager.getTexture("kept.png"), kept);

  TextureManager empty;
  EXPECT_EQ(standardErrorOf([&] { empty.endLastTexture(true); }),
            "found == false in endLastTexture");

  factory.nextIsNull = true;
  // The null still goes on the list. init therefore handles t1 first and then throws at the null
  // entry, which is why the journal holds one line.
  EXPECT_EQ(manager.newTexture2D(), nullptr);
  factory.journal.clear();
  EXPECT_EQ(standardErrorOf([&] { manager.init(); }), "texture == NULL during init");
  EXPECT_EQ(factory.journal, (Journal{"t1 init 0 1"}));
  EXPECT_EQ(manager.getTexture("kept.png"), kept);
}

TEST(TextureManager, WithoutAFactoryCreatingATextureFailsClearly) {
  TextureManager manager;
  // Asks that the message starts with this text: rfind from position 0 can match nowhere else, and
  // returns 0 when it does. The test uses no fixture, so it installs no factory.
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              manager.newTexture2D();
            }).rfind("No graphics factory is installed: textures cannot be created", 0),
            0u);
}

}  // namespace
