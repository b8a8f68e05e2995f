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
#include "vrell_game/ai/ai_engine_support.h"

namespace {

using namespace AiEngineTest;
using KorvaneTest::TechTypeBuilder;
using Shared::Util::RandomGen;

// Faction 1 (emberkin, home at cell (4, 2)) is the computer player; faction 0 the enemy.
class AiRuleTest : public AiEngineFixture {
 protected:
  void SetUp() override {
    AiEngineFixture::SetUp();
    match();
  }
  Ai &engine(ControlType control = ctCpu) {
    setControl(1, control);
    return *aiOf(1, nullptr, 1).getAi();
  }
  AiInterface &iface() { return *interfaces.back(); }
  Unit *own(const std::string &type, Vec2i pos) { return placed(1, type, pos); }
  // The unit busy with the command of that class: in its queue and in the matching skill.
  static void busyWith(Unit *unit, CommandClass commandClass, SkillClass skill,
                       const UnitType *unitType = nullptr) {
    const CommandType *type = unit->getType()->getFirstCommandTypeOfClass(commandClass);
    ASSERT_NE(type, nullptr);
    TechTypeBuilder::queueCommand(*unit, unitType != nullptr
                                             ? new Command(type, Vec2i(30, 30), unitType, 0)
                                             : new Command(type, Vec2i(30, 30)));
    unit->setCurrSkill(skill);
  }
  static void damage(Unit *unit, float ratio) {
    unit->setHp(static_cast<int>(static_cast<float>(unit->getType()->getMaxHp()) * ratio));
  }
  void setStock(const std::string &name, int amount, int balance = 0) {
    auto *stock = const_cast<Resource *>(world->getFaction(1)->getResource(resource(name)));
    stock->setAmount(amount);
    stock->setBalance(balance);
  }
  std::vector<int> orderedUnits() const {
    std::vector<int> ids;
    for (const Order &o : ordersOf(orders())) ids.push_back(o.unitId);
    return ids;
  }
  // The rule's test, and its action when the test holds; the test's result.
  static bool fire(AiRule &rule) {
    const bool held = rule.test();
    if (held) rule.execute();
    return held;
  }
};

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

}  // namespace
