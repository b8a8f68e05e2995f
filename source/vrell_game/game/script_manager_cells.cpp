// The scripts' cell triggers: after every change of a unit's cells each registered trigger is
// tested against the unit that moved. The ordered list is walked while callbacks register and
// unregister, so removals wait until no pass runs.
#include <algorithm>
#include <limits>
#include <string>

#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec4i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

CellTriggerEvent record(int type, int sourceId, int destId, const Vec2i &destPos,
                        const Vec2i &destPosEnd = Vec2i()) {
  CellTriggerEvent event;
  event.type = type;
  event.sourceId = sourceId;
  event.destId = destId;
  event.destPos = destPos;
  event.destPosEnd = destPosEnd;
  return event;
}

// The first cell of the rectangle, x outer and y inner, both ascending, at which the unit's own
// footprint holds its position; none when the rectangle holds none (or is empty). Only the cells
// from pos - (size - 1) to pos can hold it, so the first is found without walking the rectangle:
// an any-unit area is tested on every move of every unit.
bool firstAreaCell(const Map &map, const Unit *unit, const Vec2i &from, const Vec2i &to,
                   Vec2i *cell) {
  const Vec2i pos = unit->getPos();
  const int size = unit->getType()->getSize();
  const Vec2i first(std::max(from.x, pos.x - size + 1), std::max(from.y, pos.y - size + 1));
  if (first.x > std::min(to.x, pos.x) || first.y > std::min(to.y, pos.y)) return false;
  // The map's own test decides the rest (a position off the map is in no footprint).
  if (!map.isInFootprint(unit->getType(), first, pos)) return false;
  *cell = first;
  return true;
}

// Inside the destination's footprint or within two cells of it.
bool reachesUnit(const Map &map, const Unit *dest, const Unit *mover) {
  return map.isInFootprint(dest->getType(), dest->getPos(), mover->getPos()) ||
         map.isNextToFootprint(dest->getType(), dest->getPos(), mover->getPos());
}

}  // namespace

int ScriptManager::newEventId() {
  // A saved game may set the counter anywhere in the int range.
  if (currentEventId == std::numeric_limits<int>::max()) {
    throw korvane_runtime_error("no event ids are left for timers and cell triggers");
  }
  return currentEventId++;
}

int ScriptManager::addCellTriggerEvent(const CellTriggerEvent &event) {
  if (CellTriggerEventList.size() >= maxScriptCellTriggers) {
    throw korvane_runtime_error("too many cell triggers (at most " +
                                std::to_string(maxScriptCellTriggers) + ")");
  }
  const int id = newEventId();
  CellTriggerEventList[id] = event;
  return id;
}

int ScriptManager::registerCellTriggerEventForUnitToUnit(int sourceUnitId, int destUnitId) {
  const int id = addCellTriggerEvent(record(unitToUnit, sourceUnitId, destUnitId, Vec2i()));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Unit: %d will trigger cell event when reaching unit: %d, eventId = %d\n",
                sourceUnitId, destUnitId, id);
  return id;
}

int ScriptManager::registerCellTriggerEventForUnitToLocation(int unitId, const Vec2i &pos) {
  const int id = addCellTriggerEvent(record(unitToLocation, unitId, 0, pos));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Unit: %d will trigger cell event when reaching pos: %s, eventId = %d\n", unitId,
                pos.toString().c_str(), id);
  return id;
}

int ScriptManager::registerCellTriggerEventForFactionToUnit(int factionIndex, int destUnitId) {
  const int id = addCellTriggerEvent(record(factionToUnit, factionIndex, destUnitId, Vec2i()));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Faction: %d will trigger cell event when reaching unit: %d, eventId = %d\n",
                factionIndex, destUnitId, id);
  return id;
}

int ScriptManager::registerCellTriggerEventForFactionToLocation(int factionIndex,
                                                                const Vec2i &pos) {
  const int id = addCellTriggerEvent(record(factionToLocation, factionIndex, 0, pos));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Faction: %d will trigger cell event when reaching pos: %s, eventId = %d\n",
                factionIndex, pos.toString().c_str(), id);
  return id;
}

int ScriptManager::registerCellAreaTriggerEventForUnitToLocation(int unitId, const Vec4i &area) {
  const int id = addCellTriggerEvent(
      record(areaUnitToLocation, unitId, 0, Vec2i(area.x, area.y), Vec2i(area.z, area.w)));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Unit: %d will trigger cell event when reaching area: %s, eventId = %d\n", unitId,
                area.toString().c_str(), id);
  return id;
}

int ScriptManager::registerCellAreaTriggerEventForFactionToLocation(int factionIndex,
                                                                    const Vec4i &area) {
  const int id = addCellTriggerEvent(
      record(areaFactionToLocation, factionIndex, 0, Vec2i(area.x, area.y), Vec2i(area.z, area.w)));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " Faction: %d will trigger cell event when reaching area: %s, eventId = %d\n",
                factionIndex, area.toString().c_str(), id);
  return id;
}

int ScriptManager::registerCellAreaTriggerEvent(const Vec4i &area) {
  const int id =
      addCellTriggerEvent(record(anyUnitArea, -1, 0, Vec2i(area.x, area.y), Vec2i(area.z, area.w)));
  KORVANE_TRACE(SystemFlags::debugLUA,
                " trigger cell event when any unit reaches area: %s, eventId = %d\n",
                area.toString().c_str(), id);
  return id;
}

void ScriptManager::countCellMarker(const Vec2i &surfacePos) {
  const std::pair<int, int> key(surfacePos.x, surfacePos.y);
  if (scriptMarkedCells.size() >= maxScriptCellMarkers && scriptMarkedCells.count(key) == 0) {
    throw korvane_runtime_error("too many cell markers (at most " +
                                std::to_string(maxScriptCellMarkers) + ")");
  }
  scriptMarkedCells.insert(key);
}

void ScriptManager::uncountCellMarker(const Vec2i &surfacePos) {
  scriptMarkedCells.erase(std::pair<int, int>(surfacePos.x, surfacePos.y));
}

int ScriptManager::getCellTriggerEventCount(int eventId) const {
  const auto found = CellTriggerEventList.find(eventId);
  return found != CellTriggerEventList.end() ? found->second.triggerCount : 0;
}

void ScriptManager::unregisterCellTriggerEvent(int eventId) {
  if (CellTriggerEventList.count(eventId) != 0) {
    if (inCellTriggerEvent) {
      unRegisterCellTriggerEventList.push_back(eventId);
    } else {
      CellTriggerEventList.erase(eventId);
    }
  }
  if (inCellTriggerEvent) return;
  for (const int deferred : unRegisterCellTriggerEventList) CellTriggerEventList.erase(deferred);
  unRegisterCellTriggerEventList.clear();
}

bool ScriptManager::cellTriggerFires(CellTriggerEvent &event, const Unit *movingUnit) {
  const Map &map = *world->getMap();
  const bool isSource = movingUnit->getId() == event.sourceId;
  const bool ofFaction = movingUnit->getFactionIndex() == event.sourceId;
  switch (event.type) {
    case unitToUnit:
    case factionToUnit: {
      if (!(event.type == unitToUnit ? isSource : ofFaction)) return false;
      // A corpse lies on the map for a while; a meeting with it is none.
      const Unit *dest = world->findUnitById(event.destId);
      return dest != nullptr && dest->isAlive() && reachesUnit(map, dest, movingUnit);
    }
    case unitToLocation:
    case factionToLocation:
      return (event.type == unitToLocation ? isSource : ofFaction) &&
             map.isInFootprint(movingUnit->getType(), event.destPos, movingUnit->getPos());
    case areaUnitToLocation:
    case areaFactionToLocation: {
      if (!(event.type == areaUnitToLocation ? isSource : ofFaction)) return false;
      std::map<Vec2i, bool> &cache = event.areaTestCache[movingUnit->getType()->getSize()];
      const auto known = cache.find(movingUnit->getPos());
      if (known != cache.end()) return known->second;
      Vec2i cell;
      const bool inside = firstAreaCell(map, movingUnit, event.destPos, event.destPosEnd, &cell);
      cache[movingUnit->getPos()] = inside;
      return inside;
    }
    case anyUnitArea: {
      Vec2i cell;
      const bool inside = firstAreaCell(map, movingUnit, event.destPos, event.destPosEnd, &cell);
      const auto wasInside = event.unitsInArea.find(movingUnit->getId());
      if (wasInside == event.unitsInArea.end()) {
        if (!inside) return false;
        currentAreaEntryUnitId = movingUnit->getId();
        event.unitsInArea[movingUnit->getId()] = cell.toString();
        return true;
      }
      if (inside) return false;
      currentAreaExitUnitId = movingUnit->getId();
      event.unitsInArea.erase(wasInside);
      return true;
    }
    default:
      return false;
  }
}

void ScriptManager::onCellTriggerEvent(const Unit *movingUnit) {
  if (CellTriggerEventList.empty() || resumeNode != nullptr || world == nullptr) return;
  KORVANE_TRACE(SystemFlags::debugLUA, " unit = %d triggers = %d\n",
                movingUnit != nullptr ? movingUnit->getId() : -1,
                static_cast<int>(CellTriggerEventList.size()));
  unregisterCellTriggerEvent(-1);
  inCellTriggerEvent = true;
  // A callback's error leaves the flag set, so removals stay deferred until a pass completes;
  // the depth still drops, so that a later pass can complete.
  struct Depth {
    int &count;
    explicit Depth(int &count) : count(count) { ++count; }
    ~Depth() { --count; }
  } depth(cellTriggerPassDepth);

  // Walked by id: callbacks register triggers (tested in this pass) and only queue removals;
  // a restart of the scripts may empty the list.
  int id = 0;
  for (auto entry = movingUnit != nullptr ? CellTriggerEventList.begin()
                                          : CellTriggerEventList.end();
       entry != CellTriggerEventList.end(); entry = CellTriggerEventList.upper_bound(id)) {
    id = entry->first;
    currentAreaEntryUnitId = 0;
    currentAreaExitUnitId = 0;
    currentCellTriggeredUnitId = 0;
    if (!cellTriggerFires(entry->second, movingUnit)) continue;
    currentCellTriggeredUnitId = movingUnit->getId();
    currentCellTriggeredEventId = id;
    ++entry->second.triggerCount;
    callScriptFunction("cellTriggerEvent");
  }
  if (cellTriggerPassDepth == 1) inCellTriggerEvent = false;
}

}  // namespace Game
}  // namespace Vrell
