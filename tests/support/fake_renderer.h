// A renderer that makes real (never uploaded) textures and models for the content loaders, so
// that tests see what a loader does when graphics exist: it keeps every object it made and the
// scope each was asked for. Its models load their own textures only when the test gives it a
// texture manager (which needs a graphics factory). Install it with Renderer::replaceInstance.
#pragma once

#include <memory>
#include <vector>

#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace KorvaneTest {

class FakeTexture2D : public Shared::Graphics::Texture2D {
 public:
  void init(FilterType, int) override {}
  void end(bool) override {}
};

class FakeTexture3D : public Shared::Graphics::Texture3D {
 public:
  void init(FilterType, int) override {}
  void end(bool) override {}
};

class FakeModel : public Shared::Graphics::Model {
 public:
  void init() override {}
  void end() override {}
};

class FakeRenderer : public Vrell::Game::Renderer {
 public:
  FakeRenderer() : Renderer(StandIn{}) {}

  Shared::Graphics::Texture2D *newTexture2D(Shared::Graphics::ResourceScope rs) override {
    textures.push_back(std::make_unique<FakeTexture2D>());
    textureScopes.push_back(rs);
    return textures.back().get();
  }
  Shared::Graphics::Texture3D *newTexture3D(Shared::Graphics::ResourceScope rs) override {
    textures3D.push_back(std::make_unique<FakeTexture3D>());
    texture3DScopes.push_back(rs);
    return textures3D.back().get();
  }
  Shared::Graphics::Model *newModel(Shared::Graphics::ResourceScope rs) override {
    models.push_back(std::make_unique<FakeModel>());
    modelScopes.push_back(rs);
    models.back()->setTextureManager(modelTextureManager);
    return models.back().get();
  }

  // Given to every model made from then on; none by default.
  Shared::Graphics::TextureManager *modelTextureManager = nullptr;

  std::vector<std::unique_ptr<FakeTexture2D>> textures;
  std::vector<Shared::Graphics::ResourceScope> textureScopes;
  std::vector<std::unique_ptr<FakeTexture3D>> textures3D;
  std::vector<Shared::Graphics::ResourceScope> texture3DScopes;
  std::vector<std::unique_ptr<FakeModel>> models;
  std::vector<Shared::Graphics::ResourceScope> modelScopes;
};

}  // namespace KorvaneTest
