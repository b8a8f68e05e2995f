// The window with an OpenGL rendering context; the game's main window derives from it.
#pragma once

#include "graphics/gl/context_gl.h"
#include "platform/sdl/window.h"

namespace Shared {
namespace Platform {

class WindowGl : public Window {
 public:
  WindowGl() = default;
  ~WindowGl() override;

  void initGl(int colorBits, int depthBits, int stencilBits, bool hardwareAcceleration,
              bool fullScreenAntiAliasing, float gammaValue);
  void makeCurrentGl();
  void swapBuffersGl();
  // Keeps the gamma with the context's settings (a new video mode applies it again) and applies it
  // to the display now; 0 leaves the display as it is.
  void setGamma(float gammaValue);

  // Sets the new size and context settings. With preserveContext the OpenGL objects made so far
  // must survive the change; the answer is false when they did not (they must then be loaded
  // again) or when SDL cannot tell the window.
  bool ChangeVideoMode(bool preserveContext, int width, int height, bool windowed, int colorBits,
                       int depthBits, int stencilBits, bool hardwareAcceleration,
                       bool fullScreenAntiAliasing, float gammaValue) override;

  Graphics::Gl::ContextGl &getContext() { return context; }

 private:
  void storeSettings(int colorBits, int depthBits, int stencilBits, bool hardwareAcceleration,
                     bool fullScreenAntiAliasing, float gammaValue);

  Graphics::Gl::ContextGl context;
};

}  // namespace Platform
}  // namespace Shared
