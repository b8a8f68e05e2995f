/*
 * Puts local orders at either end of requestedCommands while holding the mutex that
 * getRequestedCommandsMutex picks.
 */
#include "network/game_network_interface.h"

namespace Vrell {
namespace Game {

Shared::Platform::Mutex *GameNetworkInterface::getRequestedCommandsMutex() {
  Shared::Platform::Mutex *serverMutex = getServerMutex();
  return serverMutex != nullptr ? serverMutex : &requestedCommandsMutex;
}

void GameNetworkInterface::requestCommand(const NetworkCommand *networkCommand,
                                          bool insertAtStart) {
  Shared::Platform::ScopedMutexLock lock(getRequestedCommandsMutex(), KORVANE_MUTEX_OWNER_ID);
  if (insertAtStart) {
    // Requests made this way come out newest first: A, then B, leaves B ahead of A.
    requestedCommands.insert(requestedCommands.begin(), *networkCommand);
  } else {
    requestedCommands.push_back(*networkCommand);
  }
}

}  // namespace Game
}  // namespace Vrell
