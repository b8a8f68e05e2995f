// The binary map file, as every reader and the one writer lay it out: a fixed header of 536
// bytes, then the start location of each player and, per surface cell and row by row (y outer,
// x inner), one height, one surface byte and one object byte. Little-endian throughout; integers
// are 32-bit two's complement and heights single-precision floats. Text fields are fixed byte
// arrays: the text runs to the first NUL, or fills the field when there is none.
//
// The game's map loader, the map model and the map summaries read the header through this one
// decoder, so that the three agree on every offset; each applies its own tests to the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Shared {
namespace Map {

// File versions. Version 2 splits the description field to make room for the magic value, the
// cliff level and the camera height. mapver_MAX is one past the last version.
enum MapVersionType : int32_t {
  mapver_1 = 1,
  mapver_2 = 2,
  mapver_MAX = 3,
};

// The largest player count a file may declare: the match settings have eight slots.
constexpr int32_t MAX_MAP_FACTIONCOUNT = 8;

// Written into every version-2 header; no reader tests it.
constexpr int32_t mapFileMagic = 0x01020304;

// The valid surface types of the surface byte.
constexpr int minSurfaceType = 1;
constexpr int maxSurfaceType = 5;
// Object bytes 1..10 are tileset object classes; bytes above hold a resource number plus 10, up
// to the largest positive signed byte (bytes 128..255 lie outside the format).
constexpr int maxObjectClass = 10;
constexpr int resourceObjectByteOffset = 10;
constexpr int maxObjectByte = 127;

// Byte offsets and sizes of the header fields.
namespace MapFileLayout {
constexpr std::size_t versionOffset = 0;
constexpr std::size_t maxFactionsOffset = 4;
constexpr std::size_t widthOffset = 8;
constexpr std::size_t heightOffset = 12;
constexpr std::size_t heightFactorOffset = 16;
constexpr std::size_t waterLevelOffset = 20;
constexpr std::size_t titleOffset = 24;
constexpr std::size_t titleSize = 128;
constexpr std::size_t authorOffset = 152;
constexpr std::size_t authorSize = 128;
// The version block: version 1 holds one 256-byte description there; version 2 a 128-byte
// description, the magic value, the cliff level, the camera height and reserved zero bytes.
constexpr std::size_t versionBlockOffset = 280;
constexpr std::size_t versionBlockSize = 256;
constexpr std::size_t descriptionSizeV1 = 256;
constexpr std::size_t descriptionSizeV2 = 128;
constexpr std::size_t magicOffset = 408;
constexpr std::size_t cliffLevelOffset = 412;
constexpr std::size_t cameraHeightOffset = 416;
constexpr std::size_t reservedOffset = 420;
constexpr std::size_t reservedSize = 116;
constexpr std::size_t headerSize = 536;

static_assert(titleOffset == waterLevelOffset + 4);
static_assert(authorOffset == titleOffset + titleSize);
static_assert(versionBlockOffset == authorOffset + authorSize);
static_assert(descriptionSizeV1 == versionBlockSize);
static_assert(magicOffset == versionBlockOffset + descriptionSizeV2);
static_assert(reservedOffset == cameraHeightOffset + 4);
static_assert(reservedOffset + reservedSize == versionBlockOffset + versionBlockSize);
static_assert(headerSize == versionBlockOffset + versionBlockSize);

// Bytes per element of the body sections.
constexpr std::size_t startLocationSize = 8;
constexpr std::size_t heightSize = 4;
constexpr std::size_t surfaceSize = 1;
constexpr std::size_t objectSize = 1;
}  // namespace MapFileLayout

constexpr std::size_t mapFileHeaderSize = MapFileLayout::headerSize;

// The header's fields as stored, unscaled and unchecked.
struct MapFileHeader {
  int32_t version = mapver_2;
  int32_t maxFactions = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t heightFactor = 0;
  int32_t waterLevel = 0;
  std::string title;
  std::string author;
  // Version 1: the 256-byte field; version 2: the 128-byte field; any other version: empty.
  std::string description;
  // Version 2 only; 0 for every other version.
  int32_t magic = 0;
  int32_t cliffLevel = 0;
  int32_t cameraHeight = 0;
};

MapFileHeader decodeMapFileHeader(const unsigned char (&bytes)[mapFileHeaderSize]);
// Always the version-2 layout (header.version is not consulted): texts cut to their field
// widths, the magic value, zero reserved bytes.
void encodeMapFileHeader(const MapFileHeader &header, unsigned char (&bytes)[mapFileHeaderSize]);

// The length of a complete file of that size and player count; readers ignore bytes beyond it.
// Negative counts count as 0.
std::uint64_t mapFileSize(int32_t width, int32_t height, int32_t maxFactions);

// The readers' tests of the cell bytes, which the format leaves open: a surface byte outside
// 1..5 or an object byte outside 0..127 (as a signed byte) raises korvane_runtime_error naming
// the value, the surface cell and the file.
void checkSurfaceByte(uint8_t value, int x, int y, const std::string &path);
void checkObjectByte(int8_t value, int x, int y, const std::string &path);

}  // namespace Map
}  // namespace Shared
