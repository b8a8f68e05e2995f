// Players joining the tool's running match. A host whose setup allows joins in progress (bit
// ft1AllowInGameJoinPlayer of flagTypes1) opens its computer players' slots for them and keeps
// the saves it writes for them in "temp/" beside the run. Its clients send the ready message that
// the host's resume waits for from every connected client; the game's playing clients send none,
// so this tool's clients stand in for that step. Both tell what the join did on standard output.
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
// and the console's "Game saved to:" lines; a client answers a join pause with its ready message,
// once per pause.
class JoinReport {
 public:
  void update(Vrell::Game::Game &game);

 private:
  bool answeredPause = false;
  bool computerPlayers[8] = {};
  std::string lastSavedLine;
  float lastSavedTime = -1.0f;
};

}  // namespace KorvaneMatchRun
