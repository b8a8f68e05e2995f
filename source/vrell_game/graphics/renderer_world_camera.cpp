// The camera of the 3D world pass: the game camera's matrix, the visible quad, the frustum planes
// and the lists of what is in view, with the caches that let one scan serve a whole frame.
#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/game.h"
#include "game/game_camera.h"
#include "game/game_hud_state.h"
#include "global/config.h"
#include "global/metrics.h"
#include "graphics/gl_projection.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "world/map.h"
#include "world/pos_iterators.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;

namespace {

// The edge product of a -> b with q in wrapping 32-bit arithmetic, as every peer's quad walker.
int32_t edgeProduct(const Vec2i &a, const Vec2i &b, const Vec2i &q) {
  // The factors are multiplied as unsigned because signed overflow is undefined, while unsigned
  // wraps alike on each machine. For a = (0,0), b = (0,10) and q = (5,5) this gives 5*0 - 5*10 =
  // -50, and a negative result puts q on the inner side of the edge.
  const uint32_t lhs = static_cast<uint32_t>(q.y - a.y) * static_cast<uint32_t>(b.x - a.x);
  const uint32_t rhs = static_cast<uint32_t>(q.x - a.x) * static_cast<uint32_t>(b.y - a.y);
  return static_cast<int32_t>(lhs - rhs);
}

// Objects are culled as cubes of this half-size, surface cells as cubes of the surface cell's
// own half-size (world units).
constexpr float objectCullSize = 1.0f;
constexpr float surfaceCellCullSize = 2.0f;
// The object walk visits one point per surface cell.
constexpr int objectWalkStep = cellsPerSurfaceCell;

// The matrix must hold 16 floats before the call, since glGetFloatv writes through the bare
// pointer. OpenGL stores by column, so row r of column c is at index r + 4*c, which
// computeFrustumPlanes relies on.
GlMatrix readGlMatrix(GLenum which) {
  GlMatrix m(16);
  glGetFloatv(which, m.data());
  return m;
}

// Map objects are scenery: a peer that reads their cell's heights truncated keeps its camera
// culling in step with what it draws.
float truncatedCellHeight(const Map &map, const Vec2i &pos) {
  return Shared::Util::truncateToDecimals(map.getCell(pos)->getHeight(), heightDecimals);
}

}  // namespace

// The bounding box rejects far points cheaply, then each edge is tested in the order p0, p1, p3,
// p2. With corners (0,0), (0,10), (10,0), (10,10), the point (5,5) gives -50 on each edge and is
// inside, while (0,5) gives 0 on the first and is outside, because a point on an edge does not
// count. Corners given in another order would turn the signs round.
bool ViewQuad::contains(const Vec2i &pos) const {
  if (pos.x < std::min(p[0].x, p[1].x) || pos.y < std::min(p[0].y, p[2].y)) return false;
  if (pos.x >= std::max(p[2].x, p[3].x) || pos.y >= std::max(p[1].y, p[3].y)) return false;
  return edgeProduct(p[0], p[1], pos) < 0 && edgeProduct(p[1], p[3], pos) < 0 &&
         edgeProduct(p[3], p[2], pos) < 0 && edgeProduct(p[2], p[0], pos) < 0;
}

// The corners at (-1,-1) stand for "never scanned": a visible quad with other corners differs from
// them, so the first stale check in getViewContents runs both scans.
ViewContentsCache::ViewContentsCache() {
  for (Vec2i &corner : quadStamp.p) corner = Vec2i(-1, -1);
  viewObjects.reserve(objectCapacity);
  viewUnits.reserve(unitCapacity);
  viewBuildSites.reserve(buildSiteCapacity);
  knownUnits.reserve(unitCapacity);
  viewSurfaceCells.reserve(cellCapacity);
}

void Renderer::resetViewContents() {
  viewContents = ViewContentsCache();
}

// Only the stamps are reset. The lists keep their contents until getViewContents is next called
// with rebuildIfStale or forceRebuild, so a caller that passes neither still gets the old ones.
void Renderer::invalidateRenderCaches() {
  viewContents.frameStamp = -1;
  for (Vec2i &corner : viewContents.quadStamp.p) corner = Vec2i(-1, -1);
}

// Buffer names belong to OpenGL and do not vanish with the map entry, so they are deleted before
// the entries go. Headless runs make no OpenGL call but still drop the entries.
void Renderer::clearSurfaceBufferCache() {
  for (auto &entry : surfaceBufferCache) {
    if (!entry.second.built) continue;
    for (unsigned int &buffer : entry.second.buffers) {
      if (!RuntimeFlags::headless) glDeleteBuffersARB(1, &buffer);
    }
  }
  surfaceBufferCache.clear();
  surfaceBatchCache.clear();
}

// OpenGL multiplies each new matrix on the right, so a vertex meets these calls in reverse: moved
// relative to the camera, then turned by the horizontal angle, then by the vertical one. Without a
// game or camera the matrix stays the identity. The matrix mode is left at GL_MODELVIEW.
void Renderer::loadGameCameraMatrix() {
  if (RuntimeFlags::headless) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (game == nullptr || gameCamera == nullptr) return;
  glRotatef(gameCamera->getVAng(), -1.0f, 0.0f, 0.0f);
  glRotatef(gameCamera->getHAng(), 0.0f, 1.0f, 0.0f);
  const Vec3f &pos = gameCamera->getPos();
  glTranslatef(-pos.x, -pos.y, -pos.z);
}

// The quad is refreshed even when headless, because the scans read it there too; without a camera
// the previous quad stays. The planes come from whatever matrices OpenGL holds at this moment, so
// projection and camera must be loaded before the call.
void Renderer::computeVisibleQuad() {
  if (gameCamera != nullptr) visibleQuad = gameCamera->computeVisibleQuad();
  if (!enableFrustrumCalcs || RuntimeFlags::headless) return;
  if (!computeFrustum(viewContents) || !RuntimeFlags::verbose) return;
  std::printf("\nCamera: %d,%d %d,%d %d,%d %d,%d\n", visibleQuad.p[0].x, visibleQuad.p[0].y,
              visibleQuad.p[1].x, visibleQuad.p[1].y, visibleQuad.p[2].x, visibleQuad.p[2].y,
              visibleQuad.p[3].x, visibleQuad.p[3].y);
  for (std::size_t i = 0; i < viewContents.frustumPlanes.size(); ++i) {
    std::printf("\nFrustum #%u [%zu]: ", static_cast<unsigned int>(i),
                viewContents.frustumPlanes[i].size());
    for (float value : viewContents.frustumPlanes[i]) std::printf("[%f]", value);
  }
  std::printf("\nEND\n");
}

// Returns true when the matrices differ from those of the last call, not when the planes were
// worked out anew: a cache hit for another matrix pair also returns true. Both paths must update
// lastProjection and lastModelview together with frustumPlanes, or the early return would leave
// planes of another camera in place.
bool Renderer::computeFrustumPlanes(ViewContentsCache &cache, const GlMatrix &projection,
                                    const GlMatrix &modelview, bool useCache) {
  if (useCache) {
    const auto found = cache.frustumCache.find({projection, modelview});
    if (found != cache.frustumCache.end()) {
      if (RuntimeFlags::verbose) std::printf("\nCalc Frustum found in cache\n");
      cache.frustumPlanes = found->second;
      if (projection == cache.lastProjection && modelview == cache.lastModelview) return false;
      cache.lastProjection = projection;
      cache.lastModelview = modelview;
      return true;
    }
  }
  if (projection == cache.lastProjection && modelview == cache.lastModelview) return false;
  cache.lastProjection = projection;
  cache.lastModelview = modelview;

  // This is projection times modelview, stored by column like its inputs, so the planes taken from
  // it are in world space and can be tested against world positions directly.
  float clip[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += projection[i + 4 * k] * modelview[k + 4 * j];
      clip[i + 4 * j] = sum;
    }
  }
  auto row = [&clip](int n, int column) { return clip[4 * column + n]; };
  // Right, left, bottom, top, far, near: the fourth row minus or plus another.
  static constexpr struct {
    int row;
    float sign;
  } planeRows[6] = {{0, -1.0f}, {0, 1.0f}, {1, 1.0f}, {1, -1.0f}, {2, -1.0f}, {2, 1.0f}};
  for (int i = 0; i < 6; ++i) {
    FrustumPlane &plane = cache.frustumPlanes[i];
    // A point is within the right border when x <= w in clip space, so w - x, the fourth row minus
    // the first, is positive inside. With two identity matrices the right plane is (-1, 0, 0, 1),
    // which is positive for x below 1. Each plane thus faces inwards.
    for (int c = 0; c < 4; ++c) plane[c] = row(3, c) + planeRows[i].sign * row(planeRows[i].row, c);
    if (RuntimeFlags::verbose) {
      std::printf("\nCalc Frustum #%da: [%f][%f][%f][%f]\n", i, plane[0], plane[1], plane[2],
                  plane[3]);
    }
    // Dividing by the length of the normal turns a plane's value into a distance in world units
    // without changing its sign. A zero normal is left as it is, which avoids a division by zero.
    const float t = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (t != 0.0f) {
      for (float &value : plane) value /= t;
    }
    if (RuntimeFlags::verbose) {
      std::printf("\nCalc Frustum #%db: [%f][%f][%f][%f] t = %f\n", i, plane[0], plane[1], plane[2],
                  plane[3], t);
    }
  }
  // Stored after the division, so that a hit yields finished planes. Entries stay until
  // resetViewContents replaces the whole cache.
  if (useCache) cache.frustumCache[{projection, modelview}] = cache.frustumPlanes;
  return true;
}

bool Renderer::computeFrustum(ViewContentsCache &cache) {
  if (RuntimeFlags::headless) return false;
  const GlMatrix projection = readGlMatrix(GL_PROJECTION_MATRIX);
  const GlMatrix modelview = readGlMatrix(GL_MODELVIEW_MATRIX);
  return computeFrustumPlanes(cache, projection, modelview,
                              Config::getInstance().getBool("EnableFrustrumCache", "false"));
}

// The cube is rejected only if all eight corners lie on or behind one plane. This may keep a cube
// that is just outside near a frustum edge, but does not drop one that reaches inside. With the
// plane (-1, 0, 0, 1), a cube at x = 3 of half-size 1 has its nearest corner at 2, giving -1, and
// is out; half-size 2.5 reaches 0.5, giving 0.5, and passes this plane.
bool Renderer::isCubeInFrustum(const FrustumPlanes &planes, float x, float y, float z, float size) {
  for (const FrustumPlane &p : planes) {
    bool inside = false;
    for (int corner = 0; corner < 8 && !inside; ++corner) {
      // The three low bits of the corner number choose the signs: corner 5, binary 101, is +x, -y,
      // +z.
      const float cx = x + ((corner & 1) != 0 ? size : -size);
      const float cy = y + ((corner & 2) != 0 ? size : -size);
      const float cz = z + ((corner & 4) != 0 ? size : -size);
      inside = p[0] * cx + p[1] * cy + p[2] * cz + p[3] > 0.0f;
    }
    if (!inside) return false;
  }
  return true;
}

// Sorts units into two lists: knownUnits takes those the player may see, wherever they are, and
// viewUnits those of them that are also in view. The test uses the planes or the quad as last
// computed, so computeVisibleQuad has to run first.
void Renderer::scanViewUnits(ViewContentsCache &cache, const World &world) {
  ++cache.unitScans;
  cache.viewUnits.clear();
  cache.knownUnits.clear();
  cache.viewBuildSites.clear();
  cache.viewUnits.reserve(ViewContentsCache::unitCapacity);
  cache.knownUnits.reserve(ViewContentsCache::unitCapacity);
  cache.viewBuildSites.reserve(ViewContentsCache::buildSiteCapacity);
  // Screen positions are keyed by world position alone, so those from an earlier camera would be
  // returned as current if they stayed.
  screenPositionCache.clear();

  const Map &map = *world.getMap();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      bool inView;
      if (enableFrustrumCalcs) {
        const Vec3f v = unit->getCurrVector();
        // The type's size is passed as the half-size, so a unit of size 2 is tested as a cube 4
        // wide.
        inView = isCubeInFrustum(cache.frustumPlanes, v.x, v.y, v.z,
                                 static_cast<float>(unit->getType()->getSize()));
      } else {
        inView = visibleQuad.contains(unit->getPos());
      }
      const bool visible = world.isUnitVisibleToPlayer(unit);
      if (inView && visible) {
        cache.viewUnits.push_back(unit);
        cache.knownUnits.push_back(unit);
      } else {
        // This scan only ever clears the flag; it does not set it for units that are in view.
        unit->setVisible(false);
        if (visible) cache.knownUnits.push_back(unit);
      }

      // Reached for units out of view as well, since a building site can be in view while its
      // builder is not.
      if (!unit->isBuildCommandPending()) continue;
      const PendingBuild pending = unit->getPendingBuild();
      const BuildSite site{pending.unit, pending.facing, pending.pos, pending.buildType};
      if (site.buildType == nullptr) continue;
      bool siteInView;
      if (enableFrustrumCalcs) {
        // Map cells are x and y, but in the world the height is y, so the cell's y goes in as z.
        siteInView = isCubeInFrustum(
            cache.frustumPlanes, static_cast<float>(site.pos.x), truncatedCellHeight(map, site.pos),
            static_cast<float>(site.pos.y), static_cast<float>(site.buildType->getSize()));
      } else {
        siteInView = visibleQuad.contains(site.pos);
      }
      if (siteInView && world.isBuildSiteVisibleToPlayer(pending)) {
        cache.viewBuildSites.push_back(site);
      }
    }
  }
}

void Renderer::scanViewCells(ViewContentsCache &cache, const World &world) {
  ++cache.cellScans;
  // The flags have to be cleared while the old list still exists, or an object that left the view
  // would stay marked visible. The pointers must still be valid here, which is why forgetObject
  // removes deleted objects from the list.
  for (Object *object : cache.viewObjects) object->setVisible(false);
  cache.viewObjects.clear();
  cache.viewSurfaceCells.clear();
  cache.viewObjects.reserve(ViewContentsCache::objectCapacity);
  cache.viewSurfaceCells.reserve(ViewContentsCache::cellCapacity);

  const Map &map = *world.getMap();
  const bool revealed = world.isWorldRevealedToPlayer(world.getThisFactionIndex());
  const int team = world.getThisTeamIndex();
  const auto &q = visibleQuad.p;
  QuadPosIterator objectWalk(&map, q[0], q[1], q[2], q[3], objectWalkStep);
  while (objectWalk.next()) {
    const Vec2i &pos = objectWalk.getPos();
    // The visible quad can reach past the edge of the map, so positions outside are skipped before
    // the cell is looked up.
    if (!map.isInside(pos)) continue;
    const SurfaceCell *sc = map.getSurfaceCell(Map::toSurfaceCoords(pos));
    Object *object = sc->getObject();
    if (object == nullptr) continue;
    if (enableFrustrumCalcs) {
      const Vec3f &v = object->getPos();
      if (!isCubeInFrustum(cache.frustumPlanes, v.x, v.y, v.z, objectCullSize)) {
        object->setVisible(false);
        continue;
      }
    }
    if (revealed || sc->isExplored(team)) {
      cache.viewObjects.push_back(object);
      object->setVisible(true);
    }
  }

  // The map markers' cells in view get their screen positions, which the HUD reads.
  const Game *match = game;
  // The empty map covers a scan without a game; getViewContents itself returns before scanning in
  // that case.
  const std::map<Vec2i, MarkedCell> markers = match != nullptr
                                                  ? match->getHudState()->getMapMarkedCellList()
                                                  : std::map<Vec2i, MarkedCell>();

  // The corners go from map cells to surface cells, so the walk below advances by 1 where the
  // object walk advances by a whole surface cell.
  const Vec2i s0 = q[0] / cellsPerSurfaceCell;
  const Vec2i s1 = q[1] / cellsPerSurfaceCell;
  const Vec2i s2 = q[2] / cellsPerSurfaceCell;
  const Vec2i s3 = q[3] / cellsPerSurfaceCell;
  QuadPosIterator cellWalk(&map, s0, s1, s2, s3, 1);
  while (cellWalk.next()) {
    const Vec2i &sPos = cellWalk.getPos();
    // The last column and row are left out along with positions off the grid: with a surface width
    // of 64, x from 0 to 62 passes.
    if (sPos.x < 0 || sPos.y < 0 || sPos.x >= map.getSurfaceW() - 1 ||
        sPos.y >= map.getSurfaceH() - 1) {
      continue;
    }
    if (enableFrustrumCalcs) {
      const Vec3f &v = map.getSurfaceCell(sPos)->getVertex();
      if (!isCubeInFrustum(cache.frustumPlanes, v.x, v.y, v.z, surfaceCellCullSize)) continue;
    }
    cache.viewSurfaceCells.push_back(sPos);
    if (markers.count(sPos) != 0) {
      cache.markedCellScreenPositions[sPos] =
          projectToScreen(map.getSurfaceCell(sPos)->getVertex());
    }
  }
}

// Units are rescanned when the world frame or the quad changes, cells only when the quad changes
// or a rebuild is forced. With a still camera, going from frame 100 to 101 rescans units once and
// keeps the cells, and a second call in frame 101 returns the lists untouched.
ViewContentsCache &Renderer::getViewContents(bool rebuildIfStale, bool forceRebuild) {
  const World *world = game != nullptr ? game->getWorld() : nullptr;
  if (world == nullptr) return viewContents;
  ViewContentsCache &cache = viewContents;
  const bool quadMoved = visibleQuad != cache.quadStamp;
  if (!forceRebuild &&
      !(rebuildIfStale && (world->getFrameCount() != cache.frameStamp || quadMoved))) {
    return cache;
  }
  // Units go first because their scan empties screenPositionCache, from which projectToScreen
  // serves the marked cells in scanViewCells. In the other order those cells could get positions
  // of the previous camera.
  scanViewUnits(cache, *world);
  if (forceRebuild || quadMoved) scanViewCells(cache, *world);
  cache.frameStamp = world->getFrameCount();
  cache.quadStamp = visibleQuad;
  return cache;
}

// The result is kept per exact position until the next unit scan. Headless, a default vector is
// stored and returned. A miss replaces the current projection and modelview matrices, so a caller
// in the middle of drawing must load its own again.
Vec3f Renderer::projectToScreen(const Vec3f &pos) {
  const auto found = screenPositionCache.find(pos);
  if (found != screenPositionCache.end()) return found->second;
  Vec3f result;
  if (!RuntimeFlags::headless) {
    loadProjectionMatrix();
    loadGameCameraMatrix();
    const Metrics &metrics = Metrics::getInstance();
    result = projectWithCurrentMatrices(pos, metrics.getScreenW(), metrics.getScreenH());
  }
  screenPositionCache[pos] = result;
  return result;
}

// Called from the destructors: the lists only lose the pointer. Rebuilding them here would walk
// the units of a faction that is being deleted. A deleted builder's sites go too, since the ghost
// pass reads the builder's faction.
void Renderer::forgetObject(Object *object) {
  auto &objects = viewContents.viewObjects;
  const auto found = std::find(objects.begin(), objects.end(), object);
  if (found != objects.end()) objects.erase(found);
}

void Renderer::forgetUnit(Unit *unit) {
  // A unit in view and visible to the player is in both lists, so both are searched; a unit in
  // neither is no error.
  for (std::vector<Unit *> *units : {&viewContents.viewUnits, &viewContents.knownUnits}) {
    const auto found = std::find(units->begin(), units->end(), unit);
    if (found != units->end()) units->erase(found);
  }
  std::erase_if(viewContents.viewBuildSites,
                [unit](const BuildSite &site) { return site.builder == unit; });
  const auto drawn = std::find(screenPositionUnits.begin(), screenPositionUnits.end(), unit);
  if (drawn != screenPositionUnits.end()) screenPositionUnits.erase(drawn);
}

}  // namespace Game
}  // namespace Vrell
