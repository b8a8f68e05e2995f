#include "game/game.h"
#include "main/battle_end.h"
#include "main/program.h"

namespace Vrell {
namespace Game {

void Game::exitGameState(Program *program, const Stats &endStats) {
  ProgramState *ended = program->getState();
  if (auto *game = dynamic_cast<Game *>(ended)) game->quitGame();
  // The old state is handed over, not deleted by the switch.
  program->setState(new BattleEnd(program, &endStats, ended), false);
}

}  // namespace Game
}  // namespace Vrell
