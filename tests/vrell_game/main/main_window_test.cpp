// The main window's forwarding: window positions become virtual pixels with y from the bottom,
// each mouse button reaches its own handler, and every handler refuses to run without a shell.
#include "main/main_window.h"

#include <gtest/gtest.h>

#include <functional>

#include "global/config.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "platform/common/path_util.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Shared::Platform::MouseButton;
using Vrell::Game::MainWindow;

namespace {

// Fixture with a 2000 by 1500 window over a virtual screen half that size each way, 1000 by 750.
// Tests send window events and read from the log what reached the fake screen, whose entries start
// with "s.".
class MainWindowForwarding : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Every key is compared with the hot keys.
    registeredKeyBindings();
    Shared::Platform::RuntimeFlags::headless = true;  // no video mode is set
    // release() gives the fixture's program away to the window, so from here on the tests reach it
    // through window->getProgram().
    window = std::make_unique<MainWindow>(program.release());
    window->setSize(2000, 1500);
    // Without a video mode nothing tells the metrics the size; an earlier test's may stand.
    Vrell::Game::Metrics::reload(2000, 1500);
    window->getProgram()->setState(new FakeState(window->getProgram(), log, "s"));
    // Drops what the setup itself logged, so that a test's first take() holds only the calls it
    // caused.
    log.take();
  }
  void TearDown() override {
    window.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowForwarding, PositionsBecomeVirtualPixelsCountedFromTheBottom) {
  // x is halved and y is flipped before it is halved: 200 gives 100, and 300 gives (1500 - 300) /
  // 2 = 600. Window y 0 therefore becomes 750, and window y 1500 becomes 0.
  window->eventMouseMove(200, 300, nullptr);
  window->eventMouseMove(0, 0, nullptr);
  window->eventMouseMove(1998, 1500, nullptr);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.mouseMove 100 600", "s.mouseMove 0 750",
                                                  "s.mouseMove 999 0"}))
      << "the top edge of the window is the top of the virtual screen";
}

TEST_F(MainWindowForwarding, AScreenOfNoSizeDropsMouseEventsInsteadOfDividingByIt) {
  // One size is zero at a time, so a guard that looked at the width alone or the height alone
  // would fail one of the two rounds.
  for (const auto &[width, height] : {std::pair{"0", "600"}, std::pair{"800", "0"}}) {
    SCOPED_TRACE(std::string(width) + "x" + height);
    overrideGameSettings({{"ScreenWidth", width}, {"ScreenHeight", height}});
    Vrell::Game::Metrics::reload();
    EXPECT_NO_THROW({
      window->eventMouseMove(10, 10, nullptr);
      window->eventMouseDown(10, 10, Shared::Platform::mbLeft);
      window->eventMouseUp(10, 10, Shared::Platform::mbLeft);
      window->eventMouseDoubleClick(10, 10, Shared::Platform::mbLeft);
      window->eventMouseWheel(10, 10, 120);
    });
    EXPECT_EQ(log.take(), std::vector<std::string>{});
  }
  // With a real size back, the same window forwards again: the zero size made it drop single
  // events and left no lasting state behind.
  overrideWindowSettings("2000", "1500");
  Vrell::Game::Metrics::reload();
  window->eventMouseMove(200, 300, nullptr);
  EXPECT_EQ(log.take(), std::vector<std::string>{"s.mouseMove 100 600"});
}

TEST_F(MainWindowForwarding, EachButtonReachesItsOwnHandler) {
  struct Case {
    MouseButton button;
    const char *down;
    const char *up;
    const char *doubleClick;
  };
  const Case cases[] = {
      {Shared::Platform::mbLeft, "mouseDownLeft", "mouseUpLeft", "mouseDoubleClickLeft"},
      {Shared::Platform::mbCenter, "mouseDownCenter", "mouseUpCenter", "mouseDoubleClickCenter"},
      {Shared::Platform::mbRight, "mouseDownRight", "mouseUpRight", "mouseDoubleClickRight"},
  };
  // All three events use window position (40, 60), which is (20, (1500 - 60) / 2) = (20, 720) on
  // the virtual screen. Comparing the whole log also catches a call that reaches a second handler.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.down);
    window->eventMouseDown(40, 60, c.button);
    window->eventMouseUp(40, 60, c.button);
    window->eventMouseDoubleClick(40, 60, c.button);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{std::string("s.") + c.down + " 20 720",
                                        std::string("s.") + c.up + " 20 720",
                                        std::string("s.") + c.doubleClick + " 20 720"}));
  }
  // The wheel sent as a button is among the ignored ones; turning the wheel has its own event,
  // tried below.
  for (const MouseButton other :
       {Shared::Platform::mbUnknown, Shared::Platform::mbWheelUp, Shared::Platform::mbButtonX1}) {
    window->eventMouseDown(40, 60, other);
    window->eventMouseUp(40, 60, other);
    window->eventMouseDoubleClick(40, 60, other);
  }
  EXPECT_EQ(log.take(), std::vector<std::string>{}) << "other buttons are ignored";

  // The position is converted like a click's, while the wheel amount passes through unscaled and
  // keeps its sign.
  window->eventMouseWheel(40, 60, -120);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.wheel 20 720 -120"}));
}

// The Ok of a box over the intro must not skip the intro too: the click, press and release,
// belongs to the box alone; the next click reaches the screen again.
TEST_F(MainWindowForwarding, ALeftClickOnTheBoxButtonClosesTheBoxAndNeverReachesTheScreen) {
  Vrell::Game::Program &shell = *window->getProgram();
  shell.showMessage("note");
  EXPECT_EQ(shell.getMsgBox().getHeader(), Vrell::Game::Lang::getInstance().get("Notice"));
  // A reference into the shell's message box, not a copy: its lighted state is read after the move
  // below, and its position again after the box has closed.
  const Vrell::Game::GraphicButton &ok = shell.getMsgBox().getButton(0);
  // Turns a virtual point 10 units inside the button back into window pixels, the reverse of the
  // window's own conversion. For a button at y 300 this gives 1500 - 620 = 880, and the window
  // makes (1500 - 880) / 2 = 310 of it.
  const int x = (ok.getX() + 10) * 2;
  const int y = 1500 - (ok.getY() + 10) * 2;
  window->eventMouseDown(x, y, Shared::Platform::mbRight);
  EXPECT_TRUE(shell.isMessageShowing()) << "only the left button clicks the box";
  window->eventMouseMove(x, y, nullptr);
  EXPECT_TRUE(ok.getLighted()) << "the shown box gets the move first";
  // Clears the entries of the right click and the move, so the loop below judges the left click
  // alone.
  log.take();
  window->eventMouseDown(x, y, Shared::Platform::mbLeft);
  window->eventMouseUp(x, y, Shared::Platform::mbLeft);
  EXPECT_FALSE(shell.isMessageShowing());
  // Only mouse calls to the screen are forbidden here; other entries may be in the log. The
  // release counts too, although the box has already closed on the press.
  for (const std::string &call : log.take()) {
    EXPECT_EQ(call.find("s.mouse"), std::string::npos) << call;
  }
  window->eventMouseDown(x, y, Shared::Platform::mbLeft);
  window->eventMouseUp(x, y, Shared::Platform::mbLeft);
  const std::string at = std::to_string(ok.getX() + 10) + " " + std::to_string(ok.getY() + 10);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.mouseDownLeft " + at, "s.mouseUpLeft " + at}));
}

TEST_F(MainWindowForwarding, KeysGoThroughTheShell) {
  // 98 is the value of SDLK_b, the character code of "b". The down, press and release events must
  // each reach the screen once and in the order sent.
  window->eventKeyDown(keyEvent(SDLK_b));
  window->eventKeyPress(keyEvent(SDLK_b));
  window->eventKeyUp(keyEvent(SDLK_b));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.keyDown 98", "s.keyPress 98", "s.keyUp 98"}));
}

// A screen that may be taking typed text.
class TypingState : public FakeState {
 public:
  using FakeState::FakeState;
  bool isTextInputActive() override { return typing; }
  // Read afresh at each call, so a test can switch typing on or off between two key events.
  bool typing = false;
};

TEST_F(MainWindowForwarding, TheDebugKeyTogglesTheDisplayAndWithAltCyclesItsLevels) {
  auto *state = new TypingState(window->getProgram(), log, "t");
  window->getProgram()->setState(state);
  // The rows build on one another, as the renderer keeps its state: the display goes on, then off;
  // Alt takes the levels from 1 to 3, back to 1 and to 3 again without touching the display. Ctrl
  // and both typing rows change nothing, and Shift toggles like the bare key.
  const struct {
    int mod;
    bool typing;
    bool on;
    int levels;
  } steps[] = {
      {KMOD_NONE, false, true, 1},  {KMOD_NONE, false, false, 1}, {KMOD_LALT, false, false, 3},
      {KMOD_RALT, false, false, 1}, {KMOD_LALT, false, false, 3}, {KMOD_LCTRL, false, false, 3},
      {KMOD_NONE, true, false, 3},  {KMOD_LALT, true, false, 3},  {KMOD_LSHIFT, false, true, 3},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(testing::Message() << step.mod << " " << step.typing);
    state->typing = step.typing;
    window->eventKeyDown(keyEvent(SDLK_F4, step.mod));
    EXPECT_EQ(renderer.getDebugDisplayOn(), step.on);
    EXPECT_EQ(renderer.getDebugDisplayLevels(), step.levels);
  }
  // Nine is one call for each row of the table, including the rows where the key also worked as a
  // hot key.
  EXPECT_EQ(log.count("t.keyDown " + std::to_string(SDLK_F4)), 9) << "the screen has it too";
  window->eventKeyDown(keyEvent(SDLK_F5));
  EXPECT_TRUE(renderer.getDebugDisplayOn()) << "another key";
}

TEST_F(MainWindowForwarding, EveryHandlerRefusesToRunWithoutAProgram) {
  // Leaves the window without a program while the window itself lives on, so each handler below
  // meets the null pointer.
  window->releaseProgram();
  const std::pair<const char *, std::function<void()>> cases[] = {
      {"In [MainWindow::eventMouseDown] ERROR, program == NULL!",
       [&] { window->eventMouseDown(1, 1, Shared::Platform::mbLeft); }},
      {"In [MainWindow::eventMouseUp] ERROR, program == NULL!",
       [&] { window->eventMouseUp(1, 1, Shared::Platform::mbLeft); }},
      {"In [MainWindow::eventMouseMove] ERROR, program == NULL!",
       [&] { window->eventMouseMove(1, 1, nullptr); }},
      {"In [MainWindow::eventMouseDoubleClick] ERROR, program == NULL!",
       [&] { window->eventMouseDoubleClick(1, 1, Shared::Platform::mbLeft); }},
      {"In [MainWindow::eventKeyDown] ERROR, program == NULL!",
       [&] { window->eventKeyDown(keyEvent(SDLK_a)); }},
      {"In [MainWindow::eventKeyUp] ERROR, program == NULL!",
       [&] { window->eventKeyUp(keyEvent(SDLK_a)); }},
      {"In [MainWindow::eventKeyPress] ERROR, program == NULL!",
       [&] { window->eventKeyPress(keyEvent(SDLK_a)); }},
      {"In [MainWindow::eventResize] ERROR, program == NULL!", [&] { window->eventResize(0); }},
      {"In [MainWindow::eventMouseWheel] ERROR, program == NULL!",
       [&] { window->eventMouseWheel(1, 1, 120); }},
  };
  for (const auto &[text, action] : cases) {
    const std::string error = errorOf(action);
    // rfind with position 0 matches only at the start of the message, so the handler's own name
    // must lead it while more text may follow.
    EXPECT_EQ(error.rfind(text, 0), 0u) << error;
  }
}

// The renderer's reload and screenshot queue, recorded; a screenshot stays queued.
class HotKeyRenderer : public RecordingRenderer {
 public:
  using RecordingRenderer::RecordingRenderer;
  void reloadResources() override { ++reloads; }
  void saveScreen(const std::string &path, int, int) override { queued.push_back(path); }
  // Nothing is taken off the queue until a test clears it, so after one screenshot the size stays
  // 1 and the next name has to allow for a picture not yet on disk.
  int getSaveScreenQueueSize() override { return static_cast<int>(queued.size()); }
  int reloads = 0;
  std::vector<std::string> queued;
};

// A screen that may be typing and keeps its console lines and caption reloads.
class ConsoleState : public TypingState {
 public:
  using TypingState::TypingState;
  void consoleAddLine(std::string line) override { lines.push_back(line); }
  // Counted rather than only flagged, so a test can tell one reload from a needless second one.
  void reloadUI() override { ++reloads; }
  std::vector<std::string> lines;
  int reloads = 0;
};

// Three languages in the data folder, the user's data in the scratch folder, English current.
class MainWindowHotKeys : public MainWindowForwarding {
 protected:
  // The base setup runs first, as it makes the window and program that the new screen belongs to.
  // The language files are written before the path is set and "alpha" is loaded, since the load
  // has to find its file.
  void SetUp() override {
    MainWindowForwarding::SetUp();
    Vrell::Game::Renderer::replaceInstance(&hotKeyRenderer);
    root = scratchDir() + "hotkeys/";
    for (const char *language : {"alpha", "beta", "gamma"}) {
      // The three files differ only in their name and the screenshot text. "Leave" and "Speech"
      // are distinctive values, which shows that the menu and the console line take their words
      // from the language file.
      writeFile(root + "data/data/lang/" + language + ".lng",
                std::string("Language=Speech\nExit=Leave\nScreenshotSavedTo=") + language +
                    " %s 100%% %d\n");
    }
    // The path ends one level above the files: the language search adds "data/lang/" itself, hence
    // the doubled "data" in the folder written above.
    setPathCache("data", root + "data/");
    overrideGameSettings({{"UserData_Root", (root + "user").c_str()}});
    state = new ConsoleState(window->getProgram(), log, "c");
    window->getProgram()->setState(state);
    Vrell::Game::Lang::getInstance().loadLanguage("alpha", false);
  }
  // The order matters: the empty english file has to exist, and the path point at it, before the
  // load; the path is cleared only after that.
  void TearDown() override {
    overrideGameSettings({{"UserData_Root", ""}, {"ScreenShotFileType", ""}});
    // Back to a language without texts, as the other tests find it.
    setPathCache("data", root + "reset/");
    writeFile(root + "reset/data/lang/english.lng", "");
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    setPathCache("data", "");
    MainWindowForwarding::TearDown();
  }
  std::string language() { return Vrell::Game::Lang::getInstance().getLanguage(); }
  // Looks the key up by action name instead of fixing a key code, so the tests still press the
  // right key when a default binding changes.
  SDL_KeyboardEvent bound(const char *action, int mod = KMOD_NONE) {
    const Vrell::Game::Config &keys = registeredKeyBindings();
    return keyEvent(static_cast<SDLKey>(keys.getSDLKey(action)), mod);
  }
  // The virtual position of the menu's item, as a window position.
  std::pair<int, int> itemOnWindow(int index) {
    // Positions are meaningful once the menu has been shown, so callers open it first; at() throws
    // for an index beyond the last item.
    const Vrell::Game::GraphicButton &item = window->getPopupMenu().getMenuItems().at(index);
    // Takes the item's centre and reverses the window's conversion: doubled in x, doubled and
    // counted from the top in y.
    return {(item.getX() + item.getW() / 2) * 2, 1500 - (item.getY() + item.getH() / 2) * 2};
  }

  HotKeyRenderer hotKeyRenderer{log};
  ConsoleState *state = nullptr;
  std::string root;
};

TEST_F(MainWindowHotKeys, TheLanguageMenuListsTheLanguagesAndExitAndClosesOnEscapeAlone) {
  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL));
  const Vrell::Game::PopupMenu &menu = window->getPopupMenu();
  ASSERT_TRUE(menu.getVisible());
  // Four items are the three languages in alphabetical order, then Exit under its translated text.
  ASSERT_EQ(menu.getMenuItems().size(), 4u);
  EXPECT_EQ(menu.getMenuItems()[0].getText(), "alpha");
  EXPECT_EQ(menu.getMenuItems()[2].getText(), "gamma");
  EXPECT_EQ(menu.getMenuItems()[3].getText(), "Leave");
  log.take();
  // Shift is held on purpose: Escape closes the menu with a modifier down as well.
  window->eventKeyDown(keyEvent(SDLK_ESCAPE, KMOD_LSHIFT));
  EXPECT_FALSE(menu.getVisible());
  EXPECT_FALSE(menu.getEnabled());
  EXPECT_EQ(log.take(), std::vector<std::string>{}) << "the screen never sees that Escape";

  window->eventKeyDown(bound("SwitchLanguage"));
  EXPECT_FALSE(menu.getVisible()) << "the language key needs Ctrl";
}

TEST_F(MainWindowHotKeys, AClickedLanguageIsAppliedByTheLoopAndExitKeepsTheLanguage) {
  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL));
  // The exit item follows the three languages, so its index is 3. The menu must be open before its
  // position is read.
  const auto [exitX, exitY] = itemOnWindow(3);
  log.take();
  window->eventMouseDown(exitX, exitY, Shared::Platform::mbLeft);
  EXPECT_FALSE(window->getPopupMenu().getVisible());
  EXPECT_FALSE(window->getLanguageChosen());
  EXPECT_EQ(log.take(), std::vector<std::string>{}) << "the click stays with the menu";

  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL));
  const auto [betaX, betaY] = itemOnWindow(1);
  window->eventMouseDown(betaX, betaY, Shared::Platform::mbLeft);
  // The click only records the choice. The test then plays the loop's part and calls
  // applyLanguageChoice, which loads the language, clears the flag, reloads the captions once and
  // writes one console line.
  ASSERT_TRUE(window->getLanguageChosen());
  EXPECT_EQ(window->getChosenLanguage(), "beta");
  window->applyLanguageChoice(window->getChosenLanguage());
  EXPECT_EQ(language(), "beta");
  EXPECT_FALSE(window->getLanguageChosen());
  EXPECT_EQ(state->reloads, 1);
  EXPECT_EQ(state->lines, std::vector<std::string>{"Speech beta"});

  window->applyLanguageChoice("beta");
  EXPECT_EQ(state->reloads, 1) << "the same language again changes nothing";
}

TEST_F(MainWindowHotKeys, CtrlShiftSwitchesToTheNextLanguageAndWrapsAfterTheLast) {
  // Starts from the last of the three languages, so the next one can only be found by wrapping
  // round to "alpha".
  Vrell::Game::Lang::getInstance().loadLanguage("gamma", false);
  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL | KMOD_RSHIFT));
  EXPECT_FALSE(window->getPopupMenu().getVisible());
  ASSERT_TRUE(window->getLanguageChosen());
  // The key names no language: the flag alone marks the request, and applyLanguageChoice works out
  // the next language from the current one.
  EXPECT_EQ(window->getChosenLanguage(), "");
  window->applyLanguageChoice(window->getChosenLanguage());
  EXPECT_EQ(language(), "alpha");
  EXPECT_EQ(state->lines, std::vector<std::string>{"Speech alpha"});
  window->applyLanguageChoice("");
  EXPECT_EQ(language(), "beta");
}

TEST_F(MainWindowHotKeys, WithoutLanguageFilesTheMenuAndTheSwitchReportTheFolder) {
  // No language file is written under this folder, so the search comes back empty; the error must
  // quote the full pattern searched.
  setPathCache("data", root + "empty/");
  const std::string pattern = root + "empty/data/lang/*.lng";
  EXPECT_EQ(errorMessageOf([&] { window->showLanguages(); }), "No files found in: " + pattern);
  EXPECT_EQ(errorMessageOf([&] { window->applyLanguageChoice(""); }),
            "No files found in: " + pattern);
  // The failed switch leaves the language that was loaded before in place.
  EXPECT_EQ(language(), "alpha");
}

TEST_F(MainWindowHotKeys, TwoQuickScreenshotsGetTheirOwnNamesAndTheMessageFillsOnlyThePath) {
  window->eventKeyDown(bound("Screenshot"));
  window->eventKeyDown(bound("Screenshot"));
  const std::string folder = root + "user/screens/";
  // No picture has been written between the two presses, so a check for existing files alone would
  // offer screen0.jpg twice; the queued one has to count as well.
  EXPECT_EQ(hotKeyRenderer.queued,
            (std::vector<std::string>{folder + "screen0.jpg", folder + "screen1.jpg"}));
  // A downloaded translation is no printf format: its %d and %% stay text.
  ASSERT_EQ(state->lines.size(), 2u);
  // The file's text "alpha %s 100%% %d" comes out with the path for %s, a single percent sign for
  // the pair, and %d unchanged.
  EXPECT_EQ(state->lines[0], "alpha " + folder + "screen0.jpg 100% %d");

  // A file already there is skipped, whatever the queue holds.
  hotKeyRenderer.queued.clear();
  // The queue is now empty, so only this file on disk can push the number from 0 to 1. It carries
  // the extension that the setting below selects.
  writeFile(folder + "screen0.png", "");
  overrideGameSettings({{"ScreenShotFileType", "png"}});
  window->eventKeyDown(bound("Screenshot"));
  EXPECT_EQ(hotKeyRenderer.queued, std::vector<std::string>{folder + "screen1.png"});

  window->eventKeyDown(bound("Screenshot", KMOD_LSHIFT));
  EXPECT_EQ(hotKeyRenderer.queued.size(), 1u) << "Shift rules the screenshot key out";
}

TEST_F(MainWindowHotKeys, WhileTypingNoHotKeyFiresButAltEnterStillReloadsTheTextures) {
  // Stays set to the end of the test, so the Alt+Enter part below also runs while the screen is
  // typing.
  state->typing = true;
  window->eventKeyDown(bound("Screenshot"));
  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL));
  window->eventKeyDown(bound("SwitchLanguage", KMOD_LCTRL | KMOD_LSHIFT));
  window->eventKeyDown(bound("HotKeyShowDebug"));
  EXPECT_TRUE(hotKeyRenderer.queued.empty());
  EXPECT_FALSE(window->getPopupMenu().getVisible());
  EXPECT_FALSE(window->getLanguageChosen());
  EXPECT_FALSE(hotKeyRenderer.getDebugDisplayOn());
  EXPECT_EQ(
      log.count("c.keyDown " + std::to_string(registeredKeyBindings().getSDLKey("Screenshot"))), 1)
      << "the screen gets the key as usual";

  // The setting is static and would outlast this test, so the old value is kept and put back at
  // the end. The checks in between are EXPECTs, which do not return early and so cannot skip that.
  const bool allowed = Shared::Platform::Window::getAllowAltEnterFullscreenToggle();
  Shared::Platform::Window::setAllowAltEnterFullscreenToggle(true);
  window->eventKeyDown(keyEvent(SDLK_RETURN, KMOD_RALT));
  EXPECT_EQ(hotKeyRenderer.reloads, 1);
  window->eventKeyDown(keyEvent(SDLK_RETURN));
  EXPECT_EQ(hotKeyRenderer.reloads, 1) << "Return alone";
  // With the toggle forbidden the same key pair reloads nothing: the count stays at 1 from the
  // right Alt press above.
  Shared::Platform::Window::setAllowAltEnterFullscreenToggle(false);
  window->eventKeyDown(keyEvent(SDLK_RETURN, KMOD_LALT));
  EXPECT_EQ(hotKeyRenderer.reloads, 1) << "the window does not switch its mode";
  Shared::Platform::Window::setAllowAltEnterFullscreenToggle(allowed);
}

}  // namespace
