// The host's hold on the match setup: it keeps the setup to content it has itself, tells its
// clients the content checksums and the setup, and answers the file service's questions about
// who may fetch what.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "global/config.h"
#include "network/network_message_launch.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/checksum.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

bool contains(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> splitAtDots(const std::string &text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool endsWith(const std::string &text, const std::string &suffix) {
  // The length test must come first: the sizes are unsigned, so a suffix longer than the text
  // would wrap the subtraction to a huge offset and compare() would throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The host map that stands in for a requested one the host lacks: the neighbour of the request
// in sort order, on the side away from the current map, wrapping around the list.
std::string replacementMap(const std::vector<std::string> &hostMaps, const std::string &requested,
                           const std::string &current) {
  // Leaving here when the current map is not listed also covers an empty list, which makes front()
  // and back() below valid. As the request is known to be missing from the list, the two names
  // also differ from here on, so the else branch means current > requested.
  if (!contains(hostMaps, current)) return current;
  std::string replacement;
  if (current < requested) {
    std::printf("mapFile>gameSettings [%s] > [%s]\n", requested.c_str(), current.c_str());
    // The list must be sorted ascending for the first hit to be the nearest neighbour. With maps
    // a, c, e and current a, a request for d gives e, while a request for f finds nothing greater
    // and wraps to a.
    const auto after = std::find_if(hostMaps.begin(), hostMaps.end(),
                                    [&](const std::string &map) { return map > requested; });
    replacement = after != hostMaps.end() ? *after : hostMaps.front();
  } else {
    std::printf("mapFile<gameSettings [%s] < [%s]\n", requested.c_str(), current.c_str());
    // Searching backwards makes the first smaller name the closest one. With maps a, c, e and
    // current e, a request for d gives c; a request that sorts before a wraps to e.
    const auto before = std::find_if(hostMaps.rbegin(), hostMaps.rend(),
                                     [&](const std::string &map) { return map < requested; });
    replacement = before != hostMaps.rend() ? *before : hostMaps.back();
  }
  std::printf("switching map from [%s] to [%s]\n", requested.c_str(), replacement.c_str());
  return replacement;
}

}  // namespace

// Corrects the caller's setup in place and leaves gameSettings untouched; storing the result is up
// to the caller. It takes serverMutex itself.
void ServerInterface::validateGameSettings(GameSettings *setup) {
  ScopedMutexLock lock(&serverMutex);
  const std::string requested = setup->getMap();
  const std::string current = gameSettings.getMap();
  std::printf("Trying to set map to [%s]. Current map is [%s]\n", requested.c_str(),
              current.c_str());
  if (!contains(hostMapFiles, requested)) {
    std::printf("map not found on this server\n");
    const std::string replacement = replacementMap(hostMapFiles, requested, current);
    setup->setMap(replacement);
    setup->setMapFilterIndex(gameSettings.getMapFilterIndex());
    // The replacement may be a map other than the current one, so the checksum stored in
    // gameSettings cannot be reused and is computed from the replacement's own file.
    Shared::Util::Checksum checksum;
    checksum.addFile(Map::getMapPath(replacement, "", false));
    setup->setMapCRC(checksum.getSum());
  }
  revertTilesetAndTech(setup);
}

// Reads gameSettings without locking, so the caller must hold serverMutex, as both callers here
// do. Name and checksum are replaced as a pair; changing one alone would announce a checksum that
// belongs to other content.
void ServerInterface::revertTilesetAndTech(GameSettings *setup) const {
  if (!contains(hostTilesetFiles, setup->getTileset())) {
    std::printf("Reverting tileset from [%s] to [%s]\n", setup->getTileset().c_str(),
                gameSettings.getTileset().c_str());
    setup->setTileset(gameSettings.getTileset());
    setup->setTilesetCRC(gameSettings.getTilesetCRC());
  }
  if (!contains(hostTechtreeFiles, setup->getTech())) {
    std::printf("Reverting tech from [%s] to [%s]\n", setup->getTech().c_str(),
                gameSettings.getTech().c_str());
    setup->setTech(gameSettings.getTech());
    setup->setTechCRC(gameSettings.getTechCRC());
  }
}

// Looks for a slot whose socket has this peer address, locking one slot at a time. The comparison
// is between numbers, so clientIp must use the same byte order as getIpAddressAsNumber returns.
bool ServerInterface::isTrustedClient(uint32_t clientIp) {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] == nullptr) continue;
    // Held: the slot's thread may close it meanwhile.
    const std::shared_ptr<Shared::Platform::Socket> socket = connectionSlots[i]->holdSocket();
    if (socket == nullptr) continue;
    const std::string peer = socket->getPeerAddress();
    if (!peer.empty() && socket->getIpAddressAsNumber(peer) == clientIp) return true;
  }
  return false;
}

bool ServerInterface::isClientAllowedToGetFile(uint32_t clientIp, const char *accountName,
                                               const char *localPath) {
  if (accountName == nullptr || localPath == nullptr || *accountName == '\0' ||
      *localPath == '\0') {
    return true;
  }
  const std::string account = accountName;
  // Archives and everything but tilesets go to any trusted client; the loose files of a tileset
  // are many and large, so they go only to peers on the host's own network.
  if (account.rfind("tilesets", 0) != 0 || endsWith(localPath, "7z")) return true;
  // This setting refuses loose tileset files before any address is looked at, so it applies to
  // peers on the local network too.
  if (Config::getInstance().getBool("DisableFTPServerXferUncompressedTilesets", "false")) {
    return false;
  }
  // The highest byte becomes the first part: 0xC0A80105 turns into 192.168.1.5.
  const std::string client =
      Shared::Util::formatText("%d.%d.%d.%d", (clientIp >> 24) & 0xFF, (clientIp >> 16) & 0xFF,
                               (clientIp >> 8) & 0xFF, clientIp & 0xFF);
  const std::vector<std::string> clientParts = splitAtDots(client);
  // A localAddressSource, when set, takes the place of the addresses the socket layer reports.
  const std::vector<std::string> hostAddresses =
      localAddressSource ? localAddressSource() : Shared::Platform::Socket::getLocalIPAddressList();
  for (const std::string &hostAddress : hostAddresses) {
    const std::vector<std::string> hostParts = splitAtDots(hostAddress);
    // Host entries that are not four dotted parts, such as an IPv6 address written with colons,
    // cannot be compared part by part and are passed over.
    if (clientParts.size() != 4 || hostParts.size() != 4) continue;
    if (clientParts[0] == hostParts[0] || clientParts[1] == hostParts[1] ||
        clientParts[2] == hostParts[2]) {
      KORVANE_TRACE_LINE_AFTER(SystemFlags::debugSystem, " clientIP [%s] IS NOT BLOCKED\n",
                               client.c_str());
      return true;
    }
  }
  return false;
}

// Unlike validateGameSettings, this falls back to the current map itself rather than a neighbour,
// so the stored map checksum still fits. A setup with a scenario skips the content checks
// altogether.
void ServerInterface::setGameSettings(GameSettings *newSettings, bool waitForClientAck) {
  ScopedMutexLock lock(&serverMutex);
  if (newSettings->getScenario().empty()) {
    if (!contains(hostMapFiles, newSettings->getMap())) {
      std::printf("Reverting map from [%s] to [%s]\n", newSettings->getMap().c_str(),
                  gameSettings.getMap().c_str());
      newSettings->setMap(gameSettings.getMap());
      newSettings->setMapFilterIndex(gameSettings.getMapFilterIndex());
      newSettings->setMapCRC(gameSettings.getMapCRC());
    }
    revertTilesetAndTech(newSettings);
  }
  // Stored after the reverts and before the message is built, since the message is made from
  // gameSettings.
  gameSettings = *newSettings;

  if (getAllowGameDataSynchCheck()) {
    // Gives clients a chance to answer the previous setup before their flags are cleared below. On
    // the first update there is no earlier setup to wait for.
    if (waitForClientAck && gameSettingsUpdateCount > 0) this->waitForClientAck();
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock slotLock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      // The flags are cleared before the broadcast; clearing them afterwards could wipe out an
      // answer that had already arrived.
      if (slot != nullptr && slot->isConnected()) slot->setReceivedNetworkGameStatus(false);
    }
    NetworkMessageSynchNetworkGameData message(&gameSettings);
    broadcastMessageToConnectedClients(&message);
    if (waitForClientAck) this->waitForClientAck();
  }
  ++gameSettingsUpdateCount;
}

// Polls the slots until each connected one has answered or the time is up, and returns nothing, so
// the caller cannot tell the two apart. The clock counts whole seconds and the limit is inclusive:
// with a limit of 5 and a start at 100, a round may still begin at 105 but not at 106.
void ServerInterface::waitForClientAck() {
  const int64_t start = Shared::Platform::wallClockSeconds();
  bool allAnswered = false;
  while (!allAnswered && Shared::Platform::wallClockSeconds() - start <= ackWaitSeconds) {
    // Each round assumes success until a connected slot disproves it. Empty slots and clients that
    // leave during the wait are therefore not waited for, and a shutdown, which skips the slot
    // loop, ends the wait as well.
    allAnswered = true;
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock lock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      if (slot == nullptr || !slot->isConnected()) continue;
      // The flag is read before update() runs, so an answer taken in by that update is noticed in
      // the next round.
      if (!slot->getReceivedNetworkGameStatus()) allAnswered = false;
      slot->update(true, i);
    }
    // Answers arrive over the network: give them a moment rather than spin on the locks.
    if (!allAnswered) Shared::Platform::sleep(1);
  }
}

void ServerInterface::broadcastGameSetup(GameSettings *setup, bool store, int lockedSlotIndex) {
  if (setup == nullptr) throw Shared::Platform::korvane_runtime_error("gameSettings == NULL");
  for (int f = 0; f < setup->getFactionCount() && f < maxSlots; ++f) {
    if (setup->getFactionControl(f) != ctNetwork) continue;
    const int startLocation = setup->getStartLocationIndex(f);
    // A position outside the table has no client either.
    bool seated = false;
    if (startLocation == lockedSlotIndex) {
      seated = connectionSlots[startLocation] != nullptr &&
               connectionSlots[startLocation]->isConnected();
    } else if (startLocation >= 0 && startLocation < maxSlots) {
      seated = isClientConnected(startLocation);
    }
    if (!seated) setup->setNetworkPlayerName(f, "???");
  }
  // Validation comes before the copy, so what is stored and what is sent below agree. Without
  // store the setup goes out without a content check and the update count stays as it was.
  if (store) {
    validateGameSettings(setup);
    ScopedMutexLock lock(&serverMutex);
    gameSettings = *setup;
    ++gameSettingsUpdateCount;
  }
  ScopedMutexLock lock(&serverMutex);
  // Built from the setup passed in, not from gameSettings, because the two may differ when nothing
  // was stored.
  NetworkMessageLaunch message(setup, nmtBroadCastSetup);
  broadcastMessage(&message, -1, lockedSlotIndex);
}

}  // namespace Game
}  // namespace Vrell
