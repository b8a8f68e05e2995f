// The endpoint base over a real loopback connection: peeking at the next type byte, the queues
// that the match drains, the error display, and the requested-command list under concurrent
// requesters.
#include "network/network_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "support/fake_endpoint.h"
#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"

namespace {

using KorvaneTest::FakeEndpoint;
using KorvaneTest::LoopbackPair;
using namespace Vrell::Game;
using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;

// Apart from the other network test files' ports.
constexpr int firstPort = 61820;

// A missing socket is an ordinary state for an endpoint: asking for a type gives nmtInvalid, with
// or without a wait, and does not throw.
TEST(NetworkInterfaceTest, WithoutSocketNothingWaitsAndNothingIsConnected) {
  FakeEndpoint endpoint;
  EXPECT_EQ(endpoint.getNextMessageType(), nmtInvalid);
  EXPECT_EQ(endpoint.getNextMessageType(1000), nmtInvalid);
  EXPECT_FALSE(endpoint.isConnected());
  EXPECT_EQ(endpoint.getIpAddress(), "");
}

TEST(NetworkInterfaceTest, PeeksTheTypeByteWithoutConsumingIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort);
  FakeEndpoint endpoint;
  endpoint.socket = std::move(pair.accepted);
  EXPECT_TRUE(endpoint.isConnected());
  // The peer is connected but has sent nothing yet, which also reads as nmtInvalid.
  EXPECT_EQ(endpoint.getNextMessageType(), nmtInvalid);

  const unsigned char bytes[] = {nmtPing, 7};
  ASSERT_EQ(pair.client.send(bytes, 2), 2);
  // The bytes may still be on their way, so the first peek passes a wait. The second needs none,
  // because the first has left them in the socket.
  EXPECT_EQ(endpoint.getNextMessageType(2000000), nmtPing);
  EXPECT_EQ(endpoint.getNextMessageType(), nmtPing);
  // Both bytes are still there after two peeks, so the message can later be read from its type
  // byte on.
  EXPECT_EQ(endpoint.socket->getDataToRead(), 2u);
}

TEST(NetworkInterfaceTest, APeerThatClosedGivesNoType) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 1);
  FakeEndpoint endpoint;
  endpoint.socket = std::move(pair.accepted);
  pair.client.disconnectSocket();
  // A closed connection makes a socket readable although no byte will follow. Waiting for that
  // first matters: without it, nmtInvalid could just mean that the close had not arrived yet.
  ASSERT_TRUE(endpoint.socket->hasDataToReadWithWait(2000000));
  EXPECT_EQ(endpoint.getNextMessageType(), nmtInvalid);
}

TEST(NetworkInterfaceTest, AnOutOfRangeTypeThrowsOnlyAfterTheHandshake) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    unsigned char byte;
    int8_t before;
    const char *error;
  };
  // The type byte is read as signed, so 0x80 becomes -128 and 0xff becomes -1, while 19 stays 19.
  // The second column is what the peek returns before the introduction, the third how the error
  // begins after it.
  const Case cases[] = {{19, 19, "Invalid message type: 19"},
                        {0x80, -128, "Invalid message type: -128"},
                        {0xff, -1, "Invalid message type: -1"}};
  // Each case opens a connection on a port of its own, here firstPort + 2 to firstPort + 4. A new
  // case moves the end of that range towards the firstPort + 10 used further down.
  int port = firstPort + 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    LoopbackPair pair(port++);
    FakeEndpoint endpoint;
    endpoint.socket = std::move(pair.accepted);
    ASSERT_EQ(pair.client.send(&c.byte, 1), 1);
    KorvaneTest::awaitBytes(*endpoint.socket, 1);
    EXPECT_EQ(endpoint.getNextMessageType(), c.before);
    // The peek has not consumed the byte, so the same byte is judged again, now under the stricter
    // rule.
    endpoint.gotIntro = true;
    try {
      endpoint.getNextMessageType();
      ADD_FAILURE() << "no error";
    } catch (const korvane_runtime_error &error) {
      EXPECT_THAT(error.what(), testing::StartsWith(c.error));
      // The prefix match alone would accept 190 for 19; this rejects a number with an extra 0
      // behind it.
      EXPECT_THAT(error.what(), testing::Not(testing::StartsWith(std::string(c.error) + "0")));
    }
  }
}

TEST(NetworkInterfaceTest, QueueReadersEmptyTheQueueOnlyWhenAsked) {
  FakeEndpoint endpoint;
  endpoint.addMarkedCell(MarkedCell(Vec2i(1, 2), 0, "a", 0));
  endpoint.addMarkedCell(MarkedCell(Vec2i(3, 4), 1, "b", 1));
  ASSERT_EQ(endpoint.getMarkedCellList(false).size(), 2u);
  // The earlier read with false has left both cells in place. This one hands them over in the
  // order they were added and leaves the queue empty.
  const std::vector<MarkedCell> taken = endpoint.getMarkedCellList(true);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].note, "a");
  EXPECT_EQ(taken[1].note, "b");
  EXPECT_EQ(taken[1].aliveCount, MarkedCell::defaultLife);
  EXPECT_TRUE(endpoint.getMarkedCellList(true).empty());

  endpoint.addChatInfo(ChatInfo("hi", -1, 2, "en"));
  endpoint.addUnMarkedCell(UnMarkedCell(Vec2i(5, 6), nullptr, 3));
  EXPECT_EQ(endpoint.getChatTextList(true).at(0).text, "hi");
  EXPECT_EQ(endpoint.getUnMarkedCellList(true).at(0).factionIndex, 3);
  EXPECT_TRUE(endpoint.getChatTextList(false).empty());
  EXPECT_TRUE(endpoint.getUnMarkedCellList(false).empty());
}

TEST(NetworkInterfaceTest, AFactionKeepsOnlyItsNewestHighlight) {
  FakeEndpoint endpoint;
  endpoint.setHighlightedCell(MarkedCell(Vec2i(1, 1), 2, "first", -1));
  endpoint.setHighlightedCell(MarkedCell(Vec2i(2, 2), 2, "second", -1));
  endpoint.setHighlightedCell(MarkedCell(Vec2i(3, 3), 3, "third", -1));
  // The second highlight of faction 2 replaces its first, whereas the one of faction 3 is kept
  // beside it. Three calls therefore leave two cells.
  const std::vector<MarkedCell> cells = endpoint.getHighlightedCellList(true);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].note, "second");
  EXPECT_EQ(cells[0].targetPos, Vec2i(2, 2));
  EXPECT_EQ(cells[1].note, "third");
}

TEST(NetworkInterfaceTest, AnErrorIsThrownWithoutCallbackAndShownAfterClosingWithOne) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 10);
  FakeEndpoint endpoint;
  endpoint.socket = std::move(pair.accepted);

  // The callback is shared by all endpoints, so it is cleared explicitly and not assumed to be
  // unset.
  NetworkInterface::setDisplayMessageFunction(nullptr);
  try {
    endpoint.DisplayErrorMessage("lost the host", false);
    ADD_FAILURE() << "no error";
  } catch (const korvane_runtime_error &error) {
    EXPECT_THAT(error.what(), testing::StartsWith("lost the host"));
  }
  // When the error is thrown, the endpoint is left open and closing it is up to the catcher.
  EXPECT_EQ(endpoint.closeCount, 0);

  std::vector<std::pair<std::string, bool>> shown;
  // Holds the number of closes at the moment the message is shown. A final 1 proves that the close
  // came first; checking closeCount afterwards could not tell the order.
  int closesWhenShown = -1;
  NetworkInterface::setDisplayMessageFunction([&](const char *text, bool exitApp) {
    shown.emplace_back(text, exitApp);
    closesWhenShown = endpoint.closeCount;
  });
  endpoint.DisplayErrorMessage("bad peer");
  // The lambda refers to locals of this test, so it must be removed before they go out of scope,
  // and before an ASSERT that could return early.
  NetworkInterface::setDisplayMessageFunction(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(std::string("bad peer"), false));
  EXPECT_EQ(closesWhenShown, 1);
}

TEST(NetworkInterfaceTest, ThePeersStatusWrittenOnItsReadingThreadIsReadWhole) {
  constexpr int rounds = 20000;
  FakeEndpoint endpoint;
  // Two reports of different lengths, on the heap: a torn read of one would mix or free them.
  const std::string reports[] = {std::string(100, 'a'), std::string(300, 'b')};
  // The writer alternates between the two reports and gives both ping fields the same number, so
  // the reader can recognise a mixed value without knowing which round it sees.
  std::thread peerThread([&endpoint, &reports] {
    for (int i = 0; i < rounds; ++i) {
      endpoint.setTechMismatchReport(reports[i % 2]);
      endpoint.setLastPingInfo(NetworkMessagePing(i, i));
      endpoint.setDataSynchCheckOkTech(i % 2 == 0);
      endpoint.setReceivedDataSynchCheck(i % 2 == 0);
    }
  });
  int torn = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string report = endpoint.getTechMismatchReport();
    // An empty report is valid too: the reader may get here before the first write.
    if (!report.empty() && report != reports[0] && report != reports[1]) ++torn;
    const NetworkMessagePing ping = endpoint.getLastPingInfo();
    if (ping.getPingFrequency() != ping.getPingTime()) ++torn;
    (void)endpoint.getDataSynchCheckOk();
    (void)endpoint.getReceivedDataSynchCheck();
  }
  peerThread.join();
  EXPECT_EQ(torn, 0);
  // After the join the last write must be visible. The last round is 19999, an odd number, which
  // selects the second report and is also the ping time.
  EXPECT_EQ(endpoint.getTechMismatchReport(), reports[1]);
  EXPECT_EQ(endpoint.getLastPingInfo().getPingTime(), rounds - 1);
}

NetworkCommand order(int unitId) {
  return NetworkCommand(nullptr, nctGiveCommand, unitId);
}

TEST(GameNetworkInterfaceTest, AnOrderAtTheStartGoesBeforeTheQueuedOnes) {
  Shared::Platform::Mutex serverMutex;
  // The host is given a server mutex and the client none, so the same requests run through an
  // endpoint of each kind.
  FakeEndpoint host(&serverMutex), client;
  for (FakeEndpoint *endpoint : {&host, &client}) {
    const NetworkCommand a = order(1), b = order(2), c = order(3);
    endpoint->requestCommand(&a);
    endpoint->requestCommand(&b);
    // The flag puts this order at the front, so 1, 2, 3 are requested but 3, 1, 2 are queued.
    endpoint->requestCommand(&c, true);
    std::vector<int> ids;
    for (const NetworkCommand &command : endpoint->requested()) ids.push_back(command.getUnitId());
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));
  }
}

TEST(GameNetworkInterfaceTest, ConcurrentRequestersLoseNoOrder) {
  constexpr int threadCount = 8;
  constexpr int perThread = 10000;
  Shared::Platform::Mutex serverMutex;
  for (Shared::Platform::Mutex *mutex :
       {static_cast<Shared::Platform::Mutex *>(nullptr), &serverMutex}) {
    SCOPED_TRACE(mutex == nullptr ? "client" : "host");
    FakeEndpoint endpoint(mutex);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
      threads.emplace_back([&endpoint, t] {
        for (int i = 0; i < perThread; ++i) {
          // The unit id encodes requester and position: 34567 is order 4567 of thread 3. The check
          // below takes it apart again by division and remainder.
          const NetworkCommand command = order(t * perThread + i);
          endpoint.requestCommand(&command);
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    // Each requester's orders in its own order, none missing.
    std::vector<int> next(threadCount, 0);
    const std::vector<NetworkCommand> requested = endpoint.requested();
    ASSERT_EQ(requested.size(), static_cast<std::size_t>(threadCount * perThread));
    for (const NetworkCommand &command : requested) {
      const int t = command.getUnitId() / perThread;
      // Orders of different threads may interleave freely, but those of one thread must count up
      // without a gap. Together with the total of 80000, this rules out lost, repeated and
      // reordered orders.
      ASSERT_EQ(command.getUnitId() % perThread, next[t]++);
    }
  }
}

}  // namespace
