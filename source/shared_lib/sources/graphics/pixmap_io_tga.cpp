/*
 * Reads and writes uncompressed TGA pixels behind an 18-field-free interface of open, then
 * transfer. Opening for reading parses and checks the header and stores the size that the later
 * read relies on; opening for writing stores the caller's size and emits the header before any
 * pixels. Errors on the read side are rethrown with this source file and a line added, while those
 * on the write side pass through unchanged.
 */
#include <algorithm>
#include <vector>

#include "graphics/pixmap_io.h"
#include "image_headers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Graphics {

using namespace ImageHeaders;
using namespace PixelConversion;
using Platform::korvane_runtime_error;

namespace {

// The text of a caught error without the stack trace it may carry: the new error adds its own.
std::string messageOf(const korvane_runtime_error &error) {
  std::string text = error.what();
  if (error.wantStackTrace()) {
    const std::size_t trace = text.find("\nStack Trace:\n");
    if (trace != std::string::npos) text.resize(trace);
  }
  return text;
}

// Passes on the original's choice about a stack trace: the constructor's second argument is true
// to leave the trace out, hence the negation.
korvane_runtime_error wrapped(const korvane_runtime_error &error, int line) {
  return korvane_runtime_error(
      Util::formatText("Error " KORVANE_IN_FILE_ON_LINE_FORMAT " msg: %s\n", KORVANE_SOURCE_FILE,
                       line, messageOf(error).c_str()),
      !error.wantStackTrace());
}

korvane_runtime_error wrapped(const std::exception &error, int line) {
  return korvane_runtime_error(Util::formatText("Error " KORVANE_IN_FILE_ON_LINE_FORMAT
                                                " msg: %s\n",
                                                KORVANE_SOURCE_FILE, line, error.what()));
}

}  // namespace

// The korvane_runtime_error handler is separate because that type carries a stack-trace choice to
// preserve; other exceptions offer only their text.
void PixmapIoTga::openRead(const std::string &path) {
  try {
    openReadUnwrapped(path);
  } catch (const korvane_runtime_error &error) {
    throw wrapped(error, __LINE__);
  } catch (const std::exception &error) {
    throw wrapped(error, __LINE__);
  }
}

void PixmapIoTga::openReadUnwrapped(const std::string &path) {
  if (!openFile(path, false)) throw korvane_runtime_error("Can't open TGA file: " + path, true);
  uint8_t bytes[tgaHeaderSize];
  readBytes(bytes, sizeof(bytes), __LINE__);
  const TgaHeader header = parseTgaHeader(bytes);
  checkTgaHeader(header, path);
  w = header.width;
  h = header.height;
  // Whole bytes per pixel: 24 bits give 3 components.
  components = header.bitsPerPixel / 8;
  // Whoever allocates for these pixels does so only once the file is known to hold them.
  const uint64_t promised = static_cast<uint64_t>(w) * h * components;
  if (reader->remaining() < promised) {
    throwShortRead(static_cast<std::size_t>(reader->remaining()), __LINE__);
  }
}

// The parameter hides the member of the same name: it is the layout the caller wants in pixels,
// while the member stays the file's layout. The buffer must hold width x height x the requested
// components.
void PixmapIoTga::read(uint8_t *pixels, int components) {
  try {
    readUnwrapped(pixels, components);
  } catch (const korvane_runtime_error &error) {
    throw wrapped(error, __LINE__);
  } catch (const std::exception &error) {
    throw wrapped(error, __LINE__);
  }
}

void PixmapIoTga::read(uint8_t *pixels) {
  // Here the name means the member, so the pixels keep the file's component count.
  read(pixels, components);
}

void PixmapIoTga::readUnwrapped(uint8_t *pixels, int requested) {
  // Without a reader there is nothing to read from, which is reported as a short read of zero
  // bytes.
  if (reader == nullptr) throwShortRead(0, __LINE__);
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // Counted in the file's components, not the requested ones, because readPixels returns the bytes
  // it took from the file.
  const std::size_t wanted = count * static_cast<std::size_t>(components);
  const std::size_t got = readPixels(*reader, components, ChannelOrder::bgr, GreyRule::truncated,
                                     pixels, requested, count, false);
  if (got != wanted) throwShortRead(got, __LINE__);
}

void PixmapIoTga::openWrite(const std::string &path, int w, int h, int components) {
  this->w = w;
  this->h = h;
  this->components = components;
  this->path = path;
  // Checked before the file is opened, so a refused count such as 2 never gets as far as openFile.
  if (components != 1 && components != 3 && components != 4) {
    throwUnwritableComponents(components);
  }
  if (!openFile(path, true)) throw korvane_runtime_error("Can't open TGA file: " + path, true);
  const std::array<uint8_t, tgaHeaderSize> header = encodeTgaHeader(w, h, components);
  writeBytes(header.data(), header.size());
}

void PixmapIoTga::write(uint8_t *pixels) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // A single channel has no order to change, and one byte per pixel makes count the byte count
  // too.
  if (components == 1) {
    writeBytes(pixels, count);
    return;
  }
  // Red and blue trade places on the way out, a chunk at a time.
  constexpr std::size_t chunkPixels = 16384;
  const std::size_t pixelBytes = static_cast<std::size_t>(components);
  // Sized for the largest chunk needed, so a small image takes only its own size. With 40000
  // pixels the loop handles 16384, 16384 and 7232; with none it does not run.
  std::vector<uint8_t> chunk(std::min(chunkPixels, count) * pixelBytes);
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(chunkPixels, count - done);
    // Swapping red and blue is its own inverse, so the conversion that reads BGR also produces it.
    // The result goes to the chunk, not back into the caller's buffer.
    convertPixels(pixels + done * pixelBytes, components, ChannelOrder::bgr, GreyRule::truncated,
                  chunk.data(), components, n);
    writeBytes(chunk.data(), n * pixelBytes);
    done += n;
  }
}

}  // namespace Graphics
}  // namespace Shared
