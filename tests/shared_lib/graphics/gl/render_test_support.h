// What the renderer display tests share: a graphics factory of OpenGL textures whose names a test
// can replace, flat quads as V3D meshes, and models loaded from them with their textures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/model_gl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture_manager.h"
#include "shared_lib/graphics/v3d_builder.h"
#include "support/test_support.h"

namespace KorvaneTest {

class NamedTexture2DGl : public Shared::Graphics::Gl::Texture2DGl {
 public:
  // A name the driver may not know: what a texture of a replaced context holds.
  void setHandle(unsigned int name) { handle = name; }
};

class GlTextureFactory : public Shared::Graphics::GraphicsFactory {
 public:
  Shared::Graphics::Texture2D *newTexture2D() override { return new NamedTexture2DGl(); }
  Shared::Graphics::Model *newModel() override { return new Shared::Graphics::Gl::ModelGl(); }
};

// A rectangle in the plane z, its corners counter-clockwise as seen from +z unless clockwise;
// normals face +z. Texture coordinates run 0..1 over it when textureName is not empty.
inline V3dMesh quadMesh(float x0, float y0, float x1, float y1, bool clockwise = false,
                        const std::string &textureName = "", float z = 0.0f) {
  V3dMesh m;
  m.name = "quad";
  m.frameCount = 1;
  m.vertexCount = 4;
  m.diffuseColor = Vec3f(1, 1, 1);
  m.opacity = 1;
  m.vertices = {Vec3f(x0, y0, z), Vec3f(x1, y0, z), Vec3f(x1, y1, z), Vec3f(x0, y1, z)};
  m.normals.assign(4, Vec3f(0, 0, 1));
  if (!textureName.empty()) {
    m.texCoords = {Vec2f(0, 0), Vec2f(1, 0), Vec2f(1, 1), Vec2f(0, 1)};
    m.textures = 1;  // the diffuse slot
    m.textureNames = {textureName};
  }
  m.indices =
      clockwise ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
  m.indexCount = 6;
  return m;
}

// A 2 x 2 RGB image: bottom-left red, bottom-right green, top-left blue, top-right white.
inline void writeQuadrantImage(const std::string &path) {
  Shared::Graphics::Pixmap2D picture(2, 2, 3);
  const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::copy(texels, texels + 12, picture.getPixels());
  picture.save(path);
}

// Installs the factory and keeps the textures of the models it loads.
class ModelLoader {
 public:
  ModelLoader() { Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory); }
  ~ModelLoader() {
    models.clear();
    textures.end();
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
  }
  ModelLoader(const ModelLoader &) = delete;
  ModelLoader &operator=(const ModelLoader &) = delete;

  Shared::Graphics::Model *load(const std::string &name, const std::vector<V3dMesh> &meshes) {
    const std::string path = writeFile(scratchDir() + name + ".v3d", v3dFile(4, meshes));
    auto model = std::make_unique<Shared::Graphics::Gl::ModelGl>();
    model->setTextureManager(&textures);
    model->load(path);
    textures.init();
    models.push_back(std::move(model));
    return models.back().get();
  }

  GlTextureFactory factory;
  Shared::Graphics::TextureManager textures;
  std::vector<std::unique_ptr<Shared::Graphics::Model>> models;
};

}  // namespace KorvaneTest
