// The eight-peer match between processes over a bad network: a host and seven clients of
// korvane_net_peer, 1,200 frames, each client through its own korvane_net_relay (30 +- 20 ms a
// chunk, cut writes, 2 % held 250 ms). Each client reports its waits for the host's keyframes;
// the goal is a 99th percentile under 500 ms for every client. The counters give the worst
// client's median and 99th percentile, and the end of the run prints them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "free_port.h"
#include "support/child_process.h"

namespace {

using KorvaneTest::ChildProcess;
using std::chrono::seconds;

constexpr int peers = 8;
constexpr int frames = 1200;
constexpr double goalMilliseconds = 500.0;

// The figure that follows the label in a client's closing line; negative when it is missing.
double figure(const std::string &errors, const std::string &label) {
  const std::size_t at = errors.find(label);
  if (at == std::string::npos) return -1;
  return std::atof(errors.c_str() + at + label.size());
}

void BM_EightPeerKeyframeWait(benchmark::State &state) {
  KorvaneBench::ScratchDir scratch("eight-peer");
  const std::string data = std::string("--data=") + KORVANE_SOURCE_DIR;
  double worstMedian = 0;
  double worstPercentile = 0;
  for (auto _ : state) {
    const int hostPort = KorvaneBench::freeLoopbackPort();
    ChildProcess host(KORVANE_NET_PEER,
                      {data, "--host", "--peers=" + std::to_string(peers),
                       "--frames=" + std::to_string(frames), "--port=" + std::to_string(hostPort)},
                      scratch.file("host"));
    const auto limit = std::chrono::steady_clock::now() + seconds(60);
    while (host.errors().find("hosting on port") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::unique_ptr<ChildProcess>> relays;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 1; i < peers; ++i) {
      const int relayPort = KorvaneBench::freeLoopbackPort();
      relays.push_back(std::make_unique<ChildProcess>(
          KORVANE_NET_RELAY,
          std::vector<std::string>{"--listen=" + std::to_string(relayPort),
                                   "--to=127.0.0.1:" + std::to_string(hostPort),
                                   "--seed=" + std::to_string(i)},
          scratch.file("relay" + std::to_string(i))));
      if (!relays.back()->awaitOutput("listening on port", seconds(10))) {
        state.SkipWithError("a relay did not listen");
        return;
      }
      clients.push_back(std::make_unique<ChildProcess>(
          KORVANE_NET_PEER,
          std::vector<std::string>{data, "--join=127.0.0.1:" + std::to_string(relayPort),
                                   "--frames=" + std::to_string(frames)},
          scratch.file("client" + std::to_string(i))));
    }
    for (auto &client : clients) {
      if (client->wait(seconds(300)) != 0) {
        std::fprintf(stderr, "%s", client->errors().c_str());
        state.SkipWithError("a client failed");
        return;
      }
      worstMedian = std::max(worstMedian, figure(client->errors(), "keyframe wait median "));
      worstPercentile = std::max(worstPercentile, figure(client->errors(), "99th percentile "));
    }
    host.wait(seconds(60));
    for (auto &relay : relays) relay->killNow();
  }
  state.counters["worst_median_ms"] = worstMedian;
  state.counters["worst_p99_ms"] = worstPercentile;
  std::printf(
      "eight peers over relays, %d frames: a client's wait for a keyframe, worst median %.3f ms, "
      "worst 99th percentile %.3f ms (goal: under %.0f ms)\n",
      frames, worstMedian, worstPercentile, goalMilliseconds);
}

}  // namespace

// One match: it plays half a minute at the shell's pace.
BENCHMARK(BM_EightPeerKeyframeWait)->Unit(benchmark::kSecond)->Iterations(1);
