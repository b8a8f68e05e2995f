// The automatic test and the scenario start mode as a user runs them: korvane in a window under
// Xvfb plays a settings file's match or a scenario unattended, saves it, passes the battle-end
// screen and exits or starts over; bad settings files are told in the program's box; and
// "--load-scenario" starts a scenario by its folder name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"

namespace {

using KorvaneTest::displayEnvironment;
using KorvaneTest::folderWithSettings;
using KorvaneTest::KorvaneProcess;
using testing::HasSubstr;

// The settings files the test plays are short: a few seconds of wall clock each.
std::string duel() {
  // The fixture's full path goes into the "--auto-test" argument as it stands, and the program's
  // output is expected to quote it unchanged in brackets.
  return KorvaneTest::fixturePath("match/cpu_duel.kvg");
}

// The folder is joined to ".korvane/saved/" without a separator, so it must end in "/". The order
// of the names is whatever the file system gives, so a caller that indexes the list first asserts
// its size.
std::vector<std::string> savedGames(const std::string &folder) {
  std::vector<std::string> names;
  const std::string saved = folder + ".korvane/saved/";
  // Without this check directory_iterator would throw for a run that saved nothing; such a run
  // gives an empty list instead.
  if (!std::filesystem::is_directory(saved)) return names;
  for (const auto &entry : std::filesystem::directory_iterator(saved)) {
    if (entry.path().extension() == ".xml") names.push_back(entry.path().string());
  }
  return names;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count(const std::string &text, const std::string &part) {
  int found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// Call it once the process has ended, since the sanitizers can still write to the error stream
// while the program shuts down.
void expectNoSanitizerReport(const std::string &errors) {
  EXPECT_THAT(errors, testing::Not(HasSubstr("runtime error:")));
  EXPECT_THAT(errors, testing::Not(HasSubstr("AddressSanitizer")));
}

TEST(KorvaneAutoTest, ASettingsFilesMatchPlaysItsTimeIsSavedAndTheProgramExitsAfterIt) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("auto-test-file");
  // The option's value has three fields split by commas: the seconds to play, the settings file
  // and the command for afterwards.
  const KorvaneTest::KorvaneResult result =
      KorvaneTest::runKorvane({"--auto-test=4," + duel() + ",exit"}, folder, displayEnvironment());
  EXPECT_EQ(result.status, 0) << KorvaneTest::both(result);
  // One unbroken block is compared, so these lines must follow each other in this order with
  // nothing between them. The minutes are the seconds rounded to two places: 4 / 60 = 0.0667, told
  // as 0.07.
  const std::string lines =
      "Running in auto test mode\n"
      "Forcing maximum game time to [4] seconds (0.07 minutes)\n"
      "Detected auto test command [exit], will exit after game.\n"
      "About to auto test using game settings file [" +
      duel() + "]\n";
  EXPECT_THAT(result.out, HasSubstr(lines));
  // A count of two here would mean that the program started over despite "exit".
  EXPECT_EQ(count(result.out, "Game ending with stats:\n"), 1) << result.out;
  EXPECT_THAT(result.out, HasSubstr("Description: Split Estuary"));
  const std::vector<std::string> saves = savedGames(folder);
  // This must stop the test on failure, because saves[0] is read next.
  ASSERT_EQ(saves.size(), 1u);
  // MatchesRegex compares the whole string, hence the leading ".*" for the folder.
  EXPECT_THAT(saves[0], testing::MatchesRegex(".*/korvane-auto-saved_[0-9]{8}_[0-9]{6}\\.xml"));
  // The host lobby starts the file's match: its record names the match after the map.
  EXPECT_NE(KorvaneTest::readFile(saves[0]).find("<GameSettings description=\"Split Estuary\""),
            std::string::npos)
      << "the file's match is saved";
  EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
  expectNoSanitizerReport(result.err);
}

TEST(KorvaneAutoTest, WithoutASettingsFileOneOfThePacksScenariosPlays) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("auto-test-scenario");
  // The empty field between the commas leaves the file out and keeps "exit" in third place.
  const KorvaneTest::KorvaneResult result =
      KorvaneTest::runKorvane({"--auto-test=3,,exit"}, folder, displayEnvironment());
  EXPECT_EQ(result.status, 0) << KorvaneTest::both(result);
  EXPECT_THAT(result.out, testing::Not(HasSubstr("About to auto test using game settings file")));
  EXPECT_EQ(count(result.out, "Game ending with stats:\n"), 1) << result.out;
  const std::vector<std::string> saves = savedGames(folder);
  ASSERT_EQ(saves.size(), 1u);
  const std::string saved = KorvaneTest::readFile(saves[0]);
  // Either scenario passes, as the test does not fix which one is played.
  EXPECT_TRUE(saved.find("scenario=\"salvage_run\"") != std::string::npos ||
              saved.find("scenario=\"hold_the_ford\"") != std::string::npos)
      << saved.substr(0, 2000);
  expectNoSanitizerReport(result.err);
}

TEST(KorvaneAutoTest, WithoutExitTheCycleStartsASecondMatch) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("auto-test-cycle");
  // This run does not end by itself, so the process is held as an object that can be watched and
  // then signalled.
  KorvaneProcess game({"--auto-test=2," + duel()}, folder, displayEnvironment());
  // Output is collected while waiting for a text that never comes.
  for (int i = 0; i < 180 && count(game.output(), "Game ending with stats:\n") < 2; ++i) {
    // The loop stops once the second match has ended, or after 180 rounds, so a program that does
    // not start over fails the count below instead of hanging the test.
    if (game.waitForOutput("\x01", 500)) break;
  }
  EXPECT_EQ(count(game.output(), "Game ending with stats:\n"), 2) << game.output();
  EXPECT_TRUE(game.running()) << "no exit was asked for";
  game.signal(SIGTERM);
  game.wait();
  // At least two, because a third match may already be under way when the signal arrives, and
  // whether that one is saved is left open.
  EXPECT_GE(savedGames(folder).size(), 2u);
  expectNoSanitizerReport(game.errorOutput());
}

TEST(KorvaneAutoTest, ASettingsFileThatCannotBeReadIsToldInTheProgramsBox) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  struct Case {
    const char *name;
    std::string file;
    std::vector<std::string> told;
  };
  // A readable settings file is spoiled by one added line whose value is a word instead of a
  // number. The newline before it keeps it a line of its own even if the fixture ends without one.
  const std::string refused =
      KorvaneTest::writeFile(KorvaneTest::freshFolder("auto-test-refused-file") + "refused.kvg",
                             KorvaneTest::readFile(duel()) + "\nFactionCount=two\n");
  for (const Case &c : {Case{"missing",
                             "missing.kvg",
                             {"Specified game settings file [missing.kvg] was NOT found!"}},
                        Case{"refused", refused, {"FactionCount", "[two]"}}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = folderWithSettings(std::string("auto-test-bad-") + c.name);
    KorvaneProcess game({"--auto-test=20," + c.file + ",exit"}, folder, displayEnvironment());
    const std::string errorLog = folder + ".korvane/error.log";
    // The log file is read right after this, so the test waits for the program to say that it has
    // been written.
    ASSERT_TRUE(game.waitForOutput("Error saved to logfile [", 60000))
        << game.output() << game.errorOutput();
    const std::string logged = KorvaneTest::readFile(errorLog);
    for (const std::string &part : c.told) EXPECT_THAT(logged, HasSubstr(part));
    // The box waits for the user; nothing else is started behind it.
    EXPECT_FALSE(game.waitForOutput("Game ending with stats:", 3000));
    // "exit" was asked for, yet the program must still be running, held by its box.
    EXPECT_TRUE(game.running()) << game.output();
    EXPECT_TRUE(savedGames(folder).empty());
    game.signal(SIGTERM);
    game.wait();
    expectNoSanitizerReport(game.errorOutput());
  }
}

TEST(KorvaneLoadScenario, AFolderNameStartsItsScenarioAndNoNameIsRefusedWithTheUsage) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // By its folder name, also where the translated name is not the folder's display form.
  for (const std::string name : {"salvage_run", "hold_the_ford"}) {
    SCOPED_TRACE(name);
    const std::string folder = folderWithSettings("load-scenario-" + name);
    KorvaneProcess game({"--load-scenario=" + name, "--verbose"}, folder, displayEnvironment());
    // For "salvage_run" this is "/scenarios/salvage_run/salvage_run.xml]": the end of a path
    // printed in brackets, which leaves the folders before it open.
    const std::string file = "/scenarios/" + name + "/" + name + ".xml]";
    EXPECT_TRUE(game.waitForOutput(file, 60000))
        << game.output().substr(0, 4000) << game.errorOutput();
    // The path may be printed before loading is finished, so a later failure gets time to show.
    EXPECT_FALSE(game.waitForOutput("An error occurred", 5000));
    EXPECT_TRUE(game.running());
    game.signal(SIGTERM);
    game.wait();
    EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
    expectNoSanitizerReport(game.errorOutput());
    if (name != "hold_the_ford") continue;
    // The scenario's opening box, wrapped, reaches the user.
    EXPECT_THAT(game.errorOutput(), HasSubstr("Hold the Ford\nScouts report emberkin gathering\n"
                                              "across the water. Fortify the ford:\n"));
  }

  // A name of no folder and no entry is told on the scenario screen, which stays.
  {
    const std::string folder = folderWithSettings("load-scenario-no-such");
    KorvaneProcess game({"--load-scenario=no_such_scenario", "--verbose"}, folder,
                        displayEnvironment());
    // This wait runs its full time when all is well, which also gives the program time to reach
    // the screen before it is checked to be running.
    EXPECT_FALSE(game.waitForOutput("scenarioInfo.file [", 8000)) << "no match starts";
    EXPECT_TRUE(game.running()) << game.output() << game.errorOutput();
    game.signal(SIGTERM);
    game.wait();
    EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
    expectNoSanitizerReport(game.errorOutput());
  }

  const std::string folder = folderWithSettings("load-scenario-none");
  // Without "=" and a name the program ends by itself, so no signal is needed and its status can
  // be checked.
  const KorvaneTest::KorvaneResult result =
      KorvaneTest::runKorvane({"--load-scenario"}, folder, displayEnvironment());
  EXPECT_EQ(result.status, 1) << KorvaneTest::both(result);
  // The first brackets hold the option as it was typed, the second the name taken from it, which
  // is empty here.
  EXPECT_THAT(result.out,
              HasSubstr("\nInvalid scenario name specified on commandline [--load-scenario] "
                        "scenario []\n\n"));
  EXPECT_THAT(result.out, HasSubstr("--load-scenario=x\t\tAuto load a scenario by scenario name."));
  expectNoSanitizerReport(result.err);
}

}  // namespace
