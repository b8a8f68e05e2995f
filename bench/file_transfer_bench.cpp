// A 64 MiB content file over loopback through the game's two transfer threads, beside a bare
// socket loop of the same lock step (512-byte blocks, each answered by 256 bytes) on plain
// blocking sockets: the transfer's own cost is what it adds to the round trips, which dominate
// both. Counters: the seconds of each, their ratio and the rate of each in MB/s.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_compare.h"
#include "free_port.h"
#include "network/file_transfer_packet.h"
#include "network/file_transfer_socket_thread.h"
#include "platform/common/base_thread.h"

namespace {

using Vrell::Game::FileTransferInfo;
using Vrell::Game::FileTransferSocketThread;

constexpr std::size_t fileBytes = Vrell::Game::maxReceivedFileBytes;
constexpr std::size_t blockBytes = Vrell::Game::transferBlockSize;
constexpr std::size_t answerBytes = Vrell::Game::transferPacketSize;
const std::string fileName = "maps/transfer_bench.bin";

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// The file to move, in a folder of the benchmark's own, which both threads share as their
// working folder. The folder goes when the program ends: a run would otherwise leave 64 MiB
// behind on every machine that runs it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
      std::perror("file_transfer_bench: no scratch folder");
      std::exit(1);
    }
    path = pattern;
    std::filesystem::create_directories("maps");
    std::vector<char> content(fileBytes);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(fileName, std::ios::binary).write(content.data(), content.size());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

 private:
  std::filesystem::path path;
};

ino_t inodeOf(const std::string &path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

// One transfer, until the received file has taken the host's copy's place (both share the
// folder). The threads delete themselves; the next sender waits for this one's port.
void transferOnce(int gamePort, std::vector<FileTransferSocketThread *> &threads) {
  const ino_t before = inodeOf(fileName);
  for (const int side : {Vrell::Game::fileTransferSendingSide, 0}) {
    auto *thread =
        new FileTransferSocketThread(FileTransferInfo{side, "127.0.0.1", gamePort, fileName, ""});
    thread->start();
    threads.push_back(thread);
  }
  while (inodeOf(fileName) == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool sendAll(int fd, const char *data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t sent = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool receiveAll(int fd, char *data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = ::recv(fd, data + done, size - done, 0);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The same lock step on bare sockets: blocks from memory, answers counted but not read.
void bareLoopOnce(int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const sockaddr_in address = loopback(port);
  if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    std::perror("file_transfer_bench: the bare loop cannot listen");
    std::exit(1);
  }
  std::thread receiver([port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) std::exit(1);
    std::vector<char> block(blockBytes);
    std::vector<char> answer(answerBytes, 0x47);
    for (std::size_t left = fileBytes; left > 0; left -= blockBytes) {
      if (!receiveAll(fd, block.data(), blockBytes) || !sendAll(fd, answer.data(), answer.size())) {
        std::exit(1);
      }
    }
    ::close(fd);
  });
  const int fd = ::accept(listener, nullptr, nullptr);
  std::vector<char> block(blockBytes, 1);
  std::vector<char> answer(answerBytes);
  for (std::size_t left = fileBytes; left > 0; left -= blockBytes) {
    if (!sendAll(fd, block.data(), blockBytes) || !receiveAll(fd, answer.data(), answer.size())) {
      std::exit(1);
    }
  }
  receiver.join();
  ::close(fd);
  ::close(listener);
}

void BM_FileTransferAgainstBareLockStep(benchmark::State &state) {
  static const ScratchFolder folder;
  const int transferPort = KorvaneBench::freeLoopbackPort();
  const int gamePort = transferPort - Vrell::Game::fileTransferPortOffset;
  std::vector<FileTransferSocketThread *> threads;
  KorvaneBench::compareInterleaved(
      state, 1, [&] { transferOnce(gamePort, threads); },
      [&] { bareLoopOnce(KorvaneBench::freeLoopbackPort()); });
  for (FileTransferSocketThread *thread : threads) {
    while (!Shared::PlatformCommon::BaseThread::isThreadDeleted(thread)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const double megabytes = static_cast<double>(fileBytes) / 1e6;
  state.counters["ours_MBps"] = megabytes / state.counters["ours_s"];
  state.counters["yardstick_MBps"] = megabytes / state.counters["yardstick_s"];
  std::printf("file transfer: %.1f MB/s, bare lock step: %.1f MB/s, ratio %.2f\n",
              static_cast<double>(state.counters["ours_MBps"]),
              static_cast<double>(state.counters["yardstick_MBps"]),
              static_cast<double>(state.counters["ratio"]));
}
BENCHMARK(BM_FileTransferAgainstBareLockStep)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
