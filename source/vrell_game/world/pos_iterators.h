// Walks over cell positions without allocating: the cells of a disc (attack boosts, splash
// damage) and the lattice points inside a four-cornered area (the renderer's visible terrain).
// Each holds a few integers; next advances and answers false when nothing is left.
#pragma once

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Map;

// The cells of the disc around centre whose distance, the deterministic square root of the
// squared offset floored, is at most radius: row by row from centre.y - radius down, left to
// right within a row, skipping cells outside the cell grid or whose surface cell lies outside
// the surface grid. Radius 3 gives the 7 x 7 square less its four corners.
class CircularPosIterator {
 public:
  // radius >= 0, in cells.
  CircularPosIterator(const Map *map, const Shared::Graphics::Vec2i &center, int radius);

  bool next();
  const Shared::Graphics::Vec2i &getPos() const { return pos; }

 private:
  const Map *map;
  Shared::Graphics::Vec2i center;
  int radius;
  // The part of the disc's square that lies on the cell grid.
  int xFirst;
  int xLast;
  int yLast;
  Shared::Graphics::Vec2i pos;
};

// The points of a lattice of the given step that lie inside the area whose border runs
// p0 -> p1 -> p3 -> p2 -> p0 (the corners of a view: near left, far left, near right, far right),
// row by row. A point is inside when it lies within the bounding values, upper bounds excluded,
// and strictly on the inner side of every border edge. The points are not tested against the map.
class QuadPosIterator {
 public:
  // step >= 1, in cells. The map is the grid the corners are given in.
  QuadPosIterator(const Map *map, const Shared::Graphics::Vec2i &p0,
                  const Shared::Graphics::Vec2i &p1, const Shared::Graphics::Vec2i &p2,
                  const Shared::Graphics::Vec2i &p3, int step);

  bool next();
  // Moves the current point one step to the right, so that the next point is one further.
  void skipX() { pos.x += step; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }

 private:
  bool isInside() const;

  Shared::Graphics::Vec2i p[4];
  int step;
  int minX;
  int maxX;
  int minY;
  int maxY;
  Shared::Graphics::Vec2i pos;
};

}  // namespace Game
}  // namespace Vrell
