/*
 * Provides the file handling that the image formats share: opening, exact reads and writes, error
 * messages and closing. A file opened for reading also gets a byte reader on top of its handle,
 * while writing uses the handle directly. The format classes add headers and pixel layout. Writers
 * should end with close, since that is where a late write error is reported.
 */
#include "graphics/pixmap_io.h"

#include <algorithm>

#include "platform/common/korvane_runtime_error.h"
#include "platform/win32/wide_path.h"
#include "util/format.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

PixmapIo::~PixmapIo() = default;

bool PixmapIo::openFile(const std::string &path, bool forWriting) {
  // The reader works on the old handle, so it goes before that handle is closed by the next line.
  reader.reset();
  file.reset(std::fopen(Platform::utf8PathToWide(path).c_str(), forWriting ? "wb" : "rb"));
  this->path = path;
  writing = forWriting;
  if (file == nullptr) return false;
  if (!forWriting) reader = std::make_unique<Util::ByteReader>(file.get(), path);
  return true;
}

void PixmapIo::openForWriting(const std::string &path, int w, int h, int components) {
  this->w = w;
  this->h = h;
  this->components = components;
  this->path = path;
  // Tested before opening, so a refused count doesn't empty an existing file.
  if (components < 1 || components > 4) throwUnwritableComponents(components);
  if (!openFile(path, true)) {
    throw korvane_runtime_error(std::string("Can't open ") + formatName() +
                                " file for writing: " + path);
  }
}

// Lists row addresses from last to first without moving pixels: with 3 rows of 10 bytes the
// offsets are 20, 10 and 0. The pointers are valid as long as the pixel array is.
std::vector<uint8_t *> PixmapIo::bottomUpRows(uint8_t *pixels, std::size_t rowBytes) const {
  std::vector<uint8_t *> rows(static_cast<std::size_t>(std::max(h, 0)));
  for (int i = 0; i < h; ++i) rows[i] = pixels + static_cast<std::size_t>(h - 1 - i) * rowBytes;
  return rows;
}

void PixmapIo::readBytes(void *out, std::size_t n, int line) {
  // Without a reader, as before opening or after close, the read counts as 0 bytes and ends in the
  // short read error.
  const std::size_t got = reader != nullptr ? reader->readSome(out, n) : 0;
  if (got != n) throwShortRead(got, line);
}

void PixmapIo::throwShortRead(std::size_t itemsRead, int line) {
  throw korvane_runtime_error(
      Util::formatText("fread returned wrong size = %zu on line: %d.", itemsRead, line));
}

void PixmapIo::writeBytes(const void *bytes, std::size_t size) {
  if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size) throwWriteError();
}

void PixmapIo::throwWriteError() const {
  throw korvane_runtime_error(std::string("Can't write ") + formatName() + " file: " + path);
}

void PixmapIo::throwUnwritableComponents(int components) const {
  throw korvane_runtime_error(Util::formatText("Can't write %s file with %d components: %s",
                                               formatName(), components, path.c_str()));
}

void PixmapIo::close() {
  reader.reset();
  // Ownership is given up before fclose, so the handle isn't closed a second time when the error
  // is thrown. A second close finds null and does nothing.
  std::FILE *open = file.release();
  // Buffered bytes reach the disk only here: a full disk shows in the result.
  if (open != nullptr && std::fclose(open) != 0 && writing) throwWriteError();
}

}  // namespace Graphics
}  // namespace Shared
