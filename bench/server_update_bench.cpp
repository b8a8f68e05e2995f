// One lobby update pass of the host with seven introduced, idle clients and one listening slot:
// the pass that every program update runs while the players wait in the lobby. Its goal is a
// median under 1 ms; the "median_ms" counter gives it, and the end of the run prints it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "facilities/game_util.h"
#include "free_port.h"
#include "global/config.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/object_cache.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "util/properties.h"

namespace {

using Vrell::Game::NetworkMessageIntro;
using Vrell::Game::ServerInterface;

constexpr int idleClients = 7;
constexpr int listeningSlot = 7;
constexpr double goalMilliseconds = 1.0;

// Runs the host's passes until the condition holds, a few seconds at most.
template <typename Condition>
void updateUntil(ServerInterface &server, Condition condition, const char *what) {
  for (int pass = 0; pass < 500 && !condition(); ++pass) {
    server.update();
    Shared::Platform::sleep(5);
  }
  if (!condition()) {
    std::fprintf(stderr, "server_update_bench: %s\n", what);
    std::exit(1);
  }
}

void BM_LobbyUpdatePass(benchmark::State &state) {
  KorvaneBench::ScratchDir scratch("server-update");
  const int gamePort = KorvaneBench::freeLoopbackPort();
  std::ofstream(scratch.file("vrell.ini"))
      << "UserData_Root=" << scratch.file("user/") << "\nPortServer=" << gamePort
      << "\nServerAdminPort=" << KorvaneBench::freeLoopbackPort() << "\nEnableFTPServer=false\n"
      << "EnableNewThreadManager=false\n";
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  // The host finds its maps, tilesets and tech trees in the repository's data.
  (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_"))["data"] = KORVANE_SOURCE_DIR "/";
  Vrell::Game::Config::getInstance();

  ServerInterface server(false);
  std::vector<std::unique_ptr<Shared::Platform::ClientSocket>> clients;
  for (int i = 0; i < idleClients; ++i) {
    server.addSlot(i);
    auto client = std::make_unique<Shared::Platform::ClientSocket>();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), gamePort);
    updateUntil(
        server, [&] { return server.isClientConnected(i); }, "a client was not seated");
    NetworkMessageIntro hostIntro;
    if (!hostIntro.receive(client.get())) {
      std::fprintf(stderr, "server_update_bench: no introduction from the host\n");
      std::exit(1);
    }
    const std::string name = "idle" + std::to_string(i);
    NetworkMessageIntro answer(
        hostIntro.getSessionId(), Vrell::Game::getNetworkVersionWithRevision(), name,
        hostIntro.getPlayerIndex(), Vrell::Game::nmgstOk, 0, 0, "english", 0, name + "-uuid");
    answer.send(client.get());
    clients.push_back(std::move(client));
  }
  updateUntil(
      server, [&] { return server.getConnectedSlotCount(true) == idleClients; },
      "the clients' introductions were not handled");
  server.addSlot(listeningSlot);

  std::vector<double> millis;
  for (auto _ : state) {
    const auto start = KorvaneBench::Clock::now();
    server.update();
    millis.push_back(KorvaneBench::secondsSince(start) * 1000.0);
  }
  std::sort(millis.begin(), millis.end());
  const double median = millis.empty() ? 0.0 : millis[millis.size() / 2];
  state.counters["median_ms"] = median;
  std::printf(
      "lobby update pass, %d idle clients and a listening slot: median %.3f ms (goal: "
      "under %.0f ms)\n",
      idleClients, median, goalMilliseconds);
}

}  // namespace

// One run of a fixed count: the settings are read once per program, and the host and its
// clients are made for that one run.
BENCHMARK(BM_LobbyUpdatePass)->Unit(benchmark::kMicrosecond)->Iterations(2000);
