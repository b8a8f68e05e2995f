/*
 * Times single random draws: gen.rand() is compared in interleaved turns with the same recurrence
 * on a local variable, while the int and float forms of randRange run alone in the library's
 * ordinary loop. Each generator starts from the same seed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_compare.h"
#include "util/random_gen.h"

using Shared::Util::RandomGen;

namespace {

// Draws per timed turn: a draw costs a few nanoseconds.
constexpr int drawsPerTurn = 100000;

}  // namespace

// A draw against the same recurrence written inline at the call site.
static void BM_RandomGenRandVsInlineRecurrence(benchmark::State &state) {
  RandomGen gen;
  gen.init(12345);
  int32_t last = 12345;
  KorvaneBench::compareInterleaved(
      state, drawsPerTurn, [&] { benchmark::DoNotOptimize(gen.rand()); },
      [&] {
        // From 12345 the sum is 17014159 and the remainder 591584. The largest state, 714024,
        // gives 975507673, which still fits int32_t, so the remainder is never negative.
        last = static_cast<int32_t>(static_cast<uint32_t>(last) * 1366u + 150889u) % 714025;
        benchmark::DoNotOptimize(last);
      });
}
BENCHMARK(BM_RandomGenRandVsInlineRecurrence)->UseManualTime();

static void BM_RandomGenIntRange(benchmark::State &state) {
  RandomGen gen;
  gen.init(12345);
  for (auto _ : state) benchmark::DoNotOptimize(gen.randRange(0, 99));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGenIntRange);

static void BM_RandomGenFloatRange(benchmark::State &state) {
  RandomGen gen;
  gen.init(12345);
  for (auto _ : state) benchmark::DoNotOptimize(gen.randRange(-1.0f, 1.0f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGenFloatRange);
