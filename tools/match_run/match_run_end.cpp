/*
 * Prints the outcome while the game still runs, then quits it and passes the collected statistics
 * to leaveMatch, flushing standard output last.
 */
#include "match_run/match_run_end.h"

#include <cstdio>

#include "game/game.h"
#include "game/stats.h"
#include "world/world.h"

namespace KorvaneMatchRun {

void endMatch(Vrell::Game::Game &game) {
  std::printf("%s at frame %d\n", game.getGameOver() ? "decided" : "undecided",
              game.getWorld()->getFrameCount());
  Vrell::Game::Stats endStats = game.quitAndCollectStats();
  Vrell::Game::Game::leaveMatch(&game, endStats);
  std::fflush(stdout);
}

}  // namespace KorvaneMatchRun
