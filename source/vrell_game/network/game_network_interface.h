// The network interface of a whole match endpoint, host or client: the match queues its local
// orders here and, at each keyframe, executes what updateKeyframe put in pendingCommands.
#pragma once

#include <string>
#include <vector>

#include "graphics/vec.h"
#include "network/network_command.h"
#include "network/network_interface.h"
#include "util/checksum.h"

namespace Vrell {
namespace Game {

class GameNetworkInterface : public NetworkInterface {
 public:
  GameNetworkInterface() = default;

  // One network step per frame of the main loop: receive, relay and react.
  virtual void update() = 0;
  virtual void updateLobby() = 0;
  // Exchanges the command lists of keyframe frameCount and fills pendingCommands.
  virtual void updateKeyframe(int frameCount) = 0;
  virtual void setCurrentFrameCount(int frameCount) = 0;
  // Blocks until every peer has loaded and reported ready.
  virtual void waitUntilReady(Shared::Util::Checksum *checksum) = 0;
  // teamIndex -1: to everybody; an empty targetLanguage: for every language.
  virtual void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                               const std::string &targetLanguage) = 0;
  virtual void quitGame(bool userManuallyQuit) = 0;
  virtual void sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                                   const std::string &note, int playerIndex) = 0;
  virtual void sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                     int factionIndex) = 0;
  virtual void sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                        int factionIndex) = 0;
  virtual std::string getNetworkStatus() = 0;

  // Queues a copy of the order. AI worker threads request beside the main thread: the host
  // serialises them with its server mutex, a client (which has none) with a lock of its own,
  // which its update also takes while it empties the list.
  void requestCommand(const NetworkCommand *networkCommand, bool insertAtStart = false);

  std::vector<NetworkCommand> &getPendingCommands() { return pendingCommands; }
  bool getQuit() const { return quit; }

 protected:
  // The lock that guards requestedCommands: the server mutex, or the interface's own without one.
  Shared::Platform::Mutex *getRequestedCommandsMutex();

  std::vector<NetworkCommand> requestedCommands;
  std::vector<NetworkCommand> pendingCommands;
  bool quit = false;

 private:
  Shared::Platform::Mutex requestedCommandsMutex{KORVANE_MUTEX_OWNER_ID};
};

}  // namespace Game
}  // namespace Vrell
