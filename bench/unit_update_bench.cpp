// One world frame's Unit::update of 1,600 moving units (400 per faction, half of them on a
// diagonal step) in a headless match of the game's own tech tree tideforge, against the goal of
// 1.5 ms per frame (6 % of a 25 ms frame). Every unit whose step ends moves on to the other of its
// two cells, through the world as the main pass moves it (cells, sight, caches), so that the
// frames measure units that change cells; the benchmark fails when none did. Prints the time over
// the goal and the cell changes per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
constexpr int timedFrames = 200;
// Cells between neighbours, so that every unit has room to step.
constexpr int spacing = 3;
constexpr int unitsPerRow = 40;
static_assert(unitsPerRow * spacing < 128, "the grid fits the 128-cell map");

struct MovingUnits {
  KorvaneBench::ScratchDir scratch{"unit-update"};
  std::unique_ptr<KorvaneTest::ScriptedMatch> match;
  std::vector<Vrell::Game::Unit *> units;
  // Each unit walks between its two cells.
  std::vector<std::pair<Vec2i, Vec2i>> cells;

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
      const Vec2i next = pos + (i % 2 == 0 ? Vec2i(1, 1) : Vec2i(1, 0));
      match->world().getMap()->clearUnitCells(unit, pos);
      match->world().getMap()->putUnitCells(unit, next);
      units.push_back(unit);
      cells.emplace_back(pos, next);
    }
  }
};

void BM_UnitUpdateOf1600MovingUnits(benchmark::State &state) {
  static MovingUnits moving;
  Vrell::Game::World &world = moving.match->world();
  double total = 0;
  long cellChanges = 0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    for (std::size_t i = 0; i < moving.units.size(); ++i) {
      Vrell::Game::Unit *unit = moving.units[i];
      if (!unit->update()) continue;
      const auto &[from, to] = moving.cells[i];
      unit->setTargetPos(unit->getPos() == to ? from : to);
      world.moveUnitCells(unit);
      if (unit->getPos() == unit->getTargetPos()) ++cellChanges;
    }
    total += KorvaneBench::secondsSince(start);
  }
  if (cellChanges == 0) {
    state.SkipWithError("no unit changed cells: the frames measured standing units");
    return;
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["cell_changes_per_frame"] =
      static_cast<double>(cellChanges) / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = seconds * 1000.0;
  state.counters["goal_ms"] = goalSeconds * 1000.0;
  state.counters["time_over_goal"] = seconds / goalSeconds;
}
// A fixed number of frames, whatever the run's minimum time: enough for every unit to step.
BENCHMARK(BM_UnitUpdateOf1600MovingUnits)->Iterations(timedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
