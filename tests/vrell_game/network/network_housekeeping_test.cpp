// The host's housekeeping of a running match against clients on loopback: a player whose
// connection drops is handed to a computer player and everybody is told in their language; slot
// requests of clients are applied to both copies of the match setup.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_interface.h"
#include "network/connection_slot.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/sdl/wall_clock.h"
#include "support/fake_slot_server.h"
#include "support/network_namespace.h"
#include "support/wire_client.h"
#include "vrell_game/game/commander_support.h"

namespace {

using namespace CommanderTest;
using KorvaneTest::WireClient;

constexpr int hostPort = 65210;
constexpr int64_t clockStart = 1900000000;

std::atomic<int64_t> clockNow{clockStart};
int64_t testClock() {
  return clockNow.load();
}

class NetworkHousekeepingTest : public CommanderFixture {
 protected:
  void SetUp() override {
    CommanderFixture::SetUp();
    clockNow = clockStart;
    Shared::Platform::setWallClockSource(&testClock);
  }
  void TearDown() override {
    for (auto &client : clients) client.reset();
    CommanderFixture::TearDown();
    Shared::Platform::setWallClockSource(nullptr);
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
  }

  // Faction 0 is the host's; 1 to 3 are network players, each with a client in the slot of its
  // start location; 2 only watches. Languages: english, deutsch, english, deutsch.
  void host() {
    flatWorld(16, 16, 4, [](GameSettings &settings) {
      const char *const names[] = {"host", "ana", "ben", "cy"};
      for (uint32_t i = 0; i < 4; ++i) {
        if (i > 0) settings.setFactionControl(i, ctNetwork);
        settings.setNetworkPlayerName(i, names[i]);
        settings.setNetworkPlayerLanguages(i, i % 2 == 0 ? "english" : "deutsch");
      }
      settings.setEnableServerControlledAI(true);
    });
    world->getFaction(2)->setOverridePersonalityType(1);
    KorvaneTest::useLoopbackHostSettings(hostPort);
    auto own = std::make_unique<ServerInterface>(false);
    server = own.get();
    *server->getGameSettings() = *world->getGameSettings();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(own));
    commander = game()->getCommander();
    commander->init(world);
    clients.resize(4);
    for (int i = 1; i < 4; ++i) clients[i] = KorvaneTest::seatWireClient(*server, hostPort, i);
    KorvaneTest::WireIntro german;
    german.language = "deutsch";
    for (int i = 1; i < 4; ++i) clients[i]->introduce(i == 3 ? german : KorvaneTest::WireIntro());
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return server->getSlot(3)->getGotIntro();
    }));
  }
  void drop(int slot) {
    clients[slot].reset();
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return !server->isClientConnected(slot);
    }));
  }
  void check(int64_t secondsAfterStart) {
    clockNow = clockStart + secondsAfterStart;
    game()->ReplaceDisconnectedNetworkPlayersWithAI(true, nrServer);
  }
  // The texts that reached the German client of slot 3, as "language: text"; the host sends each
  // client only the texts of its language.
  std::vector<std::string> textsAtListener() {
    std::vector<std::string> result;
    server->update();
    NetworkMessageText text;
    while (clients[3]->receive(text, nmtText, true, 300)) {
      result.push_back(text.getTargetLanguage() + ": " + text.getText());
    }
    return result;
  }
  std::vector<std::string> localEcho() {
    std::vector<std::string> result;
    for (const ChatInfo &chat : server->getChatTextList(true)) {
      result.push_back(chat.targetLanguage + ": " + chat.text);
    }
    return result;
  }
  void stepTo(int frame) {
    while (world->getFrameCount() < frame) {
      server->update();
      world->update();
      commander->updateNetwork(game());
    }
  }
  bool hasComputerPlayer(int factionIndex) {
    auto &ais = game()->getAiInterfaces();
    return factionIndex < static_cast<int>(ais.size()) && ais[factionIndex] != nullptr;
  }

  ServerInterface *server = nullptr;
  std::vector<std::unique_ptr<WireClient>> clients;
};

TEST_F(NetworkHousekeepingTest, ADroppedPlayerIsHandedToTheComputerOnceAndEverybodyIsTold) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  drop(1);
  check(4);
  EXPECT_FALSE(hasComputerPlayer(1)) << "checked before five seconds passed";
  EXPECT_TRUE(textsAtListener().empty());

  check(5);
  ASSERT_TRUE(hasComputerPlayer(1));
  EXPECT_TRUE(world->getFaction(1)->getAiTakeover());
  const std::string english = "Player #2 [ana] has disconnected, switching player to AI mode!";
  const std::string german =
      "Spieler #2 [ana] hat die Verbindung verloren, der Computer übernimmt!";
  EXPECT_EQ(textsAtListener(), (std::vector<std::string>{"deutsch: " + german}));
  EXPECT_EQ(localEcho(), (std::vector<std::string>{"english: " + english}));

  // The observer leaves within the same second: the check already ran.
  drop(2);
  check(5);
  EXPECT_FALSE(world->getFaction(2)->getAiTakeover());
  EXPECT_TRUE(textsAtListener().empty());
  EXPECT_TRUE(localEcho().empty());

  check(10);
  EXPECT_FALSE(hasComputerPlayer(2)) << "an observer gets no computer player";
  EXPECT_TRUE(world->getFaction(2)->getAiTakeover());
  EXPECT_EQ(textsAtListener(),
            (std::vector<std::string>{
                "deutsch: Spieler #3 [ben] hat die Verbindung verloren, war aber nur Zuschauer!"}));
  EXPECT_EQ(localEcho(),
            (std::vector<std::string>{
                "english: Player #3 [ben] has disconnected, but player was only an observer!"}));
  check(20);
  EXPECT_TRUE(textsAtListener().empty()) << "each faction is handled once";
  EXPECT_FALSE(hasComputerPlayer(0));
  EXPECT_FALSE(hasComputerPlayer(3));

  // The status record of the first keyframe hands the slot to the computer on every peer.
  stepTo(20);
  EXPECT_EQ(world->getGameSettings()->getFactionControl(1), ctCpuUltra);
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctCpuUltra);
  EXPECT_EQ(world->getFaction(2)->getControlType(), ctNetwork);
  EXPECT_EQ(world->getFaction(3)->getControlType(), ctNetwork);
}

TEST_F(NetworkHousekeepingTest, OutsideAHostsNetworkMatchNothingIsChecked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  drop(1);
  clockNow = clockStart + 60;
  game()->ReplaceDisconnectedNetworkPlayersWithAI(false, nrServer);
  game()->ReplaceDisconnectedNetworkPlayersWithAI(true, nrClient);
  EXPECT_FALSE(hasComputerPlayer(1));
  EXPECT_FALSE(world->getFaction(1)->getAiTakeover());
}

TEST_F(NetworkHousekeepingTest, TheThreadManagerDrivesTheNewComputerPlayer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  // After the host's settings, which choose the slots' own thread manager.
  KorvaneTest::overrideGameSettings(
      {{"EnableNewThreadManager", "true"}, {"EnableAIWorkerThreads", "true"}});
  drop(1);
  check(5);
  ASSERT_TRUE(hasComputerPlayer(1));
  AiInterface *ai = game()->getAiInterfaces()[1].get();
  ASSERT_NE(ai->getWorkerThread(), nullptr);
  int frame = 1;
  game()->getMasterController()->signalSlaves(&frame);
  EXPECT_TRUE(game()->getMasterController()->waitTillSlavesComplete(10000));
  EXPECT_TRUE(ai->isWorkerThreadSignalCompleted(frame));
}

}  // namespace
