// A two-faction skirmish of the pack on drill_square, stepped as match play steps it (the world,
// then the game's particles): the melee, ranged and flying fighters of both sides attack the other
// start, their towers guard (emberkin's splashes), and emberkin's quarrellers are made spawners
// that bring a delver with every shot, up to eight delvers. The hit points of every unit at frames
// 500, 1000 and 1500 are a frozen table; the faction workers signalled one by one, through the
// frame barrier and walked inline give the same table and the same simulation digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "match_kit/tech_type_builder.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "vrell_game/world/pack_world_support.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"

namespace {

using namespace Vrell::Game;
using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;

constexpr int skirmishFrames = 1500;
constexpr int tablePeriodFrames = 500;
// The delvers emberkin may have: the three of its start and five spawned.
constexpr int delverLimit = 8;

struct SkirmishRun {
  // Per period and faction: "<frame> f<faction>: <id>:<hp> ..." in unit order.
  std::vector<std::string> table;
  uint64_t digest = 0;
  int unitsAtStart = 0;
  int unitsAtEnd = 0;
  // Per faction at the end: units that lost hit points, and units dead.
  std::vector<int> hurt;
  std::vector<int> dead;
};

void addLines(const World &world, int frame, std::vector<std::string> &table) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Faction *faction = world.getFaction(f);
    std::string line = std::to_string(frame) + " f" + std::to_string(f) + ":";
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const Unit *unit = faction->getUnit(i);
      line += " " + std::to_string(unit->getId()) + ":" + std::to_string(unit->getHp());
    }
    table.push_back(line);
  }
}

class CombatSkirmishTest : public PackWorldTest::PackWorldFixture {
 protected:
  static SkirmishRun play(FactionHandOff handOff) {
    WorldRunOptions options = KorvaneWorldRun::skirmishOptions(KorvaneTest::contentRoot());
    options.handOff = handOff;
    WorldRunMatch match(options);
    World &world = match.world();
    FactionType &emberkin = const_cast<FactionType &>(*world.getFaction(1)->getType());
    KorvaneTest::TechTypeBuilder::editAttack(
        const_cast<UnitType &>(*emberkin.getUnitType("quarreller")), "shoot",
        {.spawnUnit = "delver", .spawnCount = 1});
    KorvaneTest::TechTypeBuilder::setMaxUnitCount(
        const_cast<UnitType &>(*emberkin.getUnitType("delver")), delverLimit);
    KorvaneWorldRun::placeSkirmishFighters(world);
    SkirmishRun run;
    run.unitsAtStart = match.unitCount();
    for (int frame = 1; frame <= skirmishFrames; ++frame) {
      match.step();
      if (frame == 1) KorvaneWorldRun::giveSkirmishOrders(world);
      if (frame % tablePeriodFrames == 0) addLines(world, frame, run.table);
    }
    run.digest = match.digest();
    run.unitsAtEnd = match.unitCount();
    for (int f = 0; f < world.getFactionCount(); ++f) {
      const Faction *faction = world.getFaction(f);
      run.hurt.push_back(0);
      run.dead.push_back(0);
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        if (unit->getHp() < unit->getType()->getMaxHp()) ++run.hurt.back();
        if (!unit->isAlive()) ++run.dead.back();
      }
    }
    return run;
  }
};

std::vector<std::string> frozenTable() {
  return KorvaneTest::tableLines(KorvaneTest::fixturePath("combat/drill_square_hit_points.txt"));
}

TEST_F(CombatSkirmishTest, TheHitPointsOfEveryUnitFollowTheFrozenTableInEveryHandOffMode) {
  const SkirmishRun threads = play(FactionHandOff::threads);
  if (std::getenv("KORVANE_PRINT_SKIRMISH") != nullptr) {
    for (const std::string &line : threads.table) std::printf("%s\n", line.c_str());
  }
  // A table frozen from a run where nobody fought would prove nothing.
  for (std::size_t f = 0; f < threads.hurt.size(); ++f) {
    EXPECT_GE(threads.hurt[f], 3) << "faction " << f;
    EXPECT_GE(threads.dead[f], 1) << "faction " << f;
  }
  EXPECT_GT(threads.unitsAtEnd, threads.unitsAtStart) << "the quarrellers spawned delvers";
  EXPECT_EQ(threads.table, frozenTable());
  for (const FactionHandOff mode : {FactionHandOff::barrier, FactionHandOff::inlineWalk}) {
    const SkirmishRun other = play(mode);
    EXPECT_EQ(other.digest, threads.digest) << static_cast<int>(mode);
    EXPECT_EQ(other.table, threads.table) << static_cast<int>(mode);
  }
}

}  // namespace
