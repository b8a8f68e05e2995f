// The scripts' functions on the match around the units: its end and winners, the per-slot
// switches, pause, the camera, sound and video, selection, highlights, markers, the timer, the
// scenario's generator and what the scripts may ask of the match. Every peer runs the script
// and applies the effect to itself; the "network" forms act only on the addressed peer.
#include <string>

#include "game/game.h"
#include "game/game_camera.h"
#include "game/game_settings.h"
#include "game/script_api.h"
#include "game/script_manager.h"
#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Platform::korvane_runtime_error;

namespace {

// The switches of a player slot; none outside 0 to 7, where setters do nothing and getters
// answer 0.
PlayerModifiers *slotModifiers(ScriptManager &manager, int factionIndex) {
  // Tested before the manager is asked, so an index taken from a script does not reach
  // getPlayerModifiers unless it is a slot number.
  if (factionIndex < 0 || factionIndex >= GameSettings::maxSlots) return nullptr;
  return manager.getPlayerModifiers(factionIndex);
}

using ModifierSetter = void (PlayerModifiers::*)(bool);
using ModifierGetter = bool (PlayerModifiers::*)() const;

// Setter and value are template arguments because a script function receives nothing but the Lua
// handle. Each pair used in the table thus becomes a plain function of its own, and all of them
// share one trace name.
template <ModifierSetter setter, bool value>
int setModifier(LuaHandle *L) {
  LuaArguments args(L);
  if (PlayerModifiers *modifiers =
          slotModifiers(enterScriptApi("player modifier"), args.getInt(-1))) {
    (modifiers->*setter)(value);
  }
  // Lua takes the int a C function returns as the number of its results, so each function here
  // ends by handing on the count that its LuaArguments kept.
  return args.getReturnCount();
}

// Without its computer player a faction also stops losing units to shortages; switching the
// player back on leaves that as it is.
int disableAi(LuaHandle *L) {
  // After disableAi(2) and enableAi(2), getAiEnabled(2) answers 1 but getConsumeEnabled(2) still
  // answers 0, until the script calls enableConsume(2).
  LuaArguments args(L);
  if (PlayerModifiers *modifiers = slotModifiers(enterScriptApi("disableAi"), args.getInt(-1))) {
    modifiers->setAiEnabled(false);
    modifiers->setConsumeEnabled(false);
  }
  return args.getReturnCount();
}

// Reads one switch of a slot as 1 or 0. A script cannot tell a switch that is off from a slot
// number out of range, since both give 0.
template <ModifierGetter getter>
int getModifier(LuaHandle *L) {
  LuaArguments args(L);
  const PlayerModifiers *modifiers =
      slotModifiers(enterScriptApi("player modifier"), args.getInt(-1));
  // The null test has to stay first: it short-circuits the call through the member pointer when
  // the slot does not exist.
  args.returnInt(modifiers != nullptr && (modifiers->*getter)() ? 1 : 0);
  return args.getReturnCount();
}

// Raises the manager's game-over flag and leaves the winners alone; those are set per slot by
// setPlayerAsWinner. No function in this table lowers the flag again.
int endGame(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptApi("endGame").setGameOver(true);
  return args.getReturnCount();
}

int isGameOver(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptApi("isGameOver").getGameOver() ? 1 : 0);
  return args.getReturnCount();
}

// Passes on the manager's own won flag, which is separate from the per-slot winner switch that
// setPlayerAsWinner sets.
int gameWon(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptApi("gameWon").getGameWon() ? 1 : 0);
  return args.getReturnCount();
}

// In spite of the name, the script passes the wanted value instead of having it flipped here.
// Anything but 0 counts as true, so 2 works like 1.
int togglePauseGame(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptWorld("togglePauseGame").togglePauseGame(args.getInt(-1) != 0, true);
  return args.getReturnCount();
}

// Hands the name and a flag to the world as a queued scenario. Nothing is loaded in this function,
// and control goes back to the calling script.
int loadScenario(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("loadScenario");
  const std::string name = args.getString(-2);
  world.setQueuedScenario(name, args.getInt(-1) != 0);
  return args.getReturnCount();
}

// Registered twice, as getPlayerName and as playerName; the trace shows getPlayerName for both.
int getPlayerName(LuaHandle *L) {
  LuaArguments args(L);
  args.returnString(enterScriptWorld("getPlayerName").getPlayerName(args.getInt(-1)));
  return args.getReturnCount();
}

int getSystemMacroValue(LuaHandle *L) {
  LuaArguments args(L);
  args.returnString(
      enterScriptWorld("getSystemMacroValue").getSystemMacroValue(args.getString(-1)));
  return args.getReturnCount();
}

// Shorthand for getSystemMacroValue with the scenario path macro, so both give the same text. It
// reads no argument.
int scenarioDir(LuaHandle *L) {
  LuaArguments args(L);
  args.returnString(enterScriptWorld("scenarioDir").getSystemMacroValue("$SCENARIO_PATH"));
  return args.getReturnCount();
}

int getWorldFrameCount(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptWorld("getWorldFrameCount").getFrameCount());
  return args.getReturnCount();
}

// The answer is this peer's own faction index, the value that networkSetCameraPositionForFaction
// compares with, so it can differ from peer to peer. Script code that branches on it should not
// change the match itself, or the peers would drift apart.
int humanFaction(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptWorld("humanFaction").getThisFactionIndex());
  return args.getReturnCount();
}

// Reseeds the generator that the manager owns and getRandomGen draws from. The same seed followed
// by the same draws repeats the same numbers.
int setRandomGenInit(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptApi("setRandomGenInit").getRandom()->init(args.getInt(-1));
  return args.getReturnCount();
}

// Each draw advances the shared generator. Since the peers run the script separately, they agree
// on the numbers only while they make the same draws in the same order; a draw inside a branch
// that one peer alone takes would put it out of step.
int getRandomGen(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("getRandomGen");
  // The lower bound is the first script argument and the upper bound the last: getRandomGen(1, 6)
  // gives minimum 1 and maximum 6.
  const int minimum = args.getInt(-2);
  const int maximum = args.getInt(-1);
  args.returnInt(manager.getRandom()->randRange(minimum, maximum));
  return args.getReturnCount();
}

// The game behind the active world, for the performance timer functions. The world has been
// checked by enterScriptWorld, but its game pointer is a separate one that may be null, hence the
// second check.
Game &scriptGame(const char *luaName) {
  Game *game = enterScriptWorld(luaName).getGame();
  if (game == nullptr) throw korvane_runtime_error("world->getGame() == NULL");
  return *game;
}

int startPerformanceTimer(LuaHandle *L) {
  LuaArguments args(L);
  scriptGame("startPerformanceTimer").startPerformanceTimer();
  return args.getReturnCount();
}

int endPerformanceTimer(LuaHandle *L) {
  LuaArguments args(L);
  scriptGame("endPerformanceTimer").endPerformanceTimer();
  return args.getReturnCount();
}

// Gives the script both numbers of the result as one two-part vector, in the form that positions
// are returned in.
int getPerformanceTimerResults(LuaHandle *L) {
  LuaArguments args(L);
  args.returnVec2i(scriptGame("getPerformanceTimerResults").getPerformanceTimerResults());
  return args.getReturnCount();
}

// Same pattern as scriptGame: a world without a time flow raises an error instead of being
// dereferenced. The reference belongs to the world and is used within the one call.
const TimeFlow &timeFlow(const char *luaName) {
  const TimeFlow *tf = enterScriptWorld(luaName).getTimeFlow();
  if (tf == nullptr) throw korvane_runtime_error("tf == NULL");
  return *tf;
}

// Compares isDay() with the template argument, so exactly one of the two functions answers 1 for a
// given moment. At night isDay() is false: getIsDayTime compares false with true and gives 0,
// getIsNightTime compares false with false and gives 1.
template <bool day>
int getIsDayOrNight(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(timeFlow(day ? "getIsDayTime" : "getIsNightTime").isDay() == day ? 1 : 0);
  return args.getReturnCount();
}

int getTimeOfDay(LuaHandle *L) {
  LuaArguments args(L);
  args.returnFloat(timeFlow("getTimeOfDay").getTime());
  return args.getReturnCount();
}

// The camera of this peer, when it has one, over the cell.
void centerCamera(const ScriptManager &manager, const Vec2i &pos) {
  // Cells are flat x, y pairs while the camera moves over the X-Z plane, so the cell's y becomes
  // the camera's Z. Without a camera the call does nothing and raises no error.
  if (GameCamera *camera = manager.getGameCamera()) {
    camera->centerOnXZ(static_cast<float>(pos.x), static_cast<float>(pos.y));
  }
}

// Moves the camera on each peer that runs the script; the two network forms below narrow that to
// one faction or one team.
int setCameraPosition(LuaHandle *L) {
  LuaArguments args(L);
  centerCamera(enterScriptApi("setCameraPosition"), args.getVec2i(-1));
  return args.getReturnCount();
}

// The script runs everywhere, and this comparison is what picks the addressed peer; nothing is
// sent from here.
int networkSetCameraPositionForFaction(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("networkSetCameraPositionForFaction");
  // Both arguments are read before the comparison, so peers that are not addressed still go
  // through the same argument checks as the one that is.
  const int factionIndex = args.getInt(-2);
  const Vec2i pos = args.getVec2i(-1);
  if (factionIndex == manager.getWorld()->getThisFactionIndex()) centerCamera(manager, pos);
  return args.getReturnCount();
}

// The team index counts from 0 here, unlike the team number of networkShowMessageForTeam.
int networkSetCameraPositionForTeam(LuaHandle *L) {
  LuaArguments args(L);
  ScriptManager &manager = enterScriptApi("networkSetCameraPositionForTeam");
  const int teamIndex = args.getInt(-2);
  const Vec2i pos = args.getVec2i(-1);
  // Peers whose players share the team all pass this test, so several cameras may move at once.
  if (teamIndex == manager.getWorld()->getThisTeamIndex()) centerCamera(manager, pos);
  return args.getReturnCount();
}

using FileAction = void (World::*)(const std::string &);

// One body for the sound and video functions that take a single file string. The World method is a
// template argument, which gives each table entry its own plain function; stopStreamingSound
// belongs here too, as it stops by file name.
template <FileAction action>
int fileAction(LuaHandle *L) {
  LuaArguments args(L);
  (enterScriptWorld("sound or video").*action)(args.getString(-1));
  return args.getReturnCount();
}

using WorldAction = void (World::*)();

// Counterpart of fileAction for the World methods without arguments, stopAllSound and
// stopAllVideo. Nothing is read from the script.
template <WorldAction action>
int worldAction(LuaHandle *L) {
  LuaArguments args(L);
  (enterScriptWorld("stop all").*action)();
  return args.getReturnCount();
}

// Script order is unit id, radius, thickness, then a table of four numbers as the last argument.
// The values are counted from the end, so a new argument would shift all the indexes before it.
int highlightUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("highlightUnit");
  const int unitId = args.getInt(-4);
  const float radius = args.getFloat(-3);
  const float thickness = args.getFloat(-2);
  world.highlightUnit(unitId, radius, thickness, args.getVec4f(-1));
  return args.getReturnCount();
}

int unhighlightUnit(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptWorld("unhighlightUnit").unhighlightUnit(args.getInt(-1));
  return args.getReturnCount();
}

// Tells the script by 1 or 0 whether the world accepted the selection; unselectUnit gives no such
// answer.
int selectUnit(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptWorld("selectUnit").selectUnit(args.getInt(-1)) ? 1 : 0);
  return args.getReturnCount();
}

int unselectUnit(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptWorld("unselectUnit").unselectUnit(args.getInt(-1));
  return args.getReturnCount();
}

// Passes the two ints on in the order the script gave them. Swapping the indexes would still
// compile and would silently exchange group and unit.
int addUnitToGroupSelection(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("addUnitToGroupSelection");
  world.addUnitToGroupSelection(args.getInt(-2), args.getInt(-1));
  return args.getReturnCount();
}

int removeUnitFromGroupSelection(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("removeUnitFromGroupSelection");
  world.removeUnitFromGroupSelection(args.getInt(-2), args.getInt(-1));
  return args.getReturnCount();
}

int recallGroupSelection(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptWorld("recallGroupSelection").recallGroupSelection(args.getInt(-1));
  return args.getReturnCount();
}

// Anything but 0 switches the warnings on, and getAttackWarningsEnabled reports the state as 1 or
// 0.
int setAttackWarningsEnabled(LuaHandle *L) {
  LuaArguments args(L);
  enterScriptWorld("setAttackWarningsEnabled").setAttackWarningsEnabled(args.getInt(-1) != 0);
  return args.getReturnCount();
}

int getAttackWarningsEnabled(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(enterScriptWorld("getAttackWarningsEnabled").getAttackWarningsEnabled() ? 1 : 0);
  return args.getReturnCount();
}

// The string before the position is read, and so must be one, but names nothing.
int addCellMarker(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("addCellMarker");
  // The script gives faction, note, the extra string and the position, in that order, while the
  // World method wants the position first.
  const int factionIndex = args.getInt(-4);
  const std::string note = args.getString(-3);
  const std::string unused = args.getString(-2);
  world.addCellMarker(args.getVec2i(-1), factionIndex, note, unused);
  return args.getReturnCount();
}

int removeCellMarker(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("removeCellMarker");
  // Takes just the faction and the position, without the note and the extra string that
  // addCellMarker needs.
  const int factionIndex = args.getInt(-2);
  world.removeCellMarker(args.getVec2i(-1), factionIndex);
  return args.getReturnCount();
}

// Takes the arguments of addCellMarker with a flash count put in front, which is why the reading
// starts at -5. In the World call the position comes first and the flash count last.
int showMarker(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("showMarker");
  const int flashCount = args.getInt(-5);
  const int factionIndex = args.getInt(-4);
  const std::string note = args.getString(-3);
  // The value is dropped, but the read keeps the same demand as addCellMarker, that a string
  // stands in this place.
  args.getString(-2);
  world.showMarker(args.getVec2i(-1), factionIndex, note, flashCount);
  return args.getReturnCount();
}

// The names are the interface to the scenario scripts, so changing one breaks the scripts that
// call it. The string passed to enterScriptApi inside a function serves the trace alone and need
// not match. A function without an entry here cannot be reached from a script.
const ScriptApiFunction flowFunctions[] = {
    {"setPlayerAsWinner", setModifier<&PlayerModifiers::setWinner, true>},
    {"endGame", endGame},
    {"isGameOver", isGameOver},
    {"gameWon", gameWon},
    {"enableAi", setModifier<&PlayerModifiers::setAiEnabled, true>},
    {"disableAi", disableAi},
    {"getAiEnabled", getModifier<&PlayerModifiers::getAiEnabled>},
    {"enableConsume", setModifier<&PlayerModifiers::setConsumeEnabled, true>},
    {"disableConsume", setModifier<&PlayerModifiers::setConsumeEnabled, false>},
    {"getConsumeEnabled", getModifier<&PlayerModifiers::getConsumeEnabled>},
    {"togglePauseGame", togglePauseGame},
    {"loadScenario", loadScenario},
    {"getPlayerName", getPlayerName},
    {"playerName", getPlayerName},
    {"getSystemMacroValue", getSystemMacroValue},
    {"scenarioDir", scenarioDir},
    {"getWorldFrameCount", getWorldFrameCount},
    {"humanFaction", humanFaction},
    {"setRandomGenInit", setRandomGenInit},
    {"getRandomGen", getRandomGen},
    {"startPerformanceTimer", startPerformanceTimer},
    {"endPerformanceTimer", endPerformanceTimer},
    {"getPerformanceTimerResults", getPerformanceTimerResults},
    {"getIsDayTime", getIsDayOrNight<true>},
    {"getIsNightTime", getIsDayOrNight<false>},
    {"getTimeOfDay", getTimeOfDay},
    {"setCameraPosition", setCameraPosition},
    {"networkSetCameraPositionForFaction", networkSetCameraPositionForFaction},
    {"networkSetCameraPositionForTeam", networkSetCameraPositionForTeam},
    {"playStaticSound", fileAction<&World::playStaticSound>},
    {"playStreamingSound", fileAction<&World::playStreamingSound>},
    {"stopStreamingSound", fileAction<&World::stopStreamingSound>},
    {"stopAllSound", worldAction<&World::stopAllSound>},
    {"playStaticVideo", fileAction<&World::playStaticVideo>},
    {"stopAllVideo", worldAction<&World::stopAllVideo>},
    {"highlightUnit", highlightUnit},
    {"unhighlightUnit", unhighlightUnit},
    {"selectUnit", selectUnit},
    {"unselectUnit", unselectUnit},
    {"addUnitToGroupSelection", addUnitToGroupSelection},
    {"removeUnitFromGroupSelection", removeUnitFromGroupSelection},
    {"recallGroupSelection", recallGroupSelection},
    {"setAttackWarningsEnabled", setAttackWarningsEnabled},
    {"getAttackWarningsEnabled", getAttackWarningsEnabled},
    {"addCellMarker", addCellMarker},
    {"removeCellMarker", removeCellMarker},
    {"showMarker", showMarker},
};

}  // namespace

// The span takes its length from the array, so a new entry needs no count to be updated. The array
// has static storage, which keeps the span valid after the return.
std::span<const ScriptApiFunction> getFlowScriptApi() {
  return flowFunctions;
}

}  // namespace Game
}  // namespace Vrell
