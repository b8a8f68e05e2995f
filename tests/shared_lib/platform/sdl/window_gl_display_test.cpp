// The OpenGL window under a real X server (Xvfb with Mesa's software renderer).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/gl/context_gl.h"
#include "graphics/gl/opengl.h"
#include "graphics/gl/pixel_read_buffers.h"
#include "graphics/graphics_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"
#include "support/gl_driver.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using namespace Shared::Platform;
using Shared::Util::SystemFlags;

namespace {

// A WindowGl that brings its own OpenGL context object, so that a test can declare a window with
// no arguments.
class GameWindow : public WindowGl {
 public:
  GameWindow() : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()) {}
};

// Sends the error log to a file of the test's own for the span of a test.
struct SystemFlagsGuard {
  // Members are initialised before the constructor body runs, so the path is ready when it is
  // handed to the log settings. The test reads the same path back afterwards.
  std::string file = KorvaneTest::scratchDir() + "error.log";
  SystemFlagsGuard() {
    SystemFlags::Close();
    SystemFlags::init(true);
    // The reference changes the settings that SystemFlags itself holds. A copy would leave the log
    // going where it went before.
    auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
    record.enabled = true;
    record.logFileName = file;
  }
  // Runs even when an ASSERT leaves the test early, so the next test does not go on writing to
  // this file.
  ~SystemFlagsGuard() { SystemFlags::Close(); }
};

// Starts and quits SDL's video for each test. A window declared in a test body is destroyed before
// TearDown, so it goes while SDL is still up.
class WindowGlDisplay : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, though TearDown still runs.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The headless and full-screen flags belong to the process, so each test sets them again and
    // does not inherit what an earlier one left.
    RuntimeFlags::headless = false;
    Shared::PlatformCommon::setFullScreenFlag(false);
  }
  void TearDown() override {
    // Takes out the hook that refuse32 or refuseAll may have put in. Otherwise the next test would
    // have its modes refused too.
    PlatformContextGl::setVideoModeFunction(nullptr);
    SDL_Quit();
  }

  // Brings a window up in the order the tests rely on: size, window, OpenGL, then the current
  // context. When initGl throws, the steps after it are not reached and the exception goes on to
  // the test. The stencil bits can be chosen because the error text quotes them.
  static void open(WindowGl &window, int width, int height, int stencil = 8) {
    window.setText("Korvane test");
    window.setSize(width, height);
    window.create();
    // Asks for 32 colour bits and 24 depth bits, the numbers that come back in the error texts
    // checked below.
    window.initGl(32, 24, stencil, false, false, 0.0f);
    window.makeCurrentGl();
    KorvaneTest::keepGlDriverLoaded();
  }

  // Clears the drawing buffer and returns the RGBA bytes of its lower left pixel. The tests pass
  // only 0 or 1 for a colour, which become exactly 0 or 255, so the results can be compared
  // without a tolerance.
  static std::vector<unsigned char> clearAndRead(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    std::vector<unsigned char> pixel(4, 0);
    // The pointer counts as memory only while no pixel pack buffer is bound. With one bound,
    // OpenGL would take it as an offset into that buffer and the vector would stay zero.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }

  static std::vector<int> viewport() {
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(WindowGlDisplay, OpensWithTheRequestedBitsClearsSwapsAndReadsBack) {
  GameWindow window;
  open(window, 320, 240);
  SDL_Surface *screen = window.getContext().getPlatformContextGl().getScreen();
  ASSERT_NE(screen, nullptr);
  // The context must hold the very surface SDL calls current, not merely one of the same size.
  EXPECT_EQ(screen, SDL_GetVideoSurface());
  EXPECT_EQ(screen->w, 320);
  EXPECT_EQ(screen->h, 240);
  EXPECT_EQ(screen->format->BitsPerPixel, 32);
  EXPECT_EQ(window.getText(), "Korvane test");

  GLint depth = 0, stencil = 0, red = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_RED_BITS, &red);
  // A driver may give more bits than were asked for, so these are lower bounds.
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  EXPECT_GE(red, 8);
  EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 320, 240}));
  EXPECT_EQ(Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext(),
            dynamic_cast<Shared::Graphics::Context *>(&window.getContext()));

  // Read before the swap, since the contents of the back buffer are undefined after it.
  EXPECT_EQ(clearAndRead(1, 0, 0), (std::vector<unsigned char>{255, 0, 0, 255}));
  window.swapBuffersGl();
  // OpenGL keeps an error until it is read, so this also catches one raised by the calls before
  // the swap.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const Shared::Graphics::PixelReadBuffers buffers = Shared::Graphics::getPixelReadBuffers();
  if (GLEW_ARB_pixel_buffer_object) {
    // One whole frame of four bytes a pixel: 320 * 240 * 4 = 307200.
    EXPECT_EQ(buffers.bytes, 320 * 240 * 4);
    // A name that was only generated is not yet a buffer. OpenGL answers true once it has been
    // bound, so this shows that the buffers were really made.
    for (const unsigned int id : buffers.ids) EXPECT_EQ(glIsBufferARB(id), GL_TRUE);
    // Starts at a value no binding has, so the 0 below must come from the query. A pack buffer
    // left bound would redirect later pixel reads.
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
  }
}

TEST_F(WindowGlDisplay, ASizeRefusedAtEveryDepthFallsBackTo800x600) {
  // Declared before the window, so the log is still open while the window opens and while it is
  // destroyed.
  SystemFlagsGuard log;
  GameWindow window;
  open(window, 40000, 40000);
  SDL_Surface *screen = SDL_GetVideoSurface();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->w, 800);
  EXPECT_EQ(screen->h, 600);
  EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 800, 600}));
  EXPECT_EQ(clearAndRead(0, 1, 0), (std::vector<unsigned char>{0, 255, 0, 255}));
  // The log is closed before its file is read. The guard closes it once more at the end of the
  // test.
  SystemFlags::Close();
  // The text names the size first asked for, not the 800x600 that was opened. The match stops
  // before SDL's own words, which depend on the driver.
  EXPECT_NE(KorvaneTest::readFile(log.file).find(
                "error [Couldn't set video mode 40000x40000 (32bpp 8 stencil 24 "
                "depth-buffer). SDL Error is: "),
            std::string::npos)
      << KorvaneTest::readFile(log.file);
}

// The sizes and depths asked for, in order, as in "400x300-32". It stands outside the tests
// because the two hooks are plain functions with no state of their own; a test clears it before it
// installs a hook.
std::vector<std::string> attempts;
// The flags of the latest call to refuse32 only; refuseAll does not record them.
uint32_t lastFlags = 0;
SDL_Surface *refuse32(int width, int height, int bits, uint32_t flags) {
  lastFlags = flags;
  attempts.push_back(std::to_string(width) + "x" + std::to_string(height) + "-" +
                     std::to_string(bits));
  if (bits == 32) {
    SDL_SetError("no 32-bit visual");
    return nullptr;
  }
  // Other depths go to the real SDL, so the test ends with a working OpenGL window.
  return SDL_SetVideoMode(width, height, bits, flags);
}
SDL_Surface *refuseAll(int width, int height, int bits, uint32_t) {
  attempts.push_back(std::to_string(width) + "x" + std::to_string(height) + "-" +
                     std::to_string(bits));
  // This text must turn up at the end of the exception that initGl throws.
  SDL_SetError("nothing fits");
  return nullptr;
}

TEST_F(WindowGlDisplay, ADepthRefusedAt32BitsOpensAt24) {
  attempts.clear();
  PlatformContextGl::setVideoModeFunction(refuse32);
  GameWindow window;
  open(window, 400, 300);
  // The 32-bit mode is asked for twice at the requested size before the depth goes down to 24.
  EXPECT_EQ(attempts, (std::vector<std::string>{"400x300-32", "400x300-32", "400x300-24"}));
  ASSERT_NE(SDL_GetVideoSurface(), nullptr);
  EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 24);
  // Compared as a whole, so one extra flag, such as full screen, fails the test.
  EXPECT_EQ(lastFlags, static_cast<uint32_t>(SDL_OPENGL | SDL_NOFRAME)) << "borderless, windowed";
  EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 400, 300}));
}

TEST_F(WindowGlDisplay, WhenEveryModeIsRefusedInitThrowsTheComposedText) {
  attempts.clear();
  PlatformContextGl::setVideoModeFunction(refuseAll);
  GameWindow window;
  try {
    open(window, 1024, 768, 4);
    // Reached only if nothing was thrown. It records the failure and leaves the test, so the list
    // of attempts is not checked then.
    FAIL() << "no mode can be set";
  } catch (const std::runtime_error &e) {
    // Although 640x480 at 8 bits was the last mode tried, the text gives the original request,
    // with the 4 stencil bits passed to open.
    EXPECT_STREQ(e.what(),
                 "Couldn't set video mode 1024x768 (32bpp 4 stencil 24 depth-buffer). SDL Error "
                 "is: nothing fits");
  }
  // Thirteen attempts: five at the requested size, where 32 bits is tried twice, then four each at
  // 800x600 and 640x480. All depths of one size come before the next smaller size.
  EXPECT_EQ(attempts, (std::vector<std::string>{
                          "1024x768-32", "1024x768-32", "1024x768-24", "1024x768-16", "1024x768-8",
                          "800x600-32", "800x600-24", "800x600-16", "800x600-8", "640x480-32",
                          "640x480-24", "640x480-16", "640x480-8"}));
}

TEST_F(WindowGlDisplay, AVideoModeChangeKeepsWorking) {
  GameWindow window;
  open(window, 320, 240);
  EXPECT_TRUE(window.ChangeVideoMode(false, 640, 480, true, 32, 24, 8, false, false, 0.0f));
  EXPECT_EQ(SDL_GetVideoSurface()->w, 640);
  EXPECT_EQ(window.getWidth(), 640);
  EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 640, 480}));
  EXPECT_EQ(clearAndRead(0, 0, 1), (std::vector<unsigned char>{0, 0, 255, 255}));
  window.swapBuffersGl();

  // Asked to keep the OpenGL objects, the answer says whether they are still there.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // Generating a name only reserves it. Binding it makes the texture object, without which
  // glIsTexture would answer false even if the context had survived.
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  const bool kept = window.ChangeVideoMode(true, 500, 400, true, 32, 24, 8, false, false, 0.0f);
  // Either outcome passes, as long as the answer agrees with what became of the texture.
  EXPECT_EQ(kept, glIsTexture(texture) == GL_TRUE);
  EXPECT_EQ(SDL_GetVideoSurface()->w, 500);
  // Drawing must work whether the old context was kept or a new one was made.
  EXPECT_EQ(clearAndRead(1, 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
}

TEST_F(WindowGlDisplay, AltEnterSwitchesTheVideoModeWhenAllowed) {
  GameWindow window;
  open(window, 640, 480);
  Window::setAllowAltEnterFullscreenToggle(true);
  // The pushed event is zeroed and names no modifier, so Alt has to be held in SDL's own keyboard
  // state.
  SDL_SetModState(KMOD_LALT);
  // SetUp leaves the window mode on, so the first key press goes to full screen and the second
  // comes back.
  for (const bool fullScreen : {true, false}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    ASSERT_TRUE(Window::handleEvent());
    // The flag kept by Window and the one on SDL's surface are checked separately, since they
    // could drift apart.
    EXPECT_EQ(Window::getIsFullScreen(), fullScreen);
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_EQ((SDL_GetVideoSurface()->flags & SDL_FULLSCREEN) != 0, fullScreen);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 640);
  }
  // The modifier state and the permission below outlive the window, so they are put back for later
  // tests.
  SDL_SetModState(KMOD_NONE);
  Window::setAllowAltEnterFullscreenToggle(false);
}

TEST_F(WindowGlDisplay, VersionLimitsAndExtensionsAnswer) {
  namespace Gl = Shared::Graphics::Gl;
  GameWindow window;
  open(window, 64, 64);
  ASSERT_NE(Gl::getGlVersion(), nullptr);
  EXPECT_NE(Gl::getGlRenderer(), nullptr);
  EXPECT_NE(Gl::getGlVendor(), nullptr);
  // The window system's own list: GLX names theirs with its prefix.
  EXPECT_EQ(std::string(Gl::getGlPlatformExtensions()).rfind("GLX_", 0), 0u);
  // Lower bounds again, low enough for a plain driver. OpenGL itself promises at least 8 lights
  // and textures of 64 texels.
  EXPECT_GE(Gl::getGlMaxLights(), 8);
  EXPECT_GE(Gl::getGlMaxTextureSize(), 64);
  EXPECT_GE(Gl::getGlMaxTextureUnits(), 1);
  EXPECT_GE(Gl::getGlModelviewStackDepth(), 16);
  EXPECT_GE(Gl::getGlProjectionStackDepth(), 2);

  std::vector<std::string> names;
  // Reading by words drops the spaces between names and at the end of the list, so no empty name
  // gets in.
  std::istringstream list(Gl::getGlExtensions());
  for (std::string name; list >> name;) names.push_back(name);
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) {
    EXPECT_TRUE(Gl::isGlExtensionSupported(name.c_str())) << name;
  }
  // A name that only begins longer entries is not supported, even when one of them is listed
  // before the whole name.
  int prefixesChecked = 0;
  for (const std::string &name : names) {
    // The name without its last character, as GL_ARB_multitextur from GL_ARB_multitexture. A bare
    // substring search would wrongly find it.
    const std::string prefix = name.substr(0, name.size() - 1);
    // A shortened name may be a real extension in its own right, and then the answer true is
    // correct.
    if (std::find(names.begin(), names.end(), prefix) != names.end()) continue;
    EXPECT_FALSE(Gl::isGlExtensionSupported(prefix.c_str())) << prefix;
    ++prefixesChecked;
  }
  // Guards against the loop having skipped every name and so proved nothing.
  EXPECT_GT(prefixesChecked, 0);

  EXPECT_TRUE(Gl::isGlExtensionSupported("GL_ARB_vertex_buffer_object"));
  Gl::setGlExtensionSupportOverride("GL_ARB_vertex_buffer_object", false);
  EXPECT_FALSE(Gl::isGlExtensionSupported("GL_ARB_vertex_buffer_object"));
  // The check that throws must follow the override, as the plain query does.
  EXPECT_THROW(Gl::checkGlExtension("GL_ARB_vertex_buffer_object"),
               Shared::Platform::korvane_runtime_error);
  // Works the other way as well: a name the driver does not list is answered with true.
  Gl::setGlExtensionSupportOverride("GL_KORVANE_not_a_driver_extension", true);
  EXPECT_TRUE(Gl::isGlExtensionSupported("GL_KORVANE_not_a_driver_extension"));
  // The answers are the process's: the driver's own answer back for the tests after this one.
  Gl::setGlExtensionSupportOverride("GL_ARB_vertex_buffer_object", true);
}

TEST_F(WindowGlDisplay, AForcedVertexBufferAnswerIsNotAskedOfTheDriver) {
  namespace Gl = Shared::Graphics::Gl;
  GameWindow window;
  open(window, 64, 64);
  // The driver does have the extension, so the false below can come only from the forced answer.
  ASSERT_TRUE(Gl::isGlExtensionSupported("GL_ARB_vertex_buffer_object"));
  Gl::setVBOSupported(false);
  EXPECT_FALSE(Gl::isGlVertexBufferObjectSupported());
  // Leaves the forced answer equal to the driver's own.
  Gl::setVBOSupported(true);
  EXPECT_TRUE(Gl::isGlVertexBufferObjectSupported());
}

}  // namespace
