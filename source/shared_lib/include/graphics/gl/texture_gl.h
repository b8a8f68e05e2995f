// The OpenGL kinds of the four textures, the mix-in that holds their OpenGL names and renders
// into them through EXT frame buffers, and the choice of pixel, internal and compressed formats.
// Main (rendering) thread only; init, end and the frame-buffer calls need the context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/texture.h"

namespace Shared {
namespace Graphics {
namespace Gl {

// GL_REPEAT, GL_CLAMP_TO_EDGE, or GL_CLAMP for wrapClamp and any other value.
int toWrapModeGl(Texture::WrapMode wrapMode);
// The pixel format of the bytes. A formatAuto pixmap takes its format from the component count:
// 1 luminance, 3 RGB, 4 RGBA. Other counts print "Components = n"; 2 are luminance and alpha, and
// any other throws korvane_runtime_error, since its bytes match no format.
int toFormatGl(Texture::Format format, int components);
// The uncompressed storage on the device.
int toInternalFormatGl(Texture::Format format, int components);
// With Texture::useTextureCompression the compressed storage for an internal format, from the
// formats the driver lists (read once per process); else, or without a candidate, the internal
// format itself.
int toCompressionFormatGl(int internalFormat);
// What the driver lists, read anew at each call.
std::vector<int> getSupportCompressedTextureFormats();
int getNumCompressedTextureFormats();
// The OpenGL name of a compressed format, else "<decimal>[<hex>]".
std::string getCompressionFormatName(int format);
// Replaces the list toCompressionFormatGl chooses from, as if the driver had listed these. What
// the tests use to stand in for drivers of other kinds.
void setSupportCompressedTextureFormatsOverride(const std::vector<int> &formats);

// The formats one image of a texture uploads with to target (an OpenGL texture or cube-face
// target): pixel, internal and compressed. Images of 1 to maxUncompressedImageBytes bytes and
// textures with compression forced off keep the internal format; 3-D textures never take
// GL_COMPRESSED_RGBA_FXT1_3DFX.
struct TextureUploadFormats {
  int pixel;
  int internal;
  int compression;
};
TextureUploadFormats getUploadFormats(const Texture &texture, int components, uint64_t byteCount,
                                      int target);

// Images of at most this many bytes are kept uncompressed: a compressed block would be no
// smaller (a DXT block is 8 or 16 bytes).
constexpr uint64_t maxUncompressedImageBytes = 12;

class TextureGl {
 public:
  // The first construction in the process decides whether frame buffers are available: it needs
  // the rendering context current.
  TextureGl();
  TextureGl(const TextureGl &) = delete;
  TextureGl &operator=(const TextureGl &) = delete;
  virtual ~TextureGl();

  virtual int getTextureWidth() const = 0;
  virtual int getTextureHeight() const = 0;

  unsigned int getHandle() const { return handle; }
  // The driver's name of a texture, or 0 (no texture) for none or one the OpenGL factory did not
  // make.
  static unsigned int handleOf(const Texture *texture) {
    const auto *gl = dynamic_cast<const TextureGl *>(texture);
    return gl != nullptr ? gl->getHandle() : 0;
  }
  unsigned int getRenderBufferId() const { return renderBufferId; }
  unsigned int getFrameBufferId() const { return frameBufferId; }

  static bool supportsFrameBuffers();
  // Creates and binds a frame buffer that renders into level 0 of this (2-D) texture, with a
  // depth render buffer of its size, and clears it. The caller binds the default frame buffer
  // when done. Throws korvane_runtime_error for a texture without width or height.
  void initFrameBuffer();
  // Whether the bound frame buffer is complete.
  bool checkFrameBufferStatus();
  static void bindDefaultFrameBuffer();

  // The finer steps of initFrameBuffer; each does nothing without frame buffers.
  void setupFrameBuffer();
  void setupRenderBuffer();
  void attachRenderBuffer();
  void attachTexture();
  static void bindDefaultRenderBuffer();
  void teardownFrameBuffers();

 protected:
  // The compression diagnostics of the texture just uploaded to target (debugSystem, and only
  // while compression is on).
  void outputTextureDebugInfo(Texture::Format format, int components, const std::string &path,
                              uint64_t rawSize, int target);

  unsigned int handle = 0;
  unsigned int renderBufferId = 0;
  unsigned int frameBufferId = 0;
};

class Texture1DGl : public Texture1D, public TextureGl {
 public:
  ~Texture1DGl() override;
  void init(FilterType filter = filterBilinear, int maxAnisotropy = 1) override;
  void end(bool deletePixelBuffer = true) override;
  int getTextureWidth() const override { return Texture1D::getTextureWidth(); }
  int getTextureHeight() const override { return Texture1D::getTextureHeight(); }
};

class Texture2DGl : public Texture2D, public TextureGl {
 public:
  ~Texture2DGl() override;
  void init(FilterType filter = filterBilinear, int maxAnisotropy = 1) override;
  void end(bool deletePixelBuffer = true) override;
  int getTextureWidth() const override { return Texture2D::getTextureWidth(); }
  int getTextureHeight() const override { return Texture2D::getTextureHeight(); }
};

class Texture3DGl : public Texture3D, public TextureGl {
 public:
  ~Texture3DGl() override;
  // The filter is ignored: 3-D textures are always linear, without mip-maps.
  void init(FilterType filter = filterBilinear, int maxAnisotropy = 1) override;
  void end(bool deletePixelBuffer = true) override;
  int getTextureWidth() const override { return Texture3D::getTextureWidth(); }
  int getTextureHeight() const override { return Texture3D::getTextureHeight(); }
};

class TextureCubeGl : public TextureCube, public TextureGl {
 public:
  ~TextureCubeGl() override;
  void init(FilterType filter = filterBilinear, int maxAnisotropy = 1) override;
  void end(bool deletePixelBuffer = true) override;
  int getTextureWidth() const override { return TextureCube::getTextureWidth(); }
  int getTextureHeight() const override { return TextureCube::getTextureHeight(); }
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
