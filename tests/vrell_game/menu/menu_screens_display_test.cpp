// The root, new-game, custom-game and about screens in a window over the repository's data, as a
// person uses them: clicks and keys go through the window's event pump and what the screens draw
// is read back from the frame.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "facilities/about_texts.h"
#include "facilities/game_util.h"
#include "facilities/graphic_component.h"
#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "menu/menu_state_about.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_masterserver.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_root.h"
#include "platform/common/object_cache.h"
#include "support/sdl_key_event.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"
#include "vrell_game/menu/test_screen.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;
using MenuTest::changedShare;
using PlayWindow::screenH;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;

// Unlike MenuTest::widget this neither casts nor throws: the lookup's result goes back as it is. A
// caller that dereferences it checks for null first or knows that the screen is open.
const GraphicComponent *widget(const char *container, const std::string &name) {
  return GraphicComponent::getGraphicComponent(container, name);
}

// Fixture with a main menu running as the program's state. A test puts a screen into the menu or
// clicks its way to one, steps frames, and then checks the widgets' fields or compares pixels with
// a later frame.
class MenuScreensDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  // The name also goes into the path of the user folder, "<name>-user", where derived fixtures put
  // files. A fixture that keeps this name shares that folder with the tests here.
  std::string contentRootName() const override { return "menu-screens-window"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // A fatal assertion in the base's SetUp only returns from that function, so without this check
    // the menu would be built on a program that did not start.
    if (HasFatalFailure()) return;
    menu = new MainMenu(program);
    program->setState(menu);
  }
  void TearDown() override {
    // SDL holds the modifier state for the whole process; a modifier left set would still count as
    // held in the next test.
    SDL_SetModState(KMOD_NONE);
    ProgramWindowTest::TearDown();
  }

  template <typename T>
  T *shown() {
    // Null when a screen of another class is shown. Tests use this to learn which screen is open,
    // and compare the result with an earlier pointer to show that the screen was not replaced.
    return dynamic_cast<T *>(menu->getState());
  }
  void stepUntilClicksPass() {
    // Waits for the fade value from which the menu takes clicks; a click sent earlier would be
    // lost. The assertion leaves only this helper, so after a timeout the calling test goes on,
    // already marked as failed.
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= MainMenu::clickFade; }));
  }
  void stepUntilFadedIn() {
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    // One more frame after the fade has reached 1.0, so that pixels read next do not come from a
    // frame begun while the widgets were still partly transparent.
    step();
  }
  // A left click in the middle of a widget, through the pump.
  void clickOn(const GraphicComponent *target) {
    // For a missing widget the helper returns without a click, and the test goes on to its next
    // check.
    ASSERT_NE(target, nullptr);
    stepUntilClicksPass();
    // Widgets count y upwards from the bottom, the mouse downwards from the top, hence the
    // subtraction. A 150x22 button at 425,385 is clicked at x 500 and y screenH - 396.
    click(target->getX() + target->getW() / 2, screenH - (target->getY() + target->getH() / 2),
          SDL_BUTTON_LEFT);
  }
  // A key with the modifiers held, as the keyboard sends it.
  void pressWith(SDLKey sym, int mod) {
    // The modifiers are set in SDL's global state as well as in the event, so that code asking
    // either of them sees the key held. The state is cleared again only after the release has had
    // its frame.
    SDL_SetModState(static_cast<SDLMod>(mod));
    push(KorvaneTest::sdlKeyEvent(sym, static_cast<Uint16>(sym), true, mod));
    step();
    key(sym, false);
    step();
    SDL_SetModState(KMOD_NONE);
  }
  // The frame's pixels of a widget's rectangle.
  static std::vector<unsigned char> pixelsOf(const GraphicComponent *target) {
    // The target must not be null. The result is a copy, so it can still be compared after the
    // widget's screen has been replaced.
    return pixels(target->getX(), target->getY(), target->getW(), target->getH());
  }
  // A screen that draws nothing, seen from the same camera: the background alone.
  void showBackgroundOnly() {
    // This replaces the current screen, so pixels and positions of its widgets have to be taken
    // before the call.
    menu->setState(new MenuTest::TestScreen(program, menu, log, "blank", "root"));
    stepFrames(3);
  }

  MainMenu *menu = nullptr;  // owned by the program
  std::vector<std::string> log;
};

TEST_F(MenuScreensDisplayTest, TheRootShowsItsTableItsVersionAndTheLayoutOverrides) {
  // The override is in place only while the screen is constructed and is taken out before the
  // first frame. The button still standing at 111 afterwards shows that the position is read at
  // construction.
  KorvaneTest::overrideGameSettings({{"MainMenu_buttonNewGame_x", "111"}});
  menu->setState(new MenuStateRoot(program, menu));
  KorvaneTest::overrideGameSettings({{"MainMenu_buttonNewGame_x", ""}});
  stepFrames(2);
  struct Row {
    const char *name;
    int x, y, w, h;
    const char *caption;
  };
  // Only the x of the first button is overridden; its y, width and height stay at the defaults.
  // The column goes down in steps of 40, from 385 to 185.
  const Row rows[] = {
      {"buttonNewGame", 111, 385, 150, 22, "New game"},
      {"buttonLoadGame", 425, 345, 150, 22, "Load game"},
      {"buttonMods", 425, 305, 150, 22, "Mods"},
      {"buttonOptions", 425, 265, 150, 22, "Options"},
      {"buttonAbout", 425, 225, 150, 22, "About"},
      {"buttonExit", 425, 185, 150, 22, "Exit"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const GraphicComponent *button = widget("MainMenu", r.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getX(), r.x);
    EXPECT_EQ(button->getY(), r.y);
    EXPECT_EQ(button->getW(), r.w);
    EXPECT_EQ(button->getH(), r.h);
    EXPECT_EQ(button->getText(), r.caption);
  }
  MenuStateRoot *root = shown<MenuStateRoot>();
  ASSERT_NE(root, nullptr);
  // Both boxes exist from the start and are merely hidden, so the test checks their visibility
  // here and their registration under the screen's container below.
  EXPECT_FALSE(root->getMessageBox().getVisible());
  EXPECT_FALSE(root->getErrorMessageBox().getVisible());
  EXPECT_NE(widget("MainMenu", "mainMessageBox"), nullptr);
  EXPECT_NE(widget("MainMenu", "errorMessageBox"), nullptr);
  // The build is a development one: the label names its date and revision, further left.
  const GraphicLabel &version = root->getVersionLabel();
  // The label's expected place and text below hold for a development version only, so any other
  // ending stops the test here.
  ASSERT_EQ(getGameVersion().substr(getGameVersion().size() - 4), "-dev");
  EXPECT_EQ(version.getX(), 405);
  EXPECT_EQ(version.getY(), 578);
  EXPECT_EQ(version.getText(),
            getGameVersion() + " [" + getBuildDateTime() + ", " + getRevisionString() + "]");
}

// Regions are read once with the root shown and once with the blank screen in its place. A large
// changed share means that something was drawn there, 0.0 that nothing was; the small movement of
// rain and water stays below changedShare's limit per pixel.
TEST_F(MenuScreensDisplayTest, TheLogoAndTheButtonsAreDrawnOverTheBackground) {
  struct Case {
    const char *what;
    const char *logoW;
    // A strip of the logo's rectangle that only a logo of that width covers.
    int stripX;
  };
  // The logo starts at x 350. With a width of 400 it ends at 750, so the strip from 660 to 750 is
  // its right-hand end; the standard case looks at the first 90 pixels, 350 to 440. An empty width
  // leaves the setting unset.
  for (const Case &c : {Case{"the standard logo", "", 350}, Case{"a wider logo", "400", 660}}) {
    SCOPED_TRACE(c.what);
    KorvaneTest::overrideGameSettings({{"MainMenu_MainLogo_w", c.logoW}});
    menu->setState(new MenuStateRoot(program, menu));
    stepUntilFadedIn();
    const std::vector<unsigned char> logo = pixels(c.stripX, 420, 90, 150);
    const std::vector<unsigned char> left = pixels(340, 420, 10, 150);
    std::vector<std::vector<unsigned char>> buttons;
    for (const char *name : {"buttonNewGame", "buttonLoadGame", "buttonMods", "buttonOptions",
                             "buttonAbout", "buttonExit"}) {
      buttons.push_back(pixelsOf(widget("MainMenu", name)));
    }
    // The load button covers y 345 to 367 and the new-game button starts at 385, so the strip from
    // 370 to 382 lies wholly in the gap.
    const std::vector<unsigned char> between = pixels(425, 370, 150, 12);
    showBackgroundOnly();
    EXPECT_GT(changedShare(logo, pixels(c.stripX, 420, 90, 150)), 0.3) << "the logo";
    EXPECT_EQ(changedShare(left, pixels(340, 420, 10, 150)), 0.0)
        << "nothing left of x 350, whatever the width";
    EXPECT_EQ(changedShare(between, pixels(425, 370, 150, 12)), 0.0) << "between the buttons";
    // The root's widgets are no longer on show at this point, so their heights on the screen are
    // repeated as numbers, in the order in which the names were read above.
    const int ys[] = {385, 345, 305, 265, 225, 185};
    for (int i = 0; i < 6; ++i) {
      // changedShare walks the length of its first argument, so both reads must have the same
      // size: 150x22, as the buttons have.
      EXPECT_GT(changedShare(buttons[i], pixels(425, ys[i], 150, 22)), 0.5) << i;
    }
    KorvaneTest::overrideGameSettings({{"MainMenu_MainLogo_w", ""}});
  }
}

TEST_F(MenuScreensDisplayTest, ExitEndsTheProgramAtOnceWithStatusZero) {
  menu->setState(new MenuStateRoot(program, menu));
  const GraphicComponent *exit = widget("MainMenu", "buttonExit");
  stepUntilClicksPass();
  const int x = exit->getX() + 10;
  const int y = screenH - (exit->getY() + 10);
  // The press is sent by hand instead of through clickOn, because the result of the very step that
  // handles it is what the test checks. The pointer gets a frame of its own first, so that it is
  // over the button when the press arrives.
  moveTo(x, y);
  step();
  button(x, y, SDL_BUTTON_LEFT, true);
  EXPECT_FALSE(step()) << "the window's pump ends in the frame of the click";
  EXPECT_EQ(program->getExitStatus(), 0);
}

TEST_F(MenuScreensDisplayTest, TheExitKeyAsksAndWithdrawsReturnConfirmsButNotWithAlt) {
  menu->setState(new MenuStateRoot(program, menu));
  MenuStateRoot *root = shown<MenuStateRoot>();
  stepUntilClicksPass();
  press(SDLK_ESCAPE);
  EXPECT_TRUE(root->getMessageBox().getVisible());
  EXPECT_EQ(root->getMessageBox().getText(), Lang::getInstance().get("ExitGame?"));
  EXPECT_EQ(root->getMessageBox().getHeader(), Lang::getInstance().get("Exit")) << "a titled box";
  // The key toggles the question: the second press closes it, the third opens it again for the
  // checks that follow.
  press(SDLK_ESCAPE);
  EXPECT_FALSE(root->getMessageBox().getVisible()) << "pressed again it is withdrawn";
  press(SDLK_ESCAPE);
  ASSERT_TRUE(root->getMessageBox().getVisible());

  clickOn(widget("MainMenu", "buttonNewGame"));
  // The same pointer as before, and not just the same class, shows that the click neither opened
  // the new-game menu nor built the root anew.
  EXPECT_EQ(shown<MenuStateRoot>(), root) << "the question holds the buttons";
  pressWith(SDLK_RETURN, KMOD_LALT);
  ASSERT_TRUE(step()) << "Alt+Return belongs to the window";
  EXPECT_EQ(shown<MenuStateRoot>(), root);
  // Only the press is queued, so that the step below is the one that handles it and its result
  // shows the end of the program.
  key(SDLK_RETURN, true);
  EXPECT_FALSE(step()) << "Return ends the program";
  EXPECT_EQ(program->getExitStatus(), 0);
}

TEST_F(MenuScreensDisplayTest, AnErrorInAClickIsShownInTheBoxAndTheRootStays) {
  menu->setState(new MenuStateRoot(program, menu));
  MenuStateRoot *root = shown<MenuStateRoot>();
  // The about screen's camera is missing from the menu file that the next screen reads.
  std::string menuFile =
      KorvaneTest::readFile(KorvaneTest::contentRoot() + "data/core/menu/menu.xml");
  // Removes the self-closing position and rotation elements of the about camera. The [^>]* keeps a
  // match inside one tag, so the other cameras stay as they are.
  menuFile = std::regex_replace(menuFile, std::regex("<about-(position|rotation)[^>]*/>"), "");
  const std::string data = KorvaneTest::scratchDir() + "menu-screens-no-about/";
  KorvaneTest::writeFile(data + "data/core/menu/menu.xml", menuFile);
  // From here the data path leads to a folder where this test wrote nothing but the changed menu
  // file. The path is put back right after the click, before any assertion that could leave the
  // test early.
  KorvaneTest::setPathCache("data", data);
  clickOn(widget("MainMenu", "buttonAbout"));
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  ASSERT_EQ(shown<MenuStateRoot>(), root);
  ASSERT_TRUE(root->getErrorMessageBox().getVisible());
  const std::string &text = root->getErrorMessageBox().getText();
  // The source line in the message is matched as any number, so that edits to menu_state_root.cpp
  // do not break the test. Brackets and dots are escaped to match literally.
  EXPECT_TRUE(std::regex_search(
      text, std::regex("^In \\[menu_state_root\\.cpp::Vrell::Game::MenuStateRoot::mouseClick Line: "
                       "[0-9]+\\]\nError in menu "
                       "event:\n")))
      << text;
  // After the fixed heading the text carries the cause, here the name of the element that was not
  // found.
  EXPECT_NE(text.find("\"about-position\"\n"), std::string::npos) << text;
  EXPECT_EQ(root->getErrorMessageBox().getHeader(), "");
  // The button is reached through its box instead of the registry, and clicked like any other
  // widget.
  const GraphicButton &ok = root->getErrorMessageBox().getButton(0);
  clickOn(&ok);
  EXPECT_FALSE(root->getErrorMessageBox().getVisible());
  EXPECT_EQ(shown<MenuStateRoot>(), root);
}

// The layout key after a round trip: the root that went saves nothing in the new one's place.
TEST_F(MenuScreensDisplayTest, TheLayoutKeyWritesTheRootsPositionsIntoTheUserSettings) {
  // No screen is set here: the root is the one the main menu opened by itself in SetUp. The two
  // clicks below leave it and come back to another root, which is the one on show when the key is
  // pressed.
  ASSERT_NE(shown<MenuStateRoot>(), nullptr);
  clickOn(widget("MainMenu", "buttonNewGame"));
  clickOn(widget("NewGame", "buttonReturn"));
  ASSERT_NE(shown<MenuStateRoot>(), nullptr);
  stepFrames(2);
  const std::string userFile = Config::getInstance().getFilePath(true);
  // With the old file gone, whatever is read below was written by the key press.
  std::remove(userFile.c_str());
  press(SDLK_F11);
  const std::string saved = KorvaneTest::readFile(userFile);
  for (const char *line : {"MainMenu_buttonNewGame_x=425", "MainMenu_buttonNewGame_y=385",
                           "MainMenu_buttonNewGame_w=150", "MainMenu_buttonExit_y=185",
                           "MainMenu_labelVersion_x=405"}) {
    // Looks for each entry anywhere in the file, so neither the order of the lines nor further
    // keys matter.
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
}

TEST_F(MenuScreensDisplayTest, TheNewGameMenuDrawsItsButtonsAndOpensItsScreens) {
  menu->setState(new MenuStateRoot(program, menu));
  clickOn(widget("MainMenu", "buttonNewGame"));
  MenuStateNewGame *newGame = shown<MenuStateNewGame>();
  ASSERT_NE(newGame, nullptr);
  stepUntilFadedIn();
  const char *names[] = {"buttonTutorial",         "buttonScenario", "buttonCustomGame",
                         "buttonMasterserverGame", "buttonJoinGame", "buttonReturn"};
  // In the order of the names: one column at x 425, 40 apart, from 465 down to 265.
  const int ys[] = {465, 425, 385, 345, 305, 265};
  std::vector<std::vector<unsigned char>> drawn;
  for (int i = 0; i < 6; ++i) {
    const GraphicComponent *button = widget("NewGame", names[i]);
    ASSERT_NE(button, nullptr) << names[i];
    EXPECT_EQ(button->getX(), 425) << names[i];
    EXPECT_EQ(button->getY(), ys[i]) << names[i];
    EXPECT_EQ(button->getW(), 200) << names[i];
    drawn.push_back(pixelsOf(button));
  }
  // The internet game opens the server browser, whose Return comes back.
  KorvaneTest::overrideGameSettings(
      {{"AnnouncementURL", "http://127.0.0.1:9/"}, {"VersionURL", "http://127.0.0.1:9/"}});
  // Both addresses were pointed at this machine before the click, since the browser screen is
  // created by it. They are taken out again only once the browser has been left.
  clickOn(widget("NewGame", names[3]));
  ASSERT_NE(shown<MenuStateMasterserver>(), nullptr);
  stepUntilFadedIn();
  clickOn(widget("MasterServer", "buttonReturn"));
  ASSERT_NE(shown<MenuStateNewGame>(), nullptr);
  KorvaneTest::overrideGameSettings({{"AnnouncementURL", ""}, {"VersionURL", ""}});
  stepUntilFadedIn();
  clickOn(widget("NewGame", "buttonReturn"));
  ASSERT_NE(shown<MenuStateRoot>(), nullptr);
  // By now the root is back, so the blank screen is seen from the root's camera, and the stored
  // pictures of the new-game buttons are compared with that background.
  showBackgroundOnly();
  for (int i = 0; i < 6; ++i) {
    // The stored pictures have the buttons' own size, so the 200x22 read here has to match it:
    // changedShare takes its length from the first picture.
    EXPECT_GT(changedShare(drawn[i], pixels(425, ys[i], 200, 22)), 0.5) << names[i];
  }
}

// From the root to a match on the chosen map, by clicks alone.
TEST_F(MenuScreensDisplayTest, TheCustomGameFromTheRootPlaysStoneRingWhoseComputerMoves) {
  menu->setState(new MenuStateRoot(program, menu));
  clickOn(widget("MainMenu", "buttonNewGame"));
  clickOn(widget("NewGame", "buttonCustomGame"));
  MenuStateCustomGame *custom = shown<MenuStateCustomGame>();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->getMapList().getSelectedItem(), "Split Estuary") << "the default set-up's map";
  // Starting from a map chosen by name makes the arrow's result independent of the default map.
  // One step left from this one leads round to the other end of the list.
  ASSERT_TRUE(custom->selectMap("drill_square"));
  clickOn(&custom->getMapList().getButton1());
  EXPECT_EQ(custom->getMapList().getSelectedItem(), "Stone Ring") << "the left arrow wraps";
  clickOn(widget("CustomGame", "buttonReturn"));
  ASSERT_NE(shown<MenuStateNewGame>(), nullptr) << "Return goes back to the new-game menu";
  clickOn(widget("NewGame", "buttonCustomGame"));
  // Coming back creates the custom-game screen again, so the pointer is fetched anew and the map
  // chosen again instead of relying on the first visit.
  custom = shown<MenuStateCustomGame>();
  ASSERT_NE(custom, nullptr);
  ASSERT_TRUE(custom->selectMap("drill_square"));
  clickOn(&custom->getMapList().getButton1());
  clickOn(widget("CustomGame", "buttonPlayNow"));
  // The match does not start in the frame of the click, so the test steps until the game is the
  // program's state. If that never happens, a message on show becomes part of the failure text.
  ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; }))
      << (program->isMessageShowing() ? program->getMsgBox().getText() : "no message");
  Game *game = current<Game>();
  EXPECT_EQ(game->getGameSettings()->getMap(), "stone_ring");
  World *world = game->getWorld();
  // Lets the world run for a few frames before the first picture and the units' positions are
  // taken as the reference.
  ASSERT_TRUE(stepUntil([&] { return world->getFrameCount() > 10; }));
  const std::vector<unsigned char> first = pixels(0, 200, 1000, 550);
  Faction *computer = world->getFaction(1);
  std::vector<Vec2i> start;
  for (int i = 0; i < computer->getUnitCount(); ++i)
    start.push_back(computer->getUnit(i)->getPos());
  ASSERT_TRUE(stepUntil(
      [&] {
        // The number of units can change while the match runs, so the loop stays within both the
        // current units and the recorded positions. One unit away from its recorded place is
        // enough.
        for (int i = 0; i < computer->getUnitCount() && i < static_cast<int>(start.size()); ++i) {
          if (computer->getUnit(i)->getPos() != start[i]) return true;
        }
        return false;
      },
      90000))
      << "the computer's units move";
  const std::vector<unsigned char> later = pixels(0, 200, 1000, 550);
  std::size_t lit = 0;
  // Counts colour bytes, not pixels: a value above 16 is more than near black, and over a quarter
  // of all bytes must be.
  for (unsigned char v : later) lit += v > 16 ? 1 : 0;
  EXPECT_GT(lit, later.size() / 4) << "the match is drawn";
  EXPECT_GT(differingShare(first, later), 0.0) << "and moves on";
}

}  // namespace

namespace {

// A plain picture of one colour as an uncompressed 32-bit TGA file.
void writeTga(const std::string &path, int w, int h, unsigned char r, unsigned char g,
              unsigned char b) {
  // The 18-byte header stays zero except for the fields set below, and four bytes for each pixel
  // follow: a 200x40 picture makes 18 + 32000 = 32018 bytes. No image id or colour map comes
  // between them.
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  // Width and height are stored low byte first in two bytes each: 200 gives 200 and 0, 300 would
  // give 44 and 1. Neither may exceed 65535.
  bytes[12] = static_cast<char>(w & 0xff);
  bytes[13] = static_cast<char>(w >> 8);
  bytes[14] = static_cast<char>(h & 0xff);
  bytes[15] = static_cast<char>(h >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // alpha bits
  for (int i = 0; i < w * h; ++i) {
    // TGA stores a pixel as blue, green, red, alpha. With a single colour the order of the rows
    // makes no difference.
    bytes += static_cast<char>(b);
    bytes += static_cast<char>(g);
    bytes += static_cast<char>(r);
    bytes += static_cast<char>(255);
  }
  KorvaneTest::writeFile(path, bytes);
}

// The core data's extra logos, from the user's core data folder, read when the program starts.
class ExtraLogosDisplayTest : public MenuScreensDisplayTest {
 protected:
  // A name of its own gives the logos a separate user folder, so the screens of the other fixtures
  // do not pick them up.
  std::string contentRootName() const override { return "menu-logos-window"; }
  void SetUp() override {
    const std::string folder =
        KorvaneTest::scratchDir() + contentRootName() + "-user/data/core/menu/textures/";
    // Three pure colours tell the logos apart in the frame, and the middle one is twice as wide,
    // so that equal spacing would not pass for placing by width.
    writeTga(folder + "logo1.tga", 100, 40, 255, 0, 0);
    writeTga(folder + "logo2.tga", 200, 40, 0, 255, 0);
    writeTga(folder + "logo3.tga", 100, 40, 0, 0, 255);
    // The base starts the program, which reads the logos then, so the files have to be written
    // before this call.
    MenuScreensDisplayTest::SetUp();
  }
};

TEST_F(ExtraLogosDisplayTest, ExtraLogosStandSideBySideCentredAtTheBottom) {
  menu->setState(new MenuStateRoot(program, menu));
  stepUntilFadedIn();
  // A single row of pixels through the middle of the logos, which stand from y 50 to 90.
  const std::vector<unsigned char> row = pixels(0, 70, 1000, 1);
  // The colour that a column of the row shows: r, g, b, or '.' for none of them.
  const auto colour = [&](int x) {
    const unsigned char *p = &row[static_cast<std::size_t>(x) * 3];
    // The limits are strict, so a pixel blended with the background or with a neighbouring logo
    // counts as none of the three.
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return 'r';
    if (p[1] > 200 && p[0] < 60 && p[2] < 60) return 'g';
    if (p[2] > 200 && p[0] < 60 && p[1] < 60) return 'b';
    return '.';
  };
  struct Span {
    int from, to;
    char shown;
  };
  // The widths add up to 100 + 200 + 100 = 400; centred on 500 they run from 300 to 700, with
  // borders at 400 and 600. The spans keep two pixels away from the borders, where colours may
  // blend.
  for (const Span &span : {Span{302, 398, 'r'}, Span{402, 598, 'g'}, Span{602, 698, 'b'}}) {
    for (int x = span.from; x <= span.to; ++x) ASSERT_EQ(colour(x), span.shown) << x;
  }
  // Four pixels outside the outer borders, 300 and 700, no logo may show.
  EXPECT_EQ(colour(296), '.');
  EXPECT_EQ(colour(704), '.');
  EXPECT_EQ(colour(500), 'g') << "at y 50 to 90";
  const std::vector<unsigned char> above = pixels(500, 95, 1, 1);
  EXPECT_LT(above[1], 200) << "no higher than its 40 pixels";
}

// The about screen in the window; the renderer publishes the characters' screen positions only
// while the camera is close to them, so a list that the test publishes holds for the first
// frames after the screen opens.
class AboutDisplayTest : public MenuScreensDisplayTest {
 protected:
  std::string creditsPath() const {
    return KorvaneTest::scratchDir() + contentRootName() + "-user/" + MenuStateAbout::creditsFile;
  }
  void TearDown() override {
    // The folder is shared with the other tests under this content root name, so a credits file
    // left behind would appear in their about screen too.
    std::remove(creditsPath().c_str());
    MenuScreensDisplayTest::TearDown();
    KorvaneTest::overrideGameSettings({{"CustomMenuTextColor", ""}});
  }
  void SetUp() override {
    // Set before the base creates the menu, so that the text is pure red from the first screen on;
    // drawnCentre finds the text by that colour.
    KorvaneTest::overrideGameSettings({{"CustomMenuTextColor", "[1][0][0]"}});
    MenuScreensDisplayTest::SetUp();
  }
  // Goes through the root's button, as a player would. The result is null when the about screen
  // did not open, so callers assert it first.
  MenuStateAbout *openAbout() {
    menu->setState(new MenuStateRoot(program, menu));
    clickOn(widget("MainMenu", "buttonAbout"));
    return shown<MenuStateAbout>();
  }
  static void publish(const std::vector<float> &xs) {
    std::vector<Vec3f> positions;
    // Only x varies, as the tests check nothing but horizontal placing. An empty argument still
    // publishes a list, one without characters.
    for (float x : xs) positions.emplace_back(x, 300.0f, 0.0f);
    Shared::PlatformCommon::ObjectCache::getItem<std::vector<Vec3f>>(
        GameConstants::characterMenuScreenPositionListCacheKey, &positions, true);
  }
  static int textWidth(const GraphicLabel &label) {
    // Measures with the font that the renderer's 3D text switch selects. The width is cut to whole
    // pixels and halved in centreOf, which is why later checks allow a difference of 1.
    const float width = Renderer::renderText3DEnabled
                            ? label.getFont3D()->getMetrics()->getTextWidth(label.getText())
                            : label.getFont()->getMetrics()->getTextWidth(label.getText());
    return static_cast<int>(width);
  }
  // The centre of the label's text as placed.
  static int centreOf(const GraphicLabel &label) { return label.getX() + textWidth(label) / 2; }
  // The centre of the red text pixels drawn in a band of the frame.
  static double drawnCentre(int x, int y, int w, int h) {
    const std::vector<unsigned char> band = pixels(x, y, w, h);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < w * h; ++i) {
      const unsigned char *p = &band[static_cast<std::size_t>(i) * 3];
      if (p[0] > 150 && p[1] < 80 && p[2] < 80) {
        // The index runs row by row, so i % w is the column: in a band at x 500 that is 200 wide,
        // index 250 is column 50, x 550. The mean of these is the centre.
        sum += x + i % w;
        ++count;
      }
    }
    // With no red pixel there is no mean; -1 lies far from any expected centre, so the check fails
    // instead of dividing by zero.
    return count == 0 ? -1.0 : sum / count;
  }
};

TEST_F(AboutDisplayTest, TheContactLinesMoveRightWithoutCreditsAndTheCreditsShowEveryLine) {
  struct Case {
    const char *what;
    const char *file;  // null: no credits file
    int contactX;
    const char *credits;
  };
  const Case cases[] = {
      {"no credits file", nullptr, 450, ""},
      {"a last line without a line break", "Ada: maps\nBo: sounds", 100, "Ada: maps\nBo: sounds\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the file, so the case without credits really has none, whatever ran
    // before.
    std::remove(creditsPath().c_str());
    if (c.file != nullptr) KorvaneTest::writeFile(creditsPath(), c.file);
    MenuStateAbout *about = openAbout();
    ASSERT_NE(about, nullptr);
    // The label ends every line with a line break, even a last line that has none in the file.
    // Without a file it is empty.
    EXPECT_EQ(about->getCreditsLabel().getText(), c.credits);
    EXPECT_EQ(about->getCreditsLabel().getX(), 500);
    EXPECT_EQ(about->getCreditsLabel().getY(), 700);
    for (int i = 0; i < MenuStateAbout::contactLineCount; ++i) {
      EXPECT_EQ(about->getContactLabel(i).getX(), c.contactX) << i;
      EXPECT_EQ(about->getContactLabel(i).getY(), 620 - 20 * i) << i;
      EXPECT_EQ(about->getContactLabel(i).getText(), getAboutContactText(i)) << i;
    }
    clickOn(widget("About", "buttonReturn"));
    ASSERT_NE(shown<MenuStateRoot>(), nullptr) << "Return opens the root menu";
  }
}

TEST_F(AboutDisplayTest, TheNamesCentreUnderThePublishedCharactersOnceTheListIsThere) {
  MenuStateAbout *about = openAbout();
  ASSERT_NE(about, nullptr);
  const int before = about->getNameLabel(2).getX();
  // The x the name has before any placing; the checks below use it to tell that member 2 was not
  // moved.
  EXPECT_EQ(before, 458);
  publish({});
  step();
  EXPECT_TRUE(about->isRealignmentPending()) << "nothing to place under yet";
  EXPECT_EQ(about->getNameLabel(2).getX(), 458);

  // A shorter list places the members of its characters and leaves the rest.
  publish({100, 300});
  step();
  EXPECT_FALSE(about->isRealignmentPending());
  // With two characters, members 0 and 5 belong to the first and 1 and 6 to the second. Member 2
  // would need a third character, so it keeps its x, as the check at 458 below shows.
  for (int i : {0, 5}) EXPECT_EQ(centreOf(about->getNameLabel(i)), 100) << i;
  for (int i : {1, 6}) EXPECT_EQ(centreOf(about->getNameLabel(i)), 300) << i;
  publish({100, 300, 500, 700, 900});
  step();
  // The two-character list has already settled the placing, so the longer list changes nothing,
  // although it has a character for this member.
  EXPECT_EQ(about->getNameLabel(2).getX(), 458) << "placed once, until the texts change";

  // Reloading the texts makes the placing due again, so the next step uses the list published just
  // before it.
  about->reloadUI();
  publish({100, 300, 500, 700, 900});
  step();
  // Members 0 to 4 stand under the five characters and 5 and 6 under the first two again. Member 7
  // goes to 600, midway between the characters at 500 and 700, and member 8 to 900.
  const int anchors[] = {100, 300, 500, 700, 900, 100, 300, 600, 900};
  for (int i = 0; i < MenuStateAbout::teamMemberCount; ++i) {
    EXPECT_NEAR(centreOf(about->getNameLabel(i)), anchors[i], 1) << i;
    EXPECT_NEAR(centreOf(about->getRoleLabel(i)), anchors[i], 1) << i;
  }
  // What the frame shows, once the widgets have faded in: the names of members 7 and 8 (in the
  // menu text colour, red here) on 600 and 900.
  stepUntilFadedIn();
  // The tolerance is wider than for the labels, because the drawn ink of a text need not lie
  // evenly within its measured width.
  EXPECT_NEAR(drawnCentre(500, 160, 200, 18), 600.0, 6.0);
  EXPECT_NEAR(drawnCentre(810, 160, 190, 18), 900.0, 6.0);

  // Another language's roles are centred with their own widths.
  const std::string englishRole = about->getRoleLabel(0).getText();
  Lang::getInstance().loadLanguage("deutsch", false);
  menu->reloadUI();
  publish({100, 300, 500, 700, 900});
  step();
  // English comes back before the checks, so that a failure cannot leave German loaded. The labels
  // were filled by the reload above and keep their German texts until the next one.
  Lang::getInstance().loadLanguage("english", false);
  EXPECT_NE(about->getRoleLabel(0).getText(), englishRole);
  for (int i = 0; i < MenuStateAbout::teamMemberCount; ++i) {
    EXPECT_NEAR(centreOf(about->getRoleLabel(i)), anchors[i], 1) << i;
  }
}

}  // namespace
