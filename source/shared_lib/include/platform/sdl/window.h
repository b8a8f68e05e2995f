// The program's single top-level window over SDL 1.2 and its event pump. The pump turns SDL
// events into calls of the live window's handlers, keeps the mouse and keyboard state that other
// code polls, and implements the two window-level keys: Alt+Enter toggles full screen, Alt+F4
// ends the program. Everything here belongs to the main thread and takes no lock.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Shared {
namespace Platform {

enum MouseButton {
  mbUnknown = 0,
  mbLeft = 1,
  mbCenter = 2,
  mbRight = 3,
  mbWheelUp = 4,
  mbWheelDown = 5,
  // No SDL button maps to these two; they only have places in MouseState.
  mbButtonX1 = 6,
  mbButtonX2 = 7,
};
constexpr int mouseButtonCount = 8;

// Which mouse buttons are held, as far as the pump knows.
class MouseState {
 public:
  bool get(MouseButton button) const;
  // Values outside 1 to 7 are ignored.
  void set(MouseButton button, bool held);
  void clear();

 private:
  bool states[mouseButtonCount] = {};
};

struct MousePosition {
  int x = 0;
  int y = 0;
};

// The wheel step reported per notch, as Windows reports it.
constexpr int mouseWheelDelta = 120;

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window &) = delete;
  Window &operator=(const Window &) = delete;

  virtual bool ChangeVideoMode(bool preserveContext, int width, int height, bool windowed,
                               int colorBits, int depthBits, int stencilBits,
                               bool hardwareAcceleration, bool fullScreenAntiAliasing,
                               float gammaValue) = 0;

  virtual void eventMouseDown(int /*x*/, int /*y*/, MouseButton /*button*/) {}
  virtual void eventMouseUp(int /*x*/, int /*y*/, MouseButton /*button*/) {}
  virtual void eventMouseMove(int /*x*/, int /*y*/, const MouseState * /*mouseState*/) {}
  virtual void eventMouseDoubleClick(int /*x*/, int /*y*/, MouseButton /*button*/) {}
  // zDelta: +120 or -120 per wheel notch.
  virtual void eventMouseWheel(int /*x*/, int /*y*/, int /*zDelta*/) {}
  // The pointer went out of the window: no further moves come until it is back.
  virtual void eventMouseLeave() {}
  // The key events carry SDL's modifier state at the time the pump took them.
  virtual void eventKeyDown(SDL_KeyboardEvent /*key*/) {}
  virtual void eventKeyUp(SDL_KeyboardEvent /*key*/) {}
  virtual void eventKeyPress(SDL_KeyboardEvent /*key*/) {}
  // Never raised by the pump.
  virtual void eventResize(int /*sizeState*/) {}

  void setText(const std::string &text);
  std::string getText() const;
  // Also the process-wide default video size of the OpenGL context.
  void setSize(int width, int height);
  void create();
  // Queues a quit event, so that the next pump returns false; does not wait.
  void destroy();

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  float getAspect() const { return static_cast<float>(height) / static_cast<float>(width); }
  // The X11 window; 0 when SDL cannot tell it.
  static unsigned long getNativeHandle();

  void handleMouseDown(const SDL_Event &event);

  // Not supported over SDL 1.2: each says so on standard output.
  void setPos(int x, int y);
  void minimize();
  void setEnabled(bool enabled);
  void setVisible(bool visible);

  // The event pump, called once per frame; false when the program is to end.
  static bool handleEvent();
  static MouseButton getMouseButton(int sdlButton);
  static void toggleFullscreen();

  static MousePosition getPumpStartMousePos() { return pumpStartMousePos; }
  static void warpMouseToPumpStart();

  static void setMouseState(MouseButton button, bool held) { mouseState.set(button, held); }
  static const MouseState *getMouseState() { return &mouseState; }
  static void setLastMouseEvent(int64_t ticks) { lastMouseEvent = ticks; }
  static int64_t getLastMouseEvent() { return lastMouseEvent; }
  static void setMousePos(const MousePosition &pos) { mousePos = pos; }
  static MousePosition getMousePos() { return mousePos; }

  static bool getIsActive() { return isActive; }
  static bool getIsFullScreen() { return isFullScreen; }
  static void setIsFullScreen(bool value) { isFullScreen = value; }
  static int getLastShowMouseState() { return lastShowMouseState; }
  static void setLastShowMouseState(int value) { lastShowMouseState = value; }
  static bool getNo2DMouseRendering() { return no2DMouseRendering; }
  static void setNo2DMouseRendering(bool value) { no2DMouseRendering = value; }
  static bool getAllowAltEnterFullscreenToggle() { return allowAltEnterFullscreenToggle; }
  static void setAllowAltEnterFullscreenToggle(bool value) {
    allowAltEnterFullscreenToggle = value;
  }
  static bool getEnableVSynch() { return enableVSynch; }
  static void setEnableVSynch(bool value) { enableVSynch = value; }

  static int getDefaultVideoWidth() { return defaultVideoWidth; }
  static int getDefaultVideoHeight() { return defaultVideoHeight; }

  // Sets SDL's OpenGL attributes before a video mode is set. A negative depth or stencil keeps
  // the remembered value.
  static void setupGraphicsScreen(int depthBits, int stencilBits, bool hardwareAcceleration,
                                  bool fullScreenAntiAliasing);
  static int getRememberedDepthBits() { return rememberedDepthBits; }
  static int getRememberedStencilBits() { return rememberedStencilBits; }

  // Queries of the last key event.
  static bool isKeyStateModPressed(int modifierMask);
  static uint16_t extractLastKeyPressed();
  static const SDL_keysym &getKeystate() { return keystate; }

  // The extra keys that text fields accept although they are control or navigation keys.
  static bool isAllowedKey(uint16_t key);
  // Replaces the set by the keys named in a comma-separated list.
  static void addAllowedKeys(const std::string &keyList);
  static void clearAllowedKeys();

 private:
  static bool dispatch(SDL_Event &event);

  uint32_t lastMouseDown[mouseButtonCount] = {};  // tick counts, ms
  int lastMouseX[mouseButtonCount] = {};
  int lastMouseY[mouseButtonCount] = {};
  int width = 1;
  int height = 1;

  static Window *currentWindow;
  static SDL_keysym keystate;
  static bool isActive;
  static bool isFullScreen;
  static int lastShowMouseState;
  static bool no2DMouseRendering;
  static bool allowAltEnterFullscreenToggle;
  static int64_t lastMouseEvent;  // tick count, ms
  static MousePosition mousePos;
  static MousePosition pumpStartMousePos;
  static MouseState mouseState;
  static std::map<uint16_t, bool> allowedKeys;
  static bool enableVSynch;
  static const char *codeLocation;

  static int defaultVideoWidth;
  static int defaultVideoHeight;
  static bool graphicsScreenSetUp;
  static int rememberedDepthBits;
  static int rememberedStencilBits;
};

// Modifier masks of SDL 1.2.
constexpr int keyModShift = KMOD_LSHIFT | KMOD_RSHIFT;
constexpr int keyModCtrl = KMOD_LCTRL | KMOD_RCTRL;
constexpr int keyModAlt = KMOD_LALT | KMOD_RALT;

// Whether the event is the bound key and none of the listed modifiers is held.
bool isKeyPressed(int compareKey, const SDL_KeyboardEvent &input,
                  const std::vector<int> &modifiersToCheck);
// The same with left and right Ctrl and Alt forbidden unless modifiers are allowed.
bool isKeyPressed(int compareKey, const SDL_KeyboardEvent &input, bool modifiersAllowed);

// The Unicode character when it is between 1 and 322, else the key symbol.
int extractKeyPressed(const SDL_KeyboardEvent &input);
// The Unicode character when there is one, else the key symbol cut to 16 bits.
uint16_t extractKeyPressedUnicode(const SDL_KeyboardEvent &input);

bool isAllowedInputTextKey(uint16_t key);
bool isAllowedInputTextKey(SDLKey key);
// Whether a key press belongs in a typed text. Judged on the key code alone, a character from
// U+0100 on would be taken for the key of that number (U+0142 "ł" is the Undo key), so such a
// character counts as text: keys beyond Latin-1 never carry one.
bool isAllowedInputTextEvent(const SDL_KeyboardEvent &input);

// The key code a key-binding or language file names: 'x' quoted, an SDL 1.2 key name, or else
// the first character. Throws for an empty name.
uint16_t getKeyCodeFromName(const std::string &name);

}  // namespace Platform
}  // namespace Shared
