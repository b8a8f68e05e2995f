#include "graphics/gl/context_gl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

ContextGl::~ContextGl() {
  platformContext.end();
}

void ContextGl::init() {
  platformContext.init(colorBits, depthBits, stencilBits, hardwareAcceleration,
                       fullScreenAntiAliasing, gammaValue);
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

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
