// Map files as bytes for the map tests: a model written out, read as a string, patched at the
// offsets the file layout fixes, and written back. Offsets are spelled out here, not taken from
// the engine, so that the tests check the layout rather than restate it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "map/map_preview.h"
#include "support/test_support.h"

namespace MapFileBytes {

constexpr std::size_t versionAt = 0;
constexpr std::size_t playersAt = 4;
constexpr std::size_t widthAt = 8;
constexpr std::size_t heightAt = 12;
constexpr std::size_t heightFactorAt = 16;
constexpr std::size_t waterLevelAt = 20;
constexpr std::size_t titleAt = 24;
constexpr std::size_t authorAt = 152;
constexpr std::size_t descriptionAt = 280;
constexpr std::size_t magicAt = 408;
constexpr std::size_t cliffLevelAt = 412;
constexpr std::size_t cameraHeightAt = 416;
constexpr std::size_t reservedAt = 420;
constexpr std::size_t headerBytes = 536;

inline int32_t int32At(const std::string &bytes, std::size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

inline float floatAt(const std::string &bytes, std::size_t offset) {
  float value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

inline void putInt32(std::string &bytes, std::size_t offset, int32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The bytes of the model as saved under name in the scratch folder.
inline std::string savedBytes(Shared::Map::MapPreview &model, const std::string &name) {
  const std::string path = KorvaneTest::scratchDir() + name;
  model.saveToFile(path);
  return KorvaneTest::readFile(path);
}

// A 16 × 16 model (the smallest the model takes) with its players, saved and read as bytes.
inline std::string smallMapBytes(int players = 8) {
  Shared::Map::MapPreview model;
  model.reset(16, 16, 10.0f, 1);
  model.resetFactions(players);
  return savedBytes(model, "small_source.kvq");
}

// Where the sections of a w × h map of p players begin.
inline std::size_t heightsAt(int players) {
  return headerBytes + 8 * static_cast<std::size_t>(players);
}
inline std::size_t surfacesAt(int players, int w, int h) {
  return heightsAt(players) + 4 * static_cast<std::size_t>(w) * h;
}
inline std::size_t objectsAt(int players, int w, int h) {
  return surfacesAt(players, w, h) + static_cast<std::size_t>(w) * h;
}

}  // namespace MapFileBytes
