#include <png.h>

#include <csetjmp>
#include <memory>
#include <vector>

#include "graphics/image_readers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"
#include "slice_target.h"

namespace Shared {
namespace Graphics {

using namespace PixelConversion;
using Platform::korvane_runtime_error;

namespace {

// The texts of the 2-D and the 3-D reader: the signature error and the numbers of the four
// corrupt-file errors (read structure, information structure, header, pixels).
struct PngTexts {
  const char *notPng;
  int readStruct;
  int infoStruct;
  int header;
  int image;
};
constexpr PngTexts pngTexts2D{" is not a png", 1, 2, 3, 4};
constexpr PngTexts pngTexts3D{" is not a png(2)", 5, 6, 7, 8};

constexpr std::size_t pngSignatureSize = 8;

[[noreturn]] void throwCorrupt(const std::string &path, int number) {
  throw korvane_runtime_error(path + " is a corrupt(" + std::to_string(number) + ") png", true);
}

// Called inside libpng: it must neither throw nor leave anything to destroy, since png_error
// leaves by a long jump.
void readFromStream(png_structp png, png_bytep out, png_size_t size) {
  auto *stream = static_cast<ReaderStream *>(png_get_io_ptr(png));
  if (stream->failed() || stream->bytes().readSome(out, size) != size) {
    stream->setFailed();
    png_error(png, "Could not read from png-file");
  }
}

struct PngLayout {
  png_uint_32 width;
  png_uint_32 height;
  png_size_t rowBytes;
};

// The two steps that call into libpng. Its errors arrive by a long jump back into these frames,
// so nothing in them may need a destructor; false when libpng raised an error.
bool readPngHeader(png_structp png, png_infop info, ReaderStream *stream, PngLayout *layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, stream, readFromStream);
  png_set_sig_bytes(png, static_cast<int>(pngSignatureSize));
  png_read_info(png, info);
  const png_byte colourType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
      png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_expand(png);
  }
  // Grey becomes RGB; grey with alpha keeps its two components.
  if (colourType == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
  // Sixteen-bit samples would come out as six or eight "components".
  if (bitDepth == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readPngImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// libpng's two structures, destroyed together.
struct PngStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngStructs() = default;
  PngStructs(const PngStructs &) = delete;
  PngStructs &operator=(const PngStructs &) = delete;
  ~PngStructs() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

class PngDecoder {
 public:
  // Reads the signature and the header; a stream an earlier reader left failed gives no
  // decoder (valid() false), any other fault raises its text.
  PngDecoder(ReaderStream &stream, const std::string &path, const PngTexts &texts)
      : path(path), texts(texts) {
    if (stream.failed()) return;
    png_byte signature[pngSignatureSize] = {};
    if (stream.bytes().readSome(signature, pngSignatureSize) != pngSignatureSize) {
      stream.setFailed();
    }
    if (png_sig_cmp(signature, 0, pngSignatureSize) != 0) {
      throw korvane_runtime_error(path + texts.notPng, true);
    }
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (structs.png == nullptr) throwCorrupt(path, texts.readStruct);
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) throwCorrupt(path, texts.infoStruct);
    PngLayout layout;
    if (!readPngHeader(structs.png, structs.info, &stream, &layout)) {
      throwCorrupt(path, texts.header);
    }
    width = static_cast<int>(layout.width);
    height = static_cast<int>(layout.height);
    rowBytes = layout.rowBytes;
    fileComponents = static_cast<int>(rowBytes / layout.width);
  }

  bool valid() const { return structs.png != nullptr; }

  // The whole image into dest (height rows of width × components bytes), the file's first row
  // into the last row, so that the picture's bottom row comes first.
  void decode(uint8_t *dest, int components) {
    const std::size_t rows = static_cast<std::size_t>(height);
    std::vector<png_bytep> rowPointers(rows);
    if (components == fileComponents) {
      for (std::size_t i = 0; i < rows; ++i) rowPointers[i] = dest + (rows - 1 - i) * rowBytes;
      if (!readPngImage(structs.png, rowPointers.data())) throwCorrupt(path, texts.image);
      return;
    }
    // Interlaced files arrive in passes over the whole image: decode in the file's layout, then
    // convert. That buffer is held to the pixmap limit too.
    Pixmap2D::checkDimensions(path, width, height, fileComponents);
    std::unique_ptr<uint8_t[]> decoded(new uint8_t[rowBytes * rows]);
    for (std::size_t i = 0; i < rows; ++i) rowPointers[i] = decoded.get() + i * rowBytes;
    if (!readPngImage(structs.png, rowPointers.data())) throwCorrupt(path, texts.image);
    const std::size_t destRow = static_cast<std::size_t>(width) * components;
    for (std::size_t i = 0; i < rows; ++i) {
      convertPixels(rowPointers[i], fileComponents, ChannelOrder::rgb, GreyRule::rounded,
                    dest + (rows - 1 - i) * destRow, components, static_cast<std::size_t>(width));
    }
  }

  int width = 0;
  int height = 0;
  int fileComponents = 0;

 private:
  const std::string &path;
  const PngTexts &texts;
  PngStructs structs;
  png_size_t rowBytes = 0;
};

}  // namespace

PNGReader::PNGReader() : FileReader<Pixmap2D>({"png"}) {}

Pixmap2D *PNGReader::read(ReaderStream &stream, const std::string &path,
                          Pixmap2D *prototype) const {
  PngDecoder decoder(stream, path, pngTexts2D);
  if (!decoder.valid()) return nullptr;
  const int components =
      prototype->getComponents() == -1 ? decoder.fileComponents : prototype->getComponents();
  Pixmap2D::checkDimensions(path, decoder.width, decoder.height, components);
  prototype->init(decoder.width, decoder.height, components);
  decoder.decode(prototype->getPixels(), components);
  return prototype;
}

PNGReader3D::PNGReader3D() : FileReader<Pixmap3D>({"png"}) {}

Pixmap3D *PNGReader3D::read(ReaderStream &stream, const std::string &path,
                            Pixmap3D *prototype) const {
  PngDecoder decoder(stream, path, pngTexts3D);
  if (!decoder.valid()) return nullptr;
  const int components =
      prototype->getComponents() == -1 ? decoder.fileComponents : prototype->getComponents();
  decoder.decode(prepareSlice(prototype, path, decoder.width, decoder.height, components),
                 components);
  return prototype;
}

}  // namespace Graphics
}  // namespace Shared
