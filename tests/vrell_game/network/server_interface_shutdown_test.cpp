// What the match sends to every client of the host at once, and the host's end, against raw
// clients on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "network/network_message_cell.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "support/host_test.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Graphics::Vec2i;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::Socket;

// Apart from the other network test files' ports.
constexpr int firstShutdownPort = 63500;

// Checks the bytes that reach raw clients when the host addresses all of them, and what is left of
// the connections and services after close and after destruction. Clients are seated in the order
// of the given indexes. The helpers then either collect what arrived while the connection stays
// open, or read until it ends, so silence and closure can be told apart.
class ServerShutdownTest : public HostTest {
 protected:
  ServerShutdownTest() : HostTest(firstShutdownPort) {}

  std::vector<std::unique_ptr<ClientSocket>> seatClients(ServerInterface &server,
                                                         const std::vector<int> &indexes) {
    std::vector<std::unique_ptr<ClientSocket>> clients;
    for (const int index : indexes) clients.push_back(seatClient(server, index));
    return clients;
  }
  // Everything that reached the client within a short wait.
  static std::vector<unsigned char> bytesOf(Socket &client) {
    // The pause lets everything sent by the preceding calls arrive, so several messages come back
    // as one run of bytes. With nothing there the result is empty and receive is not called.
    Shared::Platform::sleep(50);
    std::vector<unsigned char> bytes(client.getDataToRead(true));
    if (!bytes.empty()) {
      EXPECT_EQ(client.receive(bytes.data(), static_cast<int>(bytes.size()), true),
                static_cast<int>(bytes.size()));
    }
    return bytes;
  }
  // The bytes that arrived before the connection ended; -1 when it did not end.
  static int bytesUntilClosed(Socket &client) {
    // The count is kept across the retries, each of which reads at most one byte. A read without
    // data does not prove the end, so the socket must also report that it is no longer connected.
    // Thus 0 means closed without a byte, and -1 still open.
    int count = 0;
    const bool ended = eventually([&] {
      char byte;
      const int got = client.receive(&byte, 1, false);
      if (got > 0) ++count;
      return got <= 0 && !client.isConnected();
    });
    return ended ? count : -1;
  }
  // Uses the system's own calls, so the answer does not depend on the socket classes under test. A
  // loopback port without a listener refuses at once, and the handle is closed either way.
  static bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
  }
};

TEST_F(ServerShutdownTest, QuitAndTheCellMarkersReachEveryConnectedClient) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  auto clients = seatClients(server, {1, 4});
  server.addSlot(6);  // listening: nothing to send to
  // Both values of the flag must put the same single byte on the wire.
  for (const bool userManuallyQuit : {false, true}) {
    SCOPED_TRACE(userManuallyQuit);
    server.quitGame(userManuallyQuit);
    for (auto &client : clients) {
      EXPECT_EQ(bytesOf(*client), std::vector<unsigned char>{nmtQuit});
    }
  }

  // Coordinates take two bytes, low byte first: 44 + 1 * 256 = 300, then 200. The 1 and 6 are the
  // call's other two numbers. The empty note fills the rest with zeros: 507 - 7 = 500 bytes.
  std::vector<unsigned char> mark = {nmtMarkCell, 44, 1, 200, 0, 1, 6};
  mark.resize(507, 0);
  // The negative coordinate -2 travels as 0xfffe, so fe comes before ff. In the next message 256
  // becomes 0, 1.
  const std::vector<unsigned char> unmark = {nmtUnMarkCell, 3, 0, 0xfe, 0xff, 2};
  const std::vector<unsigned char> highlight = {nmtHighlightCell, 0, 1, 9, 0, 7};
  server.sendMarkCellMessage(Vec2i(300, 200), 1, "", 6);
  server.sendUnMarkCellMessage(Vec2i(3, -2), 2);
  server.sendHighlightCellMessage(Vec2i(256, 9), 7);
  // The three messages are read in one go and must arrive in the order of the calls, without a
  // gap.
  std::vector<unsigned char> all = mark;
  all.insert(all.end(), unmark.begin(), unmark.end());
  all.insert(all.end(), highlight.begin(), highlight.end());
  for (auto &client : clients) EXPECT_EQ(bytesOf(*client), all);
  // The host's own marker lists are the match's business.
  EXPECT_TRUE(server.getMarkedCellList(false).empty());
  EXPECT_TRUE(server.getUnMarkedCellList(false).empty());
  EXPECT_TRUE(server.getHighlightedCellList(false).empty());
}

TEST_F(ServerShutdownTest, ClosingOnlyTracesAndTheConnectionsStayOpen) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  // Traced before any slot listens: the log capture must not race the LAN announcement.
  const std::string log =
      debugLogWhile(Shared::Util::SystemFlags::debugNetwork, [&] { server.close(); });
  EXPECT_NE(log.find("::Vrell::Game::ServerInterface::close] START"), std::string::npos) << log;
  auto clients = seatClients(server, {2});
  // Called a second time, now with a seated client, which must keep its connection and hear
  // nothing.
  server.close();
  EXPECT_TRUE(server.isClientConnected(2));
  EXPECT_TRUE(bytesOf(*clients[0]).empty());
}

TEST_F(ServerShutdownTest, DestructionEndsEveryConnectionAndServiceAndSendsNothingQueued) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int ftpPort = Shared::Platform::ServerSocket::getFTPServerPort();
  const std::string ftpPortSetting = std::to_string(port + 5);
  overrideGameSettings({{"EnableFTPServer", "true"},
                        {"FTPServerPort", ftpPortSetting.c_str()},
                        {"EnableNewThreadManager", "true"}});
  Shared::Platform::RuntimeFlags::headless = true;  // so that the publishing thread runs
  // Held by pointer so that the test can destroy the host at a chosen moment and still examine its
  // clients and ports.
  auto server = std::make_unique<ServerInterface>(false);
  auto clients = seatClients(*server, {0, 3});
  ASSERT_TRUE(server->hasFtpServer());
  ASSERT_TRUE(server->hasPublishThread());
  // Shows that the file service answers beforehand; otherwise the refusal after destruction would
  // prove nothing.
  EXPECT_TRUE(acceptsConnections(port + 5));

  // Slot 3's thread is handed an event it never completes, and stays at the controller.
  server->getSlot(3)->setGameStarted(true);
  std::map<Shared::Platform::PLATFORM_SOCKET, bool> sockets;
  server->collectSlotSockets(sockets);
  // Marks each socket as if it had data, so that signalSlotsToUpdate hands out an event without
  // the clients sending anything.
  for (auto &entry : sockets) entry.second = true;
  ConnectionSlotEventMap events;
  std::map<int, bool> signalled;
  server->signalSlotsToUpdate(sockets, events, signalled);
  ASSERT_TRUE(signalled[3]);
  // No update follows, so both messages are still queued when the host ends.
  server->queueBroadcastMessage(new NetworkMessageText("never sent", -1, 0, ""), -1);
  server->queueBroadcastMessage(new NetworkMessageQuit(), 0);

  server.reset();
  // The result must be 0: a -1 would mean a connection left open, and a positive count that a
  // queued message had gone out.
  for (auto &client : clients) EXPECT_EQ(bytesUntilClosed(*client), 0);
  EXPECT_FALSE(acceptsConnections(port));
  EXPECT_FALSE(acceptsConnections(port + 5));

  Shared::Platform::RuntimeFlags::headless = false;
  overrideGameSettings(
      {{"EnableFTPServer", "false"}, {"FTPServerPort", ""}, {"EnableNewThreadManager", "false"}});
  Shared::Platform::ServerSocket::setFTPServerPort(ftpPort);
}

}  // namespace KorvaneTest
