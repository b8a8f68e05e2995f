// Measures the engine's work and a yardstick's in the same program and run, in turns, so that
// both see the same machine state; reports the best time per call of each and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>
#include <vector>

namespace KorvaneBench {

// Each benchmark iteration times `calls` calls of ours and `calls` calls of the yardstick, the
// order alternating between iterations. What a call returns is kept until its turn is timed and
// destroyed after, so a loaded document's teardown is not counted. Counters: "ours_s" and
// "yardstick_s", the best seconds per call of each over all iterations, and "ratio", ours over
// the yardstick. Register with ->UseManualTime(): the benchmark's own time is ours.
template <typename Ours, typename Yardstick>
void compareInterleaved(benchmark::State &state, int calls, Ours &&ours, Yardstick &&yardstick) {
  using Clock = std::chrono::steady_clock;
  // Seconds for `calls` calls of one side.
  const auto timeTurn = [calls](auto &work) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
      const auto start = Clock::now();
      for (int i = 0; i < calls; ++i) work();
      return std::chrono::duration<double>(Clock::now() - start).count();
    } else {
      std::vector<Result> kept;
      kept.reserve(static_cast<std::size_t>(calls));
      const auto start = Clock::now();
      for (int i = 0; i < calls; ++i) kept.push_back(work());
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      benchmark::DoNotOptimize(kept.data());
      return seconds;
    }
  };
  double bestOurs = std::numeric_limits<double>::infinity();
  double bestYardstick = std::numeric_limits<double>::infinity();
  bool oursFirst = true;
  for (auto _ : state) {
    double oursSeconds = 0;
    double yardstickSeconds = 0;
    if (oursFirst) {
      oursSeconds = timeTurn(ours);
      yardstickSeconds = timeTurn(yardstick);
    } else {
      yardstickSeconds = timeTurn(yardstick);
      oursSeconds = timeTurn(ours);
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(oursSeconds);
    bestOurs = std::min(bestOurs, oursSeconds / calls);
    bestYardstick = std::min(bestYardstick, yardstickSeconds / calls);
  }
  state.counters["ours_s"] = bestOurs;
  state.counters["yardstick_s"] = bestYardstick;
  state.counters["ratio"] = bestYardstick > 0 ? bestOurs / bestYardstick : 0;
}

}  // namespace KorvaneBench
