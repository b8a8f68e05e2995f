// The game's network manager, one per process: it owns the game network interface of a hosted or
// joined match, of which there is none yet, so update has nothing to drive. Main thread only.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class GameSettings;

class NetworkManager {
 public:
  static NetworkManager &getInstance();
  // Puts another manager in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(NetworkManager *replacement);

  NetworkManager(const NetworkManager &) = delete;
  NetworkManager &operator=(const NetworkManager &) = delete;
  virtual ~NetworkManager() = default;

  // Updates the game network interface when one exists; the shell calls it after every world
  // update.
  virtual void update();

  // The settings of the game network interface, or null when there is no interface or it has
  // none yet.
  virtual const GameSettings *getGameSettings() const { return nullptr; }
  // Whether a game network interface exists, and the status text it shows in the match.
  virtual bool hasGameNetworkInterface() const { return false; }
  virtual std::string getNetworkStatus() const { return ""; }

 protected:
  NetworkManager() = default;
};

}  // namespace Game
}  // namespace Vrell
