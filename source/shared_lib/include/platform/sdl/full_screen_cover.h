// A full-screen window without a window manager. The SDL layer over SDL 2 takes full screen as
// a window the size of the desktop and scales the video surface to that size on every swap, but
// it leaves the sizing of the window itself to the window manager. With none (a bare X server,
// a kiosk session) the X window keeps the size of the video mode, so the scaled picture is cut at
// the window's edges and the pointer's positions are scaled to a size the window does not have.
#pragma once

namespace Shared {
namespace Platform {

// When the current video surface is full screen, no window manager is there to place it and the
// window does not already cover the desktop, moves and sizes the window over the desktop. Without
// an X11 window it does nothing.
void coverDesktopWhenNoWindowManager();

}  // namespace Platform
}  // namespace Shared
