// Topping up the starting units of a large match, as the world-run tool does: eight factions on
// the pack's eight_shoals each filled to 400 units (3,200 in all) of its first walking type,
// placed spaced around its start. Goal: under 0.3 s in Release. Each iteration loads a fresh match
// (not timed), since the placements fill the map; prints the time over the goal, and the
// processor time of the placing thread beside it, which a busy machine stretches less.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "type_instances/faction.h"
#include "world/world.h"
#include "world_run_bench.h"

namespace {

constexpr int factionCount = 8;
constexpr int unitsPerFaction = 400;
constexpr double goalSeconds = 0.3;

void BM_StartingUnitTopUp(benchmark::State &state) {
  int units = 0;
  double total = 0;
  double totalCpu = 0;
  for (auto _ : state) {
    KorvaneBench::BenchWorldRun match(
        "starting-units", KorvaneBench::packRunOptions(factionCount, 0, "", "",
                                                       Vrell::Game::FactionHandOff::threads));
    Vrell::Game::World &world = match.world();
    const double startCpu = KorvaneBench::threadCpuSeconds();
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    KorvaneWorldRun::topUpUnits(world, unitsPerFaction);
    const double seconds = KorvaneBench::secondsSince(start);
    totalCpu += KorvaneBench::threadCpuSeconds() - startCpu;
    state.SetIterationTime(seconds);
    total += seconds;
    units = match.run().unitCount();
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["units"] = units;
  state.counters["seconds"] = seconds;
  state.counters["cpu_seconds"] = totalCpu / static_cast<double>(state.iterations());
  state.counters["goal_seconds"] = goalSeconds;
  state.counters["time_over_goal"] = seconds / goalSeconds;
}
BENCHMARK(BM_StartingUnitTopUp)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
