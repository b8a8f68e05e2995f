// The construction handlers: a build order walks the worker to its site, places the building at
// its first hit points and raises it cycle by cycle; a repair order restores a damaged unit of
// the side, and carries the cooperative construction of linked followers, which wait for their
// builder's building, help raise it and take the build order over when they reach the site
// first.
#include <memory>
#include <string>

#include "ai/path_finder.h"
#include "game/commander.h"
#include "network/network_command.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/unit_updater.h"
#include "world/unit_updater_tasks.h"
#include "world/world.h"

using Shared::Platform::korvane_runtime_error;

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::SystemFlags;

namespace {

// The unit standing in the land field of the cell, else the one registered there without a cell
// map.
Unit *landUnitAt(const Map *map, const Vec2i &cell) {
  const Cell *c = map->getCell(cell);
  Unit *unit = c->getUnit(fLand);
  return unit != nullptr ? unit : c->getUnitWithEmptyCellMap(fLand);
}

// Ends the order from the unit's side: the stop skill goes on first, then the front command is
// finished. After this call a Command pointer read earlier should not be used, so callers return
// or touch only other units.
void stopAndFinish(Unit *unit) {
  unit->setCurrSkill(scStop);
  unit->finishCommand();
}

}  // namespace

// Works in two phases told apart by the unit's current skill. While it is not the build skill, the
// worker walks to the site and places the building on arrival; once it is, each step adds one
// repair to the building found at the target position. Only the route search runs on a faction
// worker's frame.
void UnitUpdater::updateBuild(Unit *unit, int frameIndex) {
  Command *command = unit->getCurrentCommand();
  const auto *bct = static_cast<const BuildCommandType *>(requireCommandType(command));
  const UnitType *ut = command->getUnitType();
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " unit [%s] will build using command [%s]\n",
                unit->toString().c_str(), command->toString().c_str());

  // A unit without a skill does not count as approaching and goes straight to the raising phase.
  const bool approaching =
      unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() != scBuild;
  if (approaching) {
    UnitTasks::requireBasicPathFinder(world);
    const Vec2i buildPos = worldMap->findBuildApproachPos(unit, command->getPos(), ut);
    UnitTasks::requireBasicPathFinder(world);
    const TravelState ts = pathFinder->findPath(unit, buildPos, nullptr, frameIndex);
    // With a frameIndex of 0 or more the search itself was the purpose. Everything below changes
    // units, the map or the order, so it waits for the main thread's call with -1.
    if (frameIndex >= 0) return;
    if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
      unit->logSynchData(__FILE__, __LINE__,
                         Shared::Util::formatText("[updateBuild] unit->getPos() [%s] "
                                                  "command->getPos() [%s] buildPos [%s]",
                                                  unit->getPos().toString().c_str(),
                                                  command->getPos().toString().c_str(),
                                                  buildPos.toString().c_str()));
    }
    KORVANE_TRACE(SystemFlags::debugUnitCommands, " tsValue = %d\n", ts);
    switch (ts) {
      case tsMoving:
        unit->setCurrSkill(bct->getMoveSkillType());
        break;
      case tsBlocked:
        // A blocked step alone keeps the order, and the search is repeated at the next step; the
        // order is cancelled only when the path itself reports that it is blocked.
        if (unit->getPath()->isBlocked()) unit->cancelCommand();
        break;
      case tsArrived: {
        if (ut == nullptr) throw korvane_runtime_error("ut == NULL");
        UnitTasks::requireBasicPathFinder(world);
        // The whole footprint is tested at the order's own position, not at the approach cell, and
        // only on arrival, so a site that was taken during the walk is noticed here.
        if (!worldMap->isFreeCells(command->getPos(), ut->getSize(), fLand)) {
          KORVANE_TRACE(SystemFlags::debugUnitCommands, " got BuildingNoPlace\n");
          unit->cancelCommand();
          unit->setCurrSkill(scStop);
          UnitTasks::addLocalPlayerMessage(world, unit, "BuildingNoPlace");
          break;
        }
        // Checked before the building exists, so that a data error leaves nothing half placed.
        if (!ut->hasSkillClass(scBeBuilt)) {
          throw korvane_runtime_error(
              "Unit [" + ut->getName() + "] has no be_built skill, producer was [" +
              std::to_string(unit->getId()) + " - " + unit->getType()->getName() + "].");
        }
        auto *building =
            new Unit(world->getNextUnitId(unit->getFaction()), new UnitPathBasic(),
                     command->getPos(), ut, unit->getFaction(), worldMap, command->getFacing());
        building->create(false);
        building->setCurrSkill(scBeBuilt);
        // The build skill moves the next step into the raising phase. That phase looks the
        // building up through the target position and compares it with the command's unit, so the
        // target and command->setUnit below must both name this building.
        unit->setCurrSkill(bct->getBuildSkillType());
        unit->setTarget(building);
        worldMap->prepareTerrain(building);
        command->setUnit(building);
        UnitTasks::playSoundForLocalPlayer(world, unit, bct->getStartSound(), listenerPosition());
        break;
      }
      default:
        break;
    }
    return;
  }

  if (frameIndex >= 0) return;
  Unit *building = landUnitAt(worldMap, unit->getTargetPos());
  if (building == nullptr) {
    unit->finishCommand();
    unit->setCurrSkill(scStop);
    return;
  }
  // Something other than this order's building stands at the target. Only the skill stops and the
  // order stays, so the next step counts as approaching again and makes a fresh attempt at the
  // site.
  if (building != command->getUnit()) {
    unit->setCurrSkill(scStop);
    return;
  }
  // A follower's repair can complete the building between two steps of the builder. The order then
  // ends without calling born, which updateRepair has already done for it.
  if (building->isBuilt()) {
    unit->finishCommand();
    unit->setCurrSkill(scStop);
    return;
  }
  // False means that more cycles are needed, so order and skill stay as they are. True ends the
  // work, and the building is born in this same step.
  if (!building->repair()) return;
  unit->finishCommand();
  unit->setCurrSkill(scStop);
  building->born(bct);
  UnitTasks::reportUnitCreated(world, building);
  UnitTasks::playSoundForLocalPlayer(world, unit, bct->getBuiltSound(), listenerPosition());
}

// Looks the linked id up among the faction's units. For a follower linked to 7, unit 7 is returned
// at once if its front order is a build order; if it is a repair order, unit 7 is remembered and
// returned after the loop. Units without orders are skipped before their command is read.
Unit *UnitUpdater::findPeerUnitBuilder(Unit *unit) {
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr || command->getCommandType() == nullptr ||
      command->getCommandType()->getClass() != ccRepair ||
      command->getStateType() != cst_linkedUnit) {
    return nullptr;
  }
  const int builderId = command->getStateValue();
  const Faction *faction = unit->getFaction();
  Unit *repairingPeer = nullptr;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *peer = faction->getUnit(i);
    if (!peer->hasAnyCommand()) continue;
    const CommandType *peerType = peer->getCurrentCommand()->getCommandType();
    if (peerType == nullptr) continue;
    if (peerType->getClass() == ccBuild) {
      // The test peer != unit below keeps a repairer whose order is linked to its own id from
      // being taken for its own builder.
      if (peer->getId() == builderId) return peer;
    } else if (repairingPeer == nullptr && peer != unit && peerType->getClass() == ccRepair &&
               peer->getId() == builderId) {
      repairingPeer = peer;
    }
  }
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " returning foundUnitBuilder = [%s]\n",
                repairingPeer != nullptr ? repairingPeer->toString().c_str() : "NULL");
  return repairingPeer;
}

void UnitUpdater::SwapActiveCommand(Unit *unitSrc, Unit *unitDest) {
  if (!unitSrc->hasAnyCommand() || !unitDest->hasAnyCommand()) return;
  // Both pointers are read before either unit is changed, as the first replacement would otherwise
  // hide the order the second one needs. Replacing does not free the old order; it lives on in the
  // other unit.
  Command *srcCommand = unitSrc->getCurrentCommand();
  Command *destCommand = unitDest->getCurrentCommand();
  unitSrc->replaceCurrCommand(destCommand);
  unitDest->replaceCurrCommand(srcCommand);
}

void UnitUpdater::SwapActiveCommandState(Unit *unit, int commandStateType,
                                         const CommandType *commandType, int oldValue,
                                         int newValue) {
  if (commandStateType != cst_linkedUnit || commandType == nullptr ||
      commandType->getClass() != ccBuild) {
    return;
  }
  const Faction *faction = unit->getFaction();
  // Only front commands are relinked; orders waiting further back in a queue keep the old id.
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Command *command = faction->getUnit(i)->getCurrentCommand();
    if (command != nullptr && command->getStateType() == cst_linkedUnit &&
        command->getStateValue() == oldValue) {
      command->setStateValue(newValue);
    }
  }
}

// A step first settles what is to be repaired, then tries in turn to take over an unplaced
// building, to continue a running repair, to start one next to the target, and to walk there.
// Route searches happen only on the main thread; a worker's frame just drops the old route.
void UnitUpdater::updateRepair(Unit *unit, int frameIndex) {
  if (frameIndex >= 0) {
    dropPrecachedPath(unit);
    return;
  }
  Command *command = unit->getCurrentCommand();
  const auto *rct = static_cast<const RepairCommandType *>(requireCommandType(command));
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " unit doing the repair [%s] - %d\n",
                unit->getFullName(false).c_str(), unit->getId());

  const Cell *cell = worldMap->getCell(command->getPos());
  // The order is the reverse of landUnitAt: a unit registered without a cell map wins over the one
  // standing in the land field.
  Unit *repaired = cell->getUnitWithEmptyCellMap(fLand);
  if (repaired == nullptr) repaired = cell->getUnit(fLand);
  Unit *peerUnitBuilder = findPeerUnitBuilder(unit);
  // The builder's command has a unit only once the building is placed. From then on that building
  // is the target, whatever the command's cell holds.
  if (peerUnitBuilder != nullptr && peerUnitBuilder->getCurrentCommand()->getUnit() != nullptr) {
    repaired = peerUnitBuilder->getCurrentCommand()->getUnit();
  }
  bool nextToRepaired = repaired != nullptr && worldMap->isNextTo(unit, repaired);
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " peerUnitBuilder = %p, nextToRepaired = %d\n",
                static_cast<void *>(peerUnitBuilder), nextToRepaired);

  Unit *peer = nullptr;
  if (repaired == nullptr) {
    peer = findPeerUnitBuilder(unit);
    if (peer != nullptr) {
      const Vec2i buildPos = worldMap->findBuildApproachPos(
          unit, command->getPos(), peer->getCurrentCommand()->getUnitType());
      nextToRepaired = unit->getPos() == buildPos;
      if (nextToRepaired) {
        takeOverConstruction(unit, peer);
        // The takeover may have deleted the command or given it to the peer, so nothing below may
        // use it.
        return;
      }
    }
  }

  // peer is set only while repaired is null, so a follower already in its repair skill waits,
  // facing the site, until the builder places the building.
  if (unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() == scRepair &&
      (nextToRepaired || peer != nullptr)) {
    if (repaired == nullptr) {
      unit->setTargetPos(command->getPos());
      return;
    }
    if (!rct->canRepair(repaired->getType())) {
      stopAndFinish(unit);
      return;
    }
    unit->setTarget(repaired);
    if (!repaired->repair()) return;
    stopAndFinish(unit);
    // A follower's repair may be the one that completes a new building; it must then be born here,
    // since the builder will find it built and merely end its order.
    if (repaired->isBeingBuilt()) {
      repaired->born(rct);
      UnitTasks::reportUnitCreated(world, repaired);
    }
    return;
  }

  const Vec2i repairPos = command->getPos();
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, __LINE__,
                       Shared::Util::formatText("[updateRepair] unit->getPos() [%s] "
                                                "command->getPos()() [%s] repairPos [%s]",
                                                unit->getPos().toString().c_str(),
                                                command->getPos().toString().c_str(),
                                                repairPos.toString().c_str()));
  }
  const bool canStartRepairing =
      repaired != nullptr && rct->canRepair(repaired->getType()) && repaired->isDamaged();
  // Without a builder, a missing, unsuitable or undamaged target ends the order. A linked follower
  // keeps its order and goes on towards the site.
  if (!canStartRepairing && peerUnitBuilder == nullptr) {
    stopAndFinish(unit);
    return;
  }
  if (nextToRepaired) {
    unit->setTarget(repaired);
    unit->setCurrSkill(rct->getRepairSkillType());
    return;
  }
  if (rct->getMoveSkillType() == nullptr) {
    UnitTasks::addLocalPlayerMessage(world, unit, "InvalidPosition");
    stopAndFinish(unit);
    return;
  }
  UnitTasks::requireBasicPathFinder(world);
  const TravelState ts = pathFinder->findPath(unit, repairPos, nullptr, frameIndex);
  if (ts == tsMoving) {
    unit->setCurrSkill(rct->getMoveSkillType());
  } else if (ts == tsBlocked && unit->getPath()->isBlocked()) {
    if (unit->getRetryCurrCommandCount() > 0) {
      KORVANE_TRACE(SystemFlags::debugUnitCommands,
                    " will retry command, unit->getRetryCurrCommandCount() = %d\n",
                    unit->getRetryCurrCommandCount());
      // The count is reset before the nested call, so a second blockage there ends the order
      // instead of recursing again. takeOverConstruction grants the old builder this one retry by
      // setting the count to 1.
      unit->setRetryCurrCommandCount(0);
      unit->getPath()->clear();
      updateUnitCommand(unit, -1);
    } else {
      stopAndFinish(unit);
    }
  }
}

// Needs a front command on both units. Afterwards the follower holds a build order, or its own
// order is finished when it cannot get one.
void UnitUpdater::takeOverConstruction(Unit *unit, Unit *peer) {
  Command *command = unit->getCurrentCommand();
  if (peer->getCurrentCommand()->getCommandType()->getClass() != ccRepair) {
    // The peer still holds the build order: the follower takes it, and the old builder and the
    // other followers become followers of the new builder.
    const int stateTypeBefore = command->getStateType();
    // Example: follower 12 is linked to builder 7. After the swap 12 builds, while 7 holds the
    // repair order still linked to 7, itself. Relinking 7 to 12 makes unit 7 and its other
    // followers help unit 12. The build type must be read from the unit again, because command now
    // belongs to the peer.
    SwapActiveCommand(unit, peer);
    SwapActiveCommandState(unit, stateTypeBefore, unit->getCurrentCommand()->getCommandType(),
                           peer->getId(), unit->getId());
    peer->getPath()->clear();
    peer->setRetryCurrCommandCount(1);
    updateUnitCommand(unit, -1);
    return;
  }
  // The peer is itself a linked repairer: the follower makes the build order for itself.
  World *world = UnitTasks::worldOf(unit);
  const CommandType *buildType = unit->getType()->getFirstCommandTypeOfClass(ccBuild);
  Command *build = nullptr;
  if (buildType != nullptr && command->getUnitType() != nullptr) {
    // The record takes position, building type and link from the repair order, so the new build
    // order stands at the same site and keeps the same state value.
    const NetworkCommand record(world, nctGiveCommand, unit->getId(), buildType->getId(),
                                command->getPos(), command->getUnitType()->getId(), -1, 0, true,
                                command->getStateType(), command->getStateValue(), -1);
    build = Commander(world).buildCommand(&record);
  }
  if (build != nullptr && unit->checkCommand(build).result == crSuccess) {
    unit->replaceCurrCommand(build);
    // Replacing leaves the old repair order without an owner, so it is deleted here, after the
    // unit has let go of it.
    delete command;
    return;
  }
  // Reached with a null build when the unit has no build command or the order names no building
  // type, and with a refused order otherwise; deleting null does nothing.
  delete build;
  stopAndFinish(unit);
}

}  // namespace Game
}  // namespace Vrell
