// Players joining the match tool's running match: the tool as host with two computer players
// whose slots are open for joins and a network client (the tool again, playing on through the
// join and sending nothing for it), and scripted clients of the test joining over loopback inside
// the test program's own network namespace. The host and its client end with the same worlds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game_settings.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_types.h"
#include "platform/common/compression_tool.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::WireClient;
using std::chrono::seconds;
using testing::HasSubstr;
using namespace Vrell::Game;

const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
const std::string joinThree = KorvaneTest::fixturePath("match/join_three.kvg");
constexpr auto matchLimit = seconds(200);
constexpr int matchFrames = 1400;
// Generous for a loaded machine: a keyframe, a save and a packing lie between the steps.
constexpr int joinWaitMilliseconds = 60000;

std::string prefix(const std::string &name) {
  return KorvaneTest::scratchDir() + "join-" + name;
}

std::vector<std::string> linesStartingWith(const std::string &out, const std::string &start) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// "frame F world W" of each digest line: the computer players run on the host alone.
std::vector<std::string> worldLines(const std::string &out) {
  std::vector<std::string> lines;
  for (const std::string &line : linesStartingWith(out, "frame ")) {
    lines.push_back(line.substr(0, line.find(" ai ")));
  }
  return lines;
}

// The host's setups as they come, until one gives the newcomer's name a slot; -1 for none in time.
int slotOfNewcomer(WireClient &client, const std::string &name, GameSettings *setup) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(joinWaitMilliseconds);
  while (std::chrono::steady_clock::now() < end) {
    NetworkMessageLaunch launch;
    if (!client.receive(launch, nmtBroadCastSetup, true, 1000)) continue;
    GameSettings received;
    if (!launch.buildGameSettings(&received)) continue;
    for (int i = 0; i < received.getFactionCount(); ++i) {
      if (received.getNetworkPlayerName(static_cast<uint32_t>(i)) == name) {
        *setup = received;
        return i;
      }
    }
  }
  return -1;
}

struct JoinCase {
  const char *name;
  int newcomers;
  bool threadManager;
  // The packed save cannot be written: a folder stands where it goes.
  bool packingFails;
  // The second newcomer's launch comes after the save that served both had gone out.
  bool lateLaunch;
  int port;
  // The newcomer has its save and never says that it loaded it.
  bool neverLoads = false;
};

// What the host waits for a newcomer that never loads, in seconds.
constexpr int shortJoinLoadSeconds = 3;

class MatchRunJoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(MatchRunJoinTest, NewcomersTakeComputerSlotsWhileTheWorldsStayEqual) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const JoinCase &c = GetParam();
  std::error_code ignored;
  std::filesystem::remove_all("temp", ignored);
  if (c.packingFails) std::filesystem::create_directories("temp/korvane-saved-server.zip");

  std::vector<std::string> hostArgs{
      "--data=" + KorvaneTest::contentRoot(), "--settings=" + joinThree,
      "--frames=" + std::to_string(matchFrames), "--host=" + std::to_string(c.port) + ",1"};
  if (c.threadManager) hostArgs.push_back("--thread-manager=on");
  if (c.neverLoads) {
    hostArgs.push_back("--setting=InGameJoinLoadMaxSeconds=" +
                       std::to_string(shortJoinLoadSeconds));
  }
  ChildProcess host(tool, hostArgs, prefix(std::string(c.name) + "-host"));
  const auto listenEnd = std::chrono::steady_clock::now() + seconds(30);
  while (host.errors().find("hosting on port") == std::string::npos &&
         std::chrono::steady_clock::now() < listenEnd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ChildProcess player(
      tool,
      {"--data=" + KorvaneTest::contentRoot(), "--join=127.0.0.1:" + std::to_string(c.port),
       "--frames=" + std::to_string(matchFrames)},
      prefix(std::string(c.name) + "-player"));
  ASSERT_TRUE(host.awaitOutput("frame 200 world", matchLimit)) << host.errors();

  // The scripted clients read the game's settings as any peer does.
  KorvaneTest::useLoopbackHostSettings(c.port);
  // The newcomers introduce themselves and are given computer slots, Network and playing.
  std::vector<std::unique_ptr<WireClient>> newcomers;
  std::vector<int> slots;
  for (int n = 0; n < c.newcomers; ++n) {
    newcomers.push_back(std::make_unique<WireClient>(c.port));
    KorvaneTest::WireIntro intro;
    intro.name = "late" + std::to_string(n);
    intro.playerUUID = "late-uuid-" + std::to_string(n);
    newcomers.back()->introduce(intro);
  }
  for (int n = 0; n < c.newcomers; ++n) {
    GameSettings setup;
    const int slot = slotOfNewcomer(*newcomers[n], "late" + std::to_string(n), &setup);
    ASSERT_GE(slot, 0) << host.output() << host.errors();
    EXPECT_LE(slot, 1) << "a computer player's slot";
    const auto index = static_cast<uint32_t>(slot);
    EXPECT_EQ(setup.getFactionControl(index), ctNetwork);
    EXPECT_EQ(setup.getNetworkPlayerUUID(index), "late-uuid-" + std::to_string(n));
    EXPECT_EQ(setup.getNetworkPlayerStatuses(index), 0);
    slots.push_back(slot);
  }
  auto sendLaunch = [&](int n) {
    GameSettings setup;
    NetworkMessageLaunch launch(&setup, nmtLaunch);
    newcomers[n]->send(launch);
  };
  for (int n = 0; n < c.newcomers; ++n) {
    if (!c.lateLaunch || n == 0) sendLaunch(n);
  }

  // Each newcomer hears once that its save is ready: a ready message of checksum 0.
  for (int n = 0; n < c.newcomers; ++n) {
    SCOPED_TRACE(n);
    if (c.packingFails) {
      NetworkMessageQuit quit;
      EXPECT_TRUE(newcomers[n]->receive(quit, nmtQuit, true, joinWaitMilliseconds));
      continue;
    }
    NetworkMessageReady ready;
    ASSERT_TRUE(newcomers[n]->receive(ready, nmtReady, true, joinWaitMilliseconds))
        << host.output() << host.errors();
    EXPECT_EQ(ready.getChecksum(), 0u);
  }
  const auto saveReadyAt = std::chrono::steady_clock::now();
  if (c.lateLaunch) sendLaunch(1);

  // One join pause at one keyframe on both peers, the computer players of the slots gone before.
  ASSERT_TRUE(host.awaitOutput("paused at frame ", seconds(30))) << host.output();
  const std::vector<std::string> pauses = linesStartingWith(host.output(), "paused at frame ");
  ASSERT_EQ(pauses.size(), 1u) << host.output();
  std::smatch keyframe;
  ASSERT_TRUE(std::regex_match(pauses[0], keyframe, std::regex("paused at frame (\\d+): .*")));
  const std::string pausedLine = "paused at frame " + std::string(keyframe[1]) + ": ";
  const int pausedAt = std::stoi(keyframe[1]);
  EXPECT_EQ(pausedAt % 20, 0);
  for (const int slot : slots) {
    const std::vector<std::string> removed = linesStartingWith(
        host.output(), "computer player for faction " + std::to_string(slot) + " removed");
    ASSERT_EQ(removed.size(), 1u) << host.output();
    ASSERT_TRUE(std::regex_match(removed[0], keyframe, std::regex(".* at frame (\\d+)")));
    EXPECT_LE(std::stoi(keyframe[1]), pausedAt);
  }

  if (!c.packingFails) {
    // The save and its packing lie in "temp/" beside the run: the one save served everybody.
    const std::vector<std::string> saved = linesStartingWith(host.output(), "Game saved to: ");
    ASSERT_EQ(saved.size(), 1u) << host.output();
    EXPECT_THAT(saved[0],
                HasSubstr("/temp/korvane-saved-server.xml at frame " + std::to_string(pausedAt)));
    EXPECT_TRUE(std::filesystem::is_regular_file("temp/korvane-saved-server.xml"));
    // A zlib stream whose header tells of level 5, giving back the save.
    EXPECT_EQ(KorvaneTest::readFile("temp/korvane-saved-server.zip").substr(0, 2), "\x78\x5e");
    ASSERT_TRUE(Shared::PlatformCommon::extractFileFromZip("temp/korvane-saved-server.zip",
                                                           "unpacked.xml"));
    EXPECT_EQ(KorvaneTest::readFile("unpacked.xml"),
              KorvaneTest::readFile("temp/korvane-saved-server.xml"));
    // Loaded: the first ready finishes the newcomer's join, the second lets the match resume.
    for (auto &newcomer : newcomers) {
      if (c.neverLoads) break;
      NetworkMessageReady ready(0);
      newcomer->send(ready);
      NetworkMessageReady answer;
      EXPECT_TRUE(newcomer->receive(answer, nmtReady, true, joinWaitMilliseconds));
      newcomer->send(ready);
    }
  } else {
    EXPECT_THAT(host.errors(), HasSubstr("could not be packed"));
  }

  ASSERT_TRUE(host.awaitOutput("resumed at frame ", seconds(60))) << host.output();
  if (c.neverLoads) {
    // Dropped at the limit, told so, and the match goes on for the others.
    EXPECT_LT(std::chrono::steady_clock::now() - saveReadyAt, seconds(shortJoinLoadSeconds + 10));
    EXPECT_THAT(host.errors(), HasSubstr("has not loaded it within " +
                                         std::to_string(shortJoinLoadSeconds) + " seconds"));
    EXPECT_THAT(host.errors(), HasSubstr("Refused the peer at [127.0.0.1]"));
    NetworkMessageQuit quit;
    EXPECT_TRUE(newcomers[0]->receive(quit, nmtQuit, true, joinWaitMilliseconds));
  }
  const std::string resumed = "resumed at frame " + std::to_string(pausedAt) + ": Game resumed";
  EXPECT_EQ(linesStartingWith(host.output(), "resumed at frame "),
            std::vector<std::string>{resumed});
  // The newcomers leave; the computer takes their factions over again.
  newcomers.clear();

  EXPECT_EQ(player.wait(matchLimit), 0) << player.errors();
  EXPECT_EQ(host.wait(matchLimit), 0) << host.errors();
  EXPECT_EQ(linesStartingWith(player.output(), "paused at frame "),
            std::vector<std::string>{pausedLine + "Game paused"});
  EXPECT_EQ(linesStartingWith(player.output(), "resumed at frame "),
            std::vector<std::string>{resumed});
  const std::vector<std::string> lines = worldLines(host.output());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(matchFrames / 100)) << host.output();
  EXPECT_EQ(worldLines(player.output()), lines);
}

INSTANTIATE_TEST_SUITE_P(
    MatchRunJoin, MatchRunJoinTest,
    testing::Values(JoinCase{"OneNewcomer", 1, false, false, false, 63010},
                    JoinCase{"TwoNewcomersAtOnce", 2, false, false, false, 63020},
                    JoinCase{"ThreadManager", 1, true, false, false, 63030},
                    JoinCase{"PackingFails", 1, false, true, false, 63040},
                    JoinCase{"SecondLaunchAfterTheSave", 2, false, false, true, 63050},
                    JoinCase{"NewcomerNeverLoads", 1, false, false, false, 63060, true}),
    [](const testing::TestParamInfo<JoinCase> &info) { return std::string(info.param.name); });

}  // namespace
