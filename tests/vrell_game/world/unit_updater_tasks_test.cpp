// What every task handler shares: a faction worker's frame changes nothing of the unit, its order,
// its faction or the map (the path requests only prime the path finder), and a match that names a
// path finder other than the basic one is refused wherever a handler would reach it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "vrell_game/world/task_world_support.h"
#include "world/simulation_digest.h"

namespace {

using namespace TaskWorldTest;

class UnitUpdaterTasksTest : public TaskWorldFixture {
 protected:
  void putOre(const Vec2i &cell) {
    const Vec2i surfacePos = Map::toSurfaceCoords(cell);
    auto *object = new Object(
        nullptr, Shared::Graphics::Vec3f(static_cast<float>(cell.x), 0, static_cast<float>(cell.y)),
        surfacePos);
    object->setResource(world->getTechTree()->getResourceType("ore"), surfacePos);
    world->getMap()->getSurfaceCell(surfacePos)->setObject(object);
  }
  // One order of each class whose handler walks or works, each unit idle with it.
  struct Orders {
    Unit *builder, *repairer, *harvester, *hall, *yard, *lookout;
  };
  Orders giveOrders() {
    flatWorld();
    Orders o{};
    // The store first: a charge without one would cap every stock at no capacity.
    o.hall = placed(0, "moot_hall", Vec2i(10, 10));
    Unit *damaged = placed(0, "lookout", Vec2i(24, 4));
    damaged->setHp(1);
    putOre(Vec2i(20, 20));
    o.builder = placed(0, "tinker", Vec2i(2, 20));
    order(o.builder,
          new Command(command(o.builder, "build"), Vec2i(4, 4), &typeOf(0, "lookout"), 0));
    o.repairer = placed(0, "tinker", Vec2i(2, 24));
    order(o.repairer, new Command(command(o.repairer, "repair"), damaged));
    o.harvester = placed(0, "tinker", Vec2i(2, 28));
    order(o.harvester, new Command(command(o.harvester, "harvest"), Vec2i(20, 20)));
    order(o.hall, new Command(command(o.hall, "train_tinker"), o.hall->getPos()));
    o.yard = placed(0, "drill_yard", Vec2i(16, 10));
    order(o.yard, new Command(command(o.yard, "research_tempered_blades"), o.yard->getPos()));
    o.lookout = placed(0, "lookout", Vec2i(24, 12));
    order(o.lookout, new Command(command(o.lookout, "fortify"), o.lookout->getPos()));
    return o;
  }
  void runAll(const Orders &o, int frameIndex) {
    updater()->updateBuild(o.builder, frameIndex);
    updater()->updateRepair(o.repairer, frameIndex);
    updater()->updateHarvest(o.harvester, frameIndex);
    updater()->updateProduce(o.hall, frameIndex);
    updater()->updateUpgrade(o.yard, frameIndex);
    updater()->updateMorph(o.lookout, frameIndex);
  }
};

TEST_F(UnitUpdaterTasksTest, AWorkerFrameChangesNoUnitAndTheMainThreadThenActs) {
  Orders o = giveOrders();
  const std::vector<Unit *> units = {o.builder, o.repairer, o.harvester, o.hall, o.yard, o.lookout};
  // The path finder and the resource searches may draw from their generators on a worker's
  // frame; the units may not change.
  const auto unitDigests = [&] {
    std::vector<uint64_t> digests;
    const Faction *faction = world->getFaction(0);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      digests.push_back(unitDigest(*faction->getUnit(i)));
    }
    return digests;
  };
  const std::vector<uint64_t> before = unitDigests();
  runAll(o, 7);
  for (const Unit *unit : units) {
    EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop) << unit->getType()->getName();
  }
  EXPECT_EQ(world->getFaction(0)->getUnitCount(), 7);
  EXPECT_EQ(unitDigests(), before);

  runAll(o, -1);
  EXPECT_EQ(o.builder->getCurrSkill()->getClass(), scMove);
  EXPECT_EQ(o.repairer->getCurrSkill()->getClass(), scMove);
  EXPECT_EQ(o.harvester->getCurrSkill()->getClass(), scMove);
  EXPECT_EQ(o.hall->getCurrSkill()->getClass(), scProduce);
  EXPECT_EQ(o.yard->getCurrSkill()->getClass(), scUpgrade);
  EXPECT_EQ(o.lookout->getCurrSkill()->getClass(), scMorph);
}

TEST_F(UnitUpdaterTasksTest, EveryHandlerThatReachesThePathFinderRefusesAnotherType) {
  const std::vector<std::pair<const char *, std::function<void(const Orders &)>>> handlers = {
      {"build", [&](const Orders &o) { updater()->updateBuild(o.builder, -1); }},
      {"repair", [&](const Orders &o) { updater()->updateRepair(o.repairer, -1); }},
      {"harvest", [&](const Orders &o) { updater()->updateHarvest(o.harvester, -1); }},
  };
  for (const auto &[name, run] : handlers) {
    SCOPED_TRACE(name);
    Orders o = giveOrders();
    game()->setPathFinderType(1);
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { run(o); }),
              "detected unsupported pathfinder type!");
  }
}

TEST_F(UnitUpdaterTasksTest, ABlockedHarvesterDrawsItsCacheSearchDirectionAlikeOnBothThreads) {
  flatWorld();
  // Boxed in at (20, 20), sent to ore far beyond its reach that its faction has cached.
  putOre(Vec2i(4, 4));
  Unit *harvester = placed(0, "tinker", Vec2i(20, 20));
  for (int x = 19; x <= 21; ++x) {
    for (int y = 19; y <= 21; ++y) {
      if (x != 20 || y != 20) placed(0, "tinker", Vec2i(x, y));
    }
  }
  order(harvester, new Command(command(harvester, "harvest"), Vec2i(4, 4)));
  Faction *faction = world->getFaction(0);
  faction->addResourceTargetToCache(Vec2i(4, 4), true);
  // Each call's peer fallback draws the direction of its scan once from the faction.
  for (const int frameIndex : {7, -1}) {
    SCOPED_TRACE(frameIndex);
    Shared::Util::RandomGen expected = *faction->getRandom();
    expected.randRange(0, 1);
    updater()->updateHarvest(harvester, frameIndex);
    EXPECT_EQ(faction->getRandom()->getLastNumber(), expected.getLastNumber());
  }
}

}  // namespace
