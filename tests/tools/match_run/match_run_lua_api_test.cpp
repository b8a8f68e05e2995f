// The scripts' game functions in whole matches of the match tool: a scenario that calls each of
// them with good and hostile arguments runs to its scripted end, and a scenario's morphs of a
// computer player's and a network player's unit run alike on a host and its client, separate
// processes in the test program's own network namespace.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/script_api.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "tools/match_run/match_run_data_root.h"
#include "tools/match_run/match_run_lines.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::expectNoSanitizerReport;
using KorvaneTest::linesStartingWith;
using KorvaneTest::worldLines;
using std::chrono::seconds;
using testing::HasSubstr;

// Two tests start the match tool as child processes and judge it by its exit code and printed
// lines, picked out by their first word. The first runs one process, with a WatchedPort opened
// beforehand and asked after the process has ended whether anything connected. The second runs a
// host and then a client, and compares their lines with each other and with exact texts. Standard
// error serves for join messages and sanitizer reports, and is shown when a run fails.
const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
// The limit holds for each wait, not for a whole test: the morph test waits for the client and
// then for the host, up to 200 seconds each.
constexpr auto runLimit = seconds(200);

std::string scenarioDataRoot() {
  return KorvaneTest::scenarioDataRoot("lua-api-root", {"lua_api_calls", "lua_api_morph"});
}

// A listening socket on loopback that nobody should reach.
class WatchedPort {
 public:
  // Non-blocking, so that accept in wasReached returns at once when nobody has connected instead
  // of hanging the test.
  explicit WatchedPort(int port) : fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    // Has to come before bind, which is where the option takes effect.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Stays false when either call fails, and listen is not tried after a failed bind. The test
    // must check isListening first, since a port that does not listen could not show that it was
    // reached.
    listening =
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
  }
  ~WatchedPort() { close(fd); }
  bool isListening() const { return listening; }
  // Whether a connection waits to be accepted.
  bool wasReached() const {
    // The kernel completes a connection into the backlog without an accept, so one made during the
    // run is still found here after the tool has exited. Each call takes one waiting connection
    // off the queue.
    const int peer = accept(fd, nullptr, nullptr);
    // An empty queue gives EAGAIN or EWOULDBLOCK and means not reached. Another accept error
    // counts as reached, so that a broken check fails the test rather than passing it.
    if (peer < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    close(peer);
    return true;
  }

 private:
  int fd;
  bool listening = false;
};

TEST(MatchRunLuaApiTest, EveryFunctionIsCalledWellAndHostilelyAndTheScriptEndsTheMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The port the fixture's hostile video address names.
  const WatchedPort watched(61311);
  ASSERT_TRUE(watched.isListening());
  const std::string root = scenarioDataRoot();
  ChildProcess run(tool, {"--data=" + root, "--scenario=lua_api_calls", "--frames=400"},
                   KorvaneTest::scratchDir() + "lua-api-calls");
  ASSERT_EQ(run.wait(runLimit), 0) << run.errors();
  const std::string out = run.output();

  // Comparing the whole list demands exactly one summary line as well as its zero; a script that
  // stopped before printing it would give an empty list and fail.
  EXPECT_EQ(linesStartingWith(out, "failed "), std::vector<std::string>{"failed checks 0"}) << out;
  EXPECT_EQ(linesStartingWith(out, "decided at frame ").size(), 1u) << "the script ended it";
  EXPECT_THAT(out, HasSubstr("victory: 1"));
  // Each hostile call was refused with its own text: one line per refusal of the script.
  const std::string script =
      KorvaneTest::readFile(KorvaneTest::fixturePath("scenarios/lua_api_calls/lua_api_calls.xml"));
  std::size_t refusals = 0;
  // The leading newline limits the count to calls at the start of a line, so an indented call or
  // the function's own definition is not counted. Searching on from at + 1 steps past the match
  // just found.
  for (std::size_t at = script.find("\nrefuse('"); at != std::string::npos;
       at = script.find("\nrefuse('", at + 1)) {
    ++refusals;
  }
  // Keeps the next comparison from passing on nothing: if the script's calls were written
  // differently, both counts could be zero and still be equal.
  EXPECT_GT(refusals, 60u);
  EXPECT_EQ(linesStartingWith(out, "refused ").size(), refusals);
  for (const char *line :
       {"refused playStaticVideo: Invalid file name from a script (it names a network address)",
        "refused playStaticSound: Invalid file name from a script (it is an absolute path)",
        "refused giveKills: Invalid kill count in giveKills: 1000001",
        "refused startLocation: Invalid faction index in getStartLocation: 8 : 2",
        "refused isFreeCells: Invalid field value2", "refused showMarker: sc == NULL",
        "refused getRandomGen: min > max, min = 5, max = 4"}) {
    EXPECT_THAT(linesStartingWith(out, "refused "), testing::Contains(std::string(line)));
  }
  // Every function on units and on the match, each once.
  std::set<std::string> expected;
  // The expected names come from the game's own tables, so a function added there without a call
  // in the scenario's script fails the test.
  for (const auto &table : {Vrell::Game::getUnitScriptApi(), Vrell::Game::getFlowScriptApi()}) {
    for (const auto &function : table) expected.insert(std::string("called ") + function.name);
  }
  const std::vector<std::string> called = linesStartingWith(out, "called ");
  EXPECT_EQ(std::set<std::string>(called.begin(), called.end()), expected);
  // The sets above hide repeats. A function reported twice leaves them equal but makes called one
  // longer than expected.
  EXPECT_EQ(called.size(), expected.size());
  EXPECT_FALSE(watched.wasReached()) << "a script's video name reached the network";
  expectNoSanitizerReport(run.errors());
}

TEST(MatchRunLuaApiTest, ScriptedMorphsRunOnceAndAlikeOnTheHostAndItsClient) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int port = 62981;
  const std::string root = scenarioDataRoot();
  const std::string prefix = KorvaneTest::scratchDir() + "lua-api-morph-";
  ChildProcess host(tool,
                    {"--data=" + root, "--scenario=lua_api_morph", "--frames=400",
                     "--host=" + std::to_string(port) + ",1"},
                    prefix + "host");
  KorvaneTest::awaitHostListening(host);
  ChildProcess client(
      tool, {"--data=" + root, "--join=127.0.0.1:" + std::to_string(port), "--frames=400"},
      prefix + "client");
  // A failure here does not end the test, so the host is still waited for and its errors are shown
  // too.
  EXPECT_EQ(client.wait(runLimit), 0) << client.errors();
  EXPECT_EQ(host.wait(runLimit), 0) << host.errors();
  EXPECT_THAT(client.errors(), HasSubstr("joined as faction 1"));

  const std::vector<std::string> lines = worldLines(host.output());
  // 400 frames with a world line every 100 give 4 lines. The count is settled first, so that two
  // empty outputs cannot pass as equal worlds.
  ASSERT_EQ(lines.size(), 4u) << host.output();
  EXPECT_EQ(worldLines(client.output()), lines);
  const std::vector<std::string> morphing = linesStartingWith(host.output(), "morphing ");
  ASSERT_EQ(morphing.size(), 1u) << host.output();
  int cpuUnit = -1;
  int clientUnit = -1;
  // The unit ids are known only at run time, so they are read from the script's own line; a result
  // of 2 means that both numbers were found.
  ASSERT_EQ(std::sscanf(morphing[0].c_str(), "morphing %d %d", &cpuUnit, &clientUnit), 2);
  // Each lookout starts its morph once, at the same keyframe on both peers.
  const std::vector<std::string> skills = linesStartingWith(host.output(), "skill ");
  ASSERT_EQ(skills.size(), 2u) << host.output();
  int frame = -1;
  // %*d reads the unit id without storing or counting it, so a full match gives 1. From "skill 12
  // fortify at frame 40" frame becomes 40.
  ASSERT_EQ(std::sscanf(skills[0].c_str(), "skill %*d fortify at frame %d", &frame), 1)
      << skills[0];
  EXPECT_GT(frame, 0) << "the commander's order waits for a keyframe";
  // The frame comes from the first line alone, so this also proves that the second unit began at
  // that same frame, and that the computer player's unit is printed first.
  EXPECT_EQ(
      skills,
      (std::vector<std::string>{
          "skill " + std::to_string(cpuUnit) + " fortify at frame " + std::to_string(frame),
          "skill " + std::to_string(clientUnit) + " fortify at frame " + std::to_string(frame)}));
  for (const char *start : {"morphing ", "skill ", "morphed ", "random "}) {
    EXPECT_EQ(linesStartingWith(client.output(), start), linesStartingWith(host.output(), start))
        << start;
  }
  // The loop above shows only that the peers agree; the literal list also catches a change in the
  // sequence that both would share.
  EXPECT_EQ(linesStartingWith(host.output(), "random "),
            std::vector<std::string>{"random 23,17,24,97,7,40,97,95,65,55"});
  expectNoSanitizerReport(host.errors() + client.errors());
}

}  // namespace
