// The process's network role and its interface: single-player on a host without slots, the
// checked getters, and which machine runs a computer player.
#include "network/network_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "network/client_interface.h"
#include "network/network_command.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace KorvaneTest {

using namespace Vrell::Game;

// Apart from the other network test files' ports.
constexpr int managerPort = 62600;

// A manager of the test's own, so that the process's one stays untouched.
class TestNetworkManager : public NetworkManager {};

// Every test here builds its own manager, but they share the settings and the data path that SetUp
// prepares, so a test that needs other values has to override them before it calls init.
class NetworkManagerTest : public MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    setPathCache("data", contentRoot());
    // PortServer repeats managerPort as text. The client in the first test connects to the
    // constant, so the two must change together or that connection never reaches the server.
    overrideGameSettings(
        {{"EnableFTPServer", "false"}, {"PortServer", "62600"}, {"ServerAdminPort", "62601"}});
  }
  void TearDown() override { setPathCache("data", ""); }
};

// Walks one manager through its states in order: no role, a server without slots, a server with an
// open slot, a connected client, and the end. Each step builds on the one before, so the blocks
// can't be reordered.
TEST_F(NetworkManagerTest, SinglePlayerRunsOnAHostWithoutSlots) {
  KORVANE_REQUIRE_OWN_NETWORK();
  TestNetworkManager manager;
  manager.update();  // nothing to drive yet
  EXPECT_EQ(manager.getNetworkRole(), nrNone);
  EXPECT_EQ(errorMessageOf([&] { manager.getGameNetworkInterface(); }),
            "gameNetworkInterface==NULL");
  EXPECT_EQ(errorMessageOf([&] { manager.getServerInterface(); }), "gameNetworkInterface==NULL");
  // With false as argument, a getter answers a missing interface with null where the plain call
  // raises the error.
  EXPECT_EQ(manager.getGameNetworkInterface(false), nullptr);
  EXPECT_FALSE(manager.hasGameNetworkInterface());

  manager.init(nrServer);
  EXPECT_EQ(manager.getNetworkRole(), nrServer);
  ServerInterface *server = manager.getServerInterface();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->getSlotCount(), 0);
  EXPECT_FALSE(manager.isNetworkGame());
  EXPECT_FALSE(manager.isNetworkGameWithConnectedClients());

  const NetworkCommand order(nullptr, nctGiveCommand, 9);
  // A requested command is held back first: update() leaves the pending list empty, and only
  // updateKeyframe() moves the order there.
  server->requestCommand(&order);
  manager.update();
  EXPECT_TRUE(server->getPendingCommands().empty());
  server->updateKeyframe(40);
  ASSERT_EQ(server->getPendingCommands().size(), 1u);
  EXPECT_EQ(server->getPendingCommands()[0].getUnitId(), 9);

  // One open slot makes it a network game, even with nobody connected to it.
  server->addSlot(0);
  EXPECT_TRUE(manager.isNetworkGame());
  Shared::Platform::ClientSocket client;
  client.connect(Shared::Platform::IpAddress("127.0.0.1"), managerPort);
  // The server takes in the connection during update(), so the wait has to keep calling it until
  // slot 0 reports its client.
  ASSERT_TRUE(eventually([&] {
    manager.update();
    return server->isClientConnected(0);
  }));
  // Connected but not introduced.
  EXPECT_FALSE(manager.isNetworkGameWithConnectedClients());
  // Setting the flags on the slot stands in for the introduction, which this bare socket never
  // sends.
  server->getSlot(0)->setJoinGameInProgressFlags();
  EXPECT_TRUE(manager.isNetworkGameWithConnectedClients());

  manager.end();
  EXPECT_EQ(manager.getNetworkRole(), nrNone);
  EXPECT_EQ(errorMessageOf([&] { manager.getGameNetworkInterface(); }),
            "gameNetworkInterface==NULL");
  EXPECT_FALSE(manager.isNetworkGame());
}

// An interface of the wrong role is treated like a missing one: the checked getter names the
// failed role check, the unchecked one returns null.
TEST_F(NetworkManagerTest, OnlyTheServerRoleAnswersForTheServerInterface) {
  KORVANE_REQUIRE_OWN_NETWORK();
  TestNetworkManager manager;
  manager.init(nrServer);
  manager.init(nrServer);  // the previous interface ends first
  EXPECT_NE(manager.getServerInterface(), nullptr);
  EXPECT_NE(manager.getGameSettings(), nullptr);
  EXPECT_EQ(errorMessageOf([&] { manager.getClientInterface(); }), "networkRole!=nrClient");
  EXPECT_EQ(manager.getClientInterface(false), nullptr);
}

// The client role counts as a network game right after init, before any connection, unlike a
// server, which needs a slot first.
TEST_F(NetworkManagerTest, TheClientRoleHasAClientInterface) {
  KORVANE_REQUIRE_OWN_NETWORK();
  TestNetworkManager manager;
  manager.init(nrClient);
  EXPECT_EQ(manager.getNetworkRole(), nrClient);
  EXPECT_NE(manager.getClientInterface(), nullptr);
  EXPECT_EQ(manager.getServerInterface(false), nullptr);
  EXPECT_TRUE(manager.isNetworkGame());
}

}  // namespace KorvaneTest
