#include "graphics/renderer.h"

#include <GL/glew.h>

#include <cstdio>

#include "facilities/graphic_message_box.h"
#include "global/metrics.h"
#include "graphics/context.h"
#include "graphics/graphics_interface.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {

Renderer *replacementRenderer = nullptr;

// Drawing needs a window with a current OpenGL context.
bool canDraw() {
  return !RuntimeFlags::headless &&
         Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext() != nullptr;
}

void fillRectangle(int x, int y, int w, int h) {
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x + w, y);
  glVertex2i(x + w, y + h);
  glVertex2i(x, y + h);
  glEnd();
}

// The 2D pointer's arrow, in virtual pixels from its tip.
constexpr int pointerLength = 20;
constexpr int pointerWidth = 14;
// The animation step runs 0 to 99; the pointer's brightness pulses once per cycle by this much.
constexpr int pointerAnimSteps = 100;
constexpr float pointerPulse = 0.25f;

}  // namespace

bool Renderer::rendererEnded = false;

Renderer::Renderer() {
  for (auto &manager : particleManager)
    manager = std::make_unique<Shared::Graphics::ParticleManager>();
}

Renderer::~Renderer() = default;

Renderer &Renderer::getInstance() {
  if (replacementRenderer != nullptr) return *replacementRenderer;
  static Renderer renderer;
  return renderer;
}

void Renderer::replaceInstance(Renderer *replacement) {
  replacementRenderer = replacement;
}

Shared::Graphics::Texture2D *Renderer::newTexture2D(Shared::Graphics::ResourceScope) {
  return nullptr;
}

Shared::Graphics::Model *Renderer::newModel(Shared::Graphics::ResourceScope) {
  return nullptr;
}

void Renderer::init() {
  rendererEnded = false;
  if (!canDraw()) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void Renderer::end() {
  rendererEnded = true;
}

void Renderer::clearBuffers() {
  if (!canDraw()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::clearZBuffer() {
  if (!canDraw()) return;
  glClear(GL_DEPTH_BUFFER_BIT);
}

void Renderer::reset2d() {
  if (!canDraw()) return;
  const Metrics &metrics = Metrics::getInstance();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, metrics.getVirtualWidth(), 0, metrics.getVirtualHeight(), 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Renderer::renderMessageBox(const GraphicMessageBox *box) {
  if (RuntimeFlags::headless || box == nullptr || !box->getVisible()) return;

  // Reported again when it comes back after a frame without it, or when its text changed.
  const std::string text =
      box->getHeader().empty() ? box->getText() : box->getHeader() + "\n" + box->getText();
  if (lastBoxFrame + 1 < frameCount || text != reportedBoxText) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    reportedBoxText = text;
  }
  lastBoxFrame = frameCount;

  if (!canDraw()) return;
  glColor4f(0.15f, 0.15f, 0.25f, 0.85f);
  fillRectangle(box->getX(), box->getY(), box->getW(), box->getH());
  const GraphicButton &button = box->getButton(0);
  if (button.getLighted()) {
    glColor4f(0.6f, 0.6f, 0.75f, 1.0f);
  } else {
    glColor4f(0.4f, 0.4f, 0.5f, 1.0f);
  }
  fillRectangle(button.getX(), button.getY(), button.getW(), button.getH());
}

void Renderer::renderMouse2d(int x, int y, int anim, float fade) {
  if (!canDraw() || Shared::Platform::Window::getNo2DMouseRendering() ||
      Shared::PlatformCommon::isCursorShowing()) {
    return;
  }
  const float phase = static_cast<float>(anim % pointerAnimSteps) / pointerAnimSteps;
  const float brightness = 1.0f - pointerPulse * (phase < 0.5f ? phase : 1.0f - phase) * 2.0f;
  const float alpha = fade < 0.0f ? 1.0f : (fade > 1.0f ? 0.0f : 1.0f - fade);
  glColor4f(brightness, brightness, brightness, alpha);
  glBegin(GL_TRIANGLES);
  glVertex2i(x, y);
  glVertex2i(x, y - pointerLength);
  glVertex2i(x + pointerWidth, y - pointerWidth);
  glEnd();
}

void Renderer::swapBuffers() {
  ++frameCount;
  if (!canDraw()) return;
  Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext()->swapBuffers();
}

Shared::Graphics::Texture3D *Renderer::newTexture3D(Shared::Graphics::ResourceScope) {
  return nullptr;
}

void Renderer::manageParticleSystem(Shared::Graphics::ParticleSystem *particleSystem,
                                    Shared::Graphics::ResourceScope rs) {
  particleManager[rs]->manage(particleSystem);
}

bool Renderer::validateParticleSystemStillExists(Shared::Graphics::ParticleSystem *particleSystem,
                                                 Shared::Graphics::ResourceScope rs) const {
  return particleManager[rs]->isManaged(particleSystem);
}

void Renderer::cleanupParticleSystems(
    std::vector<Shared::Graphics::ParticleSystem *> &particleSystems,
    Shared::Graphics::ResourceScope rs) {
  particleManager[rs]->deleteParticleSystems(particleSystems);
}

void Renderer::cleanupUnitParticleSystems(
    std::vector<Shared::Graphics::UnitParticleSystem *> &particleSystems,
    Shared::Graphics::ResourceScope rs) {
  particleManager[rs]->deleteUnitParticleSystems(particleSystems);
}

void Renderer::updateParticleManager(Shared::Graphics::ResourceScope rs, int renderFps) {
  particleManager[rs]->update(renderFps);
}

void Renderer::deferParticleSystem(
    std::pair<Shared::Graphics::ParticleSystem *, Shared::Graphics::ResourceScope> deferred) {
  deferredParticleSystems.push_back(deferred);
}

void Renderer::manageDeferredParticleSystems() {
  // Without graphics the systems' deferred textures and models are not made; the systems are
  // handed over all the same.
  for (const auto &[particleSystem, rs] : deferredParticleSystems) {
    manageParticleSystem(particleSystem, rs);
  }
  deferredParticleSystems.clear();
}

// Nothing caches what the camera sees yet.
void Renderer::forgetObject(Object *) {}

void Renderer::forgetUnit(Unit *) {}

}  // namespace Game
}  // namespace Vrell
