// The match tool as host with real clients (the tool again) and a hostile peer of the test inside
// the test program's own network namespace: a lone type byte while the players load, and
// silent connections kept open from a second address. The real players' match starts, and the
// host and its clients end with the same worlds.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/network_message_launch.h"
#include "network/network_types.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "tools/match_run/match_run_lines.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::worldLines;
using std::chrono::seconds;
using testing::HasSubstr;

const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
const std::string netFour = KorvaneTest::fixturePath("match/net_four.kvg");
const std::string netThree = KorvaneTest::fixturePath("match/net_three_players.kvg");
constexpr auto matchLimit = seconds(200);
constexpr int matchFrames = 400;

std::string prefix(const std::string &name) {
  return KorvaneTest::scratchDir() + "hostile-" + name;
}

// Whether the text shows in the error output within the limit.
bool awaitErrors(const ChildProcess &process, const std::string &text, seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (process.errors().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::unique_ptr<ChildProcess> startHost(int port, const std::string &settings, int clients) {
  auto host = std::make_unique<ChildProcess>(
      tool,
      std::vector<std::string>{"--data=" + KorvaneTest::contentRoot(), "--settings=" + settings,
                               "--frames=" + std::to_string(matchFrames),
                               "--host=" + std::to_string(port) + "," + std::to_string(clients)},
      prefix("host"));
  awaitErrors(*host, "hosting on port", seconds(30));
  return host;
}

std::unique_ptr<ChildProcess> startClient(const std::string &name, int port) {
  return std::make_unique<ChildProcess>(
      tool,
      std::vector<std::string>{"--data=" + KorvaneTest::contentRoot(),
                               "--join=127.0.0.1:" + std::to_string(port),
                               "--frames=" + std::to_string(matchFrames)},
      prefix(name));
}

TEST(MatchRunHostilePeerTest, ALoneTypeByteAtLaunchHoldsNobodyElse) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int port = 63110;
  auto host = startHost(port, netFour, 2);
  auto player = startClient("player", port);
  KorvaneTest::useLoopbackHostSettings(port);
  KorvaneTest::WireClient hostile(port);
  KorvaneTest::WireIntro intro;
  intro.name = "hostile";
  intro.playerUUID = "hostile-uuid";
  hostile.introduce(intro);
  Vrell::Game::NetworkMessageLaunch launch;
  ASSERT_TRUE(hostile.receive(launch, Vrell::Game::nmtLaunch, true, 60000)) << host->errors();
  const auto sentAt = std::chrono::steady_clock::now();
  // The first byte of a chat line, and nothing more.
  hostile.sendBytes({static_cast<unsigned char>(Vrell::Game::nmtText)});

  // Well within the host's readiness limit of 180 seconds, and the clients'.
  ASSERT_TRUE(host->awaitOutput("frame 100 world", seconds(60))) << host->errors();
  EXPECT_LT(std::chrono::steady_clock::now() - sentAt, seconds(60));
  EXPECT_THAT(host->errors(), HasSubstr("Refused the peer at [127.0.0.1]"));
  EXPECT_THAT(host->errors(), HasSubstr("a message of type 6 that stopped short"));
  EXPECT_TRUE(hostile.closedByHost(1000));

  EXPECT_EQ(player->wait(matchLimit), 0) << player->errors();
  EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();
  const std::vector<std::string> lines = worldLines(host->output());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(matchFrames / 100)) << host->output();
  EXPECT_EQ(worldLines(player->output()), lines);
}

// Keeps opening connections from its own address to the host and says nothing on them; each
// one the host closes is opened again at once.
class SilentConnections {
 public:
  SilentConnections(const char *fromAddress, int port, int count)
      : thread([this, fromAddress, port, count] { run(fromAddress, port, count); }) {}
  ~SilentConnections() {
    stop = true;
    thread.join();
  }
  int opened() const { return openedCount; }

 private:
  static int openFrom(const char *fromAddress, int port) {
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, fromAddress, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
      ::close(handle);
      return -1;
    }
    ::connect(handle, reinterpret_cast<sockaddr *>(&remote), sizeof remote);
    return handle;
  }
  // Closed by the host: reads its end (or its introduction and then the end). A connection
  // still on its way is kept.
  static bool closedByHost(int handle) {
    char bytes[4096];
    const ssize_t got = ::recv(handle, bytes, sizeof bytes, MSG_DONTWAIT);
    return got == 0 ||
           (got < 0 && (errno == ECONNRESET || errno == ECONNREFUSED || errno == EPIPE));
  }
  void run(const char *fromAddress, int port, int count) {
    std::vector<int> handles;
    while (!stop) {
      for (auto it = handles.begin(); it != handles.end();) {
        if (closedByHost(*it)) {
          ::close(*it);
          it = handles.erase(it);
        } else {
          ++it;
        }
      }
      while (static_cast<int>(handles.size()) < count) {
        const int handle = openFrom(fromAddress, port);
        if (handle < 0) break;
        handles.push_back(handle);
        ++openedCount;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int handle : handles) ::close(handle);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> openedCount{0};
  std::thread thread;
};

// The silent connections of one address may hold two positions; the ones it opens beyond get it
// blocked, which closes the two as well. With three positions a newcomer finds one open; with two
// the attacker holds them all until then.
struct SilentLobby {
  const char *name;
  std::string settings;
  int positions;
  int port;
};

TEST(MatchRunHostilePeerTest, SilentConnectionsFromOneAddressLeaveTheLobbyOpen) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const SilentLobby lobbies[] = {{"three positions", netThree, 3, 63120},
                                 {"two positions", netFour, 2, 63121}};
  for (const SilentLobby &lobby : lobbies) {
    SCOPED_TRACE(lobby.name);
    auto host = startHost(lobby.port, lobby.settings, lobby.positions);
    // Loopback answers for all of 127.0.0.0/8: a second address of the namespace's own.
    SilentConnections silent("127.0.0.2", lobby.port, 8);
    // The lobby is full of them before the newcomers come.
    std::this_thread::sleep_for(seconds(2));
    ASSERT_GE(silent.opened(), 8);
    const auto joinedFrom = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ChildProcess>> players;
    for (int i = 0; i < lobby.positions; ++i) {
      players.push_back(startClient("player" + std::to_string(i), lobby.port));
    }
    for (const auto &player : players) {
      EXPECT_TRUE(awaitErrors(*player, "joined as faction", seconds(15)))
          << player->errors() << host->errors();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - joinedFrom, seconds(15));
    EXPECT_THAT(host->errors(), HasSubstr("Refused the peer at [127.0.0.2]: too many of its "
                                          "connections have not introduced themselves"));
    EXPECT_THAT(host->errors(), HasSubstr("its address is blocked"));

    for (const auto &player : players) EXPECT_EQ(player->wait(matchLimit), 0) << player->errors();
    EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();
    const std::vector<std::string> lines = worldLines(host->output());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(matchFrames / 100)) << host->output();
    for (const auto &player : players) EXPECT_EQ(worldLines(player->output()), lines);
  }
}

}  // namespace
