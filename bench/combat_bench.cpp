// The central target search of the unit updater: a unit with sight 20 among the units of a
// two-faction match on the pack's drill_square, headless. Goal: a search whose range cells the
// cache already holds at least 5 times cheaper than one that computes them; both are measured in
// turns in one run and "speedup" (miss over hit) printed.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_compare.h"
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
#include "world/unit_updater.h"
#include "world/world.h"

namespace {

using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

// The sight the search covers, in cells.
constexpr int searchRange = 20;
constexpr double wantedSpeedup = 5.0;
// Units of each faction spread around the searcher.
constexpr int unitsPerFaction = 60;

// The match's updater with its cache in reach, so that a miss can be made on purpose.
class BenchUnitUpdater : public UnitUpdater {
 public:
  void forgetRangeCells() { clearRangeCellsCache(); }
};

struct CombatMatch {
  CombatMatch() : scratch("combat") {
    game = KorvaneBench::loadPackMatch(scratch, renderer, "drill_square", 2);
    world = game->getWorld();
    updater.init(game.get());

    const Map &map = *world->getMap();
    const Vec2i centre(map.getW() / 2, map.getH() / 2);
    searcher = place(0, "halberdier", centre, 10);
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < unitsPerFaction; ++i) {
        place(f, f == 0 ? "halberdier" : "axeguard",
              centre + Vec2i(-18 + (i * 7) % 37, -18 + i % 37), 30);
      }
    }
  }

  Unit *place(int factionIndex, const char *typeName, const Vec2i &near, int radius) {
    Faction *faction = world->getFaction(factionIndex);
    Unit *unit = new Unit(world->getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0),
                          faction->getType()->getUnitType(typeName), faction, world->getMap(), 0);
    if (!world->placeUnit(near, radius, unit, false)) {
      delete unit;
      return nullptr;
    }
    unit->create(false);
    unit->born(nullptr);
    return unit;
  }

  KorvaneBench::ScratchDir scratch;
  KorvaneTest::MatchRenderer renderer;
  std::unique_ptr<Game> game;
  World *world = nullptr;
  BenchUnitUpdater updater;
  Unit *searcher = nullptr;
};

// Kept for the process: the units' teardown would outlast the benchmark's own objects.
CombatMatch &match() {
  static CombatMatch *instance = new CombatMatch();
  return *instance;
}

// A worker's search (no warnings) of the searcher's sight: with its range cells cached, and with
// the cache emptied first so that they are computed and stored again.
void BM_FindTargetInRangeHitAndMiss(benchmark::State &state) {
  CombatMatch &m = match();
  Unit *found = nullptr;
  const auto hit = [&] {
    benchmark::DoNotOptimize(
        m.updater.findTargetInRange(m.searcher, searchRange, &found, nullptr, true));
  };
  const auto miss = [&] {
    m.updater.forgetRangeCells();
    benchmark::DoNotOptimize(
        m.updater.findTargetInRange(m.searcher, searchRange, &found, nullptr, true));
  };
  hit();
  KorvaneBench::compareInterleaved(state, 200, hit, miss);
  state.counters["hit_ns"] = state.counters["ours_s"].value * 1e9;
  state.counters["miss_ns"] = state.counters["yardstick_s"].value * 1e9;
  state.counters["speedup"] =
      state.counters["ours_s"].value > 0
          ? state.counters["yardstick_s"].value / state.counters["ours_s"].value
          : 0;
  state.counters["goal_speedup"] = wantedSpeedup;
  state.counters["found"] = found != nullptr;
}
BENCHMARK(BM_FindTargetInRangeHitAndMiss)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
