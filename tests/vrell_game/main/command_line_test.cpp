// The option rule every part of the program uses, the argument check, and how a value is taken
// apart.
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Vrell::Game;

namespace {

// One row of the search table. startIndex is the first argv entry that may match, and
// useArgumentLength turns the comparison round: normally the entry has to begin with the option,
// in that mode the option has to begin with the entry.
struct FindCase {
  std::vector<const char *> argv;
  const char *option;
  int startIndex;
  bool useArgumentLength;
  int expectedIndex;  // -1: not found
};

TEST(FindCommandArgument, MatchesACaseInsensitivePrefixAtItsFirstOccurrence) {
  const FindCase cases[] = {
      {{"korvane", "--verbose"}, "--verbose", 1, false, 1},
      {{"korvane", "--VERBOSE"}, "--verbose", 1, false, 1},
      {{"korvane", "--Verbose=1"}, "--verbose", 1, false, 1},
      {{"korvane", "--verb"}, "--verbose", 1, false, -1},
      {{"korvane", "--connecthost=10.0.0.5:7000"}, "--connect", 1, false, 1},
      {{"korvane", "--connect=10.0.0.5"}, "--connecthost", 1, false, -1},
      {{"korvane", "-x", "--use-ports=1", "--use-ports=2"}, "--use-ports", 1, false, 2},
      {{"--help"}, "--help", 1, false, -1},  // argv[0] is the program
      {{"--help"}, "--help", 0, false, 0},
      {{"korvane"}, "--help", 1, false, -1},
      // Whole-argument mode: the text begins with the entry.
      {{"--help", "--version"}, "--versionx", 0, true, 1},
      {{"--help", "--version"}, "--vers", 0, true, -1},
      {{"--help", "--version"}, "", 0, true, -1},
  };
  for (const FindCase &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " in " + c.argv.back());
    // 99 is neither -1 nor an index of any row, so a search that leaves the index untouched fails
    // the check below, even when it rightly returns false.
    int index = 99;
    const bool found = findCommandArgument(static_cast<int>(c.argv.size()), c.argv.data(), c.option,
                                           &index, c.startIndex, c.useArgumentLength);
    EXPECT_EQ(found, c.expectedIndex >= 0);
    EXPECT_EQ(index, c.expectedIndex) << "-1 when nothing matched";
  }
}

TEST(CommandLineOptions, TheTableHolds59DistinctOptionsAndEachArgumentIsCheckedAgainstIt) {
  // A set drops duplicates, so a repeated name would make its size smaller than 59. Adding or
  // removing an option means changing this number and the index of the last entry below.
  std::set<std::string> names(COMMAND_LINE_OPTIONS, COMMAND_LINE_OPTIONS + commandLineOptionCount);
  EXPECT_EQ(names.size(), 59u);
  EXPECT_STREQ(COMMAND_LINE_OPTIONS[0], "--help");
  EXPECT_STREQ(COMMAND_LINE_OPTIONS[58], "--verbose");
  for (const char *name : COMMAND_LINE_OPTIONS) EXPECT_TRUE(isKnownCommandArgument(name)) << name;

  // An argument is known when it begins with a table entry in any letter case. So "--versionx"
  // passes through "--version", whereas "--hel" stops short of "--help" and "help" lacks the
  // dashes.
  const std::pair<const char *, bool> arguments[] = {
      {"--HELP=1", true},
      {"--versionx", true},
      {"--hel", false},
      {"-x", false},
      {"--bogus", false},
      {"", false},
      {"--disable-streflop-checks", true},
      {"--Show-Map-CRC=twin_fords", true},
      {"help", false},
  };
  for (const auto &[argument, known] : arguments) {
    EXPECT_EQ(isKnownCommandArgument(argument), known) << argument;
  }
}

// The expected results of one argument list at three stages: the pieces split at "=", whether they
// hold a value, and the list taken from that value.
struct PiecesCase {
  std::vector<const char *> argv;
  const char *option;
  bool onlyWithEquals;
  std::vector<std::string> pieces;
  bool hasValue;
  std::vector<std::string> list;
};

TEST(CommandArgumentValue, SplitsAtEveryEqualsSignAndListsAtEveryCommaKeepingEmptyPieces) {
  // For "--headless-server-mode=exit,,lan" the "=" gives two pieces and the commas of the second
  // give "exit", "" and "lan". Only the second piece counts for the value and the list: "--x==a"
  // has "" there, so it has no value although "a" follows, and its list is one empty string. With
  // no second piece the list is empty.
  const PiecesCase cases[] = {
      {{"k", "--headless-server-mode=exit,,lan"},
       "--headless-server-mode",
       false,
       {"--headless-server-mode", "exit,,lan"},
       true,
       {"exit", "", "lan"}},
      {{"k", "--use-ports=6000"}, "--use-ports", false, {"--use-ports", "6000"}, true, {"6000"}},
      {{"k", "--show-path-crc=techs/=tarnholm.7z"},
       "--show-path-crc",
       false,
       {"--show-path-crc", "techs/", "tarnholm.7z"},
       true,
       {"techs/"}},
      {{"k", "--x==a"}, "--x", false, {"--x", "", "a"}, false, {""}},
      {{"k", "--colorbits="}, "--colorbits", false, {"--colorbits", ""}, false, {""}},
      {{"k", "--colorbits"}, "--colorbits", false, {"--colorbits"}, false, {}},
      {{"k"}, "--colorbits", false, {}, false, {}},
      // The first argument with "=" wins over an earlier one without.
      {{"k", "--load-mod", "--load-mod=abc"},
       "--load-mod",
       false,
       {"--load-mod", "abc"},
       true,
       {"abc"}},
      // "--connect" finds its value in "--connecthost".
      {{"k", "--connecthost=10.0.0.5:7000"},
       "--connect",
       false,
       {"--connecthost", "10.0.0.5:7000"},
       true,
       {"10.0.0.5:7000"}},
      // "--load-saved-game" takes a value only from an argument with "=".
      {{"k", "--load-saved-game"}, "--load-saved-game", true, {}, false, {}},
      {{"k", "--load-saved-game=save1"},
       "--load-saved-game",
       true,
       {"--load-saved-game", "save1"},
       true,
       {"save1"}},
  };
  for (const PiecesCase &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " in " + c.argv.back());
    // The same pieces feed both calls below, so a wrong split can show up as up to three failures
    // in one row.
    const std::vector<std::string> pieces = getCommandArgumentPieces(
        static_cast<int>(c.argv.size()), c.argv.data(), c.option, c.onlyWithEquals);
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(hasCommandArgumentValue(pieces), c.hasValue);
    EXPECT_EQ(getCommandArgumentList(pieces), c.list);
  }
}

// The two sets overlap without either holding the other: "--version" is in both, "--sdl-info" only
// in the first, "--help" only in the second and "--verbose" in neither.
TEST(CommandLineModes, InformationOptionsAndTimerOnlyOptionsAreTheirOwnSets) {
  struct Case {
    const char *argument;
    bool information;
    bool timerOnly;
  };
  const Case cases[] = {
      {"--version", true, true},
      {"--VERSION", true, true},
      {"--sdl-info", true, false},
      {"--lua-info", true, false},
      {"--opengl-info", true, false},
      {"--show-ini-settings", true, true},
      {"--list-maps=island*", true, true},
      {"--validate-tileset=dunes", true, false},
      {"--help", false, true},
      {"--headless-server-mode=vps", false, true},
      {"--headless-server-status", false, true},
      {"--show-path-crc=a=b", false, true},
      {"--starthost", false, false},
      {"--verbose", false, false},
  };
  for (const Case &c : cases) {
    // The option stands at index 1 because the first entry is the program's name.
    const char *argv[] = {"korvane", c.argument};
    EXPECT_EQ(hasInformationOption(2, argv), c.information) << c.argument;
    EXPECT_EQ(needsTimerOnly(2, argv), c.timerOnly) << c.argument;
  }
}

}  // namespace
