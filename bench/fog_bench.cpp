// The fog of war of a full match: eight factions of 200 units each on the pack's eight_shoals
// (256 x 256 surface cells), headless as a server runs it. Goals: computeFow(-1) under 25 ms (one
// frame at 40 updates per second), and its exploration on a tick where every unit stands (the
// explored-cells cache answers) at least 3 times faster than with the cache emptied; both are
// measured in turns in one run and their ratio printed. Also the worst case of placeUnit: no room
// within its 100 cells, every candidate tested.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "match_kit/match_renderer.h"
#include "pack_match.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "util/properties.h"
#include "vrell_game/world/pack_settings.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

constexpr int factionCount = 8;
constexpr int unitsPerFaction = 200;
// One world frame at 40 updates per second, in milliseconds.
constexpr double frameMillis = 25.0;
constexpr double wantedCacheSpeedup = 3.0;

struct FogMatch {
  FogMatch() : scratch("fog") {
    game = KorvaneBench::loadPackMatch(scratch, renderer, "eight_shoals", factionCount);
    world = game->getWorld();

    for (int f = 0; f < factionCount; ++f) {
      Faction *faction = world->getFaction(f);
      const UnitType *type = faction->getType()->getUnitType(f % 2 == 0 ? "tinker" : "delver");
      const Vec2i start = world->getMap()->getStartLocation(f);
      for (int i = 0; i < unitsPerFaction; ++i) {
        Unit *unit = new Unit(world->getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0), type,
                              faction, world->getMap(), 0);
        if (!world->placeUnit(start, 100, unit, false)) {
          delete unit;
          continue;
        }
        unit->create(false);
        unit->born(nullptr);
      }
    }
    world->computeFow(-1);
  }

  KorvaneBench::ScratchDir scratch;
  KorvaneTest::MatchRenderer renderer;
  std::unique_ptr<Game> game;
  World *world = nullptr;
};

// Kept for the process: the units' teardown would outlast the benchmark's own objects.
FogMatch &match() {
  static FogMatch *instance = new FogMatch();
  return *instance;
}

int unitCount(const World &world) {
  int count = 0;
  for (int f = 0; f < world.getFactionCount(); ++f) count += world.getFaction(f)->getUnitCount();
  return count;
}

void BM_ComputeFow(benchmark::State &state) {
  World &world = *match().world;
  for (auto _ : state) world.computeFow(-1);
  state.counters["units"] = unitCount(world);
  state.counters["goal_ms"] = frameMillis;
}
BENCHMARK(BM_ComputeFow)->Unit(benchmark::kMillisecond);

// In turns: the work with the explored-cells cache emptied first (not timed), and the same work
// on the next tick with every unit standing. "speedup" is the first over the second.
template <typename Work>
void compareColdAndWarm(benchmark::State &state, Work &&work) {
  World &world = *match().world;
  double bestCold = std::numeric_limits<double>::infinity();
  double bestWarm = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    world.clearCaches();
    Clock::time_point start = Clock::now();
    work(world);
    bestCold = std::min(bestCold, KorvaneBench::secondsSince(start));
    start = Clock::now();
    work(world);
    const double warm = KorvaneBench::secondsSince(start);
    bestWarm = std::min(bestWarm, warm);
    state.SetIterationTime(warm);
  }
  state.counters["cold_ms"] = bestCold * 1000;
  state.counters["warm_ms"] = bestWarm * 1000;
  state.counters["speedup"] = bestWarm > 0 ? bestCold / bestWarm : 0;
  state.counters["goal_speedup"] = wantedCacheSpeedup;
}

// The tick's exploration: every unit's disc (step 4), its fires and the minimap from the local
// team's units, which the whole tick holds beside the visibility reset.
void BM_ComputeFowColdAndWarm(benchmark::State &state) {
  compareColdAndWarm(state, [](World &world) { world.computeFow(-1); });
}
BENCHMARK(BM_ComputeFowColdAndWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The units' discs alone.
void BM_ExplorationColdAndWarm(benchmark::State &state) {
  compareColdAndWarm(state, [](World &world) { world.refreshAllUnitExplorations(); });
}
BENCHMARK(BM_ExplorationColdAndWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every cell within reach holds a unit: the whole scan of radius 100 runs and fails.
void BM_PlaceUnitWorstCase(benchmark::State &state) {
  World &world = *match().world;
  Map &map = *world.getMap();
  const Vec2i pos(map.getW() / 2, map.getH() / 2);
  static Unit blocker;
  std::vector<Vec2i> blocked;
  for (int x = pos.x - 101; x <= pos.x + 101; ++x) {
    for (int y = pos.y - 101; y <= pos.y + 101; ++y) {
      if (!map.isInside(x, y) || map.getCell(x, y)->getUnit(fLand) != nullptr) continue;
      map.setCellUnit(Vec2i(x, y), fLand, &blocker);
      blocked.emplace_back(x, y);
    }
  }
  Faction *faction = world.getFaction(0);
  Unit unit(world.getNextUnitId(faction), new UnitPathBasic(), pos,
            faction->getType()->getUnitType("tinker"), faction, &map, 0);
  const bool spaced = state.range(0) != 0;
  bool placed = false;
  for (auto _ : state) placed = world.placeUnit(pos, 100, &unit, spaced);
  state.counters["placed"] = placed;
  for (const Vec2i &cell : blocked) map.setCellUnit(cell, fLand, nullptr);
}
BENCHMARK(BM_PlaceUnitWorstCase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
