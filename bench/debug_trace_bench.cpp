#include <benchmark/benchmark.h>

#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

// What a trace costs at a call site whose debug type is switched off: the macro's one flag
// test, and the full call that tests the flag inside.
static void BM_DisabledTraceMacro(benchmark::State &state) {
  SystemFlags::init(true);
  SystemFlags::getDebugTypeSettings(SystemFlags::debugPathFinder).enabled = false;
  int node = 0;
  for (auto _ : state) {
    KORVANE_TRACE(SystemFlags::debugPathFinder, " node %d\n", ++node);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledTraceMacro);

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
