// Loading the game's own tech tree "tideforge" (both factions) as a match does: with graphics,
// where every texture, model, sound and the music are read (through the content tests' seam,
// which makes real textures and models that are never uploaded), against the goal of under
// 1.5 s; and headless, as a dedicated server loads it, against the goal of under 100 ms. Each
// prints its time over its goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "global/config.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "util/properties.h"

namespace {

namespace fs = std::filesystem;

constexpr double goalSecondsWithGraphics = 1.5;
constexpr double goalSecondsHeadless = 0.1;

// The settings the loaders read, in a folder of the benchmark's own.
class Settings {
 public:
  Settings() : scratch("content-load") {
    std::ofstream(scratch.file("vrell.ini")) << "UserData_Root=" << scratch.file("user") << "/\n"
                                             << KorvaneBench::headlessRendererSettings;
    Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
    Vrell::Game::Config::getInstance();
  }

 private:
  KorvaneBench::ScratchDir scratch;
};

void loadTideforge() {
  Vrell::Game::TechTree tree(std::vector<std::string>{KorvaneTest::contentRoot() + "techs"});
  Vrell::Game::LoadedFileList files;
  Shared::Util::Checksum checksum;
  tree.loadTech("tideforge", {"brinefolk", "emberkin"}, &checksum, files);
  benchmark::DoNotOptimize(files.size());
}

void timeLoads(benchmark::State &state, double goalSeconds, bool withGraphics) {
  double total = 0;
  for (auto _ : state) {
    // A fresh seam each time, so that no model texture comes from the last load's cache.
    std::unique_ptr<KorvaneTest::ContentPackGraphics> graphics;
    if (withGraphics) graphics = std::make_unique<KorvaneTest::ContentPackGraphics>();
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    loadTideforge();
    total += KorvaneBench::secondsSince(start);
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds;
  state.counters["goal_seconds"] = goalSeconds;
  state.counters["time_over_goal"] = seconds / goalSeconds;
}

void BM_TideforgeLoadWithGraphics(benchmark::State &state) {
  static Settings settings;
  timeLoads(state, goalSecondsWithGraphics, true);
}
BENCHMARK(BM_TideforgeLoadWithGraphics)->Unit(benchmark::kMillisecond);

void BM_TideforgeLoadHeadless(benchmark::State &state) {
  static Settings settings;
  Shared::Platform::RuntimeFlags::headless = true;
  timeLoads(state, goalSecondsHeadless, false);
  Shared::Platform::RuntimeFlags::headless = false;
}
BENCHMARK(BM_TideforgeLoadHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
