/*
 * Plays a match between brinefolk and emberkin factions frame by frame, with scripted orders in
 * place of the game's own unit updater. The constructor builds the map, the factions and their
 * starting units. step then advances the frame count, updates the units, removes the dead and at
 * intervals ticks. When a unit's update returns true, updateUnitCommand either chooses an order,
 * drawing on the unit's own random generator, or passes the current command to its type together
 * with this updater. digest condenses the state after a frame into one number, so that runs can be
 * compared.
 */
#include "support/scripted_match.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "facilities/logger.h"
#include "global/game_constants.h"
#include "match_kit/map_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/checksum.h"
#include "util/random_gen.h"
#include "world/map.h"
#include "world/simulation_digest.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Graphics::Vec2i;
using Shared::Util::RandomGen;

namespace {

// Cells per side of the corner each faction starts in.
constexpr int baseCells = 32;
// Cells between a starting corner and the map's edge: the corner of faction 0 spans cells 4 to 35
// on both axes.
constexpr int baseMargin = 4;
// Production, upgrades and morphs take their production time in skill cycles divided by this,
// so that they finish within a short run.
constexpr int productionTimeDivisor = 10;
// Cells: how far an idle unit looks for an enemy to attack or an ally to repair, and how far a
// wander goes.
constexpr int enemySearchRadius = 48;
constexpr int repairSearchRadius = 20;
constexpr int wanderRadius = 12;
// Cells around a producer where its product may appear.
constexpr int produceRingLimit = 8;
// Per second and resource that is not static: keeps production going without harvesting.
constexpr int incomePerSecond = 15;
// Of every static resource (housing), beyond what the starting units take, so that production
// runs up to the unit limit without building houses.
constexpr int spareHousing = ScriptedMatchUpdater::unitsPerFactionLimit;
// Starting unit ids: seed × this + faction index × startingIdsPerFaction + the unit's number.
constexpr int startingIdsPerSeed = 10000;
// Seed 3, faction 1 and unit number 5 give id 31005. The ids stay distinct as long as a faction
// starts with no more than 1000 units; the lists below hold 72 each.
constexpr int startingIdsPerFaction = 1000;
// Keeps the ids of one seed from running into those of the next, should factionCount grow.
static_assert(ScriptedMatch::factionCount * startingIdsPerFaction <= startingIdsPerSeed);

// A unit type's name, which must exist in the faction the list is for, and how many of it are
// placed one after another.
struct StartingUnit {
  const char *name;
  int count;
};

// Placed from the corner's inner end outwards: the towers first, on the side the enemies come
// from, then the other buildings, so that they find room before the crowd.
const std::vector<StartingUnit> brinefolkStart = {
    {"bastion", 2},      {"lookout", 3}, {"moot_hall", 1},   {"drill_yard", 2}, {"stilt_house", 4},
    {"terrace_farm", 2}, {"tinker", 8},  {"halberdier", 20}, {"slinger", 20},   {"kite_rider", 10},
};
const std::vector<StartingUnit> emberkinStart = {
    {"fire_spire", 2},  {"brazier_post", 3},    {"hearth_hall", 1}, {"forge_hall", 2},
    {"burrow", 4},      {"mushroom_grotto", 2}, {"delver", 8},      {"axeguard", 20},
    {"quarreller", 20}, {"cinder_wasp", 10},
};
// The starting buildings have been raided: they start at this percentage of their hit points,
// so that the workers have repairs to do from the first frames.
constexpr int raidedBuildingHpPercent = 60;

// The difference of two comparisons: -7 gives 0 - 1 = -1, 0 gives 0 and 7 gives 1.
int sign(int v) {
  return (v > 0) - (v < 0);
}

// Stays in integers: callers compare the result with a squared radius, so no root and no rounding
// enters the choice of targets.
int distanceSquared(const Vec2i &a, const Vec2i &b) {
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  return dx * dx + dy * dy;
}

std::vector<const CommandType *> commandsOfClass(const UnitType *type, CommandClass cc) {
  std::vector<const CommandType *> found;
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    if (type->getCommandType(i)->getClass() == cc) found.push_back(type->getCommandType(i));
  }
  return found;
}

// Draws a random number only when there is something to pick from, so how far the unit's random
// sequence advances depends on the commands its type has.
const CommandType *pick(const std::vector<const CommandType *> &from, RandomGen &random) {
  if (from.empty()) return nullptr;
  return from[static_cast<std::size_t>(random.randRange(0, static_cast<int>(from.size()) - 1))];
}

// Every cell of the unit type's square at pos is inside the grids and free in the field, or
// holds the unit.
bool fits(const Map &map, const Vec2i &pos, int size, int field, const Unit *unit) {
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (!map.isFreeCellOrHasUnit(pos + Vec2i(i, j), field, unit)) return false;
      if (!map.isInsideSurface(Map::toSurfaceCoords(pos + Vec2i(i, j)))) return false;
    }
  }
  return true;
}

// Switches only to another skill: a switch restarts progress2, which counts the work done.
void keepSkill(Unit *unit, const SkillType *skill) {
  if (unit->getCurrSkill() != skill) unit->setCurrSkill(skill);
}

// The order is done: the unit stands until its next cycle chooses again.
void finish(Unit *unit) {
  unit->finishCommand();
  unit->setCurrSkill(scStop);
}

// Production, upgrades and morphs: the first step takes up the skill, every further one counts;
// true once the count passes the product's production time.
bool workDone(Unit *unit, const SkillType *skill, int productionTime) {
  if (unit->getCurrSkill() != skill) {
    unit->setCurrSkill(skill);
    return false;
  }
  // The division is an integer one: a production time of 95 gives 9, so the work is done when the
  // count reaches 10.
  return unit->incProgress2() > productionTime / productionTimeDivisor;
}

// The unit's place in its faction's list, which produceUnit builds into the id of the product; -1
// when the list does not hold the unit.
int producerIndex(const Faction &faction, const Unit *unit) {
  for (int i = 0; i < faction.getUnitCount(); ++i) {
    if (faction.getUnit(i) == unit) return i;
  }
  return -1;
}

}  // namespace

uint64_t unitDigest(const Unit &unit) {
  // The selection highlight too: the harness has no local player, and a saved match restores it.
  return Vrell::Game::SimulationDigest()
      .add(Vrell::Game::unitDigest(unit))
      .add(unit.getHighlight())
      .value();
}

uint64_t factionDigest(Faction &faction) {
  // Qualified, so that the call reaches the game's function and not this one of the same name.
  return Vrell::Game::factionDigest(faction);
}

// The scripted orders

void ScriptedMatchUpdater::updateUnitCommand(Unit *unit, int frameIndex) {
  // Only the -1 that updateUnit passes is acted on; a call with another frame index changes
  // nothing.
  if (frameIndex != -1) return;
  Command *command = unit->getCurrentCommand();
  if (command == nullptr) {
    // Choosing takes up the whole call: the new order is first carried out the next time the unit
    // comes here.
    chooseOrder(unit);
    return;
  }
  command->getCommandType()->update(this, unit, frameIndex);
}

// The result holds the living units of every faction, the asking unit among them, in faction and
// list order. The edge counts as inside: with radius 5 a unit 3 cells across and 4 down is found,
// as 9 + 16 = 25.
std::vector<Unit *> ScriptedMatchUpdater::findUnitsInRange(const Unit *unit, int radius) {
  std::vector<Unit *> found;
  const Vec2i centre = unit->getCenteredPos();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *other = faction->getUnit(i);
      if (other->isAlive() && distanceSquared(other->getCenteredPos(), centre) <= radius * radius) {
        found.push_back(other);
      }
    }
  }
  return found;
}

// One roll from 0 to 99 is tested against the branches in turn, and the first that matches is
// taken, so their order is part of the odds. A type with both produce and upgrade commands that
// rolls 35 misses production (under 30) and takes an upgrade (under 40). A branch may match and
// still yield no order, for want of a target; a unit that can move then wanders.
void ScriptedMatchUpdater::chooseOrder(Unit *unit) {
  if (!unit->isOperative()) return;
  const UnitType *type = unit->getType();
  RandomGen &random = *unit->getRandom();
  const int roll = random.randRange(0, 99);
  // Every tenth order waits behind the others (when its type lets it queue).
  const bool tryQueue = roll % 10 == 0;
  const Faction *faction = unit->getFaction();
  const CommandType *moveCt = type->getFirstCommandTypeOfClass(ccMove);
  Command *order = nullptr;

  // The pick comes before the roll is tested, so a type with produce commands uses up a random
  // number even when the roll rules production out. Testing the roll first would shift the later
  // draws and change the course of a seeded match.
  if (const CommandType *ct = pick(commandsOfClass(type, ccProduce), random);
      ct != nullptr && roll < 30 &&
      faction->getUnitCount() < ScriptedMatchUpdater::unitsPerFactionLimit) {
    order = new Command(ct, unit->getPos());
  } else if (const CommandType *upgradeCt = pick(commandsOfClass(type, ccUpgrade), random);
             upgradeCt != nullptr && roll < 40) {
    order = new Command(upgradeCt, unit->getPos());
  } else if (const CommandType *morphCt = type->getFirstCommandTypeOfClass(ccMorph);
             morphCt != nullptr && roll < 20) {
    // Upgrades take the rolls under 40 first, so only a type without upgrade commands gets here;
    // one that can also produce does so only while its faction is at the unit limit.
    order = new Command(morphCt, unit->getPos());
  } else if (const CommandType *guardCt = type->getFirstCommandTypeOfClass(ccAttackStopped);
             guardCt != nullptr && moveCt == nullptr) {
    // Independent of the roll: a type that can guard but not move takes this order whenever
    // production, upgrade and morph did not match.
    order = new Command(guardCt, unit->getPos());
  } else if (const CommandType *repairCt = type->getFirstCommandTypeOfClass(ccRepair);
             repairCt != nullptr && roll < 60) {
    // With no damaged ally in reach the order stays null. The attack branch is not tried then, so
    // the unit wanders.
    if (Unit *damaged = nearestDamagedAlly(unit, repairSearchRadius)) {
      order = new Command(repairCt, damaged);
    }
  } else if (roll < 90 && moveCt != nullptr) {
    if (Unit *enemy = nearestEnemy(unit, enemySearchRadius)) {
      // The command has to suit the field the enemy is in. Its class is checked as well, because
      // updateAttack casts the command's type to AttackCommandType.
      const CommandType *attackCt =
          type->getFirstAttackCommand(static_cast<Field>(enemy->getCurrField()));
      if (attackCt != nullptr && attackCt->getClass() == ccAttack) {
        order = new Command(attackCt, enemy);
      }
    }
  } else if (const CommandType *stopCt = type->getFirstCommandTypeOfClass(ccStop);
             stopCt != nullptr && roll >= 97) {
    // For a unit that can move, rolls 90 to 96 match no branch and lead to wandering; only 97 to
    // 99 give a stop.
    order = new Command(stopCt, unit->getPos());
  }
  if (order == nullptr && moveCt != nullptr) {
    // Wander, leaning towards the middle of the map where the factions meet.
    const Vec2i pos = unit->getPos();
    const int mapCells = world.getMap()->getW();
    // A quarter of the way to the middle: on a map of 128 cells a unit at x = 20 leans by (64 -
    // 20) / 4 = 11, so its goal lies between x = 19 and x = 43.
    const Vec2i lean = (Vec2i(mapCells / 2, mapCells / 2) - pos) / 4;
    // A position names the lowest cell of the unit's square, so the size is taken off to keep the
    // whole square on the map: 126 for size 2 on 128 cells.
    const int limit = mapCells - type->getSize();
    const Vec2i goal(
        std::clamp(pos.x + lean.x + random.randRange(-wanderRadius, wanderRadius), 0, limit),
        std::clamp(pos.y + lean.y + random.randRange(-wanderRadius, wanderRadius), 0, limit));
    order = new Command(moveCt, goal);
  }
  // A refused order is deleted and changes nothing; the unit chooses again next cycle.
  if (order != nullptr) unit->giveCommand(order, tryQueue);
}

// Picks one neighbouring cell and sets it as the target position; the map's cells are changed
// later, in updateUnit. From (10, 10) towards (14, 7) it tries (11, 9), then (11, 10), then (10,
// 9). False means that the unit is at the goal or that none of these is free, and the callers end
// the order on it. There is no search for a way round.
bool ScriptedMatchUpdater::stepTowards(Unit *unit, const Vec2i &goal, const CommandType *ct) {
  const Vec2i pos = unit->getPos();
  const Vec2i delta(sign(goal.x - pos.x), sign(goal.y - pos.y));
  if (delta == Vec2i(0, 0)) return false;
  const Map &map = *world.getMap();
  const int size = unit->getType()->getSize();
  for (const Vec2i &option : {delta, Vec2i(delta.x, 0), Vec2i(0, delta.y)}) {
    // A zero step must be skipped: fits accepts the cells the unit itself holds, so a blocked unit
    // would count as moving without leaving its place.
    if (option == Vec2i(0, 0) || !fits(map, pos + option, size, unit->getCurrField(), unit)) {
      continue;
    }
    unit->setTargetPos(pos + option);
    // Fallback for a command that is not a move, attack or repair; those three name the move skill
    // to use themselves.
    const SkillType *moveSkill = unit->getType()->getFirstSkillTypeOfClass(scMove);
    if (const auto *mct = dynamic_cast<const MoveCommandType *>(ct)) {
      moveSkill = mct->getMoveSkillType();
    } else if (const auto *act = dynamic_cast<const AttackCommandType *>(ct)) {
      moveSkill = act->getMoveSkillType();
    } else if (const auto *rct = dynamic_cast<const RepairCommandType *>(ct)) {
      moveSkill = rct->getMoveSkillType();
    }
    keepSkill(unit, moveSkill);
    return true;
  }
  return false;
}

void ScriptedMatchUpdater::updateStop(Unit *unit, int) {
  const auto *ct =
      static_cast<const StopCommandType *>(unit->getCurrentCommand()->getCommandType());
  keepSkill(unit, ct->getStopSkillType());
  // A stop holds for a few cycles, then the unit looks for work again.
  if (unit->getRandom()->randRange(0, 3) == 0) unit->finishCommand();
}

// One cell per call. Arriving and being blocked end the order alike, and the unit then chooses
// anew.
void ScriptedMatchUpdater::updateMove(Unit *unit, int) {
  const Command *command = unit->getCurrentCommand();
  if (!stepTowards(unit, command->getPos(), command->getCommandType())) {
    finish(unit);
  }
}

// Lands the hit at once, with no projectile in between. Used by attack and guard orders, which
// keep their attack skill in different command types.
void ScriptedMatchUpdater::strike(Unit *unit, Unit *target, const CommandType *ct) {
  const AttackSkillType *skill = nullptr;
  if (const auto *act = dynamic_cast<const AttackCommandType *>(ct)) {
    skill = act->getAttackSkillType();
  } else {
    skill = static_cast<const AttackStoppedCommandType *>(ct)->getAttackSkillType();
  }
  keepSkill(unit, skill);
  unit->setTarget(target);
  const int variation = skill->getAttackVar();
  int damage = skill->getTotalAttackStrength(unit->getTotalUpgrade()) +
               unit->getRandom()->randRange(-variation, variation) -
               target->getType()->getTotalArmor(target->getTotalUpgrade());
  // A hit takes at least one point, however strong the armour: strength 20, a draw of -3 and
  // armour 18 make -1, which becomes 1.
  damage = std::max(damage, 1);
  if (target->decHp(damage)) {
    target->setCauseOfDeath(ucodAttacked);
    unit->incKills(target->getTeam());
    // An attack order ends with its target. A guard order names no target, so it goes on and looks
    // for the next enemy in the following cycle.
    if (dynamic_cast<const AttackCommandType *>(ct) != nullptr) {
      finish(unit);
    }
  }
}

void ScriptedMatchUpdater::updateAttack(Unit *unit, int) {
  const Command *command = unit->getCurrentCommand();
  const auto *ct = static_cast<const AttackCommandType *>(command->getCommandType());
  Unit *target = command->getUnit();
  // The target may have been killed by another unit since this one's last cycle.
  if (target == nullptr || !target->isAlive()) {
    finish(unit);
    return;
  }
  // Distances run from centre to centre, so the target's size is added to let a large building be
  // hit from beside it: range 1 against size 3 reaches 4 cells.
  const int range = ct->getAttackSkillType()->getTotalAttackRange(unit->getTotalUpgrade()) +
                    target->getType()->getSize();
  if (distanceSquared(unit->getCenteredPos(), target->getCenteredPos()) <= range * range) {
    strike(unit, target, ct);
  } else if (!stepTowards(unit, target->getCenteredPos(), ct)) {
    finish(unit);
  }
}

void ScriptedMatchUpdater::updateAttackStopped(Unit *unit, int) {
  const auto *ct =
      static_cast<const AttackStoppedCommandType *>(unit->getCurrentCommand()->getCommandType());
  const int range = ct->getAttackSkillType()->getTotalAttackRange(unit->getTotalUpgrade());
  Unit *enemy = nearestEnemy(unit, range + unit->getType()->getSize());
  // Only the nearest enemy is considered: when the type has no guard command for that enemy's
  // field, the unit stands for this cycle.
  if (enemy != nullptr && unit->getType()->getFirstAttackStoppedCommand(
                              static_cast<Field>(enemy->getCurrField())) != nullptr) {
    strike(unit, enemy, ct);
    return;
  }
  keepSkill(unit, ct->getStopSkillType());
  // A guard that finds nothing ends now and then, so that a tower also morphs.
  if (unit->getRandom()->randRange(0, 29) == 0) unit->finishCommand();
}

void ScriptedMatchUpdater::updateRepair(Unit *unit, int) {
  const Command *command = unit->getCurrentCommand();
  const auto *ct = static_cast<const RepairCommandType *>(command->getCommandType());
  Unit *target = command->getUnit();
  // Another worker may have completed the repair in the meantime, which ends the order here too.
  if (target == nullptr || !target->isDamaged()) {
    finish(unit);
    return;
  }
  if (world.getMap()->isNextTo(unit, target)) {
    keepSkill(unit, ct->getRepairSkillType());
    if (target->repair()) {
      finish(unit);
    }
  } else if (!stepTowards(unit, target->getCenteredPos(), ct)) {
    finish(unit);
  }
}

// Tries square rings of growing distance around the producer and puts the product on the first
// spot that fits. With no room within produceRingLimit, or with the faction full, nothing is
// created.
void ScriptedMatchUpdater::produceUnit(Unit *producer, const UnitType *type,
                                       const CommandType *ct) {
  Faction *faction = producer->getFaction();
  const int slot = producerIndex(*faction, producer);
  // The limit was checked when the order was chosen, but other producers may have filled the
  // faction since.
  if (slot < 0 || faction->getUnitCount() >= unitsPerFactionLimit) return;
  const Map &map = *world.getMap();
  const Vec2i at = producer->getPos();
  const int size = producer->getType()->getSize();
  const int field = type->getField(fLand) ? fLand : fAir;
  for (int ring = 1; ring <= produceRingLimit; ++ring) {
    for (int x = at.x - ring; x <= at.x + size - 1 + ring; ++x) {
      for (int y = at.y - ring; y <= at.y + size - 1 + ring; ++y) {
        // Inner cells were tried by the smaller rings. For a producer of size 2 at (10, 10), ring
        // 1 covers x and y from 9 to 12, and only the 12 outer ones of its 16 cells are tested.
        const bool onRing = x == at.x - ring || x == at.x + size - 1 + ring || y == at.y - ring ||
                            y == at.y + size - 1 + ring;
        if (!onRing || !fits(map, Vec2i(x, y), type->getSize(), field, nullptr)) continue;
        // Built from the frame, the faction and the producer's place in the list, so the same run
        // gives the same ids. The slot is below unitsPerFactionLimit after the check above, which
        // keeps the factions' ids apart within a frame.
        const int id = firstProducedUnitId + world.getFrameCount() * producerSlotsPerFrame +
                       faction->getIndex() * unitsPerFactionLimit + slot;
        Unit *unit =
            new Unit(id, new UnitPathBasic(), Vec2i(x, y), type, faction, world.getMap(), 0);
        unit->create(false);
        unit->born(ct);
        return;
      }
    }
  }
}

void ScriptedMatchUpdater::updateProduce(Unit *unit, int) {
  const auto *ct =
      static_cast<const ProduceCommandType *>(unit->getCurrentCommand()->getCommandType());
  if (!workDone(unit, ct->getProduceSkillType(), ct->getProducedUnit()->getProductionTime())) {
    return;
  }
  // The order is finished whether or not a unit appeared; a producer without room does not wait
  // for it.
  produceUnit(unit, ct->getProducedUnit(), ct);
  finish(unit);
}

void ScriptedMatchUpdater::updateUpgrade(Unit *unit, int) {
  const auto *ct =
      static_cast<const UpgradeCommandType *>(unit->getCurrentCommand()->getCommandType());
  if (!workDone(unit, ct->getUpgradeSkillType(), ct->getProducedUpgrade()->getProductionTime())) {
    return;
  }
  unit->getFaction()->finishUpgrade(ct->getProducedUpgrade());
  finish(unit);
}

void ScriptedMatchUpdater::updateMorph(Unit *unit, int) {
  const auto *ct =
      static_cast<const MorphCommandType *>(unit->getCurrentCommand()->getCommandType());
  if (!workDone(unit, ct->getMorphSkillType(), ct->getMorphUnit()->getProductionTime())) return;
  // The morph can still fail after the work is done. The order is then cancelled instead of
  // finished, which is why the finish helper does not serve here.
  if (unit->morph(ct)) {
    unit->finishCommand();
  } else {
    unit->cancelCommand();
  }
  unit->setCurrSkill(scStop);
}

// Starting one above the squared radius with a strict comparison makes the edge count: for radius
// 5 it starts at 26, so 25 is accepted and 26 is not. Of equally near enemies the first in faction
// and list order wins, so the choice repeats from run to run.
Unit *ScriptedMatchUpdater::nearestEnemy(const Unit *unit, int radius) const {
  Unit *best = nullptr;
  int bestDistance = radius * radius + 1;
  const Vec2i centre = unit->getCenteredPos();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Faction *faction = world.getFaction(f);
    if (faction->isAlly(unit->getFaction())) continue;
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *other = faction->getUnit(i);
      const int distance = distanceSquared(other->getCenteredPos(), centre);
      if (other->isAlive() && distance < bestDistance) {
        best = other;
        bestDistance = distance;
      }
    }
  }
  return best;
}

// Looks only through the unit's own faction, leaves out the unit itself, and takes only types that
// it has a repair command for.
Unit *ScriptedMatchUpdater::nearestDamagedAlly(const Unit *unit, int radius) const {
  Unit *best = nullptr;
  int bestDistance = radius * radius + 1;
  const Vec2i centre = unit->getCenteredPos();
  const Faction *faction = unit->getFaction();
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *other = faction->getUnit(i);
    const int distance = distanceSquared(other->getCenteredPos(), centre);
    if (other != unit && other->isDamaged() && distance < bestDistance &&
        unit->getType()->getFirstRepairCommand(other->getType()) != nullptr) {
      best = other;
      bestDistance = distance;
    }
  }
  return best;
}

// The match

ScriptedMatch::ScriptedMatch() : ScriptedMatch(Layout{}) {}

// Process-wide state comes first (headless flag, settings, log file, renderer), then the game, the
// world's map and tech tree, the updater, the factions and last the units, each step using the
// ones before. The destructor puts the headless flag and the renderer back.
ScriptedMatch::ScriptedMatch(const Layout &layout) {
  wasHeadless = Shared::Platform::RuntimeFlags::headless;
  Shared::Platform::RuntimeFlags::headless = true;
  registeredGameSettings().setString("UserData_Root", scratchDir() + "scripted-match-user/", true);
  Logger::getInstance().setFile(scratchDir() + "scripted-match-log.txt");
  Renderer::replaceInstance(&renderer);
  game = std::make_unique<FakeGame>();
  renderer.game = game.get();

  FakeWorld &fakeWorld = *game->fakeWorld;
  MapBuilder(*fakeWorld.getMap()).surface(layout.mapSurfaceCells, layout.mapSurfaceCells);
  Shared::Util::Checksum checksum;
  LoadedFileList files;
  fakeWorld.loadTech({contentRoot() + "techs"}, "tideforge", {"brinefolk", "emberkin"}, &checksum,
                     files);
  auto ownUpdater = std::make_unique<ScriptedMatchUpdater>(fakeWorld);
  // The plain pointer is taken before the move, which leaves ownUpdater empty; the world owns the
  // updater from then on.
  matchUpdater = ownUpdater.get();
  fakeWorld.setUnitUpdater(std::move(ownUpdater));
  createFactions();
  const TechTree *tree = fakeWorld.getTechTree();
  // Without starting units the factions stay empty and get no spare housing either; a test can
  // place its own with addUnit.
  for (int f = 0; f < factionCount && layout.startingUnits; ++f) {
    placeStartingUnits(f, layout.seed);
    for (int r = 0; r < tree->getResourceTypeCount(); ++r) {
      if (tree->getResourceType(r)->getClass() == rcStatic) {
        factions[static_cast<std::size_t>(f)]->incResourceAmount(tree->getResourceType(r),
                                                                 spareHousing);
      }
    }
  }
}

ScriptedMatch::~ScriptedMatch() {
  // Units refer to the world and the renderer while they go.
  for (std::unique_ptr<Faction> &faction : factions) faction.reset();
  // The world was given plain pointers to the factions just deleted, so it has to drop them before
  // the game goes.
  game->fakeWorld->clearFactions();
  game.reset();
  Renderer::replaceInstance(nullptr);
  // The earlier value and not simply false, as the process may have been headless before the
  // match.
  Shared::Platform::RuntimeFlags::headless = wasHeadless;
  registeredGameSettings().setString("UserData_Root", "", true);
}

// Even indexes are brinefolk, odd ones emberkin. placeStartingUnits chooses its list by the same
// rule and looks the names up in the faction's type, so the two must agree.
void ScriptedMatch::createFactions() {
  const TechTree *tree = world().getTechTree();
  for (int f = 0; f < factionCount; ++f) {
    const FactionType *type = tree->getTypeByName(f % 2 == 0 ? "brinefolk" : "emberkin");
    factions.push_back(std::make_unique<Faction>());
    factions.back()->init(type, ctHuman, tree, game.get(), f, f, f, f == 0, true, nullptr);
    game->fakeWorld->addFaction(factions.back().get());
  }
}

// Odd indexes start at the high x side, indexes from 2 on at the high y side. On a map of 128
// cells faction 1 has its corner at (92, 4); its scan starts at (92, 35) and runs towards higher x
// and lower y, away from the middle.
void ScriptedMatch::placeStartingUnits(int factionIndex, int seed) {
  Faction *faction = factions[static_cast<std::size_t>(factionIndex)].get();
  const std::vector<StartingUnit> &start = factionIndex % 2 == 0 ? brinefolkStart : emberkinStart;
  const Vec2i corner(factionIndex % 2 == 0 ? baseMargin : mapCells() - baseMargin - baseCells,
                     factionIndex < 2 ? baseMargin : mapCells() - baseMargin - baseCells);
  Map &map = *world().getMap();
  // The scan runs from the corner's cell nearest the middle of the map.
  const Vec2i inner(factionIndex % 2 == 0 ? corner.x + baseCells - 1 : corner.x,
                    factionIndex < 2 ? corner.y + baseCells - 1 : corner.y);
  const Vec2i outwards(factionIndex % 2 == 0 ? -1 : 1, factionIndex < 2 ? -1 : 1);
  int number = 0;
  for (const StartingUnit &entry : start) {
    const UnitType *type = faction->getType()->getUnitType(entry.name);
    const int field = type->getField(fLand) ? fLand : fAir;
    for (int n = 0; n < entry.count; ++n) {
      Unit *unit = nullptr;
      // The scan starts over for every unit, so smaller ones fill the gaps that the buildings
      // left.
      for (int row = 0; row < baseCells && unit == nullptr; ++row) {
        for (int column = 0; column < baseCells && unit == nullptr; ++column) {
          const Vec2i pos = inner + Vec2i(column * outwards.x, row * outwards.y);
          // One free cell around every unit, so that each can step away.
          if (!map.isFreeCells(pos - Vec2i(1, 1), type->getSize() + 2, field)) continue;
          unit =
              addUnit(seed * startingIdsPerSeed + factionIndex * startingIdsPerFaction + number++,
                      factionIndex, entry.name, pos);
        }
      }
      if (unit == nullptr) {
        // A map too small for the lists stops the setup here instead of starting a match with
        // fewer units.
        throw std::runtime_error(std::string("no room in the corner for ") + entry.name);
      }
      if (type->hasSkillClass(scBeBuilt)) {
        // Types with a be-built skill count as buildings. The product is taken before the
        // division, as 60 / 100 is 0 in integers: 250 hit points become 150.
        unit->setHp(type->getMaxHp() * raidedBuildingHpPercent / 100);
      }
    }
  }
}

// The caller chooses the id and has to keep it unique. An index without a faction throws, through
// at(), before anything is created.
Unit *ScriptedMatch::addUnit(int id, int factionIndex, const std::string &typeName,
                             const Vec2i &pos) {
  Faction *faction = factions.at(static_cast<std::size_t>(factionIndex)).get();
  Unit *unit = new Unit(id, new UnitPathBasic(), pos, faction->getType()->getUnitType(typeName),
                        faction, world().getMap(), 0);
  unit->create(true);
  unit->born(nullptr);
  return unit;
}

int ScriptedMatch::mapCells() const {
  return game->fakeWorld->getMap()->getW();
}

int ScriptedMatch::frame() const {
  return game->fakeWorld->getFrameCount();
}

int ScriptedMatch::unitCount() const {
  int count = 0;
  for (const std::unique_ptr<Faction> &faction : factions) count += faction->getUnitCount();
  return count;
}

// Orders are handled only when update returns true; the check for death runs on every call.
void ScriptedMatch::updateUnit(Unit *unit) {
  unit->startQueuedUnitParticleSystems();
  if (unit->update()) {
    matchUpdater->updateUnitCommand(unit, -1);
    // When computeEp returns true, the order is given up and the unit stands, so the move below
    // does not happen either.
    if (unit->computeEp()) {
      unit->setCurrSkill(scStop);
      unit->cancelCommand();
    }
    if (unit->getCurrSkill()->getClass() == scMove && unit->getTargetPos() != unit->getPos()) {
      Map &map = *world().getMap();
      // The old square is cleared before the new one is taken: for a unit larger than one cell the
      // two overlap, and clearing afterwards would empty cells it now stands on.
      map.clearUnitCells(unit, unit->getPos());
      map.putUnitCells(unit, unit->getTargetPos());
    }
  }
  // Asking for the die skill keeps a unit that is already dying from being killed again in every
  // frame until it is undertaken.
  if (!unit->isAlive() && unit->getCurrSkill()->getClass() != scDie) unit->kill();
}

void ScriptedMatch::undertakeDead() {
  for (std::unique_ptr<Faction> &faction : factions) {
    // Runs from the end, so that a unit leaving the list does not shift those still to be visited.
    for (int i = faction->getUnitCount() - 1; i >= 0; --i) {
      Unit *unit = faction->getUnit(i);
      if (!unit->getToBeUndertaken()) continue;
      unit->undertake();
      delete unit;
    }
  }
}

void ScriptedMatch::tick() {
  const TechTree *tree = world().getTechTree();
  for (std::unique_ptr<Faction> &faction : factions) {
    for (int i = 0; i < faction->getUnitCount(); ++i) faction->getUnit(i)->tick();
    for (int r = 0; r < tree->getResourceTypeCount(); ++r) {
      if (tree->getResourceType(r)->getClass() != rcStatic) {
        faction->incResourceAmount(tree->getResourceType(r), incomePerSecond);
      }
    }
  }
}

void ScriptedMatch::step() {
  FakeWorld &fakeWorld = *game->fakeWorld;
  // The count rises before the units act, because produceUnit builds the ids of new units from it.
  fakeWorld.setFrameCount(fakeWorld.getFrameCount() + 1);
  for (std::unique_ptr<Faction> &faction : factions) {
    // Units produced in this frame wait for the next.
    const int count = faction->getUnitCount();
    for (int i = 0; i < count; ++i) updateUnit(faction->getUnit(i));
  }
  // Dead units are deleted only after every faction has acted, so targets looked up during the
  // frame stay valid and producers keep their places in the list.
  undertakeDead();
  if (fakeWorld.getFrameCount() % GameConstants::updateFps == 0) tick();
}

// Entry i is the digest after step i + 1, so the first entry in which two runs differ names the
// frame where they part.
std::vector<uint64_t> ScriptedMatch::run(int frames) {
  std::vector<uint64_t> digests;
  digests.reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    step();
    digests.push_back(digest());
  }
  return digests;
}

// The frame number goes in first, then each faction followed by its units in list order.
uint64_t ScriptedMatch::digest() const {
  Vrell::Game::SimulationDigest d;
  d.add(int64_t{frame()});
  for (const std::unique_ptr<Faction> &faction : factions) {
    // The qualified name picks the version declared for the tests, which for units also covers the
    // highlight. The cast only changes the type to the signed one; the 64 bits stay the same.
    d.add(static_cast<int64_t>(KorvaneTest::factionDigest(*faction)));
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      d.add(static_cast<int64_t>(KorvaneTest::unitDigest(*faction->getUnit(i))));
    }
  }
  return d.value();
}

}  // namespace KorvaneTest
