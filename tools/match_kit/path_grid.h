// Small maps for the path finder written as text: one line per row of surface cells (top row
// first, y grows downwards), one character per surface cell:
//   '.' open, '#' a blocking object, '~' deep water (all three visible to the team),
//   'e' open ground the team explored but does not see, '?' never explored.
// Blank lines and lines starting with ';' are skipped. A bare walker of a builder type can search
// such a map in worker mode; the tests, the trace tool and the benchmark share this.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "world/map.h"

namespace KorvaneTest {

// World height units: below the deep-water threshold of a map with water level 1 and height
// factor 1 (-0.5).
constexpr float pathGridDeepHeight = -2.0f;

inline std::vector<std::string> readPathGridText(const std::string &text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    rows.push_back(line);
  }
  if (rows.empty()) throw std::invalid_argument("path grid: no rows");
  for (const std::string &row : rows) {
    if (row.size() != rows[0].size()) {
      throw std::invalid_argument("path grid: rows of different lengths");
    }
  }
  return rows;
}

inline std::vector<std::string> readPathGridFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("path grid: cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return readPathGridText(text.str());
}

// w x h surface cells, all open.
inline std::vector<std::string> openPathGrid(int w, int h) {
  return std::vector<std::string>(static_cast<std::size_t>(h),
                                  std::string(static_cast<std::size_t>(w), '.'));
}

// Sizes the map to the grid and lays out its cells for the team.
inline void buildPathGrid(Vrell::Game::Map &map, const std::vector<std::string> &rows, int team) {
  using Vrell::Game::cellsPerSurfaceCell;
  const int surfaceW = static_cast<int>(rows[0].size());
  const int surfaceH = static_cast<int>(rows.size());
  MapBuilder(map).surface(surfaceW, surfaceH).water(1.0f, 1.0f);
  for (int sy = 0; sy < surfaceH; ++sy) {
    for (int sx = 0; sx < surfaceW; ++sx) {
      const char c = rows[static_cast<std::size_t>(sy)][static_cast<std::size_t>(sx)];
      Vrell::Game::SurfaceCell *surfaceCell = map.getSurfaceCell(sx, sy);
      switch (c) {
        case '.':
        case '#':
        case '~':
          surfaceCell->setExplored(team, true);
          surfaceCell->setVisible(team, true);
          break;
        case 'e':
          surfaceCell->setExplored(team, true);
          break;
        case '?':
          break;
        default:
          throw std::invalid_argument(std::string("path grid: unknown cell character '") + c + "'");
      }
      if (c == '#') {
        surfaceCell->setObject(new Vrell::Game::Object(nullptr, Shared::Graphics::Vec3f(0, 0, 0),
                                                       Shared::Graphics::Vec2i(sx, sy)));
      }
      if (c == '~') {
        for (int i = 0; i < cellsPerSurfaceCell; ++i) {
          for (int j = 0; j < cellsPerSurfaceCell; ++j) {
            map.getCell(sx * cellsPerSurfaceCell + i, sy * cellsPerSurfaceCell + j)
                ->setHeight(pathGridDeepHeight);
          }
        }
      }
    }
  }
}

// A bare unit that walks: a builder type of the size, its own path, standing in its cells. It
// leaves its cells and takes its path back when it goes.
class BareWalker {
 public:
  BareWalker(Vrell::Game::Map &map, const TechTypeBuilder::UnitState &state)
      : map(map), path(std::make_unique<Vrell::Game::UnitPathBasic>()) {
    TechTypeBuilder::place(unit, state);
    path->setMap(&map);
    TechTypeBuilder::lendPath(unit, path.get());
    setCells(&unit);
  }
  ~BareWalker() {
    setCells(nullptr);
    TechTypeBuilder::lendPath(unit, nullptr);
  }
  BareWalker(const BareWalker &) = delete;
  BareWalker &operator=(const BareWalker &) = delete;

  Vrell::Game::Unit &get() { return unit; }
  Vrell::Game::UnitPathBasic &getPath() { return *path; }

 private:
  void setCells(Vrell::Game::Unit *value) {
    const int size = unit.getType()->getSize();
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        const Shared::Graphics::Vec2i cell =
            unit.getPosNotThreadSafe() + Shared::Graphics::Vec2i(i, j);
        if (map.isInside(cell)) map.setCellUnit(cell, unit.getCurrField(), value);
      }
    }
  }
  Vrell::Game::Map &map;
  std::unique_ptr<Vrell::Game::UnitPathBasic> path;
  Vrell::Game::Unit unit;
};

}  // namespace KorvaneTest
