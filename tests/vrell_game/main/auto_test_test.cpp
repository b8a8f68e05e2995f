// The automatic test: the values of "--auto-test", the time limit that ends a running match by
// the wall clock whatever its speed, the menu road with its settings file, and the scenario
// screen that the driver and the start-up code open.
#include "main/auto_test.h"

#include <SDL/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "main/battle_end.h"
#include "main/program.h"
#include "main/startup.h"
#include "menu/main_menu.h"
#include "menu/menu_state_scenario.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/match_fakes.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using testing::HasSubstr;
using Vrell::Game::AutoTest;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateScenario;
using Vrell::Game::NetworkManager;
using Vrell::Game::Program;

// The renderer's stand-in for a headless program: it draws nothing.
class SilentRenderer : public Vrell::Game::Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

// What the action raises; "(no error)" when it raises nothing.
std::string whatOf(const std::function<void()> &action) {
  // Only exceptions derived from std::exception are turned into text; one of another type passes
  // through and fails the calling test. The marker "(no error)" lets a test compare for success
  // with the same call it uses for failure.
  try {
    action();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

// The fixture changes process-wide state: the settings, the headless flag, the renderer instance,
// the path cache and the automatic test's own values. TearDown has to put each back, because other
// tests run in the same process. A test that needs the driver out of the way sets "AutoTest" to
// "false" again itself.
class AutoTestTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    KorvaneTest::overrideGameSettings({{"AutoTest", "true"},
                                       {"EnableFTPServer", "false"},
                                       {"PortServer", "62920"},
                                       {"ServerAdminPort", "62929"}});
    Shared::Platform::RuntimeFlags::headless = true;
    Vrell::Game::Renderer::replaceInstance(&renderer);
    // The host that the scenario screen makes of this program offers the repository's content.
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    // The automatic test keeps its limit, exit wish and file name outside any object of the
    // fixture, so values from an earlier test would otherwise still count here.
    AutoTest::reset();
  }
  void TearDown() override {
    // The match test installs a clock that refers to a local variable of its body. That variable
    // is gone by now, so the clock is dropped before anything else can ask for the time.
    AutoTest::setWallClock(nullptr);
    AutoTest::reset();
    NetworkManager::getInstance().end();
    // The renderer is a member of the fixture and is destroyed after TearDown, so the global
    // pointer to it has to be cleared first.
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"},
                                       {"EnableFTPServer", ""},
                                       {"PortServer", ""},
                                       {"ServerAdminPort", ""}});
  }

  SilentRenderer renderer;
};

// Each case runs the option through applyAutoTestOption on freshly reset values and compares the
// whole output, the setting and the three stored values. Comparing the whole text also fixes the
// order of the messages: the time, then the command, then the settings file.
TEST_F(AutoTestTest, TheOptionsValuesSetTheTimeTheExitAndTheSettingsFileAndSayWhichInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::string printed;
    int64_t maxGameTime;
    bool exit;
    std::string file;
  };
  const std::string running = "Running in auto test mode\n";
  // The values are positional, separated by commas: time, settings file, command. An empty place
  // keeps the default, so "600,,exit" sets no file and ",duel.kvg,later" keeps the default time.
  // Minutes are the seconds divided by 60: 30 gives 0.50 and 600 gives 10.00. The last case also
  // shows that the option's name is matched without regard to case and that an unknown command
  // only brings a warning.
  const Case cases[] = {
      {{"--auto-test=30,tests/fixtures/match/cpu_duel.kvg,exit"},
       running + "Forcing maximum game time to [30] seconds (0.50 minutes)\n"
                 "Detected auto test command [exit], will exit after game.\n"
                 "About to auto test using game settings file "
                 "[tests/fixtures/match/cpu_duel.kvg]\n",
       30,
       true,
       "tests/fixtures/match/cpu_duel.kvg"},
      {{"--auto-test=600,,exit"},
       running + "Forcing maximum game time to [600] seconds (10.00 minutes)\n"
                 "Detected auto test command [exit], will exit after game.\n",
       600,
       true,
       ""},
      {{"--auto-test"}, running, AutoTest::defaultMaxGameTimeSeconds, false, ""},
      {{"--AUTO-TEST=,duel.kvg,later"},
       running + "WARNING: Detected and UNKNOWN auto test command [later].\n"
                 "About to auto test using game settings file [duel.kvg]\n",
       AutoTest::defaultMaxGameTimeSeconds,
       false,
       "duel.kvg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    // Without the reset the bare "--auto-test" case would still see the 600 seconds and the exit
    // wish of the case before it.
    AutoTest::reset();
    // The setting starts as false, so that finding it true afterwards proves that the option
    // itself turned it on.
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
    // The first element stands for the program's name, as in the arguments of main, and the option
    // follows at index 1.
    std::vector<std::string> args = {"korvane"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must not grow or change once they are
    // taken. No null pointer closes the list; the count passed along is its only end.
    for (std::string &a : args) argv.push_back(a.data());
    Vrell::Game::Config &config = Vrell::Game::Config::getInstance();
    testing::internal::CaptureStdout();
    Vrell::Game::applyAutoTestOption(config, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_TRUE(config.getBool("AutoTest"));
    EXPECT_EQ(AutoTest::getMaxGameTime(), c.maxGameTime);
    EXPECT_EQ(AutoTest::getWantExitGameWhenDone(), c.exit);
    EXPECT_EQ(AutoTest::getLoadGameSettingsFile(), c.file);
  }

  // The setting alone turns the test on without the option; a time that is no number is refused.
  KorvaneTest::overrideGameSettings({{"AutoTest", "true"}});
  // Writable arrays are used because the argument list is made of non-const char pointers, which a
  // string literal cannot supply.
  char name[] = "korvane";
  char bad[] = "--auto-test=soon";
  char *plain[] = {name};
  testing::internal::CaptureStdout();
  Vrell::Game::applyAutoTestOption(Vrell::Game::Config::getInstance(), 1, plain);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), running);
  char *withBad[] = {name, bad};
  // Output is captured here only to keep it off the test's own output. whatOf swallows the
  // expected exception, so the capture is still closed below; GoogleTest allows one capture of
  // stdout at a time.
  testing::internal::CaptureStdout();
  EXPECT_THAT(whatOf([&] {
                Vrell::Game::applyAutoTestOption(Vrell::Game::Config::getInstance(), 2, withBad);
              }),
              HasSubstr("[soon]"));
  testing::internal::GetCapturedStdout();
}

// A headless match of the shell whose saves go to a list.
class TimedGame : public KorvaneTest::SteppedGame {
 public:
  // The list is borrowed, not owned, and has to outlive the match. The base class's program
  // pointer is set here, so the match can hand the program its next state when it ends.
  TimedGame(Program *owner, std::vector<std::string> *saves) : saves(saves) { program = owner; }
  void load(int) override {}
  void init(bool) override {}
  // Nothing is written to disk. The path is recorded as folder followed by name, with no separator
  // added, and returned as the path of the save.
  std::string saveGame(const std::string &name, const std::string &folder) override {
    saves->push_back(folder + name);
    return folder + name;
  }
  int queuedScenarioRestarts = 0;

 protected:
  void restartQueuedScenario() override { ++queuedScenarioRestarts; }

 private:
  std::vector<std::string> *saves;
};

// The clock is moved by hand through 5000, 5030 and 5031 with a limit of 30 seconds. The speeds 1,
// 8 and 0 run very different numbers of frames in that time, which shows that the limit counts
// clock time and not frames.
TEST_F(AutoTestTest, AMatchEndsAtItsFirstUpdateMoreThanTheLimitAfterItsFirstWhateverItsSpeed) {
  Shared::Platform::Mutex hostMutex;
  struct Case {
    int speed;
    bool exitWhenDone;
  };
  std::time_t now = 5000;
  // The clock reads the variable by reference, so a plain assignment to now moves time for the
  // driver, and it stands still in between.
  AutoTest::setWallClock([&] { return now; });
  for (const Case c : {Case{1, true}, Case{8, false}, Case{0, true}}) {
    SCOPED_TRACE(c.speed);
    now = 5000;
    // The reset has to come before the two setters, since it puts the limit back to its default.
    // It also lets the next match stamp its own start time.
    AutoTest::reset();
    AutoTest::setMaxGameTime(30);
    AutoTest::setWantExitGameWhenDone(c.exitWhenDone);
    NetworkManager::getInstance().adoptGameNetworkInterface(
        Vrell::Game::nrServer, std::make_unique<KorvaneTest::FakeEndpoint>(&hostMutex));

    // The list is declared before the program, so it is destroyed after it and after a match the
    // program still holds, which keeps a pointer to it.
    std::vector<std::string> saves;
    Program program;
    // The program takes the match over with setState, so the test never deletes it. The pointer
    // stays good for reading while the battle-end screen holds the match as its origin.
    auto *game = new TimedGame(&program, &saves);
    program.setState(game);
    game->setSpeed(c.speed);
    // A scenario that a script queued waits while the driver holds the match.
    game->getWorld()->setQueuedScenario("hold_the_ford", false);
    game->update();
    EXPECT_EQ(AutoTest::getInstance().getGameStartTime(), 5000) << "the first update starts it";
    // 5030 - 5000 is exactly 30, which does not end the match. Fifty updates at that same second
    // show that their number does not matter either.
    now = 5030;
    for (int i = 0; i < 50; ++i) game->update();
    ASSERT_EQ(program.getState(), game) << "30 seconds are not more than 30";
    EXPECT_EQ(game->queuedScenarioRestarts, 0);
    const int frames = game->getWorld()->getFrameCount();
    // One update at 5000 and fifty at 5030 make 51. Speed 1 gives 51 frames and speed 8 gives 408.
    // At speed 0 a frame comes only with every second update, so 51 updates give 25.
    EXPECT_EQ(frames, 51 * c.speed + (c.speed == 0 ? 25 : 0));

    // 5031 - 5000 is 31, the first value above the limit, so the very next update has to end the
    // match.
    now = 5031;
    testing::internal::CaptureStdout();
    game->update();
    const std::string out = testing::internal::GetCapturedStdout();
    auto *screen = dynamic_cast<Vrell::Game::BattleEnd *>(program.getState());
    ASSERT_NE(screen, nullptr) << "the battle-end screen takes the ended match";
    EXPECT_EQ(screen->getOriginState(), game);
    EXPECT_TRUE(game->getGameEnded());
    ASSERT_EQ(saves.size(), 1u);
    // The pattern must match the whole path. It fixes the folder, the prefix and the number of
    // digits, but not the digits themselves, which differ from run to run.
    EXPECT_THAT(saves[0],
                testing::MatchesRegex("saved/korvane-auto-saved_[0-9]{8}_[0-9]{6}\\.xml"));
    EXPECT_THAT(out, HasSubstr("Game ending with stats:\n"));
    // The wish to exit becomes an actual request only when the match ends, and only in the cases
    // that asked for it.
    EXPECT_EQ(AutoTest::getInstance().getExitGame(), c.exitWhenDone);

    // The battle-end screen moves on at once to the menu road.
    screen->update();
    // The fixture's "AutoTest" setting makes the screen leave without a key or click. The screen
    // and match pointers must not be used after this point.
    EXPECT_NE(dynamic_cast<MainMenu *>(program.getState()), nullptr);
  }
}

TEST_F(AutoTestTest, ASettingsFileThatCannotBeReadStopsTheRoadWithItsNameOrItsBadValue) {
  // The file is the readable fixture with one line added, so only that line can be the reason for
  // the refusal. The error has to name both the key and the value in brackets.
  const std::string refused =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "auto-test/refused.kvg",
                             KorvaneTest::readFile(KorvaneTest::fixturePath("match/cpu_duel.kvg")) +
                                 "\nFactionCount=two\n");
  struct Case {
    std::string file;
    std::string error;
    std::string value;
  };
  for (const Case &c :
       {Case{"missing.kvg", "Specified game settings file [missing.kvg] was NOT found!", ""},
        Case{refused, "FactionCount", "[two]"}}) {
    SCOPED_TRACE(c.file);
    AutoTest::reset();
    AutoTest::setLoadGameSettingsFile(c.file);
    Program program;
    auto *menu = new MainMenu(&program);
    program.setState(menu);
    menu->update();  // the root menu opens the new-game menu
    // The second update is the one that reads the settings file. The error leaves menu->update()
    // as an exception, which whatOf turns into text.
    const std::string error = whatOf([&] { menu->update(); });
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_THAT(error, HasSubstr(c.value));
    // While the error shows, the road raises it no more.
    EXPECT_EQ(whatOf([&] { menu->update(); }), "(no error)");
    EXPECT_EQ(program.getState(), menu);
    // No host has been opened at this point: the file is read before the road takes on a network
    // role, so a bad file leaves no server behind.
    EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
  }
}

// Scenario folders made for the screen: one with a translated name unlike its folder's, one
// without a translation, one whose file is no scenario.
std::string scenarioFolders() {
  // The returned path ends in a slash because callers append folder names to it directly. Each
  // call writes all the files again, so a folder that a caller removed is back after the next
  // call.
  const std::string root = KorvaneTest::scratchDir() + "auto-test/scenarios/";
  // Both readable scenarios share the same content, so a difference in how they are listed can
  // come only from the folder's name and the translation file.
  const std::string scenario =
      KorvaneTest::readFile(KorvaneTest::fixturePath("scenario/scenarios/ford_crossing/"
                                                     "ford_crossing.xml"));
  KorvaneTest::writeFile(root + "hold_the_line/hold_the_line.xml", scenario);
  KorvaneTest::writeFile(root + "hold_the_line/hold_the_line_english.lng",
                         "SCENARIO_NAME=Hold the Line\n");
  KorvaneTest::writeFile(root + "my_first_map/my_first_map.xml", scenario);
  // The root element is never closed, so the XML parser refuses the file.
  KorvaneTest::writeFile(root + "broken_one/broken_one.xml", "<scenario>");
  return root;
}

TEST_F(AutoTestTest, TheScenarioScreenListsTranslatedNamesOrDisplayFormsAndTellsOfUnreadableOnes) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // With the driver on, an update would draw a scenario by itself; it is off here so that only the
  // lists and the message box are looked at.
  KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
  Program program;
  auto *menu = new MainMenu(&program);
  program.setState(menu);
  // The test owns this screen and never hands it to the menu. The lists and the error box are
  // checked without an update, so the constructor alone has to fill them.
  auto screen = std::make_unique<MenuStateScenario>(&program, menu, false,
                                                    std::vector<std::string>{scenarioFolders()});
  // The unreadable one is in neither list, so that one index addresses both.
  EXPECT_EQ(screen->getScenarioFiles(),
            (std::vector<std::string>{"hold_the_line", "my_first_map"}));
  // Without a translation the folder's name is shown with its underscores as spaces and each word
  // capitalised: "my_first_map" becomes "My First Map".
  EXPECT_EQ(screen->getItems(), (std::vector<std::string>{"Hold the Line", "My First Map"}));
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrServer)
      << "the screen's match is hosted here";
  const Vrell::Game::GraphicMessageBox &box = screen->getMessageBox();
  EXPECT_TRUE(box.getVisible());
  EXPECT_EQ(box.getHeader(), "Error detected");
  EXPECT_THAT(box.getText(), testing::StartsWith("Error loading scenario(s): scenario: broken_one "
                                                 "error text: In ["));
  EXPECT_THAT(box.getText(), testing::Not(HasSubstr("hold_the_line")));

  // A folder that does not exist gives an empty list and a message of its own, not the one for
  // scenarios that cannot be read.
  auto none = std::make_unique<MenuStateScenario>(
      &program, menu, false, std::vector<std::string>{KorvaneTest::scratchDir() + "no-such/"});
  EXPECT_TRUE(none->getMessageBox().getVisible());
  EXPECT_EQ(none->getMessageBox().getText(), "Error: There are no scenarios found to load");
}

TEST_F(AutoTestTest, AnAutoloadNameThatMatchesNeitherFolderNorEntryIsToldAndTheScreenStays) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
  struct Case {
    const char *name;
    const char *shown;
  };
  // "Hold the Line" is the entry, but its display form is "Hold The Line".
  for (const Case c :
       {Case{"nothing_here", "Nothing Here"}, Case{"Hold the Line", "Hold The Line"}}) {
    SCOPED_TRACE(c.name);
    Program program;
    auto *menu = new MainMenu(&program);
    program.setState(menu);
    std::string folders = scenarioFolders();
    // The unreadable scenario would make the constructor open its error box. Removing it first
    // leaves the box closed, so the message checked below can only come from the autoload name.
    std::filesystem::remove_all(folders + "broken_one");
    menu->setState(
        new MenuStateScenario(&program, menu, false, std::vector<std::string>{folders}, c.name));
    auto *screen = dynamic_cast<MenuStateScenario *>(menu->getState());
    ASSERT_FALSE(screen->getMessageBox().getVisible());
    // The name is looked up in the first update, not in the constructor; that is why the box is
    // still closed just above.
    menu->update();
    ASSERT_EQ(menu->getState(), screen);
    EXPECT_EQ(program.getState(), menu) << "no match starts";
    EXPECT_EQ(screen->getMessageBox().getText(),
              std::string("Could not find scenario name: ") + c.shown);
    EXPECT_EQ(screen->getMessageBox().getHeader(), "Scenario Missing");
    menu->update();
    EXPECT_TRUE(screen->getMessageBox().getVisible()) << "asked once";

    const Vrell::Game::GraphicButton &ok = screen->getMessageBox().getButton(0);
    Vrell::Game::GraphicComponent::setAnimation(0.0f, 1.0f);
    // The click goes through the menu, as a player's would, and lands one unit inside the button's
    // corner.
    menu->mouseDownLeft(ok.getX() + 1, ok.getY() + 1);
    EXPECT_FALSE(screen->getMessageBox().getVisible());
    EXPECT_EQ(menu->getState(), screen) << "the other scenarios stay to choose from";
  }
}

// Here the fixture's "AutoTest" stays on, so the first update draws a scenario by itself. Both
// folders leave an empty list, and the draw then asks for an index from 0 to 0 - 1 = -1, which the
// random generator refuses with the text expected here.
TEST_F(AutoTestTest, TheDriversDrawOfAScenarioThatFailsIsShownOnTheScreenAndStartsNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string broken = KorvaneTest::scratchDir() + "auto-test/broken-only/";
  KorvaneTest::writeFile(broken + "broken_one/broken_one.xml", "<scenario>");
  struct Case {
    std::string folder;
    std::string shown;
  };
  for (const Case &c :
       // A folder whose only scenario cannot be read leaves nothing to draw from.
       {Case{broken, "min > max, min = 0, max = -1"},
        Case{KorvaneTest::scratchDir() + "auto-test/none/", "min > max, min = 0, max = -1"}}) {
    SCOPED_TRACE(c.folder);
    Program program;
    auto *menu = new MainMenu(&program);
    program.setState(menu);
    menu->setState(
        new MenuStateScenario(&program, menu, false, std::vector<std::string>{c.folder}));
    auto *screen = dynamic_cast<MenuStateScenario *>(menu->getState());
    // The screen has to catch the failed draw itself, unlike the settings file's error, which
    // leaves the menu's update.
    EXPECT_EQ(whatOf([&] { menu->update(); }), "(no error)");
    EXPECT_EQ(program.getState(), menu);
    EXPECT_EQ(menu->getState(), screen);
    EXPECT_EQ(screen->getMessageBox().getHeader(), "Error detected");
    // For the unreadable scenario the box first held "Error loading scenario(s)". This beginning
    // shows that the later error of the draw has replaced that text.
    EXPECT_THAT(screen->getMessageBox().getText(), testing::StartsWith("Error: "));
    EXPECT_THAT(screen->getMessageBox().getText(), HasSubstr(c.shown));
  }
}

// The scenario search of the loading screen, open to the test.
struct LogoSearch : Vrell::Game::Game {
  using Game::extractScenarioLogoFile;
};

TEST_F(AutoTestTest, TheLoadingPictureOfAScenarioIsTheOneInItsFolder) {
  const std::string folder = KorvaneTest::scratchDir() + "auto-test/logo/raid/";
  KorvaneTest::writeFile(folder + "raid.xml", "<scenario/>");
  KorvaneTest::writeFile(folder + "loading_screen.png", "picture");
  Vrell::Game::GameSettings settings;
  std::string result;
  bool used = false;
  EXPECT_EQ(
      LogoSearch::extractScenarioLogoFile(&settings, result, used, nullptr, "loading_screen*.*"),
      "")
      << "a match without a scenario";
  EXPECT_FALSE(used);

  settings.setScenario("raid");
  // The settings carry the path of the scenario's file, not of its folder; the search cuts the
  // file name off and answers with the folder, slash included.
  settings.setScenarioDir(folder + "raid.xml");
  EXPECT_EQ(
      LogoSearch::extractScenarioLogoFile(&settings, result, used, nullptr, "loading_screen*.*"),
      folder);
  EXPECT_TRUE(used);
  EXPECT_EQ(result, folder + "loading_screen.png");

  // Both are output parameters that still hold the last find, so they are cleared to show that the
  // next search sets neither.
  result.clear();
  used = false;
  // The folder is returned although no file in it matches "preview*.*". Whether a picture was
  // found is told by the flag alone, not by the return value.
  EXPECT_EQ(LogoSearch::extractScenarioLogoFile(&settings, result, used, nullptr, "preview*.*"),
            folder);
  EXPECT_FALSE(used);
  EXPECT_EQ(result, "");
}

}  // namespace
