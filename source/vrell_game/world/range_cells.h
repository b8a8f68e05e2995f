// The cells a unit's range search looks at, as the unit updater hands them out and a unit keeps
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Cell;

// Which cells of the square around a unit of size a range search keeps, by their offsets from
// the unit's position (x outer, as the scan goes), and how many: the same for every position
// whose centre lies where the position puts it, so worked out once for each size and range.
struct RangeDisc {
  std::vector<uint8_t> kept;
  std::size_t count = 0;
  // For each column of the square, the first and the last row kept (first > last: none). A disc
  // keeps one run of rows a column; spans is empty for one that would not.
  std::vector<std::pair<int, int>> spans;
};

// A search's range cells and, when they are the cells of a disc, that disc. The list is given
// only where the search walks it (no disc, or one whose columns are not single runs); both null:
// no range cell lies on the map.
struct RangeCells {
  const std::vector<Cell *> *cells = nullptr;
  const RangeDisc *disc = nullptr;
};

struct RangeCellsKey {
  Shared::Graphics::Vec2i pos;
  int size = 0;
  int range = 0;
  bool operator<(const RangeCellsKey &other) const {
    return std::tie(pos.x, pos.y, size, range) <
           std::tie(other.pos.x, other.pos.y, other.size, other.range);
  }
};

}  // namespace Game
}  // namespace Vrell
