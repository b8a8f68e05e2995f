// The terrain preparation under a new building on the pack's largest map, eight_shoals (256 x 256
// surface cells), headless as a server runs it: the levelling and the normals and cell heights
// it can change, measured in turns with the same levelling followed by the whole map's normals
// and cell heights, which give the same bits. Goal: under 0.5 ms a building in Release. Prints
// both times and the ratio.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_compare.h"
#include "bench_support.h"
#include "pack_match.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "world/world.h"

namespace {

using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

constexpr double goalMillis = 0.5;
// Cells from faction 0's start searched for the farm's site.
constexpr int siteSearchRadius = 30;

struct BuildingMatch {
  BuildingMatch() : scratch("terrain-prepare") {
    game = KorvaneBench::loadPackMatch(scratch, renderer, "eight_shoals", 2);
    world = game->getWorld();
    // The farm a worker builds beside its start, on its own cells.
    Faction *faction = world->getFaction(0);
    farm = std::make_unique<Unit>(world->getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0),
                                  faction->getType()->getUnitType("terrace_farm"), faction,
                                  world->getMap(), 0);
    placed =
        world->placeUnit(world->getMap()->getStartLocation(0), siteSearchRadius, farm.get(), true);
    if (placed) world->getMap()->putUnitCells(farm.get(), farm->getPos());
  }

  KorvaneBench::ScratchDir scratch;
  KorvaneTest::MatchRenderer renderer;
  std::unique_ptr<Game> game;
  World *world = nullptr;
  std::unique_ptr<Unit> farm;
  bool placed = false;
};

// Kept for the process: the match's teardown would outlast the benchmark's own objects.
BuildingMatch &match() {
  static BuildingMatch *instance = new BuildingMatch();
  return *instance;
}

void BM_BuildingTerrainPreparation(benchmark::State &state) {
  BuildingMatch &m = match();
  if (!m.placed) {
    state.SkipWithError("no site for the farm");
    return;
  }
  Map &map = *m.world->getMap();
  const Unit *farm = m.farm.get();
  KorvaneBench::compareInterleaved(
      state, 20, [&] { map.prepareTerrain(farm); },
      [&] {
        map.flattenTerrain(farm);
        map.computeNormals();
        map.computeInterpolatedHeights();
      });
  state.counters["ours_us"] = state.counters["ours_s"] * 1e6;
  state.counters["whole_map_ms"] = state.counters["yardstick_s"] * 1000;
  state.counters["goal_ms"] = goalMillis;
  state.counters["time_over_goal"] = state.counters["ours_s"] * 1000 / goalMillis;
}
// The benchmark's time is ours alone, some thousand times less than the whole map's: a fixed
// count of turns keeps the run short.
BENCHMARK(BM_BuildingTerrainPreparation)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
