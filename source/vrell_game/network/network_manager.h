// The game's network manager, one per process: it owns the game network interface of the match
// (single-player included, where the host has no slots) and the process's network role. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "network/network_role.h"

namespace Vrell {
namespace Game {

class ClientInterface;
class GameSettings;
class GameNetworkInterface;
class ServerInterface;

class NetworkManager {
 public:
  static NetworkManager &getInstance();
  // Puts another manager in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(NetworkManager *replacement);

  NetworkManager(const NetworkManager &) = delete;
  NetworkManager &operator=(const NetworkManager &) = delete;
  virtual ~NetworkManager();

  // Ends an interface that still exists first; every role but nrServer gets a client. Virtual,
  // so that a replacement can refuse a start as a taken port does, or count the ends.
  virtual void init(NetworkRole role, bool publishEnabled = false);
  virtual void end();
  // Takes an interface built elsewhere (a joined host's connection, a test's) with its role, in
  // place of the one it has.
  void adoptGameNetworkInterface(NetworkRole role, std::unique_ptr<GameNetworkInterface> value);
  // Updates the game network interface when one exists; the shell calls it after every world
  // update.
  virtual void update();

  GameNetworkInterface *getGameNetworkInterface(bool throwErrorOnNull = true);
  ServerInterface *getServerInterface(bool throwErrorOnNull = true);
  // Null without an interface or when the role is not a client's, unless asked to throw.
  ClientInterface *getClientInterface(bool throwErrorOnNull = true);
  NetworkRole getNetworkRole() const { return networkRole; }
  // A client, or a host with at least one slot, listening or connected.
  bool isNetworkGame();
  // A client, or a host with a connected client that completed its introduction.
  bool isNetworkGameWithConnectedClients();

  // The settings of the game network interface, or null when there is none.
  virtual const GameSettings *getGameSettings() const;
  // Whether a game network interface exists, and the status text it shows in the match.
  virtual bool hasGameNetworkInterface() const { return gameNetworkInterface != nullptr; }
  virtual std::string getNetworkStatus() const;

 protected:
  NetworkManager();

 private:
  std::unique_ptr<GameNetworkInterface> gameNetworkInterface;
  NetworkRole networkRole = nrNone;
};

}  // namespace Game
}  // namespace Vrell
