// The end-of-game statistics screen, as far as the end of a match needs it: it keeps the
// statistics and the ended match's setup, and owns the ended match, which goes with it.
#pragma once

#include <memory>

#include "game/game_settings.h"
#include "game/stats.h"
#include "main/program_state.h"

namespace Vrell {
namespace Game {

class BattleEnd : public ProgramState {
 public:
  // originState: the ended match, or null when the state that quit was none.
  BattleEnd(Program *program, const Stats *stats, ProgramState *originState);
  ~BattleEnd() override;

  const Stats &getStats() const { return stats; }
  // Null without an ended match.
  const GameSettings *getGameSettings() const { return gameSettings.get(); }
  const ProgramState *getOriginState() const { return originState.get(); }

 private:
  Stats stats;
  std::unique_ptr<GameSettings> gameSettings;
  std::unique_ptr<ProgramState> originState;
};

}  // namespace Game
}  // namespace Vrell
