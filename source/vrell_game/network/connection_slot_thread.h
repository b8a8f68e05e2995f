// The worker thread of one host connection slot: in the lobby it runs the events that the host's
// update pass hands it, reporting each pass through the host's barrier; in a running match it
// reads its client's socket on its own, so that a slow client never holds up the host's loop.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/semaphore.h"

namespace Vrell {
namespace Game {

class ConnectionSlot;
class ConnectionSlotCallbackInterface;
class NetworkMessage;

enum ConnectionSlotEventType {
  eventNone = 0,
  // Update the slot (ConnectionSlot::updateSlot).
  eventReceiveSocketData = 1,
  // Send the event's message through the slot.
  eventSendSocketData = 2,
};

struct ConnectionSlotEvent {
  // The slot index the event is for: the slot lock that the caller holds.
  int64_t triggerId = -1;
  ConnectionSlot *connectionSlot = nullptr;
  ConnectionSlotEventType eventType = eventNone;
  NetworkMessage *networkMessage = nullptr;
  // Whether the slot's socket had data when the event was made.
  bool socketTriggered = false;
  bool eventCompleted = false;
  // The host numbers events from 1; an event of 0 or less is never run.
  int64_t eventId = -1;
};

// The host's map from slot index to the event of one update pass, handed to signalSlave.
using ConnectionSlotEventMap = std::map<int, ConnectionSlotEvent>;

class ConnectionSlotThread : public Shared::PlatformCommon::BaseThread,
                             public Shared::Platform::SlaveThreadControllerInterface {
 public:
  // The slot waits for in-match reads and the joining listener's polls, in milliseconds: also
  // the longest a quit request waits to be seen.
  static constexpr int pollMilliseconds = 100;
  // The completion guard's wait value, carried to the barrier.
  static constexpr int completionWaitMilliseconds = 20000;

  ConnectionSlotThread(ConnectionSlotCallbackInterface *slotInterface, int slotIndex);
  ~ConnectionSlotThread() override;
  // Tells the body to quit and waits for it to end; its owner calls it while the members that
  // the body reaches through the owner still stand.
  void stopAndWait();

  void execute() override;
  // Setting it wakes the thread, so that it sees the request within one wait.
  void setQuitStatus(bool quit) override;
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;
  virtual void setTaskCompleted(int64_t eventId);

  void setMasterController(Shared::Platform::MasterSlaveThreadController *master) override;
  // userData is a ConnectionSlotEventMap; the thread takes its own slot's entry.
  void signalSlave(void *userData) override;

  // Queues a copy of the event (when given) and wakes the thread, unless it is in match mode and
  // quitting.
  void signalUpdate(const ConnectionSlotEvent *event);
  bool isSignalCompleted(const ConnectionSlotEvent *event);
  // When the slot closes: nobody must wait for what was queued.
  void setAllEventsCompleted();
  void purgeCompletedEvents();
  void purgeAllEvents();
  // Switching to match mode wakes a thread that waits for lobby work; a thread never leaves it.
  void setGameStarted(bool value);
  bool getGameStarted();
  void setSlotIndex(int index);
  int getSlotIndex();
  std::vector<ConnectionSlotEvent> getEvents();
  // Wake-ups posted and not yet taken.
  uint32_t getPendingWakeUps() { return semaphore.getSemValue(); }

 private:
  void slotUpdateTask(ConnectionSlotEvent *event);
  void runLoop();
  // One lobby wake-up: runs the first uncompleted event. False when the thread must end.
  bool runLobbyPass();
  // One read of the slot's socket in match mode. False when the thread must end.
  bool runMatchPass();
  void runJoiningListenerPass();

  ConnectionSlotCallbackInterface *slotInterface;
  Shared::Platform::Semaphore semaphore{0};
  Shared::Platform::Mutex eventMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<ConnectionSlotEvent> eventList;
  Shared::Platform::Mutex slotIndexMutex{KORVANE_MUTEX_OWNER_ID};
  int slotIndex;
  Shared::Platform::Mutex masterMutex{KORVANE_MUTEX_OWNER_ID};
  Shared::Platform::MasterSlaveThreadController *masterController = nullptr;
  Shared::Platform::Mutex gameStartedMutex{KORVANE_MUTEX_OWNER_ID};
  bool gameStarted = false;
  bool stopped = false;
};

}  // namespace Game
}  // namespace Vrell
