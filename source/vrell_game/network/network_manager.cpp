/*
 * Owns the endpoint of the current match together with the role it plays, and gives the rest of
 * the game access to both. The endpoint is either built by init or handed in through
 * adoptGameNetworkInterface; both call end first, so the previous one is gone before the new one
 * takes its place. Pointers returned by the getters stay owned by the manager and dangle after the
 * next init, adoption or end.
 */
#include "network/network_manager.h"

#include "network/client_interface.h"
#include "network/game_network_interface.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {
// Not owned: whoever installs a replacement keeps it alive while it is in use and passes null to
// replaceInstance before destroying it.
NetworkManager *replacementNetworkManager = nullptr;
}

NetworkManager &NetworkManager::getInstance() {
  if (replacementNetworkManager != nullptr) return *replacementNetworkManager;
  // Constructed on the first call that finds no replacement, and kept until the program exits.
  static NetworkManager manager;
  return manager;
}

void NetworkManager::replaceInstance(NetworkManager *replacement) {
  replacementNetworkManager = replacement;
}

NetworkManager::NetworkManager() {
  KORVANE_TRACE(SystemFlags::debugNetwork, " this->networkRole = %d gameNetworkInterface [%p]\n",
                networkRole, static_cast<void *>(gameNetworkInterface.get()));
}

NetworkManager::~NetworkManager() {
  end();
}

void NetworkManager::init(NetworkRole role, bool publishEnabled) {
  end();
  if (role == nrServer) {
    gameNetworkInterface = std::make_unique<ServerInterface>(publishEnabled);
  } else {
    gameNetworkInterface = std::make_unique<ClientInterface>();
  }
  // The role is set last: if building the endpoint throws, the manager stays as end left it, with
  // no endpoint and nrNone.
  networkRole = role;
  KORVANE_TRACE(SystemFlags::debugNetwork, " this->networkRole = %d gameNetworkInterface [%p]\n",
                networkRole, static_cast<void *>(gameNetworkInterface.get()));
}

void NetworkManager::end() {
  // While the endpoint's destructor runs, the pointer is already null but networkRole still has
  // its old value.
  gameNetworkInterface.reset();
  networkRole = nrNone;
  KORVANE_TRACE(SystemFlags::debugNetwork, " this->networkRole = %d gameNetworkInterface [%p]\n",
                networkRole, static_cast<void *>(gameNetworkInterface.get()));
}

void NetworkManager::adoptGameNetworkInterface(NetworkRole role,
                                               std::unique_ptr<GameNetworkInterface> value) {
  end();
  gameNetworkInterface = std::move(value);
  // Adopting null always gives nrNone, whatever role was passed.
  networkRole = gameNetworkInterface != nullptr ? role : nrNone;
}

void NetworkManager::update() {
  if (gameNetworkInterface != nullptr) gameNetworkInterface->update();
}

GameNetworkInterface *NetworkManager::getGameNetworkInterface(bool throwErrorOnNull) {
  if (throwErrorOnNull && gameNetworkInterface == nullptr) {
    throw korvane_runtime_error("gameNetworkInterface==NULL");
  }
  return gameNetworkInterface.get();
}

ServerInterface *NetworkManager::getServerInterface(bool throwErrorOnNull) {
  if (throwErrorOnNull) {
    if (gameNetworkInterface == nullptr) throw korvane_runtime_error("gameNetworkInterface==NULL");
    if (networkRole != nrServer) throw korvane_runtime_error("networkRole!=nrServer");
  }
  // The cast gives null for a missing endpoint or one of another class, so even after both checks
  // an adopted endpoint that is not a ServerInterface yields null.
  return dynamic_cast<ServerInterface *>(gameNetworkInterface.get());
}

ClientInterface *NetworkManager::getClientInterface(bool throwErrorOnNull) {
  if (throwErrorOnNull) {
    if (gameNetworkInterface == nullptr) throw korvane_runtime_error("gameNetworkInterface==NULL");
    if (networkRole != nrClient) throw korvane_runtime_error("networkRole!=nrClient");
  }
  if (networkRole != nrClient) return nullptr;
  return dynamic_cast<ClientInterface *>(gameNetworkInterface.get());
}

bool NetworkManager::isNetworkGame() {
  // A client counts as in a network game whether connected or not; a host only with at least one
  // slot.
  if (networkRole == nrClient) return true;
  ServerInterface *server = getServerInterface(false);
  return networkRole == nrServer && server != nullptr && server->getSlotCount() > 0;
}

bool NetworkManager::isNetworkGameWithConnectedClients() {
  if (networkRole == nrClient) return true;
  ServerInterface *server = getServerInterface(false);
  return networkRole == nrServer && server != nullptr && server->getConnectedSlotCount(true) > 0;
}

const GameSettings *NetworkManager::getGameSettings() const {
  // Null before init and after end, so callers have to test the result.
  return gameNetworkInterface == nullptr ? nullptr : gameNetworkInterface->getGameSettings();
}

std::string NetworkManager::getNetworkStatus() const {
  return gameNetworkInterface == nullptr ? "" : gameNetworkInterface->getNetworkStatus();
}

}  // namespace Game
}  // namespace Vrell
