// The fixed OpenGL states in which frames begin: the flat interface state, the game's 3D state and
// the menus' 3D state. Each routine sets everything it names, so they may come in any order. A
// headless program has no OpenGL context: there they do nothing.
#include <GL/glew.h>
#include <GL/glu.h>

#include "game/game.h"
#include "global/metrics.h"
#include "graphics/camera.h"
#include "graphics/gl/driver_queries.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "world/tileset.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {

// The clear colours of the game and of the menus, and the default material and colour.
constexpr GLfloat gameClearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat menuClearColor[4] = {0.4f, 0.4f, 0.4f, 1.0f};
constexpr GLfloat defaultSpecularColor[4] = {0.8f, 0.8f, 0.8f, 1.0f};
constexpr GLfloat defaultAmbientColor[4] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr GLfloat defaultDiffuseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat defaultColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The menus' projection: vertical field of view in degrees and the planes in world units. The far
// plane is fixed: the menu scenes are small.
constexpr double menuFieldOfViewDegrees = 60.0;
constexpr double menuNearPlane = 1.0;
constexpr double menuFarPlane = 1000000.0;

void setViewportToScreen() {
  const Metrics &metrics = Metrics::getInstance();
  glViewport(0, 0, metrics.getScreenW(), metrics.getScreenH());
}

void setClearColor(const GLfloat (&color)[4]) {
  glClearColor(color[0], color[1], color[2], color[3]);
}

// Untracked first, so that each value lands whatever the colour material followed before.
void setDefaultMaterial() {
  glDisable(GL_COLOR_MATERIAL);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, defaultSpecularColor);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, defaultAmbientColor);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, defaultDiffuseColor);
}

void trackDiffuseColor() {
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
}

// Blending stays off until a routine turns it on, with the usual alpha blend ready; fragments of
// alpha 0 are dropped; depth is tested and written; the scene is lit.
void setCommon3dTests() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_LIGHTING);
}

void setTextureUnit(GLenum unit, bool texturing) {
  glActiveTexture(unit);
  if (texturing) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace

void Renderer::render2dMenuSetup() {
  if (RuntimeFlags::headless) return;
  const Metrics &metrics = Metrics::getInstance();
  setViewportToScreen();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, metrics.getVirtualWidth(), 0, metrics.getVirtualHeight(), 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  if (!Shared::Graphics::Gl::DriverQueries::getInstance().hasActiveTexture()) {
    throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_LINE_AFTER_FORMAT
        "\nglActiveTexture == NULL\nglActiveTexture is only supported if "
        "the GL version is 1.3 or greater,\nor if the ARB_multitexture extension is supported!",
        KORVANE_LOCATION_ARGS));
  }
  setTextureUnit(GL_TEXTURE0, false);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Renderer::reset2d() {
  if (RuntimeFlags::headless) return;
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  render2dMenuSetup();
}

void Renderer::render3dSetup() {
  if (RuntimeFlags::headless) return;
  setViewportToScreen();
  setClearColor(gameClearColor);
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  loadProjectionMatrix();

  setTextureUnit(GL_TEXTURE2, false);
  setTextureUnit(GL_TEXTURE1, false);
  setTextureUnit(GL_TEXTURE0, true);

  setDefaultMaterial();
  trackDiffuseColor();
  glColor4fv(defaultColor);

  setCommon3dTests();
  glEnable(GL_LIGHT0);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_STENCIL_TEST);
  // Without a game, or with a tileset without fog, the fog is left as it was.
  const World *world = game != nullptr ? game->getWorld() : nullptr;
  const Tileset *tileset = world != nullptr ? world->getTileset() : nullptr;
  if (tileset != nullptr && tileset->getFog()) {
    glEnable(GL_FOG);
    // Tileset files give 1 or 2; both are squared-exponential fog.
    glFogi(GL_FOG_MODE, tileset->getFogMode() == 0 ? GL_EXP : GL_EXP2);
    glFogf(GL_FOG_DENSITY, tileset->getFogDensity());
    const Shared::Graphics::Vec3f &color = tileset->getFogColor();
    const GLfloat fogColor[4] = {color.x, color.y, color.z, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
  }
}

void Renderer::reset3d() {
  if (RuntimeFlags::headless) return;
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  render3dSetup();
  triangleCount = 0;
  pointCount = 0;
}

void Renderer::render3dMenuSetup(MainMenu *mainMenu) {
  if (RuntimeFlags::headless) return;
  setViewportToScreen();
  setClearColor(menuClearColor);
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(menuFieldOfViewDegrees, Metrics::getInstance().getAspectRatio(), menuNearPlane,
                 menuFarPlane);

  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  setDefaultMaterial();
  glColor4fv(defaultColor);
  trackDiffuseColor();

  setCommon3dTests();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_STENCIL_TEST);
  // Without a menu (the intro) the fog is left as it was.
  if (mainMenu == nullptr) return;
  const MenuBackground *scene = mainMenu->getScene();
  if (scene->getFog()) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, scene->getFogDensity());
  } else {
    glDisable(GL_FOG);
  }
}

void Renderer::reset3dMenu() {
  if (RuntimeFlags::headless) return;
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  render3dMenuSetup(menu);
}

void Renderer::loadCameraMatrix(const Shared::Graphics::Camera *camera) {
  if (RuntimeFlags::headless || camera == nullptr) return;
  const Shared::Graphics::Vec3f &position = camera->getPosition();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMultMatrixf(camera->getOrientation().conjugate().toMatrix4().ptr());
  glTranslatef(-position.x, -position.y, -position.z);
}

void Renderer::setupRenderForVideo() {
  if (RuntimeFlags::headless) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  render3dMenuSetup(menu);
  glClear(GL_DEPTH_BUFFER_BIT);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  render2dMenuSetup();
  setClearColor(gameClearColor);
}

}  // namespace Game
}  // namespace Vrell
