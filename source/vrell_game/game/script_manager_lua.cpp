// The game's functions as the scripts call them: each reads its arguments counted from the last
// one (surplus leading ones are ignored), acts on the active script manager and pushes its
// results. Nothing here catches: a bad argument or a failed operation ends the script's call.
#include <array>
#include <string>
#include <vector>

#include "game/script_api.h"
#include "game/script_manager.h"
#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaFunction;
using Shared::Lua::LuaHandle;
using Shared::Platform::korvane_runtime_error;

namespace {

// Every function here that acts on the manager reaches it through this call, so none needs a null
// test of its own: without a running manager the throw ends the script's call before anything is
// changed.
ScriptManager &active() {
  ScriptManager *manager = ScriptManager::getActiveScriptManager();
  if (manager == nullptr) throw korvane_runtime_error("No script manager is running", true);
  return *manager;
}

// In showMessage("greeting", "title") the text is at -2 and the header at -1. With an extra
// argument in front, both keep these positions, which is why the reading starts from the end.
int showMessage(LuaHandle *L) {
  LuaArguments args(L);
  active().showMessage(args.getString(-2), args.getString(-1));
  return args.getReturnCount();
}

// Three arguments are read: the text at -3, the header at -2 and the faction index at -1. The
// index is handed on as the script gave it.
int networkShowMessageForFaction(LuaHandle *L) {
  LuaArguments args(L);
  active().networkShowMessageForFaction(args.getString(-3), args.getString(-2), args.getInt(-1));
  return args.getReturnCount();
}

// The team number goes on unchanged, still counted from 1; the manager's method of the same name
// turns it into an index, so it must not be lowered here as well.
int networkShowMessageForTeam(LuaHandle *L) {
  LuaArguments args(L);
  active().networkShowMessageForTeam(args.getString(-3), args.getString(-2), args.getInt(-1));
  return args.getReturnCount();
}

int setDisplayText(LuaHandle *L) {
  LuaArguments args(L);
  active().setDisplayText(args.getString(-1));
  return args.getReturnCount();
}

// Reads no argument; args is there for the count of results that the function has to return.
int clearDisplayText(LuaHandle *L) {
  LuaArguments args(L);
  active().clearDisplayText();
  return args.getReturnCount();
}

int addConsoleText(LuaHandle *L) {
  LuaArguments args(L);
  active().addConsoleText(args.getString(-1));
  return args.getReturnCount();
}

using FormattedMember = void (ScriptManager::*)(const std::string &,
                                                const std::vector<const char *> &);

// The format and up to seven values; values that are neither texts nor numbers are absent.
int formattedText(LuaHandle *L, FormattedMember member, const char *memberName) {
  LuaArguments args(L);
  // The count includes the format, so a call with a format and two values counts 3. Unlike the
  // other functions, this one uses all its arguments, hence the exact limits instead of ignoring
  // surplus ones.
  const int count = args.getArgumentCount();
  if (count < 1 || count > ScriptManager::maxFormattedTextArguments) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "Invalid parameter count in method [%s] args = %d [argument count must be between 1 and "
        "%d]",
        memberName, count, ScriptManager::maxFormattedTextArguments));
  }
  // The room is tested before any argument is read, for one slot more than there are arguments.
  // Without it the call ends with no results and no text is shown.
  if (!args.hasStackRoom(count + 1)) return 0;
  // The format is the first argument and therefore lies at -count: with 3 arguments it is at -3,
  // and the values follow at -2 and -1.
  const std::string format = args.getString(-count);
  std::vector<const char *> values;
  // Holds bare pointers, not copies, in the order of the script's arguments, so the list is used
  // up within this call. An absent value still takes its place, which keeps the later values
  // matched to their parts of the format.
  for (int i = 1; i < count; ++i) values.push_back(args.getRawArgument(-count + i));
  (active().*member)(format, values);
  // The script gets its last argument back as the result: the last value or, when there are no
  // values, the format itself.
  args.returnArgument(-1);
  return args.getReturnCount();
}

// The three functions from here on differ only in the member they pass; the name beside it serves
// the error message about the argument count.
int addConsoleLangText(LuaHandle *L) {
  return formattedText(L, &ScriptManager::addConsoleLangText,
                       "Vrell::Game::ScriptManager::addConsoleLangText");
}

// Here the first argument is the format itself, while the Lang variant below takes it as a key of
// the scenario's translations.
int DisplayFormattedText(LuaHandle *L) {
  return formattedText(L, &ScriptManager::DisplayFormattedText,
                       "Vrell::Game::ScriptManager::DisplayFormattedText");
}

int DisplayFormattedLangText(LuaHandle *L) {
  return formattedText(L, &ScriptManager::DisplayFormattedLangText,
                       "Vrell::Game::ScriptManager::DisplayFormattedLangText");
}

// The getter is a template argument, so each use in the table becomes a separate plain function
// with the signature Lua needs, and no data has to be kept to tell them apart. The getter must
// return a reference to a text.
template <const std::string &(ScriptManager::*getter)() const>
int returnText(LuaHandle *L) {
  LuaArguments args(L);
  args.returnString((active().*getter)());
  return args.getReturnCount();
}

// The same for getters that return an int, such as the ids of units and the cause of death.
template <int (ScriptManager::*getter)() const>
int returnNumber(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt((active().*getter)());
  return args.getReturnCount();
}

// The value is fixed at compile time: the table uses the true form to register and the false form
// to unregister, and neither reads an argument.
template <bool registered>
int setDayNightRegistration(LuaHandle *L) {
  LuaArguments args(L);
  active().setRegisteredDayNightEvent(registered);
  return args.getReturnCount();
}

// The unit's id is the last argument; from then on onUnitTriggerEvent finds that id in its list
// and calls the script.
int registerUnitTriggerEvent(LuaHandle *L) {
  LuaArguments args(L);
  active().registerUnitTriggerEvent(args.getInt(-1));
  return args.getReturnCount();
}

int unregisterUnitTriggerEvent(LuaHandle *L) {
  LuaArguments args(L);
  active().unregisterUnitTriggerEvent(args.getInt(-1));
  return args.getReturnCount();
}

// Ties the name a script calls to its function. Entries without a function are looked up by the
// same name in registerLuaFunctions.
struct LuaEntry {
  const char *name;
  LuaFunction function;  // none: one of the game's tables (script_api.h)
};

// The names are what scenario scripts call, so renaming one breaks the scripts that use it. Some
// functions stand here under two spellings, as DisplayFormattedText and displayFormattedText do,
// and both entries must stay. A new entry with nullptr needs a function of exactly that name in
// the script API, or registration throws.
const LuaEntry luaEntries[] = {
    {"networkShowMessageForFaction", networkShowMessageForFaction},
    {"networkShowMessageForTeam", networkShowMessageForTeam},
    {"networkSetCameraPositionForFaction", nullptr},
    {"networkSetCameraPositionForTeam", nullptr},
    {"showMessage", showMessage},
    {"setDisplayText", setDisplayText},
    {"addConsoleText", addConsoleText},
    {"addConsoleLangText", addConsoleLangText},
    {"DisplayFormattedText", DisplayFormattedText},
    {"displayFormattedText", DisplayFormattedText},
    {"DisplayFormattedLangText", DisplayFormattedLangText},
    {"displayFormattedLangText", DisplayFormattedLangText},
    {"clearDisplayText", clearDisplayText},
    {"setCameraPosition", nullptr},
    {"createUnit", nullptr},
    {"createUnitNoSpacing", nullptr},
    {"destroyUnit", nullptr},
    {"giveKills", nullptr},
    {"morphToUnit", nullptr},
    {"moveToUnit", nullptr},
    {"playStaticSound", nullptr},
    {"playStreamingSound", nullptr},
    {"stopStreamingSound", nullptr},
    {"stopAllSound", nullptr},
    {"togglePauseGame", nullptr},
    {"playStaticVideo", nullptr},
    {"stopAllVideo", nullptr},
    {"giveResource", nullptr},
    {"givePositionCommand", nullptr},
    {"giveProductionCommand", nullptr},
    {"giveAttackCommand", nullptr},
    {"giveUpgradeCommand", nullptr},
    {"giveAttackStoppedCommand", nullptr},
    {"disableAi", nullptr},
    {"enableAi", nullptr},
    {"getAiEnabled", nullptr},
    {"disableConsume", nullptr},
    {"enableConsume", nullptr},
    {"getConsumeEnabled", nullptr},
    {"setPlayerAsWinner", nullptr},
    {"endGame", nullptr},
    {"startPerformanceTimer", nullptr},
    {"endPerformanceTimer", nullptr},
    {"getPerformanceTimerResults", nullptr},
    {"registerCellTriggerEventForUnitToUnit", nullptr},
    {"registerCellTriggerEventForUnitToLocation", nullptr},
    {"registerCellTriggerEventForFactionToUnit", nullptr},
    {"registerCellTriggerEventForFactionToLocation", nullptr},
    {"registerCellAreaTriggerEventForUnitToLocation", nullptr},
    {"registerCellAreaTriggerEventForFactionToLocation", nullptr},
    {"registerCellAreaTriggerEvent", nullptr},
    {"getCellTriggerEventCount", nullptr},
    {"unregisterCellTriggerEvent", nullptr},
    {"startTimerEvent", nullptr},
    {"startEfficientTimerEvent", nullptr},
    {"resetTimerEvent", nullptr},
    {"stopTimerEvent", nullptr},
    {"timerEventSecondsElapsed", nullptr},
    {"triggeredCellEventId", nullptr},
    {"triggeredTimerEventId", nullptr},
    {"triggeredEventAreaEntryUnitId", nullptr},
    {"triggeredEventAreaExitUnitId", nullptr},
    {"triggeredCellEventUnitId", nullptr},
    {"setRandomGenInit", nullptr},
    {"getRandomGen", nullptr},
    {"getWorldFrameCount", nullptr},
    {"startLocation", nullptr},
    {"isUnitAlive", nullptr},
    {"unitPosition", nullptr},
    {"setUnitPosition", nullptr},
    {"addCellMarker", nullptr},
    {"removeCellMarker", nullptr},
    {"showMarker", nullptr},
    {"unitFaction", nullptr},
    {"unitName", nullptr},
    {"resourceAmount", nullptr},
    {"lastCreatedUnitName", returnText<&ScriptManager::getLastCreatedUnitName>},
    {"lastCreatedUnit", returnNumber<&ScriptManager::getLastCreatedUnitId>},
    {"lastDeadUnitName", returnText<&ScriptManager::getLastDeadUnitName>},
    {"lastDeadUnit", returnNumber<&ScriptManager::getLastDeadUnitId>},
    {"lastDeadUnitCauseOfDeath", returnNumber<&ScriptManager::getLastDeadUnitCauseOfDeath>},
    {"lastDeadUnitKillerName", returnText<&ScriptManager::getLastDeadUnitKillerName>},
    {"lastDeadUnitKiller", returnNumber<&ScriptManager::getLastDeadUnitKillerId>},
    {"lastAttackedUnitName", returnText<&ScriptManager::getLastAttackedUnitName>},
    {"lastAttackedUnit", returnNumber<&ScriptManager::getLastAttackedUnitId>},
    {"lastAttackingUnitName", returnText<&ScriptManager::getLastAttackingUnitName>},
    {"lastAttackingUnit", returnNumber<&ScriptManager::getLastAttackingUnitId>},
    {"unitCount", nullptr},
    {"unitCountOfType", nullptr},
    {"isGameOver", nullptr},
    {"gameWon", nullptr},
    {"getSystemMacroValue", nullptr},
    {"scenarioDir", nullptr},
    {"getPlayerName", nullptr},
    {"playerName", nullptr},
    {"loadScenario", nullptr},
    {"getUnitsForFaction", nullptr},
    {"getUnitCurrentField", nullptr},
    {"isFreeCellsOrHasUnit", nullptr},
    {"isFreeCells", nullptr},
    {"humanFaction", nullptr},
    {"highlightUnit", nullptr},
    {"unhighlightUnit", nullptr},
    {"giveStopCommand", nullptr},
    {"selectUnit", nullptr},
    {"unselectUnit", nullptr},
    {"addUnitToGroupSelection", nullptr},
    {"recallGroupSelection", nullptr},
    {"removeUnitFromGroupSelection", nullptr},
    {"setAttackWarningsEnabled", nullptr},
    {"getAttackWarningsEnabled", nullptr},
    {"getIsDayTime", nullptr},
    {"getIsNightTime", nullptr},
    {"getTimeOfDay", nullptr},
    {"registerDayNightEvent", setDayNightRegistration<true>},
    {"unregisterDayNightEvent", setDayNightRegistration<false>},
    {"registerUnitTriggerEvent", registerUnitTriggerEvent},
    {"unregisterUnitTriggerEvent", unregisterUnitTriggerEvent},
    {"lastUnitTriggerEventUnit", returnNumber<&ScriptManager::getLastUnitTriggerEventUnitId>},
    {"lastUnitTriggerEventType", returnNumber<&ScriptManager::getLastUnitTriggerEventType>},
    {"getUnitProperty", nullptr},
    {"getUnitPropertyName", nullptr},
};
// The loops below run to luaFunctionCount, not to the length of the table. If the two differed,
// they would read past the end or leave entries out, so adding or removing an entry means changing
// the constant too.
static_assert(std::size(luaEntries) == ScriptManager::luaFunctionCount);

}  // namespace

// Gives the names in the order of the table. The array is built at the first call and lives until
// the program ends, so callers may keep the reference; its elements point to the literals in the
// table.
const std::array<const char *, ScriptManager::luaFunctionCount>
    &ScriptManager::getLuaFunctionNames() {
  static const std::array<const char *, luaFunctionCount> names = [] {
    std::array<const char *, luaFunctionCount> out{};
    for (std::size_t i = 0; i < luaFunctionCount; ++i) out[i] = luaEntries[i].name;
    return out;
  }();
  return names;
}

// Makes every entry of the table callable from the script. luaScript must exist by then, and the
// whole table should be registered before the scenario's code runs, since that code may call any
// of the names.
void ScriptManager::registerLuaFunctions() {
  for (std::size_t i = 0; i < luaFunctionCount; ++i) {
    LuaFunction function = luaEntries[i].function;
    // An entry's own function comes first: "showMessage" is taken from this table, while
    // "createUnit" holds nullptr and is looked up by its name.
    if (function == nullptr) function = findScriptApiFunction(luaEntries[i].name);
    if (function == nullptr) {
      // A name without a function stops the registration here, naming the entry, instead of
      // failing later when some script calls it. The entries before it are registered already at
      // that point.
      throw korvane_runtime_error(std::string("No game function for ") + luaEntries[i].name);
    }
    luaScript->registerFunction(function, luaEntries[i].name);
  }
}

}  // namespace Game
}  // namespace Vrell
