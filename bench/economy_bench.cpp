// One world frame of a headless economy: four factions of 50 harvesters each on the pack's
// stone_ring, every harvester sent to the nearest cell of one of its faction's resources, so
// that the frame is spent walking to resources, gathering, walking to the store and unloading.
// Measured over 200 frames of the steady state after 400 frames, and only while units gather: every
// timed frame counts the units whose skill is harvesting, and the benchmark fails when the timed
// frames had none (the economy then measures walking, or nothing). Goal (Release): under 5 ms a
// frame, a fifth of the 25 ms budget of 40 updates a second.
#include <benchmark/benchmark.h>

#include <string>

#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/skill_type.h"
#include "world/world.h"
#include "world_run/economy_orders.h"
#include "world_run_bench.h"

namespace {

constexpr double goalMillis = 5.0;
constexpr int factionCount = 4;
constexpr int harvestersPerFaction = 50;
constexpr int warmUpFrames = 400;
constexpr int timedFrames = 200;

struct EconomyMatch : KorvaneBench::BenchWorldRun {
  EconomyMatch()
      : BenchWorldRun("economy",
                      KorvaneBench::packRunOptions(factionCount, 0, "stone_ring", "",
                                                   Vrell::Game::FactionHandOff::threads)) {
    KorvaneWorldRun::addHarvesters(world(), harvestersPerFaction);
    KorvaneWorldRun::giveHarvestOrders(world());
    stepTo(warmUpFrames);
  }
};

// Units whose current skill gathers: the economy is at work, not only walking.
int gatheringUnits(const Vrell::Game::World &world) {
  int count = 0;
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Vrell::Game::Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const Vrell::Game::SkillType *skill = faction->getUnit(i)->getCurrSkill();
      if (skill != nullptr && skill->getClass() == Vrell::Game::scHarvest) ++count;
    }
  }
  return count;
}

void BM_EconomyOf200Harvesters(benchmark::State &state) {
  EconomyMatch &m = KorvaneBench::keptMatch<EconomyMatch>();
  double total = 0.0;
  long gathering = 0;
  for (auto _ : state) {
    total += m.step();
    gathering += gatheringUnits(m.world());
  }
  const double n = static_cast<double>(state.iterations());
  if (gathering == 0) {
    state.SkipWithError("no unit gathered in the timed frames: the economy is not running");
    return;
  }
  state.counters["units"] = m.run().unitCount();
  state.counters["gathering_per_frame"] = static_cast<double>(gathering) / n;
  state.counters["ms_per_frame"] = total / n;
  state.counters["goal_ms"] = goalMillis;
  state.counters["time_over_goal"] = total / n / goalMillis;
}
// A fixed window of frames, whatever the run's minimum time: enough for trips to end in gathering.
BENCHMARK(BM_EconomyOf200Harvesters)->Iterations(timedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
