// The program state of a running match as the map, units and factions reach it (through the
// renderer's current game): its world, its script manager, its statistics, its settings and the
// local player's selection. It owns all of them for the length of the match. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "game/game_camera.h"
#include "game/game_settings.h"
#include "game/marked_cell.h"
#include "graphics/vec.h"
#include "gui/gui.h"
#include "main/program_state.h"

namespace Vrell {
namespace Game {

class GameHudState;
class Commander;
class Console;
class Faction;
class ScriptManager;
class Selection;
class Stats;
class Unit;
class World;

// A unit that a scenario script asked to be ringed: a radius or thickness of 0 or less, and a
// colour whose red (or alpha) is negative, mean the renderer's default.
struct HighlightSpecialUnitInfo {
  float radius = 0.0f;
  float thickness = 0.0f;
  Shared::Graphics::Vec4f color{-1.0f, -1.0f, -1.0f, -1.0f};
};

class Game : public ProgramState {
 public:
  Game(Program *program, const GameSettings &gameSettings, bool masterserverMode = false);
  ~Game() override;

  World *getWorld() const { return world.get(); }
  ScriptManager *getScriptManager() const { return scriptManager.get(); }
  const GameSettings *getGameSettings() const { return &gameSettings; }
  GameSettings *getGameSettings() { return &gameSettings; }
  Console *getConsole() const { return console.get(); }
  // The local player's selection.
  Selection *getSelection() const { return selection.get(); }
  Stats *getStats() const;
  // The local player's faction.
  int getThisFactionIndex() const;
  bool isMasterserverMode() const { return masterserverMode; }
  // Once a side has won or every player has lost.
  bool getGameOver() const { return gameOver; }
  // What the 2D pass reads of the match beyond its world; never null.
  const GameHudState *getHudState() const;
  void setHudState(const GameHudState *value) { hudState = value; }

  // The first occurrence of the unit leaves the local player's selection; nothing when the unit
  // is not selected. Destroyed units call it while the match runs.
  void removeUnitFromSelection(const Unit *unit);

  // What the 3D pass of the renderer reads of the match.
  Gui *getGui() { return gui.get(); }
  const Gui *getGui() const { return gui.get(); }
  GameCamera *getGameCamera() { return gameCamera.get(); }
  const GameCamera *getGameCamera() const { return gameCamera.get(); }
  // The team-colour markers: bit 1 rings, bit 2 plates; 0 to 3, advanced by the key bound to
  // "ExtraTeamColorMarker" and back to 0 after 3.
  int getTeamColorMarkerMode() const { return teamColorMarkerMode; }
  void advanceTeamColorMarkerMode() { teamColorMarkerMode = (teamColorMarkerMode + 1) % 4; }
  // By unit id.
  const std::map<int, HighlightSpecialUnitInfo> &getUnitHighlightList() const {
    return unitHighlightList;
  }
  void highlightUnit(int unitId, float radius, float thickness,
                     const Shared::Graphics::Vec4f &color);
  void unhighlightUnit(int unitId) { unitHighlightList.erase(unitId); }
  // Frames per second of the last rendered second.
  int getRenderFps() const { return renderFps; }
  void setRenderFps(int value) { renderFps = value; }

  // What scenario scripts drive through the world. The match's interface and player fill them
  // in; until then a match has no interface to drive: the selection takes nothing, markers,
  // pause, video and saving do nothing.
  virtual bool addUnitToSelection(Unit *unit);
  virtual void addUnitToGroupSelection(Unit *unit, int groupIndex);
  virtual void removeUnitFromGroupSelection(int unitId, int groupIndex);
  virtual void recallGroupSelection(int groupIndex);
  // Markers by surface cell; a null faction removes the marker of nobody.
  virtual void addCellMarker(const Shared::Graphics::Vec2i &surfacePos, const MarkedCell &cell);
  virtual void showMarker(const Shared::Graphics::Vec2i &surfacePos, const MarkedCell &cell);
  virtual void removeCellMarker(const Shared::Graphics::Vec2i &surfacePos, const Faction *faction);
  virtual void setPaused(bool pause, bool forceAllowPauseStateChange, bool clearCaches,
                         bool joinNetworkGame);
  virtual void playStaticVideo(const std::string &file);
  virtual void playStreamingVideo(const std::string &file);
  virtual void stopStreamingVideo(const std::string &file);
  virtual void stopAllVideo();
  // The whole match saved as name in folder (below the user's data).
  virtual void saveGame(const std::string &name, const std::string &folder);
  // Orders of the computer players and the scripts' morphs.
  Commander *getCommander() const { return commander.get(); }

 protected:
  std::unique_ptr<Commander> commander;

 protected:
  // Held through pointers so that tests can put recording ones in their place.
  std::unique_ptr<World> world;
  std::unique_ptr<ScriptManager> scriptManager;
  std::unique_ptr<Selection> selection;
  std::unique_ptr<Console> console;
  GameSettings gameSettings;
  bool masterserverMode;
  bool gameOver = false;
  std::unique_ptr<Gui> gui;
  std::unique_ptr<GameCamera> gameCamera;
  int teamColorMarkerMode = 0;
  std::map<int, HighlightSpecialUnitInfo> unitHighlightList;
  int renderFps = 0;
  // Not owned; null reads as a match without interface, console or markers.
  const GameHudState *hudState = nullptr;
};

}  // namespace Game
}  // namespace Vrell
