// A joined client's command exchange in a running match against a scripted host on loopback:
// what each world update sends, the heartbeat, the host's loss, and each keyframe's take of the
// host's list from the receive thread's cache.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "network/client_interface.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "support/match_client_test.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"

namespace KorvaneTest {

using namespace Vrell::Game;

// Apart from the other network test files' ports.
constexpr int firstPort = 64800;

// Fixture for the running match. A test sets the frame and calls update, then reads from the
// scripted host what was sent, or lets the host send a list and checks what a keyframe takes from
// it.
class ClientMatchTest : public MatchClientTest {
 protected:
  ClientMatchTest() : MatchClientTest(firstPort) {}

  // The frame of the next list the client sent, or -1 when none came within the wait.
  static int nextListFrame(ScriptedHost &host, std::vector<int> *units = nullptr, int wait = 300) {
    NetworkMessageCommandList list;
    if (!host.receive(list, nmtCommandList, false, wait)) return -1;
    if (units != nullptr) {
      // Clearing first makes an empty list visible as an empty vector. When no list comes, the
      // caller's vector keeps its old content.
      units->clear();
      for (int i = 0; i < list.getCommandCount(); ++i) {
        units->push_back(list.getCommand(i)->getUnitId());
      }
    }
    return list.getFrameCount();
  }

  // The host's list for the frame, sent 100 ms from now while the client waits.
  static std::thread sendLater(ScriptedHost &host, int frame, std::vector<int> units) {
    // The host is held by reference and the units by copy. The caller has to join the thread
    // before the host goes out of scope, and a std::thread destroyed unjoined ends the program.
    return std::thread([&host, frame, units] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      NetworkMessageCommandList list = listOf(frame, units);
      host.send(list);
    });
  }
};

TEST_F(ClientMatchTest, AKeyframeSendsOneListAndOrdersGoOutAtOnceNewestFirst) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  // The frame numbers in these tests rest on this period: the keyframes are 20, 40, 60 and 80.
  ASSERT_EQ(client.getGameSettings()->getNetworkFramePeriod(), 20);

  // Frames 0 to 19 send nothing. Frame 0 is a multiple of the period too, yet it is no keyframe
  // for sending.
  for (int frame = 0; frame < 20; ++frame) {
    client.setCurrentFrameCount(frame);
    client.update();
  }
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "a frame before the keyframe sent a list";

  client.setCurrentFrameCount(20);
  client.update();
  std::vector<int> units;
  EXPECT_EQ(nextListFrame(host, &units), 20);
  EXPECT_TRUE(units.empty());
  // A second update within the same frame must not repeat the list.
  client.update();
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "the keyframe's list went out twice";

  // Frame 23 lies between the keyframes 20 and 40. The orders go out with the next update under
  // that frame and do not wait for 40.
  client.setCurrentFrameCount(23);
  for (const int unit : {7, 8, 9}) {
    const NetworkCommand command = order(unit);
    client.requestCommand(&command);
  }
  client.update();
  EXPECT_EQ(nextListFrame(host, &units), 23);
  EXPECT_EQ(units, (std::vector<int>{9, 8, 7}));
  client.update();
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "the orders went out twice";
}

TEST_F(ClientMatchTest, FourSecondsWithoutASendSendAnEmptyListForTheFrame) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  client.update();
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "a heartbeat before the first send";

  client.setCurrentFrameCount(20);
  // This keyframe's list is the first send, and the four seconds are counted from it.
  client.update();
  ASSERT_EQ(nextListFrame(host), 20);
  // A paused match: the frame stands while the clock runs.
  client.setCurrentFrameCount(21);
  now += 3;
  client.update();
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "a heartbeat after 3 s";
  // 3 + 1 = 4 seconds since the list for frame 20. The empty list carries the standing frame 21,
  // which is no keyframe.
  now += 1;
  client.update();
  std::vector<int> units;
  EXPECT_EQ(nextListFrame(host, &units), 21);
  EXPECT_TRUE(units.empty());
  client.update();
  EXPECT_EQ(nextListFrame(host, nullptr, 200), -1) << "the heartbeat did not restart its wait";
}

TEST_F(ClientMatchTest, AHostLostAfterTheIntroductionIsShownWithTheHostsNameAndQuits) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  client.update();
  EXPECT_TRUE(shown.empty());
  host.close();
  // The client notices the loss only while updating, and the closed connection may take a moment
  // to show, so the update is repeated.
  ASSERT_TRUE(eventually([&] {
    client.update();
    return client.getQuit();
  }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Player scripted-host, disconnected from the game.") << "the one who left";
}

TEST_F(ClientMatchTest, AKeyframeTakesItsListAndAFrameTheHostSkippedGetsNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinMatch(host, client);
  NetworkMessageCommandList first = listOf(20, {1, 2});
  host.send(first);
  client.updateKeyframe(20);
  EXPECT_EQ(unitsOf(client.getPendingCommands()), (std::vector<int>{1, 2}));
  // The pending commands are emptied by hand, so that the next comparison sees only what its own
  // keyframe adds.
  client.getPendingCommands().clear();

  // The list for 60 comes while the keyframe 40 waits: the host has passed 40.
  std::thread late = sendLater(host, 60, {6});
  // The wait for 40 ends with false once a list for a later frame is in, as the host sends its
  // frames in rising order. The list for 60 is kept and not handed out for 40.
  EXPECT_FALSE(client.takeCachedCommandsForFrame(40));
  late.join();
  EXPECT_TRUE(client.getPendingCommands().empty());
  EXPECT_EQ(client.getLastReceivedFrameCount(), 60u);

  client.updateKeyframe(60);
  EXPECT_EQ(unitsOf(client.getPendingCommands()), (std::vector<int>{6}));
  client.getPendingCommands().clear();
  // The return value tells whether the frame's list is known and not whether commands were added:
  // here it is true while the pending list stays empty.
  EXPECT_TRUE(client.takeCachedCommandsForFrame(60)) << "a taken frame keeps its entry";
  EXPECT_TRUE(client.getPendingCommands().empty()) << "a frame's records were taken twice";

  // A list that comes late is waited for, and the wait is counted.
  std::thread later = sendLater(host, 80, {8});
  EXPECT_TRUE(client.takeCachedCommandsForFrame(80));
  later.join();
  EXPECT_EQ(unitsOf(client.getPendingCommands()), (std::vector<int>{8}));
  // The sender waits 100 ms, but its thread starts before the client begins to wait. The lower
  // bound of 50 leaves room for that head start.
  EXPECT_GE(client.getMillisecondsWaitedForServer(), 50);
  EXPECT_FALSE(client.getQuit());
  EXPECT_TRUE(shown.empty());
}

TEST_F(ClientMatchTest, QuitAndAStoppedThreadEndAKeyframesWaitAtOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const bool stopsThread[] = {false, true};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(stopsThread[i] ? "quitThread" : "quit");
    ScriptedHost host(port + i);
    ClientInterface client;
    joinMatch(host, client, i);
    // updateKeyframe blocks the test's own thread, as the host never sends a list for frame 20, so
    // the end has to come from a second thread.
    std::thread ending([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (stopsThread[i]) {
        client.setQuitThread(true);
      } else {
        client.setQuit(true);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    client.updateKeyframe(20);
    ending.join();
    // Far below the host's silence limit, which would end the wait as well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(client.getPendingCommands().empty());
    EXPECT_FALSE(client.takeCachedCommandsForFrame(20)) << "a take after the end waited";
  }
}

TEST_F(ClientMatchTest, AnEchoedChatLineIsAddedOnceWithOrWithoutAConnection) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "connected");
    ScriptedHost host(port + (closed ? 1 : 0));
    ClientInterface client;
    joinMatch(host, client, closed ? 1 : 0);
    // Without a connection the line still enters the client's own chat list. Only the host's copy
    // is missing.
    if (closed) client.close();
    client.sendTextMessage("gg", -1, true, "");
    const std::vector<ChatInfo> chat = client.getChatTextList(true);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "gg");
    EXPECT_EQ(chat[0].teamIndex, -1);
    NetworkMessageText text;
    // The text must arrive when connected and must not when closed, so the expected result is the
    // opposite of closed.
    EXPECT_EQ(host.receive(text, nmtText, true, 300), !closed);
  }
}

TEST_F(ClientMatchTest, TheProjectsHostAndAClientRunTheSameListAtEachKeyframe) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"EnableFTPServer", "false"},
                        {"EnableNewThreadManager", "false"},
                        {"PlayerId", "123e4567-e89b-42d3-a456-426614174000"}});
  ServerInterface server(false);
  server.addSlot(1);
  ClientInterface client;
  client.connect(Shared::Platform::IpAddress("127.0.0.1"), port);
  ASSERT_TRUE(lobbyUntil(
      client, [&] { return server.getConnectedSlotCount(true) == 1; }, [&] { server.update(); }));

  for (const int unit : {4, 5}) {
    const NetworkCommand command = order(unit);
    server.requestCommand(&command);
  }
  // The server goes first, because its keyframe sends the list the client then waits for. On this
  // one thread the reverse order would leave the client waiting for a list nobody sends.
  server.updateKeyframe(20);
  client.updateKeyframe(20);
  EXPECT_EQ(unitsOf(client.getPendingCommands()), unitsOf(server.getPendingCommands()));
  // Requested as 4 and 5 but run as 5, 4: the server's list is newest first, like the client's own
  // orders above.
  EXPECT_EQ(unitsOf(client.getPendingCommands()), (std::vector<int>{5, 4}));

  // A keyframe without orders still goes out, and both peers run nothing for it.
  client.getPendingCommands().clear();
  server.getPendingCommands().clear();
  server.updateKeyframe(40);
  // An empty list for the frame gives true, whereas a frame the host skipped gives false.
  EXPECT_TRUE(client.takeCachedCommandsForFrame(40));
  EXPECT_TRUE(client.getPendingCommands().empty());
  EXPECT_FALSE(client.getQuit());
  EXPECT_TRUE(shown.empty());
}

}  // namespace KorvaneTest
