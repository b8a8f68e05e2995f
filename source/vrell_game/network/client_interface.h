// The network side of a match that joined a host: one connection to the host, the introduction
// handshake with its version check, the lobby (settings, content checks with file fetching, chat
// and requests to the host), the command exchange of a running match with its receive thread, and
// the readers that the menus and the match take from it.
//
// Lock order: cachedCommandsMutex before quitMutex; joinFlagsMutex, sendMutex and
// matchSettingsMutex are never held with another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/game_network_interface.h"
#include "network/receive_wake.h"
#include "platform/posix/socket.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/trigger.h"

namespace Shared {
namespace Platform {
class DiscoveredServersInterface;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ClientInterfaceThread;
class FileTransferSocketThread;
class NetworkMessageLaunch;

class ClientInterface : public GameNetworkInterface {
 public:
  // A client that sent nothing for this many seconds (a paused match) sends an empty list, so
  // that the host does not take it for lost.
  static constexpr double heartbeatSeconds = 4;
  // The receive thread tests the connection whenever this many milliseconds of a message wait
  // have passed; also the longest a waiting thread sleeps on the socket.
  static constexpr int64_t disconnectTestMilliseconds = 250;
  // A host silent this long in a running match is given up.
  static constexpr int64_t messageTimeoutMilliseconds = 10000;
  // The longest the game thread waits for the receive thread to stop.
  static constexpr int64_t threadStopWaitMilliseconds = 10000;
  static_assert(disconnectTestMilliseconds < messageTimeoutMilliseconds,
                "the connection is tested within every message wait");

  // A host that has not introduced itself this many seconds after the connect is dropped.
  static constexpr double introTimeoutSeconds = 10;

  // The longest wait for the host's word that every player has loaded.
  static constexpr int64_t readyWaitMilliseconds = 180000;
  // The announcement of a player joining a running match is cut to this many bytes, the last one
  // the terminator.
  static constexpr std::size_t joinTextBufferSize = 8096;

  // Seconds since the epoch, and a steady clock in milliseconds; tests step them. nullptr
  // restores the system's.
  using TimeSource = time_t (*)();
  static void setTimeSource(TimeSource source);
  using MillisecondSource = int64_t (*)();
  static void setMillisecondSource(MillisecondSource source);

  ClientInterface();
  ~ClientInterface() override;

  // --- The endpoint ---
  Shared::Platform::Mutex *getServerMutex() override { return nullptr; }
  Shared::Platform::Socket *getSocket(bool mutexLock = true) override;
  void close() override { close(true); }
  // lockMutex false: the caller holds cachedCommandsMutex already. It must not hold it while a
  // receive thread runs: the thread's stop would wait for a store that needs it.
  void close(bool lockMutex);
  std::string getHumanPlayerName(int index = -1) override;
  int getHumanPlayerIndex() const override { return playerIndex; }
  bool getGotIntro() override { return gotIntro; }
  void saveGame(Shared::Xml::XmlNode *) override {}

  // --- The match ---
  void update() override;
  void updateLobby() override;
  void updateKeyframe(int frameCount) override;
  void setCurrentFrameCount(int frameCount) override { currentFrameCount = frameCount; }
  void waitUntilReady(Shared::Util::Checksum *checksum) override;
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &targetLanguage) override;
  void quitGame(bool userManuallyQuit) override;
  void sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex,
                           const std::string &note, int playerIndex) override;
  void sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos, int factionIndex) override;
  void sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                int factionIndex) override;
  std::string getNetworkStatus() override;
  // Sends from the game thread and the receive thread never interleave their bytes.
  void sendMessage(NetworkMessage *networkMessage) override;
  virtual void sendPingMessage(int32_t pingFrequency, int64_t pingTime);
  // Seconds from the time stamp of the host's last ping to now: how long the host has been
  // silent, as far as the lobby can tell.
  double getLastPingLag() const;

  // The highest world frame whose host commands have arrived.
  virtual uint64_t getLastReceivedFrameCount();
  // How long the last wait for the host's commands took, in milliseconds.
  virtual int64_t getMillisecondsWaitedForServer();

  // --- The receive thread of a running match ---
  // Moves the host's list for the frame into pendingCommands, waiting until it, or a later
  // frame's list, arrives or the match ends. False when the frame has no list.
  bool takeCachedCommandsForFrame(int frame);
  // One reception cycle: handles the host's messages until a command list is stored or the
  // match ends.
  void updateFrame();
  // The kind of the next message, or nmtInvalid when the wait ended without one: a stop, the
  // host's loss or its silence.
  int waitForMessage(int waitMicroseconds = 10);
  // Whether the receive thread has nothing left to read: the match ends or the thread stops.
  bool isReceiveFinished();
  // Sleeps the receive thread until it is woken (a stop) or the wait ends.
  void waitForReceiveWake(int waitMilliseconds);
  void wakeReceiveWait() { receiveWake.signal(); }

  // --- Connection ---
  // A failed connect leaves an unconnected socket; the lobby sees it through isConnected.
  void connect(const Shared::Platform::IpAddress &ip, int port);
  // Tells every player language that this player leaves, then closes.
  void announceLeaveAndClose();
  void discoverServers(Shared::Platform::DiscoveredServersInterface *cb);
  void stopServerDiscovery();

  // --- Lobby requests ---
  void sendSwitchSetupRequest(const std::string &selectedFactionName, int8_t currentFactionIndex,
                              int8_t toFactionIndex, int8_t toTeam,
                              const std::string &networkPlayerName, int8_t networkPlayerStatus,
                              int8_t flags, const std::string &language);
  void broadcastGameSetup(const GameSettings *gameSettings);
  void broadcastGameStart(const GameSettings *gameSettings);
  void setGameSettings(const GameSettings *value) { gameSettings = *value; }
  void sendInGameJoinReadyMessage();
  // Consumes a message that means nothing while the match starts (keeping pings, chat and cell
  // marks); false for the kinds the start wait handles itself.
  bool shouldDiscardNetworkMessage(int kind);
  // The last loading status the host sent during the start wait.
  uint32_t getLastLoadingStatus() const { return lastLoadingStatus; }
  int64_t getLastCommandListSendTime() const { return lastCommandListSendTime; }

  // --- Readers ---
  std::string getConnectedServerName() const { return serverName; }
  std::string getServerIpAddress() const;
  int getSessionKey() const { return sessionKey; }
  std::string getVersionString() const { return versionString; }
  int getServerFTPPort() const { return serverFTPPort; }
  bool getIntroDone() const { return introDone; }
  bool getLaunchGame() const { return launchGame; }
  bool getGameSettingsReceived() const { return gameSettingsReceived; }
  int getGameSettingsReceivedCount() const { return gameSettingsReceivedCount; }
  void setGameSettingsReceived(bool value);
  time_t getConnectedTime() const { return connectedTime; }
  bool isMasterserverAdmin() const;
  bool getJoinedGameInProgress();
  bool getJoinedGameInProgressLaunched();
  bool getInGameJoinReadyReceived();
  bool getInGameJoinLoaded();
  bool getQuit();
  void setQuit(bool value);
  bool getQuitThread();
  void setQuitThread(bool value);
  // True while a content file requested from the host is still arriving.
  bool getFileTransferInProgress() const { return fileTransferInProgress->load(); }
  // The installed file that the host's differing copy would replace, waiting for the player's
  // answer; "" when nothing waits. Until the answer no further file is asked for.
  std::string getContentReplaceQuestion() const;
  // The host's copy is fetched into the user folder, or the installed one stays.
  void answerContentReplace(bool replace);

 private:
  void handleIntro();
  // Queues the host's chat line; false when it did not arrive whole.
  bool receiveChatText();
  // The host ends the match: the quit flag. A Quit that does not arrive whole throws.
  void receiveHostQuit();
  // False for a setup that no peer builds. In a running match a setup changes the settings copy
  // alone: no lobby flag is set.
  bool handleSettings(int8_t kind, bool lobbyFlags = true);
  // Writes the setup into settings with this client's slot found and every human a network
  // player; false for a setup that no peer builds.
  bool buildOwnSettings(const NetworkMessageLaunch &message, GameSettings *settings) const;
  // On the game thread: the setup the receive thread last stored becomes the settings copy.
  void applyMatchSettings();
  // The settings copy's player languages, read on the receive thread.
  std::vector<std::string> playerLanguages();
  void handleContentChecksums();
  void handleFileChecksum();
  // Tells the host and the player, then ends the lobby; function names where it was met. In a
  // running match the receive thread leaves the connection open for the game thread to close.
  void handleUnexpected(int kind, std::string_view function,
                        const std::string &text = "Unexpected network message: ",
                        bool closeConnection = true);
  // A file the host named lands in this client's user folder, and only when it is a file of the
  // match's own map, tileset or tech tree (the ones the settings name) with no link on its way.
  struct ContentTarget {
    std::string destination;
    // The copy the game takes now, "" when this client has none.
    std::string installed;
  };
  std::optional<ContentTarget> ownContentTarget(const std::string &fileName,
                                                std::string &refusal) const;
  struct PendingReplace {
    std::string hostName;
    ContentTarget target;
  };
  void fetchContentFile(const PendingReplace &file);
  // Sends the next file request once the running transfer ended.
  void requestQueuedFile();
  void checkIntroTimeout();
  void reportChecksumMismatch(uint32_t localSum, uint32_t hostSum);
  std::string waitingText(int64_t elapsedMilliseconds) const;
  std::string waitingStatusText() const;
  static std::string translatedOr(const std::string &key, const std::string &language,
                                  const std::string &fallback);
  void sendToEveryLanguage(const std::string &key, const std::string &fallback, bool echoCurrent);
  // The caller holds cachedCommandsMutex through lock; the wait lets go of it, so that the
  // game thread's take and the receive thread's store can finish.
  void shutdownNetworkCommandListThread(Shared::Platform::ScopedMutexLock &lock);
  // Wakes the game thread's wait for a list: a list came, or the match or the thread ends.
  void signalCachedCommands();
  void handleMessageTimeout();
  void simulateLag();
  static time_t nowSeconds();
  static int64_t nowMilliseconds();

  std::unique_ptr<Shared::Platform::ClientSocket> clientSocket;
  std::string serverName;
  bool introDone = false;
  bool launchGame = false;
  int playerIndex = -1;
  bool gameSettingsReceived = false;
  int gameSettingsReceivedCount = 0;
  time_t connectedTime = 0;
  bool gotIntro = false;
  Shared::Platform::IpAddress serverIp;
  int serverPort = 0;
  int currentFrameCount = 0;
  int lastSentFrameCount = 0;
  int64_t lastCommandListSendTime = 0;
  std::string versionString;
  int sessionKey = 0;
  int serverFTPPort = 0;
  Shared::Platform::Mutex cachedCommandsMutex{KORVANE_MUTEX_OWNER_ID};
  // The host's lists by frame, filled by the receive thread; a frame's entry stays, emptied, once
  // the game thread took it.
  std::map<int, std::vector<NetworkCommand>> cachedPendingCommands;
  int64_t cachedLastPendingFrameCount = 0;
  int64_t timeClientWaitedForLastMessage = 0;
  Shared::Platform::Trigger cachedCommandsStored;
  // Created by the first keyframe, owned here unless it was left to delete itself.
  ClientInterfaceThread *networkCommandListThread = nullptr;
  ReceiveWake receiveWake;
  time_t lagSimulationStartTime = 0;
  Shared::Platform::Mutex sendMutex{KORVANE_MUTEX_OWNER_ID};
  // The receive thread's setup of a running match, until the game thread's next update takes
  // it. The mutex also guards the game thread's write of the settings copy against the receive
  // thread's reads of it.
  Shared::Platform::Mutex matchSettingsMutex{KORVANE_MUTEX_OWNER_ID};
  std::optional<GameSettings> matchSettings;
  Shared::Platform::Mutex joinFlagsMutex{KORVANE_MUTEX_OWNER_ID};
  bool joinedGameInProgress = false;
  bool joinedGameInProgressLaunched = false;
  bool inGameJoinReadyReceived = false;
  bool inGameJoinLoaded = false;
  Shared::Platform::Mutex quitMutex{KORVANE_MUTEX_OWNER_ID};
  bool quitThread = false;
  uint32_t lastLoadingStatus = 0;

  // The request for the next file's checksum waits until the running transfer has ended: the
  // transfers of one client share the host's transfer port. 0: none waits.
  uint32_t queuedNextFileIndex = 0;
  uint32_t queuedTotalFileCount = 0;
  std::optional<PendingReplace> pendingReplace;
  // The content names of the host's last content check, whose files it then offers.
  struct CheckedContent {
    std::string map, tileset, tech;
  };
  CheckedContent checkedContent;
  std::shared_ptr<std::atomic<bool>> fileTransferInProgress =
      std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<FileTransferSocketThread> fileTransfer;
};

}  // namespace Game
}  // namespace Vrell
