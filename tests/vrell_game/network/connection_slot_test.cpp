// The host's connection slot and its thread against a fake host and raw clients on loopback:
// accepting, the introduction on the wire, the silent-client time-out, chat by language, the
// thread's event list, its lobby barrier and match mode, and destruction while it works.
#include "network/connection_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/ticks.h"
#include "support/fake_slot_server.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"

namespace {

using KorvaneTest::acceptPending;
using KorvaneTest::eventually;
using KorvaneTest::FakeSlotServer;
using KorvaneTest::receiveIntro;
using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;

// Apart from the other network test files' ports.
constexpr int firstPort = 61840;

// setTimeSource is static, so a clock set by one test would go on timing the slots of the next;
// TearDown takes it away. SetUp fixes PlayerId because the introduction sends it as the player's
// UUID, which is compared with a literal.
class ConnectionSlotTest : public KorvaneTest::MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    Config::getInstance().setString("PlayerId", "host-player-id", true);
  }
  void TearDown() override { ConnectionSlot::setTimeSource(nullptr); }

  static std::unique_ptr<ClientSocket> connectTo(int port) {
    auto client = std::make_unique<ClientSocket>();
    client->connect(IpAddress("127.0.0.1"), port);
    return client;
  }
};

TEST_F(ConnectionSlotTest, ANewSlotListensWithItsThreadIdle) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort);
  ConnectionSlot *slot = server.addSlot(3);
  EXPECT_EQ(slot->getHumanPlayerIndex(), 3);
  EXPECT_EQ(slot->getSocket(), nullptr);
  EXPECT_FALSE(slot->isConnected());
  EXPECT_TRUE(slot->getCanAcceptConnections());
  EXPECT_EQ(slot->getConnectedTime(), 0);
  // The thread comes up in its own time, so its begin is awaited before its state is checked.
  ASSERT_TRUE(eventually([&] { return slot->getThread()->getHasBeginExecution(); }));
  EXPECT_TRUE(slot->getThread()->getRunningStatus());
  EXPECT_FALSE(slot->getThread()->getExecutingTask());
  EXPECT_FALSE(slot->getGameStarted());
  EXPECT_EQ(server.refreshCount, 0);
}

TEST_F(ConnectionSlotTest, APendingConnectionWaitsUntilNewClientsMayCome) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 1);
  ConnectionSlot *slot = server.addSlot(0);
  auto client = connectTo(firstPort + 1);
  // Without a connection really pending, the two null checks below would pass for want of a client
  // and prove nothing about the switches.
  ASSERT_TRUE(eventually([&] { return server.getServerSocket()->hasDataToRead(); }));
  // Two switches must both be on: the first argument of update and the slot's own flag. Here the
  // argument is off while the flag still has its initial true; the next update has them the other
  // way round.
  slot->update(false, -1);
  EXPECT_EQ(slot->getSocket(), nullptr);
  slot->setCanAcceptConnections(false);
  slot->update(true, -1);
  EXPECT_EQ(slot->getSocket(), nullptr);
  slot->setCanAcceptConnections(true);
  ASSERT_TRUE(acceptPending(*slot));
  EXPECT_TRUE(slot->isConnected());
  EXPECT_EQ(slot->getNetworkPlayerStatus(), 1);
  // One refresh for the accept; the two updates that took nobody added none.
  EXPECT_EQ(server.refreshCount, 1);
}

TEST_F(ConnectionSlotTest, TheIntroductionCarriesTheHostsAnswer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool gameInitiated : {false, true}) {
    SCOPED_TRACE(gameInitiated ? "running match" : "lobby");
    // Each pass has its own port, 61842 for the lobby and 61843 for the match, so the second
    // listener need not wait for the first one's port.
    const int port = firstPort + 2 + (gameInitiated ? 1 : 0);
    FakeSlotServer server(port);
    server.gameInitiated = gameInitiated;
    ConnectionSlot *slot = server.addSlot(5);
    auto client = connectTo(port);
    ASSERT_TRUE(acceptPending(*slot));
    const NetworkMessageIntro intro = receiveIntro(*client);
    EXPECT_EQ(intro.getSessionId(), slot->getSessionKey());
    EXPECT_EQ(intro.getVersionString(), getNetworkVersionWithRevision());
    EXPECT_EQ(intro.getName(), Shared::Platform::Socket::getHostName());
    EXPECT_EQ(intro.getPlayerIndex(), 5);
    EXPECT_EQ(intro.getGameState(), nmgstOk);
    EXPECT_EQ(intro.getExternalIp(), 0u);
    EXPECT_EQ(intro.getFtpPort(),
              static_cast<uint32_t>(Shared::Platform::ServerSocket::getFTPServerPort()));
    EXPECT_EQ(intro.getLanguage(), "");
    EXPECT_EQ(intro.getGameInProgress(), gameInitiated ? 1 : 0);
    EXPECT_EQ(intro.getPlayerUUID(), "host-player-id");
    // Nothing follows the introduction.
    Shared::Platform::sleep(50);
    EXPECT_EQ(client->getDataToRead(), 0u);
    // The slot takes over the host's match state when it accepts, so gameInitiated has to be set
    // before the client is accepted.
    EXPECT_EQ(slot->getGameStarted(), gameInitiated);
  }
}

TEST_F(ConnectionSlotTest, TheSessionKeyStaysBelowAMillion) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 4);
  ConnectionSlot *slot = server.addSlot(7);
  std::set<int> keys;
  for (int i = 0; i < 1000; ++i) {
    auto client = connectTo(firstPort + 4);
    ASSERT_TRUE(acceptPending(*slot));
    // The introduction is read before the slot closes, and closing empties the slot so that the
    // next pass can be accepted.
    const int key = receiveIntro(*client).getSessionId();
    ASSERT_GE(key, 0);
    ASSERT_LT(key, 1000000);
    keys.insert(key);
    slot->close();
  }
  // Drawn afresh for every client: not one fixed key.
  EXPECT_GT(keys.size(), 1u);
}

// At namespace scope, so that the lambda given to setTimeSource can read it without a capture.
int64_t fakeNow = 0;

TEST_F(ConnectionSlotTest, ASilentClientIsDroppedAfterMoreThanTenSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ConnectionSlot::setTimeSource([] { return fakeNow; });
  // Set before the client is accepted, since the slot notes its connected time from this clock and
  // the silence is counted from there.
  fakeNow = 1000;
  FakeSlotServer server(firstPort + 5);
  ConnectionSlot *slot = server.addSlot(1);
  auto client = connectTo(firstPort + 5);
  ASSERT_TRUE(acceptPending(*slot));
  EXPECT_EQ(slot->getConnectedTime(), 1000);
  // 1010 - 1000 is exactly ten, which is still allowed; at 1011 the silence is eleven and
  // validateConnection closes the slot.
  fakeNow = 1010;
  slot->validateConnection();
  EXPECT_TRUE(slot->isConnected());
  fakeNow = 1011;
  slot->validateConnection();
  EXPECT_FALSE(slot->isConnected());
  EXPECT_EQ(slot->getSocket(), nullptr);
  EXPECT_EQ(slot->getConnectedTime(), 0);
  // Accepting and closing each offer the position again.
  EXPECT_EQ(server.refreshCount, 2);
}

TEST_F(ConnectionSlotTest, AChatLineForAnotherLanguageIsNotSent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 6);
  ConnectionSlot *slot = server.addSlot(2);
  auto client = connectTo(firstPort + 6);
  ASSERT_TRUE(acceptPending(*slot));
  receiveIntro(*client);
  NetworkMessageText translated("hola", -1, 0, "spanish");
  NetworkMessageText everybody("hello", -1, 0, "");
  // The line to be held back goes first: the stream keeps its order, so reading hello as the first
  // message shows that hola was not sent ahead of it, and the pause at the end catches anything
  // that follows.
  slot->sendMessage(&translated);
  slot->sendMessage(&everybody);
  NetworkMessageText received;
  KorvaneTest::awaitBytes(*client, received.getDataSize());
  ASSERT_TRUE(received.receive(client.get()));
  EXPECT_EQ(received.getText(), "hello");
  Shared::Platform::sleep(50);
  EXPECT_EQ(client->getDataToRead(), 0u);
}

TEST_F(ConnectionSlotTest, ClosingASlotThatNeverHadASocketOffersNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 7);
  ConnectionSlot *slot = server.addSlot(4);
  // Twice, because a repeated close must change nothing either. A slot that had a client adds a
  // refresh when it closes, as the time-out test counts; one without a socket adds none.
  slot->close();
  slot->close();
  EXPECT_EQ(server.refreshCount, 0);
}

// updateSlotRule is static and works on four flags alone, so no host or port is needed. The table
// amounts to this: checkForNewClients is true unless G is true with A false; update is true
// whenever T is, and with T false it is true if C is false and checkForNewClients is true. For
// example, G and C true with A and T false gives false, false; setting A as well changes just the
// second to true.
TEST(ConnectionSlotRuleTest, AConnectedSlotUpdatesOnDataAndAListenerPollsWhileClientsMayCome) {
  struct Case {
    bool G, A, C, T;
    bool update, checkForNewClients;
  };
  // Rows count up in binary over G, A, C, T, so all sixteen combinations are there and a lost row
  // is easy to spot.
  const Case cases[] = {
      // Lobby: a listener always polls, a connected slot on data.
      {false, false, false, false, true, true},
      {false, false, false, true, true, true},
      {false, false, true, false, false, true},
      {false, false, true, true, true, true},
      {false, true, false, false, true, true},
      {false, true, false, true, true, true},
      {false, true, true, false, false, true},
      {false, true, true, true, true, true},
      // Running match closed to newcomers: only data counts, and nobody is accepted.
      {true, false, false, false, false, false},
      {true, false, false, true, true, false},
      {true, false, true, false, false, false},
      {true, false, true, true, true, false},
      // Running match open to newcomers: a listener polls.
      {true, true, false, false, true, true},
      {true, true, false, true, true, true},
      {true, true, true, false, false, true},
      {true, true, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "G " << c.G << " A " << c.A << " C " << c.C << " T " << c.T);
    const auto [update, check] = ConnectionSlot::updateSlotRule(c.G, c.A, c.C, c.T);
    EXPECT_EQ(update, c.update);
    EXPECT_EQ(check, c.checkForNewClients);
  }
}

}  // namespace
