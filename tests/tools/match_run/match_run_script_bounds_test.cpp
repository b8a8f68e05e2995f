// Scripts that would run away inside one library call or pile up timers and triggers, in a
// scenario of the test's own played by a host and its client, separate processes of the match
// tool inside the test program's own network namespace: every peer stops the script with the
// bound's error within the limit, and the match goes on, or ends with that error, alike on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "tools/match_run/match_run_data_root.h"
#include "tools/match_run/match_run_lines.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::expectNoSanitizerReport;
using KorvaneTest::linesStartingWith;
using KorvaneTest::worldLines;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HasSubstr;

const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
constexpr auto runLimit = seconds(200);
// What the script may cost a peer before its bound stops it.
constexpr double boundLimitSeconds = 5.0;
constexpr int matchFrames = 300;
// A script stopped during play stops at world frame 120 (its timer's 3 seconds at 40 frames a
// second), 20 frames or half a second of play after the printed frame 100.
constexpr auto playLeadTime = milliseconds(500);

const char *const instructionError = "script exceeded 100000000 instructions";

struct ScriptCase {
  const char *name;
  const char *code;
  const char *error;
  // Run from a timer during play, not from the scenario's start.
  bool duringPlay;
  int portOffset;
};

void PrintTo(const ScriptCase &c, std::ostream *out) {
  *out << c.name;
}

// At the start the script notes the clock and starts a one-second timer, whose firing after the
// bound's error prints "bound after S seconds": the error ends only the call that ran away.
std::string scenarioText(const ScriptCase &c) {
  const std::string startup = c.duringPlay ? "playTimer = startEfficientTimerEvent(3)\n"
                                           : std::string(
                                                 "boundFrom = os.clock()\n"
                                                 "clockTimer = startEfficientTimerEvent(1)\n") +
                                                 c.code + "\n";
  const std::string timer =
      c.duringPlay
          ? std::string("if triggeredTimerEventId() == playTimer then\n") + c.code + "\nend\n"
          : "if triggeredTimerEventId() == clockTimer then\n"
            "  print(string.format('bound after %.2f seconds', os.clock() - boundFrom))\n"
            "end\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<scenario>\n"
         "  <difficulty value=\"1\"/>\n"
         "  <players>\n"
         "    <player control=\"cpu\" faction=\"brinefolk\" team=\"1\"/>\n"
         "    <player control=\"network\" faction=\"brinefolk\" team=\"2\"/>\n"
         "  </players>\n"
         "  <map value=\"drill_square\"/>\n"
         "  <tileset value=\"reedmere\"/>\n"
         "  <tech-tree value=\"tideforge\"/>\n"
         "  <default-units value=\"true\"/>\n"
         "  <default-resources value=\"true\"/>\n"
         "  <default-victory-conditions value=\"false\"/>\n"
         "  <scripts>\n"
         "    <startup>\n" +
         startup +
         "</startup>\n"
         "    <timerTriggerEvent>\n" +
         timer +
         "</timerTriggerEvent>\n"
         "  </scripts>\n"
         "</scenario>\n";
}

// The scenario message boxes wrap their text over lines.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

class MatchRunScriptBoundsTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(MatchRunScriptBoundsTest, EveryPeerStopsTheScriptWithTheBoundsErrorAndTheMatchGoesOnAlike) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const ScriptCase &c = GetParam();
  const std::string name = std::string("bounds_") + c.name;
  const std::string root =
      KorvaneTest::scenarioDataRoot("script-bounds-" + std::string(c.name), {});
  std::filesystem::create_directories(root + "scenarios/" + name);
  KorvaneTest::writeFile(root + "scenarios/" + name + "/" + name + ".xml", scenarioText(c));

  const int port = 63130 + c.portOffset;
  const std::string prefix = KorvaneTest::scratchDir() + "script-bounds-" + c.name + "-";
  const std::string frames = "--frames=" + std::to_string(matchFrames);
  ChildProcess host(
      tool,
      {"--data=" + root, "--scenario=" + name, frames, "--host=" + std::to_string(port) + ",1"},
      prefix + "host");
  KorvaneTest::awaitHostListening(host);
  ChildProcess client(tool, {"--data=" + root, "--join=127.0.0.1:" + std::to_string(port), frames},
                      prefix + "client");
  ChildProcess *const peers[] = {&host, &client};

  if (c.duringPlay) {
    // Each peer ends with the error within the limit of the script's start.
    std::chrono::steady_clock::time_point seen[2];
    bool frameSeen[2] = {false, false};
    const auto end = std::chrono::steady_clock::now() + runLimit;
    while (!(frameSeen[0] && frameSeen[1]) && std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 2; ++i) {
        if (!frameSeen[i] && peers[i]->output().find("frame 100 world") != std::string::npos) {
          frameSeen[i] = true;
          seen[i] = std::chrono::steady_clock::now();
        }
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(frameSeen[0] && frameSeen[1]) << host.errors() << client.errors();
    for (int i = 0; i < 2; ++i) {
      const auto limit = seen[i] + playLeadTime +
                         milliseconds(static_cast<int>(boundLimitSeconds * 1000)) -
                         std::chrono::steady_clock::now();
      EXPECT_EQ(peers[i]->wait(std::chrono::duration_cast<milliseconds>(limit)), 1)
          << (i == 0 ? "host: " : "client: ") << peers[i]->errors();
      EXPECT_THAT(peers[i]->errors(),
                  HasSubstr(std::string("korvane_match_run: Error calling lua function "
                                        "[timerTriggerEvent] error: Runtime error: ") +
                            c.error));
    }
    const std::vector<std::string> lines = worldLines(host.output());
    EXPECT_EQ(lines.size(), 1u) << host.output();
    EXPECT_EQ(worldLines(client.output()), lines);
  } else {
    for (ChildProcess *peer : peers) {
      EXPECT_EQ(peer->wait(runLimit), 0) << peer->errors();
      const std::string out = oneLine(peer->output());
      // The scenario's message box tells the player.
      const std::size_t message = out.find("message [");
      ASSERT_NE(message, std::string::npos) << peer->output();
      EXPECT_THAT(out.substr(message), HasSubstr(c.error)) << peer->output();
      const std::vector<std::string> bound = linesStartingWith(peer->output(), "bound after ");
      ASSERT_EQ(bound.size(), 1u) << peer->output();
      double secondsTaken = -1;
      ASSERT_EQ(std::sscanf(bound[0].c_str(), "bound after %lf", &secondsTaken), 1) << bound[0];
      EXPECT_LT(secondsTaken, boundLimitSeconds) << bound[0];
    }
    // The match went on to its last frame after the error, the same on both peers.
    const std::vector<std::string> lines = worldLines(host.output());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(matchFrames / 100)) << host.output();
    EXPECT_EQ(worldLines(client.output()), lines);
  }
  expectNoSanitizerReport(host.errors() + client.errors());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchRunScriptBoundsTest,
    testing::Values(
        ScriptCase{"backtracking",
                   "local n = 40 string.find(('a'):rep(n), ('a?'):rep(n) .. ('a'):rep(n))",
                   instructionError, false, 0},
        ScriptCase{"lazy", "string.find(('a'):rep(3000), '.-.-b')", instructionError, false, 1},
        ScriptCase{"repeated", "for i = 1, 200 do local s = ('x'):rep(32 * 1024 * 1024) end",
                   instructionError, false, 2},
        ScriptCase{"timers", "for i = 1, 1000000 do startTimerEvent() end",
                   "too many timers (at most 10000)", false, 3},
        ScriptCase{"areas", "for i = 1, 1000000 do registerCellAreaTriggerEvent({1, 1, 3, 3}) end",
                   "too many cell triggers (at most 10000)", false, 4},
        ScriptCase{"lazy_during_play", "string.find(('a'):rep(3000), '.-.-b')", instructionError,
                   true, 5}),
    [](const testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

}  // namespace
