// What the scripts' timers and cell triggers cost the world step, on a headless match of the
// pack's drill_square. Goals: one move through the cell pass with 50 triggers, one of them an
// any-unit area of 64 x 64 cells that the unit stands outside of, under 10 us; the timer pass of
// 100 running plain timers, each calling the script, under 0.5 ms a frame. Each benchmark
// prints its goal and whether the best time per call met it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "match_kit/match_renderer.h"
#include "pack_match.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "world/world.h"

namespace {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec4i;
using namespace Vrell::Game;

constexpr double cellPassGoalSeconds = 10e-6;
constexpr double timerPassGoalSeconds = 0.5e-3;
constexpr int triggerCount = 50;
constexpr int timerCount = 100;
constexpr int areaSide = 64;

struct TriggerMatch {
  TriggerMatch() : scratch("script-trigger") {
    game = KorvaneBench::loadPackMatch(scratch, renderer, "drill_square", 2);
    world = game->getWorld();
    manager = game->getScriptManager();
    // The scenario message box is laid out for the screen.
    Config::getInstance().setInt("ScreenWidth", 1000, true);
    Config::getInstance().setInt("ScreenHeight", 750, true);
    manager->init(world, nullptr, nullptr);
    Faction *faction = world->getFaction(0);
    const UnitType *type = faction->getType()->getUnitType("tinker");
    for (int i = 0; i < 2; ++i) {
      Unit *placed = new Unit(world->getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0), type,
                              faction, world->getMap(), 0);
      if (!world->placeUnit(world->getMap()->getStartLocation(0), 100, placed, false)) {
        delete placed;
        continue;
      }
      placed->create(false);
      placed->born(nullptr);
      (i == 0 ? unit : other) = placed;
    }
  }

  KorvaneBench::ScratchDir scratch;
  KorvaneTest::MatchRenderer renderer;
  std::unique_ptr<Game> game;
  World *world = nullptr;
  ScriptManager *manager = nullptr;
  Unit *unit = nullptr;
  Unit *other = nullptr;
};

// Kept for the process: the units' teardown would outlast the benchmark's own objects.
TriggerMatch &match() {
  static TriggerMatch *instance = new TriggerMatch();
  return *instance;
}

void reportGoal(benchmark::State &state, const char *name, double bestSeconds, double goalSeconds) {
  state.counters["best_s"] = bestSeconds;
  state.counters["goal_s"] = goalSeconds;
  state.counters["met"] = bestSeconds < goalSeconds ? 1 : 0;
  std::printf("%s: best %.3g s per call, goal %.3g s: %s\n", name, bestSeconds, goalSeconds,
              bestSeconds < goalSeconds ? "met" : "MISSED");
}

void BM_CellPassOneMoveFiftyTriggers(benchmark::State &state) {
  TriggerMatch &m = match();
  m.manager->init(m.world, nullptr, nullptr);
  // Every kind on the moving unit or its faction, none of which it sets off, so that the pass
  // tests each one and calls no script.
  const Vec2i pos = m.unit->getPos();
  const Vec2i away = pos + Vec2i(areaSide + 8, areaSide + 8);
  const int otherId = m.other->getId();
  const int id = m.unit->getId();
  m.manager->registerCellAreaTriggerEvent(
      Vec4i(away.x, away.y, away.x + areaSide - 1, away.y + areaSide - 1));
  for (int i = 1; i < triggerCount; ++i) {
    switch (i % 6) {
      case 0:
        m.manager->registerCellTriggerEventForUnitToUnit(id, otherId + 1000);
        break;
      case 1:
        m.manager->registerCellTriggerEventForUnitToLocation(id, away);
        break;
      case 2:
        m.manager->registerCellTriggerEventForFactionToUnit(0, otherId + 1000);
        break;
      case 3:
        m.manager->registerCellTriggerEventForFactionToLocation(0, away);
        break;
      case 4:
        m.manager->registerCellAreaTriggerEventForUnitToLocation(
            id, Vec4i(away.x, away.y, away.x + 8, away.y + 8));
        break;
      default:
        m.manager->registerCellAreaTriggerEventForFactionToLocation(
            0, Vec4i(away.x, away.y, away.x + 8, away.y + 8));
        break;
    }
  }
  double best = 1e9;
  for (auto _ : state) {
    const auto start = KorvaneBench::Clock::now();
    m.manager->onCellTriggerEvent(m.unit);
    best = std::min(best, KorvaneBench::secondsSince(start));
  }
  reportGoal(state, "cell pass, one move, 50 triggers", best, cellPassGoalSeconds);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CellPassOneMoveFiftyTriggers);

void BM_TimerPassHundredPlainTimers(benchmark::State &state) {
  TriggerMatch &m = match();
  m.manager->init(m.world, nullptr, nullptr);
  m.manager->getLuaScript()->loadCode(
      "fired = 0 function timerTriggerEvent() fired = fired + 1 end", "timers");
  for (int i = 0; i < timerCount; ++i) m.manager->startTimerEvent();
  double best = 1e9;
  for (auto _ : state) {
    const auto start = KorvaneBench::Clock::now();
    m.manager->onTimerTriggerEvent();
    best = std::min(best, KorvaneBench::secondsSince(start));
  }
  reportGoal(state, "timer pass, 100 plain timers", best, timerPassGoalSeconds);
  state.SetItemsProcessed(state.iterations() * timerCount);
}
BENCHMARK(BM_TimerPassHundredPlainTimers);

}  // namespace
