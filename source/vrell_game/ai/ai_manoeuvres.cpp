// The manoeuvres and searches of the engine that the rules share. Every random choice draws from
// the engine's own generator in the order written here: the draws are part of what every peer
// must repeat.
#include <climits>
#include <string>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "game/game_settings.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Harvesters of one resource beyond which it is no longer the one a worker is sent to.
constexpr int maxHarvestersOfNeededResource = 5;
// Cells each way of the sighted resource that a harvester is sent to.
constexpr int harvestScatter = 2;
// Cells kept clear of the map's edge by resource scouting.
constexpr int scoutEdgeMargin = 2;
// Random cells tried before the scout falls back to another kind of target; each try uses two
// draws, found or not.
constexpr int scoutResourceTries = 3;
// The mega player's busy producers sent in one ultra attack: at most a draw from this range.
constexpr int megaProducerLimitMin = 1;
constexpr int megaProducerLimitMax = 11;
// The mega player's minWarriors, once drawn anew, starts this far below the ceiling.
constexpr int megaMinWarriorsBelowCeiling = 10;

enum class PlayerKind { easy, normal, ultra, mega };

// Local and network variants of a level play alike; every control type not named here, a human one
// included, counts as normal.
PlayerKind kindOf(ControlType control) {
  switch (control) {
    case ctCpuEasy:
    case ctNetworkCpuEasy:
      return PlayerKind::easy;
    case ctCpuUltra:
    case ctNetworkCpuUltra:
      return PlayerKind::ultra;
    case ctCpuMega:
    case ctNetworkCpuMega:
      return PlayerKind::mega;
    default:
      return PlayerKind::normal;
  }
}

bool hasCommandOfClass(const UnitType *type, CommandClass commandClass) {
  return type->getFirstCommandTypeOfClass(commandClass) != nullptr;
}

// The class of the unit's current command, or ccNone without one.
CommandClass currentCommandClass(const Unit *unit) {
  const Command *command = unit->getCurrentCommand();
  // A command without a type reads as ccNone as well, so the class alone does not tell whether the
  // unit has a command.
  if (command == nullptr || command->getCommandType() == nullptr) return ccNone;
  return command->getCommandType()->getClass();
}

// A negative cost stands for output: a type with a cost of -20 in the resource yields it, one with
// 20, 0 or no entry does not.
bool yields(const UnitType *type, const ResourceType *resourceType) {
  if (type == nullptr) return false;
  const Resource *cost = type->getCost(resourceType);
  return cost != nullptr && cost->getAmount() < 0;
}

const Vec2i neighbourOffsets[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                  {0, 1},   {1, -1}, {1, 0},  {1, 1}};

bool isInsideBoth(const Map *map, const Vec2i &cell) {
  return map->isInside(cell) && map->isInsideSurface(Map::toSurfaceCoords(cell));
}

// Guards the use of the field as an index into a cell's units; anything but land and air throws.
void requireField(int field) {
  if (field != fLand && field != fAir) {
    throw korvane_runtime_error("Invalid field value" + std::to_string(field));
  }
}

// One of the units, drawn; none draws nothing.
bool drawUnit(Shared::Util::RandomGen &random, const std::vector<int> &units, int &unitIndex) {
  // A list of one still uses a draw, since the bounds are inclusive: three units draw from 0 to 2,
  // one unit from 0 to 0.
  if (units.empty()) return false;
  unitIndex =
      units[static_cast<std::size_t>(random.randRange(0, static_cast<int>(units.size()) - 1))];
  return true;
}

}  // namespace

// The caller's variable starts at -1, meaning no id yet. The id is drawn with the first order that
// needs it and reused after that, so a manoeuvre that orders nobody takes none. Provisional ids
// start at -2 and so cannot be mistaken for the marker.
int Ai::groupIdFor(int &unitGroupId) {
  if (unitGroupId == -1) unitGroupId = aiInterface->getNextCommandGroupId();
  return unitGroupId;
}

// ---- Finding units

bool Ai::findUnitWithAbility(int &unitIndex, CommandClass ability, bool idleOnly) {
  // Stays -1 when no unit qualifies; on success it is an index into the faction's unit list, not a
  // unit id.
  unitIndex = -1;
  std::vector<int> units;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    if (!hasCommandOfClass(unit->getType(), ability)) continue;
    if (idleOnly) {
      const CommandClass current = currentCommandClass(unit);
      // Idle means no command at all or a stop command. A command without a type gives ccNone and
      // therefore counts as busy.
      if (unit->getCurrentCommand() != nullptr && current != ccStop) continue;
    }
    units.push_back(i);
  }
  return drawUnit(random, units, unitIndex);
}

bool Ai::findUnitWithAbilityDoing(int &unitIndex, CommandClass ability, CommandClass current) {
  unitIndex = -1;
  std::vector<int> units;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    // The null test matters when current is ccNone, which currentCommandClass also returns for a
    // unit without a command.
    if (hasCommandOfClass(unit->getType(), ability) && unit->getCurrentCommand() != nullptr &&
        currentCommandClass(unit) == current) {
      units.push_back(i);
    }
  }
  return drawUnit(random, units, unitIndex);
}

// Uses no draw: it returns all matches as ascending unit indices, which hold only as long as the
// faction's unit list does not change.
std::vector<int> Ai::findUnitsDoingCommand(CommandClass commandClass) const {
  std::vector<int> units;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    if (hasCommandOfClass(unit->getType(), commandClass) &&
        currentCommandClass(unit) == commandClass) {
      units.push_back(i);
    }
  }
  return units;
}

// Counts the units at work on a resource, which getNeededResource uses to spread its workers. The
// first ability a unit type has, in the order harvest, produce, build, settles how it is judged: a
// harvester that is busy producing is not looked at as a producer.
std::vector<int> Ai::findUnitsHarvestingResource(const ResourceType *resourceType) const {
  const Map *map = aiInterface->getMap();
  std::vector<int> units;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    const UnitType *type = unit->getType();
    const Command *command = unit->getCurrentCommand();
    const CommandClass current = currentCommandClass(unit);
    if (hasCommandOfClass(type, ccHarvest)) {
      // The class is tested first because only ccHarvest guarantees that command and its type are
      // not null for the cast.
      if (current != ccHarvest ||
          dynamic_cast<const HarvestCommandType *>(command->getCommandType()) == nullptr) {
        continue;
      }
      // What the unit harvests is read from the map at its target, so a harvester whose target
      // cell no longer holds the resource is not counted.
      const Vec2i surfacePos = Map::toSurfaceCoords(unit->getTargetPos());
      if (!map->isInsideSurface(surfacePos.x, surfacePos.y)) continue;
      const Resource *resource = map->getSurfaceCell(surfacePos)->getResource();
      if (resource != nullptr && resource->getType() == resourceType) units.push_back(i);
    } else if (hasCommandOfClass(type, ccProduce)) {
      // With any other current command the cast gets a null pointer and gives null, which the test
      // below filters out.
      const auto *produce = dynamic_cast<const ProduceCommandType *>(
          current == ccProduce ? command->getCommandType() : nullptr);
      if (produce != nullptr && yields(produce->getProducedUnit(), resourceType)) {
        units.push_back(i);
      }
    } else if (hasCommandOfClass(type, ccBuild)) {
      const auto *build = dynamic_cast<const BuildCommandType *>(
          current == ccBuild ? command->getCommandType() : nullptr);
      if (build == nullptr) continue;
      for (int j = 0; j < build->getBuildingCount(); ++j) {
        if (yields(build->getBuilding(j), resourceType)) {
          units.push_back(i);
          // One match is enough; without the break a command type offering two yielding buildings
          // would list the unit twice.
          break;
        }
      }
    }
  }
  return units;
}

bool Ai::isStableBase() {
  const int warriors = countUnitsOfClass(ucWarrior, ucWorker);
  // Strictly more: with minWarriors at 10, ten warriors are not enough and eleven are.
  // massiveAttack changes minWarriors after each attack, so the same army can be stable before one
  // and not after it.
  const bool stable = warriors > minWarriors;
  aiInterface->printLog(4, formatText(stable ? "Base is stable [minWarriors = %d found = %d]"
                                             : "Base is NOT stable [minWarriors = %d found = %d]",
                                      minWarriors, warriors));
  return stable;
}

// ---- Harvesting and expansions

const ResourceType *Ai::getNeededResource(int unitIndex) {
  const Unit *unit = aiInterface->getMyUnit(unitIndex);
  const TechTree *techTree = aiInterface->getTechTree();
  const Vec2i home = aiInterface->getHomeLocation();
  // Starts at the top so that the first resource passing all tests is taken whatever its amount.
  int bestAmount = INT_MAX;
  const ResourceType *needed = nullptr;
  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    const ResourceType *resourceType = techTree->getResourceType(i);
    if (resourceType->getClass() == rcStatic || resourceType->getClass() == rcConsumable) continue;
    const int amount = aiInterface->getResource(resourceType)->getAmount();
    aiInterface->printLog(3, formatText("Examining resource [%s] amount [%d] (previous amount [%d]",
                                        resourceType->getName(false).c_str(), amount, bestAmount));
    Vec2i found;
    // The lowest stock wins, and a tie keeps the earlier type: amounts 300, 120, 120 give the
    // second. A resource counts only with at most five harvesters on it, a harvest command of this
    // unit for it and a sighted deposit. One that fails leaves bestAmount alone, so it cannot shut
    // out a better stocked resource later in the list.
    if (amount < bestAmount &&
        static_cast<int>(findUnitsHarvestingResource(resourceType).size()) <=
            maxHarvestersOfNeededResource &&
        unit->getType()->getFirstHarvestCommand(resourceType, unit->getFaction()) != nullptr &&
        aiInterface->getNearestSightedResource(resourceType, home, found, false)) {
      bestAmount = amount;
      needed = resourceType;
    }
  }
  aiInterface->printLog(
      3, formatText("Unit [%d - %s] looking for resources (not static or consumable)",
                    unit->getId(), unit->getType()->getName(false).c_str()));
  aiInterface->printLog(
      3,
      formatText("[resource type count %d] Needed resource [%s].", techTree->getResourceTypeCount(),
                 needed != nullptr ? needed->getName(false).c_str() : "<none>"));
  return needed;
}

void Ai::harvest(int unitIndex) {
  const ResourceType *resourceType = getNeededResource(unitIndex);
  // Nothing needed means no order and no draw, which leaves the generator where it was.
  if (resourceType == nullptr) return;
  const Unit *unit = aiInterface->getMyUnit(unitIndex);
  const HarvestCommandType *harvestType =
      unit->getType()->getFirstHarvestCommand(resourceType, unit->getFaction());
  if (harvestType == nullptr) return;
  Vec2i target;
  // getNeededResource hands back only the type, so the position is looked up again with the same
  // arguments.
  if (!aiInterface->getNearestSightedResource(resourceType, aiInterface->getHomeLocation(), target,
                                              false)) {
    return;
  }
  // Two statements on purpose: C++ does not fix the order in which arguments are evaluated, so
  // drawing both inside Vec2i(...) could swap y and x between builds. A deposit at (40, 30) with
  // dy -1 and dx 2 sends the unit to (42, 29).
  const int dy = random.randRange(-harvestScatter, harvestScatter);
  const int dx = random.randRange(-harvestScatter, harvestScatter);
  aiInterface->giveCommand(unitIndex, harvestType, target + Vec2i(dx, dy), -1);
}

void Ai::addExpansion(const Vec2i &pos) {
  for (const Vec2i &known : expansionPositions) {
    // A position nearer than villageRadius to a known one is the same expansion and does not move
    // it to the front; one exactly villageRadius away is new.
    if (cellDistance(pos, known) < static_cast<float>(villageRadius)) return;
  }
  expansionPositions.push_front(pos);
  // The newest stands at the front, so the one dropped beyond maxExpansions is the oldest.
  if (static_cast<int>(expansionPositions.size()) > maxExpansions) expansionPositions.pop_back();
}

Vec2i Ai::getRandomHomePosition() {
  // Without expansions the test stops before the draw. With them, one draw decides between home
  // and an expansion, and a second picks which.
  if (!expansionPositions.empty() && random.randRange(0, 1) != 0) {
    return expansionPositions[static_cast<std::size_t>(
        random.randRange(0, static_cast<int>(expansionPositions.size()) - 1))];
  }
  return aiInterface->getHomeLocation();
}

void Ai::returnBase(int unitIndex) {
  // Uses up to two draws of its own, ahead of the two for the offset; moving this line would
  // change both.
  const Vec2i base = getRandomHomePosition();
  const int dy = random.randRange(-villageRadius, villageRadius);
  const int dx = random.randRange(-villageRadius, villageRadius);
  aiInterface->giveCommand(unitIndex, ccMove, base + Vec2i(dx, dy));
}

// ---- Scouting and attacks

void Ai::sendScoutPatrol() {
  const PlayerKind kind = kindOf(aiInterface->getControlType());
  bool scoutResources = false;
  // Ultra scouts for resources one time in three, mega one in two. Easy and normal use no draw
  // here.
  if (kind == PlayerKind::ultra) {
    scoutResources = random.randRange(0, 2) == 1;
  } else if (kind == PlayerKind::mega) {
    scoutResources = random.randRange(0, 1) == 1;
  }

  Vec2i target;
  bool found = false;
  if (scoutResources) {
    const TechTree *techTree = aiInterface->getTechTree();
    const ResourceType *scouted = nullptr;
    // Takes the first tech resource in the tree's order, or the very first type when there is
    // none; an empty tree leaves null, and the tries below are skipped.
    for (int i = 0; i < techTree->getResourceTypeCount() && scouted == nullptr; ++i) {
      if (techTree->getResourceType(i)->getClass() == rcTech)
        scouted = techTree->getResourceType(i);
    }
    if (scouted == nullptr && techTree->getResourceTypeCount() > 0) {
      scouted = techTree->getResourceType(0);
    }
    const Map *map = aiInterface->getMap();
    for (int attempt = 0; attempt < scoutResourceTries && !found && scouted != nullptr; ++attempt) {
      // On a map 64 cells high this draws from 2 to 62.
      const int y = random.randRange(scoutEdgeMargin, map->getH() - scoutEdgeMargin);
      const int x = random.randRange(scoutEdgeMargin, map->getW() - scoutEdgeMargin);
      Vec2i resourcePos;
      if (map->isInside(Vec2i(x, y)) &&
          aiInterface->findResourceNearPos(Vec2i(x, y), scouted, resourcePos, scoutResourceRange)) {
        target = resourcePos;
        found = true;
      }
    }
  }

  if (!found) {
    // A copy, so the reference passed to the removal below does not point into the list that is
    // being changed.
    const std::vector<Vec2i> warnings = aiInterface->getEnemyWarningPositionList();
    // Only a single warning is acted on: one draw decides whether the patrol goes there or the
    // warning is forgotten. With none or several, no draw is made.
    if (warnings.size() == 1) {
      if (random.randRange(0, 1) == 1) {
        target = warnings.front();
        found = true;
      } else {
        aiInterface->removeEnemyWarningPositionFromList(warnings.front());
      }
    }
  }

  if (!found) {
    // Goes round the start locations, from 3 back to 0 on a map for four. The index advances even
    // when it lands on the own home, so that turn sends nobody and the next call looks at the
    // following one.
    startLoc = (startLoc + 1) % aiInterface->getMapMaxPlayers();
    target = aiInterface->getStartLocation(startLoc);
  }

  int unitIndex = -1;
  // The home test comes first, so that no unit is drawn for a patrol that will not leave. Busy
  // units may be picked too.
  if (target != aiInterface->getHomeLocation() && findUnitWithAbility(unitIndex, ccAttack, false)) {
    aiInterface->giveCommand(unitIndex, ccAttack, target);
    aiInterface->printLog(2, "Scout patrol sent to: " + std::to_string(target.x) + "," +
                                 std::to_string(target.y) + "\n");
  }
}

void Ai::massiveAttack(const Vec2i &pos, Field field, bool ultraAttack) {
  // Drawn for every kind of player, though only mega uses it; moving it into the mega case would
  // shift all later draws of the others.
  const int producerLimit = random.randRange(megaProducerLimitMin, megaProducerLimitMax);
  int unitGroupId = -1;
  int heldBackHarvesters = 0;
  int producersOrdered = 0;
  const PlayerKind kind = kindOf(aiInterface->getControlType());
  const bool mega = kind == PlayerKind::mega;
  const bool defends = kind == PlayerKind::ultra || mega;
  // A harvest-capable unit stays home while few of them did.
  const auto holdsBack = [&](const UnitType *type) {
    // Asking has a side effect, as each yes is counted, so callers put this test last in their
    // conditions. With a limit of 3, the first four calls for types with the harvest skill say yes
    // and later ones no.
    if (!type->hasSkillClass(scHarvest) || heldBackHarvesters > minWorkerAttackersHarvesting) {
      return false;
    }
    ++heldBackHarvesters;
    return true;
  };

  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    Unit *unit = aiInterface->getMyUnitPtr(i);
    const UnitType *type = unit->getType();
    const CommandType *attackType = type->getFirstAttackCommand(field);
    bool busyProducer = false;
    bool warrior;
    // For mega, an idle producer is a warrior and only present work or the ability to harvest
    // rules a unit out. For the others, the mere ability to harvest or produce does.
    if (mega) {
      const CommandClass current = currentCommandClass(unit);
      busyProducer = current == ccBuild || current == ccMorph || current == ccProduce;
      warrior = !busyProducer && !hasCommandOfClass(type, ccHarvest);
    } else {
      warrior = !hasCommandOfClass(type, ccHarvest) && !hasCommandOfClass(type, ccProduce);
    }
    // A unit already fighting keeps its present target.
    if (unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() == scAttack) continue;

    bool ordered = false;
    // An ultra or mega unit with an enemy in range of its skills is sent at that enemy instead of
    // at pos.
    if (defends && type->hasSkillClass(scAttack)) {
      const auto [attacked, enemy] =
          aiInterface->getWorld()->getUnitUpdater()->pickEnemyInAnySkillRange(unit);
      if (attacked && enemy != nullptr) {
        const Field enemyField = static_cast<Field>(enemy->getCurrField());
        const CommandType *orderType = type->getFirstAttackCommand(enemyField);
        Vec2i target = enemy->getPos();
        // Without an attack command for the enemy's field, a stationary attack is tried, aimed at
        // the enemy's centre rather than its position.
        if (orderType == nullptr) {
          orderType = type->getFirstAttackStoppedCommand(enemyField);
          target = enemy->getCenteredPos();
        }
        if (orderType != nullptr && !holdsBack(type)) {
          // The variable is shared with the order to pos below, so all units of one attack carry
          // the same group id.
          aiInterface->giveCommand(i, orderType, target, groupIdFor(unitGroupId));
          ordered = true;
        }
      }
    }

    // Outside an ultra attack only warriors pass. The hold-back test stands last so that units
    // already ruled out do not use up its count.
    if (ordered || attackType == nullptr || !(ultraAttack || warrior) || holdsBack(type)) continue;
    // In an ultra attack the other kinds send every unit that gets here. Mega sends its warriors
    // and, with a draw of 4, the first four busy producers; a harvester that is not producing
    // stays.
    bool sent = !mega || warrior;
    // The mega player's busy producers join an ultra attack, but only so many of them.
    if (!sent && busyProducer && producersOrdered < producerLimit) {
      ++producersOrdered;
      sent = true;
    }
    if (sent) aiInterface->giveCommand(i, attackType, pos, groupIdFor(unitGroupId));
  }

  switch (kind) {
    case PlayerKind::easy:
      // The easy player's threshold grows with each attack and has no ceiling here.
      minWarriors += minMinWarriorsExpandCpuEasy;
      break;
    case PlayerKind::mega:
      minWarriors += minMinWarriorsExpandCpuMega;
      // Once the ceiling is reached the flag stays set, and each later attack draws the threshold
      // anew: with a ceiling of 40, from 30 to 80. The sum above then no longer matters.
      if (minWarriors > maxMinWarriors - 1 || randomMinWarriorsReached) {
        randomMinWarriorsReached = true;
        minWarriors =
            random.randRange(maxMinWarriors - megaMinWarriorsBelowCeiling, maxMinWarriors * 2);
      }
      break;
    case PlayerKind::ultra:
      // The ceiling is tested before the step is added, so the last step may pass it: from 19 with
      // a ceiling of 20 and a step of 3, the result is 22.
      if (minWarriors < maxMinWarriors) minWarriors += minMinWarriorsExpandCpuUltra;
      break;
    case PlayerKind::normal:
      if (minWarriors < maxMinWarriors) minWarriors += minMinWarriorsExpandCpuNormal;
      break;
  }
  aiInterface->printLog(
      2, "Massive attack to pos: " + std::to_string(pos.x) + ", " + std::to_string(pos.y) + "\n");
}

// ---- Blocked units

// The neighbour cells the unit cannot move into when it is boxed in: alive, able to move, its
// path blocked and every neighbour on the map refused. Empty otherwise.
std::vector<Vec2i> Ai::boxedInNeighbours(const Unit *unit) const {
  if (!unit->isAlive() || !unit->getType()->hasSkillClass(scMove)) return {};
  const UnitPathInterface *path = unit->getPath();
  // A block count above 0 is enough even when the path is not marked blocked at the moment.
  if (path == nullptr || (!path->isBlocked() && path->getBlockCount() == 0)) return {};
  const Map *map = aiInterface->getMap();
  const Vec2i pos = unit->getPos();
  int inside = 0;
  std::vector<Vec2i> refused;
  for (const Vec2i &offset : neighbourOffsets) {
    const Vec2i cell = pos + offset;
    // Cells off the map do not count as free or refused. A unit in a corner has at most three
    // neighbours left, and all of them must refuse it.
    if (!isInsideBoth(map, cell)) continue;
    ++inside;
    if (!map->canMove(unit, pos, cell)) refused.push_back(cell);
  }
  // One free neighbour is a way out and gives an empty list, as does a unit with no neighbour on
  // the map.
  if (static_cast<int>(refused.size()) != inside) return {};
  return refused;
}

bool Ai::haveBlockedUnits() {
  const bool timed = SystemFlags::isEnabled(SystemFlags::debugPerformance);
  const uint32_t start = timed ? Shared::Platform::getTicks() : 0;
  bool blocked = false;
  // Stops at the first boxed-in unit, since the answer needs no more.
  for (int i = 0; i < aiInterface->getMyUnitCount() && !blocked; ++i) {
    blocked = !boxedInNeighbours(aiInterface->getMyUnit(i)).empty();
  }
  if (timed) {
    KORVANE_TRACE(SystemFlags::debugPerformance, " took msecs: %u\n",
                  Shared::Platform::getTicks() - start);
  }
  return blocked;
}

// Floods outwards from the unit through touching units of the same faction that can move, whether
// or not they are boxed in themselves. The key is the distance to the unit the neighbour was
// reached from, not to the one the search began with. The starting unit can be stored as well,
// reached back through a neighbour.
bool Ai::getAdjacentUnits(SignalledUnits &signalled, const Unit *unit) {
  const Map *map = aiInterface->getMap();
  const Vec2i pos = unit->getPos();
  const int field = unit->getCurrField();
  bool stored = false;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const Vec2i cell = pos + Vec2i(dx, dy);
      if ((dx == 0 && dy == 0) || !map->isInside(cell)) continue;
      requireField(field);
      Unit *neighbour = map->getCell(cell)->getUnit(field);
      if (neighbour == nullptr || neighbour->getFaction() != unit->getFaction() ||
          !neighbour->getType()->hasSkillClass(scMove) || neighbour->getPath() == nullptr) {
        continue;
      }
      std::map<int, Unit *> &atDistance = signalled[cellDistance(neighbour->getPos(), pos)];
      if (atDistance.count(neighbour->getId()) != 0) continue;
      // Has to come before the recursion: two neighbours find each other, and only the count test
      // above keeps them from calling each other without end.
      atDistance[neighbour->getId()] = neighbour;
      getAdjacentUnits(signalled, neighbour);
      stored = true;
    }
  }
  return stored;
}

void Ai::unblockUnits() {
  SignalledUnits signalled;
  // A unit that is not boxed in gives an empty list and so adds nothing to the search.
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const Unit *unit = aiInterface->getMyUnit(i);
    for (std::size_t j = boxedInNeighbours(unit).size(); j > 0; --j)
      getAdjacentUnits(signalled, unit);
  }

  const Map *map = aiInterface->getMap();
  int unitGroupId = -1;
  // Largest distance first, then by ascending unit id. Keying by id rather than by pointer keeps
  // the order, and with it the draws, independent of where units lie in memory.
  for (auto distance = signalled.rbegin(); distance != signalled.rend(); ++distance) {
    for (const auto &[id, unit] : distance->second) {
      const CommandType *moveType = unit->getType()->getFirstCommandTypeOfClass(ccMove);
      if (moveType == nullptr) continue;
      // A successful try does not end the loop, so each unit with a move command uses 2 *
      // villageRadius draws, however many targets turn out to be reachable. A unit without a move
      // command uses none.
      for (int attempt = 1; attempt <= villageRadius; ++attempt) {
        const int dy = random.randRange(-2 * villageRadius, 2 * villageRadius);
        const int dx = random.randRange(-2 * villageRadius, 2 * villageRadius);
        const Vec2i from = unit->getPos();
        const Vec2i target = from + Vec2i(dx, dy);
        if (map->canMove(unit, from, target)) {
          // All units set moving by this call share one group id, taken only when the first target
          // is accepted.
          aiInterface->giveCommand(unit, moveType, target, groupIdFor(unitGroupId));
        }
      }
    }
  }
}

}  // namespace Game
}  // namespace Vrell
