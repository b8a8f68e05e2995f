// With the headless flag no window opens and OpenGL is never touched: without a display, any
// attempt to set a video mode would fail and throw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "graphics/gl/context_gl.h"
#include "graphics/graphics_interface.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"

using namespace Shared::Platform;

namespace {

TEST(Headless, OpensNoWindowAndSetsNoVideoMode) {
  // With both variables gone, SDL can reach neither an X server nor a Wayland one.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Starts the timer alone, so that the check at the end can tell whether the window code started
  // video by itself.
  ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0);
  RuntimeFlags::headless = true;
  Shared::PlatformCommon::setFullScreenFlag(true);
  {
    // The inner block destroys the window before the last checks, which need it gone.
    WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
    window.setText("Korvane server");
    window.setSize(1024, 768);
    window.create();
    window.initGl(32, 24, 8, true, true, 1.5f);
    window.makeCurrentGl();
    window.swapBuffersGl();
    EXPECT_TRUE(Window::getIsFullScreen()) << "taken from the full-screen flag";
    EXPECT_EQ(Window::getRememberedDepthBits(), 24);
    EXPECT_EQ(Window::getRememberedStencilBits(), 8);
    EXPECT_EQ(window.getContext().getPlatformContextGl().getScreen(), nullptr);

    // The change reports success though nothing is opened, and the remembered values still follow
    // it: depth goes from 24 to 16.
    EXPECT_TRUE(window.ChangeVideoMode(true, 640, 480, true, 16, 16, 0, false, false, 0.0f));
    EXPECT_EQ(Window::getDefaultVideoWidth(), 640);
    EXPECT_EQ(Window::getRememberedDepthBits(), 16);

    Window::setAllowAltEnterFullscreenToggle(true);
    // The flag was true from the start of the test, so one toggle makes it false.
    Window::toggleFullscreen();
    EXPECT_FALSE(Window::getIsFullScreen()) << "only the flag flips";
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(SDL_GetVideoSurface(), nullptr);
  EXPECT_EQ(Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext(), nullptr)
      << "the window's context is no longer current once the window is gone";
  SDL_Quit();
}

// A negative number means no change, while 0 is a value like any other. Depth and stencil go from
// 16 and 8, through -1 and -1 with no change, to 0 and 8 after 0 and -1.
TEST(GraphicsScreen, NegativeBitsKeepTheRememberedOnes) {
  RuntimeFlags::headless = true;
  Window::setupGraphicsScreen(16, 8, false, false);
  Window::setupGraphicsScreen(-1, -1, false, false);
  EXPECT_EQ(Window::getRememberedDepthBits(), 16);
  EXPECT_EQ(Window::getRememberedStencilBits(), 8);
  Window::setupGraphicsScreen(0, -1, false, false);
  EXPECT_EQ(Window::getRememberedDepthBits(), 0);
  EXPECT_EQ(Window::getRememberedStencilBits(), 8);
}

}  // namespace
