/*
 * Converts the fixed-size header block of a map file to and from a MapFileHeader, works out the
 * byte size of a whole file, and rejects cell bytes outside their range. Every header field is
 * copied at its offset from MapFileLayout, so reading and writing agree as long as both use the
 * same constants. Decoding knows two layouts, while encoding writes the second alone. MapPreview
 * decodes and checks bytes while loading, and encodes and asks for the size while saving.
 */
#include "map/map_file_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"

namespace Shared {
namespace Map {

namespace {

static_assert(std::endian::native == std::endian::little,
              "map files are little-endian and read in memory order");

// Copied with memcpy because the offset need not be aligned for an int32_t, and a cast pointer
// would break the aliasing rules.
int32_t int32At(const unsigned char *bytes, std::size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}

void putInt32(unsigned char *bytes, std::size_t offset, int32_t value) {
  std::memcpy(bytes + offset, &value, sizeof(value));
}

// Stops at the first NUL or at the field's end, so a text that fills its field does not run on
// into the next one.
std::string textAt(const unsigned char *bytes, std::size_t offset, std::size_t size) {
  const char *begin = reinterpret_cast<const char *>(bytes + offset);
  return std::string(begin, strnlen(begin, size));
}

// At most size bytes; a text that fills the field keeps no NUL.
void putText(unsigned char *bytes, std::size_t offset, std::size_t size, const std::string &text) {
  // Bytes after a shorter text stay as they were, so the buffer has to be zeroed beforehand.
  std::memcpy(bytes + offset, text.data(), std::min(size, text.size()));
}

}  // namespace

MapFileHeader decodeMapFileHeader(const unsigned char (&bytes)[mapFileHeaderSize]) {
  using namespace MapFileLayout;
  MapFileHeader header;
  header.version = int32At(bytes, versionOffset);
  header.maxFactions = int32At(bytes, maxFactionsOffset);
  header.width = int32At(bytes, widthOffset);
  header.height = int32At(bytes, heightOffset);
  header.heightFactor = int32At(bytes, heightFactorOffset);
  header.waterLevel = int32At(bytes, waterLevelOffset);
  header.title = textAt(bytes, titleOffset, titleSize);
  header.author = textAt(bytes, authorOffset, authorSize);
  // The block after the author depends on the version, and the description has a different size in
  // each.
  if (header.version == mapver_1) {
    header.description = textAt(bytes, versionBlockOffset, descriptionSizeV1);
  } else if (header.version == mapver_2) {
    header.description = textAt(bytes, versionBlockOffset, descriptionSizeV2);
    header.magic = int32At(bytes, magicOffset);
    header.cliffLevel = int32At(bytes, cliffLevelOffset);
    header.cameraHeight = int32At(bytes, cameraHeightOffset);
  }
  return header;
}

void encodeMapFileHeader(const MapFileHeader &header, unsigned char (&bytes)[mapFileHeaderSize]) {
  using namespace MapFileLayout;
  // Ends short texts with a NUL and gives unused bytes a fixed value, so equal headers encode to
  // equal bytes.
  std::memset(bytes, 0, mapFileHeaderSize);
  // header.version is not consulted: a map loaded as version 1 is saved as version 2.
  putInt32(bytes, versionOffset, mapver_2);
  putInt32(bytes, maxFactionsOffset, header.maxFactions);
  putInt32(bytes, widthOffset, header.width);
  putInt32(bytes, heightOffset, header.height);
  putInt32(bytes, heightFactorOffset, header.heightFactor);
  putInt32(bytes, waterLevelOffset, header.waterLevel);
  putText(bytes, titleOffset, titleSize, header.title);
  putText(bytes, authorOffset, authorSize, header.author);
  putText(bytes, versionBlockOffset, descriptionSizeV2, header.description);
  putInt32(bytes, magicOffset, mapFileMagic);
  putInt32(bytes, cliffLevelOffset, header.cliffLevel);
  putInt32(bytes, cameraHeightOffset, header.cameraHeight);
}

// Negative counts are taken as 0, and the products are formed in 64 bits, where 65536 x 65536
// cells do not overflow as they would in int.
std::uint64_t mapFileSize(int32_t width, int32_t height, int32_t maxFactions) {
  using namespace MapFileLayout;
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 0));
  const std::uint64_t p = static_cast<std::uint64_t>(std::max(maxFactions, 0));
  return headerSize + startLocationSize * p + (heightSize + surfaceSize + objectSize) * w * h;
}

void checkSurfaceByte(uint8_t value, int x, int y, const std::string &path) {
  if (value >= minSurfaceType && value <= maxSurfaceType) return;
  throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
      "Invalid surface type %d at surface cell (%d, %d) of map file [%s]: it must be in the "
      "range %d-%d",
      value, x, y, path.c_str(), minSurfaceType, maxSurfaceType));
}

// The byte is signed, so 128 to 255 arrive as negative numbers: 200 comes in as -56, is refused,
// and is cast back to appear as 200 in the message.
void checkObjectByte(int8_t value, int x, int y, const std::string &path) {
  if (value >= 0) return;
  throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
      "Invalid object value %d at surface cell (%d, %d) of map file [%s]: it must be in the range "
      "%d-%d",
      static_cast<uint8_t>(value), x, y, path.c_str(), 0, maxObjectByte));
}

}  // namespace Map
}  // namespace Shared
