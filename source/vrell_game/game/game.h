// The program state of a running match as the map, units and factions reach it (through the
// renderer's current game): its world, its script manager, its statistics, its settings and the
// local player's selection. It owns all of them for the length of the match. Main thread only.
#pragma once

#include <memory>

#include "game/game_settings.h"
#include "main/program_state.h"

namespace Vrell {
namespace Game {

class ScriptManager;
class Selection;
class Stats;
class Unit;
class World;

class Game : public ProgramState {
 public:
  Game(Program *program, const GameSettings &gameSettings, bool masterserverMode = false);
  ~Game() override;

  World *getWorld() const { return world.get(); }
  ScriptManager *getScriptManager() const { return scriptManager.get(); }
  const GameSettings *getGameSettings() const { return &gameSettings; }
  Stats *getStats() const;
  // The local player's faction.
  int getThisFactionIndex() const;
  bool isMasterserverMode() const { return masterserverMode; }
  // Once a side has won or every player has lost.
  bool getGameOver() const { return gameOver; }

  // The first occurrence of the unit leaves the local player's selection; nothing when the unit
  // is not selected. Destroyed units call it while the match runs.
  void removeUnitFromSelection(const Unit *unit);

 protected:
  // Held through pointers so that tests can put recording ones in their place.
  std::unique_ptr<World> world;
  std::unique_ptr<ScriptManager> scriptManager;
  std::unique_ptr<Selection> selection;
  GameSettings gameSettings;
  bool masterserverMode;
  bool gameOver = false;
};

}  // namespace Game
}  // namespace Vrell
