/*
 * Ties an OpenGL context to the platform layer: the framebuffer settings are stored first, init
 * hands them to platformContext, and the remaining calls pass through to it. Once the screen
 * exists, init also prepares the buffers for reading it back.
 */
#include "graphics/gl/context_gl.h"

#include <cstdint>

#include "graphics/gl/pixel_read_buffers.h"
#include "graphics/graphics_interface.h"
#include "platform/sdl/runtime_flags.h"

namespace Shared {
namespace Graphics {
namespace Gl {

ContextGl::~ContextGl() {
  GraphicsInterface &graphics = GraphicsInterface::getInstance();
  // Deregistered before the platform context ends, so that GraphicsInterface keeps no pointer to a
  // destroyed object; another current context is left alone.
  if (graphics.getCurrentContext() == this) graphics.setCurrentContext(nullptr);
  platformContext.end();
}

void ContextGl::init() {
  platformContext.init(colorBits, depthBits, stencilBits, hardwareAcceleration,
                       fullScreenAntiAliasing, gammaValue);
  const SDL_Surface *screen = platformContext.getScreen();
  // No screen or a headless run means no read-back buffers; otherwise an 800 by 600 screen asks
  // for 1920000 bytes.
  if (screen == nullptr || Platform::RuntimeFlags::headless) return;
  // Four bytes per pixel: the read-back is RGBA.
  initPixelReadBuffers(static_cast<int64_t>(screen->w) * screen->h * 4);
}

void ContextGl::end() {
  platformContext.end();
}

void ContextGl::makeCurrent() {
  platformContext.makeCurrent();
}

void ContextGl::swapBuffers() {
  platformContext.swapBuffers();
}

void ContextGl::setFramebufferSettings(int newColorBits, int newDepthBits, int newStencilBits,
                                       bool newHardwareAcceleration, bool newFullScreenAntiAliasing,
                                       float newGammaValue) {
  setColorBits(newColorBits);
  setDepthBits(newDepthBits);
  setStencilBits(newStencilBits);
  setHardwareAcceleration(newHardwareAcceleration);
  setFullScreenAntiAliasing(newFullScreenAntiAliasing);
  setGammaValue(newGammaValue);
}

void ContextGl::becomeCurrentForDrawing() {
  GraphicsInterface::getInstance().setCurrentContext(this);
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
