#include <algorithm>

#include "graphics/image_readers.h"
#include "image_headers.h"
#include "pixel_conversion.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using namespace ImageHeaders;
using namespace PixelConversion;
using Platform::korvane_runtime_error;

BMPReader::BMPReader() : FileReader<Pixmap2D>({"bmp"}) {}

Pixmap2D *BMPReader::read(ReaderStream &stream, const std::string &path,
                          Pixmap2D *prototype) const {
  // A stream an earlier reader left failed holds nothing this reader could recognise.
  if (stream.failed()) return nullptr;
  Util::ByteReader &in = stream.bytes();
  uint8_t fileBytes[bmpFileHeaderSize] = {};
  uint8_t infoBytes[bmpInfoHeaderSize] = {};
  const bool whole = in.readSome(fileBytes, sizeof(fileBytes)) == sizeof(fileBytes) &&
                     in.readSome(infoBytes, sizeof(infoBytes)) == sizeof(infoBytes);
  if (!whole) stream.setFailed();
  if (!whole || !isBmpType(parseBmpFileHeader(fileBytes))) {
    throw korvane_runtime_error(path + " is not a bitmap", true);
  }
  const BmpInfoHeader info = parseBmpInfoHeader(infoBytes);
  if (info.bitCount != bmpBitsPerPixel) {
    throw korvane_runtime_error(path + " is not a 24 bit bitmap", true);
  }
  const int components = prototype->getComponents() == -1 ? 3 : prototype->getComponents();
  // A negative height (a top-down file) fails here, as does any size beyond the pixmap limit.
  Pixmap2D::checkDimensions(path, info.width, info.height, components);

  // The pixels are taken to follow the headers directly; the data offset and the compression
  // are not interpreted. The last row's padding may be missing.
  const std::size_t rowPixels = static_cast<std::size_t>(info.width);
  const std::size_t rowBytes = rowPixels * bmpFileComponents;
  const uint64_t padding = bmpRowPadding(info.width);
  const uint64_t promised =
      (rowBytes + padding) * static_cast<uint64_t>(info.height - 1) + rowBytes;
  if (in.remaining() < promised) {
    stream.setFailed();
    return nullptr;
  }
  prototype->init(info.width, info.height, components);
  const std::size_t destRow = rowPixels * static_cast<std::size_t>(components);
  for (int y = 0; y < info.height; ++y) {
    if (readPixels(in, bmpFileComponents, ChannelOrder::bgr, GreyRule::truncated,
                   prototype->getPixels() + y * destRow, components, rowPixels,
                   false) != rowBytes) {
      stream.setFailed();
      return nullptr;
    }
    in.skip(std::min<uint64_t>(padding, in.remaining()));
  }
  return prototype;
}

}  // namespace Graphics
}  // namespace Shared
