/*
 * Reads and writes uncompressed 24-bit BMP files. Opening for reading checks the headers and that
 * the file is long enough, and sets the size that read relies on; opening for writing puts out the
 * headers, after which write adds the rows. Rows are handled in file order without flipping, each
 * followed by its padding. Blue and red are swapped on the way, and reading can convert to another
 * component count.
 */
#include <algorithm>
#include <vector>

#include "graphics/pixmap_io.h"
#include "image_headers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using namespace ImageHeaders;
using namespace PixelConversion;
using Platform::korvane_runtime_error;

void PixmapIoBmp::openRead(const std::string &path) {
  if (!openFile(path, false)) throw korvane_runtime_error("Can't open BMP file: " + path, true);
  uint8_t fileBytes[bmpFileHeaderSize];
  readBytes(fileBytes, sizeof(fileBytes), __LINE__);
  if (!isBmpType(parseBmpFileHeader(fileBytes))) {
    throw korvane_runtime_error(path + " is not a bitmap", true);
  }
  uint8_t infoBytes[bmpInfoHeaderSize];
  readBytes(infoBytes, sizeof(infoBytes), __LINE__);
  const BmpInfoHeader info = parseBmpInfoHeader(infoBytes);
  if (info.bitCount != bmpBitsPerPixel) {
    throw korvane_runtime_error(path + " is not a 24 bit bitmap", true);
  }
  w = info.width;
  h = info.height;
  components = bmpFileComponents;
  // Whoever allocates for these pixels does so only once the file is known to hold them (the
  // last row's padding may be missing). Negative sizes are refused by the pixmap that takes them.
  if (w > 0 && h > 0) {
    const uint64_t row = static_cast<uint64_t>(w) * bmpFileComponents;
    // The last row is counted without padding. A width of 5 takes 15 bytes and 1 of padding, so 2
    // rows need at least 16 + 15 = 31 bytes. The 64-bit arithmetic keeps large sizes from
    // overflowing int.
    const uint64_t promised = (row + bmpRowPadding(w)) * static_cast<uint64_t>(h - 1) + row;
    if (reader->remaining() < promised) {
      throwShortRead(static_cast<std::size_t>(reader->remaining()), __LINE__);
    }
  }
}

void PixmapIoBmp::read(uint8_t *pixels, int requested) {
  // Covers a call without a successful openRead and a call after close.
  if (reader == nullptr) throwShortRead(0, __LINE__);
  const std::size_t rowPixels = static_cast<std::size_t>(std::max(w, 0));
  const std::size_t rowBytes = rowPixels * bmpFileComponents;
  const uint64_t padding = bmpRowPadding(w);
  // Rows in memory have no padding, so the step differs from the file's. The array must hold h of
  // these rows.
  const std::size_t destRow = rowPixels * static_cast<std::size_t>(std::max(requested, 0));
  for (int y = 0; y < h; ++y) {
    const std::size_t got =
        readPixels(*reader, bmpFileComponents, ChannelOrder::bgr, GreyRule::truncated,
                   pixels + y * destRow, requested, rowPixels, false);
    // The count is in file bytes, so it is compared with rowBytes whatever number of components
    // was requested.
    if (got != rowBytes) throwShortRead(got, __LINE__);
    // Limited to what is left, so that the last row may lack its padding, as openRead allows.
    reader->skip(std::min<uint64_t>(padding, reader->remaining()));
  }
}

void PixmapIoBmp::read(uint8_t *pixels) {
  read(pixels, bmpFileComponents);
}

void PixmapIoBmp::openWrite(const std::string &path, int w, int h, int components) {
  openForWriting(path, w, h, components);
  // The headers describe a 24-bit image whatever the component count, since write expands or
  // reduces each pixel to three bytes.
  const std::array<uint8_t, bmpHeadersSize> headers = encodeBmpHeaders(w, h);
  writeBytes(headers.data(), headers.size());
}

void PixmapIoBmp::write(uint8_t *pixels) {
  const std::size_t rowPixels = static_cast<std::size_t>(w);
  const std::size_t pixelBytes = static_cast<std::size_t>(components);
  const std::size_t padding = static_cast<std::size_t>(bmpRowPadding(w));
  // Blue, green, red and then the zero padding; a fourth component is dropped, grey repeated.
  std::vector<uint8_t> row(rowPixels * bmpFileComponents + padding, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t *source = pixels + y * rowPixels * pixelBytes;
    uint8_t *out = row.data();
    for (std::size_t x = 0; x < rowPixels; ++x, source += pixelBytes, out += 3) {
      // With two components the second, alpha, is skipped and the first fills all three channels.
      if (components >= 3) {
        out[0] = source[2];
        out[1] = source[1];
        out[2] = source[0];
      } else {
        out[0] = out[1] = out[2] = source[0];
      }
    }
    writeBytes(row.data(), row.size());
  }
}

}  // namespace Graphics
}  // namespace Shared
