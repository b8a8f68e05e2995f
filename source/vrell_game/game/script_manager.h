// The host of a scenario's scripts: one Lua state per match in which the scenario's blocks become
// global functions, the game's functions the scripts call, the events the world reports to them
// and everything a script can see or set (messages, the display text, the last unit events, the
// per-slot switches, the timers and cell triggers). Main thread only: the Lua state is not safe for
// any other.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "game/game_settings.h"
#include "graphics/vec.h"
#include "lua/lua_script.h"
#include "util/random_gen.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class GameCamera;
class Unit;
class World;

// The kind of a unit event; scripts read it back as a number.
enum UnitEventKind : int {
  uekNone = 0,  // no event reported yet
  uekHpChanged = 1,
  uekEpChanged = 2,
  uekLevelChanged = 3,
  uekFieldChanged = 4,
  uekSkillChanged = 5,
};

// The switches a script keeps for one player slot.
class PlayerModifiers {
 public:
  // Once the script ends the match, the slots marked winners are the victors.
  bool getWinner() const { return winner; }
  void setWinner(bool value) { winner = value; }

  // While off, a faction short of a consumed resource still pays for it, but its units lose no
  // hit points.
  bool getConsumeEnabled() const { return consumeEnabled; }
  void setConsumeEnabled(bool value) { consumeEnabled = value; }

  // The match runs the faction's computer player only while this is on.
  bool getAiEnabled() const { return aiEnabled; }
  void setAiEnabled(bool value) { aiEnabled = value; }

 private:
  bool winner = false;
  bool aiEnabled = true;
  bool consumeEnabled = true;
};

// One script timer; frames are world frames.
struct TimerTriggerEvent {
  bool running = false;
  int startFrame = 0;  // when started or last reset
  int endFrame = 0;    // when stopped; 0 while not stopped since the start or reset
  // Seconds after which an efficient timer fires once and stops; below 1: fires every frame.
  int triggerSecondsElapsed = 0;

  void saveGame(Shared::Xml::XmlNode *listNode) const;
  // From the "TimerTriggerEvent" child of the list node; throws on a missing or bad value.
  static TimerTriggerEvent loadGame(const Shared::Xml::XmlNode *listNode);
};

enum CellTriggerKind : int {
  unitToUnit = 0,
  unitToLocation = 1,
  factionToUnit = 2,
  factionToLocation = 3,
  areaUnitToLocation = 4,
  areaFactionToLocation = 5,
  anyUnitArea = 6,
};

// One registered cell trigger; positions in cells.
struct CellTriggerEvent {
  int type = 0;      // a CellTriggerKind
  int sourceId = 0;  // unit id or faction index whose moves are tested; -1 for anyUnitArea
  int destId = 0;    // destination unit of the unit kinds
  Shared::Graphics::Vec2i destPos;     // destination cell, or the rectangle's first corner
  Shared::Graphics::Vec2i destPosEnd;  // the rectangle's second corner
  int triggerCount = 0;
  // anyUnitArea: the units inside, each with the text of the first rectangle cell it matched.
  std::map<int, std::string> unitsInArea;
  // The area kinds of one unit: footprint size -> unit position -> inside the rectangle. The
  // rectangle and the map never change, so an answer holds for the record's life.
  std::map<int, std::map<Shared::Graphics::Vec2i, bool>> areaTestCache;

  void saveGame(Shared::Xml::XmlNode *listNode) const;
  static CellTriggerEvent loadGame(const Shared::Xml::XmlNode *listNode);
};

// One queued scenario message; both indices negative: for every player.
struct ScriptManagerMessage {
  ScriptManagerMessage(const std::string &text, const std::string &header, int factionIndex = -1,
                       int teamIndex = -1)
      : text(text), header(header), factionIndex(factionIndex), teamIndex(teamIndex) {}

  std::string text;    // language key, or a text of the game's own (the script error report)
  std::string header;  // language key
  int factionIndex;
  int teamIndex;  // 0-based
};

// What one scenario's script may hold at once of each kind. Every frame visits every running
// timer and every unit step every cell trigger, so a script that starts them by the million stalls
// the match on every peer. Far above any scenario written by hand; a fixed number, not a setting,
// since peers that refused at different counts would no longer play the same match.
constexpr std::size_t maxScriptTimers = 10000;
constexpr std::size_t maxScriptCellTriggers = 10000;
constexpr std::size_t maxScriptCellMarkers = 10000;

class ScriptManager {
 public:
  // The functions every scenario can call, in their order of registration.
  static constexpr std::size_t luaFunctionCount = 122;
  static const std::array<const char *, luaFunctionCount> &getLuaFunctionNames();

  // Arguments of the formatted-text functions: the format and at most seven values.
  static constexpr int maxFormattedTextArguments = 8;
  // Formatted texts are cut to this many bytes (a buffer of one more, for its terminator).
  static constexpr std::size_t maxFormattedTextBytes = 8095;
  // Lines of message texts and of the display text break at the first blank past these counts.
  static constexpr int messageWrapBytes = 30;
  static constexpr int displayTextWrapBytes = 64;

  ScriptManager();
  virtual ~ScriptManager();
  ScriptManager(const ScriptManager &) = delete;
  ScriptManager &operator=(const ScriptManager &) = delete;

  // Starts (or restarts) the scenario's scripts for the world: registers the game's functions,
  // loads the scenario's blocks and calls "global" and then "startup" (rootNode: the saved game
  // being restored instead of "startup", or none). A block that does not compile is raised; an
  // error of "global" or "startup" is shown as a message with the header "error" and the match
  // goes on.
  virtual void init(World *world, GameCamera *gameCamera, const Shared::Xml::XmlNode *rootNode);

  // Appends the "ScriptManager" node of the script state.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Restores the state saved under the game node's "ScriptManager" child. Saved games come from
  // other players: the whole node is read and checked first, and a bad one throws
  // korvane_runtime_error and changes nothing.
  void loadGame(const Shared::Xml::XmlNode *gameNode);

  // The manager the registered functions act on: the one started last.
  static ScriptManager *getActiveScriptManager() { return activeScriptManager; }

  // Events from the world; each stores what the script may ask about it and calls the script's
  // function of that name, if the scenario has one. A script error is raised to the reporter.
  // Creations, deaths, attacks and harvests are held back while a saved game is restored.
  virtual void onUnitCreated(const Unit *unit);
  virtual void onUnitDied(const Unit *unit);
  // A unit took damage and lives on; a unit's attack reached a victim (of its splash too).
  virtual void onUnitAttacked(const Unit *unit);
  virtual void onUnitAttacking(const Unit *unit);
  // A harvester unloaded at a store.
  virtual void onResourceHarvested();
  virtual void onGameOver(bool won);
  // Reported to the script only for units it registered; event is a UnitEventKind.
  virtual void onUnitTriggerEvent(const Unit *unit, int event);
  // Once per world frame: reported when the script registered and day and night changed.
  virtual void onDayNightTriggerEvent();
  // The timer pass, once per world frame before the units step: calls "timerTriggerEvent" for
  // each due timer, in ascending ids, timers started meanwhile included.
  virtual void onTimerTriggerEvent();
  // The cell pass, after every change of a unit's cells: calls "cellTriggerEvent" for each
  // trigger the move sets off. Passes nest when a callback moves a unit.
  virtual void onCellTriggerEvent(const Unit *movingUnit);

  // Timers: ids from the counter shared with the cell triggers. The id operations give whole
  // seconds (0 for an unknown id).
  int startTimerEvent();
  int startEfficientTimerEvent(int seconds);
  int stopTimerEvent(int eventId);
  int resetTimerEvent(int eventId);
  int timerEventSecondsElapsed(int eventId) const;
  int getCurrentTimerTriggeredEventId() const { return currentTimerTriggeredEventId; }
  const std::map<int, TimerTriggerEvent> &getTimerTriggerEventList() const {
    return TimerTriggerEventList;
  }

  // Cell triggers; areas as (x1, y1, x2, y2) in cells. Nothing is checked at registration: a
  // trigger naming nothing never fires.
  int registerCellTriggerEventForUnitToUnit(int sourceUnitId, int destUnitId);
  int registerCellTriggerEventForUnitToLocation(int unitId, const Shared::Graphics::Vec2i &pos);
  int registerCellTriggerEventForFactionToUnit(int factionIndex, int destUnitId);
  int registerCellTriggerEventForFactionToLocation(int factionIndex,
                                                   const Shared::Graphics::Vec2i &pos);
  int registerCellAreaTriggerEventForUnitToLocation(int unitId,
                                                    const Shared::Graphics::Vec4i &area);
  int registerCellAreaTriggerEventForFactionToLocation(int factionIndex,
                                                       const Shared::Graphics::Vec4i &area);
  int registerCellAreaTriggerEvent(const Shared::Graphics::Vec4i &area);
  // Deferred while a pass runs; outside one it also carries out the deferred removals.
  void unregisterCellTriggerEvent(int eventId);
  int getCellTriggerEventCount(int eventId) const;
  // The script's own cell markers: a new one past maxScriptCellMarkers is refused.
  void countCellMarker(const Shared::Graphics::Vec2i &surfacePos);
  void uncountCellMarker(const Shared::Graphics::Vec2i &surfacePos);
  int getCurrentCellTriggeredEventId() const { return currentCellTriggeredEventId; }
  int getCurrentCellTriggeredUnitId() const { return currentCellTriggeredUnitId; }
  int getCurrentAreaEntryUnitId() const { return currentAreaEntryUnitId; }
  int getCurrentAreaExitUnitId() const { return currentAreaExitUnitId; }
  const std::map<int, CellTriggerEvent> &getCellTriggerEventList() const {
    return CellTriggerEventList;
  }
  bool getInCellTriggerEvent() const { return inCellTriggerEvent; }

  // factionIndex 0 to 7.
  PlayerModifiers *getPlayerModifiers(int factionIndex) { return &playerModifiers[factionIndex]; }
  // The script declared the match over: with the scripted victory conditions the match then
  // ends with the winners the script named.
  bool getGameOver() const { return gameOver; }
  void setGameOver(bool value) { gameOver = value; }
  bool getGameWon() const { return gameWon; }
  World *getWorld() const { return world; }
  // None while the match has no camera (headless tools, tests).
  GameCamera *getGameCamera() const { return gameCamera; }
  // The scenario's own generator, apart from the world's: scripts draw from it alone.
  Shared::Util::RandomGen *getRandom() { return &random; }

  // Messages: queued for everyone, a faction or a team (numbered from 1), shown one at a time.
  void showMessage(const std::string &text, const std::string &header);
  void networkShowMessageForFaction(const std::string &text, const std::string &header,
                                    int factionIndex);
  void networkShowMessageForTeam(const std::string &text, const std::string &header,
                                 int teamNumber);
  // Shows the front message meant for this player, after dropping the shown one with popFront;
  // messages for other players are dropped as they reach the front.
  virtual void onMessageBoxOk(bool popFront = true);
  bool getMessageQueueEmpty() const { return messageQueue.empty(); }
  const std::list<ScriptManagerMessage> &getMessageQueue() const { return messageQueue; }
  GraphicMessageBox *getMessageBox() { return &messageBox; }
  const GraphicMessageBox *getMessageBox() const { return &messageBox; }

  // The scenario's on-screen text, "" for none: the translation of the key, wrapped.
  const std::string &getDisplayText() const { return displayText; }
  void setDisplayText(const std::string &key);
  void clearDisplayText() { displayText.clear(); }
  void addConsoleText(const std::string &key);
  // The formatted texts: values absent for arguments that are neither texts nor numbers.
  void addConsoleLangText(const std::string &formatKey, const std::vector<const char *> &values);
  void DisplayFormattedText(const std::string &format, const std::vector<const char *> &values);
  void DisplayFormattedLangText(const std::string &formatKey,
                                const std::vector<const char *> &values);

  // Breaks text at the first blank after more than limit bytes, then at each blank at least
  // limit bytes after the last break; words are never split.
  static std::string wrapString(const std::string &text, int limit);

  // The last unit events, as the script reads them.
  const std::string &getLastCreatedUnitName() const;
  int getLastCreatedUnitId() const;
  const std::string &getLastDeadUnitName() const;
  int getLastDeadUnitId() const;
  int getLastDeadUnitCauseOfDeath() const;
  const std::string &getLastDeadUnitKillerName() const;
  int getLastDeadUnitKillerId() const;
  const std::string &getLastAttackedUnitName() const;
  int getLastAttackedUnitId() const;
  const std::string &getLastAttackingUnitName() const;
  int getLastAttackingUnitId() const;

  // Unit and day/night events the script asked for.
  void registerUnitTriggerEvent(int unitId) { UnitTriggerEventList[unitId] = 0; }
  void unregisterUnitTriggerEvent(int unitId) { UnitTriggerEventList.erase(unitId); }
  int getLastUnitTriggerEventUnitId() const { return lastUnitTriggerEventUnitId; }
  int getLastUnitTriggerEventType() const { return lastUnitTriggerEventType; }
  void setRegisteredDayNightEvent(bool value) { registeredDayNightEvent = value; }
  int getLastDayNightTriggerStatus() const { return lastDayNightTriggerStatus; }
  bool getIsDayTime() const;
  float getTimeOfDay() const;

  int getCurrentEventId() const { return currentEventId; }
  Shared::Lua::LuaScript *getLuaScript() { return luaScript.get(); }

 private:
  // Calls the script's function of that name; nothing when the scenario has none.
  void callScriptFunction(const std::string &name);
  void registerLuaFunctions();
  // The formatted text of the values, cut to its bound.
  static std::string formatValues(const std::string &format,
                                  const std::vector<const char *> &values);
  void queueMessage(const ScriptManagerMessage &message);
  int addCellTriggerEvent(const CellTriggerEvent &event);
  // The id of a new timer or cell trigger; refused once the counter reached its last value.
  int newEventId();
  // Whether the record fires for the unit; sets the entry and exit ids of an any-unit area.
  bool cellTriggerFires(CellTriggerEvent &event, const Unit *movingUnit);

  static ScriptManager *activeScriptManager;

  std::string code;
  std::unique_ptr<Shared::Lua::LuaScript> luaScript;
  World *world = nullptr;            // not owned
  GameCamera *gameCamera = nullptr;  // not owned
  std::list<ScriptManagerMessage> messageQueue;
  GraphicMessageBox messageBox;
  std::string displayText;

  std::string lastCreatedUnitName;
  int lastCreatedUnitId = -1;
  std::string lastDeadUnitName;
  int lastDeadUnitId = 0;
  int lastDeadUnitCauseOfDeath = 0;
  std::string lastDeadUnitKillerName;
  int lastDeadUnitKillerId = 0;
  std::string lastAttackedUnitName;
  int lastAttackedUnitId = 0;
  std::string lastAttackingUnitName;
  int lastAttackingUnitId = 0;
  bool gameOver = false;
  bool gameWon = false;

  PlayerModifiers playerModifiers[GameSettings::maxSlots];

  int currentTimerTriggeredEventId = 0;
  int currentCellTriggeredEventId = 0;
  int currentCellTriggeredUnitId = 0;
  int currentAreaEntryUnitId = 0;
  int currentAreaExitUnitId = 0;
  // The id the next timer or cell trigger receives; both share the counter.
  int currentEventId = 0;
  std::map<int, CellTriggerEvent> CellTriggerEventList;
  std::map<int, TimerTriggerEvent> TimerTriggerEventList;
  bool inCellTriggerEvent = false;
  // Cell passes running, nested ones included: only the outermost one ends the deferral.
  int cellTriggerPassDepth = 0;
  std::vector<int> unRegisterCellTriggerEventList;
  // The cells the script has marked and not unmarked. Player markers are not counted: they arrive
  // at other times on each peer.
  std::set<std::pair<int, int>> scriptMarkedCells;
  bool registeredDayNightEvent = false;
  int lastDayNightTriggerStatus = 0;  // 0 nothing reported yet, 1 day, 2 night
  std::map<int, int> UnitTriggerEventList;
  int lastUnitTriggerEventUnitId = -1;
  int lastUnitTriggerEventType = uekNone;
  Shared::Util::RandomGen random;
  // While init restores a saved game: its node holding "ScriptManager" (not owned).
  const Shared::Xml::XmlNode *resumeNode = nullptr;
};

}  // namespace Game
}  // namespace Vrell
