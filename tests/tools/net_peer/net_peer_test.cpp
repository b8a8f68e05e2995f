// Matches between processes: a host and its clients, each a korvane_net_peer process inside this
// program's own network namespace, through the real lobby, launch and readiness. Every peer must
// print the same keyframe records and digests as the host: raw and packed, with a client killed
// half way, and eight peers over a network that delays, cuts and holds their traffic.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "network/network_command.h"
#include "support/child_process.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace KorvaneTest {
namespace {

using std::chrono::seconds;

// Both programs run as processes of their own, started by path, so the tests cover their real
// command lines, exit codes and printed text.
constexpr const char *peerProgram = KORVANE_NET_PEER;
constexpr const char *relayProgram = KORVANE_NET_RELAY;
// The relays of the eight-peer match take the ports right above this one, 65401 to 65407, and the
// other tests here use 41999, 65450, 65451 and 65498. A new port has to keep clear of these and
// stay within 65535.
constexpr int hostPort = 65400;
// A match of 800 frames at 40 a second, with loading: a limit well above it.
constexpr auto matchLimit = seconds(150);

std::string dataArgument() {
  return std::string("--data=") + KORVANE_SOURCE_DIR;
}

// Children that run at the same time need different names, such as host, client1 and relay3, so
// that no two share a prefix in the scratch folder.
std::string prefix(const std::string &name) {
  return scratchDir() + "/" + name;
}

// The lines the peers compare: the unit count, every keyframe's records and the digests.
std::string matchLines(const std::string &output) {
  std::istringstream lines(output);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    // rfind with position 0 looks at the start of the line alone, so a "keyframe " line does not
    // pass as a "frame " line and the two can be counted apart later.
    if (line.rfind("keyframe ", 0) == 0 || line.rfind("frame ", 0) == 0 ||
        line.rfind("units ", 0) == 0) {
      kept += line + "\n";
    }
  }
  return kept;
}

// The factions whose orders the keyframe lines hold: each record's sender byte.
std::set<int> senders(const std::string &lines) {
  // The byte's offset inside a NetworkCommand. The records are printed as hex, two digits a byte,
  // so the sender stands at characters 38 and 39: "02" there is faction 2. The offset has to
  // follow any change to the command's layout.
  constexpr std::size_t senderOffset = 19;
  std::set<int> found;
  std::istringstream stream(lines);
  std::string word;
  while (stream >> word) {
    // A record is told from the labels and numbers around it by its length alone, two characters
    // for each byte of the struct.
    if (word.size() != 2 * sizeof(Vrell::Game::NetworkCommand)) continue;
    found.insert(std::stoi(word.substr(2 * senderOffset, 2), nullptr, 16));
  }
  return found;
}

// Counts the lines that begin with start; text further along a line does not count.
int countLines(const std::string &text, const std::string &start) {
  int count = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) count += line.rfind(start, 0) == 0 ? 1 : 0;
  return count;
}

// The peer count includes the host itself: 3 means this process and two clients. The test has to
// start the other peers, with the same frame count.
std::unique_ptr<ChildProcess> startHost(int peers, int frames, std::vector<std::string> extra) {
  std::vector<std::string> args{dataArgument(), "--host", "--peers=" + std::to_string(peers),
                                "--frames=" + std::to_string(frames),
                                "--port=" + std::to_string(hostPort)};
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(peerProgram, args, prefix("host"));
}

// The index only names the child's files. The port is the host's own or that of a relay in front
// of it, and the client is started the same way for both.
std::unique_ptr<ChildProcess> startClient(int index, int port, int frames,
                                          std::vector<std::string> extra) {
  std::vector<std::string> args{dataArgument(), "--join=127.0.0.1:" + std::to_string(port),
                                "--frames=" + std::to_string(frames)};
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(peerProgram, args,
                                        prefix("client" + std::to_string(index)));
}

// The host listens once it says so; a client started before would find nobody.
void awaitListening(const ChildProcess &host) {
  // Polls the host's error output every 20 ms. After 30 s it returns even if the line never came
  // and fails nothing itself, so a host that did not start shows in the callers' later checks.
  const auto end = std::chrono::steady_clock::now() + seconds(30);
  while (host.errors().find("hosting on port") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(NetPeerArguments, ABadCommandLineIsRefusedWithItsReasonAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // Giving both --host and --join draws the same reason as giving neither. Nine peers are one more
  // than the largest match played below, and 70000 is above the highest port, 65535.
  const std::vector<Case> cases = {
      {{"--host", "--peers=2", "--frames=10"}, "Missing --data=<folder>"},
      {{dataArgument(), "--host", "--peers=2"}, "Missing --frames=F"},
      {{dataArgument(), "--frames=10"}, "Give either --host or --join=<address>:<port>"},
      {{dataArgument(), "--host", "--join=127.0.0.1:5", "--peers=2", "--frames=10"},
       "Give either --host or --join=<address>:<port>"},
      {{dataArgument(), "--host", "--frames=10"}, "Missing --peers=N"},
      {{dataArgument(), "--host", "--peers=9", "--frames=10"}, "Invalid peer count [9]"},
      {{dataArgument(), "--host", "--peers=2", "--frames=x"}, "Invalid frame count [x]"},
      {{dataArgument(), "--join=127.0.0.1", "--frames=10"}, "Invalid address [127.0.0.1]"},
      {{dataArgument(), "--join=127.0.0.1:70000", "--frames=10"}, "Invalid port [70000]"},
      {{dataArgument(), "--join=127.0.0.1:5", "--peers=3", "--frames=10"},
       "--peers and --port are the host's"},
      {{dataArgument(), "--host", "--peers=2", "--frames=10", "--fast"},
       "Unknown argument [--fast]"},
  };
  for (const Case &c : cases) {
    // The child lives for one pass of the loop, so every case can use the same prefix: the last
    // one is gone before the next starts.
    ChildProcess peer(peerProgram, c.args, prefix("arguments"));
    ASSERT_TRUE(peer.started());
    EXPECT_EQ(peer.wait(seconds(30)), 1) << c.reason;
    const std::string errors = peer.errors();
    EXPECT_NE(errors.find("korvane_net_peer: " + c.reason), std::string::npos) << errors;
    EXPECT_NE(errors.find("usage: korvane_net_peer"), std::string::npos) << errors;
    // The reason and the usage belong on the error output; standard output stays empty, as it is
    // what the matches compare.
    EXPECT_EQ(peer.output(), "");
  }
}

TEST(NetPeerArguments, AClientWithNoHostToJoinSaysSo) {
  // The test counts on nothing listening at port 41999, which holds in a network namespace where
  // only this program's children run.
  KORVANE_REQUIRE_OWN_NETWORK();
  ChildProcess peer(peerProgram, {dataArgument(), "--join=127.0.0.1:41999", "--frames=10"},
                    prefix("nohost"));
  EXPECT_EQ(peer.wait(seconds(60)), 1);
  EXPECT_NE(peer.errors().find("korvane_net_peer: Cannot connect to 127.0.0.1:41999"),
            std::string::npos)
      << peer.errors();
}

// A listener that takes the connection and says nothing: the client gives up at its limit and
// says so, rather than blaming a lobby it never saw.
TEST(NetPeerArguments, AClientWhoseHostNeverIntroducesItselfSaysSo) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(65498);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  // Nobody calls accept. The kernel completes the connection from the listen queue, so the
  // client's connect succeeds and it then waits for an introduction that never comes.
  ASSERT_EQ(::listen(listener, 4), 0);
  ChildProcess peer(peerProgram, {dataArgument(), "--join=127.0.0.1:65498", "--frames=10"},
                    prefix("silenthost"));
  // These 60 s must stay above the client's own limit, or the wait would end before the client has
  // given up and printed its reason.
  EXPECT_EQ(peer.wait(seconds(60)), 1);
  EXPECT_NE(peer.errors().find(
                "korvane_net_peer: The host closed the connection or sent no introduction"),
            std::string::npos)
      << peer.errors();
  ::close(listener);
}

// The parameter chooses the protocol: true adds --enable-new-protocol, false runs without it.
class HostAndTwoClients : public testing::TestWithParam<bool> {};

TEST_P(HostAndTwoClients, PrintTheSameKeyframesAndDigestsFor800Frames) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // One argument list serves the host and both clients, so all three speak the same protocol.
  const std::vector<std::string> protocol =
      GetParam() ? std::vector<std::string>{"--enable-new-protocol"} : std::vector<std::string>{};
  auto host = startHost(3, 800, protocol);
  awaitListening(*host);
  auto first = startClient(1, hostPort, 800, protocol);
  auto second = startClient(2, hostPort, 800, protocol);
  EXPECT_EQ(first->wait(matchLimit), 0) << first->errors();
  EXPECT_EQ(second->wait(matchLimit), 0) << second->errors();
  EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();

  const std::string lines = matchLines(host->output());
  // 800 frames give one digest line for every 100 frames, 8 in all, and one keyframe line for
  // every 20, 40 in all. The counts also keep the comparison below from passing on empty output.
  EXPECT_EQ(countLines(lines, "frame "), 8);
  EXPECT_EQ(countLines(lines, "keyframe "), 40);
  // Each peer's orders reach every peer: records from all three factions ran.
  EXPECT_EQ(senders(lines), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(lines, matchLines(first->output()));
  EXPECT_EQ(lines, matchLines(second->output()));
  // Equal lines alone would not show that a peer was warned in the chat or dropped on the way, so
  // the error output of all three is searched as well.
  for (const ChildProcess *peer : {host.get(), first.get(), second.get()}) {
    EXPECT_EQ(peer->errors().find("chat:"), std::string::npos) << peer->errors();
    EXPECT_EQ(peer->errors().find("left at frame"), std::string::npos) << peer->errors();
  }
}

INSTANTIATE_TEST_SUITE_P(RawAndPacked, HostAndTwoClients, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "Packed" : "Raw";
                         });

TEST(NetPeerMatch, AClientKilledAtFrame400IsDroppedAndTheOthersStayEqual) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto host = startHost(3, 800, {});
  awaitListening(*host);
  auto staying = startClient(1, hostPort, 800, {});
  auto killed = startClient(2, hostPort, 800, {});
  // Waits for the digest line of the client that is to die, not the host's, so it has surely
  // played up to frame 400 and half the match is left for the others.
  ASSERT_TRUE(killed->awaitOutput("frame 400 digest", matchLimit)) << killed->errors();
  killed->killNow();
  // A killed child has no exit code of its own, and wait reports it as -1.
  EXPECT_EQ(killed->wait(seconds(10)), -1);
  EXPECT_EQ(staying->wait(matchLimit), 0) << staying->errors();
  EXPECT_EQ(host->wait(matchLimit), 0) << host->errors();

  // Exactly one "player " line: the killed client is reported once, and the staying one is not
  // reported at all.
  EXPECT_EQ(countLines(host->errors(), "player "), 1) << host->errors();
  EXPECT_NE(host->errors().find(" left at frame "), std::string::npos) << host->errors();
  const std::string lines = matchLines(host->output());
  // The host still reaches all 8 digests, so the match went on to frame 800 after the drop, and
  // the comparison covers the frames on both sides of it.
  EXPECT_EQ(countLines(lines, "frame "), 8);
  EXPECT_EQ(lines, matchLines(staying->output()));
}

// Opens a listener on loopback and returns its descriptor, which the caller closes. The checks are
// EXPECTs because gtest's ASSERTs work only in functions that return void.
int listenOn(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  // Lets the port be bound again while connections from an earlier listener on it are still
  // winding down.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  return fd;
}

// Reads exactly size bytes, waiting 5 s at most for each read; the reads' count goes to reads.
std::string readExactly(int fd, std::size_t size, int &reads) {
  // The limit stays set on the socket after this function returns, so later reads of the same
  // descriptor are bounded too.
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  std::string data;
  char buffer[65536];
  while (data.size() < size) {
    // Asks for no more than what is still wanted, so bytes of a following message stay in the
    // socket for the next call.
    const ssize_t got = recv(fd, buffer, std::min(sizeof(buffer), size - data.size()), 0);
    // 0 is a closed connection and -1 an error or the 5 s limit. The data read so far is returned,
    // and the shorter string then fails the caller's comparison.
    if (got <= 0) break;
    ++reads;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

TEST(NetRelay, DeliversEveryByteInOrderBothWaysLate) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int targetPort = 65450;
  constexpr int relayPort = 65451;
  const int listener = listenOn(targetPort);
  ChildProcess relay(relayProgram,
                     {"--listen=" + std::to_string(relayPort),
                      "--to=127.0.0.1:" + std::to_string(targetPort), "--seed=7"},
                     prefix("relay"));
  // The port is written out in this text, so a change to relayPort has to be made here as well.
  ASSERT_TRUE(relay.awaitOutput("listening on port 65451", seconds(10))) << relay.errors();
  const int client = connectTo(relayPort);
  // The connection accepted here is the one the relay opens to the target, not the client's own.
  const int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);

  // One small message alone: it comes at least 10 ms late (50, or 250 ms more when held, on an
  // idle machine; a busy one only adds to that).
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(send(client, "ping", 4, 0), 4);
  int reads = 0;
  EXPECT_EQ(readExactly(server, 4, reads), "ping");
  const auto late =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  EXPECT_GE(late, 10);

  // Large chunks arrive whole and in order. (How many reads they take says nothing: a reader
  // that a busy machine holds back finds the relay's pieces joined in its socket.)
  std::string payload;
  // 262144 bytes in 64 chunks. Adding i / 4096 shifts the letters from one chunk to the next:
  // chunk 0 starts with 'a', chunk 1 with 'v' (28672 + 1 leaves 21) and chunk 2 with 'q', so
  // swapped or lost chunks change the text.
  for (int i = 0; i < 64 * 4096; ++i) payload += static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  // The whole payload is sent before any of it is read, so the relay and the sockets between have
  // to hold it meanwhile.
  for (std::size_t at = 0; at < payload.size(); at += 4096) {
    ASSERT_EQ(send(client, payload.data() + at, 4096, 0), 4096);
  }
  reads = 0;
  EXPECT_EQ(readExactly(server, payload.size(), reads), payload);
  ASSERT_EQ(send(server, "pong", 4, 0), 4);
  EXPECT_EQ(readExactly(client, 4, reads), "pong");

  // A closed end is passed on.
  close(client);
  char byte = 0;
  // 0 means the other end closed in order. The 5 s limit that readExactly set on this socket still
  // applies, so a close that is not passed on gives -1 instead of hanging the test.
  EXPECT_EQ(recv(server, &byte, 1, 0), 0);
  close(server);
  close(listener);
  relay.killNow();
}

// netem on loopback when the kernel has it, else a relay in front of each client.
bool useNetem() {
  // Delays packets by 30 ms, give or take 20, and loses 2% of them. It changes the loopback device
  // as a whole, so it may only run inside the program's own network namespace. Any failure of tc
  // counts as no netem.
  return std::system("tc qdisc add dev lo root netem delay 30ms 20ms loss 2% 2>/dev/null") == 0;
}

TEST(NetPeerMatch, EightPeersOverABadNetworkPrintEqualDigestsWithNobodyWarnedOrDropped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int peers = 8;
  constexpr int frames = 1200;
  // Decides the path for the whole match, before any peer starts: with netem the clients join the
  // host's port directly, without it each joins through its own relay.
  const bool netem = useNetem();
  // Declared before the host and the clients, so the relays are destroyed after them, also when an
  // ASSERT leaves the test early.
  std::vector<std::unique_ptr<ChildProcess>> relays;
  auto host = startHost(peers, frames, {});
  awaitListening(*host);
  std::vector<std::unique_ptr<ChildProcess>> clients;
  // Starts at 1 because the host is one of the eight peers, which leaves seven clients.
  for (int i = 1; i < peers; ++i) {
    int port = hostPort;
    if (!netem) {
      port = hostPort + i;
      relays.push_back(std::make_unique<ChildProcess>(
          relayProgram,
          std::vector<std::string>{"--listen=" + std::to_string(port),
                                   "--to=127.0.0.1:" + std::to_string(hostPort),
                                   "--seed=" + std::to_string(i)},
          prefix("relay" + std::to_string(i))));
      // The relay has to be listening before its client starts, for the same reason as the host.
      ASSERT_TRUE(relays.back()->awaitOutput("listening on port", seconds(10)))
          << relays.back()->errors();
    }
    clients.push_back(startClient(i, port, frames, {}));
  }
  for (auto &client : clients) EXPECT_EQ(client->wait(seconds(280)), 0) << client->errors();
  EXPECT_EQ(host->wait(seconds(60)), 0) << host->errors();
  // Taken off only after every peer was waited for, so the bad network lasts for the whole match.
  if (netem) std::system("tc qdisc del dev lo root 2>/dev/null");

  const std::string lines = matchLines(host->output());
  // One digest line for every 100 frames again: 1200 frames give 12.
  EXPECT_EQ(countLines(lines, "frame "), 12);
  EXPECT_EQ(senders(lines).size(), static_cast<std::size_t>(peers));
  for (auto &client : clients) {
    EXPECT_EQ(lines, matchLines(client->output()));
    EXPECT_EQ(client->errors().find("chat:"), std::string::npos) << client->errors();
  }
  EXPECT_EQ(host->errors().find("chat:"), std::string::npos) << host->errors();
  EXPECT_EQ(host->errors().find("left at frame"), std::string::npos) << host->errors();
  for (auto &relay : relays) relay->killNow();
}

}  // namespace
}  // namespace KorvaneTest
