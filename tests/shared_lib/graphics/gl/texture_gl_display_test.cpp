// The OpenGL textures under a real X server (Xvfb with Mesa's software renderer): every upload is
// read back, texel by texel or through a drawn quad.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "graphics/gl/opengl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/texture_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using namespace Shared::Graphics;
using namespace Shared::Graphics::Gl;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// The graphics factory the tests install: the OpenGL texture kinds and nothing else.
class GlTextureFactory : public GraphicsFactory {
 public:
  // Each call returns a new object through a raw pointer. The concrete classes are what the tests
  // later get back with dynamic_cast from the manager's newTexture calls.
  Texture1D *newTexture1D() override { return new Texture1DGl(); }
  Texture2D *newTexture2D() override { return new Texture2DGl(); }
  Texture3D *newTexture3D() override { return new Texture3DGl(); }
  TextureCube *newTextureCube() override { return new TextureCubeGl(); }
};

// Bytes that differ from texel to texel and from component to component.
void fillPattern(uint8_t *bytes, uint64_t count, int seed = 0) {
  // The value wraps at 256. As 37 is odd, no value repeats within 256 consecutive bytes: the
  // pattern starts 11, 48, 85. A swapped row or channel therefore shows up, and another seed
  // shifts the whole pattern.
  for (uint64_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11 + seed * 101);
}

// Takes a copy, so the expected bytes stay valid when the pixmap is later resized or freed.
std::vector<uint8_t> bytesOf(const uint8_t *bytes, uint64_t count) {
  return std::vector<uint8_t>(bytes, bytes + count);
}

// Asks about the texture currently bound to the target, so the caller has to bind first. A level
// that was never defined reports a width of 0, which the tests use to see that no mip-maps exist.
int levelParameter(GLenum target, int level, GLenum name) {
  GLint value = 0;
  glGetTexLevelParameteriv(target, level, name, &value);
  return value;
}

// The texels of one level of the bound texture (or cube face), tightly packed.
std::vector<uint8_t> texels(GLenum target, int level, GLenum format, int bytesPerTexel) {
  const int w = levelParameter(target, level, GL_TEXTURE_WIDTH);
  // Height and depth are raised to at least 1 so that a missing dimension doesn't make the product
  // zero. The width is left alone: an undefined level has width 0 and gives an empty result.
  const int h = std::max(1, levelParameter(target, level, GL_TEXTURE_HEIGHT));
  const int d = std::max(1, levelParameter(target, level, GL_TEXTURE_DEPTH));
  std::vector<uint8_t> result(static_cast<std::size_t>(w) * h * d * bytesPerTexel, 0);
  // The default pack alignment of 4 would pad a 9-byte row to 12 bytes and write past the end of
  // the buffer, which is sized without padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!result.empty()) glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, result.data());
  return result;
}

void expectAllNear(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected,
                   int tolerance) {
  // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves only this
  // helper; the calling test carries on. A tolerance of 0 demands equal bytes.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
  }
}

// Sends the debug log of the system type to a file of the test's own.
struct SystemLog {
  std::string file;
  explicit SystemLog(const std::string &name) : file(KorvaneTest::scratchDir() + name) {
    // Whatever log was running is closed first, and the settings are changed only after init has
    // started the logging anew.
    SystemFlags::Close();
    SystemFlags::init(true);
    auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
    record.enabled = true;
    record.logFileName = file;
  }
  ~SystemLog() { SystemFlags::Close(); }
  // The entries without their time stamps, and without the log writer's own start-up line: its
  // thread announces itself in this same log whenever it gets to run, so between any two entries.
  std::string read() {
    // Closing comes first so that the entries are in the file before it is read. Logging has ended
    // after that, so read belongs at the end of a test.
    SystemFlags::Close();
    // The group catches the start of the text or the preceding line break, and $1 puts it back, so
    // lines aren't joined when the stamp is cut out.
    static const std::regex stamp(R"((^|\n)\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
    static const std::regex writerStart(R"((^|\n)LogFile thread is running\n)");
    // The stamps go first: the second pattern expects the writer's line to begin with its text,
    // which is true only once the stamp is gone.
    return std::regex_replace(std::regex_replace(KorvaneTest::readFile(file), stamp, "$1"),
                              writerStart, "$1");
  }
};

// Gives every test a window, the factory above and a fresh texture manager, with the global
// texture switches in a known state. TearDown also demands that no GL error is pending, so a test
// that provokes errors must read them all before it ends.
class TextureGlDisplay : public KorvaneTest::GlTestWindow {
 protected:
  void SetUp() override {
    GlTestWindow::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before anything relies on a context.
    if (HasFatalFailure()) return;
    GraphicsInterface::getInstance().setFactory(&factory);
    Texture::useTextureCompression = false;
    Texture::enableATIHacks = false;
    manager = std::make_unique<TextureManager>();
  }
  void TearDown() override {
    // The manager goes before the window, so its textures are released while the GL context still
    // exists.
    manager.reset();
    GraphicsInterface::getInstance().setFactory(nullptr);
    Texture::useTextureCompression = false;
    Texture::enableATIHacks = false;
    RuntimeFlags::verbose = false;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GlTestWindow::TearDown();
    // The graphics interface is a singleton that outlives the fixture, so it must not go on
    // holding the context of a window that is gone.
    GraphicsInterface::getInstance().setCurrentContext(nullptr);
  }

  // Returns a texture filled with the pattern but not yet uploaded; a test can still change its
  // settings or pixels before it calls initTexture. The manager made the texture, so tests don't
  // delete it.
  Texture2DGl *newTexture2D(int w, int h, int components, bool mipmap, int seed = 0) {
    auto *texture = dynamic_cast<Texture2DGl *>(manager->newTexture2D());
    texture->setMipmap(mipmap);
    texture->getPixmap()->init(w, h, components);
    fillPattern(texture->getPixmap()->getPixels(), texture->getPixelByteCount(), seed);
    return texture;
  }

  // Draws the texture over the whole window, texture coordinate (0, 0) at the bottom left.
  static void drawQuad(GLenum target, unsigned int handle) {
    clear();
    glEnable(target);
    glBindTexture(target, handle);
    // GL_REPLACE shows the texel as it is; the default mode would multiply it by the current
    // colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(width, 0);
    glTexCoord2f(1, 1);
    glVertex2f(width, height);
    glTexCoord2f(0, 1);
    glVertex2f(0, height);
    glEnd();
    // Texturing is switched off again so that later untextured drawing isn't affected.
    glDisable(target);
  }

  GlTextureFactory factory;
  std::unique_ptr<TextureManager> manager;
};

// components doubles as the number of bytes per texel when the image is read back in readFormat,
// so the two have to match.
struct ImageCase {
  const char *name;
  int w;
  int h;
  int components;
  GLenum readFormat;
  GLint internalFormat;
};

// Rows of 9, 16, 5 and 6 bytes: all but one need the tight unpacking.
const ImageCase imageCases[] = {
    {"3x3 RGB", 3, 3, 3, GL_RGB, GL_RGB8},
    {"4x2 RGBA", 4, 2, 4, GL_RGBA, GL_RGBA8},
    {"5x3 luminance", 5, 3, 1, GL_LUMINANCE, GL_LUMINANCE8},
};

TEST_F(TextureGlDisplay, TwoDimensionalImagesUploadExactlyWithAndWithoutMipmaps) {
  for (const bool mipmap : {false, true}) {
    for (const ImageCase &c : imageCases) {
      SCOPED_TRACE(std::string(c.name) + (mipmap ? " with mip-maps" : ""));
      Texture2DGl *texture = newTexture2D(c.w, c.h, c.components, mipmap);
      manager->initTexture(texture);
      ASSERT_TRUE(texture->getInited());
      ASSERT_NE(texture->getHandle(), 0u);
      glBindTexture(GL_TEXTURE_2D, texture->getHandle());
      // The driver is asked which format it really stored, which catches an upload that works but
      // picks another storage.
      EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
      EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), 0);
      EXPECT_EQ(texels(GL_TEXTURE_2D, 0, c.readFormat, c.components),
                bytesOf(texture->getPixmap()->getPixels(), texture->getPixelByteCount()));
      GLint minFilter = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
      // Without mip-maps the filter must not refer to them: a texture with a mip-map filter but
      // only level 0 is incomplete and would not be sampled.
      EXPECT_EQ(minFilter, mipmap ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
      // Mip-maps are generated down to 1 × 1.
      EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), mipmap ? c.w / 2 : 0);
    }
  }
}

TEST_F(TextureGlDisplay, TwoComponentsUploadAsLuminanceAndAlphaIntoRgbaStorage) {
  Texture2DGl *texture = newTexture2D(3, 2, 2, false);
  // Choosing the pixel format for two components prints a line, so the output is captured around
  // the upload and checked as well.
  testing::internal::CaptureStdout();
  manager->initTexture(texture);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Components = 2\n");
  glBindTexture(GL_TEXTURE_2D, texture->getHandle());
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
  const std::vector<uint8_t> rgba = texels(GL_TEXTURE_2D, 0, GL_RGBA, 4);
  const uint8_t *la = texture->getPixmap()->getPixels();
  ASSERT_EQ(rgba.size(), 3u * 2 * 4);
  // Luminance is copied into red, green and blue, and the second byte becomes alpha: source byte 2
  // * i feeds three channels of texel i and byte 2 * i + 1 the fourth.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgba[i * 4 + 0], la[i * 2]) << i;
    EXPECT_EQ(rgba[i * 4 + 1], la[i * 2]) << i;
    EXPECT_EQ(rgba[i * 4 + 2], la[i * 2]) << i;
    EXPECT_EQ(rgba[i * 4 + 3], la[i * 2 + 1]) << i;
  }
}

TEST_F(TextureGlDisplay, RowsLandBottomFirst) {
  Texture2DGl *texture = newTexture2D(2, 2, 3, false);
  // With repeat, linear filtering near the lower edge would mix in the top row, and the probe one
  // pixel above the edge would be a blend of red and green. Clamping keeps the rows pure at the
  // borders.
  texture->setWrapMode(Texture::wrapClampToEdge);
  Pixmap2D *pixmap = texture->getPixmap();
  const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
  pixmap->setPixel(0, 0, red);
  pixmap->setPixel(1, 0, red);
  pixmap->setPixel(0, 1, green);
  pixmap->setPixel(1, 1, green);
  manager->initTexture(texture);
  drawQuad(GL_TEXTURE_2D, texture->getHandle());
  // Row 0 of the pixmap is the red one and must appear at the bottom of the window, where texture
  // coordinate 0 was drawn.
  EXPECT_EQ(pixel(width / 2, 1), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(width / 2, height - 2), (std::vector<int>{0, 255, 0}));
}

TEST_F(TextureGlDisplay, CompressionPacksLargerImagesAndLeavesTwelveBytesAlone) {
  // The switch must be on before the two choices are asked for, because toCompressionFormatGl
  // returns its argument unchanged while it is off. The assertions then use that same result to
  // notice a driver without a usable format.
  Texture::useTextureCompression = true;
  const int rgbChoice = toCompressionFormatGl(GL_RGB8);
  const int rgbaChoice = toCompressionFormatGl(GL_RGBA8);
  ASSERT_NE(rgbaChoice, GL_RGBA8) << "the driver lists no RGBA compression";
  ASSERT_NE(rgbChoice, GL_RGB8) << "the driver lists no RGB compression";

  const struct {
    int w, h, components;
    bool compressed;
    GLint format;
  } cases[] = {
      {2, 2, 3, false, GL_RGB8},    // 12 bytes
      {2, 2, 4, true, rgbaChoice},  // 16 bytes
      {8, 8, 3, true, rgbChoice},
      {8, 4, 4, true, rgbaChoice},
  };
  for (const bool mipmap : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                   std::to_string(c.components) + (mipmap ? " with mip-maps" : ""));
      Texture2DGl *texture = newTexture2D(c.w, c.h, c.components, mipmap);
      // One colour per image: block compression keeps it within its 5- and 6-bit steps.
      const uint8_t colour[4] = {200, 100, 40, 255};
      // A flat colour keeps the loss small. In 5 bits red 200 becomes step 24 of 31, which reads
      // back as about 197, well within the tolerance of 8; uncompressed images get a tolerance of
      // 0.
      texture->getPixmap()->setPixels(colour);
      manager->initTexture(texture);
      glBindTexture(GL_TEXTURE_2D, texture->getHandle());
      EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), c.compressed ? 1 : 0);
      EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.format);
      const GLenum read = c.components == 3 ? GL_RGB : GL_RGBA;
      expectAllNear(texels(GL_TEXTURE_2D, 0, read, c.components),
                    bytesOf(texture->getPixmap()->getPixels(), texture->getPixelByteCount()),
                    c.compressed ? 8 : 0);
    }
  }

  // A texture that forbids compression keeps its bytes exactly.
  Texture2DGl *exact = newTexture2D(8, 8, 4, false);
  // 8 x 8 RGBA takes 256 bytes and would be compressed by size, so only the texture's own setting
  // can keep it exact.
  exact->setForceCompressionDisabled(true);
  manager->initTexture(exact);
  glBindTexture(GL_TEXTURE_2D, exact->getHandle());
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), 0);
  EXPECT_EQ(texels(GL_TEXTURE_2D, 0, GL_RGBA, 4),
            bytesOf(exact->getPixmap()->getPixels(), exact->getPixelByteCount()));
}

// The image has 8 texels of 3 bytes, 24 in all, so it is over the twelve-byte limit and the
// small-image rule can't explain the uncompressed result.
TEST_F(TextureGlDisplay, OneDimensionalTexturesUploadWithAndWithoutMipmapsAndCompression) {
  for (const bool compression : {false, true}) {
    for (const bool mipmap : {false, true}) {
      SCOPED_TRACE(std::string(mipmap ? "mip-maps" : "no mip-maps") +
                   (compression ? ", compression" : ""));
      Texture::useTextureCompression = compression;
      auto *texture = dynamic_cast<Texture1DGl *>(manager->newTexture1D());
      texture->setMipmap(mipmap);
      texture->getPixmap()->init(8, 3);
      fillPattern(texture->getPixmap()->getPixels(), texture->getPixelByteCount());
      manager->initTexture(texture);
      ASSERT_TRUE(texture->getInited());
      glBindTexture(GL_TEXTURE_1D, texture->getHandle());
      // Drivers compress no 1-D images: the upload falls back to the uncompressed format.
      EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
      EXPECT_EQ(texels(GL_TEXTURE_1D, 0, GL_RGB, 3),
                bytesOf(texture->getPixmap()->getPixels(), texture->getPixelByteCount()));
      // Only the presence of level 1 is compared with the flag, not its width.
      EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 1, GL_TEXTURE_WIDTH) > 0, mipmap);
    }
  }
}

TEST_F(TextureGlDisplay, ThreeDimensionalTexturesUploadWithCompressionOnAndOff) {
  for (const bool compression : {false, true}) {
    SCOPED_TRACE(compression ? "compression" : "no compression");
    Texture::useTextureCompression = compression;
    auto *texture = dynamic_cast<Texture3DGl *>(manager->newTexture3D());
    // 3 x 2 x 2 texels of 4 bytes make 48 bytes. The odd width and the unequal sides help to
    // expose mixed-up dimensions.
    texture->getPixmap()->init(3, 2, 2, 4);
    fillPattern(texture->getPixmap()->getPixels(), texture->getPixelByteCount());
    manager->initTexture(texture);
    ASSERT_TRUE(texture->getInited());
    glBindTexture(GL_TEXTURE_3D, texture->getHandle());
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), 2);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    const std::vector<uint8_t> expected =
        bytesOf(texture->getPixmap()->getPixels(), texture->getPixelByteCount());
    // Whether a volume is compressed is up to the driver, so both outcomes are accepted. The
    // varied pattern wouldn't survive lossy blocks, so the bytes are compared only when storage is
    // uncompressed; compressed storage is allowed only with the switch on.
    if (levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_COMPRESSED) != 0) {
      EXPECT_TRUE(compression);
    } else {
      // Without compression, or after the fallback of a driver that compresses no volumes.
      EXPECT_EQ(texels(GL_TEXTURE_3D, 0, GL_RGBA, 4), expected);
    }
  }
}

TEST_F(TextureGlDisplay, CubeFacesUploadInTheirOrderWithAndWithoutMipmapsAndCompression) {
  for (const bool compression : {false, true}) {
    for (const bool mipmap : {false, true}) {
      SCOPED_TRACE(std::string(mipmap ? "mip-maps" : "no mip-maps") +
                   (compression ? ", compression" : ""));
      Texture::useTextureCompression = compression;
      auto *cube = dynamic_cast<TextureCubeGl *>(manager->newTextureCube());
      cube->setMipmap(mipmap);
      cube->getPixmap()->init(4, 4, 4);
      for (int face = 0; face < cubeFaceCount; ++face) {
        // Each face gets a colour of its own: face 0 is (0, 255, 0) and face 1 is (40, 215, 255).
        // Neighbouring faces differ by 40 in red, far more than the tolerance of 8, so swapped
        // faces are noticed even after compression.
        const uint8_t colour[4] = {static_cast<uint8_t>(40 * face),
                                   static_cast<uint8_t>(255 - 40 * face),
                                   static_cast<uint8_t>(face % 2 == 0 ? 0 : 255), 255};
        cube->getPixmap()->getFace(face)->setPixels(colour);
      }
      manager->initTexture(cube);
      ASSERT_TRUE(cube->getInited());
      glBindTexture(GL_TEXTURE_CUBE_MAP, cube->getHandle());
      for (int face = 0; face < cubeFaceCount; ++face) {
        // The six face targets are consecutive numbers starting at positive x, in the order x, y,
        // z with positive before negative, so adding the index selects the face.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        const Pixmap2D *pixmap = cube->getPixmap()->getFace(face);
        const bool compressed = levelParameter(target, 0, GL_TEXTURE_COMPRESSED) != 0;
        // A face holds 4 x 4 x 4 = 64 bytes and is above the small-image limit, so the switch
        // alone decides.
        EXPECT_EQ(compressed, compression) << face;
        expectAllNear(texels(target, 0, GL_RGBA, 4),
                      bytesOf(pixmap->getPixels(), pixmap->getPixelByteCount()),
                      compressed ? 8 : 0);
        // Level 1 of a 4 x 4 face is 2 wide.
        EXPECT_EQ(levelParameter(target, 1, GL_TEXTURE_WIDTH), mipmap ? 2 : 0) << face;
      }
    }
  }
}

TEST_F(TextureGlDisplay, AtiHacksResizeSidesThatAreNoPowersOfTwo) {
  // The hack and the verbose flag are both global; TearDown turns them off, also when an assertion
  // ends the test early.
  Texture::enableATIHacks = true;
  RuntimeFlags::verbose = true;
  for (const bool mipmap : {true, false}) {
    SCOPED_TRACE(mipmap ? "mip-maps" : "no mip-maps");
    Texture2DGl *odd = newTexture2D(100, 60, 3, mipmap);
    odd->getPixmap()->setPath("odd.tga");
    const uint8_t grey[3] = {90, 90, 90};
    // Scaling a flat grey gives the same grey, so the result can be checked without knowing the
    // filter; the tolerance of 1 allows for rounding.
    odd->getPixmap()->setPixels(grey);
    testing::internal::CaptureStdout();
    manager->initTexture(odd);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("\n\n\n**WARNING** Enabling ATI video card hacks, resizing texture to "
                           "power of two [100 x 60] to [128 x 64] components [3] path [odd.tga]\n"),
              std::string::npos)
        << printed;
    // Each side goes up to the next power of two, 100 to 128 and 60 to 64. The pixmap itself is
    // resized and not just the device copy, so its old size is gone after init.
    EXPECT_EQ(odd->getPixmap()->getW(), 128);
    EXPECT_EQ(odd->getPixmap()->getH(), 64);
    glBindTexture(GL_TEXTURE_2D, odd->getHandle());
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 64);
    const std::vector<uint8_t> scaled = texels(GL_TEXTURE_2D, 0, GL_RGB, 3);
    expectAllNear(scaled, std::vector<uint8_t>(scaled.size(), 90), 1);

    // 64 is already a power of two, so there must be no warning, no resize and no change to the
    // bytes.
    Texture2DGl *square = newTexture2D(64, 64, 3, mipmap);
    const std::vector<uint8_t> before =
        bytesOf(square->getPixmap()->getPixels(), square->getPixelByteCount());
    testing::internal::CaptureStdout();
    manager->initTexture(square);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("**WARNING**"), std::string::npos);
    EXPECT_EQ(square->getPixmap()->getW(), 64);
    glBindTexture(GL_TEXTURE_2D, square->getHandle());
    EXPECT_EQ(texels(GL_TEXTURE_2D, 0, GL_RGB, 3), before);
  }
}

TEST_F(TextureGlDisplay, EndKeepsOrFreesThePixelsAndInitUploadsKeptOnesAgain) {
  Texture2DGl *texture = newTexture2D(3, 3, 3, false);
  const std::vector<uint8_t> bytes =
      bytesOf(texture->getPixmap()->getPixels(), texture->getPixelByteCount());
  manager->initTexture(texture);
  const unsigned int first = texture->getHandle();
  // The second init must be a no-op: a new handle here would leak the first texture object.
  manager->initTexture(texture);
  EXPECT_EQ(texture->getHandle(), first) << "an inited texture is left as it is";

  // With false only the device side goes: the handle is reset to 0 and the driver forgets the
  // name, but the pixels stay, and that is what makes the next upload possible.
  texture->end(false);
  EXPECT_FALSE(texture->getInited());
  EXPECT_EQ(texture->getHandle(), 0u);
  EXPECT_EQ(glIsTexture(first), GL_FALSE);
  ASSERT_NE(texture->getPixmap()->getPixels(), nullptr);

  manager->initTexture(texture);
  ASSERT_TRUE(texture->getInited());
  glBindTexture(GL_TEXTURE_2D, texture->getHandle());
  EXPECT_EQ(texels(GL_TEXTURE_2D, 0, GL_RGB, 3), bytes);

  // With true the pixels go as well. The second call shows that ending a texture that has already
  // ended does no harm.
  texture->end(true);
  EXPECT_EQ(texture->getPixmap()->getPixels(), nullptr);
  texture->end(true);

  // A forced init of the manager makes the device copies anew from the kept pixels.
  Texture2DGl *kept = newTexture2D(2, 3, 4, true);
  manager->init();
  // The copy is taken before the forced init, so the comparison is against the original pixels and
  // not against whatever the pixmap holds later.
  const std::vector<uint8_t> keptBytes =
      bytesOf(kept->getPixmap()->getPixels(), kept->getPixelByteCount());
  manager->endTexture(texture);
  // The plain init above has already uploaded this texture; the forced one has to make its device
  // copy again although it counts as inited.
  manager->init(true);
  ASSERT_TRUE(kept->getInited());
  glBindTexture(GL_TEXTURE_2D, kept->getHandle());
  EXPECT_EQ(texels(GL_TEXTURE_2D, 0, GL_RGBA, 4), keptBytes);
}

TEST_F(TextureGlDisplay, FailedUploadsThrowTheirTextsAndLeaveTheTextureNotInited) {
  // A pixmap whose size was never set fails every upload and every fallback.
  Texture2DGl *unsized = dynamic_cast<Texture2DGl *>(manager->newTexture2D());
  unsized->setMipmap(false);
  // Only the component count is set, so width and height stay at -1 and the driver rejects the
  // upload.
  unsized->getPixmap()->init(4);
  // 1281 is GL_INVALID_VALUE, 501 in hexadecimal. 32856 is GL_RGBA8 and 6408 is GL_RGBA; the
  // compression format equals the internal one because compression is off.
  EXPECT_EQ(KorvaneTest::errorOf([&] { manager->initTexture(unsized); })
                .rfind("Error creating texture 2D [], returned: 1281 [invalid value] (501) [] "
                       "w = -1, h = -1, glInternalFormat = 32856, glFormat = 6408, "
                       "glCompressionFormat = 32856",
                       0),
            0u);
  EXPECT_FALSE(unsized->getInited());
  // GL may hold several error flags. They are all read here so that the next attempt starts clean
  // and the check in TearDown doesn't see them.
  while (glGetError() != GL_NO_ERROR) {
  }

  // The same texture now takes the mip-map path, which has an error text of its own.
  unsized->setMipmap(true);
  EXPECT_EQ(KorvaneTest::errorOf([&] { manager->initTexture(unsized); })
                .rfind("Error building texture 2D mipmaps [], returned: 1281 [invalid value] for "
                       "[] w = -1, h = -1, glCompressionFormat = 32856",
                       0),
            0u);
  EXPECT_FALSE(unsized->getInited());
  while (glGetError() != GL_NO_ERROR) {
  }

  // A format that reads more bytes per texel than the pixmap holds is refused before upload.
  Texture2DGl *narrow = newTexture2D(4, 4, 3, false);
  // At 4 bytes per texel the upload would read 64 bytes from a pixmap of 4 x 4 x 3 = 48, running
  // past its end. The handle must still be 0, so nothing was left on the device.
  narrow->setFormat(Texture::formatRgba);
  narrow->getPixmap()->setPath("narrow.png");
  EXPECT_EQ(KorvaneTest::errorOf([&] { manager->initTexture(narrow); })
                .rfind("Texture [narrow.png] cannot be uploaded: its format reads 4 bytes per "
                       "texel, its pixmap holds 3 components",
                       0),
            0u);
  EXPECT_EQ(narrow->getHandle(), 0u);

  // Five components have no automatic format. The count is printed before the throw, and here too
  // no texture object may remain.
  Texture2DGl *five = newTexture2D(2, 2, 5, false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              manager->initTexture(five);
            }).rfind("A texture of automatic format takes 1 to 4 components per pixel", 0),
            0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Components = 5\n");
  EXPECT_EQ(five->getHandle(), 0u);
}

TEST_F(TextureGlDisplay, FrameBuffersRenderIntoATwoDimensionalTexture) {
  Texture2DGl *target = newTexture2D(16, 8, 4, false);
  // Decided by the first texture made, with the context current.
  ASSERT_TRUE(TextureGl::supportsFrameBuffers());
  target->setPixmapInit(false);
  manager->initTexture(target);
  // The texture is bound and already has its storage before the frame buffer is set up around it.
  glBindTexture(GL_TEXTURE_2D, target->getHandle());
  target->initFrameBuffer();
  EXPECT_NE(target->getFrameBufferId(), 0u);
  EXPECT_NE(target->getRenderBufferId(), 0u);
  EXPECT_TRUE(target->checkFrameBufferStatus());

  // The left half only, in the texture's texels: the right half keeps the clear of (0, 0, 0, 0).
  glViewport(0, 0, 16, 8);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The projection matches the viewport of 16 x 8, so one unit is one texel and the quad from 0 to
  // 8 covers exactly the left half.
  glOrtho(0, 16, 0, 8, -1, 1);
  glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(8, 0);
  glVertex2f(8, 8);
  glVertex2f(0, 8);
  glEnd();
  glColor4f(1, 1, 1, 1);
  // The pop has to come while the projection stack is still selected; after the switch to
  // GL_MODELVIEW it would act on the other stack.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, width, height);
  // Drawing has to go back to the window, and the texture must not stay the render target while it
  // is being read.
  TextureGl::bindDefaultFrameBuffer();

  glBindTexture(GL_TEXTURE_2D, target->getHandle());
  const std::vector<uint8_t> drawn = texels(GL_TEXTURE_2D, 0, GL_RGBA, 4);
  ASSERT_EQ(drawn.size(), 16u * 8 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Texels are stored row by row, 4 bytes each: texel (8, 0), the first of the empty half,
      // starts at byte 32.
      const uint8_t *texel = &drawn[(y * 16 + x) * 4];
      const std::vector<uint8_t> expected =
          x < 8 ? std::vector<uint8_t>{0, 255, 0, 255} : std::vector<uint8_t>{0, 0, 0, 0};
      ASSERT_EQ(std::vector<uint8_t>(texel, texel + 4), expected) << x << ", " << y;
    }
  }

  target->teardownFrameBuffers();
  EXPECT_EQ(target->getFrameBufferId(), 0u);
  EXPECT_EQ(target->getRenderBufferId(), 0u);
  TextureGl::bindDefaultRenderBuffer();

  // Without a complete frame buffer bound the status is false, and is logged.
  SystemLog log("frame-buffer.log");
  Texture2DGl *other = newTexture2D(4, 4, 4, false);
  manager->initTexture(other);
  // The frame buffer is made and bound without attaching an image to it, so it exists but is
  // incomplete.
  other->setupFrameBuffer();
  EXPECT_FALSE(other->checkFrameBufferStatus());
  TextureGl::bindDefaultFrameBuffer();
  // Reading the log also closes it, so this is the last step. The status number depends on the
  // driver, hence the pattern of decimal and hexadecimal digits.
  EXPECT_TRUE(std::regex_search(
      log.read(), std::regex(R"(checkFrameBufferStatus\(\) status = \d+ \[[0-9A-F]+\]\n)")));
}

// Here both textures are uploaded and a context is current, so the refusal comes from the missing
// sides alone. The ids stay 0: no frame buffer is made before the size is checked.
TEST_F(TextureGlDisplay, FrameBuffersNeedATextureWithWidthAndHeight) {
  auto *line = dynamic_cast<Texture1DGl *>(manager->newTexture1D());
  line->getPixmap()->init(8, 4);
  manager->initTexture(line);
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              line->initFrameBuffer();
            }).rfind("getTextureWidth() < 0 || getTextureHeight() < 0", 0),
            0u);
  auto *cube = dynamic_cast<TextureCubeGl *>(manager->newTextureCube());
  cube->getPixmap()->init(4, 4, 4);
  manager->initTexture(cube);
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              cube->initFrameBuffer();
            }).rfind("getTextureWidth() < 0 || getTextureHeight() < 0", 0),
            0u);
  EXPECT_EQ(line->getFrameBufferId(), 0u);
  EXPECT_EQ(cube->getFrameBufferId(), 0u);
}

// Runs in a process of its own, the death test's: the first texture of a process decides about
// frame buffers. Exit codes: 0 as expected, 1 frame buffers were still found, 2 the driver
// offers none anyway.
[[noreturn]] void frameBuffersAfterOverride() {
  const char *extensions = getGlExtensions();
  if (extensions == nullptr || std::strstr(extensions, "GL_EXT_framebuffer_object") == nullptr) {
    // _exit ends the process at once, without running exit handlers or destructors that would
    // touch the window and the context.
    _exit(2);
  }
  // The override must be in place before the texture below is constructed, since the first texture
  // settles the question for the rest of the process.
  setGlExtensionSupportOverride("GL_EXT_framebuffer_object", false);
  Texture2DGl texture;
  _exit(TextureGl::supportsFrameBuffers() ? 1 : 0);
}

TEST_F(TextureGlDisplay, AnExtensionOverrideBeforeTheFirstTextureTurnsFrameBuffersOff) {
  // In this style the child starts the test program anew and runs only this test, so no texture of
  // an earlier test has decided about frame buffers. A plain fork would inherit that decision.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(frameBuffersAfterOverride(), testing::ExitedWithCode(0), "");
}

TEST_F(TextureGlDisplay, CompressionDiagnosticsNameTheSizeAndTheFormatTheDriverUsed) {
  Texture::useTextureCompression = true;
  // The log is opened before the formats are asked for, because the list of formats is written to
  // it as well.
  SystemLog log("compression.log");
  const std::vector<int> listed = getSupportCompressedTextureFormats();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(static_cast<int>(listed.size()), getNumCompressedTextureFormats());

  Texture2DGl *texture = newTexture2D(8, 8, 4, false);
  texture->getPixmap()->setPath("stone.png");
  manager->initTexture(texture);
  glBindTexture(GL_TEXTURE_2D, texture->getHandle());
  // The stored format and size are read from the driver, so the expected log lines follow from
  // what it really did and not from fixed numbers.
  const int used = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT);
  const int size = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
  ASSERT_EQ(used, toCompressionFormatGl(GL_RGBA8));
  ASSERT_GT(size, 0);

  // 2 x 2 RGB is 12 bytes, which the size rule keeps uncompressed even with the switch on.
  Texture2DGl *small = newTexture2D(2, 2, 3, false);
  small->getPixmap()->setPath("small.png");
  manager->initTexture(small);

  // Both uploads must be done by now, since reading closes the log.
  const std::string written = log.read();
  const std::string separator = "------------------------------------------------\n";
  const std::string header =
      "**** getSupportCompressedTextureFormats() result.size() = " + std::to_string(listed.size()) +
      ", count = " + std::to_string(listed.size()) + "\n";
  EXPECT_NE(written.find(separator + header), std::string::npos) << written;
  EXPECT_NE(written.find("Texture Compression #i = 0, result[i] = " + std::to_string(listed[0]) +
                         " [" + getCompressionFormatName(listed[0]) + "]\n"),
            std::string::npos)
      << written;

  char percent[32];
  // The raw size is 8 x 8 x 4 = 256 bytes. If the driver keeps the image in 64 bytes, the text is
  // 25.00%.
  std::snprintf(percent, sizeof percent, "%.2f%%", size / 256.0 * 100.0);
  // The four lines are searched for as one string, so their order and the fact that nothing comes
  // between them are checked too.
  const std::string lines =
      "**** Texture filename: [stone.png] format = 0 components = 4, glFormat = 6408, "
      "rawSize = 256\n"
      "**** Texture compressed status: 1, error [0] (0)\n"
      "**** Texture image size in video RAM: " +
      std::to_string(size) + " [" + percent +
      "], error [0] (0)\n"
      "**** Texture image compression format used: " +
      std::to_string(used) + ", error [0] (0)\n";
  EXPECT_NE(written.find(lines), std::string::npos) << written;

  // The twelve-byte image is stored uncompressed, and the driver says so.
  EXPECT_NE(written.find("**** Texture filename: [small.png] format = 0 components = 3, glFormat = "
                         "6407, rawSize = 12\n**** Texture compressed status: 0, error [0] (0)\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("**** Texture image compression format used: " + std::to_string(GL_RGB8) +
                         ", error [0] (0)\n"),
            std::string::npos)
      << written;
}

}  // namespace
