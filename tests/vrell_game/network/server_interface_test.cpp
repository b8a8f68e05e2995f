// The host against raw clients on loopback: construction and its content checks, the slot table
// and its listen backlog, chat and broadcast, the polling of the slot threads and one command
// list per keyframe.
#include "network/server_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/host_client.h"
#include "support/host_test.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "xml/xml_node.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::Socket;

// Apart from the other network test files' ports.
constexpr int firstPort = 62200;

// Drives a real host with raw loopback clients and checks both its state and the exact bytes each
// client gets. A test opens a slot and seats a client in it, calls the host, and usually runs
// update, which sends queued lines and serves the slots. Any listening slot may take a newcomer,
// so further listeners are opened after the clients are seated. Each test has its own block of
// ports.
class ServerInterfaceTest : public MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    port = firstPort + 10 * portBlock++;
    useLoopbackHostSettings(port);
  }
  void TearDown() override {
    // Some tests install a clock that stands still or is moved by hand; left in place, it would
    // govern the connection times of the following tests.
    ConnectionSlot::setTimeSource(nullptr);
    setPathCache("data", "");
  }

  std::unique_ptr<ClientSocket> connectClient() { return connectToHost(port); }
  // A client seated at the index, its introduction read.
  std::unique_ptr<ClientSocket> seatClient(ServerInterface &server, int index) {
    return KorvaneTest::seatClient(server, port, index);
  }
  // When too few bytes arrive, nothing is read and the result is all zeros. The caller's
  // comparison then fails, instead of the test hanging in receive.
  static std::vector<unsigned char> receiveBytes(Socket &client, int count) {
    awaitBytes(client, count);
    std::vector<unsigned char> bytes(count);
    if (client.getDataToRead(true) >= static_cast<unsigned long>(count)) {
      EXPECT_EQ(client.receive(bytes.data(), count, true), count);
    }
    return bytes;
  }
  static NetworkMessageText receiveText(Socket &client) {
    NetworkMessageText text;
    awaitBytes(client, text.getDataSize());
    // The same guard as in receiveBytes: without a complete message the text comes back as
    // constructed, and the caller's comparison reports it.
    if (client.getDataToRead(true) >= text.getDataSize()) {
      EXPECT_TRUE(text.receive(&client));
    }
    return text;
  }
  // Silence can only be judged after a pause, since a message on its way would not be counted yet.
  static bool nothingWaits(Socket &client) {
    Shared::Platform::sleep(50);
    return client.getDataToRead() == 0;
  }

  static inline int portBlock = 0;
  int port = 0;
};

// --- Construction ---

TEST_F(ServerInterfaceTest, ConstructionNamesTheFirstMissingKindOfContent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = scratchDir() + "host_content/";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  setPathCache("data", root);
  // All three kinds are missing here, and the maps are named first. In the next two steps exactly
  // one kind is missing, which is why the tech tree is added and then removed again.
  EXPECT_EQ(errorMessageOf([] { ServerInterface server(false); }), "No maps were found!");
  std::filesystem::create_directories(root + "maps");
  std::filesystem::copy_file(contentRoot() + "maps/stone_ring.kvq", root + "maps/stone_ring.kvq");
  std::filesystem::create_directories(root + "techs/tideforge");
  EXPECT_EQ(errorMessageOf([] { ServerInterface server(false); }), "No tile-sets were found!");
  std::filesystem::create_directories(root + "tilesets/reedmere");
  std::filesystem::remove_all(root + "techs");
  EXPECT_EQ(errorMessageOf([] { ServerInterface server(false); }), "No tech-trees were found!");
  std::filesystem::create_directories(root + "techs/tideforge");
  ServerInterface server(false);
  // The map is listed without its extension, the other two by their directory names.
  EXPECT_EQ(server.getHostMapFiles(), std::vector<std::string>{"stone_ring"});
  EXPECT_EQ(server.getHostTilesetFiles(), std::vector<std::string>{"reedmere"});
  EXPECT_EQ(server.getHostTechtreeFiles(), std::vector<std::string>{"tideforge"});
}

TEST_F(ServerInterfaceTest, LagLimitsAndPortsComeFromTheSettingsAndSurviveTheirRemoval) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int ftpPort = Shared::Platform::ServerSocket::getFTPServerPort();
  // Five different values, so that two limits read into each other's place would show. The first
  // host reads them; they are static and therefore stay when it is gone.
  setLagLimits({"12", "13", "14", "15", "0.4"});
  { ServerInterface server(false); }
  // Emptied settings must not reset the limits: the second host still reports 12 to 15 and 0.4.
  setLagLimits({"", "", "", "", ""});
  {
    ServerInterface server(false);
    EXPECT_EQ(ServerInterface::getMaxFrameCountLagAllowed(), 12);
    EXPECT_EQ(ServerInterface::getMaxFrameCountLagAllowedEver(), 13);
    EXPECT_EQ(ServerInterface::getMaxClientLagTimeAllowedEver(), 14);
    EXPECT_EQ(ServerInterface::getMaxClientLagTimeAllowed(), 15);
    EXPECT_FLOAT_EQ(ServerInterface::getWarnFrameCountLagPercent(), 0.4f);
    EXPECT_FALSE(server.hasFtpServer());
    EXPECT_FALSE(server.hasPublishThread());
    EXPECT_TRUE(server.hasStatusSocket());
    // The file service's port is read only where the service runs.
    EXPECT_EQ(Shared::Platform::ServerSocket::getFTPServerPort(), ftpPort);
  }
  // Back to the built-in values, kept for the later constructions of this process.
  setLagLimits({"25", "35", "45", "30", "0.65"});
  { ServerInterface server(false); }
  setLagLimits({"", "", "", "", ""});
  ServerInterface server(false);
  EXPECT_FLOAT_EQ(ServerInterface::getWarnFrameCountLagPercent(), 0.65f);
}

TEST_F(ServerInterfaceTest, TheFileServiceTakesItsPortAndOnlyAHeadlessHostPublishesAtOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int ftpPort = Shared::Platform::ServerSocket::getFTPServerPort();
  const std::string wanted = std::to_string(port + 5);
  registeredGameSettings().setString("FTPServerPort", wanted, true);
  overrideGameSettings({{"EnableFTPServer", "true"}});
  {
    ServerInterface server(false);
    EXPECT_TRUE(server.hasFtpServer());
    EXPECT_EQ(Shared::Platform::ServerSocket::getFTPServerPort(), port + 5);
    server.setFtpServerInternetEnabled(true);
  }
  // Restored only after the host's block has ended, as its service runs on that port until then.
  overrideGameSettings({{"EnableFTPServer", "false"}, {"FTPServerPort", ""}});
  Shared::Platform::ServerSocket::setFTPServerPort(ftpPort);

  // The flag belongs to the process and is cleared again at the end. With it set, a host has its
  // publishing thread from construction on, and the thread can be stopped while the host lives.
  Shared::Platform::RuntimeFlags::headless = true;
  {
    ServerInterface server(false);
    EXPECT_TRUE(server.hasPublishThread());
    server.shutdownPublishThread();
    EXPECT_FALSE(server.hasPublishThread());
  }
  Shared::Platform::RuntimeFlags::headless = false;
}

// --- Slots ---

TEST_F(ServerInterfaceTest, AnInvalidPlayerIndexThrowsAndChangesNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  for (const int index : {8, -1}) {
    const std::string error = errorMessageOf([&] { server.addSlot(index); });
    EXPECT_NE(error.find("playerIndex is invalid = " + std::to_string(index)), std::string::npos)
        << error;
    // The error names the operation that was handed the index, with its scopes.
    EXPECT_EQ(error.rfind("In [server_interface.cpp::Vrell::Game::ServerInterface::addSlot ", 0),
              0u)
        << error;
  }
  // The tests fix the start and the end of the message and leave open what stands between. The
  // message also tells which of the two indexes was wrong.
  const std::string switchPrefix =
      "In [server_interface.cpp::Vrell::Game::ServerInterface::switchSlot ";
  EXPECT_THAT(errorMessageOf([&] { server.switchSlot(9, 1); }),
              testing::AllOf(testing::StartsWith(switchPrefix),
                             testing::EndsWith("] fromPlayerIndex is invalid = 9")));
  EXPECT_THAT(errorMessageOf([&] { server.switchSlot(1, -2); }),
              testing::AllOf(testing::StartsWith(switchPrefix),
                             testing::EndsWith("] toPlayerIndex is invalid = -2")));
  EXPECT_EQ(server.getSlotCount(), 0);
}

TEST_F(ServerInterfaceTest, AddingOverAConnectedClientDisconnectsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(3);
  EXPECT_EQ(server.getSlotCount(), 1);
  EXPECT_FALSE(server.isClientConnected(3));
  auto client = seatClient(server, 3);
  ConnectionSlot *old = server.getSlot(3);
  // Slot 3 holds a client at this point. The call ends that connection and leaves a fresh listener
  // at the same index, so the count stays at 1.
  server.addSlot(3);
  EXPECT_NE(server.getSlot(3), nullptr);
  EXPECT_FALSE(server.isClientConnected(3));
  EXPECT_EQ(server.getSlotCount(), 1);
  // The client sees its connection end.
  EXPECT_TRUE(eventually([&] {
    char byte;
    return client->receive(&byte, 1, false) <= 0 && !client->isConnected();
  }));
  (void)old;
}

TEST_F(ServerInterfaceTest, SwitchingMovesAClientOnlyIntoAListeningSlot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(1);
  auto client = seatClient(server, 1);
  // A switch to the same index fails, and so does one to index 4, where there is no slot yet.
  // Neither may disturb the client or send it anything.
  EXPECT_FALSE(server.switchSlot(2, 2));
  EXPECT_FALSE(server.switchSlot(1, 4));
  EXPECT_TRUE(server.isClientConnected(1));
  EXPECT_TRUE(nothingWaits(*client));

  server.addSlot(4);
  ConnectionSlot *listener = server.getSlot(4);
  // The two slot objects change places and are renumbered: the listener that was at 4 is now found
  // at 1, and the client's slot answers to index 4.
  EXPECT_TRUE(server.switchSlot(1, 4));
  EXPECT_TRUE(server.isClientConnected(4));
  EXPECT_EQ(server.getSlot(1), listener);
  EXPECT_EQ(server.getSlot(1)->getHumanPlayerIndex(), 1);
  EXPECT_EQ(server.getSlot(4)->getHumanPlayerIndex(), 4);
  // The client has to learn its new index, or it would go on using 1.
  PlayerIndexMessage moved;
  awaitBytes(*client, moved.getDataSize());
  ASSERT_TRUE(moved.receive(client.get()));
  EXPECT_EQ(moved.getPlayerIndex(), 4);
  // Occupied now: no way back into it.
  server.addSlot(6);
  EXPECT_FALSE(server.switchSlot(6, 4));
}

TEST_F(ServerInterfaceTest, RemovingAMatchPlayerTellsEveryLanguageOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The farewell line is looked up in the language texts, so they have to be loaded first.
  Lang::getInstance().loadLanguage("english", false);
  ServerInterface server(false);
  GameSettings *settings = server.getGameSettings();
  // Three players but two languages: one line is due in English and one in German, not two in
  // English.
  settings->setNetworkPlayerLanguages(0, "english");
  settings->setNetworkPlayerLanguages(1, "german");
  settings->setNetworkPlayerLanguages(2, "english");
  server.addSlot(1);
  auto lobbyClient = seatClient(server, 1);
  // This client has never sent a command list, so it counts as a lobby player. For the second one
  // below, the time is set by hand to make it a match player.
  server.removeSlot(1);
  EXPECT_EQ(server.getSlot(1), nullptr);
  server.addSlot(2);
  auto watcher = seatClient(server, 2);
  server.update();
  EXPECT_TRUE(nothingWaits(*watcher));  // a lobby player leaves silently

  server.addSlot(1);
  auto matchClient = seatClient(server, 1);
  server.getSlot(1)->setLastReceiveCommandListTime(1);
  // The watcher reads German: the slot passes on only the lines of its language.
  server.getSlot(2)->setNetworkPlayerLanguage("german");
  server.removeSlot(1);
  // The farewell waits in the queue until the next update. The gap before the comma in the text is
  // the player's name, which was never set.
  server.update();
  const NetworkMessageText german = receiveText(*watcher);
  EXPECT_EQ(german.getText(), "Player , disconnected from the game.");
  EXPECT_EQ(german.getTargetLanguage(), "german");
  EXPECT_EQ(german.getTeamIndex(), -1);
  EXPECT_TRUE(nothingWaits(*watcher));
  // The host, in English, shows only the English line.
  const std::vector<ChatInfo> shown = server.getChatTextList(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].targetLanguage, "english");
  EXPECT_EQ(shown[0].text, "Player , disconnected from the game.");
}

TEST_F(ServerInterfaceTest, TheBacklogCountsOpenUnconnectedSlots) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  // Seated before the other listeners open: any listening slot's thread may take a client.
  server.addSlot(0);
  auto client = seatClient(server, 0);
  for (const int i : {2, 5, 6}) server.addSlot(i);
  // The connected slot 0 is not counted, which leaves 2, 5 and 6.
  EXPECT_EQ(server.countOpenSlots(), 3);
  EXPECT_TRUE(server.getServerSocket()->isSocketValid());
  for (const int i : {2, 5, 6}) server.removeSlot(i);
  EXPECT_EQ(server.countOpenSlots(), 0);
  // The one position left is held by a connection that has not introduced itself, and may come
  // free: a newcomer is let in to wait for it.
  EXPECT_EQ(server.countUnintroducedSlots(), 1);
  EXPECT_TRUE(server.getServerSocket()->isSocketValid());
  server.removeSlot(0);
  // A backlog of 0 closes the listener, which pauses the LAN announcement.
  EXPECT_FALSE(server.getServerSocket()->isSocketValid());

  server.addSlot(2);
  EXPECT_TRUE(server.getServerSocket()->isSocketValid());
  // A running match without joining keeps the listener as it is.
  server.setGameInitiated(true);
  // Again no open slot is left, but during the match the listener stays valid, whereas the same
  // step in the lobby closed it.
  server.removeSlot(2);
  EXPECT_TRUE(server.getServerSocket()->isSocketValid());
  server.setGameInitiated(false);
}

// The system drops a connection that finds the listen queue full, and its client tries again
// only a second later: connections waiting for the host's next update, a flood's or the
// players', leave room for the next ones.
TEST_F(ServerInterfaceTest, ConnectionsBeyondTheOpenPositionsStillReachTheQueue) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  // One open position against twelve connections, and update is never called, so nothing in the
  // test makes room in the queue.
  server.addSlot(1);
  sockaddr_in host{};
  host.sin_family = AF_INET;
  host.sin_port = htons(static_cast<uint16_t>(port));
  host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> pending;
  for (int i = 0; i < 12; ++i) {
    // Non-blocking, so connect returns at once and all twelve attempts are under way together.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(handle, reinterpret_cast<const sockaddr *>(&host), sizeof host);
    pending.push_back(pollfd{handle, POLLOUT, 0});
  }
  int connected = 0;
  // Shorter than the second after which a dropped connection is tried again, so a retry cannot
  // hide a full queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
    ::poll(pending.data(), pending.size(), 20);
    for (auto it = pending.begin(); it != pending.end();) {
      if ((it->revents & POLLOUT) == 0) {
        ++it;
        continue;
      }
      int error = 0;
      socklen_t length = sizeof error;
      // A socket becomes writable when its connect has ended, whether it succeeded or failed; the
      // pending error tells the two apart.
      getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error == 0) ++connected;
      ::close(it->fd);
      // Erasing yields the next entry, so the iterator advances only in the branch for unfinished
      // connections.
      it = pending.erase(it);
    }
  }
  for (const pollfd &entry : pending) ::close(entry.fd);
  EXPECT_EQ(connected, 12);
}

TEST_F(ServerInterfaceTest, FindingByUuidTakesTheEarliestConnection) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  EXPECT_EQ(server.findSlotByUuid("", false), nullptr);
  struct Seat {
    int index;
    int64_t connectedAt;
  };
  // Within the introduction time of each other, so that none is dropped meanwhile.
  const Seat seats[] = {{2, 305}, {5, 301}, {6, 303}};
  std::vector<std::unique_ptr<ClientSocket>> clients;
  // Static so that the lambda can read it without a capture. It is set before each client
  // connects, because the slot takes its connection time from it.
  static int64_t clock = 0;
  ConnectionSlot::setTimeSource([] { return clock; });
  for (const Seat &seat : seats) {
    clock = seat.connectedAt;
    server.addSlot(seat.index);
    clients.push_back(seatClient(server, seat.index));
    server.getSlot(seat.index)->setPlayerUUID("same-player");
  }
  EXPECT_EQ(server.findSlotByUuid("same-player", false), server.getSlot(5));
  EXPECT_EQ(server.findSlotByUuid("same-player", true), nullptr);
  EXPECT_EQ(server.findSlotByUuid("other", false), nullptr);
}

TEST_F(ServerInterfaceTest, AJoinableMatchOpensBlockingListenersForComputerPlayersOnly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"EnableInGameBlockingSockets", "true"}});
  ServerInterface server(false);
  GameSettings *settings = server.getGameSettings();
  // Every position starts out closed, with faction f at location f. What opens later is then due
  // to the two factions changed below.
  for (int f = 0; f < ServerInterface::maxSlots; ++f) {
    settings->setStartLocationIndex(f, f);
    settings->setFactionControl(f, ctClosed);
  }
  settings->setFactionControl(0, ctHuman);
  settings->setFactionControl(3, ctCpu);
  // No faction starts at 5, as when the lobby closed the position there.
  settings->setStartLocationIndex(5, 3);
  server.checkListenerSlots();
  EXPECT_EQ(server.getSlotCount(), 0);  // not launched yet

  // Launched, joining allowed and match running are all set before the second check; without them
  // the first one opened nothing.
  server.setLaunched(true);
  server.setInGameJoinAllowed(true);
  server.setGameInitiated(true);
  server.checkListenerSlots();
  // Only the computer player's position opens: the human at 0, the closed ones and the unused
  // location 5 get no slot. The two factions now at location 3 still yield a single slot.
  EXPECT_EQ(server.getSlotCount(), 1);
  ASSERT_NE(server.getSlot(3), nullptr);
  EXPECT_TRUE(server.getSlot(3)->getCanAcceptConnections());
  // The blocking mode reaches the client's socket once the listener takes it.
  auto client = connectClient();
  ASSERT_TRUE(updateUntilConnected(server, 3));
  EXPECT_TRUE(server.getSlot(3)->getSocket()->getBlock());
  server.setGameInitiated(false);
}

// --- Chat and broadcast ---

TEST_F(ServerInterfaceTest, BroadcastReachesConnectedSlotsButTheExcludedOne) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  std::vector<std::unique_ptr<ClientSocket>> clients;
  for (const int i : {1, 2, 3}) {
    server.addSlot(i);
    clients.push_back(seatClient(server, i));
  }
  server.addSlot(4);  // listening
  NetworkMessageCommandList list(40);
  // The second argument excludes slot 2, whose client is the second in the vector, since slots 1,
  // 2 and 3 are stored at 0, 1 and 2.
  server.broadcastMessage(&list, 2);
  // An empty list is seven bytes long: type 5, two zero bytes, then frame 40 in four bytes, low
  // byte first.
  EXPECT_EQ(receiveBytes(*clients[0], 7), (std::vector<unsigned char>{5, 0, 0, 40, 0, 0, 0}));
  EXPECT_EQ(receiveBytes(*clients[2], 7), (std::vector<unsigned char>{5, 0, 0, 40, 0, 0, 0}));
  EXPECT_TRUE(nothingWaits(*clients[1]));
  // The lobby never prunes.
  EXPECT_NE(server.getSlot(4), nullptr);

  // In a match an unconnected slot goes, even the excluded one.
  server.setGameInitiated(true);
  server.addSlot(5);
  server.broadcastMessage(&list, 5);
  EXPECT_EQ(server.getSlot(4), nullptr);
  EXPECT_EQ(server.getSlot(5), nullptr);
  EXPECT_NE(server.getSlot(2), nullptr);
  // An update right after the pruning must cope with the slots that have just gone.
  server.update();
}

TEST_F(ServerInterfaceTest, AChatLineDuringABroadcastWaitsInOrderAndACommandListDoesNot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(0);
  auto client = seatClient(server, 0);
  server.addSlot(1);
  // Another thread holds slot 1's lock, so a broadcast stops there after sending to slot 0.
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    Shared::Platform::ScopedMutexLock lock(server.getSlotMutex(1));
    holding = true;
    while (!release) Shared::Platform::sleep(5);
  });
  // The broadcast may start only once the lock is held; otherwise it could run through slot 1 and
  // finish.
  ASSERT_TRUE(eventually([&] { return holding.load(); }));
  NetworkMessageCommandList running(40);
  std::thread broadcaster([&] { server.broadcastMessage(&running); });
  // Receiving these bytes proves that the broadcast has passed slot 0 and is still unfinished,
  // since slot 1 is locked.
  EXPECT_EQ(receiveBytes(*client, 7), (std::vector<unsigned char>{5, 0, 0, 40, 0, 0, 0}));

  NetworkMessageText first("first", -1, 0, "");
  NetworkMessageText second("second", -1, 0, "");
  // Both calls run on this thread and must return although the other broadcast is stuck: the lines
  // are queued instead of waiting for the lock.
  server.broadcastMessage(&first);
  server.broadcastMessage(&second);
  NetworkMessageCommandList atOnce(80);
  // The list is sent at once and so also stops at slot 1, which is why it needs a thread of its
  // own. Slot 0 gets frame 80 ahead of both chat lines.
  std::thread listSender([&] { server.broadcastMessage(&atOnce); });
  EXPECT_EQ(receiveBytes(*client, 7), (std::vector<unsigned char>{5, 0, 0, 80, 0, 0, 0}));
  EXPECT_TRUE(nothingWaits(*client));
  // The holder has to let go first, as neither broadcast can finish before that. The update
  // afterwards sends the queued lines in order.
  release = true;
  holder.join();
  broadcaster.join();
  listSender.join();
  server.update();
  EXPECT_EQ(receiveText(*client).getText(), "first");
  EXPECT_EQ(receiveText(*client).getText(), "second");
}

TEST_F(ServerInterfaceTest, TheHostShowsAnEchoedLineOnceAndReachesTheLockedSlotsClient) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(0);
  auto client0 = seatClient(server, 0);
  server.addSlot(1);
  auto client1 = seatClient(server, 1);
  // Without the echo the host shows nothing itself, yet both clients get the line.
  server.sendTextMessage("quiet", 1, false, "");
  EXPECT_TRUE(server.getChatTextList(true).empty());
  EXPECT_EQ(receiveText(*client0).getText(), "quiet");
  EXPECT_EQ(receiveText(*client1).getText(), "quiet");

  // As a slot thread would, holding its own slot's lock.
  std::thread slotThread([&] {
    Shared::Platform::ScopedMutexLock held(server.getSlotMutex(1));
    // The last argument names the slot whose lock the caller already holds. The line must still
    // reach that slot's client, and the call must not wait for its own thread's lock.
    server.sendTextMessage("loud", 3, true, "", 1);
  });
  slotThread.join();
  const std::vector<ChatInfo> shown = server.getChatTextList(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "loud");
  EXPECT_EQ(shown[0].teamIndex, 3);
  EXPECT_EQ(receiveText(*client0).getText(), "loud");
  EXPECT_EQ(receiveText(*client1).getText(), "loud");
}

// --- Polling ---

TEST_F(ServerInterfaceTest, ListenersAreWokenEveryUpdateAndIdleClientsAreNot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(1);
  auto client = seatClient(server, 1);
  server.addSlot(0);
  for (int pass = 0; pass < 2; ++pass) {
    std::map<Shared::Platform::PLATFORM_SOCKET, bool> sockets;
    server.collectSlotSockets(sockets);
    // Only the connected client contributes a socket. The listener in slot 0 is woken without one.
    ASSERT_EQ(sockets.size(), 1u);
    ConnectionSlotEventMap events;
    std::map<int, bool> signalled;
    // Read before signalling: slot 0 comes first and so takes the next number, before + 1.
    const int64_t before = server.getNextSlotEventId();
    server.signalSlotsToUpdate(sockets, events, signalled);
    EXPECT_EQ(events[0].eventId, before + 1);
    EXPECT_FALSE(events[0].socketTriggered);
    // The listener gets its event but is not entered among the signalled slots, so the host does
    // not wait for it to finish.
    EXPECT_EQ(signalled.count(0), 0u);
    EXPECT_FALSE(server.signalSlotUpdate(server.getSlot(1), 1, false, &events[1]));
    EXPECT_TRUE(server.signalSlotUpdate(server.getSlot(0), 0, false, &events[0]));
    std::vector<std::string> errors;
    server.checkForCompletedClients(signalled, errors, events);
    EXPECT_TRUE(errors.empty());
  }
  // At the highest number the count starts again at 1, not 0. The number is assigned even when no
  // slot is given.
  server.setNextSlotEventId(ServerInterface::maxSlotEventId);
  ConnectionSlotEvent event;
  server.signalSlotUpdate(nullptr, 0, false, &event);
  EXPECT_EQ(event.eventId, 1);
}

TEST_F(ServerInterfaceTest, AStuckSlotThreadDelaysTheWaitOnlyUntilItsTimeOut) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The wait is checked with both settings of the thread manager, since the time-out has to hold
  // for either.
  for (const char *newThreadManager : {"false", "true"}) {
    SCOPED_TRACE(newThreadManager);
    overrideGameSettings({{"EnableNewThreadManager", newThreadManager}});
    ServerInterface server(false);
    server.addSlot(0);
    auto client = seatClient(server, 0);
    // A thread in match mode reads its client itself and never takes the host's event.
    server.getSlot(0)->setGameStarted(true);
    std::map<Shared::Platform::PLATFORM_SOCKET, bool> sockets;
    server.collectSlotSockets(sockets);
    // Pretends that the client has sent data, which gets slot 0 signalled and so makes the host
    // wait for it.
    for (auto &entry : sockets) entry.second = true;
    ConnectionSlotEventMap events;
    std::map<int, bool> signalled;
    server.signalSlotsToUpdate(sockets, events, signalled);
    ASSERT_TRUE(signalled[0]);
    std::vector<std::string> errors;
    const auto start = std::chrono::steady_clock::now();
    server.checkForCompletedClients(signalled, errors, events);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the host really waited, with 100 ms of tolerance; the upper one
    // shows that it gave up by itself and leaves 2 seconds for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(ServerInterface::slotWaitMilliseconds - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(ServerInterface::slotWaitMilliseconds + 2000));
  }
  overrideGameSettings({{"EnableNewThreadManager", "false"}});
}

TEST_F(ServerInterfaceTest, AClientSilentPastItsIntroductionTimeIsDropped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  static int64_t clock = 5000;
  ConnectionSlot::setTimeSource([] { return clock; });
  ServerInterface server(false);
  server.addSlot(0);
  auto client = seatClient(server, 0);
  // Exactly 10 seconds after connecting the client is still kept; the eleventh drops it. The clock
  // moves only by hand, so the limit can be tested to the second.
  clock += 10;
  server.update();
  EXPECT_TRUE(server.isClientConnected(0));
  clock += 1;
  server.update();
  EXPECT_FALSE(server.isClientConnected(0));
}

TEST_F(ServerInterfaceTest, ClientOrdersAreCollectedInSlotOrderOnlyInAMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  std::vector<std::unique_ptr<ClientSocket>> clients;
  // Slot 3 is filled first and receives its orders first, so an order by arrival would give 31,
  // 32, 11. The expected 11, 31, 32 goes by slot and keeps the sequence within each.
  for (const int i : {3, 1}) {
    server.addSlot(i);
    clients.push_back(seatClient(server, i));
  }
  server.getSlot(3)->appendPendingNetworkCommands(
      {NetworkCommand(nullptr, nctGiveCommand, 31), NetworkCommand(nullptr, nctGiveCommand, 32)});
  server.getSlot(1)->appendPendingNetworkCommands({NetworkCommand(nullptr, nctGiveCommand, 11)});
  // Outside a match nothing is collected, and the orders stay in their slots: the second call
  // still finds them.
  server.collectClientCommands();
  EXPECT_TRUE(server.getRequestedCommands().empty());
  server.setGameInitiated(true);
  server.setInGameJoinAllowed(true);
  server.collectClientCommands();
  std::vector<int> ids;
  for (const NetworkCommand &command : server.getRequestedCommands()) {
    ids.push_back(command.getUnitId());
  }
  EXPECT_EQ(ids, (std::vector<int>{11, 31, 32}));
  EXPECT_TRUE(server.getSlot(3)->getPendingNetworkCommandList(false).empty());
}

// --- Keyframes ---

TEST_F(ServerInterfaceTest, AKeyframeSendsOneListInReverseRequestOrder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(0);
  auto client = seatClient(server, 0);
  server.setGameInitiated(true);

  // A keyframe without any orders still sends a list, so the clients learn that frame 40 has been
  // reached.
  server.updateKeyframe(40);
  EXPECT_EQ(receiveBytes(*client, 7), (std::vector<unsigned char>{5, 0, 0, 40, 0, 0, 0}));
  EXPECT_TRUE(server.getPendingCommands().empty());

  for (const int unit : {1, 2, 3}) {
    const NetworkCommand command(nullptr, nctGiveCommand, unit);
    server.requestCommand(&command);
  }
  server.updateKeyframe(80);
  NetworkMessageCommandList list;
  // Waits for the header and all three commands, so that receive finds a complete list.
  awaitBytes(*client,
             NetworkMessageCommandList::headerSize + 3 * NetworkMessageCommandList::commandSize);
  ASSERT_TRUE(list.receive(client.get()));
  EXPECT_EQ(list.getFrameCount(), 80);
  ASSERT_EQ(list.getCommandCount(), 3);
  const std::vector<NetworkCommand> &pending = server.getPendingCommands();
  ASSERT_EQ(pending.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Requested as 1, 2, 3 and sent as 3, 2, 1. The host's pending list has the same order, so
    // that host and clients execute alike.
    EXPECT_EQ(list.getCommand(i)->getUnitId(), 3 - i);
    EXPECT_EQ(pending[i].getUnitId(), 3 - i);
  }
  EXPECT_TRUE(server.getRequestedCommands().empty());
  EXPECT_EQ(server.getCurrentFrameCount(), 80);
}

TEST_F(ServerInterfaceTest, WithoutClientsTheHostStillExecutesAndTheCheckKeepsOutRefusedOrders) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(2);
  auto client = seatClient(server, 2);
  server.setGameInitiated(true);
  server.setInGameJoinAllowed(true);
  // The check sees the order and the slot it came from. It refuses unit 22 from a client, while
  // the host's own order for the same unit goes through.
  server.setClientCommandCheck([](const NetworkCommand &command, int slot) {
    return slot == 2 && command.getUnitId() != 22;
  });
  server.getSlot(2)->appendPendingNetworkCommands(
      {NetworkCommand(nullptr, nctGiveCommand, 21), NetworkCommand(nullptr, nctGiveCommand, 22)});
  const NetworkCommand own(nullptr, nctGiveCommand, 22);
  server.requestCommand(&own);  // the host's own order passes unchecked
  server.collectClientCommands();
  server.updateKeyframe(120);
  NetworkMessageCommandList list;
  awaitBytes(*client,
             NetworkMessageCommandList::headerSize + 2 * NetworkMessageCommandList::commandSize);
  ASSERT_TRUE(list.receive(client.get()));
  ASSERT_EQ(list.getCommandCount(), 2);
  // The requests stand as the host's 22, then the client's 21; reversed, 21 comes first. The
  // client's own 22 is missing, which leaves two commands.
  EXPECT_EQ(list.getCommand(0)->getUnitId(), 21);
  EXPECT_EQ(list.getCommand(1)->getUnitId(), 22);
  EXPECT_EQ(server.getPendingCommands().size(), 2u);

  // A host without a single slot has nobody to send to but must still move the order to its
  // pending list, or its own player's orders would have no effect.
  ServerInterface alone(false);
  const NetworkCommand order(nullptr, nctGiveCommand, 7);
  alone.requestCommand(&order);
  alone.updateKeyframe(40);
  ASSERT_EQ(alone.getPendingCommands().size(), 1u);
  EXPECT_EQ(alone.getPendingCommands()[0].getUnitId(), 7);
}

TEST_F(ServerInterfaceTest, SavingWritesOneSlotElementPerOpenSlot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(4);
  auto client = seatClient(server, 4);
  server.addSlot(1);
  Shared::Xml::XmlNode root("root");
  server.saveGame(&root);
  const Shared::Xml::XmlNode *node = root.getChild("ServerInterface");
  ASSERT_EQ(node->getChildCount(), 2u);
  // The elements follow the slot index, not the order of opening: slot 1, opened last and still
  // listening, comes before the connected slot 4. The empty positions write nothing.
  const Shared::Xml::XmlNode *listening = node->getChild("Slot", 0);
  const Shared::Xml::XmlNode *connected = node->getChild("Slot", 1);
  EXPECT_EQ(listening->getAttribute("isconnected")->getValue(), "0");
  EXPECT_EQ(listening->getAttribute("ipaddress")->getValue(), "");
  EXPECT_EQ(connected->getAttribute("isconnected")->getValue(), "1");
  EXPECT_EQ(connected->getAttribute("ipaddress")->getValue(), "127.0.0.1");
  EXPECT_EQ(connected->getAttribute("sessionkey")->getValue(),
            std::to_string(server.getSlot(4)->getSessionKey()));
  EXPECT_EQ(connected->getAttributeCount(), 5u);
}

}  // namespace KorvaneTest
