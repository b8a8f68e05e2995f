// What the camera of a running game sees in the current world frame: the visible quad of map
// cells, the six frustum planes, and the map objects, units, pending build sites and surface
// cells in view. The renderer rebuilds the lists at most once per world frame, and the object
// and cell lists only when the quad moves, so that every reader of a frame (lights, shadows,
// terrain, units, objects, picking, the HUD) shares one scan. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Object;
class Unit;
class UnitType;

// The four corners of the ground in view, in map cells: p0 near left, p1 far left, p2 near
// right, p3 far right (the camera's own layout).
struct ViewQuad {
  std::array<Shared::Graphics::Vec2i, 4> p;

  // Inside the bounding values (upper bounds excluded) and strictly on the inner side of every
  // border edge p0 -> p1 -> p3 -> p2 -> p0; a point on an edge is outside. The edge products
  // wrap as 32-bit integers, as the quad walker's do.
  bool contains(const Shared::Graphics::Vec2i &pos) const;
  bool operator==(const ViewQuad &other) const { return p == other.p; }
  bool operator!=(const ViewQuad &other) const { return !(*this == other); }
};

// A building a unit is on its way to place.
struct BuildSite {
  const Unit *builder = nullptr;
  // Quarter turns.
  int facing = 0;
  // Map cells.
  Shared::Graphics::Vec2i pos;
  const UnitType *buildType = nullptr;
};

// a, b, c, d of the planes right, left, bottom, top, far, near; a point (x, y, z) is on the
// inner side when a x + b y + c z + d > 0.
using FrustumPlane = std::array<float, 4>;
using FrustumPlanes = std::array<FrustumPlane, 6>;
// 16 floats, column-major as OpenGL hands them out; empty before the first computation.
using GlMatrix = std::vector<float>;

struct ViewContentsCache {
  // Room reserved at every rebuild (entries), the usual count in view at once.
  static constexpr std::size_t objectCapacity = 500;
  static constexpr std::size_t unitCapacity = 500;
  static constexpr std::size_t buildSiteCapacity = 100;
  static constexpr std::size_t cellCapacity = 500;

  ViewContentsCache();

  // The world frame and the quad of the last rebuild; a fresh cache matches no frame and no
  // quad, so the first call rebuilds everything.
  int frameStamp = -1;
  ViewQuad quadStamp;
  std::vector<Object *> viewObjects;
  std::vector<Unit *> viewUnits;
  std::vector<BuildSite> viewBuildSites;
  std::vector<Unit *> knownUnits;
  // Surface-cell positions.
  std::vector<Shared::Graphics::Vec2i> viewSurfaceCells;
  // Filled with the cells by the HUD's map markers; kept here so that it shares their lifetime.
  std::map<Shared::Graphics::Vec2i, Shared::Graphics::Vec3f> markedCellScreenPositions;
  FrustumPlanes frustumPlanes{};
  GlMatrix lastProjection;
  GlMatrix lastModelview;
  // Grows by one entry per distinct camera pose while the cache setting is on; never evicts.
  std::map<std::pair<GlMatrix, GlMatrix>, FrustumPlanes> frustumCache;

  // How often the unit lists and the object and cell lists were scanned, for the tests and the
  // benchmark that check the rebuild rules.
  int64_t unitScans = 0;
  int64_t cellScans = 0;
};

}  // namespace Game
}  // namespace Vrell
