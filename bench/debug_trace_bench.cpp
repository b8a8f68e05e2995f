#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

#include "bench_compare.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace {

// Calls per timed turn: a disabled trace costs about a nanosecond.
constexpr int tracesPerTurn = 100000;

// The yardstick's switch: what a trace site could cost at the least.
std::atomic<bool> yardstickFlag{false};

}  // namespace

// What a trace costs at a call site whose debug type is switched off (the macro's one flag
// test), against the test of an atomic flag alone.
static void BM_DisabledTraceVsAtomicFlag(benchmark::State &state) {
  SystemFlags::init(true);
  SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled = false;
  int node = 0;
  KorvaneBench::compareInterleaved(
      state, tracesPerTurn,
      [&] {
        KORVANE_TRACE(SystemFlags::debugPathFinder, " node %d\n", ++node);
        benchmark::ClobberMemory();
      },
      [&] {
        if (yardstickFlag.load(std::memory_order_relaxed)) std::printf(" node %d\n", ++node);
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_DisabledTraceVsAtomicFlag)->UseManualTime();

// The full call, which tests the flag inside.
static void BM_DisabledTraceCall(benchmark::State &state) {
  SystemFlags::init(true);
  SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled = false;
  int node = 0;
  for (auto _ : state) {
    SystemFlags::handleDebug(SystemFlags::debugPathFinder, KORVANE_LOCATION_FORMAT " node %d\n",
                             KORVANE_LOCATION_ARGS, ++node);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledTraceCall);
