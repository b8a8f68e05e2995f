#include "platform/sdl/full_screen_cover.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include "util/source_file.h"
#include "util/system_flags.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

// The window that the property names on the window it is read from, or 0.
::Window supportingWindow(Display *display, ::Window from, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  ::Window found = 0;
  if (XGetWindowProperty(display, from, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    found = *reinterpret_cast<::Window *>(data);
  }
  if (data != nullptr) XFree(data);
  return found;
}

// A window manager that follows the desktop conventions names a window of its own on the root,
// and that window names itself; a property left behind by a manager that has ended does not.
bool windowManagerRuns(Display *display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  const ::Window named = supportingWindow(display, DefaultRootWindow(display), check);
  return named != 0 && supportingWindow(display, named, check) == named;
}

}  // namespace

void coverDesktopWhenNoWindowManager() {
  const SDL_Surface *surface = SDL_GetVideoSurface();
  if (surface == nullptr || (surface->flags & SDL_FULLSCREEN) == 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return;
  Display *display = info.info.x11.display;
  const ::Window window = info.info.x11.window;
  if (display == nullptr || window == 0) return;
  // The SDL layer's full-screen size: the desktop's, which it scales the surface to.
  const SDL_VideoInfo *video = SDL_GetVideoInfo();
  if (video == nullptr || video->current_w <= 0 || video->current_h <= 0) return;

  if (info.info.x11.lock_func != nullptr) info.info.x11.lock_func();
  XWindowAttributes attributes{};
  if (!windowManagerRuns(display) && XGetWindowAttributes(display, window, &attributes) != 0 &&
      (attributes.x != 0 || attributes.y != 0 || attributes.width != video->current_w ||
       attributes.height != video->current_h)) {
    KORVANE_TRACE(SystemFlags::debugSystem,
                  " no window manager: the full-screen window moves from %dx%d at %d,%d over the "
                  "desktop's %dx%d\n",
                  attributes.width, attributes.height, attributes.x, attributes.y, video->current_w,
                  video->current_h);
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(video->current_w),
                      static_cast<unsigned>(video->current_h));
    XSync(display, False);
  }
  if (info.info.x11.unlock_func != nullptr) info.info.x11.unlock_func();
}

}  // namespace Platform
}  // namespace Shared
