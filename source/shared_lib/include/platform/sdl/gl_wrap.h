// The platform half of the OpenGL context: SDL 1.2 sets the OpenGL attributes and the video
// mode (falling back to smaller colour depths and sizes when a mode is refused), GLEW loads the
// extension entry points, and SDL applies the gamma and swaps the buffers. In headless mode no
// video mode is set and swaps do nothing.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

namespace Shared {
namespace Platform {

class PlatformContextGl {
 public:
  PlatformContextGl() = default;
  virtual ~PlatformContextGl();
  PlatformContextGl(const PlatformContextGl &) = delete;
  PlatformContextGl &operator=(const PlatformContextGl &) = delete;

  // Throws std::runtime_error when no video mode can be set or GLEW cannot start.
  virtual void init(int colorBits, int depthBits, int stencilBits, bool hardwareAcceleration,
                    bool fullScreenAntiAliasing, float gammaValue);
  virtual void end();
  // SDL keeps its single context current.
  virtual void makeCurrent() {}
  virtual void swapBuffers();

  // The surface of the video mode the last init set; null before one and headless.
  SDL_Surface *getScreen() const { return screen; }

  // SDL's video-mode call; tests replace it to reproduce displays that refuse modes. nullptr
  // restores SDL's.
  using VideoModeFunction = SDL_Surface *(*)(int width, int height, int bitsPerPixel,
                                             uint32_t flags);
  static void setVideoModeFunction(VideoModeFunction function);

 private:
  // Never set by this program, but released when present.
  SDL_Surface *icon = nullptr;
  // Owned by SDL, which frees it when the mode changes or SDL quits.
  SDL_Surface *screen = nullptr;
};

// Applies the gamma to the display for red, green and blue alike; 0 leaves the display as it is.
// A display that refuses it is reported on standard output.
void applyDisplayGamma(float gammaValue);

// The platform's own OpenGL extension list: none on this platform.
const char *getPlatformExtensions(const PlatformContextGl *context);
// Whether a context has been created and GLEW has loaded the OpenGL entry points, so that a
// frame can be drawn (the error path asks before it runs its message loop).
bool areGlEntryPointsLoaded();

// An OpenGL entry point by name, through SDL.
void *getGlProcAddress(const char *name);

}  // namespace Platform
}  // namespace Shared
