// A renderer that makes real (never uploaded) textures and models for the content loaders, so
// that tests see what a loader does when graphics exist: it keeps every object it made and the
// scope each was asked for. Install it with Renderer::replaceInstance.
#pragma once

#include <memory>
#include <vector>

#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"

namespace KorvaneTest {

class FakeTexture2D : public Shared::Graphics::Texture2D {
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
  Shared::Graphics::Texture2D *newTexture2D(Shared::Graphics::ResourceScope rs) override {
    textures.push_back(std::make_unique<FakeTexture2D>());
    textureScopes.push_back(rs);
    return textures.back().get();
  }
  Shared::Graphics::Model *newModel(Shared::Graphics::ResourceScope rs) override {
    models.push_back(std::make_unique<FakeModel>());
    modelScopes.push_back(rs);
    return models.back().get();
  }

  std::vector<std::unique_ptr<FakeTexture2D>> textures;
  std::vector<Shared::Graphics::ResourceScope> textureScopes;
  std::vector<std::unique_ptr<FakeModel>> models;
  std::vector<Shared::Graphics::ResourceScope> modelScopes;
};

}  // namespace KorvaneTest
