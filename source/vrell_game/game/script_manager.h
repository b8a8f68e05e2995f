// The host of a scenario's scripts, as the units and factions reach it: the unit events it passes
// to the script and the per-slot switches a script sets. Until a scenario script runs there is
// nobody to tell: every event is dropped. Main thread only.
#pragma once

#include <deque>
#include <string>

#include "facilities/graphic_message_box.h"
#include "game/game_settings.h"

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
  // While off, a faction short of a consumed resource still pays for it, but its units lose no
  // hit points.
  bool getConsumeEnabled() const { return consumeEnabled; }
  void setConsumeEnabled(bool value) { consumeEnabled = value; }

  // The match runs the faction's computer player only while this is on.
  bool getAiEnabled() const { return aiEnabled; }
  void setAiEnabled(bool value) { aiEnabled = value; }

  // Named by the script as a winner of the match it declares over.
  bool getWinner() const { return winner; }
  void setWinner(bool value) { winner = value; }

 private:
  bool consumeEnabled = true;
  bool aiEnabled = true;
  bool winner = false;
};

class ScriptManager {
 public:
  ScriptManager() { messageBox.setEnabled(false); }
  virtual ~ScriptManager() = default;
  ScriptManager(const ScriptManager &) = delete;
  ScriptManager &operator=(const ScriptManager &) = delete;

  // Starts the scenario's scripts for the world (rootNode: the saved game being restored, or
  // none). Without a scenario script there is nothing to start.
  virtual void init(World *world, GameCamera *gameCamera, const Shared::Xml::XmlNode *rootNode);

  // Appends the "ScriptManager" node of the script state; without a running script it is empty.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  // Reported to the script only for units it registered for unit events; none is registered
  // before a script runs.
  virtual void onUnitTriggerEvent(const Unit *unit, int event);
  // Recorded and reported to the script's "unitDied" once a script runs.
  virtual void onUnitDied(const Unit *unit);
  // Recorded and reported to the script's "unitCreated" once a script runs.
  virtual void onUnitCreated(const Unit *unit);
  // A unit took damage and lives on; a unit's attack reached a victim of its splash.
  virtual void onUnitAttacked(const Unit *unit);
  virtual void onUnitAttacking(const Unit *unit);

  // The world step's events, once per frame: the day clock moved, the timers may fire, and a
  // unit entered a cell. Nothing listens before a script runs.
  virtual void onDayNightTriggerEvent() {}
  virtual void onTimerTriggerEvent() {}
  virtual void onCellTriggerEvent(const Unit *) {}
  // A harvester unloaded at a store: the script's "resourceHarvested", once one runs.
  virtual void onResourceHarvested();

  // The match was decided; localPlayerWon tells the script whether this peer's player won. Nothing
  // listens before a script runs.
  virtual void onGameOver(bool /*localPlayerWon*/) {}
  // The script declared the match over: with the scripted victory conditions the match then
  // ends with the winners the script named.
  bool getGameOver() const { return gameOver; }
  void setGameOver(bool value) { gameOver = value; }

  // factionIndex 0 to 7.
  PlayerModifiers *getPlayerModifiers(int factionIndex) { return &playerModifiers[factionIndex]; }

  // The scenario's display text ("" for none) and its messages, shown one at a time in the
  // message box while the queue holds any.
  const std::string &getDisplayText() const { return displayText; }
  void setDisplayText(const std::string &text) { displayText = text; }
  void showMessage(const std::string &text, const std::string &header);
  bool getMessageQueueEmpty() const { return messageQueue.empty(); }
  GraphicMessageBox *getMessageBox() { return &messageBox; }
  const GraphicMessageBox *getMessageBox() const { return &messageBox; }
  // The player closed the shown message: it is dropped and the next one shown.
  virtual void onMessageBoxOk(bool popFront = true);

 private:
  void showFrontMessage();

  PlayerModifiers playerModifiers[GameSettings::maxSlots];
  bool gameOver = false;
  std::string displayText;
  std::deque<std::pair<std::string, std::string>> messageQueue;  // text, header
  GraphicMessageBox messageBox;
};

}  // namespace Game
}  // namespace Vrell
