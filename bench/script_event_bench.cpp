// What the world pays for reporting events to a scenario's scripts when nobody listens: every
// unit reports every change of its hit points, energy and skill, and most scenarios define few
// event functions. Goals: an event without a script function under 0.5 us; a unit event with no
// watched unit under 20 ns.
#include <benchmark/benchmark.h>

#include "game/script_manager.h"

using Vrell::Game::ScriptManager;

namespace {

void BM_ScriptEventWithoutFunction(benchmark::State &state) {
  ScriptManager manager;
  for (auto _ : state) manager.onGameOver(true);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptEventWithoutFunction);

void BM_UnitTriggerEventNoneWatched(benchmark::State &state) {
  ScriptManager manager;
  // With no watched unit the event returns before it looks at the unit.
  const Vrell::Game::Unit *unit = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(unit);
    manager.onUnitTriggerEvent(unit, Vrell::Game::uekHpChanged);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitTriggerEventNoneWatched);

}  // namespace
