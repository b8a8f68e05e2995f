// The match tool as host and clients in separate processes over loopback, inside the test
// program's own network namespace: the same world every 100 frames on every peer, a pause from
// the host at one keyframe everywhere, and a killed client's faction taken over by the host's
// computer player while the remaining peers stay equal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "tools/match_run/match_run_lines.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::linesStartingWith;
using KorvaneTest::worldLines;
using std::chrono::seconds;
using testing::HasSubstr;

// Each test starts a host, waits until it reports that it listens, and only then starts two
// clients that join it over loopback. The processes run to a fixed frame count, and their world
// lines are compared with the host's, which serve as the reference. Which client plays which
// faction is read from the client's own messages. One test pauses the match from the host; the
// other kills a client midway and runs once for each thread setting.
const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
const std::string netFour = KorvaneTest::fixturePath("match/net_four.kvg");
constexpr auto matchLimit = seconds(200);

std::string prefix(const std::string &name) {
  return KorvaneTest::scratchDir() + "net-" + name;
}
std::string dataArgument() {
  return "--data=" + KorvaneTest::contentRoot();
}

// Returns once the host has reported that it listens, so clients may be started straight after.
// The extra arguments follow the common ones.
std::unique_ptr<ChildProcess> startHost(int port, int frames, std::vector<std::string> extra) {
  std::vector<std::string> args{dataArgument(), "--settings=" + netFour,
                                "--frames=" + std::to_string(frames),
                                "--host=" + std::to_string(port) + ",2"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto host = std::make_unique<ChildProcess>(tool, args, prefix("host"));
  // A client started before the host listens would find nobody.
  const auto end = std::chrono::steady_clock::now() + seconds(30);
  // Running out of time is not reported here: the host is returned all the same, and the callers'
  // later checks have to notice it.
  while (host->errors().find("hosting on port") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return host;
}

// Call it only after startHost has returned. The index merely keeps the clients' output names
// apart and does not choose a faction.
std::unique_ptr<ChildProcess> startClient(int index, int port, int frames) {
  return std::make_unique<ChildProcess>(
      tool,
      std::vector<std::string>{dataArgument(), "--join=127.0.0.1:" + std::to_string(port),
                               "--frames=" + std::to_string(frames)},
      prefix("client" + std::to_string(index)));
}

// The faction a client says it plays, -1 when it says none.
int joinedFaction(const ChildProcess &client) {
  // Kept in a local because the match results point into this string, which must outlive them.
  const std::string errors = client.errors();
  std::smatch faction;
  if (!std::regex_search(errors, faction, std::regex("joined as faction (\\d)"))) return -1;
  return std::stoi(faction[1]);
}

TEST(MatchRunNetTest, AHostAndTwoClientsStayEqualAndPauseAndResumeAtOneKeyframe) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int port = 62960;
  auto host = startHost(port, 2400, {"--pause=1000,2"});
  auto first = startClient(1, port, 2400);
  auto second = startClient(2, port, 2400);
  EXPECT_EQ(first->wait(matchLimit), 0) << first->errors();
  EXPECT_EQ(second->wait(matchLimit), 0) << second->errors();
  EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();

  const std::vector<std::string> lines = worldLines(host->output());
  // 2400 frames at one line per 100 make 24. A wrong count ends the test before the peers are
  // compared.
  ASSERT_EQ(lines.size(), 24u) << host->output();
  EXPECT_EQ(worldLines(first->output()), lines);
  EXPECT_EQ(worldLines(second->output()), lines);
  // The clients play the two network slots.
  EXPECT_THAT((std::vector<int>{joinedFaction(*first), joinedFaction(*second)}),
              testing::UnorderedElementsAre(2, 3));

  const std::vector<std::string> pauses = linesStartingWith(host->output(), "paused at frame ");
  const std::vector<std::string> resumes = linesStartingWith(host->output(), "resumed at frame ");
  ASSERT_EQ(pauses.size(), 1u) << host->output();
  ASSERT_EQ(resumes.size(), 1u) << host->output();
  std::smatch keyframe;
  // The whole line has to match, so the frame is taken only from a line with exactly this wording.
  ASSERT_TRUE(
      std::regex_match(pauses[0], keyframe, std::regex("paused at frame (\\d+): Game paused")))
      << pauses[0];
  const int frame = std::stoi(keyframe[1]);
  // Keyframes are 20 frames apart: 1000 or 1020 would pass, 1010 would not.
  EXPECT_EQ(frame % 20, 0) << "a pause takes effect at a keyframe";
  EXPECT_GE(frame, 1000);
  // The resume carries the same frame number as the pause, because the world does not advance in
  // between.
  EXPECT_EQ(resumes[0], "resumed at frame " + std::to_string(frame) + ": Game resumed");
  for (const ChildProcess *client : {first.get(), second.get()}) {
    EXPECT_EQ(linesStartingWith(client->output(), "paused at frame "), pauses);
    EXPECT_EQ(linesStartingWith(client->output(), "resumed at frame "), resumes);
  }
}

// With the thread manager, or without it.
class KilledClient : public testing::TestWithParam<bool> {};

TEST_P(KilledClient, ItsFactionIsTakenOverByTheHostAndThePeersStayEqual) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Each variant listens on a port of its own.
  const int port = GetParam() ? 62970 : 62980;
  auto host = startHost(
      port, 1000,
      GetParam() ? std::vector<std::string>{"--thread-manager=on"} : std::vector<std::string>{});
  auto staying = startClient(1, port, 1000);
  auto killed = startClient(2, port, 1000);
  // Killing only after frame 200 makes sure that the client had joined and was playing, so the
  // faction is lost in the middle of a match.
  ASSERT_TRUE(killed->awaitOutput("frame 200 world", matchLimit)) << killed->errors();
  killed->killNow();
  const auto killedAt = std::chrono::steady_clock::now();
  // A killed process has no exit code of its own; -1 is expected in its place.
  EXPECT_EQ(killed->wait(seconds(10)), -1);
  // Either client may have been given either network slot, so the lost faction is read from the
  // killed client's output, not assumed from its index.
  const int faction = joinedFaction(*killed);
  ASSERT_NE(faction, -1) << killed->errors();
  const std::string takeover =
      "computer player for faction " + std::to_string(faction) + " at frame ";
  // The host looks every five seconds; a loaded machine may add a little to notice the close.
  EXPECT_TRUE(host->awaitOutput(takeover, seconds(7))) << host->output();
  // The wait above starts counting only after the killed process has been collected; this one
  // counts from the kill. If collecting took 3 seconds and the message 5 more, that wait would
  // pass but 8 seconds would fail here.
  EXPECT_LE(std::chrono::steady_clock::now() - killedAt, seconds(7));

  EXPECT_EQ(staying->wait(matchLimit), 0) << staying->errors();
  EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();
  // The prefix names no faction, so a takeover of the staying client's faction would be counted
  // too and fail the test.
  EXPECT_EQ(linesStartingWith(host->output(), "computer player for faction ").size(), 1u);
  const std::vector<std::string> lines = worldLines(host->output());
  ASSERT_EQ(lines.size(), 10u) << host->output();
  // The 10 lines cover frames before and after the kill, so the takeover itself must leave both
  // worlds equal.
  EXPECT_EQ(worldLines(staying->output()), lines);
}

INSTANTIATE_TEST_SUITE_P(MatchRunNetTest, KilledClient, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           // These become the last part of the test names, in place of bare
                           // indices; GoogleTest wants them unique and free of spaces.
                           return info.param ? "ThreadManager" : "WorkerThreads";
                         });

}  // namespace
