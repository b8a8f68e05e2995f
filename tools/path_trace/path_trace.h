// One worker-mode route search on a text grid (match_kit/path_grid.h) for a bare unit of
// faction 0 with a fresh generator, printed as one "x y" line per route cell, then "rounds N"
// (loop rounds of the last search), "nodes N" (pool nodes it took), "random N" (the faction
// generator's last number) and "ts N" (the travel state). The trace tool prints it; the tests
// freeze it for a maze.
#pragma once

#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "match_kit/path_grid.h"
#include "types/faction_type.h"

namespace KorvaneTools {

// The world frame that the worker call stands for.
constexpr int pathTraceFrame = 1;

inline std::string runPathTrace(const std::vector<std::string> &rows,
                                const Shared::Graphics::Vec2i &unitCell,
                                const Shared::Graphics::Vec2i &goalCell, int size = 1,
                                int field = 0) {
  using KorvaneTest::TechTypeBuilder;
  Vrell::Game::Map map;
  KorvaneTest::buildPathGrid(map, rows, 0);
  Vrell::Game::FactionType factionType;
  TechTypeBuilder::nameFaction(factionType, "trace", {"walker"});
  Vrell::Game::UnitType &type = TechTypeBuilder::unitType(factionType, 0);
  TechTypeBuilder::setValues(type, {.size = size});
  if (!map.isInside(unitCell) || !map.isInside(goalCell)) {
    throw std::invalid_argument("path trace: unit or goal cell outside the map");
  }
  KorvaneTest::BareWalker walker(
      map, {.id = 1, .type = &type, .factionIndex = 0, .team = 0, .pos = unitCell, .field = field});
  Vrell::Game::PathFinder pathFinder;
  pathFinder.init(&map);
  const Vrell::Game::TravelState ts =
      pathFinder.findPath(&walker.get(), goalCell, nullptr, pathTraceFrame);

  const Vrell::Game::PathFinder::FactionPathState &state = pathFinder.getFactionState(0);
  std::string out;
  const auto route = state.precachedPath.find(walker.get().getId());
  if (route != state.precachedPath.end()) {
    for (const Shared::Graphics::Vec2i &cell : route->second) {
      out += std::to_string(cell.x) + " " + std::to_string(cell.y) + "\n";
    }
  }
  out += "rounds " + std::to_string(state.lastWhileLoopCount) + "\n";
  out += "nodes " + std::to_string(state.nodePoolCount) + "\n";
  out += "random " + std::to_string(state.random.getLastNumber()) + "\n";
  out += "ts " + std::to_string(static_cast<int>(ts)) + "\n";
  return out;
}

}  // namespace KorvaneTools
