// The host lobby's per-frame update on a headless host with seven connected idle clients, each
// a client of this process on loopback (goal: a median under 1 ms a call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "global/config.h"
#include "host_lobby_bench_setting.h"
#include "network/client_interface.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"

namespace {

using namespace Vrell::Game;

constexpr double goalMilliseconds = 1.0;
constexpr int clientCount = 7;

void BM_HostLobbyUpdateWithSevenIdleClients(benchmark::State &state) {
  // The port is picked before the lobby setting is built because both ends need it: it goes into
  // the settings text as PortServer, and each client below connects to the same number.
  const int port = KorvaneBench::freeLoopbackPort();
  KorvaneBench::HostLobbySetting setting(
      "host-lobby-update",
      "PortServer=" + std::to_string(port) + "\nEnableFTPServer=false\nInitialMap=Eight Isles\n",
      nullptr);
  // Destroyed before its successor is built: a plain assignment would construct the new lobby
  // while the old one still existed.
  setting.lobby.reset();
  // The lobby starts its own server.
  setting.lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, true, lpmNewGame, false,
                                                        nullptr, true);
  ServerInterface *server = NetworkManager::getInstance().getServerInterface();
  MenuStateCustomGame &lobby = *setting.lobby;
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    lobby.getControlList(i).setSelectedItemIndex(ctNetwork);
  }
  lobby.updateNetworkSlots();

  std::vector<std::unique_ptr<ClientInterface>> clients;
  // A slot may be null, and a connected one counts only once its introduction has arrived.
  const auto seated = [&] {
    int count = 0;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      ConnectionSlot *slot = server->getSlot(i);
      if (slot != nullptr && slot->isConnected() && slot->getGotIntro()) ++count;
    }
    return count;
  };
  // One at a time: a client answers the host's introduction with the player id and name that
  // the settings hold at that moment.
  for (int i = 0; i < clientCount; ++i) {
    const std::string name = "idle-" + std::to_string(i);
    Config::getInstance().setString("PlayerId", name + "-uuid", true);
    Config::getInstance().setString("NetPlayerName", name, true);
    clients.push_back(std::make_unique<ClientInterface>());
    clients.back()->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Host and clients share this thread, so the loop must drive both sides, earlier clients
    // included. For i = 2 it waits for three seated slots. Running out of the 20 seconds only ends
    // this wait; the count after the loop decides whether to measure.
    while (seated() < i + 1 && std::chrono::steady_clock::now() < end) {
      server->update();
      for (auto &client : clients) client->updateLobby();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (seated() < clientCount) {
    state.SkipWithError("the clients were not seated");
    return;
  }
  // One call outside the timing, so that work left over from the joining does not land in the
  // first sample.
  lobby.update();

  std::vector<double> times;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    lobby.update();
    const double seconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  std::sort(times.begin(), times.end());
  // With 2000 samples this takes index 1000 of the sorted times, the upper of the two middle ones;
  // 0.0004 s becomes 0.4 ms.
  const double median = times.empty() ? 0.0 : times[times.size() / 2] * 1e3;
  // Counted again after the run, so a client lost during the measurement shows as a figure below
  // 7.
  state.counters["clients"] = seated();
  state.counters["median_ms"] = median;
  state.counters["goal_ms"] = goalMilliseconds;
  state.counters["within_goal"] = median <= goalMilliseconds ? 1 : 0;
  // The lobby goes first, then the clients, and the network manager is ended last. The server
  // pointer, and seated with it, must not be used from here on.
  setting.lobby.reset();
  for (auto &client : clients) client->close();
  clients.clear();
  NetworkManager::getInstance().end();
}
BENCHMARK(BM_HostLobbyUpdateWithSevenIdleClients)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

}  // namespace
