// The map grid's hot reads: a whole scan of a 2048 x 2048 cell grid through Map::getCell, with
// its range test, against the same scan over a raw array of cells (goal: at most 1.5 times as
// long), and the cost per visited cell of the disc and area iterators, which must not touch the
// heap (allocation_counter.h counts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>

#include "allocation_counter.h"
#include "bench_compare.h"
#include "bench_support.h"
#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "match_kit/map_builder.h"
#include "util/properties.h"
#include "world/map.h"
#include "world/pos_iterators.h"

namespace {

using Shared::Graphics::Vec2i;
using Vrell::Game::Cell;
using Vrell::Game::Map;

// The largest map a map file may describe: 1024 x 1024 surface cells.
constexpr int surfaceSide = 1024;
constexpr int cellSide = surfaceSide * Vrell::Game::cellsPerSurfaceCell;
// The goal of the grid scan against the raw array.
constexpr double goalRatio = 1.5;

// The map, and the settings that its unloading text reads, in a folder of the benchmark's own.
struct Grid {
  KorvaneBench::ScratchDir scratch{"map-grid"};
  Map map;
  std::unique_ptr<Cell[]> raw;

  Grid() {
    std::ofstream(scratch.file("vrell.ini")) << "UserData_Root=" << scratch.file("user/") << "\n";
    Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
    Vrell::Game::Config::getInstance();
    // The unloading text at exit needs the translations and the loading log: made now, they
    // outlive the map.
    Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
    Vrell::Game::Logger::getInstance();
    KorvaneTest::MapBuilder(map).surface(surfaceSide, surfaceSide);
    raw = std::make_unique<Cell[]>(static_cast<std::size_t>(cellSide) * cellSide);
    // Every 7th cell holds a unit, in both grids alike, so that the scans have something to count.
    for (int i = 0; i < cellSide * cellSide; i += 7) {
      Vrell::Game::Unit *marker = reinterpret_cast<Vrell::Game::Unit *>(&raw[i]);
      raw[i].setUnit(0, marker);
      map.setCellUnit(Vec2i(i % cellSide, i / cellSide), 0, marker);
    }
  }
};

Grid &grid() {
  static Grid instance;
  return instance;
}

// Occupied land fields, row by row, through the map's accessor.
int64_t scanThroughGetCell(const Map &map) {
  int64_t occupied = 0;
  for (int y = 0; y < map.getH(); ++y) {
    for (int x = 0; x < map.getW(); ++x) occupied += map.getCell(x, y)->getUnit(0) != nullptr;
  }
  return occupied;
}

// The same scan over the bare array.
int64_t scanRaw(const Cell *cells, int w, int h) {
  int64_t occupied = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) occupied += cells[x + y * w].getUnit(0) != nullptr;
  }
  return occupied;
}

void BM_GridScanVsRawArray(benchmark::State &state) {
  Grid &g = grid();
  KorvaneBench::compareInterleaved(
      state, 1, [&] { benchmark::DoNotOptimize(scanThroughGetCell(g.map)); },
      [&] { benchmark::DoNotOptimize(scanRaw(g.raw.get(), cellSide, cellSide)); });
  state.counters["goal_ratio"] = goalRatio;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cellSide) * cellSide);
}
BENCHMARK(BM_GridScanVsRawArray)->UseManualTime()->Unit(benchmark::kMillisecond);

// Walks the iterator made by make over and over; reports nanoseconds and heap allocations per
// visited cell.
template <typename MakeIterator>
void measureWalk(benchmark::State &state, MakeIterator make) {
  int64_t cells = 0;
  long long allocations = 0;
  double seconds = 0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    allocations += KorvaneBench::countAllocations([&] {
      auto it = make();
      while (it.next()) {
        benchmark::DoNotOptimize(it.getPos());
        ++cells;
      }
    });
    seconds += KorvaneBench::secondsSince(start);
  }
  state.SetItemsProcessed(cells);
  const double visited = cells > 0 ? static_cast<double>(cells) : 1.0;
  state.counters["ns_per_cell"] = 1e9 * seconds / visited;
  state.counters["allocations_per_cell"] = static_cast<double>(allocations) / visited;
}

// The radius of an attack boost or a splash, in cells.
void BM_CircularPosIterator(benchmark::State &state) {
  const Map *map = &grid().map;
  const int radius = static_cast<int>(state.range(0));
  measureWalk(state,
              [&] { return Vrell::Game::CircularPosIterator(map, Vec2i(1000, 1000), radius); });
}
BENCHMARK(BM_CircularPosIterator)->Arg(3)->Arg(12);

// The visible terrain of a tilted camera: a trapezoid about 60 cells deep, walked by surface cells
// (step 2) as the renderer does, and by cells.
void BM_QuadPosIterator(benchmark::State &state) {
  const Map *map = &grid().map;
  const int step = static_cast<int>(state.range(0));
  measureWalk(state, [&] {
    return Vrell::Game::QuadPosIterator(map, Vec2i(980, 1000), Vec2i(950, 1060), Vec2i(1020, 1000),
                                        Vec2i(1050, 1060), step);
  });
}
BENCHMARK(BM_QuadPosIterator)->Arg(2)->Arg(1);

}  // namespace
