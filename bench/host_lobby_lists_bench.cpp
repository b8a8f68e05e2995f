// The host lobby's map list over a data root of 300 maps of every player count: setupMapList
// reads each map's header to sort it under its filter (goal: within 30 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "host_lobby_bench_setting.h"

namespace {

constexpr int mapCount = 300;
constexpr double goalMilliseconds = 30.0;

void BM_SetupMapList(benchmark::State &state) {
  KorvaneBench::HostLobbySetting setting(
      "host-lobby-lists", "", [](const KorvaneTest::LobbyContent &content) {
        for (int i = 0; i < mapCount; ++i) {
          KorvaneTest::writeModelMap(
              content.dataRoot + "maps/generated_" + std::to_string(i) + ".kvq",
              1 + i % Vrell::Game::MenuStateCustomGame::slotCount, 64);
        }
      });
  double best = 1e9;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    benchmark::DoNotOptimize(setting.lobby->setupMapList(""));
    const double seconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["maps"] = static_cast<double>(setting.lobby->getMapFiles().size());
  state.counters["best_ms"] = best * 1000.0;
  state.counters["goal_ms"] = goalMilliseconds;
  state.counters["within_goal"] = best * 1000.0 <= goalMilliseconds ? 1 : 0;
}
BENCHMARK(BM_SetupMapList)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
