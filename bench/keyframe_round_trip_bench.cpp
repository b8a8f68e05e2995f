// A keyframe's round trip on loopback: from the host's updateKeyframe to the moment each client's
// updateKeyframe has taken the list, with 1 and with 7 clients in a launched match whose every
// client already waits for the frame; the next keyframe goes out once every client took the last.
// Goals: a median under 1 ms and a 99th percentile under 10 ms; the counters give both, and the
// end of each run prints them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "free_port.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "network/client_interface.h"
#include "network/server_interface.h"
#include "platform/common/object_cache.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "util/properties.h"
#include "world_run/world_run_match.h"

namespace {

using namespace Vrell::Game;
using KorvaneBench::Clock;

constexpr double medianGoalMilliseconds = 1.0;
constexpr double percentileGoalMilliseconds = 10.0;
// The host's pause before each keyframe, so that every client waits for it already.
constexpr int settleMilliseconds = 2;

template <typename Condition>
void passUntil(Condition condition, const char *what) {
  for (int pass = 0; pass < 2000 && !condition(); ++pass) Shared::Platform::sleep(5);
  if (!condition()) {
    std::fprintf(stderr, "keyframe_round_trip_bench: %s\n", what);
    std::exit(1);
  }
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void useSettings(const KorvaneBench::ScratchDir &scratch) {
  static bool done = false;
  if (done) return;
  done = true;
  std::ofstream(scratch.file("vrell.ini"))
      << "UserData_Root=" << scratch.file("user/")
      << "\nServerAdminPort=" << KorvaneBench::freeLoopbackPort() << "\nEnableFTPServer=false\n"
      << "EnableNewThreadManager=false\n";
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_"))["data"] = KORVANE_SOURCE_DIR "/";
  Config::getInstance();
  Shared::Platform::RuntimeFlags::headless = true;
}

void BM_KeyframeRoundTrip(benchmark::State &state) {
  static KorvaneBench::ScratchDir scratch("keyframe-round-trip");
  useSettings(scratch);
  const int clientCount = static_cast<int>(state.range(0));
  const int gamePort = KorvaneBench::freeLoopbackPort();
  Config::getInstance().setString("PortServer", std::to_string(gamePort), true);

  ServerInterface server(false);
  KorvaneWorldRun::WorldRunOptions pack =
      KorvaneWorldRun::packMatchOptions(KORVANE_SOURCE_DIR "/", clientCount + 1, 0);
  pack.networkMatch = true;
  GameSettings settings = KorvaneWorldRun::matchSettings(pack);
  const int framePeriod = settings.getNetworkFramePeriod();
  server.setGameSettings(&settings, false);
  std::vector<std::unique_ptr<ClientInterface>> clients;
  for (int i = 1; i <= clientCount; ++i) {
    server.addSlot(i);
    // The host tells its players apart by this identity.
    Config::getInstance().setString("PlayerId", "round-trip-" + std::to_string(i), true);
    Config::getInstance().setString("NetPlayerName", "client" + std::to_string(i), true);
    auto client = std::make_unique<ClientInterface>();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), gamePort);
    passUntil(
        [&] {
          server.update();
          client->updateLobby();
          return server.getConnectedSlotCount(true) == i && client->getIntroDone();
        },
        "a client was not introduced");
    clients.push_back(std::move(client));
  }
  passUntil(
      [&] {
        server.update();
        return server.launchGame(&settings);
      },
      "the host did not launch");
  for (auto &client : clients) {
    passUntil(
        [&] {
          client->updateLobby();
          return client->getLaunchGame();
        },
        "a client was not launched");
  }
  {
    std::vector<std::thread> loading;
    for (auto &client : clients) {
      loading.emplace_back([&client] { client->waitUntilReady(nullptr); });
    }
    server.waitUntilReady(nullptr);
    for (std::thread &thread : loading) thread.join();
  }

  // One keyframe per iteration; the clients' game threads wait for each in turn.
  const int keyframes = static_cast<int>(state.max_iterations);
  std::vector<std::atomic<int64_t>> sentAt(static_cast<std::size_t>(keyframes) + 1);
  std::vector<std::vector<double>> trips(clients.size());
  // Takes of the current keyframe: the next goes out once every client has its list, so that a
  // client held up once does not carry its delay into the keyframes after.
  std::atomic<int> taken{0};
  std::vector<std::thread> takers;
  for (std::size_t c = 0; c < clients.size(); ++c) {
    takers.emplace_back([&, c] {
      for (int k = 1; k <= keyframes; ++k) {
        clients[c]->updateKeyframe(k * framePeriod);
        const int64_t now = Clock::now().time_since_epoch().count();
        trips[c].push_back(static_cast<double>(now - sentAt[static_cast<std::size_t>(k)].load()) /
                           1e6);
        clients[c]->getPendingCommands().clear();
        ++taken;
      }
    });
  }
  int k = 0;
  for (auto _ : state) {
    while (taken.load() < k * clientCount) std::this_thread::yield();
    ++k;
    Shared::Platform::sleep(settleMilliseconds);
    sentAt[static_cast<std::size_t>(k)] = Clock::now().time_since_epoch().count();
    server.updateKeyframe(k * framePeriod);
    server.getPendingCommands().clear();
  }
  for (std::thread &taker : takers) taker.join();

  std::vector<double> all;
  for (const auto &own : trips) all.insert(all.end(), own.begin(), own.end());

  const double median = percentile(all, 0.5);
  const double p99 = percentile(all, 0.99);
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  std::printf(
      "keyframe round trip, %d client(s): median %.3f ms (goal: under %.0f ms), 99th percentile "
      "%.3f ms (goal: under %.0f ms)\n",
      clientCount, median, medianGoalMilliseconds, p99, percentileGoalMilliseconds);
  for (auto &client : clients) client->close();
}

}  // namespace

// A fixed count of keyframes: the host and its clients are made for each run.
BENCHMARK(BM_KeyframeRoundTrip)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(500);
