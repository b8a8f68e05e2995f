// Players joining the tool's running match. A host whose setup allows joins in progress (bit
// ft1AllowInGameJoinPlayer of flagTypes1) opens its computer players' slots for them and keeps
// the saves it writes for them in "temp/" beside the run, and tells what the join did on standard
// output. Its clients play through the join as the game's do, sending nothing for it.
#pragma once

#include <string>

namespace Vrell {
namespace Game {
class Game;
class GameSettings;
class ServerInterface;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneMatchRun {

// On the host, before the launch.
void allowJoinsInProgress(Vrell::Game::ServerInterface &server,
                          const Vrell::Game::GameSettings &settings);

// After each program update: the host prints "computer player for faction F removed at frame N"
// and the console's "Game saved to:" lines.
class JoinReport {
 public:
  void update(Vrell::Game::Game &game);

 private:
  bool computerPlayers[8] = {};
  std::string lastSavedLine;
  float lastSavedTime = -1.0f;
};

}  // namespace KorvaneMatchRun
