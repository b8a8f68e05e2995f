// Picking for the input handlers, between frames: the map cell under a screen point from the last
// frame's depth buffer, and the units (and a resource object) under a point or a dragged box by
// the selection buffer, colour picking or a frustum test. Each looks only at what the last frame's
// view lists hold, so that nothing off screen or under the fog can be picked.
#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "game/game.h"
#include "global/config.h"
#include "global/metrics.h"
#include "graphics/color_pick.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;

namespace {

// The same projection as the game's: degrees of the vertical field of view, and the near plane
// in world units.
constexpr double pickFieldOfViewDegrees = 60.0;
constexpr double pickNearPlane = 1.0;
// A click, or a box thinner than this (virtual units), picks over a region this wide.
constexpr int minPickExtent = 2;
// Map objects stand for cubes of this half-size (world units) in the frustum test.
constexpr float objectPickSize = 1.0f;

struct RealRect {
  int x, y, w, h;
};

// Virtual-screen units to real pixels, multiplying first so that nothing is lost on the way.
int toRealX(int x) {
  const Metrics &metrics = Metrics::getInstance();
  return x * metrics.getScreenW() / metrics.getVirtualWidth();
}
int toRealY(int y) {
  const Metrics &metrics = Metrics::getInstance();
  return y * metrics.getScreenH() / metrics.getVirtualHeight();
}

int pickExtent(int a, int b) {
  const int extent = std::abs(a - b);
  return extent <= 1 ? minPickExtent : extent;
}

// Identity, the pick region around the box's centre in the virtual viewport, then the game's
// perspective without the photo mode's far plane.
void loadPickProjection(const Vec2i &posDown, const Vec2i &posUp) {
  const Metrics &metrics = Metrics::getInstance();
  std::array<GLint, 4> viewport = {0, 0, metrics.getVirtualWidth(), metrics.getVirtualHeight()};
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPickMatrix((posDown.x + posUp.x) / 2, (posDown.y + posUp.y) / 2,
                pickExtent(posDown.x, posUp.x), pickExtent(posDown.y, posUp.y), viewport.data());
  gluPerspective(pickFieldOfViewDegrees, metrics.getAspectRatio(), pickNearPlane,
                 Renderer::perspFarPlane);
}

// The game's projection with the plain far plane, whatever the photo mode.
void loadGameProjectionPlainFar() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(pickFieldOfViewDegrees, Metrics::getInstance().getAspectRatio(), pickNearPlane,
                 Renderer::perspFarPlane);
}

void printSelectionError(Shared::Util::SourceSite site) {
  const GLenum error = glGetError();
  std::printf("OpenGL error #%d [0x%X] : [%s] " KORVANE_AT_FILE_LINE_FORMAT "\n",
              static_cast<int>(error), static_cast<unsigned>(error),
              reinterpret_cast<const char *>(gluErrorString(error)), site.file, site.line);
  std::fflush(stdout);
}

}  // namespace

Vec2i Renderer::cellOfWorldPoint(double wx, double wz, bool exactCoords) {
  const double offset = exactCoords ? 0.0 : 0.5;
  return Vec2i(static_cast<int>(wx + offset), static_cast<int>(wz + offset));
}

bool Renderer::computePosition(const Vec2i &screenPos, Vec2i &worldPos, bool exactCoords) {
  if (RuntimeFlags::headless || game == nullptr) return false;
  const int x = toRealX(screenPos.x);
  const int y = toRealY(screenPos.y);
  GLfloat depth = 0.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

  loadProjectionMatrix();
  loadGameCameraMatrix();
  std::array<GLdouble, 16> modelview{};
  std::array<GLdouble, 16> projection{};
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
  glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
  const Metrics &metrics = Metrics::getInstance();
  const std::array<GLint, 4> viewport = {0, 0, metrics.getScreenW(), metrics.getScreenH()};
  GLdouble wx = 0.0;
  GLdouble wy = 0.0;
  GLdouble wz = 0.0;
  gluUnProject(x, y, depth, modelview.data(), projection.data(), viewport.data(), &wx, &wy, &wz);

  worldPos = cellOfWorldPoint(wx, wz, exactCoords);
  const Map &map = *game->getWorld()->getMap();
  return worldPos.x >= 0 && worldPos.x < map.getW() && worldPos.y >= 0 && worldPos.y < map.getH();
}

void Renderer::computeSelected(std::vector<Unit *> &units, const Object *&obj,
                               bool withObjectSelection, const Vec2i &posDown, const Vec2i &posUp) {
  const std::string selectionType = Shared::Util::toLowerCase(
      Config::getInstance().getString("SelectionType", selectionTypeDefault));
  if (selectionType == "color") {
    pickByColour(units, obj, withObjectSelection, posDown, posUp);
  } else if (selectionType == "frustum") {
    pickByFrustum(units, obj, withObjectSelection, posDown, posUp);
  } else {
    pickBySelectionBuffer(units, obj, withObjectSelection, posDown, posUp);
  }
}

void Renderer::pickBySelectionBuffer(std::vector<Unit *> &units, const Object *&obj,
                                     bool withObjectSelection, const Vec2i &posDown,
                                     const Vec2i &posUp) {
  if (RuntimeFlags::headless || game == nullptr) return;
  std::array<GLuint, selectionBufferEntries> buffer{};
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  if (glRenderMode(GL_SELECT) < 0) printSelectionError(KORVANE_HERE);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  loadPickProjection(posDown, posUp);
  loadGameCameraMatrix();
  renderUnitsBare(false, false);
  if (withObjectSelection) renderObjectsBare(false, true, false);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  const GLint hits = glRenderMode(GL_RENDER);
  if (hits < 0) {
    printSelectionError(KORVANE_HERE);
    return;
  }
  const ViewContentsCache &cache = getViewContents(true, false);
  for (GLint i = 0; i < hits; ++i) {
    // Every name is pushed alone: count, minimum depth, maximum depth, name.
    const GLuint name = buffer[static_cast<std::size_t>(i) * 4 + 3];
    if (name < static_cast<GLuint>(pickObjectNameBase)) {
      if (name >= cache.viewUnits.size()) continue;
      Unit *unit = cache.viewUnits[name];
      if (unit != nullptr && unit->isAlive()) units.push_back(unit);
    } else {
      const GLuint index = name - static_cast<GLuint>(pickObjectNameBase);
      if (index >= cache.viewObjects.size() || cache.viewObjects[index] == nullptr) continue;
      obj = cache.viewObjects[index];
      if (withObjectSelection) break;
    }
  }
}

void Renderer::pickByColour(std::vector<Unit *> &units, const Object *&obj,
                            bool withObjectSelection, const Vec2i &posDown, const Vec2i &posUp) {
  if (RuntimeFlags::headless || game == nullptr) return;
  // A region narrower than a real pixel still reads one, so that a click on a screen smaller
  // than the virtual one picks what lies under it.
  const RealRect rect{toRealX(std::min(posDown.x, posUp.x)), toRealY(std::min(posDown.y, posUp.y)),
                      std::max(1, toRealX(std::max(std::abs(posUp.x - posDown.x), minPickExtent))),
                      std::max(1, toRealY(std::max(std::abs(posUp.y - posDown.y), minPickExtent)))};

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  loadGameProjectionPlainFar();
  loadGameCameraMatrix();
  // The depth buffer still holds the last frame, where every unit in view lies at exactly the
  // depth it is drawn at now: a strict test would hide what it should show.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);

  bool unitPicked = false;
  const std::vector<Unit *> drawn = renderUnitsBare(false, true);
  if (!drawn.empty()) {
    for (const int index : Shared::Graphics::BaseColorPickEntity::getPickedList(
             rect.x, rect.y, rect.w, rect.h, drawn)) {
      if (index < 0 || static_cast<std::size_t>(index) >= drawn.size()) continue;
      Unit *unit = drawn[static_cast<std::size_t>(index)];
      if (unit == nullptr || !unit->isAlive()) continue;
      units.push_back(unit);
      unitPicked = true;
    }
  }
  if (withObjectSelection && !unitPicked) {
    const std::vector<Object *> objects = renderObjectsBare(false, true, true);
    for (const int index : Shared::Graphics::BaseColorPickEntity::getPickedList(
             rect.x, rect.y, rect.w, rect.h, objects)) {
      if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) continue;
      if (objects[static_cast<std::size_t>(index)] == nullptr) continue;
      obj = objects[static_cast<std::size_t>(index)];
      break;
    }
  }
  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void Renderer::pickByFrustum(std::vector<Unit *> &units, const Object *&obj,
                             bool withObjectSelection, const Vec2i &posDown, const Vec2i &posUp) {
  if (RuntimeFlags::headless || game == nullptr) return;
  ViewContentsCache pick;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  loadPickProjection(posDown, posUp);
  loadGameCameraMatrix();
  computeFrustum(pick);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();

  const ViewContentsCache &cache = getViewContents(true, false);
  for (Unit *unit : cache.viewUnits) {
    if (!unit->isAlive()) continue;
    const Vec3f v = unit->getCurrVector();
    if (isCubeInFrustum(pick.frustumPlanes, v.x, v.y, v.z,
                        static_cast<float>(unit->getType()->getSize()))) {
      units.push_back(unit);
    }
  }
  if (!withObjectSelection) return;
  for (Object *object : cache.viewObjects) {
    const Vec3f &v = object->getPos();
    if (isCubeInFrustum(pick.frustumPlanes, v.x, v.y, v.z, objectPickSize)) {
      obj = object;
      return;
    }
  }
}

}  // namespace Game
}  // namespace Vrell
