#include "platform/sdl/window_gl.h"

#include <GL/glew.h>
#include <SDL/SDL_syswm.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/common/path_util.h"
#include "platform/sdl/gl_wrap.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

// The SDL 1.2 layer over SDL 2 answers 0, not -1, for a version mismatch and for a driver that
// cannot tell its windows.
bool haveWindowInfo() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWMInfo(&info) > 0;
}

// A texture object made before a video-mode change tells afterwards whether the context, and so
// every object in it, was kept. SDL 1.2 has no call that shares objects between contexts.
class ContextProbe {
 public:
  ContextProbe() {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  }
  // Whether the probe survived; it is deleted either way.
  bool survived() {
    const bool kept = texture != 0 && glIsTexture(texture) == GL_TRUE;
    if (kept) glDeleteTextures(1, &texture);
    texture = 0;
    return kept;
  }

 private:
  GLuint texture = 0;
};

}  // namespace

WindowGl::WindowGl(std::unique_ptr<WindowContextGl> windowContext)
    : context(std::move(windowContext)) {}

WindowGl::~WindowGl() = default;

void WindowGl::storeSettings(int colorBits, int depthBits, int stencilBits,
                             bool hardwareAcceleration, bool fullScreenAntiAliasing,
                             float gammaValue) {
  context->setFramebufferSettings(colorBits, depthBits, stencilBits, hardwareAcceleration,
                                  fullScreenAntiAliasing, gammaValue);
}

void WindowGl::initGl(int colorBits, int depthBits, int stencilBits, bool hardwareAcceleration,
                      bool fullScreenAntiAliasing, float gammaValue) {
  storeSettings(colorBits, depthBits, stencilBits, hardwareAcceleration, fullScreenAntiAliasing,
                gammaValue);
  context->init();
}

void WindowGl::makeCurrentGl() {
  context->becomeCurrentForDrawing();
  context->makeCurrent();
}

void WindowGl::swapBuffersGl() {
  context->swapBuffers();
}

void WindowGl::setGamma(float gammaValue) {
  context->setGammaSetting(gammaValue);
  applyDisplayGamma(gammaValue);
}

bool WindowGl::ChangeVideoMode(bool preserveContext, int width, int height, bool /*windowed*/,
                               int colorBits, int depthBits, int stencilBits,
                               bool hardwareAcceleration, bool fullScreenAntiAliasing,
                               float gammaValue) {
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_SHORT_FORMAT " preserveContext = %d\n", KORVANE_LOCATION_ARGS,
                preserveContext);
  }
  // Headless, or before the first video mode, there is no context whose objects could be lost.
  const bool keepObjects = preserveContext && !RuntimeFlags::headless &&
                           context->getPlatformContextGl().getScreen() != nullptr;
  std::unique_ptr<ContextProbe> probe;
  if (keepObjects) {
    if (!haveWindowInfo()) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_SHORT_FORMAT " SDL_GetWMInfo #1 failed\n",
                               KORVANE_LOCATION_ARGS);
      return false;
    }
    probe = std::make_unique<ContextProbe>();
  }

  setPos(0, 0);
  setSize(width, height);
  storeSettings(colorBits, depthBits, stencilBits, hardwareAcceleration, fullScreenAntiAliasing,
                gammaValue);
  context->init();
  makeCurrentGl();

  if (keepObjects) {
    if (!haveWindowInfo()) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_SHORT_FORMAT " SDL_GetWMInfo #2 failed\n",
                               KORVANE_LOCATION_ARGS);
      return false;
    }
    if (!probe->survived()) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_SHORT_FORMAT
                               " the OpenGL context was not kept across the "
                               "video-mode change\n",
                               KORVANE_LOCATION_ARGS);
      return false;
    }
  }
  return true;
}

}  // namespace Platform
}  // namespace Shared
