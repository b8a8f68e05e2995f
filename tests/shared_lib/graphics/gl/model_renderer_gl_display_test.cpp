// The model renderer under Xvfb with Mesa's software renderer, proving what it draws by reading
// the frame back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/color_pick.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/opengl.h"
#include "shared_lib/graphics/gl/render_test_support.h"
#include "shared_lib/graphics/gl_test_window.h"

using namespace Shared::Graphics;
using KorvaneTest::quadMesh;

namespace {

// Loads small quad models, draws them with the model renderer and judges the result from the
// pixels and the OpenGL state left behind. Most tests go through a helper that wraps one begin,
// render and end, while the picking test makes these calls itself to look at the frame in between.
// A mesh callback records the order of the meshes and the texture bound for each, which pixels
// alone would not show. The switch for vertex buffers is global, so the fixture turns it back on
// after every test.
class ModelRendererDisplay : public KorvaneTest::GlTestWindow {
 protected:
  void TearDown() override {
    // The texture test ends with buffers switched off; without this, later tests in the same
    // process would inherit that setting.
    Gl::setVBOSupported(true);
    KorvaneTest::GlTestWindow::TearDown();
  }

  static void draw(Model *model, int renderMode = ModelRenderer::rmNormal, bool textures = true,
                   MeshCallback *callback = nullptr) {
    Gl::ModelRendererGl renderer;
    renderer.begin(true, textures, false, false, callback);
    renderer.render(model, renderMode);
    renderer.end();
  }

  // Filtering and dithering may move a channel by a step or two.
  static bool near(const std::vector<int> &actual, const std::vector<int> &expected) {
    // The loop runs over the expected channels, so actual must hold at least as many values.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (std::abs(actual[i] - expected[i]) > 4) return false;
    }
    return true;
  }
};

// Records each mesh and the texture bound when it came; then unbinds, so that a texture bound
// again for the next mesh shows.
class RecordingCallback : public MeshCallback {
 public:
  void execute(const Mesh *mesh) override {
    meshes.push_back(mesh);
    bound.push_back(ModelRendererDisplayAccess::boundTexture());
    // This goes behind the renderer's back: if it skips a bind because the texture has not
    // changed, the next mesh is recorded with 0.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  struct ModelRendererDisplayAccess {
    static GLint boundTexture() {
      // OpenGL names are not negative, so -1 would show that the query wrote nothing.
      GLint name = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
      return name;
    }
  };
  std::vector<const Mesh *> meshes;
  std::vector<GLint> bound;
};

TEST_F(ModelRendererDisplay, ATexturedMeshShowsItsTexelsFromBuffersAndFromMemoryAlike) {
  KorvaneTest::writeQuadrantImage(KorvaneTest::scratchDir() + "quadrants.png");
  std::vector<std::vector<unsigned char>> frames;
  for (const bool buffers : {true, false}) {
    // The switch is set before the model is loaded, so loading and drawing both happen under the
    // same setting.
    Gl::setVBOSupported(buffers);
    KorvaneTest::ModelLoader loader;
    Model *model = loader.load(buffers ? "vbo" : "client",
                               {quadMesh(60, 40, 260, 200, false, "quadrants.png")});
    clear();
    // Texturing is off by default in OpenGL, and the test turns it on around the draw.
    glEnable(GL_TEXTURE_2D);
    draw(model);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(model->getMesh(0)->getHasBuiltVBOs(), buffers);
    // The middle of each quarter shows its texel.
    EXPECT_TRUE(near(pixel(110, 80), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(210, 80), {0, 255, 0}));
    EXPECT_TRUE(near(pixel(110, 160), {0, 0, 255}));
    EXPECT_TRUE(near(pixel(210, 160), {255, 255, 255}));
    EXPECT_TRUE(near(pixel(30, 30), {0, 0, 0}));
    frames.push_back(frame());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The two frames must agree byte for byte, with no tolerance, although each may differ slightly
  // from the pure texel colours.
  EXPECT_TRUE(frames[0] == frames[1]);
}

TEST_F(ModelRendererDisplay, AnAnimatedMeshIsDrawnWhereItsFramesMeet) {
  KorvaneTest::V3dMesh mesh = quadMesh(0, 100, 20, 140);
  const KorvaneTest::V3dMesh later = quadMesh(200, 100, 220, 140);
  mesh.frameCount = 2;
  // The second frame's vertices and normals follow the first's in the same arrays, so frameCount
  // must be raised to match.
  mesh.vertices.insert(mesh.vertices.end(), later.vertices.begin(), later.vertices.end());
  mesh.normals.insert(mesh.normals.end(), later.normals.begin(), later.normals.end());
  KorvaneTest::ModelLoader loader;
  Model *model = loader.load("animated", {mesh});
  // Halfway between the frames the left edge is (0 + 200) / 2 = 100 and the right edge (20 + 220)
  // / 2 = 120. The right edge is exclusive, so the last lit column is 119.
  model->updateInterpolationData(0.5f, false);
  draw(model);
  const KorvaneTest::Ink ink = inkIn();
  ASSERT_TRUE(ink.any);
  EXPECT_EQ(ink.left, 100);
  EXPECT_EQ(ink.right, 119);
  EXPECT_EQ(ink.bottom, 100);
  EXPECT_EQ(ink.top, 139);
}

TEST_F(ModelRendererDisplay, FaceCullingFollowsEachMeshAndSelectionSkipsUnselectable) {
  KorvaneTest::V3dMesh twoSided = quadMesh(10, 10, 50, 50, true);
  // The value 2 makes the mesh two-sided and 4, below, makes it unselectable. The first two quads
  // are built to be seen from behind, so culling alone separates them.
  twoSided.properties = 2;
  const KorvaneTest::V3dMesh oneSided = quadMesh(100, 10, 140, 50, true);
  KorvaneTest::V3dMesh unselectable = quadMesh(200, 10, 240, 50);
  unselectable.properties = 4;
  KorvaneTest::ModelLoader loader;
  Model *model = loader.load("sides", {twoSided, oneSided, unselectable});

  draw(model);
  EXPECT_TRUE(inkIn(0, 0, 60, 60).any) << "a two-sided mesh is seen from behind";
  EXPECT_FALSE(inkIn(90, 0, 150, 60).any) << "a one-sided mesh seen from behind is culled";
  EXPECT_TRUE(inkIn(190, 0, 250, 60).any);

  // Without this clear the unselectable mesh would still be visible from the normal draw.
  clear();
  draw(model, ModelRenderer::rmSelection);
  EXPECT_TRUE(inkIn(0, 0, 60, 60).any);
  EXPECT_FALSE(inkIn(190, 0, 250, 60).any) << "noSelect is skipped in selection mode";
}

TEST_F(ModelRendererDisplay, ATextureIsBoundOnceForARunOfMeshesAndAnUnknownNameBindsNothing) {
  KorvaneTest::writeQuadrantImage(KorvaneTest::scratchDir() + "shared.png");
  KorvaneTest::writeQuadrantImage(KorvaneTest::scratchDir() + "stale.png");
  KorvaneTest::ModelLoader loader;
  Model *model = loader.load(
      "textures",
      {quadMesh(0, 0, 10, 10, false, "shared.png"), quadMesh(20, 0, 30, 10, false, "shared.png"),
       quadMesh(40, 0, 50, 10), quadMesh(60, 0, 70, 10, false, "shared.png"),
       quadMesh(80, 0, 90, 10, false, "stale.png")});
  const auto *shared = dynamic_cast<Gl::TextureGl *>(model->getMesh(0)->getTexture(mtDiffuse));
  auto *stale =
      dynamic_cast<KorvaneTest::NamedTexture2DGl *>(model->getMesh(4)->getTexture(mtDiffuse));
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(stale, nullptr);
  // Both meshes must share one texture object, or the second would be a real change of texture and
  // the expected bindings would not hold.
  ASSERT_EQ(model->getMesh(1)->getTexture(mtDiffuse), model->getMesh(0)->getTexture(mtDiffuse));
  // The assertion below confirms that this handle names no texture. Binding it would make the
  // recorded name differ from 0, so the last entry shows that no bind took place.
  stale->setHandle(shared->getHandle() + 1000);
  ASSERT_EQ(glIsTexture(stale->getHandle()), GL_FALSE);

  RecordingCallback callback;
  draw(model, ModelRenderer::rmNormal, true, &callback);
  std::vector<const Mesh *> all;
  for (int i = 0; i < 5; ++i) all.push_back(model->getMesh(i));
  EXPECT_EQ(callback.meshes, all);
  const GLint name = static_cast<GLint>(shared->getHandle());
  // The second mesh finds the texture the callback unbound: it was not bound again. After a
  // mesh without texture it is.
  EXPECT_EQ(callback.bound, (std::vector<GLint>{name, 0, 0, name, 0}));
  stale->setHandle(0);
}

TEST_F(ModelRendererDisplay, PickingModeAppliesNoColourTextureOrCallbackAndEndRestores) {
  KorvaneTest::writeQuadrantImage(KorvaneTest::scratchDir() + "picked.png");
  KorvaneTest::ModelLoader loader;
  KorvaneTest::V3dMesh mesh = quadMesh(50, 50, 150, 150, false, "picked.png");
  mesh.diffuseColor = Vec3f(0.5f, 0.25f, 0.75f);
  Model *model = loader.load("picked", {mesh});

  // These switches are compared before and after picking. Several of them, such as fog, blending
  // and dithering, could alter a flat colour.
  const GLenum capabilities[] = {GL_TEXTURE_2D, GL_BLEND,     GL_DITHER,   GL_FOG,
                                 GL_LIGHTING,   GL_NORMALIZE, GL_CULL_FACE};
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DITHER);
  glEnable(GL_FOG);
  std::vector<GLboolean> before;
  for (const GLenum c : capabilities) before.push_back(glIsEnabled(c));

  // The frame is filled with grey and the clear colour then set to black, so a black pixel after
  // begin proves that begin itself cleared the frame.
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);
  RecordingCallback callback;
  Gl::ModelRendererGl renderer;
  renderer.begin(true, true, true, true, &callback);
  EXPECT_EQ(pixel(10, 10), (std::vector<int>{0, 0, 0})) << "picking starts on a cleared frame";
  // The colour is set after begin and differs clearly from the mesh's own diffuse colour of about
  // (128, 64, 191).
  glColor3ub(17, 9, 1);
  renderer.render(model);
  renderer.end();

  // The comparison is exact because picking tells objects apart by colour. The two points lie in
  // opposite quarters of the image, red and white, so an applied texture would show.
  EXPECT_EQ(pixel(60, 60), (std::vector<int>{17, 9, 1}));
  EXPECT_EQ(pixel(140, 140), (std::vector<int>{17, 9, 1}));
  EXPECT_TRUE(callback.meshes.empty());
  std::vector<GLboolean> after;
  for (const GLenum c : capabilities) after.push_back(glIsEnabled(c));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(renderer.isRendering());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
