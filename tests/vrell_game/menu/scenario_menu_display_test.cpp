// The scenario screen in a window: the list over the project's scenarios and folders of the
// test's own, the one box of unreadable scenarios, the description of each entry, the picture
// that shows two seconds after the last change, the box of an empty folder list, and the match
// that Play starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/font_metrics.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "menu/menu_state_scenario.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using namespace Vrell::Game;

// Drives the scenario screen through the program's window by clicks and stepped frames and checks
// what its widgets, its picture and the started match show. Settings are overridden before the
// base set-up runs, and the screen's wall clock is replaced by the counter in this fixture, which
// tests advance by hand. A test picks the folders, opens a screen over them, acts on it and then
// reads the screen or the program's state. The clock hook points into the fixture, so it must be
// taken out before the fixture ends.
class ScenarioMenuDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "scenario-menu"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"},
                                       {"NetPlayerName", "Tester"},
                                       {"PlayerId", "uuid-tester"},
                                       {"EnableScenarioTexturePreview", ""}});
    MenuScreenWindowTest::SetUp();
    MenuStateScenario::setWallClock([this] { return clock; });
  }
  void TearDown() override {
    // The hook holds this fixture's pointer, so it goes first, before anything is torn down that
    // might still ask for the time.
    MenuStateScenario::setWallClock(nullptr);
    MenuScreenWindowTest::TearDown();
    KorvaneTest::overrideGameSettings(
        {{"NetPlayerName", ""}, {"PlayerId", ""}, {"EnableScenarioTexturePreview", ""}});
  }

  static std::string packScenarios() { return KorvaneTest::contentRoot() + "scenarios/"; }
  // Beside the pack's: a scenario without a translated name and one that is no scenario.
  static std::string ownScenarios() {
    const std::string root = KorvaneTest::scratchDir() + "scenario-menu-own/";
    // Files left by an earlier run would add entries to the list. Removing a folder that does not
    // exist is no error.
    std::filesystem::remove_all(root);
    // A valid scenario under a new name: nothing translates my_first_map, so the list has to form
    // My First Map from the file name.
    KorvaneTest::writeFile(
        root + "my_first_map/my_first_map.xml",
        KorvaneTest::readFile(packScenarios() + "hold_the_ford/hold_the_ford.xml"));
    // Both tags stay open, so the parser must fail. The name sorts ahead of the readable ones, so
    // an entry kept in only one of the screen's two lists would shift every index.
    KorvaneTest::writeFile(root + "aa_broken/aa_broken.xml", "<scenario><players>");
    return root;
  }
  // The tutorial flag picks the caption and the wording of the box for an empty list.
  MenuStateScenario *openScenarios(const std::vector<std::string> &folders, bool tutorial = false) {
    return open(new MenuStateScenario(program, menu, tutorial, folders));
  }
  void closeBox(MenuStateScenario *screen) {
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(screen->getMessageBox().getVisible());
    clickOn(screen->getMessageBox().getButton(0));
  }

  // Seconds, moved only by the tests, so a two-second wait costs no real time and cannot run out
  // on a slow machine.
  std::time_t clock = 1000;
};

TEST_F(ScenarioMenuDisplayTest,
       EveryReadableScenarioIsListedOverItsOwnFolderAndOneBoxTellsOfTheRest) {
  MenuStateScenario *screen = openScenarios({packScenarios(), ownScenarios()});
  EXPECT_EQ(screen->getScenarioLabel().getText(), "Scenario");
  // Both folders are merged in name order: my_first_map from the second one stands between the two
  // of the pack. Items and files run in parallel, so index 1 means the same scenario in both.
  EXPECT_EQ(screen->getItems(),
            (std::vector<std::string>{"Hold the Ford", "My First Map", "Salvage Run"}));
  EXPECT_EQ(screen->getScenarioFiles(),
            (std::vector<std::string>{"hold_the_ford", "my_first_map", "salvage_run"}));

  const std::string prefix = "Error loading scenario(s): scenario: aa_broken error text: ";
  const std::string text = screen->getMessageBox().getText();
  ASSERT_THAT(text, StartsWith(prefix + "In ["));
  EXPECT_EQ(screen->getMessageBox().getHeader(), "Error detected");
  // The error text is cut at the limit, and the one character more is the closing line break.
  EXPECT_LE(text.size(), prefix.size() + MenuStateScenario::maxErrorTextShown + 1);
  EXPECT_EQ(text.back(), '\n');
  // The search starts behind the prefix because the prefix itself holds these words; a hit after
  // it would be a second scenario.
  EXPECT_EQ(text.find("scenario: ", prefix.size()), std::string::npos) << "one scenario told";
  closeBox(screen);
  EXPECT_FALSE(screen->getMessageBox().getVisible());
  EXPECT_EQ(menu->getState(), screen) << "the others stay usable";

  // Each entry through the list's right arrow reads its own folder's scenario.
  for (std::size_t i = 0; i < screen->getItems().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screen->getSelectedItemIndex(), static_cast<int>(i));
    EXPECT_EQ(screen->getScenarioInfo().name, screen->getScenarioFiles()[i]);
    // The description, its lines too long for the screen broken before the right edge.
    const std::string shown = screen->getInfoLabel().getText();
    // Splits at blanks and line breaks alike, so "a b", break, "c" equals "a b c" and the breaks
    // put in for the screen's width do not count as differences.
    const auto words = [](std::string text) {
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::istringstream in(text);
      return std::vector<std::string>(std::istream_iterator<std::string>(in), {});
    };
    EXPECT_EQ(words(shown), words(screen->getScenarioInfo().description));
    EXPECT_THAT(screen->getInfoLabel().getText(), HasSubstr("Map: "));
    // Also clicked after the last entry; where that click leads is not checked.
    clickOn(screen->getListBox().getButton2());
  }
}

TEST_F(ScenarioMenuDisplayTest, ThePictureShowsTwoSecondsAfterTheLastChangeOverTheWholeScreen) {
  MenuStateScenario *screen = openScenarios({packScenarios()});
  moveTo(990, 10);
  ASSERT_TRUE(stepUpdates(2));
  EXPECT_EQ(screen->getPreviewTexture(), nullptr) << "at once";
  // The screen opened at 1000, the selection changes at 1001 and back at 1002. At 1003 three
  // seconds have passed since the opening but one since the last change, so there is no picture
  // yet; at 1004 there is.
  clock += 1;
  clickOn(screen->getListBox().getButton2());
  clock += 1;
  clickOn(screen->getListBox().getButton1());
  ASSERT_EQ(screen->getScenarioInfo().name, "hold_the_ford");
  clock += 1;
  ASSERT_TRUE(stepUpdates(2));
  EXPECT_EQ(screen->getPreviewTexture(), nullptr) << "a second after the last change";
  clock += 1;
  ASSERT_TRUE(stepUpdates(2));
  stepFrames(1);
  ASSERT_NE(screen->getPreviewTexture(), nullptr);
  const std::string picture = packScenarios() + "hold_the_ford/loading_screen.png";
  EXPECT_EQ(screen->getPreviewTexture()->getPath(), picture);

  // The left fifth of the screen, where no widget stands, shows the left fifth of the picture
  // (whole height, so that the rows' order does not matter).
  Shared::Graphics::Pixmap2D image;
  // Three components, to match the three bytes for each pixel that the window's readback is walked
  // in below.
  image.init(3);
  image.load(picture);
  double expected[3] = {0, 0, 0};
  // Whole columns only: a picture 512 wide gives 102.
  const int stripW = image.getW() / 5;
  for (int y = 0; y < image.getH(); ++y) {
    for (int x = 0; x < stripW; ++x) {
      uint8_t value[4] = {};
      image.getPixel(x, y, value);
      for (int c = 0; c < 3; ++c) expected[c] += value[c];
    }
  }
  const std::vector<unsigned char> shown = pixels(0, 0, 200, PlayWindow::screenH);
  double seen[3] = {0, 0, 0};
  for (std::size_t i = 0; i + 2 < shown.size(); i += 3) {
    for (int c = 0; c < 3; ++c) seen[c] += shown[i + static_cast<std::size_t>(c)];
  }
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // Each sum is divided by its own pixel count, since the strip on the screen and the one in the
    // file differ in size. The tolerance is on a scale of 0 to 255 and leaves room for the scaling
    // of the picture.
    EXPECT_NEAR(seen[c] / static_cast<double>(shown.size() / 3),
                expected[c] / static_cast<double>(stripW * image.getH()), 12.0);
  }

  KorvaneTest::overrideGameSettings({{"EnableScenarioTexturePreview", "false"}});
  MenuStateScenario *without = openScenarios({packScenarios()});
  // Far beyond the two seconds, so only the setting can keep the picture away.
  clock += 10;
  ASSERT_TRUE(stepUpdates(2));
  EXPECT_EQ(without->getPreviewTexture(), nullptr) << "the setting turns the picture off";
}

TEST_F(ScenarioMenuDisplayTest, NoFolderTellsWhatIsMissingAndOkLeadsBackToTheNewGameMenu) {
  struct Case {
    bool tutorial;
    const char *text;
    const char *caption;
  };
  for (const Case &c : {Case{false, "Error: There are no scenarios found to load", "Scenario"},
                        Case{true, "Error: There are no tutorials found to load", "Tutorial"}}) {
    SCOPED_TRACE(c.text);
    // Each round needs a new screen, because the box's button leaves the old one.
    MenuStateScenario *screen =
        openScenarios({KorvaneTest::scratchDir() + "scenario-menu-none/"}, c.tutorial);
    EXPECT_EQ(screen->getScenarioLabel().getText(), c.caption);
    EXPECT_EQ(screen->getMessageBox().getText(), c.text);
    EXPECT_EQ(screen->getMessageBox().getHeader(), "Error detected");
    if (c.tutorial) {
      // A language change keeps the tutorial caption.
      Lang::getInstance().loadLanguage("deutsch", false);
      screen->reloadUI();
      // EXPECT and not ASSERT: the lines after it must run even on a mismatch, or English would
      // not come back for the checks that follow.
      EXPECT_EQ(screen->getScenarioLabel().getText(), "Übung");
      Lang::getInstance().loadLanguage("english", false);
      screen->reloadUI();
    }
    pressOn(screen->getMessageBox().getButton(0));
    EXPECT_TRUE(showsNewGameMenu());
  }
  MenuStateScenario *screen = openScenarios({packScenarios()});
  pressOn(screen->getReturnButton());
  EXPECT_TRUE(showsNewGameMenu()) << "Return";
}

TEST_F(ScenarioMenuDisplayTest, PlayStartsTheScenariosRecordWithTheLocalHumanAndItsComputer) {
  MenuStateScenario *screen = openScenarios({packScenarios()});
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), nrServer) << "a local host";
  ASSERT_EQ(screen->getScenarioInfo().name, "hold_the_ford");
  clickOn(screen->getPlayNowButton());
  // The assertion also guards the next line, which follows the pointer.
  ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; }));
  const GameSettings *settings = current<Game>()->getGameSettings();
  // The capital T shows that this name is formed from the file name hold_the_ford, while the list
  // shows the translated Hold the Ford.
  EXPECT_EQ(settings->getDescription(), "Hold The Ford");
  EXPECT_EQ(settings->getScenario(), "hold_the_ford");
  EXPECT_EQ(settings->getMap(), "split_estuary");
  ASSERT_EQ(settings->getFactionCount(), 2);
  EXPECT_EQ(settings->getThisFactionIndex(), 0);
  EXPECT_EQ(settings->getNetworkPlayerName(0), "Tester");
  EXPECT_EQ(settings->getNetworkPlayerUUID(0), "uuid-tester");
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(settings->getStartLocationIndex(i), static_cast<int>(i));
    EXPECT_EQ(settings->getResourceMultiplierIndex(i), 5) << "the file's 1.0";
  }
  EXPECT_EQ(settings->getFactionControl(1), ctCpu);
}

TEST_F(ScenarioMenuDisplayTest, PlayWithoutAMapStartsNothingAndASelectionOffTheFoldersIsRefused) {
  const std::string root = KorvaneTest::scratchDir() + "scenario-menu-no-map/";
  std::string file = KorvaneTest::readFile(packScenarios() + "hold_the_ford/hold_the_ford.xml");
  const std::string map = "<map value=\"split_estuary\"/>";
  // Without a match the replace below would throw, and the test would say nothing about why.
  ASSERT_NE(file.find(map), std::string::npos);
  file.replace(file.find(map), map.size(), "<map value=\"\"/>");
  KorvaneTest::writeFile(root + "no_map/no_map.xml", file);
  MenuStateScenario *screen = openScenarios({root});
  // The file must load cleanly, so that what stops Play is the empty map and not a scenario that
  // could not be read.
  ASSERT_FALSE(screen->getMessageBox().getVisible()) << screen->getMessageBox().getText();
  ASSERT_EQ(screen->getScenarioInfo().mapName, "");
  clickOn(screen->getPlayNowButton());
  stepFrames(3);
  EXPECT_EQ(program->getState(), menu);
  EXPECT_EQ(menu->getState(), screen);
  EXPECT_FALSE(screen->getMessageBox().getVisible());

  // The driver steps the list itself: an index off the folders is named, not followed.
  MenuStateScenario *pack = openScenarios({packScenarios()});
  // Sets the index past the arrows and returns the exception's text; the fallback text makes the
  // matcher fail when nothing is thrown.
  const auto refusal = [&](int index) {
    pack->getListBox().setSelectedItemIndex(index);
    try {
      pack->launchGame();
    } catch (const std::exception &e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_THAT(refusal(-1), HasSubstr("listBoxScenario.getSelectedItemIndex() < 0, = -1"));
  // The pack has two scenario files. With a third item, index 2 is valid for the list box but not
  // for the files, hence [2][2] for index and size.
  pack->getListBox().pushBackItem("Extra");
  EXPECT_THAT(
      refusal(2),
      HasSubstr("listBoxScenario.getSelectedItemIndex() >= scenarioFiles.size(), = [2][2]"));
  EXPECT_EQ(program->getState(), menu);
}

}  // namespace
