// The host takes its match from the lobby into play against scripted clients on loopback: the
// launch with its content refusal, and the wait for every client's ready with its loading
// status, its relays, its time limit and its ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "global/lang.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/posix/upnp_tools.h"
#include "support/fake_slot_server.h"
#include "support/fake_ticks.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/upnp_gateway.h"
#include "support/wire_client.h"
#include "support/wire_host.h"
#include "util/checksum.h"

namespace KorvaneTest {
namespace {

using namespace Vrell::Game;

constexpr int firstPort = 63400;

class HostLaunchTest : public WireHostTest {
 protected:
  HostLaunchTest() : WireHostTest(firstPort) {}

  void SetUp() override {
    WireHostTest::SetUp();
    Logger::getInstance().setCancelLoading(false);
  }
  void TearDown() override {
    WireHostTest::TearDown();
    NetworkInterface::setAllowGameDataSynchCheck(false);
    Logger::getInstance().setCancelLoading(false);
  }

  // Sends the message and waits until the host's slot has it whole.
  void sendToHost(WireClient &client, int index, NetworkMessage &message) {
    const unsigned long waiting = server->getSlot(index)->holdSocket()->getDataToRead(true);
    client.send(message);
    awaitSlotBytes(*server, index, waiting + message.getDataSize());
  }
  // The loading-status words the client received before the host's ready, and that ready.
  static std::vector<uint32_t> wordsUntilReady(WireClient &client, NetworkMessageReady &ready) {
    std::vector<uint32_t> words;
    for (int8_t type = client.peekType(); type != nmtInvalid && type != nmtReady;
         type = client.peekType()) {
      NetworkMessageLoadingStatus status;
      if (type != nmtLoadingStatus || !client.receive(status, nmtLoadingStatus, false)) break;
      words.push_back(status.getStatus());
    }
    EXPECT_TRUE(client.receive(ready, nmtReady, false));
    return words;
  }
};

// --- The launch ---

TEST_F(HostLaunchTest, AClientWithoutTheTilesetStopsTheLaunchAndNothingIsSent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1, "one");
  NetworkInterface::setAllowGameDataSynchCheck(true);
  ConnectionSlot *slot = server->getSlot(1);
  slot->setDataSynchCheckOkMap(true);
  slot->setDataSynchCheckOkTileset(false);
  slot->setDataSynchCheckOkTech(true);
  const GameSettings settings = *server->getGameSettings();
  // The capture releases the log settings at its end, which the LAN announcement's thread reads.
  server->getServerSocket()->stopBroadCastThread();
  bool launched = true;
  const std::string log = debugLogWhile(Shared::Util::SystemFlags::debugNetwork,
                                        [&] { launched = server->launchGame(&settings); });
  EXPECT_FALSE(launched);
  EXPECT_NE(log.find("map [1] tile [0] techtree [1]\n"), std::string::npos) << log;
  EXPECT_FALSE(server->getLaunched());
  EXPECT_TRUE(client->drain().empty());

  slot->setDataSynchCheckOkTileset(true);
  EXPECT_TRUE(server->launchGame(&settings));
}

TEST_F(HostLaunchTest, ALaunchSendsTheSettingsBlocksTheSocketsAndEndsTheLobbyServices) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"EnableFTPServer", "true"}, {"FTPServerPort", "63390"}});
  server = std::make_unique<ServerInterface>(false);
  ASSERT_TRUE(server->hasFtpServer());
  std::vector<std::unique_ptr<WireClient>> clients;
  clients.push_back(seatIntroduced(1, "one"));
  clients.push_back(seatIntroduced(2, "two"));
  ASSERT_TRUE(server->getServerSocket()->isBroadCastThreadRunning());
  EXPECT_FALSE(server->getSlot(1)->getSocket()->getBlock());

  GameSettings settings;
  settings.setMap("stone_ring");
  settings.setTileset("reedmere");
  settings.setTech("tideforge");
  settings.setFactionCount(3);
  settings.setNetworkFramePeriod(40);
  // A match that the lobby published goes on publishing from the launch.
  server->setNeedToRepublishToMasterserver(true);
  ASSERT_TRUE(server->launchGame(&settings));
  EXPECT_TRUE(server->getLaunched());
  EXPECT_EQ(server->getGameSettings()->getNetworkFramePeriod(), 40);
  for (auto &client : clients) {
    NetworkMessageLaunch launch;
    ASSERT_TRUE(client->receive(launch, nmtLaunch, false));
    GameSettings received;
    ASSERT_TRUE(launch.buildGameSettings(&received));
    EXPECT_EQ(received.getMap(), "stone_ring");
    EXPECT_EQ(received.getNetworkFramePeriod(), 40);
  }
  EXPECT_TRUE(server->getSlot(1)->getSocket()->getBlock());
  EXPECT_TRUE(server->getSlot(2)->getSocket()->getBlock());
  EXPECT_FALSE(server->getServerSocket()->isBroadCastThreadRunning());
  EXPECT_FALSE(server->hasFtpServer());
  ASSERT_TRUE(server->hasPublishThread());
  ASSERT_TRUE(eventually([&] { return server->getLastPublishAt() != 0; }));

  // The running task stops at the launch, and stays stopped when nothing is to be published.
  server->setNeedToRepublishToMasterserver(false);
  ASSERT_TRUE(server->launchGame(&settings));
  EXPECT_FALSE(server->hasPublishThread());
  EXPECT_EQ(server->getLastPublishAt(), 0);
}

TEST_F(HostLaunchTest, ClientSocketsStayAsTheyAreWhenTheSettingSaysSo) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"EnableInGameBlockingSockets", "false"}});
  auto client = seatIntroduced(1, "one");
  ASSERT_TRUE(server->launchGame(server->getGameSettings()));
  EXPECT_FALSE(server->getSlot(1)->getSocket()->getBlock());
}

TEST_F(HostLaunchTest, AJoinableMatchListensAtComputerStartsAndMapsItsPortsOnTheGateway) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  ASSERT_EQ(gateway.failure(), "") << "the test gateway did not come up";
  Shared::Platform::UPNP_Tools::isUPNP = true;
  Shared::Platform::UPNP_Tools::gatewayFound = false;
  auto client = seatIntroduced(1, "one");
  GameSettings settings = *server->getGameSettings();
  settings.setFactionControl(2, ctCpu);
  settings.setFactionControl(3, ctClosed);
  // No faction starts at 3 any more.
  settings.setStartLocationIndex(3, 5);
  server->setInGameJoinAllowed(true);
  ASSERT_TRUE(server->launchGame(&settings));
  // The client's own slot and the computer's start; not the host's, nor a closed one, nor a
  // start that no faction takes.
  EXPECT_EQ(server->getSlotCount(), 2);
  ASSERT_NE(server->getSlot(2), nullptr);
  EXPECT_TRUE(server->getSlot(2)->getCanAcceptConnections());
  EXPECT_TRUE(server->getServerSocket()->isBroadCastThreadRunning());
  Shared::Platform::UPNP_Tools::waitForDiscoveryThread();
  const UpnpMapping toGamePort{61357, UpnpGateway::gameAddress, port, "TCP"};
  EXPECT_TRUE(eventually([&] {
    const std::vector<UpnpMapping> mappings = gateway.mappings();
    return std::find(mappings.begin(), mappings.end(), toGamePort) != mappings.end();
  })) << gateway.log();
  server.reset();
  Shared::Platform::UPNP_Tools::freeGatewayUrls();
  Shared::Platform::UPNP_Tools::gatewayFound = false;
}

// --- The wait for the clients ---

TEST_F(HostLaunchTest, TheLoadingStatusShowsWhoIsReadyUntilTheLastReadyArrives) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeTicks ticks;
  auto zero = seatIntroduced(0, "zero");
  auto three = seatIntroduced(3, "three");
  NetworkMessageReady loaded(0);
  sendToHost(*zero, 0, loaded);
  // Each pass takes 60 ms; the fifth sends slot 3's ready and takes 250 ms, so that the next
  // pass both reads it and refreshes the status.
  int passes = 0;
  server->setEventPump([&] {
    if (++passes == 5) {
      sendToHost(*three, 3, loaded);
      ticks.advance(250);
    } else {
      ticks.advance(60);
    }
    return true;
  });
  Shared::Util::Checksum checksum;
  checksum.addString("the match");
  server->waitUntilReady(&checksum);

  for (WireClient *client : {zero.get(), three.get()}) {
    NetworkMessageReady ready;
    EXPECT_EQ(wordsUntilReady(*client, ready), (std::vector<uint32_t>{0x109, 0x1109}));
    EXPECT_EQ(ready.getChecksum(), checksum.getSum());
  }
  EXPECT_EQ(passes, 7);
  EXPECT_GT(server->getGameStartedAt(), 0);
  EXPECT_TRUE(server->getGameInitiated());
  EXPECT_TRUE(server->getSlot(3)->getGameStarted());
  Logger &logger = Logger::getInstance();
  EXPECT_EQ(logger.getCurrent(),
            "Waiting for network: 0 seconds elapsed (maximum wait time: 180 seconds)");
  // Slot 3 is still named in the pass that read its ready.
  EXPECT_EQ(logger.getStatusText(), "Waiting for players: three");
  EXPECT_TRUE(shown.empty());
}

TEST_F(HostLaunchTest, ClientsReadyAtOnceStartWithoutAStatusLine) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeTicks ticks;
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two");
  NetworkMessageReady loaded(0);
  sendToHost(*one, 1, loaded);
  sendToHost(*two, 2, loaded);
  Logger::getInstance().add("before");
  server->waitUntilReady(nullptr);
  for (WireClient *client : {one.get(), two.get()}) {
    NetworkMessageReady ready;
    EXPECT_TRUE(wordsUntilReady(*client, ready).empty());
    EXPECT_EQ(ready.getChecksum(), 0u);
  }
  EXPECT_EQ(Logger::getInstance().getCurrent(), "before");
  EXPECT_GT(server->getGameStartedAt(), 0);
}

TEST_F(HostLaunchTest, ChatAndMarkersWhileLoadingReachTheOthersUnderTheSendersIdentity) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two");
  // The chat claims another player; the second marker another faction.
  NetworkMessageText chat("loading here", -1, 3, "");
  NetworkMessageMarkCell own({4, 5}, 1, "gather", 1);
  NetworkMessageMarkCell foreign({6, 7}, 2, "fake", -1);
  NetworkMessageHighlightCell highlight({8, 9}, -1);
  NetworkMessageReady loaded(0);
  NetworkMessage *sent[] = {&chat, &own, &foreign, &highlight, &loaded};
  for (NetworkMessage *message : sent) sendToHost(*one, 1, *message);
  sendToHost(*two, 2, loaded);
  server->waitUntilReady(nullptr);

  NetworkMessageText relayedChat;
  ASSERT_TRUE(two->receive(relayedChat, nmtText, false));
  EXPECT_EQ(relayedChat.getText(), "loading here");
  EXPECT_EQ(relayedChat.getPlayerIndex(), 1);
  NetworkMessageMarkCell relayedMark;
  ASSERT_TRUE(two->receive(relayedMark, nmtMarkCell, false));
  EXPECT_EQ(relayedMark.getText(), "gather");
  EXPECT_EQ(relayedMark.getTarget(), Shared::Graphics::Vec2i(4, 5));
  NetworkMessageHighlightCell relayedHighlight;
  ASSERT_TRUE(two->receive(relayedHighlight, nmtHighlightCell, false));
  EXPECT_EQ(relayedHighlight.getTarget(), Shared::Graphics::Vec2i(8, 9));
  NetworkMessageReady ready;
  EXPECT_TRUE(wordsUntilReady(*two, ready).empty());
  // The sender gets nothing of its own back.
  EXPECT_TRUE(wordsUntilReady(*one, ready).empty());

  const std::vector<ChatInfo> chats = server->getChatTextList(false);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].playerIndex, 1);
  const std::vector<MarkedCell> marks = server->getMarkedCellList(false);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].note, "gather");
  EXPECT_EQ(server->getHighlightedCellList(false).size(), 1u);
  EXPECT_GT(server->getGameStartedAt(), 0);
}

TEST_F(HostLaunchTest, ACommandListWhileLoadingEndsTheWaitAsUnexpected) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two");
  // A position nobody took: the text's broadcast removes it, as the match began.
  server->addSlot(3);
  NetworkMessageCommandList orders(0);
  sendToHost(*one, 1, orders);
  server->waitUntilReady(nullptr);
  for (WireClient *client : {one.get(), two.get()}) {
    NetworkMessageText text;
    ASSERT_TRUE(client->receive(text, nmtText));
    EXPECT_EQ(text.getText(), "Unexpected network message: 5");
  }
  EXPECT_EQ(shown, std::vector<std::string>{"Unexpected network message: 5"});
  const std::vector<ChatInfo> chats = server->getChatTextList(false);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].text, "Unexpected network message: 5");
  EXPECT_EQ(server->getSlot(3), nullptr);
  EXPECT_EQ(server->getGameStartedAt(), 0);
}

// A loading client whose socket blocks, as the launch leaves it, sends the first bytes of a
// message: the host reads nothing that has not arrived whole and waits for the rest with its
// own clock; a message that stays short, or a zero type byte, drops that client alone.
struct PartialCase {
  const char *name;
  std::vector<unsigned char> first;
  // The pass after which the rest of a ready follows; 0 for never.
  int restAfterPass;
  bool dropped;
  // The passes of 1 s that the wait takes at most.
  int maxPasses;
};

class HostLoadingPartialTest : public HostLaunchTest,
                               public testing::WithParamInterface<PartialCase> {};

TEST_P(HostLoadingPartialTest, AMessageThatStopsShortHoldsOnlyItsSender) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const PartialCase &c = GetParam();
  const std::size_t readySize = NetworkMessageReady().getDataSize();
  FakeTicks ticks;
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two");
  for (int index : {1, 2}) server->getSlot(index)->holdSocket()->setBlock(true);
  NetworkMessageReady loaded(0);
  sendToHost(*one, 1, loaded);
  two->sendBytes(c.first);
  awaitSlotBytes(*server, 2, c.first.size());
  int passes = 0;
  server->setEventPump([&] {
    ticks.advance(1000);
    if (++passes == c.restAfterPass) {
      two->sendBytes(std::vector<unsigned char>(readySize - c.first.size(), 0));
      awaitSlotBytes(*server, 2, readySize);
    }
    return true;
  });
  testing::internal::CaptureStderr();
  server->waitUntilReady(nullptr);
  const std::string refusals = testing::internal::GetCapturedStderr();
  EXPECT_LE(passes, c.maxPasses);
  EXPECT_GT(server->getGameStartedAt(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{});
  NetworkMessageReady ready;
  wordsUntilReady(*one, ready);
  EXPECT_EQ(server->isClientConnected(2), !c.dropped);
  if (c.dropped) {
    EXPECT_TRUE(two->closedByHost());
    EXPECT_THAT(refusals, testing::HasSubstr("Refused the peer at [127.0.0.1]: slot 2: "));
    EXPECT_EQ(server->getBadClientAttemptCount("127.0.0.1"), 1u);
  } else {
    wordsUntilReady(*two, ready);
    EXPECT_EQ(refusals, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostLaunch, HostLoadingPartialTest,
    testing::Values(PartialCase{"LoneChatTypeByte", {nmtText}, 0, true, 12},
                    PartialCase{"ZeroTypeByte", {nmtInvalid}, 0, true, 2},
                    PartialCase{"HalfAReadyAndTheRestLater", {nmtReady}, 3, false, 5}),
    [](const testing::TestParamInfo<PartialCase> &info) { return std::string(info.param.name); });

TEST_F(HostLaunchTest, TheWaitEndsAfterThreeMinutesOncePerPlayerLanguage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeTicks ticks;
  GameSettings &settings = *server->getGameSettings();
  settings.setNetworkPlayerLanguages(2, "deutsch");
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two", "deutsch");
  server->getSlot(2)->setNetworkPlayerLanguage("deutsch");
  int passes = 0;
  server->setEventPump([&] {
    ticks.advance(10000);
    ++passes;
    return true;
  });
  server->waitUntilReady(nullptr);
  // 180 s are not yet over: the wait ends in the pass after.
  EXPECT_EQ(passes, 19);
  for (WireClient *client : {one.get(), two.get()}) {
    NetworkMessageText text;
    ASSERT_TRUE(client->receive(text, nmtText));
    EXPECT_EQ(text.getText(), "Timeout waiting for clients.");
    EXPECT_TRUE(client->drain().empty());
  }
  EXPECT_EQ(shown, std::vector<std::string>{"Timeout waiting for clients."});
  EXPECT_EQ(server->getChatTextList(false).size(), 1u);
  EXPECT_EQ(server->getGameStartedAt(), 0);
}

TEST_F(HostLaunchTest, TheStatusIsRefreshedAtMostEveryTwoHundredMilliseconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeTicks ticks;
  auto one = seatIntroduced(1, "one");
  // Passes of 50 ms: the status goes out when more than 200 ms passed, every fifth pass from
  // the sixth on. The ready sent in the fortieth pass is read at 2000 ms.
  int passes = 0;
  server->setEventPump([&] {
    ticks.advance(50);
    if (++passes == 40) {
      NetworkMessageReady loaded(0);
      sendToHost(*one, 1, loaded);
    }
    return true;
  });
  server->waitUntilReady(nullptr);
  NetworkMessageReady ready;
  const std::vector<uint32_t> words = wordsUntilReady(*one, ready);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x202}));
  EXPECT_EQ(passes, 42);
}

TEST_F(HostLaunchTest, CancelTellsEveryLanguageAndQuitsEveryClient) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The Cancel button stands on the loading screen, measured in the screen's size.
  overrideGameSettings(
      {{"EnableGameServerLoadCancel", "true"}, {"ScreenWidth", "1024"}, {"ScreenHeight", "768"}});
  GameSettings &settings = *server->getGameSettings();
  settings.setNetworkPlayerLanguages(2, "deutsch");
  auto one = seatIntroduced(1, "one");
  auto two = seatIntroduced(2, "two", "deutsch");
  server->getSlot(2)->setNetworkPlayerLanguage("deutsch");
  Logger &logger = Logger::getInstance();
  logger.setCancelLoading(true);
  server->waitUntilReady(nullptr);
  const std::string english = "The host cancelled the game while it was loading.";
  const std::string german = "Der Gastgeber hat das Spiel beim Laden abgebrochen.";
  NetworkMessageText text;
  ASSERT_TRUE(one->receive(text, nmtText, false));
  EXPECT_EQ(text.getText(), english);
  ASSERT_TRUE(two->receive(text, nmtText, false));
  EXPECT_EQ(text.getText(), german);
  for (WireClient *client : {one.get(), two.get()}) {
    NetworkMessageQuit quit;
    EXPECT_TRUE(client->receive(quit, nmtQuit, false));
  }
  EXPECT_EQ(shown, std::vector<std::string>{english});
  EXPECT_TRUE(logger.getCancelButton().getEnabled());
  EXPECT_FALSE(logger.getCancelLoading());
  EXPECT_EQ(server->getGameStartedAt(), 0);
}

}  // namespace
}  // namespace KorvaneTest
