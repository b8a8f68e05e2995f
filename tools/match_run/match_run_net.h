// The match tool's stand-in for the lobbies: as host (--host=<port>,<clients>) it opens a slot
// for each network faction of the settings file and launches when every client is in; as client
// (--join=<address>:<port>) it connects in the default language, prints each text the host sends to
// the lobby
// ("lobby text: " and the text), takes the host's setup and plays it. The host paces its
// updates at the game's rate, since its clients follow its keyframes; with --pause=<frame>,<s>
// it pauses the match when the world reaches the frame and resumes it s seconds later.
#pragma once

#include <chrono>
#include <set>
#include <string>

#include "game/game_settings.h"

namespace Vrell {
namespace Game {
class Game;
}
}  // namespace Vrell

namespace KorvaneMatchRun {

struct NetOptions {
  int hostPort = 0;  // 0: not the host
  int clients = 0;
  std::string joinAddress;  // empty: not a client
  int joinPort = 0;
  int pauseFrame = -1;  // -1: no pause
  int pauseSeconds = 0;
  bool active() const { return hostPort > 0 || !joinAddress.empty(); }
};

// True when arg is one of the network options (a malformed one throws with the usage).
bool parseNetArgument(const std::string &arg, NetOptions &options, const char *usage);
// A contradicting combination throws with the usage.
void checkNetOptions(const NetOptions &options, bool haveSettingsFile, const char *usage);

// One process's part of the networked match, for the length of the run.
class NetSession {
 public:
  explicit NetSession(const NetOptions &options) : options(options) {}
  ~NetSession();
  NetSession(const NetSession &) = delete;
  NetSession &operator=(const NetSession &) = delete;

  // Takes the network role: the host fills its slots from settings and launches, the client
  // joins; the setup every peer plays is given back.
  Vrell::Game::GameSettings start(const Vrell::Game::GameSettings &settings);
  // A headless host plays without a local faction; a client plays its slot.
  bool headless() const { return options.hostPort > 0; }
  // After each program update: the network's update, the host's pacing and pause, and the lines
  // that tell of pauses and of computer players taking over.
  void afterUpdate(Vrell::Game::Game &game, int updates);
  // The host stays until its clients have left, so that none misses its last keyframe.
  void finish();

 private:
  NetOptions options;
  std::chrono::steady_clock::time_point startedAt;
  int firstPacedUpdate = -1;
  bool pauseRequested = false;
  bool resumeRequested = false;
  bool wasPaused = false;
  std::chrono::steady_clock::time_point pausedAt;
  std::set<int> computerPlayers;
  bool computerPlayersKnown = false;
};

}  // namespace KorvaneMatchRun
