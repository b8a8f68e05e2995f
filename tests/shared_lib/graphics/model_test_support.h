// What the model tests share: a graphics factory whose textures and models need no device, a
// fixture that installs it with a texture manager, small images on disk, and the texts that
// errors carry with the stack trace switched off.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/model_gl.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "shared_lib/graphics/v3d_builder.h"
#include "support/test_support.h"

namespace KorvaneTest {

// Counts the textures alive, so that tests see which ones a mesh ended.
inline int &liveTextures() {
  static int count = 0;
  return count;
}

class DeviceFreeTexture2D : public Shared::Graphics::Texture2D {
 public:
  DeviceFreeTexture2D() { ++liveTextures(); }
  ~DeviceFreeTexture2D() override { --liveTextures(); }
  void init(FilterType, int) override { inited = true; }
  void end(bool deletePixelBuffer) override {
    inited = false;
    if (deletePixelBuffer) deletePixels();
  }
};

class DeviceFreeFactory : public Shared::Graphics::GraphicsFactory {
 public:
  Shared::Graphics::Texture2D *newTexture2D() override { return new DeviceFreeTexture2D(); }
  Shared::Graphics::Model *newModel() override { return new Shared::Graphics::Gl::ModelGl(); }
};

// The text of an error made with a stack trace while traces are disabled.
inline std::string traced(const std::string &text) {
  return text + "\nStack Trace:\ndisabled...";
}

// An image of w × h pixels of 3 components, written by extension; the values depend on seed.
inline void writeImage(const std::string &path, int w = 2, int h = 2, int seed = 0) {
  Shared::Graphics::Pixmap2D picture(w, h, 3);
  for (int i = 0; i < w * h * 3; ++i) {
    picture.getPixels()[i] = static_cast<uint8_t>(seed + i * 37);
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  picture.save(path);
}

class ModelTest : public testing::Test {
 protected:
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    Shared::Platform::RuntimeFlags::headless = false;
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory);
    textures = std::make_unique<Shared::Graphics::TextureManager>();
  }
  void TearDown() override {
    textures.reset();
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
    Shared::Platform::disableBacktrace = false;
    Shared::Platform::RuntimeFlags::headless = false;
  }

  // A model file under the scratch folder; returns its path.
  static std::string modelFile(const std::string &name, const std::string &bytes) {
    return writeFile(scratchDir() + name, bytes);
  }

  std::unique_ptr<Shared::Graphics::Model> newModel(bool withTextures = true) {
    auto model = std::make_unique<Shared::Graphics::Gl::ModelGl>();
    if (withTextures) model->setTextureManager(textures.get());
    return model;
  }

  DeviceFreeFactory factory;
  std::unique_ptr<Shared::Graphics::TextureManager> textures;
};

}  // namespace KorvaneTest
