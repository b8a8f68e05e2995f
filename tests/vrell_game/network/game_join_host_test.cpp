// The host's side of players joining its running match against scripted clients on loopback:
// the join pause and its resume through the commander's records, which every peer executes at
// one keyframe, and the slots that the computer may take over again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "network/connection_slot.h"
#include "network/server_interface.h"
#include "platform/sdl/wall_clock.h"
#include "support/fake_slot_server.h"
#include "support/network_namespace.h"
#include "support/set_wall_clock.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "type_instances/faction.h"
#include "vrell_game/game/commander_support.h"

namespace {

using namespace CommanderTest;

constexpr int hostPort = 65240;
constexpr int64_t clockStart = KorvaneTest::SetWallClock::start;

// Faction 0 is the host's, 1 a computer player's whose slot a scripted client joined, 2 a
// network player's slot without a client or a computer player.
class GameJoinHostTest : public CommanderFixture {
 protected:
  void SetUp() override {
    CommanderFixture::SetUp();
    KorvaneTest::SetWallClock::install();
  }
  void TearDown() override {
    joiner.reset();
    CommanderFixture::TearDown();
    KorvaneTest::SetWallClock::uninstall();
  }
  // pausedBefore: a player paused the match before anybody joined.
  void host(bool pausedBefore = false) {
    flatWorld(16, 16, 3, [](GameSettings &settings) {
      settings.setFactionControl(1, ctCpu);
      settings.setFactionControl(2, ctNetwork);
    });
    server = hostOnLoopback(hostPort);
    joiner = KorvaneTest::seatWireClient(*server, hostPort, 1);
    joiner->introduce();
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return server->getSlot(1)->getGotIntro();
    }));
    if (pausedBefore) {
      commander->tryPauseGame(false, false);
      toNextKeyframe();
      ASSERT_TRUE(game()->getPaused());
    }
  }
  ConnectionSlot *joinedSlot() { return server->getSlot(1); }
  // The newcomer has its setup and asks for the join pause.
  void askForJoinPause() {
    joinedSlot()->setJoinGameInProgressFlags();
    joinedSlot()->setInGameJoinPauseRequested(true);
  }
  // The join pause has run at its keyframe.
  void pauseForJoin() {
    askForJoinPause();
    game()->updateHostJoins();
    toNextKeyframe();
    ASSERT_TRUE(game()->getPausedForJoinGame());
  }
  // The newcomer has loaded the save and may play on.
  void reportLoaded() {
    joinedSlot()->resetJoinGameInProgressFlags();
    joinedSlot()->setInGameJoinPauseRequested(false);
    joinedSlot()->setInGameJoinResumeRequested(true);
  }
  void joinerLeaves() {
    joiner.reset();
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return !server->isClientConnected(1);
    }));
  }
  void joinerComesBack() {
    joiner = std::make_unique<KorvaneTest::WireClient>(hostPort);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return server->isClientConnected(1);
    }));
    joiner->introduce();
  }
  // To the next keyframe, where the records of the host run.
  void toNextKeyframe() {
    const int period = world->getGameSettings()->getNetworkFramePeriod();
    const int next = (world->getFrameCount() / period + 1) * period;
    while (world->getFrameCount() < next) step();
  }

  ServerInterface *server = nullptr;
  std::unique_ptr<KorvaneTest::WireClient> joiner;
};

TEST_F(GameJoinHostTest, TheJoinPauseTakesTheSlotFromTheComputerOnEveryPeerAtOneKeyframe) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  world->getFaction(2)->setAiTakeover(true);
  askForJoinPause();

  EXPECT_TRUE(game()->updateHostJoins()) << "the update ends once the pause is asked for";
  EXPECT_EQ(world->getGameSettings()->getFactionControl(1), ctNetwork);
  // The faction is the computer's until the record runs, on the host as everywhere.
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctCpu);
  EXPECT_FALSE(world->getFaction(2)->getAiTakeover())
      << "an empty network slot without computer player may be taken over again";
  EXPECT_FALSE(game()->getPaused());
  // Asked once, however many updates pass before the keyframe.
  EXPECT_FALSE(game()->updateHostJoins());

  toNextKeyframe();
  EXPECT_TRUE(game()->getPaused());
  EXPECT_TRUE(game()->getPausedForJoinGame());
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctNetwork);
  EXPECT_EQ(world->getGameSettings()->getNetworkPlayerStatuses(1), 0);
}

TEST_F(GameJoinHostTest, TheMatchResumesAfterEachJoinUnlessAPlayerHadPausedItBefore) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool pausedBefore : {false, true}) {
    SCOPED_TRACE(pausedBefore);
    ASSERT_NO_FATAL_FAILURE(host(pausedBefore));
    // Two joins one after another: the resume of the second is asked for anew.
    for (int join = 0; join < 2; ++join) {
      SCOPED_TRACE(join);
      ASSERT_NO_FATAL_FAILURE(pauseForJoin());
      reportLoaded();
      world->getFaction(1)->setAiTakeover(true);
      game()->updateHostJoins();
      EXPECT_FALSE(joinedSlot()->getInGameJoinResumeRequested());
      EXPECT_FALSE(world->getFaction(1)->getAiTakeover());
      toNextKeyframe();
      EXPECT_EQ(game()->getPaused(), pausedBefore);
      // The resumed match re-arms its resume for the next join.
      game()->updateHostJoins();
      if (pausedBefore) break;
    }
    joiner.reset();
  }
}

TEST_F(GameJoinHostTest, ANewcomerWhoLeavesBeforeItHasLoadedDoesNotHoldThePause) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool pausedBefore : {false, true}) {
    SCOPED_TRACE(pausedBefore);
    ASSERT_NO_FATAL_FAILURE(host(pausedBefore));
    ASSERT_NO_FATAL_FAILURE(pauseForJoin());
    game()->updateHostJoins();
    // The computer had taken the faction over once; the newcomer goes before it has loaded.
    world->getFaction(1)->setAiTakeover(true);
    ASSERT_NO_FATAL_FAILURE(joinerLeaves());

    game()->updateHostJoins();
    toNextKeyframe();
    EXPECT_EQ(game()->getPaused(), pausedBefore);
    EXPECT_FALSE(world->getFaction(1)->getAiTakeover()) << "the computer may take it over again";
  }
}

TEST_F(GameJoinHostTest, ANewcomerWhoLeftBeforeTheJoinPauseGetsItsFactionWhenItComesBack) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  askForJoinPause();
  game()->updateHostJoins();
  // Gone before the keyframe that pauses for it; the computer takes the faction over again.
  ASSERT_NO_FATAL_FAILURE(joinerLeaves());
  toNextKeyframe();
  game()->updateHostJoins();
  toNextKeyframe();
  ASSERT_FALSE(game()->getPaused());
  KorvaneTest::SetWallClock::set(clockStart + 10);
  game()->ReplaceDisconnectedNetworkPlayersWithAI(true, nrServer);
  toNextKeyframe();
  ASSERT_EQ(world->getFaction(1)->getControlType(), ctCpuUltra);

  ASSERT_NO_FATAL_FAILURE(joinerComesBack());
  askForJoinPause();
  game()->updateHostJoins();
  toNextKeyframe();
  EXPECT_TRUE(game()->getPausedForJoinGame());
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctNetwork);
  EXPECT_EQ(world->getGameSettings()->getNetworkPlayerStatuses(1), 0);
}

TEST_F(GameJoinHostTest, ARejoinTakesBackTheSlotThatTheComputerTookOver) {
  KORVANE_REQUIRE_OWN_NETWORK();
  host();
  // Faction 1 is a network player's who left; the computer took it over.
  world->getGameSettings()->setFactionControl(1, ctNetwork);
  world->getFaction(1)->setControlType(ctNetwork);
  *server->getGameSettings() = *world->getGameSettings();
  ASSERT_NO_FATAL_FAILURE(joinerLeaves());
  KorvaneTest::SetWallClock::set(clockStart + 10);
  game()->ReplaceDisconnectedNetworkPlayersWithAI(true, nrServer);
  toNextKeyframe();
  ASSERT_NE(game()->getAiInterfaces()[1], nullptr);
  ASSERT_EQ(world->getFaction(1)->getControlType(), ctCpuUltra);
  ASSERT_EQ(world->getGameSettings()->getNetworkPlayerStatuses(1), 4);

  ASSERT_NO_FATAL_FAILURE(joinerComesBack());
  askForJoinPause();
  EXPECT_TRUE(game()->updateHostJoins());
  EXPECT_EQ(game()->getAiInterfaces()[1], nullptr) << "gone before the save";
  EXPECT_EQ(world->getGameSettings()->getNetworkPlayerStatuses(1), 0);
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctCpuUltra) << "until the record runs";

  toNextKeyframe();
  EXPECT_TRUE(game()->getPausedForJoinGame());
  EXPECT_EQ(world->getFaction(1)->getControlType(), ctNetwork);
  EXPECT_EQ(world->getGameSettings()->getFactionControl(1), ctNetwork);
}

}  // namespace
