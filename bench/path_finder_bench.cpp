// The path finder's route search (worker mode, as the faction threads run it) on 256 x 256 and
// 1024 x 1024 cell maps: an open field, a serpentine maze and a goal walled in, with the time and
// the loop rounds per search and the heap allocations of a warmed-up search (the stored route
// reuses its storage, so a search that allocates shows here). Then one frame of re-pathing, 8
// factions x 200 units each heading 30 to 60 cells away on the 256 x 256 field, on one thread, and
// the worst bail-out: 41 x 41 candidates each searched with 200 nodes.
// Goals (Release): the walled-in goal on the 1024 x 1024 maze within 900 nodes and under 1 ms;
// the frame of re-pathing under 25 ms (one world frame at 40 updates per second); no allocation
// in a warmed-up search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "allocation_counter.h"
#include "headless_game_settings.h"
#include "match_kit/path_grid.h"
#include "match_kit/tech_type_builder.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "types/skill_type.h"

namespace {

using KorvaneTest::BareWalker;
using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using Vrell::Game::Map;
using Vrell::Game::PathFinder;

constexpr int workerFrame = 1;

enum Kind { field, maze, unreachable };

// Surface rows: a serpentine maze has a wall on every fourth row with its gap at alternate ends.
std::vector<std::string> gridRows(int cells, Kind kind) {
  const int n = cells / Vrell::Game::cellsPerSurfaceCell;
  std::vector<std::string> rows(static_cast<std::size_t>(n), std::string(n, '.'));
  if (kind != field) {
    for (int y = 2, wall = 0; y < n - 1; y += 4, ++wall) {
      std::string &row = rows[static_cast<std::size_t>(y)];
      for (int x = 0; x < n; ++x) row[x] = '#';
      row[wall % 2 == 0 ? static_cast<std::size_t>(n - 2) : 1] = '.';
    }
  }
  if (kind == unreachable) {
    // A closed box of walls around the goal's surface cell in the middle.
    for (int y = n / 2 - 2; y <= n / 2 + 2; ++y) {
      for (int x = n / 2 - 2; x <= n / 2 + 2; ++x) {
        const bool edge = y == n / 2 - 2 || y == n / 2 + 2 || x == n / 2 - 2 || x == n / 2 + 2;
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = edge ? '#' : '.';
      }
    }
  }
  return rows;
}

struct Types {
  Types() {
    TechTypeBuilder::nameFaction(faction, "bench", {"walker", "post"});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 0), {.size = 1});
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 1), {.size = 1});
    std::vector<std::unique_ptr<Vrell::Game::SkillType>> skills;
    skills.push_back(std::make_unique<Vrell::Game::MoveSkillType>());
    TechTypeBuilder::addSkills(TechTypeBuilder::unitType(faction, 0), std::move(skills));
  }
  const Vrell::Game::UnitType *walker() { return &TechTypeBuilder::unitType(faction, 0); }
  const Vrell::Game::UnitType *post() { return &TechTypeBuilder::unitType(faction, 1); }
  Vrell::Game::FactionType faction;
};

Types &types() {
  static KorvaneBench::ScratchDir scratch("path-finder");
  static Types *instance = [] {
    KorvaneBench::useHeadlessGameSettings(scratch);
    return new Types();
  }();
  return *instance;
}

// A map of the grid, seen by all 8 teams, made once per grid. The map's end is announced on the
// loading screen, which a benchmark has not: maps are kept.
Map *gridMap(int cells, Kind kind) {
  // Never destroyed, so that the maps stay reachable to the end.
  static auto *maps = new std::map<std::pair<int, int>, Map *>();
  Map *&map = (*maps)[{cells, kind}];
  if (map != nullptr) return map;
  map = new Map();
  KorvaneTest::buildPathGrid(*map, gridRows(cells, kind), 0);
  for (int sy = 0; sy < map->getSurfaceH(); ++sy) {
    for (int sx = 0; sx < map->getSurfaceW(); ++sx) {
      Vrell::Game::SurfaceCell *cell = map->getSurfaceCell(sx, sy);
      for (int team = 1; team < Vrell::Game::pathFindFactionCount; ++team) {
        cell->setExplored(team, cell->isExplored(0));
        cell->setVisible(team, cell->isVisible(0));
      }
    }
  }
  return map;
}

void search(benchmark::State &state) {
  const int cells = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  Types &t = types();
  Map *map = gridMap(cells, kind);
  BareWalker walker(*map, {.id = 1, .type = t.walker(), .pos = Vec2i(2, 2)});
  PathFinder finder;
  finder.init(map);
  const Vec2i goal =
      kind == unreachable ? Vec2i(cells / 2, cells / 2) : Vec2i(cells - 3, cells - 3);
  uint32_t rounds = 0;
  const auto once = [&] {
    walker.get().setPathfindFailedConsecutiveFrameCount(0);
    finder.aStar(&walker.get(), goal, false, workerFrame, -1, &rounds);
  };
  once();
  const long long allocations = KorvaneBench::countAllocations(once);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    once();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms"] = benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["rounds"] = rounds;
  state.counters["nodes"] = finder.getFactionState(0).nodePoolCount;
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["route"] =
      static_cast<double>(finder.getFactionState(0).precachedPath.at(1).size());
}
BENCHMARK(search)
    ->ArgsProduct({{256, 1024}, {field, maze, unreachable}})
    ->ArgNames({"cells", "kind"})
    ->Unit(benchmark::kMicrosecond);

void repathFrame(benchmark::State &state) {
  constexpr int factions = 8;
  constexpr int unitsPerFaction = 200;
  Types &t = types();
  Map *map = gridMap(256, field);
  std::vector<std::unique_ptr<BareWalker>> walkers;
  std::vector<Vec2i> goals;
  for (int f = 0; f < factions; ++f) {
    for (int k = 0; k < unitsPerFaction; ++k) {
      const Vec2i pos(4 + (k % 20) * 5, 4 + f * 31 + (k / 20) * 3);
      walkers.push_back(std::make_unique<BareWalker>(
          *map, TechTypeBuilder::UnitState{.id = f * 100000 + k,
                                           .type = t.walker(),
                                           .factionIndex = f,
                                           .team = f,
                                           .pos = pos,
                                           .pathFindRefreshCellCount = 15}));
      goals.push_back(pos + Vec2i(30 + (k * 7) % 31, 0));
    }
  }
  PathFinder finder;
  finder.init(map);
  uint64_t rounds = 0;
  for (auto _ : state) {
    rounds = 0;
    for (std::size_t i = 0; i < walkers.size(); ++i) {
      Vrell::Game::Unit &unit = walkers[i]->get();
      finder.findPath(&unit, goals[i], nullptr, workerFrame);
      rounds +=
          static_cast<uint64_t>(finder.getFactionState(unit.getFactionIndex()).lastWhileLoopCount);
    }
    for (int f = 0; f < factions; ++f) TechTypeBuilder::faction(f, f)->clearUnitsPathfinding();
  }
  state.counters["searches"] = static_cast<double>(walkers.size());
  state.counters["rounds_per_search"] =
      static_cast<double>(rounds) / static_cast<double>(walkers.size());
}
BENCHMARK(repathFrame)->Unit(benchmark::kMillisecond);

void worstBailOut(benchmark::State &state) {
  Types &t = types();
  // Its own map: the corridor's posts stand in its cells while the benchmark runs.
  Map *map = gridMap(512, field);
  // The unit stands at the closed end of a corridor one cell wide that leads away from the
  // destination: every search takes its 200 nodes and finds the unit's own cell nearest.
  const Vec2i unitPos(300, 256);
  const Vec2i goal(200, 256);
  std::vector<std::unique_ptr<BareWalker>> posts;
  int id = 10;
  const auto post = [&](Vec2i cell) {
    posts.push_back(std::make_unique<BareWalker>(
        *map, TechTypeBuilder::UnitState{
                  .id = id++, .type = t.post(), .factionIndex = 1, .team = 1, .pos = cell}));
  };
  for (int x = unitPos.x - 1; x <= unitPos.x + 205; ++x) {
    post(Vec2i(x, unitPos.y - 1));
    post(Vec2i(x, unitPos.y + 1));
  }
  post(Vec2i(unitPos.x - 1, unitPos.y));
  post(Vec2i(unitPos.x + 205, unitPos.y));
  BareWalker walker(*map, {.id = 1, .type = t.walker(), .pos = unitPos});
  PathFinder finder;
  finder.init(map);
  bool stuck = false;
  Vrell::Game::TravelState ts = Vrell::Game::tsMoving;
  for (auto _ : state) {
    Vrell::Game::Unit &unit = walker.get();
    walker.getPath().clear();
    while (!walker.getPath().isStuck()) walker.getPath().incBlockCount();
    unit.setLastStuckPos(Vec2i(0, 0));
    unit.setPathfindFailedConsecutiveFrameCount(Vrell::Game::pathFindFailedSearchesBeforeCut);
    ts = finder.findPath(&unit, goal, &stuck, workerFrame);
  }
  state.counters["blocked"] = ts == Vrell::Game::tsBlocked ? 1 : 0;
  state.counters["nodes_last_search"] = finder.getFactionState(0).nodePoolCount;
}
BENCHMARK(worstBailOut)->Unit(benchmark::kMillisecond);

}  // namespace
