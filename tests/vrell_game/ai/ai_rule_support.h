// What the rules' tests share: the engine's fixture with a computer player of faction 1 whose
// units are placed, kept busy or damaged, and a rule tested and run on its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_rule.h"
#include "type_instances/command.h"
#include "type_instances/resource.h"
#include "types/command_type.h"
#include "vrell_game/ai/ai_engine_support.h"

namespace AiRuleTestSupport {

using namespace AiEngineTest;
using KorvaneTest::TechTypeBuilder;
using Shared::Util::RandomGen;

// Faction 1 (emberkin, home at cell (4, 2)) is the computer player; faction 0 the enemy.
class AiRuleFixture : public AiEngineFixture {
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
  // Destroyed but not yet undertaken: still in its faction's list.
  static void destroy(Unit *unit) {
    unit->decHp(unit->getHp());
    unit->kill();
  }
  static void damage(Unit *unit, float ratio) {
    unit->setHp(static_cast<int>(static_cast<float>(unit->getType()->getMaxHp()) * ratio));
  }
  void setStock(const std::string &name, int amount, int balance = 0) {
    auto *stock = const_cast<Resource *>(world->getFaction(1)->getResource(resource(name)));
    stock->setAmount(amount);
    stock->setBalance(balance);
  }
  void stockUp() {
    for (const char *name : {"ore", "timber", "grain", "quarters"}) setStock(name, 5000);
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

}  // namespace AiRuleTestSupport
