/*
 * Runs one player position on the host, from waiting for a client through its connection to its
 * close. The slot's worker enters through updateSlot, which decides whether update runs; update
 * then accepts a client, closes a dead connection or hands a live one to the message handling.
 * Threads share the socket under socketMutex and work on a held copy, so that a close elsewhere
 * cannot free it during a call. close drops the connection, and acceptClient clears what the
 * previous client left behind. Where both are needed, closeConnectionMutex is taken before
 * socketMutex.
 */
#include "network/connection_slot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;
using Shared::Util::SystemFlags;

namespace {
int64_t wallClockSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}
// Atomic because slot threads read the clock while setTimeSource may be replacing it.
std::atomic<ConnectionSlot::TimeSource> timeSource{wallClockSeconds};
int64_t nowSeconds() {
  return timeSource.load()();
}
// Only ever counts up, so a slot created later never reuses the thread ID of an earlier one.
std::atomic<int> slotThreadNumber{0};
}  // namespace

void ConnectionSlot::setTimeSource(TimeSource source) {
  timeSource.store(source != nullptr ? source : wallClockSeconds);
}

int64_t ConnectionSlot::currentTime() {
  return nowSeconds();
}

ConnectionSlot::ConnectionSlot(ConnectionSlotServer *serverInterface, int playerIndex)
    : serverInterface(serverInterface), playerIndex(playerIndex) {
  slotThreadWorker = std::make_unique<ConnectionSlotThread>(serverInterface, playerIndex);
  slotThreadWorker->setUniqueID(std::string(KORVANE_SOURCE_FILE) + "_" +
                                std::to_string(++slotThreadNumber));
  slotThreadWorker->start();
  clearChatInfo();
}

ConnectionSlot::~ConnectionSlot() {
  close();
  // The thread's waits are short, and setting quit wakes it from its semaphore: this wait ends
  // once its current update does. The host holds none of its locks here.
  slotThreadWorker->stopAndWait();
  // Freed only after the wait above, since the worker's own thread must not outlive its object.
  // The same wait makes it sound to touch fileTransfer next, which the message handling uses until
  // the thread ends.
  slotThreadWorker.reset();
  // A sender waiting for a client that has gone would hold the transfer port for its whole wait.
  fileTransfer.reset();
}

Shared::Platform::Mutex *ConnectionSlot::getServerMutex() {
  return serverInterface != nullptr ? serverInterface->getServerMutex() : nullptr;
}

// The argument is ignored: the lock is taken whatever the caller passes. The raw pointer carries
// no ownership, so code that goes on to use the socket takes holdSocket instead; close only tests
// this one for null.
Socket *ConnectionSlot::getSocket(bool) {
  // Always under the lock: the pointer is replaced on another thread.
  ScopedMutexLock lock(&socketMutex, KORVANE_MUTEX_OWNER_ID);
  return socket.get();
}

std::shared_ptr<Socket> ConnectionSlot::holdSocket() {
  ScopedMutexLock lock(&socketMutex, KORVANE_MUTEX_OWNER_ID);
  return socket;
}

void ConnectionSlot::setSocket(std::shared_ptr<Socket> newSocket) {
  ScopedMutexLock lock(&socketMutex, KORVANE_MUTEX_OWNER_ID);
  socket = std::move(newSocket);
}

void ConnectionSlot::deleteSocket() {
  // Moved out under the lock but disconnected after it, so other threads asking for the socket see
  // none at once and do not wait for the shutdown.
  std::shared_ptr<Socket> dropped;
  {
    ScopedMutexLock lock(&socketMutex, KORVANE_MUTEX_OWNER_ID);
    dropped = std::move(socket);
    socket.reset();
  }
  // Shut down at once, so that a call in progress on the slot's thread returns; the last holder
  // frees it.
  if (dropped != nullptr) dropped->disconnectSocket();
}

bool ConnectionSlot::hasValidSocket() {
  const std::shared_ptr<Socket> held = holdSocket();
  // An ID of 0 counts as no socket, matching what getSocketId returns for an empty slot.
  return held != nullptr && held->getSocketId() != 0 && held->isSocketValid();
}

Shared::Platform::PLATFORM_SOCKET ConnectionSlot::getSocketId() {
  const std::shared_ptr<Socket> held = holdSocket();
  return held != nullptr ? held->getSocketId() : 0;
}

bool ConnectionSlot::hasDataToRead() {
  const std::shared_ptr<Socket> held = holdSocket();
  return held != nullptr && held->hasDataToRead();
}

std::pair<bool, std::shared_ptr<Socket>> ConnectionSlot::getSocketInfo() {
  std::shared_ptr<Socket> held = holdSocket();
  // Asked of the held copy, so both halves of the pair describe the same socket even if another
  // thread replaces the slot's meanwhile. It must come before the move below, which empties held.
  const bool connected = held != nullptr && held->isConnected();
  return {connected, std::move(held)};
}

bool ConnectionSlot::isConnected() {
  return getSocketInfo().first;
}

std::string ConnectionSlot::getHumanPlayerName(int index) {
  return serverInterface != nullptr ? serverInterface->getHumanPlayerName(index) : "";
}

// May be called again on a closed slot: the flags are reset once more, but no socket is found and
// the backlog is left alone. The name, language, pending orders and checksum list survive until
// acceptClient clears them for the next client.
void ConnectionSlot::close() {
  gotIntro = false;
  skipLagCheck = false;
  joinGameInProgress = false;
  inGameJoinPauseRequested = false;
  inGameJoinLaunchRequested = false;
  inGameJoinResumeRequested = false;
  inGameJoinAwaited = false;
  ready = false;
  connectedTime = 0;
  if (slotThreadWorker != nullptr) slotThreadWorker->setAllEventsCompleted();

  bool hadSocket;
  {
    // Testing for the socket and dropping it form one step, so of two closes at the same time only
    // one reports a freed position. releaseUnintroducedPlace locks this mutex again on the same
    // thread, which needs it to be recursive.
    ScopedMutexLock lock(&closeConnectionMutex, KORVANE_MUTEX_OWNER_ID);
    hadSocket = getSocket(true) != nullptr;
    deleteSocket();
    releaseUnintroducedPlace();
  }
  if (hadSocket && serverInterface != nullptr) serverInterface->refreshListenBacklog();
}

void ConnectionSlot::validateConnection() {
  if (isConnected() && !gotIntro && serverInterface != nullptr) {
    // Blocked since it connected: it would hold the position until its time-out for nothing.
    ServerSocket *gameSocket = serverInterface->getServerSocket();
    const std::string address = getIpAddress();
    if (gameSocket != nullptr && !address.empty() && gameSocket->isAddressBlocked(address)) {
      // Does not go through refuseClient, which would count a further bad attempt against an
      // address that is already blocked.
      logRefusal(address, "slot " + std::to_string(playerIndex.load()) +
                              ": its address is blocked and it has not introduced itself");
      close();
      return;
    }
  }
  // A connectedTime of 0 means the clock has not started: acceptClient sets the socket shortly
  // before the time, and without this test such a client would seem decades old. The comparison is
  // strict over whole seconds: connected at 1000, a client is kept at 1010 and refused at 1011.
  if (isConnected() && !gotIntro && connectedTime > 0 &&
      static_cast<double>(nowSeconds() - connectedTime) > introductionTimeoutSeconds) {
    // Reopened at once, silent connections would keep every position taken: each one counts
    // against its address as bad bytes do, until the address is blocked.
    refuseClient("no introduction within " +
                 std::to_string(static_cast<int>(introductionTimeoutSeconds)) + " seconds");
  }
}

void ConnectionSlot::releaseUnintroducedPlace() {
  ScopedMutexLock lock(&closeConnectionMutex, KORVANE_MUTEX_OWNER_ID);
  // The flag gives each admitted place back once, however often this is called. The stored address
  // is used because close has already dropped the socket by this point.
  if (!holdsUnintroducedPlace) return;
  holdsUnintroducedPlace = false;
  if (serverInterface != nullptr)
    serverInterface->releaseUnintroducedConnection(unintroducedAddress);
}

void ConnectionSlot::logRefusal(const std::string &address, const std::string &reason) {
  SystemFlags::handleDebug(SystemFlags::debugError, "Refused the peer at [%s]: %s\n",
                           address.c_str(), reason.c_str());
  std::fprintf(stderr, "Refused the peer at [%s]: %s\n", address.c_str(), reason.c_str());
}

void ConnectionSlot::refuseClient(const std::string &reason) {
  // Read before close drops the socket. With an empty address the client is still logged and
  // closed, but nothing is counted.
  const std::string address = getIpAddress();
  logRefusal(address, "slot " + std::to_string(playerIndex.load()) + ": " + reason);
  if (!address.empty() && serverInterface != nullptr) {
    serverInterface->notifyBadClientConnectAttempt(address);
  }
  close();
}

void ConnectionSlot::sendMessage(NetworkMessage *networkMessage) {
  // Held for the whole send, so two threads cannot mix the bytes of their messages on one
  // connection. It also guards networkPlayerLanguage, whose getter and setter therefore wait for a
  // send in progress.
  ScopedMutexLock lock(&sendMessageMutex, KORVANE_MUTEX_OWNER_ID);
  if (const auto *text = dynamic_cast<const NetworkMessageText *>(networkMessage)) {
    const std::string language = text->getTargetLanguage();
    // A translated line goes only to the players of its language.
    if (!language.empty() && language != networkPlayerLanguage) return;
  }
  // Held for the send: a close on another thread then makes it return rather than free it.
  const std::shared_ptr<Socket> held = holdSocket();
  networkMessage->send(held.get());
}

void ConnectionSlot::update(bool checkForNewClients, int lockedSlotIndex) {
  clearThreadErrorList();
  if (slotThreadWorker != nullptr) slotThreadWorker->purgeCompletedEvents();
  // One snapshot picks the branch. A dead connection is only closed here; the slot accepts its
  // next client in a later update, once it has no socket.
  const auto [connected, held] = getSocketInfo();
  if (held == nullptr) {
    acceptClient(checkForNewClients);
  } else if (!connected) {
    close();
  } else {
    updateConnected(held, lockedSlotIndex);
  }
}

void ConnectionSlot::acceptClient(bool checkForNewClients) {
  dataSynchCheckOkMap = false;
  dataSynchCheckOkTileset = false;
  dataSynchCheckOkTech = false;
  receivedDataSynchCheck = false;
  if (!checkForNewClients || !canAcceptConnections || serverInterface == nullptr) return;
  // One that waited for a free position comes first.
  std::shared_ptr<Socket> accepted = serverInterface->takeWaitingConnection();
  std::string address = accepted != nullptr ? accepted->getPeerAddress() : "";
  // Only a fresh connection asks for admission. A waiting one already holds its place, and asking
  // again would count it twice.
  if (accepted == nullptr) {
    ServerSocket *gameSocket = serverInterface->getServerSocket();
    if (gameSocket == nullptr || !gameSocket->hasDataToRead()) return;
    accepted = gameSocket->accept(false);
    if (accepted == nullptr) {
      close();
      return;
    }
    address = accepted->getPeerAddress();
    if (!serverInterface->admitUnintroducedConnection(address)) {
      logRefusal(address, "too many of its connections have not introduced themselves");
      serverInterface->notifyBadClientConnectAttempt(address);
      // The slot never took this socket over, so it stays open for the next connection and has no
      // place to give back.
      accepted->disconnectSocket();
      return;
    }
  }
  accepted->setBlock(acceptBlocking);
  {
    // The socket and its place are recorded together. A close slipping in between would find no
    // place to release, and the flag would then be set for a client already gone.
    ScopedMutexLock lock(&closeConnectionMutex, KORVANE_MUTEX_OWNER_ID);
    setSocket(accepted);
    unintroducedAddress = address;
    holdsUnintroducedPlace = true;
  }
  connectedTime = nowSeconds();
  clearChatInfo();
  setName("");
  setNetworkPlayerLanguage("");
  setPlayerUUID("");
  networkPlayerStatus = 1;
  ready = false;
  receivedNetworkGameStatus = false;
  gotIntro = false;
  fileCRCList.clear();
  // Orders left by the previous client would otherwise be taken for the new one's.
  clearPendingNetworkCommandList();
  currentFrameCount = 0;
  currentLagCount = 0;
  lastReceiveCommandListTime = 0;
  lagWarningSent = false;
  setVersionString("");
  serverInterface->refreshListenBacklog();

  // The peer may already have gone; the next update then finds a dead socket and closes the slot.
  if (!isConnected()) return;
  // The key is the lobby administrator's credential: drawn from the system's random source, so
  // that no client can work it out from the time it connected, nor share it with another.
  std::random_device source;
  sessionKey = std::uniform_int_distribution<int>(0, sessionKeyLimit - 1)(source);
  const bool gameInitiated = serverInterface->getGameInitiated();
  NetworkMessageIntro intro(sessionKey, getNetworkVersionWithRevision(), Socket::getHostName(),
                            playerIndex, nmgstOk, 0,
                            static_cast<uint32_t>(ServerSocket::getFTPServerPort()), "",
                            gameInitiated ? 1 : 0, Config::getInstance().getString("PlayerId", ""));
  sendMessage(&intro);
  if (gameInitiated) setGameStarted(true);
}

std::pair<bool, bool> ConnectionSlot::updateSlotRule(bool G, bool A, bool C, bool T) {
  const bool checkForNewClients = !G || A;
  // A connected slot updates only when its socket had data. An unconnected one updates regardless,
  // so that it can accept, except while a match runs that nobody may join. With G and A true and C
  // and T false the result is {true, true}; with A false instead it is {false, false}. In the
  // lobby, a connected slot without data gives {false, true}.
  const bool doUpdate = (G && (!A || C)) ? T : (T || !C);
  return {doUpdate, checkForNewClients};
}

void ConnectionSlot::updateSlot(ConnectionSlotEvent *event) {
  if (event == nullptr || serverInterface == nullptr) return;
  const auto [doUpdate, checkForNewClients] = updateSlotRule(
      serverInterface->getGameInitiated(), serverInterface->getAllowInGameConnections(),
      isConnected(), event->socketTriggered);
  if (doUpdate) update(checkForNewClients, static_cast<int>(event->triggerId));
}

void ConnectionSlot::signalUpdate(ConnectionSlotEvent *event) {
  if (slotThreadWorker != nullptr) slotThreadWorker->signalUpdate(event);
}

// A missing, quitting or stopped thread counts as completed, so a caller polling this does not
// wait for an event that nobody will process.
bool ConnectionSlot::updateCompleted(const ConnectionSlotEvent *event) {
  if (slotThreadWorker == nullptr) return true;
  return slotThreadWorker->isSignalCompleted(event) || slotThreadWorker->getQuitStatus() ||
         !slotThreadWorker->getRunningStatus();
}

void ConnectionSlot::setGameStarted(bool value) {
  if (slotThreadWorker != nullptr) slotThreadWorker->setGameStarted(value);
}

bool ConnectionSlot::getGameStarted() {
  return slotThreadWorker != nullptr && slotThreadWorker->getGameStarted();
}

void ConnectionSlot::setPlayerIndex(int value) {
  playerIndex = value;
  // The worker keeps an index of its own, so both must change together.
  if (slotThreadWorker != nullptr) slotThreadWorker->setSlotIndex(value);
}

std::vector<NetworkCommand> ConnectionSlot::getPendingNetworkCommandList(bool clearList) {
  // Copying and clearing under one lock means that orders appended meanwhile are either in the
  // result or kept for the next call. Without clearList the same orders are returned again.
  ScopedMutexLock lock(&pendingCommandListMutex, KORVANE_MUTEX_OWNER_ID);
  std::vector<NetworkCommand> result = pendingNetworkCommandList;
  if (clearList) pendingNetworkCommandList.clear();
  return result;
}

void ConnectionSlot::clearPendingNetworkCommandList() {
  ScopedMutexLock lock(&pendingCommandListMutex, KORVANE_MUTEX_OWNER_ID);
  pendingNetworkCommandList.clear();
}

void ConnectionSlot::appendPendingNetworkCommands(const std::vector<NetworkCommand> &commands) {
  ScopedMutexLock lock(&pendingCommandListMutex, KORVANE_MUTEX_OWNER_ID);
  pendingNetworkCommandList.insert(pendingNetworkCommandList.end(), commands.begin(),
                                   commands.end());
}

// Returns a copy, as the slot's thread may change the list right after. update empties the list
// when it starts, so errors last only until the next update.
std::vector<std::string> ConnectionSlot::getThreadErrorList() {
  ScopedMutexLock lock(&threadErrorListMutex, KORVANE_MUTEX_OWNER_ID);
  return threadErrorList;
}

void ConnectionSlot::clearThreadErrorList() {
  ScopedMutexLock lock(&threadErrorListMutex, KORVANE_MUTEX_OWNER_ID);
  threadErrorList.clear();
}

void ConnectionSlot::setJoinGameInProgressFlags() {
  // Counts the client as introduced, which also ends the time-out in validateConnection.
  gotIntro = true;
  skipLagCheck = true;
  joinGameInProgress = true;
  ready = false;
  inGameJoinSaveSent = false;
  inGameJoinAwaited = true;
}

// Leaves inGameJoinAwaited set: the slot is ready again, but still awaited until
// setInGameJoinAwaited or close clears it.
void ConnectionSlot::resetJoinGameInProgressFlags() {
  ready = true;
  skipLagCheck = false;
  joinGameInProgress = false;
  inGameJoinSaveSent = false;
}

}  // namespace Game
}  // namespace Vrell
