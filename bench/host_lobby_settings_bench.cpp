// The host lobby assembles its match settings record at every update: a warm loadGameSettings
// over eight open slots, with the content checksums already taken (goal: under 50 µs a call).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "game/game_settings.h"
#include "host_lobby_bench_setting.h"

namespace {

constexpr double goalMicroseconds = 50.0;

void BM_WarmLoadGameSettings(benchmark::State &state) {
  KorvaneBench::HostLobbySetting setting("host-lobby-settings", "", nullptr);
  Vrell::Game::MenuStateCustomGame &lobby = *setting.lobby;
  lobby.selectMap("eight_isles");
  // The host and seven computers of every kind, all within the map.
  const Vrell::Game::ControlType controls[] = {Vrell::Game::ctHuman,   Vrell::Game::ctCpuEasy,
                                               Vrell::Game::ctCpu,     Vrell::Game::ctCpuUltra,
                                               Vrell::Game::ctCpuMega, Vrell::Game::ctCpu,
                                               Vrell::Game::ctCpuEasy, Vrell::Game::ctCpuUltra};
  for (int i = 0; i < Vrell::Game::MenuStateCustomGame::slotCount; ++i) {
    lobby.getControlList(i).setSelectedItemIndex(controls[i]);
  }
  Vrell::Game::GameSettings record;
  // The first call takes the checksums; the calls measured find them cached.
  lobby.loadGameSettings(&record);
  double best = 1e9;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    lobby.loadGameSettings(&record);
    const double seconds = KorvaneBench::secondsSince(start);
    benchmark::DoNotOptimize(record.getFactionCount());
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["open_slots"] = record.getFactionCount();
  state.counters["best_us"] = best * 1e6;
  state.counters["goal_us"] = goalMicroseconds;
  state.counters["within_goal"] = best * 1e6 <= goalMicroseconds ? 1 : 0;
}
BENCHMARK(BM_WarmLoadGameSettings)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
