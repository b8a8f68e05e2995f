// The client's receive thread in a running match against a scripted host on loopback: one
// reception cycle over the host's messages, the host's Quit, the simulated lag, the host's
// silence, its loss, a message the client cannot handle, and stopping the thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "network/client_interface.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "support/match_client_test.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Clock = std::chrono::steady_clock;

// Apart from the other network test files' ports.
constexpr int firstPort = 64900;

namespace {

// User and system time of the whole process, so the receive thread is counted without a handle to
// it. The microseconds are added before the division: 1 s 250000 us of user time and 0 s 750000 us
// of system time give 1000 + 1000 = 2000.
int64_t processCpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Real time from the steady clock, which the tests' stepped clocks do not move.
int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// The tests drive the client in two ways. updateFrame runs one reception cycle in the test's own
// thread. After startThread the receive thread does the reading, and updateKeyframe makes the test
// the game thread that waits for it.
class ClientReceiveThreadTest : public MatchClientTest {
 protected:
  ClientReceiveThreadTest() : MatchClientTest(firstPort) {}

  // The texts the client sent, with their target languages, until none comes.
  static std::vector<std::pair<std::string, std::string>> textsFrom(ScriptedHost &host,
                                                                    int wait = 300) {
    std::vector<std::pair<std::string, std::string>> texts;
    // A shorter wait suits a test that expects no text at all, since the full wait then passes
    // before the empty result.
    for (int i = 0; i < 10; ++i) {
      NetworkMessageText text;
      if (!host.receive(text, nmtText, true, wait)) break;
      texts.emplace_back(text.getText(), text.getTargetLanguage());
    }
    return texts;
  }

  // Starts the receive thread with a first keyframe whose list the host sends.
  static void startThread(ScriptedHost &host, ClientInterface &client) {
    // The list is sent before updateKeyframe(20), which waits for the list of that frame and would
    // otherwise block.
    NetworkMessageCommandList first = listOf(20, {});
    host.send(first);
    client.updateKeyframe(20);
    // A failure here only leaves this helper. The calling test goes on.
    ASSERT_EQ(client.getLastReceivedFrameCount(), 20u);
  }
};

TEST_F(ClientReceiveThreadTest, OneCycleHandlesWhatComesBeforeAListAndReturnsOnceItIsStored) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  NetworkMessagePing ping(1000, 4242);
  NetworkMessageText chat("hello", -1, 0, "");
  NetworkMessageMarkCell mark(Shared::Graphics::Vec2i(3, 4), 1, "here", 0);
  NetworkMessageCommandList list = listOf(20, {5, 6});
  // Sent behind the list to show where the cycle stops: it must still be unread when updateFrame
  // returns, so only one chat line is found.
  NetworkMessageText after("later", -1, 0, "");
  host.send(ping);
  host.send(chat);
  host.send(mark);
  host.send(list);
  host.send(after);

  client.updateFrame();
  EXPECT_EQ(client.getLastPingInfo().getPingTime(), 4242);
  const std::vector<ChatInfo> lines = client.getChatTextList(true);
  ASSERT_EQ(lines.size(), 1u) << "the cycle went on past the list";
  EXPECT_EQ(lines[0].text, "hello");
  const std::vector<MarkedCell> marks = client.getMarkedCellList(true);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].targetPos, Shared::Graphics::Vec2i(3, 4));
  EXPECT_EQ(client.getLastReceivedFrameCount(), 20u);
  // The orders are stored under their frame and have to be taken for it before getPendingCommands
  // is read. Here they are for units 5 and 6.
  ASSERT_TRUE(client.takeCachedCommandsForFrame(20));
  EXPECT_EQ(unitsOf(client.getPendingCommands()), (std::vector<int>{5, 6}));
  EXPECT_FALSE(client.getQuit());
}

TEST_F(ClientReceiveThreadTest, ASetupInTheMatchChangesTheSettingsAndNoLobbyFlag) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  const int receivedBefore = client.getGameSettingsReceivedCount();
  GameSettings settings;
  settings.setDescription("changed in the match");
  settings.setMap("stone_ring");
  settings.setTileset("reedmere");
  settings.setTech("tideforge");
  settings.setFactionCount(2);
  settings.setFactionControl(0, ctNetwork);
  settings.setFactionControl(1, ctHuman);
  settings.setStartLocationIndex(0, 0);
  settings.setStartLocationIndex(1, 1);
  // Both kinds carry the same settings. In a running match neither may count as received lobby
  // settings or set the launch flag.
  for (const int8_t kind : {nmtBroadCastSetup, nmtLaunch}) {
    NetworkMessageLaunch setup(&settings, kind);
    host.send(setup);
  }
  // The cycle returns only once a list is stored, so this one lets a single updateFrame handle
  // both setups first.
  NetworkMessageCommandList list = listOf(20, {});
  host.send(list);
  client.updateFrame();
  const GameSettings *copy = client.getGameSettings();
  EXPECT_EQ(copy->getDescription(), "changed in the match");
  // The host sent slot 1 as ctHuman. Seen from the client that player is a remote one, so its copy
  // says ctNetwork.
  EXPECT_EQ(copy->getFactionControl(1), ctNetwork);
  // The host's intro seated this client at index 0, which the setup gives slot 0.
  EXPECT_EQ(copy->getThisFactionIndex(), 0);
  EXPECT_EQ(client.getGameSettingsReceivedCount(), receivedBefore);
  EXPECT_FALSE(client.getLaunchGame());
  EXPECT_EQ(client.getLastReceivedFrameCount(), 20u);
  EXPECT_FALSE(client.getQuit());
}

TEST_F(ClientReceiveThreadTest, TheHostsQuitSetsQuitAndLeavesTheConnectionOpen) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  NetworkMessageQuit quit;
  host.send(quit);
  client.updateFrame();
  EXPECT_TRUE(client.getQuit());
  // The cycle only sets the quit flag. Closing the connection is left to the game thread.
  EXPECT_TRUE(client.isConnected());
  EXPECT_TRUE(shown.empty());
}

TEST_F(ClientReceiveThreadTest, SimulatedLagDelaysEachMessageOnlyInItsFirstSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"SimulateClientLag", "200"}, {"SimulateClientLagDurationSeconds", "30"}});
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  // Three lists for two lagged cycles: the one for frame 60 stays on the socket and is read later,
  // outside the measured time.
  for (int frame = 20; frame <= 60; frame += 20) {
    NetworkMessageCommandList list = listOf(frame, {});
    host.send(list);
  }
  const Clock::time_point lagged = Clock::now();
  client.updateFrame();
  // Exactly 30 s still counts as lagged, so the two cycles take at least 2 * 200 = 400 ms. One
  // second more ends the lag.
  now += 30;
  client.updateFrame();
  EXPECT_GE(millisecondsSince(lagged), 400) << "a message within 30 s was not delayed";
  ASSERT_EQ(client.getLastReceivedFrameCount(), 40u);

  now += 1;
  constexpr int unlaggedLists = 8;
  for (int i = 1; i <= unlaggedLists; ++i) {
    // Frames 80, 100 and so on up to 60 + 20 * 8 = 220.
    NetworkMessageCommandList list = listOf(60 + 20 * i, {});
    host.send(list);
  }
  client.updateFrame();  // the list for 60, sent before
  const Clock::time_point unlagged = Clock::now();
  for (int i = 0; i < unlaggedLists; ++i) client.updateFrame();
  // Eight delayed messages would take 1600 ms. Half of that, 800 ms, leaves room for a slow
  // machine and still tells the two cases apart.
  EXPECT_LT(millisecondsSince(unlagged), unlaggedLists * 200 / 2)
      << "messages after 30 s were delayed";
  EXPECT_EQ(client.getLastReceivedFrameCount(), static_cast<uint64_t>(60 + 20 * unlaggedLists));
}

TEST_F(ClientReceiveThreadTest, TheHostsSilenceIsToldOncePerLanguageThenTheThreadSleeps) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  startThread(host, client);
  // The test's thread is blocked in updateKeyframe, so another thread has to move the clock. It
  // does so after 100 ms, when the wait should be under way, and by one millisecond more than the
  // limit.
  std::thread silence([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clockOffsetMilliseconds += ClientInterface::messageTimeoutMilliseconds + 1;
  });
  client.updateKeyframe(40);
  silence.join();
  EXPECT_TRUE(client.getQuit());
  EXPECT_TRUE(client.getPendingCommands().empty());
  const auto texts = textsFrom(host);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            std::make_pair(std::string("Timeout waiting for message."), std::string("english")));
  EXPECT_EQ(texts[1].second, "deutsch");
  EXPECT_EQ(texts[1].first, Lang::getInstance().get("TimeoutWaitingForMessage", "deutsch"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Timeout waiting for message.");
  ASSERT_EQ(client.getChatTextList(true).size(), 1u) << "only the own language is echoed";

  // Past another time-out: the thread neither tells again nor spins.
  const int64_t cpuBefore = processCpuMilliseconds();
  // Far enough for a second time-out if the thread still watched the host's silence.
  clockOffsetMilliseconds += 2 * ClientInterface::messageTimeoutMilliseconds;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // A spinning thread would use about 600 ms of processor time during the sleep, a sleeping one
  // next to none. The limit of 300 lies between them.
  EXPECT_LT(processCpuMilliseconds() - cpuBefore, 300) << "the receive thread kept running";
  EXPECT_TRUE(textsFrom(host, 200).empty());
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(client.isConnected()) << "the receive thread closed the connection";
}

TEST_F(ClientReceiveThreadTest, TheHostsLossIsShownOnceAndTheGameThreadCloses) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  startThread(host, client);
  host.close();
  client.updateKeyframe(40);
  EXPECT_TRUE(client.getQuit());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Server has Disconnected.");
  // The game thread may still hold the socket, so the receive thread only reports the loss. The
  // socket goes when the game thread calls close, which must not show the message again.
  EXPECT_NE(client.getSocket(), nullptr) << "the receive thread deleted the socket";
  client.close();
  EXPECT_EQ(client.getSocket(), nullptr);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ClientReceiveThreadTest, AMessageTheClientCannotHandleIsToldAndEndsTheMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  startThread(host, client);
  // A Ready belongs to the wait before the match. Its type is the 3 in the expected texts.
  NetworkMessageReady stray;
  host.send(stray);
  client.updateKeyframe(40);
  EXPECT_TRUE(client.getQuit());
  const auto texts = textsFrom(host);
  // Unlike the time-out, which is told once per language, this error is sent as a single text.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].first, "Unexpected message in client interface: 3");
  ASSERT_EQ(shown.size(), 1u);
  // The player's message names the method in front of the error, while the host gets the bare
  // text.
  EXPECT_NE(shown[0].find("::Vrell::Game::ClientInterface::updateFrame Unexpected message in "
                          "client interface: 3"),
            std::string::npos)
      << shown[0];
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ClientReceiveThreadTest, ABrokenMessageEndsTheWaitOfTheGameThread) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  startThread(host, client);
  // No message has type 99, so the reader fails on the first byte. The game thread in
  // updateKeyframe must still come back, with the quit flag set.
  host.sendBytes({99, 0, 0, 0});
  client.updateKeyframe(40);
  EXPECT_TRUE(client.getQuit());
  ASSERT_EQ(shown.size(), 1u);
  // rfind from position 0 tests for a prefix only, so whatever follows the type number is left
  // open.
  EXPECT_EQ(shown[0].rfind("Invalid message type: 99", 0), 0u) << shown[0];
}

TEST_F(ClientReceiveThreadTest, AStopWakesTheThreadFromItsWait) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  startThread(host, client);
  // The thread waits for the host's next message.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::time_point start = Clock::now();
  client.close();
  // Within one wait of the socket, far below the stop's limit.
  EXPECT_LT(millisecondsSince(start), ClientInterface::threadStopWaitMilliseconds / 4);
  EXPECT_EQ(client.getSocket(), nullptr);
  EXPECT_TRUE(client.getQuitThread());
  // The client's own close is no loss of the host, so the player is told nothing.
  EXPECT_TRUE(shown.empty());
}

}  // namespace KorvaneTest
