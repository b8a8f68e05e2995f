// What the host's slots ask of it while they handle their clients' messages: the stored lobby
// change requests, the count of protocol violations per address that ends in blocking it, and
// the few connections an address may hold before they introduce themselves.
#include <cstdio>
#include <ctime>
#include <string>

#include "global/config.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;

void ServerInterface::storeSwitchSetupRequest(const SwitchSetupRequest &request) {
  const int index = request.getCurrentFactionIndex();
  if (index < 0 || index >= maxSlots) return;
  ScopedMutexLock server(&serverMutex);
  ScopedMutexLock requests(&switchRequestMutex);
  if (switchSetupRequests[index] == nullptr) switchSetupRequests[index] = new SwitchSetupRequest();
  *switchSetupRequests[index] = request;
}

void ServerInterface::notifyBadClientConnectAttempt(const std::string &ipAddress) {
  notifyBadClientConnectAttempt(ipAddress, static_cast<int64_t>(std::time(nullptr)));
}

void ServerInterface::notifyBadClientConnectAttempt(const std::string &ipAddress,
                                                    int64_t nowSeconds) {
  const Config &config = Config::getInstance();
  const int64_t maxSeconds = config.getInt("BlockBadClientConnectMaxSeconds", "60");
  const int64_t maxAttempts = config.getInt("BlockBadClientConnectMaxAttempts", "6");
  bool block = false;
  {
    ScopedMutexLock lock(&badClientAttemptsMutex);
    auto found = badClientAttempts.find(ipAddress);
    if (found == badClientAttempts.end()) {
      found = badClientAttempts.emplace(ipAddress, std::make_pair(uint64_t{0}, nowSeconds)).first;
    }
    auto &[count, lastAttemptAt] = found->second;
    if (nowSeconds - lastAttemptAt <= maxSeconds) {
      block = static_cast<int64_t>(count + 1) > maxAttempts;
    } else {
      count = 0;
    }
    ++count;
    lastAttemptAt = nowSeconds;
  }
  if (inGameJoinAllowed) {
    std::printf("notifyBadClientConnectAttempt() #1: %s!\n", ipAddress.c_str());
  }
  if (block) gameSocket.addIPAddressToBlockedList(ipAddress);
}

uint64_t ServerInterface::getBadClientAttemptCount(const std::string &ipAddress) {
  ScopedMutexLock lock(&badClientAttemptsMutex);
  const auto found = badClientAttempts.find(ipAddress);
  return found != badClientAttempts.end() ? found->second.first : 0;
}

bool ServerInterface::admitUnintroducedConnection(const std::string &ipAddress) {
  // The host's own machine runs as many clients as it likes (a local process could stop the host
  // anyway); every other address, other loopback ones included, keeps to the limit.
  if (ipAddress == "127.0.0.1") return true;
  ScopedMutexLock lock(&unintroducedConnectionsMutex);
  int &count = unintroducedConnections[ipAddress];
  if (count >= maxUnintroducedConnectionsPerAddress) return false;
  ++count;
  return true;
}

void ServerInterface::releaseUnintroducedConnection(const std::string &ipAddress) {
  ScopedMutexLock lock(&unintroducedConnectionsMutex);
  const auto found = unintroducedConnections.find(ipAddress);
  if (found == unintroducedConnections.end()) return;
  if (--found->second <= 0) unintroducedConnections.erase(found);
}

}  // namespace Game
}  // namespace Vrell
