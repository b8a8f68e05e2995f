// One world frame's Unit::update of 1,600 moving units (400 per faction, half of them on a
// diagonal step) in a headless match of the game's own tech tree tideforge, against the goal of
// 1.5 ms per frame (6 % of a 25 ms frame). Prints the time over the goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "support/scripted_match.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "world/world.h"

namespace KorvaneTest {
// The test programs' start sets it; here the benchmark's own folder serves.
void setScratchDir(const std::string &dir);
}  // namespace KorvaneTest

namespace {

using Shared::Graphics::Vec2i;

constexpr double goalSeconds = 0.0015;
constexpr int movingUnits = 1600;
// Cells between neighbours, so that every unit has room to step.
constexpr int spacing = 3;
constexpr int unitsPerRow = 40;
static_assert(unitsPerRow * spacing < 128, "the grid fits the 128-cell map");

struct MovingUnits {
  KorvaneBench::ScratchDir scratch{"unit-update"};
  std::unique_ptr<KorvaneTest::ScriptedMatch> match;
  std::vector<Vrell::Game::Unit *> units;

  MovingUnits() {
    KorvaneTest::setScratchDir(scratch.dir.string() + "/");
    match = std::make_unique<KorvaneTest::ScriptedMatch>(
        KorvaneTest::ScriptedMatch::Layout{.mapSurfaceCells = 64, .startingUnits = false});
    for (int i = 0; i < movingUnits; ++i) {
      const int faction = i % KorvaneTest::ScriptedMatch::factionCount;
      const char *type = faction % 2 == 0 ? "halberdier" : "axeguard";
      const Vec2i pos(1 + (i % unitsPerRow) * spacing, 1 + (i / unitsPerRow) * spacing);
      Vrell::Game::Unit *unit = match->addUnit(i + 1, faction, type, pos);
      unit->setCurrSkill(Vrell::Game::scMove);
      // Every other unit has just stepped diagonally, the rest straight.
      match->world().getMap()->clearUnitCells(unit, pos);
      match->world().getMap()->putUnitCells(unit, pos + (i % 2 == 0 ? Vec2i(1, 1) : Vec2i(1, 0)));
      units.push_back(unit);
    }
  }
};

void BM_UnitUpdateOf1600MovingUnits(benchmark::State &state) {
  static MovingUnits moving;
  double total = 0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    int completed = 0;
    for (Vrell::Game::Unit *unit : moving.units) completed += unit->update() ? 1 : 0;
    total += KorvaneBench::secondsSince(start);
    benchmark::DoNotOptimize(completed);
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = seconds * 1000.0;
  state.counters["goal_ms"] = goalSeconds * 1000.0;
  state.counters["time_over_goal"] = seconds / goalSeconds;
}
BENCHMARK(BM_UnitUpdateOf1600MovingUnits)->Unit(benchmark::kMillisecond);

}  // namespace
