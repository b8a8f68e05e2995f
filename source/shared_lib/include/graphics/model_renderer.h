// The interface through which the game's renderer and the particle renderer draw models. A pass
// is bracketed by begin and end; any number of models are drawn between them.
#pragma once

namespace Shared {
namespace Graphics {

class Model;
class MeshCallback;

class ModelRenderer {
 public:
  // What render draws: every mesh, or (selection) only the meshes that can be selected.
  enum RenderMode { rmNormal = 0, rmSelection = 1 };

  virtual ~ModelRenderer() = default;

  // In colour-picking mode no colour, texture or callback is applied: the caller sets each
  // object's picking colour. meshCallback may be null.
  virtual void begin(bool renderNormals, bool renderTextures, bool renderColors,
                     bool colorPickingMode, MeshCallback *meshCallback = nullptr) = 0;
  virtual void end() = 0;
  virtual void render(Model *model, int renderMode = rmNormal) = 0;
  virtual void drawNormals(const Model *model) = 0;

 protected:
  bool renderNormals = false;
  bool renderTextures = false;
  bool renderColors = false;
  bool colorPickingMode = false;
  MeshCallback *meshCallback = nullptr;
};

}  // namespace Graphics
}  // namespace Shared
