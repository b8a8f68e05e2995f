/*
 * Maps the texture settings of the engine to OpenGL constants and picks compressed storage where
 * it is wanted. An upload needs two values: the layout of the pixels in memory, and the internal
 * format the driver stores, which toCompressionFormatGl may replace by a compressed one. That
 * choice rests on a process-wide list, filled by the driver on first need or by the override. The
 * remaining code names formats and logs how a texture was really stored, when compression and
 * system debugging are both on.
 */
#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "graphics/gl/texture_gl.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {
namespace Gl {

using Util::SystemFlags;

namespace {

// The compressed formats the driver lists, read at the first compression decision and kept for
// the process: every later texture chooses from the same list.
struct CompressedFormats {
  // Set even when the driver lists nothing, so an empty list isn't queried again.
  bool filled = false;
  std::vector<int> formats;
};

CompressedFormats &compressedFormats() {
  static CompressedFormats instance;
  return instance;
}

bool listed(const std::vector<int> &formats, int format) {
  for (const int value : formats) {
    if (value == format) return true;
  }
  return false;
}

// The first candidate the list holds, else the fallback.
int firstListed(const std::vector<int> &formats, std::initializer_list<int> candidates,
                int fallback) {
  // Candidates are tried in the caller's order, so that order is the preference, whatever order
  // the driver lists.
  for (const int candidate : candidates) {
    if (listed(formats, candidate)) return candidate;
  }
  return fallback;
}

// toFormatGl without its report: 0 for a formatAuto count that matches no format. Two bytes per
// pixel are luminance and alpha; any count outside 1 to 4 would make an upload read past the
// pixels.
int pixelFormatGl(Texture::Format format, int components) {
  // An explicit format ignores components. 0 can mean no match because none of the OpenGL formats
  // returned here has that value.
  switch (format) {
    case Texture::formatAuto:
      switch (components) {
        case 1:
          return GL_LUMINANCE;
        case 2:
          return GL_LUMINANCE_ALPHA;
        case 3:
          return GL_RGB;
        case 4:
          return GL_RGBA;
        default:
          return 0;
      }
    case Texture::formatAlpha:
      return GL_ALPHA;
    case Texture::formatLuminance:
      return GL_LUMINANCE;
    case Texture::formatRgba:
      return GL_RGBA;
    default:
      return GL_RGB;
  }
}

void logSeparator() {
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           "------------------------------------------------\n");
}

}  // namespace

int toWrapModeGl(Texture::WrapMode wrapMode) {
  switch (wrapMode) {
    case Texture::wrapRepeat:
      return GL_REPEAT;
    case Texture::wrapClampToEdge:
      return GL_CLAMP_TO_EDGE;
    default:
      // GL_CLAMP can blend the border colour in at the edges under linear filtering, which
      // GL_CLAMP_TO_EDGE avoids.
      return GL_CLAMP;
  }
}

int toFormatGl(Texture::Format format, int components) {
  const int pixelFormat = pixelFormatGl(format, components);
  // A count of 2 is printed too but passes, as it maps to GL_LUMINANCE_ALPHA; 0 or 5 is printed
  // and then throws.
  if (format == Texture::formatAuto && components != 1 && components != 3 && components != 4) {
    std::printf("Components = %d\n", components);
  }
  if (pixelFormat == 0) {
    throw Platform::korvane_runtime_error(Util::formatText(
        "A texture of automatic format takes 1 to 4 components per pixel, its pixmap has %d",
        components));
  }
  return pixelFormat;
}

int toInternalFormatGl(Texture::Format format, int components) {
  switch (format) {
    case Texture::formatAuto:
      switch (components) {
        case 1:
          return GL_LUMINANCE8;
        case 3:
          return GL_RGB8;
        // Two components land here as well: OpenGL spreads luminance over red, green and blue and
        // keeps alpha, so four channels hold both values.
        default:
          return GL_RGBA8;
      }
    case Texture::formatAlpha:
      return GL_ALPHA8;
    case Texture::formatLuminance:
      return GL_LUMINANCE8;
    case Texture::formatRgba:
      return GL_RGBA8;
    default:
      return GL_RGB8;
  }
}

int toCompressionFormatGl(int internalFormat) {
  // The given format comes back unchanged if compression is off, the list is empty or no candidate
  // is listed, so the result is usable as an internal format in each case.
  if (!Texture::useTextureCompression) return internalFormat;
  CompressedFormats &state = compressedFormats();
  // The first call with compression on reads the driver's list, so a context must be current by
  // then unless the override has filled it.
  if (!state.filled) {
    state.formats = getSupportCompressedTextureFormats();
    state.filled = true;
  }
  if (state.formats.empty()) return internalFormat;

  switch (internalFormat) {
    case GL_ALPHA:
    case GL_ALPHA8:
      // A generic format leaves the choice to the driver, which may store the texture
      // uncompressed; hence no look at the list here.
      return GL_COMPRESSED_ALPHA;
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
      return GL_COMPRESSED_LUMINANCE;
    case GL_RGB:
    case GL_RGB8:
      // If the list holds just GL_COMPRESSED_RGB_FXT1_3DFX, the first two candidates miss and the
      // third is taken; if it holds none of them, GL_RGB8 stays GL_RGB8.
      return firstListed(
          state.formats,
          {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB, GL_COMPRESSED_RGB_FXT1_3DFX},
          internalFormat);
    case GL_RGBA:
    case GL_RGBA8:
      return firstListed(
          state.formats,
          {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA, GL_COMPRESSED_RGBA_FXT1_3DFX},
          internalFormat);
    default:
      return internalFormat;
  }
}

int getNumCompressedTextureFormats() {
  // Starts at 0, so a failed query, which leaves it untouched, reads as no formats.
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  return count;
}

std::vector<int> getSupportCompressedTextureFormats() {
  std::vector<int> result;
  const int count = getNumCompressedTextureFormats();
  if (count > 0) {
    // glGetIntegerv writes as many values as the count says, so the vector must have that size
    // beforehand.
    std::vector<GLint> formats(static_cast<std::size_t>(count), 0);
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    result.assign(formats.begin(), formats.end());
  }
  if (Texture::useTextureCompression && SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    logSeparator();
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             "**** getSupportCompressedTextureFormats() result.size() = %d, "
                             "count = %d\n",
                             static_cast<int>(result.size()), count);
    for (std::size_t i = 0; i < result.size(); ++i) {
      SystemFlags::handleDebug(
          SystemFlags::debugSystem, "Texture Compression #i = %d, result[i] = %d [%s]\n",
          static_cast<int>(i), result[i], getCompressionFormatName(result[i]).c_str());
    }
    logSeparator();
  }
  return result;
}

void setSupportCompressedTextureFormatsOverride(const std::vector<int> &formats) {
  // Replaces a list already read, and setting filled keeps the driver from being asked later. An
  // empty list makes toCompressionFormatGl return its argument from then on.
  CompressedFormats &state = compressedFormats();
  state.formats = formats;
  state.filled = true;
}

std::string getCompressionFormatName(int format) {
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
      return "GL_COMPRESSED_RGB_S3TC_DXT1_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
      return "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
      return "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT";
    case GL_COMPRESSED_ALPHA:
      return "GL_COMPRESSED_ALPHA";
    case GL_COMPRESSED_LUMINANCE:
      return "GL_COMPRESSED_LUMINANCE";
    case GL_COMPRESSED_LUMINANCE_ALPHA:
      return "GL_COMPRESSED_LUMINANCE_ALPHA";
    case GL_COMPRESSED_INTENSITY:
      return "GL_COMPRESSED_INTENSITY";
    case GL_COMPRESSED_RGB:
      return "GL_COMPRESSED_RGB";
    case GL_COMPRESSED_RGBA:
      return "GL_COMPRESSED_RGBA";
    case GL_COMPRESSED_RGB_FXT1_3DFX:
      return "GL_COMPRESSED_RGB_FXT1_3DFX";
    case GL_COMPRESSED_RGBA_FXT1_3DFX:
      return "GL_COMPRESSED_RGBA_FXT1_3DFX";
    default:
      // Other formats are shown in decimal and hex: 255 gives 255[ff].
      return Util::formatText("%d[%x]", format, static_cast<unsigned int>(format));
  }
}

void TextureGl::outputTextureDebugInfo(Texture::Format format, int components,
                                       const std::string &path, uint64_t rawSize, int target) {
  // The queries below raise OpenGL errors on uncompressed textures; they are made only when
  // their answers are logged, and each error is read at once so none is left pending.
  if (!Texture::useTextureCompression || !SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    return;
  }
  // Uses pixelFormatGl rather than toFormatGl, so a count that matches nothing is logged as 0
  // instead of throwing.
  SystemFlags::handleDebug(
      SystemFlags::debugSystem,
      "**** Texture filename: [%s] format = %d components = %d, glFormat = %d, rawSize = %llu\n",
      path.c_str(), static_cast<int>(format), components, pixelFormatGl(format, components),
      static_cast<unsigned long long>(rawSize));

  // The queries read the texture bound to target, so it must be bound and uploaded before. Level 0
  // alone is asked, so mipmaps aren't part of the size.
  const GLenum levelTarget = static_cast<GLenum>(target);
  GLint compressed = 0;
  glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_COMPRESSED, &compressed);
  GLenum error = glGetError();
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           "**** Texture compressed status: %d, error [%d] (%X)\n", compressed,
                           static_cast<int>(error), error);

  GLint compressedSize = 0;
  glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedSize);
  error = glGetError();
  double percent = 0.0;
  // The test avoids a division by zero and leaves 0 for uncompressed textures; 16384 bytes stored
  // for 65536 raw bytes give 25.00%.
  if (compressed != 0 && rawSize > 0) {
    percent = static_cast<double>(compressedSize) / static_cast<double>(rawSize) * 100.0;
  }
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           "**** Texture image size in video RAM: %d [%.2f%%], error [%d] (%X)\n",
                           compressedSize, percent, static_cast<int>(error), error);

  GLint internalFormat = 0;
  glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  error = glGetError();
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           "**** Texture image compression format used: %d, error [%d] (%X)\n",
                           internalFormat, static_cast<int>(error), error);
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
