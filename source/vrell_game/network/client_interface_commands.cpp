// The client's half of the command exchange in a running match: its orders and heartbeats go out
// each world update, and each keyframe takes the host's list for that frame from the cache that
// the receive thread fills.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "global/lang.h"
#include "global/text_format.h"
#include "network/client_interface.h"
#include "network/client_receive_thread.h"
#include "network/network_message_command_list.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {
// Labels the receive thread's log lines.
constexpr int receiveThreadLabel = 1124;
}  // namespace

void ClientInterface::sendMessage(NetworkMessage *networkMessage) {
  ScopedMutexLock lock(&sendMutex, KORVANE_MUTEX_OWNER_ID);
  NetworkInterface::sendMessage(networkMessage);
}

void ClientInterface::update() {
  applyMatchSettings();
  const bool wasConnected = isConnected();
  if (gotIntro && !wasConnected) {
    // The one who left is the host, named as its introduction named it; not this player.
    const std::string text = formatTranslation(
        translatedOr("PlayerDisconnected", "", "Player %s, disconnected from the game."),
        {serverName.empty() ? getHumanPlayerName(-1) : serverName});
    DisplayErrorMessage(text.substr(0, joinTextBufferSize - 1));
    setQuit(true);
    return;
  }
  try {
    NetworkMessageCommandList list(currentFrameCount);
    {
      ScopedMutexLock lock(getRequestedCommandsMutex(), KORVANE_MUTEX_OWNER_ID);
      while (!requestedCommands.empty()) {
        list.addCommand(&requestedCommands.back());
        requestedCommands.pop_back();
      }
    }
    double elapsed = std::difftime(nowSeconds(), static_cast<time_t>(lastCommandListSendTime));
    const int period = gameSettings.getNetworkFramePeriod();
    const bool keyframe = currentFrameCount >= period && currentFrameCount % period == 0;
    const bool hasCommands = list.getCommandCount() > 0;
    if ((keyframe || hasCommands) && (lastSentFrameCount < currentFrameCount || hasCommands)) {
      lastSentFrameCount = currentFrameCount;
      sendMessage(&list);
      lastCommandListSendTime = static_cast<int64_t>(nowSeconds());
      elapsed = std::difftime(nowSeconds(), static_cast<time_t>(lastCommandListSendTime));
    }
    if (lastCommandListSendTime > 0 && elapsed >= heartbeatSeconds) {
      lastSentFrameCount = currentFrameCount;
      sendMessage(&list);
      lastCommandListSendTime = static_cast<int64_t>(nowSeconds());
    }
  } catch (const std::exception &error) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, error.what());
    if (isConnected()) throw korvane_runtime_error(error.what());
    if (!gotIntro || !wasConnected) {
      const std::string location =
          std::string(KORVANE_SOURCE_FILE) +
          "::" + std::string(Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__));
      DisplayErrorMessage(location + " network error: " + error.what());
    }
    setQuit(true);
  }
}

void ClientInterface::updateKeyframe(int frameCount) {
  currentFrameCount = frameCount;
  if (getQuit() || getQuitThread()) return;
  if (networkCommandListThread == nullptr) {
    networkCommandListThread = new ClientInterfaceThread(this);
    networkCommandListThread->setUniqueID(std::string(KORVANE_SOURCE_FILE) + "_" +
                                          std::to_string(receiveThreadLabel));
    networkCommandListThread->start();
    Shared::Platform::sleep(0);
  }
  takeCachedCommandsForFrame(frameCount);
}

bool ClientInterface::takeCachedCommandsForFrame(int frame) {
  ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
  timeClientWaitedForLastMessage = 0;
  if (getQuit() || getQuitThread()) return false;
  int64_t waitStart = 0;
  bool waited = false;
  uint64_t waitCount = 0;
  bool found = false;
  while (!getQuitThread()) {
    const int64_t lastFrame = cachedLastPendingFrameCount;
    const auto entry = cachedPendingCommands.find(frame);
    if (entry != cachedPendingCommands.end()) {
      pendingCommands.insert(pendingCommands.end(), entry->second.begin(), entry->second.end());
      entry->second.clear();
      if (waited) timeClientWaitedForLastMessage = nowMilliseconds() - waitStart;
      found = true;
      break;
    }
    if (!waited) {
      std::printf(
          "Client waiting for packet for frame: %d, copyCachedLastPendingFrameCount = %lld\n",
          frame, static_cast<long long>(lastFrame));
      waitStart = nowMilliseconds();
      waited = true;
    }
    // The host is past this frame and sent no list for it.
    if (lastFrame > static_cast<int64_t>(frame)) break;
    ++waitCount;
    if (getQuit()) break;
    // Woken by the receive thread's store, a quit or a stop; the bound only guards a wake that a
    // writer of the quit flag outside setQuit did not give.
    cachedCommandsStored.waitTillSignalled(&cachedCommandsMutex,
                                           static_cast<int>(disconnectTestMilliseconds));
  }
  if (waited) {
    std::printf(
        "Client waiting for packet FINISHED for frame: %d, copyCachedLastPendingFrameCount = "
        "%lld waitCount = %llu\n",
        frame, static_cast<long long>(cachedLastPendingFrameCount),
        static_cast<unsigned long long>(waitCount));
  }
  return found;
}

void ClientInterface::signalCachedCommands() {
  ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
  cachedCommandsStored.signal(true);
}

}  // namespace Game
}  // namespace Vrell
