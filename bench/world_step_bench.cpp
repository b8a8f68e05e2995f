// The world frames of a full headless match: eight factions of 200 units each on the pack's
// eight_shoals (256 x 256 surface cells), every unit sent to its mirrored cell at frame 1 and again
// every 100 frames, so that routes are searched anew all the time. Timed over the fixed window of
// frames 2,001 to 3,000, whatever the library's own iteration count, with the faction hand-off (the
// workers' route searches) and the main pass apart. Goal (Release): under 2.5 ms a frame, a tenth
// of the 25 ms budget of 40 updates a second, so that a headless match runs ten times faster than
// real time. The match is fed (every faction's hunger is off, see feedMatch) and fails when a unit
// starved or a faction ran out of food with its hunger on all the same; the live units at the
// window's end and its route searches (a floor, see MatchWatch) are printed ("alive", "searches").
// A brief run (CI's) times frames 41 to 60 of 25 units a faction.
#include <benchmark/benchmark.h>

#include <string>

#include "world/world.h"
#include "world_run_bench.h"

namespace {

constexpr double goalMillis = 2.5;
constexpr int factionCount = 8;
constexpr int unitsPerFaction = 200;
constexpr int windowFirstFrame = 2001;
constexpr int windowLastFrame = 3000;
constexpr int briefUnitsPerFaction = 25;
constexpr int briefFirstFrame = 41;
constexpr int briefLastFrame = 60;
// Every this many frames each unit is sent to its mirrored cell again: a new route.
constexpr int reorderPeriodFrames = 100;

void BM_WorldStepOf1600Units(benchmark::State &state) {
  const bool brief = KorvaneBench::briefRun();
  const int firstFrame = brief ? briefFirstFrame : windowFirstFrame;
  const int lastFrame = brief ? briefLastFrame : windowLastFrame;
  KorvaneBench::BenchWorldRun m(
      "world-step",
      KorvaneBench::packRunOptions(factionCount, brief ? briefUnitsPerFaction : unitsPerFaction, "",
                                   "mirrored", Vrell::Game::FactionHandOff::threads));
  if (!KorvaneBench::feedMatch(m.world())) {
    state.SkipWithError("the match has no scripts to switch its hunger off with");
    return;
  }
  KorvaneBench::MatchWatch watch;
  const auto step = [&m, &watch, firstFrame] {
    const double millis = m.step();
    watch.observe(m.world(), m.frameCount() >= firstFrame);
    if (m.frameCount() > 1 && m.frameCount() % reorderPeriodFrames == 1) {
      m.run().giveMirroredMoves();
    }
    return millis;
  };
  while (m.frameCount() < firstFrame - 1) step();

  double handOff = 0.0;
  double mainPass = 0.0;
  double total = 0.0;
  for (auto _ : state) {
    while (m.frameCount() < lastFrame) {
      total += step();
      const Vrell::Game::World::FrameTimes &times = m.world().getLastFrameTimes();
      handOff += times.handOffMillis;
      mainPass += times.mainPassMillis;
    }
    state.SetIterationTime(total / 1000.0);
  }
  const double n = static_cast<double>(lastFrame - firstFrame + 1);
  state.counters["units"] = m.run().unitCount();
  state.counters["alive"] = watch.aliveUnits();
  state.counters["searches"] = static_cast<double>(watch.searches());
  state.counters["starved"] = watch.starved();
  state.counters["hungry"] = watch.hungry();
  state.counters["first_frame"] = firstFrame;
  state.counters["last_frame"] = lastFrame;
  state.counters["ms_per_frame"] = total / n;
  state.counters["hand_off_ms"] = handOff / n;
  state.counters["main_pass_ms"] = mainPass / n;
  state.counters["path_finder_share"] = total > 0.0 ? handOff / total : 0.0;
  state.counters["goal_ms"] = goalMillis;
  state.counters["time_over_goal"] = total / n / goalMillis;
  if (watch.starved() > 0 || watch.hungry() > 0) {
    const std::string failure = std::to_string(watch.starved()) + " units starved and " +
                                std::to_string(watch.hungry()) +
                                " factions went hungry in the fed match";
    state.SkipWithError(failure.c_str());
  }
}
BENCHMARK(BM_WorldStepOf1600Units)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
