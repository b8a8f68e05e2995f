// The window with an OpenGL rendering context; the game's main window derives from it.
#pragma once

#include <memory>

#include "platform/sdl/window.h"
#include "platform/sdl/window_context_gl.h"

namespace Shared {
namespace Platform {

class WindowGl : public Window {
 public:
  // The context is the graphics layer's OpenGL context (Graphics::Gl::ContextGl); the window
  // owns it.
  explicit WindowGl(std::unique_ptr<WindowContextGl> context);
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

  WindowContextGl &getContext() { return *context; }

 private:
  void storeSettings(int colorBits, int depthBits, int stencilBits, bool hardwareAcceleration,
                     bool fullScreenAntiAliasing, float gammaValue);

  std::unique_ptr<WindowContextGl> context;
};

}  // namespace Platform
}  // namespace Shared
