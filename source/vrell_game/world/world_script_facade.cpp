// What scenario scripts do with the units: look them up, create and morph them, give them orders
// and move resources. Every peer runs the same script in the same frame, so the orders go to the
// units directly; only a morph goes through the commander, as a player's morph does.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/script_manager.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// Cells searched around the asked position for room for a script's unit.
constexpr int scriptUnitSearchRadius = 100;

// Turns a failed id lookup into an exception carrying the caller's text, so callers can use the
// result without a null check. Functions that tolerate an unknown id call findUnitById themselves
// instead.
Unit *requireUnit(const World *world, int unitId, const std::string &errorText) {
  Unit *unit = world->findUnitById(unitId);
  if (unit == nullptr) throw korvane_runtime_error(errorText);
  return unit;
}

// A new command for the unit, handed over directly (not queued).
void giveDirectly(Unit *unit, Command *command) {
  unit->giveCommand(command, false);
}

}  // namespace

// The caller's text should end ready for a number, because the offending index is appended to it.
Faction *World::checkedFaction(int factionIndex, const std::string &errorText) const {
  // Casting to unsigned lets one comparison reject both ends of the range: -1 becomes 4294967295,
  // which is never below the faction count. With 4 factions, 0 to 3 pass and 4 throws.
  if (static_cast<unsigned int>(factionIndex) >= static_cast<unsigned int>(getFactionCount())) {
    throw korvane_runtime_error(errorText + std::to_string(factionIndex));
  }
  return factions[static_cast<std::size_t>(factionIndex)];
}

Vec2i World::getUnitPosition(int unitId) const {
  return requireUnit(this, unitId,
                     "Can not find unit to get position unitId = " + std::to_string(unitId))
      ->getPos();
}

void World::setUnitPosition(int unitId, const Vec2i &pos) {
  Unit *unit = requireUnit(this, unitId,
                           "Can not find unit to set position unitId = " + std::to_string(unitId));
  // The target has to be set before the cells move, because moveUnitCells takes no position: it
  // reads the target from the unit and compares it with the unit's current position.
  unit->setTargetPos(pos);
  moveUnitCells(unit);
}

int World::getUnitFactionIndex(int unitId) const {
  return requireUnit(this, unitId,
                     "Can not find Faction unit to get position unitId = " + std::to_string(unitId))
      ->getFactionIndex();
}

std::string World::getUnitName(int unitId) const {
  return requireUnit(this, unitId,
                     "Can not find Faction unit to get position unitId = " + std::to_string(unitId))
      ->getFullName();
}

// An unknown id yields -1 instead of the exception getUnitPosition raises, so callers must handle
// -1 before using the result as a field.
int World::getUnitCurrentField(int unitId) const {
  const Unit *unit = findUnitById(unitId);
  return unit != nullptr ? unit->getCurrField() : -1;
}

// An unknown id counts as not alive, so a script may keep asking about a unit that can no longer
// be found.
bool World::getIsUnitAlive(int unitId) const {
  const Unit *unit = findUnitById(unitId);
  return unit != nullptr && unit->isAlive();
}

int World::getUnitCount(int factionIndex) const {
  const Faction *faction = checkedFaction(factionIndex, "Invalid faction index in getUnitCount: ");
  int count = 0;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    // The faction's list can hold units that are no longer alive, so its size is not the answer: 5
    // listed units of which 2 are dead give 3.
    if (faction->getUnit(i)->isAlive()) ++count;
  }
  return count;
}

int World::getUnitCountOfType(int factionIndex, const std::string &typeName) const {
  const Faction *faction =
      checkedFaction(factionIndex, "Invalid faction index in getUnitCountOfType: ");
  int count = 0;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    const Unit *unit = faction->getUnit(i);
    // The type name must match exactly. A name that no unit carries simply gives 0, with no error.
    if (unit->isAlive() && unit->getType()->getName(false) == typeName) ++count;
  }
  return count;
}

// Lists unit ids by one of three tests. Without a command name, the field is where the unit is
// now; with an attack class, it is what the unit can strike; with another class, it plays no part.
// A negative field means no restriction, so an empty name with field -1 returns the whole list.
std::vector<int> World::getUnitsForFaction(int factionIndex, const std::string &commandTypeName,
                                           int field) const {
  const Faction *faction =
      checkedFaction(factionIndex, "Invalid faction index in getUnitsForFaction: ");
  bool anyClass = commandTypeName.empty();
  // Only a placeholder: when no class name is given, the loop takes the first branch and never
  // looks at this value.
  CommandClass commandClass = ccStop;
  if (!anyClass) {
    // The factory knows the class names; an unknown one raises its own error.
    commandClass = CommandTypeFactory::getInstance().create(commandTypeName)->getClass();
  }
  // The field comes from a script: one past land and air is struck by no attack.
  const bool knownField = field < fieldCount;
  std::vector<int> ids;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    const Unit *unit = faction->getUnit(i);
    const UnitType *type = unit->getType();
    bool matches = false;
    if (anyClass) {
      matches = field < 0 || unit->getCurrField() == field;
    } else if (commandClass == ccAttack && field >= 0) {
      // The knownField test comes first so that a number past the last field is never cast and
      // looked up; such a field matches no unit.
      matches = knownField && type->getFirstAttackCommand(static_cast<Field>(field)) != nullptr;
    } else if (commandClass == ccAttackStopped && field >= 0) {
      matches =
          knownField && type->getFirstAttackStoppedCommand(static_cast<Field>(field)) != nullptr;
    } else {
      // Reached by non-attack classes, and by the attack classes when the field is negative.
      // Having any command of the class is enough, whatever field the unit is in.
      matches = type->getFirstCommandTypeOfClass(commandClass) != nullptr;
    }
    if (matches) ids.push_back(unit->getId());
  }
  return ids;
}

void World::createUnit(const std::string &unitName, int factionIndex, const Vec2i &pos,
                       bool spaciated) {
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " unitName [%s] factionIndex = %d\n",
                unitName.c_str(), factionIndex);
  Faction *faction =
      checkedFaction(factionIndex, "Invalid faction index in createUnitAtPosition: ");
  // Guards the assumption that a faction's place in the list equals its own index.
  if (faction->getIndex() != factionIndex) {
    throw korvane_runtime_error("faction->getIndex() != factionIndex");
  }
  const UnitType *unitType = faction->getType()->getUnitType(unitName);
  const GameSettings *gs = getGameSettings();
  // The unit below is built with a UnitPathBasic, so only pathfinder type 0 is accepted. When
  // there are no settings the check is skipped.
  if (gs != nullptr && gs->getPathFinderType() != 0) {
    throw korvane_runtime_error("detected unsupported pathfinder type!");
  }
  auto unit = std::make_unique<Unit>(getNextUnitId(faction), new UnitPathBasic(), pos, unitType,
                                     faction, &map, 0);
  // The unique_ptr still owns the unit here, so a failed placement frees it when the exception
  // leaves the function.
  if (!placeUnit(pos, scriptUnitSearchRadius, unit.get(), spaciated)) {
    throw korvane_runtime_error("Unit cant be placed");
  }
  // Once placed, the unit is no longer freed by this function, so an exception from the calls
  // below does not delete it.
  Unit *placed = unit.release();
  placed->create(true);
  placed->born(nullptr);
  // The script manager is told last, so its handler sees a unit that has been through both create
  // and born.
  if (scriptManager != nullptr) scriptManager->onUnitCreated(placed);
}

void World::morphToUnit(int unitId, const std::string &morphName, bool forceUpgradesIfRequired) {
  KORVANE_TRACE(SystemFlags::debugUnitCommands,
                " unit [%d] morphName [%s] forceUpgradesIfRequired = %d\n", unitId,
                morphName.c_str(), forceUpgradesIfRequired);
  Unit *unit = findUnitById(unitId);
  // An unknown id is ignored, whereas the give functions below throw for the unit they order.
  if (unit == nullptr) return;
  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    if (ct->getClass() != ccMorph || ct->getName(false) != morphName) continue;
    const auto *mct = static_cast<const MorphCommandType *>(ct);
    // The mark is set only when the requirements are unmet and the script asked to force them. It
    // must precede both the client's skip and the order itself, so that host and client units
    // carry the same mark.
    if (!unit->getFaction()->reqsOk(ct) && forceUpgradesIfRequired) {
      unit->setIgnoreCheckCommand(true);
    }
    // Every peer runs the script in this frame and the host's order reaches them all at the
    // keyframe: a client's own would give the morph a second time. It still walks every morph
    // of the name, so that its units are marked to force as the host's are.
    if (NetworkManager::getInstance().getNetworkRole() == nrClient) continue;
    try {
      Commander *commander = game != nullptr ? game->getCommander() : nullptr;
      if (commander != nullptr) {
        commander->tryGiveCommand(unit, mct, unit->getPos(), mct->getMorphUnit(), 0, false, nullptr,
                                  -1);
      }
    } catch (const std::exception &e) {
      // A refused order takes the mark back before the error goes on, so the unit is not left
      // exempt from checks. The throw also ends the walk over the remaining morphs.
      unit->setIgnoreCheckCommand(false);
      throw korvane_runtime_error(e.what());
    }
  }
}

void World::givePositionCommand(int unitId, const std::string &commandName, const Vec2i &pos) {
  Unit *unit =
      requireUnit(this, unitId,
                  "Invalid unitId index in givePositionCommand: " + std::to_string(unitId) +
                      " commandName = " + commandName);
  CommandClass commandClass = ccMove;
  if (commandName == "move") {
    commandClass = ccMove;
  } else if (commandName == "attack") {
    commandClass = ccAttack;
  } else {
    // Only "move" and "attack" are accepted, in exactly that spelling.
    throw korvane_runtime_error("Invalid position commmand: " + commandName);
  }
  // A position has no field to match, so an attack uses the unit's first attack command;
  // giveAttackCommand, which has a target unit, chooses by the target's field.
  const CommandType *ct = unit->getType()->getFirstCommandTypeOfClass(commandClass);
  if (ct == nullptr) {
    throw korvane_runtime_error("Invalid commmand: [" + commandName + "] for unit: [" +
                                unit->getType()->getName(false) + "] id [" +
                                std::to_string(unitId) + "]");
  }
  giveDirectly(unit, new Command(ct, pos));
}

void World::giveStopCommand(int unitId) {
  Unit *unit = requireUnit(this, unitId,
                           "Invalid unitId index in giveStopCommand: " + std::to_string(unitId));
  const CommandType *ct = unit->getType()->getFirstCommandTypeOfClass(ccStop);
  if (ct == nullptr) {
    throw korvane_runtime_error("Invalid ct in giveStopCommand: " + std::to_string(unitId));
  }
  // A stop order has no destination, so the position is just a filler.
  giveDirectly(unit, new Command(ct, Vec2i(0, 0)));
}

void World::giveAttackCommand(int unitId, int unitToAttackId) {
  const std::string ids =
      std::to_string(unitId) + " unitToAttackId = " + std::to_string(unitToAttackId);
  Unit *unit = requireUnit(this, unitId, "Invalid unitId index in giveAttackCommand: " + ids);
  const Unit *target = requireUnit(this, unitToAttackId,
                                   "Invalid unitToAttackId index in giveAttackCommand: " + ids);
  // The attack is chosen by the field the target is in at this moment. A unit whose attacks reach
  // only land therefore throws here when the target is in the air.
  const CommandType *ct =
      unit->getType()->getFirstAttackCommand(static_cast<Field>(target->getCurrField()));
  if (ct == nullptr) throw korvane_runtime_error("Invalid ct in giveAttackCommand: " + ids);
  giveDirectly(unit, new Command(ct, target));
}

void World::giveProductionCommand(int unitId, const std::string &producedName) {
  Unit *unit =
      requireUnit(this, unitId,
                  "Invalid unitId index in giveProductionCommand: " + std::to_string(unitId) +
                      " producedName = " + producedName);
  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    if (ct->getClass() != ccProduce) continue;
    const auto *pct = static_cast<const ProduceCommandType *>(ct);
    // The match is on the name of the unit produced, not on the command's own name. If nothing
    // matches, the call ends without an order or an error.
    if (pct->getProducedUnit()->getName(false) == producedName) {
      giveDirectly(unit, new Command(ct, Vec2i(0, 0)));
    }
  }
}

void World::giveUpgradeCommand(int unitId, const std::string &upgradeName) {
  Unit *unit = requireUnit(this, unitId,
                           "Invalid unitId index in giveUpgradeCommand: " + std::to_string(unitId) +
                               " upgradeName = " + upgradeName);
  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    if (ct->getClass() != ccUpgrade) continue;
    const auto *uct = static_cast<const UpgradeCommandType *>(ct);
    if (uct->getProducedUpgrade()->getName(false) == upgradeName) {
      giveDirectly(unit, new Command(ct, Vec2i(0, 0)));
      // Only the first command for this upgrade is given, even if the unit type has several. An
      // unknown upgrade name ends the loop quietly.
      return;
    }
  }
}

void World::giveAttackStoppedCommand(int unitId, const std::string &itemName,
                                     bool ignoreRequirements) {
  Unit *unit =
      requireUnit(this, unitId,
                  "Invalid unitId index in giveAttackStoppedCommand: " + std::to_string(unitId) +
                      " itemName = " + itemName);
  const UnitType *type = unit->getType();
  for (int i = 0; i < type->getCommandTypeCount(); ++i) {
    const CommandType *ct = type->getCommandType(i);
    // Here the script names the command itself, unlike production and upgrade orders, which are
    // found by what they yield.
    if (ct->getClass() != ccAttackStopped || ct->getName(false) != itemName) continue;
    // The mark has to be in place before the order is given, since it is what lets a command with
    // unmet requirements through.
    if (!unit->getFaction()->reqsOk(ct) && ignoreRequirements) unit->setIgnoreCheckCommand(true);
    try {
      giveDirectly(unit, new Command(ct, Vec2i(0, 0)));
    } catch (const std::exception &e) {
      // On failure the mark is withdrawn, then the error is rethrown as the engine's own type with
      // its text kept.
      unit->setIgnoreCheckCommand(false);
      throw korvane_runtime_error(e.what());
    }
    return;
  }
}

void World::moveToUnit(int unitId, int destUnitId) {
  Unit *unit =
      requireUnit(this, unitId, "Invalid unitId index in followUnit: " + std::to_string(unitId));
  const Unit *destination = findUnitById(destUnitId);
  // The two ids are treated differently: an unknown mover throws, while a missing destination
  // means there is nothing to do. A unit without a move command is likewise left alone.
  if (destination == nullptr) return;
  const CommandType *ct = unit->getType()->getFirstCommandTypeOfClass(ccMove);
  if (ct != nullptr) giveDirectly(unit, new Command(ct, destination));
}

// Needs a loaded tech tree, because the resource name is resolved through it.
void World::giveResource(const std::string &resourceName, int factionIndex, int amount) {
  Faction *faction = checkedFaction(factionIndex, "Invalid faction index in giveResource: ");
  faction->incResourceAmount(techTree->getResourceType(resourceName), amount);
}

int World::getResourceAmount(const std::string &resourceName, int factionIndex) const {
  // The range test is repeated here instead of calling checkedFaction, which can only end its
  // message with the index; this one adds the resource name after it.
  if (static_cast<unsigned int>(factionIndex) >= static_cast<unsigned int>(getFactionCount())) {
    throw korvane_runtime_error("Invalid faction index in giveResource: " +
                                std::to_string(factionIndex) + " resourceName = " + resourceName);
  }
  const Faction *faction = factions[static_cast<std::size_t>(factionIndex)];
  return faction->getResource(techTree->getResourceType(resourceName))->getAmount();
}

Vec2i World::getStartLocation(int factionIndex) const {
  if (static_cast<unsigned int>(factionIndex) >= static_cast<unsigned int>(getFactionCount())) {
    const GameSettings *gs = getGameSettings();
    // The settings go to standard output before the throw, so the log shows the match setup behind
    // the bad index.
    std::printf("\n=================================================\n%s\n",
                gs != nullptr ? gs->toString().c_str() : "");
    throw korvane_runtime_error(
        "Invalid faction index in getStartLocation: " + std::to_string(factionIndex) + " : " +
        std::to_string(getFactionCount()));
  }
  // A faction's index is not its place on the map: faction 0 with start location index 3 gets the
  // map's location 3.
  return map.getStartLocation(
      factions[static_cast<std::size_t>(factionIndex)]->getStartLocationIndex());
}

std::string World::getPlayerName(int factionIndex) const {
  const GameSettings *gs = getGameSettings();
  // The name comes from the game settings rather than from a faction, and is empty when there are
  // no settings.
  return gs != nullptr ? gs->getNetworkPlayerName(static_cast<uint32_t>(factionIndex)) : "";
}

}  // namespace Game
}  // namespace Vrell
