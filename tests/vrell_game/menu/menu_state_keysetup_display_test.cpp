// The key setup in a window over a key file of its own: the rows where they stand and as they
// scroll, keys pushed through the window's event pump onto a clicked row, what Save, Defaults and
// Return leave in the key files, the test line, and a binding that cannot be translated.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "global/config.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "menu/menu_state_keysetup.h"
#include "menu/menu_state_root.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using MenuTest::lastConsoleLine;
using Vrell::Game::Config;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicComponent;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateKeysetup;

// 30 bindings: the hot keys the window and the menus ask for, a capital letter, a code without a
// name, and plain letters.
std::string keyFile(const std::string &row3 = "l") {
  // The order here fixes the row numbers the tests use: ExitKey is row 0, Screenshot 1,
  // HotKeyShowDebug 2, SwitchLanguage 3, ReloadINI 4, and ActionN is row N. A line inserted here
  // shifts them.
  std::ostringstream out;
  out << "ExitKey=A\nScreenshot=500\nHotKeyShowDebug=f4\nSwitchLanguage=" << row3
      << "\nReloadINI=f8\nSaveGUILayout=f10\nHotKeyToggleOSMouseEnabled=f11\n";
  for (int i = 7; i < 30; ++i) {
    // Seven named bindings come before the loop, so i is also the row: 7 gives 'b', 12 gives 'g'
    // and 29 gives 'x', the key expected in the last row.
    out << "Action" << i << "=" << static_cast<char>('b' + i - 7) << "\n";
  }
  return out.str();
}

// A file that cannot be opened yields an empty string, so a missing user file and an empty one
// read alike.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Swaps the registered key bindings for a pair of files of its own and shows the key setup inside
// a main menu. The bindings are shared beyond one test, so they are copied before the swap and put
// back afterwards.
class KeySetupDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "keysetup-window"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // A fatal failure in the base SetUp leaves that function alone, so it has to be asked for here
    // before the bindings and the program are used.
    if (HasFatalFailure()) return;
    Config &keys = KorvaneTest::registeredKeyBindings();
    savedKeys.emplace(keys);
    useKeyFile(keyFile());
    menu = new MainMenu(program);
    program->setState(menu);
    openScreen();
  }
  void TearDown() override {
    // Empty when SetUp stopped before the copy was taken; the bindings were not swapped then
    // either.
    if (savedKeys) KorvaneTest::registeredKeyBindings() = *savedKeys;
    ProgramWindowTest::TearDown();
  }
  void useKeyFile(const std::string &text) {
    mainFile = KorvaneTest::scratchDir() + "keysetup-vrellkeys.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // reload() reads it.
    std::ofstream(mainFile, std::ios::binary) << text;
    Config &keys = KorvaneTest::registeredKeyBindings();
    keys = Config({Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys},
                  {mainFile, "vrelluserkeys.ini"}, {true, false});
    userFile = keys.getFilePath(true);
    // The reload comes after the removal, so bindings an earlier test saved do not show up in this
    // one. Removing a file that does not exist is no error.
    std::filesystem::remove(userFile);
    keys.reload();
  }
  void openScreen() {
    menu->setState(new MenuStateKeysetup(program, menu));
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  // Looks the screen up on each call, because openScreen() and Defaults put another one in its
  // place. The key setup must be the menu's current state: after Return the cast gives null, so
  // that test asks the menu itself.
  MenuStateKeysetup &screen() { return *dynamic_cast<MenuStateKeysetup *>(menu->getState()); }
  void clickCentre(const GraphicComponent &c) {
    clickAt(c.getX() + c.getW() / 2, c.getY() + c.getH() / 2);
  }
  void clickNamed(const char *name) {
    clickCentre(*GraphicComponent::getGraphicComponent("KeySetup", name));
  }
  void clickRow(int row) { clickCentre(*screen().getRowButtons().at(row)); }
  std::string rowKey(int row) { return screen().getRowLabels().at(row)->getText(); }
  // Whether the rectangle holds the yellow of a selected row's caption.
  static bool showsYellow(const GraphicButton &b) {
    const std::vector<unsigned char> p = pixels(b.getX(), b.getY(), b.getW(), b.getH());
    // Three bytes to a pixel. White has high red and green too and is ruled out by its blue of 80
    // or more.
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
      if (p[i] > 200 && p[i + 1] > 200 && p[i + 2] < 80) return true;
    }
    return false;
  }

  std::optional<Config> savedKeys;
  std::string mainFile;
  std::string userFile;
  MainMenu *menu = nullptr;
};

TEST_F(KeySetupDisplayTest, RowsShowTheKeysAndScrollThirteenAtATime) {
  const MenuStateKeysetup &s = screen();
  ASSERT_EQ(s.getRowButtons().size(), 30u);
  EXPECT_EQ(s.getRowButtons()[0]->getText(), "Leave / back") << "the binding's readable name";
  EXPECT_EQ(s.getRowButtons()[7]->getText(), "Action7") << "a binding without a name as stored";
  EXPECT_EQ(rowKey(0), "a") << "the capital letter names the letter's key";
  EXPECT_EQ(rowKey(1), "500") << "a code without a name shows as stored";
  EXPECT_EQ(rowKey(2), "f4");
  EXPECT_EQ(rowKey(29), "x");
  EXPECT_EQ(GraphicComponent::getGraphicComponent("KeySetup", "buttonKeyboardSetup")->getY(), 700);
  // Thirteen rows 30 apart, from 570 for row 0 down to 210 for row 12, the lowest that clickRow()
  // can reach without scrolling.
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(s.getRowButtons()[i]->getX(), 200);
    EXPECT_EQ(s.getRowButtons()[i]->getY(), 570 - i * 30) << i;
    EXPECT_EQ(s.getRowLabels()[i]->getX(), 610);
    EXPECT_EQ(s.getRowLabels()[i]->getY(), 570 - i * 30) << i;
  }
  EXPECT_EQ(s.getScrollBar().getVisibleStart(), 0);

  // Drag the slider down past the bar's end.
  const int barX = 730;
  // Widgets count y from the bottom, these raw events from the top, hence the subtraction from
  // screenH.
  button(barX, screenH - 590, SDL_BUTTON_LEFT, true);
  step();
  moveTo(barX, screenH - 150, SDL_BUTTON_LMASK);
  step();
  button(barX, screenH - 150, SDL_BUTTON_LEFT, false);
  step();
  // The rows take their places in the screen's next update, which a quick frame may not run.
  ASSERT_TRUE(stepUpdates(1));
  // 30 - 13 = 17 is the furthest start that still fills the window; a drag past the end stops
  // there.
  EXPECT_EQ(s.getScrollBar().getVisibleStart(), 17) << "the last 13 of 30 rows";
  for (int i = 17; i < 30; ++i) EXPECT_EQ(s.getRowButtons()[i]->getY(), 570 - (i - 17) * 30) << i;
}

TEST_F(KeySetupDisplayTest, AClickedRowTakesTheKeyReleasedAfterIt) {
  clickRow(2);
  EXPECT_EQ(screen().getSelectedRow(), 2);
  EXPECT_TRUE(showsYellow(*screen().getRowButtons()[2]));
  EXPECT_FALSE(showsYellow(*screen().getRowButtons()[3]));
  press(SDLK_F5);
  EXPECT_EQ(rowKey(2), "f5");
  EXPECT_EQ(screen().getSelectedRow(), -1);
  EXPECT_FALSE(showsYellow(*screen().getRowButtons()[2]));

  // Two keys down before the release: the one captured last.
  clickRow(2);
  // F7 goes down last and up first. Row 2 has to show f7 after both releases, so the later release
  // of F6 must not overwrite it.
  key(SDLK_F6, true);
  step();
  key(SDLK_F7, true);
  step();
  key(SDLK_F7, false);
  step();
  key(SDLK_F6, false);
  step();
  EXPECT_EQ(rowKey(2), "f7");
  EXPECT_EQ(screen().getChangedBindings(),
            (Shared::Util::Properties::PropertyVector{{"HotKeyShowDebug", "f7"}}))
      << "one change per binding, the latest key";

  // A key without a code, and one SDL has no name for, bind nothing.
  for (SDLKey code : {static_cast<SDLKey>(0), static_cast<SDLKey>(10)}) {
    // Row 4 is ReloadINI, stored as f8. The key is refused, yet the row is deselected, so each
    // round has to click it again.
    clickRow(4);
    press(code);
    EXPECT_EQ(rowKey(4), "f8") << code;
    EXPECT_EQ(screen().getSelectedRow(), -1);
  }
  // Still the one change of row 2; the refused keys leave no entry behind.
  EXPECT_EQ(screen().getChangedBindings().size(), 1u);
}

TEST_F(KeySetupDisplayTest, TheTestLineDescribesEveryKeyAndTheWindowHotKeysStaySilent) {
  press(SDLK_a);
  EXPECT_EQ(screen().getTestValue().getText(), "a [a][97][97][97][0]");
  EXPECT_EQ(screen().getSelectedRow(), -1) << "no row waited, none took it";
  EXPECT_TRUE(menu->isTextInputActive());
  // Compared with its value before the key, since the display may be on or off when the test
  // starts.
  const bool debugBefore = Vrell::Game::Renderer::getInstance().getDebugDisplayOn();
  press(SDLK_F4);  // the debug display's binding
  EXPECT_EQ(Vrell::Game::Renderer::getInstance().getDebugDisplayOn(), debugBefore);
  // rfind with position 0 tests for a prefix, so the numbers after the name are left open.
  EXPECT_EQ(screen().getTestValue().getText().rfind("f4 [", 0), 0u);
}

TEST_F(KeySetupDisplayTest, SaveWritesOnlyTheChangedBindings) {
  const std::string mainBefore = readFile(mainFile);
  clickNamed("buttonOk");
  EXPECT_EQ(lastConsoleLine(&screen()), "Settings saved");
  EXPECT_EQ(readFile(userFile), "") << "nothing changed, nothing written";

  clickRow(0);
  press(SDLK_F5);
  // Row 12 is Action12, stored as 'g'.
  clickRow(12);
  press(SDLK_z);
  clickNamed("buttonOk");
  EXPECT_EQ(lastConsoleLine(&screen()), "Settings saved");
  EXPECT_EQ(readFile(mainFile), mainBefore);
  Shared::Util::Properties user;
  user.load(userFile);
  EXPECT_EQ(user.getString("ExitKey", ""), "f5");
  EXPECT_EQ(user.getString("Action12", ""), "z");
  std::istringstream written(readFile(userFile));
  int bindings = 0;
  for (std::string line; std::getline(written, line);) {
    // Counts lines of the form key=value and passes over those starting with ';', so a heading in
    // the file does not matter.
    if (!line.empty() && line[0] != ';' && line.find('=') != std::string::npos) ++bindings;
  }
  EXPECT_EQ(bindings, 2) << readFile(userFile);
  // Read without a reload in between: Save has to change the running bindings as well as the file.
  EXPECT_EQ(KorvaneTest::registeredKeyBindings().getSDLKey("ExitKey"), SDLK_F5);
}

// A digit key's name is also a key code to the key files ("8" would read back as backspace):
// what Save stores must name the key pressed.
TEST_F(KeySetupDisplayTest, ADigitKeyIsStoredAsTheKeyPressed) {
  clickRow(3);
  press(SDLK_8);
  EXPECT_EQ(rowKey(3), "8");
  clickRow(4);
  press(SDLK_0);
  EXPECT_EQ(rowKey(4), "0");
  clickNamed("buttonOk");
  EXPECT_EQ(lastConsoleLine(&screen()), "Settings saved");
  const Config &keys = KorvaneTest::registeredKeyBindings();
  EXPECT_EQ(keys.getSDLKey("SwitchLanguage"), SDLK_8);
  EXPECT_EQ(keys.getSDLKey("ReloadINI"), SDLK_0);
  // A new screen builds its rows from the bindings, so this checks what was stored and not the
  // label the key press left.
  openScreen();
  EXPECT_EQ(rowKey(3), "8");
  EXPECT_EQ(rowKey(4), "0");
}

TEST_F(KeySetupDisplayTest, DefaultsDeletesTheUserFileAndReturnDiscards) {
  // Puts a user binding over the main file's ExitKey=A, so that Defaults has something to take
  // away.
  std::ofstream(userFile, std::ios::binary) << "ExitKey=q\n";
  KorvaneTest::registeredKeyBindings().reload();
  openScreen();
  EXPECT_EQ(rowKey(0), "q");
  clickNamed("buttonDefaults");
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  // Holds for a deleted file as well, which reads as an empty string.
  EXPECT_EQ(readFile(userFile).find("ExitKey"), std::string::npos);
  EXPECT_EQ(rowKey(0), "a") << "a new screen over the restored bindings";

  clickRow(0);
  press(SDLK_F5);
  clickNamed("buttonReturn");
  stepFrames(2);
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr);
  EXPECT_EQ(readFile(userFile).find("ExitKey"), std::string::npos);
  // The stored capital is returned as the code 'A', although the row shows it as "a".
  EXPECT_EQ(KorvaneTest::registeredKeyBindings().getSDLKey("ExitKey"), 'A');
}

TEST_F(KeySetupDisplayTest, ABindingThatCannotBeTranslatedIsShownAndTheRowsBeforeItStay) {
  // The bad value sits in row 3, so rows 0 to 2 are built before it and 3 is the count expected
  // below.
  useKeyFile(keyFile("vknotakey"));
  openScreen();
  const Vrell::Game::GraphicMessageBox &box = screen().getMainMessageBox();
  ASSERT_TRUE(box.getVisible());
  EXPECT_EQ(box.getText(), "Error: Unsupported key translation [vknotakey]");
  EXPECT_EQ(box.getHeader(), "Error detected");
  EXPECT_EQ(screen().getRowButtons().size(), 3u);
  clickCentre(box.getButton(0));
  EXPECT_FALSE(box.getVisible());
  // The rows that were built still take keys once the box is closed.
  clickRow(1);
  press(SDLK_F5);
  EXPECT_EQ(rowKey(1), "f5");
}

}  // namespace
