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
    : map(map), center(center), radius(radius), pos(center.x - radius - 1, center.y - radius) {}

bool CircularPosIterator::next() {
  if (pos.y > center.y + radius) return false;
  for (;;) {
    ++pos.x;
    if (pos.x > center.x + radius) {
      pos.x = center.x - radius;
      ++pos.y;
    }
    if (pos.y > center.y + radius) return false;

    const int dx = center.x - pos.x;
    const int dy = center.y - pos.y;
    const float distance = DetMath::floor(DetMath::sqrt(static_cast<float>(dx * dx + dy * dy)));
    if (distance >= static_cast<float>(radius + 1)) continue;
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
