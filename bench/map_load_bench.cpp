// Loading and preparing a map as a match start does: Map::load and Map::init of a generated
// 1024 x 1024 map (goal: within 1.5 s) and of a 2048 x 2048 map (goal: within 4.5 times the
// 1024 time), each printing the growth of the peak resident size over the load (goal at 2048:
// under 1.2 GB). The maps hold rolling ground, water, a plateau with cliffs, and a tree or a
// resource on one surface cell in 50.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "headless_game_settings.h"
#include "support/map_file_writer.h"
#include "techtree_generator/techtree_generator.h"
#include "types/tech_tree.h"
#include "world/map.h"
#include "world/object_type.h"
#include "world/tileset.h"

namespace {

constexpr double goalSeconds1024 = 1.5;
constexpr double goalFactor2048 = 4.5;
constexpr double goalPeakGrowthGiB2048 = 1.2;

// Kilobytes of a field of /proc/self/status ("VmHWM", "VmRSS").
long long statusKilobytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

// Sets the peak resident size back to the current one.
void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct LoadSetting {
  KorvaneBench::ScratchDir scratch{"map-load"};
  std::unique_ptr<Vrell::Game::TechTree> techTree;
  Vrell::Game::Tileset tileset;

  LoadSetting() {
    KorvaneBench::useHeadlessGameSettings(scratch);
    KorvaneTools::writeGeneratedTechTree(
        scratch.file("techs"), "generated",
        {.factionCount = 1, .unitTypesPerFaction = 1, .upgradeTypesPerFaction = 1});
    techTree =
        std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{scratch.file("techs")});
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList files;
    techTree->loadTech("generated", {}, &checksum, files);
    // Object classes made in code, each with one model entry that loads nothing.
    for (int i = 0; i < Vrell::Game::objectClassCount; ++i) {
      Vrell::Game::ObjectType *type = tileset.getObjectType(i);
      type->init(1, i, i % 2 == 1, 1);
      type->loadModel("none.v3d", nullptr, nullptr);
    }
  }

  std::string writeMap(int side) const {
    KorvaneTest::RawMapFile file = KorvaneTest::RawMapFile::flat(side, side, 30);
    file.heightFactor = 3;
    file.waterLevel = 20;
    file.cliffLevel = 40;
    file.maxFactions = 8;
    file.startLocations.assign(8, {side / 4, side / 4});
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const std::size_t at = file.at(x, y);
        const bool plateau = (x / 64) % 4 == 1 && (y / 64) % 4 == 1;
        file.heights[at] =
            plateau ? 150.0f : 30.0f + 12.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f);
        file.surfaces[at] = static_cast<uint8_t>(1 + (x + y) % 5);
        if ((x * 7 + y * 13) % 50 == 0) file.objects[at] = (x + y) % 3 == 0 ? 11 : 1 + x % 10;
      }
    }
    return file.write(scratch.file("generated" + std::to_string(side) + ".kvq"));
  }
};

LoadSetting &setting() {
  static LoadSetting instance;
  return instance;
}

// Seconds of the best run of each size, for the 2048 goal.
double best1024 = 0;

void BM_MapLoadAndInit(benchmark::State &state) {
  const int side = static_cast<int>(state.range(0));
  LoadSetting &s = setting();
  const std::string path = s.writeMap(side);
  double best = 1e9;
  double peakGrowthGiB = 0;
  for (auto _ : state) {
    const long long before = statusKilobytes("VmRSS");
    resetPeakResident();
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    auto map = std::make_unique<Vrell::Game::Map>();
    map->load(path, s.techTree.get(), &s.tileset);
    map->init(&s.tileset);
    const double seconds = KorvaneBench::secondsSince(start);
    peakGrowthGiB = (statusKilobytes("VmHWM") - before) / (1024.0 * 1024.0);
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    benchmark::DoNotOptimize(map->getMaxMapHeight());
  }
  state.counters["best_s"] = best;
  state.counters["peak_growth_GiB"] = peakGrowthGiB;
  if (side == 1024) {
    best1024 = best;
    state.counters["goal_s"] = goalSeconds1024;
  } else if (best1024 > 0) {
    state.counters["ratio_to_1024"] = best / best1024;
    state.counters["goal_ratio"] = goalFactor2048;
    state.counters["goal_peak_GiB"] = goalPeakGrowthGiB2048;
  }
}
BENCHMARK(BM_MapLoadAndInit)->Arg(1024)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
