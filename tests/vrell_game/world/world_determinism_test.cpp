// The world step is the same in every run: eight factions of 25 units on the pack's eight_shoals,
// every unit sent to its mirrored cell at frame 1, give the same simulation digest every 100
// frames run twice, with the faction workers signalled one by one, through the frame barrier and
// walked inline, and in a fresh process under LANG=de_DE.UTF-8; short runs of the economy and the
// skirmish give the same digests in the three modes. The short runs are the ones the thread
// sanitizer looks at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/world/pack_world_support.h"
#include "world_run/world_run_match.h"

namespace {

using namespace Vrell::Game;
using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;

constexpr int factionCount = 8;
constexpr int unitsPerFaction = 25;
// Has to stay a multiple of digestPeriod: play also takes a digest at the last frame, so any other
// length would give one digest more than the division in the long test expects.
constexpr int longRunFrames = 2000;
// Gives two digests, at frame 100 and at the last frame, 120.
constexpr int shortRunFrames = 120;
// Frames between two compared digests.
constexpr int digestPeriod = 100;

// What one call of play saw. The digests are what the tests compare between runs; the counters
// only prove that the run had moving units in it, so that equal digests mean something.
struct MatchRun {
  std::vector<uint64_t> digests;
  int units = 0;
  int walkers = 0;  // units whose type can move
  int movingOrders = 0;
  // Units standing elsewhere at the end than at frame 1.
  int moved = 0;
  // In the order of positions: faction by faction, and by unit index within each.
  std::vector<Shared::Graphics::Vec2i> starts;
};

class WorldDeterminismTest : public PackWorldTest::PackWorldFixture {
 protected:
  // Plays a fresh match from start to end, so runs share nothing but their options. Orders are
  // prepared before the first step and given right after it, and the counters and start cells are
  // read before the second step.
  static MatchRun play(FactionHandOff handOff, int frames, const std::string &orders = "mirrored") {
    WorldRunOptions options = KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(),
                                                                factionCount, unitsPerFaction);
    options.frames = frames;
    options.handOff = handOff;
    options.orders = orders;
    MatchRun run;
    WorldRunMatch match(options);
    match.prepareOrders();
    run.units = match.unitCount();
    for (int frame = 1; frame <= frames; ++frame) {
      match.step();
      if (frame == 1) {
        match.giveFirstFrameOrders();
        countMoveOrders(match.world(), run);
      }
      // The last frame gets a digest even off the period, but only one when both conditions hold,
      // as at frame 2000.
      if (frame % digestPeriod == 0 || frame == frames) run.digests.push_back(match.digest());
      if (frame == 1) run.starts = positions(match.world());
    }
    const std::vector<Shared::Graphics::Vec2i> ends = positions(match.world());
    // Cells are paired by index, so the count is exact only while no faction gains or loses units.
    // The tests use it only as a lower bound, and the shorter list sets the end.
    for (std::size_t i = 0; i < ends.size() && i < run.starts.size(); ++i) {
      if (ends[i] != run.starts[i]) ++run.moved;
    }
    return run;
  }

  static std::vector<Shared::Graphics::Vec2i> positions(const World &world) {
    std::vector<Shared::Graphics::Vec2i> result;
    for (int f = 0; f < world.getFactionCount(); ++f) {
      const Faction *faction = world.getFaction(f);
      for (int i = 0; i < faction->getUnitCount(); ++i)
        result.push_back(faction->getUnit(i)->getPos());
    }
    return result;
  }

  // Adds to the counters of run without resetting them, so it is meant for one call per run. A
  // unit counts as a walker by its type, whatever it is doing, and as moving only if its current
  // command is a move; a unit without a command is skipped.
  static void countMoveOrders(const World &world, MatchRun &run) {
    for (int f = 0; f < world.getFactionCount(); ++f) {
      const Faction *faction = world.getFaction(f);
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        if (unit->getType()->getFirstCommandTypeOfClass(ccMove) != nullptr) ++run.walkers;
        const Command *command = unit->getCurrentCommand();
        if (command != nullptr && command->getCommandType()->getClass() == ccMove) {
          ++run.movingOrders;
        }
      }
    }
  }

  static std::string lines(const std::vector<uint64_t> &digests) {
    std::string text;
    for (uint64_t digest : digests) {
      // Sixteen hex digits with leading zeros, one digest a line. The child prints through this
      // same function, so its output can be compared as text. The cast matches %llx on platforms
      // where uint64_t is a plain unsigned long.
      text += Shared::Util::formatText("%016llx\n", static_cast<unsigned long long>(digest));
    }
    return text;
  }
};

TEST_F(WorldDeterminismTest, TwoThousandFramesGiveTheSameDigestsInEveryModeProcessAndLocale) {
  // The child first: it runs this test again up to here.
  const std::string locales = KorvaneTest::germanLocaleFolder();
  // The variables must be set before runInChild, because the new process takes its locale from the
  // environment.
  setenv("LANG", "de_DE.UTF-8", 1);
  // LC_ALL outranks LANG, so a value inherited from the caller would decide the locale instead.
  setenv("LC_ALL", "", 1);
  if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
  const KorvaneTest::ChildResult child = KorvaneTest::runInChild([&] {
    // The decimal comma is checked as well, because setlocale succeeding does not prove that the
    // locale is the German one.
    const bool german = std::setlocale(LC_ALL, "") != nullptr &&
                        std::string(std::localeconv()->decimal_point) == ",";
    // This first line is the header that the parent cuts off at the first newline; anything
    // printed before it would break the split.
    std::printf("%s\n", german ? "German" : "no German locale");
    std::printf("%s", lines(play(FactionHandOff::threads, longRunFrames).digests).c_str());
  });
  // Cleared before the parent's own runs, so that processes started by later tests don't inherit
  // the German settings.
  unsetenv("LANG");
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");

  // The reference for all the comparisons below, including the one with the child.
  const MatchRun first = play(FactionHandOff::threads, longRunFrames);
  EXPECT_EQ(first.units, factionCount * unitsPerFaction);
  // With 200 units and at most one building in each of the 8 factions, at least 192 can walk, and
  // the check on moved then asks for 96 or more.
  EXPECT_GE(first.walkers, first.units - factionCount) << "a building each at most";
  EXPECT_EQ(first.movingOrders, first.walkers) << "every unit that walks took its order";
  EXPECT_GE(first.moved, first.walkers / 2) << "the units walked";
  ASSERT_EQ(first.digests.size(), static_cast<std::size_t>(longRunFrames / digestPeriod));
  EXPECT_EQ(play(FactionHandOff::threads, longRunFrames).digests, first.digests) << "run again";
  EXPECT_EQ(play(FactionHandOff::barrier, longRunFrames).digests, first.digests) << "barrier";
  EXPECT_EQ(play(FactionHandOff::inlineWalk, longRunFrames).digests, first.digests) << "inline";

  ASSERT_EQ(child.status, 0) << child.err;
  const std::size_t header = child.out.find('\n');
  ASSERT_NE(header, std::string::npos) << child.out;
  EXPECT_EQ(child.out.substr(header + 1), lines(first.digests)) << "a fresh process";
  // Comes last on purpose: the digests have been compared by now, so a machine without the locale
  // still checks the fresh process, and a failure above still counts as a failure and not as a
  // skip.
  if (child.out.substr(0, header) != "German") {
    GTEST_SKIP() << "no de_DE.UTF-8 locale here: the fresh process ran in the C locale";
  }
}

TEST_F(WorldDeterminismTest, AShortRunGivesTheSameDigestsWithThreadsBarrierAndInline) {
  const MatchRun first = play(FactionHandOff::threads, shortRunFrames);
  EXPECT_EQ(play(FactionHandOff::barrier, shortRunFrames).digests, first.digests);
  EXPECT_EQ(play(FactionHandOff::inlineWalk, shortRunFrames).digests, first.digests);
}

// The workers' other searches: harvesters walking between resources and stores, fighters
// attacking across the map and towers guarding. The thread sanitizer looks at this one too.
TEST_F(WorldDeterminismTest,
       TheEconomyAndTheSkirmishGiveTheSameDigestsWithThreadsBarrierAndInline) {
  for (const char *orders : {"economy", "skirmish"}) {
    SCOPED_TRACE(orders);
    // Here the inline run is the reference, and the two threaded modes are held against it.
    const MatchRun walked = play(FactionHandOff::inlineWalk, shortRunFrames, orders);
    EXPECT_GT(walked.moved, factionCount) << "the order set set units walking";
    EXPECT_EQ(play(FactionHandOff::threads, shortRunFrames, orders).digests, walked.digests);
    EXPECT_EQ(play(FactionHandOff::barrier, shortRunFrames, orders).digests, walked.digests);
  }
}

TEST_F(WorldDeterminismTest, TheDigestSeesTheWorldsGeneratorAndAUnitsCell) {
  WorldRunMatch match(KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(), 2, 2));
  const uint64_t before = match.digest();
  EXPECT_EQ(match.digest(), before) << "reading changes nothing";
  // Only the draw matters: it advances the generator's state, and the number itself is dropped.
  match.world().getRandom()->rand();
  const uint64_t drawn = match.digest();
  EXPECT_NE(drawn, before);
  Unit *unit = match.world().getFaction(1)->getUnit(0);
  Map *map = match.world().getMap();
  map->clearUnitCells(unit, unit->getPos());
  // Compared with drawn and not with before, since the draw alone already makes the digest differ
  // from before.
  EXPECT_NE(match.digest(), drawn) << "the cell's occupant";
}

}  // namespace

namespace {

TEST(WorldRunArgumentsTest, TheToolsArgumentsAreReadOrRefusedWithTheUsage) {
  using Args = std::vector<std::string>;
  // The cases below replace entries by index: 4 is the faction list, 5 the frame count and 6 the
  // hand-off mode. With seven entries, index 7 is past the end and appends an option.
  const Args good = {"data", "tideforge", "reedmere", "eight_shoals", "brinefolk,emberkin",
                     "300",  "barrier"};
  const WorldRunOptions options = KorvaneWorldRun::parseWorldRunArguments(good);
  // The folder gains a trailing slash when read.
  EXPECT_EQ(options.dataFolder, "data/");
  EXPECT_EQ(options.factions, (std::vector<std::string>{"brinefolk", "emberkin"}));
  EXPECT_EQ(options.frames, 300);
  EXPECT_EQ(options.handOff, FactionHandOff::barrier);
  EXPECT_EQ(options.unitsPerFaction, 25);
  Args withUnits = good;
  withUnits.push_back("--units=7");
  EXPECT_EQ(KorvaneWorldRun::parseWorldRunArguments(withUnits).unitsPerFaction, 7);
  EXPECT_EQ(options.orders, "mirrored");
  Args withOrders = good;
  withOrders.push_back("--orders=economy");
  EXPECT_EQ(KorvaneWorldRun::parseWorldRunArguments(withOrders).orders, "economy");
  withOrders.back() = "--orders=skirmish";
  EXPECT_EQ(KorvaneWorldRun::parseWorldRunArguments(withOrders).orders, "skirmish");
  Args saving = good;
  saving.push_back("--save-at=1000");
  saving.push_back("--resume=run.xml");
  EXPECT_EQ(KorvaneWorldRun::parseWorldRunArguments(saving).saveAtFrame, 1000);
  EXPECT_EQ(KorvaneWorldRun::parseWorldRunArguments(saving).resumeFile, "run.xml");
  // These options were read from the plain argument list, so the two checks pin the defaults, as
  // those for 25 units and mirrored orders do above.
  EXPECT_EQ(options.saveAtFrame, 0);
  EXPECT_EQ(options.resumeFile, "");
  EXPECT_EQ(KorvaneWorldRun::parseHandOff("inline"), FactionHandOff::inlineWalk);
  EXPECT_EQ(KorvaneWorldRun::parseHandOff("threads"), FactionHandOff::threads);

  struct Case {
    std::size_t index;  // the argument replaced, or past the end: appended
    const char *value;
    const char *error;
  };
  // An empty unit count is reported as invalid, while an empty resume file or an unknown order set
  // is reported as an unknown argument. Save frame 0 is refused although 0 is the default of the
  // field.
  const Case cases[] = {{5, "-1", "Invalid frame count [-1]"},
                        {5, "12x", "Invalid frame count [12x]"},
                        {6, "fibers", "Unknown hand-off mode [fibers]"},
                        {4, "brinefolk,,emberkin", "Empty faction name in [brinefolk,,emberkin]"},
                        {7, "--units=", "Invalid unit count []"},
                        {7, "--fast", "Unknown argument [--fast]"},
                        {7, "--orders=chaos", "Unknown argument [--orders=chaos]"},
                        {7, "--save-at=0", "Invalid save frame [0]"},
                        {7, "--save-at=x", "Invalid save frame [x]"},
                        {7, "--resume=", "Unknown argument [--resume=]"}};
  for (const Case &c : cases) {
    Args args = good;
    if (c.index < args.size()) {
      args[c.index] = c.value;
    } else {
      args.push_back(c.value);
    }
    // Only a part of the message is matched, so the text around it may change freely.
    EXPECT_THAT(KorvaneTest::errorMessageOf([&] { KorvaneWorldRun::parseWorldRunArguments(args); }),
                testing::HasSubstr(c.error))
        << c.value;
  }
  EXPECT_THAT(KorvaneTest::errorMessageOf([] { KorvaneWorldRun::parseWorldRunArguments({"a"}); }),
              testing::HasSubstr("usage: korvane_world_run"));
}

}  // namespace

namespace {

// The tool's own run in the scratch folder: what it prints.
std::string worldRunOutput(const std::string &extraArguments) {
  // Running in the scratch folder lets one run save a file there and a later one open it by its
  // bare name. The paths are quoted against spaces; extraArguments is not, so the shell splits it
  // into several arguments.
  const std::string command = "cd '" + KorvaneTest::scratchDir() +
                              "' && '" KORVANE_BINARY_DIR "/tools/korvane_world_run' '" +
                              KorvaneTest::contentRoot() +
                              "' tideforge reedmere stone_ring brinefolk,emberkin 100 inline "
                              "--units=0 --orders=economy " +
                              extraArguments + " 2>/dev/null";
  FILE *child = popen(command.c_str(), "r");
  if (child == nullptr) return "(not started)";
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
  // Called after reading to the end, so the tool is never left blocked on a full pipe. On a
  // non-zero status the output is dropped and the status is returned as text.
  const int status = pclose(child);
  return status == 0 ? output : "(status " + std::to_string(status) + ")";
}

// The digest lines of a run.
std::string worldRunDigests(const std::string &extraArguments) {
  std::istringstream lines(worldRunOutput(extraArguments));
  std::string digests;
  for (std::string line; std::getline(lines, line);) {
    // The status line is kept too, so a failed run shows up in the comparison with its status.
    // Calling rfind with position 0 tests only the start of the line.
    if (line.find(" digest ") != std::string::npos || line.rfind("(status", 0) == 0) {
      digests += line + "\n";
    }
  }
  return digests;
}

TEST(WorldRunSaveTest, ARunSavedAfterItsFirstFrameResumesWithItsOrders) {
  // The orders of frame 1 are in the save: the resumed run gives none of its own.
  const std::string uninterrupted = worldRunDigests("--save-at=1");
  // The save at frame 1 comes before the first digest at frame 100, so the saving run and the
  // resumed one can print the same digest lines. The saving run has to go first, as it writes the
  // file that the other reads.
  ASSERT_EQ(uninterrupted.rfind("frame 100 digest ", 0), 0u) << uninterrupted;
  EXPECT_EQ(worldRunDigests("--resume=korvane-world-run-1.xml"), uninterrupted);
}

TEST(WorldRunSummaryTest, TheRunEndsWithEachFactionsLivingUnitsResourcesAndDefeat) {
  const std::string output = worldRunOutput("");
  const std::size_t at = output.find("summary after frame 100\n");
  ASSERT_NE(at, std::string::npos) << output;
  const std::size_t lastDigest = output.rfind(" digest ");
  // If no digest was printed, rfind gives npos, the largest value, and this check fails as well.
  EXPECT_LT(lastDigest, at) << "the digests come first, unchanged";
  std::istringstream lines(output.substr(at));
  std::string line;
  std::getline(lines, line);
  // The groups are the index, the name, the total and an optional tail with the count of each
  // type. For a tail such as ": some_type 3, other_type 2", typeCount finds 3 and 2, which must
  // add up to a total of 5; without a tail the sum is 0.
  const std::regex factionLine(R"(faction (\d) (brinefolk|emberkin): (\d+) units(: .*)?)");
  const std::regex typeCount(R"(([a-z_]+) (\d+))");
  std::vector<std::string> resourceNames;
  // Names are read from the pack, so a resource added there is checked without a change here. The
  // iterator's order is unspecified, which is why each name is searched for anywhere in the line.
  for (const auto &entry : std::filesystem::directory_iterator(KorvaneTest::contentRoot() +
                                                               "/techs/tideforge/resources")) {
    resourceNames.push_back(entry.path().filename().string());
  }
  // Each faction takes three lines in a fixed order: units, resources, defeat. A missing line
  // stops the test at the getline that wanted it.
  for (int f = 0; f < 2; ++f) {
    ASSERT_TRUE(std::getline(lines, line));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, factionLine)) << line;
    EXPECT_EQ(match[1].str(), std::to_string(f));
    const int total = std::stoi(match[3].str());
    int byType = 0;
    const std::string types = match[4].str();
    for (std::sregex_iterator it(types.begin(), types.end(), typeCount), end; it != end; ++it) {
      byType += std::stoi((*it)[2].str());
    }
    EXPECT_GT(total, 0) << "the economy's workers and buildings live";
    EXPECT_EQ(byType, total) << line;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line.rfind("  resources: ", 0), 0u) << line;
    for (const std::string &name : resourceNames) {
      // The space before the name and the comma or line end after the number make the whole entry
      // match, not the tail of a longer name. A negative amount is accepted.
      EXPECT_TRUE(std::regex_search(line, std::regex(" " + name + " -?\\d+(,|$)")))
          << name << " in " << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    // The check for a living unit above does not stop the test, so the defeat line is still
    // compared when the total is 0.
    EXPECT_EQ(line, total == 0 ? "  defeated: yes" : "  defeated: no");
  }
}

}  // namespace
