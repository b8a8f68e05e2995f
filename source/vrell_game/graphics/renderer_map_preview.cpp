// The lobbies' and the mod centre's picture of a map, seen from above: a cell coloured by its
// surface and height, dark and bright lines where the ground steps, the objects and resources when
// asked, and a cross on every start location. Drawn on the screen, or into a texture of its own
// where the driver has frame buffers.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "global/config.h"
#include "global/metrics.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/map_preview_colors.h"
#include "graphics/map_preview_view.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::MapPreviewColors;
using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;

namespace {

// The picture on the screen is this many virtual units square, whatever the map's size.
constexpr int screenPreviewSize = 128;
// Classes 0 (none) and 10 get no point.
constexpr int lastMarkedObjectClass = 9;
// Cliff lines: the cell's colour darkened where the neighbour is higher, brightened where lower.
constexpr float cliffDark = 0.5f;
constexpr float cliffBright = 2.0f;
// Start-location crosses: line widths in pixels, and the arm beyond the location's cells in
// preview units (at least minimumMark on the screen).
constexpr float startLineWidth = 3.0f;
constexpr float textureStartLineWidth = 14.0f;
constexpr float textureStartMark = 24.0f;
constexpr float minimumStartMark = 4.0f;
constexpr int verticesPerStartLocation = 4;

void line(const Vec3f &color, float x0, float y0, float x1, float y1) {
  glColor3fv(&color.x);
  glBegin(GL_LINES);
  glVertex2f(x0, y0);
  glVertex2f(x1, y1);
  glEnd();
}

}  // namespace

bool Renderer::mapPreviewFrameBuffers() {
  if (!mapPreviewFrameBuffersTested) {
    mapPreviewFrameBuffersTested = true;
    Shared::Graphics::Gl::Texture2DGl probe;
    mapPreviewFrameBuffersUsable = Shared::Graphics::Gl::TextureGl::supportsFrameBuffers();
  }
  // The legacy setting switches the texture path off for good.
  if (Config::getInstance().getBool("LegacyMapPreviewRendering", "false")) {
    mapPreviewFrameBuffersUsable = false;
  }
  return mapPreviewFrameBuffersUsable;
}

bool Renderer::isPreviewFrameBufferComplete(Texture2D *texture) {
  auto *target = dynamic_cast<Shared::Graphics::Gl::TextureGl *>(texture);
  return target != nullptr && target->checkFrameBufferStatus();
}

void Renderer::renderMapPreview(const Shared::Graphics::MapPreviewView *map, bool renderAll,
                                int screenX, int screenY, Texture2D **renderToTexture) {
  if (RuntimeFlags::headless || map == nullptr) return;
  const bool frameBuffers = mapPreviewFrameBuffers();
  const Metrics &metrics = Metrics::getInstance();
  const int w = map->getW();
  const int h = map->getH();
  float size = static_cast<float>(screenPreviewSize);
  float cs = size / static_cast<float>(std::max(w, h));

  bool textureMode = false;
  if (frameBuffers && renderToTexture != nullptr) {
    const int s = std::min(metrics.getVirtualWidth(), metrics.getVirtualHeight());
    std::unique_ptr<Texture2D> texture = newUnscopedTexture(s, s, 4);
    auto *target = dynamic_cast<Shared::Graphics::Gl::TextureGl *>(texture.get());
    if (target != nullptr) {
      target->initFrameBuffer();
      if (isPreviewFrameBufferComplete(texture.get())) {
        textureMode = true;
        size = static_cast<float>(s);
        // The whole map fits the texture, whatever its size.
        cs = size / static_cast<float>(std::max(w, h));
        *renderToTexture = texture.release();
      } else {
        Shared::Graphics::Gl::TextureGl::bindDefaultFrameBuffer();
      }
    }
    if (!textureMode) {
      if (texture != nullptr) texture->end();
      *renderToTexture = nullptr;
    }
  }

  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  GLint savedViewport[4] = {0, 0, 0, 0};
  if (textureMode) {
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glOrtho(0, size, 0, size, 0, 1);
    glViewport(0, 0, static_cast<GLsizei>(size), static_cast<GLsizei>(size));
  } else {
    glOrtho(0, metrics.getVirtualWidth(), 0, metrics.getVirtualHeight(), 0, 1);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // (screenX, screenY) is the picture's top-left corner.
  if (!textureMode)
    glTranslatef(static_cast<float>(screenX), static_cast<float>(screenY) - size, 0);

  glPushAttrib(GL_CURRENT_BIT);
  glLineWidth(1);
  glColor3f(0, 0, 0);
  const float water = static_cast<float>(map->getWaterLevel()) / MapPreviewColors::heightScale;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float top = size - static_cast<float>(y) * cs;
      const float bottom = top - cs;
      const float left = static_cast<float>(x) * cs;
      const float right = static_cast<float>(x + 1) * cs;
      const float height = map->getHeight(x, y);
      const float a = height / MapPreviewColors::heightScale;
      const float wet = std::max(water - a, 0.0f);
      // A file's byte beyond the known surfaces: black but for the water.
      const Vec3f color =
          MapPreviewColors::surface(map->getSurface(x, y), a, wet).value_or(Vec3f(0.0f, 0.0f, wet));
      glColor3fv(&color.x);
      glBegin(GL_TRIANGLE_STRIP);
      glVertex2f(left, bottom);
      glVertex2f(left, top);
      glVertex2f(right, bottom);
      glVertex2f(right, top);
      glEnd();

      if (renderAll) {
        const int object = map->getObject(x, y);
        if (object > 0 && object <= lastMarkedObjectClass) {
          glColor3fv(&MapPreviewColors::objects[static_cast<std::size_t>(object)].x);
          glPointSize(cs * 0.5f);
          glBegin(GL_POINTS);
          glVertex2f(left + cs * 0.5f, bottom + cs * 0.5f);
          glEnd();
        }
      }

      const bool hasLeft = x > 0;
      const bool hasUp = y > 0;
      const float leftHeight = hasLeft ? map->getHeight(x - 1, y) : height;
      const float upHeight = hasUp ? map->getHeight(x, y - 1) : height;
      if (hasLeft && leftHeight > height) line(color * cliffDark, left, bottom, left, top);
      if (hasUp && upHeight > height) line(color * cliffDark, left, top, right, top);
      if (hasLeft && leftHeight < height) line(color * cliffBright, left, bottom, left, top);
      if (hasUp && upHeight < height) line(color * cliffBright, left, top, right, top);

      const int resource = map->getResource(x, y);
      if (renderAll && resource > 0 &&
          resource <= static_cast<int>(MapPreviewColors::resources.size())) {
        const Vec3f &mark = MapPreviewColors::resources[static_cast<std::size_t>(resource - 1)];
        line(mark, left, bottom, right, top);
        line(mark, left, top, right, bottom);
      }
    }
  }

  glLineWidth(textureMode ? textureStartLineWidth : startLineWidth);
  const float m = textureMode ? textureStartMark : std::max(minimumStartMark, cs);
  const int locations =
      std::min(map->getMaxFactions(), static_cast<int>(MapPreviewColors::startLocations.size()));
  std::vector<float> vertices;
  std::vector<float> colors;
  for (int i = 0; i < locations; ++i) {
    const float sx = static_cast<float>(map->getStartLocationX(i));
    const float sy = static_cast<float>(map->getStartLocationY(i));
    const float x0 = (sx - 1) * cs;
    const float x1 = (sx + 1) * cs + m;
    const float yHigh = size - (sy - 1) * cs;
    const float yLow = size - (sy + 1) * cs - m;
    for (const float v : {x0, yHigh, x1, yLow, x0, yLow, x1, yHigh}) vertices.push_back(v);
    const Vec3f &color = MapPreviewColors::startLocations[static_cast<std::size_t>(i)];
    for (int k = 0; k < verticesPerStartLocation; ++k) {
      colors.insert(colors.end(), {color.x, color.y, color.z});
    }
  }
  if (!vertices.empty()) {
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, colors.data());
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glDrawArrays(GL_LINES, 0, locations * verticesPerStartLocation);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glLineWidth(1);

  glPopMatrix();
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  if (textureMode) {
    Shared::Graphics::Gl::TextureGl::bindDefaultFrameBuffer();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  }
}

}  // namespace Game
}  // namespace Vrell
