// A small OpenGL window for the display tests (Xvfb with Mesa's software renderer), set up for
// drawing in pixels: the projection maps (0, 0) to the bottom-left pixel's corner.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/gl/context_gl.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"
#include "support/gl_driver.h"

namespace KorvaneTest {

// Where a drawing left ink (pixels whose red or green is lit), in window pixels from the
// bottom-left; empty when there is none.
struct Ink {
  bool any = false;
  int left = 0;
  int right = 0;
  int bottom = 0;
  int top = 0;
  int width() const { return right - left + 1; }
};

class GlTestWindow : public testing::Test {
 protected:
  static constexpr int width = 320;
  static constexpr int height = 240;

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Shared::Platform::RuntimeFlags::headless = false;
    Shared::PlatformCommon::setFullScreenFlag(false);
    window = std::make_unique<TestWindow>();
    window->setText("Korvane font test");
    window->setSize(width, height);
    window->create();
    window->initGl(32, 24, 8, false, false, 0.0f);
    window->makeCurrentGl();
    keepGlDriverLoaded();
    drawInPixels(width, height);
  }
  void TearDown() override {
    window.reset();
    SDL_Quit();
  }

  // A new video mode of w x h pixels, set up for drawing in pixels like the first. SDL makes a new
  // OpenGL context for it.
  void changeVideoMode(int w, int h) {
    ASSERT_TRUE(window->ChangeVideoMode(false, w, h, true, 32, 24, 8, false, false, 0.0f));
    drawInPixels(w, h);
  }

  static void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  // The ink inside [x0, x1) x [y0, y1) of the frame drawn so far.
  static Ink inkIn(int x0 = 0, int y0 = 0, int x1 = width, int y1 = height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Ink ink;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
        const unsigned char *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        if (p[0] < 100 && p[1] < 100) continue;
        if (!ink.any) {
          ink = Ink{true, x, x, y, y};
        } else {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.bottom = std::min(ink.bottom, y);
          ink.top = std::max(ink.top, y);
        }
      }
    }
    return ink;
  }

  // The colour of one pixel.
  static std::vector<int> pixel(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  // The whole frame, for comparing two drawings.
  static std::vector<unsigned char> frame() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

 private:
  // A cleared w x h pixel canvas: (0, 0) is the bottom-left pixel's corner, no depth test.
  void drawInPixels(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    clear();
  }

  class TestWindow : public Shared::Platform::WindowGl {
   public:
    TestWindow() : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()) {}
  };
  std::unique_ptr<TestWindow> window;
};

}  // namespace KorvaneTest
