// The engine-side face of the window's OpenGL context: it carries the framebuffer settings and
// forwards its operations to the platform context it owns. It is also the context a window
// drives (Platform::WindowContextGl), through which the window reaches the graphics layer.
#pragma once

#include "graphics/context.h"
#include "platform/sdl/gl_wrap.h"
#include "platform/sdl/window_context_gl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class ContextGl : public Context, public Platform::WindowContextGl {
 public:
  ContextGl() = default;
  // Stops being the graphics layer's current context, which must not point at a context that is
  // gone.
  ~ContextGl() override;

  // After each video mode the platform sets, also makes the screen read-back buffers for it.
  void init() override;
  void end() override;
  void reset() override {}
  void makeCurrent() override;
  void swapBuffers() override;

  void setFramebufferSettings(int colorBits, int depthBits, int stencilBits,
                              bool hardwareAcceleration, bool fullScreenAntiAliasing,
                              float gammaValue) override;
  void setGammaSetting(float value) override { setGammaValue(value); }
  void becomeCurrentForDrawing() override;

  Platform::PlatformContextGl &getPlatformContextGl() override { return platformContext; }
  const Platform::PlatformContextGl &getPlatformContextGl() const { return platformContext; }

 private:
  Platform::PlatformContextGl platformContext;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
