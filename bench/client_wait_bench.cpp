// A joined client's keyframe whose list comes 200 ms late: the game thread waits in
// updateKeyframe while the receive thread waits on the socket. Both waits sleep, so the client
// may take little of a core while it waits: the goal is under 5 %. The "cpu_percent" counter
// gives the process's CPU time over the wall time of the waits, and the end of the run prints it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "facilities/game_util.h"
#include "free_port.h"
#include "global/config.h"
#include "network/client_interface.h"
#include "network/network_interface.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "util/properties.h"

namespace {

using Vrell::Game::ClientInterface;

constexpr int lateMilliseconds = 200;
constexpr double goalPercent = 5.0;

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "client_wait_bench: %s\n", what);
  std::exit(1);
}

void BM_ClientWaitsForALateList(benchmark::State &state) {
  KorvaneBench::ScratchDir scratch("client-wait");
  const int gamePort = KorvaneBench::freeLoopbackPort();
  std::ofstream(scratch.file("vrell.ini"))
      << "UserData_Root=" << scratch.file("user/") << "\nNetPlayerName=waiter\n";
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  Vrell::Game::Config::getInstance();
  Vrell::Game::NetworkInterface::setDisplayMessageFunction(
      [](const char *text, bool) { std::fprintf(stderr, "client_wait_bench: %s\n", text); });

  Shared::Platform::ServerSocket listener(true);
  listener.setBindAddress("127.0.0.1");
  listener.bind(gamePort);
  listener.listen(1);
  ClientInterface client;
  client.connect(Shared::Platform::IpAddress("127.0.0.1"), gamePort);
  std::unique_ptr<Shared::Platform::Socket> host;
  for (int i = 0; i < 100 && host == nullptr; ++i) {
    if (listener.hasDataToReadWithWait(50000)) host = listener.accept(false);
  }
  if (host == nullptr) fail("the client did not connect");
  Vrell::Game::NetworkMessageIntro intro(1, Vrell::Game::getNetworkVersionWithRevision(), "host", 1,
                                         Vrell::Game::nmgstOk, 0, 0, "", 0, "");
  intro.send(host.get());
  for (int pass = 0; pass < 500 && !client.getIntroDone(); ++pass) {
    client.updateLobby();
    Shared::Platform::sleep(5);
  }
  if (!client.getIntroDone()) fail("the client did not take the introduction");
  Vrell::Game::NetworkMessageIntro answer;
  if (!answer.receive(host.get())) fail("no answer to the introduction");

  int frame = 20;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    std::thread late([&host, frame] {
      std::this_thread::sleep_for(std::chrono::milliseconds(lateMilliseconds));
      Vrell::Game::NetworkMessageCommandList list(frame);
      list.send(host.get());
    });
    const double cpuStart = processCpuSeconds();
    const auto start = KorvaneBench::Clock::now();
    client.updateKeyframe(frame);
    wallSeconds += KorvaneBench::secondsSince(start);
    cpuSeconds += processCpuSeconds() - cpuStart;
    late.join();
    if (client.getQuit()) fail("the client quit");
    frame += 20;
  }
  const double percent = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
  state.counters["cpu_percent"] = percent;
  std::printf(
      "client waiting %d ms for a late list: %.2f %% of a core over %.2f s (goal: under %.0f "
      "%%)\n",
      lateMilliseconds, percent, wallSeconds, goalPercent);
  client.close();
  Vrell::Game::NetworkInterface::setDisplayMessageFunction(nullptr);
}

}  // namespace

// The settings are read once per program, and the host and its client are made for one run.
BENCHMARK(BM_ClientWaitsForALateList)->Unit(benchmark::kMillisecond)->Iterations(10);
