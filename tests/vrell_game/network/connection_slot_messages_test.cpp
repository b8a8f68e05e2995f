// The host's slots answering scripted clients on loopback: the handshake and its refusals, the
// lobby's launch, chat, orders and markers with their sender checks, the content checks with the
// file walk and transfer, and the blocking of addresses that keep breaking the protocol.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "network/connection_slot.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/common/base_thread.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/version_check.h"

namespace KorvaneTest {
namespace {

using namespace Vrell::Game;

// Apart from the other network test files' ports; each test takes a block of ten, and its file
// transfers the game port + 100.
constexpr int firstPort = 63000;
// The peer address under which the host counts these clients' bad attempts and under which a block
// on them is looked up. The file transfers and the port probe use it as their target too.
constexpr const char *loopbackAddress = "127.0.0.1";

// Gives each test its own host on its own ports, and drives a slot by hand: a client sends,
// updateSlot() waits for the bytes and runs one update on the test's thread. A step's effect can
// therefore be checked right after it. Tests that need the slot's own thread poll with
// eventually() instead.
class SlotMessagesTest : public MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    // The block number is used before it grows, so within one run the first test listens on 63000,
    // the second on 63010 and the third on 63020.
    port = firstPort + 10 * portBlock++;
    useLoopbackHostSettings(port);
    // Both switches are static and outlive the host. They start off so that an introduction is not
    // followed by checksums that a test would have to read first; the content tests turn them on
    // themselves.
    NetworkInterface::setAllowGameDataSynchCheck(false);
    NetworkInterface::setAllowDownloadDataSynch(false);
    server = std::make_unique<ServerInterface>(false);
    GameSettings &settings = *server->getGameSettings();
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    settings.setFactionCount(3);
    // Faction 0 is human and factions 1 and 2 are network players, each at the start location of
    // its own number. Tests that need a computer player or an unassigned seat change the control
    // afterwards.
    for (int i = 0; i < 3; ++i) {
      settings.setStartLocationIndex(i, i);
      settings.setFactionControl(i, i == 0 ? ctHuman : ctNetwork);
      settings.setNetworkPlayerLanguages(i, "english");
    }
  }
  // The host goes first, while the time source and the switches it may still use are in place. The
  // rest is process-wide state, which would otherwise leak into the next test: a slot clock left
  // running ahead, for instance, would change how long connections seem to have lasted.
  void TearDown() override {
    server.reset();
    NetworkInterface::setAllowGameDataSynchCheck(false);
    NetworkInterface::setAllowDownloadDataSynch(false);
    ConnectionSlot::setTimeSource(nullptr);
    setPathCache("data", "");
  }

  std::unique_ptr<WireClient> seat(int index) { return seatWireClient(*server, port, index); }
  // One update of the slot on this thread, once at least that many bytes wait for it.
  void updateSlot(int index, unsigned long bytes = 1) {
    // Without the wait the update could run before the loopback has delivered the message, and a
    // check right after it would fail at random. Callers pass the size of all they sent when one
    // update has to see the whole of it.
    awaitSlotBytes(*server, index, bytes);
    // An ASSERT returns only from the function it stands in. With a missing slot this helper stops
    // and records the failure, but the calling test goes on with its next line.
    ASSERT_NE(server->getSlot(index), nullptr);
    server->getSlot(index)->update(false, -1);
  }
  // A seated client that introduced itself, its introduction handled.
  std::unique_ptr<WireClient> seatIntroduced(int index, const WireIntro &intro = WireIntro()) {
    auto client = seat(index);
    client->introduce(intro);
    // A default message serves only to ask for the size: the wait covers a complete introduction,
    // so that this single update handles all of it.
    updateSlot(index, NetworkMessageIntro().getDataSize());
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(server->getSlot(index)->getGotIntro());
    return client;
  }
  // A seated client introduces itself as a newcomer of the running match.
  void introduceNewcomer(WireClient &client, int index) {
    // Tests rely on these two values later: "late" has to appear as the faction's player name
    // after the launch, and "late-uuid" matches the seat reserved for a returning player. Whether
    // the introduction was accepted is left to the caller, since a returning player is moved to
    // another slot.
    WireIntro intro;
    intro.name = "late";
    intro.playerUUID = "late-uuid";
    client.introduce(intro);
    updateSlot(index, NetworkMessageIntro().getDataSize());
  }
  void makeAdministrator(WireClient &client) {
    // The host knows its administrator by the session id it gave that client in its own
    // introduction. The settings hold one such id, so naming another client takes the role from
    // the previous one.
    server->getGameSettings()->setMasterserver_admin(client.hostIntro().getSessionId());
  }
  // What the slot's update prints on the console.
  std::string consoleOfUpdate(int index, unsigned long bytes) {
    // gtest allows one capture of stdout at a time, so this must not be called while a test
    // captures by itself. The flush brings text still held in the C stream's buffer into the
    // capture before it ends.
    testing::internal::CaptureStdout();
    updateSlot(index, bytes);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  // Shared by the derived content fixture as well, because it is a static of the base: tests of
  // both fixtures draw their ports from one sequence and do not meet on a port.
  static inline int portBlock = 0;
  int port = 0;
  std::unique_ptr<ServerInterface> server;
};

// --- The handshake ---

TEST_F(SlotMessagesTest, BeforeTheIntroductionAPingIsKeptAndAChatLineClosesAsABadAttempt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seat(0);
  // The ping is the counterpart to the chat line below: its time is stored, the connection stays
  // and the bad-attempt count remains 0, so the later closing can only come from the text message.
  NetworkMessagePing ping(5, 123456);
  client->send(ping);
  updateSlot(0, ping.getDataSize());
  EXPECT_EQ(server->getSlot(0)->getLastPingInfo().getPingTime(), 123456);
  EXPECT_TRUE(server->isClientConnected(0));
  EXPECT_EQ(server->getBadClientAttemptCount(loopbackAddress), 0u);

  NetworkMessageText text("early", -1, 0, "");
  client->send(text);
  updateSlot(0, text.getDataSize());
  EXPECT_FALSE(server->isClientConnected(0));
  EXPECT_TRUE(client->closedByHost());
  EXPECT_EQ(server->getBadClientAttemptCount(loopbackAddress), 1u);
  // The refused line must not have slipped into the queue on its way to the refusal, or it would
  // still be relayed to the other players.
  EXPECT_TRUE(server->getSlot(0)->getChatTextList(false).empty());
}

TEST_F(SlotMessagesTest, IntroductionsThatAreRefusedCloseWithTheirConsoleText) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string otherBinary = "v2.1-other-build";
  // Guards the third case: if the version check took this text as compatible, the client would be
  // accepted and the failure would point at the handshake instead of at the test's data.
  ASSERT_FALSE(
      Shared::Util::checkVersionComptability(otherBinary, getNetworkVersionWithRevision()));
  // Each case breaks one thing and keeps the rest valid, so the console text shows which check
  // refused. The wrong session carries a usable identity, and the empty identity carries the right
  // session.
  struct Case {
    const char *what;
    int sessionOffset;
    const char *uuid;
    std::string version;
    std::string console;
  };
  const Case cases[] = {
      {"wrong session", 1, "u1", "", "Client gave invalid sessionid for player [ann] actual ["},
      {"empty identity", 0, "", "", "Client gave an invalid UUID for player [ann]\n"},
      {"other binary", 0, "u1", otherBinary, "Server and client binary mismatch!\n"},
  };
  const int index = 0;
  // Slot 0 can be seated again in each round because the refusal before it closed the connection.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto client = seat(index);
    WireIntro intro;
    intro.name = "ann";
    intro.playerUUID = c.uuid;
    intro.versionString = c.version;
    // Built from the id the host sent to this very client: an offset of 0 echoes it correctly, an
    // offset of 1 is off by one and has to be refused.
    intro.sessionId = client->hostIntro().getSessionId() + c.sessionOffset;
    client->introduce(intro);
    const std::string console = consoleOfUpdate(index, NetworkMessageIntro().getDataSize());
    // A search, not a comparison: the first case's text goes on with the actual session id, which
    // differs from run to run, so the expected part stops at the bracket.
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
    EXPECT_FALSE(server->isClientConnected(index));
    EXPECT_TRUE(client->closedByHost());
  }
  // Refusals of the handshake are no protocol violations.
  EXPECT_EQ(server->getBadClientAttemptCount(loopbackAddress), 0u);
}

TEST_F(SlotMessagesTest, ABinaryMismatchTellsEveryoneInFourLinesAndTheChecksDecideTheRest) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto watcher = seatIntroduced(0);
  auto client = seat(1);
  // With this setting off, a mismatch is announced but does not cost the client its seat. The
  // previous test leaves the setting alone and sees the same version text refused.
  overrideGameSettings({{"PlatformConsistencyChecks", "false"}});
  WireIntro intro;
  intro.name = "bob";
  intro.playerUUID = "bob-uuid";
  intro.versionString = "v2.1-other-build";
  client->introduce(intro);
  // The update runs inside a capture only to keep the mismatch text out of the test's own output;
  // the result is dropped because the lines sent to the watcher are what counts here.
  consoleOfUpdate(1, NetworkMessageIntro().getDataSize());
  const std::vector<std::string> expected = {"Server and client binary mismatch!!",
                                             " Server:" + getNetworkVersionWithRevision(),
                                             " Client: v2.1-other-build", " Client player [bob]"};
  std::vector<std::string> lines;
  NetworkMessageText text;
  // The count is tested first, so after the fourth line the loop ends without waiting for a fifth.
  // If a line is missing, receive() fails and the comparison below shows what did arrive.
  while (lines.size() < expected.size() && watcher->receive(text, nmtText)) {
    lines.push_back(text.getText());
  }
  EXPECT_EQ(lines, expected);
  // Without the platform checks the client stays.
  EXPECT_TRUE(server->isClientConnected(1));
  EXPECT_TRUE(server->getSlot(1)->getGotIntro());
}

TEST_F(SlotMessagesTest, TheSameVersionOnAnotherPlatformIsOnlyLogged) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A version text that begins with the game's version but does not meet the host's.
  std::string otherPlatform;
  // Takes the first suffix that the version check rejects, so the test does not depend on how that
  // check reads a particular ending. If it accepts all four, the assertion after the loop reports
  // it.
  for (const std::string suffix : {"X", ".1", "-other", ".9.9"}) {
    const std::string candidate = getGameVersion() + suffix;
    if (!Shared::Util::checkVersionComptability(candidate, getNetworkVersionWithRevision())) {
      otherPlatform = candidate;
      break;
    }
  }
  ASSERT_FALSE(otherPlatform.empty());
  auto client = seat(0);
  WireIntro intro;
  intro.versionString = otherPlatform;
  client->introduce(intro);
  const std::string log = debugLogWhile(Shared::Util::SystemFlags::debugNetwork, [&] {
    updateSlot(0, NetworkMessageIntro().getDataSize());
  });
  EXPECT_NE(
      log.find("Warning, Server and client are using the same version but different "
               "platforms.\n\nServer: " +
               getNetworkVersionWithRevision() + "\nClient: " + otherPlatform + " player [wire]"),
      std::string::npos)
      << log;
  EXPECT_TRUE(server->getSlot(0)->getGotIntro());
  // The difference stays in the host's log: the client gets no mismatch lines and no refusal,
  // unlike a client with a wholly different version.
  EXPECT_EQ(client->drain(), std::vector<int8_t>{});
}

TEST_F(SlotMessagesTest, AnAcceptedIntroductionSetsTheJoinFlagsAndSeatsByIdentity) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seat(0);
  server->addSlot(2);
  // The identity is reserved before the client introduces itself in slot 0. When the introduction
  // brings the same identity, the host moves the connection to slot 2 and tells the client its new
  // index.
  server->getSlot(2)->setPlayerUUID("cara-uuid");
  // The client is already connected here, yet the count is 0; it becomes 1 only once the
  // introduction is accepted. With true, the count therefore covers introduced clients and not
  // mere connections.
  EXPECT_EQ(server->getConnectedSlotCount(true), 0);
  WireIntro intro;
  intro.name = "cara";
  intro.playerUUID = "cara-uuid";
  intro.language = "deutsch";
  client->introduce(intro);
  updateSlot(0, NetworkMessageIntro().getDataSize());
  PlayerIndexMessage moved;
  ASSERT_TRUE(client->receive(moved, nmtPlayerIndexMessage));
  EXPECT_EQ(moved.getPlayerIndex(), 2);
  ASSERT_TRUE(server->isClientConnected(2));
  ConnectionSlot *seated = server->getSlot(2);
  EXPECT_TRUE(seated->getGotIntro());
  EXPECT_EQ(seated->getName(), "cara");
  EXPECT_EQ(seated->getNetworkPlayerLanguage(), "deutsch");
  EXPECT_EQ(server->getConnectedSlotCount(true), 1);
  // The identity lands at the faction of the slot the client introduced itself in.
  EXPECT_EQ(server->getGameSettings()->getNetworkPlayerUUID(0), "cara-uuid");
}

TEST_F(SlotMessagesTest, WithTheDataCheckOnTheHostSendsItsChecksumsAfterTheIntroduction) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Has to be on before the client introduces itself, because the checksums are sent as a
  // consequence of the introduction.
  NetworkInterface::setAllowGameDataSynchCheck(true);
  auto client = seatIntroduced(0);
  NetworkMessageSynchNetworkGameData checksums;
  ASSERT_TRUE(client->receive(checksums, nmtSynchNetworkGameData));
  // Built by the test from the same settings as the host's own message, so the expected sums come
  // from the content on disk and no fixed values need upkeep when it changes.
  const NetworkMessageSynchNetworkGameData host(server->getGameSettings());
  EXPECT_EQ(checksums.getTech(), "tideforge");
  EXPECT_EQ(checksums.getTechCRC(), host.getTechCRC());
  EXPECT_EQ(checksums.getMapCRC(), host.getMapCRC());
}

// --- Launch from the lobby ---

TEST_F(SlotMessagesTest, OnlyTheAdministratorLaunchesAndOnlyWithEnoughPlayers) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto stranger = seatIntroduced(0);
  auto admin = seatIntroduced(1, WireIntro{-1, "", "admin", "english", "admin-uuid", 0});
  makeAdministrator(*admin);
  NetworkMessageLaunch launch(server->getGameSettings(), nmtLaunch);

  stranger->send(launch);
  // The refusal of a stranger's launch is final: the text goes to the console, the connection is
  // closed and no launch request is left behind.
  const std::string console = consoleOfUpdate(0, launch.getDataSize());
  EXPECT_NE(console.find("Client has invalid admin sessionid for player [wire]"),
            std::string::npos);
  EXPECT_TRUE(stranger->closedByHost());
  EXPECT_FALSE(server->getLaunchRequestedByClient());

  // The stranger was closed above, so the administrator is the only one connected. One player
  // against a minimum of 2 is refused with a text but keeps the connection; against a minimum of 1
  // the same message goes through.
  overrideGameSettings({{"MinHeadlessPlayersRequired", "2"}});
  admin->send(launch);
  updateSlot(1, launch.getDataSize());
  NetworkMessageText refusal;
  ASSERT_TRUE(admin->receive(refusal, nmtText));
  EXPECT_EQ(refusal.getText(), "You must have at least 2 player(s) connected to start this game!");
  EXPECT_EQ(refusal.getTargetLanguage(), "english");
  EXPECT_FALSE(server->getLaunchRequestedByClient());

  overrideGameSettings({{"MinHeadlessPlayersRequired", "1"}});
  admin->send(launch);
  updateSlot(1, launch.getDataSize());
  NetworkMessageLaunch setup;
  // A launch and a setup are the same message class under two types. An accepted launch comes back
  // to the clients as a setup broadcast, which is why another type is awaited than the one sent.
  EXPECT_TRUE(admin->receive(setup, nmtBroadCastSetup));
  EXPECT_EQ(setup.getMap(), "stone_ring");
  EXPECT_TRUE(server->getLaunchRequestedByClient());
}

// The administrator's setup reaches the other clients whichever thread reads it: the slot's own
// thread, woken by the host's update, or the host's main thread inside its wait for the clients'
// content answers, which holds the administrator's slot lock while it reads.
TEST_F(SlotMessagesTest, AnAdministratorsSetupReachesTheOtherClientsFromEitherThread) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The wait first: with no earlier setup it waits only for the answers to its own checksums.
  for (const bool insideAckWait : {true, false}) {
    SCOPED_TRACE(insideAckWait ? "inside the wait for content answers" : "on the slot's thread");
    // Off while the clients are seated, also in the second round after the first has turned it on.
    // Otherwise each introduction would bring checksums that no thread is answering yet.
    NetworkInterface::setAllowGameDataSynchCheck(false);
    std::vector<std::unique_ptr<WireClient>> clients;
    clients.push_back(seatIntroduced(0));
    clients.push_back(seatIntroduced(1, WireIntro{-1, "", "admin", "english", "admin-uuid", 0}));
    clients.push_back(seatIntroduced(2, WireIntro{-1, "", "carol", "english", "carol-uuid", 0}));
    makeAdministrator(*clients[1]);
    GameSettings proposed = *server->getGameSettings();
    proposed.setNetworkPlayerName(1, "admin");
    proposed.setNetworkPlayerName(2, "carol");
    // The frame period marks whose settings are seen: 30 in the first round and 20 in the second.
    // The second round can therefore not pass on a value left over from the first.
    proposed.setNetworkFramePeriod(insideAckWait ? 30 : 20);
    NetworkMessageLaunch setup(&proposed, nmtBroadCastSetup);
    clients[1]->send(setup);

    if (insideAckWait) {
      // Turned on only after the setup was sent. The administrator's message already lies unread
      // in its socket when the host begins to wait for content answers, so it is read inside that
      // wait.
      NetworkInterface::setAllowGameDataSynchCheck(true);
      // Every client answers the host's checksums as a client does, once they reach it.
      std::vector<std::thread> answers;
      for (auto &client : clients) {
        // The lambda holds a reference to the vector's element, so the vector must not grow or
        // shrink before the threads are joined.
        answers.emplace_back([&client] { client->answerContentChecksums(); });
      }
      GameSettings current = *server->getGameSettings();
      // This call waits for the clients' answers on the test's own thread. The answering threads
      // must be running before it, or nobody would reply while it waits.
      server->setGameSettings(&current, true);
      for (std::thread &answer : answers) answer.join();
    } else {
      const auto held = server->getSlot(1)->holdSocket();
      // Waits for the complete setup before the first update, so that the slot's thread finds a
      // whole message when it is woken.
      ASSERT_TRUE(eventually([&] { return held->getDataToRead(true) >= setup.getDataSize(); }));
      // The host's update wakes the slot threads; the administrator's reads the setup.
      ASSERT_TRUE(eventually([&] {
        server->update();
        return server->getGameSettings()->getNetworkFramePeriod() == 20;
      }));
    }

    // Slot 1 is the administrator who sent the setup; the two others must have it relayed to them.
    for (int i : {0, 2}) {
      SCOPED_TRACE(i);
      NetworkMessageLaunch received;
      ASSERT_TRUE(clients[i]->receive(received, nmtBroadCastSetup));
      GameSettings broadcast;
      ASSERT_TRUE(received.buildGameSettings(&broadcast));
      EXPECT_EQ(broadcast.getNetworkFramePeriod(), insideAckWait ? 30 : 20);
      // Both network players are seated: their names stand.
      EXPECT_EQ(broadcast.getNetworkPlayerName(1), "admin");
      EXPECT_EQ(broadcast.getNetworkPlayerName(2), "carol");
    }
    EXPECT_EQ(server->getGameSettings()->getNetworkFramePeriod(), insideAckWait ? 30 : 20);
    // Emptied for the next round: a slot left by its client would accept the next newcomer.
    for (int i = 0; i < 3; ++i) server->removeSlot(i);
  }
}

// --- Chat, orders and markers ---

TEST_F(SlotMessagesTest, ChatLinesArrivingTogetherAreQueuedInOneUpdateUnderTheSlotsPlayer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  for (const char *line : {"one", "two", "three"}) {
    // The index the client claims is not the one it is relayed under.
    NetworkMessageText text(line, -1, 5, "");
    client->send(text);
  }
  // Chat differs from command lists here: one update empties the socket of all three lines, where
  // a command list takes an update of its own.
  updateSlot(1, 3 * NetworkMessageText().getDataSize());
  const std::vector<ChatInfo> chat = server->getSlot(1)->getChatTextList(false);
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_EQ(chat[2].text, "three");
  for (const ChatInfo &info : chat) EXPECT_EQ(info.playerIndex, 1);
}

TEST_F(SlotMessagesTest, CommandListsTakeOneUpdateEachAndKeepOnlyWhatTheClientMayOrder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings &settings = *server->getGameSettings();
  // Makes faction 2 a computer player, the one the vote order in the table below is about.
  settings.setFactionControl(2, ctCpu);
  auto client = seatIntroduced(1);
  ConnectionSlot *slot = server->getSlot(1);
  const int own = 1;
  // One order and whether the host should keep it. For the team orders the unit id field carries a
  // faction index, so a switch for faction 1 is kept and the same switch for faction 0 is dropped,
  // though both come from the client's own faction.
  struct Order {
    NetworkCommandType type;
    int unitId;
    int from;
    bool kept;
  };
  const Order orders[] = {
      {nctGiveCommand, 11, own, true},
      {nctGiveCommand, 12, 0, false},
      {nctSetMeetingPoint, 13, own, true},
      {nctSwitchTeam, own, own, true},
      // Without server-run computer players a client runs the local ones.
      {nctSwitchTeamVote, 2, own, true},
      {nctSwitchTeam, 0, own, false},
      {nctPauseResume, 0, own, false},
      {nctDisconnectNetworkPlayer, 0, own, false},
      {nctPlayerStatusChange, 0, own, false},
  };
  // Grows with each list, because reading the pending orders with false leaves them in place. One
  // list keeps 11, 13, 1 and 2, so the second update should show these four twice and the third
  // update three times, in the order sent.
  std::vector<int> expected;
  for (int list = 0; list < 3; ++list) {
    NetworkMessageCommandList message(40 * (list + 1));
    for (const Order &order : orders) {
      const NetworkCommand command = WireClient::command(order.type, order.unitId, order.from);
      ASSERT_TRUE(message.addCommand(&command));
    }
    client->send(message);
  }
  // The wire size of one list: the header plus the nine orders of the table. Waiting for it before
  // each update ensures that the next list has arrived in full.
  const unsigned long listBytes = NetworkMessageCommandList::headerSize +
                                  std::size(orders) * NetworkMessageCommandList::commandSize;
  for (int update = 1; update <= 3; ++update) {
    updateSlot(1, listBytes);
    // The lists carry frames 40, 80 and 120. Seeing 40 after the first update, although all three
    // lists were sent beforehand, shows that the slot took just one of them.
    EXPECT_EQ(slot->getCurrentFrameCount(), 40 * update);
    for (const Order &order : orders) {
      if (order.kept) expected.push_back(order.unitId);
    }
    std::vector<int> ids;
    for (const NetworkCommand &command : slot->getPendingNetworkCommandList(false)) {
      ids.push_back(command.getUnitId());
    }
    EXPECT_EQ(ids, expected) << "after update " << update;
  }

  // Server-run computer players are no client's; the administrator may pause.
  settings.setEnableServerControlledAI(true);
  makeAdministrator(*client);
  // Drops the twelve orders of the first part, so that the size checked below counts only the new
  // message.
  slot->clearPendingNetworkCommandList();
  NetworkMessageCommandList message(200);
  const NetworkCommand vote = WireClient::command(nctSwitchTeamVote, 2, own);
  const NetworkCommand pause = WireClient::command(nctPauseResume, 77, own);
  message.addCommand(&vote);
  message.addCommand(&pause);
  client->send(message);
  updateSlot(1, NetworkMessageCommandList::headerSize + 2 * NetworkMessageCommandList::commandSize);
  const std::vector<NetworkCommand> kept = slot->getPendingNetworkCommandList(false);
  // Both rules turn around against the table above: the vote, kept before, is now dropped, and the
  // pause, dropped before, is kept. Unit id 77 tells which of the two is left.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].getUnitId(), 77);
}

TEST_F(SlotMessagesTest, AClientWhoseOrdersPileUpUncollectedIsClosed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  ConnectionSlot *slot = server->getSlot(1);
  NetworkMessageCommandList full(40);
  const NetworkCommand order = WireClient::command(nctGiveCommand, 5, 1);
  // Adds the order until the message refuses another, which fills the list to its capacity without
  // the test naming that number.
  while (full.addCommand(&order)) {
  }
  NetworkMessageCommandList one(80);
  one.addCommand(&order);
  // Sent beside the slot's reads: the full list is larger than the socket buffers may be.
  std::thread sender([&] {
    client->send(full);
    client->send(one);
  });
  updateSlot(1, NetworkMessageCommandList::headerSize +
                    full.getCommandCount() * NetworkMessageCommandList::commandSize);
  // The full list brings the queue exactly to its limit, which is still allowed. The single order
  // that follows would go one beyond it, and that closes the client. Nothing collects the orders
  // in between, since the lists are read with false.
  EXPECT_EQ(slot->getPendingNetworkCommandList(false).size(),
            ConnectionSlot::maxPendingNetworkCommands);
  EXPECT_TRUE(server->isClientConnected(1));
  updateSlot(1, NetworkMessageCommandList::headerSize + NetworkMessageCommandList::commandSize);
  // Joined only after the second update, because the sender may be blocked until the slot has read
  // enough. The thread uses both messages by reference, so it has to end before they go out of
  // scope.
  sender.join();
  EXPECT_FALSE(server->isClientConnected(1));
}

TEST_F(SlotMessagesTest, AClientJoiningARunningMatchIsSeatedLaunchedAndReady) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seat(1);
  // The match is marked as running only after the client has its seat, so that the introduction is
  // still read by the test's own update and not by the slot's thread.
  server->setGameInitiated(true);
  server->setInGameJoinAllowed(true);
  GameSettings &settings = *server->getGameSettings();
  // A value other than 0, so that the reset by the introduction can be seen. It is set again
  // before the launch for the same reason: the launch has to clear it by itself.
  settings.setNetworkPlayerStatuses(1, 4);
  settings.setFactionControl(1, ctNetworkUnassigned);
  introduceNewcomer(*client, 1);
  ConnectionSlot *slot = server->getSlot(1);
  EXPECT_TRUE(slot->getJoinGameInProgress());
  EXPECT_TRUE(slot->getInGameJoinLaunchRequested());
  EXPECT_EQ(settings.getNetworkPlayerStatuses(1), 0);

  // Its launch needs no administrator: it takes its faction and the match pauses for it.
  settings.setNetworkPlayerStatuses(1, 4);
  NetworkMessageLaunch launch(&settings, nmtLaunch);
  client->send(launch);
  updateSlot(1, launch.getDataSize());
  // The launch turns the unassigned seat into a network player's and fills in the name from the
  // introduction. The host's launch request stays unset, because the match already runs and only
  // has to pause.
  EXPECT_EQ(settings.getFactionControl(1), ctNetwork);
  EXPECT_EQ(settings.getNetworkPlayerName(1), "late");
  EXPECT_EQ(settings.getNetworkPlayerStatuses(1), 0);
  EXPECT_TRUE(slot->getInGameJoinPauseRequested());
  EXPECT_FALSE(server->getLaunchRequestedByClient());
  NetworkMessageLaunch setup;
  EXPECT_TRUE(client->receive(setup, nmtBroadCastSetup));

  // Gives the host a frame to hand on: the first ready message makes the slot take over frame 400,
  // so the newcomer counts as up to date and not as lagging from the start.
  server->setCurrentFrameCount(400);
  NetworkMessageReady ready(0);
  client->send(ready);
  updateSlot(1, ready.getDataSize());
  NetworkMessageReady answer;
  ASSERT_TRUE(client->receive(answer, nmtReady));
  EXPECT_EQ(answer.getChecksum(), 0u);
  EXPECT_TRUE(slot->isReady());
  EXPECT_FALSE(slot->getJoinGameInProgress());
  EXPECT_EQ(slot->getCurrentFrameCount(), 400);
  EXPECT_TRUE(slot->getGameStarted());
  // A later ready lets the match resume; the slot's thread reads it now that the match runs.
  client->send(ready);
  EXPECT_TRUE(eventually([&] { return slot->getInGameJoinResumeRequested(); }));
}

// A player coming back to the seat kept under its identity joins the running match there.
TEST_F(SlotMessagesTest, AReturningPlayerJoinsTheRunningMatchInItsReservedSeat) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seat(0);
  server->addSlot(2);
  server->getSlot(2)->setPlayerUUID("late-uuid");
  server->setGameInitiated(true);
  server->setInGameJoinAllowed(true);
  GameSettings &settings = *server->getGameSettings();
  settings.setFactionControl(2, ctNetworkUnassigned);
  introduceNewcomer(*client, 0);
  PlayerIndexMessage moved;
  ASSERT_TRUE(client->receive(moved, nmtPlayerIndexMessage));
  EXPECT_EQ(moved.getPlayerIndex(), 2);
  ConnectionSlot *seated = server->getSlot(2);
  ASSERT_TRUE(server->isClientConnected(2));
  EXPECT_TRUE(seated->getJoinGameInProgress());
  EXPECT_TRUE(seated->getInGameJoinLaunchRequested());
  // The join belongs to the connection and not to the slot it came in through. Flags left on slot
  // 0 would make the host wait for a newcomer who no longer sits there.
  EXPECT_FALSE(server->getSlot(0)->getJoinGameInProgress()) << "the seat left behind";
  EXPECT_FALSE(server->getSlot(0)->getInGameJoinLaunchRequested());

  // Its launch needs no administrator.
  NetworkMessageLaunch launch(&settings, nmtLaunch);
  client->send(launch);
  // The client's socket is the same, but since the move it is slot 2 that reads it, so the launch
  // must be awaited and handled there.
  updateSlot(2, launch.getDataSize());
  EXPECT_TRUE(server->isClientConnected(2));
  EXPECT_EQ(settings.getFactionControl(2), ctNetwork);
  EXPECT_EQ(settings.getNetworkPlayerName(2), "late");
}

// A client already playing sends nothing for somebody else's join: the resume waits for the
// newcomer alone, and a newcomer whose save went out before its launch arrived (with another
// newcomer's) asks for no second pause.
TEST_F(SlotMessagesTest, TheResumeAfterAJoinWaitsForTheNewcomerAlone) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto playing = seatIntroduced(1);
  // Stands for a client already in the match. It sends nothing for the rest of the test, so a
  // resume that waited for it would never become possible.
  server->getSlot(1)->setReady();
  // Seated before the match runs, so that the test's own updates read the introduction.
  auto newcomer = seat(2);
  server->setGameInitiated(true);
  server->setInGameJoinAllowed(true);
  EXPECT_FALSE(server->hasClientReadyToResumeAfterJoin()) << "nobody joins";

  introduceNewcomer(*newcomer, 2);
  ConnectionSlot *slot = server->getSlot(2);
  ASSERT_TRUE(slot->getJoinGameInProgress());
  EXPECT_FALSE(server->hasClientReadyToResumeAfterJoin());

  // Set before the launch is sent, as when the save went out for another newcomer. The launch
  // still gets its setup in reply but must not ask for a pause again.
  slot->setInGameJoinSaveSent(true);
  NetworkMessageLaunch launch(server->getGameSettings(), nmtLaunch);
  newcomer->send(launch);
  updateSlot(2, launch.getDataSize());
  EXPECT_FALSE(slot->getInGameJoinPauseRequested()) << "the pause it would ask for runs already";
  NetworkMessageLaunch setup;
  EXPECT_TRUE(newcomer->receive(setup, nmtBroadCastSetup));

  // A newcomer sends ready twice. The first one means that it has loaded and is answered by the
  // host; the second, sent after that answer, asks for the match to go on and makes the resume
  // possible.
  NetworkMessageReady ready(0);
  newcomer->send(ready);
  updateSlot(2, ready.getDataSize());
  NetworkMessageReady answer;
  ASSERT_TRUE(newcomer->receive(answer, nmtReady));
  EXPECT_FALSE(server->hasClientReadyToResumeAfterJoin()) << "loaded, not yet playing on";
  newcomer->send(ready);
  EXPECT_TRUE(eventually([&] { return slot->getInGameJoinResumeRequested(); }));
  EXPECT_TRUE(server->hasClientReadyToResumeAfterJoin());
}

TEST_F(SlotMessagesTest, ALaggingClientHoldsItsUpdateUntilItCatchesUp) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  server->getGameSettings()->setNetworkFramePeriod(20);
  // The match runs, and this slot's thread stays out of it: the test updates the slot itself.
  server->setGameInitiated(true);
  server->setGameStartedAt(static_cast<int64_t>(std::time(nullptr)));
  // The host is at frame 1000 while this client has not yet reported a frame, so it counts as
  // lagging as soon as the grace periods are over.
  server->setCurrentFrameCount(1000);
  // Twenty seconds on: past the grace after the start and after the connection.
  static std::atomic<int64_t> later{0};
  later = static_cast<int64_t>(std::time(nullptr)) + 20;
  ConnectionSlot::setTimeSource([] { return later.load(); });
  NetworkMessagePing ping(1, 1);
  client->send(ping);
  std::atomic<bool> finished{false};
  std::string console;
  testing::internal::CaptureStdout();
  // The update does not return while the client lags, so it runs on a thread of its own and leaves
  // this one free to send the message that ends the wait.
  std::thread update([&] {
    updateSlot(1, ping.getDataSize());
    finished = true;
  });
  Shared::Platform::sleep(300);
  // The ping alone does not release the update. Without this check the test would also pass if the
  // slot did not wait at all.
  EXPECT_FALSE(finished);
  // A list without orders that only carries frame 1000. The waiting update has to read it from the
  // socket itself, or it could not learn that the client has caught up.
  NetworkMessageCommandList caughtUp(1000);
  client->send(caughtUp);
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
  update.join();
  std::fflush(stdout);
  console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("*TESTING*: START Waiting for lagging client playerIndex = 1 [wire]"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("*TESTING*: FINISHED Waiting for lagging client playerIndex = 1 [wire]"),
            std::string::npos)
      << console;
  EXPECT_EQ(server->getSlot(1)->getCurrentFrameCount(), 1000);
}

TEST_F(SlotMessagesTest, MarkersPassOnlyForTheSlotsOwnFactionAndPlayer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  ConnectionSlot *slot = server->getSlot(1);
  // Arguments are cell, faction, note and player. A marker passes when faction and player are each
  // the slot's own index or -1, so the third fails on faction 0 and the fourth on player 0, though
  // the rest of each is right.
  NetworkMessageMarkCell own({3, 4}, 1, "here", 1);
  NetworkMessageMarkCell anyFaction({5, 6}, -1, "there", -1);
  NetworkMessageMarkCell otherFaction({7, 8}, 0, "no", 1);
  NetworkMessageMarkCell otherPlayer({9, 9}, 1, "no", 0);
  NetworkMessageUnMarkCell unmarkOther({3, 4}, 2);
  NetworkMessageUnMarkCell unmarkOwn({3, 4}, 1);
  NetworkMessageHighlightCell highlightOther({1, 1}, 0);
  NetworkMessageHighlightCell highlightAny({2, 2}, -1);
  NetworkMessage *sent[] = {&own,         &anyFaction, &otherFaction,   &otherPlayer,
                            &unmarkOther, &unmarkOwn,  &highlightOther, &highlightAny};
  unsigned long bytes = 0;
  for (NetworkMessage *message : sent) {
    client->send(*message);
    bytes += message->getDataSize();
  }
  // Eight messages in one update: of four markers two are kept, of two removals one, and of two
  // highlights one. The refused ones are dropped without closing the client, or those behind them
  // would be missing.
  updateSlot(1, bytes);
  const std::vector<MarkedCell> marked = slot->getMarkedCellList(false);
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].note, "here");
  EXPECT_EQ(marked[1].factionIndex, -1);
  const std::vector<UnMarkedCell> unmarked = slot->getUnMarkedCellList(false);
  ASSERT_EQ(unmarked.size(), 1u);
  EXPECT_EQ(unmarked[0].factionIndex, 1);
  const std::vector<MarkedCell> highlighted = slot->getHighlightedCellList(false);
  ASSERT_EQ(highlighted.size(), 1u);
  // A highlight is built from a cell and a faction alone; the stored entry still has a note and a
  // player index, which are filled with "none" and -1.
  EXPECT_EQ(highlighted[0].note, "none");
  EXPECT_EQ(highlighted[0].playerIndex, -1);
}

TEST_F(SlotMessagesTest, ALobbyChangeIsKeptOnlyForTheSendersSlotAndAWantedSlotInRange) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  struct Case {
    int current;
    int wanted;
    bool kept;
  };
  // The sender sits in slot 1, so the first case fails because it speaks for slot 0. The wanted
  // slots 9 and -2 lie outside the range, while -1 and 7 are its accepted ends.
  const Case cases[] = {{0, 2, false}, {1, 9, false}, {1, -2, false}, {1, -1, true}, {1, 7, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.wanted));
    server->setSwitchSetupRequest(0, nullptr);
    // The request left by the previous round is deleted before its entry is cleared, since the
    // test holds the only duty to free it here. After that a stored request can only come from the
    // current case.
    delete server->getSwitchSetupRequest(1);
    server->setSwitchSetupRequest(1, nullptr);
    SwitchSetupRequest request("brinefolk", c.current, c.wanted, 1, "renamed", 2, 0, "deutsch");
    client->send(request);
    updateSlot(1, request.getDataSize());
    SwitchSetupRequest *stored = server->getSwitchSetupRequest(c.current);
    ASSERT_EQ(stored != nullptr, c.kept);
    // The name is part of the same message, so a refused change must not rename the player either:
    // the request is taken as a whole or dropped as a whole.
    EXPECT_EQ(server->getSlot(1)->getName(), c.kept ? "renamed" : "wire");
    if (c.kept) {
      EXPECT_EQ(stored->getToFactionIndex(), c.wanted);
      EXPECT_EQ(server->getSlot(1)->getNetworkPlayerLanguage(), "deutsch");
      // Back to the name the other cases look for.
      SwitchSetupRequest back("brinefolk", 1, -1, 1, "wire", 2, 0, "english");
      client->send(back);
      updateSlot(1, back.getDataSize());
    }
  }
}

TEST_F(SlotMessagesTest, TheNameTheHostGivesASlotHoldsUntilTheClientRenamesItself) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  ConnectionSlot *slot = server->getSlot(1);
  slot->setName("Row one");
  EXPECT_EQ(slot->getName(), "Row one");
  // The report must use the name the host gave, not the one from the introduction, and it shows it
  // as a line of its own.
  EXPECT_THAT(server->buildStatusReport(true), testing::HasSubstr("Player name: Row one\n"));
  SwitchSetupRequest request("brinefolk", 1, -1, 1, "renamed", 2, 0, "english");
  client->send(request);
  updateSlot(1, request.getDataSize());
  EXPECT_EQ(slot->getName(), "renamed");
}

// A name enters the host with the introduction and with lobby changes; the reports and the
// host lobby's rows get it without the characters that forge lines or drive a terminal.
TEST_F(SlotMessagesTest, ControlCharactersLeaveAPeersNameWhereItEntersTheHost) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Each pair is a name as sent and as kept. Removing the line break from the first turns a forged
  // second line into plain text on the same line. In the third the literal is split because a hex
  // escape would otherwise swallow the digits after it.
  const struct {
    std::string given;
    std::string kept;
  } names[] = {
      {"eve\nPlayer name: admin", "evePlayer name: admin"},
      {"\x1b]0;owned\x07tab\there\x7f", "]0;ownedtabhere"},
      // C1 controls in UTF-8; other characters stay as they are.
      {"a\xc2\x9b"
       "31mb\xc2\x85",
       "a31mb"},
      {"J\xc3\xa9r\xc3\xb4me\xc2\xa0\xe2\x80\x94", "J\xc3\xa9r\xc3\xb4me\xc2\xa0\xe2\x80\x94"},
  };
  for (const auto &name : names) {
    SCOPED_TRACE(name.kept);
    EXPECT_EQ(ConnectionSlot::cleanPlayerName(name.given), name.kept);
  }
  WireIntro intro;
  intro.name = names[0].given;
  auto client = seatIntroduced(1, intro);
  ConnectionSlot *slot = server->getSlot(1);
  EXPECT_EQ(slot->getName(), names[0].kept);
  // The search begins with a line break, so it finds the words only where they would start a line
  // of the report. Inside the cleaned name they may remain.
  EXPECT_THAT(server->buildStatusReport(true),
              testing::Not(testing::HasSubstr("\nPlayer name: admin")));
  SwitchSetupRequest request("brinefolk", 1, -1, 1, names[1].given, 2, 0, "english");
  client->send(request);
  updateSlot(1, request.getDataSize());
  EXPECT_EQ(slot->getName(), names[1].kept);
  // The request is stored for the host lobby with a name of its own, apart from the slot's. Both
  // have to be cleaned, or the lobby's rows would still receive the raw text.
  ASSERT_NE(server->getSwitchSetupRequests()[1], nullptr);
  EXPECT_EQ(server->getSwitchSetupRequests()[1]->getNetworkPlayerName(), names[1].kept);

  // An administrator's setup names every player, seated or not.
  makeAdministrator(*client);
  GameSettings proposed = *server->getGameSettings();
  for (int f = 0; f < GameSettings::maxSlots; ++f) {
    // Spreads the first three names over all the slots: slots 0, 3 and 6 get the first, slots 1, 4
    // and 7 the second, as far as there are slots.
    proposed.setNetworkPlayerName(f, names[f % 3].given);
  }
  NetworkMessageLaunch setup(&proposed, nmtBroadCastSetup);
  client->send(setup);
  updateSlot(1, setup.getDataSize());
  const GameSettings *stored = server->getGameSettings();
  ASSERT_EQ(stored->getNetworkPlayerName(1), names[1].kept);
  for (int f = 0; f < GameSettings::maxSlots; ++f) {
    SCOPED_TRACE(f);
    const std::string kept = stored->getNetworkPlayerName(f);
    // Cleaning the stored name again changes nothing, so no control character is left in it,
    // whichever of the two accepted texts the slot ended up with.
    EXPECT_EQ(kept, ConnectionSlot::cleanPlayerName(kept));
    EXPECT_THAT(kept, testing::AnyOf(names[f % 3].kept, "???"));
  }
  EXPECT_THAT(server->buildStatusReport(true),
              testing::Not(testing::HasSubstr("\nPlayer name: admin")));
}

// In a running match the slot's thread takes the client's lobby changes while the host's main
// thread sends chat lines, which go only to the players of their language.
TEST_F(SlotMessagesTest, ALanguageChangedOnTheSlotsThreadPicksTheChatLinesOfTheHostsSends) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(1);
  ConnectionSlot *slot = server->getSlot(1);
  // Once the game has started the slot's own thread reads the client's messages. The language is
  // then written there while this thread reads it for each chat line.
  slot->setGameStarted(true);
  constexpr int changes = 40;
  // The languages alternate, English on even rounds and deutsch on odd ones. The last round is
  // number 39, so the client ends on deutsch, which the checks after the join rely on.
  std::thread changer([&] {
    for (int i = 0; i < changes; ++i) {
      SwitchSetupRequest request("brinefolk", 1, -1, 1, "wire", 2, 0,
                                 i % 2 == 0 ? "english" : "deutsch");
      client->send(request);
    }
  });
  for (int i = 0; i < changes; ++i) server->sendTextMessage("either", -1, false, "deutsch");
  changer.join();
  ASSERT_TRUE(eventually([&] { return slot->getNetworkPlayerLanguage() == "deutsch"; }));
  // Lines from the phase of changing languages may or may not have reached the client. They are
  // discarded so that the next text read is one of the two sent below.
  client->drain();
  server->sendTextMessage("for english", -1, false, "english");
  server->sendTextMessage("for deutsch", -1, false, "deutsch");
  NetworkMessageText line;
  ASSERT_TRUE(client->receive(line, nmtText, false));
  // The English line was sent first. If the host had not filtered by language, it would be the one
  // read here.
  EXPECT_EQ(line.getText(), "for deutsch");
}

TEST_F(SlotMessagesTest, AnUnknownKindAfterTheIntroductionIsReportedOnceAndCloses) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const int type : {int{nmtInvalid}, int{nmtQuit}, int{nmtSynchNetworkGameData},
                         int{nmtPlayerIndexMessage}, 19, -3}) {
    SCOPED_TRACE(type);
    auto client = seatIntroduced(0);
    ConnectionSlot *slot = server->getSlot(0);
    // All 64 bytes hold the type, so the slot reads that value as the message's kind. For -3 the
    // byte is 253, which is -3 again when read as signed, and the error text is expected to name
    // it so.
    client->sendBytes(std::vector<unsigned char>(64, static_cast<unsigned char>(type)));
    updateSlot(0, 64);
    const std::vector<std::string> errors = slot->getThreadErrorList();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::to_string(type)), std::string::npos) << errors[0];
    EXPECT_FALSE(server->isClientConnected(0));
    EXPECT_TRUE(client->closedByHost());
    // Frees slot 0 for the next type, so that each round starts with an empty error list and the
    // count of one stays exact.
    server->removeSlot(0);
  }
}

TEST_F(SlotMessagesTest, ALoadingStatusIsReadAndDropped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto client = seatIntroduced(0);
  NetworkMessageLoadingStatus status(0x101);
  NetworkMessagePing ping(1, 99);
  client->send(status);
  client->send(ping);
  updateSlot(0, status.getDataSize() + ping.getDataSize());
  // The status takes the first update and the ping the second. That the ping's 99 arrives intact
  // shows that the slot consumed exactly the status's bytes; one too few or too many would garble
  // what follows.
  updateSlot(0);
  EXPECT_EQ(server->getSlot(0)->getLastPingInfo().getPingTime(), 99);
  EXPECT_TRUE(server->isClientConnected(0));
}

// --- Content checks and files ---

class SlotContentTest : public SlotMessagesTest {
 protected:
  // A tech tree of three files in the working folder, so that its entries are the relative
  // paths a client may ask for; the host's own content still serves its construction.
  void SetUp() override {
    SlotMessagesTest::SetUp();
    // The port is different for each test of a run, so each test has a tech tree of its own name
    // and does not find files written by another.
    tech = "mini_" + std::to_string(port);
    for (const char *file : {"a", "b", "c"}) {
      writeFile("techs/" + tech + "/" + file + ".xml",
                std::string("<tech name=\"") + file + "\"/>\n");
    }
    setPathCache("data", "");
    server->getGameSettings()->setTech(tech);
  }
  // The client's answer to the host's checksums: the same sums but the tech tree's when a file
  // differs.
  NetworkMessageSynchNetworkGameDataStatus answer(bool oneFileDiffers) {
    const NetworkMessageSynchNetworkGameData host(server->getGameSettings());
    NetworkFileChecksumList files = host.getFileList();
    uint32_t techCRC = host.getTechCRC();
    if (oneFileDiffers) {
      // Flipping the lowest bit makes the second file's sum differ for certain. The sum of the
      // whole tree is flipped along with it, as the host first compares the trees and only then
      // looks for the file.
      files[1].second ^= 1;
      techCRC ^= 1;
    }
    return NetworkMessageSynchNetworkGameDataStatus(host.getMapCRC(), host.getTilesetCRC(), techCRC,
                                                    files);
  }
  void sendStatus(WireClient &client, NetworkMessageSynchNetworkGameDataStatus status) {
    client.send(status);
    updateSlot(0, sizeof(NetworkMessageSynchNetworkGameDataStatusHeader));
  }
  // A receiving transfer of the file from the host's slot, which writes it anew (the host and
  // the client share the folder): whether it was.
  bool receivedFromTheHost(const std::string &file) {
    // The inode taken before and after tells whether the file was written anew. Its content cannot
    // tell, since both ends use the same file and the transfer puts the same bytes back.
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) return false;
    FileTransferInfo receiving;
    receiving.serverIp = loopbackAddress;
    receiving.serverPort = port;
    receiving.fileName = file;
    auto *receiver = new FileTransferSocketThread(receiving);
    receiver->start();
    // The receiver is not deleted here. The thread class reports when the object is gone, and that
    // is the sign that the transfer has ended; after it the pointer must not be used.
    if (!eventually([&] { return Shared::PlatformCommon::BaseThread::isThreadDeleted(receiver); }))
      return false;
    struct stat after {};
    return ::stat(file.c_str(), &after) == 0 && after.st_ino != before.st_ino;
  }
  bool transferPortListens() {
    Shared::Platform::ClientSocket probe;
    // The host listens on this port only for a transfer, so a connection that succeeds means that
    // one was started.
    probe.connect(Shared::Platform::IpAddress(loopbackAddress), port + fileTransferPortOffset);
    return probe.isConnected();
  }

  std::string tech;
};

TEST_F(SlotContentTest, MatchingChecksumsSetTheFlagsAndSendNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowDownloadDataSynch(true);
  auto client = seatIntroduced(0);
  sendStatus(*client, answer(false));
  ConnectionSlot *slot = server->getSlot(0);
  EXPECT_TRUE(slot->getDataSynchCheckOk());
  EXPECT_TRUE(slot->getReceivedDataSynchCheck());
  EXPECT_TRUE(slot->getReceivedNetworkGameStatus());
  EXPECT_TRUE(slot->getFileCRCList().empty());
  EXPECT_TRUE(client->drain().empty());
}

TEST_F(SlotContentTest, ATechTreeDifferingInOneFileIsWalkedAndTheFileTransferred) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowDownloadDataSynch(true);
  auto client = seatIntroduced(0);
  sendStatus(*client, answer(true));
  ConnectionSlot *slot = server->getSlot(0);
  EXPECT_TRUE(slot->getDataSynchCheckOkMap());
  EXPECT_FALSE(slot->getDataSynchCheckOkTech());
  const NetworkMessageSynchNetworkGameData host(server->getGameSettings());
  // The slot keeps the host's own list and not the one the client sent with the altered sum. The
  // file walk and the later file requests are both served from it.
  ASSERT_EQ(slot->getFileCRCList(), host.getFileList());
  ASSERT_EQ(slot->getFileCRCList().size(), 3u);
  const std::string differing = slot->getFileCRCList()[1].first;
  EXPECT_NE(slot->getTechMismatchReport().find(differing), std::string::npos)
      << slot->getTechMismatchReport();

  NetworkMessageSynchNetworkGameDataFileCRCCheck entry;
  // The host opens the walk unasked with the first entry. File indexes on the wire count from 1,
  // so index 1 is element 0 of the list; the client then asks for 2 and 3 itself.
  ASSERT_TRUE(client->receive(entry, nmtSynchNetworkGameDataFileCRCCheck));
  EXPECT_EQ(entry.getTotalFileCount(), 3u);
  EXPECT_EQ(entry.getFileIndex(), 1u);
  EXPECT_EQ(entry.getFileName(), host.getFileList()[0].first);
  for (uint32_t index = 2; index <= 3; ++index) {
    NetworkMessageSynchNetworkGameDataFileCRCCheck request(3, index, 0, "");
    client->send(request);
    updateSlot(0, request.getDataSize());
    ASSERT_TRUE(client->receive(entry, nmtSynchNetworkGameDataFileCRCCheck));
    EXPECT_EQ(entry.getFileIndex(), index);
    EXPECT_EQ(entry.getFileName(), host.getFileList()[index - 1].first);
    EXPECT_EQ(entry.getFileCRC(), host.getFileList()[index - 1].second);
  }
  // Outside the list: nothing changes, nothing is sent.
  for (const uint32_t index : {0u, 4u}) {
    NetworkMessageSynchNetworkGameDataFileCRCCheck request(3, index, 0, "");
    client->send(request);
    updateSlot(0, request.getDataSize());
  }
  EXPECT_TRUE(client->drain().empty());
  EXPECT_TRUE(server->isClientConnected(0));

  NetworkMessageSynchNetworkGameDataFileGet get(differing);
  client->send(get);
  updateSlot(0, get.getDataSize());
  // One transfer per slot at a time.
  const std::string log = errorLogWhile([&] {
    client->send(get);
    updateSlot(0, get.getDataSize());
  });
  EXPECT_NE(log.find("a transfer is under way"), std::string::npos) << log;
  // Read before the transfer, because the receiver writes to the same path; afterwards there would
  // be nothing left to compare with.
  const std::string content = readFile(differing);
  EXPECT_TRUE(receivedFromTheHost(differing));
  EXPECT_EQ(readFile(differing), content);
}

TEST_F(SlotContentTest, ATransferThreadThatCannotStartLeavesTheNextRequestFree) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowDownloadDataSynch(true);
  auto client = seatIntroduced(0);
  sendStatus(*client, answer(true));
  const std::string differing = server->getSlot(0)->getFileCRCList()[1].first;
  NetworkMessageSynchNetworkGameDataFileGet get(differing);
  const auto request = [&] {
    client->send(get);
    updateSlot(0, get.getDataSize());
  };
  {
    // A stack larger than any address space: no thread can be made.
    struct StackSize {
      StackSize() { setenv("SDL_THREAD_STACK_SIZE", "4611686018427387904", 1); }
      ~StackSize() { unsetenv("SDL_THREAD_STACK_SIZE"); }
    } hugeStacks;
    request();
  }
  EXPECT_FALSE(transferPortListens());
  EXPECT_TRUE(server->isClientConnected(0));

  // The failed start must have freed the slot's transfer. If it still counted as running, this
  // request would be refused as the second request is in the test above.
  const std::string next = errorLogWhile(request);
  EXPECT_EQ(next.find("a transfer is under way"), std::string::npos) << next;
  EXPECT_TRUE(receivedFromTheHost(differing));
}

TEST_F(SlotContentTest, FileRequestsOutsideTheListOrWithoutDownloadsStartNoTransfer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowDownloadDataSynch(true);
  auto client = seatIntroduced(0);
  sendStatus(*client, answer(true));
  const std::string listed = server->getSlot(0)->getFileCRCList()[1].first;
  // The file exists, so the refusals of the paths to it rest on the list and not on a file that
  // cannot be found.
  writeFile("x", "secret");
  for (const std::string &name :
       {std::string("vrell.ini"), std::string("../x"), scratchDir() + "x", listed}) {
    SCOPED_TRACE(name);
    // The listed one last, asked for with downloads off.
    if (name == listed) NetworkInterface::setAllowDownloadDataSynch(false);
    NetworkMessageSynchNetworkGameDataFileGet get(name);
    const std::string log = errorLogWhile([&] {
      client->send(get);
      updateSlot(0, get.getDataSize());
    });
    EXPECT_NE(log.find("refused the file request for [" + name + "]"), std::string::npos) << log;
    EXPECT_FALSE(transferPortListens());
    EXPECT_TRUE(server->isClientConnected(0));
  }
}

// --- Blocking ---

TEST_F(SlotMessagesTest, TheSeventhQuickViolationBlocksAnAddress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *address;
    std::vector<int64_t> times;
    // The violation (counted from 1) that blocks, 0 for none.
    std::size_t blockingViolation;
  };
  // Times are in seconds. Six violations do not block and the seventh does. In the third row the
  // gap of 61 seconds after the sixth starts the count anew, so 66 is the first again and 72 the
  // seventh, the thirteenth in all. The fourth spans 300 seconds and still blocks, since its gaps
  // of 50 do not reset the count.
  const Case cases[] = {
      {"10.0.0.1", {0, 1, 2, 3, 4, 5}, 0},
      {"10.0.0.2", {0, 1, 2, 3, 4, 5, 6}, 7},
      {"10.0.0.3", {0, 1, 2, 3, 4, 5, 66, 67, 68, 69, 70, 71, 72}, 13},
      {"10.0.0.4", {0, 50, 100, 150, 200, 250, 300}, 7},
  };
  Shared::Platform::ServerSocket *gameSocket = server->getServerSocket();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      server->notifyBadClientConnectAttempt(c.address, 1000000 + c.times[i]);
      // The counter i starts at 0, so i + 1 is the number of the violation. From the blocking one
      // onward the address must stay blocked.
      const bool shouldBlock = c.blockingViolation != 0 && i + 1 >= c.blockingViolation;
      EXPECT_EQ(gameSocket->isAddressBlocked(c.address), shouldBlock) << "violation " << i + 1;
    }
  }
}

// The clock stands still until a test moves it, so the time limit is reached without real waiting.
// It is atomic because slots may read it from their threads, and it lives outside the test because
// the time source is a plain function.
std::atomic<int64_t> slotClockSeconds{1000000};
int64_t readSlotClock() {
  return slotClockSeconds.load();
}

// A connection that stays silent past the introduction limit counts against its address as bad
// bytes do; one that introduced itself in time stays.
TEST_F(SlotMessagesTest, EachSilentConnectionCountsAgainstItsAddress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Set before the clients connect, so that the start of their connection and the later check are
  // measured on the same clock.
  ConnectionSlot::setTimeSource(&readSlotClock);
  auto first = seat(0);
  auto second = seat(1);
  first->introduce();
  updateSlot(0, NetworkMessageIntro().getDataSize());
  ASSERT_TRUE(server->getSlot(0)->getGotIntro());
  // One second past the limit of 10. The first client introduced itself before the jump, so only
  // the second one is overdue.
  slotClockSeconds += 11;
  testing::internal::CaptureStderr();
  server->update();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Refused the peer at [127.0.0.1]: slot 1: no introduction within "
                                 "10 seconds"));
  EXPECT_TRUE(second->closedByHost());
  EXPECT_TRUE(server->isClientConnected(0));
  // The count is one and not two, although both clients share the address: the client that
  // introduced itself adds nothing.
  EXPECT_EQ(server->getBadClientAttemptCount(loopbackAddress), 1u);
}

TEST_F(SlotMessagesTest, ABlockedAddressIsClosedOnAccept) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Seven early chat lines, each on a fresh connection to the same slot. The count belongs to the
  // address and so survives the closed connections, reaching the seventh violation that blocks.
  for (int attempt = 0; attempt < 7; ++attempt) {
    auto client = seat(0);
    NetworkMessageText text("early", -1, 0, "");
    client->send(text);
    updateSlot(0, text.getDataSize());
    EXPECT_TRUE(client->closedByHost());
  }
  EXPECT_TRUE(server->getServerSocket()->isAddressBlocked(loopbackAddress));
  // Connects directly instead of through seat(), because this client is not expected to get a
  // slot.
  WireClient refused(port);
  // Repeated updates give the host several chances to accept the waiting connection; one alone
  // might run before it has arrived.
  for (int i = 0; i < 20; ++i) server->update();
  EXPECT_TRUE(refused.closedByHost());
  EXPECT_FALSE(server->isClientConnected(0));
}

}  // namespace
}  // namespace KorvaneTest
