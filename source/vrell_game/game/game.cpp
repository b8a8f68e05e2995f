#include "game/game.h"

#include "game/commander.h"
#include "game/console.h"
#include "game/game_hud_state.h"
#include "game/script_manager.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

Game::Game(Program *program, const GameSettings &gameSettings, bool masterserverMode)
    : ProgramState(program),
      world(std::make_unique<World>()),
      scriptManager(std::make_unique<ScriptManager>()),
      selection(std::make_unique<Selection>()),
      console(std::make_unique<Console>()),
      gameSettings(gameSettings),
      masterserverMode(masterserverMode),
      gui(std::make_unique<Gui>()),
      gameCamera(std::make_unique<GameCamera>()) {
  commander = std::make_unique<Commander>(world.get());
}

Game::~Game() {
  // The world first: its units leave the selection as they go.
  world.reset();
}

Stats *Game::getStats() const {
  return world->getStats();
}

int Game::getThisFactionIndex() const {
  return world->getThisFactionIndex();
}

void Game::removeUnitFromSelection(const Unit *unit) {
  for (int i = 0; i < selection->getCount(); ++i) {
    if (selection->getUnit(i) == unit) {
      selection->unSelect(i);
      return;
    }
  }
}

void Game::highlightUnit(int unitId, float radius, float thickness,
                         const Shared::Graphics::Vec4f &color) {
  unitHighlightList[unitId] = HighlightSpecialUnitInfo{radius, thickness, color};
}

const GameHudState *Game::getHudState() const {
  static const GameHudState none;
  return hudState != nullptr ? hudState : &none;
}

}  // namespace Game
}  // namespace Vrell
