// The image-file streams: TGA and BMP files are written and read field by field; PNG and JPEG
// files are written through libpng and libjpeg and cannot be read here (the image readers do
// that). The pixel arrays are in pixmap layout, row 0 first; files take row 0 as their bottom
// row. Each object owns its file, which its destructor closes; objects share nothing, so saves on
// several threads at once are safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "util/byte_reader.h"

namespace Shared {
namespace Graphics {

class PixmapIo {
 public:
  PixmapIo() = default;
  PixmapIo(const PixmapIo &) = delete;
  PixmapIo &operator=(const PixmapIo &) = delete;
  virtual ~PixmapIo();

  virtual void openRead(const std::string &path) = 0;
  // The file's pixels converted to the requested component count.
  virtual void read(uint8_t *pixels, int components) = 0;
  virtual void read(uint8_t *pixels) = 0;
  virtual void openWrite(const std::string &path, int w, int h, int components) = 0;
  virtual void write(uint8_t *pixels) = 0;

  // Closes the file. For a file being written, raises "Can't write <format> file: " with the
  // path when its last bytes could not be written.
  void close();

  int getW() const { return w; }
  int getH() const { return h; }
  int getComponents() const { return components; }

 protected:
  struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };

  // Opens the file through the platform's path form, binary, and keeps its path; false when it
  // cannot be opened. A file opened for reading gets a bounded reader over its bytes.
  bool openFile(const std::string &path, bool forWriting);
  // Keeps the size, accepts 1 to 4 components and opens the file, else raises "Can't write
  // <format> file with <n> components: " or "Can't open <format> file for writing: " with the
  // path.
  void openForWriting(const std::string &path, int w, int h, int components);
  // Row pointers in file order for pixels of rowBytes a row: the file's first row is the
  // pixmap's last.
  std::vector<uint8_t *> bottomUpRows(uint8_t *pixels, std::size_t rowBytes) const;
  // Reads all n bytes, else raises "fread returned wrong size = <bytes read> on line: <line>.".
  void readBytes(void *out, std::size_t n, int line);
  [[noreturn]] static void throwShortRead(std::size_t itemsRead, int line);
  // Writes all bytes or raises the format's write error.
  void writeBytes(const void *bytes, std::size_t size);
  [[noreturn]] void throwWriteError() const;
  // "Can't write <format> file with <n> components: <path>".
  [[noreturn]] void throwUnwritableComponents(int components) const;
  virtual const char *formatName() const = 0;

  int w = -1;
  int h = -1;
  int components = -1;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::string path;
  bool writing = false;
  std::unique_ptr<Util::ByteReader> reader;
};

class PixmapIoTga : public PixmapIo {
 public:
  // Header and read errors come out as "Error in [file] on line: n msg: <error>\n".
  void openRead(const std::string &path) override;
  void read(uint8_t *pixels, int components) override;
  void read(uint8_t *pixels) override;
  // 1, 3 or 4 components.
  void openWrite(const std::string &path, int w, int h, int components) override;
  void write(uint8_t *pixels) override;

 private:
  const char *formatName() const override { return "TGA"; }
  void openReadUnwrapped(const std::string &path);
  void readUnwrapped(uint8_t *pixels, int components);
};

class PixmapIoBmp : public PixmapIo {
 public:
  void openRead(const std::string &path) override;
  void read(uint8_t *pixels, int components) override;
  // Requests 3 components.
  void read(uint8_t *pixels) override;
  // 1 to 4 components; files are always 24-bit, so alpha is dropped and grey repeated.
  void openWrite(const std::string &path, int w, int h, int components) override;
  void write(uint8_t *pixels) override;

 private:
  const char *formatName() const override { return "BMP"; }
};

class PixmapIoPng : public PixmapIo {
 public:
  void openRead(const std::string &path) override;
  void read(uint8_t *pixels, int components) override;
  void read(uint8_t *pixels) override;
  // 1 to 4 components: grey, grey with alpha, RGB or RGBA (colour type 6) at 8 bits.
  void openWrite(const std::string &path, int w, int h, int components) override;
  void write(uint8_t *pixels) override;

 private:
  const char *formatName() const override { return "PNG"; }
};

class PixmapIoJpg : public PixmapIo {
 public:
  void openRead(const std::string &path) override;
  void read(uint8_t *pixels, int components) override;
  void read(uint8_t *pixels) override;
  // 1 to 4 components at libjpeg's default quality; alpha is dropped, one or two components
  // give a grey file.
  void openWrite(const std::string &path, int w, int h, int components) override;
  void write(uint8_t *pixels) override;

 private:
  const char *formatName() const override { return "JPG"; }
};

}  // namespace Graphics
}  // namespace Shared
