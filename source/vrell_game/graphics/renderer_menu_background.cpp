// The animated scene behind the main menu: the background model under a light that fades in with
// the menu, the about screen's characters while the camera stands near them (their places on the
// screen kept for the about screen's labels), and a water plane with raindrop splashes on it.
#include <GL/glew.h>
#include <GL/glu.h>

#include <vector>

#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/metrics.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/gl_projection.h"
#include "graphics/menu_scene.h"
#include "graphics/model.h"
#include "graphics/model_renderer.h"
#include "graphics/renderer.h"
#include "menu/menu_background.h"
#include "platform/common/object_cache.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;

namespace {

// The scene's grey at full fade.
constexpr float backgroundGrey = 0.4f;
// Texels of the main model more transparent than this are dropped: its cut-out leaves.
constexpr float mainModelAlphaCut = 0.5f;

// The water plane: strips 50 world units wide from x -200 to 250, each from z -200 to 200.
constexpr int waterStripWidth = 50;
constexpr int waterFirstStripX = -150;
constexpr int waterLastStripX = 250;
constexpr int waterMinZ = -200;
constexpr int waterMaxZ = 200;
// The t coordinate of the k-th vertex pair of a strip (k from 1) is 2 mod k: 0 for the first two
// pairs, 2 after them.
constexpr int waterTexturePeriod = 2;
// Raindrops lie just above the water (world units) so that they do not fight with it.
constexpr float raindropLift = 0.01f;
constexpr float raindropMaxAlpha = 0.5f;

void setMaterial(float alpha) {
  const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
}

float distance(const Vec3f &a, const Vec3f &b) {
  const Vec3f d = a - b;
  return Shared::Util::DetMath::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Where the current matrices put the origin, in virtual-screen units with the window depth.
Vec3f projectedOrigin() {
  const Metrics &metrics = Metrics::getInstance();
  return projectWithCurrentMatrices(Vec3f(0.0f, 0.0f, 0.0f), metrics.getVirtualWidth(),
                                    metrics.getVirtualHeight());
}

void renderWaterPlane(float height) {
  glNormal3f(0.0f, 1.0f, 0.0f);
  for (int x0 = waterFirstStripX; x0 <= waterLastStripX; x0 += waterStripWidth) {
    glBegin(GL_TRIANGLE_STRIP);
    int pair = 1;
    for (int z = waterMinZ; z <= waterMaxZ; z += waterStripWidth, ++pair) {
      const float t = static_cast<float>(waterTexturePeriod % pair);
      glTexCoord2f(1.0f, t);
      glVertex3f(static_cast<float>(x0 - waterStripWidth), height, static_cast<float>(z));
      glTexCoord2f(0.0f, t);
      glVertex3f(static_cast<float>(x0), height, static_cast<float>(z));
    }
    glEnd();
  }
}

void renderRaindrops(const MenuBackground &background) {
  const float y = background.getWaterHeight() + raindropLift;
  for (int i = 0; i < MenuBackground::raindropCount; ++i) {
    const Vec2f &pos = background.getRaindropPos(i);
    const float s = background.getRaindropState(i);
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, raindropMaxAlpha - raindropMaxAlpha * s);
    glTranslatef(pos.x, y, pos.y);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-s, 0.0f, s);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-s, 0.0f, -s);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(s, 0.0f, s);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(s, 0.0f, -s);
    glEnd();
    glPopMatrix();
  }
}

}  // namespace

void Renderer::renderMenuBackground(const MenuBackground *background) {
  if (RuntimeFlags::headless || background == nullptr || modelRenderer == nullptr) return;
  const float fade = background->getFade();
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);

  // The scene fades in from black.
  const float grey = backgroundGrey * fade;
  glClearColor(grey, grey, grey, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const GLfloat fogColor[4] = {grey, grey, grey, fade};
  glFogfv(GL_FOG_COLOR, fogColor);
  MenuScene::setFadedLight(fade);

  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, mainModelAlphaCut);
  modelRenderer->begin(true, true, true, false, nullptr);
  if (Shared::Graphics::Model *model = background->getMainModel(); model != nullptr) {
    model->updateInterpolationData(background->getAnim(), true);
    modelRenderer->render(model);
  }
  modelRenderer->end();
  glDisable(GL_ALPHA_TEST);

  const float d = distance(background->getCamera()->getPosition(), background->getAboutPosition());
  if (d < MenuScene::rowVisibleDistance) {
    glAlphaFunc(GL_GREATER, 0.0f);
    // The menu state's colour material would put the current colour in the place of the
    // material's diffuse, whose alpha fades the characters.
    glDisable(GL_COLOR_MATERIAL);
    setMaterial(Shared::Util::clamp(
        (MenuScene::rowVisibleDistance - d) / MenuScene::rowVisibleDistance, 0.0f, 1.0f));
    std::vector<Vec3f> &positions =
        *Shared::PlatformCommon::ObjectCache::getItem<std::vector<Vec3f>>(
            GameConstants::characterMenuScreenPositionListCacheKey);
    positions.clear();
    modelRenderer->begin(true, true, false, false, nullptr);
    for (int i = 0; i < MenuBackground::characterCount; ++i) {
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glTranslatef(MenuScene::rowSpacing * static_cast<float>(i) + MenuScene::rowStartX,
                   MenuScene::rowY, MenuScene::rowZ);
      positions.push_back(projectedOrigin());
      if (Shared::Graphics::Model *model = background->getCharacterModel(i); model != nullptr) {
        model->updateInterpolationData(background->getAnim(), true);
        modelRenderer->render(model);
      }
      glPopMatrix();
    }
    modelRenderer->end();
  }

  if (background->getWater()) {
    glEnable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
    setMaterial(1.0f);
    glBindTexture(GL_TEXTURE_2D,
                  Shared::Graphics::Gl::TextureGl::handleOf(background->getWaterTexture()));
    renderWaterPlane(background->getWaterHeight());
    glDisable(GL_BLEND);

    if (background->getRain()) {
      glEnable(GL_BLEND);
      glDisable(GL_LIGHTING);
      glDisable(GL_ALPHA_TEST);
      glDepthMask(GL_FALSE);
      glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(
                                       CoreData::getInstance().getWaterSplashTexture()));
      renderRaindrops(*background);
    }
  }
  glPopAttrib();
}

void Renderer::renderMenuModels(const Shared::Graphics::Camera * /*camera*/, float fade,
                                Shared::Graphics::Model *model, const Vec3f & /*position*/,
                                float anim) {
  if (RuntimeFlags::headless || model == nullptr || modelRenderer == nullptr) return;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  MenuScene::setFadedLight(fade);
  // The camera stands where the models are placed: they show in front of it, where the about
  // screen's row stands.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.0f, MenuScene::rowY, MenuScene::rowZ);
  modelRenderer->begin(true, true, true, false, nullptr);
  model->updateInterpolationData(anim, true);
  modelRenderer->render(model);
  modelRenderer->end();
  glPopMatrix();
  glPopAttrib();
}

}  // namespace Game
}  // namespace Vrell
