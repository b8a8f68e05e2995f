// The rules of a computer player: each has a name, a test interval, a test and an action; the
// engine tests every rule whose interval is due and runs its action when the test holds.
// The reactive rules and those planning for one need are in ai_rule.cpp, planning and producing
// in ai_rule_production.cpp, building and upgrading in ai_rule_building.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/vec.h"
#include "types/skill_type.h"

namespace Vrell {
namespace Game {

class Ai;
class BuildTask;
class ProduceTask;
class UpgradeTask;
class ResourceType;
class UnitType;

class AiRule {
 public:
  explicit AiRule(Ai *ai) : ai(ai) {}
  virtual ~AiRule() = default;
  AiRule(const AiRule &) = delete;
  AiRule &operator=(const AiRule &) = delete;

  // Milliseconds; at least one world frame long.
  virtual int getTestInterval() const = 0;
  virtual std::string getName() const = 0;
  // True when the rule should act now; leaves in the rule what the action needs.
  virtual bool test() = 0;
  // Runs only right after this rule's own test held, in the same step.
  virtual void execute() = 0;

 protected:
  Ai *ai;  // not owned
};

// A rule of fixed name and interval that never acts: it holds a rule's place in the engine's
// schedule where a test wants the others quiet.
class AiRuleStandIn : public AiRule {
 public:
  AiRuleStandIn(Ai *ai, std::string name, int testIntervalMilliseconds)
      : AiRule(ai), name(std::move(name)), testInterval(testIntervalMilliseconds) {}
  int getTestInterval() const override { return testInterval; }
  std::string getName() const override { return name; }
  bool test() override { return false; }
  void execute() override {}

 protected:
  std::string name;
  int testInterval;  // milliseconds
};

class AiRuleWorkerHarvest : public AiRule {
 public:
  explicit AiRuleWorkerHarvest(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 2000; }
  std::string getName() const override { return "Worker stopped => Order worker to harvest"; }
  bool test() override;
  void execute() override;

 private:
  int idleWorkerIndex = -1;
};

class AiRuleRefreshHarvester : public AiRule {
 public:
  explicit AiRuleRefreshHarvester(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 20000; }
  std::string getName() const override { return "Worker reassigned to needed resource"; }
  bool test() override;
  void execute() override;

 private:
  int harvesterIndex = -1;
};

class AiRuleScoutPatrol : public AiRule {
 public:
  explicit AiRuleScoutPatrol(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 10000; }
  std::string getName() const override { return "Base is stable => Send scout patrol"; }
  bool test() override;
  void execute() override;
};

class AiRuleUnBlock : public AiRule {
 public:
  explicit AiRuleUnBlock(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 3000; }
  std::string getName() const override { return "Blocked Units => Move surrounding units"; }
  bool test() override;
  void execute() override;
};

class AiRuleReturnBase : public AiRule {
 public:
  explicit AiRuleReturnBase(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 5000; }
  std::string getName() const override { return "Stopped unit => Order return base"; }
  bool test() override;
  void execute() override;

 private:
  int idleUnitIndex = -1;
};

class AiRuleMassiveAttack : public AiRule {
 public:
  // Cells around the base in which an unstable base answers an attack with everything.
  static constexpr int baseRadius = 25;
  explicit AiRuleMassiveAttack(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 1000; }
  std::string getName() const override { return "Unit under attack => Order massive attack"; }
  bool test() override;
  void execute() override;

 private:
  Shared::Graphics::Vec2i attackPos = Shared::Graphics::Vec2i(0, 0);
  Field attackField = fLand;
  bool ultraAttack = false;
};

// Plans the economy: turns unit counts and ratios into a batch of tasks.
class AiRuleAddTasks : public AiRule {
 public:
  explicit AiRuleAddTasks(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 5000; }
  std::string getName() const override { return "Tasks empty => Add tasks"; }
  bool test() override;
  void execute() override;
};

// Its interval changes between the long and the short one, and is saved with the engine.
class AiRuleProduceResourceProducer : public AiRule {
 public:
  static constexpr int shortTestInterval = 5000;  // milliseconds
  static constexpr int longTestInterval = 60000;  // milliseconds
  // Below this amount of a static resource the rule plans a producer of it, unless the faction
  // type sets "MinStaticResourceCount".
  static constexpr int defaultMinStaticResource = 20;
  explicit AiRuleProduceResourceProducer(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return testInterval; }
  std::string getName() const override { return "No resources => Build Resource Producer"; }
  bool test() override;
  void execute() override;
  void setTestInterval(int milliseconds) { testInterval = milliseconds; }

 private:
  const ResourceType *neededResource = nullptr;  // not owned
  int testInterval = shortTestInterval;          // milliseconds
};

class AiRuleBuildOneFarm : public AiRule {
 public:
  explicit AiRuleBuildOneFarm(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 10000; }
  std::string getName() const override { return "No farms => Build one"; }
  bool test() override;
  void execute() override;

 private:
  const UnitType *farmType = nullptr;  // not owned
};

// Carries out the front produce task: a generic one becomes a task for a concrete unit type, a
// specific one an order to a producer.
class AiRuleProduce : public AiRule {
 public:
  explicit AiRuleProduce(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 2000; }
  std::string getName() const override { return "Performing produce task"; }
  bool test() override;
  void execute() override;

 private:
  void produceGeneric(const ProduceTask *pt);
  void produceSpecific(const ProduceTask *pt);

  const ProduceTask *task = nullptr;  // not owned: the task list's
};

// Carries out the front build task: a generic one becomes a task for a concrete building, a
// specific one an order to a builder at a free site away from enemies.
class AiRuleBuild : public AiRule {
 public:
  // Cells around a site in which enemies able to attack drive it away.
  static constexpr int enemyRange = 18;
  explicit AiRuleBuild(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 2000; }
  std::string getName() const override { return "Performing build task"; }
  bool test() override;
  void execute() override;

  static bool isDefensive(const UnitType *building);
  static bool isResourceProducer(const UnitType *building);
  static bool isWarriorProducer(const UnitType *building);

 private:
  void buildSpecific(const BuildTask *bt);
  void buildGeneric(const BuildTask *bt);
  void buildLeastBuilt(const std::vector<const UnitType *> &candidates);
  Shared::Graphics::Vec2i awayFromEnemies(Shared::Graphics::Vec2i centre, int size) const;

  const BuildTask *task = nullptr;  // not owned: the task list's
};

// Carries out the front upgrade task: a generic one becomes a task for a concrete upgrade, a
// specific one an order to every unit that can research it.
class AiRuleUpgrade : public AiRule {
 public:
  explicit AiRuleUpgrade(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 2000; }
  std::string getName() const override { return "Performing upgrade task"; }
  bool test() override;
  void execute() override;

 private:
  void upgradeSpecific(const UpgradeTask *ut);
  void upgradeGeneric(const UpgradeTask *ut);

  const UpgradeTask *task = nullptr;  // not owned: the task list's
};

class AiRuleExpand : public AiRule {
 public:
  // A resource farther than this from every own store of it (cells) calls for a new one.
  static constexpr int expandDistance = 30;
  explicit AiRuleExpand(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 30000; }
  std::string getName() const override { return "Expanding"; }
  bool test() override;
  void execute() override;

 private:
  Shared::Graphics::Vec2i expandPos = Shared::Graphics::Vec2i(0, 0);
  const UnitType *storeType = nullptr;  // not owned
};

// The engine holds two, so that a damaged building draws repairers twice per test time.
class AiRuleRepair : public AiRule {
 public:
  // At or below this share of its hit points a building takes repairers busy with other orders.
  static constexpr double urgentHpRatio = 0.6;
  explicit AiRuleRepair(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 10000; }
  std::string getName() const override { return "Building Damaged => Repair"; }
  bool test() override;
  void execute() override;
  // The repairers the main building wants for the number of own workers.
  static int minRepairersForBase(int workerCount);

 private:
  int damagedUnitIndex = 0;
  bool damagedUnitIsBase = false;
};

}  // namespace Game
}  // namespace Vrell
