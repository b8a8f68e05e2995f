// A host on loopback whose own faction falls while a scripted client is connected: the lose box
// warns that leaving disconnects the others, and only while someone is connected.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game.h"
#include "global/lang.h"
#include "support/fake_slot_server.h"
#include "support/network_namespace.h"
#include "vrell_game/network/loopback_host_support.h"

namespace {

using namespace CommanderTest;

constexpr int hostPort = 62740;

class VictoryHostTest : public LoopbackHostFixture {
 protected:
  void SetUp() override {
    LoopbackHostFixture::SetUp();
    Lang::getInstance().loadLanguage("english", false);
  }

  // Faction 0 is the host's and holds nothing, 1 the client's (slot 1) and holds a building.
  void hostWithClient() {
    flatWorld(16, 16, 2, [](GameSettings &settings) {
      settings.setFactionControl(1, ctNetwork);
      settings.setTeam(1, 1);
      settings.setDefaultVictoryConditions(true);
    });
    world->getFaction(1)->setTeam(1);
    placed(1, "forge_hall", Vec2i(10, 10));
    hostWithIntroducedClient(hostPort);
  }
  std::string boxText() { return game()->getConfirmMessageBox()->getText(); }
  static std::string text(const std::string &key) { return Lang::getInstance().get(key); }
};

TEST_F(VictoryHostTest, AHostThatLosesWithAConnectedClientIsToldTheOthersAreDisconnected) {
  KORVANE_REQUIRE_OWN_NETWORK();
  hostWithClient();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(NetworkManager::getInstance().isNetworkGameWithConnectedClients());
  ASSERT_NE(text("ExitGameServer?"), text("ExitGame?"));

  game()->tick();
  ASSERT_TRUE(game()->getGameOver());
  EXPECT_TRUE(world->getStats()->getVictory(1));
  EXPECT_FALSE(world->getStats()->getVictory(0));
  EXPECT_TRUE(game()->getConfirmMessageBox()->getEnabled());
  EXPECT_EQ(boxText(), text("YouLose") + " " + text("ExitGameServer?"));
  EXPECT_EQ(game()->getConfirmMessageBox()->getHeader(), text("BattleOver"));

  // Once the client has gone, the same host leaves only itself.
  client.reset();
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server->update();
    return !server->isClientConnected(1);
  }));
  game()->showLoseMessageBox();
  EXPECT_EQ(boxText(), text("YouLose") + " " + text("ExitGame?"));
}

}  // namespace
