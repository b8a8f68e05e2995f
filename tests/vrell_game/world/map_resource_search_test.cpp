// The harvesters' resource search of the map: the square within reach, the closest cell with ties
// to the later one, bad harvest cells, the fallback to the faction's cache beyond reach, other
// resource types, and where its trace goes on the main thread and on a worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "vrell_game/type_instances/faction_worker_support.h"

namespace {

using namespace FactionWorkerTest;
using testing::HasSubstr;

class MapResourceSearchTest : public ResourceSearchFixture {
 protected:
  bool search(const Vec2i &pos, int reach, Unit *unit, bool fallBack, Vec2i &found,
              int frameIndex = -1) {
    return map()->findNearbyResource(frameIndex, pos, ore, found, reach, unit, fallBack);
  }
};

TEST_F(MapResourceSearchTest, ReachZeroLooksAtThePositionAloneAndANegativeOneAtTheCacheAlone) {
  Unit *unit = harvester(Vec2i(21, 21));
  // The neighbouring surface cell: one cell away, beyond reach 0.
  putResource(map(), Vec2i(22, 21), ore);
  Vec2i found(-5, -5);
  EXPECT_FALSE(search(Vec2i(21, 21), 0, unit, false, found));
  EXPECT_EQ(found, Vec2i(-5, -5)) << "nothing seen, nothing written";
  EXPECT_TRUE(search(Vec2i(22, 21), 0, unit, false, found));
  EXPECT_EQ(found, Vec2i(22, 21));

  found = Vec2i(-5, -5);
  EXPECT_FALSE(search(Vec2i(22, 21), -1, unit, false, found));
  EXPECT_EQ(found, Vec2i(-5, -5));
  faction->addResourceTargetToCache(Vec2i(22, 21), true);
  faction->addResourceTargetToCache(Vec2i(23, 21), true);
  faction->addResourceTargetToCache(Vec2i(22, 20), true);
  faction->addResourceTargetToCache(Vec2i(23, 20), true);
  // Every cell of the patch is known, so the cache pass takes the first in order, (22, 20); it
  // lies 1.41 from the harvester, beyond any negative reach.
  EXPECT_FALSE(search(Vec2i(22, 21), -1, unit, true, found));
  EXPECT_EQ(found, Vec2i(22, 20));
}

TEST_F(MapResourceSearchTest, TheClosestCellWinsAndTiesGoToTheLaterOne) {
  // Two patches, (19, 22) and (22, 19) nearest, both sqrt(5) from the harvester at (21, 21).
  Unit *unit = harvester(Vec2i(21, 21));
  putResource(map(), Vec2i(18, 22), ore);
  putResource(map(), Vec2i(22, 18), ore);
  Vec2i found;
  EXPECT_TRUE(search(Vec2i(21, 21), 2, unit, false, found));
  EXPECT_EQ(found, Vec2i(22, 19));
  // Without a harvester the last matching cell in scan order.
  EXPECT_TRUE(search(Vec2i(21, 21), 2, nullptr, false, found));
  EXPECT_EQ(found, Vec2i(23, 19));

  // Every matching cell bad and no fallback: false, with the closest (the later on ties).
  for (const Vec2i &cell : {Vec2i(19, 22), Vec2i(19, 23), Vec2i(22, 19), Vec2i(23, 19)}) {
    unit->addBadHarvestPos(cell);
  }
  found = Vec2i(-5, -5);
  EXPECT_FALSE(search(Vec2i(21, 21), 2, unit, false, found));
  EXPECT_EQ(found, Vec2i(22, 19));
  // A usable cell seen first makes the result true, and an equally close bad one seen later
  // still takes its place.
  unit->removeBadHarvestPos(Vec2i(19, 22));
  EXPECT_TRUE(search(Vec2i(21, 21), 2, unit, false, found));
  EXPECT_EQ(found, Vec2i(22, 19));
}

TEST_F(MapResourceSearchTest, ACachedCellBeyondReachIsGivenWithFalse) {
  Unit *unit = harvester(Vec2i(21, 20));
  // Cells 24-25 x 20-21, all known to the cache: (24, 20), three away, comes first.
  putResource(map(), Vec2i(24, 20), ore);
  faction->addCloseResourceTargetToCache(Vec2i(24, 20));
  Vec2i found;
  EXPECT_FALSE(search(Vec2i(21, 20), 1, unit, true, found));
  EXPECT_EQ(found, Vec2i(24, 20));
  EXPECT_TRUE(search(Vec2i(21, 20), 3, unit, true, found));
}

TEST_F(MapResourceSearchTest, AnotherResourceTypeIsNeverChosen) {
  Unit *unit = harvester(Vec2i(21, 21));
  putResource(map(), Vec2i(21, 21), food);
  putResource(map(), Vec2i(24, 21), ore);
  Vec2i found;
  EXPECT_TRUE(search(Vec2i(21, 21), 3, unit, false, found));
  EXPECT_EQ(found, Vec2i(24, 21));
  EXPECT_FALSE(search(Vec2i(21, 21), 1, unit, false, found));
}

TEST_F(MapResourceSearchTest, TheFallbackTraceGoesToTheVariantOfItsThread) {
  Unit *unit = harvester(Vec2i(21, 20));
  putResource(map(), Vec2i(24, 20), ore);
  faction->addCloseResourceTargetToCache(Vec2i(24, 20));
  const std::string text =
      "[found peer harvest pos] pos [x [21] y [20]] resourcePos [x [24] y [20]] "
      "unit->getFaction()->getCacheResourceTargetListSize() [4]";
  Vec2i found;
  SynchLog log;
  search(Vec2i(21, 20), 1, unit, true, found, 3);
  EXPECT_THAT(faction->getWorldSynchThreadedLogList(), testing::Contains(HasSubstr(text)));
  EXPECT_THAT(faction->getWorldSynchThreadedLogList(), testing::Contains(HasSubstr("[map::")));
  faction->flushWorldSynchLog();
  search(Vec2i(21, 20), 1, unit, true, found, -1);
  EXPECT_TRUE(faction->getWorldSynchThreadedLogList().empty());
  // Once from the queue, once written at once by the main thread's search.
  const std::string written = log.close();
  const std::size_t first = written.find(text);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(written.find(text, first + 1), std::string::npos);
}

}  // namespace
