// A TCP relay that spoils a connection the way a poor network does, for tests of matches between
// processes: every chunk read from one end reaches the other 30 +- 20 ms later, in order; 2 % of
// the chunks are held 250 ms more (and everything behind them), as a lost segment's resend
// holds a stream; and every chunk is written in pieces of random sizes, so that the reader sees
// messages cut anywhere. The draws come from the seed, so a run can be repeated.
//
//   korvane_net_relay --listen=<port> --to=<address>:<port> --seed=<number>
//
// It listens on 127.0.0.1, prints "listening on port <port>" once it does, and relays every
// connection it accepts to the target until it is stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the relay does to a chunk.
constexpr int meanDelayMilliseconds = 30;
constexpr int delaySpreadMilliseconds = 20;
constexpr double heldFraction = 0.02;
constexpr int holdMilliseconds = 250;
// The most read at once: one chunk.
constexpr std::size_t chunkBytes = 4096;

struct Options {
  int listenPort = 0;
  std::string targetAddress;
  int targetPort = 0;
  uint64_t seed = 0;
};

std::string usage() {
  return "usage: korvane_net_relay --listen=<port> --to=<address>:<port> --seed=<number>\n";
}

long parseNumber(const std::string &text, const char *what, long low, long high) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    throw std::runtime_error(std::string("Invalid ") + what + " [" + text + "]\n" + usage());
  }
  return value;
}

Options parseArguments(int argc, char **argv) {
  Options options;
  bool seedGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--listen=", 0) == 0) {
      options.listenPort = static_cast<int>(parseNumber(arg.substr(9), "port", 1, 65535));
    } else if (arg.rfind("--to=", 0) == 0) {
      const std::string value = arg.substr(5);
      const std::size_t colon = value.rfind(':');
      in_addr ignored{};
      if (colon == std::string::npos ||
          inet_pton(AF_INET, value.substr(0, colon).c_str(), &ignored) != 1) {
        throw std::runtime_error("Invalid target [" + value + "]\n" + usage());
      }
      options.targetAddress = value.substr(0, colon);
      options.targetPort = static_cast<int>(parseNumber(value.substr(colon + 1), "port", 1, 65535));
    } else if (arg.rfind("--seed=", 0) == 0) {
      options.seed = static_cast<uint64_t>(parseNumber(arg.substr(7), "seed", 0, 2147483647));
      seedGiven = true;
    } else {
      throw std::runtime_error("Unknown argument [" + arg + "]\n" + usage());
    }
  }
  if (options.listenPort == 0 || options.targetPort == 0 || !seedGiven) {
    throw std::runtime_error("Missing arguments\n" + usage());
  }
  return options;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// One direction of a connection: a reader that stamps each chunk with its delivery time, and a
// writer that delivers the chunks at their times, cut into pieces.
class Pump {
 public:
  Pump(int from, int to, uint64_t seed) : from(from), to(to), random(seed) {}

  void run() {
    std::thread writer([this] { deliver(); });
    read();
    writer.join();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::vector<unsigned char> bytes;  // empty: the end of the stream
  };

  void read() {
    Clock::time_point lastDue = Clock::now();
    std::uniform_int_distribution<int> delay(meanDelayMilliseconds - delaySpreadMilliseconds,
                                             meanDelayMilliseconds + delaySpreadMilliseconds);
    std::bernoulli_distribution held(heldFraction);
    for (;;) {
      std::vector<unsigned char> buffer(chunkBytes);
      ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      int wait = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        wait = delay(random) + (held(random) ? holdMilliseconds : 0);
      }
      // Never before an earlier chunk: a stream keeps its order.
      lastDue = std::max(lastDue, Clock::now() + milliseconds(wait));
      {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({lastDue, std::move(buffer)});
      }
      ready.notify_one();
      if (got <= 0) return;
    }
  }

  void deliver() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [this] { return !queue.empty(); });
        chunk = std::move(queue.front());
        queue.pop_front();
      }
      std::this_thread::sleep_until(chunk.due);
      if (chunk.bytes.empty() || failed) {
        // The end of one direction is passed on; a failed write ends the reading side too.
        shutdown(to, SHUT_WR);
        if (failed) shutdown(from, SHUT_RD);
        if (chunk.bytes.empty()) return;
        continue;
      }
      std::size_t offset = 0;
      while (offset < chunk.bytes.size() && !failed) {
        std::size_t piece = 0;
        {
          std::lock_guard<std::mutex> lock(mutex);
          piece =
              std::uniform_int_distribution<std::size_t>(1, chunk.bytes.size() - offset)(random);
        }
        if (!writeAll(to, chunk.bytes.data() + offset, piece)) failed = true;
        offset += piece;
      }
    }
  }

  int from;
  int to;
  std::mt19937_64 random;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Chunk> queue;
  bool failed = false;  // the writer's own
};

int connectTo(const Options &options) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.targetPort));
  inet_pton(AF_INET, options.targetAddress.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void noDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

void relay(int client, const Options &options, uint64_t seed) {
  const int target = connectTo(options);
  if (target < 0) {
    std::fprintf(stderr, "korvane_net_relay: cannot connect to %s:%d: %s\n",
                 options.targetAddress.c_str(), options.targetPort, std::strerror(errno));
    close(client);
    return;
  }
  noDelay(client);
  noDelay(target);
  Pump up(client, target, seed * 2);
  Pump down(target, client, seed * 2 + 1);
  std::thread upThread([&] { up.run(); });
  down.run();
  upThread.join();
  close(target);
  close(client);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    const Options options = parseArguments(argc, argv);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.listenPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0) {
      throw std::runtime_error("Cannot listen on port " + std::to_string(options.listenPort) +
                               ": " + std::strerror(errno));
    }
    std::printf("listening on port %d\n", options.listenPort);
    std::fflush(stdout);
    for (uint64_t connection = 0;; ++connection) {
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("Cannot accept: ") + std::strerror(errno));
      }
      // Each connection draws from a seed of its own, made from the relay's.
      std::thread(relay, client, options, options.seed * 1000003 + connection).detach();
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "korvane_net_relay: %s", e.what());
    return EXIT_FAILURE;
  }
}
