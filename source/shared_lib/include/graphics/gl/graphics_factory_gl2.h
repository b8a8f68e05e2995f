// The OpenGL back end with shader objects: the fixed-function factory's objects plus shaders.
#pragma once

#include "graphics/gl/graphics_factory_gl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

// The shader slots stay null until the shader classes exist; then they create ShaderManager,
// ShaderProgramGl, VertexShaderGl and FragmentShaderGl.
class GraphicsFactoryGl2 : public GraphicsFactoryGl {};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
