// The format choices of the OpenGL textures, without a display: the list of compressed formats is
// preset as a driver would report it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "graphics/gl/texture_gl.h"
#include "support/test_support.h"

using namespace Shared::Graphics;
using namespace Shared::Graphics::Gl;

namespace {

// The kind with the device side left out: only its settings are read here.
class PlainTexture2D : public Texture2D {
 public:
  // Leaves inited as it is, since no test here asks for it.
  void init(FilterType, int) override {}
  void end(bool) override {}
};

// The switch is a static member shared by every texture in the process, so it is put back to false
// after each test; the tests outside this fixture count on compression being off.
class CompressionOn : public testing::Test {
 protected:
  void SetUp() override { Texture::useTextureCompression = true; }
  void TearDown() override { Texture::useTextureCompression = false; }
};

// The casts to 7 and 9 make enum values that have no name, to pin down the defaults: GL_CLAMP for
// the wrap mode and RGB for the format. In the table an explicit format wins over the component
// count, so formatAlpha with 4 components is still GL_ALPHA.
TEST(TextureFormatsGl, WrapPixelAndInternalFormats) {
  EXPECT_EQ(toWrapModeGl(Texture::wrapRepeat), GL_REPEAT);
  EXPECT_EQ(toWrapModeGl(Texture::wrapClampToEdge), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(toWrapModeGl(Texture::wrapClamp), GL_CLAMP);
  EXPECT_EQ(toWrapModeGl(static_cast<Texture::WrapMode>(7)), GL_CLAMP);

  const struct {
    Texture::Format format;
    int components;
    int pixel;
    int internal;
  } cases[] = {
      {Texture::formatAuto, 1, GL_LUMINANCE, GL_LUMINANCE8},
      {Texture::formatAuto, 3, GL_RGB, GL_RGB8},
      {Texture::formatAuto, 4, GL_RGBA, GL_RGBA8},
      {Texture::formatAlpha, 4, GL_ALPHA, GL_ALPHA8},
      {Texture::formatLuminance, 3, GL_LUMINANCE, GL_LUMINANCE8},
      {Texture::formatRgb, 4, GL_RGB, GL_RGB8},
      {Texture::formatRgba, 3, GL_RGBA, GL_RGBA8},
      {static_cast<Texture::Format>(9), 1, GL_RGB, GL_RGB8},
  };
  for (const auto &c : cases) {
    // Output is captured for each case because toFormatGl prints the component count in some
    // automatic cases; the ones listed here must stay silent.
    testing::internal::CaptureStdout();
    EXPECT_EQ(toFormatGl(c.format, c.components), c.pixel) << c.format << " " << c.components;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(toInternalFormatGl(c.format, c.components), c.internal)
        << c.format << " " << c.components;
  }
}

// Two components are the odd case: the pixels are read as luminance and alpha, while the texture
// is stored as RGBA8. Counts outside 1 to 4 throw, on both sides of the range and for a negative
// number.
TEST(TextureFormatsGl, AutomaticFormatOfTwoComponentsIsLuminanceAlphaInRgbaStorage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(toFormatGl(Texture::formatAuto, 2), GL_LUMINANCE_ALPHA);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Components = 2\n");
  EXPECT_EQ(toInternalFormatGl(Texture::formatAuto, 2), GL_RGBA8);

  for (const int components : {0, 5, -1}) {
    testing::internal::CaptureStdout();
    const std::string error =
        KorvaneTest::errorOf([&] { toFormatGl(Texture::formatAuto, components); });
    // The count is printed before the exception is thrown, so the line appears even though the
    // call fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Components = " + std::to_string(components) + "\n");
    EXPECT_EQ(error.rfind("A texture of automatic format takes 1 to 4 components per pixel, its "
                          "pixmap has " +
                              std::to_string(components),
                          0),
              0u)
        << error;
  }
}

TEST(TextureFormatsGl, CompressionNamesAndTheirFallback) {
  EXPECT_EQ(getCompressionFormatName(0x83F3), "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT");
  EXPECT_EQ(getCompressionFormatName(0x83F0), "GL_COMPRESSED_RGB_S3TC_DXT1_EXT");
  EXPECT_EQ(getCompressionFormatName(0x84EB), "GL_COMPRESSED_LUMINANCE_ALPHA");
  EXPECT_EQ(getCompressionFormatName(0x86B1), "GL_COMPRESSED_RGBA_FXT1_3DFX");
  // An unknown value is shown in decimal with its hexadecimal form in brackets: 1234 = 4 x 256 +
  // 13 x 16 + 2, hence 4d2. GL_RGBA8 takes the same path because it is no compressed format.
  EXPECT_EQ(getCompressionFormatName(1234), "1234[4d2]");
  EXPECT_EQ(getCompressionFormatName(GL_RGBA8), "32856[8058]");
}

// The preference lies in toCompressionFormatGl and not in the order of the driver's list: with
// FXT1, generic RGB and DXT1 listed in that order, DXT1 is chosen although it comes last. RGB goes
// DXT1, generic, FXT1; RGBA goes DXT5, generic, FXT1. If no candidate is listed, the internal
// format comes back unchanged.
TEST_F(CompressionOn, TheFirstListedCandidateIsChosen) {
  const int rgbFxt1 = GL_COMPRESSED_RGB_FXT1_3DFX, rgbaFxt1 = GL_COMPRESSED_RGBA_FXT1_3DFX;
  const int dxt1 = GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt5 = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  const struct {
    std::vector<int> listed;
    int internal;
    int chosen;
  } cases[] = {
      {{rgbFxt1}, GL_RGB8, rgbFxt1},
      {{rgbFxt1, GL_COMPRESSED_RGB}, GL_RGB, GL_COMPRESSED_RGB},
      {{rgbFxt1, GL_COMPRESSED_RGB, dxt1}, GL_RGB8, dxt1},
      {{rgbaFxt1}, GL_RGB8, GL_RGB8},
      {{rgbaFxt1}, GL_RGBA8, rgbaFxt1},
      {{rgbaFxt1, GL_COMPRESSED_RGBA}, GL_RGBA, GL_COMPRESSED_RGBA},
      {{GL_COMPRESSED_RGBA, dxt5}, GL_RGBA8, dxt5},
      {{dxt1}, GL_RGBA8, GL_RGBA8},
      // Alpha and luminance are not looked up in the list.
      {{dxt1}, GL_ALPHA8, GL_COMPRESSED_ALPHA},
      {{dxt1}, GL_ALPHA, GL_COMPRESSED_ALPHA},
      {{dxt1}, GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE},
      {{dxt1}, GL_LUMINANCE, GL_COMPRESSED_LUMINANCE},
      {{dxt1, dxt5}, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE8_ALPHA8},
      // A driver that lists nothing gets no compression at all.
      {{}, GL_ALPHA8, GL_ALPHA8},
      {{}, GL_RGBA8, GL_RGBA8},
  };
  for (const auto &c : cases) {
    // The override replaces the list for the whole process, so every round sets its own and
    // nothing carries over from the round before.
    setSupportCompressedTextureFormatsOverride(c.listed);
    EXPECT_EQ(toCompressionFormatGl(c.internal), c.chosen)
        << getCompressionFormatName(c.internal) << " from " << c.listed.size();
  }
  // With the switch off the list no longer counts: DXT5 is available and RGBA8 still comes back as
  // it is.
  Texture::useTextureCompression = false;
  setSupportCompressedTextureFormatsOverride({dxt5});
  EXPECT_EQ(toCompressionFormatGl(GL_RGBA8), GL_RGBA8);
}

// An image of 1 to 12 bytes stays uncompressed, so 12 bytes keep RGB8 and 13 are compressed. The
// volume exception covers only RGBA with FXT1; an RGB volume of the same size is still compressed.
TEST_F(CompressionOn, SmallImagesForcedOnesAndFxt1VolumesStayUncompressed) {
  setSupportCompressedTextureFormatsOverride(
      {GL_COMPRESSED_RGB_FXT1_3DFX, GL_COMPRESSED_RGBA_FXT1_3DFX});
  PlainTexture2D texture;
  const struct {
    int components;
    uint64_t bytes;
    int target;
    int compression;
  } cases[] = {
      // 2 × 2 RGB: 12 bytes, at the limit.
      {3, 12, GL_TEXTURE_2D, GL_RGB8},
      {1, 1, GL_TEXTURE_2D, GL_LUMINANCE8},
      {3, 13, GL_TEXTURE_2D, GL_COMPRESSED_RGB_FXT1_3DFX},
      // 2 × 2 RGBA: 16 bytes.
      {4, 16, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_FXT1_3DFX},
      // No pixels yet: the rule does not apply.
      {4, 0, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_FXT1_3DFX},
      {4, 16, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_COMPRESSED_RGBA_FXT1_3DFX},
      {4, 4096, GL_TEXTURE_3D, GL_RGBA8},
      {3, 4096, GL_TEXTURE_3D, GL_COMPRESSED_RGB_FXT1_3DFX},
  };
  for (const auto &c : cases) {
    const TextureUploadFormats formats = getUploadFormats(texture, c.components, c.bytes, c.target);
    EXPECT_EQ(formats.compression, c.compression) << c.components << " " << c.bytes;
    // Only the compression entry may vary with size and target; the internal and pixel formats
    // depend on the component count alone.
    EXPECT_EQ(formats.internal, toInternalFormatGl(Texture::formatAuto, c.components));
    EXPECT_EQ(formats.pixel, toFormatGl(Texture::formatAuto, c.components));
  }
  // The texture's own setting beats the global switch, even for 4096 bytes, far above the
  // small-image limit.
  texture.setForceCompressionDisabled(true);
  EXPECT_EQ(getUploadFormats(texture, 4, 4096, GL_TEXTURE_2D).compression, GL_RGBA8);
}

// A side that a texture kind doesn't have is reported as -1: the 1-D texture has a width of 8 but
// no height, the cube has neither. initFrameBuffer must refuse both, and the cube's ids must still
// be 0 afterwards.
TEST(TextureGl, FrameBuffersNeedATextureWithBothSides) {
  std::unique_ptr<Texture1DGl> line = std::make_unique<Texture1DGl>();
  line->getPixmap()->init(8, 4);
  EXPECT_EQ(line->getTextureHeight(), -1);
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              line->initFrameBuffer();
            }).rfind("getTextureWidth() < 0 || getTextureHeight() < 0", 0),
            0u);
  TextureCubeGl cube;
  EXPECT_EQ(cube.getTextureWidth(), -1);
  EXPECT_EQ(KorvaneTest::errorOf([&] {
              cube.initFrameBuffer();
            }).rfind("getTextureWidth() < 0 || getTextureHeight() < 0", 0),
            0u);
  // Without a context the first texture finds no frame buffers, for the whole process.
  EXPECT_FALSE(TextureGl::supportsFrameBuffers());
  EXPECT_FALSE(cube.checkFrameBufferStatus());
  EXPECT_EQ(cube.getHandle(), 0u);
  EXPECT_EQ(cube.getFrameBufferId(), 0u);
  EXPECT_EQ(cube.getRenderBufferId(), 0u);
}

}  // namespace
