// The load-game screen in a window over saves of the match tool: the list newest first, the
// description and screenshot of a selection, the refusal of another version and of a damaged
// file, deleting with the companions, loading, scrolling, an empty folder and the automatic test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "graphics/pixmap.h"
#include "menu/menu_state_load_game.h"
#include "menu/menu_state_scenario.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/menu/menu_screen_support.h"
#include "world/world.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using namespace Vrell::Game;

using KorvaneTest::matchToolSave;
using MenuTest::lastConsoleLine;

// Each test puts saves in a folder of its own, opens the load-game screen on it in a real window
// and drives it with clicks, then checks the screen's getters, the pixels, the files and the
// console line. SetUp points the "logs" path at a fresh folder, and addSave copies the match
// tool's save into its "saved/" part. The screen's list has to match the files as they stand when
// it opens, so a test writes its files first and calls openLoadGame afterwards. Rows are looked up
// by caption through entry.
class LoadGameMenuDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "load-game-menu"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
    MenuScreenWindowTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that function, so the failure has
    // to be asked for here before the rest goes on.
    if (HasFatalFailure()) return;
    ASSERT_FALSE(matchToolSave().empty());
    logs = KorvaneTest::freshFolder("load-menu-logs");
    KorvaneTest::setPathCache("logs", logs);
    // Joined without a separator: the folder in logs has to end in a slash, here and where
    // error.log is read.
    saved = logs + "saved/";
    std::filesystem::create_directories(saved);
  }
  // The delete test takes the write permission from the folder, so it is given back here even when
  // that test stops halfway. The existence check is needed because one test removes the folder,
  // and permissions throws on a missing path.
  void TearDown() override {
    if (std::filesystem::exists(saved)) {
      std::filesystem::permissions(saved, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
    }
    MenuScreenWindowTest::TearDown();
  }

  // Returns the full path, to which tests append ".jpg" or ".replay" for the companions. copy_file
  // throws when the name is already there, so each name can be added once per test.
  std::string addSave(const std::string &name) {
    const std::string file = saved + name + ".xml";
    std::filesystem::copy_file(matchToolSave(), file);
    return file;
  }
  // The step after opening lets the window run once, so the tests begin with a screen that has
  // been through the program's loop.
  MenuStateLoadGame *openLoadGame() {
    MenuStateLoadGame *screen = open(new MenuStateLoadGame(program, menu));
    step();
    return screen;
  }
  // Keeps the order of the screen's own list, so comparing the result checks the sorting as well
  // as the names.
  std::vector<std::string> captions(const MenuStateLoadGame *screen) const {
    std::vector<std::string> names;
    for (const auto &button : screen->getSaveGameButtons()) names.push_back(button->getText());
    return names;
  }
  // A missing name throws and so ends the test, instead of handing a bad reference to a click. The
  // reference is to the screen's own button: look it up again after a deletion, which changes the
  // list.
  const GraphicButton &entry(const MenuStateLoadGame *screen, const std::string &name) const {
    for (const auto &button : screen->getSaveGameButtons()) {
      if (button->getText() == name) return *button;
    }
    throw std::runtime_error("no entry " + name);
  }

  std::string logs;
  std::string saved;
};

TEST_F(LoadGameMenuDisplayTest,
       SavesAreListedNewestFirstAndASelectionIsDescribedWithItsScreenshot) {
  addSave("korvane-saved_20261229_090000");
  const std::string shot = addSave("korvane-saved_20261230_100000");
  // A screenshot of one colour: 200, 40, 40.
  Shared::Graphics::Pixmap2D image;
  // 80 by 60 has the same 4:3 shape as the 400 by 300 area read back below, so the colour should
  // fill that area.
  image.init(80, 60, 3);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const uint8_t red[3] = {200, 40, 40};
      image.setPixel(x, y, red);
    }
  }
  // The companion's name is the whole save name with its ending kept, as in
  // "korvane-saved_20261230_100000.xml.jpg".
  image.save(shot + ".jpg");
  std::string other = KorvaneTest::readFile(matchToolSave());
  // The search starts at the root element, so that a version in the XML declaration before it is
  // not hit. Only the text up to the opening quote is replaced, so the old value stays behind the
  // new one: version="X" becomes version="v9.8.7X". That is why the checks below look for
  // "[v9.8.7" without a closing bracket.
  other.replace(other.find("version=\"", other.find("<korvane-saved-game")),
                std::string("version=\"").size(), "version=\"v9.8.7");
  KorvaneTest::writeFile(saved + "korvane-saved_20261230_110000.xml", other);
  const std::string whole = KorvaneTest::readFile(matchToolSave());
  // Half of the text leaves the root element unclosed, so the file is listed by its name but fails
  // when it is parsed.
  KorvaneTest::writeFile(saved + "korvane-saved_20261230_120000.xml",
                         whole.substr(0, whole.size() / 2));

  MenuStateLoadGame *screen = openLoadGame();
  EXPECT_EQ(screen->getSaveGameDir(), saved);
  EXPECT_EQ(
      captions(screen),
      (std::vector<std::string>{"korvane-saved_20261230_120000", "korvane-saved_20261230_110000",
                                "korvane-saved_20261230_100000", "korvane-saved_20261229_090000"}));
  // The rows stand one below the other from yPos, beside the slider.
  EXPECT_EQ(screen->getYPos(), 650);
  EXPECT_EQ(screen->getLineHeight(), 30);
  for (std::size_t i = 0; i < 4; ++i) {
    const GraphicButton &row = *screen->getSaveGameButtons()[i];
    // Heights count upwards from the bottom of the window, so the four rows stand at 650, 620, 590
    // and 560.
    EXPECT_EQ(row.getY(), 650 - 30 * static_cast<int>(i));
    EXPECT_EQ(row.getX(), 20);
    EXPECT_EQ(row.getW(), 460);
    EXPECT_EQ(row.getH(), 30);
  }
  // The rows end at 20 + 460 = 480, just where the slider begins. Its 600 units from 80 up to 680
  // are twenty rows of 30, ending at the top edge of the first row.
  EXPECT_EQ(screen->getSlider().getX(), 480);
  EXPECT_EQ(screen->getSlider().getY(), 80);
  EXPECT_EQ(screen->getSlider().getLength(), 600);

  GameSettings duel;
  // The expected description is put together from the fixture's settings, so a change of map or
  // player there needs no change here.
  ASSERT_TRUE(CoreData::getInstance().loadGameSettingsFromFile(
      KorvaneTest::fixturePath("match/cpu_duel.kvg"), &duel));
  const int local = duel.getThisFactionIndex();
  // The index may name no slot, for example -1; the player's name is then expected to be empty.
  const std::string player = local >= 0 && local < duel.getFactionCount()
                                 ? duel.getNetworkPlayerName(static_cast<uint32_t>(local))
                                 : "";
  const std::string described =
      "Map: " + duel.getMap() + "\nTileset: " + duel.getTileset() +
      "\nTech tree: " + duel.getTech() + "\nScenario: " + duel.getScenario() +
      "\nFactions: " + std::to_string(duel.getFactionCount()) + "\nYour player: " + player;

  clickOn(entry(screen, "korvane-saved_20261229_090000"));
  EXPECT_EQ(screen->getInfoTextLabel().getText(), described);
  EXPECT_EQ(screen->getPreviewTexture(), nullptr) << "no screenshot, still described";

  clickOn(entry(screen, "korvane-saved_20261230_100000"));
  EXPECT_EQ(screen->getInfoTextLabel().getText(), described);
  ASSERT_NE(screen->getPreviewTexture(), nullptr);
  // Takes the mouse pointer to the lower right corner, since moveTo counts y from the top. The
  // cursor is then drawn outside both areas that are read back.
  moveTo(990, 740);
  stepFrames(2);
  const std::vector<unsigned char> shown = pixels(550, 380, 400, 300);
  std::size_t red = 0;
  for (std::size_t i = 0; i + 2 < shown.size(); i += 3) {
    // The bounds are loose around 200, 40, 40 because JPEG is lossy and the picture is scaled up
    // on the way to the window.
    red += shown[i] > 170 && shown[i + 1] < 80 && shown[i + 2] < 80 ? 1 : 0;
  }
  EXPECT_GT(static_cast<double>(red) / static_cast<double>(shown.size() / 3), 0.95);
  // This strip reaches from 340 to 370 and the picture starts at 380, so a picture drawn too low
  // or too large would colour it.
  const std::vector<unsigned char> beside = pixels(550, 340, 400, 30);
  std::size_t redBeside = 0;
  for (std::size_t i = 0; i + 2 < beside.size(); i += 3) {
    redBeside += beside[i] > 170 && beside[i + 1] < 80 && beside[i + 2] < 80 ? 1 : 0;
  }
  EXPECT_LT(static_cast<double>(redBeside) / static_cast<double>(beside.size() / 3), 0.05)
      << "below the picture";

  // The selected entry clicked again changes nothing.
  const Shared::Graphics::Texture2D *preview = screen->getPreviewTexture();
  clickOn(entry(screen, "korvane-saved_20261230_100000"));
  EXPECT_EQ(screen->getPreviewTexture(), preview);
  EXPECT_EQ(screen->getSelectedButton(), &entry(screen, "korvane-saved_20261230_100000"));

  clickOn(entry(screen, "korvane-saved_20261230_110000"));
  EXPECT_THAT(screen->getInfoTextLabel().getText(),
              StartsWith("This saved game was made by version [v9.8.7"));
  EXPECT_THAT(screen->getInfoTextLabel().getText(),
              HasSubstr("cannot be loaded by version [" + getGameVersion() + "]"));
  // Another version is told in the description alone; the box is for a file that cannot be read,
  // as with the next entry.
  EXPECT_FALSE(screen->getMessageBox().getVisible());

  clickOn(entry(screen, "korvane-saved_20261230_120000"));
  EXPECT_TRUE(screen->getMessageBox().getVisible());
  EXPECT_EQ(screen->getMessageBox().getHeader(), "Notice");
  EXPECT_THAT(screen->getMessageBox().getText(), HasSubstr("korvane-saved_20261230_120000.xml"));
  // The description of the entry selected before must not stay beside a file that could not be
  // read.
  EXPECT_EQ(screen->getInfoTextLabel().getText(), "") << "not the one selected before";
  clickOn(screen->getMessageBox().getButton(0));
  EXPECT_FALSE(screen->getMessageBox().getVisible());
}

TEST_F(LoadGameMenuDisplayTest, DeleteTakesTheSaveWithItsCompanionsAndAReadOnlyFolderKeepsAll) {
  const std::string file = addSave("korvane-saved_20261230_100000");
  addSave("korvane-saved_20261230_090000");
  // Plain text under a picture's name: selecting this save meets a screenshot that cannot be
  // decoded.
  KorvaneTest::writeFile(file + ".jpg", "not looked at");
  KorvaneTest::writeFile(file + ".replay", "<replay/>");
  MenuStateLoadGame *screen = openLoadGame();

  // With no selection both buttons only write a console line; the program's state stays the menu.
  clickOn(screen->getDeleteButton());
  EXPECT_EQ(lastConsoleLine(screen), "Nothing is selected");
  clickOn(screen->getLoadButton());
  EXPECT_EQ(lastConsoleLine(screen), "Nothing is selected");
  EXPECT_EQ(program->getState(), menu);

  // Root may delete in a folder without write permission, so the refusal cannot be brought about
  // for that user.
  if (geteuid() != 0) {
    // The folder refuses the deletion: list and selection stay.
    clickOn(entry(screen, "korvane-saved_20261230_090000"));
    // On POSIX systems removing a file needs write permission on its folder, not on the file, so
    // the folder is what gets changed.
    std::filesystem::permissions(saved, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    clickOn(screen->getDeleteButton());
    EXPECT_EQ(captions(screen).size(), 2u);
    EXPECT_NE(screen->getSelectedButton(), nullptr);
    // Has to come back before the second deletion below, which is expected to succeed.
    std::filesystem::permissions(saved, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }

  // A damaged screenshot is the selection's error; the deletion still goes.
  clickOn(entry(screen, "korvane-saved_20261230_100000"));
  // The box is closed if the bad picture raised one, so that the next click can go to the Delete
  // button.
  if (screen->getMessageBox().getVisible()) clickOn(screen->getMessageBox().getButton(0));
  clickOn(screen->getDeleteButton());
  EXPECT_EQ(lastConsoleLine(screen), "Deleting saved game [" + file + "]");
  for (const std::string &gone : {file, file + ".jpg", file + ".replay"}) {
    EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  }
  EXPECT_EQ(captions(screen), (std::vector<std::string>{"korvane-saved_20261230_090000"}));
  EXPECT_EQ(screen->getSelectedButton(), nullptr);
  EXPECT_EQ(screen->getInfoTextLabel().getText(), "");
  // The slider has to count the shortened list, or it would scroll over a row that is gone.
  EXPECT_EQ(screen->getSlider().getElementCount(), 1);
}

TEST_F(LoadGameMenuDisplayTest, LoadResumesTheSaveAndAnotherVersionMakesNoGame) {
  addSave("korvane-saved_20261230_100000");
  std::string other = KorvaneTest::readFile(matchToolSave());
  other.replace(other.find("version=\"", other.find("<korvane-saved-game")),
                std::string("version=\"").size(), "version=\"v9.8.7");
  KorvaneTest::writeFile(saved + "korvane-saved_20261230_110000.xml", other);
  MenuStateLoadGame *screen = openLoadGame();

  clickOn(entry(screen, "korvane-saved_20261230_110000"));
  // The version is checked again on loading: selecting gave only a description, while Load raises
  // the box and leaves the program's state alone.
  clickOn(screen->getLoadButton());
  EXPECT_EQ(program->getState(), menu) << "no game";
  EXPECT_TRUE(screen->getMessageBox().getVisible());
  EXPECT_THAT(screen->getMessageBox().getText(), HasSubstr("v9.8.7"));
  clickOn(screen->getMessageBox().getButton(0));

  clickOn(entry(screen, "korvane-saved_20261230_100000"));
  pressOn(screen->getLoadButton());
  // An ASSERT, because the lines below go through this pointer.
  ASSERT_NE(current<Game>(), nullptr);
  EXPECT_THAT(lastConsoleLine(screen), StartsWith("Loading saved game ["));
  // The Game is the current state before its world exists, so the world is waited for before any
  // frame is counted.
  ASSERT_TRUE(stepUntil([&] { return current<Game>()->getWorld() != nullptr; }, 60000));
  stepFrames(3);
  // A match started anew could not reach 200 in the three frames stepped here, so the count must
  // have come from the save.
  EXPECT_GE(current<Game>()->getWorld()->getFrameCount(), 200) << "the save's frame count";
}

TEST_F(LoadGameMenuDisplayTest, TwentyFiveSavesScrollAndOnlyTheVisibleRowsTakeClicks) {
  std::vector<std::string> newestFirst;
  // Counts down from 24, so the names run from "..._102400" to "..._100000". The files are also
  // created in that order, so a list sorted by newest creation would come out reversed and fail.
  for (int i = 24; i >= 0; --i) {
    char name[64];
    std::snprintf(name, sizeof name, "korvane-saved_20261230_10%02d00", i);
    newestFirst.push_back(name);
  }
  for (const std::string &name : newestFirst) addSave(name);
  MenuStateLoadGame *screen = openLoadGame();
  ASSERT_EQ(captions(screen), newestFirst);
  EXPECT_EQ(screen->getSlider().getElementCount(), 25);
  EXPECT_EQ(screen->getSlider().getVisibleSize(), 20);

  // The rows out of view wait at the top row's place; the click takes the visible one there.
  clickAt(200, 665);
  ASSERT_NE(screen->getSelectedButton(), nullptr);
  EXPECT_EQ(screen->getSelectedButton()->getText(), newestFirst[0]);

  // A click at the slider's foot shows the last twenty; a click on the top row straight after
  // it, in the same pump of the window (no update between them), takes the row shown there.
  const GraphicScrollBar &slider = screen->getSlider();
  const int footX = slider.getX() + slider.getW() / 2;
  // The events sent below count y from the top of the window and the screen's positions from the
  // bottom, hence the subtraction. 5 above the slider's lower end is still inside it.
  const int footY = PlayWindow::screenH - (slider.getY() + 5);
  const int rowY = PlayWindow::screenH - 665;
  moveTo(footX, footY);
  step();
  // Both clicks are queued before a single step. The second must already meet the scrolled rows:
  // against the old positions it would select newestFirst[0] instead of newestFirst[5].
  button(footX, footY, SDL_BUTTON_LEFT, true);
  button(footX, footY, SDL_BUTTON_LEFT, false);
  moveTo(200, rowY);
  button(200, rowY, SDL_BUTTON_LEFT, true);
  button(200, rowY, SDL_BUTTON_LEFT, false);
  step();
  // 25 entries with 20 in view leave 5 as the last possible start.
  EXPECT_EQ(slider.getVisibleStart(), 5);
  EXPECT_EQ(screen->getSelectedButton()->getText(), newestFirst[5]);
  // The twentieth row is 19 rows of 30 below the first, so its middle is at 95; it shows entry 5 +
  // 19 = 24, the oldest.
  clickAt(200, 665 - 19 * 30);
  EXPECT_EQ(screen->getSelectedButton()->getText(), newestFirst[24]);
}

TEST_F(LoadGameMenuDisplayTest, NoFolderShowsNoSavedGamesAndTheRootsSettingNamesTheFolder) {
  std::filesystem::remove_all(saved);
  MenuStateLoadGame *screen = openLoadGame();
  EXPECT_TRUE(captions(screen).empty());
  EXPECT_EQ(screen->getNoSavedGamesLabel().getText(), "There are no saved games");
  pressOn(screen->getAbortButton());
  EXPECT_TRUE(showsRootMenu());

  // With the "logs" path empty, the folder is expected under the user data root instead.
  KorvaneTest::setPathCache("logs", "");
  const std::string root = Config::getInstance().getString("UserData_Root", "");
  MenuStateLoadGame *fromRoot = open(new MenuStateLoadGame(program, menu));
  // The slash is added only when the root lacks one: "/data" and "/data/" both give
  // "/data/saved/".
  EXPECT_EQ(fromRoot->getSaveGameDir(), root + (root.back() == '/' ? "" : "/") + "saved/");
}

TEST_F(LoadGameMenuDisplayTest, UnderTheAutomaticTestTheDriverTakesTheUpdate) {
  MenuStateLoadGame *screen = openLoadGame();
  // Switched on after the screen is open and off again right after one direct update, so that no
  // other step runs under the automatic test.
  KorvaneTest::overrideGameSettings({{"AutoTest", "true"}});
  screen->update();
  KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
  EXPECT_NE(dynamic_cast<MenuStateScenario *>(menu->getState()), nullptr)
      << "the driver's new-game step opens the scenario screen";
}

}  // namespace

// A damaged save's box tells what went wrong in a few lines: the trace of the load error goes to
// the error log, and the box keeps its Ok button inside its frame.
TEST_F(LoadGameMenuDisplayTest, ADamagedSaveShowsItsErrorWithoutTheTraceAndItsOkInTheBox) {
  const std::string whole = KorvaneTest::readFile(matchToolSave());
  // A third of the text again ends inside the root element, so parsing fails and the error carries
  // a trace.
  KorvaneTest::writeFile(saved + "korvane-saved_20261230_120000.xml",
                         whole.substr(0, whole.size() / 3));
  MenuStateLoadGame *screen = openLoadGame();
  clickOn(entry(screen, "korvane-saved_20261230_120000"));
  stepFrames(2);

  const GraphicMessageBox &box = screen->getMessageBox();
  ASSERT_TRUE(box.getVisible());
  EXPECT_THAT(box.getText(), HasSubstr("korvane-saved_20261230_120000.xml"));
  EXPECT_THAT(box.getText(), testing::Not(HasSubstr("Stack Trace")));
  // Looks for two groups of eight hex digits, each followed by a space, as in "0804a1b2 0000001c
  // ". The date in the file's name does not match, since an underscore follows it.
  EXPECT_THAT(box.getText(), testing::Not(testing::ContainsRegex("[0-9a-f]{8} [0-9a-f]{8} ")))
      << "no stack frame";
  const GraphicButton &ok = box.getButton(0);
  // The button's rectangle has to lie wholly inside the box on all four sides; a text too long for
  // the box could push it out.
  EXPECT_GE(ok.getX(), box.getX());
  EXPECT_LE(ok.getX() + ok.getW(), box.getX() + box.getW());
  EXPECT_GE(ok.getY(), box.getY());
  EXPECT_LE(ok.getY() + ok.getH(), box.getY() + box.getH());
  // The trace has to be kept in the log, not just dropped from the box.
  EXPECT_THAT(KorvaneTest::readFile(logs + "error.log"), HasSubstr("Stack Trace"));

  clickOn(ok);
  EXPECT_FALSE(box.getVisible()) << "its Ok answers where it is drawn";
}
