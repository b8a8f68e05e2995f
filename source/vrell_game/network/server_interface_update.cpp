// The host's one pass of network work per program update, in the lobby and in the match.
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/network_message_cell.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/wall_clock.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::PLATFORM_SOCKET;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

void logPassError(const std::exception &e) {
  SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                           KORVANE_LOCATION_ARGS, e.what());
  KORVANE_TRACE(SystemFlags::debugNetwork, " error detected [%s]\n", e.what());
}

}  // namespace

void ServerInterface::update() {
  std::vector<std::string> errors;
  const bool timing = SystemFlags::isEnabled(SystemFlags::debugPerformance);
  Shared::Platform::Chrono stepClock(timing);
  auto stepDone = [&] {
    if (!timing) return;
    const int64_t took = stepClock.getMillis();
    if (took > 0) {
      KORVANE_TRACE(SystemFlags::debugPerformance, " took %lld msecs\n",
                    static_cast<long long>(took));
    }
    stepClock.reset();
  };
  try {
    dropStalledHandshakes();
    stepDone();
    processTextMessageQueue();
    stepDone();
    processBroadCastMessageQueue();
    stepDone();
    std::map<PLATFORM_SOCKET, bool> socketMap;
    collectSlotSockets(socketMap);
    stepDone();
    // The lag control's own clock, which also stamps lastLagCheckAt.
    const bool lagCheckDue =
        ConnectionSlot::currentTime() - lastLagCheckAt >= lagCheckPeriodSeconds;
    if (gameInitiated && socketMap.empty()) {
      if (lagCheckDue) checkForLaggingClients(errors);
    } else {
      if (!gameInitiated) {
        // During a match the slot threads read their sockets by themselves.
        if (!socketMap.empty()) Shared::Platform::Socket::hasDataToRead(socketMap);
        ConnectionSlotEventMap slotEvents;
        std::map<int, bool> wokenSlots;
        signalSlotsToUpdate(socketMap, slotEvents, wokenSlots);
        checkForCompletedClients(wokenSlots, errors, slotEvents);
        stepDone();
      }
      collectClientCommands();
      dispatchPendingChatMessages(errors);
      dispatchPendingMarkCellMessages(errors);
      dispatchPendingUnMarkCellMessages(errors);
      dispatchPendingHighlightCellMessages(errors);
      stepDone();
      if (gameInitiated && lagCheckDue) checkForLaggingClients(errors);
    }
    stepDone();
    keepMasterServerAdmin();
    checkListenerSlots();
    stepDone();
  } catch (const std::exception &e) {
    logPassError(e);
    errors.push_back(e.what());
  }
  // Slots removed during the pass stop their threads here, with no server or slot lock held:
  // a slot's destructor waits for its thread, which may be waiting for one of them.
  deleteRetiredSlots();
  for (const std::string &error : errors) {
    if (!error.empty()) DisplayErrorMessage(error);
  }
}

void ServerInterface::processBroadCastMessageQueue() {
  // Taken out under the lock and sent outside it: a slot thread queues while it holds its own
  // slot's lock, which the broadcast takes.
  std::vector<std::pair<std::unique_ptr<NetworkMessage>, int>> queue;
  {
    ScopedMutexLock lock(&broadcastMessageQueueMutex);
    queue.swap(broadcastMessageQueue);
  }
  for (auto &[message, excludeSlot] : queue) {
    if (message != nullptr) broadcastMessage(message.get(), excludeSlot);
  }
}

template <typename Entry>
void ServerInterface::dispatchPending(
    std::vector<std::string> &errors, std::vector<Entry> (NetworkInterface::*take)(bool),
    const std::function<void(const Entry &, int, const std::string &)> &relay) {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    try {
      std::vector<Entry> entries;
      {
        ScopedMutexLock lock(&slotMutexes[i]);
        if (connectionSlots[i] == nullptr) continue;
        entries = (connectionSlots[i].get()->*take)(true);
      }
      // Relayed with no slot lock held: a broadcast takes every other slot's lock, and a slot
      // thread that holds its own may be broadcasting too.
      for (const Entry &entry : entries) {
        ScopedMutexLock lock(&slotMutexes[i]);
        // A broadcast removes a slot whose client went away, this one included.
        if (shuttingDown || connectionSlots[i] == nullptr) break;
        const int sender = connectionSlots[i]->getHumanPlayerIndex();
        const std::string senderLanguage = connectionSlots[i]->getNetworkPlayerLanguage();
        lock.release();
        relay(entry, sender, senderLanguage);
      }
    } catch (const std::exception &e) {
      logPassError(e);
      errors.push_back(e.what());
    }
  }
}

void ServerInterface::dispatchPendingChatMessages(std::vector<std::string> &errors) {
  dispatchPending<ChatInfo>(
      errors, &NetworkInterface::getChatTextList,
      [this](const ChatInfo &chat, int sender, const std::string &senderLanguage) {
        addChatInfo(chat);
        // A line meant for one language goes out only in the sender's own.
        if (!chat.targetLanguage.empty() && chat.targetLanguage != senderLanguage) {
          return;
        }
        NetworkMessageText message(chat.text, chat.teamIndex, chat.playerIndex,
                                   chat.targetLanguage);
        broadcastMessage(&message, sender);
      });
}

void ServerInterface::dispatchPendingMarkCellMessages(std::vector<std::string> &errors) {
  dispatchPending<MarkedCell>(errors, &NetworkInterface::getMarkedCellList,
                              [this](const MarkedCell &cell, int sender, const std::string &) {
                                addMarkedCell(cell);
                                NetworkMessageMarkCell message(cell.targetPos, cell.factionIndex,
                                                               cell.note, cell.playerIndex);
                                broadcastMessage(&message, sender);
                              });
}

void ServerInterface::dispatchPendingUnMarkCellMessages(std::vector<std::string> &errors) {
  dispatchPending<UnMarkedCell>(errors, &NetworkInterface::getUnMarkedCellList,
                                [this](const UnMarkedCell &cell, int sender, const std::string &) {
                                  addUnMarkedCell(cell);
                                  NetworkMessageUnMarkCell message(cell.targetPos,
                                                                   cell.factionIndex);
                                  broadcastMessage(&message, sender);
                                });
}

void ServerInterface::dispatchPendingHighlightCellMessages(std::vector<std::string> &errors) {
  dispatchPending<MarkedCell>(errors, &NetworkInterface::getHighlightedCellList,
                              [this](const MarkedCell &cell, int sender, const std::string &) {
                                setHighlightedCell(cell);
                                NetworkMessageHighlightCell message(cell.targetPos,
                                                                    cell.factionIndex);
                                broadcastMessage(&message, sender);
                              });
}

void ServerInterface::keepMasterServerAdmin() {
  if (!gameInitiated || gameSettings.getMasterserver_admin() <= 0) return;
  int firstConnected = -1;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr || !slot->isConnected()) continue;
    if (slot->getSessionKey() == gameSettings.getMasterserver_admin()) return;
    if (firstConnected < 0) firstConnected = i;
  }
  if (firstConnected < 0) return;
  std::printf("Switching masterserver admin to slot#%d...\n", firstConnected);
  std::string name;
  int sessionKey = 0;
  int playerIndex = -1;
  {
    ScopedMutexLock lock(&slotMutexes[firstConnected]);
    ConnectionSlot *slot = connectionSlots[firstConnected].get();
    if (slot != nullptr) {
      name = slot->getName();
      sessionKey = slot->getSessionKey();
      playerIndex = slot->getHumanPlayerIndex();
    }
  }
  // Sent with no slot lock held: the broadcast takes each one, and removes a slot whose client
  // left under the server lock, which comes first.
  if (playerIndex >= 0) {
    sendTextMessage("Switching player to admin mode: " + name, -1, true, "");
    gameSettings.setMasterserver_admin(sessionKey);
    gameSettings.setMasterserver_admin_factionIndex(playerIndex);
  }
  broadcastGameSetup(&gameSettings, false);
}

}  // namespace Game
}  // namespace Vrell
