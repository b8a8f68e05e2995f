// Buffer objects of one-frame meshes, under Xvfb with Mesa's software OpenGL.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/model_gl.h"
#include "graphics/gl/opengl.h"
#include "graphics/model.h"
#include "platform/common/korvane_runtime_error.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "shared_lib/graphics/model_test_support.h"
#include "support/test_support.h"

using namespace Shared::Graphics;

namespace {

// Runs its tests in a window with a current OpenGL context. The backtrace switch is global, so it
// is set after the base has set up and put back before the base tears down.
class MeshBufferTest : public KorvaneTest::GlTestWindow {
 protected:
  void SetUp() override {
    KorvaneTest::GlTestWindow::SetUp();
    // With backtraces off, the error text from save can be compared as a whole.
    Shared::Platform::disableBacktrace = true;
  }
  void TearDown() override {
    Shared::Platform::disableBacktrace = false;
    KorvaneTest::GlTestWindow::TearDown();
  }

  // Reads count elements, not bytes, straight into a vector of T, so T must have the layout that
  // was uploaded. The target is unbound afterwards, leaving no binding behind for the calls that
  // follow.
  template <typename T>
  static std::vector<T> bufferContents(GLenum target, GLuint name, std::size_t count) {
    std::vector<T> items(count);
    glBindBufferARB(target, name);
    glGetBufferSubDataARB(target, 0, static_cast<GLsizeiptrARB>(count * sizeof(T)), items.data());
    glBindBufferARB(target, 0);
    return items;
  }
};

TEST_F(MeshBufferTest, AOneFrameMeshMovesIntoBufferObjectsOnce) {
  ASSERT_TRUE(Gl::isGlVertexBufferObjectSupported());
  const KorvaneTest::V3dMesh source = [] {
    KorvaneTest::V3dMesh m = KorvaneTest::sampleMesh(1, 6, true);
    m.textures = 32;
    return m;
  }();
  const std::string path = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "buffers.v3d",
                                                  KorvaneTest::v3dFile(4, {source}));
  auto model = std::make_unique<Gl::ModelGl>();
  model->load(path);
  Mesh *mesh = model->getMesh(0);

  mesh->buildVBOs();
  // The buffer names read below mean nothing unless the build succeeded, so the test stops here
  // otherwise.
  ASSERT_TRUE(mesh->getHasBuiltVBOs());
  EXPECT_EQ(mesh->getVertices(), nullptr);
  EXPECT_EQ(mesh->getNormals(), nullptr);
  EXPECT_EQ(mesh->getTexCoords(), nullptr);
  EXPECT_EQ(mesh->getIndices(), nullptr);
  EXPECT_EQ(mesh->getInterpolationData(), nullptr);
  const std::vector<GLuint> names = {mesh->getVBOVertices(), mesh->getVBOTexCoords(),
                                     mesh->getVBONormals(), mesh->getVBOIndexes()};
  // A name that was generated but never bound is not yet a buffer to OpenGL, so this proves more
  // than a nonzero name would.
  for (GLuint name : names) EXPECT_TRUE(glIsBufferARB(name)) << name;

  // The mesh has given up its arrays, so the source it was written from serves as the reference.
  EXPECT_EQ(bufferContents<Vec3f>(GL_ARRAY_BUFFER_ARB, names[0], 6), source.vertices);
  EXPECT_EQ(bufferContents<Vec2f>(GL_ARRAY_BUFFER_ARB, names[1], 6), source.texCoords);
  EXPECT_EQ(bufferContents<Vec3f>(GL_ARRAY_BUFFER_ARB, names[2], 6), source.normals);
  EXPECT_EQ(bufferContents<uint32_t>(GL_ELEMENT_ARRAY_BUFFER_ARB, names[3], 6), source.indices);

  // A second call makes nothing new.
  mesh->buildVBOs();
  EXPECT_EQ(mesh->getVBOVertices(), names[0]);
  EXPECT_EQ(mesh->getVBOIndexes(), names[3]);

  // Neither interpolation nor saving can reach the freed arrays.
  model->updateInterpolationData(0.5f, true);
  EXPECT_EQ(
      KorvaneTest::errorOf([&] { model->save(path); }),
      KorvaneTest::traced("Cant save mesh 0 of [" + path + "]: its arrays live in buffer objects"));

  // Destroying the mesh deletes its buffers.
  model.reset();
  // The names were copied out beforehand, so they can still be queried once the model is gone.
  for (GLuint name : names) EXPECT_FALSE(glIsBufferARB(name)) << name;
  // OpenGL keeps an error until it is asked for, so this also covers the earlier calls of the
  // test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshBufferTest, NothingIsBuiltWithoutBufferObjectSupport) {
  const std::string path =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "plain.v3d",
                             KorvaneTest::v3dFile(4, {KorvaneTest::sampleMesh(1, 3, false)}));
  Gl::ModelGl model;
  model.load(path);
  Gl::setVBOSupported(false);
  model.getMesh(0)->buildVBOs();
  // Support is a program-wide setting, so it is restored before the checks and before the model is
  // destroyed; later tests depend on it.
  Gl::setVBOSupported(true);
  EXPECT_FALSE(model.getMesh(0)->getHasBuiltVBOs());
  // The mesh keeps its own arrays when no buffers are built, so its data is not lost.
  EXPECT_NE(model.getMesh(0)->getVertices(), nullptr);
}

}  // namespace
