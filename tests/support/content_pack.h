// The pack's seam for the content tests: while one lives, loaders run with graphics, and the
// renderer makes real textures and models that read their files and are never uploaded (no
// OpenGL context is needed). Sounds and music read their files too. Also what the content tests
// share about the project's data folders.
#pragma once

#include <string>
#include <vector>

#include "graphics/graphics_factory.h"
#include "graphics/texture_manager.h"
#include "support/fake_renderer.h"

namespace KorvaneTest {

class ContentPackGraphics {
 public:
  ContentPackGraphics();
  ~ContentPackGraphics();
  ContentPackGraphics(const ContentPackGraphics &) = delete;
  ContentPackGraphics &operator=(const ContentPackGraphics &) = delete;

  // Every texture and model the loaders asked for, in order.
  FakeRenderer &renderer() { return fakeRenderer; }

 private:
  class TextureFactory : public Shared::Graphics::GraphicsFactory {
   public:
    Shared::Graphics::Texture2D *newTexture2D() override { return new FakeTexture2D(); }
  };

  TextureFactory factory;
  // The textures of the models' meshes.
  Shared::Graphics::TextureManager modelTextures;
  // After the textures: its models release theirs when it ends.
  FakeRenderer fakeRenderer;
  bool wasHeadless;
};

// The repository root, where the game finds its data folders; ends with "/".
std::string contentRoot();

// Every file below folder (which ends with "/"), as full paths in byte order.
std::vector<std::string> filesBelow(const std::string &folder);

// A path as the tech-tree validation compares it: "//" made "/" and "/./" and "x/.." folded.
std::string normalisedPath(std::string path);

// The total size in bytes of the files below folder; 0 when it does not exist.
uint64_t folderBytes(const std::string &folder);

}  // namespace KorvaneTest
