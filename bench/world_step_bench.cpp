// One world frame of a full headless match: eight factions of 200 units each on the pack's
// eight_shoals (256 x 256 surface cells), every unit sent to its mirrored cell and sent again every
// 100 frames, so that routes are searched anew all the time. Measured in the steady state after
// 400 frames, with the faction hand-off (the workers' route searches) and the main pass apart.
// Goal (Release): under 2.5 ms a frame, a tenth of the 25 ms budget of 40 updates a second, so
// that a headless match runs ten times faster than real time. The path finder's share is the
// hand-off's: the workers do nothing but search routes ahead of the main pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "world/world.h"
#include "world_run/world_run_match.h"
#include "world_run_bench.h"

namespace {

constexpr double goalMillis = 2.5;
constexpr int factionCount = 8;
constexpr int unitsPerFaction = 200;
constexpr int warmUpFrames = 400;
// Every this many frames each unit is sent to its mirrored cell again: a new route.
constexpr int reorderPeriodFrames = 100;

struct StepMatch {
  KorvaneBench::ScratchDir scratch{"world-step"};
  std::unique_ptr<KorvaneWorldRun::WorldRunMatch> match;
  int frame = 0;

  StepMatch() {
    match = KorvaneBench::openWorldRunMatch(scratch, factionCount, unitsPerFaction, "");
    while (frame < warmUpFrames) step();
  }
  void step() {
    match->step();
    ++frame;
    if (frame % reorderPeriodFrames == 1) match->giveMirroredMoves();
  }
};

// Kept for the process: the match's workers and units outlive the benchmark's own objects.
StepMatch &stepMatch() {
  static StepMatch *instance = new StepMatch();
  return *instance;
}

void BM_WorldStepOf1600Units(benchmark::State &state) {
  StepMatch &m = stepMatch();
  double handOff = 0.0;
  double mainPass = 0.0;
  double total = 0.0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    m.step();
    total += KorvaneBench::secondsSince(start) * 1000.0;
    const Vrell::Game::World::FrameTimes &times = m.match->world().getLastFrameTimes();
    handOff += times.handOffMillis;
    mainPass += times.mainPassMillis;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["units"] = m.match->unitCount();
  state.counters["ms_per_frame"] = total / n;
  state.counters["hand_off_ms"] = handOff / n;
  state.counters["main_pass_ms"] = mainPass / n;
  state.counters["path_finder_share"] = total > 0.0 ? handOff / total : 0.0;
  state.counters["goal_ms"] = goalMillis;
  state.counters["time_over_goal"] = total / n / goalMillis;
}
BENCHMARK(BM_WorldStepOf1600Units)->Unit(benchmark::kMillisecond);

}  // namespace
