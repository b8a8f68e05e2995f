// The harvest handlers: a harvester walks to a resource cell, gathers one unit every hits-per-unit
// cycles up to its max load, carries the load to its faction's nearest store, unloads it there
// and goes back to where it was sent, until no harvestable cell is left nearby. What a harvest
// keeps lives in the unit, its front command and the map; on a faction worker's frame only the
// searches and the path requests run, so that the path finder holds their answers for the main
// thread's call.
#include <string>

#include "ai/path_finder.h"
#include "game/commander.h"
#include "game/game_settings.h"
#include "game/script_manager.h"
#include "network/network_command.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/unit_updater.h"
#include "world/unit_updater_tasks.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Util::SystemFlags;

namespace {

// A harvester gathers at its destination when it stands closer than this (cells, Euclidean) to
// the commanded cell or to the cell its search found.
constexpr float harvestReachCells = 5.0f;
// searchForResource widens its square up to this many cells around the commanded cell.
constexpr int resourceSearchRadius = 9;
// The emergency-return state of a harvest order: state type 2 with state value 1.
constexpr int emergencyReturnStateValue = 1;
// A computer's unload is load x (multiplier index + 5) / 10: index 5 gives the whole load.
constexpr int multiplierIndexOffset = 5;
constexpr int multiplierDivisor = 10;

// The resource of the cell's surface cell, when it has a type.
const Resource *resourceAt(const Map *map, const Vec2i &cell) {
  if (!map->isInside(cell)) return nullptr;
  // Looking up the surface cell only after the inside check lets callers pass an off-map cell,
  // such as the (-1, -1) that marks an empty search, and get null back.
  const SurfaceCell *sc = map->getSurfaceCell(Map::toSurfaceCoords(cell));
  if (sc == nullptr) return nullptr;
  const Resource *resource = sc->getResource();
  return resource != nullptr && resource->getType() != nullptr ? resource : nullptr;
}

// The first harvest command of the unit's type for the resource, else the order's own.
const HarvestCommandType *harvestCommandFor(const Unit *unit, const ResourceType *resourceType,
                                            const HarvestCommandType *hct) {
  // The result is null only when the type has no matching command and hct is null too, so callers
  // that may pass a null hct test it before use.
  const HarvestCommandType *first =
      unit->getType()->getFirstHarvestCommand(resourceType, unit->getFaction());
  return first != nullptr ? first : hct;
}

// Either distance is enough, and the limit itself is out of reach: from (10, 10) a cell at (13,
// 13) is about 4.24 away and passes, while (13, 14) is exactly 5 away and does not.
bool withinHarvestReach(const Unit *unit, const Vec2i &commandPos, const Vec2i &found) {
  const Vec2f pos(unit->getPos());
  return pos.dist(Vec2f(commandPos)) < harvestReachCells ||
         pos.dist(Vec2f(found)) < harvestReachCells;
}

// Switches the unit from walking to gathering; called on the main thread only, since it writes to
// the unit, its order and the faction's cache. The order is moved to the cell really gathered, so
// updateHarvest later tests that cell when it decides between topping up and returning.
void startHarvesting(const World *world, Unit *unit, Command *command,
                     const HarvestCommandType *hct, const Vec2i &cell,
                     const ResourceType *resourceType) {
  unit->setCurrSkill(hct->getHarvestSkillType());
  unit->setTargetPos(cell);
  command->setPos(cell);
  // Must run before setLoadType below: once the new type is stored the two would compare equal,
  // and units of the old resource would be counted as the new one.
  if (unit->getLoadType() != resourceType) unit->setLoadCount(0);
  unit->getFaction()->addResourceTargetToCache(cell, true);
  UnitTasks::requireBasicPathFinder(world);
  unit->setLoadType(resourceType);
}

// The load after the faction's share: computer players unload by their multiplier index.
int unloadedAmount(const World *world, const Unit *unit) {
  // Human factions, and matches without settings, unload exactly what they carry.
  const Faction *faction = unit->getFaction();
  const GameSettings *settings = world->getGameSettings();
  if (!faction->getCpuControl() || settings == nullptr) return unit->getLoadCount();
  const int index =
      settings->getResourceMultiplierIndex(static_cast<uint32_t>(faction->getIndex()));
  // Multiplying before dividing keeps the fraction until the end, where it is cut off: a load of 7
  // at index 3 gives 7 * 8 / 10 = 5, and a load of 10 at index 0 gives 5.
  return unit->getLoadCount() * (index + multiplierIndexOffset) / multiplierDivisor;
}

}  // namespace

// Moves the order to a nearby harvestable cell and returns true, or leaves the order as it was and
// returns false. Only the destination changes; the walk there starts on a later goForResources
// call. Callers run it on the main thread because it writes to the command.
bool UnitUpdater::searchForResource(Unit *unit, const HarvestCommandType *hct) {
  Command *command = unit->getCurrentCommand();
  const Map *worldMap = UnitTasks::worldOf(unit)->getMap();
  const Vec2i centre = command->getPos();
  // Each pass scans the whole square again, but the inner cells were already rejected, so the
  // smallest square holding a match wins. Around (20, 20), a match at (19, 21) is taken at radius
  // 1 before one at (22, 20), which needs radius 2. Within one pass the lowest x wins, then the
  // lowest y.
  for (int radius = 0; radius <= resourceSearchRadius; ++radius) {
    for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
      for (int y = centre.y - radius; y <= centre.y + radius; ++y) {
        const Vec2i cell(x, y);
        if (x < 0 || y < 0 || x >= worldMap->getW() || y >= worldMap->getH()) continue;
        const Resource *resource = resourceAt(worldMap, cell);
        if (resource != nullptr && hct != nullptr && hct->canHarvest(resource->getType()) &&
            !unit->isBadHarvestPos(cell, true)) {
          command->setPos(cell);
          return true;
        }
      }
    }
  }
  return false;
}

// Chooses the step by the current skill: with the harvest skill the unit gathers, with another it
// either walks to the resource or carries its load to a store. The helpers change that skill,
// which is how one call hands over to the next. A negative frameIndex means the main thread.
void UnitUpdater::updateHarvest(Unit *unit, int frameIndex) {
  const bool mainThread = frameIndex < 0;
  Command *command = unit->getCurrentCommand();
  const auto *hct = dynamic_cast<const HarvestCommandType *>(command->getCommandType());
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  const Resource *r = resourceAt(worldMap, command->getPos());

  const SkillType *skill = unit->getCurrSkill();
  if (skill != nullptr && skill->getClass() != scHarvest) {
    // An emergency return rules out topping up, so a partly loaded unit goes to the store even if
    // its order points at a cell of the same resource.
    const bool emergencyReturn = command->getStateType() == cst_EmergencyReturnResource &&
                                 command->getStateValue() == emergencyReturnStateValue;
    // With a maximum of 10, a unit holding 4 goes on gathering while the ordered cell still has
    // that resource. Once the cell is empty r is null, and the unit takes its 4 to the store.
    const bool toppingUp = !emergencyReturn && unit->getLoadType() != nullptr && r != nullptr &&
                           hct != nullptr && unit->getLoadCount() < hct->getMaxLoad() &&
                           unit->getLoadType() == r->getType();
    if (unit->getLoadCount() == 0 || toppingUp) {
      goForResources(unit, frameIndex);
    } else {
      returnLoadToStore(unit, frameIndex);
    }
    return;
  }

  // Gathering changes the unit and the map, so a worker frame has nothing to prepare here.
  if (!mainThread) return;
  gather(unit);
}

// Runs again on each update until the unit stands next to the store, and unloads there in a single
// call. A worker frame stops after the path request.
void UnitUpdater::returnLoadToStore(Unit *unit, int frameIndex) {
  const bool mainThread = frameIndex < 0;
  Command *command = unit->getCurrentCommand();
  const auto *hct = dynamic_cast<const HarvestCommandType *>(command->getCommandType());
  World *world = UnitTasks::worldOf(unit);
  Unit *store = world->nearestStore(unit->getPos(), unit->getFactionIndex(), unit->getLoadType());
  // With no store to take the load the order ends, and the load stays on the unit.
  if (store == nullptr) {
    if (mainThread) unit->finishCommand();
    return;
  }
  UnitTasks::requireBasicPathFinder(world);
  const TravelState ts = pathFinder->findPath(unit, store->getCenteredPos(), nullptr, frameIndex);
  if (!mainThread) return;
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(
        __FILE__, __LINE__,
        Shared::Util::formatText(
            "[updateHarvest #3] unit->getPos() [%s] store->getCenteredPos() [%s]",
            unit->getPos().toString().c_str(), store->getCenteredPos().toString().c_str()));
  }
  const ResourceType *loadType = unit->getLoadType();
  // The load may be of a type that this order cannot harvest, so the carrying skill is then taken
  // from a command that matches the load.
  if (ts == tsMoving) {
    const HarvestCommandType *loaded =
        hct != nullptr && hct->canHarvest(loadType) ? hct : harvestCommandFor(unit, loadType, hct);
    if (loaded != nullptr) unit->setCurrSkill(loaded->getMoveLoadedSkillType());
  }
  if (!world->getMap()->isNextTo(unit, store)) return;

  Faction *faction = unit->getFaction();
  // Worked out before the load count is cleared below. The faction's stock and the statistics both
  // receive this scaled amount.
  const int amount = unloadedAmount(world, unit);
  faction->incResourceAmount(loadType, amount);
  world->getStats()->harvest(faction->getIndex(), amount);
  if (ScriptManager *scriptManager = world->getScriptManager(); scriptManager != nullptr) {
    scriptManager->onResourceHarvested();
  }
  // The old path led to the store, so it is dropped before the next trip.
  unit->getPath()->clear();
  unit->setCurrSkill(scStop);
  unit->setLoadCount(0);
  // Gathering and searching may have moved the order's position; restoring it sends the now empty
  // unit back towards its original target on the next update.
  command->restoreOriginalPos();
}

// Tries the cheapest answer first: gather if a resource is in reach, else walk to the ordered
// cell, else ask for another cell when the way is blocked, and at last search around the order or
// finish it.
void UnitUpdater::goForResources(Unit *unit, int frameIndex) {
  const bool mainThread = frameIndex < 0;
  Command *command = unit->getCurrentCommand();
  const auto *hct = dynamic_cast<const HarvestCommandType *>(command->getCommandType());
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  if (!worldMap->isInside(command->getPos()) ||
      worldMap->getSurfaceCell(Map::toSurfaceCoords(command->getPos())) == nullptr) {
    return;
  }
  const Resource *r2 = resourceAt(worldMap, command->getPos());
  if (r2 == nullptr || hct == nullptr || !hct->canHarvest(r2->getType())) {
    // A worker leaves the order alone here, as both outcomes would change it. On the main thread a
    // successful search only sets a new target, which the next update walks to.
    if (mainThread) {
      unit->setCurrSkill(scStop);
      if (!searchForResource(unit, hct)) unit->finishCommand();
    }
    return;
  }
  const ResourceType *resourceType = r2->getType();
  const int reach = unit->getType()->getSize();
  UnitTasks::requireBasicPathFinder(world);
  // A negative x means that no cell has been found; this is tested before the second path request.
  Vec2i found(-1, -1);
  // Shared by the first search and the one made when the unit is blocked. It writes to found even
  // when it returns false, and the code below uses that cell. On a worker frame true only ends the
  // call, with no change to the unit.
  const auto harvestsFound = [&](bool askPeers) {
    const bool ok = worldMap->findNearbyResource(frameIndex, unit->getPos(), resourceType, found,
                                                 reach, unit, askPeers);
    if (!ok || !withinHarvestReach(unit, command->getPos(), found)) return false;
    if (mainThread) unit->setLastHarvestResourceTarget(nullptr);
    if (resourceAt(worldMap, found) == nullptr) return false;
    if (mainThread) startHarvesting(world, unit, command, hct, found, resourceType);
    return true;
  };
  if (harvestsFound(false)) return;

  if (mainThread) unit->setLastHarvestResourceTarget(&found);
  UnitTasks::requireBasicPathFinder(world);
  bool wasStuck = false;
  TravelState ts = pathFinder->findPath(unit, command->getPos(), &wasStuck, frameIndex);
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch) && mainThread) {
    unit->logSynchData(__FILE__, __LINE__,
                       Shared::Util::formatText("[updateHarvest] targetPos [%s]",
                                                command->getPos().toString().c_str()));
  }
  if (ts == tsMoving && mainThread) unit->setCurrSkill(hct->getMoveSkillType());
  // Being blocked often means the ordered cell is crowded, so the search is repeated with askPeers
  // set before another path is tried.
  if ((wasStuck || ts == tsBlocked) && unit->isAlive()) {
    if (harvestsFound(true)) return;
    if (mainThread) unit->setLastHarvestResourceTarget(&found);
    if (found.x >= 0) {
      // Cleared so that the last check judges the second path request and not the first.
      wasStuck = false;
      UnitTasks::requireBasicPathFinder(world);
      ts = pathFinder->findPath(unit, found, &wasStuck, frameIndex);
      if (ts == tsMoving && mainThread) {
        unit->setCurrSkill(hct->getMoveSkillType());
        // The order moves only once a path to the new cell is under way; otherwise it keeps its
        // old destination.
        command->setPos(found);
      }
    }
  }
  // A result of tsBlocked without wasStuck does not get here, so the unit keeps its order and
  // tries again on the next update.
  if (wasStuck && mainThread) {
    unit->setCurrSkill(scStop);
    if (!searchForResource(unit, hct)) unit->finishCommand();
  }
}

// Each call counts as one finished harvest cycle at the target cell set by startHarvesting.
void UnitUpdater::gather(Unit *unit) {
  Command *command = unit->getCurrentCommand();
  const auto *hct = dynamic_cast<const HarvestCommandType *>(command->getCommandType());
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  const Vec2i cell = unit->getTargetPos();
  const Resource *res = resourceAt(worldMap, cell);
  const ResourceType *loadType = unit->getLoadType();
  // The resource may have run out since the last cycle. Leaving the harvest skill makes the next
  // updateHarvest choose between returning the load and looking for more.
  if (res == nullptr) {
    const HarvestCommandType *loaded =
        hct != nullptr ? hct : harvestCommandFor(unit, loadType, hct);
    unit->setCurrSkill(loaded != nullptr
                           ? static_cast<const SkillType *>(loaded->getStopLoadedSkillType())
                           : unit->getType()->getFirstSkillTypeOfClass(scStop));
    return;
  }
  // Types are compared by name, and a missing load type counts as a mismatch.
  const bool sameName = loadType != nullptr && loadType->getName() == res->getType()->getName();
  const bool harvestable = hct != nullptr && hct->canHarvest(res->getType());
  if (!harvestable || !sameName) {
    const HarvestCommandType *loaded =
        sameName && harvestable ? hct : harvestCommandFor(unit, loadType, hct);
    if (loaded != nullptr) {
      unit->setCurrSkill(loaded->getStopLoadedSkillType());
    } else {
      unit->setCurrSkill(scStop);
    }
    unit->getPath()->clear();
    return;
  }

  unit->incProgress2();
  unit->setLastHarvestedPos(cell);
  // With 3 hits per unit, two calls return here and the third adds one unit and resets the
  // counter.
  if (unit->getProgress2() < hct->getHitsPerUnit()) return;
  if (unit->getLoadCount() < hct->getMaxLoad()) {
    unit->setProgress2(0);
    unit->setLoadCount(unit->getLoadCount() + 1);
    SurfaceCell *sc = worldMap->getSurfaceCell(Map::toSurfaceCoords(cell));
    // True means the cell is used up. The resource and its cache entry are then removed together,
    // and the unit stops with whatever it holds, even below its maximum.
    if (sc->decAmount(1)) {
      sc->deleteResource();
      world->removeResourceTargetFromCache(cell);
      unit->setCurrSkill(hct->getStopLoadedSkillType());
    }
  }
  // Tested after the increment, so the call that lifts the load from 9 to a maximum of 10 also
  // ends the gathering.
  if (unit->getLoadCount() >= hct->getMaxLoad()) {
    unit->setCurrSkill(hct->getStopLoadedSkillType());
    unit->getPath()->clear();
  }
}

// Replaces a return order whose position holds a working store of the unit's own faction with a
// harvest order aimed at the last harvested cell. The emergency state on the new order makes
// updateHarvest deliver the load first.
void UnitUpdater::updateHarvestEmergencyReturn(Unit *unit, int frameIndex) {
  if (frameIndex >= 0) return;
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, __LINE__, "[updateHarvestEmergencyReturn]");
  }
  Command *command = unit->getCurrentCommand();
  World *world = UnitTasks::worldOf(unit);
  const Map *worldMap = world->getMap();
  if (!worldMap->isInside(command->getPos())) return;
  const Unit *store = worldMap->getCell(command->getPos())->getUnit(unit->getCurrField());
  const ResourceType *loadType = unit->getLoadType();
  // If one of these conditions fails, the return order simply stays current.
  if (store == nullptr || store->getFactionIndex() != unit->getFactionIndex() ||
      !store->isOperative() || loadType == nullptr ||
      store->getType()->getStoredAmount(loadType) <= 0) {
    return;
  }
  const HarvestCommandType *hct =
      unit->getType()->getFirstHarvestCommand(loadType, unit->getFaction());
  if (hct == nullptr) return;

  const NetworkCommand record(world, nctGiveCommand, unit->getId(), hct->getId(),
                              unit->getLastHarvestedPos(), -1, -1, -1, false, cst_None, -1, -1);
  Command *harvest = Commander(world).buildCommand(&record);
  // The state is set before the order is checked and handed over, so the unit's first harvest
  // update already sees it.
  harvest->setStateType(cst_EmergencyReturnResource);
  harvest->setStateValue(emergencyReturnStateValue);
  // A refused order was not given to the unit, so it is freed here, and the return order is
  // finished instead.
  if (unit->checkCommand(harvest).result != crSuccess) {
    delete harvest;
    unit->setCurrSkill(scStop);
    unit->finishCommand();
    return;
  }
  // The return order is not used again.
  unit->replaceCurrCommand(harvest);
  // Freed only after the replacement, so the unit does not hold a pointer to a deleted order.
  delete command;
  unit->setCurrSkill(hct->getStopLoadedSkillType());
}

}  // namespace Game
}  // namespace Vrell
