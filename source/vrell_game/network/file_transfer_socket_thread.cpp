#include "network/file_transfer_socket_thread.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "network/file_transfer_packet.h"
#include "network/received_file.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/ticks.h"
#include "platform/win32/wide_path.h"
#include "util/checksum.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::Chrono;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;
using Shared::PlatformCommon::ScopedRunningStatus;
using Shared::Util::Checksum;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// How often a sender looks whether the port is free, and how long one wait for a connection
// lasts before the sender looks at its quit flag and its time again.
constexpr int portPollMilliseconds = 20;
constexpr int acceptPollMicroseconds = 100000;
// How long one side waits for the other's next packet: a peer that stops answering holds the
// port no longer than this.
constexpr int packetWaitMicroseconds = 5000000;
constexpr std::size_t readPieceBytes = 64 * 1024;
// The pause before a receiver asks again, which lets the sender that sent it away finish. A
// client usually asks before the host's sender listens, so every file it fetches waits this once.
constexpr int retryPauseMilliseconds = 20;

// The transfer ports that a sender of this process holds.
struct TransferPorts {
  Mutex mutex;
  std::set<int> held;
};
TransferPorts &transferPorts() {
  static TransferPorts *ports = new TransferPorts();
  return *ports;
}

// A transfer port held by one sender for as long as the claim lives.
class PortClaim {
 public:
  explicit PortClaim(int port) : port(port) {}
  ~PortClaim() {
    if (!held) return;
    TransferPorts &ports = transferPorts();
    ScopedMutexLock lock(&ports.mutex, KORVANE_MUTEX_OWNER_ID);
    ports.held.erase(port);
  }
  PortClaim(const PortClaim &) = delete;
  PortClaim &operator=(const PortClaim &) = delete;

  bool tryTake() {
    TransferPorts &ports = transferPorts();
    ScopedMutexLock lock(&ports.mutex, KORVANE_MUTEX_OWNER_ID);
    held = ports.held.insert(port).second;
    return held;
  }

 private:
  int port;
  bool held = false;
};

bool sendPacket(Socket &socket, const TransferPacket &packet) {
  return socket.send(packet.data(), static_cast<int>(packet.size())) ==
         static_cast<int>(packet.size());
}

// A socket call with 0 bytes reads as a closed peer and disconnects; a remainder of 0 bytes moves
// nothing but is still answered.
bool sendBytes(Socket &socket, const void *data, std::size_t size) {
  return size == 0 || socket.send(data, static_cast<int>(size)) == static_cast<int>(size);
}

// Waits for the bytes in the system rather than in the socket layer's would-block retries, which
// test the connection between attempts: a lock step of small packets is mostly waiting.
bool receiveBytes(Socket &socket, void *data, std::size_t size) {
  char *bytes = static_cast<char *>(data);
  for (std::size_t done = 0; done < size;) {
    if (!socket.hasDataToReadWithWait(packetWaitMicroseconds)) return false;
    const int got = socket.receive(bytes + done, static_cast<int>(size - done), false);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool receivePacket(Socket &socket, TransferPacket &packet) {
  return receiveBytes(socket, packet.data(), packet.size());
}

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// What became of one connection on the sender's port.
enum class Connection {
  // The client that asked for this file: served, or told that the file cannot be sent.
  ended,
  // Someone else: another client's request, or bytes that are no request at all.
  sentAway,
};

// The lock step of one transfer, after the client's request was acknowledged: the description,
// then every block and the remainder, each answered by the client. False when the client stopped
// answering.
bool sendBlocks(Socket &socket, std::FILE *file, const FileInfo &info) {
  TransferPacket answer{};
  if (!sendPacket(socket, packDescription(info)) || !receivePacket(socket, answer)) return false;
  std::vector<char> block(transferBlockSize);
  uint64_t left = info.fileSize;
  while (true) {
    const std::size_t size =
        left < transferBlockSize ? static_cast<std::size_t>(left) : transferBlockSize;
    if (size > 0 && std::fread(block.data(), 1, size, file) != size) {
      KORVANE_TRACE(SystemFlags::debugError, " file transfer: [%s] could not be read to its end\n",
                    info.fileName.c_str());
      return false;
    }
    if (!sendBytes(socket, block.data(), size) || !receivePacket(socket, answer)) return false;
    left -= size;
    // The last block is the one shorter than a whole one, possibly empty.
    if (size < transferBlockSize) return true;
  }
}

Connection serveConnection(Socket &socket, const std::string &fileName) {
  TransferPacket packet{};
  if (!receivePacket(socket, packet) || packet[0] != transferDescriptionMarker) {
    return Connection::sentAway;
  }
  if (!sendPacket(socket, packAcknowledgement())) return Connection::sentAway;
  const std::optional<FileInfo> requested = readDescription(packet);
  if (!requested || requested->fileName != fileName) {
    KORVANE_TRACE(SystemFlags::debugNetwork,
                  " file transfer: a request for [%s] met the sender of [%s]\n",
                  requested ? requested->fileName.c_str() : "", fileName.c_str());
    return Connection::sentAway;
  }
  if (!isServableRequest(requested->fileName, fileName)) {
    KORVANE_TRACE(SystemFlags::debugError,
                  " file transfer: [%s] lies outside the content and is not sent\n",
                  fileName.c_str());
    return Connection::ended;
  }
  // Read in large pieces: the file goes out in blocks of a few hundred bytes. The buffer is made
  // before the stream so that it outlives the stream's close.
  std::vector<char> readBuffer(readPieceBytes);
  FileHandle file(std::fopen(Shared::Platform::utf8PathToWide(fileName).c_str(), "rb"));
  struct stat status;
  if (!file || ::fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
    KORVANE_TRACE(SystemFlags::debugError, " file transfer: [%s] cannot be opened\n",
                  fileName.c_str());
    return Connection::ended;
  }
  std::setvbuf(file.get(), readBuffer.data(), _IOFBF, readBuffer.size());
  Checksum checksum;
  checksum.addFile(fileName);
  FileInfo info{fileName, static_cast<uint64_t>(status.st_size), checksum.getSum()};
  if (sendBlocks(socket, file.get(), info)) {
    KORVANE_TRACE(SystemFlags::debugNetwork, " file transfer: [%s] sent, %llu bytes\n",
                  fileName.c_str(), static_cast<unsigned long long>(info.fileSize));
  } else {
    KORVANE_TRACE(SystemFlags::debugError,
                  " file transfer: the client stopped answering while [%s] was sent\n",
                  fileName.c_str());
  }
  return Connection::ended;
}

// What became of one attempt of a receiver.
enum class Attempt {
  received,
  // Nobody answered, or the sender met sent the request away: ask again.
  unanswered,
  failed,
};

}  // namespace

FileTransferSocketThread::FileTransferSocketThread(FileTransferInfo info) : info(std::move(info)) {
  this->info.serverPort += fileTransferPortOffset;
  setUniqueID(formatText("FileTransferSocketThread [%s]", this->info.fileName.c_str()));
  setDeleteSelfOnExit(true);
}

FileTransferSocketThread::~FileTransferSocketThread() {
  stopBeforeDestruction();
}

void FileTransferSocketThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  // Cleared however the body is left, so that the creator may ask for the next file.
  struct TransferEnd {
    std::shared_ptr<std::atomic<bool>> flag;
    ~TransferEnd() {
      if (flag != nullptr) *flag = false;
    }
  } transferEnd{inProgress};
  if (info.hostType == fileTransferSendingSide) {
    sendFile();
  } else {
    receiveFile();
  }
  markForCleanupIfRequested();
}

void FileTransferSocketThread::sendFile() {
  // Two senders cannot listen on one port: a later one waits for the earlier one's transfer.
  PortClaim claim(info.serverPort);
  Chrono waited(true);
  while (!claim.tryTake()) {
    if (getQuitStatus()) return;
    if (waited.getMillis() >= fileTransferWaitMilliseconds) {
      KORVANE_TRACE(SystemFlags::debugError,
                    " file transfer: port %d stayed in use, [%s] was not sent\n", info.serverPort,
                    info.fileName.c_str());
      return;
    }
    Shared::Platform::sleep(portPollMilliseconds);
  }

  // Basic mode: the transfer port is neither announced on the LAN nor part of the gateway state
  // of the game's own listening socket.
  ServerSocket server(true);
  server.bind(info.serverPort);
  server.listen(1);
  Chrono listening(true);
  while (!getQuitStatus() && listening.getMillis() < fileTransferWaitMilliseconds) {
    if (!server.hasDataToReadWithWait(acceptPollMicroseconds)) continue;
    std::unique_ptr<Socket> connection = server.accept(true);
    if (!connection) continue;
    // Non-blocking, so that a peer that stops sending holds the port for a bounded time only.
    connection->setBlock(false);
    if (serveConnection(*connection, info.fileName) == Connection::ended) return;
  }
  if (!getQuitStatus()) {
    KORVANE_TRACE(SystemFlags::debugError,
                  " file transfer: no client fetched [%s] from port %d in time\n",
                  info.fileName.c_str(), info.serverPort);
  }
}

void FileTransferSocketThread::receiveFile() {
  const auto fail = [this](const std::string &reason) {
    KORVANE_TRACE(SystemFlags::debugError, " file transfer of [%s] from %s:%d failed: %s\n",
                  info.fileName.c_str(), info.serverIp.c_str(), info.serverPort, reason.c_str());
  };
  if (!isPlainRelativePath(info.fileName)) {
    fail("the name is no relative content path");
    return;
  }
  if (info.fileName.size() > maxTransferFileNameLength) {
    fail("the name is longer than a transfer description holds");
    return;
  }
  // Once a sender was met, that it sent the request away says more than the silence after it.
  std::string problem;
  const auto attempt = [&]() -> Attempt {
    ClientSocket client;
    client.setBlock(false);
    client.connect(IpAddress(info.serverIp), info.serverPort);
    if (!client.isConnected()) {
      if (problem.empty()) problem = "nobody listens there";
      return Attempt::unanswered;
    }
    TransferPacket packet = packDescription(FileInfo{info.fileName, 0, 0});
    TransferPacket description{};
    if (!sendPacket(client, packet) || !receivePacket(client, packet) ||
        !receivePacket(client, description)) {
      problem = "the host did not send the file";
      return Attempt::unanswered;
    }
    const std::optional<FileInfo> offered = readDescription(description);
    if (!offered) {
      problem = "the host did not send the file";
      return Attempt::unanswered;
    }
    if (offered->fileSize > maxReceivedFileBytes) {
      fail(formatText("the host announced %llu bytes, more than a content file may have",
                      static_cast<unsigned long long>(offered->fileSize)));
      return Attempt::failed;
    }
    ReceivedFile file(info.localPath.empty() ? info.fileName : info.localPath);
    const TransferPacket acknowledgement = packAcknowledgement();
    std::vector<char> block(transferBlockSize);
    uint64_t left = offered->fileSize;
    // An answer that does not get through shows as the next block not arriving; after the last
    // block every byte is here, and the checksum tells whether they are the right ones.
    sendPacket(client, acknowledgement);
    while (true) {
      const std::size_t size =
          left < transferBlockSize ? static_cast<std::size_t>(left) : transferBlockSize;
      if (!receiveBytes(client, block.data(), size)) {
        fail(formatText("the connection ended after %llu of %llu bytes",
                        static_cast<unsigned long long>(file.getBytesWritten()),
                        static_cast<unsigned long long>(offered->fileSize)));
        return Attempt::failed;
      }
      file.write(block.data(), size);
      sendPacket(client, acknowledgement);
      left -= size;
      if (size < transferBlockSize) break;
    }
    file.commit(offered->fileSize, offered->fileCRC);
    return Attempt::received;
  };

  try {
    Chrono asking(true);
    while (!getQuitStatus()) {
      switch (attempt()) {
        case Attempt::received:
          KORVANE_TRACE(SystemFlags::debugNetwork, " file transfer: [%s] received\n",
                        info.fileName.c_str());
          return;
        case Attempt::failed:
          return;
        case Attempt::unanswered:
          break;
      }
      if (asking.getMillis() >= fileTransferWaitMilliseconds) {
        fail(problem);
        return;
      }
      Shared::Platform::sleep(retryPauseMilliseconds);
    }
  } catch (const std::exception &e) {
    fail(e.what());
  }
}

}  // namespace Game
}  // namespace Vrell
