// The match tool as a user runs it: separate processes over the repository's data, inside the
// test program's own network namespace, as the host it plays opens its admin socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/core_data.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class MatchRun {
 public:
  // The launcher goes before the program: variables of its environment, a wrapper.
  MatchRun(const std::string &settings, int frames, const std::string &extra = "",
           const std::string &launcher = "")
      : MatchRun("--settings='" + settings + "' --frames=" + std::to_string(frames) + " " + extra,
                 launcher) {}
  // The data root and the given arguments.
  explicit MatchRun(const std::string &arguments, const std::string &launcher = "") {
    errFile = KorvaneTest::scratchDir() + "match-run-" + std::to_string(counter++) + ".err";
    const std::string command = "cd '" + KorvaneTest::scratchDir() + "' && " + launcher +
                                " '" KORVANE_BINARY_DIR "/tools/korvane_match_run' --data='" +
                                KorvaneTest::contentRoot() + "' " + arguments + " 2>'" + errFile +
                                "'";
    child = popen(command.c_str(), "r");
  }
  RunResult finish() {
    RunResult run;
    if (child == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) run.out += buffer;
    const int status = pclose(child);
    child = nullptr;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = KorvaneTest::readFile(errFile);
    return run;
  }
  ~MatchRun() {
    if (child != nullptr) pclose(child);
  }

 private:
  static inline int counter = 0;
  std::string errFile;
  FILE *child = nullptr;
};

std::vector<std::string> digestLines(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("frame ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The lines that two runs of one match must share: digests and defeats.
std::vector<std::string> matchLines(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("frame ", 0) == 0 || line.rfind("defeated ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// "defeated F at frame N" as faction to frame.
std::map<int, int> defeats(const std::string &out) {
  std::map<int, int> result;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    int faction = -1;
    int frame = -1;
    if (std::sscanf(line.c_str(), "defeated %d at frame %d", &faction, &frame) == 2) {
      EXPECT_TRUE(result.emplace(faction, frame).second) << "defeated twice: " << line;
    }
  }
  return result;
}

// The summary line of each faction as its named counts.
std::map<int, std::map<std::string, int>> summaries(const std::string &out) {
  std::map<int, std::map<std::string, int>> result;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::string word;
    int faction = -1;
    if (!(words >> word) || word != "summary" || !(words >> word >> faction)) continue;
    for (int count = 0; words >> word >> count;) result[faction][word] = count;
  }
  return result;
}

// The lines of the statistics block that closes a run, from its first line on.
std::vector<std::string> closingLines(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  bool inBlock = false;
  for (std::string line; std::getline(text, line);) {
    inBlock = inBlock || line == "Game ending with stats:";
    if (inBlock) lines.push_back(line);
  }
  return lines;
}

// Whether the closing block names faction's player victorious: -1 without its line.
int victoryOf(const std::vector<std::string> &block, int faction) {
  const std::string start = "player #" + std::to_string(faction) + " ";
  for (const std::string &line : block) {
    if (line.rfind(start, 0) != 0) continue;
    if (line.find(" victory: 1 ") != std::string::npos) return 1;
    if (line.find(" victory: 0 ") != std::string::npos) return 0;
  }
  return -1;
}

const std::string duel = KorvaneTest::fixturePath("match/cpu_duel.kvg");

// The fixtures are what the game's settings writer makes of them.
TEST(MatchRunTest, TheMatchFixturesAreTheSettingsWritersOwnFiles) {
  const std::string user = KorvaneTest::scratchDir() + "writer-user/";
  std::filesystem::create_directories(user);
  KorvaneTest::registeredGameSettings().setString("UserData_Root", user, true);
  for (const char *name :
       {"cpu_duel.kvg", "cpu_eight.kvg", "brine_vs_idle.kvg", "ember_vs_idle.kvg", "cpu_drill.kvg",
        "mega_brine_vs_easy_ember.kvg", "mega_ember_vs_easy_brine.kvg", "net_four.kvg"}) {
    SCOPED_TRACE(name);
    const std::string fixture = KorvaneTest::fixturePath(std::string("match/") + name);
    Vrell::Game::GameSettings settings;
    Vrell::Game::CoreData &coreData = Vrell::Game::CoreData::getInstance();
    ASSERT_TRUE(coreData.loadGameSettingsFromFile(fixture, &settings));
    ASSERT_TRUE(coreData.saveGameSettingsToFile(name, &settings));
    EXPECT_EQ(KorvaneTest::readFile(user + name), KorvaneTest::readFile(fixture));
  }
  KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
}

TEST(MatchRunTest, TheFirstMatchesRunTheirFramesAndPrintEveryHundred) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const std::string &settings :
       {duel, KorvaneTest::contentRoot() + "data/defaultGameSetup.kvg",
        KorvaneTest::fixturePath("match/cpu_eight.kvg")}) {
    SCOPED_TRACE(settings);
    const RunResult run = MatchRun(settings, 2400).finish();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = digestLines(run.out);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_THAT(lines.front(),
                testing::MatchesRegex("frame 100 world [0-9a-f]{16} ai [0-9a-f]{16}"));
    // Every match of these has computer players, whose engines the digest covers.
    EXPECT_THAT(lines.front(), testing::Not(testing::EndsWith(" ai 0000000000000000")));
    EXPECT_THAT(lines.back(), testing::StartsWith("frame 2400 world "));
    EXPECT_THAT(run.out, HasSubstr("New game has started...\n"));
  }
}

TEST(MatchRunTest, TwoProcessesThreadsOnOrOffAndTheThreadManagerPrintTheSameLines) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MatchRun first(duel, 1000);
  MatchRun second(duel, 1000);
  MatchRun inlineAi(duel, 1000, "--ai-threads=off");
  MatchRun managed(duel, 1000, "--thread-manager=on");
  const RunResult a = first.finish();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(digestLines(a.out).size(), 10u);
  for (MatchRun *other : {&second, &inlineAi, &managed}) {
    const RunResult b = other->finish();
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(digestLines(b.out), digestLines(a.out));
  }
  // The digest follows the world: a longer match ends elsewhere.
  EXPECT_NE(digestLines(a.out).back(), digestLines(MatchRun(duel, 1100).finish().out).back());
}

TEST(MatchRunTest, EightPlayersPrintTheSameLinesInEveryWayOfRunning) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string eight = KorvaneTest::fixturePath("match/cpu_eight.kvg");
  const std::string germanFolder = KorvaneTest::germanLocaleFolder();
  // The C library keeps the locale path that LOCPATH names for the life of the process, which
  // the leak checker of the tool's own process must be told.
  const std::string german =
      "LANG=de_DE.UTF-8" + (germanFolder.empty()
                                ? ""
                                : " LOCPATH='" + germanFolder +
                                      "' LSAN_OPTIONS=suppressions=" KORVANE_SOURCE_DIR
                                      "/tests/support/lsan.supp:print_suppressions=0");
  struct Way {
    const char *name;
    std::string extra;
    std::string launcher;
  };
  const Way ways[] = {{"a second process", "", ""},
                      {"computer players on the main thread", "--ai-threads=off", ""},
                      {"the thread manager", "--thread-manager=on", ""},
                      {"a German environment", "", german},
                      {"one processor", "", "taskset -c 0"}};
  MatchRun first(eight, 4800);
  std::vector<std::unique_ptr<MatchRun>> others;
  for (const Way &way : ways) {
    others.push_back(std::make_unique<MatchRun>(eight, 4800, way.extra, way.launcher));
  }
  const RunResult a = first.finish();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(digestLines(a.out).size(), 48u);
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(ways[i].name);
    const RunResult b = others[i]->finish();
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(matchLines(b.out), matchLines(a.out));
  }
}

// Eight computer players, each on its worker thread, through a thousand frames: in the
// thread-sanitizer build the tool reports any race on its error output and exits otherwise.
TEST(MatchRunTest, EightComputerPlayersOnWorkerThreadsRunAThousandFramesCleanly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const RunResult run = MatchRun(KorvaneTest::fixturePath("match/cpu_eight.kvg"), 1000).finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, testing::Not(HasSubstr("ThreadSanitizer")));
  EXPECT_EQ(digestLines(run.out).size(), 10u);
}

// A normal computer player finishes off the other faction's idle player within twenty minutes
// of game time, and is not defeated itself.
TEST(MatchRunTest, AComputerPlayerDefeatsAnIdlePlayerOfEitherFaction) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int twentyMinutes = 20 * 60 * 40;
  MatchRun brine(KorvaneTest::fixturePath("match/brine_vs_idle.kvg"), twentyMinutes);
  MatchRun ember(KorvaneTest::fixturePath("match/ember_vs_idle.kvg"), twentyMinutes);
  const struct {
    const char *name;
    MatchRun *run;
    int idleFaction;
  } cases[] = {{"brinefolk against idle emberkin", &brine, 1},
               {"emberkin against idle brinefolk", &ember, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = c.run->finish();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<int, int> defeated = defeats(run.out);
    ASSERT_EQ(defeated.size(), 1u)
        << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_EQ(defeated.begin()->first, c.idleFaction);
    EXPECT_GT(defeated.begin()->second, 0);
    EXPECT_LE(defeated.begin()->second, twentyMinutes);
    // The run ends with the decision, the computer's side victorious.
    EXPECT_THAT(run.out, HasSubstr("\ndecided at frame "));
    EXPECT_LE(digestLines(run.out).size(), 480u);
    const std::vector<std::string> block = closingLines(run.out);
    EXPECT_EQ(victoryOf(block, c.idleFaction), 0) << run.out;
    EXPECT_EQ(victoryOf(block, 1 - c.idleFaction), 1) << run.out;
  }
}

// Two computer players over ten minutes each go the whole way: harvest, a farm, a producer,
// warriors, an upgrade, and kills on both sides.
TEST(MatchRunTest, TwoComputerPlayersBuildUpTrainResearchAndFight) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const RunResult run =
      MatchRun(KorvaneTest::fixturePath("match/cpu_drill.kvg"), 24000, "--summary").finish();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(digestLines(run.out).size(), 240u);
  EXPECT_TRUE(defeats(run.out).empty());
  const auto summary = summaries(run.out);
  ASSERT_EQ(summary.size(), 2u) << run.out;
  for (const auto &[faction, counts] : summary) {
    SCOPED_TRACE(faction);
    for (const char *count :
         {"harvested", "farms", "producers", "warriors", "upgrades", "kills", "deaths"}) {
      ASSERT_EQ(counts.count(count), 1u) << count;
      EXPECT_GT(counts.at(count), 0) << count;
    }
  }
}

TEST(MatchRunTest, AMissingMapOrBadArgumentsEndWithOneAndTheError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string settings = KorvaneTest::scratchDir() + "missing_map.kvg";
  std::string text = KorvaneTest::readFile(duel);
  text.replace(text.find("Map=split_estuary"), 17, "Map=nowhere_isle");
  KorvaneTest::writeFile(settings, text);
  struct Case {
    std::string settings;
    std::string extra;
    std::string error;
  };
  for (const Case &c :
       {Case{settings, "", "korvane_match_run: Map not found [nowhere_isle]"},
        Case{KorvaneTest::scratchDir() + "no_such.kvg", "", "Settings file not found"},
        Case{duel, "--frames=ten", "Invalid frame count [ten]"},
        Case{duel, "--ai-threads=maybe", "Unknown argument [--ai-threads=maybe]"},
        Case{duel, "--host=70000,2", "Invalid host [70000,2]"},
        Case{duel, "--host=62950", "Invalid host [62950]"},
        Case{duel, "--host=62950,8", "Invalid host [62950,8]"},
        Case{duel, "--join=127.0.0.1", "Invalid address [127.0.0.1]"},
        Case{duel, "--join=nohost:62950", "Invalid address [nohost:62950]"},
        Case{duel, "--join=127.0.0:62950", "Invalid address [127.0.0:62950]"},
        Case{duel, "--join=127.0.0.1:62950", "--settings and --join both given"},
        Case{duel, "--pause=100,1", "Only the host pauses"},
        Case{duel, "--host=62950,1 --pause=100", "Invalid pause [100]"},
        Case{duel, "--host=62950,1", "The settings have 0 network slots for 1 clients"}}) {
    SCOPED_TRACE(c.error);
    const RunResult run = MatchRun(c.settings, 100, c.extra).finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.err, testing::Not(HasSubstr("Stack Trace")));
    EXPECT_TRUE(digestLines(run.out).empty());
  }
}

// Half an hour of game time at 40 world frames a second.
constexpr int halfAnHourFrames = 72000;

TEST(MatchRunTest, AMegaComputerAgainstAnEasyOneIsDecidedWithinHalfAnHour) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string fixtures[] = {KorvaneTest::fixturePath("match/mega_brine_vs_easy_ember.kvg"),
                                  KorvaneTest::fixturePath("match/mega_ember_vs_easy_brine.kvg")};
  MatchRun first(fixtures[0], halfAnHourFrames);
  MatchRun again(fixtures[0], halfAnHourFrames);
  MatchRun second(fixtures[1], halfAnHourFrames);
  const RunResult runs[] = {first.finish(), second.finish()};
  for (const RunResult &run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\ndecided at frame "));
    const std::vector<std::string> block = closingLines(run.out);
    ASSERT_GE(block.size(), 8u) << run.out;
    EXPECT_EQ(block[1], "-----------------------");
    EXPECT_THAT(block, testing::Contains("Faction count: 2"));
    EXPECT_EQ(victoryOf(block, 0) + victoryOf(block, 1), 1) << "one winner, one loser";
    EXPECT_NE(victoryOf(block, 0), -1);
    EXPECT_NE(victoryOf(block, 1), -1);
    EXPECT_EQ(block.back(), "-----------------------");
  }
  // The same match to its end: the same digests, the same frame and the same block.
  const RunResult repeated = again.finish();
  EXPECT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.out, runs[0].out);
}

TEST(MatchRunTest, AScenarioRunsWithItsOwnSettingsAndPrintsTheMessagesItShows) {
  const RunResult run = MatchRun("--scenario=hold_the_ford --frames=100").finish();
  EXPECT_EQ(run.status, 0) << run.err;
  // Its startup runs to its end: the opening message shows and no error does.
  EXPECT_THAT(run.out, HasSubstr("\nmessage [Hold the Ford] Scouts report emberkin gathering\n"));
  EXPECT_THAT(run.out, testing::Not(HasSubstr("error")));
  EXPECT_EQ(digestLines(run.out).size(), 1u);

  for (const char *arguments : {"--scenario=no_such_scenario --frames=10",
                                "--scenario=hold_the_ford --settings=x.kvg "
                                "--frames=10"}) {
    SCOPED_TRACE(arguments);
    const RunResult bad = MatchRun(arguments).finish();
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, testing::AnyOf(HasSubstr("Scenario not found [no_such_scenario]"),
                                        HasSubstr("Missing arguments")));
    EXPECT_TRUE(digestLines(bad.out).empty());
  }
}

}  // namespace
