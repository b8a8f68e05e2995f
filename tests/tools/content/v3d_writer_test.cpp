/*
 * Checks the V3D model writer from three sides. A small triangle is turned into bytes and compared
 * with a separately built record and with fixed byte strings. A larger animated figure is written
 * to disk, loaded by the engine, compared value by value and saved again, which must give the same
 * file. Last, triangles with one thing spoiled must be refused with an error naming the mesh and
 * the reason. The two helper functions build the good models that the tests start from.
 */
#include "toolkit/v3d_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "shared_lib/graphics/model_test_support.h"
#include "toolkit/image.h"
#include "toolkit/primitives.h"

using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::scratchDir;

namespace {

namespace content = KorvaneContent;

// One triangle, the smallest mesh with every field set.
content::Mesh triangle() {
  // The corners run counter-clockwise seen from +z, so the winding agrees with the normals (0, 0,
  // 1).
  content::Mesh mesh({content::Vec3f(0, 0, 0), content::Vec3f(1, 0, 0), content::Vec3f(0, 1, 0)},
                     {content::Vec3f(0, 0, 1), content::Vec3f(0, 0, 1), content::Vec3f(0, 0, 1)},
                     {content::Vec2f(0, 0), content::Vec2f(1, 0), content::Vec2f(0, 1)}, {0, 1, 2});
  mesh.name = "tri";
  // Three different values that a float holds exactly: swapped channels would show in the byte
  // comparison.
  mesh.material.diffuse = content::Vec3f(1, 0.5f, 0.25f);
  mesh.material.specularPower = 2;
  mesh.material.opacity = 0.5f;
  mesh.material.customColor = true;
  mesh.material.noSelect = true;
  mesh.textures[0] = "skin.tga";
  return mesh;
}

// A figure of two parts that moves over three frames, textured, and a plain one-frame base.
content::Model figure() {
  content::Mesh body = content::cylinder(0.3f, 1, 6);
  body.join(content::sphere(0.25f, 3, 6)
                .transform(content::Transform::translation(content::Vec3f(0, 0.8f, 0))));
  // Animated after the join, so one rotation carries both parts: 0, 20 and 40 for frames 0, 1 and
  // 2.
  body.animate(3, [](std::size_t f) {
    return content::Transform::rotationY(20.0f * static_cast<float>(f));
  });
  body.name = "body";
  body.textures[0] = "figure.png";
  // Slot 1 stays empty on purpose of the checks below: a gap must survive, without slot 2 moving
  // down.
  body.textures[2] = "figure_normal.png";
  body.material.customColor = true;
  body.material.twoSided = true;
  content::Mesh base = content::box(content::Vec3f(1, 0.1f, 1));
  base.name = "base";
  base.material.diffuse = content::Vec3f(0.3f, 0.3f, 0.3f);
  base.material.specular = content::Vec3f(0.1f, 0.2f, 0.3f);
  base.material.specularPower = 8;
  return content::Model{{body, base}};
}

class V3dWriterTest : public KorvaneTest::ModelTest {};

TEST_F(V3dWriterTest, WritesTheVersionFourLayoutByteForByte) {
  // The same mesh through the tests' own record builder, written field by field from the layout.
  KorvaneTest::V3dMesh expected;
  expected.name = "tri";
  expected.frameCount = 1;
  expected.vertexCount = 3;
  expected.indexCount = 3;
  // Neither side sets the specular colour, so the equality below also needs both defaults to
  // agree.
  expected.diffuseColor = Shared::Graphics::Vec3f(1, 0.5f, 0.25f);
  expected.specularPower = 2;
  expected.opacity = 0.5f;
  expected.properties = 1 | 4;
  // A bit mask with one bit for each texture slot, not a count: slot 0 gives 1, slots 0 and 2 give
  // 1 | 4 = 5.
  expected.textures = 1;
  expected.textureNames = {"skin.tga"};
  expected.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  expected.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  expected.texCoords = {{0, 0}, {1, 0}, {0, 1}};
  expected.indices = {0, 1, 2};
  const std::string bytes = content::v3dBytes(content::Model{{triangle()}});
  EXPECT_EQ(bytes, KorvaneTest::v3dFile(4, {expected}));

  // The headers as fixed bytes: "V3D" 4, one mesh, type 0, then the mesh header.
  ASSERT_EQ(bytes.size(), 7u + 116 + 64 + 3 * 12 * 2 + 3 * 8 + 3 * 4);
  // The length is passed because the string holds zero bytes, where a plain literal would end.
  EXPECT_EQ(bytes.substr(0, 7), std::string("V3D\x04\x01\x00\x00", 7));
  EXPECT_EQ(bytes.substr(7, 4), std::string("tri\0", 4));
  // frameCount 1, vertexCount 3, indexCount 3 at offset 64 of the mesh header.
  EXPECT_EQ(bytes.substr(7 + 64, 12), std::string("\x01\0\0\0\x03\0\0\0\x03\0\0\0", 12));
  // opacity 0.5 (0x3f000000), properties 5, textures 1.
  EXPECT_EQ(bytes.substr(7 + 104, 12), std::string("\0\0\0\x3f\x05\0\0\0\x01\0\0\0", 12));

  // Without a texture the coordinates are left out.
  content::Mesh plain = triangle();
  plain.textures[0].clear();
  // The full file has 7 + 116 + 64 + 72 + 24 + 12 = 295 bytes; without the 64-byte texture name
  // and three coordinate pairs of 8 bytes, 207 remain.
  EXPECT_EQ(content::v3dBytes(content::Model{{plain}}).size(), bytes.size() - 64 - 3 * 8);
  EXPECT_EQ(content::v3dBytes(content::Model{}), std::string("V3D\x04\0\0\0", 7));
}

TEST_F(V3dWriterTest, TheEngineReadsWhatWasWrittenAndSavesTheSameBytes) {
  const content::Model written = figure();
  const std::string path = scratchDir() + "figure/figure.v3d";
  content::writeV3d(path, written);
  // With its textures beside it and without: the names stay either way.
  for (const bool withTextures : {false, true}) {
    // The pass without images has to come first, since the images saved here stay in the folder.
    if (withTextures) {
      content::Image skin(4, 4, 4);
      skin.fill(content::Rgba{200, 100, 50, 0});
      skin.save(scratchDir() + "figure/figure.png");
      skin.save(scratchDir() + "figure/figure_normal.png");
    }
    std::unique_ptr<Shared::Graphics::Model> model = newModel();
    model->load(path);
    ASSERT_EQ(model->getMeshCount(), written.meshes.size());
    for (std::size_t m = 0; m < written.meshes.size(); ++m) {
      const content::Mesh &in = written.meshes[m];
      const Shared::Graphics::Mesh *out = model->getMesh(static_cast<int>(m));
      SCOPED_TRACE(in.name);
      EXPECT_EQ(out->getName(), in.name);
      // These counts bound the raw array reads below, so a mismatch must end the test before
      // anything is read past an array's end.
      ASSERT_EQ(out->getFrameCount(), in.getFrameCount());
      ASSERT_EQ(out->getVertexCount(), in.getVertexCount());
      ASSERT_EQ(out->getIndexCount(), in.getIndices().size());
      for (std::size_t f = 0; f < in.getFrameCount(); ++f) {
        for (std::size_t v = 0; v < in.getVertexCount(); ++v) {
          // The engine keeps the frames one after another in a single array: with 10 vertices to a
          // frame, vertex 3 of frame 2 is at 2 * 10 + 3 = 23.
          const std::size_t at = f * in.getVertexCount() + v;
          ASSERT_EQ(out->getVertices()[at], in.getFrame(f).positions[v]) << f << " " << v;
          ASSERT_EQ(out->getNormals()[at], in.getFrame(f).normals[v]) << f << " " << v;
        }
      }
      EXPECT_TRUE(std::equal(in.getIndices().begin(), in.getIndices().end(), out->getIndices()));
      const bool textured = !in.textures[0].empty();
      EXPECT_EQ(out->getTextureFlags(), textured ? 1u | 4u : 0u);
      if (textured) {
        EXPECT_EQ(out->getTextureName(0), "figure.png");
        EXPECT_EQ(out->getTextureName(2), "figure_normal.png");
        EXPECT_EQ(out->getTexture(0) != nullptr, withTextures);
        for (std::size_t v = 0; v < in.getVertexCount(); ++v) {
          // All frames share one set of texture coordinates, so the index has no frame offset.
          ASSERT_EQ(out->getTexCoords()[v], in.getTexCoords()[v]) << v;
        }
      }
      EXPECT_EQ(out->getCustomColor(), in.material.customColor);
      EXPECT_EQ(out->getTwoSided(), in.material.twoSided);
      EXPECT_EQ(out->getDiffuseColor(), in.material.diffuse);
      EXPECT_EQ(out->getSpecularColor(), in.material.specular);
      EXPECT_EQ(out->getSpecularPower(), in.material.specularPower);
      EXPECT_EQ(out->getOpacity(), in.material.opacity);
    }
    const std::string copy = scratchDir() + "figure/copy.v3d";
    model->save(copy);
    // Comparing whole files also covers fields without a check above, and shows that a missing
    // image does not cost the mesh its texture name.
    EXPECT_EQ(readFile(copy), readFile(path)) << "with textures: " << withTextures;
  }
}

TEST_F(V3dWriterTest, RefusesWhatTheFileCannotHoldOrWouldReadOtherwise) {
  // Each row spoils one thing in a good triangle. Both long names are one byte over the limit: 65
  // letters, and 61 letters plus the four of ".tga".
  const struct {
    const char *what;
    std::function<void(content::Mesh &)> change;
    const char *error;
  } cases[] = {
      {"a long name", [](content::Mesh &m) { m.name = std::string(65, 'n'); },
       "the name is over 64 bytes"},
      {"a long texture name",
       [](content::Mesh &m) { m.textures[1] = std::string(61, 'a') + ".tga"; }, "is over 64 bytes"},
      {"capitals", [](content::Mesh &m) { m.textures[0] = "Skin.tga"; },
       "the texture name [Skin.tga] has capitals"},
      {"opacity 0", [](content::Mesh &m) { m.material.opacity = 0; },
       "opacity 0 is outside (0, 1]"},
      {"opacity above 1", [](content::Mesh &m) { m.material.opacity = 1.5f; },
       "opacity 1.5 is outside (0, 1]"},
      {"a NaN position",
       [](content::Mesh &m) {
         // Adding NaN to a coordinate gives NaN, so the move spoils the x of every vertex.
         m.transform(content::Transform::translation(
             content::Vec3f(std::numeric_limits<float>::quiet_NaN(), 0, 0)));
       },
       "holds a number that is not finite"},
      {"no frame", [](content::Mesh &m) { m = content::Mesh(); }, "has no frame"},
  };
  for (const auto &c : cases) {
    // Built anew for each row, so that no change carries over to the next.
    content::Mesh mesh = triangle();
    c.change(mesh);
    const std::string error = errorOf([&] {
      content::v3dBytes(content::Model{{triangle(), mesh}});
    });
    // Meshes are counted from 0 and a good one comes first, so the 1 proves that the error points
    // at the spoiled mesh. The check stops at the bracket because the rows differ in the name.
    EXPECT_NE(error.find("Mesh 1 ["), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  // A name of exactly 64 bytes fills its field without a terminating zero, as the reader allows.
  content::Mesh longest = triangle();
  longest.name = std::string(64, 'n');
  // Skips the 7-byte file header and takes the 64 name bytes plus one more: the low byte of
  // frameCount, 1, follows the name directly.
  EXPECT_EQ(content::v3dBytes(content::Model{{longest}}).substr(7, 65),
            std::string(64, 'n') + '\x01');
}

}  // namespace
