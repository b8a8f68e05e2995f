// The terrain of the 3D world pass and what lights it: the sun or moon as light 0, the unit
// lights of the night, the tinted distance fog, and the surface cells drawn either in batches by
// terrain texture or one strip per cell.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "game/game.h"
#include "game/game_camera.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/opengl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/model_renderer.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/tileset.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;

namespace {

// Sun and moon are directions this far away (world units).
constexpr float celestialLightDistance = 10000000.0f;
// Ambient light of light 0, as a fraction of the hour's light colour.
constexpr float celestialAmbientFactor = 0.4f;
// Unit lights: only between these hours of the night ...
constexpr float unitLightsEndHour = 7.0f;
// Both limits count as day: unit lights burn at 6.9 or 17.1, but not at exactly 7 or 17.
constexpr float unitLightsStartHour = 17.0f;
// ... for units closer than this to the camera (world units), lifted this much above the unit,
// with this specular share and fall-off.
constexpr float unitLightRange = 100.0f;
constexpr float unitLightLift = 4.0f;
constexpr float unitLightSpecularFactor = 0.3f;
// With OpenGL's default constant term 1 and linear term 0, a surface 10 units away gets 1 / (1 +
// 0.05 * 100), a sixth of the light.
constexpr float unitLightQuadraticAttenuation = 0.05f;
// The surface atlas gives every terrain texture one whole cell: its coordinate step.
constexpr float surfaceAtlasStep = 1.0f;
// Fog-of-war and shadow texture units; unit 0 draws the terrain texture.
constexpr GLenum fowTextureUnit = GL_TEXTURE1;
constexpr GLenum shadowTextureUnit = GL_TEXTURE2;
// Has to name the same unit as shadowTextureUnit: OpenGL takes the enum, the model renderer the
// plain number.
constexpr int shadowTextureUnitIndex = 2;

// The last component 0 marks a direction instead of a place, and renderShadowsToTexture picks its
// projection by it. At 9 h the sun's angle is pi/4, which gives about (-7071068, 7071068, 0, 0);
// at noon x is nearly 0 and the light stands overhead.
std::array<float, 4> lightDirection(float angle) {
  return {-Shared::Util::DetMath::cos(angle) * celestialLightDistance,
          Shared::Util::DetMath::sin(angle) * celestialLightDistance, 0.0f, 0.0f};
}

float distance(const Vec3f &a, float x, float y, float z) {
  return Vec3f(x, y, z).dist(a);
}

// The four cells of the quad at the surface position, in the order the strip takes them:
// (x, y + 1), (x, y), (x + 1, y + 1), (x + 1, y).
struct CellQuad {
  std::array<const SurfaceCell *, 4> cells;
  // Belongs to the cell at the position itself; the three neighbours lend only their corner data.
  // Neither the cells nor the texture are owned here.
  const Texture2D *texture;
};

// Needs the neighbours at x + 1 and y + 1 as well, so a position may only be listed for drawing if
// all four cells exist; a null one throws before anything of the quad is drawn or stored.
CellQuad cellQuad(const Map &map, const Vec2i &pos) {
  const SurfaceCell *tc00 = map.getSurfaceCell(pos.x, pos.y);
  const SurfaceCell *tc10 = map.getSurfaceCell(pos.x + 1, pos.y);
  const SurfaceCell *tc01 = map.getSurfaceCell(pos.x, pos.y + 1);
  const SurfaceCell *tc11 = map.getSurfaceCell(pos.x + 1, pos.y + 1);
  if (tc00 == nullptr) throw korvane_runtime_error("tc00 == NULL");
  if (tc10 == nullptr) throw korvane_runtime_error("tc10 == NULL");
  if (tc01 == nullptr) throw korvane_runtime_error("tc01 == NULL");
  if (tc11 == nullptr) throw korvane_runtime_error("tc11 == NULL");
  if (tc00->getSurfaceTexture() == nullptr) {
    throw korvane_runtime_error("tc00->getSurfaceTexture() == NULL");
  }
  return CellQuad{{tc01, tc00, tc11, tc10}, tc00->getSurfaceTexture()};
}

// The terrain coordinates of the four strip vertices, all from tc00.
std::array<Shared::Graphics::Vec2f, 4> surfaceCoords(const SurfaceCell *tc00, float step) {
  // With a step of 1 and st at (0, 0) the vertices get (0, 1), (0, 0), (1, 1) and (1, 0), the same
  // corner order as CellQuad::cells.
  const Shared::Graphics::Vec2f &st = tc00->getSurfaceTexCoord();
  return {Shared::Graphics::Vec2f(st.x, st.y + step), st,
          Shared::Graphics::Vec2f(st.x + step, st.y + step),
          Shared::Graphics::Vec2f(st.x + step, st.y)};
}

}  // namespace

std::array<float, 4> Renderer::sunLightPosition(float time) {
  return lightDirection(computeSunAngle(time));
}

std::array<float, 4> Renderer::moonLightPosition(float time) {
  return lightDirection(computeMoonAngle(time));
}

// Exactly at dawnHour or duskHour the moon is taken. celestialLightViewDegrees makes the same
// test, and the two must agree, or the shadows would fall from another light than the one that
// shades the scene.
std::array<float, 4> Renderer::celestialLightPosition(float time) {
  return time > TimeFlow::dawnHour && time < TimeFlow::duskHour ? sunLightPosition(time)
                                                                : moonLightPosition(time);
}

// Takes units in list order until the lights run out, so a late unit can go dark even if it is
// closer. The caller passes the sun's or moon's position in nearest; it is replaced whenever a
// unit light lies closer to the camera.
std::vector<Renderer::UnitLight> Renderer::computeUnitLights(const std::vector<Unit *> &units,
                                                             float time,
                                                             std::array<float, 4> &nearest) const {
  std::vector<UnitLight> lights;
  if (time >= unitLightsEndHour && time <= unitLightsStartHour) return lights;
  const World *world = game != nullptr ? game->getWorld() : nullptr;
  if (world == nullptr || gameCamera == nullptr) return lights;
  const Vec3f &camera = gameCamera->getPos();
  // Light 0 is the sun or moon.
  for (const Unit *unit : units) {
    // One light is set aside for light 0: with maxLights at 8, the loop stops after 7 unit lights.
    if (static_cast<int>(lights.size()) + 1 >= maxLights) break;
    if (!world->isUnitVisibleToPlayer(unit)) continue;
    const Vec3f v = unit->getCurrVector();
    // The range is measured from the unit's own position, while the comparison with nearest below
    // uses the lifted light.
    if (!(v.dist(camera) < unitLightRange)) continue;
    if (!unit->getType()->getLight() || !unit->isOperative()) continue;
    const UnitLight light{{v.x, v.y + unitLightLift, v.z, 1.0f}, unit->getType()->getLightColor()};
    lights.push_back(light);
    // A sun or moon direction is read as a point some 10000000 units off, so the first unit light
    // accepted normally wins. Its last component 1 then makes renderShadowsToTexture draw from a
    // point light.
    if (distance(camera, nearest[0], nearest[1], nearest[2]) >
        distance(camera, light.position[0], light.position[1], light.position[2])) {
      nearest = light.position;
    }
  }
  return lights;
}

// OpenGL transforms a light position by the modelview matrix current at the call, so the camera
// matrix has to be loaded before this runs.
void Renderer::setupLighting() {
  if (RuntimeFlags::headless || game == nullptr) return;
  World *world = game->getWorld();
  const float time = world->getTimeFlow()->getTime();
  const Vec3f c = world->getTimeFlow()->computeLightColor();

  // Reset on each call, so a unit light chosen in an earlier frame does not linger as the shadow
  // light.
  lightPosition = celestialLightPosition(time);
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition.data());
  const GLfloat ambient[4] = {celestialAmbientFactor * c.x, celestialAmbientFactor * c.y,
                              celestialAmbientFactor * c.z, 1.0f};
  const GLfloat diffuse[4] = {c.x, c.y, c.z, 1.0f};
  const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);

  if (const Tileset *tileset = world->getTileset(); tileset != nullptr) {
    const Vec3f &fog = tileset->getFogColor();
    const GLfloat fogColor[4] = {fog.x * c.x, fog.y * c.y, fog.z * c.z, 1.0f};
    // render3dSetup writes the untinted fog colour, so it has to run before this call for the tint
    // to last.
    glFogfv(GL_FOG_COLOR, fogColor);
  }

  // Unit lights of the previous frame go out first; only those found again are enabled below. By
  // day the function ends with light 0 alone set up.
  for (int i = 1; i < maxLights; ++i) glDisable(GL_LIGHT0 + i);
  if (time >= unitLightsEndHour && time <= unitLightsStartHour) return;

  // Passes lightPosition as nearest, so this call may change the shadow light. Light 0 already has
  // its position by now and keeps shining as the sun or moon.
  const std::vector<UnitLight> lights =
      computeUnitLights(getViewContents(true, false).viewUnits, time, lightPosition);
  for (std::size_t i = 0; i < lights.size(); ++i) {
    const GLenum light = GL_LIGHT0 + 1 + static_cast<GLenum>(i);
    const Vec3f &color = lights[i].color;
    const GLfloat lightAmbient[4] = {color.x, color.y, color.z, 1.0f};
    const GLfloat lightSpecular[4] = {unitLightSpecularFactor * color.x,
                                      unitLightSpecularFactor * color.y,
                                      unitLightSpecularFactor * color.z, 1.0f};
    glEnable(light);
    glLightfv(light, GL_POSITION, lights[i].position.data());
    glLightfv(light, GL_AMBIENT, lightAmbient);
    glLightfv(light, GL_DIFFUSE, lightAmbient);
    glLightfv(light, GL_SPECULAR, lightSpecular);
    glLightf(light, GL_QUADRATIC_ATTENUATION, unitLightQuadraticAttenuation);
  }
}

// Both ways of drawing take their corners from cellQuad and surfaceCoords; a change to the layout
// there reaches both.
bool Renderer::useSurfaceBatches() const {
  return Shared::Graphics::Gl::isGlVertexBufferObjectSupported();
}

void Renderer::renderSurface() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const World *world = game->getWorld();
  const Texture2D *fowTex = world->getMinimap()->getFowTexture();
  if (fowTex == nullptr) return;

  // Saves the texture, enable, fog and lighting state changed below; the client push covers the
  // unpack alignment. Both are popped at the end, so a return added in between would leave the
  // stacks unbalanced.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_FOG_BIT | GL_LIGHTING_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glEnable(GL_BLEND);
  glEnable(GL_COLOR_MATERIAL);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_CULL_FACE);

  // The fog of war of the last world frames shows at once: the image goes up every frame.
  glActiveTexture(fowTextureUnit);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(fowTex));
  const Shared::Graphics::Pixmap2D *fow = fowTex->getPixmap();
  // The image has one byte per pixel. At the default alignment of 4, a row 130 pixels wide would
  // be read as 132 bytes and the picture would slant.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, fow->getW(), fow->getH(), GL_ALPHA, GL_UNSIGNED_BYTE,
                  fow->getPixels());

  auto *glModels = dynamic_cast<Shared::Graphics::Gl::ModelRendererGl *>(modelRenderer.get());
  if (!shadowsOffDueToMinRender && (shadows == sProjected || shadows == sShadowMapping) &&
      shadowMapHandleValid) {
    glActiveTexture(shadowTextureUnit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, shadowMapHandle);
    if (glModels != nullptr) glModels->setDuplicateTexCoords(true, shadowTextureUnitIndex);
    // Acts on the active texture unit, hence after the switch to the shadow unit. The eye planes
    // are combined with the current modelview matrix, which must hold the camera's view for the
    // shadows to stay fixed in the world.
    enableProjectiveTexturing();
  }

  glActiveTexture(GL_TEXTURE0);
  const ViewContentsCache &cache = getViewContents(true, false);
  if (useSurfaceBatches()) {
    surfaceBatchCache.renderVisible(world->getMap(), surfaceAtlasStep, cache, visibleQuad);
  } else {
    renderSurfacePerCell(cache);
  }

  if (glModels != nullptr) glModels->setDuplicateTexCoords(false, shadowTextureUnitIndex);
  glDisable(GL_TEXTURE_2D);
  glPopClientAttrib();
  glPopAttrib();
  glGetError();
}

void Renderer::renderSurfacePerCell(const ViewContentsCache &cache) {
  const Map &map = *game->getWorld()->getMap();
  for (const Vec2i &pos : cache.viewSurfaceCells) {
    const CellQuad quad = cellQuad(map, pos);
    const auto coords = surfaceCoords(quad.cells[1], surfaceAtlasStep);
    triangleCount += 2;
    pointCount += 4;
    glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(quad.texture));
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
      const SurfaceCell *cell = quad.cells[i];
      glMultiTexCoord2fv(GL_TEXTURE1, &cell->getFogTexCoord().x);
      glMultiTexCoord2fv(GL_TEXTURE0, &coords[i].x);
      glNormal3fv(&cell->getNormal().x);
      // Comes last: this call emits the vertex with the normal and texture coordinates set before
      // it.
      glVertex3fv(&cell->getVertex().x);
    }
    glEnd();
  }
}

// Relies on renderVisible having enabled the client arrays. The pointers lead into the batch's own
// vectors, which must not change before glDrawElements has read them.
void SurfaceBatch::draw() const {
  if (RuntimeFlags::headless || indexCount == 0) return;
  glClientActiveTexture(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, 0, fowTexCoords.data());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textureHandle);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, 0, surfaceTexCoords.data());
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glNormalPointer(GL_FLOAT, 0, normals.data());
  glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices.data());
}

// Batches are kept while map and view quad stay the same. They hold copies of the cell data, so
// after a change to surface cells clear() has to be called before the new values show.
void SurfaceBatchCache::renderVisible(const Map *newMap, float step, const ViewContentsCache &cache,
                                      const ViewQuad &visibleQuad) {
  if (newMap != map || visibleQuad != quad) {
    clear();
    // Set after clear(), which nulls it, and before build(), which reads it.
    map = newMap;
    build(step, cache);
  }
  quad = visibleQuad;
  if (RuntimeFlags::headless) return;

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  for (const auto &batch : batches) batch->draw();
  glPopClientAttrib();
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  // Leaves units 1 and 0 without a texture and unit 0 active; renderSurface binds the fog-of-war
  // texture anew on every call.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SurfaceBatchCache::build(float step, const ViewContentsCache &cache) {
  ++buildCount;
  for (const Vec2i &pos : cache.viewSurfaceCells) {
    const CellQuad cells = cellQuad(*map, pos);
    const unsigned int handle = Shared::Graphics::Gl::TextureGl::handleOf(cells.texture);
    auto found = std::find_if(batches.begin(), batches.end(),
                              [handle](const auto &b) { return b->textureHandle == handle; });
    SurfaceBatch *batch;
    if (found == batches.end()) {
      batches.push_back(std::make_unique<SurfaceBatch>(handle));
      batch = batches.back().get();
    } else {
      batch = found->get();
    }
    const auto coords = surfaceCoords(cells.cells[1], step);
    // Read before the four vertices are added, so it is the index of the first of them.
    const auto first = static_cast<uint32_t>(batch->getVertexCount());
    for (int i = 0; i < 4; ++i) {
      const SurfaceCell *cell = cells.cells[i];
      const Vec3f &v = cell->getVertex();
      const Vec3f &n = cell->getNormal();
      const Shared::Graphics::Vec2f &fog = cell->getFogTexCoord();
      batch->vertices.insert(batch->vertices.end(), {v.x, v.y, v.z});
      batch->normals.insert(batch->normals.end(), {n.x, n.y, n.z});
      batch->fowTexCoords.insert(batch->fowTexCoords.end(), {fog.x, fog.y});
      batch->surfaceTexCoords.insert(batch->surfaceTexCoords.end(), {coords[i].x, coords[i].y});
    }
    // The strip's two triangles written out with the same winding, which face culling depends on.
    // The second quad of a batch starts at 4 and gives 4, 5, 6 and 5, 7, 6.
    batch->indices.insert(batch->indices.end(),
                          {first, first + 1, first + 2, first + 1, first + 3, first + 2});
  }
  // draw() skips a batch whose count is 0, so nothing shows until this has run.
  for (const auto &batch : batches) batch->indexCount = static_cast<int>(batch->indices.size());
}

void SurfaceBatchCache::clear() {
  while (!batches.empty()) batches.pop_back();
  // A null map differs from any real one, so the next renderVisible builds again even if the view
  // quad has not moved.
  map = nullptr;
}

}  // namespace Game
}  // namespace Vrell
