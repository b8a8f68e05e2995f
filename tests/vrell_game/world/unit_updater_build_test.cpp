// Construction: a worker walks to the ring around its site, places the building at a twentieth
// of its hit points (or gives the order back when the site is taken) and raises it by its own
// repair steps; linked followers wait for their builder, help raise the building, take the build
// order over when they reach the site first, and an ordinary repair ends when the target is
// whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/unit_path.h"
#include "vrell_game/type_instances/running_unit_support.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace TaskWorldTest;
using KorvaneTest::TechTypeBuilder;

// The lookout's site; its ring holds (3, 5) and (6, 5).
const Vec2i site(4, 4);

// Steps workers through construction and repair by calling updateBuild and updateRepair by hand,
// where one call is one cycle of one unit. A test calls buildWorld first, since the other helpers
// work on that world, then places workers and gives them orders. The outcome is read back from the
// worker's skill and command, the building's hit points, the faction's stock, and the recorded
// console messages and script events. A worker on the ring acts in its first call, while one
// farther off just starts walking, so the start cells decide which path a test takes.
class UnitUpdaterBuildTest : public TaskWorldFixture {
 protected:
  // A flat match where both factions have a store, so that refunds are not lost for want of
  // capacity.
  World &buildWorld() {
    flatWorld();
    // Faction 0 starts with this hall as its one unit, which the unit count in the be_built test
    // relies on.
    placed(0, "moot_hall", Vec2i(24, 24));
    placed(1, "hearth_hall", Vec2i(24, 2));
    return *world;
  }
  Unit *worker(int factionIndex, Vec2i pos) {
    return placed(factionIndex, factionIndex == 0 ? "tinker" : "delver", pos);
  }
  const UnitType *lookout() { return &typeOf(0, "lookout"); }
  void orderBuild(Unit *unit, Vec2i at = site) {
    order(unit, new Command(command(unit, "build"), at, lookout(), 0));
  }
  // A repair order linked to the builder's id, as the commander gives a selection's followers.
  void orderLinkedRepair(Unit *unit, const Unit *builder) {
    // The order names the site and the building type but no target unit, because the building may
    // not stand yet. A follower that has to make its own build order takes both values from here.
    auto *repair = new Command(command(unit, "repair"), site, lookout(), 0);
    // The link is the pair of state type and state value. The value is a unit id, not a pointer,
    // so it can name a unit that does not exist, and the lookup then gives null.
    repair->setStateType(cst_linkedUnit);
    repair->setStateValue(builder->getId());
    order(unit, repair);
  }
  // Gives null for a cell without a land unit. A building is found from each cell it covers, so
  // (4, 4) and (5, 5) both give the same lookout.
  Unit *landUnitAt(Vec2i cell) { return world->getMap()->getCell(cell)->getUnit(fLand); }
};

TEST_F(UnitUpdaterBuildTest, AFarWorkerWalksAndOneOnTheRingPlacesTheBuildingAtATwentieth) {
  buildWorld();
  Unit *far = worker(0, Vec2i(20, 4));
  orderBuild(far);
  updater()->updateBuild(far, -1);
  EXPECT_EQ(far->getCurrSkill()->getClass(), scMove);
  EXPECT_EQ(landUnitAt(site), nullptr);

  Unit *near = worker(0, Vec2i(3, 5));
  // Read after the far worker's order was given and paid for, so the 120 below is the price of the
  // near worker's order alone.
  const int ore = stock(0, "ore");
  orderBuild(near);
  EXPECT_EQ(stock(0, "ore"), ore - 120) << "charged once, with the order";
  updater()->updateBuild(near, -1);
  Unit *building = landUnitAt(site);
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(building->getType(), lookout());
  // Integer division: a maximum of 1000 gives a start of 50.
  EXPECT_EQ(building->getHp(), lookout()->getMaxHp() / 20);
  EXPECT_TRUE(building->isBeingBuilt());
  EXPECT_EQ(landUnitAt(Vec2i(5, 5)), building);
  EXPECT_EQ(near->getCurrSkill()->getClass(), scBuild);
  // From here on the build order carries the building, which is how the later cycles know what to
  // raise.
  EXPECT_EQ(near->getCurrentCommand()->getUnit(), building);
  // Compared through the cell's unit, since the target may be any cell the building covers.
  EXPECT_EQ(landUnitAt(near->getTargetPos()), building);
  EXPECT_EQ(stock(0, "ore"), ore - 120);
}

TEST_F(UnitUpdaterBuildTest, ATakenSiteGivesTheOrderBackAndTellsOnlyTheLocalPlayer) {
  struct Case {
    const char *name;
    int builderFaction;
    int occupantFaction;  // -1: the building of another worker of the builder's faction
  };
  for (const Case &c : {Case{"own unit", 0, 0}, Case{"enemy on the site", 0, 1},
                        Case{"computer's builder", 1, 1}, Case{"two workers, one site", 0, -1}}) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh world and an empty message list, as the check at the end expects
    // exactly one key or none.
    buildWorld();
    Unit *builder = worker(c.builderFaction, Vec2i(3, 5));
    if (c.occupantFaction >= 0) {
      // The occupant stands on (5, 4), not on the site's own corner (4, 4): one taken cell under
      // the building is enough to refuse it.
      worker(c.occupantFaction, Vec2i(5, 4));
    } else {
      Unit *first = worker(c.builderFaction, Vec2i(6, 5));
      orderBuild(first);
      // The first worker places its building before the second one is even ordered, so the second
      // finds the site taken by an unfinished building.
      updater()->updateBuild(first, -1);
      ASSERT_NE(landUnitAt(site), nullptr);
    }
    // Read before the order is charged but after any first worker has paid, so an equal stock at
    // the end means this order was refunded in full.
    const int ore = stock(c.builderFaction, "ore");
    if (c.builderFaction == 0) {
      orderBuild(builder);
    } else {
      order(builder, new Command(command(builder, "build"), site, &typeOf(1, "brazier_post"), 0));
    }
    updater()->updateBuild(builder, -1);

    EXPECT_FALSE(builder->hasAnyCommand());
    EXPECT_EQ(builder->getCurrSkill()->getClass(), scStop);
    EXPECT_EQ(stock(c.builderFaction, "ore"), ore) << "refunded";
    EXPECT_EQ(console->keys, c.builderFaction == 0 ? std::vector<std::string>{"BuildingNoPlace"}
                                                   : std::vector<std::string>{});
  }
}

TEST_F(UnitUpdaterBuildTest, ABuildingTypeWithoutABeBuiltSkillIsADataErrorWhenTheWorkerArrives) {
  buildWorld();
  Unit *builder = worker(0, Vec2i(3, 5));
  // A tinker stands in for the building type because it lacks the be_built skill. Giving the order
  // raises nothing; the error comes from the update on the ring.
  order(builder, new Command(command(builder, "build"), site, &typeOf(0, "tinker"), 0));
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { updater()->updateBuild(builder, -1); }),
            "Unit [tinker] has no be_built skill, producer was [" +
                std::to_string(builder->getId()) + " - tinker].");
  // The two units are the hall and the worker. A building added before the skill check would make
  // three.
  EXPECT_EQ(world->getFaction(0)->getUnitCount(), 2) << "nothing half placed";
}

TEST_F(UnitUpdaterBuildTest, ABuildingOf1000HpAndTime9RisesBy112AndCompletesOnTheNinthCycle) {
  buildWorld();
  TechTypeBuilder::setMaxHp(typeOf(0, "lookout"), 1000);
  TechTypeBuilder::setProductionTime(typeOf(0, "lookout"), 9);
  Unit *builder = worker(0, Vec2i(3, 5));
  orderBuild(builder);
  // This call places the building and adds no repair step, so completion takes ten calls in all:
  // one to place and nine to raise.
  updater()->updateBuild(builder, -1);
  Unit *building = landUnitAt(site);
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(building->getHp(), 50);
  for (int cycle = 1; cycle <= 8; ++cycle) {
    updater()->updateBuild(builder, -1);
    // The step of 112 is 1000 / 9 rounded up. Eight steps give 50 + 896 = 946.
    EXPECT_EQ(building->getHp(), 50 + 112 * cycle) << "cycle " << cycle;
    EXPECT_TRUE(building->isBeingBuilt());
  }
  updater()->updateBuild(builder, -1);
  // The ninth step would reach 1058 and is held at the maximum of 1000.
  EXPECT_EQ(building->getHp(), 1000);
  EXPECT_TRUE(building->isBuilt());
  EXPECT_FALSE(builder->hasAnyCommand());
  EXPECT_EQ(builder->getCurrSkill()->getClass(), scStop);
  // The list holds the building once, so the script event comes from completion and not from
  // placement as well.
  EXPECT_EQ(scripts->created, std::vector<const Unit *>{building});
}

TEST_F(UnitUpdaterBuildTest, OnlyTheLocalPlayersBuilderIsHeardStartingAndFinishing) {
  struct Case {
    int builderFaction;
    bool followerFinishes;
    bool startHeard;
    bool builtHeard;
  };
  for (const Case &c :
       {Case{0, false, true, true}, Case{1, false, false, false}, Case{0, true, true, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "faction " << c.builderFaction << " follower " << c.followerFinishes);
    buildWorld();
    // Lives for one case and has to exist before the first update, which plays the start sound.
    RunningUnitTest::RecordingSoundRenderer sounds;
    const char *buildingName = c.builderFaction == 0 ? "lookout" : "brazier_post";
    UnitType &buildingType = typeOf(c.builderFaction, buildingName);
    TechTypeBuilder::setMaxHp(buildingType, 1000);
    TechTypeBuilder::setProductionTime(buildingType, 9);
    Unit *builder = worker(c.builderFaction, Vec2i(3, 5));
    const auto *bct = static_cast<const BuildCommandType *>(command(builder, "build"));
    // The sounds must be given to the command type before their pointers are read below.
    TechTypeBuilder::giveBuildSounds(*bct);
    const Shared::Sound::StaticSound *start = bct->getStartSound();
    const Shared::Sound::StaticSound *built = bct->getBuiltSound();
    order(builder, new Command(bct, site, &buildingType, 0));
    updater()->updateBuild(builder, -1);
    Unit *building = landUnitAt(site);
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(sounds.played, c.startHeard ? std::vector<const Shared::Sound::StaticSound *>{start}
                                          : std::vector<const Shared::Sound::StaticSound *>{});
    // Drops the start sound, so that the last check sees what finishing the building played.
    sounds.played.clear();
    // The follower raises the building alone while the builder stands by. The builder's own loop
    // afterwards just ends its order on a finished building, and the built sound stays out.
    if (c.followerFinishes) {
      Unit *follower = worker(c.builderFaction, Vec2i(6, 5));
      orderLinkedRepair(follower, builder);
      while (follower->hasAnyCommand()) updater()->updateRepair(follower, -1);
    }
    while (builder->hasAnyCommand()) updater()->updateBuild(builder, -1);
    EXPECT_TRUE(building->isBuilt());
    EXPECT_EQ(sounds.played, c.builtHeard ? std::vector<const Shared::Sound::StaticSound *>{built}
                                          : std::vector<const Shared::Sound::StaticSound *>{});
  }
}

TEST_F(UnitUpdaterBuildTest, AFollowerReachingTheSiteFirstTakesTheBuildOrderAndTheOthersFollowIt) {
  buildWorld();
  Unit *builder = worker(0, Vec2i(20, 20));
  Unit *first = worker(0, Vec2i(3, 5));
  Unit *third = worker(0, Vec2i(22, 20));
  orderBuild(builder);
  orderLinkedRepair(first, builder);
  orderLinkedRepair(third, builder);
  // The pointer is kept to show that the same Command object changes hands, instead of a copy
  // being made.
  Command *buildOrder = builder->getCurrentCommand();
  const int ore = stock(0, "ore");

  EXPECT_EQ(updater()->findPeerUnitBuilder(first), builder);
  updater()->updateRepair(first, -1);

  EXPECT_EQ(first->getCurrentCommand(), buildOrder);
  // The roles swap: the former builder now holds a repair order linked to the worker that took its
  // place.
  const Command *relinked = builder->getCurrentCommand();
  EXPECT_EQ(relinked->getCommandType()->getClass(), ccRepair);
  EXPECT_EQ(relinked->getStateType(), cst_linkedUnit);
  EXPECT_EQ(relinked->getStateValue(), first->getId());
  // The third worker's link must move too, or it would go on following a unit that no longer
  // builds.
  EXPECT_EQ(third->getCurrentCommand()->getStateValue(), first->getId());
  // One retry is left to the former builder, the same count that lets a blocked repairer keep its
  // order once.
  EXPECT_EQ(builder->getRetryCurrCommandCount(), 1);
  EXPECT_EQ(updater()->findPeerUnitBuilder(third), first);
  EXPECT_EQ(stock(0, "ore"), ore);
  // The taken-over order ran at once: the new builder stands on the ring and placed the building.
  ASSERT_NE(landUnitAt(site), nullptr);
  EXPECT_EQ(buildOrder->getUnit(), landUnitAt(site));
  EXPECT_EQ(first->getCurrSkill()->getClass(), scBuild);
}

TEST_F(UnitUpdaterBuildTest, AFollowerWhosePeerIsALinkedRepairerMakesAnUnchargedBuildOrder) {
  buildWorld();
  Unit *peer = worker(0, Vec2i(20, 20));
  Unit *follower = worker(0, Vec2i(3, 5));
  // The two workers are linked to each other and neither holds a build order, so there is none to
  // take over.
  orderLinkedRepair(peer, follower);
  orderLinkedRepair(follower, peer);
  const int ore = stock(0, "ore");
  updater()->updateRepair(follower, -1);

  const Command *build = follower->getCurrentCommand();
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->getCommandType()->getClass(), ccBuild);
  EXPECT_EQ(build->getPos(), site);
  EXPECT_EQ(build->getUnitType(), lookout());
  EXPECT_EQ(build->getStateType(), cst_linkedUnit);
  EXPECT_EQ(build->getStateValue(), peer->getId());
  EXPECT_EQ(stock(0, "ore"), ore) << "never charged";
  // Cancelling a paid order gives its price back. Doing so here would hand the faction 120 ore it
  // never spent.
  follower->cancelCommand();
  EXPECT_EQ(stock(0, "ore"), ore) << "so never refunded";
}

TEST_F(UnitUpdaterBuildTest, AFollowerHelpsRaiseThePlacedBuildingAndCompletesIt) {
  buildWorld();
  TechTypeBuilder::setMaxHp(typeOf(0, "lookout"), 1000);
  TechTypeBuilder::setProductionTime(typeOf(0, "lookout"), 9);
  Unit *builder = worker(0, Vec2i(3, 5));
  Unit *follower = worker(0, Vec2i(6, 5));
  orderBuild(builder);
  orderLinkedRepair(follower, builder);
  updater()->updateBuild(builder, -1);
  Unit *building = landUnitAt(site);
  ASSERT_NE(building, nullptr);

  // The follower's first call on the ring switches it to the repair skill and adds no hit points.
  updater()->updateRepair(follower, -1);
  EXPECT_EQ(follower->getCurrSkill()->getClass(), scRepair);
  EXPECT_EQ(building->getHp(), 50);
  for (int cycle = 1; cycle <= 4; ++cycle) {
    updater()->updateBuild(builder, -1);
    updater()->updateRepair(follower, -1);
  }
  // Four rounds of two workers make eight steps: 50 + 896 = 946. The follower's next step
  // completes the building.
  EXPECT_EQ(building->getHp(), 50 + 112 * 8);
  updater()->updateRepair(follower, -1);
  EXPECT_TRUE(building->isBuilt());
  EXPECT_EQ(building->getHp(), 1000);
  EXPECT_FALSE(follower->hasAnyCommand());
  EXPECT_EQ(scripts->created, std::vector<const Unit *>{building});

  // The builder's order still points at the building, now whole. This call ends the order without
  // a second created event.
  updater()->updateBuild(builder, -1);
  EXPECT_FALSE(builder->hasAnyCommand()) << "the builder finds its building done";
  EXPECT_EQ(scripts->created.size(), 1u);
}

TEST_F(UnitUpdaterBuildTest, ARepairEndsAtOnceOnAWholeTargetOrWithoutAPeerOrATarget) {
  buildWorld();
  Unit *whole = placed(0, "lookout", site);
  Unit *repairer = worker(0, Vec2i(20, 20));
  order(repairer, new Command(command(repairer, "repair"), whole));
  updater()->updateRepair(repairer, -1);
  EXPECT_FALSE(repairer->hasAnyCommand());
  EXPECT_EQ(repairer->getCurrSkill()->getClass(), scStop);

  // Linked to a builder id that no unit holds, at a cell where nothing stands.
  Unit *orphan = worker(0, Vec2i(22, 20));
  // No unit has the id and the cell is empty, so the order offers neither a builder to follow nor
  // a target to repair.
  auto *repair = new Command(command(orphan, "repair"), Vec2i(12, 12), lookout(), 0);
  repair->setStateType(cst_linkedUnit);
  repair->setStateValue(99999);
  order(orphan, repair);
  EXPECT_EQ(updater()->findPeerUnitBuilder(orphan), nullptr);
  updater()->updateRepair(orphan, -1);
  EXPECT_FALSE(orphan->hasAnyCommand());
}

TEST_F(UnitUpdaterBuildTest, ADamagedTargetIsApproachedThenRepairedUntilWhole) {
  buildWorld();
  Unit *damaged = placed(0, "lookout", site);
  // One missing hit point makes the target count as damaged, and a single repair step makes it
  // whole.
  damaged->setHp(damaged->getType()->getMaxHp() - 1);
  Unit *far = worker(0, Vec2i(20, 20));
  order(far, new Command(command(far, "repair"), damaged));
  updater()->updateRepair(far, -1);
  EXPECT_EQ(far->getCurrSkill()->getClass(), scMove);

  Unit *near = worker(0, Vec2i(3, 5));
  order(near, new Command(command(near, "repair"), damaged));
  updater()->updateRepair(near, -1);
  EXPECT_EQ(near->getCurrSkill()->getClass(), scRepair);
  updater()->updateRepair(near, -1);
  EXPECT_EQ(damaged->getHp(), damaged->getType()->getMaxHp());
  EXPECT_FALSE(near->hasAnyCommand());
  EXPECT_TRUE(scripts->created.empty()) << "a finished unit is not created again";
}

TEST_F(UnitUpdaterBuildTest, ARepairerThatCannotWalkToItsTargetGivesUpTellingOnlyTheLocalPlayer) {
  for (const int factionIndex : {0, 1}) {
    SCOPED_TRACE(factionIndex);
    buildWorld();
    Unit *damaged = placed(factionIndex, factionIndex == 0 ? "lookout" : "brazier_post", site);
    // The target has to be damaged, or the order would end as finished before the missing move
    // skill mattered.
    damaged->setHp(1);
    Unit *repairer = worker(factionIndex, Vec2i(20, 20));
    const auto *rct = static_cast<const RepairCommandType *>(command(repairer, "repair"));
    TechTypeBuilder::removeMoveSkill(*rct);
    order(repairer, new Command(rct, damaged));
    updater()->updateRepair(repairer, -1);

    EXPECT_FALSE(repairer->hasAnyCommand());
    EXPECT_EQ(repairer->getCurrSkill()->getClass(), scStop);
    EXPECT_EQ(repairer->getPos(), Vec2i(20, 20));
    EXPECT_EQ(console->keys, factionIndex == 0 ? std::vector<std::string>{"InvalidPosition"}
                                               : std::vector<std::string>{});
  }
}

TEST_F(UnitUpdaterBuildTest, ABlockedRepairerRetriesOnceWhenAllowedAndThenGivesUp) {
  buildWorld();
  Unit *damaged = placed(0, "lookout", site);
  damaged->setHp(1);
  // Boxed in at (20, 20) by eight tinkers.
  Unit *repairer = worker(0, Vec2i(20, 20));
  for (int x = 19; x <= 21; ++x) {
    for (int y = 19; y <= 21; ++y) {
      // Skips the centre, where the repairer itself stands.
      if (x != 20 || y != 20) worker(0, Vec2i(x, y));
    }
  }
  order(repairer, new Command(command(repairer, "repair"), damaged));
  repairer->setRetryCurrCommandCount(1);
  int calls = 0;
  // The number of blocked calls before the retry is used up is left open. The limit keeps a
  // failure from looping without end.
  while (repairer->getRetryCurrCommandCount() > 0 && calls < 200) {
    updater()->updateRepair(repairer, -1);
    ++calls;
  }
  ASSERT_EQ(repairer->getRetryCurrCommandCount(), 0);
  EXPECT_TRUE(repairer->hasAnyCommand()) << "the retry keeps the order";
  EXPECT_LE(repairer->getPath()->getBlockCount(), 1) << "counted afresh by the retried step";
  // The call counter runs on from the first loop, so at least 200 calls remain for giving up.
  while (repairer->hasAnyCommand() && calls < 400) {
    updater()->updateRepair(repairer, -1);
    ++calls;
  }
  EXPECT_FALSE(repairer->hasAnyCommand());
  EXPECT_EQ(repairer->getCurrSkill()->getClass(), scStop);
}

}  // namespace
