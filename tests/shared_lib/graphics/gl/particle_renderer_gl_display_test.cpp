// The particle renderer under Xvfb with Mesa's software renderer, proving what it draws by
// reading the frame back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/game_particle.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/particle_renderer_gl.h"
#include "graphics/particle_manager.h"
#include "shared_lib/graphics/gl/render_test_support.h"
#include "shared_lib/graphics/gl_test_window.h"

using namespace Shared::Graphics;

namespace {

// A system of a kind whose particles a test places by hand.
template <typename Kind>
class Placed : public Kind {
 public:
  explicit Placed(int count) : Kind(count) {}
  void place(const Vec3f &pos, float size, const Vec4f &color, const Vec3f &lastPos = Vec3f()) {
    // Particles fill the slots from 0 upwards, and the count of living ones grows with them.
    // Placing more than the constructor's count makes at() throw instead of writing past the end.
    Particle &p = this->particles.at(static_cast<std::size_t>(this->aliveParticleCount++));
    p.pos = pos;
    p.lastPos = lastPos;
    p.size = size;
    p.color = color;
    p.energy = 100;
  }
};
using PlacedSystem = Placed<FireParticleSystem>;

class ModelSystem : public GameParticleSystem {
 public:
  ModelSystem() : GameParticleSystem(1) {}
  int getKindCode() const override { return kindUnit; }
  // Assigns the member directly, so a test can give it a value past 1.
  void setRawTween(float value) { tween = value; }
};

class ParticleRendererDisplay : public KorvaneTest::GlTestWindow {
 protected:
  // Drawn the way the game draws: the manager's pass over the systems it owns.
  template <typename System>
  System *add(System *system) {
    // The manager owns the system from here on, so the returned pointer must not be used once the
    // manager has been replaced.
    manager->manage(system);
    return system;
  }
  void drawSystems(ModelRenderer *modelRenderer = nullptr) {
    renderer->renderManager(manager.get(), modelRenderer);
  }
  // by is the largest difference allowed in a channel, and actual must be at least as long as
  // expected.
  static bool near(const std::vector<int> &actual, const std::vector<int> &expected, int by = 3) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (std::abs(actual[i] - expected[i]) > by) return false;
    }
    return true;
  }

  std::unique_ptr<Gl::ParticleRendererGl> renderer = std::make_unique<Gl::ParticleRendererGl>();
  std::unique_ptr<ParticleManager> manager = std::make_unique<ParticleManager>();
};

TEST_F(ParticleRendererDisplay, QuadsFaceTheCameraHoweverTheSceneIsTurned) {
  PlacedSystem &system = *add(new PlacedSystem(1));
  system.place(Vec3f(0, 0, 0), 40, Vec4f(1, 1, 1, 1));
  system.setBlendMode(ParticleSystem::bmBlack);
  // The particle sits at the origin and the rotation, issued last, applies to it first, so its
  // centre stays at (160, 120). A size of 40 then covers columns 140 to 179 and rows 100 to 139.
  glTranslatef(160, 120, 0);
  // Turned a quarter about the vertical axis a quad in the world's x-y plane would be edge-on.
  glRotatef(90, 0, 1, 0);
  drawSystems();
  const KorvaneTest::Ink ink = inkIn();
  ASSERT_TRUE(ink.any);
  EXPECT_EQ(ink.left, 140);
  EXPECT_EQ(ink.right, 179);
  EXPECT_EQ(ink.bottom, 100);
  EXPECT_EQ(ink.top, 139);
  EXPECT_FALSE(renderer->isRendering());
}

TEST_F(ParticleRendererDisplay, EveryParticleIsDrawnAcrossBatches) {
  for (const int count : {300, 256}) {
    clear();
    // A fresh manager drops the previous round's system, which would otherwise be drawn again and
    // could hide missing particles.
    manager = std::make_unique<ParticleManager>();
    PlacedSystem &system = *add(new PlacedSystem(count));
    for (int i = 0; i < count; ++i) {
      // Twenty particles fill a row at a spacing of 16. Number 299, the last of 300, lands at
      // (312, 232), and a size of 6 leaves gaps, so no particle lights a neighbour's centre.
      system.place(Vec3f(8.0f + 16.0f * (i % 20), 8.0f + 16.0f * (i / 20), 0), 6,
                   Vec4f(1, 1, 1, 1));
    }
    system.setBlendMode(ParticleSystem::bmBlack);
    drawSystems();
    const std::vector<unsigned char> pixels = frame();
    int lit = 0;
    for (int i = 0; i < count; ++i) {
      const int x = 8 + 16 * (i % 20);
      const int y = 8 + 16 * (i / 20);
      // Pixels are four bytes each, row after row, so this reads the red channel at the particle's
      // centre.
      if (pixels[(static_cast<std::size_t>(y) * width + x) * 4] > 200) ++lit;
    }
    EXPECT_EQ(lit, count);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(ParticleRendererDisplay, BlendModeZeroAddsAndModeOneBlends) {
  struct Case {
    int blendMode;
    int expected;
  };
  // On a background of 0.25: adding 0.5 x 0.5 gives 0.5; blending gives 0.5 x 0.5 + 0.25 x 0.5.
  for (const Case c : {Case{ParticleSystem::bmNormal, 128}, Case{ParticleSystem::bmBlack, 96}}) {
    // The background becomes 64 in each channel. Black is restored as the clear colour straight
    // after, so later clears are unaffected.
    glClearColor(0.25f, 0.25f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    manager = std::make_unique<ParticleManager>();
    PlacedSystem &system = *add(new PlacedSystem(1));
    system.place(Vec3f(160, 120, 0), 20, Vec4f(0.5f, 0.5f, 0.5f, 0.5f));
    system.setBlendMode(c.blendMode);
    drawSystems();
    EXPECT_TRUE(near(pixel(160, 120), {c.expected, c.expected, c.expected}))
        << c.blendMode << ": " << pixel(160, 120)[0];
    // The quad reaches from x 150 to 170, so this point must still show the bare background.
    EXPECT_TRUE(near(pixel(100, 120), {64, 64, 64}));
  }
}

TEST_F(ParticleRendererDisplay, RainStreaksFadeOutTowardsTheirLastPosition) {
  auto &rain = *add(new Placed<RainParticleSystem>(1));
  // The half in 120.5 runs the streak through the centres of pixel row 120. It is 240 long and
  // opaque at x 40, so at x 160 half the strength is left, about 128, and at x 275 about 5.
  rain.place(Vec3f(40, 120.5f, 0), 1, Vec4f(1, 1, 1, 1), Vec3f(280, 120.5f, 0));
  rain.setBlendMode(ParticleSystem::bmBlack);
  drawSystems();
  const int head = pixel(45, 120)[0];
  const int middle = pixel(160, 120)[0];
  const int tail = pixel(275, 120)[0];
  EXPECT_GT(head, 240);
  EXPECT_NEAR(middle, 128, 8);
  EXPECT_LT(tail, 12);

  // Plain lines keep their colour to the end.
  clear();
  // This draws the system directly, without the manager's pass, and the last position now gets the
  // full colour.
  renderer->renderSystemLine(&rain);
  EXPECT_GT(pixel(275, 120)[0], 240);
}

TEST_F(ParticleRendererDisplay, AModelSystemWithATweenPastOneReportsItAndStillDrawsItsModel) {
  KorvaneTest::ModelLoader loader;
  Model *model = loader.load("carried", {KorvaneTest::quadMesh(-20, -20, 20, 20)});
  Gl::ModelRendererGl modelRenderer;
  ModelSystem &system = *add(new ModelSystem());
  system.setModel(model);
  system.setPos(Vec3f(160, 120, 0));
  // The tween lies outside the range up to 1, which has to produce the message checked below
  // without stopping the draw.
  system.setRawTween(1.2f);
  // Light 0 is the one whose default diffuse colour is white, so a model drawn with lighting on
  // has a light to show by.
  glEnable(GL_LIGHT0);

  testing::internal::CaptureStdout();
  drawSystems(&modelRenderer);
  const std::string output = testing::internal::GetCapturedStdout();
  glDisable(GL_LIGHT0);
  // The source line number sits between the two texts searched for, so the test does not depend on
  // it.
  EXPECT_NE(output.find("::Shared::Graphics::Gl::ParticleRendererGl::renderModel Line: "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("] ERROR setting tween to [1.200000]\n"), std::string::npos) << output;
  const KorvaneTest::Ink ink = inkIn();
  ASSERT_TRUE(ink.any);
  // The model spans -20 to 20 about its own origin, so the system's position of x 160 puts it on
  // columns 140 to 179.
  EXPECT_EQ(ink.left, 140);
  EXPECT_EQ(ink.right, 179);
  // Lighting and texturing must be off again after the pass, so that they do not leak into
  // whatever is drawn next.
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
