#include "main/host_lobby_placeholder.h"

#include <cstdio>

#include "network/network_manager.h"

namespace Vrell {
namespace Game {

HostLobbyPlaceholder::~HostLobbyPlaceholder() {
  if (hostsNetworkRole) NetworkManager::getInstance().end();
}

void HostLobbyPlaceholder::init() {
  // Nothing asks to publish before a lobby exists.
  NetworkManager::getInstance().init(nrServer, false);
  hostsNetworkRole = true;
  std::printf("The host lobby is not built yet: no game is hosted.\n");
}

}  // namespace Game
}  // namespace Vrell
