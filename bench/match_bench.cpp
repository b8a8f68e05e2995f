// The whole cpu_eight match headless as the match tool runs it: eight computer players and the
// world through 4,800 frames, with the players on their worker threads and, beside it in the same
// run, on the main thread. Each gives its world frames per second against real time (40 a
// second); goal (Release): at least 10 times real time with the threads.
//
// A brief run (CI's --benchmark_min_time=0.01) plays 100 frames.
#include <benchmark/benchmark.h>

#include <chrono>

#include "settings_match.h"
#include "world_run_bench.h"

namespace {

constexpr int matchFrames = 4800;
constexpr int briefMatchFrames = 100;
constexpr double realTimeFramesPerSecond = 40.0;
constexpr double goalTimesRealTime = 10.0;

// Seconds of wall-clock time the match took from its first frame to the last, loading excluded.
double playSeconds(bool aiThreads, int frames) {
  KorvaneBench::SettingsMatch match("match/cpu_eight.kvg", aiThreads);
  const auto begin = std::chrono::steady_clock::now();
  match.runTo(frames);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_CpuEightMatch(benchmark::State &state) {
  const int frames = KorvaneBench::briefRun() ? briefMatchFrames : matchFrames;
  double threads = 0.0;
  double inlineAi = 0.0;
  for (auto _ : state) {
    threads = playSeconds(true, frames);
    inlineAi = playSeconds(false, frames);
    state.SetIterationTime(threads);
  }
  const double threadsFps = frames / threads;
  const double inlineFps = frames / inlineAi;
  state.counters["frames"] = frames;
  state.counters["threads_fps"] = threadsFps;
  state.counters["threads_x_real_time"] = threadsFps / realTimeFramesPerSecond;
  state.counters["inline_fps"] = inlineFps;
  state.counters["inline_x_real_time"] = inlineFps / realTimeFramesPerSecond;
  state.counters["goal_over_threads"] = goalTimesRealTime / (threadsFps / realTimeFramesPerSecond);
}
BENCHMARK(BM_CpuEightMatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
