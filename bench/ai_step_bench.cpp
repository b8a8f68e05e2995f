// The computer players' share of the world frame: the eight players of the cpu_eight match, each
// stepped on the main thread, after a two-minute start (4,800 frames) through the next 4,800
// frames. Per frame the AI phase is the time all eight players' rules took (their tests and
// actions, read by each engine's rule clock); the benchmark gives its mean and its worst frame,
// with the rule that cost most in that frame, as shares of the 25 ms world frame. Goals
// (Release): mean under 1 % (0.25 ms), no frame above 16 % (4 ms).
//
// Beside it the building-site search of a computer player where no site fits within its 40-cell
// radius, which scans every square of every ring: goal under 2 ms a search.
//
// A brief run (CI's --benchmark_min_time=0.01) starts after 100 frames and measures 100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "ai/ai_rule.h"
#include "match_kit/tech_type_builder.h"
#include "settings_match.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world_run_bench.h"

namespace {

using Vrell::Game::Ai;
using Vrell::Game::AiRule;

constexpr int startFrames = 2 * 60 * 40;
constexpr int measuredFrames = 4800;
constexpr int briefStartFrames = 100;
constexpr int briefMeasuredFrames = 100;
constexpr double worldFrameMillis = 1000.0 / 40;
constexpr double goalMeanShare = 0.01;
constexpr double goalWorstShare = 0.16;
constexpr double goalSearchMillis = 2.0;
constexpr int searches = 20;

// What one frame's rules cost, and the costliest of them.
struct FrameCost {
  double millis = 0.0;
  double costliestMillis = 0.0;
  std::string costliest;
};

void BM_AiPhase(benchmark::State &state) {
  const bool brief = KorvaneBench::briefRun();
  const int start = brief ? briefStartFrames : startFrames;
  const int frames = brief ? briefMeasuredFrames : measuredFrames;
  std::vector<FrameCost> costs;
  int players = 0;
  for (auto _ : state) {
    KorvaneBench::SettingsMatch match("match/cpu_eight.kvg", false);
    match.runTo(start);
    FrameCost current;
    players = 0;
    for (const auto &aiInterface : match.getGame().getAiInterfaces()) {
      if (aiInterface == nullptr) continue;
      ++players;
      aiInterface->getAi()->setRuleClock([&current](const AiRule &rule, double millis) {
        current.millis += millis;
        if (millis > current.costliestMillis) {
          current.costliestMillis = millis;
          current.costliest = rule.getName();
        }
      });
    }
    costs.clear();
    costs.reserve(static_cast<std::size_t>(frames));
    while (match.frameCount() < start + frames) {
      const int before = match.frameCount();
      match.update();
      if (match.frameCount() == before) continue;
      costs.push_back(current);
      current = FrameCost();
    }
    for (const auto &aiInterface : match.getGame().getAiInterfaces()) {
      if (aiInterface != nullptr) aiInterface->getAi()->setRuleClock(nullptr);
    }
    double total = 0.0;
    for (const FrameCost &c : costs) total += c.millis;
    state.SetIterationTime(total / 1000.0);
  }
  const auto worst =
      std::max_element(costs.begin(), costs.end(),
                       [](const FrameCost &a, const FrameCost &b) { return a.millis < b.millis; });
  double total = 0.0;
  for (const FrameCost &c : costs) total += c.millis;
  const double mean = total / static_cast<double>(costs.size());
  state.counters["players"] = players;
  state.counters["frames"] = static_cast<double>(costs.size());
  state.counters["mean_ms"] = mean;
  state.counters["mean_share_pct"] = 100.0 * mean / worldFrameMillis;
  state.counters["worst_ms"] = worst->millis;
  state.counters["worst_share_pct"] = 100.0 * worst->millis / worldFrameMillis;
  state.counters["worst_frame"] = static_cast<double>(start + 1 + (worst - costs.begin()));
  state.counters["mean_over_goal"] = mean / (goalMeanShare * worldFrameMillis);
  state.counters["worst_over_goal"] = worst->millis / (goalWorstShare * worldFrameMillis);
  state.SetLabel("worst frame's costliest rule: " + worst->costliest);
}
BENCHMARK(BM_AiPhase)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A building wider than the map never fits, so the search tries every square of every ring.
void BM_FindBuildPositionWithoutASite(benchmark::State &state) {
  KorvaneBench::SettingsMatch match("match/cpu_eight.kvg", false);
  match.runTo(briefStartFrames);
  Vrell::Game::AiInterface *aiInterface = nullptr;
  for (const auto &candidate : match.getGame().getAiInterfaces()) {
    if (candidate != nullptr) {
      aiInterface = candidate.get();
      break;
    }
  }
  Ai &ai = *aiInterface->getAi();
  const Vrell::Game::FactionType *factionType = aiInterface->getMyFaction()->getType();
  auto &building = const_cast<Vrell::Game::UnitType &>(*factionType->getUnitType(
      factionType->getName(false) == "brinefolk" ? "moot_hall" : "hearth_hall"));
  KorvaneTest::TechTypeBuilder::setSize(building, aiInterface->getMap()->getW() + 1);
  const Shared::Graphics::Vec2i centre = aiInterface->getHomeLocation();
  std::vector<double> millis;
  for (auto _ : state) {
    for (int i = 0; i < searches; ++i) {
      Shared::Graphics::Vec2i pos;
      const auto begin = std::chrono::steady_clock::now();
      const bool found = ai.findBuildPosition(&building, centre, pos);
      millis.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count());
      if (found) state.SkipWithError("a site was found for a building wider than the map");
    }
    state.SetIterationTime(std::accumulate(millis.end() - searches, millis.end(), 0.0) / 1000.0 /
                           searches);
  }
  const double mean =
      std::accumulate(millis.begin(), millis.end(), 0.0) / static_cast<double>(millis.size());
  state.counters["radius"] = ai.getMaxBuildRadius();
  state.counters["mean_ms"] = mean;
  state.counters["worst_ms"] = *std::max_element(millis.begin(), millis.end());
  state.counters["mean_over_goal"] = mean / goalSearchMillis;
}
BENCHMARK(BM_FindBuildPositionWithoutASite)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
