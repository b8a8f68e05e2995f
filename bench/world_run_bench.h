// A world_run match over the repository's pack for the world-step benchmarks: its settings in the
// benchmark's scratch folder, its order set placed before the first frame and given after frame 1
// as the tool runs them, and each frame timed.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "world_run/world_run_match.h"

namespace KorvaneBench {

// True when the program was asked for a brief run (a --benchmark_min_time below half a second, as
// CI gives to prove that each benchmark runs): the long matches then play a short window of a
// small match, so that the proof costs seconds. Read from the command line itself, which the
// benchmark library's own main does not hand on.
inline bool briefRun() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string flag = "--benchmark_min_time=";
  std::string arg;
  while (std::getline(cmdline, arg, '\0')) {
    if (arg.rfind(flag, 0) == 0) return std::strtod(arg.c_str() + flag.size(), nullptr) < 0.5;
  }
  return false;
}

// The pack's match (tideforge on reedmere, factions alternating brinefolk and emberkin) of
// factionCount factions of unitsPerFaction units with the order set, on map (empty: the pack's
// eight_shoals), the faction hand-off as given.
inline KorvaneWorldRun::WorldRunOptions packRunOptions(int factionCount, int unitsPerFaction,
                                                       const std::string &map,
                                                       const std::string &orders,
                                                       Vrell::Game::FactionHandOff handOff) {
  const std::string dataFolder = std::string(KORVANE_SOURCE_DIR) + "/";
  KorvaneWorldRun::WorldRunOptions options =
      KorvaneWorldRun::packMatchOptions(dataFolder, factionCount, unitsPerFaction);
  if (!map.empty()) options.map = map;
  options.orders = orders;
  options.handOff = handOff;
  return options;
}

class BenchWorldRun {
 public:
  // The settings are the process's: one run may live at a time.
  BenchWorldRun(const std::string &name, const KorvaneWorldRun::WorldRunOptions &options)
      : scratch(name) {
    KorvaneWorldRun::useRunSettings(scratch.file(""), options.dataFolder);
    match = std::make_unique<KorvaneWorldRun::WorldRunMatch>(options);
    match->prepareOrders();
  }

  // One world frame, the first followed by the order set's orders; returns its milliseconds.
  double step() {
    const double startCpu = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    match->step();
    const double millis = secondsSince(start) * 1000.0;
    cpuMillis = (threadCpuSeconds() - startCpu) * 1000.0;
    if (++frame == 1) match->giveFirstFrameOrders();
    return millis;
  }
  // The processor time of the calling thread in the last step, in milliseconds: with the hand-off
  // inline, all of the frame's work.
  double lastStepCpuMillis() const { return cpuMillis; }
  void stepTo(int lastFrame) {
    while (frame < lastFrame) step();
  }

  KorvaneWorldRun::WorldRunMatch &run() { return *match; }
  Vrell::Game::World &world() { return match->world(); }
  int frameCount() const { return frame; }

 private:
  ScratchDir scratch;
  std::unique_ptr<KorvaneWorldRun::WorldRunMatch> match;
  int frame = 0;
  double cpuMillis = 0.0;
};

// A match kept for the whole process: its workers and units outlive the benchmark's own objects.
template <typename Match>
Match &keptMatch() {
  static Match *instance = new Match();
  return *instance;
}

}  // namespace KorvaneBench
