// The particle save queries installed over the engine's own textures and models.
#include "graphics/gl/particle_resources_gl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/game_particle.h"
#include "graphics/gl/model_gl.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "shared_lib/graphics/v3d_builder.h"
#include "support/test_support.h"
#include "xml/xml_parser.h"

using namespace Shared::Graphics;

namespace {

// Saves a particle system with a texture and a model, loads it back, and checks that the texture's
// path, id, format and component count and the model's path return as deferred values. Both
// texture classes only flip the inited flag, and the model is loaded without being inited, so
// nothing here draws. The fixture installs the OpenGL queries before each test and clears them
// afterwards, because they are static state that would otherwise reach the next test.
class PlainTexture2D : public Texture2D {
 public:
  void init(FilterType, int) override { inited = true; }
  void end(bool) override { inited = false; }
};

class PlainTexture3D : public Texture3D {
 public:
  void init(FilterType, int) override { inited = true; }
  void end(bool) override { inited = false; }
};

class InstalledQueries : public testing::Test {
 protected:
  void SetUp() override { Gl::installParticleResourceQueries(); }
  void TearDown() override { ParticleResourceQueries::install(nullptr, nullptr); }
};

TEST_F(InstalledQueries, ASavedSystemKeepsItsTextureAndModelNames) {
  const std::string image = KorvaneTest::scratchDir() + "spark.tga";
  Pixmap2D picture(2, 2, 3);
  // 2 x 2 pixels of 3 components make 12 bytes, so the fill covers the image exactly.
  std::fill(picture.getPixels(), picture.getPixels() + 12, 200);
  picture.save(image);
  PlainTexture2D texture;
  texture.getPixmap()->init(3);
  texture.load(image);
  texture.setTextureId(12);
  texture.setFormat(Texture::formatRgb);

  const std::string modelPath =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "shell.v3d",
                             KorvaneTest::v3dFile(4, {KorvaneTest::sampleMesh(1, 3, false)}));
  Gl::ModelGl model;
  model.load(modelPath);

  UnitParticleSystem saved(10);
  saved.setTexture(&texture);
  saved.setModel(&model);
  Shared::Xml::XmlNode root("particles");
  saved.saveGame(&root);

  UnitParticleSystem loaded(10);
  // The save hangs its values on a child node of the root named after the class, so the load
  // starts from that child and not from the root.
  loaded.loadGame(root.getChild("UnitParticleSystem"));
  EXPECT_EQ(loaded.getTextureFileLoadDeferred(), image);
  EXPECT_EQ(loaded.getTextureFileLoadDeferredId(), 12);
  EXPECT_EQ(loaded.getTextureFileLoadDeferredFormat(), static_cast<int>(Texture::formatRgb));
  EXPECT_EQ(loaded.getTextureFileLoadDeferredComponents(), 3);
  EXPECT_EQ(loaded.getModelFileLoadDeferred(), modelPath);
}

// A volume still reports its id, but hasComponents stays false, which tells a reader of the info
// to ignore the component count.
TEST_F(InstalledQueries, OnlyTwoDimensionalTexturesNameTheirComponents) {
  PlainTexture3D volume;
  volume.setTextureId(3);
  const ParticleTextureInfo info = ParticleResourceQueries::textureInfo(&volume);
  EXPECT_EQ(info.textureId, 3);
  EXPECT_FALSE(info.hasComponents);
}

}  // namespace
