// Mapping the sampled pixels of a 1920 x 1080 read-back to 1,000 entities, on a prepared image
// (no display): the goal is under 2 ms per pick. The yardstick is the plain scan that compares
// each new colour with every entity in turn and keeps the colours met in ordered sets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/color_pick.h"

using Shared::Graphics::BaseColorPickEntity;
using Shared::Graphics::Pixmap2D;

namespace {

constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
constexpr int entityCount = 1000;
// 40 x 25 blocks of 48 x 43 pixels, each with a black margin, fill the frame.
constexpr int columns = 40;
constexpr int rows = 25;
static_assert(columns * rows == entityCount);

class Entity : public BaseColorPickEntity {
 public:
  std::string getUniquePickName() const override { return getColorDescription(); }
};

struct Scene {
  Scene() : pixels(frameWidth, frameHeight, 4) {
    BaseColorPickEntity::resetUniqueColors();
    for (int i = 0; i < entityCount; ++i) {
      owned.push_back(std::make_unique<Entity>());
      entities.push_back(owned.back().get());
    }
    std::fill(pixels.getPixels(), pixels.getPixels() + pixels.getPixelByteCount(), 0);
    const int blockW = frameWidth / columns;
    const int blockH = frameHeight / rows;
    for (int y = 0; y < frameHeight; ++y) {
      for (int x = 0; x < frameWidth; ++x) {
        const int bx = x / blockW;
        const int by = y / blockH;
        if (x % blockW >= blockW - 4 || y % blockH >= blockH - 4 || by >= rows) continue;
        // Entities are listed in the reverse order of the scan, the costly case for a list walk.
        const Entity *e = entities[static_cast<std::size_t>(entityCount - 1 - (by * columns + bx))];
        uint8_t *p = pixels.getPixels() + (static_cast<std::size_t>(y) * frameWidth + x) * 4;
        std::copy(e->getUniqueColor().begin(), e->getUniqueColor().end(), p);
        p[3] = 255;
      }
    }
  }
  std::vector<std::unique_ptr<Entity>> owned;
  std::vector<Entity *> entities;
  Pixmap2D pixels;
};

Scene &scene() {
  static Scene instance;
  return instance;
}

// The yardstick: every fourth pixel of every fourth row, each new colour compared with the
// entities in list order.
std::vector<int> plainScan(const Pixmap2D &pixels, const std::vector<Entity *> &objects) {
  std::vector<int> result;
  std::set<int> pickedPositions;
  std::set<std::array<uint8_t, 3>> pickedColors;
  const uint8_t *bytes = pixels.getPixels();
  for (int y = 0; y < pixels.getH() && result.size() < objects.size(); y += 4) {
    for (int x = 0; x < pixels.getW() && result.size() < objects.size(); x += 4) {
      const uint8_t *p = bytes + (static_cast<std::size_t>(y) * pixels.getW() + x) * 4;
      const std::array<uint8_t, 3> color = {p[0], p[1], p[2]};
      if (color == std::array<uint8_t, 3>{0, 0, 0} || pickedColors.count(color) != 0) continue;
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] == nullptr || pickedPositions.count(static_cast<int>(i)) != 0) continue;
        if (objects[i]->isUniquePickingColor(p)) {
          result.push_back(static_cast<int>(i));
          pickedPositions.insert(static_cast<int>(i));
          pickedColors.insert(color);
          break;
        }
      }
    }
  }
  return result;
}

void BM_PickedListFromPixels(benchmark::State &state) {
  Scene &s = scene();
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<int> picked =
        BaseColorPickEntity::getPickedListFromPixels(s.pixels, s.entities);
    found = picked.size();
    benchmark::DoNotOptimize(picked.data());
  }
  if (found != entityCount) state.SkipWithError("not every entity was found");
  state.counters["found"] = static_cast<double>(found);
  // The yardstick timed in the same run, for the ratio.
  using Clock = std::chrono::steady_clock;
  constexpr int rounds = 5;
  const Clock::time_point plainStart = Clock::now();
  for (int i = 0; i < rounds; ++i) benchmark::DoNotOptimize(plainScan(s.pixels, s.entities));
  const double plainMs =
      std::chrono::duration<double, std::milli>(Clock::now() - plainStart).count() / rounds;
  const Clock::time_point fastStart = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    benchmark::DoNotOptimize(BaseColorPickEntity::getPickedListFromPixels(s.pixels, s.entities));
  }
  const double fastMs =
      std::chrono::duration<double, std::milli>(Clock::now() - fastStart).count() / rounds;
  state.counters["plain_ms"] = plainMs;
  state.counters["plain_over_this"] = fastMs > 0 ? plainMs / fastMs : 0;
}
BENCHMARK(BM_PickedListFromPixels)->Unit(benchmark::kMicrosecond);

void BM_PlainScanYardstick(benchmark::State &state) {
  Scene &s = scene();
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<int> picked = plainScan(s.pixels, s.entities);
    found = picked.size();
    benchmark::DoNotOptimize(picked.data());
  }
  if (found != entityCount) state.SkipWithError("not every entity was found");
  if (plainScan(s.pixels, s.entities) !=
      BaseColorPickEntity::getPickedListFromPixels(s.pixels, s.entities)) {
    state.SkipWithError("the two scans disagree");
  }
}
BENCHMARK(BM_PlainScanYardstick)->Unit(benchmark::kMicrosecond);

}  // namespace
