/*
 * Writes 8-bit PNG images through libpng; the three read entry points just throw. The caller opens
 * the file with its size and component count, then hands over the whole image in one write call.
 * That call builds the row pointers, creates the libpng structures and leaves the encoding to a
 * helper that reports failure as false, so cleanup comes before any throw.
 */
#include <png.h>

#include <csetjmp>
#include <vector>

#include "graphics/pixmap_io.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

namespace {

int colourTypeOf(int components) {
  switch (components) {
    case 1:
      return PNG_COLOR_TYPE_GRAY;
    case 2:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
      return PNG_COLOR_TYPE_RGB;
    default:
      return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

// libpng reports its errors by a long jump back here, so nothing in this frame or below it may
// need a destructor. False when libpng raised an error.
bool encodePng(png_structp png, png_infop info, std::FILE *file, int w, int h, int components,
               png_bytepp rows) {
  // Must precede the other libpng calls here, since an error in one of them jumps back to this
  // point.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               colourTypeOf(components), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void PixmapIoPng::openRead(const std::string &) {
  throw korvane_runtime_error("PixmapIoPng::openRead not implemented!");
}

void PixmapIoPng::read(uint8_t *, int) {
  throw korvane_runtime_error("PixmapIoPng::read #2 not implemented!");
}

void PixmapIoPng::read(uint8_t *) {
  throw korvane_runtime_error("PixmapIoPng::read not implemented!");
}

void PixmapIoPng::openWrite(const std::string &path, int w, int h, int components) {
  openForWriting(path, w, h, components);
}

void PixmapIoPng::write(uint8_t *pixels) {
  // One byte per sample and no padding: 100 pixels of 3 components make rows of 300 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(components);
  std::vector<uint8_t *> rows = bottomUpRows(pixels, rowBytes);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) throwWriteError();
  png_infop info = png_create_info_struct(png);
  bool written = false;
  // The row vector lives in this frame, above the jump target, so it is still destroyed normally
  // after a libpng error.
  if (info != nullptr) written = encodePng(png, info, file.get(), w, h, components, rows.data());
  // Reached on success and failure alike, so the structures are released before the throw below.
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!written) throwWriteError();
}

}  // namespace Graphics
}  // namespace Shared
