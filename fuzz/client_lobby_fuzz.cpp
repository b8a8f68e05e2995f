// A hostile host's bytes as a joined client's lobby reads them over a loopback connection: the
// input is everything the host sent before closing its end, in the raw encoding. The lobby's
// updates run until it has read everything or closed the connection. A file the client asks for
// arrives as a transfer that announces too many bytes, so that no transfer outlives its input.
// Whatever came, every file the client asks for lies below its own content folders and no file
// outside them changes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "fuzz_support.h"
#include "global/process_state.h"
#include "network/client_interface.h"
#include "network/file_transfer_packet.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_interface.h"
#include "network/network_message_factory.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/posix/socket.h"

namespace {

namespace fs = std::filesystem;
using namespace Vrell::Game;

// A lobby handles one message per update: at most one update per byte.
constexpr std::size_t maxInputBytes = 16384;

std::string contentFolder() {
  return KorvaneFuzz::scratchFolder() + "content/";
}

// Where the client keeps its content checksums between runs, as the game's own cache folder:
// rewritten by every comparison, so not part of what a host may not change.
std::string checksumCacheFolder() {
  return KorvaneFuzz::scratchFolder() + "cache/";
}

// A listening socket on 127.0.0.1; -1 when the port is taken.
int listenOn(int port) {
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
      ::listen(handle, 4) != 0) {
    ::close(handle);
    return -1;
  }
  return handle;
}

// The game port and the transfer port above it, both listening.
struct Listeners {
  int gamePort = 0;
  int game = -1;
  int transfer = -1;
};

const Listeners &listeners() {
  static const Listeners found = [] {
    Listeners result;
    for (int port = 40000 + ::getpid() % 5000; port < 60000; port += 7) {
      result.game = listenOn(port);
      if (result.game < 0) continue;
      result.transfer = listenOn(port + fileTransferPortOffset);
      if (result.transfer >= 0) {
        result.gamePort = port;
        return result;
      }
      ::close(result.game);
    }
    KorvaneFuzz::finding("no free pair of loopback ports");
  }();
  return found;
}

// The accepted connection on a listener, when one waits.
std::unique_ptr<Shared::Platform::Socket> acceptWaiting(int listener) {
  if (!Shared::Platform::Socket::hasDataToReadWithWait(listener, 0)) return nullptr;
  const int handle = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (handle < 0) return nullptr;
  return std::make_unique<Shared::Platform::Socket>(handle);
}

// Sends a waiting transfer away with a file larger than a client takes.
void refuseTransfer() {
  std::unique_ptr<Shared::Platform::Socket> connection = acceptWaiting(listeners().transfer);
  if (connection == nullptr) return;
  TransferPacket request{};
  if (!connection->hasDataToReadWithWait(1000000) ||
      connection->receive(request.data(), static_cast<int>(request.size()), true) <= 0) {
    return;
  }
  const std::optional<FileInfo> asked = readDescription(request);
  if (!asked) return;
  const TransferPacket acknowledgement = packAcknowledgement();
  const TransferPacket description =
      packDescription(FileInfo{asked->fileName, maxReceivedFileBytes + 1, 0});
  connection->send(acknowledgement.data(), static_cast<int>(acknowledgement.size()));
  connection->send(description.data(), static_cast<int>(description.size()));
}

// Whether a name the client asked for lies below one of its content folders, through no link.
bool ownContentFile(const std::string &name) {
  if (!isPlainRelativePath(name)) return false;
  const fs::path path(name);
  auto component = path.begin();
  if (component == path.end() || *component != "content") return false;
  ++component;
  if (component == path.end()) return false;
  const std::string kind = component->string();
  if (kind != "techs" && kind != "tilesets" && kind != "maps" && kind != "scenarios") return false;
  fs::path step = KorvaneFuzz::scratchFolder() + "content/" + kind;
  std::error_code error;
  for (++component; component != path.end(); ++component) {
    step /= *component;
    if (fs::is_symlink(fs::symlink_status(step, error))) return false;
  }
  return true;
}

// Reads what the client sent; every file request must name one of its own content files.
void checkRequests(Shared::Platform::Socket &host) {
  while (host.hasDataToReadWithWait(0)) {
    int8_t type = nmtInvalid;
    if (host.peek(&type, 1, false) != 1) return;
    if (type == nmtSynchNetworkGameDataFileGet) {
      NetworkMessageSynchNetworkGameDataFileGet request;
      if (!request.receive(&host)) return;
      if (!ownContentFile(request.getFileName())) {
        KorvaneFuzz::finding("the client asked for [" + request.getFileName() +
                             "] outside its content folders");
      }
      continue;
    }
    std::unique_ptr<NetworkMessage> message = makeNetworkMessage(type);
    if (message == nullptr) {
      KorvaneFuzz::finding("the lobby sent a message of kind " + std::to_string(type));
    }
    if (!message->receive(&host)) return;
  }
}

// Every file outside the content folders with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> filesOutsideContent() {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(KorvaneFuzz::scratchFolder(), error);
       entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error) break;
    const std::string path = entry->path().string();
    if (path.rfind(contentFolder(), 0) == 0 || path.rfind(checksumCacheFolder(), 0) == 0) {
      entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_regular_file(error)) {
      files[path] = {entry->file_size(error), entry->last_write_time(error)};
    }
  }
  return files;
}

void fuzzLobby(const uint8_t *data, std::size_t size) {
  const auto before = filesOutsideContent();
  {
    ClientInterface client;
    client.connect(Shared::Platform::IpAddress("127.0.0.1"), listeners().gamePort);
    std::unique_ptr<Shared::Platform::Socket> host;
    for (int i = 0; i < 100 && host == nullptr; ++i) {
      host = acceptWaiting(listeners().game);
      if (host == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (host == nullptr) KorvaneFuzz::finding("the client did not connect");
    if (size > 0 && host->send(data, static_cast<int>(size)) != static_cast<int>(size)) {
      KorvaneFuzz::finding("the connection took less than was written");
    }
    ::shutdown(host->getSocketId(), SHUT_WR);
    for (std::size_t update = 0; update <= size + 1 && client.getSocket() != nullptr; ++update) {
      try {
        client.updateLobby();
      } catch (const Shared::Platform::korvane_runtime_error &) {
        break;
      }
      checkRequests(*host);
      refuseTransfer();
    }
    checkRequests(*host);
    for (int i = 0; i < 2000 && client.getFileTransferInProgress(); ++i) {
      refuseTransfer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const auto after = filesOutsideContent();
  for (const auto &[path, state] : after) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != state) {
      KorvaneFuzz::finding("a file outside the content folders changed: " + path);
    }
  }
  for (const auto &[path, state] : before) {
    if (after.count(path) == 0) {
      KorvaneFuzz::finding("a file outside the content folders went: " + path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string content = contentFolder();
  for (const char *kind : {"techs/tideforge", "tilesets/reedmere", "maps", "scenarios/river"}) {
    fs::create_directories(content + kind);
  }
  fs::create_directories(KorvaneFuzz::scratchFolder() + "outside");
  fs::create_directories(checksumCacheFolder());
  Shared::PlatformCommon::setCRCCacheFilePath(checksumCacheFolder());
  fs::create_directory_symlink(KorvaneFuzz::scratchFolder() + "outside", content + "techs/linked");
  std::FILE *tech = std::fopen((content + "techs/tideforge/tideforge.xml").c_str(), "wb");
  if (tech != nullptr) {
    std::fputs("<tech-tree/>", tech);
    std::fclose(tech);
  }
  KorvaneFuzz::useHeadlessGameSettings();
  fs::current_path(KorvaneFuzz::scratchFolder());
  // The content folders are the scratch copy's, below the working folder, not the repository's.
  (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_"))["data"] = content;
  // Shown texts go nowhere; without a hook they would be raised.
  NetworkInterface::setDisplayMessageFunction([](const char *, bool) {});
  ProcessSwitches::useOldProtocol = true;
  listeners();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > maxInputBytes) return 0;
  fuzzLobby(data, size);
  return 0;
}
