// The abstract factory through which every graphics object is created, so that no manager,
// loader or game class names a back-end class. Each operation returns a new heap object that the
// caller owns; this base returns null from every one.
#pragma once

namespace Shared {
namespace Graphics {

class Context;
class TextureManager;
class Texture1D;
class Texture2D;
class Texture3D;
class TextureCube;
class ModelManager;
class ModelRenderer;
class Model;
class FontManager;
class TextRenderer2D;
class TextRenderer3D;
class Font2D;
class Font3D;
class ParticleManager;
class ParticleRenderer;
class ShaderManager;
class ShaderProgram;
class VertexShader;
class FragmentShader;

class GraphicsFactory {
 public:
  virtual ~GraphicsFactory() = default;

  virtual Context *newContext() { return nullptr; }
  virtual TextureManager *newTextureManager() { return nullptr; }
  virtual Texture1D *newTexture1D() { return nullptr; }
  virtual Texture2D *newTexture2D() { return nullptr; }
  virtual Texture3D *newTexture3D() { return nullptr; }
  virtual TextureCube *newTextureCube() { return nullptr; }
  virtual ModelManager *newModelManager() { return nullptr; }
  virtual ModelRenderer *newModelRenderer() { return nullptr; }
  virtual Model *newModel() { return nullptr; }
  virtual FontManager *newFontManager() { return nullptr; }
  virtual TextRenderer2D *newTextRenderer2D() { return nullptr; }
  virtual TextRenderer3D *newTextRenderer3D() { return nullptr; }
  virtual Font2D *newFont2D() { return nullptr; }
  virtual Font3D *newFont3D() { return nullptr; }
  virtual ParticleManager *newParticleManager() { return nullptr; }
  virtual ParticleRenderer *newParticleRenderer() { return nullptr; }
  virtual ShaderManager *newShaderManager() { return nullptr; }
  virtual ShaderProgram *newShaderProgram() { return nullptr; }
  virtual VertexShader *newVertexShader() { return nullptr; }
  virtual FragmentShader *newFragmentShader() { return nullptr; }
};

}  // namespace Graphics
}  // namespace Shared
