// The faction's resource-target caches: use counts, the scan around a centre once per centre,
// the two searches with the direction drawn from the faction's generator, the square pass over
// unknown cells and the cache pass with its early stop, the cleanup of cells whose resource is
// gone with its traces, and the switch that turns both caches off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "faction_worker_support.h"

namespace {

using namespace FactionWorkerTest;
using testing::HasSubstr;

class FactionCacheTest : public ResourceSearchFixture {
 protected:
  // The direction the faction's next search draws: 0 ascending, 1 descending.
  int nextDirection() {
    Shared::Util::RandomGen copy = *faction->getRandom();
    return copy.randRange(0, 1);
  }
  const std::map<Vec2i, int> &cache() { return faction->getCacheResourceTargetList(); }
};

TEST_F(FactionCacheTest, UseCountsRiseOnlyWhenAskedAndChangesAreTraced) {
  game->fakeWorld->setFrameCount(12);
  SynchLog log;
  faction->addResourceTargetToCache(Vec2i(3, 4), false);
  faction->addResourceTargetToCache(Vec2i(3, 4), false);
  EXPECT_EQ(cache().at(Vec2i(3, 4)), 1);
  faction->addResourceTargetToCache(Vec2i(3, 4), true);
  EXPECT_EQ(cache().at(Vec2i(3, 4)), 2);
  faction->addResourceTargetToCache(Vec2i(1, 1), true);
  EXPECT_EQ(cache().at(Vec2i(1, 1)), 1) << "a new cell starts at 1";
  faction->removeResourceTargetFromCache(Vec2i(9, 9));
  faction->removeResourceTargetFromCache(Vec2i(3, 4));
  EXPECT_EQ(cache(), (std::map<Vec2i, int>{{Vec2i(1, 1), 1}}));
  EXPECT_EQ(faction->getCacheResourceTargetListSize(), 1);

  auto entry = [](const std::string &text) {
    return "----------------------------------- START [12] "
           "------------------------------------------------\n[faction.cpp::LINE]\n" +
           text +
           "\n------------------------------------ END [12] "
           "-------------------------------------------------\n";
  };
  EXPECT_EQ(
      std::regex_replace(log.close(), std::regex(R"(\[faction\.cpp::\d+\])"),
                         "[faction.cpp::LINE]"),
      "Starting Korvane logging for type: 3\n" +
          entry("[addResourceTargetToCache] pos [x [3] y [4]]cacheResourceTargetList.size() [1]") +
          entry("[addResourceTargetToCache] pos [x [1] y [1]]cacheResourceTargetList.size() "
                "[2]") +
          entry("[removeResourceTargetFromCache] pos [x [3] y "
                "[4]]cacheResourceTargetList.size() [1]"));
}

TEST_F(FactionCacheTest, TheSquareAroundACentreIsScannedOnceUntilTheCachesAreCleared) {
  // The square of (2, 2) spans cells -3 to 7: the patches on surface cells (1, 1), (3, 0) and
  // (0, 3) lie in it, the one on (4, 0) (cells 8-9) just beyond it.
  putResource(map(), Vec2i(2, 2), ore);
  putResource(map(), Vec2i(6, 0), ore);
  putResource(map(), Vec2i(8, 0), ore);
  putResource(map(), Vec2i(0, 6), food);
  faction->addResourceTargetToCache(Vec2i(3, 3), false);
  faction->addCloseResourceTargetToCache(Vec2i(2, 2));
  // Cells outside the map (negative offsets) are skipped; any resource type counts; a cell the
  // cache knew is not counted again.
  EXPECT_EQ(cache(), (std::map<Vec2i, int>{{Vec2i(0, 6), 1},
                                           {Vec2i(0, 7), 1},
                                           {Vec2i(1, 6), 1},
                                           {Vec2i(1, 7), 1},
                                           {Vec2i(2, 2), 1},
                                           {Vec2i(2, 3), 1},
                                           {Vec2i(3, 2), 1},
                                           {Vec2i(3, 3), 1},
                                           {Vec2i(6, 0), 1},
                                           {Vec2i(6, 1), 1},
                                           {Vec2i(7, 0), 1},
                                           {Vec2i(7, 1), 1}}));
  EXPECT_EQ(faction->getCachedCloseResourceTargetLookupList(),
            (std::map<Vec2i, bool>{{Vec2i(2, 2), true}}));

  putResource(map(), Vec2i(4, 4), ore);
  faction->addCloseResourceTargetToCache(Vec2i(2, 2));
  EXPECT_EQ(cache().count(Vec2i(4, 4)), 0u) << "the centre was scanned already";
  faction->clearCaches();
  EXPECT_TRUE(cache().empty());
  faction->addCloseResourceTargetToCache(Vec2i(2, 2));
  EXPECT_EQ(cache().at(Vec2i(4, 4)), 1);
}

TEST_F(FactionCacheTest, TheSquarePassTakesTheFirstUnknownCellInTheDrawnDirection) {
  const Vec2i pos(20, 20);
  // Offsets -4..-3 x -2..-1 and 4..5 x 0..1; the far cell only makes the cache non-empty.
  putResource(map(), Vec2i(16, 18), ore);
  putResource(map(), Vec2i(24, 20), ore);
  putResource(map(), Vec2i(40, 40), ore);
  faction->addResourceTargetToCache(Vec2i(40, 40), true);
  std::map<int, int> seen;
  for (int i = 0; i < 8; ++i) {
    const int direction = nextDirection();
    ++seen[direction];
    EXPECT_EQ(faction->findResourceTargetNearPos(pos, ore),
              direction == 0 ? Vec2i(16, 18) : Vec2i(25, 21))
        << "direction " << direction;
  }
  EXPECT_EQ(seen.size(), 2u) << "both directions drawn";
  EXPECT_EQ(faction->findResourceTargetNearPos(pos, food), Vec2i(-1, -1));

  // Cells the cache knows are left to the cache pass, which takes the first one in order that
  // lies within 10.
  faction->clearCaches();
  faction->addCloseResourceTargetToCache(pos);
  EXPECT_EQ(faction->findResourceTargetNearPos(pos, ore), Vec2i(16, 18));
}

TEST_F(FactionCacheTest, TheCachePassStopsAtTheFirstCellWithinTen) {
  const Vec2i pos(20, 20);
  struct Case {
    const char *shows;
    std::vector<std::pair<Vec2i, const char *>> cached;  // in cache order, with their type
    Vec2i expected;
  } cases[] = {
      // 12 away, then 9 (within 10: the walk ends), so the later 8 is never reached.
      {"a far cell stays only until a closer one",
       {{Vec2i(8, 20), "ore"}, {Vec2i(20, 29), "ore"}, {Vec2i(28, 20), "ore"}},
       Vec2i(20, 29)},
      // 8 away ends the walk at once, before the closer 6; the food at 10 never counts.
      {"a cell 8 away ends it at once",
       {{Vec2i(10, 20), "food"}, {Vec2i(12, 20), "ore"}, {Vec2i(26, 20), "ore"}},
       Vec2i(12, 20)},
  };
  for (const Case &c : cases) {
    faction->clearCaches();
    for (const auto &[cell, type] : c.cached) {
      putResource(map(), cell, resourceType(type));
      faction->addResourceTargetToCache(cell, true);
    }
    EXPECT_EQ(faction->findResourceTargetNearPos(pos, ore), c.expected) << c.shows;
    for (const auto &entry : c.cached)
      map()->getSurfaceCell(Map::toSurfaceCoords(entry.first))->deleteResource();
  }
}

TEST_F(FactionCacheTest, TheHarvestersSearchPassesBadCellsAndForgetsUsedUpOnes) {
  Unit *unit = harvester(Vec2i(20, 20));
  putResource(map(), Vec2i(16, 18), ore);
  putResource(map(), Vec2i(40, 40), ore);
  faction->addResourceTargetToCache(Vec2i(40, 40), true);
  // Ascending, the first cell of the patch is bad for the harvester: the next one in order.
  unit->addBadHarvestPos(Vec2i(16, 18));
  unit->addBadHarvestPos(Vec2i(17, 18));
  while (nextDirection() != 0) faction->getRandom()->randRange(0, 1);
  EXPECT_EQ(faction->findClosestResourceTargetInCache(unit, ore, -1), Vec2i(16, 19));

  // Nothing in the square: the cache pass; the cached cell whose resource was used up goes.
  Unit *far = harvester(Vec2i(30, 8), 51);
  faction->addResourceTargetToCache(Vec2i(30, 10), true);
  faction->addResourceTargetToCache(Vec2i(38, 8), true);
  putResource(map(), Vec2i(38, 8), ore);
  game->fakeWorld->setFrameCount(200);
  SynchLog log;
  EXPECT_EQ(faction->findClosestResourceTargetInCache(far, ore, -1), Vec2i(38, 8));
  EXPECT_EQ(cache().count(Vec2i(30, 10)), 0u);
  const std::string text = log.close();
  // The 120 empty cells of the square that the cache does not hold, and the used-up cached one.
  EXPECT_THAT(text, HasSubstr("cacheResourceTargetList.size() [3]"));
  EXPECT_THAT(text, HasSubstr("[cleaning old resource targets] deleteList.size() [121] "
                              "cacheResourceTargetList.size() [3] result [x [38] y [8]]"));
  EXPECT_THAT(text, HasSubstr("[cleaning old resource targets] deleteList.size() [121] "
                              "cacheResourceTargetList.size() [3], needToCleanup [1]"));

  // On a worker the traces wait in the faction.
  SynchLog workerLog;
  faction->addResourceTargetToCache(Vec2i(30, 10), true);
  EXPECT_EQ(faction->findClosestResourceTargetInCache(far, ore, 7), Vec2i(38, 8));
  EXPECT_THAT(faction->getWorldSynchThreadedLogList(),
              testing::Contains(HasSubstr("needToCleanup [1]")));
  EXPECT_THAT(workerLog.close(), testing::Not(HasSubstr("[cleaning old resource targets]")));
}

TEST_F(FactionCacheTest, DisabledCachesDoNothingAndDrawNothing) {
  Unit *unit = harvester(Vec2i(20, 20));
  putResource(map(), Vec2i(20, 20), ore);
  faction->addResourceTargetToCache(Vec2i(20, 21), true);
  faction->setCacheResourceTargetListDisabled(true);
  const int32_t before = faction->getRandom()->getLastNumber();
  faction->addResourceTargetToCache(Vec2i(1, 1), true);
  faction->removeResourceTargetFromCache(Vec2i(20, 21));
  faction->addCloseResourceTargetToCache(Vec2i(20, 20));
  EXPECT_EQ(faction->findResourceTargetNearPos(Vec2i(20, 20), ore), Vec2i(-1, -1));
  EXPECT_EQ(faction->findClosestResourceTargetInCache(unit, ore, -1), Vec2i(-1, -1));
  EXPECT_EQ(faction->getRandom()->getLastNumber(), before);
  EXPECT_EQ(cache(), (std::map<Vec2i, int>{{Vec2i(20, 21), 1}}));
  EXPECT_TRUE(faction->getCachedCloseResourceTargetLookupList().empty());
}

}  // namespace
