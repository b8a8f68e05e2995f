/*
 * Creates, resizes, loads and saves the map model. The cells live in one vector that is replaced
 * together with w and h, and the number of start locations follows maxFactions. Loading reads the
 * header, the start locations and then three planes of heights, surfaces and objects; saving
 * writes them in the same order. Operations that alter the map set hasChanged, which is cleared as
 * the last step of construction, loading and saving.
 */
#include "map/map_preview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "map/map_file_format.h"
#include "map/map_file_handle.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/win32/wide_path.h"
#include "util/byte_reader.h"
#include "util/format.h"

namespace Shared {
namespace Map {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;

namespace {

// "on line: %d" of the short-read texts: one number per read of the model's reader, stable so
// that a user's report can be matched to the read.
enum ReadSite {
  siteHeader = 798,
  siteStartLocationX = 823,
  siteStartLocationY = 831,
  siteHeights = 844,
  siteSurfaces = 857,
  siteObjects = 871,
};

// The model's defaults, which a new map is written with unless changed.
constexpr int defaultMapSize = 128;
constexpr float defaultCellHeight = 10.0f;
constexpr int defaultSurface = 1;
constexpr int defaultReferenceHeight = 10;

// Each element is read singly, so the count read of a short read is always 0.
void expectSite(Shared::Util::ByteReader &reader, ReadSite site) {
  reader.setFailureText(formatText("fread returned wrong size = %zu on line: %d.", std::size_t{0},
                                   static_cast<int>(site)));
}

// Appends the bytes in memory order, which is the file's order on the little-endian hosts that
// map_file_format.cpp insists on.
void putInt32(std::vector<unsigned char> &bytes, int32_t value) {
  const auto *raw = reinterpret_cast<const unsigned char *>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(value));
}

// Stores the float's own bit pattern, so a height is neither rounded nor converted on its way to
// the file.
void putFloat(std::vector<unsigned char> &bytes, float value) {
  const auto *raw = reinterpret_cast<const unsigned char *>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(value));
}

}  // namespace

MapPreview::MapPreview() {
  reset(defaultMapSize, defaultMapSize, defaultCellHeight, defaultSurface);
  resetFactions(maxPlayers);
  title.clear();
  author.clear();
  description.clear();
  referenceHeight = defaultReferenceHeight;
  // Comes last because reset and resetFactions both set the flag, and a new map counts as
  // unchanged.
  hasChanged = false;
}

// Callers run this before touching any member, so a refused argument leaves the map as it was.
void MapPreview::checkGridArguments(int w, int h, float height, int surface) {
  if (w < minMapSize || h < minMapSize) {
    throw korvane_runtime_error(
        formatText("Size of map must be at least %dx%d", minMapSize, minMapSize));
  }
  if (w > maxMapSize || h > maxMapSize) {
    throw korvane_runtime_error(
        formatText("Size of map can be at most %dx%d", maxMapSize, maxMapSize));
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(height >= minHeight && height <= maxHeight)) {
    throw korvane_runtime_error(
        formatText("Height must be in the range %d-%d", minHeight, maxHeight));
  }
  if (surface < minSurfaceType || surface > maxSurfaceType) {
    throw korvane_runtime_error(
        formatText("Surface must be in the range %d-%d", minSurfaceType, maxSurfaceType));
  }
}

// Discards all cells but leaves the start locations alone, which loadFromFile depends on.
void MapPreview::reset(int w, int h, float height, int surface) {
  checkGridArguments(w, h, height, surface);
  MapCell filled;
  filled.height = height;
  filled.surface = surface;
  cells.assign(static_cast<std::size_t>(w) * h, filled);
  this->w = w;
  this->h = h;
  hasChanged = true;
}

// Growing centres the old map and shrinking cuts it at the high end, each axis on its own. From
// width 64 to 128 the offset is 32, so old column 0 lands in column 32; from 128 to 64 the offset
// is 0 and columns 64 to 127 are dropped.
void MapPreview::resize(int w, int h, float height, int surface) {
  checkGridArguments(w, h, height, surface);
  const int oldW = this->w;
  const int oldH = this->h;
  const int offsetX = w > oldW ? (w - oldW) / 2 : 0;
  const int offsetY = h > oldH ? (h - oldH) / 2 : 0;
  MapCell filled;
  filled.height = height;
  filled.surface = surface;
  std::vector<MapCell> resized(static_cast<std::size_t>(w) * h, filled);
  for (int i = 0; i < oldW && i + offsetX < w; ++i) {
    for (int j = 0; j < oldH && j + offsetY < h; ++j) {
      // The index is written out because cell() still addresses the old cells until the move
      // below. With a new height of 128 and both offsets 32, old cell (3, 5) goes to 35 * 128 + 37
      // = 4517.
      resized[static_cast<std::size_t>(i + offsetX) * h + (j + offsetY)] = cell(i, j);
    }
  }
  cells = std::move(resized);
  this->w = w;
  this->h = h;
  for (StartLocation &location : startLocations) {
    // Shifted by the same offsets as the cells, so a location stays on the terrain it was placed
    // on.
    location.x += offsetX;
    location.y += offsetY;
  }
  hasChanged = true;
}

// Existing start locations are thrown away, not carried over. The vector ends up with exactly
// maxFactions entries, which setStartLocation and randomizeMap count on when they index it.
void MapPreview::resetFactions(int maxFactions) {
  if (maxFactions < minPlayers || maxFactions > maxPlayers) {
    throw korvane_runtime_error(
        formatText("Max Players must be in the range %d-%d", minPlayers, maxPlayers));
  }
  this->maxFactions = maxFactions;
  startLocations.assign(static_cast<std::size_t>(maxFactions), StartLocation());
  hasChanged = true;
}

void MapPreview::setTitle(const std::string &value) {
  title = value;
  hasChanged = true;
}

void MapPreview::setAuthor(const std::string &value) {
  author = value;
  hasChanged = true;
}

void MapPreview::setDescription(const std::string &value) {
  description = value;
  hasChanged = true;
}

void MapPreview::loadFromFile(const std::string &path) {
  MapFileHandle file = openMapFile(path, "rb");
  if (file == nullptr) {
    // Copied at once, since the calls that build the message may change errno.
    const int error = errno;
    throw korvane_runtime_error(formatText("[#5] Could not open file, result: %d - %d %s [%s]",
                                           error, error, std::strerror(error), path.c_str()));
  }
  Shared::Util::ByteReader reader(file.get(), path);

  unsigned char headerBytes[mapFileHeaderSize];
  expectSite(reader, siteHeader);
  reader.read(headerBytes, sizeof(headerBytes));
  const MapFileHeader header = decodeMapFileHeader(headerBytes);

  heightFactor = header.heightFactor;
  waterLevel = header.waterLevel;
  title = header.title;
  author = header.author;
  // Cleared first, because a version 1 header has neither value and the model may still hold those
  // of an earlier map.
  cliffLevel = 0;
  cameraHeight = 0;
  if (header.version == mapver_1) {
    description = header.description;
  } else if (header.version == mapver_2) {
    description = header.description;
    cliffLevel = header.cliffLevel;
    cameraHeight = header.cameraHeight;
  }

  // Has to precede the loop: it rejects a count outside the allowed range and gives startLocations
  // the length that decides how many pairs are read.
  resetFactions(header.maxFactions);
  for (StartLocation &location : startLocations) {
    expectSite(reader, siteStartLocationX);
    location.x = reader.i32();
    expectSite(reader, siteStartLocationY);
    location.y = reader.i32();
  }

  // Checks the width and height from the file before memory is allocated for them, and gives w and
  // h the values that the loops below run to.
  reset(header.width, header.height, defaultCellHeight, defaultSurface);
  expectSite(reader, siteHeights);
  // The planes are stored row by row, with x running fastest, so j is the outer loop here and in
  // saveToFile. Exchanging the loops would assign the values to the wrong cells.
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) cell(i, j).height = reader.f32();
  }
  expectSite(reader, siteSurfaces);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const uint8_t surface = reader.u8();
      checkSurfaceByte(surface, i, j, path);
      cell(i, j).surface = surface;
    }
  }
  expectSite(reader, siteObjects);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const int8_t object = reader.i8();
      checkObjectByte(object, i, j, path);
      // One byte holds either kind: a value above the offset is a resource, anything up to it an
      // object. The offset plus 3 is read as resource 3, and the field not assigned keeps what
      // reset gave it.
      if (object > resourceObjectByteOffset) {
        cell(i, j).resource = object - resourceObjectByteOffset;
      } else {
        cell(i, j).object = object;
      }
    }
  }

  // The loaded state is recorded only after the last byte has been read and checked, so an
  // exception on the way leaves fileLoaded and loadedFilePath as they were.
  file.reset();
  fileLoaded = true;
  loadedFilePath = path;
  hasChanged = false;
}

void MapPreview::saveToFile(const std::string &path) {
  MapFileHeader header;
  header.maxFactions = maxFactions;
  header.width = w;
  header.height = h;
  header.heightFactor = heightFactor;
  header.waterLevel = waterLevel;
  header.title = title;
  header.author = author;
  header.description = description;
  header.cliffLevel = cliffLevel;
  header.cameraHeight = cameraHeight;

  unsigned char headerBytes[mapFileHeaderSize];
  encodeMapFileHeader(header, headerBytes);
  std::vector<unsigned char> bytes;
  // Only sets aside capacity, so that the appends below need not regrow the buffer; the contents
  // start with the assign.
  bytes.reserve(mapFileSize(w, h, maxFactions));
  bytes.assign(headerBytes, headerBytes + mapFileHeaderSize);
  for (const StartLocation &location : startLocations) {
    putInt32(bytes, location.x);
    putInt32(bytes, location.y);
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) putFloat(bytes, cell(i, j).height);
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) bytes.push_back(static_cast<unsigned char>(cell(i, j).surface));
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const MapCell &c = cell(i, j);
      // The reverse of the split in loadFromFile: resource 3 becomes the offset plus 3. A non-zero
      // resource takes precedence over the object, as the byte has room for one of them.
      const int32_t object = c.resource != 0 ? c.resource + resourceObjectByteOffset : c.object;
      bytes.push_back(static_cast<unsigned char>(object));
    }
  }

  // A full disk or a failed write must not pass for a saved map: the previous file would be
  // replaced by a torn one.
  const std::string systemPath = Shared::Platform::utf8PathToWide(path);
  // Placed beside the target, so that the rename stays within one directory.
  const std::string temporary = systemPath + ".saving";
  MapFileHandle file(std::fopen(temporary.c_str(), "wb"));
  if (file == nullptr) throw korvane_runtime_error("Error opening map file: " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Buffered data may reach the disk only on closing, so a full disk can show up here rather than
  // in fwrite. release() gives up ownership first, or the handle would close the file a second
  // time. Closing also comes before the removal below, since Windows does not delete a file opened
  // this way.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::remove(temporary.c_str());
    throw korvane_runtime_error("Error writing map file: " + path);
  }
  if (std::rename(temporary.c_str(), systemPath.c_str()) != 0) {
    // Saved before std::remove, which may overwrite errno.
    const int error = errno;
    std::remove(temporary.c_str());
    throw korvane_runtime_error("Error replacing map file: " + path + ": " + std::strerror(error));
  }
  hasChanged = false;
}

}  // namespace Map
}  // namespace Shared
