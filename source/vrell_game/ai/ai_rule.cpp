// The reactive rules (harvest, scouting, repair, calling home, unblocking, answering attacks) and
// the rules that plan one building or producer for a concrete need.
#include "ai/ai_rule.h"

#include <climits>
#include <cmath>
#include <memory>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "ai/ai_task.h"
#include "game/game_settings.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::formatText;

// ---- Harvest, scouting, calling home, unblocking

bool AiRuleWorkerHarvest::test() {
  // The index left in idleWorkerIndex is a position in the faction's unit list, which may change
  // as units come and go, so execute must use it in the same step.
  return ai->findUnitWithAbility(idleWorkerIndex, ccHarvest, true);
}

void AiRuleWorkerHarvest::execute() {
  ai->harvest(idleWorkerIndex);
}

// Looks for a unit that can harvest and is harvesting already, then sends it through the same
// ai->harvest call that idle workers get.
bool AiRuleRefreshHarvester::test() {
  return ai->findUnitWithAbilityDoing(harvesterIndex, ccHarvest, ccHarvest);
}

void AiRuleRefreshHarvester::execute() {
  ai->harvest(harvesterIndex);
}

// This test picks no unit and stores nothing, so execute depends only on the base having been
// stable.
bool AiRuleScoutPatrol::test() {
  return ai->isStableBase();
}

void AiRuleScoutPatrol::execute() {
  ai->sendScoutPatrol();
}

// Asks for the ability to move rather than to harvest, so the pick is not limited to workers.
bool AiRuleReturnBase::test() {
  return ai->findUnitWithAbility(idleUnitIndex, ccMove, true);
}

void AiRuleReturnBase::execute() {
  ai->returnBase(idleUnitIndex);
}

bool AiRuleUnBlock::test() {
  return ai->haveBlockedUnits();
}

void AiRuleUnBlock::execute() {
  ai->unblockUnits();
}

// ---- Massive attack

bool AiRuleMassiveAttack::test() {
  // A stable base can afford to chase attackers anywhere; an unstable one defends its own ground
  // with everything it has.
  if (ai->isStableBase()) {
    // Both branches set the flag because the rule object lives on between tests, and a value left
    // from an earlier attack would otherwise reach massiveAttack.
    ultraAttack = false;
    return ai->isUnderAttack(attackPos, attackField, INT_MAX);
  }
  ultraAttack = true;
  return ai->isUnderAttack(attackPos, attackField, baseRadius);
}

void AiRuleMassiveAttack::execute() {
  ai->massiveAttack(attackPos, attackField, ultraAttack);
}

// ---- Repair

namespace {

// A destroyed unit stays in its faction's list until it is undertaken: it can neither be repaired
// nor repair.
bool isDamaged(const Unit *unit) {
  // A building still under construction counts as damaged too while its ratio is below 1; execute
  // treats that case separately through scBeBuilt.
  return unit->isAlive() && unit->getHpRatio() < 1.0f;
}

// Judges by the current skill and not by the order behind it: a builder walking to its site has
// scMove and passes here. That is why execute also looks at the command before taking a unit.
bool idleOrMoving(const Unit *unit) {
  const SkillClass skill = unit->getCurrSkill()->getClass();
  return skill == scStop || skill == scMove;
}

// Null means "cannot repair now", either because the unit is dead or because its type has no
// repair command; callers must check it. The cast relies on the lookup asking for ccRepair only.
const RepairCommandType *repairTypeOf(const Unit *unit) {
  if (!unit->isAlive()) return nullptr;
  return static_cast<const RepairCommandType *>(
      unit->getType()->getFirstCommandTypeOfClass(ccRepair));
}

// A store that makes harvesters: what the faction cannot lose.
bool isMainBuilding(const UnitType *type) {
  if (type->getStoredResourceCount() == 0) return false;
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    // Morphing counts as well as producing, since a type may get its harvesters either way.
    if (ct->getClass() != ccProduce && ct->getClass() != ccMorph) continue;
    // The product of a command need not be a unit type, so the cast is checked and anything else
    // is passed over.
    const auto *produced = dynamic_cast<const UnitType *>(ct->getProduced());
    if (produced != nullptr && produced->getFirstCommandTypeOfClass(ccHarvest) != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Steps up with the work force, so that a small economy keeps its workers: 6 workers give 1
// repairer, 9 give 3, 12 give 5, and 13 or more give 7.
int AiRuleRepair::minRepairersForBase(int workerCount) {
  if (workerCount <= 6) return 1;
  if (workerCount <= 8) return 2;
  if (workerCount <= 10) return 3;
  if (workerCount <= 12) return 5;
  return 7;
}

// Searches in two passes: main buildings first, then anything damaged. The first pass returns as
// soon as it finds a case, so a lesser building waits while a main building still wants repairers.
bool AiRuleRepair::test() {
  AiInterface *aiInterface = ai->getAiInterface();
  const int unitCount = aiInterface->getMyUnitCount();
  const int minRepairers = minRepairersForBase(ai->countUnitsOfClass(ucWorker));

  for (int d = 0; d < unitCount; ++d) {
    const Unit *damaged = aiInterface->getMyUnit(d);
    if (!isDamaged(damaged) || !isMainBuilding(damaged->getType())) continue;
    const bool urgent = damaged->getHpRatio() <= urgentHpRatio;
    bool hasRepairer = false;
    int repairing = 0;
    for (int r = 0; r < unitCount; ++r) {
      const Unit *repairer = aiInterface->getMyUnit(r);
      const RepairCommandType *repairType = repairTypeOf(repairer);
      if (repairType == nullptr) continue;
      // When the damage is urgent, any living unit able to repair this type counts as available,
      // whatever it is doing. The limit on numbers is then applied by execute.
      if (idleOrMoving(repairer) || urgent) {
        if (repairType->canRepair(damaged->getType())) hasRepairer = true;
      } else if (repairer->getCurrSkill()->getClass() == scRepair) {
        const Command *command = repairer->getCurrentCommand();
        // Compares the target's id, so that a unit mending some other building does not count
        // towards this one.
        if (command != nullptr && command->getCommandType()->getClass() == ccRepair &&
            command->getUnit() != nullptr && command->getUnit()->getId() == damaged->getId()) {
          ++repairing;
        }
      }
    }
    // With 9 workers the base wants 3: two units at work and an idle one able to help make the
    // test hold, while three at work send the search on.
    if (hasRepairer && repairing < minRepairers) {
      damagedUnitIndex = d;
      damagedUnitIsBase = true;
      return true;
    }
  }

  damagedUnitIsBase = false;
  // Clears what an earlier test left; -1 still standing at the end means that no damaged unit has
  // a free repairer.
  damagedUnitIndex = -1;
  for (int d = 0; d < unitCount; ++d) {
    const Unit *damaged = aiInterface->getMyUnit(d);
    if (!isDamaged(damaged)) continue;
    for (int r = 0; r < unitCount; ++r) {
      const Unit *repairer = aiInterface->getMyUnit(r);
      const RepairCommandType *repairType = repairTypeOf(repairer);
      if (repairType == nullptr || !idleOrMoving(repairer) ||
          !repairType->canRepair(damaged->getType())) {
        continue;
      }
      damagedUnitIndex = d;
      // Each match has a chance to end the search, and a later match overwrites an earlier one, so
      // the first damaged unit in the list is not always served. If no draw ends it, the last
      // match stands. Changing the loop order also changes how many numbers are drawn from the
      // shared generator.
      if (ai->getRandom().randRange(0, 1) == 0) return true;
    }
  }
  return damagedUnitIndex != -1;
}

// Needs the index and flag set by test in this step. It works out afresh how many repairers are
// wanted, then gives orders only to make up the shortfall.
void AiRuleRepair::execute() {
  AiInterface *aiInterface = ai->getAiInterface();
  const Unit *damaged = aiInterface->getMyUnit(damagedUnitIndex);
  int needed = minRepairersForBase(ai->countUnitsOfClass(ucWorker));
  // The full number is kept for a finished main building. With 12 workers that is 5, but a
  // construction site or any other building gets at most 2.
  if (needed > 2 && (damaged->getCurrSkill()->getClass() == scBeBuilt || !damagedUnitIsBase)) {
    needed = 2;
  }
  // For lesser buildings the control type then overrides the number: easy players send nobody, so
  // the run ends without an order, ordinary ones send one, and the rest keep the figure from
  // above.
  if (!damagedUnitIsBase) {
    const ControlType control = aiInterface->getControlType();
    if (control == ctCpuEasy || control == ctNetworkCpuEasy) {
      needed = 0;
    } else if (control == ctCpu || control == ctNetworkCpu) {
      needed = 1;
    }
  }

  const int unitCount = aiInterface->getMyUnitCount();
  int repairing = 0;
  for (int r = 0; r < unitCount; ++r) {
    const Unit *repairer = aiInterface->getMyUnit(r);
    const Command *command = repairer->getCurrentCommand();
    if (repairTypeOf(repairer) == nullptr || command == nullptr ||
        command->getCommandType()->getClass() != ccRepair) {
      continue;
    }
    if (static_cast<const RepairCommandType *>(command->getCommandType())
            ->canRepair(damaged->getType())) {
      ++repairing;
    }
  }
  if (repairing >= needed) return;

  const bool urgent = damaged->getHpRatio() <= urgentHpRatio;
  int groupId = -1;
  for (int r = 0; r < unitCount; ++r) {
    const Unit *repairer = aiInterface->getMyUnit(r);
    const RepairCommandType *repairType = repairTypeOf(repairer);
    if (repairType == nullptr || (!idleOrMoving(repairer) && !urgent)) continue;
    const Command *command = repairer->getCurrentCommand();
    // Units on a build or produce order are left alone even when the damage is urgent, which also
    // covers builders still on their way.
    if (command != nullptr && (command->getCommandType()->getClass() == ccBuild ||
                               command->getCommandType()->getClass() == ccProduce)) {
      continue;
    }
    if (!repairType->canRepair(damaged->getType())) continue;
    if (repairing < needed) {
      // The group id is fetched with the first order and shared by the later ones of this run, so
      // a run that orders nobody takes no id.
      if (groupId == -1) groupId = aiInterface->getNextCommandGroupId();
      aiInterface->giveCommand(r, repairType, damaged->getFootprintAnchorCell(), groupId);
      aiInterface->printLog(3, "Repairing order issued");
      ++repairing;
    }
    // A lesser building gets at most one new repairer per run and reaches a higher number over
    // later runs; a main building is filled up in one go.
    if (!damagedUnitIsBase || repairing >= needed) return;
  }
}

// ---- Expansion

bool AiRuleExpand::test() {
  AiInterface *aiInterface = ai->getAiInterface();
  const TechTree *techTree = aiInterface->getTechTree();
  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    const ResourceType *resourceType = techTree->getResourceType(i);
    if (resourceType->getClass() != rcTech ||
        !aiInterface->factionTypeUsesResource(aiInterface->getMyFactionType(), resourceType)) {
      continue;
    }
    if (!aiInterface->getNearestSightedResource(resourceType, aiInterface->getHomeLocation(),
                                                expandPos, true)) {
      // The test itself acts here: an unsighted resource sends scouts at once, even if the test
      // goes on to return false.
      ai->sendScoutPatrol();
      continue;
    }
    storeType = nullptr;
    int minDistance = INT_MAX;  // cells
    for (int u = 0; u < aiInterface->getMyUnitCount(); ++u) {
      const Unit *unit = aiInterface->getMyUnit(u);
      if (unit->getType()->getStoredAmount(resourceType) <= 0) continue;
      const Vec2i offset = expandPos - unit->getPos();
      // The cast drops the fraction, so an offset of (25, 18), about 30.8 cells, counts as 30 and
      // does not exceed expandDistance, while 31 does.
      const int distance = static_cast<int>(
          std::sqrt(static_cast<float>(offset.x * offset.x + offset.y * offset.y)));
      if (distance < minDistance) minDistance = distance;
      storeType = unit->getType();
    }
    if (minDistance > expandDistance) return true;
  }
  return false;
}

void AiRuleExpand::execute() {
  // Records the site as an expansion and queues the store there ahead of ordinary tasks; the task
  // list takes ownership of the task.
  ai->addExpansion(expandPos);
  ai->addPriorityTask(std::make_unique<BuildTask>(storeType, expandPos));
}

// ---- One farm

bool AiRuleBuildOneFarm::test() {
  AiInterface *aiInterface = ai->getAiInterface();
  const FactionType *factionType = aiInterface->getMyFactionType();
  for (int i = 0; i < factionType->getUnitTypeCount(); ++i) {
    const UnitType *farm = factionType->getUnitType(i);
    for (int c = 0; c < farm->getCommandTypeCount(); ++c) {
      const CommandType *ct = farm->getCommandType(c);
      if (ct->getClass() != ccProduce) continue;
      const UnitType *produced = static_cast<const ProduceCommandType *>(ct)->getProducedUnit();
      if (produced == nullptr) continue;
      for (int k = 0; k < produced->getCostCount(); ++k) {
        const Resource *cost = produced->getCost(k);
        if (cost->getAmount() < 0 && cost->getType()->getClass() == rcConsumable &&
            ai->countUnitsOfType(farm) == 0 && aiInterface->reqsOk(ct) &&
            aiInterface->getMyFaction()->canCreateUnit(farm, true, true, true)) {
          farmType = farm;
          return true;
        }
      }
    }
  }
  return false;
}

void AiRuleBuildOneFarm::execute() {
  ai->addPriorityTask(std::make_unique<BuildTask>(farmType));
}

// ---- Resource producer

bool AiRuleProduceResourceProducer::test() {
  AiInterface *aiInterface = ai->getAiInterface();
  const TechTree *techTree = aiInterface->getTechTree();
  const FactionType *factionType = aiInterface->getMyFactionType();

  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    neededResource = techTree->getResourceType(i);
    const Resource *resource = aiInterface->getResource(neededResource);
    aiInterface->printLog(4, formatText("CONSUMABLE [%s][%d] Testing AI RULE Name[%s]",
                                        neededResource->getName(false).c_str(),
                                        resource->getBalance(), getName().c_str()));
    if (aiInterface->factionTypeUsesResource(factionType, neededResource) &&
        neededResource->getClass() == rcConsumable &&
        (resource->getBalance() < 0 || resource->getAmount() < -3 * resource->getBalance())) {
      // After a hit the next test waits 60000 ms, which gives the queued tasks time to take effect
      // before the same shortage is planned for again; a test that finds nothing returns to 5000
      // ms.
      testInterval = longTestInterval;
      return true;
    }
  }

  int minStatic = defaultMinStaticResource;
  const int configured = factionType->getAIBehaviorStaticValue(aibsvcMinStaticResourceCount);
  // The faction type's own value replaces the default only when it is set. With the default of 20,
  // an amount of 19 calls for a producer and 20 does not.
  if (configured != aiBehaviorStaticValueUnset) minStatic = configured;
  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    neededResource = techTree->getResourceType(i);
    const Resource *resource = aiInterface->getResource(neededResource);
    aiInterface->printLog(
        4, formatText("STATIC resource check [%s][%d] [min %d] Testing AI RULE Name[%s]",
                      neededResource->getName(false).c_str(), resource->getAmount(), minStatic,
                      getName().c_str()));
    if (neededResource->getClass() == rcStatic && resource->getAmount() < minStatic &&
        aiInterface->factionTypeUsesResource(factionType, neededResource)) {
      testInterval = longTestInterval;
      return true;
    }
  }

  aiInterface->printLog(4, "Static Resource check returning FALSE");
  testInterval = shortTestInterval;
  return false;
}

// Queues both ways to get the resource: a unit that provides it as a priority task, and a building
// for it as an ordinary one.
void AiRuleProduceResourceProducer::execute() {
  ai->addPriorityTask(std::make_unique<ProduceTask>(neededResource));
  ai->addTask(std::make_unique<BuildTask>(neededResource));
}

}  // namespace Game
}  // namespace Vrell
