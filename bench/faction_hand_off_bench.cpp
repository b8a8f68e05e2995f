// The world step's hand-off of a frame to eight faction workers, with the factions' own signals
// and with the master controller (argument 0 and 1).
//
// BM_HandOffEmptyFrame: the workers have no units; counters "median_us" and "p99_us" over every
// hand-off of the run. Goal: a median under 100 us in Release.
//
// BM_MainThreadWhileWorkersWork: every worker's frame lasts 20 ms (another thread holds the
// factions' unit lists for that long, so the workers wait at their walks); counter "cpu_share" is
// the main thread's processor time over the wall time of the hand-off. Goal: under 0.10, so the
// wait blocks instead of spinning a core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "game/game.h"
#include "headless_game_settings.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "type_instances/faction.h"
#include "type_instances/faction_thread.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"

namespace {

using Shared::Platform::MasterSlaveThreadController;
using Vrell::Game::Faction;

constexpr int factionCount = 8;
// How long each worker's frame lasts in the second benchmark.
constexpr auto workedFrame = std::chrono::milliseconds(20);

struct Match {
  Match() : scratch("faction-hand-off"), tree(std::vector<std::string>()) {
    KorvaneBench::useHeadlessGameSettings(scratch);
    game = std::make_unique<Vrell::Game::Game>(nullptr, Vrell::Game::GameSettings());
    std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
    for (int i = 0; i < factionCount; ++i) {
      owned.push_back(std::make_unique<Faction>());
      owned.back()->init(&factionType, Vrell::Game::ctHuman, &tree, game.get(), i, i, i, i == 0,
                         false, nullptr);
      factions.push_back(owned.back().get());
      workers.push_back(owned.back()->getWorkerThread());
    }
    controller = std::make_unique<MasterSlaveThreadController>(workers);
  }
  ~Match() {
    controller->clearSlaves(true);
    owned.clear();
  }
  MasterSlaveThreadController *controllerFor(const benchmark::State &state) const {
    return state.range(0) != 0 ? controller.get() : nullptr;
  }

  KorvaneBench::ScratchDir scratch;
  Vrell::Game::TechTree tree;
  Vrell::Game::FactionType factionType;
  std::unique_ptr<Vrell::Game::Game> game;
  std::vector<std::unique_ptr<Faction>> owned;
  std::vector<Faction *> factions;
  std::unique_ptr<MasterSlaveThreadController> controller;
  int frame = 0;
};

Match &match() {
  static Match *instance = new Match();
  return *instance;
}

void BM_HandOffEmptyFrame(benchmark::State &state) {
  Match &m = match();
  MasterSlaveThreadController *controller = m.controllerFor(state);
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = KorvaneBench::Clock::now();
    Vrell::Game::handOffFrameToFactionWorkers(m.factions, ++m.frame, controller,
                                              Vrell::Game::factionWorkerWaitMilliseconds);
    const double seconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
  state.counters["p99_us"] = samples[samples.size() * 99 / 100] * 1e6;
  state.SetLabel(controller != nullptr ? "master controller" : "faction signals");
}
BENCHMARK(BM_HandOffEmptyFrame)->Arg(0)->Arg(1)->UseManualTime();

void BM_MainThreadWhileWorkersWork(benchmark::State &state) {
  Match &m = match();
  MasterSlaveThreadController *controller = m.controllerFor(state);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    std::promise<void> held;
    std::thread holder([&] {
      std::vector<std::unique_ptr<Shared::Platform::ScopedMutexLock>> locks;
      for (Faction *faction : m.factions) {
        locks.push_back(std::make_unique<Shared::Platform::ScopedMutexLock>(
            faction->getUnitsMutex(), KORVANE_MUTEX_OWNER_ID));
      }
      held.set_value();
      std::this_thread::sleep_for(workedFrame);
    });
    held.get_future().wait();
    const double cpuStart = KorvaneBench::threadCpuSeconds();
    const auto start = KorvaneBench::Clock::now();
    Vrell::Game::handOffFrameToFactionWorkers(m.factions, ++m.frame, controller,
                                              Vrell::Game::factionWorkerWaitMilliseconds);
    const double seconds = KorvaneBench::secondsSince(start);
    cpu += KorvaneBench::threadCpuSeconds() - cpuStart;
    wall += seconds;
    state.SetIterationTime(seconds);
    holder.join();
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  state.SetLabel(controller != nullptr ? "master controller" : "faction signals");
}
BENCHMARK(BM_MainThreadWhileWorkersWork)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace
