// The OpenGL context of a window, as the window drives it. The graphics layer's context
// implements it and is handed to the window, so that the platform layer needs no graphics type.
#pragma once

#include "platform/sdl/gl_wrap.h"

namespace Shared {
namespace Platform {

class WindowContextGl {
 public:
  virtual ~WindowContextGl() = default;

  // The framebuffer settings the next init asks the platform context for.
  virtual void setFramebufferSettings(int colorBits, int depthBits, int stencilBits,
                                      bool hardwareAcceleration, bool fullScreenAntiAliasing,
                                      float gammaValue) = 0;
  // 0 leaves the display gamma as it is.
  virtual void setGammaSetting(float gammaValue) = 0;

  virtual void init() = 0;
  // Becomes the context that the graphics layer draws with, which makes it current.
  virtual void becomeCurrentForDrawing() = 0;
  virtual void makeCurrent() = 0;
  virtual void swapBuffers() = 0;

  virtual PlatformContextGl &getPlatformContextGl() = 0;
};

}  // namespace Platform
}  // namespace Shared
