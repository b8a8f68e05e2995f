// The headless server ended by a signal, as an operator ends it with Ctrl+C or a service manager
// with SIGTERM: it shuts down as "quit" on its console does, closes its clients' connections and
// its status port, and ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_settings.h"
#include "network/network_message_launch.h"
#include "network/network_types.h"
#include "platform/posix/socket.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/wire_client.h"
#include "vrell_game/main/korvane_process.h"

namespace {

using namespace KorvaneTest;
using namespace std::chrono_literals;

// Apart from the other programs' ports: game, external and status port.
constexpr int firstPort = 64840;
// No gateway answers inside the test's network namespace: a port-forwarding search still running
// would hold the shutdown for its own timeouts.
const std::string noGatewaySearch = "DisableUPNP=true\n";

std::unique_ptr<WireClient> connectWhenListening(int port) {
  std::unique_ptr<WireClient> client;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    client = std::make_unique<WireClient>(port);
    if (client->isConnected()) break;
    std::this_thread::sleep_for(200ms);
  }
  return client;
}

bool statusPortAnswers(int port) {
  Shared::Platform::ClientSocket probe;
  probe.connect(Shared::Platform::IpAddress("127.0.0.1"), port);
  return probe.isConnected();
}

TEST(KorvaneHeadlessStop, SigintAndSigtermEndTheServerAsQuitDoes) {
  KORVANE_REQUIRE_OWN_NETWORK();
  registeredGameSettings();
  const struct {
    int signal;
    int port;
  } cases[] = {{SIGINT, firstPort}, {SIGTERM, firstPort + 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string ports = std::to_string(c.port) + "," + std::to_string(c.port + 1) + "," +
                              std::to_string(c.port + 2);
    KorvaneProcess server({"--headless-server-mode=lan", "--use-ports=" + ports},
                          folderWithSettings("headless_stop", noGatewaySearch));
    ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n", 60000))
        << server.output() << server.errorOutput();
    std::unique_ptr<WireClient> client = connectWhenListening(c.port);
    ASSERT_TRUE(client->isConnected()) << server.output();
    client->introduce();
    ASSERT_TRUE(statusPortAnswers(c.port + 2)) << server.output();

    const auto sent = std::chrono::steady_clock::now();
    server.signal(c.signal);
    EXPECT_EQ(server.wait(5000), 0) << server.output() << server.errorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_NE(server.output().find("\nHeadless server is about to quit...\n"), std::string::npos)
        << server.output();
    EXPECT_TRUE(client->closedByHost());
    EXPECT_FALSE(statusPortAnswers(c.port + 2)) << "the status port is closed";
  }
}

// A player run of the match tool: its state, for a failure message (a tool that could not be
// started ends at once with status 127 and prints nothing).
std::string describePlayer(KorvaneProcess &player) {
  const std::string state =
      player.running() ? "running" : "ended with status " + std::to_string(player.wait(0));
  return "player " + state + "\n--- out\n" + player.output() + "--- err\n" + player.errorOutput();
}

// True once either output of the process holds text, within timeoutMs.
bool waitForEitherOutput(KorvaneProcess &process, const std::string &text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (process.waitForOutput(text, 100) || process.waitForErrorOutput(text, 100)) return true;
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Reads the host's set-up broadcasts for up to a minute until one meets holds; setup keeps the
// last one read. False too when a broadcast makes no settings.
bool awaitSetup(WireClient &client, Vrell::Game::GameSettings &setup,
                const std::function<bool(const Vrell::Game::GameSettings &)> &holds) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    Vrell::Game::NetworkMessageLaunch broadcast;
    if (!client.receive(broadcast, Vrell::Game::nmtBroadCastSetup, true, 1000)) continue;
    if (!broadcast.buildGameSettings(&setup)) return false;
    if (holds(setup)) return true;
  }
  return false;
}

// Two players in a match on the server, and the server's first client, which administers it and
// asks for the launch, then leaves (its faction goes to the computer).
TEST(KorvaneHeadlessStop, InAMatchBothPlayersAreToldThatTheHostLeftByItsName) {
  KORVANE_REQUIRE_OWN_NETWORK();
  registeredGameSettings();
  const int port = firstPort + 10;
  const std::string ports =
      std::to_string(port) + "," + std::to_string(port + 1) + "," + std::to_string(port + 2);
  const std::string folder = folderWithSettings("headless_stop_match", noGatewaySearch);
  KorvaneProcess server({"--headless-server-mode=lan", "--use-ports=" + ports}, folder);
  ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n", 60000))
      << server.output() << server.errorOutput();
  std::unique_ptr<WireClient> admin = connectWhenListening(port);
  ASSERT_TRUE(admin->isConnected()) << server.output();
  admin->introduce();
  const int session = admin->hostIntro().getSessionId();
  // The players start once the host has made this client its administrator: a loaded host that
  // seats a player's connection first would give that player the part.
  Vrell::Game::GameSettings setup;
  const bool administrator = awaitSetup(*admin, setup, [&](const Vrell::Game::GameSettings &s) {
    return s.getMasterserver_admin() == session;
  });
  ASSERT_TRUE(administrator) << setup.toString() << server.output();

  std::vector<std::unique_ptr<KorvaneProcess>> players;
  for (int i = 0; i < 2; ++i) {
    players.push_back(std::make_unique<KorvaneProcess>(
        std::vector<std::string>{"--data=" + std::string(KORVANE_SOURCE_DIR),
                                 "--join=127.0.0.1:" + std::to_string(port), "--frames=1000000"},
        freshFolder("headless_stop_player" + std::to_string(i)), KorvaneProcess::Environment{},
        std::string(KORVANE_BINARY_DIR) + "/tools/korvane_match_run"));
  }
  // The administrator's launch carries the lobby's set-up once it holds all three clients.
  const bool full = awaitSetup(*admin, setup, [&](const Vrell::Game::GameSettings &s) {
    int network = 0;
    for (int i = 0; i < s.getFactionCount(); ++i) {
      if (s.getFactionControl(static_cast<uint32_t>(i)) == Vrell::Game::ctNetwork &&
          !s.getNetworkPlayerUUID(static_cast<uint32_t>(i)).empty()) {
        ++network;
      }
    }
    return s.getMasterserver_admin() == session && network == 3;
  });
  // The map's slot that nobody holds goes to the computer.
  for (int i = 0; i < setup.getFactionCount(); ++i) {
    const uint32_t slot = static_cast<uint32_t>(i);
    if (setup.getFactionControl(slot) == Vrell::Game::ctNetwork &&
        setup.getNetworkPlayerUUID(slot).empty()) {
      setup.setFactionControl(slot, Vrell::Game::ctCpu);
    }
  }
  ASSERT_TRUE(full) << setup.toString() << server.output() << describePlayer(*players[0])
                    << describePlayer(*players[1]);
  Vrell::Game::NetworkMessageLaunch request(&setup, Vrell::Game::nmtLaunch);
  admin->send(request);
  ASSERT_TRUE(server.waitForOutput("Starting a new game...\n", 30000)) << server.output();
  admin.reset();
  for (auto &player : players) {
    ASSERT_TRUE(player->waitForOutput("frame 100 ", 120000))
        << describePlayer(*player) << server.output();
  }

  const auto sent = std::chrono::steady_clock::now();
  server.signal(SIGINT);
  EXPECT_EQ(server.wait(5000), 0) << server.output() << server.errorOutput();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
  const std::string told =
      "Player " + Shared::Platform::Socket::getHostName() + ", disconnected from the game.";
  // The player's game holds the match behind the message until the player closes it.
  for (auto &player : players) {
    EXPECT_TRUE(waitForEitherOutput(*player, told, 30000)) << told << "\n"
                                                           << describePlayer(*player);
  }
}

}  // namespace
