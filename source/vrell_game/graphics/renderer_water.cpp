// The see-through water sheet of the 3D pass over the submerged terrain in view: one triangle
// strip per row of surface cells, broken at dry cells, more opaque over deeper ground; and the
// splashes where units wade, growing and fading as they age.
#include <GL/glew.h>

#include <algorithm>

#include "game/game.h"
#include "global/core_data.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/tileset.h"
#include "world/water_effects.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;

namespace {

// The flat sheet of a driver without 3D textures, or with them switched off.
constexpr float plainWaterColor[4] = {0.5f, 0.5f, 1.0f, 0.5f};
// Ground this many world units below the water level, times the depth, shows no more of itself:
// 1.5 makes the water opaque at 2/3 of a unit deep.
constexpr float waterDepthOpacity = 1.5f;

struct WaterVertexSource {
  float level;
  float phase;
};

// One vertex of the sheet over the surface cell at column i; row is 0 for the near cell of the
// strip and 1 for the far one, whose z is one surface cell further.
void waterVertex(const SurfaceCell *cell, const WaterVertexSource &water, int i, int j, int row) {
  const float alpha =
      Shared::Util::clamp((water.level - cell->getHeight()) * waterDepthOpacity, 0.0f, 1.0f);
  const float material[4] = {1.0f, 1.0f, 1.0f, alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
  glMultiTexCoord2fv(GL_TEXTURE1, &cell->getFogTexCoord().x);
  glTexCoord3f(static_cast<float>(i), static_cast<float>(row), water.phase);
  glVertex3f(static_cast<float>(i * cellsPerSurfaceCell), water.level,
             static_cast<float>((j + row) * cellsPerSurfaceCell));
}

// The third texture coordinate of the waves: the splash list's shared phase.
float waterPhase(const World &world) {
  return world.getWaterEffects()->getAnim();
}

// Splashes lie this far above the water sheet (world units) so that they do not fight with it.
constexpr float splashLift = 0.001f;

}  // namespace

void Renderer::renderWater() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const World *world = game->getWorld();
  const Shared::Graphics::Texture2D *fowTex = world->getMinimap()->getFowTexture();
  if (fowTex == nullptr) return;

  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  if (textures3D) {
    const Shared::Graphics::Texture3D *waterTex = world->getTileset()->getWaterTex();
    if (waterTex == nullptr) {
      glPopAttrib();
      throw korvane_runtime_error("waterTex == NULL");
    }
    glEnable(GL_TEXTURE_3D);
    glBindTexture(GL_TEXTURE_3D, Shared::Graphics::Gl::TextureGl::handleOf(waterTex));
  } else {
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(plainWaterColor);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(fowTex));
  glActiveTexture(GL_TEXTURE0);

  const Map &map = *world->getMap();
  const bool revealed = world->isWorldRevealedToPlayer(world->getThisFactionIndex());
  const int team = world->getThisTeamIndex();
  Vec2i low = visibleQuad.p[0];
  Vec2i high = visibleQuad.p[0];
  for (const Vec2i &corner : visibleQuad.p) {
    low.x = std::min(low.x, corner.x);
    low.y = std::min(low.y, corner.y);
    high.x = std::max(high.x, corner.x);
    high.y = std::max(high.y, corner.y);
  }
  const int x0 = std::clamp(low.x / cellsPerSurfaceCell, 0, map.getSurfaceW() - 1);
  const int y0 = std::clamp(low.y / cellsPerSurfaceCell, 0, map.getSurfaceH() - 1);
  const int x1 = std::clamp(high.x / cellsPerSurfaceCell, 0, map.getSurfaceW() - 1);
  const int y1 = std::clamp(high.y / cellsPerSurfaceCell, 0, map.getSurfaceH() - 1);
  const WaterVertexSource water{
      Shared::Util::truncateToDecimals(map.getWaterLevel(), heightDecimals), waterPhase(*world)};

  // A strip runs over the wet cells of a row and ends on the first dry one after them.
  bool stripOpen = true;
  for (int j = y0; j < y1; ++j) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = x0; i <= x1; ++i) {
      const SurfaceCell *tc0 = map.getSurfaceCell(i, j);
      const SurfaceCell *tc1 = map.getSurfaceCell(i, j + 1);
      if (tc0 == nullptr) throw korvane_runtime_error("tc0 == NULL");
      if (tc1 == nullptr) throw korvane_runtime_error("tc1 == NULL");
      // Each column on its own: water over unexplored ground would show the map's shape.
      const bool shown = revealed || tc0->isExplored(team) || tc1->isExplored(team);
      if (shown && tc0->getNearWater()) {
        glNormal3f(0.0f, 1.0f, 0.0f);
        triangleCount += 2;
        pointCount += 2;
        waterVertex(tc1, water, i, j, 1);
        waterVertex(tc0, water, i, j, 0);
        stripOpen = true;
      } else if (stripOpen) {
        pointCount += 2;
        waterVertex(tc1, water, i, j, 1);
        waterVertex(tc0, water, i, j, 0);
        glEnd();
        glBegin(GL_TRIANGLE_STRIP);
        stripOpen = false;
      }
    }
    glEnd();
  }
  glPopAttrib();
}

void Renderer::renderWaterSplashes() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const World *world = game->getWorld();
  const Map &map = *world->getMap();
  const WaterEffects &effects = *world->getWaterEffects();
  const bool revealed = world->isWorldRevealedToPlayer(world->getThisFactionIndex());
  const int team = world->getThisTeamIndex();
  const float height =
      Shared::Util::truncateToDecimals(map.getWaterLevel(), heightDecimals) + splashLift;

  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glEnable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_COLOR_MATERIAL);
  glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(
                                   CoreData::getInstance().getWaterSplashTexture()));
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  static constexpr GLfloat texCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  static constexpr GLfloat normals[12] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                          0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glNormalPointer(GL_FLOAT, 0, normals);
  for (int i = 0; i < effects.getWaterSplashCount(); ++i) {
    const WaterSplash &splash = *effects.getWaterSplash(i);
    if (!splash.getEnabled()) continue;
    const Shared::Graphics::Vec2f &pos = splash.getPos();
    const Vec2i surfacePos =
        Map::toSurfaceCoords(Vec2i(static_cast<int>(pos.x), static_cast<int>(pos.y)));
    if (!map.isInsideSurface(surfacePos)) continue;
    if (!revealed && !map.getSurfaceCell(surfacePos)->isVisible(team)) continue;
    // The ring grows with the splash's age and fades as it does.
    const float r = static_cast<float>(splash.getSize()) * splash.getAnim();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f - splash.getAnim());
    const GLfloat vertices[12] = {pos.x - r, height, pos.y + r, pos.x - r, height, pos.y - r,
                                  pos.x + r, height, pos.y + r, pos.x + r, height, pos.y - r};
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    triangleCount += 2;
    pointCount += 4;
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
}

}  // namespace Game
}  // namespace Vrell
