#include "network/network_manager.h"

namespace Vrell {
namespace Game {

namespace {
NetworkManager *replacementNetworkManager = nullptr;
}

NetworkManager &NetworkManager::getInstance() {
  if (replacementNetworkManager != nullptr) return *replacementNetworkManager;
  static NetworkManager manager;
  return manager;
}

void NetworkManager::replaceInstance(NetworkManager *replacement) {
  replacementNetworkManager = replacement;
}

void NetworkManager::update() {
  // No game network interface exists until hosting and joining land.
}

}  // namespace Game
}  // namespace Vrell
