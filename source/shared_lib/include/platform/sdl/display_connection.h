// The window's connection to its display. A display that goes away (its X server ends, as when a
// desktop session closes) must end the program as closing the window does, not as Xlib's default
// does: that exits from inside the call that found the loss, under a running match and threads.
#pragma once

namespace Shared {
namespace Platform {

// Takes over the loss of the current window's display connection; later calls on that
// connection return at once. Without an X11 window it does nothing.
void watchDisplayConnection();
// True once the display was lost: the event pump then ends the program.
bool displayConnectionLost();

}  // namespace Platform
}  // namespace Shared
