// A 10 MB file fetched from the host's FTP engine over loopback (PASV, then RETR), the way a
// lobby client fetches a map or a tileset; the goal is under half a second a file.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "platform/posix/ftp_server/ftp_engine.h"
#include "support/network_namespace.h"

namespace {

using namespace Shared::Platform;

constexpr uint16_t benchPort = 61358;
constexpr std::size_t fileBytes = 10 * 1024 * 1024;
constexpr double goalSeconds = 0.5;

// Before benchmark's main starts any thread: its own network, so its fixed ports meet nobody.
const bool ownNetwork = [] {
  // This runs during static initialisation and keeps the outcome, which the benchmark checks
  // before it touches a port.
  std::string whyNot;
  const bool entered = KorvaneTest::enterOwnNetworkNamespace(whyNot);
  if (!entered)
    std::fprintf(stderr, "ftp_transfer_bench: no network of its own: %s\n", whyNot.c_str());
  return entered;
}();

// Returns a connected socket that the caller must close, or -1 once the failed one is closed.
int connectTo(uint16_t port) {
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

// Reads one byte at a time so that nothing after the line end is taken from the socket: a second
// reply that arrived in the same segment stays there for the next call. The line keeps its CR LF,
// and comes back short or empty if the connection ends or fails.
std::string readLine(int handle) {
  std::string line;
  char c;
  while (recv(handle, &c, 1, 0) == 1) {
    line += c;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
  }
  return line;
}

// Takes exactly one reply line. A command answered by two, as RETR is, leaves the second for a
// separate readLine.
std::string command(int handle, const std::string &text) {
  const std::string line = text + "\r\n";
  send(handle, line.data(), line.size(), MSG_NOSIGNAL);
  return readLine(handle);
}

}  // namespace

static void BM_FtpRetrTenMegabytes(benchmark::State &state) {
  if (!ownNetwork) {
    state.SkipWithError("no network namespace of its own");
    return;
  }
  KorvaneBench::ScratchDir scratch("ftp");
  const std::string root = (scratch.dir / "root").string();
  std::filesystem::create_directories(root);
  {
    std::ofstream out(root + "/big.bin", std::ios::binary);
    std::string block(1 << 20, 'k');
    // Ten passes of a 1 MiB block give exactly fileBytes, the count each download is checked
    // against.
    for (std::size_t written = 0; written < fileBytes; written += block.size()) out << block;
  }
  ftpAddAccount("maps", "pw", root.c_str(), FTP_ACC_RD | FTP_ACC_LS | FTP_ACC_DIR);
  if (ftpStartServer(benchPort) != 0) {
    state.SkipWithError("the engine cannot listen");
    return;
  }
  // Atomic because this thread clears it while the engine thread tests it between calls of
  // ftpExecute.
  std::atomic<bool> running{true};
  std::thread engine([&] {
    while (running) ftpExecute();
  });
  const int control = connectTo(benchPort);
  // The greeting comes unasked; left unread, it would be taken for the reply to USER and shift
  // each later reply by one.
  readLine(control);
  command(control, "USER maps");
  command(control, "PASS pw");
  int a, b, c, d, p1, p2;
  std::sscanf(command(control, "PASV").c_str(), "227 Entering passive mode (%d,%d,%d,%d,%d,%d)", &a,
              &b, &c, &d, &p1, &p2);
  // The reply carries the port as two bytes, high one first: 200,10 means 200 * 256 + 10 = 51210.
  // PASV is sent once, so each iteration connects to this same port.
  const uint16_t dataPort = static_cast<uint16_t>(p1 * 256 + p2);

  std::vector<char> buffer(1 << 16);
  double slowest = 0;
  for (auto _ : state) {
    const auto started = KorvaneBench::Clock::now();
    const int data = connectTo(dataPort);
    command(control, "RETR big.bin");
    std::size_t received = 0;
    // The file's end is marked by the server closing the data connection, when recv returns 0; an
    // error ends the loop too, and the byte count below then tells.
    for (ssize_t got; (got = recv(data, buffer.data(), buffer.size(), 0)) > 0;)
      received += static_cast<std::size_t>(got);
    // Reading the closing reply keeps the control connection in step for the next RETR and puts
    // the transfer's completion inside the timed span.
    readLine(control);  // 226 File send OK
    close(data);
    const double seconds =
        std::chrono::duration<double>(KorvaneBench::Clock::now() - started).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    if (received != fileBytes) state.SkipWithError("the file arrived short");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes));
  state.counters["slowest_s"] = slowest;
  state.counters["goal_s"] = goalSeconds;
  std::printf("ftp RETR of 10 MB: slowest %.3f s, %.1f MB/s at that, goal under %.1f s\n", slowest,
              fileBytes / slowest / 1e6, goalSeconds);
  command(control, "QUIT");
  close(control);
  // The flag has to fall before the join, or the engine loop would never end; the server is shut
  // down only after that thread has stopped using it.
  running = false;
  engine.join();
  ftpShutdownServer();
  ftpRemoveAccount("maps");
}
BENCHMARK(BM_FtpRetrTenMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond);
