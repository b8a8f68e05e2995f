// The step tests of path finding, Map::canMove (by the team's knowledge) and Map::canMoveExact,
// for a one-cell unit on a diagonal step (the three-cell worst case) and a 2 x 2 unit, uncached
// and answered from a filled lookup cache. Goal: an uncached step test of a one-cell unit under
// 100 ns in Release.
#include <benchmark/benchmark.h>

#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "world/map.h"

namespace {

using Shared::Graphics::Vec2i;
using Vrell::Game::Map;

struct StepWorld {
  StepWorld() {
    // 64 x 64 surface cells, every cell seen by the team, as in the middle of a game.
    KorvaneTest::MapBuilder(*map).surface(64, 64).water(0.0f, 1.0f);
    for (int x = 0; x < 64; ++x) {
      for (int y = 0; y < 64; ++y) {
        map->getSurfaceCell(x, y)->setExplored(0, true);
        map->getSurfaceCell(x, y)->setVisible(0, true);
      }
    }
    KorvaneTest::TechTypeBuilder::nameFaction(faction, "f", {"walker", "wagon"});
    KorvaneTest::TechTypeBuilder::setValues(KorvaneTest::TechTypeBuilder::unitType(faction, 0),
                                            {.size = 1});
    KorvaneTest::TechTypeBuilder::setValues(KorvaneTest::TechTypeBuilder::unitType(faction, 1),
                                            {.size = 2});
    for (int i = 0; i < 2; ++i) {
      KorvaneTest::TechTypeBuilder::place(
          units[i], {.id = i + 1,
                     .type = &KorvaneTest::TechTypeBuilder::unitType(faction, i),
                     .pos = Vec2i(40, 40)});
    }
  }
  // The map's end is announced on the loading screen, which a benchmark has not: it is kept.
  Map *map = new Map();
  Vrell::Game::FactionType faction;
  Vrell::Game::Unit units[2];
};

StepWorld &world() {
  static StepWorld *instance = new StepWorld();
  return *instance;
}

template <bool exact>
void stepTest(benchmark::State &state) {
  StepWorld &w = world();
  const Vrell::Game::Unit *unit = &w.units[state.range(0)];
  const bool cached = state.range(1) != 0;
  Vrell::Game::CanMoveCache moveCache;
  Vrell::Game::CanMoveExactCache exactCache;
  const Vec2i from(40, 40);
  int i = 0;
  for (auto _ : state) {
    // Eight diagonal targets, so that the cached runs look up several keys.
    const Vec2i to(41 + (i & 7), 41);
    ++i;
    bool answer;
    if constexpr (exact) {
      answer = w.map->canMoveExact(unit, from, to, cached ? &exactCache : nullptr);
    } else {
      answer = w.map->canMove(unit, from, to, cached ? &moveCache : nullptr);
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetLabel(std::string(cached ? "cached" : "uncached") + ", size " +
                 std::to_string(unit->getType()->getSize()));
}

void BM_CanMove(benchmark::State &state) {
  stepTest<false>(state);
}
void BM_CanMoveExact(benchmark::State &state) {
  stepTest<true>(state);
}

BENCHMARK(BM_CanMove)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_CanMoveExact)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
