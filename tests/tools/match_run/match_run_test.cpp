// The match tool as a user runs it: separate processes over the repository's data, inside the
// test program's own network namespace, as the host it plays opens its admin socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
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
  MatchRun(const std::string &settings, int frames, const std::string &extra = "")
      : MatchRun("--settings='" + settings + "' --frames=" + std::to_string(frames) + " " + extra) {
  }
  // The data root and the given arguments.
  explicit MatchRun(const std::string &arguments) {
    errFile = KorvaneTest::scratchDir() + "match-run-" + std::to_string(counter++) + ".err";
    const std::string command = "cd '" + KorvaneTest::scratchDir() +
                                "' && '" KORVANE_BINARY_DIR "/tools/korvane_match_run' --data='" +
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

const std::string duel = KorvaneTest::fixturePath("match/cpu_duel.kvg");

// The fixtures are what the game's settings writer makes of them.
TEST(MatchRunTest, TheMatchFixturesAreTheSettingsWritersOwnFiles) {
  const std::string user = KorvaneTest::scratchDir() + "writer-user/";
  std::filesystem::create_directories(user);
  KorvaneTest::registeredGameSettings().setString("UserData_Root", user, true);
  for (const char *name : {"cpu_duel.kvg", "cpu_eight.kvg"}) {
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
        Case{duel, "--ai-threads=maybe", "Unknown argument [--ai-threads=maybe]"}}) {
    SCOPED_TRACE(c.error);
    const RunResult run = MatchRun(c.settings, 100, c.extra).finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.err, testing::Not(HasSubstr("Stack Trace")));
    EXPECT_TRUE(digestLines(run.out).empty());
  }
}

TEST(MatchRunTest, AScenarioRunsWithItsOwnSettingsAndPrintsTheMessagesItShows) {
  const RunResult run = MatchRun("--scenario=hold_the_ford --frames=100").finish();
  EXPECT_EQ(run.status, 0) << run.err;
  // The scenario calls functions that come later; its startup ends in the error message.
  EXPECT_THAT(run.out, HasSubstr("message [???error???] ???In [script_manager.cpp::Vrell::Game::"
                                 "ScriptManager::init"));
  EXPECT_THAT(run.out, HasSubstr("humanFaction: this function\nis not available yet]"));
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
