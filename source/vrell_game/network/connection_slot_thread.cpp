/*
 * Runs the network work of one connection slot on a thread of its own. The loop chooses one kind
 * of pass per turn: polling for a newcomer, waiting on the client's socket during a match, or
 * sleeping on a semaphore in the lobby. Lobby work arrives as events that are copied into a list
 * and signalled; the thread works one open event per wake-up and marks it completed, and the entry
 * stays until it is purged. Match and joining passes build their own event and leave the list
 * alone. The list, the master pointer, the started flag and the slot index each have their own
 * mutex.
 */
#include "network/connection_slot_thread.h"

#include <exception>
#include <memory>
#include <string>

#include "network/connection_slot.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::MasterSlaveThreadController;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

ConnectionSlotThread::ConnectionSlotThread(ConnectionSlotCallbackInterface *slotInterface,
                                           int slotIndex)
    : slotInterface(slotInterface), slotIndex(slotIndex) {
  setUniqueID("ConnectionSlotThread");
}

// The thread must have ended before the master is cleared, since a lobby pass may still be using
// it.
ConnectionSlotThread::~ConnectionSlotThread() {
  stopAndWait();
  setMasterController(nullptr);
}

void ConnectionSlotThread::stopAndWait() {
  // A second call does nothing, so the destructor may follow an explicit stop.
  if (stopped) return;
  stopped = true;
  setQuitStatus(true);
  stopBeforeDestruction();
}

void ConnectionSlotThread::setQuitStatus(bool quit) {
  BaseThread::setQuitStatus(quit);
  // Wakes a thread that sleeps in a lobby pass; without it the thread would not notice the
  // request. The null event adds nothing to the list.
  if (quit) signalUpdate(nullptr);
}

bool ConnectionSlotThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

void ConnectionSlotThread::setMasterController(MasterSlaveThreadController *master) {
  ScopedMutexLock lock(&masterMutex, KORVANE_MUTEX_OWNER_ID);
  masterController = master;
}

// The user data must point to a ConnectionSlotEventMap. The thread works on a copy of the slot's
// event, so completion shows up through isSignalCompleted and not in the map.
void ConnectionSlotThread::signalSlave(void *userData) {
  auto &events = *static_cast<ConnectionSlotEventMap *>(userData);
  ConnectionSlotEvent &event = events[getSlotIndex()];
  signalUpdate(&event);
}

void ConnectionSlotThread::signalUpdate(const ConnectionSlotEvent *event) {
  if (event != nullptr) {
    // Queued before the semaphore is raised, so that the woken thread finds the event.
    ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
    eventList.push_back(*event);
  }
  // A quitting thread in match mode sees the request within its next socket wait.
  if (getGameStarted() && getQuitStatus()) return;
  semaphore.signal();
}

// Looks the event up by its id. False means unfinished as well as unknown, so ask before the
// completed entries are purged.
bool ConnectionSlotThread::isSignalCompleted(const ConnectionSlotEvent *event) {
  if (event == nullptr) return false;
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  for (const ConnectionSlotEvent &listed : eventList) {
    if (listed.eventId == event->eventId) return listed.eventCompleted;
  }
  return false;
}

void ConnectionSlotThread::setTaskCompleted(int64_t eventId) {
  if (eventId <= 0) return;
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  for (ConnectionSlotEvent &listed : eventList) {
    if (listed.eventId == eventId) {
      listed.eventCompleted = true;
      return;
    }
  }
}

// Marks events without doing their work; lobby passes then skip those still open.
void ConnectionSlotThread::setAllEventsCompleted() {
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  for (ConnectionSlotEvent &listed : eventList) listed.eventCompleted = true;
}

// Completed entries are kept until this call so that isSignalCompleted can still find them.
void ConnectionSlotThread::purgeCompletedEvents() {
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  std::erase_if(eventList, [](const ConnectionSlotEvent &event) { return event.eventCompleted; });
}

void ConnectionSlotThread::purgeAllEvents() {
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  eventList.clear();
}

std::vector<ConnectionSlotEvent> ConnectionSlotThread::getEvents() {
  ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
  return eventList;
}

void ConnectionSlotThread::setGameStarted(bool value) {
  ScopedMutexLock lock(&gameStartedMutex, KORVANE_MUTEX_OWNER_ID);
  if (gameStarted == value) return;
  gameStarted = value;
  // Wakes a lobby pass so that the loop can change over to match passes. An unchanged value
  // returned earlier and causes no extra wake-up.
  if (value) semaphore.signal();
}

bool ConnectionSlotThread::getGameStarted() {
  ScopedMutexLock lock(&gameStartedMutex, KORVANE_MUTEX_OWNER_ID);
  return gameStarted;
}

// Takes effect while the thread runs, as each pass asks for the index anew.
void ConnectionSlotThread::setSlotIndex(int index) {
  ScopedMutexLock lock(&slotIndexMutex, KORVANE_MUTEX_OWNER_ID);
  slotIndex = index;
}

int ConnectionSlotThread::getSlotIndex() {
  ScopedMutexLock lock(&slotIndexMutex, KORVANE_MUTEX_OWNER_ID);
  return slotIndex;
}

void ConnectionSlotThread::slotUpdateTask(ConnectionSlotEvent *event) {
  if (event == nullptr) return;
  switch (event->eventType) {
    case eventSendSocketData:
      if (event->connectionSlot != nullptr)
        event->connectionSlot->sendMessage(event->networkMessage);
      break;
    case eventReceiveSocketData:
      if (event->connectionSlot != nullptr) event->connectionSlot->updateSlot(event);
      break;
    default:
      KORVANE_TRACE(SystemFlags::debugNetwork, " unknown eventType = %d\n",
                    static_cast<int>(event->eventType));
      break;
  }
}

void ConnectionSlotThread::execute() {
  setRunningStatus(true);
  Shared::PlatformCommon::ScopedRunningStatus runningGuard(this);
  KORVANE_TRACE(SystemFlags::debugNetwork, " slot thread starts, slotIndex = %d\n", getSlotIndex());
  // An error is logged here and then thrown on with this place added to its text.
  try {
    runLoop();
  } catch (const std::exception &e) {
    const std::string text = Shared::Util::formatText(KORVANE_LOCATION_FORMAT " Error [%s]\n",
                                                      KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    throw korvane_runtime_error(text, Shared::Platform::carriesStackTrace(e));
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " slot thread ends, slotIndex = %d\n", getSlotIndex());
}

// Ends on a quit request or when a match or lobby pass returns false.
void ConnectionSlotThread::runLoop() {
  while (slotInterface != nullptr) {
    if (getQuitStatus()) return;
    // Tested before the started flag: an empty slot listens for a newcomer even during a match,
    // and moves to match passes once a client is connected.
    if (slotInterface->getAllowInGameConnections() &&
        !slotInterface->isClientConnected(getSlotIndex())) {
      runJoiningListenerPass();
    } else if (getGameStarted()) {
      if (!runMatchPass()) return;
    } else if (!runLobbyPass()) {
      return;
    }
    if (getQuitStatus()) return;
  }
}

void ConnectionSlotThread::runJoiningListenerPass() {
  // Paces the loop, since nothing else in this pass is sure to block. The quit request is read
  // again afterwards, as it may have come during the sleep.
  Shared::Platform::sleep(pollMilliseconds);
  if (getQuitStatus()) return;
  ConnectionSlotEvent event;
  event.connectionSlot = slotInterface->getSlot(getSlotIndex());
  event.eventType = eventReceiveSocketData;
  if (getQuitStatus()) return;
  setExecutingTask(true);
  Shared::PlatformCommon::ScopedExecutingTask executing(this);
  slotUpdateTask(&event);
}

bool ConnectionSlotThread::runMatchPass() {
  if (getQuitStatus()) return false;
  setExecutingTask(true);
  Shared::PlatformCommon::ScopedExecutingTask executing(this);
  const int index = getSlotIndex();
  ConnectionSlot *slot = slotInterface->getSlot(index);
  // Held for the whole pass: a close on the main thread shuts the socket down under the wait,
  // which then returns, and frees it only when this pass lets go.
  const std::shared_ptr<Shared::Platform::Socket> socket =
      slot != nullptr ? slot->holdSocket() : nullptr;
  // A slot without a socket ends the thread's loop.
  if (socket == nullptr) return false;
  ConnectionSlotEvent event;
  event.connectionSlot = slot;
  event.eventType = eventReceiveSocketData;
  event.triggerId = index;
  // The factor 1000 turns milliseconds into microseconds: 5 would become 5000. If the time runs
  // out without data, the slot is still updated below, with the trigger unset.
  event.socketTriggered = socket->hasDataToReadWithWait(pollMilliseconds * 1000);
  if (getQuitStatus()) return false;
  slotUpdateTask(&event);
  return true;
}

// Sleeps until an event, the start of the match or a quit request wakes it, then works at most one
// event.
bool ConnectionSlotThread::runLobbyPass() {
  semaphore.waitTillSignalled();
  // Returns true so that the loop goes on and picks the match pass; open events are left
  // untouched.
  if (getGameStarted()) return true;
  MasterSlaveThreadController *master;
  {
    ScopedMutexLock lock(&masterMutex, KORVANE_MUTEX_OWNER_ID);
    // Copied under the lock so that the mutex is free again while the event is worked.
    master = masterController;
  }
  // Set up before the quit test, so that the early returns below also pass through its end.
  Shared::Platform::ScopedSlaveCompletion completion(master, completionWaitMilliseconds,
                                                     KORVANE_MUTEX_OWNER_ID);
  if (getQuitStatus()) return false;
  ConnectionSlotEvent event;
  {
    ScopedMutexLock lock(&eventMutex, KORVANE_MUTEX_OWNER_ID);
    for (const ConnectionSlotEvent &listed : eventList) {
      if (!listed.eventCompleted) {
        // A copy, because the socket work may take long and must not keep the list locked; the
        // entry is found again by its id.
        event = listed;
        break;
      }
    }
  }
  if (getQuitStatus()) return false;
  if (event.eventId > 0) {
    setExecutingTask(true);
    Shared::PlatformCommon::ScopedExecutingTask executing(this);
    slotUpdateTask(&event);
    // Marked only after the work, so that a caller who asks is not told of completion too soon.
    setTaskCompleted(event.eventId);
  }
  return true;
}

}  // namespace Game
}  // namespace Vrell
