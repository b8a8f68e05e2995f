// The fixed-function OpenGL back end: every graphics object of the program, no shaders.
#pragma once

#include "graphics/graphics_factory.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class GraphicsFactoryGl : public GraphicsFactory {
 public:
  Context *newContext() override;
  TextureManager *newTextureManager() override;
  Texture1D *newTexture1D() override;
  Texture2D *newTexture2D() override;
  Texture3D *newTexture3D() override;
  TextureCube *newTextureCube() override;
  ModelManager *newModelManager() override;
  ModelRenderer *newModelRenderer() override;
  Model *newModel() override;
  FontManager *newFontManager() override;
  TextRenderer2D *newTextRenderer2D() override;
  TextRenderer3D *newTextRenderer3D() override;
  Font2D *newFont2D() override;
  Font3D *newFont3D() override;
  ParticleManager *newParticleManager() override;
  ParticleRenderer *newParticleRenderer() override;
  // The four shader operations keep the base's null: this back end has no shaders.
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
