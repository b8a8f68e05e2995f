#include <benchmark/benchmark.h>

#include "util/system_flags.h"

using Shared::Util::SystemFlags;

// What a trace costs at a call site whose debug type is switched off: the guard test of the
// call site, and the full call that tests the flag again inside.
static void BM_DisabledTraceGuarded(benchmark::State &state) {
  SystemFlags::init(true);
  SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled = false;
  int line = 0;
  for (auto _ : state) {
    if (SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled) {
      SystemFlags::handleDebug(SystemFlags::debugPathFinder, "In [%s::%s Line: %d]\n", __FILE__,
                               __FUNCTION__, ++line);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledTraceGuarded);

static void BM_DisabledTraceUnguarded(benchmark::State &state) {
  SystemFlags::init(true);
  SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled = false;
  int line = 0;
  for (auto _ : state) {
    SystemFlags::handleDebug(SystemFlags::debugPathFinder, "In [%s::%s Line: %d]\n", __FILE__,
                             __FUNCTION__, ++line);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledTraceUnguarded);
