// The game window's icon and style. SDL 1.2 fixes a window's frame when the video mode is set,
// so the style chosen here is a set of video-mode flags that the OpenGL context adds to every
// mode it sets.
#pragma once

#include <cstdint>

namespace Shared {
namespace Platform {

// The icon file the window shows, beside the program: a Windows BMP.
constexpr const char *windowIconFileName = "korvane.bmp";

// Loads the program's icon (when the file exists) and asks for a borderless window.
void prepareWindow();
// Asks for a borderless window and, when both sizes are positive, for its placement at the
// screen's top-left corner (the size itself is the video mode's).
void placeWindow(int width, int height);
// Frees the icon loaded by prepareWindow.
void releaseWindowIcon();

// The SDL video-mode flags of the requested style.
uint32_t getWindowStyleVideoFlags();
// Whether prepareWindow found and set an icon.
bool hasWindowIcon();

}  // namespace Platform
}  // namespace Shared
