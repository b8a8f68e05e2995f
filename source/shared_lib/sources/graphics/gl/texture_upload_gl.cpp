// The uploads of the four OpenGL texture kinds with their fallbacks: a compressed upload first,
// then the uncompressed format, then GLU's mip-map builder or a power-of-two texture that the
// image is copied into.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>

#include "graphics/gl/gl_error_report.h"
#include "graphics/gl/opengl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/math_util.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"

namespace Shared {
namespace Graphics {
namespace Gl {

using Platform::korvane_runtime_error;
using Util::formatText;

namespace {

// Bytes that OpenGL reads per texel for GL_UNSIGNED_BYTE data. Formats not listed count as one
// byte, as the single-channel ones need.
int bytesPerTexel(int pixelFormat) {
  switch (pixelFormat) {
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    case GL_RGBA:
      return 4;
    default:
      return 1;
  }
}

// The formats of one image, with the check that an upload of its bytes reads no more bytes per
// texel than the pixmap holds.
TextureUploadFormats uploadFormats(const Texture &texture, int components, uint64_t byteCount,
                                   int target, bool uploadsPixels, const std::string &path) {
  const TextureUploadFormats formats = getUploadFormats(texture, components, byteCount, target);
  // GL_RGBA over a 3-component pixmap would read 4 bytes where 3 exist and run past the end, so it
  // throws; GL_RGB over 4 components passes. Without pixels OpenGL reads nothing and the check is
  // skipped.
  if (uploadsPixels && bytesPerTexel(formats.pixel) > components) {
    throw korvane_runtime_error(formatText(
        "Texture [%s] cannot be uploaded: its format reads %d bytes per texel, its pixmap "
        "holds %d components",
        path.c_str(), bytesPerTexel(formats.pixel), components));
  }
  return formats;
}

// Hands back a reference to one of its arguments, so the result must not outlive either of them.
// The errors use it to name the pixmap's own file first and the texture's path otherwise.
const std::string &pathOr(const std::string &pixmapPath, const std::string &fallback) {
  return pixmapPath.empty() ? fallback : pixmapPath;
}

// A mip-map filter on a texture with only level 0 leaves it incomplete, and OpenGL then samples it
// as if texturing were off; hence plain GL_LINEAR without mip-maps. Trilinear also blends between
// two levels, the other choice takes the nearest level.
int minifyingFilter(bool mipmap, Texture::FilterType filter) {
  if (!mipmap) return GL_LINEAR;
  return filter == Texture::filterTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
}

void setAnisotropy(GLenum target, int maxAnisotropy) {
  // Without the extension the parameter raises GL_INVALID_ENUM, which would stay recorded until
  // the glGetError after the upload and make a good upload look refused.
  if (isGlExtensionSupported("GL_EXT_texture_filter_anisotropic")) {
    glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
  }
}

// Rows are tightly packed: at OpenGL's default of 4 an image whose rows are no multiple of four
// bytes would be read with padding, past its pixels.
void setTightUnpacking() {
  // A 5-texel RGB row has 15 bytes; at 4 OpenGL would step 16. The setting belongs to the context,
  // not to the texture, and stays in force after init.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

bool isPowerOfTwo(int side) {
  // 64 has one bit set and passes, 96 has two and fails, and so does 0 with none.
  return countSetBits(side) == 1;
}

int powerOfTwoAbove(int side) {
  return static_cast<int>(nextPowerOfTwo(static_cast<uint32_t>(side)));
}

// For drivers that cannot take sides other than powers of two. A pixmap without pixels has
// nothing to scale.
void resizeToPowerOfTwo(Pixmap2D &pixmap, int pixelFormat) {
  // Scales the pixmap itself, for example from 300 x 200 to 512 x 256, so callers must read its
  // sides and pixel pointer afterwards.
  if (!Texture::enableATIHacks) return;
  const int w = pixmap.getW(), h = pixmap.getH();
  if (isPowerOfTwo(w) && isPowerOfTwo(h)) return;
  if (pixmap.getPixels() == nullptr) return;
  const int newW = powerOfTwoAbove(w), newH = powerOfTwoAbove(h);
  if (Platform::RuntimeFlags::verbose) {
    std::printf(
        "\n\n\n**WARNING** Enabling ATI video card hacks, resizing texture to power of two "
        "[%d x %d] to [%d x %d] components [%d] path [%s]\n",
        w, h, newW, newH, pixmap.getComponents(), pixmap.getPath().c_str());
  }
  pixmap.scale(pixelFormat, newW, newH);
}

GLenum uploadImage2D(GLenum target, int storage, const Pixmap2D &pixmap, int pixelFormat,
                     const uint8_t *pixels) {
  // With null pixels OpenGL only reserves storage of this size, its contents undefined. glGetError
  // also resets the error it returns, so each attempt is judged on its own.
  glTexImage2D(target, 0, storage, pixmap.getW(), pixmap.getH(), 0,
               static_cast<GLenum>(pixelFormat), GL_UNSIGNED_BYTE, pixels);
  return glGetError();
}

// A texture of the next powers of two with the image in its corner.
bool uploadIntoPowerOfTwo2D(GLenum target, const TextureUploadFormats &formats,
                            const Pixmap2D &pixmap, const uint8_t *pixels) {
  // A 300 x 200 image gets storage of 512 x 256. The null pointer matters: the source has too few
  // bytes to fill that size, so only glTexSubImage2D may read it, with the image's own sides.
  glTexImage2D(target, 0, formats.internal, powerOfTwoAbove(pixmap.getW()),
               powerOfTwoAbove(pixmap.getH()), 0, static_cast<GLenum>(formats.pixel),
               GL_UNSIGNED_BYTE, nullptr);
  const GLenum allocated = glGetError();
  glTexSubImage2D(target, 0, 0, 0, pixmap.getW(), pixmap.getH(), static_cast<GLenum>(formats.pixel),
                  GL_UNSIGNED_BYTE, pixels);
  const GLenum copied = glGetError();
  return allocated == GL_NO_ERROR && copied == GL_NO_ERROR;
}

// GLU reads the whole image, so it is never handed a missing one. GLU answers 0 even when
// OpenGL refused its uploads (drivers refuse compressed 1-D images), so an OpenGL error after
// the build is its failure too.
template <typename Build>
GLint buildMipmaps(const uint8_t *pixels, Build build) {
  // GLU_INVALID_VALUE is nonzero and so counts as a failure; callers go on to their next fallback
  // or throw.
  if (pixels == nullptr) return GLU_INVALID_VALUE;
  const GLint result = build();
  const GLenum error = glGetError();
  return result != 0 ? result : static_cast<GLint>(error);
}

// The build is passed as a lambda so that buildMipmaps can test the pixels before GLU runs. Unlike
// a plain upload, GLU scales sides that are not powers of two by itself, which is why it can
// succeed where the first attempts of uploadWithMipmaps2D were refused.
GLint buildMipmaps2D(GLenum target, int storage, const Pixmap2D &pixmap, int pixelFormat,
                     const uint8_t *pixels) {
  return buildMipmaps(pixels, [&] {
    return gluBuild2DMipmaps(target, storage, pixmap.getW(), pixmap.getH(),
                             static_cast<GLenum>(pixelFormat), GL_UNSIGNED_BYTE, pixels);
  });
}

// Steps shared by 2-D textures and cube faces with mip-maps: the compressed upload, the
// uncompressed one, then GLU's builder with each. Returns the first upload's error when all fail.
GLenum uploadWithMipmaps2D(GLenum target, const TextureUploadFormats &formats,
                           const Pixmap2D &pixmap, const uint8_t *pixels) {
  // The plain upload of level 0 is enough when it succeeds: for 2-D textures and cube faces init
  // has turned GL_GENERATE_MIPMAP on, and the driver derives the smaller levels.
  const GLenum error = uploadImage2D(target, formats.compression, pixmap, formats.pixel, pixels);
  if (error == GL_NO_ERROR) return GL_NO_ERROR;
  // When both formats are the same, a second upload would only repeat the refused one.
  if (formats.compression != formats.internal &&
      uploadImage2D(target, formats.internal, pixmap, formats.pixel, pixels) == GL_NO_ERROR) {
    return GL_NO_ERROR;
  }
  if (buildMipmaps2D(target, formats.compression, pixmap, formats.pixel, pixels) == 0) {
    return GL_NO_ERROR;
  }
  if (buildMipmaps2D(target, formats.internal, pixmap, formats.pixel, pixels) == 0) {
    return GL_NO_ERROR;
  }
  return error;
}

}  // namespace

// Chooses three formats: how the pixmap's bytes are read (pixel), the plain storage (internal) and
// the storage tried first (compression). Setting compression equal to internal means no
// compression, and the init methods then skip the uncompressed retry of their plain upload.
TextureUploadFormats getUploadFormats(const Texture &texture, int components, uint64_t byteCount,
                                      int target) {
  TextureUploadFormats formats;
  formats.pixel = toFormatGl(texture.getFormat(), components);
  formats.internal = toInternalFormatGl(texture.getFormat(), components);
  formats.compression = toCompressionFormatGl(formats.internal);
  // Images up to maxUncompressedImageBytes, with the limit included, stay uncompressed. A count of
  // 0 is not taken as small and keeps the compressed format unless the texture forbids it.
  if (texture.getForceCompressionDisabled() ||
      (byteCount >= 1 && byteCount <= maxUncompressedImageBytes)) {
    formats.compression = formats.internal;
  }
  if (target == GL_TEXTURE_3D && formats.compression == GL_COMPRESSED_RGBA_FXT1_3DFX) {
    formats.compression = formats.internal;
  }
  return formats;
}

// Texture1DGl

Texture1DGl::~Texture1DGl() {
  // After end() inited is false, so the name is not deleted twice. The context that made the
  // texture must still be current here.
  if (inited) {
    glDeleteTextures(1, &handle);
    handle = 0;
    inited = false;
    deletePixels();
  }
}

// Uploads the pixmap once; later calls return until end() has run. The formats are settled before
// glGenTextures, so a pixmap that fails the check throws before any OpenGL name is taken.
void Texture1DGl::init(FilterType filter, int maxAnisotropy) {
  if (inited) return;
  const TextureUploadFormats formats =
      uploadFormats(*this, pixmap.getComponents(), pixmap.getPixelByteCount(), GL_TEXTURE_1D,
                    pixmapInit && pixmap.getPixels() != nullptr, getPath());
  const uint8_t *pixels = pixmapInit ? pixmap.getPixels() : nullptr;

  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_1D, handle);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, toWrapModeGl(wrapMode));
  setAnisotropy(GL_TEXTURE_1D, maxAnisotropy);
  setTightUnpacking();
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, minifyingFilter(mipmap, filter));
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  if (mipmap) {
    // GLU needs pixels to build from, so a mip-mapped 1-D texture without them ends in the
    // exception below, while the branch without mip-maps accepts null and just reserves storage.
    auto build = [&](int storage) {
      return buildMipmaps(pixels, [&] {
        return gluBuild1DMipmaps(GL_TEXTURE_1D, storage, pixmap.getW(),
                                 static_cast<GLenum>(formats.pixel), GL_UNSIGNED_BYTE, pixels);
      });
    };
    GLint result = build(formats.compression);
    if (result != 0 && formats.compression != formats.internal) result = build(formats.internal);
    // The code reported is that of the last build, from GLU or OpenGL, unlike the upload branch,
    // which keeps the first attempt's error.
    if (result != 0) {
      throw korvane_runtime_error(
          formatText("Error building texture 1D mipmaps, returned: %d [%s] for [%s] w = %d, "
                     "glCompressionFormat = %d",
                     result, glErrorText(static_cast<GLenum>(result)),
                     pathOr(pixmap.getPath(), path).c_str(), pixmap.getW(), formats.compression));
    }
  } else {
    auto upload = [&](int storage) {
      glTexImage1D(GL_TEXTURE_1D, 0, storage, pixmap.getW(), 0, static_cast<GLenum>(formats.pixel),
                   GL_UNSIGNED_BYTE, pixels);
      return glGetError();
    };
    const GLenum error = upload(formats.compression);
    bool done = error == GL_NO_ERROR;
    if (!done && formats.compression != formats.internal) {
      done = upload(formats.internal) == GL_NO_ERROR;
    }
    if (!done) {
      throw korvane_runtime_error(formatText(
          "Error creating texture 1D, returned: %d [%s] (%X) [%s] w = %d, glCompressionFormat = %d",
          static_cast<int>(error), glErrorText(error), error,
          pathOr(pixmap.getPath(), path).c_str(), pixmap.getW(), formats.compression));
    }
  }
  inited = true;
  outputTextureDebugInfo(format, pixmap.getComponents(), getPath(), pixmap.getPixelByteCount(),
                         GL_TEXTURE_1D);
}

// With deletePixelBuffer false the pixels stay, so a later init can upload the same image again
// under a new name.
void Texture1DGl::end(bool deletePixelBuffer) {
  if (!inited) return;
  glDeleteTextures(1, &handle);
  handle = 0;
  inited = false;
  if (deletePixelBuffer) deletePixels();
}

// Texture2DGl

Texture2DGl::~Texture2DGl() {
  if (inited) {
    glDeleteTextures(1, &handle);
    handle = 0;
    inited = false;
    deletePixels();
  }
}

void Texture2DGl::init(FilterType filter, int maxAnisotropy) {
  if (inited) return;
  const TextureUploadFormats formats =
      uploadFormats(*this, pixmap.getComponents(), pixmap.getPixelByteCount(), GL_TEXTURE_2D,
                    pixmapInit && pixmap.getPixels() != nullptr, getPath());

  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_2D, handle);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, toWrapModeGl(wrapMode));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, toWrapModeGl(wrapMode));
  setAnisotropy(GL_TEXTURE_2D, maxAnisotropy);
  setTightUnpacking();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minifyingFilter(mipmap, filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  if (mipmap) {
    // Must be on before level 0 is uploaded, since the driver builds the smaller levels at that
    // upload.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    resizeToPowerOfTwo(pixmap, formats.pixel);
    // Fetched after the resize: scaling changes the pixmap's pixels, and a pointer taken earlier
    // could be stale.
    const uint8_t *pixels = pixmapInit ? pixmap.getPixels() : nullptr;
    const GLenum error = uploadWithMipmaps2D(GL_TEXTURE_2D, formats, pixmap, pixels);
    if (error != GL_NO_ERROR) {
      throw korvane_runtime_error(formatText(
          "Error building texture 2D mipmaps [%s], returned: %d [%s] for [%s] w = %d, h = %d, "
          "glCompressionFormat = %d",
          path.c_str(), static_cast<int>(error), glErrorText(error),
          pathOr(pixmap.getPath(), path).c_str(), pixmap.getW(), pixmap.getH(),
          formats.compression));
    }
  } else {
    resizeToPowerOfTwo(pixmap, formats.pixel);
    const uint8_t *pixels = pixmapInit ? pixmap.getPixels() : nullptr;
    const GLenum error =
        uploadImage2D(GL_TEXTURE_2D, formats.compression, pixmap, formats.pixel, pixels);
    bool done = error == GL_NO_ERROR;
    if (!done && formats.compression != formats.internal) {
      done = uploadImage2D(GL_TEXTURE_2D, formats.internal, pixmap, formats.pixel, pixels) ==
             GL_NO_ERROR;
    }
    // Last resort, in the uncompressed format: the third attempt when the two storage formats
    // differ, the second when they are equal.
    if (!done) done = uploadIntoPowerOfTwo2D(GL_TEXTURE_2D, formats, pixmap, pixels);
    if (!done) {
      // The message carries the first attempt's error together with the sides after any resize.
      throw korvane_runtime_error(
          formatText("Error creating texture 2D [%s], returned: %d [%s] (%X) [%s] w = %d, h = %d, "
                     "glInternalFormat = %d, glFormat = %d, glCompressionFormat = %d",
                     path.c_str(), static_cast<int>(error), glErrorText(error), error,
                     pathOr(pixmap.getPath(), path).c_str(), pixmap.getW(), pixmap.getH(),
                     formats.internal, formats.pixel, formats.compression));
    }
  }
  inited = true;
  outputTextureDebugInfo(format, pixmap.getComponents(), getPath(), pixmap.getPixelByteCount(),
                         GL_TEXTURE_2D);
}

void Texture2DGl::end(bool deletePixelBuffer) {
  if (!inited) return;
  glDeleteTextures(1, &handle);
  handle = 0;
  inited = false;
  if (deletePixelBuffer) deletePixels();
}

// Texture3DGl

Texture3DGl::~Texture3DGl() {
  if (inited) {
    glDeleteTextures(1, &handle);
    handle = 0;
    inited = false;
    deletePixels();
  }
}

// The filter and anisotropy arguments are ignored: a 3-D texture gets no mip-maps here and is
// filtered linearly.
void Texture3DGl::init(FilterType, int) {
  if (inited) return;
  const TextureUploadFormats formats =
      uploadFormats(*this, pixmap.getComponents(), pixmap.getPixelByteCount(), GL_TEXTURE_3D,
                    pixmapInit && pixmap.getPixels() != nullptr, getPath());
  // GLEW loads the 3-D entry points with the context; without them there is nothing to call.
  if (glTexImage3D == nullptr || glTexSubImage3D == nullptr) {
    // Thrown before glGenTextures, so no texture name is left behind.
    throw korvane_runtime_error(
        formatText("Error creating texture 3D: OpenGL 3-D textures are not available for [%s]",
                   getPath().c_str()));
  }
  const uint8_t *pixels = pixmapInit ? pixmap.getPixels() : nullptr;

  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_3D, handle);
  const int wrap = toWrapModeGl(wrapMode);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, wrap);
  // The third axis needs its own mode; without this line it would keep OpenGL's default,
  // GL_REPEAT, and the first and last slices would blend together.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, wrap);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  setTightUnpacking();

  auto upload = [&](int storage) {
    glTexImage3D(GL_TEXTURE_3D, 0, storage, pixmap.getW(), pixmap.getH(), pixmap.getD(), 0,
                 static_cast<GLenum>(formats.pixel), GL_UNSIGNED_BYTE, pixels);
    return glGetError();
  };
  const GLenum error = upload(formats.compression);
  bool done = error == GL_NO_ERROR;
  if (!done) {
    // Exactly one fallback follows a refused upload: the uncompressed format when it differs from
    // the compressed one, otherwise storage with power-of-two sides.
    if (formats.compression != formats.internal) {
      done = upload(formats.internal) == GL_NO_ERROR;
    } else {
      // For example, 20 x 20 x 20 is stored as 32 x 32 x 32, with the image copied to the corner
      // at 0, 0, 0.
      glTexImage3D(GL_TEXTURE_3D, 0, formats.internal, powerOfTwoAbove(pixmap.getW()),
                   powerOfTwoAbove(pixmap.getH()), powerOfTwoAbove(pixmap.getD()), 0,
                   static_cast<GLenum>(formats.pixel), GL_UNSIGNED_BYTE, nullptr);
      const GLenum allocated = glGetError();
      glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, pixmap.getW(), pixmap.getH(), pixmap.getD(),
                      static_cast<GLenum>(formats.pixel), GL_UNSIGNED_BYTE, pixels);
      const GLenum copied = glGetError();
      done = allocated == GL_NO_ERROR && copied == GL_NO_ERROR;
    }
  }
  if (!done) {
    throw korvane_runtime_error(formatText(
        "Error creating texture 3D, returned: %d [%s] (%X) [%s] w = %d, h = %d, d = %d, "
        "glCompressionFormat = %d",
        static_cast<int>(error), glErrorText(error), error, pathOr(pixmap.getPath(), path).c_str(),
        pixmap.getW(), pixmap.getH(), pixmap.getD(), formats.compression));
  }
  inited = true;
  outputTextureDebugInfo(format, pixmap.getComponents(), getPath(), pixmap.getPixelByteCount(),
                         GL_TEXTURE_3D);
}

void Texture3DGl::end(bool deletePixelBuffer) {
  if (!inited) return;
  glDeleteTextures(1, &handle);
  handle = 0;
  inited = false;
  if (deletePixelBuffer) deletePixels();
}

// TextureCubeGl

TextureCubeGl::~TextureCubeGl() {
  if (inited) {
    glDeleteTextures(1, &handle);
    handle = 0;
    inited = false;
    deletePixels();
  }
}

// Parameters go to GL_TEXTURE_CUBE_MAP as a whole, images to the face targets. inited is set only
// when every face has been uploaded.
void TextureCubeGl::init(FilterType filter, int) {
  if (inited) return;
  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_CUBE_MAP, handle);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, toWrapModeGl(wrapMode));
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, toWrapModeGl(wrapMode));
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, minifyingFilter(mipmap, filter));
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  setTightUnpacking();

  for (int i = 0; i < cubeFaceCount; ++i) {
    // The face targets are consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so i = 3 gives
    // -Y; getFace must number its faces in the same order.
    const GLenum target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
    Pixmap2D &face = *pixmap.getFace(i);
    // Each face goes through the check by itself, so the exception names the face's own file where
    // it has one.
    const TextureUploadFormats formats = uploadFormats(
        *this, face.getComponents(), face.getPixelByteCount(), static_cast<int>(target),
        pixmapInit && face.getPixels() != nullptr, pathOr(face.getPath(), path));
    resizeToPowerOfTwo(face, formats.pixel);
    const uint8_t *pixels = pixmapInit ? face.getPixels() : nullptr;

    if (mipmap) {
      // Set on the cube map, not on the face: OpenGL takes texture parameters only for whole
      // textures.
      glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, GL_TRUE);
      const GLenum error = uploadWithMipmaps2D(target, formats, face, pixels);
      if (error != GL_NO_ERROR) {
        throw korvane_runtime_error(formatText(
            "Error building texture cube mipmaps, returned: %d [%s] for [%s] w = %d, h = %d, "
            "glCompressionFormat = %d",
            static_cast<int>(error), glErrorText(error), face.getPath().c_str(), face.getW(),
            face.getH(), formats.compression));
      }
    } else {
      const GLenum error = uploadImage2D(target, formats.compression, face, formats.pixel, pixels);
      bool done = error == GL_NO_ERROR;
      if (!done && formats.compression != formats.internal) {
        done = uploadImage2D(target, formats.internal, face, formats.pixel, pixels) == GL_NO_ERROR;
        if (!done) done = uploadIntoPowerOfTwo2D(target, formats, face, pixels);
      }
      if (!done) {
        throw korvane_runtime_error(
            formatText("Error creating texture cube, returned: %d [%s] (%X) [%s] w = %d, h = %d, "
                       "glCompressionFormat = %d",
                       static_cast<int>(error), glErrorText(error), error, face.getPath().c_str(),
                       face.getW(), face.getH(), formats.compression));
      }
    }
    outputTextureDebugInfo(format, face.getComponents(), getPath(), face.getPixelByteCount(),
                           static_cast<int>(target));
  }
  inited = true;
}

void TextureCubeGl::end(bool deletePixelBuffer) {
  if (!inited) return;
  glDeleteTextures(1, &handle);
  handle = 0;
  inited = false;
  if (deletePixelBuffer) deletePixels();
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
