/*
 * Drives a window on SDL 1.2: handleEvent drains the event queue and hands each event to dispatch,
 * which updates shared static state (mouse position, held buttons, last key, focus) and calls the
 * handlers of currentWindow. That is the window constructed last, until it is destroyed. A false
 * result from dispatch passes up through handleEvent and means that the program should end. The
 * static state is shared between windows and has no lock here, so event handling belongs on one
 * thread.
 */
#include "platform/sdl/window.h"

#include <SDL/SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/full_screen_cover.h"
#include "platform/sdl/key_names.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/win32/window_style.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

// A second press of the same button within this time (ms) and distance (pixels, on each axis)
// is a double click.
constexpr uint32_t doubleClickTimeMs = 500;
constexpr int doubleClickDistancePixels = 5;

// To the error log and, when it is on, to the system log; a macro, so that the text names the
// catching site.
#define KORVANE_TRACE_EVENT_ERROR(format, message, location)            \
  do {                                                                  \
    KORVANE_TRACE(SystemFlags::debugError, format, message, location);  \
    KORVANE_TRACE(SystemFlags::debugSystem, format, message, location); \
  } while (false)

// SDL 1.2 has no call that maximises a window; the flag flip stays the only effect.
void showNativeWindowMaximized(bool maximized) {
  if (Window::getNativeHandle() == 0) return;
  KORVANE_TRACE(SystemFlags::debugSystem, " SDL cannot %s the window\n",
                maximized ? "maximise" : "restore");
}

}  // namespace

// The button is the array index, so mbUnknown and values from mouseButtonCount up read as not
// held; set ignores the same values.
bool MouseState::get(MouseButton button) const {
  return button > mbUnknown && button < mouseButtonCount && states[button];
}

void MouseState::set(MouseButton button, bool held) {
  if (button <= mbUnknown || button >= mouseButtonCount) return;
  states[button] = held;
}

void MouseState::clear() {
  for (bool &state : states) state = false;
}

Window *Window::currentWindow = nullptr;
// The key of the latest key event, press or release, with its modifiers read afresh from SDL.
SDL_keysym Window::keystate = {};
bool Window::isActive = false;
bool Window::isFullScreen = false;
int Window::lastShowMouseState = 0;
bool Window::no2DMouseRendering = false;
bool Window::allowAltEnterFullscreenToggle = false;
// Chrono ticks of the latest mouse motion or button event; constructing a window resets it to 0.
int64_t Window::lastMouseEvent = 0;
MousePosition Window::mousePos;
// Where the pointer stood before handleEvent began to poll; warpMouseToPumpStart moves it back
// there.
MousePosition Window::pumpStartMousePos;
MouseState Window::mouseState;
std::map<uint16_t, bool> Window::allowedKeys;
bool Window::enableVSynch = false;
// A short mark for the last step reached in event handling. The error traces in handleEvent print
// it, so a new step in dispatch should set its own.
const char *Window::codeLocation = "";
// The video size used until the program sets its own.
int Window::defaultVideoWidth = 800;
int Window::defaultVideoHeight = 600;
bool Window::graphicsScreenSetUp = false;
int Window::rememberedDepthBits = 0;
int Window::rememberedStencilBits = 0;

// Takes event delivery over from any earlier window and resets the mouse state that all windows
// share.
Window::Window() {
  lastMouseEvent = 0;
  currentWindow = this;
  isActive = true;
  mousePos = MousePosition();
  mouseState.clear();
  prepareWindow();
}

Window::~Window() {
  releaseWindowIcon();
  // A newer window may have taken over already; clearing the pointer unconditionally would cut
  // that one off from its events.
  if (currentWindow == this) currentWindow = nullptr;
}

void Window::setText(const std::string &text) {
  SDL_WM_SetCaption(text.c_str(), nullptr);
}

std::string Window::getText() const {
  char *title = nullptr;
  char *icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  return title != nullptr ? title : "";
}

void Window::setSize(int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
  // The static defaults follow the latest size set on any window, not just this one.
  defaultVideoWidth = newWidth;
  defaultVideoHeight = newHeight;
}

void Window::create() {
  placeWindow(width, height);
}

// Closes nothing by itself: the queued SDL_QUIT makes a later handleEvent return false, and the
// caller's loop ends the program from there.
void Window::destroy() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// Gives the X11 window id, or 0 when the video subsystem is not running or SDL cannot tell. SDL
// checks the version field, so it has to be filled in before the query.
unsigned long Window::getNativeHandle() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0) return 0;
  return info.info.x11.window;
}

void Window::setPos(int x, int y) {
  // The origin is accepted silently because ChangeVideoMode passes 0, 0 on every mode change.
  if (x != 0 || y != 0) std::printf("Shared::Platform::Window::setPos not implemented.\n");
}

void Window::minimize() {
  std::printf("Shared::Platform::Window::minimize not implemented.\n");
}

void Window::setEnabled(bool) {
  std::printf("Shared::Platform::Window::setEnabled not implemented.\n");
}

void Window::setVisible(bool) {
  std::printf("Shared::Platform::Window::setVisible not implemented.\n");
}

// Returns false once the program should end. Text and runtime errors from a handler are logged and
// thrown on as korvane_runtime_error, leaving later events in the queue; other exceptions are
// logged and the loop goes on with the next event. The runtime_error clause has to stand before
// the one for std::exception, its base class, or such errors would be swallowed.
bool Window::handleEvent() {
  // A lost display ends the program as closing its window does.
  if (displayConnectionLost()) return false;
  codeLocation = "a";
  SDL_GetMouseState(&pumpStartMousePos.x, &pumpStartMousePos.y);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    try {
      codeLocation = "c";
      if (!dispatch(event)) return false;
    } catch (const char *text) {
      KORVANE_TRACE_EVENT_ERROR(" (a1) Couldn't process event: [%s] codeLocation = %s\n", text,
                                codeLocation);
      throw korvane_runtime_error(text != nullptr ? text : "");
    } catch (const std::runtime_error &e) {
      KORVANE_TRACE_EVENT_ERROR(" (a2) Couldn't process event: [%s] codeLocation = %s\n", e.what(),
                                codeLocation);
      throw korvane_runtime_error(e.what(), carriesStackTrace(e));
    } catch (const std::exception &e) {
      KORVANE_TRACE_EVENT_ERROR(" (b) Couldn't process event: [%s] codeLocation = %s\n", e.what(),
                                codeLocation);
    } catch (...) {
      KORVANE_TRACE_EVENT_ERROR(" (c) Couldn't process event: [%s] codeLocation = %s\n",
                                "UNKNOWN ERROR", codeLocation);
    }
  }
  // The connection may also break while the events are being handled, so it is tested again.
  return !displayConnectionLost();
}

bool Window::dispatch(SDL_Event &event) {
  // The shared position is brought up to date before the switch, so handlers that read mousePos
  // see the place of the event they are handling.
  if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
      event.type == SDL_MOUSEBUTTONUP) {
    codeLocation = "d";
    lastMouseEvent = Chrono::getCurrentTicks();
    if (event.type == SDL_MOUSEMOTION) {
      mousePos = MousePosition{event.motion.x, event.motion.y};
    } else {
      mousePos = MousePosition{event.button.x, event.button.y};
    }
  }
  codeLocation = "d";

  switch (event.type) {
    case SDL_QUIT:
      codeLocation = "e";
      return false;
    case SDL_MOUSEBUTTONDOWN:
      codeLocation = "f";
      if (currentWindow != nullptr) currentWindow->handleMouseDown(event);
      break;
    case SDL_MOUSEBUTTONUP:
      codeLocation = "g";
      if (currentWindow != nullptr) {
        const MouseButton button = getMouseButton(event.button.button);
        // Cleared before the handler runs, so that a handler asking for the button's state already
        // sees it released.
        mouseState.set(button, false);
        currentWindow->eventMouseUp(event.button.x, event.button.y, button);
      }
      break;
    case SDL_MOUSEMOTION:
      codeLocation = "h";
      // A motion event carries the full button mask, so the three states are rebuilt from it; this
      // also corrects a release that was never reported.
      mouseState.set(mbLeft, (event.motion.state & SDL_BUTTON_LMASK) != 0);
      mouseState.set(mbRight, (event.motion.state & SDL_BUTTON_RMASK) != 0);
      mouseState.set(mbCenter, (event.motion.state & SDL_BUTTON_MMASK) != 0);
      if (currentWindow != nullptr) {
        currentWindow->eventMouseMove(event.motion.x, event.motion.y, &mouseState);
      }
      break;
    case SDL_KEYDOWN: {
      codeLocation = "i";
      event.key.keysym.mod = SDL_GetModState();
      keystate = event.key.keysym;
      const std::string name = getSdlKeyName(event.key.keysym.sym);
      const bool altHeld = (event.key.keysym.mod & keyModAlt) != 0;
      // Alt+Enter toggles full screen and still reaches the window as a key press, while Alt+F4
      // ends the program before any handler sees it.
      if ((name == "return" || name == "enter") && altHeld) {
        toggleFullscreen();
      } else if ((name == "f4" || name == "F4") && altHeld) {
        return false;
      }
      if (currentWindow != nullptr) {
        currentWindow->eventKeyDown(event.key);
        currentWindow->eventKeyPress(event.key);
      }
      break;
    }
    case SDL_KEYUP:
      codeLocation = "j";
      event.key.keysym.mod = SDL_GetModState();
      keystate = event.key.keysym;
      if (currentWindow != nullptr) currentWindow->eventKeyUp(event.key);
      break;
    case SDL_ACTIVEEVENT:
      codeLocation = "k";
      if ((event.active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE)) != 0) {
        isActive = event.active.gain != 0;
        // An inactive program shows the cursor whatever the game asked for; on regaining focus the
        // last requested state decides again.
        PlatformCommon::showCursor(!isActive || lastShowMouseState == 1 || no2DMouseRendering);
      }
      // Losing the pointer is reported apart from losing input focus: the mouse may leave while
      // the window stays active.
      if ((event.active.state & SDL_APPMOUSEFOCUS) != 0 && event.active.gain == 0 &&
          currentWindow != nullptr) {
        currentWindow->eventMouseLeave();
      }
      break;
    default:
      break;
  }
  return true;
}

// SDL 1.2 reports a wheel notch as a button press, so wheel buttons turn into signed wheel events
// and return early, never counting towards a double click. For other buttons the plain press is
// delivered first and the double click after it.
void Window::handleMouseDown(const SDL_Event &event) {
  const MouseButton button = getMouseButton(event.button.button);
  const int x = event.button.x;
  const int y = event.button.y;
  if (button == mbWheelUp) {
    eventMouseWheel(x, y, mouseWheelDelta);
    return;
  }
  if (button == mbWheelDown) {
    eventMouseWheel(x, y, -mouseWheelDelta);
    return;
  }
  const uint32_t now = getTicks();
  if (button < mbUnknown || button >= mouseButtonCount) return;

  // The unsigned difference stays right when the tick counter wraps: a press at 4294967200 and one
  // at 100 are 196 ms apart. The limits are exclusive, so a shift of 4 pixels on an axis still
  // counts and 5 does not.
  const bool doubleClick = now - lastMouseDown[button] < doubleClickTimeMs &&
                           std::abs(lastMouseX[button] - x) < doubleClickDistancePixels &&
                           std::abs(lastMouseY[button] - y) < doubleClickDistancePixels;
  eventMouseDown(x, y, button);
  if (doubleClick) eventMouseDoubleClick(x, y, button);
  // Stored after every press, double click or not, so a third quick press on the same spot is a
  // double click again.
  lastMouseDown[button] = now;
  lastMouseX[button] = x;
  lastMouseY[button] = y;
}

MouseButton Window::getMouseButton(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return mbLeft;
    case SDL_BUTTON_MIDDLE:
      return mbCenter;
    case SDL_BUTTON_RIGHT:
      return mbRight;
    case SDL_BUTTON_WHEELUP:
      return mbWheelUp;
    case SDL_BUTTON_WHEELDOWN:
      return mbWheelDown;
    default:
      // Extra mouse buttons end up here; as mbUnknown they leave the held states in MouseState
      // untouched.
      KORVANE_TRACE(SystemFlags::debugSystem, " Mouse Button [%d] not handled.\n", sdlButton);
      return mbUnknown;
  }
}

// Without allowAltEnterFullscreenToggle only the flag changes and the video mode stays as it is.
void Window::toggleFullscreen() {
  isFullScreen = !isFullScreen;
  if (!allowAltEnterFullscreenToggle) {
    showNativeWindowMaximized(isFullScreen);
    return;
  }
  if (RuntimeFlags::headless) return;
  SDL_Surface *current = SDL_GetVideoSurface();
  if (current == nullptr) return;
  // The surface's own flag replaces the flip above, so the result follows the real mode even if
  // isFullScreen had drifted from it.
  isFullScreen = (current->flags & SDL_FULLSCREEN) == 0;

  // SDL_SetVideoMode may free the current surface, so everything needed from it is copied first.
  // The XOR flips just the full-screen bit and keeps the other flags.
  const int surfaceWidth = current->w;
  const int surfaceHeight = current->h;
  const int bitsPerPixel = current->format->BitsPerPixel;
  const Uint32 flags = current->flags ^ SDL_FULLSCREEN;
  const SDL_Rect clip = current->clip_rect;

  SDL_Surface *result = SDL_SetVideoMode(surfaceWidth, surfaceHeight, bitsPerPixel, flags);
  if (result == nullptr) {
    result = SDL_SetVideoMode(surfaceWidth, surfaceHeight, bitsPerPixel, flags);
  }
  if (result == nullptr) return;
  SDL_SetClipRect(result, &clip);
  coverDesktopWhenNoWindowManager();
}

void Window::warpMouseToPumpStart() {
  // SDL_WarpMouse needs a running video subsystem.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_WarpMouse(static_cast<Uint16>(pumpStartMousePos.x), static_cast<Uint16>(pumpStartMousePos.y));
}

// SDL reads these attributes when it creates the OpenGL context, so this has to run before the
// video mode is set; later changes wait for the next mode.
void Window::setupGraphicsScreen(int depthBits, int stencilBits, bool hardwareAcceleration,
                                 bool fullScreenAntiAliasing) {
  if (!graphicsScreenSetUp) {
    rememberedDepthBits = depthBits;
    rememberedStencilBits = stencilBits;
    graphicsScreenSetUp = true;
  }
  // A negative value on a later call means keep the earlier one: after 24 and 8, a call with -1
  // and -1 still asks for 24 depth bits and 8 stencil bits.
  if (depthBits >= 0) rememberedDepthBits = depthBits;
  if (stencilBits >= 0) rememberedStencilBits = stencilBits;
  // The depths are remembered even when headless; only the SDL calls are skipped.
  if (RuntimeFlags::headless) return;

  if (fullScreenAntiAliasing) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    // Two samples per pixel: the cheapest multisampling that smooths edges.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
  }
  if (hardwareAcceleration) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // One bit each is a minimum: SDL picks the best colour format at least that deep.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 1);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 1);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, rememberedStencilBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, rememberedDepthBits);
}

}  // namespace Platform
}  // namespace Shared
