// The client lobby over the lobby content, its client connected to a scripted host on loopback
// whose introduction gives the session key adminKey: the base of the administrator's and the
// faction preview's tests.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "vrell_game/menu/lobby_seats.h"

namespace KorvaneTest {

class ClientLobbyAdminFixture : public testing::Test {
 protected:
  static constexpr int adminKey = 4711;

  void SetUp() override {
    openHeadlessMenu(renderer);
    overrideGameSettings({{"NetPlayerName", "Tester"},
                          {"EnableFTPXfer", "false"},
                          {"EnableNetworkCpu", "false"},
                          {"EnableNewThreadManager", "false"},
                          {"PlayerId", "uuid-of-tester"}});
    content = writeLobbyContent(testScratchFolder("client-lobby-admin"));
    writeClientLobbyScene(content.dataRoot);
    useLobbyContent(content);
    Vrell::Game::MenuStateConnectedGame::setTimeSource([] { return clock; });
    clock = 1'000'000;
  }
  void TearDown() override {
    lobby.reset();
    Vrell::Game::NetworkManager::getInstance().end();
    host.reset();
    Vrell::Game::MenuStateConnectedGame::setTimeSource(nullptr);
    restoreLobbyContent();
    overrideGameSettings({{"NetPlayerName", ""},
                          {"EnableFTPXfer", ""},
                          {"EnableNetworkCpu", ""},
                          {"EnableNewThreadManager", ""},
                          {"PlayerId", ""},
                          {"FactionPreview", ""}});
    closeHeadlessMenu();
  }

  // A fixture built on this one that runs a real host takes the next block of ten ports from
  // here for it, in a range apart from the other menu tests' and above the system's own
  // (32768 to 60999), where a connection of an earlier test could still hold the port; the
  // scripted host's port is the system's choice.
  virtual int firstPort() const { return 61100; }

  // The client past its introduction, as the network manager's client.
  void connect(const HostIntro &intro = HostIntro()) {
    host = std::make_unique<ScriptedHost>();
    const int port = host->port();
    auto own = std::make_unique<Vrell::Game::ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(host->accept());
    host->introduce(intro);
    ASSERT_TRUE(eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    Vrell::Game::NetworkMessageIntro answer;
    ASSERT_TRUE(host->receive(answer, Vrell::Game::nmtIntro, false));
    Vrell::Game::NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrClient,
                                                                         std::move(own));
  }

  // The host's settings on the 4-player map: slot 0 this client (row 0), slot 1 another
  // network player (row 2), slot 2 a computer (row 3); the administrator is admin.
  static Vrell::Game::GameSettings hostSettings(int admin = adminKey,
                                                const std::string &faction = "emberkin") {
    using namespace Vrell::Game;
    GameSettings settings = LobbySeats::estuarySettings({ctNetwork, ctNetwork, ctCpu}, 0);
    settings.setMasterserver_admin(admin);
    const int rows[] = {0, 2, 3};
    for (uint32_t i = 0; i < 3; ++i) settings.setStartLocationIndex(i, rows[i]);
    settings.setFactionTypeName(0, faction);
    settings.setNetworkPlayerName(0, "Tester");
    settings.setNetworkPlayerName(1, "Remote");
    settings.setNetworkPlayerLanguages(0, "english");
    settings.setNetworkPlayerLanguages(1, "english");
    return settings;
  }

  // Connected, opened and showing settings.
  Vrell::Game::MenuStateConnectedGame &openWith(Vrell::Game::GameSettings settings,
                                                const HostIntro &intro = HostIntro()) {
    connect(intro);
    lobby = std::make_unique<Vrell::Game::MenuStateConnectedGame>(nullptr, nullptr, 0);
    apply(settings);
    return *lobby;
  }
  void apply(Vrell::Game::GameSettings settings) {
    client->setGameSettings(&settings);
    lobby->setupUIFromGameSettings(client->getGameSettings(), true);
  }

  SilentRenderer renderer;
  LobbyContent content;
  std::unique_ptr<ScriptedHost> host;
  Vrell::Game::ClientInterface *client = nullptr;  // the network manager's
  std::unique_ptr<Vrell::Game::MenuStateConnectedGame> lobby;
  static inline std::time_t clock = 0;
  static inline int portBlock = 0;
};

}  // namespace KorvaneTest
