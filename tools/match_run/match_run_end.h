// The end of a match run: the match is left as the program's main loop leaves it, so that a
// headless host's statistics block closes the output.
#pragma once

namespace Vrell {
namespace Game {
class Game;
}
}  // namespace Vrell

namespace KorvaneMatchRun {

// Prints "decided at frame F" or "undecided at frame F", then leaves the match with its
// statistics; the match is ended, not destroyed.
void endMatch(Vrell::Game::Game &game);

}  // namespace KorvaneMatchRun
