// One content file moved from the host to a client over a connection of its own, on the host's
// game port plus fileTransferPortOffset. The host starts a sending thread when a client asks for a
// file, the client a receiving thread right after asking; the two meet on the transfer port,
// exchange descriptions of the file, and the file flows in lock step: each block of
// transferBlockSize bytes is answered by an acknowledgement.
//
// Several transfers may be under way at once, and every one uses the same port: one sender of the
// process holds the port at a time and the others wait for it, a sender that meets another
// client's request sends it away and listens again, and a receiver sent away (or not answered)
// asks again until fileTransferWaitMilliseconds have passed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/common/base_thread.h"

namespace Vrell {
namespace Game {

constexpr int fileTransferPortOffset = 100;
// How long a sender waits for the port and then for its client, and how long a receiver keeps
// asking; a client asks for one file at a time and the host serves the other clients meanwhile.
constexpr int64_t fileTransferWaitMilliseconds = 30000;
// No map, tileset or tech-tree file comes near this size; a host (or a stranger on the port) that
// announces more is refused before anything is written.
constexpr uint64_t maxReceivedFileBytes = 64ull * 1024 * 1024;

constexpr int fileTransferSendingSide = 1;

struct FileTransferInfo {
  // fileTransferSendingSide: the host, which listens and sends; any other value: the client,
  // which connects and receives.
  int hostType = 0;
  // The host's dotted IPv4 address, for the receiving side.
  std::string serverIp;
  // The host's game port; the thread adds fileTransferPortOffset.
  int serverPort = 0;
  // The relative path of the content file as the host names it.
  std::string fileName;
  // Where the receiving side writes it; fileName when empty.
  std::string localPath;
};

// Deletes itself once execute ends, unless its creator keeps it (setDeleteSelfOnExit(false)): a
// creator that may end before the transfer does keeps it, since deleting it stops the transfer
// and waits for its end, and a transfer left running would outlive the program's logs. Failures
// go to the error log.
class FileTransferSocketThread : public Shared::PlatformCommon::BaseThread {
 public:
  explicit FileTransferSocketThread(FileTransferInfo info);
  ~FileTransferSocketThread() override;

  void execute() override;
  // Cleared when the body ends, so that a creator that keeps no reference to the thread can tell
  // that the transfer is over. Set before start.
  void setInProgressFlag(std::shared_ptr<std::atomic<bool>> flag) { inProgress = std::move(flag); }

 private:
  void sendFile();
  void receiveFile();

  FileTransferInfo info;
  std::shared_ptr<std::atomic<bool>> inProgress;
};

}  // namespace Game
}  // namespace Vrell
