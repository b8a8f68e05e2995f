// The settings report over a fixture pair of game settings and key bindings, each with a main
// and a user file.
#include "main/settings_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global/config.h"
#include "support/test_support.h"

using Vrell::Game::Config;

namespace {

// Checks the exact text that the settings report prints for given command-line arguments. The
// fixture writes four small ini files to a scratch folder, loads them as two merged pairs, and its
// report() runs the printer with a made-up argument list and hands back what went to stdout. One
// test compares the unfiltered report, the other walks a table of arguments and expected texts.
// Comparisons cover the whole output, so a changed tab, heading or property order fails them.
struct ReportFixture {
  ReportFixture() {
    const std::string dir = KorvaneTest::scratchDir() + "settings_report/";
    // The two password names differ only in their ending: the first is expected masked, the
    // second, with Password in mid-name, in plain text. The last two names are 8 and 9 characters
    // long, to sit on either side of a tab stop.
    KorvaneTest::writeFile(dir + "game.ini",
                           "DebugMode=false\n"
                           "Lang=english\n"
                           "TranslationGetURLPassword=secret\n"
                           "TranslationGetURLPasswordHint=hint\n"
                           "ABCDEFGH=8\n"
                           "ABCDEFGHI=9\n");
    // UserOnly stands first here yet is expected last in the report, while Lang keeps its place
    // from the main file and takes the value deutsch.
    KorvaneTest::writeFile(dir + "gameuser.ini", "UserOnly=1\nLang=deutsch\n");
    KorvaneTest::writeFile(dir + "keys.ini", "HotKeyX=x\nHotKeyY=y\n");
    KorvaneTest::writeFile(dir + "keysuser.ini", "NewKey=n\nHotKeyY=z\n");
    // Types that are no default type keep the paths exactly as given.
    game = std::make_unique<Config>(Config::ConfigTypes{7, 8},
                                    Config::FileNames{dir + "game.ini", dir + "gameuser.ini"},
                                    Config::MustExist{true, false});
    keys = std::make_unique<Config>(Config::ConfigTypes{9, 10},
                                    Config::FileNames{dir + "keys.ini", dir + "keysuser.ini"},
                                    Config::MustExist{true, false});
  }

  // The list is taken by value because the printer wants writable char pointers, which point
  // straight into these strings.
  std::string report(std::vector<std::string> arguments) const {
    // The program name has to go in before the pointers are collected, since inserting moves the
    // strings and would leave earlier pointers stale.
    arguments.insert(arguments.begin(), "korvane");
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    testing::internal::CaptureStdout();
    Vrell::Game::printIniSettingsReport(static_cast<int>(argv.size()), argv.data(), *game, *keys);
    // Reading the captured text also ends the capture, which lets the next call start its own.
    return testing::internal::GetCapturedStdout();
  }

  // Held by pointer so that the constructor can write the files first and build the settings from
  // them afterwards.
  std::unique_ptr<Config> game;
  std::unique_ptr<Config> keys;
};

const char *const settingsHeading = "\nMain settings report\n====================\n";
const char *const keysHeading =
    "\n\nMain key binding settings report\n====================================\n";
// Expected only with a non-empty filter, followed by the requested names one per line, even those
// that match nothing.
const char *const filterHeading = "Filtering properties and only looking for the following:\n";

// Both sections share one value column. HotKeyX takes 15 + 7 + 1 = 23 characters, so four tabs
// lead through 24, 32 and 40 to 48, although no key binding name is long.
TEST(SettingsReport, TheWholeReportTakesUserValuesAddsUserOnlyKeysAndAlignsTheValues) {
  // The widest name (29 characters) needs five tab stops: every value starts at column 48.
  const std::string expected = std::string(settingsHeading) +
                               "Property Name [DebugMode]\t\t\tValue [false]\n"
                               "Property Name [Lang]\t\t\t\tValue [deutsch]\n"
                               "Property Name [TranslationGetURLPassword]\tValue [*****]\n"
                               "Property Name [TranslationGetURLPasswordHint]\tValue [hint]\n"
                               "Property Name [ABCDEFGH]\t\t\tValue [8]\n"
                               "Property Name [ABCDEFGHI]\t\t\tValue [9]\n"
                               "Property Name [UserOnly]\t\t\tValue [1]\n" +
                               keysHeading +
                               "Property Name [HotKeyX]\t\t\t\tValue [x]\n"
                               "Property Name [HotKeyY]\t\t\t\tValue [z]\n"
                               "Property Name [NewKey]\t\t\t\tValue [n]\n";
  const ReportFixture fixture;
  EXPECT_EQ(fixture.report({"--show-ini-settings"}), expected);
  EXPECT_EQ(fixture.report({"--show-ini-settings="}), expected) << "an empty filter shows all";
}

// The value column follows the widest name that passes the filter, not the widest of all. With
// DebugMode and HotKeyY the labels end at 25 and 23, so one tab and two tabs both reach 32.
TEST(SettingsReport, FiltersMaskingAndTabs) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // The key binding heading is expected even though no binding matches.
  const std::string debugModeOnly = std::string(filterHeading) + "DebugMode\n" + settingsHeading +
                                    "Property Name [DebugMode]\tValue [false]\n" + keysHeading;
  const Case cases[] = {
      {{"--show-ini-settings=DebugMode"}, debugModeOnly},
      {{"--show-ini-settings= DebugMode "}, debugModeOnly},
      {{"--verbose", "--SHOW-INI-SETTINGS=DebugMode"}, debugModeOnly},
      // Only the first argument with "=" gives the filter.
      {{"--show-ini-settings=DebugMode", "--show-ini-settings=Lang"}, debugModeOnly},
      {{"--show-ini-settings=DebugMode,HotKeyY"},
       std::string(filterHeading) + "DebugMode\nHotKeyY\n" + settingsHeading +
           "Property Name [DebugMode]\tValue [false]\n" + keysHeading +
           "Property Name [HotKeyY]\t\tValue [z]\n"},
      {{"--show-ini-settings=TranslationGetURLPassword,TranslationGetURLPasswordHint"},
       std::string(filterHeading) + "TranslationGetURLPassword\nTranslationGetURLPasswordHint\n" +
           settingsHeading + "Property Name [TranslationGetURLPassword]\tValue [*****]\n" +
           "Property Name [TranslationGetURLPasswordHint]\tValue [hint]\n" + keysHeading},
      // A name of 8 characters ends on a tab stop, one of 9 needs one tab more to reach the next.
      {{"--show-ini-settings=ABCDEFGH"},
       std::string(filterHeading) + "ABCDEFGH\n" + settingsHeading +
           "Property Name [ABCDEFGH]Value [8]\n" + keysHeading},
      {{"--show-ini-settings=ABCDEFGHI"},
       std::string(filterHeading) + "ABCDEFGHI\n" + settingsHeading +
           "Property Name [ABCDEFGHI]\tValue [9]\n" + keysHeading},
      {{"--show-ini-settings=Nothing"},
       std::string(filterHeading) + "Nothing\n" + settingsHeading + keysHeading},
      // Names are compared exactly.
      {{"--show-ini-settings=debugmode"},
       std::string(filterHeading) + "debugmode\n" + settingsHeading + keysHeading},
      {{"--version"}, ""},
  };
  const ReportFixture fixture;
  for (const Case &c : cases) {
    // The message shows the last argument, which for the case with two filters is Lang, the one
    // that is ignored.
    EXPECT_EQ(fixture.report(c.arguments), c.expected) << c.arguments.back();
  }
}

}  // namespace
