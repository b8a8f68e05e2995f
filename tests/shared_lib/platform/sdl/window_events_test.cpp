// The event pump, driven by events pushed into SDL's queue and a clock of the test's own. SDL's
// dummy video driver gives the queue without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"

using namespace Shared::Platform;
using testing::ElementsAre;

namespace {

// The time the pump sees, once SetUp has installed fakeTicks. It stands still unless a test moves
// it, so events pushed together are 0 ms apart.
uint32_t fakeNow = 0;
uint32_t fakeTicks() {
  return fakeNow;
}

// Turns handler calls into short texts in one list, so that a test can compare which handlers ran,
// in what order and with what values.
class RecordingWindow : public Window {
 public:
  bool ChangeVideoMode(bool, int, int, bool, int, int, int, bool, bool, float) override {
    return false;
  }
  void eventMouseDown(int x, int y, MouseButton button) override {
    // The button is printed as its number, as in "down 1 100,100": 1 is left, 2 centre and 3
    // right.
    log("down " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void eventMouseUp(int x, int y, MouseButton button) override {
    log("up " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  // Held buttons are added as letters in the fixed order L, C, R, so left and right together give
  // "move 30,40 LR".
  void eventMouseMove(int x, int y, const MouseState *state) override {
    log("move " + std::to_string(x) + "," + std::to_string(y) + " " +
        (state->get(mbLeft) ? "L" : "") + (state->get(mbCenter) ? "C" : "") +
        (state->get(mbRight) ? "R" : ""));
  }
  void eventMouseDoubleClick(int, int, MouseButton button) override {
    log("double " + std::to_string(button));
  }
  void eventMouseWheel(int, int, int zDelta) override { log("wheel " + std::to_string(zDelta)); }
  void eventMouseLeave() override { log("leave"); }
  void eventKeyDown(SDL_KeyboardEvent key) override { logKey("keydown", key); }
  void eventKeyUp(SDL_KeyboardEvent key) override { logKey("keyup", key); }
  void eventKeyPress(SDL_KeyboardEvent key) override { logKey("keypress", key); }

  std::vector<std::string> events;
  // Thrown from the next key-down handler.
  std::function<void()> throwOnKeyDown;

 private:
  void log(const std::string &text) { events.push_back(text); }
  // Writes the key symbol, then u with the character and m with the modifier bits: "keydown 97 u65
  // m1" is SDLK_a with 'A' and left Shift.
  void logKey(const char *kind, const SDL_KeyboardEvent &key) {
    log(std::string(kind) + " " + std::to_string(key.keysym.sym) + " u" +
        std::to_string(key.keysym.unicode) + " m" + std::to_string(key.keysym.mod));
    // The call is already logged, so a key whose handler throws still shows its "keydown". The
    // function is copied and the member cleared before the call, because a throw does not come
    // back here and the following key must not throw again.
    if (std::string(kind) == "keydown" && throwOnKeyDown) {
      auto thrower = throwOnKeyDown;
      throwOnKeyDown = nullptr;
      thrower();
    }
  }
};

class WindowEvents : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before SDL_Init, which chooses the video driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    RuntimeFlags::headless = false;
    fakeNow = 10000;
    setTickSource(fakeTicks);
    // The pump reports SDL's own modifier state, so bits left from another test would change the m
    // numbers in the logs.
    SDL_SetModState(KMOD_NONE);
  }
  // The tick source and the Window settings are static and outlive a test's window, so they are
  // put back for the next test.
  void TearDown() override {
    setTickSource(nullptr);
    Window::setAllowAltEnterFullscreenToggle(false);
    Window::setIsFullScreen(false);
    SDL_Quit();
  }

  static void push(const SDL_Event &event) {
    // SDL_PushEvent wants a pointer to a non-const event and copies what it points to into the
    // queue, so a local copy is enough.
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 0) << SDL_GetError();
  }
  static void pushButton(Uint8 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    push(e);
  }
  // A unicode of 0 stands for a key without a character. The mod argument fills the event's own
  // field, which the pump replaces with SDL's current state; to change what handlers see, use
  // SDL_SetModState.
  static void pushKey(Uint8 type, SDLKey sym, Uint16 unicode = 0, int mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    e.key.keysym.mod = static_cast<SDLMod>(mod);
    push(e);
  }
  // Here buttons is a mask such as SDL_BUTTON_LMASK, not a button number as in pushButton.
  static void pushMotion(int x, int y, Uint8 buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.state = buttons;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    push(e);
  }
  // For events that need no data beyond their type, such as SDL_QUIT.
  static void pushType(Uint8 type) {
    SDL_Event e{};
    e.type = type;
    push(e);
  }
};

TEST_F(WindowEvents, DoubleClicksNeedUnder500MsAndUnder5Pixels) {
  // Both limits are exclusive: 499 ms passes and 500 does not. Distance is judged per axis and
  // without sign, so 4,4 passes although the straight line is longer than 5, while 5,0 and 0,-5
  // fail.
  const struct {
    uint32_t delayMs;
    int dx;
    int dy;
    bool doubleClick;
  } cases[] = {
      {499, 4, 4, true}, {500, 0, 0, false}, {0, 5, 0, false}, {0, 0, -5, false}, {0, -4, 0, true}};
  for (const auto &c : cases) {
    RecordingWindow window;
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100);
    ASSERT_TRUE(Window::handleEvent());
    fakeNow += c.delayMs;
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100 + c.dx, 100 + c.dy);
    ASSERT_TRUE(Window::handleEvent());
    // The second press is reported as an ordinary "down" in either case; the double click comes
    // after it as an extra event.
    std::vector<std::string> expected{"down 1 100,100", "down 1 " + std::to_string(100 + c.dx) +
                                                            "," + std::to_string(100 + c.dy)};
    if (c.doubleClick) expected.push_back("double 1");
    EXPECT_EQ(window.events, expected) << c.delayMs << " ms, " << c.dx << "," << c.dy;
    // Moves the clock well past the limit, so that the next case's first press, again near the
    // same spot, does not pair with this one.
    fakeNow += 10000;
  }
}

TEST_F(WindowEvents, ThreeQuickPressesGiveTwoDoubleClicksAndButtonsAreApart) {
  RecordingWindow window;
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10);
  // One call empties the queue. The second press pairs with the first and the third with the
  // second, while the middle button has no earlier press of its own to pair with.
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("down 3 10,10", "down 3 10,10", "double 3", "down 3 10,10",
                                         "double 3", "down 2 10,10"));
}

TEST_F(WindowEvents, WheelStepsGiveOnlyWheelEvents) {
  RecordingWindow window;
  // SDL 1.2 delivers wheel steps as button presses. The pump turns them into +120 or -120, and two
  // quick steps at one spot must not count as a double click.
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 5, 5);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 5, 5);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, 5, 5);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("wheel 120", "wheel 120", "wheel -120"));
}

TEST_F(WindowEvents, MotionAndReleaseKeepTheMouseState) {
  RecordingWindow window;
  fakeNow = 12345;
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_FALSE(Window::getMouseState()->get(mbLeft)) << "a press alone sets no flag";
  EXPECT_EQ(Window::getLastMouseEvent(), 12345);

  fakeNow = 12400;
  // The mask of a motion event replaces the held flags instead of adding to them: after left and
  // right, a mask with the middle button alone logs just "C".
  pushMotion(30, 40, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);
  pushMotion(31, 41, SDL_BUTTON_MMASK);
  pushMotion(32, 42, SDL_BUTTON_LMASK);
  // The motion before set the left flag, so the check below shows that this release clears it. The
  // release also moves the stored position, from 32,42 to 33,43.
  pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 33, 43);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("down 1 3,4", "move 30,40 LR", "move 31,41 C",
                                         "move 32,42 L", "up 1 33,43"));
  EXPECT_FALSE(Window::getMouseState()->get(mbLeft)) << "the release clears the flag";
  EXPECT_EQ(Window::getMousePos().x, 33);
  EXPECT_EQ(Window::getMousePos().y, 43);
  EXPECT_EQ(Window::getLastMouseEvent(), 12400);
}

TEST_F(WindowEvents, KeysCarrySdlsModifierStateAndTheirCharacter) {
  RecordingWindow window;
  // SDL's state says left Shift while the pushed events say right Ctrl. The logged m1 is
  // KMOD_LSHIFT, so SDL's state wins.
  SDL_SetModState(KMOD_LSHIFT);
  pushKey(SDL_KEYDOWN, SDLK_a, 'A', KMOD_RCTRL);
  pushKey(SDL_KEYUP, SDLK_a, 0, KMOD_RCTRL);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events,
              ElementsAre("keydown 97 u65 m1", "keypress 97 u65 m1", "keyup 97 u0 m1"));
  EXPECT_TRUE(Window::isKeyStateModPressed(keyModShift));
  EXPECT_FALSE(Window::isKeyStateModPressed(keyModCtrl));
  // 97 is the key symbol SDLK_a, not the 65 of the 'A' that came with the key-down.
  EXPECT_EQ(Window::extractLastKeyPressed(), 97) << "the key-up carried no character";
}

TEST_F(WindowEvents, AltEnterTogglesAndStillDeliversTheKey) {
  RecordingWindow window;
  // Alt+Enter is expected to toggle below even with this flag set to false.
  Window::setAllowAltEnterFullscreenToggle(false);
  Window::setIsFullScreen(false);
  // KMOD_RALT is 0x200, hence m512 in the log. The AltF4 test uses the left Alt key, so both sides
  // are covered between the two tests.
  SDL_SetModState(KMOD_RALT);
  pushKey(SDL_KEYDOWN, SDLK_RETURN, 13);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_TRUE(Window::getIsFullScreen());
  // Enter on the number pad, symbol 271, acts like Return, and a second press switches back to
  // windowed.
  pushKey(SDL_KEYDOWN, SDLK_KP_ENTER, 13);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_FALSE(Window::getIsFullScreen());
  EXPECT_THAT(window.events, ElementsAre("keydown 13 u13 m512", "keypress 13 u13 m512",
                                         "keydown 271 u13 m512", "keypress 271 u13 m512"));

  SDL_SetModState(KMOD_NONE);
  pushKey(SDL_KEYDOWN, SDLK_RETURN, 13);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_FALSE(Window::getIsFullScreen()) << "Enter without Alt";
}

TEST_F(WindowEvents, AltF4EndsThePumpAndF4AloneIsAKey) {
  RecordingWindow window;
  pushKey(SDL_KEYDOWN, SDLK_F4);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("keydown 285 u0 m0", "keypress 285 u0 m0"));

  window.events.clear();
  SDL_SetModState(KMOD_LALT);
  pushKey(SDL_KEYDOWN, SDLK_F4);
  // With Alt held, F4 makes the pump return false, and no handler is told of the key.
  EXPECT_FALSE(Window::handleEvent());
  EXPECT_TRUE(window.events.empty());
}

TEST_F(WindowEvents, QuitEndsThePumpAndLeavesTheRestQueued) {
  RecordingWindow window;
  pushKey(SDL_KEYDOWN, SDLK_b);
  pushType(SDL_QUIT);
  pushKey(SDL_KEYDOWN, SDLK_c);
  // Events are taken in order: 'b' is delivered, the quit ends this call at once, and 'c' waits
  // for the next one. As the quit has been used up, that next call returns true.
  EXPECT_FALSE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("keydown 98 u0 m0", "keypress 98 u0 m0"));
  window.events.clear();
  EXPECT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("keydown 99 u0 m0", "keypress 99 u0 m0"));

  window.destroy();
  EXPECT_FALSE(Window::handleEvent()) << "destroy queues a quit";
}

TEST_F(WindowEvents, ResizeCallsNoHandlerAndOnlyThePointerLeavingIsTold) {
  RecordingWindow window;
  SDL_Event resize{};
  resize.type = SDL_VIDEORESIZE;
  resize.resize.w = 640;
  resize.resize.h = 480;
  push(resize);
  // Out of the window, back in, and the input focus lost and regained with the pointer.
  const struct {
    Uint8 gain;
    Uint8 state;
  } focusChanges[] = {{0, SDL_APPMOUSEFOCUS},
                      {1, SDL_APPMOUSEFOCUS},
                      {0, SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS},
                      {1, SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS}};
  for (const auto &change : focusChanges) {
    SDL_Event focus{};
    focus.type = SDL_ACTIVEEVENT;
    focus.active.gain = change.gain;
    focus.active.state = change.state;
    push(focus);
  }
  ASSERT_TRUE(Window::handleEvent());
  // The two "leave" entries come from the first and third changes, the losses that include
  // SDL_APPMOUSEFOCUS. The gains and the resize add nothing.
  EXPECT_EQ(window.events, (std::vector<std::string>{"leave", "leave"}));
  // The third change also took the input focus and the fourth gave it back, so the window ends up
  // active.
  EXPECT_TRUE(Window::getIsActive());
}

TEST_F(WindowEvents, LosingInputFocusShowsThePointer) {
  RecordingWindow window;
  Window::setLastShowMouseState(0);
  Window::setNo2DMouseRendering(false);
  // Starts with the system pointer hidden, so that showing it on the loss of focus is a visible
  // change.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_Event focus{};
  focus.type = SDL_ACTIVEEVENT;
  focus.active.gain = 0;
  focus.active.state = SDL_APPINPUTFOCUS;
  push(focus);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_FALSE(Window::getIsActive());
  // SDL_QUERY reads the pointer state without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  focus.active.gain = 1;
  push(focus);
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_TRUE(Window::getIsActive());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the program draws its own pointer";
}

TEST_F(WindowEvents, WithoutALiveWindowTheStateStillFollows) {
  { RecordingWindow gone; }
  // The window has already been destroyed here, so there is no handler to call. Mouse and key
  // state are still updated because they are read through static members of Window, not through an
  // object.
  pushMotion(7, 8, SDL_BUTTON_RMASK);
  pushKey(SDL_KEYDOWN, SDLK_z, 'z');
  ASSERT_TRUE(Window::handleEvent());
  EXPECT_TRUE(Window::getMouseState()->get(mbRight));
  EXPECT_EQ(Window::getKeystate().sym, SDLK_z);
  EXPECT_EQ(Window::extractLastKeyPressed(), 'z');
}

TEST_F(WindowEvents, HandlerErrorsEndThePumpOtherExceptionsAreLogged) {
  RecordingWindow window;
  // A logic_error ends the handling of that one key: 'a' gets no "keypress", but the pump goes on
  // to 'b' and returns true.
  window.throwOnKeyDown = [] { throw std::logic_error("odd"); };
  pushKey(SDL_KEYDOWN, SDLK_a);
  pushKey(SDL_KEYDOWN, SDLK_b);
  EXPECT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events,
              ElementsAre("keydown 97 u0 m0", "keydown 98 u0 m0", "keypress 98 u0 m0"));

  // A thrown int is treated the same way and does not leave the pump.
  window.throwOnKeyDown = [] { throw 42; };
  pushKey(SDL_KEYDOWN, SDLK_a);
  EXPECT_TRUE(Window::handleEvent());

  // A runtime_error does leave the pump, as a korvane_runtime_error, and 'b' is not reached in
  // that call.
  window.throwOnKeyDown = [] { throw std::runtime_error("broken handler"); };
  pushKey(SDL_KEYDOWN, SDLK_a);
  pushKey(SDL_KEYDOWN, SDLK_b);
  try {
    Window::handleEvent();
    FAIL() << "a runtime error must end the pump";
  } catch (const korvane_runtime_error &e) {
    // rfind with position 0 tests for a prefix: the message must begin with the original text, and
    // more may follow.
    EXPECT_EQ(std::string(e.what()).rfind("broken handler", 0), 0u);
  }
  window.events.clear();
  EXPECT_TRUE(Window::handleEvent());
  EXPECT_THAT(window.events, ElementsAre("keydown 98 u0 m0", "keypress 98 u0 m0"))
      << "the event after the error stayed queued";
  // A thrown C string is handled like a runtime error, unlike the int above.
  window.throwOnKeyDown = [] { throw "thrown text"; };
  pushKey(SDL_KEYDOWN, SDLK_c);
  try {
    Window::handleEvent();
    FAIL() << "a thrown text must end the pump";
  } catch (const korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("thrown text", 0), 0u);
  }
}

// Uses no fixture, so the test does not start SDL itself. It sets headless before building its
// windows and clears it afterwards for the tests that follow.
TEST(WindowPlain, UnsupportedOperationsAndButtons) {
  const struct {
    int x, y;
    const char *out;
  } cases[] = {{0, 0, ""},
               {0, 1, "Shared::Platform::Window::setPos not implemented.\n"},
               {2, 0, "Shared::Platform::Window::setPos not implemented.\n"}};
  RuntimeFlags::headless = true;
  for (const auto &c : cases) {
    struct Plain : Window {
      bool ChangeVideoMode(bool, int, int, bool, int, int, int, bool, bool, float) override {
        return true;
      }
    } window;
    // Capture begins after the window is built, so the output compared is that of setPos() alone.
    testing::internal::CaptureStdout();
    window.setPos(c.x, c.y);
    // Position 0,0 is accepted in silence; one coordinate other than 0 is enough for the message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
  RuntimeFlags::headless = false;
  // Pairs of SDL button number and expected MouseButton. Numbers 1 to 5 are mapped, and the
  // neighbours 0 and 6 give mbUnknown.
  const int mapped[][2] = {{1, mbLeft},      {2, mbCenter},  {3, mbRight},  {4, mbWheelUp},
                           {5, mbWheelDown}, {6, mbUnknown}, {0, mbUnknown}};
  for (const auto &m : mapped) EXPECT_EQ(Window::getMouseButton(m[0]), m[1]) << m[0];

  MouseState state;
  state.set(mbButtonX2, true);
  state.set(static_cast<MouseButton>(8), true);
  // Setting mbUnknown must leave no mark, so get() still reads false for it, and the mbButtonX2
  // flag set earlier must survive.
  state.set(mbUnknown, true);
  EXPECT_TRUE(state.get(mbButtonX2));
  EXPECT_FALSE(state.get(mbUnknown));
  state.clear();
  EXPECT_FALSE(state.get(mbButtonX2));
}

}  // namespace
