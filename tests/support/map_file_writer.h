// Writes map files byte by byte, whatever their fields say: the tests of the game's map loader
// need valid maps as well as hostile ones (lying sizes, counts out of range, bytes outside the
// format, sections cut short), which the map model's own writer refuses to make. The header is
// laid out here at its literal offsets, apart from the engine's decoder that it tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace KorvaneTest {

struct RawMapFile {
  int32_t version = 2;
  int32_t maxFactions = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t heightFactor = 100;
  int32_t waterLevel = 0;
  std::string title;
  std::string author;
  std::string description;
  int32_t magic = 0x01020304;
  int32_t cliffLevel = 0;
  int32_t cameraHeight = 0;
  // Written as given, whatever maxFactions says; each is x, then y.
  std::vector<std::pair<int32_t, int32_t>> startLocations;
  // Row by row, width values per row; written as given.
  std::vector<float> heights;
  std::vector<uint8_t> surfaces;
  std::vector<uint8_t> objects;

  // width x height surface cells of one height (file units), surface 1 and no object, and one
  // player at (0, 0).
  static RawMapFile flat(int32_t width, int32_t height, float fileHeight) {
    RawMapFile file;
    file.width = width;
    file.height = height;
    file.startLocations = {{0, 0}};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    file.heights.assign(count, fileHeight);
    file.surfaces.assign(count, 1);
    file.objects.assign(count, 0);
    return file;
  }

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(x + y * width); }

  std::string header() const {
    std::string bytes(536, '\0');
    put(bytes, 0, version);
    put(bytes, 4, maxFactions);
    put(bytes, 8, width);
    put(bytes, 12, height);
    put(bytes, 16, heightFactor);
    put(bytes, 20, waterLevel);
    bytes.replace(24, std::min<std::size_t>(title.size(), 128), title, 0, 128);
    bytes.replace(152, std::min<std::size_t>(author.size(), 128), author, 0, 128);
    bytes.replace(280, std::min<std::size_t>(description.size(), 128), description, 0, 128);
    put(bytes, 408, magic);
    put(bytes, 412, cliffLevel);
    put(bytes, 416, cameraHeight);
    return bytes;
  }

  std::string bytes() const {
    std::string out = header();
    for (const auto &[x, y] : startLocations) {
      append(out, x);
      append(out, y);
    }
    for (float value : heights) append(out, value);
    out.append(surfaces.begin(), surfaces.end());
    out.append(objects.begin(), objects.end());
    return out;
  }

  // Writes bytes() cut to at most length bytes (all of them by default); returns the path.
  std::string write(const std::string &path, std::size_t length = std::string::npos) const {
    const std::string all = bytes();
    std::ofstream(path, std::ios::binary) << all.substr(0, length);
    return path;
  }

  // Little-endian, as the engine runs only on little-endian machines.
  template <typename T>
  static void put(std::string &bytes, std::size_t offset, T value) {
    std::memcpy(&bytes[offset], &value, sizeof(value));
  }
  template <typename T>
  static void append(std::string &bytes, T value) {
    const std::size_t offset = bytes.size();
    bytes.resize(offset + sizeof(value));
    put(bytes, offset, value);
  }
};

}  // namespace KorvaneTest
