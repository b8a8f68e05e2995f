// The flat pass drawn by OpenGL under Xvfb and Mesa and read back: a percentage bar, a tinted
// texture quad and the untinted background, a vertical scroll bar's slider and the 2D cursor.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "facilities/graphic_component.h"
#include "flat_recorder.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/pixmap.h"
#include "renderer_test_support.h"

using Shared::Graphics::Vec3f;

namespace {

class FlatDisplay : public RendererTest::RendererDisplayFixture {
 protected:
  void SetUp() override {
    openWindow(1000, 750, "Korvane flat pass test");
    makeRenderer(false);
    renderer->reset2d();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The pixel at a virtual point: the window is as large as the virtual screen.
  static std::vector<int> pixel(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void expectNear(const std::vector<int> &got, const std::vector<int> &want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 6) << "component " << i;
  }
};

TEST_F(FlatDisplay, APercentageBarIsGreenUpToItsShareAndGreyBlendedAfterIt) {
  renderer->renderProgressBar(50, 100, 100, nullptr, 200);
  // The filled part runs from dark to light green over its 100 units.
  expectNear(pixel(101, 105), {0, 26, 0});
  expectNear(pixel(198, 105), {0, 127, 0});
  // (0.7, 0.7, 0.7) at alpha 0.7 over black.
  expectNear(pixel(250, 105), {125, 125, 125});
  expectNear(pixel(305, 105), {0, 0, 0});
  expectNear(pixel(150, 111), {0, 0, 0});  // 10 units high
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FlatDisplay, ATextureQuadIsTintedByItsColourAndAlphaAndABackgroundIsNot) {
  Shared::Graphics::Gl::Texture2DGl texture;
  texture.getPixmap()->init(2, 2, 3);
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) texture.getPixmap()->setPixel(x, y, Vec3f(1, 1, 1));
  }
  texture.init();
  const Vec3f tint(1.0f, 0.5f, 0.0f);
  renderer->renderTextureQuad(400, 300, 64, 64, &texture, 1.0f, &tint);
  expectNear(pixel(430, 330), {255, 128, 0});
  renderer->renderTextureQuad(600, 300, 64, 64, &texture, 0.5f);
  expectNear(pixel(630, 330), {128, 128, 128});
  expectNear(pixel(700, 330), {0, 0, 0});

  // The background is the picture itself whatever colour was left current.
  glColor4f(0.5f, 0.3f, 0.1f, 0.4f);
  renderer->renderBackground(&texture);
  expectNear(pixel(10, 10), {255, 255, 255});
  expectNear(pixel(990, 740), {255, 255, 255});
  GLfloat left[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, left);
  EXPECT_FLOAT_EQ(left[0], 0.5f) << "the caller's colour is given back";
  texture.end();
}

TEST_F(FlatDisplay, AVerticalScrollBarsSliderHangsDownFromItsStartBelowTheTopEdge) {
  // Without core data the widget textures are none: the track takes the current colour and the
  // slider white at the full fade.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(0, 0, 0, 1);
  Vrell::Game::GraphicComponent::setAnimation(0.0f, 1.0f);
  Vrell::Game::GraphicScrollBar bar;
  bar.init(600, 100, 20, 300);
  bar.setVisibleCompPos(180, 120);
  renderer->renderScrollBar(&bar);
  Vrell::Game::GraphicComponent::setAnimation(0.0f, 0.0f);
  // The slider spans y 220 to 280: 180 above the bar's foot, 60 down.
  expectNear(pixel(610, 250), {255, 255, 255});
  expectNear(pixel(610, 285), {0, 0, 0});
  expectNear(pixel(610, 215), {0, 0, 0});
  expectNear(pixel(610, 390), {0, 0, 0});  // the track
  expectNear(pixel(630, 250), {0, 0, 255});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FlatDisplay, TheCursorIsDrawnTwiceAsBrightWhileAPositionIsAwaited) {
  // Drawn only while the system pointer is hidden.
  SDL_ShowCursor(SDL_DISABLE);
  renderer->renderMouse2d(200, 400, 50, 0.0f);
  // Red 0.4 at alpha 0.5 over black, then 0.8 at alpha 1.
  expectNear(pixel(210, 390), {51, 26, 26});
  glClear(GL_COLOR_BUFFER_BIT);
  renderer->renderMouse2d(200, 400, 50, 1.0f);
  expectNear(pixel(210, 390), {204, 102, 102});
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace
