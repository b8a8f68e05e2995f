#include "platform/sdl/display_connection.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include <atomic>
#include <cstdio>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace Shared {
namespace Platform {

namespace {

std::atomic<bool> displayLost{false};

// Returning keeps the process alive; Xlib marks the connection unusable, so that later calls on
// it return at once.
void onDisplayLost(Display * /*display*/, void * /*userData*/) {
  if (!displayLost.exchange(true)) {
    std::fprintf(stderr, "The connection to the display was lost: the program ends.\n");
  }
}

// Xlib's own handler ends the process itself; this one leaves that to the exit handler, which
// is ours for the window's display and Xlib's (which exits) for any other.
int reportIoError(Display * /*display*/) {
  return 0;
}

}  // namespace

void watchDisplayConnection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return;
  if (info.info.x11.display == nullptr) return;
  XSetIOErrorHandler(reportIoError);
  XSetIOErrorExitHandler(info.info.x11.display, onDisplayLost, nullptr);
}

bool displayConnectionLost() {
  return displayLost.load();
}

}  // namespace Platform
}  // namespace Shared
