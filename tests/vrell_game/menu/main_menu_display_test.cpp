// The main menu in a window over the repository's data: the scene behind a screen, the fade gate
// of the clicks and the routing of every event through the window's pump, typed text in a label,
// and what a frame draws over the screen.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/test_screen.h"

namespace {

using MenuTest::TestScreen;
using PlayWindow::screenH;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;
using Vrell::Game::MainMenu;

// The tests run the main menu in a real window, send it mouse and key events, and check what
// reaches a test screen and what a frame shows. The screen writes an entry into the shared log for
// each call it gets, and the tests empty that log with take before the part they check. Clicks are
// held back until the fade has risen, so a test that needs them calls stepUntilClicksPass first.
// Drawing is judged by the share of pixels in an area that have, or lack, a known colour.
bool isGrey(const unsigned char *p, int grey) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < grey - 3 || p[i] > grey + 3) return false;
  }
  return true;
}

class MainMenuDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "main-menu-window"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // Without this a failed base SetUp would go on to build a menu on a program that may not be
    // there.
    if (HasFatalFailure()) return;
    menu = new MainMenu(program);
    program->setState(menu);
    // The "a" becomes the prefix of the screen's log entries, such as "a.render"; the tests search
    // for it.
    screen = new TestScreen(program, menu, log, "a", "root");
    menu->setState(screen);
  }
  void TearDown() override {
    // SDL keeps the modifier keys' state for the whole process, so a Ctrl or Alt left on by the
    // typing cases would reach the next test.
    SDL_SetModState(KMOD_NONE);
    ProgramWindowTest::TearDown();
  }

  // The gate opens at a fade of 0.2. A failed ASSERT here returns only from this helper; the test
  // itself goes on and fails at its end.
  void stepUntilClicksPass() {
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  // Swapping with an empty list hands over the entries and clears the log in one go, so each entry
  // is seen once.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }
  // Empties the whole log: entries with another prefix are dropped too and cannot be asked for
  // afterwards.
  std::vector<std::string> taken(const std::string &prefix) {
    std::vector<std::string> result;
    for (const std::string &entry : take()) {
      if (entry.rfind(prefix, 0) == 0) result.push_back(entry);
    }
    return result;
  }

  // The share of a rectangle that is not the clear colour, grey 0.4 at full brightness.
  static double sceneShare(int x, int y, int w, int h) {
    const std::vector<unsigned char> shown = pixels(x, y, w, h);
    std::size_t scene = 0;
    // 0.4 of 255 is 102, and isGrey allows 3 either way, so channels from 99 to 105 count as the
    // clear colour. Any other pixel counts as scene.
    for (std::size_t i = 0; i + 2 < shown.size(); i += 3) scene += isGrey(&shown[i], 102) ? 0 : 1;
    return static_cast<double>(scene) / static_cast<double>(shown.size() / 3);
  }
  static double blueShare(int x, int y, int w, int h) {
    const std::vector<unsigned char> shown = pixels(x, y, w, h);
    std::size_t blue = 0;
    for (std::size_t i = 0; i + 2 < shown.size(); i += 3) {
      // Exact values, without a tolerance: the blue is drawn without texture or blending, so a
      // pixel that differs at all was drawn over.
      blue += shown[i] == 0 && shown[i + 1] == 0 && shown[i + 2] == 255 ? 1 : 0;
    }
    return static_cast<double>(blue) / static_cast<double>(shown.size() / 3);
  }

  std::vector<std::string> log;
  MainMenu *menu = nullptr;      // the shell's
  TestScreen *screen = nullptr;  // the menu's
};

TEST_F(MainMenuDisplayTest, TheSceneShowsItsModelAndWaterBehindTheScreen) {
  // Below full fade the clear colour would not be the 102 that sceneShare looks for, and empty
  // background would count as scene.
  ASSERT_TRUE(stepUntil([&] { return menu->getScene()->getFade() >= 1.0f; }));
  stepFrames(2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_NE(menu->getScene()->getMainModel(), nullptr);
  ASSERT_TRUE(menu->getScene()->getWater());
  // The island below the middle and the water beside it, where the clear colour would be.
  EXPECT_GT(sceneShare(450, 20, 100, 130), 0.9) << "the model";
  EXPECT_GT(sceneShare(0, 0, 250, 120), 0.9) << "the water";
  // The upper part should stay mostly clear colour. This also shows that the high shares above do
  // not come from a wrong idea of that colour.
  EXPECT_LT(sceneShare(0, 600, 1000, 150), 0.5) << "the fogged sky, rain or not";
  EXPECT_FALSE(taken("a.render").empty());
}

TEST_F(MainMenuDisplayTest, ClicksReachANewScreenOnlyOnceTheFadeRoseOtherEventsAlways) {
  // At once after the switch: the fade is still below 0.2.
  clickAt(150, 110);
  clickAt(150, 110, SDL_BUTTON_RIGHT);
  std::vector<std::string> early = take();
  for (const std::string &entry : early) {
    EXPECT_EQ(entry.find("mouseClick"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("mouseUp"), std::string::npos) << entry;
  }
  // The entry's y is 110, the value given to clickAt, so positions reach the screen counted from
  // the bottom.
  EXPECT_NE(std::find(early.begin(), early.end(), "a.mouseMove 150 110 0"), early.end())
      << "moves always pass";

  stepUntilClicksPass();
  // Throws away what was logged while waiting, so the list compared below starts with the next
  // move.
  take();
  // moveTo and button take y from the top of the window, clickAt from the bottom; screenH - 110 is
  // the same place as clickAt's 110.
  moveTo(150, screenH - 110);
  step();
  button(150, screenH - 110, SDL_BUTTON_LEFT, true);
  step();
  button(150, screenH - 110, SDL_BUTTON_LEFT, false);
  step();
  button(150, screenH - 110, SDL_BUTTON_RIGHT, true);
  step();
  button(150, screenH - 110, SDL_BUTTON_RIGHT, false);
  step();
  // Neither the middle button nor the wheel is passed on.
  button(150, screenH - 110, SDL_BUTTON_MIDDLE, true);
  step();
  button(150, screenH - 110, SDL_BUTTON_MIDDLE, false);
  step();
  button(150, screenH - 110, SDL_BUTTON_WHEELUP, true);
  step();
  // The key is typed without a character and its release is sent separately, because the release
  // has an entry of its own to check.
  type(SDLK_F11, 0);
  key(SDLK_F11, false);
  step();
  std::vector<std::string> events;
  for (const std::string &entry : take()) {
    // The number of frames drawn is not fixed, so the render entries are left out of the
    // comparison.
    if (entry != "a.render") events.push_back(entry);
  }
  // The buttons are SDL's numbers, 1 for left and 3 for right, and 292 is SDLK_F11. The right
  // button's release gives no entry: only the left one has a mouseUp.
  EXPECT_EQ(events, (std::vector<std::string>{"a.mouseMove 150 110 0", "a.mouseClick 150 110 1",
                                              "a.mouseUp 150 110 1", "a.mouseClick 150 110 3",
                                              "a.keyDown 292", "a.keyPress 292", "a.keyUp 292"}));
  EXPECT_EQ(menu->getPointerX(), 150);
  EXPECT_EQ(menu->getPointerY(), 110);
}

// Typed keys through the pump into a focused label: each case starts from the label's stored
// text, focuses it with a click and types.
TEST_F(MainMenuDisplayTest, TypedTextGoesIntoTheFocusedLabelAsUtf8) {
  stepUntilClicksPass();
  // One key stroke: the key code, the character SDL reports with it, and the modifiers held. Code
  // and character are separate because the text must follow the character.
  struct Key {
    SDLKey sym;
    Uint16 unicode;
    int mod;
  };
  // Backspace carries the control character 8, which must delete and never be inserted.
  const Key backspace{SDLK_BACKSPACE, 8, KMOD_NONE};
  struct Case {
    const char *name;
    std::string stored;
    // -1 means no limit. The cursor counts towards it: with a limit of 5, "abcd_" is full and
    // refuses x. "abc_" is at 4 and still takes a three-byte character, even though that goes past
    // 5; only the x after it is refused.
    int maxInputBytes;
    std::vector<Key> keys;
    std::string text;
    // The bytes of each character, with the cursor as a last 1 while the label is focused: "abc",
    // U+00E9 and the cursor give 1, 1, 1, 2, 1. It is empty once Escape or Return has ended the
    // editing.
    std::vector<int> lengths;
    bool focused;
    // An entry ends in "text" where the editing took the event. For Backspace that is the key
    // down; for an inserted character, a plain Escape or a plain Return it is the key press. A
    // refused or ignored key has no such mark.
    std::vector<std::string> consumed;  // the screen's key entries
  };
  const Case cases[] = {
      {"focusing appends the cursor", "abc", -1, {}, "abc_", {1, 1, 1, 1}, true, {}},
      {"two bytes before the cursor, one Backspace takes both",
       "abc",
       -1,
       {{SDLK_e, 0x00E9, KMOD_NONE}},
       "abc\xC3\xA9_",
       {1, 1, 1, 2, 1},
       true,
       {"a.keyDown 101", "a.keyPress 101 text"}},
      {"Backspace",
       "abc\xC3\xA9",
       -1,
       {backspace},
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 8 text", "a.keyPress 8"}},
      {"three bytes",
       "abc",
       -1,
       {{SDLK_e, 0x20AC, KMOD_NONE}},
       "abc\xE2\x82\xAC_",
       {1, 1, 1, 3, 1},
       true,
       {"a.keyDown 101", "a.keyPress 101 text"}},
      // Their numbers are those of the Up and Undo keys: the character counts, not the key code.
      {"letters from U+0100 on",
       "",
       -1,
       {{SDLK_WORLD_0, 0x0111, KMOD_NONE}, {SDLK_l, 0x0142, KMOD_NONE}},
       "\xC4\x91\xC5\x82_",
       {2, 2, 1},
       true,
       {"a.keyDown 160", "a.keyPress 160 text", "a.keyDown 108", "a.keyPress 108 text"}},
      {"a key without a character",
       "abc",
       -1,
       {{SDLK_UP, 0, KMOD_NONE}},
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 273", "a.keyPress 273"}},
      {"Backspace on the cursor alone is consumed",
       "",
       -1,
       {backspace},
       "_",
       {1},
       true,
       {"a.keyDown 8 text", "a.keyPress 8"}},
      {"the limit reached",
       "abcd",
       5,
       {{SDLK_x, 'x', KMOD_NONE}},
       "abcd_",
       {1, 1, 1, 1, 1},
       true,
       {"a.keyDown 120", "a.keyPress 120"}},
      {"one more below the limit, even of three bytes",
       "abc",
       5,
       {{SDLK_e, 0x20AC, KMOD_NONE}, {SDLK_x, 'x', KMOD_NONE}},
       "abc\xE2\x82\xAC_",
       {1, 1, 1, 3, 1},
       true,
       {"a.keyDown 101", "a.keyPress 101 text", "a.keyDown 120", "a.keyPress 120"}},
      {"no limit",
       std::string(300, 'q'),
       -1,
       {{SDLK_x, 'x', KMOD_NONE}},
       std::string(300, 'q') + "x_",
       std::vector<int>(302, 1),
       true,
       {"a.keyDown 120", "a.keyPress 120 text"}},
      {"Escape and Return with Ctrl or Alt go on editing",
       "abc",
       -1,
       {{SDLK_ESCAPE, 27, KMOD_LCTRL}, {SDLK_ESCAPE, 27, KMOD_LALT}, {SDLK_RETURN, 13, KMOD_RCTRL}},
       // Escape passes the text-key filter but, a control character, goes in no text.
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 27", "a.keyPress 27", "a.keyDown 27", "a.keyPress 27", "a.keyDown 13",
        "a.keyPress 13"}},
      {"a control character inserts nothing",
       "abc",
       -1,
       {{SDLK_a, 0x01, KMOD_LCTRL}, {SDLK_LEFTBRACKET, 0x1F, KMOD_NONE}},
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 97", "a.keyPress 97", "a.keyDown 91", "a.keyPress 91"}},
      {"a plain Escape ends the editing",
       "abc",
       -1,
       {{SDLK_ESCAPE, 27, KMOD_NONE}},
       "abc",
       {},
       false,
       {"a.keyDown 27", "a.keyPress 27 text"}},
      {"a plain Return too",
       "abc",
       -1,
       {{SDLK_RETURN, 13, KMOD_NONE}},
       "abc",
       {},
       false,
       {"a.keyDown 13", "a.keyPress 13 text"}},
      {"an underscore in the middle stays", "a_b", -1, {}, "a_b_", {1, 1, 1, 1}, true, {}},
      {"a stored two-byte character is measured",
       "\xC3\xA9xy",
       -1,
       {},
       "\xC3\xA9xy_",
       {2, 1, 1, 1},
       true,
       {}},
      // Typed names never hold four bytes, but a stored one may: one Backspace takes it whole.
      {"a four-byte character goes whole",
       "ab\xF0\x9F\x98\x80",
       -1,
       {backspace},
       "ab_",
       {1, 1, 1},
       true,
       {"a.keyDown 8 text", "a.keyPress 8"}},
      {"a key without a character inserts nothing",
       "abc",
       -1,
       {{SDLK_a, 0, KMOD_NONE}},
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 97", "a.keyPress 97"}},
      {"half of a surrogate pair inserts nothing",
       "abc",
       -1,
       {{SDLK_a, 0xD83D, KMOD_NONE}},
       "abc_",
       {1, 1, 1, 1},
       true,
       {"a.keyDown 97", "a.keyPress 97"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one label, so the editing of the case before has to end first; otherwise the
    // next click would not focus it afresh.
    clickAt(150, 500, SDL_BUTTON_RIGHT);  // ends any editing
    // Set while the label is unfocused, because the focusing click measures the stored text and
    // appends the cursor.
    screen->label.setText(c.stored);
    screen->label.setMaxInputBytes(c.maxInputBytes);
    clickAt(150, 110);
    ASSERT_EQ(screen->focused, &screen->label);
    EXPECT_TRUE(screen->label.getTextEditable());
    EXPECT_TRUE(program->getState()->isTextInputActive());
    // Drops the entries of the clicks and of the frames so far, leaving only those of the keys
    // typed next.
    take();
    for (const Key &k : c.keys) type(k.sym, k.unicode, k.mod);
    std::vector<std::string> keys;
    for (const std::string &entry : take()) {
      if (entry.rfind("a.key", 0) == 0) keys.push_back(entry);
    }
    EXPECT_EQ(keys, c.consumed);
    EXPECT_EQ(screen->label.getText(), c.text);
    EXPECT_EQ(screen->label.getTextCharLength(), c.lengths);
    EXPECT_EQ(screen->focused != nullptr, c.focused);
    EXPECT_EQ(screen->label.getTextEditable(), c.focused);
    // The program's state has to agree with the label, since it tells whether typed keys go into a
    // text.
    EXPECT_EQ(program->getState()->isTextInputActive(), c.focused);
  }
}

TEST_F(MainMenuDisplayTest, FocusMovesBetweenLabelsAndBackspaceStaysInsideTheText) {
  stepUntilClicksPass();
  screen->label.setText("abc");
  clickAt(150, 110);
  // The second click must not append a second cursor or measure the text again with one more
  // character.
  clickAt(150, 110);
  EXPECT_EQ(screen->label.getText(), "abc_") << "focused again, nothing changes";
  EXPECT_EQ(screen->label.getTextCharLength(), (std::vector<int>{1, 1, 1, 1}));
  // Leaving a label takes its cursor away but keeps the measured lengths, unlike ending with
  // Escape, which clears them.
  clickAt(150, 210);
  EXPECT_EQ(screen->focused, &screen->other);
  EXPECT_EQ(screen->other.getText(), "_");
  EXPECT_EQ(screen->label.getText(), "abc");
  EXPECT_EQ(screen->label.getTextCharLength(), (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(screen->label.getTextEditable());

  // The screen changed the focused text behind the list's back: Backspace takes no more bytes
  // than stand before the cursor, and a text without the cursor loses its end.
  screen->other.setText("x_");
  // The lengths claim 3 bytes for the character before the cursor where "x_" has only 1. Taking 3
  // would run past the start of the text, so just the x goes and "_" stays.
  screen->other.setTextCharLength({3, 1});
  type(SDLK_BACKSPACE, 8);
  EXPECT_EQ(screen->other.getText(), "_");
  screen->other.setText("xy");
  // Here the last length claims 5 bytes of a text of 2 without a cursor; the removal stops at the
  // start and leaves it empty.
  screen->other.setTextCharLength({5});
  type(SDLK_BACKSPACE, 8);
  EXPECT_EQ(screen->other.getText(), "");
  type(SDLK_z, 'z');
  EXPECT_EQ(screen->other.getText(), "z") << "appended to a text without the cursor";
}

TEST_F(MainMenuDisplayTest, TheCursorAndTheFrameRateAreDrawnOverTheScreen) {
  // The setting lives in the one Renderer instance, which other tests share, so the test puts it
  // back at its end.
  Vrell::Game::Renderer::getInstance().setDebugDisplayOn(true);
  // The screen covers the middle of the window in blue.
  screen->onRender = [] {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(0.0f, 0.0f, 1.0f);
    glRecti(0, 0, 1000, 750);
    glPopAttrib();
  };
  moveTo(500, screenH - 400);
  stepFrames(30);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The pixel checks below make sense only if the pointer really is at this place.
  ASSERT_EQ(menu->getPointerX(), 500);
  ASSERT_EQ(menu->getPointerY(), 400);
  // An area away from both pointer and frame rate: it must be nearly pure blue, or the two checks
  // after it would prove nothing.
  EXPECT_GT(blueShare(600, 100, 200, 200), 0.99) << "the screen over the scene";
  // The square runs from 370 up to the pointer's 400 and right from 500, where the cursor's
  // picture hangs from its tip. More than 90 of the 900 pixels must differ from the blue.
  EXPECT_LT(blueShare(500, 370, 30, 30), 0.9) << "the cursor over the screen, at the pointer";
  // Thin digits cover little, so over 5 percent of the 840 pixels is enough here.
  EXPECT_LT(blueShare(10, 10, 60, 14), 0.95) << "the frame rate over the screen";
  Vrell::Game::Renderer::getInstance().setDebugDisplayOn(false);
}

}  // namespace
