// Content file transfers over loopback in the test's own network namespace: both sides of the
// game against each other, and each against a recording peer that plays the other side by hand
// on plain sockets and sees every packet. Both sides run in this process and so share its
// working folder: a file that a receiver fetched has a new inode where the host's copy lay.
#include "network/file_transfer_socket_thread.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "network/file_transfer_packet.h"
#include "support/fake_ticks.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/checksum.h"

namespace {

using Vrell::Game::FileInfo;
using Vrell::Game::FileTransferInfo;
using Vrell::Game::FileTransferSocketThread;
using Vrell::Game::TransferPacket;

// startTransfer passes one of these two values on as the host type. In BothSidesMoveFilesWhole the
// two threads get the same port and file name, so this value alone decides which side each one
// plays.
constexpr int sendingSide = Vrell::Game::fileTransferSendingSide;
constexpr int receivingSide = 0;
// Signed copies of the game's sizes, so that the socket loops and blockSizesOf can stay with int
// throughout.
constexpr int blockSize = static_cast<int>(Vrell::Game::transferBlockSize);
constexpr int packetSize = static_cast<int>(Vrell::Game::transferPacketSize);

// The game ports of the tests lie below the system's range of local ports: a receiver that keeps
// asking at a port where nobody listens could otherwise meet itself (a connection from that very
// port to itself) and take its own request for the host's answer.

// Generous bounds for a busy machine under the sanitizers; a passing test takes a fraction.
constexpr int peerWaitMilliseconds = 10000;
// Counted in real time even where a test replaces the clock that the threads read: both waiting
// helpers measure it with steady_clock.
constexpr int threadEndMilliseconds = 20000;

// ---- the recording peer: plain blocking sockets with bounded waits ----

class PeerSocket {
 public:
  // Owns the descriptor. The value -1 stands for no socket: the destructor skips it and valid()
  // reports it.
  explicit PeerSocket(int fd = -1) : fd(fd) {}
  ~PeerSocket() {
    if (fd >= 0) ::close(fd);
  }
  // Leaves -1 behind, or the destructor of the moved-from object would close the descriptor that
  // now lives here.
  PeerSocket(PeerSocket &&other) noexcept : fd(other.fd) { other.fd = -1; }
  // Swaps rather than closes: the old descriptor closes when the right-hand object dies. In "peer
  // = PeerSocket()" the temporary takes over the open connection and closes it at the end of that
  // statement.
  PeerSocket &operator=(PeerSocket &&other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  bool valid() const { return fd >= 0; }

  // send may accept only a part, so the loop goes on from there. A size of 0 sends nothing and
  // succeeds, as with the empty last block of a file whose size is a multiple of blockSize.
  bool sendAll(const void *data, int size) {
    const char *bytes = static_cast<const char *>(data);
    for (int done = 0; done < size;) {
      // Without MSG_NOSIGNAL, writing to a connection that the other side has closed would raise
      // SIGPIPE, which by default ends the whole test process.
      const ssize_t sent = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<int>(sent);
    }
    return true;
  }
  // Each packet travels in its full fixed size, so the reader knows from packetSize alone where it
  // ends.
  bool sendPacket(const TransferPacket &packet) { return sendAll(packet.data(), packetSize); }

  // How many of size bytes arrived before the peer closed or the wait ran out.
  int receiveAll(void *data, int size, int waitMilliseconds = peerWaitMilliseconds) {
    char *bytes = static_cast<char *>(data);
    int done = 0;
    // The wait starts anew for each piece, so the whole call can take longer than
    // waitMilliseconds. With a size of 0 the loop is never entered and the call returns at once.
    while (done < size && readable(waitMilliseconds)) {
      const ssize_t got = ::recv(fd, bytes + done, size - done, 0);
      // 0 is an orderly close and a negative value an error such as a reset; both end the loop
      // with the count so far.
      if (got <= 0) break;
      done += static_cast<int>(got);
    }
    return done;
  }
  bool receivePacket(TransferPacket &packet) {
    return receiveAll(packet.data(), packetSize) == packetSize;
  }
  // True when the other side closed the connection (end of stream or reset) within the wait.
  bool closedByOtherSide() {
    char byte;
    // Silence is no close: an open connection without data gives false after the full wait.
    if (!readable(peerWaitMilliseconds)) return false;
    // A byte that still arrives gives false and is lost to later reads, so everything expected has
    // to be read before this is asked.
    return ::recv(fd, &byte, 1, 0) <= 0;
  }
  // poll also reports a descriptor whose other side has closed, so a false result means both that
  // no data came and that the connection still stands. On a listening socket true means that a
  // client waits to be accepted.
  bool readable(int waitMilliseconds) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, waitMilliseconds) == 1;
  }

  int fd;
};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

PeerSocket listenOn(int port) {
  PeerSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
  // SO_REUSEADDR lets bind succeed while closed connections of an earlier run still linger on the
  // port.
  const int yes = 1;
  ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const sockaddr_in address = loopback(port);
  if (::bind(listener.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener.fd, 4) != 0) {
    // The destructor of listener closes the socket that could not be bound; the caller finds out
    // through valid().
    return PeerSocket();
  }
  return listener;
}

// accept alone would block for good if the receiver never connected. Both a wait that runs out and
// a failed accept give a socket that is not valid.
PeerSocket acceptFrom(PeerSocket &listener) {
  if (!listener.readable(peerWaitMilliseconds)) return PeerSocket();
  return PeerSocket(::accept(listener.fd, nullptr, nullptr));
}

// The sender listens a moment after it starts: asks until it does.
PeerSocket connectTo(int port) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(peerWaitMilliseconds);
  while (std::chrono::steady_clock::now() < until) {
    // A new socket for each attempt, since POSIX leaves the state of a socket unspecified after a
    // failed connect. The failed one closes at the end of the round.
    PeerSocket peer(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = loopback(port);
    if (::connect(peer.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
      return peer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return PeerSocket();
}

// ---- the game's side ----

FileTransferSocketThread *startTransfer(int hostType, int gamePort, const std::string &fileName) {
  // The caller does not own the thread. Once it may have ended, the pointer serves only as a key
  // for isThreadDeleted and must not be dereferenced.
  auto *thread =
      new FileTransferSocketThread(FileTransferInfo{hostType, "127.0.0.1", gamePort, fileName, ""});
  thread->start();
  return thread;
}

// The thread deletes itself when it is done; nothing else tells that it ended.
bool endsWithin(FileTransferSocketThread *thread, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Shared::PlatformCommon::BaseThread::isThreadDeleted(thread)) {
    // On false the thread is still running; nothing here stops it.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Moves the replaced clock on until the threads have ended: every wait of theirs for the port,
// a client or an answer then runs out.
bool endWithClockAdvancing(KorvaneTest::FakeTicks &ticks,
                           const std::vector<FileTransferSocketThread *> &threads) {
  // A few of their rounds first, on the clock as it stands.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(threadEndMilliseconds);
  // The deadline is set once and so covers all the threads together, whatever their number.
  for (FileTransferSocketThread *thread : threads) {
    while (!Shared::PlatformCommon::BaseThread::isThreadDeleted(thread)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      // The clock moves in steps with a short real pause after each, so that the threads get to
      // run and see the new time.
      ticks.advance(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

// A new Checksum for each call, so that the sum covers this one file. The tests compare it with,
// or send it as, the checksum in a description.
uint32_t checksumOf(const std::string &path) {
  Shared::Util::Checksum checksum;
  checksum.addFile(path);
  return checksum.getSum();
}

ino_t inodeOf(const std::string &path) {
  // The word struct is needed because stat is also the name of the function. Zeroed first, so that
  // the result does not depend on leftover stack bytes if the call fails.
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

std::string patterned(std::size_t size, int seed) {
  std::string content(size, '\0');
  // 31 and 251 share no factor, so the bytes repeat only every 251 positions and a block that is
  // shifted or sent twice shows up unless the shift is a multiple of 251. With seed 5 the content
  // starts 5, 36, 67.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 31 + seed) % 251);
  return content;
}

// Lists whatever lies in the folder, so leftover temporary files appear too. The order is
// unspecified: a caller that expects several names has to sort them. A missing folder throws.
std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The block sizes of a file in the lock step: whole blocks, then the remainder, even when empty.
std::vector<int> blockSizesOf(int size) {
  // The last entry is shorter than a block in every case, and the list is never empty: size 0
  // gives {0}, blockSize gives {blockSize, 0}, and blockSize + 5 gives {blockSize, 5}.
  std::vector<int> sizes(size / blockSize, blockSize);
  sizes.push_back(size % blockSize);
  return sizes;
}

// The empty file runs the lock step with a single block of no bytes, which still has to be
// answered.
const int fileSizes[] = {0, 700, 1024};

TEST(FileTransfer, BothSidesMoveFilesWhole) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    std::string name;
    std::string content;
  };
  std::vector<Case> cases;
  for (const int size : fileSizes) {
    cases.push_back({"maps/f" + std::to_string(size) + ".bin", patterned(size, size)});
  }
  // The checksum of an XML file leaves out its layout and comments: the receiver must check it
  // under the file's own name, not its temporary one.
  cases.push_back(
      {"techs/t/factions/f/f.xml", "<faction>\n  <!-- note -->\n  <unit/>\n</faction>"});
  // Each case moves to the next port, so that connections still closing from the case before
  // cannot get in its way.
  int gamePort = 21000;
  for (const Case &c : cases) {
    KorvaneTest::writeFile(c.name, c.content);
    // Taken before the threads start. The content cannot prove a transfer, because the receiver
    // writes the same bytes to the very path that the sender reads; only a new inode can.
    const ino_t hostCopy = inodeOf(c.name);
    const std::string log = KorvaneTest::errorLogWhile([&] {
      FileTransferSocketThread *sender = startTransfer(sendingSide, gamePort, c.name);
      FileTransferSocketThread *receiver = startTransfer(receivingSide, gamePort, c.name);
      EXPECT_TRUE(endsWithin(receiver, threadEndMilliseconds)) << c.name;
      EXPECT_TRUE(endsWithin(sender, threadEndMilliseconds)) << c.name;
    });
    EXPECT_EQ(log, "") << c.name;
    EXPECT_NE(inodeOf(c.name), hostCopy) << c.name << ": the receiver never replaced the file";
    EXPECT_EQ(KorvaneTest::readFile(c.name), c.content) << c.name;
    ++gamePort;
  }
}

TEST(FileTransfer, SenderDescribesTheFileAndSendsEachBlockOnlyAfterItsAnswer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  int gamePort = 21100;
  for (const int size : fileSizes) {
    const std::string name = "maps/s" + std::to_string(size) + ".bin";
    const std::string content = patterned(size, 7);
    KorvaneTest::writeFile(name, content);
    FileTransferSocketThread *sender = startTransfer(sendingSide, gamePort, name);
    PeerSocket peer = connectTo(gamePort + Vrell::Game::fileTransferPortOffset);
    ASSERT_TRUE(peer.valid());

    // A request is a description with the name alone; the client does not know size and checksum
    // yet and sends 0 for both.
    ASSERT_TRUE(peer.sendPacket(Vrell::Game::packDescription(FileInfo{name, 0, 0})));
    TransferPacket packet{};
    ASSERT_TRUE(peer.receivePacket(packet));
    EXPECT_EQ(packet[0], Vrell::Game::transferAcknowledgementMarker);
    ASSERT_TRUE(peer.receivePacket(packet));
    EXPECT_EQ(Vrell::Game::readDescription(packet),
              (FileInfo{name, static_cast<uint64_t>(size), checksumOf(name)}));

    std::string received;
    const TransferPacket answer = Vrell::Game::packAcknowledgement();
    for (const int blockBytes : blockSizesOf(size)) {
      // Nothing may come before the answer to the description or to the block before.
      EXPECT_FALSE(peer.readable(50)) << size;
      // The first answer is for the description, each later one for the block before. It goes out
      // even when the next block has no bytes.
      ASSERT_TRUE(peer.sendPacket(answer));
      std::string block(blockBytes, '\0');
      ASSERT_EQ(peer.receiveAll(block.data(), blockBytes), blockBytes) << size;
      received += block;
    }
    // The last block is still unanswered here, so the sender must neither send more nor hang up: a
    // closed connection would count as readable. Only the answer below lets it close.
    EXPECT_FALSE(peer.readable(50)) << size;
    ASSERT_TRUE(peer.sendPacket(answer));
    EXPECT_TRUE(peer.closedByOtherSide()) << size;
    EXPECT_EQ(received, content) << size;
    EXPECT_TRUE(endsWithin(sender, threadEndMilliseconds)) << size;
    ++gamePort;
  }
}

TEST(FileTransfer, ReceiverAsksFirstAndAnswersEveryBlock) {
  KORVANE_REQUIRE_OWN_NETWORK();
  int gamePort = 21200;
  for (const int size : fileSizes) {
    const std::string name = "maps/r" + std::to_string(size) + ".bin";
    const std::string content = patterned(size, 3);
    // The host's copy lies under host/, so that the receiver's target can start with other
    // content. The name in the packets carries no such prefix.
    KorvaneTest::writeFile("host/" + name, content);
    const uint32_t crc = checksumOf("host/" + name);
    KorvaneTest::writeFile(name, "the old file");
    // Listening starts before the receiver does, so its first attempt already finds the peer.
    PeerSocket listener = listenOn(gamePort + Vrell::Game::fileTransferPortOffset);
    ASSERT_TRUE(listener.valid());
    FileTransferSocketThread *receiver = startTransfer(receivingSide, gamePort, name);
    PeerSocket peer = acceptFrom(listener);
    ASSERT_TRUE(peer.valid());

    TransferPacket packet{};
    ASSERT_TRUE(peer.receivePacket(packet));
    // Compares the whole packet, so the bytes behind the name have to match too, not just the
    // fields that readDescription returns.
    EXPECT_EQ(packet, Vrell::Game::packDescription(FileInfo{name, 0, 0})) << size;
    ASSERT_TRUE(peer.sendPacket(Vrell::Game::packAcknowledgement()));
    ASSERT_TRUE(peer.sendPacket(
        Vrell::Game::packDescription(FileInfo{name, static_cast<uint64_t>(size), crc})));
    int answers = 0;
    const auto countAnswer = [&] {
      TransferPacket answer{};
      // A missing packet or another marker is left out of the count and shows up below as too low
      // a sum.
      if (peer.receivePacket(answer) && answer[0] == Vrell::Game::transferAcknowledgementMarker) {
        ++answers;
      }
    };
    // This one answers the description; it is read before the first block goes out.
    countAnswer();
    std::size_t at = 0;
    for (const int blockBytes : blockSizesOf(size)) {
      ASSERT_TRUE(peer.sendAll(content.data() + at, blockBytes));
      at += blockBytes;
      countAnswer();
    }
    EXPECT_TRUE(peer.closedByOtherSide()) << size;
    // One answer for the description and one for each block. The empty file has the block sizes
    // {0} and so needs 2.
    EXPECT_EQ(answers, 1 + static_cast<int>(blockSizesOf(size).size())) << size;
    EXPECT_TRUE(endsWithin(receiver, threadEndMilliseconds)) << size;
    EXPECT_EQ(KorvaneTest::readFile(name), content) << size;
    ++gamePort;
  }
}

TEST(FileTransfer, SenderRefusalsGetTheAcknowledgementAlone) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile("maps/served.bin", "served content");
  const std::string absolute = KorvaneTest::scratchDir() + "maps/served.bin";
  struct Case {
    std::string served;
    std::string requested;
    // Another client's request is sent away and the sender listens on; the others end it.
    bool listensOn;
  };
  // The absolute path and the one with ".." both lead to the file that exists, so it is the form
  // of the name that gets them refused. The last name has a proper form but no file behind it.
  const Case cases[] = {
      {"maps/served.bin", "maps/other.bin", true},
      {absolute, absolute, false},
      {"maps/../maps/served.bin", "maps/../maps/served.bin", false},
      {"maps/missing.bin", "maps/missing.bin", false},
  };
  int gamePort = 21300;
  for (const Case &c : cases) {
    FileTransferSocketThread *sender = startTransfer(sendingSide, gamePort, c.served);
    const int port = gamePort + Vrell::Game::fileTransferPortOffset;
    PeerSocket peer = connectTo(port);
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(peer.sendPacket(Vrell::Game::packDescription(FileInfo{c.requested, 0, 0})));
    TransferPacket packet{};
    ASSERT_TRUE(peer.receivePacket(packet)) << c.requested;
    EXPECT_EQ(packet[0], Vrell::Game::transferAcknowledgementMarker) << c.requested;
    // A description after the acknowledgement would make this fail, since its first byte would
    // arrive in place of the close.
    EXPECT_TRUE(peer.closedByOtherSide()) << c.requested;
    if (c.listensOn) {
      // Lives in this block only: its destructor hangs up before any block is asked for, and the
      // sender then has to end.
      PeerSocket client = connectTo(port);
      ASSERT_TRUE(client.valid());
      ASSERT_TRUE(client.sendPacket(Vrell::Game::packDescription(FileInfo{c.served, 0, 0})));
      ASSERT_TRUE(client.receivePacket(packet));
      // Reads into the same packet again: the first read took the acknowledgement, this one leaves
      // the description in its place. The 14 bytes expected below are the length of "served
      // content".
      ASSERT_TRUE(client.receivePacket(packet));
      EXPECT_EQ(Vrell::Game::readDescription(packet)->fileSize, 14u);
    }
    // A client that goes away in the middle ends the sender as well.
    EXPECT_TRUE(endsWithin(sender, threadEndMilliseconds)) << c.requested;
    EXPECT_EQ(KorvaneTest::readFile("maps/served.bin"), "served content");
    ++gamePort;
  }
}

TEST(FileTransfer, AReceiverSentAwayKeepsItsOldFileAndSaysSo) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::FakeTicks ticks;
  KorvaneTest::writeFile("away/served.bin", "served content");
  struct Case {
    const char *served;
    const char *wanted;
    // Both sides share the working folder: when the host has no such file, neither has the
    // client.
    std::vector<std::string> filesAfter;
  };
  const Case cases[] = {
      {"away/served.bin", "away/wanted.bin", {"served.bin", "wanted.bin"}},
      {"away/missing.bin", "away/missing.bin", {"served.bin"}},
  };
  int gamePort = 21400;
  for (const Case &c : cases) {
    // Two names expected afterwards mean that the client starts with an old copy; in the other
    // case it starts with none.
    const bool oldFile = c.filesAfter.size() == 2;
    if (oldFile) KorvaneTest::writeFile(c.wanted, "the old file");
    const std::string log = KorvaneTest::errorLogWhile([&] {
      FileTransferSocketThread *sender = startTransfer(sendingSide, gamePort, c.served);
      FileTransferSocketThread *receiver = startTransfer(receivingSide, gamePort, c.wanted);
      // In the first case the sender listens on after it has sent the foreign request away, so its
      // wait for a client has to run out on the replaced clock.
      EXPECT_TRUE(endWithClockAdvancing(ticks, {receiver, sender})) << c.wanted;
    });
    // The message names the port of the transfer, 100 above the game port: 21500 in the first
    // case.
    EXPECT_NE(log.find(std::string("file transfer of [") + c.wanted + "] from 127.0.0.1:" +
                       std::to_string(gamePort + 100) + " failed: the host did not send the file"),
              std::string::npos)
        << log;
    if (oldFile) {
      EXPECT_EQ(KorvaneTest::readFile(c.wanted), "the old file");
    }
    std::vector<std::string> files = namesIn("away");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.filesAfter) << c.wanted;
    // Lets the second case start with served.bin alone. remove does not mind a file that is not
    // there, as after that second case.
    std::filesystem::remove("away/wanted.bin");
    ++gamePort;
  }
}

TEST(FileTransfer, ReceiverFailuresKeepTheOldFileAndLeaveNothingBeside) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string content = patterned(2000, 5);
  KorvaneTest::writeFile("host/maps/a.bin", content);
  const uint32_t crc = checksumOf("host/maps/a.bin");
  struct Case {
    const char *what;
    uint64_t announcedSize;
    uint32_t announcedCrc;
    // The bytes the peer sends before it closes.
    std::size_t sentBytes;
    const char *failure;
  };
  // The announced size of the second case is one above the limit, 67108864 + 1, and fails before
  // any block is sent. In the third, crc ^ 1 flips a single bit, so all 2000 bytes arrive and just
  // the comparison fails.
  const Case cases[] = {
      {"closed mid-file", 2000, crc, 1024, "the connection ended after 1024 of 2000 bytes"},
      {"too large", Vrell::Game::maxReceivedFileBytes + 1, crc, 0,
       "the host announced 67108865 bytes, more than a content file may have"},
      {"wrong checksum", 2000, crc ^ 1, 2000, "arrived with checksum"},
  };
  int gamePort = 21500;
  for (const Case &c : cases) {
    KorvaneTest::writeFile("failing/a.bin", "the old file");
    PeerSocket listener = listenOn(gamePort + Vrell::Game::fileTransferPortOffset);
    ASSERT_TRUE(listener.valid());
    const std::string log = KorvaneTest::errorLogWhile([&] {
      FileTransferSocketThread *receiver = startTransfer(receivingSide, gamePort, "failing/a.bin");
      PeerSocket peer = acceptFrom(listener);
      // A failed ASSERT leaves only the lambda, not the test: the checks of the log below still
      // run.
      ASSERT_TRUE(peer.valid());
      TransferPacket packet{};
      ASSERT_TRUE(peer.receivePacket(packet));
      peer.sendPacket(Vrell::Game::packAcknowledgement());
      peer.sendPacket(
          Vrell::Game::packDescription(FileInfo{"failing/a.bin", c.announcedSize, c.announcedCrc}));
      for (std::size_t at = 0; at < c.sentBytes; at += blockSize) {
        // Takes the answer that releases the next block, first the one to the description.
        peer.receivePacket(packet);
        // The type is spelled out because blockSize is an int and the rest a size_t, from which
        // std::min could not deduce one type.
        peer.sendAll(content.data() + at, std::min<int>(blockSize, c.sentBytes - at));
      }
      // Takes in the last answer, waiting 200 ms at most. Closing with unread data would reset the
      // connection, and the receiver could then lose bytes it had not read yet and report fewer
      // than 1024.
      peer.receiveAll(packet.data(), packetSize, 200);
      // Hangs up now rather than at the end of the lambda: in the first case the receiver is still
      // waiting for the rest of the file and could not end below.
      peer = PeerSocket();
      EXPECT_TRUE(endsWithin(receiver, threadEndMilliseconds)) << c.what;
    });
    EXPECT_NE(log.find(std::string("file transfer of [failing/a.bin] from 127.0.0.1:") +
                       std::to_string(gamePort + 100) + " failed: "),
              std::string::npos)
        << c.what << ": " << log;
    EXPECT_NE(log.find(c.failure), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(KorvaneTest::readFile("failing/a.bin"), "the old file") << c.what;
    // The old file must be alone in its folder, so a partly received temporary file has to be gone
    // as well.
    EXPECT_EQ(namesIn("failing"), std::vector<std::string>{"a.bin"}) << c.what;
    ++gamePort;
  }
}

TEST(FileTransfer, AReceiverThatNobodyAnswersGivesUpAfterItsRetries) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::FakeTicks ticks;
  KorvaneTest::writeFile("unanswered/a.bin", "the old file");
  const std::string log = KorvaneTest::errorLogWhile([&] {
    FileTransferSocketThread *receiver = startTransfer(receivingSide, 21600, "unanswered/a.bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The replaced clock has stood still during these 300 ms, so the receiver's retries cannot
    // have run out; they do so once the clock advances.
    EXPECT_FALSE(Shared::PlatformCommon::BaseThread::isThreadDeleted(receiver))
        << "gave up before its time";
    EXPECT_TRUE(endWithClockAdvancing(ticks, {receiver}));
  });
  EXPECT_NE(
      log.find("file transfer of [unanswered/a.bin] from 127.0.0.1:21700 failed: nobody listens "
               "there"),
      std::string::npos)
      << log;
  EXPECT_EQ(KorvaneTest::readFile("unanswered/a.bin"), "the old file");
  EXPECT_EQ(namesIn("unanswered"), std::vector<std::string>{"a.bin"});
}

TEST(FileTransfer, AReceiverWritesOnlyBelowItsFolder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // One listener serves all the cases: a connection from any of them would wait in its queue,
  // where readable finds it.
  PeerSocket listener = listenOn(21800 + Vrell::Game::fileTransferPortOffset);
  ASSERT_TRUE(listener.valid());
  struct Case {
    std::string name;
    const char *failure;
  };
  // The last name has 5 + 240 = 245 characters and is otherwise a proper relative path, so that
  // only its length is at fault.
  const Case cases[] = {
      {"../escaped.bin", "the name is no relative content path"},
      {KorvaneTest::scratchDir() + "absolute.bin", "the name is no relative content path"},
      {"maps//a.bin", "the name is no relative content path"},
      {"maps/" + std::string(240, 'n'), "the name is longer than a transfer description holds"},
  };
  for (const Case &c : cases) {
    const std::string log = KorvaneTest::errorLogWhile([&] {
      EXPECT_TRUE(endsWithin(startTransfer(receivingSide, 21800, c.name), threadEndMilliseconds));
    });
    EXPECT_NE(log.find(c.failure), std::string::npos) << c.name << ": " << log;
    // No wait is needed, because the thread has already ended and a connection over loopback would
    // be in the queue by now.
    EXPECT_FALSE(listener.readable(0)) << c.name << ": it connected";
  }
  EXPECT_FALSE(std::filesystem::exists("../escaped.bin"));
  EXPECT_FALSE(std::filesystem::exists("absolute.bin"));
}

TEST(FileTransfer, ThreeClientsFetchingAtOnceAllGetTheirFiles) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::vector<std::string> names = {"maps/one.bin", "tilesets/t/two.xml",
                                          "techs/x/three.bin"};
  std::vector<ino_t> hostCopies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The files get 600, 1300 and 2000 bytes and a seed each, so that contents mixed up between
    // the clients would show.
    KorvaneTest::writeFile(names[i], patterned(600 + 700 * i, static_cast<int>(i)));
    hostCopies.push_back(inodeOf(names[i]));
  }
  const std::string log = KorvaneTest::errorLogWhile([&] {
    std::vector<FileTransferSocketThread *> threads;
    for (const std::string &name : names) {
      // All three senders want the same port and have to take turns at it. A client can therefore
      // meet the sender of another file, be sent away and have to ask again.
      threads.push_back(startTransfer(sendingSide, 21900, name));
    }
    for (const std::string &name : names) {
      threads.push_back(startTransfer(receivingSide, 21900, name));
    }
    for (FileTransferSocketThread *thread : threads) {
      EXPECT_TRUE(endsWithin(thread, threadEndMilliseconds));
    }
  });
  // Waiting for the port and being sent away on the way to success are not errors and must leave
  // no trace in the log.
  EXPECT_EQ(log, "");
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(inodeOf(names[i]), hostCopies[i]) << names[i] << " was not received";
    EXPECT_EQ(KorvaneTest::readFile(names[i]), patterned(600 + 700 * i, static_cast<int>(i)));
  }
}

TEST(FileTransfer, ASecondSenderWaitsForThePortAndThenServes) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile("maps/first.bin", "first");
  KorvaneTest::writeFile("maps/second.bin", "second");
  const ino_t first = inodeOf("maps/first.bin");
  const ino_t second = inodeOf("maps/second.bin");
  const std::string log = KorvaneTest::errorLogWhile([&] {
    FileTransferSocketThread *firstSender = startTransfer(sendingSide, 22000, "maps/first.bin");
    // Time for the first sender to take the port, on which the rest of the test depends.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FileTransferSocketThread *secondSender = startTransfer(sendingSide, 22000, "maps/second.bin");
    // The second file's client comes first and meets the first sender.
    FileTransferSocketThread *secondReceiver =
        startTransfer(receivingSide, 22000, "maps/second.bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The first sender has not met its own client yet and holds the port, so the second cannot
    // have served anything.
    EXPECT_FALSE(Shared::PlatformCommon::BaseThread::isThreadDeleted(secondSender));
    // Only now can the first sender finish and free the port. The second then takes it and serves
    // its client, which has kept asking since.
    FileTransferSocketThread *firstReceiver = startTransfer(receivingSide, 22000, "maps/first.bin");
    for (FileTransferSocketThread *thread :
         {firstSender, secondSender, secondReceiver, firstReceiver}) {
      EXPECT_TRUE(endsWithin(thread, threadEndMilliseconds));
    }
  });
  EXPECT_EQ(log, "");
  EXPECT_NE(inodeOf("maps/first.bin"), first);
  EXPECT_NE(inodeOf("maps/second.bin"), second);
  EXPECT_EQ(KorvaneTest::readFile("maps/second.bin"), "second");
}

}  // namespace
