// The OpenGL window where SDL can give no OpenGL: SDL's dummy video driver sets only software
// modes and tells nothing of its windows.
#include "platform/sdl/window_gl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "graphics/gl/context_gl.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"

using namespace Shared::Platform;

namespace {

SDL_Surface *softwareMode(int width, int height, int bits, uint32_t flags) {
  return SDL_SetVideoMode(width, height, bits, flags & ~static_cast<uint32_t>(SDL_OPENGL));
}

class WindowGlWithoutOpenGl : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    RuntimeFlags::headless = false;
    Shared::PlatformCommon::setFullScreenFlag(false);
    PlatformContextGl::setVideoModeFunction(softwareMode);
  }
  void TearDown() override {
    PlatformContextGl::setVideoModeFunction(nullptr);
    SDL_Quit();
  }
};

TEST_F(WindowGlWithoutOpenGl, AGlewFailureIsReportedAndTheObjectsCannotBeKept) {
  WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
  window.setSize(320, 240);
  window.create();
  testing::internal::CaptureStderr();
  EXPECT_THROW(window.initGl(32, 24, 0, false, false, 0.0f), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error [main]: glewInit failed: ", 0), 0u);
  ASSERT_NE(window.getContext().getPlatformContextGl().getScreen(), nullptr) << "the mode was set";

  // SDL cannot tell this window, so nothing can carry the OpenGL objects over.
  EXPECT_FALSE(window.ChangeVideoMode(true, 640, 480, true, 32, 24, 0, false, false, 0.0f));
  EXPECT_EQ(window.getWidth(), 320) << "refused before the window changed";
}

}  // namespace
