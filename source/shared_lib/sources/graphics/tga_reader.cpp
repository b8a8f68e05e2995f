#include "graphics/image_readers.h"
#include "image_headers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"
#include "slice_target.h"

namespace Shared {
namespace Graphics {

using namespace ImageHeaders;
using namespace PixelConversion;
using Platform::korvane_runtime_error;

namespace {

// The checked header; the stream then stands at the pixels, which follow it directly (the
// colour-map fields are not interpreted).
TgaHeader readHeader(ReaderStream &stream, const std::string &path) {
  uint8_t bytes[tgaHeaderSize];
  if (stream.bytes().readSome(bytes, sizeof(bytes)) != sizeof(bytes)) stream.setFailed();
  if (stream.failed()) throw korvane_runtime_error(path + " could not be read", true);
  const TgaHeader header = parseTgaHeader(bytes);
  checkTgaHeader(header, path);
  return header;
}

int componentsFor(int requested, int fileComponents) {
  return requested == -1 ? fileComponents : requested;
}

}  // namespace

TGAReader::TGAReader() : FileReader<Pixmap2D>({"tga"}) {}

Pixmap2D *TGAReader::read(ReaderStream &stream, const std::string &path,
                          Pixmap2D *prototype) const {
  const TgaHeader header = readHeader(stream, path);
  const int fileComponents = header.bitsPerPixel / 8;
  const int components = componentsFor(prototype->getComponents(), fileComponents);
  Pixmap2D::checkDimensions(path, header.width, header.height, components);
  // The origin bits are ignored: rows land in file order, bottom row first for the usual files.
  const std::size_t count = std::size_t{header.width} * header.height;
  const std::size_t fileBytes = count * static_cast<std::size_t>(fileComponents);
  Util::ByteReader &in = stream.bytes();
  // A file shorter than its header promises is refused before anything is allocated.
  if (in.remaining() < fileBytes) {
    stream.setFailed();
    return nullptr;
  }
  prototype->init(header.width, header.height, components);
  if (readPixels(in, fileComponents, ChannelOrder::bgr, GreyRule::truncated, prototype->getPixels(),
                 components, count, false) != fileBytes) {
    stream.setFailed();
    return nullptr;
  }
  return prototype;
}

TGAReader3D::TGAReader3D() : FileReader<Pixmap3D>({"tga"}) {}

Pixmap3D *TGAReader3D::read(ReaderStream &stream, const std::string &path,
                            Pixmap3D *prototype) const {
  const TgaHeader header = readHeader(stream, path);
  const int fileComponents = header.bitsPerPixel / 8;
  const int components = componentsFor(prototype->getComponents(), fileComponents);
  uint8_t *slice = prepareSlice(prototype, path, header.width, header.height, components);
  // A short file leaves the rest of the slice as if its bytes had been zero.
  const std::size_t count = std::size_t{header.width} * header.height;
  if (readPixels(stream.bytes(), fileComponents, ChannelOrder::bgr, GreyRule::truncated, slice,
                 components, count, true) < count * static_cast<std::size_t>(fileComponents)) {
    stream.setFailed();
  }
  return prototype;
}

}  // namespace Graphics
}  // namespace Shared
