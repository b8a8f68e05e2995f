/*
 * Makes the OpenGL side of the graphics interfaces: callers ask for an abstract type and get the
 * class that draws with OpenGL. The texture, model, font and particle managers are created as the
 * general classes. Each call allocates a new object and keeps no pointer to it, so releasing it
 * falls to the receiver.
 */
#include "graphics/gl/graphics_factory_gl.h"

#include "graphics/font_manager.h"
#include "graphics/gl/context_gl.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/model_gl.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/particle_renderer_gl.h"
#include "graphics/gl/text_renderer_gl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/model_manager.h"
#include "graphics/particle_manager.h"
#include "graphics/texture_manager.h"

namespace Shared {
namespace Graphics {
namespace Gl {

Context *GraphicsFactoryGl::newContext() {
  // Only constructed: its init has still to run before there is a screen to draw on.
  return new ContextGl();
}
TextureManager *GraphicsFactoryGl::newTextureManager() {
  return new TextureManager();
}
Texture1D *GraphicsFactoryGl::newTexture1D() {
  return new Texture1DGl();
}
Texture2D *GraphicsFactoryGl::newTexture2D() {
  return new Texture2DGl();
}
Texture3D *GraphicsFactoryGl::newTexture3D() {
  return new Texture3DGl();
}
TextureCube *GraphicsFactoryGl::newTextureCube() {
  return new TextureCubeGl();
}
ModelManager *GraphicsFactoryGl::newModelManager() {
  return new ModelManager();
}
ModelRenderer *GraphicsFactoryGl::newModelRenderer() {
  return new ModelRendererGl();
}
Model *GraphicsFactoryGl::newModel() {
  // ModelGl's own init and end do nothing; ModelRendererGl has a mesh build its buffers when it
  // first draws from them.
  return new ModelGl();
}
FontManager *GraphicsFactoryGl::newFontManager() {
  return new FontManager();
}
TextRenderer2D *GraphicsFactoryGl::newTextRenderer2D() {
  return new TextRenderer2DGl();
}
TextRenderer3D *GraphicsFactoryGl::newTextRenderer3D() {
  return new TextRenderer3DGl();
}
Font2D *GraphicsFactoryGl::newFont2D() {
  return new Font2DGl();
}
Font3D *GraphicsFactoryGl::newFont3D() {
  return new Font3DGl();
}
ParticleManager *GraphicsFactoryGl::newParticleManager() {
  return new ParticleManager();
}
ParticleRenderer *GraphicsFactoryGl::newParticleRenderer() {
  return new ParticleRendererGl();
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
