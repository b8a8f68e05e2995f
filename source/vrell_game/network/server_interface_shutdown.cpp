// What the match sends to every client at once, and the end of the host's life.
#include <memory>
#include <vector>

#include "network/network_message_cell.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "util/diagnostics.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

ServerInterface::~ServerInterface() {
  // A slot thread parked at the controller's barrier would never see its slot go.
  slotWorkController.clearSlaves(true);
  shuttingDown = true;

  // A slot's destruction waits for its thread, which may be waiting for one of these locks:
  // take them out under the locks, destroy them after releasing every one.
  std::vector<std::unique_ptr<ConnectionSlot>> gone;
  for (int i = 0; i < maxSlots; ++i) {
    {
      ScopedMutexLock lock(&slotMutexes[i]);
      if (connectionSlots[i] != nullptr) gone.push_back(std::move(connectionSlots[i]));
    }
    ScopedMutexLock requests(&switchRequestMutex);
    delete switchSetupRequests[i];
    switchSetupRequests[i] = nullptr;
  }
  for (auto &slot : gone) slot->close();
  gone.clear();
  deleteRetiredSlots();

  close();
  stopFtpServer();
  shutdownPublishThread();
  {
    ScopedMutexLock lock(&publishMutex);
    lastPublishAt = 0;
  }
  // The master server hears of the end once, from this thread, with every slot already gone.
  if (needToRepublishToMasterserver) simpleTask(nullptr);

  ScopedMutexLock lock(&broadcastMessageQueueMutex);
  broadcastMessageQueue.clear();
}

void ServerInterface::close() {
  KORVANE_TRACE_FILE_FUNCTION(SystemFlags::debugNetwork, KORVANE_FILE_FUNCTION_FORMAT, " START\n");
}

void ServerInterface::quitGame(bool) {
  NetworkMessageQuit message;
  broadcastMessage(&message);
}

void ServerInterface::sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                          int factionIndex, const std::string &note,
                                          int playerIndex) {
  sendMarkCellMessage(targetPos, factionIndex, note, playerIndex, -1);
}

void ServerInterface::sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                          int factionIndex, const std::string &note,
                                          int playerIndex, int lockedSlotIndex) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugNetwork, "\n");
  NetworkMessageMarkCell message(targetPos, factionIndex, note, playerIndex);
  broadcastMessage(&message, -1, lockedSlotIndex);
}

void ServerInterface::sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                            int factionIndex) {
  sendUnMarkCellMessage(targetPos, factionIndex, -1);
}

void ServerInterface::sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                            int factionIndex, int lockedSlotIndex) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugNetwork, "\n");
  NetworkMessageUnMarkCell message(targetPos, factionIndex);
  broadcastMessage(&message, -1, lockedSlotIndex);
}

void ServerInterface::sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                               int factionIndex) {
  sendHighlightCellMessage(targetPos, factionIndex, -1);
}

void ServerInterface::sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                               int factionIndex, int lockedSlotIndex) {
  KORVANE_TRACE_LINE_AFTER(SystemFlags::debugNetwork, "\n");
  NetworkMessageHighlightCell message(targetPos, factionIndex);
  broadcastMessage(&message, -1, lockedSlotIndex);
}

}  // namespace Game
}  // namespace Vrell
