// The small routines that several drawing passes and screens share: the game's projection, the
// sun and moon angles, projective texturing, rendering into a texture, the text-renderer
// bracket, the frame of an edited text and the intro's model scene.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "global/metrics.h"
#include "graphics/camera.h"
#include "graphics/font.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/menu_scene.h"
#include "graphics/model.h"
#include "graphics/model_renderer.h"
#include "graphics/renderer.h"
#include "graphics/text_renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Texture2D;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// The game's projection: vertical field of view in degrees, near plane in world units, and how
// much farther the far plane lies in photo mode.
constexpr double perspectiveFieldOfViewDegrees = 60.0;
constexpr double perspectiveNearPlane = 1.0;
constexpr float photoModeFarPlaneFactor = 100.0f;

// The sun rises at 6 h and sets at 18 h; its angle runs from pi/8 to 7 pi/8 over the day, and
// the moon's stays within the same bounds (single-precision values of the constants).
constexpr float dayStartHours = 6.0f;
constexpr float dayEndHours = 18.0f;
constexpr float hoursPerDay = 24.0f;
constexpr float pi = 3.1415925f;
constexpr float minLightAngle = 0.39269906f;
constexpr float maxLightAngle = 2.7488935f;

// The frame of an edited text: point size, and how far it reaches below the text (virtual
// pixels).
constexpr float textBoxPointSize = 20.0f;
constexpr int textBoxDescent = 4;

// Asked once per process: making a texture object of the back end tells.
bool frameBuffersSupported() {
  static const bool supported = [] {
    Shared::Graphics::Gl::Texture2DGl probe;
    return Shared::Graphics::Gl::TextureGl::supportsFrameBuffers();
  }();
  return supported;
}

}  // namespace

void Renderer::loadProjectionMatrix() {
  if (RuntimeFlags::headless) return;
  const float farPlane = photoMode ? perspFarPlane * photoModeFarPlaneFactor : perspFarPlane;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(perspectiveFieldOfViewDegrees, Metrics::getInstance().getAspectRatio(),
                 perspectiveNearPlane, farPlane);
}

float Renderer::computeSunAngle(float time) {
  const float dayFraction = static_cast<float>((static_cast<double>(time) - dayStartHours) /
                                               (dayEndHours - dayStartHours));
  return Shared::Util::clamp(dayFraction * pi, minLightAngle, maxLightAngle);
}

float Renderer::computeMoonAngle(float time) {
  // The night runs on from 18 h past midnight.
  const float nightTime = time < dayStartHours ? time + hoursPerDay : time;
  const float nightFraction = static_cast<float>((static_cast<double>(nightTime) - dayEndHours) /
                                                 (hoursPerDay - (dayEndHours - dayStartHours)));
  return Shared::Util::clamp((1.0f - nightFraction) * pi, minLightAngle, maxLightAngle);
}

void Renderer::enableProjectiveTexturing() {
  if (RuntimeFlags::headless) return;
  glTexGenfv(GL_S, GL_EYE_PLANE, &shadowMapMatrix[0]);
  glTexGenfv(GL_T, GL_EYE_PLANE, &shadowMapMatrix[4]);
  glTexGenfv(GL_R, GL_EYE_PLANE, &shadowMapMatrix[8]);
  glTexGenfv(GL_Q, GL_EYE_PLANE, &shadowMapMatrix[12]);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_GEN_R);
  glEnable(GL_TEXTURE_GEN_Q);
}

void Renderer::beginRenderToTexture(Texture2D *&renderToTexture) {
  if (RuntimeFlags::headless || !frameBuffersSupported()) return;
  const Metrics &metrics = Metrics::getInstance();
  std::unique_ptr<Texture2D> texture =
      newUnscopedTexture(metrics.getScreenW(), metrics.getScreenH(), 4);
  if (texture == nullptr) return;

  auto *target = dynamic_cast<Shared::Graphics::Gl::TextureGl *>(texture.get());
  if (target != nullptr) {
    target->initFrameBuffer();
    if (target->checkFrameBufferStatus()) {
      renderToTexture = texture.release();
      return;
    }
    Shared::Graphics::Gl::TextureGl::bindDefaultFrameBuffer();
  }
  texture->end();
  renderToTexture = nullptr;
}

void Renderer::endRenderToTexture(Texture2D *&renderToTexture) {
  if (RuntimeFlags::headless || !frameBuffersSupported() || renderToTexture == nullptr) return;
  Shared::Graphics::Gl::TextureGl::bindDefaultFrameBuffer();
}

TextRendererBracket::TextRendererBracket(Shared::Graphics::TextRenderer2D *renderer,
                                         Shared::Graphics::Font2D *font)
    : renderer(renderer), font(font) {
  if (renderer == nullptr) return;
  renderer->begin(font);
  begun = true;
}

TextRendererBracket::TextRendererBracket(Shared::Graphics::TextRenderer3D *renderer,
                                         Shared::Graphics::Font3D *font)
    : renderer(renderer), font(font) {
  if (renderer == nullptr) return;
  renderer->begin(font);
  begun = true;
}

TextRendererBracket::~TextRendererBracket() {
  try {
    end();
  } catch (const std::exception &e) {
    // Raising it here would end the process while an earlier error is on its way.
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

void TextRendererBracket::end() {
  if (renderer == nullptr || !begun) return;
  begun = false;
  renderer->end();
}

void Renderer::renderTextBoundingBox(int x, int y, int w, int h, int maxEditWidth,
                                     int maxEditRenderWidth) {
  if (RuntimeFlags::headless) return;
  int width = w;
  if (maxEditWidth >= 0 || maxEditRenderWidth >= 0) {
    width = maxEditWidth >= 0 && maxEditRenderWidth < 0 ? maxEditWidth : maxEditRenderWidth;
  }
  glPointSize(textBoxPointSize);
  glBegin(GL_LINE_LOOP);
  glVertex3i(x, y + h, 0);
  glVertex3i(x, y - textBoxDescent, 0);
  glVertex3i(x + width, y - textBoxDescent, 0);
  glVertex3i(x + width, y + h, 0);
  glEnd();
}

void Renderer::renderIntroModels(const IntroModelScene &scene) {
  if (RuntimeFlags::headless || modelRenderer == nullptr) return;
  const float fade = scene.fade;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glFogfv(GL_FOG_COLOR, black);

  MenuScene::setFadedLight(fade);

  if (scene.mainModel != nullptr) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    modelRenderer->begin(true, true, true, false, nullptr);
    scene.mainModel->updateInterpolationData(scene.animationProgress, true);
    modelRenderer->render(scene.mainModel);
    modelRenderer->end();
    glDisable(GL_ALPHA_TEST);
  }

  if (!scene.models.empty() && scene.camera != nullptr) {
    const Shared::Graphics::Vec3f offset = scene.camera->getPosition() - scene.targetPosition;
    const float distance = Shared::Util::DetMath::sqrt(offset.x * offset.x + offset.y * offset.y +
                                                       offset.z * offset.z);
    if (distance < MenuScene::rowVisibleDistance) {
      glAlphaFunc(GL_GREATER, 0.0f);
      const float alpha = Shared::Util::clamp(
          (MenuScene::rowVisibleDistance - distance) / MenuScene::rowVisibleDistance, 0.0f, 1.0f);
      const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
      modelRenderer->begin(true, true, false, false, nullptr);
      for (std::size_t i = 0; i < scene.models.size(); ++i) {
        Shared::Graphics::Model *model = scene.models[i];
        if (model == nullptr) continue;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(MenuScene::rowSpacing * static_cast<float>(i) + MenuScene::rowStartX,
                     MenuScene::rowY, MenuScene::rowZ);
        model->updateInterpolationData(scene.animationProgress, true);
        modelRenderer->render(model);
        glPopMatrix();
      }
      modelRenderer->end();
    }
  }
  glPopAttrib();
}

}  // namespace Game
}  // namespace Vrell
