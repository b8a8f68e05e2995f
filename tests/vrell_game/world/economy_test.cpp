// A headless economy of the pack: four factions on stone_ring with their starting workers and
// store, a producer of upgrades and a tower that can morph; at frame 1 the workers harvest ore
// and timber, one builds the farm that produces the consumable, the store trains two workers who
// gather where they are born, the producer researches and the tower morphs. Every faction's
// resources every 100 frames for 3000 frames are a frozen table, and the simulation digest is
// the same whichever way the faction workers are handed their frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "vrell_game/world/pack_world_support.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"

namespace {

using namespace Vrell::Game;
using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;

constexpr int economyFrames = 3000;
constexpr int tablePeriodFrames = 100;

struct EconomyRun {
  // One line per period: the frame, then every faction's stock of every resource type.
  std::vector<std::string> table;
  std::vector<uint64_t> digests;
};

class EconomyTest : public PackWorldTest::PackWorldFixture {
 protected:
  static EconomyRun play(FactionHandOff handOff) {
    WorldRunOptions options = KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(), 4, 0);
    options.map = "stone_ring";
    options.handOff = handOff;
    WorldRunMatch match(options);
    World &world = match.world();
    KorvaneWorldRun::placeEconomyBuildings(world);
    EconomyRun run;
    for (int frame = 1; frame <= economyFrames; ++frame) {
      match.step();
      if (frame == 1) KorvaneWorldRun::giveEconomyOrders(world);
      if (frame % tablePeriodFrames != 0) continue;
      std::ostringstream line;
      line << frame;
      for (int f = 0; f < world.getFactionCount(); ++f) {
        const Faction *faction = world.getFaction(f);
        line << " |";
        for (int r = 0; r < world.getTechTree()->getResourceTypeCount(); ++r) {
          line << " " << faction->getResource(world.getTechTree()->getResourceType(r))->getAmount();
        }
      }
      run.table.push_back(line.str());
      run.digests.push_back(match.digest());
    }
    return run;
  }
};

std::vector<std::string> frozenTable() {
  return KorvaneTest::tableLines(KorvaneTest::fixturePath("economy/stone_ring_resources.txt"));
}

TEST_F(EconomyTest, EveryFactionsResourcesFollowTheFrozenTableInEveryHandOffMode) {
  const EconomyRun threads = play(FactionHandOff::threads);
  if (std::getenv("KORVANE_PRINT_ECONOMY") != nullptr) {
    for (const std::string &line : threads.table) std::printf("%s\n", line.c_str());
  }
  EXPECT_EQ(threads.table, frozenTable());
  for (const FactionHandOff mode : {FactionHandOff::barrier, FactionHandOff::inlineWalk}) {
    const EconomyRun other = play(mode);
    EXPECT_EQ(other.digests, threads.digests) << static_cast<int>(mode);
    EXPECT_EQ(other.table, threads.table) << static_cast<int>(mode);
  }
}

}  // namespace
