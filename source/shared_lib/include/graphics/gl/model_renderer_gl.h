// Models drawn with OpenGL vertex arrays: one-frame meshes from their buffer objects when the
// driver has them (built on first use), animated meshes from their interpolated arrays in memory.
// Main (render) thread only, with the context current.
#pragma once

#include "graphics/model_renderer.h"

namespace Shared {
namespace Graphics {

class Mesh;

namespace Gl {

class ModelRendererGl : public ModelRenderer {
 public:
  ModelRendererGl() = default;

  void begin(bool renderNormals, bool renderTextures, bool renderColors, bool colorPickingMode,
             MeshCallback *meshCallback = nullptr) override;
  void end() override;
  void render(Model *model, int renderMode = rmNormal) override;
  void drawNormals(const Model *model) override;

  // With duplicate on, textured meshes also feed their texture coordinates to texture unit
  // secondaryUnit (the shadow pass reads them there).
  void setDuplicateTexCoords(bool duplicate, int secondaryUnit) {
    copyTexCoordsToSecondUnit = duplicate;
    secondTexCoordUnit = secondaryUnit;
  }
  bool getDuplicateTexCoords() const { return copyTexCoordsToSecondUnit; }
  int getSecondaryTexCoordUnit() const { return secondTexCoordUnit; }
  bool isRendering() const { return rendering; }

 private:
  void renderMesh(Mesh *mesh, int renderMode);
  void bindMeshTexture(const Mesh *mesh);

  bool rendering = false;
  bool copyTexCoordsToSecondUnit = false;
  int secondTexCoordUnit = 1;
  // The texture bound last in this pass, so that a run of meshes with one texture binds it once.
  unsigned int boundTexture = 0;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
