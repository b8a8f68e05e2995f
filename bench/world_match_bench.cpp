// The whole match, frame by frame: frames 1 to 4,000 of the world-run tool's eight-faction economy
// and skirmish on the pack's eight_shoals, 200 units a faction, the order set placed before the
// first frame and given after frame 1. Each order set is played twice in the same run: walked
// inline on one core, which gives the mean, the 99th percentile and the worst frame (with its
// number), and with the faction workers on threads on four cores, which gives the ratio of its
// whole time to the inline one. Both plays must end on the same simulation digest, or the
// benchmark fails. Goals (Release): mean at most 2.0 ms, 99th percentile at most 5 ms, worst at
// most 8 ms, threads at most 0.8 of inline. The inline play's frames are also given in the
// stepping thread's processor time (cpu_*), which other programs on a busy machine stretch less.
// Both plays give their frames' hand-off to the faction workers and main pass apart, a frame's
// mean each (*_hand_off_ms, *_main_pass_ms): the ratio's cause.
//
// The match is fed: every faction's hunger is off (the scripts' consume modifier, see feedMatch),
// since the store holds less food than the topped-up units eat; the benchmark fails when a unit
// starved or a faction ran out of food with its hunger on all the same. Every unit has an order:
// after frame 1 the units the order set left idle (the economy's topped-up fighters, the skirmish's
// workers) attack their way to their cells mirrored through the map's centre, the towers guard. The
// inline play's live units at its end and route searches (a floor, see MatchWatch) are printed
// ("alive", "searches"; "idle": the buildings that neither move nor guard, which take no order),
// and a full skirmish that searched fewer than 10,000 routes fails: its
// units did not fight their way across.
//
// A brief run (CI's --benchmark_min_time=0.01) plays frames 1 to 60 of 25 units a faction, and
// only hunger fails it; the full one is `build/release/bench/world_match_bench`.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "world/world.h"
#include "world_run_bench.h"

namespace {

using Vrell::Game::FactionHandOff;

constexpr int factionCount = 8;
constexpr int unitsPerFaction = 200;
constexpr int matchFrames = 4000;
constexpr int briefUnitsPerFaction = 25;
constexpr int briefMatchFrames = 60;
constexpr int inlineCores = 1;
constexpr int threadsCores = 4;
constexpr double goalMeanMillis = 2.0;
constexpr double goalP99Millis = 5.0;
constexpr double goalWorstMillis = 8.0;
constexpr double goalThreadsRatio = 0.8;
constexpr long long leastSkirmishSearches = 10000;

// Pins the calling thread, and every thread it starts from now on (the faction workers), to the
// first count processors it may run on; the former set comes back when the object goes.
class ProcessorPin {
 public:
  explicit ProcessorPin(int count) {
    CPU_ZERO(&former);
    sched_getaffinity(0, sizeof(former), &former);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0; cpu < CPU_SETSIZE && pinned < count; ++cpu) {
      if (!CPU_ISSET(cpu, &former)) continue;
      CPU_SET(cpu, &chosen);
      ++pinned;
    }
    sched_setaffinity(0, sizeof(chosen), &chosen);
  }
  ~ProcessorPin() { sched_setaffinity(0, sizeof(former), &former); }
  ProcessorPin(const ProcessorPin &) = delete;
  ProcessorPin &operator=(const ProcessorPin &) = delete;

  int processors() const { return pinned; }

 private:
  cpu_set_t former;
  int pinned = 0;
};

struct Play {
  std::vector<double> frameMillis;     // frame 1 first
  std::vector<double> frameCpuMillis;  // the same frames in the stepping thread's processor time
  // The frames' hand-off to the faction workers and main pass, summed: where the threads' ratio
  // comes from.
  double handOffMillis = 0.0;
  double mainPassMillis = 0.0;
  uint64_t digest = 0;
  int units = 0;
  int alive = 0;
  int starved = 0;
  int hungry = 0;
  int idle = 0;
  long long searches = 0;
  bool fed = false;
  int processors = 0;

  double total() const { return std::accumulate(frameMillis.begin(), frameMillis.end(), 0.0); }
};

Play play(const std::string &orders, FactionHandOff handOff, int cores, int units, int frames) {
  ProcessorPin pin(cores);
  KorvaneBench::BenchWorldRun run(
      "world-match", KorvaneBench::packRunOptions(factionCount, units, "", orders, handOff));
  Play result;
  result.processors = pin.processors();
  result.fed = KorvaneBench::feedMatch(run.world());
  result.units = run.run().unitCount();
  KorvaneBench::MatchWatch watch;
  result.frameMillis.reserve(static_cast<std::size_t>(frames));
  result.frameCpuMillis.reserve(static_cast<std::size_t>(frames));
  while (run.frameCount() < frames) {
    result.frameMillis.push_back(run.step());
    result.frameCpuMillis.push_back(run.lastStepCpuMillis());
    const Vrell::Game::World::FrameTimes &times = run.world().getLastFrameTimes();
    result.handOffMillis += times.handOffMillis;
    result.mainPassMillis += times.mainPassMillis;
    if (run.frameCount() == 1) result.idle = KorvaneBench::orderIdleUnits(run.world());
    watch.observe(run.world(), true);
  }
  result.digest = run.run().digest();
  result.alive = watch.aliveUnits();
  result.starved = watch.starved();
  result.hungry = watch.hungry();
  result.searches = watch.searches();
  return result;
}

// The smallest frame time that at least 99 % of the frames do not exceed.
double percentile99(std::vector<double> millis) {
  const std::size_t rank =
      static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(millis.size()))) - 1;
  std::nth_element(millis.begin(), millis.begin() + static_cast<std::ptrdiff_t>(rank),
                   millis.end());
  return millis[rank];
}

void BM_WholeMatch(benchmark::State &state, const std::string &orders) {
  const bool brief = KorvaneBench::briefRun();
  const int units = brief ? briefUnitsPerFaction : unitsPerFaction;
  const int frames = brief ? briefMatchFrames : matchFrames;
  Play inlinePlay;
  Play threadsPlay;
  for (auto _ : state) {
    inlinePlay = play(orders, FactionHandOff::inlineWalk, inlineCores, units, frames);
    threadsPlay = play(orders, FactionHandOff::threads, threadsCores, units, frames);
    state.SetIterationTime(inlinePlay.total() / 1000.0);
  }
  if (!inlinePlay.fed) {
    state.SkipWithError("the match has no scripts to switch its hunger off with");
    return;
  }
  if (inlinePlay.digest != threadsPlay.digest) {
    state.SkipWithError("the threads play ended on another digest than the inline one");
    return;
  }
  const std::vector<double> &millis = inlinePlay.frameMillis;
  const auto worst = std::max_element(millis.begin(), millis.end());
  const double mean = inlinePlay.total() / static_cast<double>(millis.size());
  const double ratio = inlinePlay.total() > 0.0 ? threadsPlay.total() / inlinePlay.total() : 0.0;
  state.counters["units"] = inlinePlay.units;
  state.counters["alive"] = inlinePlay.alive;
  state.counters["searches"] = static_cast<double>(inlinePlay.searches);
  state.counters["idle"] = inlinePlay.idle;
  state.counters["starved"] = inlinePlay.starved;
  state.counters["hungry"] = inlinePlay.hungry;
  state.counters["frames"] = static_cast<double>(millis.size());
  state.counters["inline_cores"] = inlinePlay.processors;
  state.counters["mean_ms"] = mean;
  state.counters["p99_ms"] = percentile99(millis);
  state.counters["worst_ms"] = *worst;
  state.counters["worst_frame"] = static_cast<double>(worst - millis.begin() + 1);
  const std::vector<double> &cpu = inlinePlay.frameCpuMillis;
  state.counters["cpu_mean_ms"] =
      std::accumulate(cpu.begin(), cpu.end(), 0.0) / static_cast<double>(cpu.size());
  state.counters["cpu_p99_ms"] = percentile99(cpu);
  state.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
  state.counters["threads_cores"] = threadsPlay.processors;
  state.counters["threads_mean_ms"] = threadsPlay.total() / static_cast<double>(millis.size());
  state.counters["threads_ratio"] = ratio;
  const double frameCount = static_cast<double>(millis.size());
  state.counters["inline_hand_off_ms"] = inlinePlay.handOffMillis / frameCount;
  state.counters["inline_main_pass_ms"] = inlinePlay.mainPassMillis / frameCount;
  state.counters["threads_hand_off_ms"] = threadsPlay.handOffMillis / frameCount;
  state.counters["threads_main_pass_ms"] = threadsPlay.mainPassMillis / frameCount;
  state.counters["mean_over_goal"] = mean / goalMeanMillis;
  state.counters["p99_over_goal"] = percentile99(millis) / goalP99Millis;
  state.counters["worst_over_goal"] = *worst / goalWorstMillis;
  state.counters["ratio_over_goal"] = ratio / goalThreadsRatio;
  std::string failure;
  if (inlinePlay.starved > 0 || inlinePlay.hungry > 0) {
    failure = std::to_string(inlinePlay.starved) + " units starved and " +
              std::to_string(inlinePlay.hungry) + " factions went hungry in the fed match";
  } else if (!brief && orders == "skirmish" && inlinePlay.searches < leastSkirmishSearches) {
    failure = "the skirmish searched " + std::to_string(inlinePlay.searches) +
              " routes, fewer than " + std::to_string(leastSkirmishSearches);
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}
BENCHMARK_CAPTURE(BM_WholeMatch, economy, std::string("economy"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeMatch, skirmish, std::string("skirmish"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
