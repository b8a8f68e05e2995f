#include "world/pos_iterators.h"

#include <algorithm>
#include <cstdint>

#include "util/deterministic_math.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace DetMath = Shared::Util::DetMath;
using Shared::Graphics::Vec2i;

// ---- CircularPosIterator

CircularPosIterator::CircularPosIterator(const Map *map, const Vec2i &center, int radius)
    : map(map), center(center), radius(radius) {
  // Only the part of the disc's square that lies on the cell grid is walked: a huge radius costs
  // no more than the map, and the cells and their order are the same.
  const int64_t r = radius;
  const int64_t w = map->getW();
  const int64_t h = map->getH();
  xFirst = static_cast<int>(std::clamp<int64_t>(center.x - r, 0, w));
  xLast = static_cast<int>(std::clamp<int64_t>(center.x + r, -1, w - 1));
  const int yFirst = static_cast<int>(std::clamp<int64_t>(center.y - r, 0, h));
  yLast = static_cast<int>(std::clamp<int64_t>(center.y + r, -1, h - 1));
  // A square beside the grid (or a negative radius): nothing to walk.
  if (xFirst > xLast) yLast = yFirst - 1;
  pos = Vec2i(xFirst - 1, yFirst);
}

bool CircularPosIterator::next() {
  if (pos.y > yLast) return false;
  for (;;) {
    ++pos.x;
    if (pos.x > xLast) {
      pos.x = xFirst;
      ++pos.y;
    }
    if (pos.y > yLast) return false;

    const int dx = center.x - pos.x;
    const int dy = center.y - pos.y;
    const float distance = DetMath::floor(DetMath::sqrt(static_cast<float>(dx * dx + dy * dy)));
    if (distance >= static_cast<float>(int64_t{radius} + 1)) continue;
    if (!map->isInside(pos) || !map->isInsideSurface(Map::toSurfaceCoords(pos))) continue;
    return true;
  }
}

// ---- QuadPosIterator

namespace {

// The cross product of the edge a -> b with the point q, wrapping like the 32-bit integers that
// every peer computes it in.
int32_t edgeCross(const Vec2i &a, const Vec2i &b, const Vec2i &q) {
  const uint32_t lhs = static_cast<uint32_t>(q.y - a.y) * static_cast<uint32_t>(b.x - a.x);
  const uint32_t rhs = static_cast<uint32_t>(q.x - a.x) * static_cast<uint32_t>(b.y - a.y);
  return static_cast<int32_t>(lhs - rhs);
}

}  // namespace

QuadPosIterator::QuadPosIterator(const Map * /*map*/, const Vec2i &p0, const Vec2i &p1,
                                 const Vec2i &p2, const Vec2i &p3, int step)
    : p{p0, p1, p2, p3},
      step(step),
      minX(std::min(p0.x, p1.x)),
      maxX(std::max(p2.x, p3.x)),
      minY(std::min(p0.y, p2.y)),
      maxY(std::max(p1.y, p3.y)),
      pos(step * ((minX - 1) / step), step * (minY / step)) {}

bool QuadPosIterator::isInside() const {
  if (pos.x < minX || pos.x >= maxX || pos.y < minY || pos.y >= maxY) return false;
  // The border p0 -> p1 -> p3 -> p2 -> p0.
  static constexpr int border[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
  for (const auto &edge : border) {
    if (edgeCross(p[edge[0]], p[edge[1]], pos) >= 0) return false;
  }
  return true;
}

bool QuadPosIterator::next() {
  do {
    pos.x += step;
    if (pos.x > maxX) {
      pos.x = step * (minX / step);
      pos.y += step;
    }
    if (pos.y > maxY) return false;
  } while (!isInside());
  return true;
}

}  // namespace Game
}  // namespace Vrell
