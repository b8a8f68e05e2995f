// The work-in-place orders: a produced unit appears once the produced type's time has passed and
// walks to the producer's meeting point (or is lost when there is no room); an upgrade reaches
// every unit of the faction; a morph checks the new footprint, keeps the unit's id and cell, and
// refreshes the panel of a selected unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "type_instances/upgrade.h"
#include "types/upgrade_type.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace TaskWorldTest;
using KorvaneTest::TechTypeBuilder;

// The tests drive a handler by hand with frame index -1, the main thread's, so one call stands for
// one cycle of the producer. The first call on an idle unit only puts it into the working skill;
// the count towards the production time starts with the next.
class UnitUpdaterProduceTest : public TaskWorldFixture {
 protected:
  // A finished moot hall of faction 0 at (4, 4) training a tinker.
  Unit *trainingHall() {
    Unit *hall = placed(0, "moot_hall", Vec2i(4, 4));
    order(hall, new Command(command(hall, "train_tinker"), hall->getPos()));
    return hall;
  }
  // The producer counts as well: with the hall alone in the faction, 1 means that nothing has been
  // born yet.
  int unitCount(int factionIndex) { return world->getFaction(factionIndex)->getUnitCount(); }
};

TEST_F(UnitUpdaterProduceTest, TheUnitAppearsAfterTheCycleThatPassesTheProductionTime) {
  struct Case {
    int productionTime;
    int cyclesUntilPlaced;
  };
  // The time must be passed, not just reached. With time 3, the call after the start is cycle 1;
  // cycles 1 to 3 leave the count at 1 and the fourth places the unit. With time 0 the loop below
  // does not run and the single call after it places the unit.
  for (const Case &c : {Case{0, 1}, Case{3, 4}}) {
    SCOPED_TRACE(c.productionTime);
    // The counts below start from an empty faction, so each case builds its own world before it
    // looks up the type and places the hall.
    flatWorld();
    TechTypeBuilder::setProductionTime(typeOf(0, "tinker"), c.productionTime);
    Unit *hall = trainingHall();
    updater()->updateProduce(hall, -1);
    EXPECT_EQ(hall->getCurrSkill()->getClass(), scProduce);
    for (int cycle = 1; cycle < c.cyclesUntilPlaced; ++cycle) {
      updater()->updateProduce(hall, -1);
      EXPECT_EQ(unitCount(0), 1) << "cycle " << cycle;
    }
    updater()->updateProduce(hall, -1);
    EXPECT_EQ(unitCount(0), 2);
    EXPECT_FALSE(hall->hasAnyCommand());
    EXPECT_EQ(hall->getCurrSkill()->getClass(), scStop);
  }
}

TEST_F(UnitUpdaterProduceTest,
       TheNewUnitIsBornNearTheProducerWithTheOrderOfAClickOnTheMeetingCell) {
  flatWorld();
  TechTypeBuilder::setProductionTime(typeOf(0, "tinker"), 0);
  Unit *hall = trainingHall();
  hall->setMeetingPos(Vec2i(20, 12));
  // With time 0 two calls are enough: one starts the skill, the next places the unit.
  updater()->updateProduce(hall, -1);
  updater()->updateProduce(hall, -1);

  ASSERT_EQ(unitCount(0), 2);
  Unit *tinker = world->getFaction(0)->getUnit(1);
  EXPECT_EQ(tinker->getType()->getName(), "tinker");
  EXPECT_TRUE(tinker->isOperative());
  EXPECT_EQ(tinker->getHp(), tinker->getType()->getMaxHp());
  // Only a distance under 10 on each axis is checked, so the test does not depend on which free
  // cell the search picks.
  const Vec2i centre = hall->getCenteredPos();
  EXPECT_LT(std::abs(tinker->getPos().x - centre.x), 10);
  EXPECT_LT(std::abs(tinker->getPos().y - centre.y), 10);
  EXPECT_EQ(world->getMap()->getCell(tinker->getPos())->getUnit(fLand), tinker);
  ASSERT_NE(tinker->getCurrentCommand(), nullptr);
  // The expected type is asked of the tinker itself, as for a click on (20, 12) with no unit under
  // it, so the test does not fix which command that is.
  EXPECT_EQ(tinker->getCurrentCommand()->getCommandType(),
            tinker->computeCommandType(Vec2i(20, 12), nullptr));
  EXPECT_EQ(tinker->getCurrentCommand()->getPos(), Vec2i(20, 12));
  // The statistics count a unit only if its type asks for it, so the expected number follows the
  // type's flag.
  EXPECT_EQ(world->getStats()->getPlayer(0)->getUnitsProduced(),
            tinker->getType()->getCountUnitProductionInStats() ? 1 : 0);
  EXPECT_EQ(scripts->created, std::vector<const Unit *>{tinker});
}

TEST_F(UnitUpdaterProduceTest, AProducerWithNoRoomAroundItLosesTheUnitItFinished) {
  // 4 x 4 cells: the hall covers nine, tinkers the other seven.
  flatWorld(2, 2, 1);
  TechTypeBuilder::setProductionTime(typeOf(0, "tinker"), 0);
  Unit *hall = placed(0, "moot_hall", Vec2i(0, 0));
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      // The hall covers x and y from 0 to 2. That leaves the four cells with x = 3 and three more
      // with y = 3, seven in all.
      if (x >= 3 || y >= 3) placed(0, "tinker", Vec2i(x, y));
    }
  }
  order(hall, new Command(command(hall, "train_tinker"), hall->getPos()));
  // Read after the order was given, when the cost is already paid, so an equal stock at the end
  // means that nothing came back.
  const int ore = stock(0, "ore");
  updater()->updateProduce(hall, -1);
  updater()->updateProduce(hall, -1);

  // The hall and its seven tinkers; a produced unit would make nine.
  EXPECT_EQ(unitCount(0), 8);
  EXPECT_FALSE(hall->hasAnyCommand());
  EXPECT_EQ(stock(0, "ore"), ore) << "the paid cost is not given back";
  EXPECT_TRUE(scripts->created.empty());
}

TEST_F(UnitUpdaterProduceTest, AFinishedUpgradeReachesEveryUnitOfTheFaction) {
  flatWorld();
  Unit *yard = placed(0, "drill_yard", Vec2i(4, 4));
  Unit *first = placed(0, "halberdier", Vec2i(12, 4));
  Unit *second = placed(0, "halberdier", Vec2i(14, 4));
  const CommandType *research = command(yard, "research_tempered_blades");
  // The cast is unchecked and relies on the command being an upgrade command.
  const auto *upgrade = static_cast<const UpgradeCommandType *>(research)->getProducedUpgrade();
  order(yard, new Command(research, yard->getPos()));
  updater()->updateUpgrade(yard, -1);
  EXPECT_EQ(yard->getCurrSkill()->getClass(), scUpgrade);
  // These calls bring the progress up to the production time without passing it, so the upgrade is
  // still missing after the loop and the one further call completes it.
  for (int cycle = 0; cycle < upgrade->getProductionTime(); ++cycle) {
    updater()->updateUpgrade(yard, -1);
  }
  EXPECT_FALSE(world->getFaction(0)->getUpgradeManager()->isUpgraded(upgrade));
  updater()->updateUpgrade(yard, -1);

  EXPECT_TRUE(world->getFaction(0)->getUpgradeManager()->isUpgraded(upgrade));
  EXPECT_FALSE(yard->hasAnyCommand());
  EXPECT_EQ(yard->getCurrSkill()->getClass(), scStop);
  // Both halberdiers stood in the world before the research ended, so the bonus has to reach
  // existing units. It is their only upgrade, hence the total equals its own attack strength.
  for (const Unit *halberdier : {first, second}) {
    EXPECT_EQ(halberdier->getTotalUpgrade()->getAttackStrength(), upgrade->getAttackStrength());
  }
}

class UnitUpdaterMorphTest : public UnitUpdaterProduceTest {
 protected:
  // A finished lookout of the faction ordered to fortify into a bastion.
  Unit *fortifying(int factionIndex, Vec2i pos = Vec2i(6, 6)) {
    Unit *lookout = placed(factionIndex, "lookout", pos);
    order(lookout, new Command(command(lookout, "fortify"), lookout->getPos()));
    return lookout;
  }
  // Makes time + 2 calls: one to start the morph skill and time + 1 to pass the production time.
  // With time 2 that is cycles 0 to 3.
  void runMorph(Unit *unit) {
    const int time = typeOf(unit->getFactionIndex(), "bastion").getProductionTime();
    for (int cycle = 0; cycle <= time + 1; ++cycle) updater()->updateMorph(unit, -1);
  }
};

TEST_F(UnitUpdaterMorphTest, AMorphKeepsTheUnitsIdAndCellAndRefreshesThePanelOfASelectedUnit) {
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    flatWorld();
    TechTypeBuilder::setProductionTime(typeOf(0, "bastion"), 2);
    Unit *lookout = fortifying(0);
    if (selected) selection->add(lookout);
    const int id = lookout->getId();
    runMorph(lookout);

    EXPECT_EQ(lookout->getType()->getName(), "bastion");
    EXPECT_EQ(lookout->getId(), id);
    EXPECT_EQ(lookout->getPos(), Vec2i(6, 6));
    // (7, 7) is not the unit's own cell but the one diagonal to it, so this checks that the map
    // holds the whole footprint.
    EXPECT_EQ(world->getMap()->getCell(Vec2i(7, 7))->getUnit(fLand), lookout);
    EXPECT_FALSE(lookout->hasAnyCommand());
    EXPECT_EQ(lookout->getCurrSkill()->getClass(), scStop);
    EXPECT_EQ(scripts->created, std::vector<const Unit *>{lookout});
    EXPECT_EQ(gui->selectionChanges, selected ? 1 : 0);
  }
}

TEST_F(UnitUpdaterMorphTest, AMorphWithoutRoomIsCancelledAndRefundedAndOnlyTheLocalPlayerIsTold) {
  // Factions 0 and 2 are both brinefolk; 2 is a computer's.
  for (const int factionIndex : {0, 2}) {
    SCOPED_TRACE(factionIndex);
    flatWorld(16, 16, 3);
    // The fortified tower is wider than the lookout, and a tinker stands beside it.
    TechTypeBuilder::setSize(typeOf(0, "bastion"), 3);
    // At (6, 6) a bastion of size 3 needs cells 6 to 8 on both axes and meets the tinker at (8,
    // 7), while the lookout reaches only to 7.
    placed(factionIndex, "tinker", Vec2i(8, 7));
    // A store, so that the refund is not capped at no capacity.
    placed(factionIndex, "moot_hall", Vec2i(20, 20));
    // Read before the order is paid, unlike in the lost unit's test, so an equal stock afterwards
    // proves the refund.
    const int ore = stock(factionIndex, "ore");
    Unit *lookout = fortifying(factionIndex);
    // One call is enough, because the room is checked before the morph skill starts.
    updater()->updateMorph(lookout, -1);

    EXPECT_FALSE(lookout->hasAnyCommand());
    EXPECT_EQ(lookout->getType()->getName(), "lookout");
    EXPECT_EQ(stock(factionIndex, "ore"), ore);
    EXPECT_EQ(world->getMap()->getCell(Vec2i(7, 7))->getUnit(fLand), lookout);
    EXPECT_EQ(console->keys, factionIndex == 0 ? std::vector<std::string>{"InvalidPosition"}
                                               : std::vector<std::string>{});
  }
}

TEST_F(UnitUpdaterMorphTest, TheHandlersRefuseAPathFinderOtherThanTheBasicOne) {
  flatWorld();
  TechTypeBuilder::setProductionTime(typeOf(0, "tinker"), 0);
  TechTypeBuilder::setProductionTime(typeOf(0, "bastion"), 0);
  Unit *hall = trainingHall();
  Unit *lookout = fortifying(0, Vec2i(12, 12));
  // These calls run under the basic path finder and start both skills. With time 0 the next call
  // would finish the work, which is where the path finder type is looked at.
  updater()->updateProduce(hall, -1);
  updater()->updateMorph(lookout, -1);
  game()->setPathFinderType(1);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { updater()->updateProduce(hall, -1); }),
            "detected unsupported pathfinder type!");
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { updater()->updateMorph(lookout, -1); }),
            "detected unsupported pathfinder type!");
  // The refusal comes before the type is exchanged, so the lookout is still a lookout.
  EXPECT_EQ(lookout->getType()->getName(), "lookout");
}

}  // namespace
