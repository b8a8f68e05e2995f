// The match on a host with a client seated in a slot, on loopback in the test's own network
// namespace: the headless server's statistics dump and its end without clients, and the game
// menu built again for a player who joins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "match_kit/tech_type_builder.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/host_client.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;

// Apart from the other network test files' ports.
constexpr int firstPort = 64800;

// Opens up a match for the tests: the time of the last statistics dump becomes reachable, so that
// a test can move it back instead of waiting, and the server mode can be switched on after
// construction.
class HostMatch : public KorvaneTest::FakeGame {
 public:
  using FakeGame::FakeGame;
  using Game::lastMasterServerGameStatsDump;
  void setHeadless(bool value) { masterserverMode = value; }
};

class GameHostTest : public KorvaneTest::MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    // Each test in the process gets a block of ten ports, 64800 for the first and 64810 for the
    // second. The counter is static because gtest builds a new fixture for every test.
    port = firstPort + 10 * portBlock++;
    KorvaneTest::useLoopbackHostSettings(port);
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1000", "750");
    Metrics::reload(1000, 750);
    // The manager is a singleton and may still hold a role from an earlier test; TearDown ends
    // this test's role in the same way.
    NetworkManager::getInstance().end();
    KorvaneTest::TechTypeBuilder::nameFaction(factionType, "brinefolk", {});
  }
  void TearDown() override {
    // The world was given plain pointers to factions that the fixture owns, so they are taken out
    // before the match goes. game is null if a test stopped before newMatch.
    if (game != nullptr) game->fakeWorld->clearFactions();
    game.reset();
    NetworkManager::getInstance().end();
    KorvaneTest::setPathCache("data", "");
  }

  // The local human at start location 0 and a network player at 1, whose slot the host opens.
  ServerInterface &host() {
    auto own = std::make_unique<ServerInterface>(false);
    // Taken before the move below, which leaves own empty; from then on the manager has the
    // server.
    ServerInterface *server = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(own));
    server->addSlot(1);
    return *server;
  }
  HostMatch &newMatch(ControlType remote) {
    GameSettings settings;
    settings.setFactionCount(2);
    settings.setFactionControl(0, ctHuman);
    settings.setFactionControl(1, remote);
    settings.setNetworkPlayerName(1, "Bo");
    game = std::make_unique<HostMatch>(settings);
    // The index is both faction and start location, so faction 1 lands on location 1, whose slot
    // host() opens.
    for (int i = 0; i < 2; ++i) {
      factions.push_back(KorvaneTest::TechTypeBuilder::ownedFaction(i, i));
      KorvaneTest::TechTypeBuilder::setFactionType(*factions.back(), &factionType);
      KorvaneTest::TechTypeBuilder::setStartLocationIndex(*factions.back(), i);
      game->fakeWorld->addFaction(factions.back().get());
    }
    return *game;
  }

  static inline int portBlock = 0;
  int port = 0;
  // Declared before factions and game and therefore destroyed after them: the factions keep its
  // address.
  FactionType factionType;
  std::vector<std::unique_ptr<Faction>> factions;
  std::unique_ptr<HostMatch> game;
};

TEST_F(GameHostTest, AHeadlessServerDumpsItsStatisticsEachIntervalAndQuitsOnceNoClientIsLeft) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface &server = host();
  auto client = KorvaneTest::seatClient(server, port, 1);
  HostMatch &match = newMatch(ctNetwork);
  match.setHeadless(true);
  // The flag is global to the process, so its old value is put back at the end for the tests that
  // follow.
  const bool wasHeadless = Shared::Platform::RuntimeFlags::headless;
  Shared::Platform::RuntimeFlags::headless = true;

  std::map<int, std::string> factionTexts;
  // Built before the rendering, with no update between, so the printed text has to match it
  // exactly.
  const std::string statistics = match.buildDebugStatistics(factionTexts);
  testing::internal::CaptureStdout();
  match.render();
  // Falls within the interval that the first call began and must print nothing more.
  match.render();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "== Current in-game stats (interval " +
                         std::to_string(Game::gameStatsDumpIntervalSeconds) + ") ==\n" +
                         statistics + "\n")
      << "once within the interval";
  EXPECT_FALSE(match.isQuitRequested());

  // Makes the next dump due at once, without a real wait.
  match.lastMasterServerGameStatsDump -= Game::gameStatsDumpIntervalSeconds;
  testing::internal::CaptureStdout();
  match.render();
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::StartsWith("== Current in-game stats"))
      << "again once the interval passed";

  // Closes the client's connection. The server notices this only while it updates, hence the loop.
  client.reset();
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server.update();
    return !server.isClientConnected(1);
  }));
  testing::internal::CaptureStdout();
  // The dump is due again, so the empty output comes from the missing client and not from the
  // interval.
  match.lastMasterServerGameStatsDump -= Game::gameStatsDumpIntervalSeconds;
  match.render();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no statistics without a client";
  EXPECT_TRUE(match.isQuitRequested());
  Shared::Platform::RuntimeFlags::headless = wasHeadless;
}

TEST_F(GameHostTest, AJoiningPlayerRebuildsTheHostsGameMenuAtTheNextUpdate) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface &server = host();
  HostMatch &match = newMatch(ctCpu);
  match.setupPopupMenus(false);
  EXPECT_EQ(match.getPopupMenuIndex("DisconnectNetorkPlayer"), -1) << "no network game";
  match.getPopupMenu()->setEnabled(true);
  // Opened by hand, because a rebuilt menu is closed again: its visibility tells whether
  // setupPopupMenus has rebuilt it.
  match.getPopupMenu()->setVisible(true);
  match.setupPopupMenus(true);
  EXPECT_TRUE(match.getPopupMenu()->getVisible()) << "nobody joins yet";

  auto client = KorvaneTest::seatClient(server, port, 1);
  // Precondition for the last step: the client is connected, but its frame count has not gone
  // beyond 0.
  ASSERT_LE(server.getSlot(1)->getCurrentFrameCount(), 0);
  match.setupPopupMenus(true);
  EXPECT_FALSE(match.getPopupMenu()->getVisible()) << "rebuilt for the player who joins";
}

}  // namespace
