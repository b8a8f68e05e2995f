/*
 * Draws a top-down map preview with immediate-mode OpenGL: a coloured quad per cell, a point for
 * an object or cliff, edge lines that show height steps, and crosses for resources and start
 * locations. initMapSurface sets the winding, culling and clear colour that renderMap relies on
 * but does not set itself. renderMap works in pixel units with the origin at the bottom left,
 * while map row 0 lies at the top, so rows are subtracted from the client height.
 */
#include "graphics/base_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>

#include "graphics/map_preview_colors.h"
#include "graphics/map_preview_view.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

namespace {

// Start-location crosses stand out from the one-pixel cell edges.
constexpr float startLocationLineWidth = 3.0f;

const auto &objectColors = MapPreviewColors::objects;
const auto &resourceColors = MapPreviewColors::resources;
const auto &startLocationColors = MapPreviewColors::startLocations;

void color(const Vec3f &c) {
  glColor3f(c.x, c.y, c.z);
}

void line(float x0, float y0, float x1, float y1) {
  glBegin(GL_LINES);
  glVertex2f(x0, y0);
  glVertex2f(x1, y1);
  glEnd();
}

}  // namespace

void BaseRenderer::initMapSurface(int, int) {
  // The strips in renderMap start lower left, upper left, lower right, which is clockwise with y
  // pointing up. Under OpenGL's default counter-clockwise front face, culling would remove them.
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT, GL_FILL);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
}

void BaseRenderer::renderMap(const MapPreviewView *map, int x, int y, int clientW, int clientH,
                             int cellSize, bool grid) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, clientW, 0, clientH, 1, -1);
  glViewport(0, 0, clientW, clientH);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The line width and point size are restored with the colour: the passes drawn after the
  // preview must not inherit the thick start-location lines.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
  glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
  glLineWidth(1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0.0f, 0.0f, 0.0f);

  // The clear above has already run, so a null map or a cell size of zero or less leaves a blank
  // surface. This exit has to undo both pushes itself.
  if (map == nullptr || cellSize <= 0) {
    glPopAttrib();
    glPopMatrix();
    return;
  }

  const float cs = static_cast<float>(cellSize);
  const float top = static_cast<float>(clientH);
  // Scaled like alt below, so that the two can be subtracted to give the depth of water over a
  // cell.
  const float waterLevel = static_cast<float>(map->getWaterLevel()) / MapPreviewColors::heightScale;
  const bool cliffs = map->getCliffLevel() > 0;
  Vec3f surfaceColor(0.0f, 0.0f, 0.0f);

  for (int j = 0; j < map->getH(); ++j) {
    for (int i = 0; i < map->getW(); ++i) {
      const int screenX = x + i * cellSize;
      // The lower edge of the cell including the y offset, used only for the visibility test; the
      // vertices omit the offset because glTranslatef adds it. With clientH 100, cellSize 10 and y
      // 0, row 0 gives 90 and is drawn, while row 10 gives -10 and is skipped.
      const int screenY = y + clientH - (j + 1) * cellSize;
      if (screenX <= -cellSize || screenX >= clientW || screenY <= -cellSize ||
          screenY >= clientH) {
        continue;
      }
      const float left = static_cast<float>(i) * cs;
      const float right = left + cs;
      const float upper = top - static_cast<float>(j) * cs;
      const float lower = upper - cs;

      const float height = map->getHeight(i, j);
      const float alt = height / MapPreviewColors::heightScale;
      const float water = std::max(waterLevel - alt, 0.0f);
      // An unknown surface looks like the cell before it.
      surfaceColor =
          MapPreviewColors::surface(map->getSurface(i, j), alt, water).value_or(surfaceColor);
      const bool cliff = cliffs && map->isCliff(i, j);
      // The cliff colour replaces the surface colour in the same variable, so it also shades the
      // edges below and is what a following unknown surface inherits.
      if (cliff) surfaceColor = Vec3f(alt * 0.95f, alt * 0.8f, water);

      color(surfaceColor);
      glBegin(GL_TRIANGLE_STRIP);
      glVertex2f(left, lower);
      glVertex2f(left, upper);
      glVertex2f(right, lower);
      glVertex2f(right, upper);
      glEnd();

      const int object = map->getObject(i, j);
      if (object != 0 || cliff) {
        // A cliff without an object gets a point too, in entry 0. Object numbers outside the
        // table, negative ones included, also fall back to entry 0 instead of indexing past it.
        const bool known = object >= 0 && object < static_cast<int>(objectColors.size());
        color(known ? objectColors[static_cast<std::size_t>(object)] : objectColors[0]);
        glPointSize(cs * 0.5f);
        glBegin(GL_POINTS);
        glVertex2f(left + cs / 2.0f, top - cs / 2.0f - static_cast<float>(j) * cs);
        glEnd();
      }

      const bool hasLeft = i > 0;
      const bool hasAbove = j > 0;
      // On the left and top borders the cell's own height stands in for the neighbour, which keeps
      // the lookup inside the map.
      const float leftHeight = hasLeft ? map->getHeight(i - 1, j) : height;
      const float aboveHeight = hasAbove ? map->getHeight(i, j - 1) : height;

      // Dark edges mark a higher neighbour, or every cell edge when the grid is on. A cell handles
      // only its left and upper edges; the other two belong to the cells to the right and below.
      color(surfaceColor * 0.5f);
      if (grid || (hasLeft && leftHeight > height)) line(left, lower, left, upper);
      if (grid || (hasAbove && aboveHeight > height)) line(left, upper, right, upper);

      // Bright edges mark a cell higher than its neighbour. They come after the dark ones so that
      // they cover grid lines on the same edge.
      color(surfaceColor * 2.0f);
      if (hasLeft && height > leftHeight) line(left, lower, left, upper);
      if (hasAbove && height > aboveHeight) line(left, upper, right, upper);

      const int resource = map->getResource(i, j);
      // Resource numbers start at 1, so resource 1 uses colour 0; 0 and numbers beyond the table
      // draw nothing.
      if (resource >= 1 && resource <= static_cast<int>(resourceColors.size())) {
        color(resourceColors[static_cast<std::size_t>(resource - 1)]);
        line(left, upper, right, lower);
        line(left, lower, right, upper);
      }
    }
  }

  glLineWidth(startLocationLineWidth);
  // Limited by the colour table, so a map with more factions shows crosses only for the first
  // ones.
  const int players = std::min(map->getMaxFactions(), static_cast<int>(startLocationColors.size()));
  for (int i = 0; i < players; ++i) {
    color(startLocationColors[static_cast<std::size_t>(i)]);
    const float sx = static_cast<float>(map->getStartLocationX(i));
    const float sy = static_cast<float>(map->getStartLocationY(i));
    // The cross spans three cells each way, centred on the start cell: sx 5 with 10-pixel cells
    // runs from 40 to 70, around the cell from 50 to 60.
    line((sx - 1) * cs, top - (sy - 1) * cs, (sx + 2) * cs, top - (sy + 2) * cs);
    line((sx - 1) * cs, top - (sy + 2) * cs, (sx + 2) * cs, top - (sy - 1) * cs);
  }

  glPopAttrib();
  glPopMatrix();
}

}  // namespace Graphics
}  // namespace Shared
