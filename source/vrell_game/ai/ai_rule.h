// The rules of a computer player: each has a name, a test interval, a test and an action; the
// engine tests every rule whose interval is due and runs its action when the test holds.
//
// The rules here keep their names and intervals but test false and do nothing yet: the engine's
// schedule, log and saved state already count on them, and each is filled in place later.
#pragma once

#include <string>
#include <utility>

namespace Vrell {
namespace Game {

class Ai;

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

// A rule of fixed name and interval that does not act yet.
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

class AiRuleWorkerHarvest : public AiRuleStandIn {
 public:
  explicit AiRuleWorkerHarvest(Ai *ai)
      : AiRuleStandIn(ai, "Worker stopped => Order worker to harvest", 2000) {}
};

class AiRuleRefreshHarvester : public AiRuleStandIn {
 public:
  explicit AiRuleRefreshHarvester(Ai *ai)
      : AiRuleStandIn(ai, "Worker reassigned to needed resource", 20000) {}
};

class AiRuleScoutPatrol : public AiRuleStandIn {
 public:
  explicit AiRuleScoutPatrol(Ai *ai)
      : AiRuleStandIn(ai, "Base is stable => Send scout patrol", 10000) {}
};

class AiRuleUnBlock : public AiRuleStandIn {
 public:
  explicit AiRuleUnBlock(Ai *ai)
      : AiRuleStandIn(ai, "Blocked Units => Move surrounding units", 3000) {}
};

class AiRuleReturnBase : public AiRuleStandIn {
 public:
  explicit AiRuleReturnBase(Ai *ai)
      : AiRuleStandIn(ai, "Stopped unit => Order return base", 5000) {}
};

class AiRuleMassiveAttack : public AiRuleStandIn {
 public:
  explicit AiRuleMassiveAttack(Ai *ai)
      : AiRuleStandIn(ai, "Unit under attack => Order massive attack", 1000) {}
};

class AiRuleAddTasks : public AiRuleStandIn {
 public:
  explicit AiRuleAddTasks(Ai *ai) : AiRuleStandIn(ai, "Tasks empty => Add tasks", 5000) {}
};

// Its interval changes between the long and the short one, and is saved with the engine.
class AiRuleProduceResourceProducer : public AiRuleStandIn {
 public:
  static constexpr int shortTestInterval = 5000;  // milliseconds
  static constexpr int longTestInterval = 60000;  // milliseconds
  explicit AiRuleProduceResourceProducer(Ai *ai)
      : AiRuleStandIn(ai, "No resources => Build Resource Producer", shortTestInterval) {}
  void setTestInterval(int milliseconds) { testInterval = milliseconds; }
};

class AiRuleBuildOneFarm : public AiRuleStandIn {
 public:
  explicit AiRuleBuildOneFarm(Ai *ai) : AiRuleStandIn(ai, "No farms => Build one", 10000) {}
};

class AiRuleProduce : public AiRuleStandIn {
 public:
  explicit AiRuleProduce(Ai *ai) : AiRuleStandIn(ai, "Performing produce task", 2000) {}
};

class AiRuleBuild : public AiRuleStandIn {
 public:
  explicit AiRuleBuild(Ai *ai) : AiRuleStandIn(ai, "Performing build task", 2000) {}
};

class AiRuleUpgrade : public AiRuleStandIn {
 public:
  explicit AiRuleUpgrade(Ai *ai) : AiRuleStandIn(ai, "Performing upgrade task", 2000) {}
};

class AiRuleExpand : public AiRuleStandIn {
 public:
  explicit AiRuleExpand(Ai *ai) : AiRuleStandIn(ai, "Expanding", 30000) {}
};

class AiRuleRepair : public AiRuleStandIn {
 public:
  explicit AiRuleRepair(Ai *ai) : AiRuleStandIn(ai, "Building Damaged => Repair", 10000) {}
};

}  // namespace Game
}  // namespace Vrell
