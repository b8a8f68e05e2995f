// The computer players as the match's start creates them.
#include "ai/ai_interface.h"
#include "ai/ai_interface_thread.h"
#include "game/game.h"

namespace Vrell {
namespace Game {

std::unique_ptr<AiInterface> Game::newAiInterface(int factionIndex, int teamIndex,
                                                  int startLocationIndex) {
  return std::make_unique<AiInterface>(*this, factionIndex, teamIndex, startLocationIndex);
}

}  // namespace Game
}  // namespace Vrell
