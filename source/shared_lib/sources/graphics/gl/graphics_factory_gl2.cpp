/*
 * Supplies the shader manager and the OpenGL classes for shader programs, vertex shaders and
 * fragment shaders, each newly allocated and handed over to the caller.
 */
#include "graphics/gl/graphics_factory_gl2.h"

#include "graphics/gl/shader_gl.h"
#include "graphics/shader_manager.h"

namespace Shared {
namespace Graphics {
namespace Gl {

ShaderManager *GraphicsFactoryGl2::newShaderManager() {
  return new ShaderManager();
}
ShaderProgram *GraphicsFactoryGl2::newShaderProgram() {
  return new ShaderProgramGl();
}
VertexShader *GraphicsFactoryGl2::newVertexShader() {
  return new VertexShaderGl();
}
FragmentShader *GraphicsFactoryGl2::newFragmentShader() {
  return new FragmentShaderGl();
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
