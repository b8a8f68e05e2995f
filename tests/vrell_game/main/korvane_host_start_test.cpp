// The headless LAN server as a user runs it: the built program hosts its lobby, takes its first
// client for the administrator and starts the match on that client's launch request.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game/game_settings.h"
#include "network/network_message_launch.h"
#include "network/network_types.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/wire_client.h"
#include "vrell_game/main/korvane_process.h"

namespace {

using namespace KorvaneTest;
using namespace std::chrono_literals;
using Vrell::Game::GameSettings;
using Vrell::Game::NetworkMessageLaunch;

// Apart from the other programs' ports.
constexpr int gamePort = 64820;

TEST(KorvaneHeadlessLan, TheFirstClientIsTheAdministratorAndItsLaunchRequestStartsTheMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The test's own messages read the settings of the test's registry.
  registeredGameSettings();
  const std::string folder = folderWithSettings("headless_lan", "MinHeadlessPlayersRequired=1\n");
  const std::string ports = std::to_string(gamePort) + "," + std::to_string(gamePort + 1) + "," +
                            std::to_string(gamePort + 2);
  KorvaneProcess server({"--headless-server-mode=lan", "--use-ports=" + ports}, folder);
  ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n", 60000))
      << server.output() << server.errorOutput();

  std::unique_ptr<WireClient> client;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    client = std::make_unique<WireClient>(gamePort);
    if (client->isConnected()) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(client->isConnected()) << server.output();
  WireIntro intro;
  intro.name = "wire";
  client->introduce(intro);
  const int session = client->hostIntro().getSessionId();

  // The lobby's broadcasts name the administrator once its record holds the new client.
  GameSettings setup;
  bool administrator = false;
  const auto setupEnd = std::chrono::steady_clock::now() + 30s;
  while (!administrator && std::chrono::steady_clock::now() < setupEnd) {
    NetworkMessageLaunch broadcast;
    if (!client->receive(broadcast, Vrell::Game::nmtBroadCastSetup, true, 1000)) continue;
    ASSERT_TRUE(broadcast.buildGameSettings(&setup));
    administrator = setup.getMasterserver_admin() == session;
  }
  ASSERT_TRUE(administrator) << server.output();

  NetworkMessageLaunch request(&setup, Vrell::Game::nmtLaunch);
  client->send(request);
  NetworkMessageLaunch launch;
  EXPECT_TRUE(client->receive(launch, Vrell::Game::nmtLaunch, true, 30000))
      << server.output() << server.errorOutput();
  EXPECT_TRUE(server.waitForOutput("Starting a new game...\n", 30000)) << server.output();
  server.signal(SIGKILL);
  server.wait();
}

}  // namespace
