#include <benchmark/benchmark.h>

#include "util/random_gen.h"

using Shared::Util::RandomGen;

static void BM_RandomGenRaw(benchmark::State &state) {
  RandomGen gen;
  gen.init(12345);
  for (auto _ : state) benchmark::DoNotOptimize(gen.rand());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGenRaw);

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
