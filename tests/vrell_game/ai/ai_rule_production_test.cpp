// The planning rule and the produce rule: the tasks planned from the unit counts of each kind of
// computer player, and what a produce task turns into, drawn as a copy of the generator foretells.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "types/type_loading.h"
#include "vrell_game/ai/ai_rule_support.h"

namespace {

using namespace AiRuleTestSupport;

// The tests plan tasks with one rule and work them off with the other, checking the task list, the
// orders requested and often the random generator. Where the rule draws, a test copies the
// generator beforehand, repeats the same draws in the same order and compares the last numbers; an
// extra or missing draw shows up even when the chosen unit happens to agree. Requests add up over
// several firings, so tests that fire in rounds look at the newest ones.
class AiRuleProductionTest : public AiRuleFixture {
 protected:
  // The task list as letters: W and A for worker and warrior tasks, P for a task of a unit type,
  // B and U for build and upgrade tasks.
  static std::string letters(const Ai &ai) {
    std::string result;
    for (int i = 0; i < ai.getTaskCount(); ++i) {
      const Task *task = ai.getTask(i);
      if (const auto *p = dynamic_cast<const ProduceTask *>(task)) {
        // The unit type is checked before the class, so a specific task reads as P whatever its
        // class. A is the remainder: any task without a type whose class is not worker.
        result += p->getUnitType() != nullptr ? 'P' : p->getUnitClass() == ucWorker ? 'W' : 'A';
      } else {
        result += task->getClass() == tcBuild ? 'B' : 'U';
      }
    }
    return result;
  }
  void army(int workers, int warriors, int buildings) {
    // Rows keep the units apart: workers 14 to a row, warriors in one row at y = 8, and buildings
    // nine to a row from y = 12. The thirteenth building, with i = 12, stands at (9, 16).
    for (int i = 0; i < workers; ++i) own("delver", Vec2i(2 * (i % 14), 2 + 2 * (i / 14)));
    for (int i = 0; i < warriors; ++i) own("axeguard", Vec2i(2 * i, 8));
    for (int i = 0; i < buildings; ++i) own("burrow", Vec2i(3 * (i % 9), 12 + 4 * (i / 9)));
  }
  // The result is null when the front task is not a produce task, so callers check it before they
  // use it.
  const ProduceTask *frontProduce(const Ai &ai) {
    return dynamic_cast<const ProduceTask *>(ai.getFrontTask());
  }
};

// ---- Planning

TEST_F(AiRuleProductionTest, ThePlanFollowsTheRowsOfEachKindOfPlayer) {
  // Each letter string gives the whole plan in order. For a normal player with 12 workers and 5
  // buildings, AAAABU is four warriors, a building and an upgrade, and being stable adds a second
  // upgrade. The easy rows with 7 and 8 workers differ only in the leading W, which pins that
  // limit from both sides.
  const struct {
    const char *name;
    ControlType control;
    int workers, warriors, buildings;
    bool stable;
    const char *expected;
  } cases[] = {
      {"three workers, normal", ctCpu, 3, 4, 5, false, "W"},
      {"three workers, easy", ctCpuEasy, 3, 4, 5, false, "W"},
      {"three workers, mega", ctNetworkCpuMega, 3, 4, 5, false, "W"},
      // 12 workers are not more than 12: no second building.
      {"normal", ctCpu, 12, 4, 5, false, "AAAABU"},
      {"normal, stable", ctCpu, 12, 4, 5, true, "AAAABUU"},
      {"ultra plans as normal", ctCpuUltra, 12, 4, 5, false, "AAAABU"},
      {"easy, 7 workers and 6 buildings", ctCpuEasy, 7, 0, 6, false, "WAAAU"},
      {"easy, 8 workers and 6 buildings", ctCpuEasy, 8, 0, 6, false, "AAAU"},
      {"easy, stable", ctCpuEasy, 8, 8, 6, true, "ABU"},
      {"mega, below minWarriors + 2", ctCpuMega, 12, 4, 5, false, "AAAAABU"},
      {"mega, 10 buildings", ctCpuMega, 12, 4, 10, false, "AAAAAAAU"},
      {"mega, 13 buildings", ctCpuMega, 12, 4, 13, false, "AAAAAAAAAU"},
      {"mega, at minWarriors + 2", ctCpuMega, 12, 9, 5, true, "AABUU"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match(24, 24);
    Ai &ai = engine(c.control);
    // Stable means having more warriors than the minimum, so the minimum is lowered where needed:
    // 4 warriors give min(7, 3) = 3, while 8 give 7. The other cases keep 7, which their 4 or 0
    // warriors do not reach.
    ai.setMinWarriors(c.stable ? std::min(7, c.warriors - 1) : 7);
    army(c.workers, c.warriors, c.buildings);
    // A list that is not empty only matters below four workers, which empty it.
    ai.addTask(std::make_unique<UpgradeTask>());
    AiRuleAddTasks rule(&ai);
    ASSERT_EQ(rule.test(), c.workers < 4);
    ai.removeTask(ai.getFrontTask());
    ASSERT_TRUE(rule.test());
    // The upgrade task goes back in so that execute has something to clear: the expected W,
    // without a U, shows that the old list is gone.
    if (c.workers < 4) ai.addTask(std::make_unique<UpgradeTask>());
    rule.execute();
    EXPECT_EQ(letters(ai), c.expected);
  }
}

// ---- Generic produce tasks

TEST_F(AiRuleProductionTest, AGenericTaskTakesTheFirstWantedUnitOfTheFactionsList) {
  // The two counts lie on either side of the number of delvers the faction's list wants: at 4 one
  // is still missing, at 5 the list asks for nothing more.
  const struct {
    const char *name;
    int delvers;
    const char *expected;  // the unit type of the new task; null: from the candidates
  } cases[] = {
      {"below the wanted count", 4, "delver"},
      {"the list is satisfied", 5, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    Ai &ai = engine();
    own("hearth_hall", Vec2i(20, 20));
    for (int i = 0; i < c.delvers; ++i) own("delver", Vec2i(2 * i, 4));
    ai.addTask(std::make_unique<ProduceTask>(ucWorker));
    const RandomGen before = ai.getRandom();
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    // The generic task is gone; a task for the delver took its place.
    ASSERT_EQ(ai.getTaskCount(), 1);
    ASSERT_NE(frontProduce(ai), nullptr);
    // Both cases end with the delver, so the type alone cannot tell which path was taken. The
    // generator check below can, as only the pick among candidates draws.
    EXPECT_EQ(frontProduce(ai)->getUnitType(), &typeOf(1, "delver"));
    // Only the candidates' last pick draws, once, even from a single candidate.
    RandomGen expected = before;
    if (c.expected == nullptr) expected.randRange(0, 0);
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
  }
}

TEST_F(AiRuleProductionTest, AGenericTaskDrawsAmongTheProducedTypesNewOnesFirst) {
  TechTypeBuilder::setAIBehaviorUnits(const_cast<FactionType &>(*world->getFaction(1)->getType()),
                                      aibcWarriorUnits, {});
  Ai &ai = engine();
  own("forge_hall", Vec2i(20, 20));
  own("forge_hall", Vec2i(10, 20));  // the same candidates again add nothing
  own("axeguard", Vec2i(2, 4));
  std::vector<const UnitType *> candidates;
  // The order of the names has to match the order in which the rule collects its candidates,
  // because each draw belongs to a position in that list.
  for (const char *name : {"axeguard", "quarreller", "cinder_wasp"}) {
    const UnitType *type = &typeOf(1, name);
    for (int i = 0; i < typeOf(1, "forge_hall").getCommandTypeCount(); ++i) {
      const CommandType *ct = typeOf(1, "forge_hall").getCommandType(i);
      // A type counts only if both the command and the unit itself meet their requirements; the
      // break keeps a type made by two commands from being entered twice.
      if (ct->getProduced() == type && iface().reqsOk(ct) && iface().reqsOk(type)) {
        candidates.push_back(type);
        break;
      }
    }
  }
  ASSERT_FALSE(candidates.empty());
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    RandomGen expected = ai.getRandom();
    const UnitType *foretold = nullptr;
    for (const UnitType *candidate : candidates) {
      // Each type not yet owned gets an even chance in turn, and a 0 takes it. The axeguard is
      // owned, and the short circuit keeps it from using up a draw. If the quarreller draws 1 and
      // the wasp 0, the wasp is taken after two draws; if nobody draws 0, one more draw picks from
      // all candidates, the axeguard included.
      if (candidate != &typeOf(1, "axeguard") && expected.randRange(0, 1) == 0) {
        foretold = candidate;
        break;
      }
    }
    if (foretold == nullptr) {
      foretold = candidates[static_cast<std::size_t>(
          expected.randRange(0, static_cast<int>(candidates.size()) - 1))];
    }
    // The priority task replaces what the last round left. As no unit is made in between, the
    // candidates and the types not yet owned stay the same for all rounds.
    ai.addPriorityTask(std::make_unique<ProduceTask>(ucWarrior));
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    ASSERT_NE(frontProduce(ai), nullptr);
    EXPECT_EQ(frontProduce(ai)->getUnitType(), foretold);
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
  }
}

TEST_F(AiRuleProductionTest, AResourceTaskFallsBackToUnitsThatYieldTheResource) {
  TechTypeBuilder::setAIBehaviorUnits(const_cast<FactionType &>(*world->getFaction(1)->getType()),
                                      aibcResourceProducerUnits, {});
  // A negative cost is a yield: making a delver now brings in 2 grain, so it answers a task for
  // grain once the faction's list is empty.
  TechTypeBuilder::setCost(typeOf(1, "delver"), resource("grain"), -2);
  Ai &ai = engine();
  own("hearth_hall", Vec2i(20, 20));
  own("forge_hall", Vec2i(10, 20));
  ai.addTask(std::make_unique<ProduceTask>(resource("grain")));
  AiRuleProduce rule(&ai);
  ASSERT_TRUE(fire(rule));
  ASSERT_NE(frontProduce(ai), nullptr);
  EXPECT_EQ(frontProduce(ai)->getUnitType(), &typeOf(1, "delver"));

  // Nothing yields quarters by being produced: the task goes and nothing replaces it.
  ai.addPriorityTask(std::make_unique<ProduceTask>(resource("quarters")));
  // The delver task from the first half was replaced by the priority task, so an empty list means
  // that the quarters task went without a successor.
  ASSERT_TRUE(fire(rule));
  EXPECT_FALSE(ai.hasTasks());
}

// ---- Specific produce tasks

TEST_F(AiRuleProductionTest, ASpecificTaskThatCannotBeOrderedIsDropped) {
  const struct {
    const char *name;
    int ore;
    bool producer;
    bool costsFail;
  } cases[] = {
      {"no producer", 5000, false, false},
      {"costs not met", 0, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    logUpTo(4);
    Ai &ai = engine();
    stockUp();
    // This has to follow stockUp, which would otherwise fill the ore again and let the costs be
    // met.
    setStock("ore", c.ore);
    if (c.producer) own("hearth_hall", Vec2i(20, 20));
    ai.addTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
    ai.addTask(std::make_unique<BuildTask>());
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    EXPECT_TRUE(orders().empty());
    EXPECT_EQ(letters(ai), "B");
    const std::string log = logOf(iface());
    // Both cases drop the task without an order, so the log is what tells them apart: a missing
    // producer must not be reported as failed costs.
    EXPECT_EQ(log.find("Check costs FAILED.") != std::string::npos, c.costsFail) << log;
    EXPECT_NE(log.find("AiRuleProduce producing [delver]"), std::string::npos) << log;
  }
}

TEST_F(AiRuleProductionTest, AFreeMorphLaterInTheScanStandsInForTheCostCheck) {
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free);
    interfaces.clear();
    match();
    logUpTo(4);
    UnitType &post = typeOf(1, "brazier_post");
    // A second fortify after the pack's own, which pays for the spire unless it is free.
    const std::string file = KorvaneTest::writeFile(
        KorvaneTest::scratchDir() + "free_fortify.xml",
        std::string("<unit><commands><command><type value=\"morph\"/>"
                    "<name value=\"fortify_free\"/><image path=\"to_fire_spire.png\"/>"
                    "<unit-requirements/><upgrade-requirements/><morph-skill value=\"fortify\"/>"
                    "<morph-unit name=\"fire_spire\"/><discount value=\"0\"/>"
                    "<ignore-resource-requirements value=\"") +
            (free ? "true" : "false") + "\"/></command></commands></unit>");
    LoadedFileList files;
    // The command goes in at the end of the list, so the scan meets the pack's paying morph first
    // and must go on to find the free one.
    TechTypeBuilder::insertCommands(post, file, post.getCommandTypeCount(), world->getTechTree(),
                                    world->getFaction(1)->getType(), files);
    Ai &ai = engine();
    // With every stock at zero the paying morph cannot be afforded, so an order can only come from
    // the free one.
    for (const char *name : {"ore", "timber", "grain", "quarters"}) setStock(name, 0);
    const int postId = own("brazier_post", Vec2i(20, 20))->getId();
    ai.addTask(std::make_unique<ProduceTask>(&typeOf(1, "fire_spire")));
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    const std::string log = logOf(iface());
    // The comparison works both ways: the failure message must be absent when the second morph is
    // free and present when it is not.
    EXPECT_EQ(log.find("Check costs FAILED.") == std::string::npos, free) << log;
    const std::vector<Order> given = ordersOf(orders());
    ASSERT_EQ(given.size(), free ? 1u : 0u);
    if (free) {
      EXPECT_EQ(given[0].unitId, postId);
    }
    EXPECT_FALSE(ai.hasTasks());
  }
}

TEST_F(AiRuleProductionTest, OnlyIdleProducersReceiveTheOrderWhenThereAreAny) {
  Ai &ai = engine();
  stockUp();
  Unit *busy = own("hearth_hall", Vec2i(4, 20));
  busyWith(busy, ccProduce, scProduce, &typeOf(1, "delver"));
  const int idleA = own("hearth_hall", Vec2i(12, 20))->getId();
  const int idleB = own("hearth_hall", Vec2i(20, 20))->getId();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    RandomGen expected = ai.getRandom();
    // The busy hall stands first in the list but is not among the choices, so the draw runs over
    // two halls: 0 is the one placed earlier, 1 the later.
    const int foretold = expected.randRange(0, 1) == 0 ? idleA : idleB;
    expected.randRange(0, 0);  // the producer's one command type
    ai.addPriorityTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    ASSERT_FALSE(orders().empty());
    EXPECT_EQ(ordersOf(orders()).back().unitId, foretold);
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
  }
}

// A destroyed producer has no orders left and is still listed until it is undertaken: it would
// pass for the idlest of all, for every kind of player.
TEST_F(AiRuleProductionTest, ADestroyedProducerReceivesNoOrder) {
  for (const ControlType control : {ctCpu, ctCpuMega}) {
    SCOPED_TRACE(control);
    interfaces.clear();
    match();
    Ai &ai = engine(control);
    stockUp();
    // The living hall is kept busy so that a destroyed one with an empty queue would look like the
    // better choice if it were still considered.
    Unit *busy = own("hearth_hall", Vec2i(4, 20));
    busyWith(busy, ccProduce, scProduce, &typeOf(1, "delver"));
    destroy(own("hearth_hall", Vec2i(12, 20)));
    ai.addTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    const std::vector<Order> given = ordersOf(orders());
    // The number of orders may differ between the kinds of player, so each order is checked.
    // Without this line the loop would also pass on an empty list.
    ASSERT_FALSE(given.empty());
    for (const Order &o : given) EXPECT_EQ(o.unitId, busy->getId());
  }
}

TEST_F(AiRuleProductionTest, AMegaPlayerGivesAnIdleProducerTwoOrders) {
  Ai &ai = engine(ctCpuMega);
  stockUp();
  const int hall = own("hearth_hall", Vec2i(20, 20))->getId();
  ai.addTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
  AiRuleProduce rule(&ai);
  ASSERT_TRUE(fire(rule));
  const std::vector<Order> given = ordersOf(orders());
  // One task leads to two orders here, both for the same hall.
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].unitId, hall);
  EXPECT_EQ(given[1].unitId, hall);
}

TEST_F(AiRuleProductionTest, AMegaPlayerCountsAStopOnlyQueueAsEmptyFromAnyDrawnStart) {
  Ai &ai = engine(ctCpuMega);
  stockUp();
  Unit *three = own("hearth_hall", Vec2i(4, 20));
  // The queues are 3, a lone stop and 2 long. Counted by length alone, the stop would still make 1
  // and the hall would not pass for idle; the second order below shows that it does.
  for (int i = 0; i < 3; ++i) busyWith(three, ccProduce, scProduce, &typeOf(1, "delver"));
  Unit *stopped = own("hearth_hall", Vec2i(12, 20));
  // Halls have no stop command of their own; the worker's stands in for a halted queue.
  TechTypeBuilder::queueCommand(
      *stopped, new Command(typeOf(1, "delver").getFirstCommandTypeOfClass(ccStop), Vec2i(0, 0)));
  Unit *two = own("hearth_hall", Vec2i(20, 20));
  for (int i = 0; i < 2; ++i) busyWith(two, ccProduce, scProduce, &typeOf(1, "delver"));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Earlier rounds' requests are still in the list, so this round's two orders are found at
    // before and before + 1.
    const std::size_t before = orders().size();
    ai.addPriorityTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
    AiRuleProduce rule(&ai);
    ASSERT_TRUE(fire(rule));
    // The halted hall wins wherever the scan starts, and as it counts 0 it gets two orders.
    const std::vector<Order> given = ordersOf(orders());
    ASSERT_EQ(given.size(), before + 2);
    EXPECT_EQ(given[before].unitId, stopped->getId());
    EXPECT_EQ(given[before + 1].unitId, stopped->getId());
  }
}

TEST_F(AiRuleProductionTest, AMegaPlayersBusyProducerCallsForAnotherAndABackupTrainsAWarrior) {
  Ai &ai = engine(ctCpuMega);
  stockUp();
  Unit *hall = own("hearth_hall", Vec2i(4, 20));
  // Three queued orders make the only hall too busy for the delver task, which leads to both
  // results below: a task for another hall and a warrior from the forge.
  for (int i = 0; i < 3; ++i) busyWith(hall, ccProduce, scProduce, &typeOf(1, "delver"));
  const int forge = own("forge_hall", Vec2i(14, 20))->getId();
  for (int i = 0; i < 5; ++i) own("burrow", Vec2i(3 * i, 4));  // six buildings and the forge
  ai.addTask(std::make_unique<ProduceTask>(&typeOf(1, "delver")));
  AiRuleProduce rule(&ai);
  ASSERT_TRUE(fire(rule));
  const std::vector<Order> given = ordersOf(orders());
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].unitId, forge);
  // The command is looked up in the forge's own type, as the order went there and not to the hall.
  // The test asks only for a produce command and leaves open which warrior it makes.
  const CommandType *ct = typeOf(1, "forge_hall").getCommandTypeById(given[0].commandTypeId);
  ASSERT_NE(ct, nullptr);
  EXPECT_EQ(ct->getClass(), ccProduce);
  // The delver task is gone and a build task has taken its place, so the lack of a free producer
  // is answered with a new building rather than a longer queue.
  ASSERT_EQ(letters(ai), "B");
  EXPECT_EQ(dynamic_cast<const BuildTask *>(ai.getFrontTask())->getUnitType(),
            &typeOf(1, "hearth_hall"));
}

}  // namespace
