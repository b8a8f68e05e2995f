#include "main/battle_end.h"

#include "game/game.h"

namespace Vrell {
namespace Game {

BattleEnd::BattleEnd(Program *program, const Stats *stats, ProgramState *originState)
    : ProgramState(program), stats(*stats), originState(originState) {
  if (const Game *game = dynamic_cast<const Game *>(originState)) {
    gameSettings = std::make_unique<GameSettings>(*game->getGameSettings());
  }
}

// The ended match goes first: it may still reach its setup while it is destroyed.
BattleEnd::~BattleEnd() {
  originState.reset();
}

}  // namespace Game
}  // namespace Vrell
