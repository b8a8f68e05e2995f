/*
 * Holds the window's icon and borderless choice for the code that sets the SDL video mode.
 * prepareWindow or placeWindow must run before getWindowStyleVideoFlags, which otherwise answers
 * 0. In headless runs both return without changing anything.
 */
#include "platform/win32/window_style.h"

#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

SDL_Surface *windowIcon = nullptr;
bool borderless = false;

std::string programFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  // readlink adds no terminator, so the length bounds the string. On failure the empty folder
  // makes the icon path relative to the working directory.
  if (length <= 0) return "";
  return PlatformCommon::getDirectoryFromPath(std::string(buffer, static_cast<size_t>(length)));
}

}  // namespace

void prepareWindow() {
  if (RuntimeFlags::headless) return;
  // A loaded icon is kept for later calls; a failed load leaves null, so the next call tries
  // again.
  if (windowIcon == nullptr) {
    const std::string path = programFolder() + windowIconFileName;
    windowIcon = SDL_LoadBMP(path.c_str());
    if (windowIcon != nullptr) {
      // SDL 1.2 wants the icon set before the first video mode is.
      SDL_WM_SetIcon(windowIcon, nullptr);
    } else {
      KORVANE_TRACE(SystemFlags::debugSystem, " no window icon [%s]: %s\n", path.c_str(),
                    SDL_GetError());
    }
  }
  borderless = true;
}

void placeWindow(int width, int height) {
  if (RuntimeFlags::headless) return;
  borderless = true;
  // SDL 1.2 reads the window position from its environment when the video mode is set; a
  // position the user chose there is kept.
  if (width > 0 && height > 0) setenv("SDL_VIDEO_WINDOW_POS", "0,0", 0);
}

void releaseWindowIcon() {
  if (windowIcon == nullptr) return;
  SDL_FreeSurface(windowIcon);
  // Makes a second release harmless and lets prepareWindow load the icon again.
  windowIcon = nullptr;
}

uint32_t getWindowStyleVideoFlags() {
  return borderless ? SDL_NOFRAME : 0;
}

bool hasWindowIcon() {
  return windowIcon != nullptr;
}

}  // namespace Platform
}  // namespace Shared
