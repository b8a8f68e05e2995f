// The scripts' timers and cell triggers, by the names the scripts call them.
#include "game/script_api.h"
#include "game/script_manager.h"
#include "lua/lua_arguments.h"

namespace Vrell {
namespace Game {

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;

namespace {

// The manager starts the timer and its int result goes to the script, which needs it to name the
// timer in later calls.
int startTimerEvent(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptApi("startTimerEvent").startTimerEvent());
  return args.getReturnCount();
}

// Unlike startTimerEvent, this one takes an int from the script and passes it to the manager as it
// is, with no range check here.
int startEfficientTimerEvent(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("startEfficientTimerEvent");
  args.returnInt(manager.startEfficientTimerEvent(args.getInt(-1)));
  return args.getReturnCount();
}

// Shared body for manager methods that take one int and answer with one. The trace name comes as
// an ordinary parameter because a string literal cannot be a template argument, so each script
// function needs a small wrapper with the signature Lua expects.
template <int (ScriptManager::*operation)(int)>
int timerOperation(LuaHandle *L, const char *name) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi(name);
  args.returnInt((manager.*operation)(args.getInt(-1)));
  return args.getReturnCount();
}

int stopTimerEvent(LuaHandle *L) {
  return timerOperation<&ScriptManager::stopTimerEvent>(L, "stopTimerEvent");
}

int resetTimerEvent(LuaHandle *L) {
  return timerOperation<&ScriptManager::resetTimerEvent>(L, "resetTimerEvent");
}

// Asks with the timer's id and returns whole seconds, so a script sees no fraction.
int timerEventSecondsElapsed(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("timerEventSecondsElapsed");
  args.returnInt(manager.timerEventSecondsElapsed(args.getInt(-1)));
  return args.getReturnCount();
}

// Shared body for the queries about the event being handled. They take no script argument: the id
// is read from the manager at the moment of the call, so a script that needs it later has to store
// it.
template <int (ScriptManager::*getter)() const>
int currentId(LuaHandle *L, const char *name) {
  LuaArguments args(L);
  args.returnInt((enterScriptApi(name).*getter)());
  return args.getReturnCount();
}

int triggeredTimerEventId(LuaHandle *L) {
  return currentId<&ScriptManager::getCurrentTimerTriggeredEventId>(L, "triggeredTimerEventId");
}

// The trigger and the unit that set it off are two separate values in the manager;
// triggeredCellEventUnitId gives the unit.
int triggeredCellEventId(LuaHandle *L) {
  return currentId<&ScriptManager::getCurrentCellTriggeredEventId>(L, "triggeredCellEventId");
}

int triggeredCellEventUnitId(LuaHandle *L) {
  return currentId<&ScriptManager::getCurrentCellTriggeredUnitId>(L, "triggeredCellEventUnitId");
}

// Entry and exit are kept apart in the manager, so a script asks for the one that fits the event
// it handles.
int triggeredEventAreaEntryUnitId(LuaHandle *L) {
  return currentId<&ScriptManager::getCurrentAreaEntryUnitId>(L, "triggeredEventAreaEntryUnitId");
}

int triggeredEventAreaExitUnitId(LuaHandle *L) {
  return currentId<&ScriptManager::getCurrentAreaExitUnitId>(L, "triggeredEventAreaExitUnitId");
}

// A source (unit id or faction index) and a destination unit id.
template <int (ScriptManager::*registration)(int, int)>
int registerToUnit(LuaHandle *L, const char *name) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi(name);
  // The source is the first script argument. Whether it means a unit or a faction depends on the
  // manager method in the template argument; nothing here can tell them apart, as both are plain
  // ints.
  const int source = args.getInt(-2);
  args.returnInt((manager.*registration)(source, args.getInt(-1)));
  return args.getReturnCount();
}

// A source and a cell {x, y}.
template <int (ScriptManager::*registration)(int, const Shared::Graphics::Vec2i &)>
int registerToLocation(LuaHandle *L, const char *name) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi(name);
  const int source = args.getInt(-2);
  // The manager's int result goes back to the script, as in the other registrations, for use with
  // getCellTriggerEventCount and unregisterCellTriggerEvent.
  args.returnInt((manager.*registration)(source, args.getVec2i(-1)));
  return args.getReturnCount();
}

// A source and a rectangle {x1, y1, x2, y2}.
template <int (ScriptManager::*registration)(int, const Shared::Graphics::Vec4i &)>
int registerToArea(LuaHandle *L, const char *name) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi(name);
  const int source = args.getInt(-2);
  // The four numbers are passed on in the script's order, without sorting the corners: {5, 5, 9,
  // 9} reaches the manager as exactly that.
  args.returnInt((manager.*registration)(source, args.getVec4i(-1)));
  return args.getReturnCount();
}

// Each registration wrapper names its function in three places: the template argument, the trace
// name and the table entry. Keep them in step when copying one; a wrong template argument of the
// same signature still compiles and registers another kind of trigger.
int registerCellTriggerEventForUnitToUnit(LuaHandle *L) {
  return registerToUnit<&ScriptManager::registerCellTriggerEventForUnitToUnit>(
      L, "registerCellTriggerEventForUnitToUnit");
}

int registerCellTriggerEventForFactionToUnit(LuaHandle *L) {
  return registerToUnit<&ScriptManager::registerCellTriggerEventForFactionToUnit>(
      L, "registerCellTriggerEventForFactionToUnit");
}

int registerCellTriggerEventForUnitToLocation(LuaHandle *L) {
  return registerToLocation<&ScriptManager::registerCellTriggerEventForUnitToLocation>(
      L, "registerCellTriggerEventForUnitToLocation");
}

int registerCellTriggerEventForFactionToLocation(LuaHandle *L) {
  return registerToLocation<&ScriptManager::registerCellTriggerEventForFactionToLocation>(
      L, "registerCellTriggerEventForFactionToLocation");
}

int registerCellAreaTriggerEventForUnitToLocation(LuaHandle *L) {
  return registerToArea<&ScriptManager::registerCellAreaTriggerEventForUnitToLocation>(
      L, "registerCellAreaTriggerEventForUnitToLocation");
}

int registerCellAreaTriggerEventForFactionToLocation(LuaHandle *L) {
  return registerToArea<&ScriptManager::registerCellAreaTriggerEventForFactionToLocation>(
      L, "registerCellAreaTriggerEventForFactionToLocation");
}

// Has no source, just the rectangle, so registerToArea with its two arguments does not fit and the
// body is written out.
int registerCellAreaTriggerEvent(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("registerCellAreaTriggerEvent");
  args.returnInt(manager.registerCellAreaTriggerEvent(args.getVec4i(-1)));
  return args.getReturnCount();
}

// Takes the id that a registration returned; the count itself is kept by the manager.
int getCellTriggerEventCount(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("getCellTriggerEventCount");
  args.returnInt(manager.getCellTriggerEventCount(args.getInt(-1)));
  return args.getReturnCount();
}

// Gives no result to the script, so a script cannot learn from the call whether the id was known.
int unregisterCellTriggerEvent(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("unregisterCellTriggerEvent");
  manager.unregisterCellTriggerEvent(args.getInt(-1));
  return args.getReturnCount();
}

// Pairs each script name with its function by hand. The order has no effect on the lookup as long
// as the names stay unique, and a new function becomes callable through its entry here alone.
const ScriptApiFunction triggerApi[] = {
    {"registerCellTriggerEventForUnitToUnit", registerCellTriggerEventForUnitToUnit},
    {"registerCellTriggerEventForUnitToLocation", registerCellTriggerEventForUnitToLocation},
    {"registerCellTriggerEventForFactionToUnit", registerCellTriggerEventForFactionToUnit},
    {"registerCellTriggerEventForFactionToLocation", registerCellTriggerEventForFactionToLocation},
    {"registerCellAreaTriggerEventForUnitToLocation",
     registerCellAreaTriggerEventForUnitToLocation},
    {"registerCellAreaTriggerEventForFactionToLocation",
     registerCellAreaTriggerEventForFactionToLocation},
    {"registerCellAreaTriggerEvent", registerCellAreaTriggerEvent},
    {"getCellTriggerEventCount", getCellTriggerEventCount},
    {"unregisterCellTriggerEvent", unregisterCellTriggerEvent},
    {"startTimerEvent", startTimerEvent},
    {"startEfficientTimerEvent", startEfficientTimerEvent},
    {"resetTimerEvent", resetTimerEvent},
    {"stopTimerEvent", stopTimerEvent},
    {"timerEventSecondsElapsed", timerEventSecondsElapsed},
    {"triggeredCellEventId", triggeredCellEventId},
    {"triggeredTimerEventId", triggeredTimerEventId},
    {"triggeredEventAreaEntryUnitId", triggeredEventAreaEntryUnitId},
    {"triggeredEventAreaExitUnitId", triggeredEventAreaExitUnitId},
    {"triggeredCellEventUnitId", triggeredCellEventUnitId},
};

}  // namespace

// The table lies in the unnamed namespace, so this span is the way other files reach it; it points
// at static storage and can be kept.
std::span<const ScriptApiFunction> getTriggerScriptApi() {
  return triggerApi;
}

}  // namespace Game
}  // namespace Vrell
