// The command queue of a unit: queue policies and priorities, charges and refunds, the
// attack-switch flag, finishing and cancelling, and the command type a click stands for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "global/lang.h"
#include "running_unit_support.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/object.h"
#include "types/command_type.h"
#include "types/upgrade_type.h"

namespace {

using namespace RunningUnitTest;
using KorvaneTest::errorMessageOf;
using Shared::Graphics::Vec3f;

// Every class a worker can be given, the attack reaching air only.
std::string workerSkills() {
  // The strike skill lists air as its one attack field, so an enemy on land cannot be attacked
  // with it. The click test depends on this: it has to set the enemy's field to fAir before an
  // attack is chosen.
  return std::string(TechDataTest::requiredSkills) + skillXml("move", "walk") +
         TechDataTest::workSkills() +
         skillXml("attack", "strike",
                  "<attack-strenght value=\"10\"/><attack-var value=\"0\"/>"
                  "<attack-range value=\"1\"/><attack-type value=\"sword\"/>"
                  "<attack-start-time value=\"0.5\"/>"
                  "<attack-fields><field value=\"air\"/></attack-fields>"
                  "<projectile value=\"false\"/><splash value=\"false\"/>");
}

// The skill names must match those in workerSkills: move uses walk, attack uses walk and strike,
// stop uses stand. The text handed to workCommands puts a requirement for thick_hides on the
// harvest, which the click test first runs into and then fulfils.
std::string workerCommands() {
  return commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
         commandXml("move", {"<move-skill value=\"walk\"/>"}) +
         commandXml("attack",
                    {"<move-skill value=\"walk\"/>", "<attack-skill value=\"strike\"/>"}) +
         TechDataTest::workCommands(
             {"<upgrade-requirements><upgrade name=\"thick_hides\"/></upgrade-requirements>"});
}

// Ore stocked at the start of every case; a knight costs 10.
constexpr int startingOre = 100;
// Has to agree with the ore amount written into the unit file in SetUp and with the 10 in the
// expected refusal text.
constexpr int knightOre = 10;

// One worker stands at (2, 2) with 100 ore in stock. Its type is at once the worker, the product
// of its build orders and the store, so a single unit file decides costs, capacity and commands.
class UnitCommandTest : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    // A capacity of 1000 lies far above the 100 in stock, so a refund is not cut off by the cap.
    // Regeneration is 0, so hit points stay as a test sets them.
    knight = &knightType(
        {.parameterEdits = {"<max-hp value=\"100\" regeneration=\"0\"/>",
                            "<resource-requirements><resource name=\"ore\" amount=\"10\"/>"
                            "</resource-requirements>",
                            "<resources-stored><resource name=\"ore\" amount=\"1000\"/>"
                            "</resources-stored>"},
         .skills = workerSkills(),
         .commands = workerCommands()});
    // The ore stock is capped by what the faction's stores hold, so the store is registered before
    // the ore is added.
    faction->addStore(knight);
    faction->incResourceAmount(resourceType("ore"), startingOre);
    worker = created(1, *knight, Vec2i(2, 2));
  }
  void TearDown() override {
    // The enemy faction was initialised with the base fixture's tree and game, so it is released
    // before the base is torn down.
    enemies.reset();
    RunningUnitFixture::TearDown();
  }

  // Returns the pointer held by the knight's type, so tests can compare it directly with what
  // computeCommandType returns.
  const CommandType *ct(CommandClass commandClass) const {
    return knight->getFirstCommandTypeOfClass(commandClass);
  }
  // Makes an order on the heap for the caller to hand to giveCommand or addCommandToQueue; the
  // tests do not delete it themselves. A build order has to name its product and facing, the
  // others take just a cell.
  Command *order(CommandClass commandClass) {
    if (commandClass == ccBuild) return new Command(ct(ccBuild), Vec2i(6, 6), knight, 0);
    return new Command(ct(commandClass), Vec2i(4, 4));
  }
  // Reduces the queue to its command classes, front first, so a whole queue can be compared with
  // one expected list.
  std::vector<CommandClass> queued() const {
    std::vector<CommandClass> classes;
    for (const Command *command : worker->getCommands()) {
      classes.push_back(command->getCommandType()->getClass());
    }
    return classes;
  }
  int ore() { return stock("ore"); }

  // Built at the first call and reused afterwards, so tests without an enemy do not pay for it. It
  // shares the loaded faction type with the worker's faction, which lets both sides use the same
  // knight.
  Faction *enemyFaction() {
    if (!enemies) {
      enemies = std::make_unique<Faction>();
      enemies->init(loadingFaction, ctHuman, tree.get(), game.get(), 1, 1, 1, false, false,
                    nullptr);
    }
    return enemies.get();
  }
  // Puts a knight into the world for the given side. The tests pass id 1 for the enemy although
  // the worker has that id too, in its own faction.
  Unit *createdIn(Faction *side, int id, Vec2i pos) {
    Unit *unit = new Unit(id, new UnitPathBasic(), pos, knight, side, map(), 0);
    unit->create(false);
    return unit;
  }
  // Takes the unit through its end in the order the lifecycle needs: kill clears its cells,
  // undertake makes references to it read as null, and then it can be deleted. Orders still aimed
  // at it therefore see no unit instead of a dangling pointer.
  void removeFromWorld(Unit *unit) {
    unit->setAlive(false);
    unit->kill();
    unit->undertake();
    delete unit;
  }

  const UnitType *knight = nullptr;
  Unit *worker = nullptr;
  std::unique_ptr<Faction> enemies;
};

// One order as giveCommand receives it; tryQueue is the modifier that the case names speak of.
struct Order {
  CommandClass commandClass;
  bool tryQueue;
};

// Each case gives its preparing orders, then the order under test, and compares result, queue and
// stock. The closing clearCommands returns the worker to an empty queue and 100 ore, which the
// next case starts from.
TEST_F(UnitCommandTest, QueuePoliciesPrioritiesAndRefunds) {
  // The ore field is the stock while the resulting queue is still standing, before clearCommands
  // refunds what is left.
  struct Case {
    const char *name;
    std::vector<Order> before;
    Order order;
    std::vector<CommandClass> after;
    int ore;
  };
  // Charges fall when an order is given and return when it is removed. In the third case the first
  // production leaves 90, the move is free, and the second production drops the move and leaves
  // 80. In the first case three productions leave 70 and the stop brings the stock back to 100.
  const std::vector<Case> cases = {
      {"a stop order refunds three productions and stays alone",
       {{ccProduce, false}, {ccProduce, false}, {ccProduce, false}},
       {ccStop, false},
       {ccStop},
       startingOre},
      {"a queued move behind a stop cancels the stop",
       {{ccStop, false}},
       {ccMove, true},
       {ccMove},
       startingOre},
      {"a production without the modifier removes a move, keeps a production",
       {{ccProduce, false}, {ccMove, true}},
       {ccProduce, false},
       {ccProduce, ccProduce},
       startingOre - 2 * knightOre},
      {"a production with the modifier removes nothing",
       {{ccProduce, false}, {ccMove, true}},
       {ccProduce, true},
       {ccProduce, ccMove, ccProduce},
       startingOre - 2 * knightOre},
      {"a move without the modifier replaces everything, refunded",
       {{ccProduce, false}, {ccMove, true}},
       {ccMove, false},
       {ccMove},
       startingOre},
      {"a queued move cancels a morph at the back",
       {{ccMove, false}, {ccMorph, true}},
       {ccMove, true},
       {ccMove, ccMove},
       startingOre},
      {"a queued move stays behind a production of higher priority",
       {{ccProduce, false}},
       {ccMove, true},
       {ccProduce, ccMove},
       startingOre - knightOre},
  };
  for (const Case &c : cases) {
    for (const Order &o : c.before) {
      // The preparing orders are asserted, because the comparison below means nothing if one of
      // them was refused.
      ASSERT_EQ(worker->giveCommand(order(o.commandClass), o.tryQueue).result, crSuccess) << c.name;
    }
    const CommandResultText given =
        worker->giveCommand(order(c.order.commandClass), c.order.tryQueue);
    EXPECT_EQ(given.result, crSuccess) << c.name;
    EXPECT_EQ(given.text, "") << c.name;
    EXPECT_EQ(queued(), c.after) << c.name;
    EXPECT_EQ(ore(), c.ore) << c.name;
    worker->clearCommands();
    EXPECT_EQ(ore(), startingOre) << c.name << ": every charge comes back";
  }
}

// With its target gone the attack reports priority 5, below the 10 of a move. The move is given
// with the queueing modifier, yet it removes the attack instead of waiting behind it.
TEST_F(UnitCommandTest, AQueuedAttackOnAGoneTargetGivesWayToTheNextOrder) {
  Unit *target = created(2, *knight, Vec2i(6, 2));
  worker->addCommandToQueue(new Command(ct(ccAttack), target));
  removeFromWorld(target);
  ASSERT_EQ(worker->getCurrentCommand()->getPriority(), 5);
  EXPECT_EQ(worker->giveCommand(order(ccMove), true).result, crSuccess);
  EXPECT_EQ(queued(), std::vector<CommandClass>{ccMove});
}

TEST_F(UnitCommandTest, ARefusedReplacingOrderLeavesTheQueueEmptyAndRefunded) {
  const UpgradeType *blades = loadingFaction->getUpgradeType("sharp_blades");
  // Adds 5 - 100 = -95, which leaves 5 ore, half the price of a knight. The upgrade can still be
  // started with that, the build cannot.
  faction->incResourceAmount(resourceType("ore"), knightOre / 2 - startingOre);
  ASSERT_EQ(worker->giveCommand(order(ccUpgrade)).result, crSuccess);
  ASSERT_TRUE(faction->getUpgradeManager()->isUpgrading(blades));

  // Replacing the queue is not undone when the new order fails: the upgrade is cancelled and
  // refunded although the build is refused, so the worker ends with nothing to do.
  const CommandResultText given = worker->giveCommand(order(ccBuild));
  EXPECT_EQ(given.result, crFailRes);
  // The 10 in the text is the whole cost of the knight, while 5 ore would make up the shortage.
  EXPECT_EQ(given.text, " - " + Lang::getInstance().get("Reqs") + " : " +
                            resourceType("ore")->getName(true) + ": 10 ");
  EXPECT_EQ(worker->getCommandSize(), 0u);
  EXPECT_FALSE(faction->getUpgradeManager()->isUpgrading(blades)) << "the upgrade is cancelled";
  EXPECT_EQ(ore(), knightOre / 2);
}

TEST_F(UnitCommandTest, AProductWithoutItsRequirementsIsRefusedWithTheirNames) {
  // A knight of a fresh faction type that needs an archer and thick_hides, which this faction
  // has neither of.
  const UnitType &needy =
      loadUnit({.parameterEdits = {"<unit-requirements><unit name=\"archer\"/></unit-requirements>",
                                   "<upgrade-requirements><upgrade name=\"thick_hides\"/>"
                                   "</upgrade-requirements>"}});
  // Both counts are asserted first, since the expected text below reads requirement 0 of each
  // list.
  ASSERT_EQ(needy.getUnitReqCount(), 1);
  ASSERT_EQ(needy.getUpgradeReqCount(), 1);
  worker->giveCommand(order(ccMove));

  // The same build command type is used, but the product is the needy unit. Missing units and
  // upgrades give crFailReqs, whereas missing resources give crFailRes in the test above.
  const CommandResultText given =
      worker->giveCommand(new Command(ct(ccBuild), Vec2i(6, 6), &needy, 0));
  EXPECT_EQ(given.result, crFailReqs);
  EXPECT_EQ(given.text, " - " + Lang::getInstance().get("Reqs") + " : " +
                            needy.getUnitReq(0)->getName(true) + " " +
                            needy.getUpgradeReq(0)->getName(true) + " ");
  EXPECT_EQ(worker->getCommandSize(), 0u) << "the replaced move is gone all the same";
  EXPECT_EQ(ore(), startingOre);
}

// The flag becomes true when a replacing order changes from attacking to something else or the
// other way round. Attack after attack and move after move leave it false, and so does an attack
// given to an idle worker, as nothing was replaced.
TEST_F(UnitCommandTest, ChangedActiveCommandOnlyWhenReplacingSwitchesAttacking) {
  struct Case {
    std::vector<CommandClass> before;
    CommandClass order;
    bool changed;
  };
  const std::vector<Case> cases = {
      {{ccMove}, ccAttack, true}, {{ccAttack}, ccMove, true}, {{ccAttack}, ccAttack, false},
      {{}, ccAttack, false},      {{ccMove}, ccMove, false},
  };
  for (const Case &c : cases) {
    for (CommandClass before : c.before) worker->giveCommand(order(before));
    ASSERT_EQ(worker->giveCommand(order(c.order)).result, crSuccess);
    EXPECT_EQ(worker->getChangedActiveCommand(), c.changed) << c.before.size() << " -> " << c.order;
    // Clearing the queue also resets the flag, so a true from one case cannot leak into the next.
    worker->clearCommands();
    EXPECT_FALSE(worker->getChangedActiveCommand());
  }
  // A refused order leaves it false.
  worker->giveCommand(order(ccMove));
  // The cell (100, 100) lies outside the map of 16 by 16 cells. An accepted attack after a move
  // would have set the flag, so the false below shows that the refusal comes without the switch.
  Command *outside = new Command(ct(ccAttack), Vec2i(100, 100));
  EXPECT_EQ(worker->giveCommand(outside).result, crInvalid);
  EXPECT_FALSE(worker->getChangedActiveCommand());
}

TEST_F(UnitCommandTest, UpgradesUnderWayAndBuildCostsOnceTheBuildStarts) {
  ASSERT_EQ(worker->giveCommand(order(ccUpgrade)).result, crSuccess);
  // A second order for an upgrade under way is refused without a text, and the first one stays
  // queued: the cancel that follows succeeds, while on an empty queue it would return crInvalid.
  const CommandResultText again = worker->giveCommand(order(ccUpgrade));
  EXPECT_EQ(again.result, crInvalid);
  EXPECT_EQ(again.text, "");
  EXPECT_EQ(worker->cancelCommand(), crSuccess);
  EXPECT_FALSE(
      faction->getUpgradeManager()->isUpgrading(loadingFaction->getUpgradeType("sharp_blades")));

  ASSERT_EQ(worker->giveCommand(order(ccBuild)).result, crSuccess);
  EXPECT_EQ(ore(), startingOre - knightOre) << "a build order pays when it is given";
  EXPECT_EQ(worker->cancelCommand(), crSuccess);
  EXPECT_EQ(ore(), startingOre);
  ASSERT_EQ(worker->giveCommand(order(ccBuild)).result, crSuccess);
  // Stands for the builder having begun its work. The same cancel that refunded 10 ore a moment
  // before now refunds nothing, so the stock stays at 90.
  worker->setCurrSkill(scBuild);
  EXPECT_EQ(worker->cancelCommand(), crSuccess);
  EXPECT_EQ(ore(), startingOre - knightOre) << "the building is under way";
  EXPECT_EQ(worker->cancelCommand(), crInvalid);
}

TEST_F(UnitCommandTest, FinishingDropsOrdersAimedAtOtherFactionsUnits) {
  // The queue is empty here. finishCommand reports crInvalid, yet it still resets the flag and the
  // title.
  worker->setChangedActiveCommand(true);
  worker->setCurrentUnitTitle("title");
  EXPECT_EQ(worker->finishCommand(), crInvalid);
  EXPECT_FALSE(worker->getChangedActiveCommand());
  EXPECT_EQ(worker->getCurrentUnitTitle(), "");

  Unit *enemy = createdIn(enemyFaction(), 1, Vec2i(10, 10));
  Unit *ownBuilding = created(3, *knight, Vec2i(6, 2));
  // At 50 of 100 hit points the repair order has a damaged target of the worker's own faction.
  ownBuilding->setHp(50);
  Unit *gone = created(4, *knight, Vec2i(8, 2));
  // The queue is move, attack enemy, repair, attack enemy, attack gone. The first finish removes
  // the move, drops the enemy attack behind it and stops at the repair. The second removes the
  // repair and the next enemy attack, and stops at the attack whose unit no longer exists.
  worker->addCommandToQueue(order(ccMove));
  worker->addCommandToQueue(new Command(ct(ccAttack), enemy));
  worker->addCommandToQueue(new Command(ct(ccRepair), ownBuilding));
  worker->addCommandToQueue(new Command(ct(ccAttack), enemy));
  worker->addCommandToQueue(new Command(ct(ccAttack), gone));
  // Removed after its order was queued, so the order stays and its unit reads as null.
  removeFromWorld(gone);

  EXPECT_EQ(worker->finishCommand(), crSuccess);
  EXPECT_EQ(queued(), (std::vector<CommandClass>{ccRepair, ccAttack, ccAttack}))
      << "the enemy target is dropped, the own repair stops the walk";
  EXPECT_EQ(worker->finishCommand(), crSuccess);
  EXPECT_EQ(queued(), std::vector<CommandClass>{ccAttack}) << "the attack on the gone unit stays";
  EXPECT_EQ(worker->getCurrentCommand()->getUnit(), nullptr);
}

TEST_F(UnitCommandTest, AClickMeansHarvestRepairAttackOrMove) {
  const CommandType *move = ct(ccMove);
  // A resource under the cell: harvesting needs its upgrade.
  SurfaceCell *ore = map()->getSurfaceCell(5, 5);
  ore->setObject(new Object(nullptr, Vec3f(10, 0, 10), Vec2i(10, 10)));
  ore->getObject()->setResource(resourceType("ore"), Vec2i(10, 10));
  EXPECT_EQ(worker->computeCommandType(Vec2i(10, 10)), move) << "the harvest needs thick_hides";
  const UpgradeType *hides = loadingFaction->getUpgradeType("thick_hides");
  // The upgrade is started and finished on the faction itself, with no order to the worker, which
  // is enough to fulfil the harvest requirement.
  faction->startUpgrade(hides);
  faction->finishUpgrade(hides);
  EXPECT_EQ(worker->computeCommandType(Vec2i(11, 11)), ct(ccHarvest));

  // An own damaged unit in the cell or clicked on.
  Unit *damaged = created(2, *knight, Vec2i(4, 4));
  // A freshly created unit has a twentieth of its hit points and would count as damaged, so it is
  // first filled up to the maximum.
  damaged->setHp(knight->getMaxHp());
  EXPECT_EQ(worker->computeCommandType(Vec2i(4, 4)), move) << "at full hit points";
  EXPECT_EQ(worker->computeCommandType(Vec2i(4, 4), damaged), move);
  damaged->setHp(60);
  EXPECT_EQ(worker->computeCommandType(Vec2i(4, 4)), ct(ccRepair));
  EXPECT_EQ(worker->computeCommandType(Vec2i(4, 4), damaged), ct(ccRepair));

  // An enemy: the attack reaches air only.
  Unit *enemy = createdIn(enemyFaction(), 1, Vec2i(12, 2));
  EXPECT_EQ(worker->computeCommandType(Vec2i(12, 2), enemy), move) << "on land";
  // The cell and the clicked unit stay the same; the change of field alone turns the move into an
  // attack.
  enemy->setCurrField(fAir);
  EXPECT_EQ(worker->computeCommandType(Vec2i(12, 2), enemy), ct(ccAttack)) << "in the air";

  // Column 16 is the first one outside the map, whose cells run from 0 to 15.
  EXPECT_EQ(errorMessageOf([&] { worker->computeCommandType(Vec2i(16, 0)); }),
            "#6 Invalid path position = x [16] y [0]");
}

}  // namespace
