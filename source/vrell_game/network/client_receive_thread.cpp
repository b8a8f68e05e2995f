/*
 * Runs a receive loop on its own thread and holds the interface's side of it. The loop calls
 * updateFrame, which gets message kinds from waitForMessage and handles them until a command list
 * is stored or the match ends. Lists go under cachedCommandsMutex into the map that
 * takeCachedCommandsForFrame reads on the game thread. The match's quit flag ends the reading but
 * leaves the thread asleep; the thread's own quit status ends the loop. A stop sets the
 * interface's thread flag, signals the thread, and lets go of the mutex while it waits.
 */
#include "network/client_receive_thread.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

#include "global/config.h"
#include "global/lang.h"
#include "network/client_interface.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/ticks.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// A thread with nothing left to read sleeps this long between looks at its quit status; a stop
// wakes it sooner.
constexpr int finishedWaitMilliseconds = 1000;

// Not replaced by setMillisecondSource, so the time limit of a stop still runs out when a test's
// stepped clock stands still.
int64_t steadyMilliseconds() {
  return Shared::Platform::Chrono::getCurrentMillis();
}

}  // namespace

ClientInterfaceThread::ClientInterfaceThread(ClientInterface *client) : clientInterface(client) {
  setUniqueID("ClientInterfaceThread");
}

ClientInterfaceThread::~ClientInterfaceThread() {
  // A thread that deleted itself after its body ended may have outlived the interface.
  if (!getRunningStatus()) clientInterface = nullptr;
  // Stopped here and not left to a base destructor: any virtual call made during the stop still
  // reaches this class's overrides, and setQuitStatus still has the interface to wake.
  stopBeforeDestruction();
  clientInterface = nullptr;
}

void ClientInterfaceThread::setQuitStatus(bool quit) {
  KORVANE_TRACE(SystemFlags::debugNetwork, " uniqueID [%s] quit = %d\n", getUniqueID().c_str(),
                quit);
  // The status is stored before the wake. The other way round, the thread could wake, find no quit
  // and go back to sleep for up to finishedWaitMilliseconds.
  BaseThread::setQuitStatus(quit);
  if (quit && clientInterface != nullptr) clientInterface->wakeReceiveWait();
}

bool ClientInterfaceThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

// Whatever escapes the loop leaves as a korvane_runtime_error. For a std::exception out of
// updateFrame the quit flag is already set by then, so the game thread does not go on waiting for
// a list.
void ClientInterfaceThread::execute() {
  setRunningStatus(true);
  Shared::PlatformCommon::ScopedRunningStatus runningGuard(this);
  try {
    runLoop();
  } catch (const std::exception &error) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, error.what());
    throw korvane_runtime_error(error.what(), Shared::Platform::carriesStackTrace(error));
  } catch (...) {
    throw korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_SHORT_FORMAT " UNKNOWN error\n", KORVANE_LOCATION_ARGS));
  }
}

void ClientInterfaceThread::runLoop() {
  if (clientInterface != nullptr && clientInterface->getSocket() != nullptr) {
    // Waiting is left to waitForMessage, whose sleep a stop can interrupt; a blocking read would
    // hold the thread beyond the reach of that wake.
    clientInterface->getSocket()->setBlock(false);
  }
  while (clientInterface != nullptr) {
    if (getQuitStatus()) return;
    // The task spans the whole inner loop, not one updateFrame, so canShutdown refuses deletion
    // until the thread has seen its quit status.
    setExecutingTask(true);
    {
      Shared::PlatformCommon::ScopedExecutingTask executing(this);
      while (!getQuitStatus() && clientInterface != nullptr) {
        // After the match ended the connection stays for the game thread to close; reading it
        // again would only repeat the end.
        if (clientInterface->isReceiveFinished()) {
          clientInterface->waitForReceiveWake(finishedWaitMilliseconds);
        } else {
          clientInterface->updateFrame();
        }
      }
    }
    if (getQuitStatus()) return;
  }
}

// --- The interface's side of the thread ---

bool ClientInterface::isReceiveFinished() {
  return getQuit() || getQuitThread();
}

void ClientInterface::waitForReceiveWake(int waitMilliseconds) {
  // The -1 leaves the socket out of the wait. Unread bytes after the match's end would otherwise
  // end each sleep at once and turn the loop into a busy one.
  receiveWake.waitReadable(-1, waitMilliseconds);
}

void ClientInterface::shutdownNetworkCommandListThread(ScopedMutexLock &lock) {
  if (networkCommandListThread == nullptr) return;
  setQuitThread(true);
  networkCommandListThread->signalQuit();
  const bool held = lock.isHolding();
  // The receive thread may be about to store a list, which needs this mutex; keeping it would
  // block that thread until the wait below had run out.
  if (held) lock.release(true);
  const int64_t start = steadyMilliseconds();
  while (steadyMilliseconds() - start <= threadStopWaitMilliseconds) {
    if (!networkCommandListThread->getRunningStatus() ||
        networkCommandListThread->canShutdown(false)) {
      break;
    }
    Shared::Platform::sleep(1);
  }
  if (held) lock.relock();
  // A thread still inside a task is marked to delete itself when its loop ends.
  if (networkCommandListThread->canShutdown(true)) delete networkCommandListThread;
  // Cleared in both cases: the thread is deleted, or it now owns itself. A second call then
  // returns at the top.
  networkCommandListThread = nullptr;
}

// Sleeps on the receive thread before the message is read, so the messages behind it are held up
// too. The duration counts in whole seconds from the first delayed message: with a lag of 200 and
// a duration of 30, each message is held 200 ms until more than 30 seconds have passed.
void ClientInterface::simulateLag() {
  const Config &config = Config::getInstance();
  const int lagMilliseconds = config.getInt("SimulateClientLag", "0");
  if (lagMilliseconds <= 0) return;
  if (lagSimulationStartTime == 0) lagSimulationStartTime = nowSeconds();
  if (std::difftime(nowSeconds(), lagSimulationStartTime) <=
      config.getInt("SimulateClientLagDurationSeconds", "0")) {
    Shared::Platform::sleep(lagMilliseconds);
  }
}

void ClientInterface::updateFrame() {
  if (getQuitThread()) return;
  try {
    while (true) {
      if (getQuitThread()) return;
      const int kind = waitForMessage(10);
      if (kind != nmtInvalid) simulateLag();
      bool done = false;
      switch (kind) {
        case nmtInvalid:
          break;
        case nmtLoadingStatus: {
          NetworkMessageLoadingStatus status;
          // Read only to take it off the connection; the status is dropped and lastLoadingStatus
          // stays as it was.
          receiveMessage(&status);
          break;
        }
        case nmtLaunch:
        case nmtBroadCastSetup:
          // A refused setup is only logged, and the match goes on with the settings it has.
          if (!handleSettings(static_cast<int8_t>(kind), false)) {
            SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                     "A setup of the host in the match was not applied\n");
          }
          break;
        case nmtCommandList: {
          NetworkMessageCommandList list;
          if (!receiveMessage(&list)) {
            throw korvane_runtime_error("error retrieving nmtCommandList returned false!");
          }
          {
            ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
            cachedLastPendingFrameCount = list.getFrameCount();
            // An empty list still creates its entry, which tells the game thread that the frame
            // has arrived. A second list for the same frame is appended in order of arrival. The
            // count and the entry change under one lock: if 40 is stored while the game thread
            // waits for 30, it finds no entry for 30, sees 40 > 30 and stops waiting.
            std::vector<NetworkCommand> &cached = cachedPendingCommands[list.getFrameCount()];
            cached.reserve(cached.size() + static_cast<std::size_t>(list.getCommandCount()));
            for (int i = 0; i < list.getCommandCount(); ++i) cached.push_back(*list.getCommand(i));
            cachedCommandsStored.signal(true);
          }
          done = true;
          break;
        }
        case nmtText:
          if (!receiveChatText()) {
            throw korvane_runtime_error("error retrieving nmtText returned false!");
          }
          break;
        case nmtQuit:
          receiveHostQuit();
          done = true;
          break;
        case nmtPing:
        case nmtMarkCell:
        case nmtUnMarkCell:
        case nmtHighlightCell:
          // Called to consume the message; its result does not matter here, as these kinds never
          // end the cycle.
          shouldDiscardNetworkMessage(kind);
          break;
        default:
          handleUnexpected(kind, Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__),
                           "Unexpected message in client interface: ", false);
          done = true;
          break;
      }
      // A quit (the host's, the host's loss or its silence) ends the reading: the next wait
      // would only repeat it.
      if (done || getQuit()) return;
    }
  } catch (const std::exception &error) {
    // The game thread waits for the next list: it must learn that none will come. Without a
    // display the text is thrown, and the quit flag is set all the same.
    try {
      DisplayErrorMessage(error.what(), false);
    } catch (...) {
      setQuit(true);
      throw;
    }
    setQuit(true);
    throw;
  }
}

// The silence limit counts from this call, so any message, even a ping, starts it afresh. Messages
// are looked for before the connection is tested, so what a leaving host sent last can still be
// read.
int ClientInterface::waitForMessage(int waitMicroseconds) {
  const int64_t start = nowMilliseconds();
  int64_t nextTest = disconnectTestMilliseconds;
  const int64_t shortest = std::max<int64_t>(1, waitMicroseconds / 1000);
  bool readableWithoutMessage = false;
  while (!getQuitThread()) {
    const int kind = getNextMessageType();
    if (kind != nmtInvalid) return kind;
    const int64_t elapsed = nowMilliseconds() - start;
    const bool testDue = elapsed >= nextTest;
    // Moves to the next multiple of 250 after now, skipping tests that were missed: at 610 ms
    // elapsed, 610 / 250 + 1 = 3 gives 750. The wait below is then at most 140 ms, and nextTest
    // stays above elapsed.
    if (testDue) nextTest = (elapsed / disconnectTestMilliseconds + 1) * disconnectTestMilliseconds;
    if ((testDue || readableWithoutMessage) && !isConnected()) {
      // With the quit flag already set the end has been dealt with, so the player gets no second
      // message.
      if (!getQuit()) {
        DisplayErrorMessage("Server has Disconnected.", false);
        setQuit(true);
      }
      return nmtInvalid;
    }
    // Checked after the connection test, so a lost host is reported as disconnected, not as
    // silent. At exactly 10000 ms the wait still goes on, and may last until the next test at
    // 10250.
    if (elapsed > messageTimeoutMilliseconds) {
      handleMessageTimeout();
      return nmtInvalid;
    }
    // A socket that tests connected yet has nothing to read is not waited on again at once.
    if (readableWithoutMessage) Shared::Platform::sleep(1);
    Shared::Platform::Socket *socket = getSocket();
    const int handle = socket != nullptr && socket->isSocketValid() ? socket->getSocketId() : -1;
    if (handle < 0) {
      // Without a usable handle there is nothing to sleep on; the flag makes the next pass test
      // the connection at once, and pause 1 ms if it still counts as connected.
      readableWithoutMessage = true;
      continue;
    }
    readableWithoutMessage =
        receiveWake.waitReadable(handle, static_cast<int>(std::max(shortest, nextTest - elapsed)));
  }
  return nmtInvalid;
}

void ClientInterface::handleMessageTimeout() {
  Lang &lang = Lang::getInstance();
  // Each language gets its own text, sent to all teams as -1, while the local player sees just the
  // one in the current language. The quit flag comes last, once everyone has been told.
  for (const std::string &language : playerLanguages()) {
    const bool current = lang.isCurrentLanguage(language);
    const std::string text =
        translatedOr("TimeoutWaitingForMessage", language, "Timeout waiting for message.");
    sendTextMessage(text, -1, current, language);
    if (current) DisplayErrorMessage(text, false);
  }
  Shared::Platform::sleep(1);
  setQuit(true);
}

}  // namespace Game
}  // namespace Vrell
