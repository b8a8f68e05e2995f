// The host's notices to the master server and the headless status port: both run on the
// publishing task's thread, one pass every publishPeriodMilliseconds.
#include <cstdio>
#include <exception>
#include <memory>

#include "facilities/game_util.h"
#include "global/config.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *masterserverQueryPath = "addServerInfo.php?";

// The handle of one notice, released however the notice ends.
class HttpHandle {
 public:
  HttpHandle() : handle(SystemFlags::initHTTP()) {}
  ~HttpHandle() { SystemFlags::cleanupHTTP(&handle); }
  HttpHandle(const HttpHandle &) = delete;
  HttpHandle &operator=(const HttpHandle &) = delete;
  CURL *get() const { return handle; }

 private:
  CURL *handle;
};

}  // namespace

std::map<std::string, std::string> ServerInterface::publishToMasterserver() {
  // Before the slot locks, as on the task's own pass.
  ScopedMutexLock publishLock(&publishMutex);
  // The host's own player takes a place too, unless no one plays at the host.
  const int ownPlayer = RuntimeFlags::headless ? 0 : 1;
  int slotCount = ownPlayer;
  int connectedCount = ownPlayer;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr) continue;
    ++slotCount;
    if (slot->isConnected()) ++connectedCount;
  }

  const Config &config = Config::getInstance();
  const std::string portServer = config.getString("PortServer", "61357");
  std::map<std::string, std::string> query;
  query["activeSlots"] = std::to_string(slotCount);
  query["binaryCompileDate"] = getBuildDateTime();
  query["connectedClients"] = std::to_string(connectedCount);
  query["externalconnectport"] = config.getString("PortExternal", portServer.c_str());
  query["gameStatus"] = "2";
  query["map"] = gameSettings.getMap();
  query["networkSlots"] = std::to_string(slotCount);
  query["platform"] = getPlatformName() + "-" + getRevisionString();
  query["privacyPlease"] = config.getBool("PrivacyPlease", "false") ? "1" : "0";
  query["serverTitle"] = getHumanPlayerName() + "'s game";
  query["tech"] = gameSettings.getTech();
  query["tileset"] = gameSettings.getTileset();
  query["uuid"] = config.getString("PlayerId", "");
  query["vrellVersion"] = getGameVersion();

  if (publishToMasterserverThread == nullptr) {
    query["gameCmd"] = "gameOver";
    query["gameStatus"] = "3";
  }
  return query;
}

void ServerInterface::simpleTask(Shared::PlatformCommon::BaseThread *callingThread) {
  ScopedMutexLock lock(&publishMutex);
  const int64_t now = Shared::Platform::wallClockSeconds();
  if (now - lastPublishAt >= publishIntervalSeconds) {
    if (RuntimeFlags::verbose) {
      std::printf(
          "Checking to see masterserver needs an update of the game status [%d] callingThread "
          "[%p] publishToMasterserverThread [%p]\n",
          needToRepublishToMasterserver ? 1 : 0, static_cast<void *>(callingThread),
          static_cast<void *>(publishToMasterserverThread));
    }
    lastPublishAt = now;
    if (needToRepublishToMasterserver) publishGameStatus();
    if (RuntimeFlags::headless) buildStatusReport(false);
  }
  if (RuntimeFlags::headless) serveStatusRequest();
}

void ServerInterface::publishGameStatus() {
  try {
    const std::string masterserver = Config::getInstance().getString("Masterserver", "");
    if (masterserver.empty()) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_NO_COLON_FORMAT
                               " error, no masterserver defined!\n",
                               KORVANE_LOCATION_ARGS);
      return;
    }
    const HttpHandle handle;
    std::string request = masterserver + masterserverQueryPath;
    for (const auto &[key, value] : publishToMasterserver()) {
      request += key + "=" + SystemFlags::escapeURL(value, handle.get()) + "&";
    }
    if (RuntimeFlags::verbose) std::printf("Calling masterserver [%s]...\n", request.c_str());
    int transferResult = 0;
    const std::string reply = SystemFlags::getHTTP(request, handle.get(), -1, &transferResult);
    if (RuntimeFlags::verbose) std::printf("Done Calling masterserver\n");
    KORVANE_TRACE(SystemFlags::debugNetwork, " the masterserver replied [%s]\n", reply.c_str());
    // The reply means nothing to the host, but a notice that never arrived is an operator's
    // business: the match is missing from the list until the next interval.
    if (transferResult != 0) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_NO_COLON_FORMAT
                               " error during game status update: [%s]\n",
                               KORVANE_LOCATION_ARGS, reply.c_str());
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_NO_COLON_FORMAT
                             " error during game status update: [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
  }
}

void ServerInterface::serveStatusRequest() {
  if (statusSocket == nullptr) return;
  // Non-blocking: without a waiting connection nothing happens.
  const std::unique_ptr<Shared::Platform::Socket> client = statusSocket->accept(false);
  if (client == nullptr) return;
  std::printf("Got status request connection, dumping info...\n");
  std::fflush(stdout);
  const std::string report = buildStatusReport(true);
  // A client that went away just misses it; the socket closes as it goes.
  client->send(report.data(), static_cast<int>(report.size()));
}

}  // namespace Game
}  // namespace Vrell
