// One world frame of a headless economy: four factions of 50 harvesters each on the pack's
// stone_ring, every harvester sent to the nearest cell of one of its faction's resources, so
// that the frame is spent walking to resources, gathering, walking to the store and unloading.
// Measured in the steady state after 400 frames. Goal (Release): under 5 ms a frame, a fifth of
// the 25 ms budget of 40 updates a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "world/world.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run_bench.h"

namespace {

constexpr double goalMillis = 5.0;
constexpr int factionCount = 4;
constexpr int harvestersPerFaction = 50;
constexpr int warmUpFrames = 400;

struct EconomyMatch {
  KorvaneBench::ScratchDir scratch{"economy"};
  std::unique_ptr<KorvaneWorldRun::WorldRunMatch> match;

  EconomyMatch() {
    match = KorvaneBench::openWorldRunMatch(scratch, factionCount, 0, "stone_ring");
    KorvaneWorldRun::addHarvesters(match->world(), harvestersPerFaction);
    KorvaneWorldRun::giveHarvestOrders(match->world());
    for (int frame = 0; frame < warmUpFrames; ++frame) match->step();
  }
};

// Units still carrying a harvest order: the economy has not run dry.
int harvestingUnits(const Vrell::Game::World &world) {
  int count = 0;
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Vrell::Game::Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const Vrell::Game::Command *command = faction->getUnit(i)->getCurrentCommand();
      if (command != nullptr && command->getCommandType()->getClass() == Vrell::Game::ccHarvest) {
        ++count;
      }
    }
  }
  return count;
}

// Kept for the process: the match's workers and units outlive the benchmark's own objects.
EconomyMatch &economyMatch() {
  static EconomyMatch *instance = new EconomyMatch();
  return *instance;
}

void BM_EconomyOf200Harvesters(benchmark::State &state) {
  EconomyMatch &m = economyMatch();
  double total = 0.0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    m.match->step();
    total += KorvaneBench::secondsSince(start) * 1000.0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["units"] = m.match->unitCount();
  state.counters["harvesting"] = harvestingUnits(m.match->world());
  state.counters["ms_per_frame"] = total / n;
  state.counters["goal_ms"] = goalMillis;
  state.counters["time_over_goal"] = total / n / goalMillis;
}
BENCHMARK(BM_EconomyOf200Harvesters)->Unit(benchmark::kMillisecond);

}  // namespace
