// Harvesting: a harvester tops up a partial load of the same resource and returns any other load
// first (always in the emergency-return state), gathers one unit every hits-per-unit cycles up
// to its max load, exhausts and removes a resource cell for every faction, unloads at the
// nearest store (a computer by its multiplier, capped by the capacity), keeps its load when no
// store is left, falls back to the nearest harvestable cell, and an emergency-return order onto
// an own store becomes a returning harvest order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit_path.h"
#include "types/resource_type.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace TaskWorldTest;

// The tinker stands at (9, 10); an ore patch covers the cells (10..11, 10..11) within its reach,
// a timber patch (8..9, 8..9).
const Vec2i harvesterCell(9, 10);
const Vec2i oreCell(10, 10);
const Vec2i timberCell(9, 9);

class UnitUpdaterHarvestTest : public TaskWorldFixture {
 protected:
  const ResourceType *resource(const std::string &name) {
    return world->getTechTree()->getResourceType(name);
  }
  // A patch of the resource on the cell's surface cell, owned by the map.
  void putResource(const Vec2i &cell, const std::string &name, int amount = -1) {
    const Vec2i surfacePos = Map::toSurfaceCoords(cell);
    auto object = std::make_unique<Object>(
        nullptr, Shared::Graphics::Vec3f(static_cast<float>(cell.x), 0, static_cast<float>(cell.y)),
        surfacePos);
    object->setResource(resource(name), surfacePos);
    if (amount >= 0) object->getResource()->setAmount(amount);
    SurfaceCell *surfaceCell = world->getMap()->getSurfaceCell(surfacePos);
    delete surfaceCell->getObject();
    surfaceCell->setObject(object.release());
  }
  const Resource *resourceAt(const Vec2i &cell) {
    return world->getMap()->getSurfaceCell(Map::toSurfaceCoords(cell))->getResource();
  }
  // A tinker of faction 0 carrying the load, idle, ordered to harvest at the cell.
  Unit *harvester(Vec2i at, Vec2i orderCell, const char *loadType = nullptr, int load = 0) {
    Unit *unit = placed(0, "tinker", at);
    if (loadType != nullptr) unit->setLoadType(resource(loadType));
    unit->setLoadCount(load);
    order(unit, new Command(command(unit, "harvest"), orderCell));
    return unit;
  }
  const HarvestCommandType *harvestType(const Unit *unit) {
    return static_cast<const HarvestCommandType *>(command(unit, "harvest"));
  }
  void harvestCycles(Unit *unit, int count) {
    for (int i = 0; i < count; ++i) updater()->updateHarvest(unit, -1);
  }
};

TEST_F(UnitUpdaterHarvestTest, APartialLoadOfTheSameResourceIsToppedUpAndAnyOtherReturnedFirst) {
  struct Case {
    const char *name;
    const char *loadType;
    int load;
    Vec2i orderCell;
    bool emergency;
    bool gathers;
  };
  const Case cases[] = {
      {"empty", nullptr, 0, oreCell, false, true},
      {"partial ore onto ore", "ore", 5, oreCell, false, true},
      {"partial ore onto timber", "ore", 5, timberCell, false, false},
      {"full ore onto ore", "ore", 10, oreCell, false, false},
      {"partial ore onto ore, emergency", "ore", 5, oreCell, true, false},
      {"empty, emergency", "ore", 0, oreCell, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    flatWorld();
    placed(0, "moot_hall", Vec2i(24, 24));
    putResource(oreCell, "ore");
    putResource(timberCell, "timber");
    Unit *unit = harvester(harvesterCell, c.orderCell, c.loadType, c.load);
    if (c.emergency) {
      unit->getCurrentCommand()->setStateType(cst_EmergencyReturnResource);
      unit->getCurrentCommand()->setStateValue(1);
    }
    updater()->updateHarvest(unit, -1);
    if (c.gathers) {
      EXPECT_EQ(unit->getCurrSkill()->getClass(), scHarvest);
      EXPECT_EQ(unit->getLoadType(), resource("ore"));
      EXPECT_EQ(unit->getLoadCount(), c.load);
      EXPECT_EQ(world->getFaction(0)->getCacheResourceTargetList().count(unit->getTargetPos()), 1u);
      EXPECT_EQ(unit->getCurrentCommand()->getPos(), unit->getTargetPos());
    } else {
      EXPECT_EQ(unit->getCurrSkill(), harvestType(unit)->getMoveLoadedSkillType());
      EXPECT_EQ(unit->getLoadCount(), c.load);
    }
  }
}

TEST_F(UnitUpdaterHarvestTest, MaxLoad10At2HitsLoadsTheTenthUnitOnTheTwentiethCycle) {
  flatWorld();
  putResource(oreCell, "ore");
  Unit *unit = harvester(harvesterCell, oreCell);
  ASSERT_EQ(harvestType(unit)->getMaxLoad(), 10);
  ASSERT_EQ(harvestType(unit)->getHitsPerUnit(), 2);
  updater()->updateHarvest(unit, -1);
  ASSERT_EQ(unit->getCurrSkill()->getClass(), scHarvest);
  const Vec2i target = unit->getTargetPos();
  const int amount = resourceAt(target)->getAmount();
  for (int cycle = 1; cycle <= 19; ++cycle) {
    updater()->updateHarvest(unit, -1);
    EXPECT_EQ(unit->getLoadCount(), cycle / 2) << "cycle " << cycle;
    EXPECT_EQ(unit->getCurrSkill()->getClass(), scHarvest) << "cycle " << cycle;
  }
  updater()->updateHarvest(unit, -1);
  EXPECT_EQ(unit->getLoadCount(), 10);
  EXPECT_EQ(unit->getCurrSkill(), harvestType(unit)->getStopLoadedSkillType());
  EXPECT_EQ(resourceAt(target)->getAmount(), amount - 10);
  EXPECT_EQ(unit->getLastHarvestedPos(), target);
}

TEST_F(UnitUpdaterHarvestTest, AnExhaustedCellIsDeletedMarkedChangedAndDroppedFromEveryCache) {
  flatWorld();
  putResource(oreCell, "ore", 1);
  Unit *unit = harvester(harvesterCell, oreCell);
  updater()->updateHarvest(unit, -1);
  const Vec2i target = unit->getTargetPos();
  world->getFaction(1)->addResourceTargetToCache(target, true);
  harvestCycles(unit, 2);

  EXPECT_EQ(unit->getLoadCount(), 1);
  EXPECT_EQ(resourceAt(target), nullptr);
  EXPECT_TRUE(world->getMap()->getSurfaceCell(Map::toSurfaceCoords(target))->getChangedSinceLoad());
  for (int f = 0; f < world->getFactionCount(); ++f) {
    EXPECT_EQ(world->getFaction(f)->getCacheResourceTargetList().count(target), 0u) << f;
  }
  EXPECT_EQ(unit->getCurrSkill(), harvestType(unit)->getStopLoadedSkillType());
  // The next cycle finds nothing left and keeps the partial load idle.
  updater()->updateHarvest(unit, -1);
  EXPECT_EQ(unit->getLoadCount(), 1);
}

TEST_F(UnitUpdaterHarvestTest, AComputerUnloadsByItsMultiplierAndEveryUnloadIsCappedByTheStore) {
  struct Case {
    ControlType control;
    int multiplierIndex;
    int load;
    int stockBefore;
    int gained;
    int counted;  // in the faction's harvest statistics
  };
  const Case cases[] = {
      {ctHuman, 0, 10, 0, 10, 10},
      {ctCpuEasy, 5, 10, 0, 10, 10},
      {ctCpu, 0, 10, 0, 5, 5},
      {ctCpuUltra, 10, 10, 0, 15, 15},
      {ctCpuMega, 0, 1, 0, 0, 0},
      {ctNetworkCpu, 10, 10, 0, 15, 15},
      {ctNetworkCpuMega, 0, 3, 0, 1, 1},
      // The statistics count what was unloaded, also what the full store could not take.
      {ctHuman, 0, 10, 995, 5, 10},
      {ctCpu, 10, 10, 990, 10, 15},
      // The bounds of the two computer ranges: a network human's load is whole at any index.
      {ctNetwork, 0, 10, 0, 10, 10},
      {ctNetworkCpuEasy, 0, 10, 0, 5, 5},
      {ctNetworkCpuUltra, 10, 7, 0, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << " index " << c.multiplierIndex
                                    << " load " << c.load << " stock " << c.stockBefore);
    flatWorld(16, 16, 2, [&](GameSettings &gs) {
      gs.setFactionControl(0, c.control);
      gs.setResourceMultiplierIndex(0, c.multiplierIndex);
    });
    placed(0, "moot_hall", Vec2i(12, 10));
    putResource(timberCell, "timber");
    Faction *faction = world->getFaction(0);
    faction->incResourceAmount(resource("ore"), c.stockBefore - stock(0, "ore"));
    ASSERT_EQ(stock(0, "ore"), c.stockBefore);
    Unit *unit = harvester(Vec2i(11, 10), timberCell, "ore", c.load);
    updater()->updateHarvest(unit, -1);

    EXPECT_EQ(stock(0, "ore"), c.stockBefore + c.gained);
    EXPECT_EQ(unit->getLoadCount(), 0);
    EXPECT_EQ(unit->getLoadType(), resource("ore"));
    EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
    EXPECT_EQ(unit->getCurrentCommand()->getPos(), timberCell) << "back where it was sent";
    EXPECT_EQ(scripts->harvested, 1);
    EXPECT_EQ(world->getStats()->getPlayer(0)->getResourcesHarvested(), c.counted);
  }
}

TEST_F(UnitUpdaterHarvestTest, WithoutAStoreTheOrderEndsAndTheLoadStays) {
  flatWorld();
  putResource(timberCell, "timber");
  Unit *unit = harvester(harvesterCell, timberCell, "ore", 7);
  updater()->updateHarvest(unit, -1);
  EXPECT_FALSE(unit->hasAnyCommand());
  EXPECT_EQ(unit->getLoadCount(), 7);
}

TEST_F(UnitUpdaterHarvestTest, TheFallbackSearchTakesTheFirstCellOfTheSmallestSquare) {
  flatWorld();
  Unit *unit = harvester(Vec2i(20, 20), Vec2i(0, 0));
  const HarvestCommandType *hct = harvestType(unit);
  Command *command = unit->getCurrentCommand();
  EXPECT_FALSE(updater()->searchForResource(unit, hct));

  // Around (0, 0) only the cells of non-negative coordinates count: the patch of cells
  // (8..9, 8..9) is first met at radius 8.
  putResource(Vec2i(9, 9), "ore");
  EXPECT_TRUE(updater()->searchForResource(unit, hct));
  EXPECT_EQ(command->getPos(), Vec2i(8, 8));

  // Two patches first met at radius 4 around (20, 20): the smaller x wins, then the smaller y;
  // a bad cell is passed over.
  command->setPos(Vec2i(20, 20));
  putResource(Vec2i(24, 16), "ore");
  putResource(Vec2i(16, 24), "timber");
  EXPECT_TRUE(updater()->searchForResource(unit, hct));
  EXPECT_EQ(command->getPos(), Vec2i(16, 24));
  unit->addBadHarvestPos(Vec2i(16, 24));
  command->setPos(Vec2i(20, 20));
  EXPECT_TRUE(updater()->searchForResource(unit, hct));
  EXPECT_EQ(command->getPos(), Vec2i(17, 24));

  // Ten cells away is beyond the square.
  flatWorld();
  unit = harvester(Vec2i(2, 2), Vec2i(20, 20));
  putResource(Vec2i(30, 20), "ore");
  EXPECT_FALSE(updater()->searchForResource(unit, harvestType(unit)));
}

TEST_F(UnitUpdaterHarvestTest, AnEmergencyReturnOntoAnOwnStoreBecomesAReturningHarvestOrder) {
  struct Case {
    const char *name;
    int storeFaction;
    const char *storeType;
    bool built;
    bool becomesHarvest;
  };
  const Case cases[] = {
      {"own store", 0, "moot_hall", true, true},
      {"enemy store", 1, "hearth_hall", true, false},
      {"store under construction", 0, "moot_hall", false, false},
      {"own unit storing nothing", 0, "lookout", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    flatWorld();
    placed(c.storeFaction, c.storeType, Vec2i(12, 12), c.built);
    Unit *unit = placed(0, "tinker", Vec2i(4, 4));
    unit->setLoadType(resource("ore"));
    unit->setLoadCount(4);
    unit->setLastHarvestedPos(Vec2i(3, 7));
    order(unit,
          new Command(unit->getType()->getFirstHarvestEmergencyReturnCommand(), Vec2i(13, 13)));
    updater()->updateHarvestEmergencyReturn(unit, -1);

    const Command *front = unit->getCurrentCommand();
    ASSERT_NE(front, nullptr);
    if (c.becomesHarvest) {
      EXPECT_EQ(front->getCommandType(), harvestType(unit));
      EXPECT_EQ(front->getPos(), Vec2i(3, 7));
      EXPECT_EQ(front->getStateType(), cst_EmergencyReturnResource);
      EXPECT_EQ(front->getStateValue(), 1);
      EXPECT_EQ(unit->getCurrSkill(), harvestType(unit)->getStopLoadedSkillType());
      EXPECT_EQ(unit->getCommandSize(), 1u);
    } else {
      EXPECT_EQ(front->getCommandType()->getClass(), ccHarvestEmergencyReturn);
      EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
    }
  }
}

}  // namespace
