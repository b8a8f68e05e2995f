// Planning the economy and carrying out produce tasks.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "game/game_settings.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// The planner gives way to the worker shortage before anything else.
constexpr int minPlanningWorkers = 4;
// The queue length no producer reaches: the start of each search for the least busy one.
constexpr int noQueueYet = 1000000;

bool isMega(ControlType control) {
  return control == ctCpuMega || control == ctNetworkCpuMega;
}
bool isEasy(ControlType control) {
  return control == ctCpuEasy || control == ctNetworkCpuEasy;
}

std::unique_ptr<Task> produce(UnitClass unitClass) {
  return std::make_unique<ProduceTask>(unitClass);
}

// The text lives in keep, so the returned pointer is good as long as the caller's string lives and
// is not changed.
const char *nameOrNull(const UnitType *type, std::string &keep) {
  if (type == nullptr) return "null";
  keep = type->getName(false);
  return keep.c_str();
}

bool producesUnit(const CommandType *ct) {
  return ct->getClass() == ccProduce || ct->getClass() == ccMorph;
}

// A queue that holds only a stop order counts as empty.
int queuedOrders(const Unit *unit) {
  const int size = static_cast<int>(unit->getCommandSize());
  if (size == 1 && unit->getCurrentCommand() != nullptr &&
      unit->getCurrentCommand()->getCommandType()->getClass() == ccStop) {
    return 0;
  }
  return size;
}

// From a drawn start, wrapping round: the first entry whose queue is shorter than every earlier
// one. With stopAtIdle the scan ends at the first empty queue.
std::size_t leastBusy(Ai *ai, const std::vector<int> &units, bool stopAtIdle, int &count) {
  // units must not be empty, since n divides below. With queues of 1, 3, 2 and 1 orders and a
  // start at index 2, the scan sees 2, 1, 1, 3 and settles on index 3: a tie goes to the entry met
  // first, which the random start varies.
  AiInterface *aiInterface = ai->getAiInterface();
  const int n = static_cast<int>(units.size());
  const int start = ai->getRandom().randRange(0, n - 1);
  std::size_t chosen = static_cast<std::size_t>(start);
  count = noQueueYet;
  for (int k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>((start + k) % n);
    const int orders = queuedOrders(aiInterface->getMyUnit(units[at]));
    if (orders < count) {
      count = orders;
      chosen = at;
    }
    // No queue is shorter than an empty one, so stopping here saves work without changing the
    // choice.
    if (stopAtIdle && count == 0) break;
  }
  return chosen;
}

// A produce command of a fighting unit that does not harvest, whose requirements hold.
bool trainsWarrior(const AiInterface *aiInterface, const CommandType *ct) {
  if (ct->getClass() != ccProduce) return false;
  const UnitType *produced = static_cast<const ProduceCommandType *>(ct)->getProducedUnit();
  // Without the harvest test, a worker that is able to fight would pass for a warrior.
  return produced != nullptr && produced->hasSkillClass(scAttack) &&
         produced->getFirstCommandTypeOfClass(ccHarvest) == nullptr && aiInterface->reqsOk(ct);
}

}  // namespace

// ---- Planning

bool AiRuleAddTasks::test() {
  // Fires even with tasks still queued when workers are short, so the shortage is met without
  // waiting for the queue to run dry.
  return !ai->hasTasks() || ai->countUnitsOfClass(ucWorker) < minPlanningWorkers;
}

// Queues general tasks that name no unit, building or upgrade type; the produce, build and upgrade
// rules settle the type later. Past the worker check the conditions add up, so one pass may queue
// several tasks of a kind, and their number sets the mix.
void AiRuleAddTasks::execute() {
  AiInterface *aiInterface = ai->getAiInterface();
  const int workerCount = ai->countUnitsOfClass(ucWorker);
  const int warriorCount = ai->countUnitsOfClass(ucWarrior, ucWorker);
  const int buildingCount = ai->countUnitsOfClass(ucBuilding);
  const int upgradeCount = aiInterface->getMyUpgradeCount();
  const float workerRatio = ai->ratioOfClass(ucWorker);
  const float warriorRatio = ai->ratioOfClass(ucWarrior);
  const float buildingRatio = ai->ratioOfClass(ucBuilding);

  // Below four workers a single priority task is queued and all other planning is put off, so the
  // code further down can count on at least four.
  if (workerCount < minPlanningWorkers) {
    ai->addPriorityTask(produce(ucWorker));
    return;
  }

  const auto workers = [&] { ai->addTask(produce(ucWorker)); };
  const auto warriors = [&] { ai->addTask(produce(ucWarrior)); };
  const auto building = [&] { ai->addTask(std::make_unique<BuildTask>()); };
  const auto upgrade = [&] { ai->addTask(std::make_unique<UpgradeTask>()); };
  const ControlType control = aiInterface->getControlType();

  // With 8 workers, 6 buildings, 6 warriors, 3 upgrades and ratios of 0.4 for workers, 0.25 for
  // warriors and 0.3 for buildings, two warrior tasks are queued: one for the count below 10, one
  // for the ratio below 0.3. A stable base adds a building task.
  if (isEasy(control)) {
    if (workerCount < buildingCount + 2) workers();
    if (workerCount > 5 && workerRatio < 0.2) workers();
    if (warriorCount < 10) warriors();
    if (warriorRatio < 0.2) warriors();
    if (warriorRatio < 0.3) warriors();
    if (workerCount >= 10) warriors();
    if (workerCount >= 15) warriors();
    if (buildingCount < 6 || buildingRatio < 0.2) building();
    if (buildingCount < 10 && ai->isStableBase()) building();
    // The number of workers needed rises with each upgrade, and from three upgrades on none is
    // planned at this level.
    if ((upgradeCount == 0 && workerCount > 6) || (upgradeCount == 1 && workerCount > 7) ||
        (upgradeCount == 2 && workerCount > 9)) {
      upgrade();
    }
    return;
  }

  // Four workers at a ratio of 0.15 meet all four worker conditions and queue four worker tasks.
  if (workerCount < 5) workers();
  if (workerCount < 10) workers();
  if (workerRatio < 0.2) workers();
  if (workerRatio < 0.3) workers();
  if (warriorCount < 10) warriors();
  if (warriorRatio < 0.2) warriors();
  if (warriorRatio < 0.3) warriors();
  if (workerCount >= 10) warriors();
  if (workerCount >= 15) warriors();
  // The extra warriors grow with the base: 5 buildings give one more task, 10 give three and 13
  // give five.
  if (isMega(control) && warriorCount < ai->getMinWarriors() + 2) {
    warriors();
    if (buildingCount > 9) {
      warriors();
      warriors();
    }
    if (buildingCount > 12) {
      warriors();
      warriors();
    }
  }
  if (buildingCount < 6 || buildingRatio < 0.2) building();
  if (buildingCount < 10 && workerCount > 12) building();
  if ((upgradeCount == 0 && workerCount > 5) || (upgradeCount == 1 && workerCount > 10) ||
      (upgradeCount == 2 && workerCount > 15)) {
    upgrade();
  }
  // Comes on top of the condition above, so a stable base may queue two upgrade tasks in one pass.
  // It is also the one way to plan upgrades here once three are counted.
  if (ai->isStableBase()) upgrade();
}

// ---- Producing

bool AiRuleProduce::test() {
  const Task *front = ai->getFrontTask();
  if (front == nullptr || front->getClass() != tcProduce) return false;
  task = static_cast<const ProduceTask *>(front);
  return true;
}

void AiRuleProduce::execute() {
  AiInterface *aiInterface = ai->getAiInterface();
  // Must outlive the log call, since nameOrNull may return a pointer into it.
  std::string name;
  aiInterface->printLog(
      4, formatText("AiRuleProduce producing [%s]", nameOrNull(task->getUnitType(), name)));
  if (task->getUnitType() != nullptr) {
    produceSpecific(task);
  } else {
    produceGeneric(task);
  }
  ai->removeTask(task);
  task = nullptr;
}

// Chooses a unit type and queues a ProduceTask for it rather than giving an order. A resource on
// the task takes precedence over its unit class. Without a wanted unit from the faction's list,
// the choice falls to what the player's units can produce or morph into.
void AiRuleProduce::produceGeneric(const ProduceTask *pt) {
  AiInterface *aiInterface = ai->getAiInterface();
  const FactionType *factionType = aiInterface->getMyFactionType();

  std::vector<std::pair<const UnitType *, int>> listed;
  if (pt->getResourceType() != nullptr) {
    listed = factionType->getAIBehaviorUnits(aibcResourceProducerUnits);
  } else if (pt->getUnitClass() == ucWorker) {
    listed = factionType->getAIBehaviorUnits(aibcWorkerUnits);
  } else if (pt->getUnitClass() == ucWarrior) {
    listed = factionType->getAIBehaviorUnits(aibcWarriorUnits);
  }
  if (const UnitType *wanted = ai->firstWantedUnit(listed, false, true, true)) {
    ai->addTask(std::make_unique<ProduceTask>(wanted));
    return;
  }

  std::vector<const UnitType *> candidates;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (!producesUnit(ct)) continue;
      const auto *produced = dynamic_cast<const UnitType *>(ct->getProduced());
      if (produced == nullptr) continue;
      bool fits;
      if (pt->getResourceType() != nullptr) {
        // For a resource the test is a negative cost, meaning a gain. Requirements are not asked
        // here, but produceSpecific checks them before it gives an order.
        const Resource *cost = produced->getCost(pt->getResourceType());
        fits = cost != nullptr && cost->getAmount() < 0;
      } else {
        fits = produced->isOfClass(pt->getUnitClass()) && aiInterface->reqsOk(ct) &&
               aiInterface->reqsOk(produced);
      }
      // Kept unique so that the final draw gives each type the same chance, however many units can
      // make it.
      if (fits && std::find(candidates.begin(), candidates.end(), produced) == candidates.end()) {
        candidates.push_back(produced);
      }
    }
  }
  if (candidates.empty()) return;

  // A type the player has none of yet gets a fair chance before the general draw.
  for (const UnitType *candidate : candidates) {
    // With two missing types, the first is taken half the time and the second a quarter; the
    // remaining quarter goes to the draw over all candidates.
    if (ai->countUnitsOfType(candidate) == 0 && ai->getRandom().randRange(0, 1) == 0) {
      ai->addTask(std::make_unique<ProduceTask>(candidate));
      return;
    }
  }
  const int drawn = ai->getRandom().randRange(0, static_cast<int>(candidates.size()) - 1);
  ai->addTask(std::make_unique<ProduceTask>(candidates[static_cast<std::size_t>(drawn)]));
}

// The task is dropped when requirements fail or no unit can make the type, put up for a retry when
// costs fail, and otherwise turned into orders. Mega control chooses by queue length, while other
// levels pick a producer at random.
void AiRuleProduce::produceSpecific(const ProduceTask *pt) {
  AiInterface *aiInterface = ai->getAiInterface();
  const UnitType *unitType = pt->getUnitType();
  const bool reqs = aiInterface->reqsOk(unitType);
  aiInterface->printLog(
      4, formatText("produceSpecific aiInterface->reqsOk(pt->getUnitType()) = [%s][%d] Testing "
                    "AI RULE Name[%s]",
                    unitType->getName(false).c_str(), reqs ? 1 : 0, getName().c_str()));
  if (!reqs) return;

  const int unitCount = aiInterface->getMyUnitCount();
  const auto makesIt = [&](const CommandType *ct) {
    return producesUnit(ct) && ct->getProduced() == unitType && aiInterface->reqsOk(ct);
  };

  // A free morph, when there is one, is what the cost check asks about.
  const CommandType *costType = nullptr;
  // The first fitting command is the fallback, and a later morph that ignores resource
  // requirements replaces it. If no command fits, costType stays null and checkCosts is called
  // with that.
  for (int i = 0; i < unitCount; ++i) {
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (!makesIt(ct)) continue;
      const auto *morph = dynamic_cast<const MorphCommandType *>(ct);
      if (costType == nullptr || (morph != nullptr && morph->getIgnoreResourceRequirements())) {
        costType = ct;
      }
    }
  }
  const bool costs = aiInterface->checkCosts(unitType, costType);
  aiInterface->printLog(
      4, formatText("produceSpecific aiInterface->checkCosts(pt->getUnitType()) = [%d] Testing "
                    "AI RULE Name[%s]",
                    costs ? 1 : 0, getName().c_str()));
  if (!costs) {
    aiInterface->printLog(4, "Check costs FAILED.");
    ai->retryTask(pt);
    return;
  }

  // A destroyed unit, still listed until it is undertaken, has no orders left and would pass
  // for the idlest producer of all; it takes none.
  std::vector<int> producers;
  std::map<int, std::vector<const CommandType *>> producersDefaultCommandType;
  for (int i = 0; i < unitCount; ++i) {
    if (!aiInterface->getMyUnit(i)->isAlive()) continue;
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (!makesIt(ct)) continue;
      producers.push_back(i);
      producersDefaultCommandType[i].push_back(ct);
    }
  }
  if (producers.empty()) return;
  aiInterface->printLog(
      4, formatText("produceSpecific producers.empty() = [%d] Testing AI RULE Name[%s]", 0,
                    getName().c_str()));

  std::vector<int> idle;
  for (int i : producers) {
    if (!aiInterface->getMyUnit(i)->hasAnyCommand()) idle.push_back(i);
  }
  // Idle producers, if there are some, push out the busy ones, so both the random pick and the
  // mega branch choose among them alone.
  if (!idle.empty()) producers = idle;

  // types must hold at least one command, and logFormat must take two strings, the unit's name and
  // then the command's.
  const auto order = [&](int unit, const std::vector<const CommandType *> &types,
                         const char *logFormat) {
    const CommandType *ct = types[static_cast<std::size_t>(
        ai->getRandom().randRange(0, static_cast<int>(types.size()) - 1))];
    aiInterface->printLog(
        4, formatText(logFormat, aiInterface->getMyUnit(unit)->getType()->getName(false).c_str(),
                      ct->getName().c_str()));
    KORVANE_TRACE(SystemFlags::debugSystem, " producer [%d] drew command type [%s]\n", unit,
                  ct->getName().c_str());
    aiInterface->giveCommand(unit, ct, Vec2i(0, 0), -1);
  };

  if (!isMega(aiInterface->getControlType())) {
    const int pIndex = ai->getRandom().randRange(0, static_cast<int>(producers.size()) - 1);
    const int producer = producers[static_cast<std::size_t>(pIndex)];
    order(producer, producersDefaultCommandType[producer],
          "produceSpecific giveCommand to unit [%s] commandType [%s]");
    return;
  }

  int count = 0;
  const int producer = producers[leastBusy(ai, producers, false, count)];
  const Unit *producerUnit = aiInterface->getMyUnit(producer);
  const std::vector<const CommandType *> &producerTypes = producersDefaultCommandType[producer];
  // The raw queue size is compared here, whereas count leaves out a lone stop order. A producer
  // holding just a stop has size 1 and count 0 and gets two orders, one with two produce orders
  // gets a third, and one with three is busy.
  if (producerUnit->getCommandSize() <= 2) {
    if (count == 0) {
      order(producer, producerTypes,
            "mega #3 produceSpecific giveCommand to unit [%s] commandType [%s]");
    }
    order(producer, producerTypes,
          "mega #4 produceSpecific giveCommand to unit [%s] commandType [%s]");
    return;
  }

  // The producer is busy: another of its kind is planned, and a warrior comes from elsewhere.
  if (aiInterface->reqsOk(producerUnit->getType()) && ai->countUnitsOfClass(ucBuilding) > 5) {
    ai->addTask(std::make_unique<BuildTask>(producerUnit->getType()));
  }
  std::vector<int> backups;
  for (int i = 0; i < unitCount; ++i) {
    if (!aiInterface->getMyUnit(i)->isAlive()) continue;
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      if (trainsWarrior(aiInterface, type->getCommandType(c))) backups.push_back(i);
    }
  }
  // With no unit found to train warriors, the requested unit still goes to the busy producer and
  // lengthens its queue.
  if (backups.empty()) {
    order(producer, producerTypes,
          "mega #2 produceSpecific giveCommand to unit [%s] commandType [%s]");
    return;
  }
  const int backup = backups[leastBusy(ai, backups, true, count)];
  const UnitType *backupType = aiInterface->getMyUnit(backup)->getType();
  std::vector<const CommandType *> warriorTypes;
  // The same test put this unit among the backups, so at least one command is found, as order
  // requires. The drawn command yields some warrior, which need not be the unit the task named.
  for (int c = 0; c < backupType->getCommandTypeCount(); ++c) {
    if (trainsWarrior(aiInterface, backupType->getCommandType(c))) {
      warriorTypes.push_back(backupType->getCommandType(c));
    }
  }
  order(backup, warriorTypes, "mega #1 produceSpecific giveCommand to unit [%s] commandType [%s]");
}

}  // namespace Game
}  // namespace Vrell
