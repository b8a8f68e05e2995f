// What stands on the terrain in the 3D world pass: map objects, units in their faction's team
// colour, the ghosts of buildings on their way, the rings and plates on the ground, and the bare
// renderers that the shadow pass and picking draw with.
#include <GL/glew.h>
#include <GL/glu.h>

#include <memory>
#include <vector>

#include "game/game.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/process_state.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/ground_marks.h"
#include "graphics/model.h"
#include "graphics/model_renderer.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/tileset.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Model;
using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::RuntimeFlags;

namespace {

// Alpha-test thresholds: objects cut their leaves out at half alpha, units a little below.
constexpr float objectAlphaThreshold = 0.5f;
constexpr float unitAlphaThreshold = 0.4f;
// Objects are lit as a fraction of their fog-of-war value.
constexpr float objectAmbientFactor = 0.7f;
// Ground rings: GLU slices round the circle.
constexpr int ringSlices = 30;
// Team rings: alpha, radius factor and thickness.
constexpr float teamRingAlpha = 0.7f;
constexpr float teamRingRadius = 0.8f;
// For a unit of size 2 the ring runs from (2 - 0.05) * 0.8 = 1.56 to 2 * 0.8 = 1.6.
constexpr float teamRingThickness = 0.05f;
// Script highlights: the defaults of an entry that names none.
constexpr float highlightRadius = 1.0f;
constexpr float highlightThickness = 0.1f;
// Used when the entry's alpha is negative; an alpha of 0 counts as given.
constexpr float highlightAlpha = 0.65f;
// Morph rings grow and brighten over this many world frames, then start again.
constexpr int morphRingFrames = 40;
constexpr float morphRingLift = 0.3f;
// Added to the ring's height when a land unit becomes an air unit, and subtracted in the opposite
// case.
constexpr float morphRingFieldShift = 5.0f;
// Serves as the fixed blue and alpha of the ring and as the limit that red and green climb
// towards.
constexpr float morphRingBrightness = 0.4f;
// Radius factor that the growth approaches: the last phase, 39, gives 39 * 0.85 / 40 = 0.82875,
// and then the ring starts again from 0.
constexpr float morphRingGrowth = 0.85f;
constexpr float morphRingThickness = 0.2f;
// Ghost buildings: alpha of a site's team colour and of the placement colour.
constexpr float buildSiteAlpha = 0.4f;
constexpr float ghostAlpha = 0.5f;
// Picking names of objects follow the units' indices from here.
constexpr GLuint objectNameBase = 100000000;
// A facing counts quarter turns: 3 means 270 degrees.
constexpr float degreesPerFacing = 90.0f;

// The first pixel of the faction's team texture; white without one.
Vec3f teamColor(const Faction *faction) {
  // Covers units without a faction as well, so callers can use the result without a check of their
  // own.
  const Texture2D *texture = faction != nullptr ? faction->getTexture() : nullptr;
  if (texture == nullptr || texture->getPixmap()->getPixels() == nullptr) return Vec3f(1, 1, 1);
  return texture->getPixmap()->getPixel3f(0, 0);
}

float truncatedHeight(float value) {
  return Shared::Util::truncateToDecimals(value, heightDecimals);
}

// The state of the bare passes, saved for the caller to restore: no light; for the shadow
// texture a cut-out silhouette in the current colour (texturing switched on when asked), else no
// texture at all.
void beginBareState(bool forShadows, float alphaThreshold, bool enableTexture) {
  // Both branches push the attribute stack exactly once, so the caller needs one glPopAttrib
  // whichever way it went.
  if (!forShadows) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    return;
  }
  // GL_TEXTURE_BIT is saved here as well because the texture environment is changed below.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  if (enableTexture) glEnable(GL_TEXTURE_2D);
  glAlphaFunc(GL_GREATER, alphaThreshold);
  // The colour comes from the current colour and the alpha from the texture. The alpha test can
  // then cut out the shape while the visible part stays in one flat colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
}

}  // namespace

// Blends a faction's team colour into the textures of the meshes that ask for it: the texture's
// own colour where its alpha is 1, the team colour where it is 0. Lighting reaches the result
// through the primary colour on unit 1.
class MeshCallbackTeamColor : public Shared::Graphics::MeshCallback {
 public:
  // Keeps only the pointer, without owning it. It has to be set before a unit's model is rendered,
  // since execute reads it for each mesh.
  void setTeamTexture(const Texture2D *value) { teamTexture = value; }

  // Sets up texture units 0 and 1 for one mesh. Either path sets the modes it needs, because the
  // mesh before may have taken the other path, and both leave unit 0 active.
  void execute(const Shared::Graphics::Mesh *mesh) override {
    // Plain meshes switch unit 1 off and put unit 0 back to ordinary modulation; otherwise the
    // combine setup of an earlier team-coloured mesh would still apply.
    if (!mesh->getCustomColor() || teamTexture == nullptr || ProcessSwitches::noTeamColors) {
      glActiveTexture(GL_TEXTURE1);
      glDisable(GL_TEXTURE_2D);
      glActiveTexture(GL_TEXTURE0);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      return;
    }
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Interpolation gives source 0 * a + source 1 * (1 - a), with a from source 2. A texture alpha
    // of 0.25 yields a quarter of the texture's colour and three quarters of the team colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    // Unit 0 reads the texture bound to unit 1 here, so this stage depends on the team texture
    // being bound and enabled below.
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);

    glActiveTexture(GL_TEXTURE1);
    // A constant coordinate: as long as no coordinate array feeds unit 1, the whole mesh samples
    // the same corner of the team texture.
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(teamTexture));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Multiplies the blend from unit 0 by the primary colour. Unit 0 leaves lighting out, so
    // without this stage team-coloured meshes would appear unlit.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    // The final alpha is the primary colour's. The texture's alpha has already served as the team
    // colour mask and must not also make the mesh transparent.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
  }

 private:
  const Texture2D *teamTexture = nullptr;
};

// Puts the shadow map on texture unit 2 and leaves that unit active, so callers select unit 0
// again afterwards. They also push the texture and enable bits first, since nothing is restored
// here.
void Renderer::bindShadowTextureForModels() {
  // Returns before any state is touched when shadows are off, are of another kind, or have no
  // valid map.
  if (shadowsOffDueToMinRender || shadows != sShadowMapping || !shadowMapHandleValid) return;
  glActiveTexture(GL_TEXTURE2);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, shadowMapHandle);
  // The extra texture coordinates are a feature of the GL model renderer; with another renderer
  // the cast gives null and this step is left out.
  if (auto *glModels = dynamic_cast<Shared::Graphics::Gl::ModelRendererGl *>(modelRenderer.get());
      glModels != nullptr) {
    glModels->setDuplicateTexCoords(true, 2);
  }
  enableProjectiveTexturing();
}

namespace {

// The duplicate coordinates are a setting of the renderer object, which glPopAttrib does not
// restore, so it is switched off by hand after the pass. Doing so is also right when no shadow map
// was bound.
void stopShadowTexCoords(Shared::Graphics::ModelRenderer *renderer) {
  if (auto *glModels = dynamic_cast<Shared::Graphics::Gl::ModelRendererGl *>(renderer);
      glModels != nullptr) {
    glModels->setDuplicateTexCoords(false, 2);
  }
}

}  // namespace

// Draws the visible map objects, dimmed by the fog of war. GL state is set up at the first object
// that has a model and undone only if that happened, so an empty view changes nothing.
void Renderer::renderObjects() {
  if (RuntimeFlags::headless || game == nullptr || modelRenderer == nullptr) return;
  // How many objects may animate: -1 sets no limit, 0 stops them all, and a positive number is
  // used up by animated objects in drawing order.
  int budget = Config::getInstance().getInt("AnimatedTilesetObjects", "-1");
  const World *world = game->getWorld();
  const Texture2D *fowTex = world->getMinimap()->getFowTexture();
  const Shared::Graphics::Pixmap2D *fow = fowTex != nullptr ? fowTex->getPixmap() : nullptr;
  const Vec3f light = world->getTimeFlow()->computeLightColor();
  const Vec3f fogBase = world->getTileset() != nullptr ? world->getTileset()->getFogColor() * light
                                                       : Vec3f(0.0f, 0.0f, 0.0f);

  const ViewContentsCache &cache = getViewContents(true, false);
  bool begun = false;
  // The list is walked from its end, so a limited animation budget goes to the last entries first.
  for (auto it = cache.viewObjects.rbegin(); it != cache.viewObjects.rend(); ++it) {
    const Object *object = *it;
    Model *model = const_cast<Model *>(object->getModel());
    if (model == nullptr) continue;
    if (!begun) {
      begun = true;
      // GL_COLOR_BUFFER_BIT covers the alpha function, and the fog and lighting bits cover the fog
      // colour and material that are changed for each object.
      glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_FOG_BIT |
                   GL_LIGHTING_BIT);
      bindShadowTextureForModels();
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_COLOR_MATERIAL);
      glAlphaFunc(GL_GREATER, objectAlphaThreshold);
      modelRenderer->begin(true, true, false, false, nullptr);
    }
    // Objects outside the fog texture, or drawn without one, count as fully visible. The bounds
    // are checked because the pixmap is read directly at the surface coordinates.
    float f = 1.0f;
    const Vec2i sPos = Map::toSurfaceCoords(object->getMapPos());
    if (fow != nullptr && sPos.x >= 0 && sPos.y >= 0 && sPos.x < fow->getW() &&
        sPos.y < fow->getH()) {
      f = fow->getComponentf(sPos.x, sPos.y, 0);
    }
    glColor4f(f, f, f, 1.0f);
    // With f at 0.5 the ambient colour is 0.35, while its alpha stays at 0.7.
    const GLfloat ambient[4] = {objectAmbientFactor * f, objectAmbientFactor * f,
                                objectAmbientFactor * f, objectAmbientFactor};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    // The fog colour is dimmed by the same value; otherwise distant objects in unseen areas would
    // fade into a bright haze.
    const GLfloat fogColor[4] = {fogBase.x * f, fogBase.y * f, fogBase.z * f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Vec3f &pos = object->getPos();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(object->getRotation(), 0.0f, 1.0f, 0.0f);
    // Objects that get no share of the budget stay at progress 0, which holds them in one pose.
    float progress = 0.0f;
    if (budget == -1) {
      progress = object->getAnimProgress();
    } else if (budget > 0 && object->isAnimated()) {
      progress = object->getAnimProgress();
      --budget;
    }
    model->updateInterpolationData(progress, true);
    modelRenderer->render(model, Shared::Graphics::ModelRenderer::rmNormal);
    triangleCount += static_cast<int32_t>(model->getTriangleCount());
    pointCount += static_cast<int32_t>(model->getVertexCount());
    glPopMatrix();
  }
  if (begun) {
    modelRenderer->end();
    stopShadowTexCoords(modelRenderer.get());
    glPopAttrib();
  }
}

void Renderer::renderUnits() {
  // Cleared before the early return so that no units from an earlier frame remain in the list.
  screenPositionUnits.clear();
  if (RuntimeFlags::headless || game == nullptr || modelRenderer == nullptr) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  // Must outlive the whole pass: the renderer gets its address once in begin, and only the team
  // texture inside it changes from unit to unit.
  MeshCallbackTeamColor teamColorCallback;
  bool begun = false;
  for (Unit *unit : cache.viewUnits) {
    teamColorCallback.setTeamTexture(unit->getFaction()->getTexture());
    if (!begun) {
      begun = true;
      glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_FOG_BIT | GL_LIGHTING_BIT);
      glEnable(GL_COLOR_MATERIAL);
      bindShadowTextureForModels();
      glActiveTexture(GL_TEXTURE0);
      modelRenderer->begin(true, true, true, false, &teamColorCallback);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Vec3f pos = unit->getCurrVectorFlat();
    glTranslatef(pos.x, pos.y, pos.z);
    // GL applies the last rotation to the model first: the unit is turned about its upright axis,
    // then tilted about x, then about z.
    if (unit->getRotationZ() != 0.0f) glRotatef(unit->getRotationZ(), 0.0f, 0.0f, 1.0f);
    if (unit->getRotationX() != 0.0f) glRotatef(unit->getRotationX(), 1.0f, 0.0f, 0.0f);
    glRotatef(unit->getRotation(), 0.0f, 1.0f, 0.0f);

    const SkillType *skill = unit->getCurrSkill();
    // Both values are cast first, since an integer division would drop the fraction.
    const float progress =
        static_cast<float>(unit->getAnimProgress()) / static_cast<float>(Unit::progressPerCycle);
    // The class check is what makes the cast to DieSkillType valid.
    if (skill != nullptr && skill->getClass() == scDie &&
        static_cast<const DieSkillType *>(skill)->getFade()) {
      const float alpha = 1.0f - progress;
      // With colour material on, the current colour would override the material. It goes off so
      // that the fading alpha counts: progress 0.25 gives 0.75.
      glDisable(GL_COLOR_MATERIAL);
      const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    } else {
      // Switched on again for each ordinary unit, because the one before may have been fading.
      glEnable(GL_COLOR_MATERIAL);
      glAlphaFunc(GL_GREATER, unitAlphaThreshold);
    }
    if (Model *model = unit->getCurrentModelPtr(); model != nullptr) {
      model->updateInterpolationData(progress, unit->isAlive() && !unit->isAnimProgressBound());
      modelRenderer->render(model, Shared::Graphics::ModelRenderer::rmNormal);
      triangleCount += static_cast<int32_t>(model->getTriangleCount());
      pointCount += static_cast<int32_t>(model->getVertexCount());
    }
    glPopMatrix();
    // Marks units from the view list as visible even when they have no model to draw.
    unit->setVisible(true);
    if (debugDisplayOn && (debugDisplayLevels & debugUnitDetailLevel) != 0) {
      unit->setScreenPos(projectToScreen(pos));
      screenPositionUnits.push_back(unit);
      if (gameCamera != nullptr) cameraDescription = gameCamera->getDescription();
    }
  }
  if (begun) {
    modelRenderer->end();
    stopShadowTexCoords(modelRenderer.get());
    glPopAttrib();
  }
  // The alpha function is not covered by the bits pushed above, so it is reset by hand. This also
  // happens when no unit was drawn.
  glAlphaFunc(GL_GREATER, 0.0f);
}

// Draws one building model on the map. It neither begins nor ends the model renderer, so that is
// up to the caller, as renderUnitsToBuild does. A null color asks for the placement colour
// instead.
void Renderer::renderGhostModel(const UnitType *buildType, const Vec2i &pos, int facing,
                                const Vec4f *color) {
  if (RuntimeFlags::headless) return;
  const Map *map =
      game != nullptr && game->getWorld() != nullptr ? game->getWorld()->getMap() : nullptr;
  // A missing map throws, and does so before the matrix is pushed, so the matrix stack stays
  // balanced.
  if (map == nullptr) {
    throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_LINE_AFTER_FORMAT " map == NULL", KORVANE_LOCATION_ARGS));
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const float h = truncatedHeight(map->getCell(pos)->getHeight());
  // Moves from the first cell to the middle of the footprint: size 1 gives 0, size 2 gives 0.5 and
  // size 3 gives 1.
  const float offset = static_cast<float>(buildType->getSize()) * 0.5f - 0.5f;
  glTranslatef(static_cast<float>(pos.x) + offset, h, static_cast<float>(pos.y) + offset);

  Vec4f c;
  if (color != nullptr) {
    c = *color;
  } else {
    // Free land cells give half-transparent white (1, 1, 1, 0.5); occupied ones give red (1, 0, 0,
    // 0.5).
    const float g = map->isFreeCells(pos, buildType->getSize(), fLand) ? 1.0f : 0.0f;
    c = Vec4f(1.0f, g, g, ghostAlpha);
  }
  // Passes the address of x as an array of four floats, which relies on the components of Vec4f
  // lying next to each other in that order.
  glColor4fv(&c.x);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &c.x);

  // The animation of the stop skill stands in for the building; without that skill or its model
  // only the matrix is pushed and popped.
  const SkillType *stop = buildType->getFirstSkillTypeOfClass(scStop);
  Model *model = stop != nullptr ? stop->getAnimation() : nullptr;
  // Rotated after the move to the middle, so the building turns about its own centre.
  if (facing != 0) glRotatef(static_cast<float>(facing) * degreesPerFacing, 0.0f, 1.0f, 0.0f);
  if (model != nullptr && modelRenderer != nullptr) {
    model->updateInterpolationData(0.0f, false);
    modelRenderer->render(model, Shared::Graphics::ModelRenderer::rmNormal);
    triangleCount += static_cast<int32_t>(model->getTriangleCount());
    pointCount += static_cast<int32_t>(model->getVertexCount());
  }
  glPopMatrix();
}

void Renderer::renderUnitsToBuild() {
  if (RuntimeFlags::headless || game == nullptr || modelRenderer == nullptr) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  if (cache.viewBuildSites.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glEnable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_COLOR_MATERIAL);
  // The ghosts are tested against the depth buffer but do not write to it, so they hide neither
  // each other nor what is drawn later. GL_DEPTH_BUFFER_BIT above brings the mask and function
  // back.
  glDepthMask(GL_FALSE);
  modelRenderer->begin(true, true, false, false, nullptr);
  for (const BuildSite &site : cache.viewBuildSites) {
    const Vec3f team = teamColor(site.builder->getFaction());
    const Vec4f color(team.x, team.y, team.z, buildSiteAlpha);
    // Giving a colour skips the free-cell test, so a site keeps its team colour even when its
    // cells are occupied.
    renderGhostModel(site.buildType, site.pos, site.facing, &color);
  }
  modelRenderer->end();
  glDisable(GL_COLOR_MATERIAL);
  glPopAttrib();
}

// Draws a low, slightly conical band. GLU builds the cylinder along z, and the turn about x points
// that axis down, so the narrow edge lies at pos.y and the wide one lower by thickness.
void Renderer::drawGroundRing(const Vec3f &pos, float size, float radius, float thickness) {
  if (RuntimeFlags::headless) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(pos.x, pos.y, pos.z);
  glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  GLUquadric *disc = gluNewQuadric();
  gluQuadricDrawStyle(disc, GLU_FILL);
  gluCylinder(disc, (size - thickness) * radius, size * radius, thickness, ringSlices, 1);
  gluDeleteQuadric(disc);
  glPopMatrix();
  // One stack of 30 slices makes 30 quads, counted as 60 triangles, and two rows of 31 points, 62
  // in all.
  triangleCount += 2 * ringSlices;
  pointCount += 2 * (ringSlices + 1);
}

void Renderer::renderTeamRings() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  // Returns before beginGroundMarks, because the glPopAttrib at the end belongs to what that call
  // opens.
  if (cache.viewUnits.empty()) return;
  beginGroundMarks();
  for (const Unit *unit : cache.viewUnits) {
    const Vec3f team = teamColor(unit->getFaction());
    glColor4f(team.x, team.y, team.z, teamRingAlpha);
    drawGroundRing(unit->getCurrVectorFlat(), static_cast<float>(unit->getType()->getSize()),
                   teamRingRadius, teamRingThickness);
  }
  glPopAttrib();
}

// Spreads plates over a few heights so that neighbours in the list do not lie in the same plane
// and flicker where they overlap. The heights repeat: index teamPlateLevels is as high as index 0.
float Renderer::teamPlateHeight(float baseHeight, int index) {
  return baseHeight + teamPlateLift + static_cast<float>(index % teamPlateLevels) * teamPlateStep;
}

// Size is the distance from the middle to an edge, so a size of 2 gives a square of 4 by 4. The
// four corners form a strip of two triangles.
void Renderer::renderTeamPlate(const Vec3f &pos, int index, float size, const Vec3f &color,
                               const Texture2D *texture) {
  if (RuntimeFlags::headless) return;
  glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(texture));
  glColor4f(color.x, color.y, color.z, 1.0f);
  const float y = teamPlateHeight(pos.y, index);
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(pos.x - size, y, pos.z + size);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(pos.x - size, y, pos.z - size);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(pos.x + size, y, pos.z + size);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(pos.x + size, y, pos.z - size);
  glEnd();
  triangleCount += 2;
  pointCount += 4;
}

void Renderer::renderTeamPlates() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  if (cache.viewUnits.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_COLOR_MATERIAL);
  const Texture2D *texture = CoreData::getInstance().getTeamColorTexture();
  for (std::size_t i = 0; i < cache.viewUnits.size(); ++i) {
    const Unit *unit = cache.viewUnits[i];
    // The index is the place in the view list, so a unit's plate can change its level when the
    // list changes.
    renderTeamPlate(unit->getCurrVectorFlat(), static_cast<int>(i),
                    static_cast<float>(unit->getType()->getSize()), teamColor(unit->getFaction()),
                    texture);
  }
  glDisable(GL_COLOR_MATERIAL);
  glPopAttrib();
}

// Draws rings for units that are in view and have an entry under their id; entries for other units
// are passed over.
void Renderer::renderScriptHighlights(const std::map<int, UnitHighlightInfo> &highlights) {
  if (RuntimeFlags::headless || game == nullptr || highlights.empty()) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  if (cache.viewUnits.empty()) return;
  beginGroundMarks();
  for (const Unit *unit : cache.viewUnits) {
    const auto found = highlights.find(unit->getId());
    if (found == highlights.end()) continue;
    const UnitHighlightInfo &entry = found->second;
    Vec3f color = teamColor(unit->getFaction());
    // A negative red means that no colour was given, and the team colour is kept whatever green
    // and blue hold.
    if (entry.color.x >= 0.0f) color = Vec3f(entry.color.x, entry.color.y, entry.color.z);
    const float alpha = entry.color.w >= 0.0f ? entry.color.w : highlightAlpha;
    // Here 0 counts as not given, unlike for alpha, so a radius or thickness of 0 takes the
    // default.
    const float radius = entry.radius > 0.0f ? entry.radius : highlightRadius;
    const float thickness = entry.thickness > 0.0f ? entry.thickness : highlightThickness;
    glColor4f(color.x, color.y, color.z, alpha);
    drawGroundRing(unit->getCurrVectorFlat(), static_cast<float>(unit->getType()->getSize()),
                   radius, thickness);
  }
  glPopAttrib();
}

// Returns the type a unit is changing into if that deserves a ring, else null. Both the current
// skill and the current command must be of the morph class.
const UnitType *Renderer::morphRingTarget(const Unit *unit) {
  const SkillType *skill = unit->getCurrSkill();
  if (skill == nullptr || skill->getClass() != scMorph) return nullptr;
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr || command->getCommandType()->getClass() != ccMorph) return nullptr;
  // The cast relies on the ccMorph check above.
  const UnitType *target =
      static_cast<const MorphCommandType *>(command->getCommandType())->getMorphUnit();
  if (target == nullptr) return nullptr;
  const UnitType *own = unit->getType();
  // A ring appears only when the new type is larger or moves in another field; a change to the
  // same or a smaller size within one field shows none.
  if (target->getSize() > own->getSize() || target->getField() != own->getField()) return target;
  return nullptr;
}

void Renderer::renderMorphRings() {
  if (RuntimeFlags::headless || game == nullptr) return;
  const ViewContentsCache &cache = getViewContents(true, false);
  bool begun = false;
  float phase = 0.0f;
  for (const Unit *unit : cache.viewUnits) {
    const UnitType *target = morphRingTarget(unit);
    if (target == nullptr) continue;
    if (!begun) {
      begun = true;
      beginGroundMarks();
      // Taken once per pass, so the rings pulse together. World frame 90 gives phase 10.
      phase = static_cast<float>(game->getWorld()->getFrameCount() % morphRingFrames);
    }
    Vec3f pos = unit->getCurrVectorFlat();
    pos.y += morphRingLift;
    const Field from = unit->getType()->getField();
    // The ring is moved towards the height of the new field: land to air ends 5.3 above the unit's
    // position, air to land 4.7 below it.
    if (from == fLand && target->getField() == fAir) pos.y += morphRingFieldShift;
    if (from == fAir && target->getField() == fLand) pos.y -= morphRingFieldShift;
    // At phase 10 red and green are 10 * 0.4 / 40 = 0.1 and the radius factor is 10 * 0.85 / 40 =
    // 0.2125.
    const float g = phase * morphRingBrightness / morphRingFrames;
    glColor4f(g, g, morphRingBrightness, morphRingBrightness);
    drawGroundRing(pos, static_cast<float>(target->getSize()),
                   phase * morphRingGrowth / morphRingFrames, morphRingThickness);
  }
  if (begun) glPopAttrib();
}

// Draws the visible units without team colours, for the shadow pass or for picking. The returned
// list is filled only for colour picking, in drawing order, and is empty otherwise.
std::vector<Unit *> Renderer::renderUnitsBare(bool forShadows, bool colorPicking) {
  std::vector<Unit *> picked;
  if (RuntimeFlags::headless || game == nullptr || modelRenderer == nullptr) return picked;
  const ViewContentsCache &cache = getViewContents(true, false);
  bool begun = false;
  // Buildings and other static units first, then those that move.
  for (const bool mobile : {false, true}) {
    for (std::size_t i = 0; i < cache.viewUnits.size(); ++i) {
      Unit *unit = cache.viewUnits[i];
      if (unit->getType()->hasSkillClass(scMove) != mobile) continue;
      if (!begun) {
        begun = true;
        // With colour picking no attributes are pushed here, so the matching pop at the end is
        // tied to the same condition.
        if (!colorPicking) beginBareState(forShadows, unitAlphaThreshold, true);
        modelRenderer->begin(false, forShadows, false, colorPicking, nullptr);
        // Empties the name stack before the first push. GL ignores the name calls outside
        // selection mode, so the shadow pass can share them.
        if (!colorPicking) glInitNames();
      }
      // The name is the index in the view list, not the drawing order, so a hit leads straight
      // back to its unit although the list is walked twice.
      if (!colorPicking) glPushName(static_cast<GLuint>(i));
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      const Vec3f pos = unit->getCurrVectorFlat();
      glTranslatef(pos.x, pos.y, pos.z);
      glRotatef(unit->getRotation(), 0.0f, 1.0f, 0.0f);
      Model *model = unit->getCurrentModelPtr();
      if (colorPicking) {
        // The picking colour has to be assigned before the model is rendered, and the unit is
        // noted at once so that the list holds just those that received one.
        unit->setUniquePickingColor();
        picked.push_back(unit);
      }
      modelRenderer->render(model, Shared::Graphics::ModelRenderer::rmSelection);
      glPopMatrix();
      if (!colorPicking) glPopName();
    }
  }
  if (begun) {
    modelRenderer->end();
    if (!colorPicking) glPopAttrib();
  }
  return picked;
}

// The counterpart of renderUnitsBare for map objects. With resourcesOnly, objects that carry no
// resource are left out, and the rest are drawn in selection mode.
std::vector<Object *> Renderer::renderObjectsBare(bool forShadows, bool resourcesOnly,
                                                  bool colorPicking) {
  std::vector<Object *> picked;
  if (RuntimeFlags::headless || game == nullptr || modelRenderer == nullptr) return picked;
  const ViewContentsCache &cache = getViewContents(true, false);
  bool begun = false;
  for (std::size_t i = 0; i < cache.viewObjects.size(); ++i) {
    Object *object = cache.viewObjects[i];
    if (resourcesOnly && object->getResource() == nullptr) continue;
    Model *model = const_cast<Model *>(object->getModel());
    if (model == nullptr) continue;
    if (!begun) {
      begun = true;
      // The last argument leaves texturing as it was for the shadow pass, whereas units switch it
      // on.
      if (!colorPicking) beginBareState(forShadows, objectAlphaThreshold, false);
      modelRenderer->begin(false, forShadows, false, colorPicking, nullptr);
      if (!colorPicking) glInitNames();
    }
    // Object 7 gets the name 100000007, so a hit can be told from a unit's index. Skipped objects
    // leave gaps, but the name minus the base still gives the place in the view list.
    if (!colorPicking) glPushName(static_cast<GLuint>(i) + objectNameBase);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Vec3f &pos = object->getPos();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(object->getRotation(), 0.0f, 1.0f, 0.0f);
    if (colorPicking) {
      object->setUniquePickingColor();
      picked.push_back(object);
    }
    modelRenderer->render(model, resourcesOnly ? Shared::Graphics::ModelRenderer::rmSelection
                                               : Shared::Graphics::ModelRenderer::rmNormal);
    glPopMatrix();
    if (!colorPicking) glPopName();
  }
  if (begun) {
    modelRenderer->end();
    if (!colorPicking) glPopAttrib();
  }
  return picked;
}

}  // namespace Game
}  // namespace Vrell
