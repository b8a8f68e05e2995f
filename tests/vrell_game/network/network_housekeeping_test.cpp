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
#include "support/set_wall_clock.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "vrell_game/game/commander_support.h"

namespace {

using namespace CommanderTest;
using KorvaneTest::WireClient;

constexpr int hostPort = 65210;
constexpr int64_t clockStart = KorvaneTest::SetWallClock::start;

class NetworkHousekeepingTest : public CommanderFixture {
 protected:
  void SetUp() override {
    CommanderFixture::SetUp();
    KorvaneTest::SetWallClock::install();
  }
  void TearDown() override {
    for (auto &client : clients) client.reset();
    CommanderFixture::TearDown();
    KorvaneTest::SetWallClock::uninstall();
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
  }

  // Faction 0 is the host's; 1 to 3 are network players, each with a client in the slot of its
  // start location; 2 only watches. Languages: english, deutsch, english, deutsch.
  void host() {
    flatWorld(16, 16, 4, [](GameSettings &settings) {
      // Slots past the match's factions: an unassigned one, a network one and empty ones.
      for (uint32_t i = 4; i < 8; ++i) {
        settings.setStartLocationIndex(i, static_cast<int>(i));
        settings.setNetworkPlayerName(i, "player " + std::to_string(i));
      }
      settings.setFactionControl(4, ctNetworkUnassigned);
      settings.setFactionControl(5, ctNetwork);
      const char *const names[] = {"host", "ana", "ben", "cy"};
      for (uint32_t i = 0; i < 4; ++i) {
        if (i > 0) settings.setFactionControl(i, ctNetwork);
        settings.setNetworkPlayerName(i, names[i]);
        settings.setNetworkPlayerLanguages(i, i % 2 == 0 ? "english" : "deutsch");
      }
      settings.setEnableServerControlledAI(true);
    });
    world->getFaction(2)->setOverridePersonalityType(1);
    server = hostOnLoopback(hostPort);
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
    KorvaneTest::SetWallClock::set(clockStart + secondsAfterStart);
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

  // The slots' names and controls, in the match's copy of the setup and in the server's.
  static std::vector<std::string> slotsOf(const GameSettings &settings) {
    std::vector<std::string> result;
    for (uint32_t i = 0; i < 8; ++i) {
      result.push_back(settings.getNetworkPlayerName(i) + "/" +
                       std::to_string(settings.getFactionControl(i)));
    }
    return result;
  }

  ServerInterface *server = nullptr;
  std::vector<std::unique_ptr<WireClient>> clients;
};

// A client's request from its slot: a move to slot to (-1 none) and a name with the flags.
SwitchSetupRequest request(int slot, int to, const std::string &name, int flags) {
  return SwitchSetupRequest("", slot, to, -1, name, 0, flags, "english");
}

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
  KorvaneTest::SetWallClock::set(clockStart + 60);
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

TEST_F(NetworkHousekeepingTest, SlotRequestsChangeBothCopiesOfTheSetupOrAreKeptOrDropped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  ASSERT_EQ(world->getMap()->getMaxPlayers(), 4);
  // An empty slot without a client, to move into.
  server->addSlot(6);
  constexpr int rename = Game::switchFlagPlayerName;
  // Each case runs on the setup the cases before it left; the names and controls of slots 0 to
  // 7 after it ("/5" is Network, "/6" NetworkUnassigned, "/7" Human, "/0" Closed).
  struct Case {
    std::string name;
    SwitchSetupRequest request;
    bool onlyUnassigned;
    bool changed;
    bool kept;
    std::vector<std::string> slots;
  } cases[] = {
      {"the host's own slot takes no request",
       request(0, -1, "zed", rename),
       false,
       false,
       false,
       {"host/7", "ana/5", "ben/5", "cy/5", "player 4/6", "player 5/5", "player 6/0",
        "player 7/0"}},
      {"a rename",
       request(1, -1, "anna", rename),
       false,
       true,
       false,
       {"host/7", "anna/5", "ben/5", "cy/5", "player 4/6", "player 5/5", "player 6/0",
        "player 7/0"}},
      {"the placeholder clears the name",
       request(2, -1, "???", rename),
       false,
       true,
       false,
       {"host/7", "anna/5", "/5", "cy/5", "player 4/6", "player 5/5", "player 6/0", "player 7/0"}},
      {"a network slot of the map waits for the full pass",
       request(3, -1, "cyd", rename),
       true,
       false,
       true,
       {"host/7", "anna/5", "/5", "cy/5", "player 4/6", "player 5/5", "player 6/0", "player 7/0"}},
      {"a name without the name bit",
       request(3, -1, "cyd", 0),
       false,
       false,
       false,
       {"host/7", "anna/5", "/5", "cy/5", "player 4/6", "player 5/5", "player 6/0", "player 7/0"}},
      {"an unassigned slot in the unassigned pass",
       request(4, -1, "dee", rename),
       true,
       true,
       false,
       {"host/7", "anna/5", "/5", "cy/5", "dee/6", "player 5/5", "player 6/0", "player 7/0"}},
      {"a network slot past the map in the unassigned pass",
       request(5, -1, "eve", rename),
       true,
       true,
       false,
       {"host/7", "anna/5", "/5", "cy/5", "dee/6", "eve/5", "player 6/0", "player 7/0"}},
      {"a move onto a slot with a client is refused",
       request(1, 3, "ann", rename),
       false,
       false,
       false,
       {"host/7", "anna/5", "/5", "cy/5", "dee/6", "eve/5", "player 6/0", "player 7/0"}},
      {"a move to a free slot",
       request(1, 6, "ann", rename),
       false,
       true,
       false,
       {"host/7", "/5", "/5", "cy/5", "dee/6", "eve/5", "ann/5", "player 7/0"}},
  };
  for (const Case &c : cases) {
    server->storeSwitchSetupRequest(c.request);
    const int slot = c.request.getCurrentFactionIndex();
    EXPECT_EQ(game()->switchSetupForSlots(server, slot, slot + 1, c.onlyUnassigned), c.changed)
        << c.name;
    EXPECT_EQ(server->getSwitchSetupRequest(slot) != nullptr, c.kept) << c.name;
    EXPECT_EQ(slotsOf(*game()->getGameSettings()), c.slots) << c.name;
    EXPECT_EQ(slotsOf(*server->getGameSettings()), c.slots) << c.name;
  }
  // The client moved with its slot.
  EXPECT_TRUE(server->isClientConnected(6));
  EXPECT_FALSE(server->isClientConnected(1));
  EXPECT_EQ(game()->switchSetupForSlots(nullptr, 0, 8, false), false);
  // A range past the slots reads nothing beyond them.
  EXPECT_EQ(game()->switchSetupForSlots(server, -3, 12, false), false);
}

TEST_F(NetworkHousekeepingTest, AFailingSlotRequestIsLoggedAndTheNextIsApplied) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  server->storeSwitchSetupRequest(request(1, 9, "ann", Game::switchFlagPlayerName));
  server->storeSwitchSetupRequest(request(2, -1, "bea", Game::switchFlagPlayerName));
  bool changed = false;
  const std::string log = KorvaneTest::errorLogWhile(
      [&] { changed = game()->switchSetupForSlots(server, 0, 8, false); });
  EXPECT_TRUE(changed);
  EXPECT_NE(log.find("toPlayerIndex"), std::string::npos) << log;
  EXPECT_EQ(server->getSwitchSetupRequest(1), nullptr);
  EXPECT_EQ(game()->getGameSettings()->getNetworkPlayerName(1), "ana");
  EXPECT_EQ(game()->getGameSettings()->getNetworkPlayerName(2), "bea");
  EXPECT_EQ(server->getGameSettings()->getNetworkPlayerName(2), "bea");
}

}  // namespace
