// The engine-side face of the window's OpenGL context: it carries the framebuffer settings and
// forwards its operations to the platform context it owns.
#pragma once

#include "graphics/context.h"
#include "platform/sdl/gl_wrap.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class ContextGl : public Context {
 public:
  ContextGl() = default;
  ~ContextGl() override;

  void init() override;
  void end() override;
  void reset() override {}
  void makeCurrent() override;
  void swapBuffers() override;

  Platform::PlatformContextGl &getPlatformContextGl() { return platformContext; }
  const Platform::PlatformContextGl &getPlatformContextGl() const { return platformContext; }

 private:
  Platform::PlatformContextGl platformContext;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
