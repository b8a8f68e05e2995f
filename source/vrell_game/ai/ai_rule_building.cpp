// Carrying out build and upgrade tasks, and the search for a building site.
#include <map>
#include <memory>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/upgrade.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::SystemFlags;

namespace {

// Rounds of the least-built choice: the allowed count of a building grows by one each round.
constexpr int leastBuiltRounds = 10;
// How far (cells) a site is moved from its first centre to get clear of enemies.
constexpr int awayStepsForward = 25;   // offsets 0..24
constexpr int awayStepsBackward = 25;  // offsets -1..-25

}  // namespace

// ---- Building site

bool Ai::findBuildPosition(const UnitType *building, const Vec2i &centre, Vec2i &outPos) const {
  // Sites are tried in square rings that grow outward from centre, so near ones come first. The
  // footprint is widened by the spacing on both sides: size 3 with a spacing of 1 needs 5 by 5
  // free cells, counted from one cell before x and y.
  const int spacing = minBuildSpacing;
  const int side = building->getSize() + 2 * spacing;
  // Bounds are half-open, so pass 0 covers no cell and pass 1 covers the four cells from centre -
  // 1 to centre. The last pass is maxBuildRadius - 1, which limits the reach.
  for (int i = 0; i < maxBuildRadius; ++i) {
    for (int x = centre.x - i; x < centre.x + i; ++x) {
      for (int y = centre.y - i; y < centre.y + i; ++y) {
        // The ring's inner square was refused in the pass before, and nothing changes within one
        // search: the first free site found is the same.
        if (x >= centre.x - i + 1 && x < centre.x + i - 1 && y >= centre.y - i + 1 &&
            y < centre.y + i - 1) {
          continue;
        }
        // Written before the test, so after a failed search outPos may hold a refused cell.
        // Callers must go by the return value.
        outPos = Vec2i(x, y);
        if (aiInterface->isFreeCells(Vec2i(x - spacing, y - spacing), side, fLand)) return true;
      }
    }
  }
  return false;
}

// ---- Building

bool AiRuleBuild::isDefensive(const UnitType *building) {
  return building->hasSkillClass(scAttack);
}

bool AiRuleBuild::isResourceProducer(const UnitType *building) {
  for (int i = 0; i < building->getCostCount(); ++i) {
    if (building->getCost(i)->getAmount() < 0) return true;
  }
  return false;
}

bool AiRuleBuild::isWarriorProducer(const UnitType *building) {
  for (int i = 0; i < building->getCommandTypeCount(); ++i) {
    const CommandType *ct = building->getCommandType(i);
    if (ct->getClass() != ccProduce) continue;
    const UnitType *produced = static_cast<const ProduceCommandType *>(ct)->getProducedUnit();
    if (produced != nullptr && produced->isOfClass(ucWarrior)) return true;
  }
  return false;
}

// Keeps a plain pointer to the front task for execute, which must therefore follow a true result
// while that task is still queued.
bool AiRuleBuild::test() {
  const Task *front = ai->getFrontTask();
  if (front == nullptr || front->getClass() != tcBuild) return false;
  task = static_cast<const BuildTask *>(front);
  return true;
}

void AiRuleBuild::execute() {
  if (task->getUnitType() != nullptr) {
    buildSpecific(task);
  } else {
    buildGeneric(task);
  }
  // Removal comes last because both branches read the task through this pointer. It is then
  // cleared so that it cannot be used after its task has gone.
  ai->removeTask(task);
  task = nullptr;
}

// Gives no order itself: it picks one building type and queues a BuildTask for it. The faction's
// own list has the first say, and the units' build commands are searched if that yields nothing.
void AiRuleBuild::buildGeneric(const BuildTask *bt) {
  AiInterface *aiInterface = ai->getAiInterface();
  const FactionType *factionType = aiInterface->getMyFactionType();
  const auto listed = factionType->getAIBehaviorUnits(
      bt->getResourceType() != nullptr ? aibcResourceProducerUnits : aibcBuildingUnits);
  if (const UnitType *wanted = ai->firstWantedUnit(listed, true, false, false)) {
    ai->addTask(std::make_unique<BuildTask>(wanted));
    return;
  }

  std::vector<const UnitType *> candidates;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (ct->getClass() != ccBuild) continue;
      const auto *build = static_cast<const BuildCommandType *>(ct);
      for (int b = 0; b < build->getBuildingCount(); ++b) {
        const UnitType *building = build->getBuilding(b);
        if (!aiInterface->reqsOk(ct) || !aiInterface->reqsOk(building)) continue;
        if (bt->getResourceType() != nullptr) {
          const Resource *cost = building->getCost(bt->getResourceType());
          if (cost == nullptr || cost->getAmount() >= 0) continue;
        }
        // The same building may be added once per unit and command. Repeats do not alter the
        // choice, since buildLeastBuilt takes the first match and draws nothing at random.
        candidates.push_back(building);
      }
    }
  }
  buildLeastBuilt(candidates);
}

// Balances counts by raising the limit round by round. With an attacking tower owned twice and a
// farm owned once, round 0 finds nothing and round 1 allows two defences, so the tower is taken
// before the farm is looked at. An empty list queues nothing.
void AiRuleBuild::buildLeastBuilt(const std::vector<const UnitType *> &candidates) {
  const auto firstWith = [&](auto fits, int atMost) -> const UnitType * {
    for (const UnitType *candidate : candidates) {
      if (fits(candidate) && ai->countUnitsOfType(candidate) <= atMost) return candidate;
    }
    return nullptr;
  };
  const auto any = [](const UnitType *) { return true; };
  // The last round has i = 9, so an ordinary building is refused from ten owned on, and one of the
  // three favoured kinds from eleven on.
  for (int i = 0; i < leastBuiltRounds; ++i) {
    const UnitType *chosen = nullptr;
    // Defences, then warrior producers, then resource producers may run one ahead of the rest.
    if (i > 0) {
      chosen = firstWith(isDefensive, i + 1);
      if (chosen == nullptr) chosen = firstWith(isWarriorProducer, i + 1);
      if (chosen == nullptr) chosen = firstWith(isResourceProducer, i + 1);
    }
    if (chosen == nullptr) chosen = firstWith(any, i);
    if (chosen != nullptr) {
      ai->addTask(std::make_unique<BuildTask>(chosen));
      return;
    }
  }
}

// Returns the first free site found with no enemy near it, or the given centre when that is
// already clear or no better place turns up. The result is therefore no promise that enemies are
// absent.
Vec2i AiRuleBuild::awayFromEnemies(Vec2i centre, int size) const {
  AiInterface *aiInterface = ai->getAiInterface();
  const Map *map = aiInterface->getMap();
  const Faction *faction = aiInterface->getMyFaction();
  std::vector<Unit *> enemies;
  map->findEnemyUnitsNear(centre.x, centre.y, size, enemyRange, faction, enemies, true);
  // Both axes step the same way, so the two calls cover the square towards greater x and y, then
  // the one towards smaller values. With from = -1 and step = -1, ix = 2 gives an x offset of -3.
  const auto tryOffsets = [&](int from, int step, int steps) {
    const Vec2i start = centre;
    // The enemies list doubles as the stop signal: it is empty once a clear site is found, which
    // ends both loops and keeps the second call from running.
    for (int ix = 0; ix < steps && !enemies.empty(); ++ix) {
      for (int iy = 0; iy < steps && !enemies.empty(); ++iy) {
        const Vec2i candidate = start + Vec2i(from + step * ix, from + step * iy);
        // A margin of one cell must be free too: size 3 needs 5 by 5 cells. A blocked candidate
        // leaves the old enemies in the list, so the search goes on.
        if (!aiInterface->isFreeCells(candidate - Vec2i(1, 1), size + 2, fLand)) continue;
        enemies.clear();
        map->findEnemyUnitsNear(candidate.x, candidate.y, size, enemyRange, faction, enemies, true);
        if (enemies.empty()) centre = candidate;
      }
    }
  };
  if (!enemies.empty()) tryOffsets(0, 1, awayStepsForward);
  if (!enemies.empty()) tryOffsets(-1, -1, awayStepsBackward);
  return centre;
}

// Unmet requirements or the lack of a builder end the task without a retry, while failed costs or
// a missing site ask for one. The builder is drawn before the site is sought, so the distance
// between them plays no part.
void AiRuleBuild::buildSpecific(const BuildTask *bt) {
  AiInterface *aiInterface = ai->getAiInterface();
  const UnitType *building = bt->getUnitType();
  if (!aiInterface->reqsOk(building)) return;
  if (!aiInterface->checkCosts(building, nullptr)) {
    ai->retryTask(bt);
    return;
  }

  // A unit with several fitting commands stands once for each, so it is drawn more often.
  std::vector<int> builders;
  std::map<int, std::vector<const CommandType *>> builderTypes;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    // A destroyed worker stays listed until it is undertaken; it builds nothing.
    if (!unit->isAlive()) continue;
    const Command *current = unit->getCurrentCommand();
    if (current != nullptr && current->getCommandType()->getClass() == ccBuild) continue;
    const UnitType *type = unit->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (ct->getClass() != ccBuild) continue;
      const auto *build = static_cast<const BuildCommandType *>(ct);
      for (int b = 0; b < build->getBuildingCount(); ++b) {
        if (build->getBuilding(b) == building && aiInterface->reqsOk(ct)) {
          // If unit 4 has two fitting commands and unit 7 has one, builders is {4, 4, 7} and unit
          // 4 is drawn two times in three.
          builders.push_back(i);
          builderTypes[i].push_back(ct);
        }
      }
    }
  }
  // Must come before the draw, whose upper bound would otherwise be -1.
  if (builders.empty()) return;

  const int bIndex = ai->getRandom().randRange(0, static_cast<int>(builders.size()) - 1);
  const int builderIndex = builders[static_cast<std::size_t>(bIndex)];

  // A forced site is where the building must stand, enemies or not.
  const Vec2i centre = bt->getForcePos()
                           ? bt->getPos()
                           : awayFromEnemies(ai->getRandomHomePosition(), building->getSize());
  Vec2i pos;
  if (!ai->findBuildPosition(building, centre, pos)) {
    ai->retryTask(bt);
    return;
  }
  // builders and builderTypes are filled together, so this entry exists and holds at least one
  // command.
  const std::vector<const CommandType *> &types = builderTypes[builderIndex];
  const CommandType *ct = types[static_cast<std::size_t>(
      ai->getRandom().randRange(0, static_cast<int>(types.size()) - 1))];
  KORVANE_TRACE(SystemFlags::debugSystem, " builder [%d] of %d drew command type [%s]\n",
                builderIndex, static_cast<int>(builders.size()), ct->getName().c_str());
  aiInterface->giveCommand(builderIndex, ct, pos, building);
}

// ---- Upgrading

bool AiRuleUpgrade::test() {
  const Task *front = ai->getFrontTask();
  if (front == nullptr || front->getClass() != tcUpgrade) return false;
  task = static_cast<const UpgradeTask *>(front);
  return true;
}

void AiRuleUpgrade::execute() {
  if (task->getUpgradeType() != nullptr) {
    upgradeSpecific(task);
  } else {
    upgradeGeneric(task);
  }
  ai->removeTask(task);
  task = nullptr;
}

// Queues a task for one definite upgrade. Listed upgrades are tried in list order, and the first
// that some unit can research and that is not yet begun or done is taken. Failing that, one is
// drawn from all that the units offer.
void AiRuleUpgrade::upgradeGeneric(const UpgradeTask *) {
  AiInterface *aiInterface = ai->getAiInterface();
  const UpgradeManager *upgrades = aiInterface->getMyFaction()->getUpgradeManager();
  // The class test guards the casts to UpgradeCommandType below, so it has to be asked before
  // them.
  const auto researchable = [&](const CommandType *ct) {
    return ct->getClass() == ccUpgrade && aiInterface->reqsOk(ct);
  };
  for (const UpgradeType *listed : aiInterface->getMyFactionType()->getAIBehaviorUpgrades()) {
    for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
      const UnitType *type = aiInterface->getMyUnit(i)->getType();
      for (int c = 0; c < type->getCommandTypeCount(); ++c) {
        const CommandType *ct = type->getCommandType(c);
        if (!researchable(ct) ||
            static_cast<const UpgradeCommandType *>(ct)->getProducedUpgrade() != listed ||
            upgrades->isUpgradingOrUpgraded(listed)) {
          continue;
        }
        ai->addTask(std::make_unique<UpgradeTask>(listed));
        return;
      }
    }
  }

  std::vector<const UpgradeType *> candidates;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (researchable(ct)) {
        // Repeats stay in and weight the draw: three units offering one upgrade and a single unit
        // offering another give the first three chances in four.
        candidates.push_back(static_cast<const UpgradeCommandType *>(ct)->getProducedUpgrade());
      }
    }
  }
  if (candidates.empty()) return;
  const int drawn = ai->getRandom().randRange(0, static_cast<int>(candidates.size()) - 1);
  ai->addTask(std::make_unique<UpgradeTask>(candidates[static_cast<std::size_t>(drawn)]));
}

void AiRuleUpgrade::upgradeSpecific(const UpgradeTask *ut) {
  AiInterface *aiInterface = ai->getAiInterface();
  const UpgradeType *upgrade = ut->getUpgradeType();
  if (!aiInterface->reqsOk(upgrade)) return;
  if (!aiInterface->checkCosts(upgrade, nullptr)) {
    ai->retryTask(ut);
    return;
  }
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    if (!aiInterface->getMyUnit(i)->isAlive()) continue;
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    for (int c = 0; c < type->getCommandTypeCount(); ++c) {
      const CommandType *ct = type->getCommandType(c);
      if (ct->getClass() == ccUpgrade &&
          static_cast<const UpgradeCommandType *>(ct)->getProducedUpgrade() == upgrade &&
          aiInterface->reqsOk(ct)) {
        aiInterface->giveCommand(i, ct, Vec2i(0, 0), -1);
        // One order per unit is enough, even if several of its commands lead to this upgrade.
        break;
      }
    }
  }
}

}  // namespace Game
}  // namespace Vrell
