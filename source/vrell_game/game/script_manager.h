// The host of a scenario's scripts: one Lua state per match in which the scenario's blocks become
// global functions, the game's functions the scripts call, the events the world reports to them
// and everything a script can see or set (messages, the display text, the last unit events, the
// per-slot switches). Main thread only: the Lua state is not safe for any other.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "game/game_settings.h"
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

  // Appends the "ScriptManager" node of the script state; without a running script it is empty.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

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
  // The timer and cell passes of the world step, for the scripts' timers and cell triggers.
  virtual void onTimerTriggerEvent() {}
  virtual void onCellTriggerEvent(const Unit *) {}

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
  bool inCellTriggerEvent = false;
  std::vector<int> unRegisterCellTriggerEventList;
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
