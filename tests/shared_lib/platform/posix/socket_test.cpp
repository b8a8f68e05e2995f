// The TCP layer on real sockets in the test's own namespace: error texts and codes, the address
// forms, transfers and their failures on loopback, listening and accepting, readiness tests, and
// the local and broadcast addresses of real links.
#include "platform/posix/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_network_namespace.h"
#include "support/loopback_pair.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using KorvaneTest::LoopbackPair;
using Shared::Platform::ClientSocket;
using Shared::Platform::formatIPv4;
using Shared::Platform::IpAddress;
using Shared::Platform::parseIPv4;
using Shared::Platform::PLATFORM_SOCKET;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;
using Shared::Platform::socketErrorFromErrno;

TEST(SocketErrors, TextsFollowTheTable) {
  // The codes are Winsock numbers, kept on POSIX too. The formatted text wraps the described one:
  // ": Connection refused (10061)" is put between "(Error: 10061 - [" and "])".
  const int refused = 10061;
  EXPECT_EQ(Socket::formatSocketError(&refused), "(Error: 10061 - [: Connection refused (10061)])");
  // Codes without a row fall back to the unknown text with their number kept, whether they lie
  // between known codes, as 10032 does, or below all of them, as -1 does.
  const struct {
    int code;
    const char *described;
  } cases[] = {
      {0, ": No error (0)"},
      {10035, ": Operation would block (10035)"},
      {10101, ": Graceful shutdown in progress (10101)"},
      {11004, ": No host data of that type was found (11004)"},
      {10032, ": unknown socket error (10032)"},
      {-1, ": unknown socket error (-1)"},
  };
  for (const auto &c : cases) EXPECT_EQ(Socket::describeSocketError(&c.code), c.described);
  // Without a code the calling thread's last error is described.
  Socket::setLastSocketError(10048);
  EXPECT_EQ(Socket::describeSocketError(), ": Address already in use (10048)");
  // The first and last rows pin both ends of the table, and with them socketErrorTextCount: a
  // count that is off by one would not land on 11004.
  EXPECT_EQ(Socket::socketErrorTexts[0].code, 0);
  EXPECT_EQ(Socket::socketErrorTexts[Socket::socketErrorTextCount - 1].code, 11004);
}

TEST(SocketErrors, ErrnoValuesTakeTheirWinsockCodes) {
  // An errno without a Winsock name still gets a number of its own. On Linux EPIPE is 32 and
  // ENOMEM is 12, which gives 10032 and 10012, while EPROTO is 71 and gives 20071.
  const struct {
    int errnoValue;
    int code;
  } cases[] = {
      {0, 0},
      {EINTR, 10004},
      {EBADF, 10009},
      {EACCES, 10013},
      {EINVAL, 10022},
      {EAGAIN, 10035},
      {EINPROGRESS, 10036},
      {EALREADY, 10037},
      {ENOTSOCK, 10038},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETUNREACH, 10051},
      {ECONNRESET, 10054},
      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
      // No Winsock name: outside every row of the table.
      {EPIPE, 10032},
      {ENOMEM, 10012},
      {EPROTO, 20000 + EPROTO},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(socketErrorFromErrno(c.errnoValue), c.code) << std::strerror(c.errnoValue);
  }
}

TEST(SocketErrors, ThrownTextEndsWithTheFormattedLastError) {
  // throwSocketError takes only the leading text and adds the thread's last error itself, so the
  // code has to be set before the call.
  Socket::setLastSocketError(10022);
  EXPECT_EQ(KorvaneTest::errorMessageOf([] { Socket::throwSocketError("socket is invalid!"); }),
            "socket is invalid! (Error: 10022 - [: Invalid argument (10022)])");
}

TEST(IpAddressForms, DottedTextAndNumberAgree) {
  // The number is in host order with the first piece in the top byte: 10 shifted left by 24 bits,
  // plus 7.
  const uint32_t number = 0x0A000007u;  // 10.0.0.7
  EXPECT_EQ(IpAddress("10.0.0.7").getString(), "10.0.0.7");
  EXPECT_EQ(IpAddress(10, 0, 0, 7).getString(), "10.0.0.7");
  EXPECT_EQ(IpAddress().getString(), "0.0.0.0");
  EXPECT_EQ(formatIPv4(number), "10.0.0.7");
  EXPECT_EQ(parseIPv4("10.0.0.7"), number);
  char small[8];
  formatIPv4(0xC0A80114u, small, sizeof small);  // cut, never past the buffer
  EXPECT_EQ(std::string(small), "192.168");
  // atoi of each piece: leading digits count, the rest is ignored.
  EXPECT_EQ(IpAddress("192.168x.1.020").getString(), "192.168.1.20");
  EXPECT_EQ(parseIPv4("1.2.3.4.5"), 0x01020304u);
  EXPECT_EQ(parseIPv4("7"), 0x07000000u);
  // An address of another family gives 0, since its bytes are laid out differently and must not be
  // read as an IPv4 address.
  sockaddr_in6 other{};
  other.sin6_family = AF_INET6;
  EXPECT_EQ(Shared::Platform::sockAddrToNumber(reinterpret_cast<sockaddr *>(&other)), 0u);
}

// The tests share this port. The next one up is where nobody listens, and the one after that
// serves the failed listen. The expected bind error below spells out 61400, so a change here must
// be made there too.
constexpr int testPort = 61400;

TEST(SocketCreation, NewSocketsTakeTheProcessWideOptions) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The value starts at -1, so a getsockopt that fails cannot pass for an option that is switched
  // off.
  auto option = [](const Socket &socket, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(socket.getSocketId(), level, name, &value, &length);
    return value;
  };
  {
    // The constructor reports on standard output when it changes a buffer size. With the default
    // sizes of -1 it changes none, so the captured text must be empty.
    testing::internal::CaptureStdout();
    ClientSocket plain;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(option(plain, IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_TRUE(plain.getBlock());
  }
  // These settings are static and take effect when a socket is constructed, so they are set before
  // the tuned socket and put back before the first check. Left changed, they would reach the
  // sockets of later tests.
  Socket::disableNagle = true;
  Socket::defaultSendBufferSize = 16384;
  Socket::defaultReceiveBufferSize = 32768;
  testing::internal::CaptureStdout();
  ClientSocket tuned;
  const std::string printed = testing::internal::GetCapturedStdout();
  Socket::disableNagle = false;
  Socket::defaultSendBufferSize = -1;
  Socket::defaultReceiveBufferSize = -1;
  EXPECT_EQ(option(tuned, IPPROTO_TCP, TCP_NODELAY), 1);
  // Linux keeps twice the size asked for, its bookkeeping included.
  EXPECT_EQ(option(tuned, SOL_SOCKET, SO_SNDBUF), 2 * 16384);
  EXPECT_EQ(option(tuned, SOL_SOCKET, SO_RCVBUF), 2 * 32768);
  // The original sizes depend on the system, so the pattern takes any digits there. The new sizes,
  // the result 0 and the order, send buffer before receive buffer, are fixed.
  EXPECT_TRUE(
      std::regex_match(printed, std::regex("Original setsockopt\\(SO_SNDBUF\\) = \\[[0-9]+\\] "
                                           "new will be \\[16384\\] ret = 0\n"
                                           "Original setsockopt\\(SO_RCVBUF\\) = \\[[0-9]+\\] "
                                           "new will be \\[32768\\] ret = 0\n")))
      << printed;
}

TEST(SocketCreation, HandleZeroIsNeverASocketsHandle) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // In a child, which may give its standard input away.
  const pid_t child = fork();
  if (child == 0) {
    // POSIX gives out the lowest free descriptor, so with 0 closed the next socket call would
    // return it. The constructor must end up with a higher handle and leave 0 closed, which the
    // fcntl result of -1 shows.
    close(0);
    ClientSocket socket;
    const bool moved = socket.getSocketId() > 0 && socket.isSocketValid();
    const PLATFORM_SOCKET zero = 0;
    const bool zeroInvalid = !Socket::isSocketValid(&zero) && !Socket(0).isSocketValid();
    // A failed expectation in the child would not count in the parent, so the result travels as
    // the exit status. _exit also keeps the child from running the test program's own exit
    // handlers.
    _exit(moved && zeroInvalid && fcntl(0, F_GETFD) == -1 ? 0 : 1);
  }
  EXPECT_EQ(KorvaneTest::waitForProcess(child, 10000), 0);
}

TEST(SocketTransfer, PeerCloseEndsAReceive) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  ASSERT_TRUE(pair.client.isConnected());
  EXPECT_EQ(pair.client.getConnectedIPAddress(), "127.0.0.1");
  EXPECT_EQ(pair.accepted->getPeerAddress(), "127.0.0.1");

  ASSERT_EQ(pair.client.send("hello", 5), 5);
  char buffer[16] = {};
  // With true as the last argument, receive waits for the whole count. With false it takes what
  // one read gives.
  EXPECT_EQ(pair.accepted->receive(buffer, 5, true), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  pair.client.disconnectSocket();
  EXPECT_FALSE(pair.client.isSocketValid());
  // A receive that meets the peer's close returns 0 and also disconnects its own socket, so the
  // handle is invalid afterwards without a call to disconnectSocket on this side.
  EXPECT_EQ(pair.accepted->receive(buffer, sizeof buffer, false), 0);
  EXPECT_FALSE(pair.accepted->isSocketValid());
  EXPECT_FALSE(pair.accepted->isConnected());
}

TEST(SocketTransfer, PartialMessageThenCloseGivesThePartialCount) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  // The three bytes are queued ahead of the close. The receive asks for ten, takes three and then
  // meets the close: it returns 3 rather than 0, so that the data is not lost, yet the socket is
  // already invalid.
  ASSERT_EQ(pair.client.send("abc", 3), 3);
  pair.client.disconnectSocket();
  char buffer[10] = {};
  EXPECT_EQ(pair.accepted->receive(buffer, sizeof buffer, true), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_FALSE(pair.accepted->isSocketValid());
}

TEST(SocketTransfer, WholeMessageArrivesInPieces) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  std::vector<char> message(200000);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a lost or
  // swapped byte shows up in the comparison.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  // The peer's receive buffer is smaller than the message: the rest goes as it drains.
  std::vector<char> got(message.size());
  int received = 0;
  // The reader needs its own thread: the blocking send waits for room that only a concurrent
  // receive can make. The plain int is read after the join, which makes the reader's write visible
  // here.
  std::thread reader(
      [&] { received = pair.accepted->receive(got.data(), static_cast<int>(got.size()), true); });
  EXPECT_EQ(pair.client.send(message.data(), static_cast<int>(message.size())),
            static_cast<int>(message.size()));
  reader.join();
  EXPECT_EQ(received, static_cast<int>(message.size()));
  // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both vectors.
  EXPECT_TRUE(got == message);
}

TEST(SocketTransfer, PeekKeepsOrDropsTheConnection) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  char byte = 0;
  int error = -1;
  // A peek of no bytes also returns 0, which must not be taken for the peer's close. The socket
  // stays valid, whether the error is 0 or would-block.
  EXPECT_EQ(pair.accepted->peek(&byte, 0, true, &error), 0);
  EXPECT_TRUE(error == 0 || error == 10035) << error;
  EXPECT_TRUE(pair.accepted->isSocketValid());

  ASSERT_EQ(pair.client.send("x", 1), 1);
  ASSERT_TRUE(pair.accepted->hasDataToReadWithWait(2000000));
  EXPECT_EQ(pair.accepted->peek(&byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(pair.accepted->getDataToRead(), 1u);  // still there after the peek
  EXPECT_EQ(pair.accepted->receive(&byte, 1, false), 1);

  pair.client.disconnectSocket();
  ASSERT_TRUE(pair.accepted->hasDataToReadWithWait(2000000));
  // A closed peer makes the socket readable too, so the wait succeeds. This peek asks for one
  // byte, so its 0 does mean the close, and it drops the connection as a receive would.
  EXPECT_EQ(pair.accepted->peek(&byte, 1), 0);
  EXPECT_FALSE(pair.accepted->isSocketValid());
}

TEST(SocketTransfer, SendToAClosedPeerFailsWithoutASignal) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // No socket manager here: a send that raised SIGPIPE would end the test program.
  struct sigaction previous {};
  struct sigaction fallback {};
  // The program may have been ignoring SIGPIPE, which would hide a raised signal. The default
  // action is put in place for the test, and the earlier one comes back before the checks.
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &fallback, &previous);
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  pair.accepted->disconnectSocket();
  int result = 1;
  // The first send after the peer's close can still succeed, because TCP learns that nobody is
  // there from the reset that answers it. The loop gives that reset up to 50 tries with a pause of
  // a millisecond each.
  for (int attempt = 0; attempt < 50 && result > 0; ++attempt) {
    result = pair.client.send("data", 4);
    usleep(1000);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_LE(result, 0);
  EXPECT_FALSE(pair.client.isConnected());
  EXPECT_EQ(pair.client.send("data", 4), 0);  // a disconnected socket sends nothing
}

TEST(SocketTransfer, AFullSendBufferStillCountsAsWritable) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  // On a blocking socket the filling loop below would hang at the full buffer instead of ending
  // with EAGAIN.
  pair.client.setBlock(false);
  EXPECT_FALSE(pair.client.getBlock());
  const std::vector<char> chunk(65536, 'z');
  // The raw call fills the buffer without passing through the layer, whose own send could react to
  // the failure. errno is checked straight after the loop, before another call can change it.
  while (::send(pair.client.getSocketId(), chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  // The readiness test times out and logs that, but the answer is still true and the connection
  // stays up: a full buffer is a slow peer, not a lost one.
  const std::string log =
      KorvaneTest::errorLogWhile([&] { EXPECT_TRUE(pair.client.isWritable(nullptr, true)); });
  EXPECT_NE(log.find("SOCKET WRITE TIMEOUT In [socket.cpp::Shared::Platform::Socket::isWritable "
                     "Line: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" i = 0 sock = " + std::to_string(pair.client.getSocketId())),
            std::string::npos);
  EXPECT_TRUE(pair.client.isConnected());
}

TEST(SocketThreads, DisconnectEndsAReceiveBlockedInAnotherThread) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  // On a non-blocking socket the receive would return at once, and the disconnect would have
  // nothing to interrupt.
  ASSERT_TRUE(pair.accepted->getBlock());
  // The start value of 1 shows that the 0 checked later came from receive.
  std::atomic<int> received{1};
  std::atomic<bool> entered{false};
  std::thread reader([&] {
    char buffer[8];
    entered = true;
    received = pair.accepted->receive(buffer, sizeof buffer, true);
  });
  while (!entered) std::this_thread::yield();
  usleep(50000);  // into the blocking recv, holding the read lock
  // Nothing arrives and the peer stays: only the disconnect can end the receive.
  pair.accepted->disconnectSocket();
  // If the disconnect did not wake the receive, this join would never return.
  reader.join();
  EXPECT_EQ(received, 0);
  EXPECT_FALSE(pair.accepted->isSocketValid());
  // The client may or may not have noticed the close. The only state ruled out is a client that
  // reports no connection while its handle is still valid.
  EXPECT_TRUE(pair.client.isConnected() || !pair.client.isSocketValid());
}

TEST(SocketThreads, DestroyingASocketLetsACallInsideLeave) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(testPort);
  ASSERT_NE(pair.accepted, nullptr);
  std::atomic<int> received{1};
  std::atomic<bool> entered{false};
  // reset clears the unique_ptr before it runs the destructor, so a reader that went through
  // pair.accepted could find null. The plain pointer stays usable for the call that is already
  // inside the object.
  Socket *accepted = pair.accepted.get();
  std::thread reader([&] {
    char buffer[8];
    entered = true;
    received = accepted->receive(buffer, sizeof buffer, true);
  });
  while (!entered) std::this_thread::yield();
  usleep(50000);
  testing::internal::CaptureStdout();
  // The destructor has to wait until the receive has left, because that call still uses the
  // object's members. Whether it prints that it waited depends on timing, so both outputs pass.
  pair.accepted.reset();
  const std::string printed = testing::internal::GetCapturedStdout();
  reader.join();
  EXPECT_EQ(received, 0);
  EXPECT_TRUE(printed.empty() || printed == "Waiting in socket destructor\n") << printed;
}

TEST(SocketConnect, RefusedConnectLeavesNoAddress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A blocking connect gets the refusal from the call itself, while a non-blocking one may have to
  // wait for it. Both must leave the same state: no connection, no handle and no address.
  for (const bool blocking : {true, false}) {
    ClientSocket client;
    client.setBlock(blocking);
    client.connect(IpAddress("127.0.0.1"), testPort + 1);
    EXPECT_FALSE(client.isConnected()) << blocking;
    EXPECT_FALSE(client.isSocketValid());
    EXPECT_EQ(client.getConnectedIPAddress(), "");
    // The conversion works from its argument, so a failed connection does not affect it.
    EXPECT_EQ(client.getIpAddressAsNumber("10.0.0.7"), 0x0A000007u);
  }
}

TEST(SocketListen, BlockedAddressIsClosedAtAccept) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket server(true);
  server.setBindAddress("127.0.0.1");
  server.bind(testPort);
  server.listen(2);
  // The address is added twice but must be logged once: the first and the last position of the
  // line are the same when there is no second entry.
  const std::string log = KorvaneTest::errorLogWhile([&] {
    server.addIPAddressToBlockedList("127.0.0.1");
    server.addIPAddressToBlockedList("127.0.0.1");
  });
  EXPECT_TRUE(server.hasBlockedAddresses());
  EXPECT_EQ(log.find("Blocked IP Address [127.0.0.1].\n"),
            log.rfind("Blocked IP Address [127.0.0.1].\n"))
      << log;
  EXPECT_NE(log.find("In [socket.cpp::Shared::Platform::ServerSocket::addIPAddressToBlockedList "
                     "Line: "),
            std::string::npos)
      << log;

  ClientSocket blocked;
  blocked.connect(IpAddress("127.0.0.1"), testPort);
  // The client's connect has already succeeded, since the kernel completes it in the listen queue.
  // Only accept sees the peer's address, so it takes the connection, closes it and returns null.
  EXPECT_EQ(server.accept(false), nullptr);
  char byte;
  EXPECT_EQ(blocked.receive(&byte, 1, false), 0);  // closed by the server

  server.removeBlockedAddress("127.0.0.1");
  EXPECT_FALSE(server.isAddressBlocked("127.0.0.1"));
  ClientSocket welcome;
  welcome.connect(IpAddress("127.0.0.1"), testPort);
  EXPECT_NE(server.accept(false), nullptr);
  server.addIPAddressToBlockedList("10.0.0.7");
  server.clearBlockedAddresses();
  EXPECT_FALSE(server.hasBlockedAddresses());
}

// A blocked address reconnecting as fast as it is closed would keep the queue full: one accept
// closes every blocked connection queued ahead of a welcome one, and stops at the queue's end
// even on a blocking socket.
TEST(SocketListen, OneAcceptClosesEveryQueuedBlockedConnection) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const auto connectFrom = [](const char *source) {
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(testPort);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    EXPECT_EQ(::bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    EXPECT_EQ(::connect(handle, reinterpret_cast<sockaddr *>(&remote), sizeof remote), 0);
    return handle;
  };
  // An orderly close reads as 0 and an abrupt one as ECONNRESET. Either means that the server
  // ended the connection.
  const auto closedByServer = [](int handle) {
    char byte;
    const ssize_t got = ::recv(handle, &byte, 1, 0);  // blocks until the server acts
    return got == 0 || (got < 0 && errno == ECONNRESET);
  };
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    ServerSocket server(true);
    server.setBindAddress("127.0.0.1");
    server.bind(testPort);
    // The queue must hold all six connections made below before the first accept: five blocked and
    // one welcome.
    server.listen(16);
    server.setBlock(blocking);
    server.addIPAddressToBlockedList("127.0.0.2");
    std::vector<int> blockedOnes;
    // The kernel hands out queued connections in order of arrival, so accept has to get past these
    // five before it reaches the welcome one.
    for (int i = 0; i < 5; ++i) blockedOnes.push_back(connectFrom("127.0.0.2"));
    const int welcome = connectFrom("127.0.0.1");
    const std::unique_ptr<Socket> accepted = server.accept(false);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->getPeerAddress(), "127.0.0.1");
    for (const int handle : blockedOnes) EXPECT_TRUE(closedByServer(handle));

    // Now only a blocked connection is queued. After closing it accept finds the queue empty and
    // returns null, also in the blocking round.
    const int late = connectFrom("127.0.0.2");
    EXPECT_EQ(server.accept(false), nullptr);  // returns rather than wait for a next one
    EXPECT_TRUE(closedByServer(late));
    for (const int handle : blockedOnes) ::close(handle);
    ::close(welcome);
    ::close(late);
  }
}

TEST(SocketListen, ListenZeroClosesAndListenOneBindsTheStoredPortAgain) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket server(true);
  server.setBindAddress("127.0.0.1");
  server.bind(testPort);
  server.listen(1);
  EXPECT_TRUE(server.isPortBound());
  // listen(0) closes the handle but keeps the port number, which the later listen(1) uses to bind
  // a new socket without another call to bind.
  server.listen(0);
  EXPECT_FALSE(server.isPortBound());
  EXPECT_FALSE(server.isSocketValid());
  {
    ClientSocket nobody;
    nobody.connect(IpAddress("127.0.0.1"), testPort);
    EXPECT_FALSE(nobody.isConnected());
  }
  server.listen(1);
  EXPECT_TRUE(server.isPortBound());
  EXPECT_EQ(server.getBindPort(), testPort);
  EXPECT_FALSE(server.getBlock());  // made anew, non-blocking
  ClientSocket client;
  client.connect(IpAddress("127.0.0.1"), testPort);
  EXPECT_TRUE(client.isConnected());
  std::unique_ptr<Socket> accepted;
  // The new listener does not block, so an accept may come too early and return null. Up to 200
  // tries with 5 ms between them allow about a second.
  for (int attempt = 0; attempt < 200 && accepted == nullptr; ++attempt) {
    accepted = server.accept(false);
    if (accepted == nullptr) usleep(5000);
  }
  EXPECT_NE(accepted, nullptr);
}

TEST(SocketListen, OnePortTakesOneListener) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket first(true);
  first.bind(testPort);
  first.listen(1);
  ServerSocket second(true);
  // Both calls sit in the lambda, so the error is caught whichever of them reports it. The
  // brackets after "address" are empty because this socket was given no bind address.
  const std::string message = KorvaneTest::errorMessageOf([&] {
    second.bind(testPort);
    second.listen(1);
  });
  // The handle number varies, so the text before it and the text after it are checked apart. rfind
  // from position 0 tests for a prefix.
  EXPECT_EQ(message.rfind("Error binding socket sock = ", 0), 0u) << message;
  EXPECT_NE(message.find("address [] port = 61400 err = -1, error = (Error: 10048 - [: Address "
                         "already in use (10048)])\n"),
            std::string::npos)
      << message;
  EXPECT_FALSE(second.isPortBound());
}

TEST(SocketListen, FailedAcceptsThrowOrGiveNone) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket server(true);
  server.disconnectSocket();
  // The argument decides how a failure is reported: false gives null, true throws. Both are tried
  // on a closed socket here and on an empty queue below.
  EXPECT_EQ(server.accept(false), nullptr);
  // The thrown text ends with the thread's last error, whatever earlier calls left there. Setting
  // it to 0 makes that text predictable.
  Socket::setLastSocketError(0);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { server.accept(true); }),
            "socket is invalid! (Error: 0 - [: No error (0)])");

  // Made anew by listen, non-blocking: with nobody waiting the accept would block.
  server.setBindAddress("127.0.0.1");
  server.listen(1);
  EXPECT_EQ(server.accept(false), nullptr);
  const std::string message = KorvaneTest::errorMessageOf([&] { server.accept(true); });
  const std::string wouldBlock = "(Error: 10035 - [: Operation would block (10035)])";
  // The error appears twice: once in the message that accept builds and once where the throw
  // appends it. The source line number is replaced by N so that edits to the layer do not break
  // the test.
  EXPECT_EQ(
      std::regex_replace(message, std::regex("Line: [0-9]+\\]"), "Line: N]"),
      "In [socket.cpp::Shared::Platform::ServerSocket::accept Line: N] Error accepting socket "
      "connection sock = " +
          std::to_string(server.getSocketId()) + ", err = -1, error = " + wouldBlock + "\n " +
          wouldBlock);
}

TEST(SocketListen, FailedListenThrowsItsTextWithTheError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // This listener only serves as a peer for the raw connect below.
  ServerSocket other(true);
  other.setBindAddress("127.0.0.1");
  other.bind(testPort);
  other.listen(1);
  // Bound, then connected behind the layer's back: such a socket cannot listen.
  ServerSocket server(true);
  server.setBindAddress("127.0.0.1");
  server.bind(testPort + 2);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(testPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Linux refuses listen on a connected TCP socket with EINVAL, which the layer turns into 10022.
  // The layer still takes the socket for a merely bound one, so its listen really makes the call.
  ASSERT_EQ(::connect(server.getSocketId(), reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  const std::string message = KorvaneTest::errorMessageOf([&] { server.listen(1); });
  const std::string invalid = "(Error: 10022 - [: Invalid argument (10022)])";
  EXPECT_EQ(message,
            "In [socket.cpp::Shared::Platform::ServerSocket::listen] Error listening "
            "socket sock = " +
                std::to_string(server.getSocketId()) + ", err = -1, error = " + invalid + "\n " +
                invalid);
}

TEST(SocketCreation, NoHandleLeftIsThrownAtConstruction) {
  // In a child, whose handle limit can drop to nothing without harm to the test program.
  const pid_t child = fork();
  if (child == 0) {
    // The sanitizer's type checks open files the first time they meet a type: meet it before.
    { ClientSocket warm; }
    KorvaneTest::errorMessageOf([] { Socket::throwSocketError("warm"); });
    rlimit none{0, 0};
    // The limits are read first so that only the soft one changes. A limit of 0 leaves open
    // descriptors usable but makes each new one fail with EMFILE, the 10024 in the expected text.
    getrlimit(RLIMIT_NOFILE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
    const std::string message = KorvaneTest::errorMessageOf([] { ClientSocket socket; });
    _exit(message == "Error creating socket (Error: 10024 - [: Too many open sockets (10024)])"
              ? 0
              : 1);
  }
  EXPECT_EQ(KorvaneTest::waitForProcess(child, 10000), 0);
}

TEST(SocketReadiness, OneTestCoversTheFirst64Handles) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Seventy pairs put six read ends beyond the 64 that one test covers.
  std::vector<std::pair<int, int>> pairs(70);
  // The map is ordered by handle, so "the first 64" means the 64 lowest read ends and does not
  // depend on the order of creation.
  std::map<PLATFORM_SOCKET, bool> triggered;
  for (auto &[readEnd, writeEnd] : pairs) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    readEnd = ends[0];
    writeEnd = ends[1];
    triggered[readEnd] = false;
  }
  // Nothing readable: the entries stay as they were.
  triggered.begin()->second = true;
  EXPECT_FALSE(Socket::hasDataToRead(triggered));
  EXPECT_TRUE(triggered.begin()->second);

  // Only a handle beyond the first 64 has data: it is not tested.
  const int last = triggered.rbegin()->first;
  for (auto &[readEnd, writeEnd] : pairs) {
    if (readEnd == last) {
      ASSERT_EQ(write(writeEnd, "d", 1), 1);
    }
  }
  EXPECT_FALSE(Socket::hasDataToRead(triggered));

  for (auto &[readEnd, writeEnd] : pairs) {
    if (readEnd != last) {
      ASSERT_EQ(write(writeEnd, "d", 1), 1);
    }
  }
  EXPECT_TRUE(Socket::hasDataToRead(triggered));
  int index = 0;
  for (const auto &[handle, isReadable] : triggered) {
    // By now all 70 read ends have data, yet only the entries at 0 to 63 become true. The six at
    // 64 to 69 keep the false they started with.
    EXPECT_EQ(isReadable, index < Socket::maxSocketsPerTest) << index;
    ++index;
  }
  for (auto &[readEnd, writeEnd] : pairs) {
    close(readEnd);
    close(writeEnd);
  }
  // Neither -1 nor 0 is a valid handle, so nothing is left to test and the result is false,
  // although both entries came in as true.
  std::map<PLATFORM_SOCKET, bool> none{{-1, true}, {0, true}};
  EXPECT_FALSE(Socket::hasDataToRead(none));
}

TEST(SocketReadiness, HandlesAbove1023AreTestedToo) {
  KORVANE_REQUIRE_OWN_NETWORK();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The fd_set of select covers descriptors 0 to 1023, so a readiness test built on it could not
  // take 1500.
  constexpr int high = 1500;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= high) GTEST_SKIP() << "handle limit";
  const rlimit previous = limit;
  // A descriptor must be below the soft limit, so 1500 needs a limit of at least 1501. A higher
  // limit already in force is kept.
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, high + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // The copy refers to the same socket as ends[0], so a byte written to ends[1] becomes readable
  // through 1500.
  ASSERT_EQ(dup2(ends[0], high), high);
  EXPECT_FALSE(Socket::hasDataToRead(high));
  ASSERT_EQ(write(ends[1], "d", 1), 1);
  EXPECT_TRUE(Socket::hasDataToReadWithWait(high, 1000));
  std::map<PLATFORM_SOCKET, bool> triggered{{high, false}};
  EXPECT_TRUE(Socket::hasDataToRead(triggered));
  EXPECT_TRUE(triggered[high]);
  for (int fd : {high, ends[0], ends[1]}) close(fd);
  // The limit belongs to the whole process, so later tests would inherit the raised one.
  setrlimit(RLIMIT_NOFILE, &previous);
}

TEST(LocalAddresses, LoopbackAloneGivesNone) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Loopback is left out of the list, but a broadcast address can still be asked for. It has no
  // broadcast flag and a /8 mask, so the answer is its network address, 127.0.0.0.
  EXPECT_TRUE(Socket::getLocalIPAddressList().empty());
  EXPECT_EQ(Socket::getBroadcastAddressFor("127.0.0.1"), "127.0.0.0");
  EXPECT_FALSE(Socket::getHostName().empty());
}

TEST(LocalAddresses, BroadcastAddressOfRealLinks) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::ChildNetworkNamespace child("198.18.1.20/24", "198.18.1.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // A link without IFF_BROADCAST: a tun link, or where its device is root's alone (a plain user
  // here), loopback, which has no broadcast either.
  const bool tun = access("/dev/net/tun", R_OK | W_OK) == 0;
  const std::string add = tun ? "ip tuntap add mode tun name ktun0 && "
                                "ip addr add 198.18.3.7/24 dev ktun0"
                              : "ip addr add 198.18.3.7/24 dev lo";
  const std::string remove = tun ? "ip link del ktun0" : "ip addr del 198.18.3.7/24 dev lo";
  std::string output;
  ASSERT_EQ(KorvaneTest::runCommand(add, &output), 0) << output;
  // The destructor undoes the command even when a later assertion leaves the test early. It holds
  // only a reference, so the command string has to be declared before it and outlive it.
  struct Removal {
    const std::string &command;
    ~Removal() { KorvaneTest::runCommand(command); }
  } removal{remove};
  // In the order of the interfaces, which loopback leads.
  std::vector<std::string> local = Socket::getLocalIPAddressList();
  // Sorting makes the comparison independent of the order in which the system lists its
  // interfaces.
  std::sort(local.begin(), local.end());
  EXPECT_EQ(local, (std::vector<std::string>{"198.18.1.20", "198.18.3.7"}));
  EXPECT_EQ(Socket::getBroadcastAddressFor("198.18.1.20"), "198.18.1.255");
  EXPECT_EQ(Socket::getBroadcastAddressFor("198.18.1.21"), "");  // the child's, not ours
  // An address that no interface here holds gives an empty text, even though it looks like its
  // neighbours.
  EXPECT_EQ(Socket::getBroadcastAddressFor("198.18.9.9"), "");
  // A tun link has no broadcast: the network's own address.
  EXPECT_EQ(Socket::getBroadcastAddressFor("198.18.3.7"), "198.18.3.0");
}

TEST(LocalAddresses, ConnectionAcrossTheChildsLink) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::ChildNetworkNamespace child("198.18.1.20/24", "198.18.1.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // The pipe tells this process when the child is listening. A connect before that would be
  // refused.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The lambda's result becomes the child's exit status. Each failing step returns its own number,
  // from 3 to 7, so the status checked at the end tells which one went wrong.
  const pid_t server = child.spawn([&] {
    close(ready[0]);
    ServerSocket listener(true);
    listener.setBindAddress("198.18.1.21");
    listener.bind(testPort);
    listener.listen(1);
    if (write(ready[1], "r", 1) != 1) return 3;
    std::unique_ptr<Socket> peer = listener.accept(true);
    if (peer == nullptr) return 4;
    if (peer->getPeerAddress() != "198.18.1.20") return 5;
    char buffer[4] = {};
    if (peer->receive(buffer, 4, true) != 4) return 6;
    return peer->send(buffer, 4) == 4 ? 0 : 7;
  });
  // With this copy of the write end closed, a child that dies before it listens ends the read with
  // 0, and the assertion fails instead of waiting forever.
  close(ready[1]);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  ClientSocket client;
  client.connect(IpAddress("198.18.1.21"), testPort);
  ASSERT_TRUE(client.isConnected());
  EXPECT_EQ(client.getConnectedIPAddress(), "198.18.1.21");
  ASSERT_EQ(client.send("ping", 4), 4);
  char echo[4] = {};
  // The echo proves both directions across the link: the child sends back only what it has
  // received in full.
  EXPECT_EQ(client.receive(echo, 4, true), 4);
  EXPECT_EQ(std::string(echo, 4), "ping");
  EXPECT_EQ(KorvaneTest::waitForProcess(server, 10000), 0);
}

}  // namespace
