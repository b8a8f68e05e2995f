// The OpenGL back end with shader objects: the fixed-function factory's objects plus shaders.
#pragma once

#include "graphics/gl/graphics_factory_gl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class GraphicsFactoryGl2 : public GraphicsFactoryGl {
 public:
  ShaderManager *newShaderManager() override;
  ShaderProgram *newShaderProgram() override;
  VertexShader *newVertexShader() override;
  FragmentShader *newFragmentShader() override;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
