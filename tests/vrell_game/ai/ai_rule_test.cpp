// The reactive rules and the rules that plan for one need, over the pack's flat match: each is
// tested and run on its own, and what it decided is read back from the orders the commander was
// asked for and from the engine's task list.
#include "ai/ai_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_task.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "vrell_game/ai/ai_rule_support.h"

namespace {

using namespace AiRuleTestSupport;

using AiRuleTest = AiRuleFixture;

// ---- Repair

TEST_F(AiRuleTest, TheMainBuildingDrawsRepairersByTheNumberOfWorkers) {
  const struct {
    int workers;
    float hpRatio;
    int expectedRepairers;
  } cases[] = {
      {6, 0.8f, 1}, {7, 0.8f, 2}, {8, 0.8f, 2}, {9, 0.8f, 3}, {11, 0.8f, 5}, {13, 0.8f, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.workers);
    interfaces.clear();
    match();
    logUpTo(3);
    Ai &ai = engine();
    Unit *hall = own("hearth_hall", Vec2i(20, 20));
    damage(hall, c.hpRatio);
    std::vector<int> workerIds;
    for (int i = 0; i < c.workers; ++i)
      workerIds.push_back(own("delver", Vec2i(2 * i, 4))->getId());
    AiRuleRepair rule(&ai);
    ASSERT_TRUE(fire(rule));
    const std::vector<Order> given = ordersOf(orders());
    ASSERT_EQ(static_cast<int>(given.size()), c.expectedRepairers);
    const CommandType *repair = typeOf(1, "delver").getFirstCommandTypeOfClass(ccRepair);
    for (std::size_t i = 0; i < given.size(); ++i) {
      // Workers in unit order, one group, aimed at the hall's footprint.
      EXPECT_EQ(given[i].unitId, workerIds[i]);
      EXPECT_EQ(given[i].commandTypeId, repair->getId());
      EXPECT_EQ(given[i].pos, hall->getFootprintAnchorCell());
      EXPECT_EQ(given[i].groupId, given[0].groupId);
    }
    const std::string log = logOf(iface());
    std::size_t lines = 0;
    for (std::size_t at = log.find("Repairing order issued"); at != std::string::npos;
         at = log.find("Repairing order issued", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(static_cast<int>(lines), c.expectedRepairers);
  }
}

TEST_F(AiRuleTest, TheEngineRunsBothRepairRulesInTurnEachWithAGroupOfItsOwn) {
  logUpTo(3);
  Ai &ai = engine();
  Unit *hall = own("hearth_hall", Vec2i(20, 20));
  damage(hall, 0.8f);
  std::vector<int> workerIds;
  for (int i = 0; i < 7; ++i) workerIds.push_back(own("delver", Vec2i(2 * i, 4))->getId());
  const int repair = typeOf(1, "delver").getFirstCommandTypeOfClass(ccRepair)->getId();
  const auto repairs = [&] {
    std::vector<Order> result;
    for (const Order &o : ordersOf(orders())) {
      if (o.commandTypeId == repair) result.push_back(o);
    }
    return result;
  };
  // The repair rules are first due ten seconds in.
  const auto step = [&] {
    iface().update();
    iface().handOnStepOutput();
  };
  for (int i = 1; i < 400; ++i) step();
  EXPECT_TRUE(repairs().empty());
  step();
  ASSERT_EQ(ai.getAiInterface()->getTimer(), 400);
  // The orders wait for the frame they are scheduled for, so the second rule sees the hall as
  // the first did and sends the same two workers under a new group.
  const std::vector<Order> given = repairs();
  ASSERT_EQ(given.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(given[k].unitId, workerIds[k % 2]);
    EXPECT_EQ(given[k].pos, hall->getFootprintAnchorCell());
  }
  EXPECT_EQ(given[0].groupId, given[1].groupId);
  EXPECT_EQ(given[2].groupId, given[3].groupId);
  EXPECT_NE(given[0].groupId, given[2].groupId);
}

TEST_F(AiRuleTest, AnUrgentMainBuildingTakesBusyWorkersButNeverBuilders) {
  const struct {
    float hpRatio;
    std::vector<int> ordered;  // indexes among the workers
  } cases[] = {
      {0.5f, {0, 2}},  // the harvester is taken, the builder skipped
      {0.8f, {2, 3}},  // only idle workers
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hpRatio);
    interfaces.clear();
    match();
    Ai &ai = engine();
    Unit *hall = own("hearth_hall", Vec2i(20, 20));
    damage(hall, c.hpRatio);
    std::vector<Unit *> workers;
    for (int i = 0; i < 7; ++i) workers.push_back(own("delver", Vec2i(2 * i, 4)));
    busyWith(workers[0], ccHarvest, scHarvest);
    busyWith(workers[1], ccBuild, scBuild, &typeOf(1, "burrow"));
    AiRuleRepair rule(&ai);
    ASSERT_TRUE(fire(rule));
    std::vector<int> expected;
    for (int i : c.ordered) expected.push_back(workers[static_cast<std::size_t>(i)]->getId());
    EXPECT_EQ(orderedUnits(), expected);
  }
}

TEST_F(AiRuleTest, AnyOtherDamagedUnitGetsOneRepairerPerActionAndNoneFromAnEasyPlayer) {
  const struct {
    ControlType control;
    int workers;
    int expectedRepairers;
  } cases[] = {
      {ctCpuEasy, 13, 0},  {ctNetworkCpuEasy, 13, 0}, {ctCpu, 13, 1},
      {ctCpuUltra, 13, 1}, {ctCpuMega, 3, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.control);
    interfaces.clear();
    match();
    Ai &ai = engine(c.control);
    damage(own("burrow", Vec2i(20, 20)), 0.5f);
    for (int i = 0; i < c.workers; ++i) own("delver", Vec2i(2 * i, 4));
    AiRuleRepair rule(&ai);
    // The test finds the burrow in its second pass even where the action then gives nothing.
    ASSERT_TRUE(fire(rule));
    EXPECT_EQ(static_cast<int>(orders().size()), c.expectedRepairers);
  }
}

TEST_F(AiRuleTest, TheSecondPassDrawsWhichDamagedUnitIsRepaired) {
  Ai &ai = engine();
  std::vector<Unit *> burrows;
  for (int i = 0; i < 3; ++i) {
    burrows.push_back(own("burrow", Vec2i(6 * i, 20)));
    damage(burrows.back(), 0.9f);
  }
  own("delver", Vec2i(2, 4));
  own("delver", Vec2i(4, 4));
  std::size_t seen = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Each qualifying (unit, repairer) pair takes the unit on a draw of 0; the last keeps it.
    RandomGen expected = ai.getRandom();
    std::size_t chosen = 0;
    for (std::size_t b = 0, pairs = 0; b < burrows.size(); ++b) {
      bool stop = false;
      for (int r = 0; r < 2 && !stop; ++r, ++pairs) {
        chosen = b;
        stop = expected.randRange(0, 1) == 0;
      }
      if (stop) break;
    }
    AiRuleRepair rule(&ai);
    ASSERT_TRUE(fire(rule));
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
    const std::vector<Order> given = ordersOf(orders());
    ASSERT_EQ(given.size(), seen + 1);
    EXPECT_EQ(given.back().pos, burrows[chosen]->getFootprintAnchorCell());
    seen = given.size();
  }
}

TEST_F(AiRuleTest, NothingToRepairWithoutDamageOrWithoutARepairer) {
  Ai &ai = engine();
  own("hearth_hall", Vec2i(20, 20));
  own("delver", Vec2i(2, 4));
  AiRuleRepair rule(&ai);
  EXPECT_FALSE(rule.test());
  interfaces.clear();
  match();
  Ai &alone = engine();
  damage(own("hearth_hall", Vec2i(20, 20)), 0.5f);
  own("axeguard", Vec2i(2, 4));
  AiRuleRepair lonely(&alone);
  EXPECT_FALSE(lonely.test());
}

// A destroyed unit stays in the list until it is undertaken: it draws no repairers, and a
// destroyed worker neither repairs nor stands in for a living one.
TEST_F(AiRuleTest, DestroyedUnitsAreNeitherRepairedNorRepairers) {
  const struct {
    const char *name;
    bool hallDestroyed;
    bool secondWorker;         // a living idle worker besides the destroyed one
    std::vector<int> ordered;  // indexes among the workers; empty: the test does not hold
  } cases[] = {
      {"a destroyed hall", true, true, {}},
      {"a damaged hall and only a destroyed worker", false, false, {}},
      {"a damaged hall, a destroyed and a living worker", false, true, {1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    Ai &ai = engine();
    Unit *hall = own("hearth_hall", Vec2i(20, 20));
    std::vector<Unit *> workers{own("delver", Vec2i(2, 4))};
    if (c.secondWorker) workers.push_back(own("delver", Vec2i(4, 4)));
    if (c.hallDestroyed) {
      destroy(hall);
    } else {
      damage(hall, 0.5f);
      destroy(workers[0]);
    }
    AiRuleRepair rule(&ai);
    EXPECT_EQ(fire(rule), !c.ordered.empty());
    std::vector<int> expected;
    for (int i : c.ordered) expected.push_back(workers[static_cast<std::size_t>(i)]->getId());
    EXPECT_EQ(orderedUnits(), expected);
  }
}

TEST_F(AiRuleTest, RepairersAlreadyAtTheMainBuildingCountTowardsItsMinimum) {
  Ai &ai = engine();
  Unit *hall = own("hearth_hall", Vec2i(20, 20));
  damage(hall, 0.8f);
  std::vector<Unit *> workers;
  for (int i = 0; i < 7; ++i) workers.push_back(own("delver", Vec2i(2 * i, 4)));
  for (int i = 0; i < 2; ++i) {
    const CommandType *repair = typeOf(1, "delver").getFirstCommandTypeOfClass(ccRepair);
    TechTypeBuilder::queueCommand(*workers[static_cast<std::size_t>(i)], new Command(repair, hall));
    workers[static_cast<std::size_t>(i)]->setCurrSkill(scRepair);
  }
  // The second pass still finds the hall, and the two repairers already meet the one needed.
  AiRuleRepair rule(&ai);
  EXPECT_TRUE(fire(rule));
  EXPECT_TRUE(orders().empty());
}

// ---- Massive attack

TEST_F(AiRuleTest, AStableBaseAnswersAttacksAnywhereAndAnUnstableOneNearItWithEveryone) {
  const struct {
    const char *name;
    bool stable;
    Vec2i enemyAt;
    bool fires;
    bool workerJoins;  // only an ultra attack sends workers
  } cases[] = {
      {"stable, far", true, Vec2i(4, 30), true, false},
      {"unstable, far", false, Vec2i(4, 30), false, false},
      {"unstable, inside 25 cells", false, Vec2i(4, 20), true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    seeEverything(1);
    Ai &ai = engine();
    ai.setMinWarriors(c.stable ? 0 : 5);
    const int guard = own("axeguard", Vec2i(6, 4))->getId();
    // Harvesters stay home until four of them have.
    std::vector<int> workers;
    for (int i = 0; i < 5; ++i) workers.push_back(own("delver", Vec2i(8 + 2 * i, 4))->getId());
    placed(0, "halberdier", c.enemyAt);
    AiRuleMassiveAttack rule(&ai);
    ASSERT_EQ(fire(rule), c.fires);
    const std::vector<int> ordered = orderedUnits();
    EXPECT_EQ(std::count(ordered.begin(), ordered.end(), guard), c.fires ? 1 : 0);
    std::vector<int> joined;
    for (int id : ordered) {
      if (std::find(workers.begin(), workers.end(), id) != workers.end()) joined.push_back(id);
    }
    EXPECT_EQ(joined, c.workerJoins ? std::vector<int>{workers.back()} : std::vector<int>{});
  }
}

// ---- Expansion

TEST_F(AiRuleTest, AnExpansionIsPlannedWhenEveryStoreIsFarFromTheNearestResource) {
  const struct {
    const char *name;
    std::vector<Vec2i> stores;  // ore cellars
    bool fires;
  } cases[] = {
      {"no store: a null store type", {}, true},
      {"every store over 30 cells away", {Vec2i(0, 0), Vec2i(2, 0)}, true},
      {"one store within 30 cells", {Vec2i(0, 0), Vec2i(14, 14)}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    putResource(Vec2i(14, 14), "ore");
    putResource(Vec2i(15, 14), "timber");
    seeEverything(1);
    Ai &ai = engine();
    own("delver", Vec2i(2, 4));  // only a harvestable resource is looked for
    for (const Vec2i &at : c.stores) own("ore_cellar", at);
    AiRuleExpand rule(&ai);
    ASSERT_EQ(fire(rule), c.fires);
    if (!c.fires) {
      EXPECT_FALSE(ai.hasTasks());
      continue;
    }
    ASSERT_EQ(ai.getTaskCount(), 1);
    const auto *task = dynamic_cast<const BuildTask *>(ai.getFrontTask());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->getUnitType(), c.stores.empty() ? nullptr : &typeOf(1, "ore_cellar"));
    EXPECT_TRUE(task->getForcePos());
    ASSERT_FALSE(ai.getExpansionPositions().empty());
    EXPECT_EQ(ai.getExpansionPositions().front(), task->getPos());
    // The ore is nearer home than the timber, and the ore comes first in the tree.
    EXPECT_EQ(task->getPos(), Vec2i(28, 28));
  }
}

// ---- One farm

TEST_F(AiRuleTest, OneFarmIsAProducerOfAUnitThatYieldsAConsumable) {
  // The pack's farms are built, not produced: the rule never fires on them.
  Ai &pack = engine();
  own("delver", Vec2i(2, 4));
  own("hearth_hall", Vec2i(20, 20));
  own("forge_hall", Vec2i(10, 20));
  AiRuleBuildOneFarm packRule(&pack);
  EXPECT_FALSE(packRule.test());

  const struct {
    const char *name;
    bool hallStands;
    bool forgeStands;  // only a producer of halls lets the faction make one
    bool fires;
  } cases[] = {
      {"no hall yet", false, true, true},
      {"a hall already stands", true, true, false},
      {"nothing can make a hall", false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    // Halls train delvers that feed the faction, and the forge trains halls.
    TechTypeBuilder::setCost(typeOf(1, "delver"), resource("grain"), -2);
    TechTypeBuilder::setProducedUnit(
        const_cast<ProduceCommandType &>(*static_cast<const ProduceCommandType *>(
            typeOf(1, "forge_hall").getFirstCommandTypeOfClass(ccProduce))),
        &typeOf(1, "hearth_hall"));
    Ai &ai = engine();
    own("delver", Vec2i(2, 4));
    if (c.hallStands) own("hearth_hall", Vec2i(20, 20));
    if (c.forgeStands) own("forge_hall", Vec2i(10, 20));
    AiRuleBuildOneFarm rule(&ai);
    ASSERT_EQ(fire(rule), c.fires);
    ASSERT_EQ(ai.getTaskCount(), c.fires ? 1 : 0);
    if (c.fires) {
      const auto *task = dynamic_cast<const BuildTask *>(ai.getFrontTask());
      ASSERT_NE(task, nullptr);
      EXPECT_EQ(task->getUnitType(), &typeOf(1, "hearth_hall"));
      EXPECT_FALSE(task->getForcePos());
    }
  }
}

// ---- Resource producer

TEST_F(AiRuleTest, AResourceProducerIsPlannedForAFailingConsumableOrAScarceStaticResource) {
  const struct {
    const char *name;
    int grainAmount, grainBalance, quarters, minStatic;  // minStatic 0: not set
    const char *needed;                                  // null: the rule does not fire
  } cases[] = {
      {"all well", 100, 0, 20, 0, nullptr},
      {"grain falls", 100, -1, 40, 0, "grain"},
      {"grain grows", 0, 2, 40, 0, nullptr},
      {"quarters below the minimum", 100, 0, 19, 0, "quarters"},
      {"quarters at the minimum", 100, 0, 20, 0, nullptr},
      {"the faction's own minimum", 100, 0, 19, 5, nullptr},
      {"below the faction's own minimum", 100, 0, 4, 5, "quarters"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    untunedPack();
    if (c.minStatic != 0) {
      TechTypeBuilder::setAIBehaviorStaticValue(
          const_cast<FactionType &>(*world->getFaction(1)->getType()), aibsvcMinStaticResourceCount,
          c.minStatic);
    }
    Ai &ai = engine();
    setStock("grain", c.grainAmount, c.grainBalance);
    setStock("quarters", c.quarters);
    ai.addTask(std::make_unique<ProduceTask>(ucWarrior));
    AiRuleProduceResourceProducer rule(&ai);
    rule.setTestInterval(AiRuleProduceResourceProducer::longTestInterval);
    const bool fires = fire(rule);
    ASSERT_EQ(fires, c.needed != nullptr);
    if (!fires) {
      EXPECT_EQ(rule.getTestInterval(), 5000);
      EXPECT_EQ(ai.getTaskCount(), 1);
      continue;
    }
    // Next tested a minute on: at the next multiple of 2,400 updates.
    EXPECT_EQ(rule.getTestInterval(), 60000);
    // The priority task emptied the list first.
    ASSERT_EQ(ai.getTaskCount(), 2);
    const auto *produce = dynamic_cast<const ProduceTask *>(ai.getTask(0));
    const auto *build = dynamic_cast<const BuildTask *>(ai.getTask(1));
    ASSERT_NE(produce, nullptr);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(produce->getResourceType(), resource(c.needed));
    EXPECT_EQ(build->getResourceType(), resource(c.needed));
  }
}

// ---- Harvest, calling home, scouting, unblocking

TEST_F(AiRuleTest, TheReactiveRulesActOnTheUnitTheirTestFound) {
  putResource(Vec2i(10, 10), "ore");
  seeEverything(1);
  Ai &ai = engine();
  ai.setMinWarriors(5);  // not stable: no scouts
  Unit *idleWorker = own("delver", Vec2i(2, 4));
  Unit *harvester = own("delver", Vec2i(4, 4));
  busyWith(harvester, ccHarvest, scHarvest);
  Unit *guard = own("axeguard", Vec2i(6, 4));
  busyWith(guard, ccStop, scStop);  // a queue of one stop order counts as idle

  const struct {
    std::unique_ptr<AiRule> rule;
    std::vector<int> mayOrder;  // empty: the test does not hold
    CommandClass orderClass;
  } cases[] = {
      {std::make_unique<AiRuleWorkerHarvest>(&ai), {idleWorker->getId()}, ccHarvest},
      {std::make_unique<AiRuleRefreshHarvester>(&ai), {harvester->getId()}, ccHarvest},
      {std::make_unique<AiRuleReturnBase>(&ai), {idleWorker->getId(), guard->getId()}, ccMove},
      {std::make_unique<AiRuleScoutPatrol>(&ai), {}, ccStop},
      {std::make_unique<AiRuleUnBlock>(&ai), {}, ccStop},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule->getName());
    const std::size_t before = orders().size();
    ASSERT_EQ(fire(*c.rule), !c.mayOrder.empty());
    const std::vector<Order> given = ordersOf(orders());
    if (c.mayOrder.empty()) {
      EXPECT_EQ(given.size(), before);
      continue;
    }
    ASSERT_EQ(given.size(), before + 1);
    EXPECT_NE(std::find(c.mayOrder.begin(), c.mayOrder.end(), given.back().unitId),
              c.mayOrder.end());
    const Unit *unit = world->findUnitById(given.back().unitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getType()->getCommandTypeById(given.back().commandTypeId)->getClass(),
              c.orderClass);
  }
  // Once stable, the scout patrol fires.
  ai.setMinWarriors(0);
  AiRuleScoutPatrol scout(&ai);
  EXPECT_TRUE(scout.test());
}

}  // namespace
