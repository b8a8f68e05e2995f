// The world's events as the scripts hear of them: what the script may ask about an event is
// stored first, then its function of the event's name is called (no arguments, no results).
#include <cstdio>

#include "game/script_manager.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// The name comes from the unit's type, so two units of one type give the same text; scripts meet
// it both as a stored name and as a suffix of a function name.
std::string typeName(const Unit *unit) {
  return unit->getType()->getName(false);
}

}  // namespace

// Both values are stored before the first call because the script reads them through the getters.
// A unit of type "archer" calls "unitCreated" and then "unitCreatedOfType_archer". The suffix is
// read from the unit again, not from lastCreatedUnitName, which another creation event during the
// first call would have replaced.
void ScriptManager::onUnitCreated(const Unit *unit) {
  KORVANE_TRACE(SystemFlags::debugLUA, " unit id = %d\n", unit->getId());
  // Without a world, or while resumeNode is set, the event is dropped whole: no stored value
  // changes and no script function runs.
  if (world == nullptr || resumeNode != nullptr) return;
  lastCreatedUnitName = typeName(unit);
  lastCreatedUnitId = unit->getId();
  callScriptFunction("unitCreated");
  callScriptFunction("unitCreatedOfType_" + typeName(unit));
}

// A death also counts as an attack: the dead unit becomes the last attacked one too, and a killer
// that is found becomes the last attacking one.
void ScriptManager::onUnitDied(const Unit *unit) {
  KORVANE_TRACE(SystemFlags::debugLUA, " unit id = %d\n", unit->getId());
  if (world == nullptr || resumeNode != nullptr) return;
  const int killerId = unit->getLastAttackerUnitId();
  if (killerId >= 0) {
    if (const Unit *killer = world->findUnitById(killerId); killer != nullptr) {
      lastAttackingUnitName = typeName(killer);
      lastDeadUnitKillerName = lastAttackingUnitName;
      lastAttackingUnitId = killer->getId();
      lastDeadUnitKillerId = lastAttackingUnitId;
    } else {
      // The attacker may have left the world before its victim died. An empty name and -1 then
      // keep the script from taking the killer of an earlier death for this one.
      lastDeadUnitKillerName.clear();
      lastDeadUnitKillerId = -1;
    }
  }
  lastAttackedUnitName = typeName(unit);
  lastAttackedUnitId = unit->getId();
  lastDeadUnitName = lastAttackedUnitName;
  lastDeadUnitId = lastAttackedUnitId;
  lastDeadUnitCauseOfDeath = unit->getCauseOfDeath();
  callScriptFunction("unitDied");
}

void ScriptManager::onUnitAttacked(const Unit *unit) {
  KORVANE_TRACE(SystemFlags::debugLUA, " unit id = %d\n", unit->getId());
  if (world == nullptr || resumeNode != nullptr) return;
  lastAttackedUnitName = typeName(unit);
  lastAttackedUnitId = unit->getId();
  callScriptFunction("unitAttacked");
}

void ScriptManager::onUnitAttacking(const Unit *unit) {
  KORVANE_TRACE(SystemFlags::debugLUA, " unit id = %d\n", unit->getId());
  if (world == nullptr || resumeNode != nullptr) return;
  lastAttackingUnitName = typeName(unit);
  lastAttackingUnitId = unit->getId();
  callScriptFunction("unitAttacking");
}

void ScriptManager::onResourceHarvested() {
  KORVANE_TRACE(SystemFlags::debugLUA, "\n");
  if (world == nullptr || resumeNode != nullptr) return;
  callScriptFunction("resourceHarvested");
}

// Unlike the unit events, this one tests neither world nor resumeNode. The result is stored first
// so that the script's gameOver function can already ask for it.
void ScriptManager::onGameOver(bool won) {
  KORVANE_TRACE(SystemFlags::debugLUA, " won = %d\n", won);
  gameWon = won;
  callScriptFunction("gameOver");
}

void ScriptManager::onUnitTriggerEvent(const Unit *unit, int event) {
  // Every unit reports every change: the common case of no watched unit costs one test.
  if (UnitTriggerEventList.empty()) return;
  // Only the unit's id decides; the value stored beside it in the map is not compared with the
  // event.
  if (UnitTriggerEventList.find(unit->getId()) == UnitTriggerEventList.end()) return;
  KORVANE_TRACE(SystemFlags::debugLUA, " unit id = %d event = %d\n", unit->getId(), event);
  lastUnitTriggerEventUnitId = unit->getId();
  lastUnitTriggerEventType = event;
  callScriptFunction("unitTriggerEvent");
}

void ScriptManager::onDayNightTriggerEvent() {
  if (!registeredDayNightEvent || world == nullptr) return;
  const bool isDay = getIsDayTime();
  // Status 1 means day was reported last, 2 night, and any other value neither. From 0 by day it
  // becomes 1 and the script is called; the next call by day returns; the first by night sets 2
  // and calls again. So the script hears of changes, not of every check.
  if (lastDayNightTriggerStatus != 1 && isDay) {
    lastDayNightTriggerStatus = 1;
  } else if (lastDayNightTriggerStatus == 2 || isDay) {
    return;
  } else {
    lastDayNightTriggerStatus = 2;
  }
  std::printf("Triggering daynight event isDay: %d [%f]\n", isDay ? 1 : 0,
              static_cast<double>(getTimeOfDay()));
  callScriptFunction("dayNightTriggerEvent");
}

// Needs a world: onDayNightTriggerEvent tests for one before it asks.
bool ScriptManager::getIsDayTime() const {
  return world->getTimeFlow()->isDay();
}

float ScriptManager::getTimeOfDay() const {
  return world->getTimeFlow()->getTime();
}

// Each use defines one getter, and #member puts the field's name into the trace. The text getters
// return a reference to the field itself, so what it shows changes with the next event.
#define KORVANE_LAST_EVENT_GETTER(type, name, member)         \
  type ScriptManager::name() const {                          \
    KORVANE_TRACE(SystemFlags::debugLUA, " [%s]\n", #member); \
    return member;                                            \
  }

KORVANE_LAST_EVENT_GETTER(const std::string &, getLastCreatedUnitName, lastCreatedUnitName)
KORVANE_LAST_EVENT_GETTER(int, getLastCreatedUnitId, lastCreatedUnitId)
KORVANE_LAST_EVENT_GETTER(const std::string &, getLastDeadUnitName, lastDeadUnitName)
KORVANE_LAST_EVENT_GETTER(int, getLastDeadUnitId, lastDeadUnitId)
KORVANE_LAST_EVENT_GETTER(int, getLastDeadUnitCauseOfDeath, lastDeadUnitCauseOfDeath)
KORVANE_LAST_EVENT_GETTER(const std::string &, getLastDeadUnitKillerName, lastDeadUnitKillerName)
KORVANE_LAST_EVENT_GETTER(int, getLastDeadUnitKillerId, lastDeadUnitKillerId)
KORVANE_LAST_EVENT_GETTER(const std::string &, getLastAttackedUnitName, lastAttackedUnitName)
KORVANE_LAST_EVENT_GETTER(int, getLastAttackedUnitId, lastAttackedUnitId)
KORVANE_LAST_EVENT_GETTER(const std::string &, getLastAttackingUnitName, lastAttackingUnitName)
KORVANE_LAST_EVENT_GETTER(int, getLastAttackingUnitId, lastAttackingUnitId)

#undef KORVANE_LAST_EVENT_GETTER

}  // namespace Game
}  // namespace Vrell
