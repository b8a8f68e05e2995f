// The host's end of one player position. A slot first listens: it has no socket and, when asked,
// accepts the next pending connection from the host's game socket. Connected, it holds the
// client's socket and opens the handshake with the host's introduction. Its own thread runs its
// updates, so that a slow or silent client never blocks the host's loop.
//
// Lifetime: the host takes a slot out of its table under its locks and destroys it only after
// it released every server and slot lock (a slot removed on its own thread is destroyed on the
// main thread); the destructor then stops the slot's thread and waits for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/connection_slot_thread.h"
#include "network/network_command.h"
#include "network/network_interface.h"
#include "platform/posix/socket.h"
#include "platform/sdl/mutex.h"

namespace Vrell {
namespace Game {

class FileTransferSocketThread;
class GameSettings;
class SwitchSetupRequest;

// The questions a slot's thread asks the host.
class ConnectionSlotCallbackInterface {
 public:
  // Under that index's slot lock: the slot exists and is connected.
  virtual bool isClientConnected(int index) = 0;
  virtual bool getAllowInGameConnections() const = 0;
  // Under that index's slot lock: the slot at the index, or none.
  virtual ConnectionSlot *getSlot(int index) = 0;
  virtual void slotUpdateTaskDone(ConnectionSlotEvent *event) = 0;
  virtual ~ConnectionSlotCallbackInterface() = default;
};

// What a slot asks of the host that owns it, beside its thread's questions.
class ConnectionSlotServer : public ConnectionSlotCallbackInterface {
 public:
  // The listening game socket, or none.
  virtual Shared::Platform::ServerSocket *getServerSocket() = 0;
  // Whether the match runs.
  virtual bool getGameInitiated() = 0;
  // Offers as many pending connections as there are open positions.
  virtual void refreshListenBacklog() = 0;
  virtual Shared::Platform::Mutex *getServerMutex() = 0;
  virtual std::string getHumanPlayerName(int index) = 0;

  // What the handling of a client's messages asks. A host that does not answer them gives the
  // cautious answers: no settings, nothing counted, nothing moved, nothing sent.
  // Counts one protocol violation of the address; enough of them block it.
  virtual void notifyBadClientConnectAttempt(const std::string &ipAddress) { (void)ipAddress; }
  // Takes one of the few places that an address's connections may hold before they introduce
  // themselves; false when they hold them all. A taken place is given back with
  // releaseUnintroducedConnection once the connection introduced itself or closed.
  virtual bool admitUnintroducedConnection(const std::string &ipAddress) {
    (void)ipAddress;
    return true;
  }
  virtual void releaseUnintroducedConnection(const std::string &ipAddress) { (void)ipAddress; }
  // A connection the host accepted while every position was taken, already admitted as
  // unintroduced, for the first slot that is free again; none when nobody waits.
  virtual std::shared_ptr<Shared::Platform::Socket> takeWaitingConnection() { return nullptr; }
  // The match setup, or none.
  virtual GameSettings *getHostGameSettings() { return nullptr; }
  virtual int getHostCurrentFrameCount() { return 0; }
  // Seconds since 1970; 0 before the match started.
  virtual int64_t getGameStartedAt() { return 0; }
  virtual void setLaunchRequestedByClient(bool value) { (void)value; }
  virtual void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                               const std::string &targetLanguage, int lockedSlotIndex) {
    (void)text, (void)teamIndex, (void)echoLocal, (void)targetLanguage, (void)lockedSlotIndex;
  }
  virtual ConnectionSlot *findSlotByUuid(const std::string &uuid, bool unconnectedOnly) {
    (void)uuid, (void)unconnectedOnly;
    return nullptr;
  }
  virtual bool switchSlot(int fromPlayerIndex, int toPlayerIndex) {
    (void)fromPlayerIndex, (void)toPlayerIndex;
    return false;
  }
  virtual int getConnectedSlotCount(bool handshakedOnly) {
    (void)handshakedOnly;
    return 0;
  }
  // Validates the setup, stores it as the host's and sends it to every client. The caller holds
  // the lock of the slot lockedSlotIndex (or none at -1), which the broadcast then leaves alone.
  virtual void broadcastGameSetup(GameSettings *gameSettings, bool setGameSettingsFirst,
                                  int lockedSlotIndex) {
    (void)gameSettings, (void)setGameSettingsFirst, (void)lockedSlotIndex;
  }
  // Keeps the newest lobby change request for its current slot, for the host lobby to apply.
  virtual void storeSwitchSetupRequest(const SwitchSetupRequest &request) { (void)request; }
};

class ConnectionSlot : public NetworkInterface {
 public:
  // More uncollected orders than this from one client close it: the host collects them every
  // update, so only a flood gets there.
  static constexpr std::size_t maxPendingNetworkCommands = 65535;

  // A client that has not introduced itself this long after connecting is dropped, in seconds.
  static constexpr double introductionTimeoutSeconds = 10.0;
  // The session key of the introduction lies in 0..sessionKeyLimit - 1.
  static constexpr int sessionKeyLimit = 1000000;

  ConnectionSlot(ConnectionSlotServer *serverInterface, int playerIndex);
  ~ConnectionSlot() override;

  Shared::Platform::Mutex *getServerMutex() override;
  Shared::Platform::Socket *getSocket(bool mutexLock = true) override;
  // The socket, held: it stays valid for the holder after a close on another thread, on which
  // its calls then return 0.
  std::shared_ptr<Shared::Platform::Socket> holdSocket();
  void close() override;
  std::string getHumanPlayerName(int index = -1) override;
  int getHumanPlayerIndex() const override { return playerIndex; }
  void sendMessage(NetworkMessage *networkMessage) override;
  bool isConnected() override;
  bool getGotIntro() override { return gotIntro; }
  void saveGame(Shared::Xml::XmlNode *) override {}

  // One update: a listening slot accepts a pending connection when checkForNewClients allows;
  // lockedSlotIndex is the slot lock that the caller holds.
  void update(bool checkForNewClients, int lockedSlotIndex);
  // The thread's entry for an event of the receive kind.
  void updateSlot(ConnectionSlotEvent *event);
  // Drops a connected client that has not introduced itself in time.
  void validateConnection();
  // Closes the client for what it did, logged with the reason and its address, and counts it
  // against the address as a protocol violation.
  void refuseClient(const std::string &reason);
  // The log line of a refused peer, on the error log and standard error.
  static void logRefusal(const std::string &address, const std::string &reason);
  // A name as a peer gave it, without the control characters (C0, DEL and C1 in UTF-8) that
  // would forge lines in the host's reports or reach an operator's terminal.
  static std::string cleanPlayerName(const std::string &name);

  void signalUpdate(ConnectionSlotEvent *event);
  bool updateCompleted(const ConnectionSlotEvent *event);
  void setGameStarted(bool value);
  bool getGameStarted();
  void setPlayerIndex(int value);
  ConnectionSlotThread *getThread() { return slotThreadWorker.get(); }

  void setSocket(std::shared_ptr<Shared::Platform::Socket> newSocket);
  void deleteSocket();
  bool hasValidSocket();
  Shared::Platform::PLATFORM_SOCKET getSocketId();
  bool hasDataToRead();
  // Whether it is connected, and the socket, read in one locked step.
  std::pair<bool, std::shared_ptr<Shared::Platform::Socket>> getSocketInfo();

  std::vector<NetworkCommand> getPendingNetworkCommandList(bool clearList);
  void clearPendingNetworkCommandList();
  // The client's orders as its command lists bring them, in arrival order.
  void appendPendingNetworkCommands(const std::vector<NetworkCommand> &commands);
  // Written on the slot's thread, shown by the host's main thread.
  std::vector<std::string> getThreadErrorList();
  void clearThreadErrorList();

  void setJoinGameInProgressFlags();
  void resetJoinGameInProgressFlags();

  // The player's name: the client gives it, and the host lobby writes back what its row shows.
  // Under nameMutex, as the slot's thread and the host's main thread both write it (and so are
  // the player id and the version text below).
  std::string getName() const {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    return name;
  }
  void setName(const std::string &value) {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    name = value;
  }
  bool isReady() const { return ready; }
  void setReady(bool value = true) { ready = value; }
  bool getReceivedNetworkGameStatus() const { return receivedNetworkGameStatus; }
  void setReceivedNetworkGameStatus(bool value) { receivedNetworkGameStatus = value; }
  int64_t getConnectedTime() const { return connectedTime; }
  int getCurrentFrameCount() const { return currentFrameCount; }
  // The frame of the client's last command list.
  void setCurrentFrameCount(int value) { currentFrameCount = value; }
  int getCurrentLagCount() const { return currentLagCount; }
  void setCurrentLagCount(int value) { currentLagCount = value; }
  int64_t getLastReceiveCommandListTime() const { return lastReceiveCommandListTime; }
  void setLastReceiveCommandListTime(int64_t value) { lastReceiveCommandListTime = value; }
  bool getLagWarningSent() const { return lagWarningSent; }
  void setLagWarningSent(bool value) { lagWarningSent = value; }
  // The client's identity texts are written by the slot's thread and read by the host's
  // threads (status reports, the publishing task, the seat search): under nameMutex, as name.
  std::string getVersionString() const {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    return versionString;
  }
  void setVersionString(const std::string &value) {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    versionString = value;
  }
  int getSessionKey() const { return sessionKey; }
  uint32_t getConnectedRemoteIPAddress() const { return connectedRemoteIPAddress; }
  int getNetworkPlayerStatus() const { return networkPlayerStatus; }
  // Under sendMessageMutex: a send on another thread picks its chat lines by this language while
  // the slot's thread takes the client's new one.
  std::string getNetworkPlayerLanguage() {
    Shared::Platform::ScopedMutexLock lock(&sendMessageMutex, KORVANE_MUTEX_OWNER_ID);
    return networkPlayerLanguage;
  }
  void setNetworkPlayerLanguage(const std::string &value) {
    Shared::Platform::ScopedMutexLock lock(&sendMessageMutex, KORVANE_MUTEX_OWNER_ID);
    networkPlayerLanguage = value;
  }
  std::string getPlayerUUID() const {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    return playerUUID;
  }
  void setPlayerUUID(const std::string &value) {
    Shared::Platform::ScopedMutexLock lock(&nameMutex, KORVANE_MUTEX_OWNER_ID);
    playerUUID = value;
  }
  bool getSkipLagCheck() const { return skipLagCheck; }
  bool getJoinGameInProgress() const { return joinGameInProgress; }
  bool getCanAcceptConnections() const { return canAcceptConnections; }
  void setCanAcceptConnections(bool value) { canAcceptConnections = value; }
  // The blocking mode its accepted client's socket gets (a listener reopened in a running match
  // may want blocking sends).
  void setAcceptBlocking(bool value) { acceptBlocking = value; }
  bool getAcceptBlocking() const { return acceptBlocking; }
  bool getInGameJoinPauseRequested() const { return inGameJoinPauseRequested; }
  void setInGameJoinPauseRequested(bool value) { inGameJoinPauseRequested = value; }
  bool getInGameJoinLaunchRequested() const { return inGameJoinLaunchRequested; }
  void setInGameJoinLaunchRequested(bool value) { inGameJoinLaunchRequested = value; }
  bool getInGameJoinResumeRequested() const { return inGameJoinResumeRequested; }
  void setInGameJoinResumeRequested(bool value) { inGameJoinResumeRequested = value; }
  bool getInGameJoinSaveSent() const { return inGameJoinSaveSent; }
  void setInGameJoinSaveSent(bool value) { inGameJoinSaveSent = value; }
  // A newcomer of the running match from its intro until the match has resumed for it: the
  // resume after a join waits for these slots only, as the clients already playing send nothing.
  bool getInGameJoinAwaited() const { return inGameJoinAwaited; }
  void setInGameJoinAwaited(bool value) { inGameJoinAwaited = value; }
  const std::vector<std::pair<std::string, uint32_t>> &getFileCRCList() const {
    return fileCRCList;
  }

  // Whether this slot's client may place, remove or highlight a marker of the faction (-1: of
  // no faction) as the player (-1: of no player): only for its own faction and player.
  bool mayChangeMarker(int factionIndex, int markerPlayerIndex) const;

  // The rule of the thread's updates over the match state: G the match runs, A joining it is
  // allowed, C the slot is connected, T its socket had data. Gives whether to update and the
  // checkForNewClients to update with.
  static std::pair<bool, bool> updateSlotRule(bool G, bool A, bool C, bool T);

  // The clock of connectedTime and the introduction time-out, in seconds since 1970; nullptr
  // restores the wall clock. For tests.
  using TimeSource = int64_t (*)();
  static void setTimeSource(TimeSource source);
  // That clock's reading; the host measures its clients' ages with it too.
  static int64_t currentTime();

 private:
  void acceptClient(bool checkForNewClients);

  // The handling of the connected client's messages (connection_slot_messages.cpp).
  enum class Handled { next, ended };
  void updateConnected(const std::shared_ptr<Shared::Platform::Socket> &held, int lockedSlotIndex);
  Handled handleMessage(int8_t messageType, Shared::Platform::Socket *held, int lockedSlotIndex,
                        bool &chatSeen, bool &markerSeen);
  // Before the introduction or after a failed receive: closes and counts a bad attempt.
  void rejectClient(int8_t messageType);
  // Reads the whole message; a client whose message does not arrive whole is rejected.
  bool receiveOrReject(NetworkMessage &message, Shared::Platform::Socket *held, int8_t messageType);
  void closeForUnexpectedMessage(const std::string &error);
  // A type byte that names no kind: nothing after it can be read as messages.
  void refuseUnknownType(int8_t messageType);
  // Gives the host back the place that the client took among its address's unintroduced
  // connections, when it holds one.
  void releaseUnintroducedPlace();
  Handled handleIntro(Shared::Platform::Socket *held, int lockedSlotIndex);
  void handleReady(Shared::Platform::Socket *held);
  Handled handleLaunch(Shared::Platform::Socket *held, int8_t messageType, int lockedSlotIndex);
  Handled handleCommandList(Shared::Platform::Socket *held);
  Handled handleContentStatus(Shared::Platform::Socket *held);
  Handled handleFileChecksumRequest(Shared::Platform::Socket *held);
  Handled handleFileRequest(Shared::Platform::Socket *held);
  Handled handleSwitchSetupRequest(Shared::Platform::Socket *held);
  Handled handleMarker(Shared::Platform::Socket *held, int8_t messageType);
  // Whether the client of this slot may give the order.
  bool mayGiveCommand(const NetworkCommand &command, const GameSettings *settings) const;
  void logRefused(const char *what, int value) const;
  // Returns whether the lag wait goes on.
  bool checkClientLag(bool &waitedForLaggingClient);
  // The host settings' faction at this slot's start location; -1 without settings.
  int slotFactionIndex() const;

  ConnectionSlotServer *serverInterface;
  Shared::Platform::Mutex socketMutex{KORVANE_MUTEX_OWNER_ID};
  std::shared_ptr<Shared::Platform::Socket> socket;
  // The flags and counts below are written by the slot's thread and by the host's main thread.
  std::atomic<int> playerIndex;
  mutable Shared::Platform::Mutex nameMutex{KORVANE_MUTEX_OWNER_ID};
  std::string name;
  std::atomic<bool> ready{false};
  std::vector<std::pair<std::string, uint32_t>> fileCRCList;
  std::atomic<bool> receivedNetworkGameStatus{false};
  std::atomic<int64_t> connectedTime{0};
  std::atomic<bool> gotIntro{false};
  Shared::Platform::Mutex closeConnectionMutex{KORVANE_MUTEX_OWNER_ID};
  // Under closeConnectionMutex: the address whose unintroduced connections this client counts
  // among, while it does.
  std::string unintroducedAddress;
  bool holdsUnintroducedPlace = false;
  Shared::Platform::Mutex pendingCommandListMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<NetworkCommand> pendingNetworkCommandList;
  std::unique_ptr<ConnectionSlotThread> slotThreadWorker;
  std::atomic<int> currentFrameCount{0};
  std::atomic<int> currentLagCount{0};
  std::atomic<int64_t> lastReceiveCommandListTime{0};
  std::atomic<bool> lagWarningSent{false};
  std::string versionString;
  std::atomic<int> sessionKey{0};
  uint32_t connectedRemoteIPAddress = 0;
  std::atomic<int> networkPlayerStatus{0};
  std::string networkPlayerLanguage;
  std::string playerUUID;
  std::atomic<bool> skipLagCheck{false};
  std::atomic<bool> joinGameInProgress{false};
  std::atomic<bool> canAcceptConnections{true};
  std::atomic<bool> acceptBlocking{false};
  std::atomic<bool> inGameJoinPauseRequested{false};
  std::atomic<bool> inGameJoinLaunchRequested{false};
  std::atomic<bool> inGameJoinResumeRequested{false};
  std::atomic<bool> inGameJoinSaveSent{false};
  std::atomic<bool> inGameJoinAwaited{false};
  Shared::Platform::Mutex threadErrorListMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<std::string> threadErrorList;
  Shared::Platform::Mutex sendMessageMutex{KORVANE_MUTEX_OWNER_ID};
  // Set while a file transfer that this slot's client asked for is under way; the transfer
  // thread clears it when it ends.
  std::shared_ptr<std::atomic<bool>> fileTransferInProgress =
      std::make_shared<std::atomic<bool>>(false);
  // Touched only by the message handling and, once the slot's thread has stopped, the
  // destructor.
  std::unique_ptr<FileTransferSocketThread> fileTransfer;
};

}  // namespace Game
}  // namespace Vrell
