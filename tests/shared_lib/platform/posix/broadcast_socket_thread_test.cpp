// LAN announcement and discovery: the datagram, the announcer of a listening ServerSocket and the
// listener of ClientSocket, over loopback and over a veth to a second namespace.
#include "platform/posix/broadcast_socket_thread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/socket.h"
#include "platform/sdl/wall_clock.h"
#include "support/child_network_namespace.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using namespace std::chrono_literals;
using KorvaneTest::ChildNetworkNamespace;
using Shared::Platform::announcedServer;
using Shared::Platform::announcementSize;
using Shared::Platform::BroadCastSocketThread;
using Shared::Platform::ClientSocket;
using Shared::Platform::composeAnnouncement;
using Shared::Platform::DiscoveredServersInterface;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;
using Shared::Platform::Thread;
using Shared::Util::SystemFlags;

constexpr int gamePort = 61357;

// Stands in for the join screen.
class ServerListReceiver : public DiscoveredServersInterface {
 public:
  // Runs on the listener's thread while the test waits, hence the lock and the notification.
  void DiscoveredServers(std::vector<std::string> serverList) override {
    std::lock_guard<std::mutex> lock(mutex);
    lists.push_back(serverList);
    heard.notify_all();
  }
  // Gives the first list reported, at once if it is already there. No value means that no report
  // came within the limit, while an empty list is a report that found no server.
  std::optional<std::vector<std::string>> waitForList(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!heard.wait_for(lock, limit, [&] { return !lists.empty(); })) return std::nullopt;
    return lists.front();
  }
  size_t reports() {
    std::lock_guard<std::mutex> lock(mutex);
    return lists.size();
  }

 private:
  std::mutex mutex;
  std::condition_variable heard;
  std::vector<std::vector<std::string>> lists;
};

// The calling thread stands in the child's namespace for a scope: sockets made and threads
// started meanwhile belong to it for good.
class InNamespace {
 public:
  // The thread's own namespace is opened before the switch, as the destructor needs it to get
  // back. setns moves only the calling thread, so the path is that of the thread and not of the
  // process.
  explicit InNamespace(pid_t pid)
      : own(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)),
        target(open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC)) {
    // No switch is tried unless both descriptors are open; the caller has to ask ok() before
    // relying on the namespace.
    entered = own >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
  }
  ~InNamespace() {
    // Ends the whole run when the way back fails, since later tests would otherwise work in the
    // wrong namespace.
    if (entered && setns(own, CLONE_NEWNET) != 0) std::abort();
    if (own >= 0) close(own);
    if (target >= 0) close(target);
  }
  bool ok() const { return entered; }

 private:
  int own;
  int target;
  bool entered = false;
};

// Whether a UDP socket is bound to the port in the namespace that the process's table shows.
bool udpPortBound(const std::string &table, int port) {
  char needle[16];
  // The table writes ports as four upper-case hex digits: 61357 gives ":EFAD " with the space that
  // ends the column.
  std::snprintf(needle, sizeof needle, ":%04X ", port);
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    // The local address is the second column: "   0: 00000000:EFAD 00000000:0000 ..."
    const size_t local = line.find(':', line.find(':') + 1);
    if (local != std::string::npos && line.compare(local, std::strlen(needle), needle) == 0)
      return true;
  }
  return false;
}

bool waitForUdpPort(const std::string &table, int port) {
  // The listener binds on its own thread some time after the call that starts it, and a datagram
  // sent before that would be lost, so tests wait here before they send.
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (!udpPortBound(table, port)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int udpSocket() {
  // Close-on-exec keeps the descriptor out of the commands that tests run; the caller closes it.
  return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

sockaddr_in ipv4(const char *address, int port) {
  // Zeroed first, so that the fields not set here hold no stray bytes. The address has to be
  // dotted decimal.
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  inet_pton(AF_INET, address, &result.sin_addr);
  return result;
}

// Sends bytes to the discovery port on loopback from the given local address.
void sendFrom(const char *source, const std::string &bytes) {
  const int fd = udpSocket();
  const sockaddr_in local = ipv4(source, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);
  const sockaddr_in target = ipv4("127.0.0.1", Socket::broadcastPort);
  ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&target),
                   sizeof target),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

struct Datagram {
  // Holds the datagram with its zero padding; from is the sender's address, and to is the
  // destination address, empty if the system did not supply it.
  std::string bytes;
  std::string from;
  std::string to;
};

// Receives on a socket bound to the broadcast port for the given time.
std::vector<Datagram> receiveFor(int fd, std::chrono::milliseconds span) {
  std::vector<Datagram> got;
  const auto end = std::chrono::steady_clock::now() + span;
  // Listens for the full span even after something has arrived, so that callers can rely on the
  // count and on an empty result.
  while (std::chrono::steady_clock::now() < end) {
    char buffer[2048];
    char control[256];
    sockaddr_in sender{};
    iovec part{buffer, sizeof buffer};
    // Built anew for each call because recvmsg overwrites the name and control lengths with what
    // it filled in.
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Does not block, so the deadline is looked at again at least after each 20 ms pause.
    const ssize_t size = recvmsg(fd, &message, MSG_DONTWAIT);
    if (size < 0) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    // The explicit size keeps zero bytes in the string. inet_ntoa returns a shared static buffer,
    // so its text is copied before the next call.
    Datagram datagram{std::string(buffer, size), inet_ntoa(sender.sin_addr), ""};
    for (cmsghdr *at = CMSG_FIRSTHDR(&message); at != nullptr; at = CMSG_NXTHDR(&message, at)) {
      if (at->cmsg_level == IPPROTO_IP && at->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        // Copied out because the control data need not be aligned for the structure.
        std::memcpy(&info, CMSG_DATA(at), sizeof info);
        datagram.to = inet_ntoa(info.ipi_addr);
      }
    }
    got.push_back(datagram);
  }
  return got;
}

int boundReceiver() {
  const int fd = udpSocket();
  const int on = 1;
  // Asked for before the bind, so that even the first datagram carries its destination address.
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  const sockaddr_in local = ipv4("0.0.0.0", Socket::broadcastPort);
  if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A receiver on the broadcast port in the child's namespace, or -1.
int boundReceiverIn(const ChildNetworkNamespace &child) {
  // A socket stays in the namespace it was made in, so the receiver goes on listening there after
  // this thread has returned to its own.
  InNamespace inChild(child.pid());
  return inChild.ok() ? boundReceiver() : -1;
}

std::vector<BroadCastSocketThread *> announceThreads() {
  std::vector<BroadCastSocketThread *> found;
  // Filters the list of threads by type. The tests compare the pointers to tell whether an
  // announcer is still the same one.
  for (Thread *thread : Thread::getThreadList()) {
    if (auto *announcer = dynamic_cast<BroadCastSocketThread *>(thread)) found.push_back(announcer);
  }
  return found;
}

TEST(LanAnnouncement, TextIsTheHostNameThenEachAddressWithThePort) {
  EXPECT_EQ(composeAnnouncement("myhost", {"192.168.1.20", "10.0.0.5"}, 61357),
            "myhost:192.168.1.20:61357:10.0.0.5:61357");
  EXPECT_EQ(composeAnnouncement("myhost", {}, 61357), "myhost");

  // Too many addresses: whole ":address:port" parts drop from the end, so that the 1024 bytes
  // still end with a zero.
  const std::string host(99, 'h');
  // A part has 21 characters, so 99 + 80 * 21 = 1779 is far too long. Of the 1023 characters
  // allowed, 924 are left after the host name, which is exactly 44 parts.
  std::vector<std::string> addresses(80, "198.18.100.200");
  const std::string text = composeAnnouncement(host, addresses, 61357);
  const std::string part = ":198.18.100.200:61357";
  EXPECT_LE(text.size(), announcementSize - 1);
  // One more part would not have fitted, so no address was dropped without need.
  EXPECT_GT(text.size() + part.size(), announcementSize - 1);
  EXPECT_EQ((text.size() - host.size()) % part.size(), 0u) << text;
}

TEST(LanAnnouncement, ListenerTakesTheSenderAndTheWrittenPort) {
  struct Case {
    std::string datagram;
    std::string entry;
  };
  // The address comes from the sender and only the port from the text. The explicit length keeps
  // the zero byte inside the string; reading stops there, which gives 6000. An empty or odd
  // address and leading zeros do no harm, but the port must be a number from 1 to 65535, otherwise
  // the entry is empty.
  const Case cases[] = {
      {"myhost:192.168.1.20:61357:10.0.0.5:61357", "198.18.1.20:61357"},
      {std::string("h:9.9.9.9:6000\0:1.2.3.4:7000", 26), "198.18.1.20:6000"},
      {"h::1", "198.18.1.20:1"},
      {"h:x:065535", "198.18.1.20:65535"},
      {"hello", ""},
      {"x:1.2.3.4:abc", ""},
      {"h:1.2.3.4:0", ""},
      {"h:1.2.3.4:65536", ""},
      {"h:1.2.3.4:", ""},
      {"h:1.2.3.4:-5", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(announcedServer("198.18.1.20", c.datagram.data(), c.datagram.size()), c.entry)
        << c.datagram;
  }
  // Without a zero byte the text ends with the datagram: the bytes behind it in the buffer are
  // an earlier datagram's.
  const char buffer[] = "h:1.2.3.4:613579999";
  EXPECT_EQ(announcedServer("198.18.1.20", buffer, 13), "198.18.1.20:613");
}

TEST(LanAnnouncement, AHostAnnouncesItselfOnceASecondToItsBroadcastAddress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ChildNetworkNamespace child("198.18.1.20/24", "198.18.1.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // Bound before the host listens, so that the announcement sent at once is not missed.
  const int receiver = boundReceiverIn(child);
  ASSERT_GE(receiver, 0);

  ServerSocket host;
  host.bind(gamePort);
  host.listen(1);
  ASSERT_TRUE(host.isBroadCastThreadRunning());
  const std::vector<Datagram> announced = receiveFor(receiver, 3200ms);
  ASSERT_GE(announced.size(), 2u);
  // One a whole second of the clock, the first at once: 3.2 s can touch five seconds.
  EXPECT_LE(announced.size(), 5u);
  std::string expected = Socket::getHostName() + ":198.18.1.20:61357";
  // The datagram has a fixed size, with zeros behind the text.
  expected.resize(announcementSize, '\0');
  for (const Datagram &datagram : announced) {
    EXPECT_EQ(datagram.bytes, expected);
    EXPECT_EQ(datagram.from, "198.18.1.20");
    EXPECT_EQ(datagram.to, "198.18.1.255");
  }

  const std::vector<BroadCastSocketThread *> announcer = announceThreads();
  ASSERT_EQ(announcer.size(), 1u);
  // Listening with 0 pauses the announcements but keeps the thread, which the next listen call
  // with 1 resumes.
  host.listen(0);
  receiveFor(receiver, 1000ms);  // what left before the pause
  EXPECT_TRUE(receiveFor(receiver, 2500ms).empty());
  EXPECT_TRUE(host.isBroadCastThreadRunning());

  host.listen(1);
  EXPECT_FALSE(receiveFor(receiver, 2200ms).empty());
  EXPECT_EQ(announceThreads(), announcer) << "resumed on another thread";
  close(receiver);
}

// The wall clock as the test sets it, while the object lives.
class HeldWallClock {
 public:
  HeldWallClock() {
    // The value is static and outlives the object, so each new clock sets it back to 1000.
    seconds = 1000;
    Shared::Platform::setWallClockSource([] { return seconds.load(); });
  }
  ~HeldWallClock() { Shared::Platform::setWallClockSource(nullptr); }
  void advance() { ++seconds; }

 private:
  // Static because the clock source is a lambda without captures; atomic because the announcer
  // reads it on its own thread while the test advances it.
  static inline std::atomic<int64_t> seconds{0};
};

TEST(LanAnnouncement, OneDatagramASecondOfTheClockLeavesThroughAllDestinations) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ChildNetworkNamespace child("198.18.1.20/24", "198.18.1.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // A second subnet on the same link: two broadcast destinations.
  ASSERT_EQ(KorvaneTest::runCommand("ip addr add 198.18.2.20/24 dev kva"), 0);
  ASSERT_EQ(child.run("ip addr add 198.18.2.21/24 dev kvb"), 0);
  const int receiver = boundReceiverIn(child);
  ASSERT_GE(receiver, 0);

  // In place before the announcer starts, so that its first reading is already the held time.
  HeldWallClock clock;
  ServerSocket host;
  host.bind(gamePort);
  host.listen(1);
  // The first goes out at once; while the second stands still, nothing more.
  std::vector<Datagram> announced = receiveFor(receiver, 1500ms);
  ASSERT_EQ(announced.size(), 1u);
  // The text names both addresses of the host, whichever subnet the datagram goes to.
  std::string expected = Socket::getHostName() + ":198.18.1.20:61357:198.18.2.20:61357";
  expected.resize(announcementSize, '\0');
  EXPECT_EQ(announced[0].bytes, expected);
  for (int second = 0; second < 3; ++second) {
    clock.advance();
    announced = receiveFor(receiver, 800ms);
    ASSERT_EQ(announced.size(), 1u) << "second " << second;
    // One datagram arrives for each second although there are two destinations; either broadcast
    // address is accepted.
    EXPECT_TRUE(announced[0].to == "198.18.1.255" || announced[0].to == "198.18.2.255")
        << announced[0].to;
  }
  close(receiver);
}

TEST(LanAnnouncement, LoopbackAloneGivesNoDestinationAndTheThreadWaitsToBeStopped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int receiver = boundReceiver();
  ASSERT_GE(receiver, 0);
  std::vector<Datagram> announced;
  bool running = false;
  // The host is created and destroyed inside the lambda, so that the line written when its thread
  // exits still lands in the captured log. The running state has to be read in there too, while
  // the host exists.
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    ServerSocket host;
    host.bind(gamePort);
    host.listen(1);
    announced = receiveFor(receiver, 1500ms);
    running = host.isBroadCastThreadRunning();
  });
  close(receiver);
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(running);
  EXPECT_NE(log.find("Broadcast thread is running\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("setting up broadcast on address"), std::string::npos) << log;
  EXPECT_NE(log.find(" Broadcast thread is exiting\n"), std::string::npos) << log;
}

TEST(LanAnnouncement, BasicModeSocketsDoNotAnnounce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket basic(true);
  basic.bind(gamePort);
  basic.listen(1);
  EXPECT_FALSE(basic.isBroadCastThreadRunning());
  EXPECT_TRUE(announceThreads().empty());
}

TEST(LanDiscovery, AJoiningPlayerInTheOtherNamespaceFindsTheHost) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ChildNetworkNamespace child("198.18.1.20/24", "198.18.1.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // The joining player is a process of its own, as on another machine; it writes what its join
  // screen was told, one entry a line, and how many reports came.
  const std::string told = KorvaneTest::scratchDir() + "discovered-servers";
  // The joiner has its own memory, so its findings come back through the file, and its exit code
  // tells a report (0) from none (2).
  const pid_t joiner = child.spawn([&] {
    ServerListReceiver joinScreen;
    ClientSocket::discoverServers(&joinScreen);
    const auto found = joinScreen.waitForList(7s);
    // Stopped before the reports are counted, so that the number is final and nothing calls the
    // receiver once it is gone.
    ClientSocket::stopBroadCastClientThread();
    std::string text;
    for (const std::string &entry : found.value_or(std::vector<std::string>{}))
      text += entry + "\n";
    KorvaneTest::writeFile(told, text + "reports " + std::to_string(joinScreen.reports()) + "\n");
    return found.has_value() ? 0 : 2;
  });
  ASSERT_GT(joiner, 0);
  // The host starts only when the joiner's port shows in the child's table, so its first
  // announcement can be heard.
  ASSERT_TRUE(
      waitForUdpPort("/proc/" + std::to_string(child.pid()) + "/net/udp", Socket::broadcastPort));
  ServerSocket host;
  host.bind(gamePort);
  host.listen(1);
  // The 9 seconds leave room for the joiner's own wait of up to 7.
  EXPECT_EQ(KorvaneTest::waitForProcess(joiner, 9000), 0);
  EXPECT_EQ(KorvaneTest::readFile(told), "198.18.1.20:61357\nreports 1\n");
}

TEST(LanDiscovery, NoHostGivesAnEmptyListAfterAboutFiveSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerListReceiver joinScreen;
  const auto start = std::chrono::steady_clock::now();
  ClientSocket::discoverServers(&joinScreen);
  // Longer than the listening time of about five seconds, so the listener's own end is what brings
  // the list.
  const auto found = joinScreen.waitForList(9s);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
  EXPECT_GE(took, 4500ms) << "the listener gave up early";
  ClientSocket::stopBroadCastClientThread();
}

TEST(LanDiscovery, OtherDatagramsAreIgnoredAndTheFirstAnnouncementWins) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerListReceiver joinScreen;
  ClientSocket::discoverServers(&joinScreen);
  ASSERT_TRUE(waitForUdpPort("/proc/self/net/udp", Socket::broadcastPort));
  sendFrom("127.0.0.5", "hello");
  sendFrom("127.0.0.5", std::string("x:1.2.3.4:abc") + '\0');
  // Read into the same buffer as the next, shorter one that has no zero byte.
  sendFrom("127.0.0.5", "h:1.2.3.4:613579999");
  // Gives the listener time to read all three datagrams; without it the count could be 0 just
  // because none had been handled yet. The third is refused as its port is above 65535.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(joinScreen.reports(), 0u) << "an ignored datagram ended the listening";
  // Its 14 bytes leave "79999" of the previous datagram behind them in the buffer. Reading on
  // would give 613579999, so only a listener that keeps to the received length finds 6135.
  sendFrom("127.0.0.2", "a:1.2.3.4:6135");
  sendFrom("127.0.0.3", std::string("b:5.6.7.8:7002") + '\0');
  const auto found = joinScreen.waitForList(7s);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, std::vector<std::string>{"127.0.0.2:6135"});
  ClientSocket::stopBroadCastClientThread();
  // Counted after the stop, so that a second report for the later announcement would show.
  EXPECT_EQ(joinScreen.reports(), 1u);
}

TEST(LanDiscovery, AnEarlyStopOrANewClientSocketGivesNoReport) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerListReceiver stopped;
  ClientSocket::discoverServers(&stopped);
  ASSERT_TRUE(waitForUdpPort("/proc/self/net/udp", Socket::broadcastPort));
  ClientSocket::stopBroadCastClientThread();

  ServerListReceiver connecting;
  ClientSocket::discoverServers(&connecting);
  ASSERT_TRUE(waitForUdpPort("/proc/self/net/udp", Socket::broadcastPort));
  { ClientSocket connection; }
  // The listener is gone: nothing can report any more, and its port is free.
  EXPECT_FALSE(udpPortBound("/proc/self/net/udp", Socket::broadcastPort));
  EXPECT_EQ(stopped.reports(), 0u);
  EXPECT_EQ(connecting.reports(), 0u);
}

TEST(LanDiscovery, ABindFailureReportsAnEmptyList) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Held without address reuse, so that the listener cannot share the port.
  const int holder = udpSocket();
  const sockaddr_in local = ipv4("0.0.0.0", Socket::broadcastPort);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);
  ServerListReceiver joinScreen;
  std::optional<std::vector<std::string>> found;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    ClientSocket::discoverServers(&joinScreen);
    // The 3 seconds are below the normal listening time of about five, so a list within them comes
    // from the failed bind and not from the usual end.
    found = joinScreen.waitForList(3s);
    // Stopped within the lambda so that the listener's messages belong to the captured log.
    ClientSocket::stopBroadCastClientThread();
  });
  close(holder);
  ASSERT_TRUE(found.has_value()) << "a listener that cannot bind reports at once";
  EXPECT_TRUE(found->empty());
  EXPECT_NE(log.find("bind failed: "), std::string::npos) << log;
}

}  // namespace
