// The connection slot's thread: which queued events it runs, its wake-ups, quitting, the lobby
// barrier over eight slots, match mode, and slots destroyed or removed while their thread works.
#include "network/connection_slot_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "network/connection_slot.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/ticks.h"
#include "support/fake_slot_server.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"

namespace {

using KorvaneTest::eventually;
using KorvaneTest::FakeSlotServer;
using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;

// Apart from the other network test files' ports.
constexpr int firstPort = 61860;

// The event holds plain pointers, so the slot and the message must live until the thread has run
// it. With an id of 0 the thread leaves the event alone.
ConnectionSlotEvent sendEvent(ConnectionSlot *slot, NetworkMessage *message, int64_t id) {
  ConnectionSlotEvent event;
  event.connectionSlot = slot;
  event.eventType = eventSendSocketData;
  event.networkMessage = message;
  event.eventId = id;
  return event;
}

ConnectionSlotEvent updateEvent(ConnectionSlot *slot, int index, int64_t id) {
  ConnectionSlotEvent event;
  event.connectionSlot = slot;
  event.eventType = eventReceiveSocketData;
  event.triggerId = index;
  event.eventId = id;
  return event;
}

class ConnectionSlotThreadTest : public KorvaneTest::MessageWireTest {
 protected:
  // A slot of the server with a raw client whose introduction has been read.
  struct Connected {
    ConnectionSlot *slot;
    std::unique_ptr<ClientSocket> client;
  };
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
  // introduction is read off here so that later checks of getDataToRead see just what the test
  // itself caused.
  static Connected connect(FakeSlotServer &server, int index, int port) {
    Connected c{server.addSlot(index), std::make_unique<ClientSocket>()};
    c.client->connect(IpAddress("127.0.0.1"), port);
    EXPECT_TRUE(KorvaneTest::acceptPending(*c.slot));
    KorvaneTest::receiveIntro(*c.client);
    return c;
  }
  static std::vector<std::string> receiveTexts(ClientSocket &client, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
      NetworkMessageText text;
      KorvaneTest::awaitBytes(client, text.getDataSize());
      EXPECT_TRUE(text.receive(&client));
      texts.push_back(text.getText());
    }
    return texts;
  }
};

TEST_F(ConnectionSlotThreadTest, OnlyEventsWithAPositiveIdRunInTheirOrder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort);
  Connected c = connect(server, 0, firstPort);
  ConnectionSlotThread *thread = c.slot->getThread();
  NetworkMessageText never("never", -1, 0, ""), first("first", -1, 0, ""),
      second("second", -1, 0, "");
  const ConnectionSlotEvent zero = sendEvent(c.slot, &never, 0);
  const ConnectionSlotEvent one = sendEvent(c.slot, &first, 1);
  const ConnectionSlotEvent two = sendEvent(c.slot, &second, 2);
  thread->signalUpdate(&one);
  thread->signalUpdate(&two);
  thread->signalUpdate(&zero);
  // Events run in order, so once the second is done the first must be too and needs no wait of its
  // own.
  ASSERT_TRUE(eventually([&] { return thread->isSignalCompleted(&two); }));
  EXPECT_TRUE(thread->isSignalCompleted(&one));
  EXPECT_FALSE(thread->isSignalCompleted(&zero));
  EXPECT_EQ(receiveTexts(*c.client, 2), (std::vector<std::string>{"first", "second"}));
  Shared::Platform::sleep(50);
  EXPECT_EQ(c.client->getDataToRead(), 0u);
  // Completed events stay on the list until they are purged, and the one with id 0 stays as well:
  // three in all.
  EXPECT_EQ(thread->getEvents().size(), 3u);
}

TEST(ConnectionSlotThreadEventTest, WakeUpsAndCompletionOfAThreadThatDoesNotRun) {
  // Without a host the body ends at once and takes no wake-up.
  ConnectionSlotThread thread(nullptr, 0);
  thread.start();
  // Both halves are needed: a thread that has not begun may also report that it is not running,
  // and the begin alone says nothing of the end.
  ASSERT_TRUE(
      eventually([&] { return thread.getHasBeginExecution() && !thread.getRunningStatus(); }));
  // With no running thread to take them, wake-ups stay and can be counted. Just the change from
  // false to true adds one: false on a fresh thread leaves 0, true makes it 1, and true again or
  // the return to false leaves it at 1.
  thread.setGameStarted(false);
  EXPECT_EQ(thread.getPendingWakeUps(), 0u);
  thread.setGameStarted(true);
  thread.setGameStarted(true);
  EXPECT_EQ(thread.getPendingWakeUps(), 1u);
  thread.setGameStarted(false);
  EXPECT_EQ(thread.getPendingWakeUps(), 1u);

  ConnectionSlotEvent event;
  event.eventId = 5;
  EXPECT_FALSE(thread.isSignalCompleted(nullptr));
  thread.signalUpdate(&event);
  EXPECT_FALSE(thread.isSignalCompleted(&event));
  // Completion goes by the event's id and is marked by hand here, because the thread is over.
  thread.setTaskCompleted(5);
  EXPECT_TRUE(thread.isSignalCompleted(&event));
  // After the purge the event is off the list and counts as not completed, so completion has to be
  // asked for before purging.
  thread.purgeCompletedEvents();
  EXPECT_FALSE(thread.isSignalCompleted(&event));
  EXPECT_TRUE(thread.getEvents().empty());
}

TEST_F(ConnectionSlotThreadTest, QuitEndsAWaitingThreadWithoutRunningItsEvent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 1);
  Connected c = connect(server, 1, firstPort + 1);
  ConnectionSlotThread *thread = c.slot->getThread();
  // Otherwise a thread that had not yet begun could pass for one that has ended.
  ASSERT_TRUE(eventually([&] { return thread->getHasBeginExecution(); }));
  thread->setQuitStatus(true);
  ASSERT_TRUE(eventually([&] { return !thread->getRunningStatus(); }));
  NetworkMessageText late("late", -1, 0, "");
  const ConnectionSlotEvent event = sendEvent(c.slot, &late, 1);
  thread->signalUpdate(&event);
  Shared::Platform::sleep(50);
  // The event stays incomplete, yet updateCompleted below answers true, so a caller waiting on an
  // ended thread can go on.
  EXPECT_FALSE(thread->isSignalCompleted(&event));
  EXPECT_EQ(c.client->getDataToRead(), 0u);
  // Nothing waits for a thread that has ended.
  EXPECT_TRUE(c.slot->updateCompleted(&event));
}

TEST_F(ConnectionSlotThreadTest, InMatchModeTheThreadHandlesWhatArrives) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 2);
  server.gameInitiated = true;
  Connected c = connect(server, 2, firstPort + 2);
  ConnectionSlotThread *thread = c.slot->getThread();
  ASSERT_TRUE(c.slot->getGameStarted());
  // A completed event is purged by the slot's next update, which only data sets off.
  ConnectionSlotEvent done;
  // This event is a marker without work, completed by hand. Still listed after the silent pause,
  // it shows that no update ran; gone after the byte, it shows that one did.
  done.eventId = 9;
  thread->signalUpdate(&done);
  thread->setTaskCompleted(9);
  Shared::Platform::sleep(250);
  ASSERT_TRUE(thread->isSignalCompleted(&done));
  // The type byte alone, with no message body, is enough to make the socket readable.
  const unsigned char byte = nmtPing;
  ASSERT_EQ(c.client->send(&byte, 1), 1);
  EXPECT_TRUE(eventually([&] { return !thread->isSignalCompleted(&done); }));
}

TEST_F(ConnectionSlotThreadTest, TheLobbyBarrierWaitsForEverySlotThread) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Outlives the slot threads, which report to it until they end.
  Shared::Platform::MasterSlaveThreadController controller;
  FakeSlotServer server(firstPort + 3);
  std::atomic<int> inUpdate{0};
  // Each update that accepts holds its thread a while, so that a barrier that does not wait
  // shows.
  server.onRefresh = [&](int call) {
    // The later calls come from closing the slots at the end.
    if (call >= FakeSlotServer::slotCount) return;
    // Calls 1 to 7 are the accepts of the seven clients; slotCount is 8, so what closing adds
    // later is not counted.
    ++inUpdate;
    Shared::Platform::sleep(100);
  };
  std::vector<Shared::Platform::SlaveThreadControllerInterface *> threads;
  std::vector<ConnectionSlot *> slots;
  for (int i = 0; i < FakeSlotServer::slotCount; ++i) {
    slots.push_back(server.addSlot(i));
    threads.push_back(slots.back()->getThread());
  }
  std::vector<std::unique_ptr<ClientSocket>> clients;
  for (int i = 0; i < FakeSlotServer::slotCount - 1; ++i) {
    clients.push_back(std::make_unique<ClientSocket>());
    clients.back()->connect(IpAddress("127.0.0.1"), firstPort + 3);
  }
  ASSERT_TRUE(eventually([&] { return server.getServerSocket()->hasDataToRead(); }));
  controller.setSlaves(threads);
  // Slot 7 gets no event: its thread still passes the barrier.
  ConnectionSlotEventMap events;
  for (int i = 0; i < FakeSlotServer::slotCount - 1; ++i) {
    // Ids start at 1, since an event with id 0 would not run: slot 0 gets 1 and slot 6 gets 7,
    // while triggerId stays the plain index.
    events[i] = updateEvent(slots[i], i, i + 1);
  }
  controller.signalSlaves(&events);
  ASSERT_TRUE(controller.waitTillSlavesComplete(10000));
  for (int i = 0; i < FakeSlotServer::slotCount - 1; ++i) {
    // Asked once, without eventually: completion must already hold when the barrier opens.
    EXPECT_TRUE(slots[i]->getThread()->isSignalCompleted(&events[i])) << i;
  }
  // Seven pending clients, seven listeners: each took one.
  EXPECT_EQ(inUpdate, FakeSlotServer::slotCount - 1);
  // The server goes out of scope before the controller, so the thread pointers are dropped while
  // the slots still exist.
  controller.clearSlaves();
}

TEST_F(ConnectionSlotThreadTest, DestroyingASlotWaitsForTheUpdateInProgress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeSlotServer server(firstPort + 4);
  std::atomic<bool> entered{false}, left{false};
  server.onRefresh = [&](int call) {
    // Call 1 comes from the accept. If the refresh from closing got through too, the destruction
    // could set left by itself and the check would pass without any waiting.
    if (call != 1) return;
    entered = true;
    Shared::Platform::sleep(300);
    left = true;
  };
  ConnectionSlot *slot = server.addSlot(0);
  ClientSocket client;
  client.connect(IpAddress("127.0.0.1"), firstPort + 4);
  ASSERT_TRUE(eventually([&] { return server.getServerSocket()->hasDataToRead(); }));
  const ConnectionSlotEvent event = updateEvent(slot, 0, 1);
  slot->getThread()->signalUpdate(&event);
  // The update must be inside its pause before the slot goes; removed sooner, it might not have
  // begun and left would stay false.
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  // removeSlot takes the slot from the server and deleteRetired destroys it, which has to last
  // until the thread leaves the update. So left is read right after, with no wait.
  server.removeSlot(0);
  server.deleteRetired();
  EXPECT_TRUE(left);
}

TEST_F(ConnectionSlotThreadTest, AnUpdateThatRemovesItsOwnOrAnotherSlotEnds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Index 0 is the slot whose thread runs the update, index 1 a bystander.
  for (const int removed : {0, 1}) {
    SCOPED_TRACE(removed == 0 ? "itself" : "another");
    const int port = firstPort + 5 + removed;
    FakeSlotServer server(port);
    std::atomic<bool> done{false};
    server.onRefresh = [&](int call) {
      if (call != 1) return;
      // Runs on slot 0's own thread in the middle of its update, so removal must not wait for that
      // thread to finish; done shows that the call returned.
      server.removeSlot(removed);
      done = true;
    };
    ConnectionSlot *slot = server.addSlot(0);
    server.addSlot(1);
    ClientSocket client;
    client.connect(IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(eventually([&] { return server.getServerSocket()->hasDataToRead(); }));
    const ConnectionSlotEvent event = updateEvent(slot, 0, 1);
    slot->getThread()->signalUpdate(&event);
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // The pointer is still good after the removal, because a removed slot is kept until
    // deleteRetired. That comes last, from the test's thread and after the event is complete,
    // since a thread cannot wait for its own end.
    ASSERT_TRUE(eventually([&] { return slot->getThread()->isSignalCompleted(&event); }));
    EXPECT_EQ(server.getSlot(removed), nullptr);
    server.deleteRetired();
  }
}

}  // namespace
