// The host's end of a network match, and of every single-player match: the eight player slots
// with their locks, the game socket whose listen backlog counts the open positions, chat and
// broadcast to the clients, the polling of the slot threads and one command list per keyframe;
// the notices to the master server and, on a headless host, the status port and its log.
//
// Lock order: serverMutex, then the slot locks in index order (source before target when two are
// held). A caller that holds a slot's lock passes its index as lockedSlotIndex. A slot is taken
// out of the table under the locks and destroyed only after every lock is released; one removed
// while a slot lock is held (on a slot thread or inside a broadcast) waits for the next update.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "network/connection_slot.h"
#include "network/game_network_interface.h"
#include "platform/common/simple_threads.h"
#include "platform/posix/miniftpserver.h"
#include "platform/posix/socket.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"

namespace Vrell {
namespace Game {

class SwitchSetupRequest;

class ServerInterface : public GameNetworkInterface,
                        public ConnectionSlotServer,
                        public Shared::PlatformCommon::SimpleTaskCallbackInterface,
                        public Shared::Platform::FTPClientValidationInterface {
 public:
  static constexpr int maxSlots = 8;
  // Event ids are carried as a signed 32-bit value.
  static constexpr int64_t maxSlotEventId = 2147483647;
  // How long the update waits for the slot threads, in milliseconds.
  static constexpr int slotWaitMilliseconds = 3000;
  // How often a launched match with joining allowed reopens listeners, in seconds.
  static constexpr int64_t listenerCheckSeconds = 7;
  // The publishing task's pause between passes, in milliseconds.
  static constexpr int publishPeriodMilliseconds = 125;
  // A match's first seconds and the pause between two lag checks: loading and the first
  // keyframes may trail without any client being at fault.
  static constexpr int64_t lagCheckStartSeconds = 15;
  static constexpr int64_t lagCheckPeriodSeconds = 15;
  // The lag texts are formatted into this many characters, the last one the terminator.
  static constexpr int lagTextBufferSize = 4096;
  // The master server forgets a match it has not heard of for a minute; twice a minute keeps
  // the match listed through one lost notice.
  static constexpr int64_t publishIntervalSeconds = 30;
  static_assert(publishIntervalSeconds * 1000 > publishPeriodMilliseconds);
  // How long the host waits for every client to load the match, in milliseconds.
  static constexpr int64_t readyWaitMilliseconds = 180000;
  // A message of a loading client that has begun to arrive is awaited this long, in
  // milliseconds, before the client is dropped: a live peer's record arrives whole at once, and
  // the clients already loaded give up at their own readiness limit, which runs as the host's.
  static constexpr int64_t partialMessageMilliseconds = 10000;
  static_assert(partialMessageMilliseconds < readyWaitMilliseconds);
  // The unintroduced connections that one address may hold at a time: two players behind one
  // address may connect together, more would let one address keep the lobby full.
  static constexpr int maxUnintroducedConnectionsPerAddress = 2;
  // The loading screen and the clients' loading status are refreshed at most this often, in
  // milliseconds.
  static constexpr int64_t loadingStatusMilliseconds = 200;
  // The loading screen's lines hold at most this many characters.
  static constexpr std::size_t loadingLineLength = 8095;

  struct QueuedTextMessage {
    std::string text;
    int teamIndex = -1;
    bool echoLocal = false;
    std::string targetLanguage;
  };

  // What keeps the loading screen responsive while the host waits for its clients; false when
  // the program is to end.
  using EventPump = std::function<bool()>;

  // A check that the running match may install over each client order before it executes; a
  // refused order is neither sent nor executed. The slot index is the order's sender.
  using ClientCommandCheck = std::function<bool(const NetworkCommand &, int slotIndex)>;

  // Throws when the host has no map, tileset or tech tree.
  explicit ServerInterface(bool publishEnabled);
  ~ServerInterface() override;

  // --- The endpoint ---
  Shared::Platform::Mutex *getServerMutex() override { return &serverMutex; }
  Shared::Platform::Socket *getSocket(bool mutexLock = true) override;
  void close() override;
  std::string getHumanPlayerName(int index = -1) override;
  int getHumanPlayerIndex() const override;
  bool getGotIntro() override { return false; }
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  void update() override;
  void updateLobby() override {}
  void updateKeyframe(int frameCount) override;
  void setCurrentFrameCount(int frameCount) override { currentFrameCount = frameCount; }
  // Waits until every connected client has loaded the match and tells it the host's checksum;
  // a time-out, the player's Cancel, an unexpected message or an error leaves the match unstarted.
  void waitUntilReady(Shared::Util::Checksum *checksum) override;
  // Takes the match into play: false, changing nothing, while a connected client has not
  // confirmed the match content.
  bool launchGame(const GameSettings *gameSettings);
  // Consumes a message that may come while the host waits for its clients to load (chat and
  // markers are passed on to the others); true when it did. The caller holds the slot's lock.
  bool shouldDiscardNetworkMessage(NetworkMessageType type, ConnectionSlot *slot);
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &targetLanguage) override;
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &targetLanguage, int lockedSlotIndex) override;
  void quitGame(bool userManuallyQuit) override;
  void sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                           const std::string &note, int playerIndex) override;
  void sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex) override;
  void sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                int factionIndex) override;
  // The same for a caller that holds the lock of slot lockedSlotIndex.
  void sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                           const std::string &note, int playerIndex, int lockedSlotIndex);
  void sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                             int lockedSlotIndex);
  void sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                                int lockedSlotIndex);
  std::string getNetworkStatus() override;

  // --- What the slots ask ---
  bool isClientConnected(int index) override;
  bool getAllowInGameConnections() const override { return inGameJoinAllowed; }
  ConnectionSlot *getSlot(int index) override;
  void slotUpdateTaskDone(ConnectionSlotEvent *) override {}
  Shared::Platform::ServerSocket *getServerSocket() override { return &gameSocket; }
  bool hasBoundGamePort() const { return gameSocket.isPortBound(); }
  int getGamePort() const { return gamePort; }
  bool getGameInitiated() override { return gameInitiated; }
  void refreshListenBacklog() override;
  GameSettings *getHostGameSettings() override { return getGameSettings(); }
  int getHostCurrentFrameCount() override { return currentFrameCount; }
  int64_t getGameStartedAt() override { return gameStartedAt; }
  void storeSwitchSetupRequest(const SwitchSetupRequest &request) override;

  // --- Bad clients ---
  void notifyBadClientConnectAttempt(const std::string &ipAddress) override;
  // The same at a given time, in seconds since 1970.
  void notifyBadClientConnectAttempt(const std::string &ipAddress, int64_t nowSeconds);
  // The violations counted for the address since its count last fell back to 0.
  uint64_t getBadClientAttemptCount(const std::string &ipAddress);
  // At most maxUnintroducedConnectionsPerAddress at a time.
  bool admitUnintroducedConnection(const std::string &ipAddress) override;
  void releaseUnintroducedConnection(const std::string &ipAddress) override;
  std::shared_ptr<Shared::Platform::Socket> takeWaitingConnection() override;

  // One pass of the publishing task: the master-server notice and the headless log when their
  // interval is over, then, headless, one waiting status-port connection. Null callingThread
  // is the destructor's final notice.
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;
  bool isTrustedClient(uint32_t clientIp) override;
  bool isClientAllowedToGetFile(uint32_t clientIp, const char *accountName,
                                const char *localPath) override;

  // --- Slots ---
  void addSlot(int playerIndex);
  void removeSlot(int playerIndex, int lockedSlotIndex = -1);
  bool switchSlot(int fromPlayerIndex, int toPlayerIndex) override;
  int countOpenSlots();
  // Positions whose connection has not introduced itself yet.
  int countUnintroducedSlots();
  void checkListenerSlots();
  // The lock of one slot entry, for callers that work on a slot across several calls.
  Shared::Platform::Mutex *getSlotMutex(int index) { return &slotMutexes[index]; }
  ConnectionSlot *findSlotByUuid(const std::string &uuid, bool unconnectedOnly) override;
  int getSlotCount();
  int getConnectedSlotCount(bool handshakedOnly) override;
  bool isAnyClientConnected();

  SwitchSetupRequest **getSwitchSetupRequests();
  // Held across a pass over the table; taken after serverMutex, as the slots' storing takes it.
  Shared::Platform::Mutex *getSwitchSetupRequestsMutex() { return &switchRequestMutex; }
  SwitchSetupRequest *getSwitchSetupRequest(int index);
  void setSwitchSetupRequest(int index, SwitchSetupRequest *request);
  int getGameSettingsUpdateCount();

  // --- The match setup ---
  // Replaces the host's setup. Without a scenario, a map, tileset or tech tree the host lacks is
  // put back to the current one, in the given setup too. With the content check between peers
  // on, the clients get the new checksums; with waitForClientAck the call waits (a while at
  // most) for their answers to the previous checksums and to these.
  void setGameSettings(GameSettings *newSettings, bool waitForClientAck);
  // Sends the setup to every client; a network faction whose position has no client is named
  // "???" in the given setup. With store, the setup is first corrected and kept as the host's.
  // A caller that holds a slot's lock (a slot handling its client's setup) passes its index.
  void broadcastGameSetup(GameSettings *setup, bool store = false,
                          int lockedSlotIndex = -1) override;
  // Corrects the setup in place so that it names only content present on the host.
  void validateGameSettings(GameSettings *setup);
  // Runs the connected slots' updates on this thread until each of their clients has answered
  // the content checksums, ackWaitSeconds at most. The caller holds serverMutex.
  void waitForClientAck();
  // How long the host waits for its clients' answers to the content checksums, in whole seconds.
  static constexpr int64_t ackWaitSeconds = 5;

  // The host's own IPv4 addresses as the file service's local-network test sees them; the
  // socket layer's list when unset. For tests.
  void setLocalAddressSource(std::function<std::vector<std::string>()> source) {
    localAddressSource = std::move(source);
  }

  // --- Chat and broadcast ---
  void queueTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                        const std::string &targetLanguage);
  void processTextMessageQueue();
  void broadcastMessage(NetworkMessage *networkMessage, int excludeSlot = -1,
                        int lockedSlotIndex = -1);
  // The queue takes the message.
  void queueBroadcastMessage(NetworkMessage *networkMessage, int excludeSlot);
  void processBroadCastMessageQueue();
  // Each passes on what the slots received of its kind to the host's match and to every other
  // client, and appends the text of every error to errors.
  void dispatchPendingChatMessages(std::vector<std::string> &errors);
  void dispatchPendingMarkCellMessages(std::vector<std::string> &errors);
  void dispatchPendingUnMarkCellMessages(std::vector<std::string> &errors);
  void dispatchPendingHighlightCellMessages(std::vector<std::string> &errors);
  void broadcastMessageToConnectedClients(NetworkMessage *networkMessage, int excludeSlot = -1);

  // --- Lag control ---
  // Warns, pauses for or drops every client that trails too far; each error's text goes to
  // errors and the next slot is still examined.
  void checkForLaggingClients(std::vector<std::string> &errors);
  // (exceeded, warned). The caller holds the slot's lock; with skipNetworkBroadCast the
  // decisions are taken and nothing is sent.
  std::pair<bool, bool> clientLagCheck(ConnectionSlot *connectionSlot,
                                       bool skipNetworkBroadCast = false);

  // --- Slot polling ---
  void dropStalledHandshakes();
  void collectSlotSockets(std::map<Shared::Platform::PLATFORM_SOCKET, bool> &socketTriggeredList);
  void signalSlotsToUpdate(std::map<Shared::Platform::PLATFORM_SOCKET, bool> &socketTriggeredList,
                           ConnectionSlotEventMap &eventList,
                           std::map<int, bool> &mapSlotSignalledList);
  bool signalSlotUpdate(ConnectionSlot *connectionSlot, int slotIndex, bool socketTriggered,
                        ConnectionSlotEvent *event);
  void checkForCompletedClients(std::map<int, bool> &mapSlotSignalledList,
                                std::vector<std::string> &errorMsgList,
                                ConnectionSlotEventMap &eventList);
  void collectClientCommands();
  bool hasClientRequestingPauseForJoin();
  bool hasClientAwaitingInGameLaunch();
  bool hasClientReadyToResumeAfterJoin();

  void setClientCommandCheck(ClientCommandCheck check) { clientCommandCheck = std::move(check); }

  // --- State ---
  int getCurrentFrameCount() const { return currentFrameCount; }
  bool getLaunched() const { return launched; }
  void setLaunched(bool value) { launched = value; }
  void setGameInitiated(bool value) { gameInitiated = value; }
  // In seconds since 1970; 0 before the match started.
  void setGameStartedAt(int64_t seconds) { gameStartedAt = seconds; }
  bool getInGameJoinAllowed() const { return inGameJoinAllowed; }
  void setInGameJoinAllowed(bool value) { inGameJoinAllowed = value; }
  bool getLaunchRequestedByClient() const { return launchRequestedByClient; }
  void setLaunchRequestedByClient(bool value) override { launchRequestedByClient = value; }
  void setNeedToRepublishToMasterserver(bool value) { needToRepublishToMasterserver = value; }
  // When every client reported ready, in the slots' clock (0 before).
  int64_t getGameStartedAt() const { return gameStartedAt; }
  int64_t getLastLagCheckAt() const { return lastLagCheckAt; }
  int64_t getNextSlotEventId() const { return nextSlotEventId; }
  void setNextSlotEventId(int64_t value) { nextSlotEventId = value; }
  const std::vector<std::string> &getHostMapFiles() const { return hostMapFiles; }
  const std::vector<std::string> &getHostTilesetFiles() const { return hostTilesetFiles; }
  const std::vector<std::string> &getHostTechtreeFiles() const { return hostTechtreeFiles; }
  bool hasFtpServer() const { return ftpServer != nullptr; }
  bool hasPublishThread();
  int64_t getLastPublishAt();
  bool hasStatusSocket() const { return statusSocket != nullptr; }
  std::vector<NetworkCommand> getRequestedCommands() const { return requestedCommands; }
  // The window's event pump when unset. For tests.
  void setEventPump(EventPump pump) { eventPump = std::move(pump); }

  // --- Master server and status ---
  // The query of the master-server notice, key to value, in the order the request lists them.
  std::map<std::string, std::string> publishToMasterserver();
  // The plain-text account of every slot that the status port answers; unless textOnly it also
  // replaces the headless log file.
  std::string buildStatusReport(bool textOnly);
  // Where buildStatusReport writes: the logs folder, else the user-data root.
  static std::string getHeadlessLogPath();

  void setFtpServerInternetEnabled(bool enabled);
  static void registerClientServerAddress(uint32_t clientIp, uint32_t hostIp);
  void shutdownPublishThread();
  void stopFtpServer();

  static double getMaxFrameCountLagAllowed() { return maxFrameCountLagAllowed; }
  static double getMaxFrameCountLagAllowedEver() { return maxFrameCountLagAllowedEver; }
  static double getMaxClientLagTimeAllowedEver() { return maxClientLagTimeAllowedEver; }
  static double getMaxClientLagTimeAllowed() { return maxClientLagTimeAllowed; }
  static double getWarnFrameCountLagPercent() { return warnFrameCountLagPercent; }

  // The logs folder, else the user-data root; with a trailing slash unless both are empty.
  static std::string writableDataFolder();

 private:
  void publishGameStatus();
  void serveStatusRequest();
  void readLagLimits();
  void readHostContent();
  // Puts the host's tileset and tech tree (with their checksums) into the setup where the host
  // lacks the proposed ones. The caller holds serverMutex.
  void revertTilesetAndTech(GameSettings *setup) const;
  void startFtpServer(bool publishEnabled);
  // The publishing task, when the host publishes (asked to, or headless) and none runs. The
  // caller holds publishMutex.
  void startPublishThread();
  // Destroys now when the caller may, else keeps it for the next update.
  void retireSlot(std::unique_ptr<ConnectionSlot> slot, bool mayDestroyNow);
  void deleteRetiredSlots();
  // Numbers the event; the slot's thread gets it from the caller.
  void fillSlotEvent(ConnectionSlot *connectionSlot, int slotIndex, bool socketTriggered,
                     ConnectionSlotEvent *event);
  void addSlot(int playerIndex, bool callerHoldsSlotLock);
  // With onlyUnconnected an entry that has a client by now stays.
  void removeSlot(int playerIndex, int lockedSlotIndex, bool mayDestroyNow, bool onlyUnconnected);
  // Ends a failed wait for the clients: the text to every player in each player language (the
  // key's translation, else the English text), shown to the host in its own.
  void failReadyWait(const std::string &key, const std::string &english);
  // The next message of a loading client's slot, as far as it has arrived. A type byte that
  // names no kind, and a message that stays incomplete too long (partialSince: when it was first
  // seen so, -1 for none), refuse the client.
  struct WaitingMessage {
    NetworkMessageType type = nmtInvalid;
    bool incomplete = false;
    bool refused = false;
  };
  // In the lobby with every position taken: accepts the pending connections and closes them, or,
  // while connections that have not introduced themselves hold positions, keeps them waiting for
  // the first position given back.
  void refuseConnectionsWhileFull();
  WaitingMessage peekWaitingMessage(ConnectionSlot *slot, int64_t nowMillis, int64_t &partialSince);
  // During a match: hands the master-server administration to the first connected player when
  // its holder has left.
  void keepMasterServerAdmin();
  // One relay of update's family: take empties a slot's list of the kind; relay passes on one
  // entry, given its sender's slot index and language.
  template <typename Entry>
  void dispatchPending(std::vector<std::string> &errors,
                       std::vector<Entry> (NetworkInterface::*take)(bool),
                       const std::function<void(const Entry &, int, const std::string &)> &relay);

  static double maxFrameCountLagAllowed;
  static double maxFrameCountLagAllowedEver;
  static double maxClientLagTimeAllowedEver;
  static double maxClientLagTimeAllowed;
  static double warnFrameCountLagPercent;

  // Address text to its connections not yet introduced; before the slots, which give theirs
  // back as they close.
  Shared::Platform::Mutex unintroducedConnectionsMutex{KORVANE_MUTEX_OWNER_ID};
  std::map<std::string, int> unintroducedConnections;
  std::unique_ptr<ConnectionSlot> connectionSlots[maxSlots];
  Shared::Platform::Mutex slotMutexes[maxSlots];
  Shared::Platform::ServerSocket gameSocket{false};
  // Slots close on their own threads, and each then sets the listener's backlog: two at once
  // would bind the one socket twice and see each other's counts. Taken before the slot locks
  // that the count reads, after serverMutex.
  Shared::Platform::Mutex gameSocketMutex{KORVANE_MUTEX_OWNER_ID};
  // Accepted while every position was taken, each with the second it came; at most maxSlots.
  Shared::Platform::Mutex waitingConnectionsMutex{KORVANE_MUTEX_OWNER_ID};
  std::deque<std::pair<std::shared_ptr<Shared::Platform::Socket>, int64_t>> waitingConnections;
  int gamePort = 0;
  Shared::Platform::Mutex switchRequestMutex{KORVANE_MUTEX_OWNER_ID};
  SwitchSetupRequest *switchSetupRequests[maxSlots] = {};
  Shared::Platform::Mutex serverMutex{KORVANE_MUTEX_OWNER_ID};
  std::atomic<int> currentFrameCount{0};
  std::atomic<int64_t> gameStartedAt{0};
  int64_t lastLagCheckAt = 0;
  Shared::PlatformCommon::SimpleTaskThread *publishToMasterserverThread = nullptr;
  Shared::Platform::Mutex publishMutex{KORVANE_MUTEX_OWNER_ID};
  int64_t lastPublishAt = 0;
  // Set by the lobby on the main thread, read by the publishing task.
  std::atomic<bool> needToRepublishToMasterserver{false};
  std::unique_ptr<Shared::PlatformCommon::FTPServerThread> ftpServer;
  std::atomic<bool> shuttingDown{false};
  int64_t nextSlotEventId = 1;
  Shared::Platform::Mutex textMessageQueueMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<QueuedTextMessage> textMessageQueue;
  Shared::Platform::Mutex broadcastMessageQueueMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<std::pair<std::unique_ptr<NetworkMessage>, int>> broadcastMessageQueue;
  Shared::Platform::Mutex broadcastInProgressMutex{KORVANE_MUTEX_OWNER_ID};
  bool broadcastInProgress = false;
  std::atomic<bool> launchRequestedByClient{false};
  std::vector<std::string> hostMapFiles;
  std::vector<std::string> hostTechtreeFiles;
  std::vector<std::string> hostTilesetFiles;
  std::unique_ptr<Shared::Platform::ServerSocket> statusSocket;
  Shared::Platform::MasterSlaveThreadController slotWorkController;
  std::atomic<bool> gameInitiated{false};
  // Address text to (violations counted, time of the last one in seconds since 1970). Several
  // slot threads report at once; the lock is the map's own, so that a report never waits for
  // the host's main thread.
  Shared::Platform::Mutex badClientAttemptsMutex{KORVANE_MUTEX_OWNER_ID};
  std::map<std::string, std::pair<uint64_t, int64_t>> badClientAttempts;
  int gameSettingsUpdateCount = 0;
  std::atomic<bool> inGameJoinAllowed{false};
  bool launched = false;
  int64_t lastListenerCheckAt = 0;

  // Slots taken out while a slot lock was held, destroyed by the next update.
  Shared::Platform::Mutex retiredSlotsMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<std::unique_ptr<ConnectionSlot>> retiredSlots;
  std::thread::id mainThreadId;
  // The slot index of each client order in requestedCommands that came from a slot.
  std::vector<int> requestedCommandSlots;
  ClientCommandCheck clientCommandCheck;
  std::function<std::vector<std::string>()> localAddressSource;
  EventPump eventPump;
};

}  // namespace Game
}  // namespace Vrell
