// Loading and preparing the game's largest map, eight_shoals (256 x 256, eight players), as a
// match start does: Map::load and Map::init with the tech tree tideforge and the tileset reedmere
// loaded headless, against the goal of under 150 ms. Prints the time over the goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "headless_game_settings.h"
#include "support/content_pack.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/tileset.h"

namespace {

constexpr double goalSeconds = 0.15;

// The tree and the tileset the map's objects and resources come from, loaded once.
struct MatchContent {
  KorvaneBench::ScratchDir scratch{"content-map"};
  std::unique_ptr<Vrell::Game::TechTree> tree;
  Vrell::Game::Tileset tileset;

  MatchContent() {
    KorvaneBench::useHeadlessGameSettings(scratch);
    const std::string root = KorvaneTest::contentRoot();
    tree = std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{root + "techs"});
    Vrell::Game::LoadedFileList files;
    Shared::Util::Checksum checksum;
    tree->loadTech("tideforge", {"brinefolk", "emberkin"}, &checksum, files);
    tileset.loadTileset({root + "tilesets"}, "reedmere", &checksum, files);
  }
};

void BM_EightShoalsLoadAndInit(benchmark::State &state) {
  static MatchContent content;
  const std::string path = KorvaneTest::contentRoot() + "maps/eight_shoals.kvq";
  double total = 0;
  for (auto _ : state) {
    Vrell::Game::Map map;
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    map.load(path, content.tree.get(), &content.tileset);
    map.init(&content.tileset);
    total += KorvaneBench::secondsSince(start);
    benchmark::DoNotOptimize(map.getMaxMapHeight());
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds;
  state.counters["goal_seconds"] = goalSeconds;
  state.counters["time_over_goal"] = seconds / goalSeconds;
}
BENCHMARK(BM_EightShoalsLoadAndInit)->Unit(benchmark::kMillisecond);

}  // namespace
