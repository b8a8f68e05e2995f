// The host's update pass against scripted clients on loopback: the relays of what clients send,
// the queued broadcasts, the master-server administrator's hand-over, one report of a pass's
// errors, and clients that go away in the middle of a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "global/lang.h"
#include "network/network_message_cell.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "support/wire_host.h"

namespace KorvaneTest {
namespace {

using namespace Vrell::Game;

constexpr int firstPort = 63600;

// A chat line that counts its deletions.
class CountedText : public NetworkMessageText {
 public:
  explicit CountedText(const std::string &text) : NetworkMessageText(text, -1, 0, "") {}
  ~CountedText() override { ++deleted; }
  static inline std::atomic<int> deleted{0};
};

class HostUpdateTest : public WireHostTest {
 protected:
  HostUpdateTest() : WireHostTest(firstPort) {}

  // Clients seated at the slots 1 to count, introduced one after the other.
  std::vector<std::unique_ptr<WireClient>> seatIntroduced(int count) {
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 1; i <= count; ++i) {
      clients.push_back(WireHostTest::seatIntroduced(i, "player" + std::to_string(i)));
    }
    return clients;
  }
  // The kinds the client receives within a short wait, in order of kind.
  static std::vector<int8_t> kindsOf(WireClient &client) {
    std::vector<int8_t> kinds = client.drain();
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }
};

TEST_F(HostUpdateTest, TheRelaysPassOnToEveryoneButTheSenderAndChatKeepsItsLanguage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto clients = seatIntroduced(3);
  NetworkMessageText everybody("for all", -1, 1, "");
  NetworkMessageText german("nur deutsch", -1, 1, "deutsch");
  NetworkMessageMarkCell mark({2, 3}, 1, "here", 1);
  NetworkMessageUnMarkCell unmark({2, 3}, 1);
  NetworkMessageHighlightCell highlight({4, 4}, 1);
  NetworkMessage *sent[] = {&everybody, &german, &mark, &unmark, &highlight};
  for (NetworkMessage *message : sent) clients[0]->send(*message);
  std::vector<ChatInfo> chat;
  ASSERT_TRUE(eventually([&] {
    server->update();
    const std::vector<ChatInfo> more = server->getChatTextList(true);
    chat.insert(chat.end(), more.begin(), more.end());
    return chat.size() == 2 && !server->getHighlightedCellList(false).empty();
  }));
  // The host shows both lines; the one for another language than the sender's goes nowhere.
  EXPECT_EQ(chat[0].text, "for all");
  EXPECT_EQ(chat[1].text, "nur deutsch");
  EXPECT_EQ(server->getMarkedCellList(false).size(), 1u);
  EXPECT_EQ(server->getUnMarkedCellList(false).size(), 1u);
  const std::vector<int8_t> relayed = {nmtText, nmtMarkCell, nmtUnMarkCell, nmtHighlightCell};
  EXPECT_EQ(kindsOf(*clients[1]), relayed);
  EXPECT_EQ(kindsOf(*clients[2]), relayed);
  EXPECT_TRUE(clients[0]->drain().empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(HostUpdateTest, AQueuedBroadcastIsSentOnceAndDeletedWithOrWithoutClients) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool withClient : {false, true}) {
    SCOPED_TRACE(withClient ? "with a client" : "without clients");
    std::unique_ptr<WireClient> client;
    if (withClient) client = seatWireClient(*server, port, 1);
    CountedText::deleted = 0;
    server->queueBroadcastMessage(new CountedText("queued"), -1);
    server->update();
    EXPECT_EQ(CountedText::deleted, 1);
    if (client != nullptr) {
      NetworkMessageText text;
      ASSERT_TRUE(client->receive(text, nmtText));
      EXPECT_EQ(text.getText(), "queued");
      server->update();
      EXPECT_TRUE(client->drain().empty());
    }
  }
}

TEST_F(HostUpdateTest, AnAdministratorWhoLeftIsReplacedByTheFirstConnectedPlayer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto clients = seatIntroduced(2);
  server->setGameInitiated(true);
  GameSettings &settings = *server->getGameSettings();
  // Without an administrator nothing is handed over.
  settings.setMasterserver_admin(0);
  server->update();
  EXPECT_TRUE(clients[0]->drain().empty());

  const int leftKey = ConnectionSlot::sessionKeyLimit + 1;  // no client draws it
  settings.setMasterserver_admin(leftKey);
  testing::internal::CaptureStdout();
  server->update();
  std::fflush(stdout);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Switching masterserver admin to slot#1...\n"), std::string::npos)
      << console;
  const int newKey = server->getSlot(1)->getSessionKey();
  EXPECT_EQ(settings.getMasterserver_admin(), newKey);
  EXPECT_EQ(settings.getMasterserver_admin_factionIndex(), 1);
  for (auto &client : clients) {
    NetworkMessageText text;
    ASSERT_TRUE(client->receive(text, nmtText, false));
    EXPECT_EQ(text.getText(), "Switching player to admin mode: player1");
    NetworkMessageLaunch setup;
    ASSERT_TRUE(client->receive(setup, nmtBroadCastSetup, false));
    GameSettings received;
    ASSERT_TRUE(setup.buildGameSettings(&received));
    EXPECT_EQ(received.getMasterserver_admin(), newKey);
  }
  const std::vector<ChatInfo> chat = server->getChatTextList(false);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, "Switching player to admin mode: player1");

  // The new administrator is there: the next pass keeps it.
  server->update();
  EXPECT_TRUE(clients[1]->drain().empty());
  server->setGameInitiated(false);
}

TEST_F(HostUpdateTest, APassShowsItsErrorsOnceAtItsEnd) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The worker controller's wait gathers the errors of every woken slot, a slot that its error
  // closed too.
  overrideGameSettings({{"EnableNewThreadManager", "true"}});
  auto clients = seatIntroduced(3);
  // Two clients break the protocol; the third chats in the same pass.
  const std::vector<unsigned char> noKind = {99};
  clients[0]->sendBytes(noKind);
  clients[1]->sendBytes(noKind);
  NetworkMessageText chat("still here", -1, 3, "");
  clients[2]->send(chat);
  for (int i = 1; i <= 3; ++i) awaitSlotBytes(*server, i, 1);
  std::vector<size_t> chatWhenShown;
  NetworkInterface::setDisplayMessageFunction([&](const char *text, bool) {
    shown.push_back(text);
    chatWhenShown.push_back(server->getChatTextList(false).size());
  });
  ASSERT_TRUE(eventually([&] {
    server->update();
    return shown.size() >= 2;
  }));
  ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
  for (const std::string &text : shown) {
    EXPECT_EQ(text.rfind("Invalid message type: 99", 0), 0u) << text;
  }
  // Shown after the pass relayed the chat line.
  EXPECT_EQ(chatWhenShown, (std::vector<size_t>{1, 1}));
  server->update();
  EXPECT_EQ(shown.size(), 2u);
}

// A client goes away while passes run: the pass that finds it removes it, and every pass ends.
// The match runs its slot threads on their own; the lobby wakes and awaits them.
TEST_F(HostUpdateTest, ClientsLeavingInTheMiddleOfPassesEndNoPass) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool match : {false, true}) {
    SCOPED_TRACE(match ? "match" : "lobby");
    server.reset();
    server = std::make_unique<ServerInterface>(false);
    GameSettings &settings = *server->getGameSettings();
    settings.setFactionCount(4);
    for (int i = 0; i < 4; ++i) {
      settings.setStartLocationIndex(i, i);
      settings.setFactionControl(i, i == 0 ? ctHuman : ctNetwork);
    }
    auto clients = seatIntroduced(3);
    if (match) {
      NetworkMessageReady loaded(0);
      for (auto &client : clients) client->send(loaded);
      for (int i = 1; i <= 3; ++i) awaitSlotBytes(*server, i, loaded.getDataSize());
      server->waitUntilReady(nullptr);
      ASSERT_GT(server->getGameStartedAt(), 0);
    }
    // The first client chats and leaves while the host runs its passes; the others chat on.
    std::atomic<bool> stop{false};
    std::thread leaver([&] {
      NetworkMessageText chat("bye", -1, 1, "");
      clients[0]->send(chat);
      clients[0]->socket().disconnectSocket();
    });
    std::thread talker([&] {
      NetworkMessageText chat("hello", -1, 2, "");
      for (int i = 0; i < 600 && !stop; ++i) {
        clients[1]->send(chat);
        Shared::Platform::sleep(5);
      }
    });
    const bool gone = eventually([&] {
      server->update();
      return match ? server->getSlot(1) == nullptr : !server->isClientConnected(1);
    });
    stop = true;
    leaver.join();
    talker.join();
    EXPECT_TRUE(gone);
    for (int pass = 0; pass < 5; ++pass) server->update();
    EXPECT_TRUE(server->isClientConnected(2));
    EXPECT_TRUE(server->isClientConnected(3));
    NetworkMessageText relayed;
    EXPECT_TRUE(clients[2]->receive(relayed, nmtText));
    server.reset();
  }
}

}  // namespace
}  // namespace KorvaneTest
