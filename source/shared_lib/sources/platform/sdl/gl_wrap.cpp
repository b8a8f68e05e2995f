/*
 * Brings up the SDL window with its OpenGL context and later lets go of it. The order inside init
 * matters: the video mode call creates the context, and the viewport and GLEW steps come after it
 * because they act on that context. The mode call goes through a function pointer that the
 * contexts share, and a refused mode is retried from a table of fallbacks. Headless runs skip both
 * the surface and the buffer swaps.
 */
#include "platform/sdl/gl_wrap.h"

#include <GL/glew.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/full_screen_cover.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "platform/win32/window_style.h"
#include "util/source_file.h"
#include "util/system_flags.h"

// Last: Xlib's macros would clash with the names above; after GLEW, as every GL header.
#include <GL/glx.h>

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

SDL_Surface *sdlSetVideoMode(int width, int height, int bitsPerPixel, uint32_t flags) {
  return SDL_SetVideoMode(width, height, bitsPerPixel, flags);
}

// File-wide rather than per context, so a replacement affects each later init until it is changed
// again.
PlatformContextGl::VideoModeFunction videoModeFunction = sdlSetVideoMode;

// Set once GLEW has loaded the entry points; they stay loaded for the process.
bool glEntryPointsLoaded = false;

struct FallbackMode {
  int width;  // 0: the requested size
  int height;
  int bitsPerPixel;
};
// Tried in this order when the requested mode is refused.
constexpr FallbackMode fallbackModes[] = {
    {0, 0, 32},     {0, 0, 24},    {0, 0, 16},     {0, 0, 8},      {800, 600, 32}, {800, 600, 24},
    {800, 600, 16}, {800, 600, 8}, {640, 480, 32}, {640, 480, 24}, {640, 480, 16}, {640, 480, 8}};

}  // namespace

void PlatformContextGl::setVideoModeFunction(VideoModeFunction function) {
  // Null restores the SDL call, so the pointer can be called without a check.
  videoModeFunction = function != nullptr ? function : sdlSetVideoMode;
}

PlatformContextGl::~PlatformContextGl() {
  end();
}

void PlatformContextGl::init(int colorBits, int depthBits, int stencilBits,
                             bool hardwareAcceleration, bool fullScreenAntiAliasing,
                             float gammaValue) {
  // Has to precede the mode call: SDL applies GL attributes such as depth and stencil sizes when
  // it sets the mode.
  Window::setupGraphicsScreen(depthBits, stencilBits, hardwareAcceleration, fullScreenAntiAliasing);

  uint32_t flags = SDL_OPENGL | getWindowStyleVideoFlags();
  if (PlatformCommon::getFullScreenFlag()) {
    flags |= SDL_FULLSCREEN;
    Window::setIsFullScreen(true);
  } else {
    Window::setIsFullScreen(false);
  }
  int width = Window::getDefaultVideoWidth();
  int height = Window::getDefaultVideoHeight();
  // The full-screen state is already recorded at this point, but screen is left as it was.
  if (RuntimeFlags::headless) return;

  // If no mode can be set, the exception leaves null here rather than a surface from an earlier
  // init.
  screen = nullptr;
  SDL_Surface *surface = videoModeFunction(width, height, colorBits, flags);
  if (surface == nullptr) {
    // Built before the retries, since a further failure would replace SDL's error text. The
    // exception therefore describes the mode first asked for.
    const std::string message =
        "Couldn't set video mode " + std::to_string(width) + "x" + std::to_string(height) + " (" +
        std::to_string(colorBits) + "bpp " + std::to_string(stencilBits) + " stencil " +
        std::to_string(depthBits) + " depth-buffer). SDL Error is: " + SDL_GetError();
    for (const SystemFlags::DebugType type : {SystemFlags::debugError, SystemFlags::debugSystem}) {
      KORVANE_TRACE(type, " error [%s]\n", message.c_str());
    }
    for (const FallbackMode &mode : fallbackModes) {
      // A refused 1024x768 is tried again at 1024x768 with 32, 24, 16 and 8 bits, and then at
      // 800x600 with 32. The flags stay the same throughout.
      const int tryWidth = mode.width != 0 ? mode.width : width;
      const int tryHeight = mode.height != 0 ? mode.height : height;
      surface = videoModeFunction(tryWidth, tryHeight, mode.bitsPerPixel, flags);
      if (surface != nullptr) {
        // The viewport below must match the size that was accepted, not the one requested.
        width = tryWidth;
        height = tryHeight;
        break;
      }
    }
    if (surface == nullptr) throw std::runtime_error(message);
  }
  screen = surface;
  watchDisplayConnection();
  coverDesktopWhenNoWindowManager();
  glViewport(0, 0, width, height);

  SDL_WM_GrabInput(SDL_GRAB_OFF);

  const GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK) {
    const char *text = reinterpret_cast<const char *>(glewGetErrorString(glewResult));
    std::fprintf(stderr, "Error [main]: glewInit failed: %s\n", text);
    throw std::runtime_error(text);
  }
  glEntryPointsLoaded = true;

  applyDisplayGamma(gammaValue);

  SDL_WM_GrabInput(SDL_GRAB_ON);
  SDL_WM_GrabInput(SDL_GRAB_OFF);
}

void applyDisplayGamma(float gammaValue) {
  // A gamma of 0 leaves the display's setting alone, and a refusal only prints a warning.
  if (gammaValue != 0.0f && SDL_SetGamma(gammaValue, gammaValue, gammaValue) < 0) {
    std::printf("WARNING, SDL_SetGamma failed using value %f [%s]\n", gammaValue, SDL_GetError());
  }
}

void PlatformContextGl::end() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  // Clearing the pointer lets the destructor call this again without freeing the icon twice.
  if (icon != nullptr) {
    SDL_FreeSurface(icon);
    icon = nullptr;
    KORVANE_TRACE(SystemFlags::debugSystem, " icon released\n");
  }
  if (screen != nullptr) {
    // SDL frees the video surface itself; the context only lets go of it.
    screen = nullptr;
    KORVANE_TRACE(SystemFlags::debugSystem, " screen surface released\n");
  }
}

void PlatformContextGl::swapBuffers() {
  if (RuntimeFlags::headless) return;
  SDL_GL_SwapBuffers();
}

bool areGlEntryPointsLoaded() {
  return glEntryPointsLoaded;
}

// The window system's own extensions: GLX's for the current context's display.
const char *getPlatformExtensions(const PlatformContextGl *) {
  Display *display = glXGetCurrentDisplay();
  // Without a current GLX context there is no display to ask; callers get an empty string, not
  // null.
  if (display == nullptr) return "";
  const char *extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  return extensions != nullptr ? extensions : "";
}

void *getGlProcAddress(const char *name) {
  return SDL_GL_GetProcAddress(name);
}

}  // namespace Platform
}  // namespace Shared
