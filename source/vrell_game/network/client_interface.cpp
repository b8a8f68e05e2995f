/*
 * Runs the client's side of a network match, from the connection through the lobby to the host's
 * signal to start. connect opens the socket, after which each updateLobby call handles at most one
 * message: the introduction, the settings, the content checks and the files that differ.
 * waitUntilReady then loops until the host is ready, quits, drops out or takes too long. Separate
 * mutexes guard the command and socket state, the join flags, the quit flags and the settings
 * waiting for the game thread. Most failures end in setQuit and close, in that order.
 */
#include "network/client_interface.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "network/file_transfer_packet.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_factory.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/posix/broadcast_socket_thread.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "util/checksum.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "util/version_check.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::Socket;
using Shared::Util::SystemFlags;

namespace fs = std::filesystem;

namespace {

time_t systemTime() {
  return std::time(nullptr);
}
// One clock for the whole process, not one per client; the introduction timeout and the ping lag
// are measured with it.
ClientInterface::TimeSource timeSource = &systemTime;

int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// A steady clock, so that setting the system time neither shortens nor stretches the wait in
// waitUntilReady.
ClientInterface::MillisecondSource millisecondSource = &steadyMilliseconds;

// A text field of the chat message holds this many characters; the local echo shows what the
// host receives.
std::string chatFieldText(const std::string &text) {
  return text.substr(0, NetworkMessageText::maxTextLength);
}

void logBoth(const std::string &text) {
  for (const SystemFlags::DebugType type : {SystemFlags::debugNetwork, SystemFlags::debugError}) {
    // The text goes in as an argument, not as the format, because it can hold file names sent by
    // the host, and a percent sign there must stay plain text.
    SystemFlags::handleDebug(type, "%s\n", text.c_str());
  }
}

}  // namespace

// Null brings back the system clock, so timeSource can be called without a check.
void ClientInterface::setTimeSource(TimeSource source) {
  timeSource = source != nullptr ? source : &systemTime;
}

void ClientInterface::setMillisecondSource(MillisecondSource source) {
  millisecondSource = source != nullptr ? source : &steadyMilliseconds;
}

ClientInterface::ClientInterface() {
  setQuitThread(false);
  setGameSettingsReceived(false);
  dataSynchCheckOkMap = false;
  dataSynchCheckOkTileset = false;
  dataSynchCheckOkTech = false;
  receivedDataSynchCheck = false;
  setTechMismatchReport("");
}

// Ends the file transfer and the command list thread before it says goodbye to the other players,
// and closes the socket last, since the farewell still needs it.
ClientInterface::~ClientInterface() {
  // A fetch still asking the host would go on for its whole wait after the client, and the
  // program, had ended.
  fileTransfer.reset();
  {
    ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
    shutdownNetworkCommandListThread(lock);
  }
  if (clientSocket != nullptr && clientSocket->isConnected()) {
    Lang &lang = Lang::getInstance();
    for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
      // Checked again for each language, as the connection may go while the texts are being sent.
      if (clientSocket == nullptr || !clientSocket->isConnected()) break;
      const std::string text = lang.hasString("PlayerLeftGame", language)
                                   ? lang.get("PlayerLeftGame", language)
                                   : "has chosen to leave the game!";
      sendTextMessage(text, -1, false, language);
    }
  }
  close();
}

// The client keeps ownership; the result is null before connect and after close, and the argument
// has no effect.
Socket *ClientInterface::getSocket(bool) {
  return clientSocket.get();
}

time_t ClientInterface::nowSeconds() {
  return timeSource();
}

int64_t ClientInterface::nowMilliseconds() {
  return millisecondSource();
}

// Replaces an earlier connection. The old thread and socket go under the lock, the new socket
// connects outside it, so that holders of the mutex need not wait for the connection, and it
// becomes visible to others only once connect has returned.
void ClientInterface::connect(const IpAddress &ip, int port) {
  serverIp = ip;
  serverPort = port;
  {
    ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
    shutdownNetworkCommandListThread(lock);
    clientSocket.reset();
  }
  // Clears a request to stop that was meant for the earlier connection.
  setQuitThread(false);
  auto socket = std::make_unique<ClientSocket>();
  socket->setBlock(false);
  socket->connect(ip, port);
  {
    ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
    clientSocket = std::move(socket);
  }
  // Starts the time that checkIntroTimeout allows the host for its introduction.
  connectedTime = timeSource();
}

// With lockMutex false the lock is given no mutex, so the caller has to hold cachedCommandsMutex
// itself. The join flags are reset under their own mutex, after the first lock has been released.
void ClientInterface::close(bool lockMutex) {
  {
    ScopedMutexLock lock(lockMutex ? &cachedCommandsMutex : nullptr, KORVANE_MUTEX_OWNER_ID);
    shutdownNetworkCommandListThread(lock);
    clientSocket.reset();
  }
  // Without these two resets, the next connection would count as already introduced and its
  // timeout would not run.
  connectedTime = 0;
  gotIntro = false;
  ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
  joinedGameInProgress = false;
  joinedGameInProgressLaunched = false;
  inGameJoinReadyReceived = false;
}

// Sends the text once for each language in use among the players, marked with that language. With
// echoCurrent, the local chat shows just the copy in the player's own language.
void ClientInterface::sendToEveryLanguage(const std::string &key, const std::string &fallback,
                                          bool echoCurrent) {
  Lang &lang = Lang::getInstance();
  for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
    const std::string text = lang.hasString(key, language) ? lang.get(key, language) : fallback;
    sendTextMessage(text, -1, echoCurrent && lang.isCurrentLanguage(language), language);
  }
}

void ClientInterface::quitGame(bool userManuallyQuit) {
  // A quit that the user did not ask for sends nothing here and leaves the connection open.
  if (clientSocket == nullptr || !userManuallyQuit) return;
  sendToEveryLanguage("PlayerLeftGame", "has chosen to leave the game!", true);
  Shared::Platform::sleep(1);
  close();
}

// Unlike quitGame, this shows no local copy of the farewell and does not pause before closing.
void ClientInterface::announceLeaveAndClose() {
  if (getSocket() == nullptr) return;
  sendToEveryLanguage("PlayerLeftGame", "has chosen to leave the game!", false);
  close();
}

void ClientInterface::discoverServers(Shared::Platform::DiscoveredServersInterface *cb) {
  ClientSocket::startBroadCastClientThread(cb);
}

void ClientInterface::stopServerDiscovery() {
  ClientSocket::stopBroadCastClientThread();
}

// A negative index means this client's own slot. The configured name, or the computer's host name
// without one, stands in when the index lies outside 0 to maxSlots - 1 or when the slot has no
// name.
std::string ClientInterface::getHumanPlayerName(int index) {
  const std::string playerName =
      Config::getInstance().getString("NetPlayerName", Socket::getHostName().c_str());
  if (index < 0) index = gameSettings.getThisFactionIndex();
  if (index < 0 || index >= GameSettings::maxSlots) return playerName;
  const std::string slotName = gameSettings.getNetworkPlayerName(static_cast<uint32_t>(index));
  return slotName.empty() ? playerName : slotName;
}

std::string ClientInterface::getNetworkStatus() {
  char text[8096];
  // The host chooses its name, so it is cut to the buffer: at most 8095 characters and the
  // terminator.
  std::snprintf(text, sizeof(text), "%s", serverName.c_str());
  return Lang::getInstance().get("Server") + ": " + text;
}

std::string ClientInterface::getServerIpAddress() const {
  return serverIp.getString();
}

void ClientInterface::setGameSettingsReceived(bool value) {
  // Counts the calls and not the changes: setting false, as the constructor does, raises it too.
  ++gameSettingsReceivedCount;
  gameSettingsReceived = value;
}

// The session key comes from the host's introduction, so the answer means something only after
// handleIntro has run.
bool ClientInterface::isMasterserverAdmin() const {
  return gameSettings.getMasterserver_admin() == sessionKey;
}

// The join flags are read and written under joinFlagsMutex. The getters return copies, so a flag
// may have changed by the time the caller acts on it.
bool ClientInterface::getJoinedGameInProgress() {
  ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
  return joinedGameInProgress;
}
bool ClientInterface::getJoinedGameInProgressLaunched() {
  ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
  return joinedGameInProgressLaunched;
}
bool ClientInterface::getInGameJoinReadyReceived() {
  ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
  return inGameJoinReadyReceived;
}
bool ClientInterface::getInGameJoinLoaded() {
  ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
  return inGameJoinLoaded;
}
bool ClientInterface::getQuit() {
  ScopedMutexLock lock(&quitMutex, KORVANE_MUTEX_OWNER_ID);
  return quit;
}
void ClientInterface::setQuit(bool value) {
  {
    ScopedMutexLock lock(&quitMutex, KORVANE_MUTEX_OWNER_ID);
    quit = value;
  }
  // Signals after quitMutex is released, so that a thread woken by it can read the flag at once.
  if (value) signalCachedCommands();
}
bool ClientInterface::getQuitThread() {
  ScopedMutexLock lock(&quitMutex, KORVANE_MUTEX_OWNER_ID);
  return quitThread;
}
void ClientInterface::setQuitThread(bool value) {
  {
    ScopedMutexLock lock(&quitMutex, KORVANE_MUTEX_OWNER_ID);
    quitThread = value;
  }
  // A thread may be waiting for commands or for data from the socket, so both waits are ended;
  // otherwise it would notice the flag only at the next event.
  if (value) {
    signalCachedCommands();
    wakeReceiveWait();
  }
}

uint64_t ClientInterface::getLastReceivedFrameCount() {
  ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
  return static_cast<uint64_t>(cachedLastPendingFrameCount);
}

int64_t ClientInterface::getMillisecondsWaitedForServer() {
  ScopedMutexLock lock(&cachedCommandsMutex, KORVANE_MUTEX_OWNER_ID);
  return timeClientWaitedForLastMessage;
}

// --- Sending ---

void ClientInterface::sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                                      const std::string &targetLanguage) {
  NetworkMessageText message(text, teamIndex, playerIndex, targetLanguage);
  sendMessage(&message);
  if (echoLocal) addChatInfo(ChatInfo(chatFieldText(text), teamIndex, playerIndex, targetLanguage));
}

void ClientInterface::sendMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                          int factionIndex, const std::string &note,
                                          int markPlayerIndex) {
  NetworkMessageMarkCell message(targetPos, factionIndex, note, markPlayerIndex);
  sendMessage(&message);
}

void ClientInterface::sendUnMarkCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                            int factionIndex) {
  NetworkMessageUnMarkCell message(targetPos, factionIndex);
  sendMessage(&message);
}

void ClientInterface::sendHighlightCellMessage(const Shared::Graphics::Vec2i &targetPos,
                                               int factionIndex) {
  NetworkMessageHighlightCell message(targetPos, factionIndex);
  sendMessage(&message);
}

double ClientInterface::getLastPingLag() const {
  // The ping time is taken as whole seconds, so the lag has no finer steps than that.
  return std::difftime(nowSeconds(), static_cast<time_t>(getLastPingInfo().getPingTime()));
}

void ClientInterface::sendPingMessage(int32_t pingFrequency, int64_t pingTime) {
  NetworkMessagePing message(pingFrequency, pingTime);
  sendMessage(&message);
}

void ClientInterface::sendInGameJoinReadyMessage() {
  NetworkMessageReady message;
  sendMessage(&message);
}

void ClientInterface::sendSwitchSetupRequest(const std::string &selectedFactionName,
                                             int8_t currentFactionIndex, int8_t toFactionIndex,
                                             int8_t toTeam, const std::string &networkPlayerName,
                                             int8_t networkPlayerStatus, int8_t flags,
                                             const std::string &language) {
  SwitchSetupRequest message(selectedFactionName, currentFactionIndex, toFactionIndex, toTeam,
                             networkPlayerName, networkPlayerStatus, flags, language);
  sendMessage(&message);
}

void ClientInterface::broadcastGameSetup(const GameSettings *settings) {
  // The same record as in broadcastGameStart; the message type alone tells a changed setup from a
  // launch.
  NetworkMessageLaunch message(settings, nmtBroadCastSetup);
  sendMessage(&message);
}

void ClientInterface::broadcastGameStart(const GameSettings *settings) {
  {
    ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
    // Marks the launch only for a match that was already running when this client joined, and does
    // so before the message leaves.
    if (joinedGameInProgress) joinedGameInProgressLaunched = true;
  }
  NetworkMessageLaunch message(settings, nmtLaunch);
  sendMessage(&message);
}

std::string ClientInterface::translatedOr(const std::string &key, const std::string &language,
                                          const std::string &fallback) {
  Lang &lang = Lang::getInstance();
  return lang.hasString(key, language) ? lang.get(key, language) : fallback;
}

// Sends this client's ready message, then handles what the host sends until its ready message
// arrives. Losing the connection, a quit by the host and a timeout set the quit flag and close. A
// checksum mismatch also returns, but whether it quits is decided in reportChecksumMismatch.
void ClientInterface::waitUntilReady(Shared::Util::Checksum *checksum) {
  bool readyBeforeStart = false;
  {
    ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
    // Read and cleared under one lock, so that a ready message noted in between is not lost. True
    // means that updateLobby already had the host's ready message, as happens when joining a
    // running match.
    readyBeforeStart = inGameJoinReadyReceived;
    inGameJoinReadyReceived = false;
  }
  const int64_t start = millisecondSource();
  NetworkMessageReady ready;
  sendMessage(&ready);

  const Config &config = Config::getInstance();
  const int loopCap = config.getInt("NetworkClientLoopGameLoadingCap", "100");
  const int loopCapSleepMillis = config.getInt("NetworkClientLoopGameLoadingCapSleepMillis", "10");
  // No checksum counts as 0, which the host's sum must then equal unless a running match is being
  // joined.
  const uint32_t localSum = checksum != nullptr ? checksum->getSum() : 0;
  int passes = 0;
  while (true) {
    // With the defaults, each 100th pass sleeps for 10. This also slows a long run of discarded
    // messages, which skip the sleep at the end of the loop. A cap of 0 or less turns it off.
    if (loopCap > 0 && ++passes % loopCap == 0) {
      Shared::Platform::sleep(loopCapSleepMillis);
      passes = 0;
    }
    if (!isConnected()) {
      DisplayErrorMessage("Error, Server has disconnected!", true);
      setQuit(true);
      close();
      return;
    }
    const int kind = getNextMessageType();
    // Goes straight to the next message, so that queued chat and pings are worked off without a
    // pause for each one.
    if (shouldDiscardNetworkMessage(kind)) continue;
    switch (kind) {
      case nmtReady: {
        NetworkMessageReady hostReady;
        if (!receiveMessage(&hostReady)) break;
        // Skipped when joining a match in progress; otherwise a differing sum ends the wait before
        // any join flag changes.
        if (!getJoinedGameInProgress() && hostReady.getChecksum() != localSum) {
          reportChecksumMismatch(localSum, hostReady.getChecksum());
          return;
        }
        {
          ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
          joinedGameInProgress = false;
          joinedGameInProgressLaunched = false;
          // Only a client joining a running match announces itself to the others and marks itself
          // as loaded.
          if (readyBeforeStart) {
            for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
              const std::string text =
                  formatTranslation(translatedOr("JoinPlayerToCurrentGameLaunchDone", language,
                                                 "Player: %s is joining the game now."),
                                    {getHumanPlayerName()});
              if (clientSocket != nullptr && clientSocket->isConnected()) {
                sendTextMessage(text.substr(0, joinTextBufferSize - 1), -1, false, language);
              }
            }
            inGameJoinLoaded = true;
          }
        }
        if (!readyBeforeStart) Shared::Platform::sleep(120);
        // Taken from the clock in seconds, while the wait above is measured in milliseconds.
        lastCommandListSendTime = static_cast<int64_t>(timeSource());
        return;
      }
      case nmtLoadingStatus: {
        NetworkMessageLoadingStatus status;
        // Kept for waitingStatusText, which names the players still loading.
        if (receiveMessage(&status)) lastLoadingStatus = status.getStatus();
        break;
      }
      case nmtQuit: {
        NetworkMessageQuit message;
        if (!receiveMessage(&message)) break;
        DisplayErrorMessage(Lang::getInstance().get("GameCancelledByUser"), true);
        setQuit(true);
        close();
        return;
      }
      case nmtCommandList: {
        NetworkMessageCommandList list;
        // A command list that arrives during the wait is read and dropped, which takes it off the
        // stream so that the next message can be read. If that fails the wait cannot go on, hence
        // the exception.
        if (!receiveMessage(&list)) {
          throw korvane_runtime_error("error retrieving nmtCommandList returned false!");
        }
        break;
      }
      case nmtInvalid: {
        // No message was waiting. The time limit is checked just on such passes, so messages
        // already queued are handled first, even when the limit has passed.
        const int64_t elapsed = millisecondSource() - start;
        if (elapsed > readyWaitMilliseconds) {
          Lang &lang = Lang::getInstance();
          for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
            const std::string text =
                translatedOr("TimeoutWaitingForServer", language, "Timeout waiting for server");
            const bool current = lang.isCurrentLanguage(language);
            sendTextMessage(text, -1, current, language);
            // The timeout text goes out in each player language, but the local error box opens
            // just for the current one.
            if (current) DisplayErrorMessage(text, false);
          }
          Shared::Platform::sleep(1);
          setQuit(true);
          close();
          return;
        }
        // Thins out the progress line: a pass at 300 milliseconds writes it, one at 301 does not.
        if (elapsed % 100 == 0) {
          Logger::getInstance().add(waitingText(elapsed), true, waitingStatusText());
          Shared::Platform::sleep(0);
        }
        break;
      }
      default:
        break;
    }
    // Keeps the window answering while this loop holds the thread; a headless run has no window to
    // serve.
    if (!Shared::Platform::RuntimeFlags::headless) Shared::Platform::Window::handleEvent();
    Shared::Platform::sleep(10);
  }
}

// Only raises the quit flag; closing the connection is left to the caller, as updateLobby does.
void ClientInterface::receiveHostQuit() {
  NetworkMessageQuit message;
  if (!receiveMessage(&message)) {
    throw korvane_runtime_error("error retrieving nmtQuit returned false!");
  }
  setQuit(true);
}

bool ClientInterface::receiveChatText() {
  NetworkMessageText text;
  if (!receiveMessage(&text)) return false;
  addChatInfo(ChatInfo(text.getText(), text.getTeamIndex(), text.getPlayerIndex(),
                       text.getTargetLanguage()));
  return true;
}

// Takes the messages that must not hold up the wait. Chat, pings and cell marks are still
// recorded; true means that the caller should go on to the next message, even if reading this one
// failed. On false nothing has been read, so the caller can still receive the message itself.
bool ClientInterface::shouldDiscardNetworkMessage(int kind) {
  switch (kind) {
    case nmtPing: {
      NetworkMessagePing ping;
      if (receiveMessage(&ping)) setLastPingInfo(ping);
      return true;
    }
    case nmtText:
      receiveChatText();
      return true;
    case nmtMarkCell: {
      NetworkMessageMarkCell message;
      if (receiveMessage(&message)) {
        addMarkedCell(MarkedCell(message.getTarget(), message.getFactionIndex(), message.getText(),
                                 message.getPlayerIndex()));
      }
      return true;
    }
    case nmtUnMarkCell: {
      NetworkMessageUnMarkCell message;
      if (receiveMessage(&message)) {
        addUnMarkedCell(UnMarkedCell(message.getTarget(), nullptr, message.getFactionIndex()));
      }
      return true;
    }
    case nmtHighlightCell: {
      NetworkMessageHighlightCell message;
      if (receiveMessage(&message)) {
        setHighlightedCell(MarkedCell(message.getTarget(), message.getFactionIndex(), "none", -1));
      }
      return true;
    }
    case nmtIntro:
    case nmtLaunch:
    case nmtSwitchSetupRequest:
    case nmtSynchNetworkGameData:
    case nmtSynchNetworkGameDataStatus:
    case nmtSynchNetworkGameDataFileCRCCheck:
    case nmtSynchNetworkGameDataFileGet:
    case nmtBroadCastSetup:
    case nmtPlayerIndexMessage: {
      // These kinds have no effect at this stage but still have to be read in full; left on the
      // stream, they would block the messages behind them.
      std::unique_ptr<NetworkMessage> message = makeNetworkMessage(static_cast<int8_t>(kind));
      if (message != nullptr) receiveMessage(message.get());
      return true;
    }
    default:
      return false;
  }
}

// Tells the players about the mismatch in their languages, four texts for each language. Only with
// NetworkConsistencyChecks on does the client also show the error and quit; otherwise
// waitUntilReady simply returns and the match goes on with differing data.
void ClientInterface::reportChecksumMismatch(uint32_t localSum, uint32_t hostSum) {
  Lang &lang = Lang::getInstance();
  const bool consistencyChecks = Config::getInstance().getBool("NetworkConsistencyChecks");
  const std::string playerName = getHumanPlayerName();
  const auto prefixed = [&](const std::string &key, const std::string &language,
                            const std::string &fallback, const std::string &value) {
    // A translation gets a space before the value, while the fallback brings its own: "Client
    // Checksum: " with 42 gives "Client Checksum: 42".
    return lang.hasString(key, language) ? lang.get(key, language) + " " + value : fallback + value;
  };
  for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
    const bool current = lang.isCurrentLanguage(language);
    const std::string error =
        translatedOr("CheckSumGameLoadError", language,
                     "Checksum error, you don't have the same data as the server");
    const std::string player =
        prefixed("CheckSumGameLoadPlayer", language, "Player with error is: ", playerName);
    const std::string client =
        prefixed("CheckSumGameLoadClient", language, "Client Checksum: ", std::to_string(localSum));
    const std::string server =
        prefixed("CheckSumGameLoadServer", language, "Server Checksum: ", std::to_string(hostSum));
    for (const std::string &text : {error, player, client, server}) {
      sendTextMessage(text, -1, current, language);
    }
    if (current && consistencyChecks) {
      DisplayErrorMessage(error + "\n" + client + "\n" + server, false);
    }
  }
  if (consistencyChecks) {
    Shared::Platform::sleep(1);
    setQuit(true);
    close();
  }
}

std::string ClientInterface::waitingText(int64_t elapsedMilliseconds) const {
  std::string format =
      translatedOr("NetworkGameClientLoadStatus", "",
                   "Waiting for network: %lld seconds elapsed (maximum wait time: %d seconds)");
  const std::size_t wide = format.find("%lld");
  // The values are passed as int, so a translation's wide placeholder has to become %d. 12345
  // milliseconds elapsed are shown as 12 seconds.
  if (wide != std::string::npos) format.replace(wide, 4, "%d");
  return formatTranslation(format, {},
                           {static_cast<int>(elapsedMilliseconds / 1000),
                            static_cast<int>(readyWaitMilliseconds / 1000)});
}

std::string ClientInterface::waitingStatusText() const {
  std::string waiting;
  for (int player = 0; player < GameSettings::maxSlots; ++player) {
    // Picks the players that are connected but not loaded: with 0, 1 and 2 connected and 0 loaded,
    // it names 1 and 2.
    if ((lastLoadingStatus & NetworkMessageLoadingStatus::connectedBit(player)) != 0 &&
        (lastLoadingStatus & NetworkMessageLoadingStatus::loadedBit(player)) == 0) {
      if (!waiting.empty()) waiting += ", ";
      waiting += gameSettings.getNetworkPlayerNameByPlayerIndex(player);
    }
  }
  // With no player outstanding, the host itself is what the client waits for.
  if (waiting.empty()) return Lang::getInstance().get("Server");
  return formatTranslation(translatedOr("NetworkGameStatusWaiting", "", "Waiting for players: %s"),
                           {waiting});
}

// --- The lobby ---

void ClientInterface::updateLobby() {
  // Done before reading, so that the next file is asked for once a transfer has ended, even if the
  // host sends nothing.
  requestQueuedFile();
  const int kind = getNextMessageType();
  switch (kind) {
    case nmtInvalid:
      break;
    case nmtIntro:
      handleIntro();
      break;
    case nmtPing: {
      NetworkMessagePing ping;
      if (receiveMessage(&ping)) setLastPingInfo(ping);
      break;
    }
    case nmtReady: {
      NetworkMessageReady ready;
      if (receiveMessage(&ready)) {
        ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
        // Remembered until waitUntilReady picks it up and clears it.
        inGameJoinReadyReceived = true;
      }
      break;
    }
    case nmtLaunch:
    case nmtBroadCastSetup:
      // False means settings that cannot be played with, so the client reports them and quits.
      if (!handleSettings(static_cast<int8_t>(kind))) {
        handleUnexpected(kind, Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__));
      }
      break;
    case nmtCommandList: {
      NetworkMessageCommandList list;
      if (!receiveMessage(&list)) {
        throw korvane_runtime_error("error retrieving nmtCommandList returned false!");
      }
      break;
    }
    case nmtText:
      receiveChatText();
      break;
    case nmtQuit:
      receiveHostQuit();
      close();
      break;
    case nmtSynchNetworkGameData:
      handleContentChecksums();
      break;
    case nmtSynchNetworkGameDataFileCRCCheck:
      handleFileChecksum();
      break;
    case nmtPlayerIndexMessage: {
      PlayerIndexMessage message;
      // The host may assign another index after the introduction; buildOwnSettings looks for this
      // client's slot with it.
      if (receiveMessage(&message)) playerIndex = message.getPlayerIndex();
      break;
    }
    case nmtMarkCell: {
      NetworkMessageMarkCell message;
      if (receiveMessage(&message)) {
        addMarkedCell(MarkedCell(message.getTarget(), message.getFactionIndex(), message.getText(),
                                 message.getPlayerIndex()));
      }
      break;
    }
    case nmtUnMarkCell: {
      NetworkMessageUnMarkCell message;
      if (receiveMessage(&message)) {
        addUnMarkedCell(UnMarkedCell(message.getTarget(), nullptr, message.getFactionIndex()));
      }
      break;
    }
    case nmtHighlightCell: {
      NetworkMessageHighlightCell message;
      if (receiveMessage(&message)) {
        setHighlightedCell(MarkedCell(message.getTarget(), message.getFactionIndex(), "none", -1));
      }
      break;
    }
    default:
      // Messages only a client sends, the loading status of a match start, and bytes that are
      // no message at all.
      handleUnexpected(kind, Shared::Util::qualifiedFunctionName(__PRETTY_FUNCTION__));
      break;
  }
  // Runs after the message, so an introduction that arrives in this very call still counts as in
  // time.
  checkIntroTimeout();
}

// Reports the text with the message kind to the host and the local chat, shows an error naming the
// source location, and sets the quit flag. With closeConnection false the socket stays open, but
// the client quits all the same.
void ClientInterface::handleUnexpected(int kind, std::string_view function, const std::string &text,
                                       bool closeConnection) {
  const std::string number = std::to_string(kind);
  sendTextMessage(text + number, -1, true, "");
  const std::string location = std::string(KORVANE_SOURCE_FILE) + "::" + std::string(function);
  DisplayErrorMessage(location + " " + text + number, closeConnection);
  Shared::Platform::sleep(1);
  setQuit(true);
  if (closeConnection) close();
}

void ClientInterface::checkIntroTimeout() {
  // An introduction exactly at the limit is still in time. On a timeout the connection closes
  // without the quit flag being set.
  if (clientSocket != nullptr && clientSocket->isConnected() && !gotIntro &&
      std::difftime(timeSource(), connectedTime) > introTimeoutSeconds) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             "The host sent no introduction within %.0f seconds: closed\n",
                             introTimeoutSeconds);
    close();
  }
}

// Stores what the host says about itself, compares the versions and answers with this client's own
// introduction. introDone is set only when the answer has been sent and the connection still
// stands.
void ClientInterface::handleIntro() {
  NetworkMessageIntro intro;
  // A failed read leaves gotIntro false, so the timeout goes on running.
  if (!receiveMessage(&intro)) return;
  gotIntro = true;
  sessionKey = intro.getSessionId();
  versionString = intro.getVersionString();
  playerIndex = intro.getPlayerIndex();
  serverName = intro.getName();
  serverFTPPort = static_cast<int>(intro.getFtpPort());
  {
    ScopedMutexLock lock(&joinFlagsMutex, KORVANE_MUTEX_OWNER_ID);
    // A match already in progress makes waitUntilReady skip the checksum comparison.
    joinedGameInProgress = intro.getGameInProgress() != 0;
    joinedGameInProgressLaunched = false;
  }

  const std::string ownVersion = getNetworkVersionWithRevision();
  bool compatible = Shared::Util::checkVersionComptability(versionString, ownVersion);
  std::string errorText;
  if (!compatible) {
    const std::string gameVersion = getGameVersion();
    // Only the start of the host's version has to equal the game version: for the own version
    // "v1.2", a host with "v1.2-other" passes and one with "v1.3-other" does not.
    if (versionString.compare(0, gameVersion.size(), gameVersion) != 0) {
      const std::string playerName = getHumanPlayerName();
      errorText =
          "Server and client binary mismatch!\nYou have to use the exactly same "
          "binaries!\n\nServer: " +
          versionString + "\nClient: " + ownVersion + " player [" + playerName + "]";
      std::printf("%s\n", errorText.c_str());
      sendTextMessage("Server and client binary mismatch!!", -1, true, "");
      sendTextMessage(" Server:" + versionString, -1, true, "");
      sendTextMessage(" Client: " + ownVersion, -1, true, "");
      sendTextMessage(" Client player [" + playerName + "]", -1, true, "");
    } else {
      // The same release built for another platform.
      compatible = true;
    }
  }
  // With the platform checks off, a mismatch is still told in the chat, but the handshake goes on.
  if (!compatible && Config::getInstance().getBool("PlatformConsistencyChecks", "true")) {
    DisplayErrorMessage(errorText, true);
    Shared::Platform::sleep(1);
    setQuit(true);
    close();
    return;
  }

  switch (intro.getGameState()) {
    case nmgstOk: {
      // Returns the host's session key and game state flag, and gives -1 as the player index,
      // since the host assigns that.
      NetworkMessageIntro answer(
          sessionKey, ownVersion, getHumanPlayerName(), -1, nmgstOk,
          clientSocket != nullptr ? clientSocket->getIpAddressAsNumber("") : 0,
          static_cast<uint32_t>(serverFTPPort), Lang::getInstance().getLanguage(),
          intro.getGameInProgress(), Config::getInstance().getString("PlayerId", ""));
      sendMessage(&answer);
      // Sending may have ended the connection, so it is checked again before the handshake counts
      // as done.
      if (clientSocket != nullptr && clientSocket->isConnected()) {
        introDone = true;
      } else {
        DisplayErrorMessage("Disconnected from server during intro handshake.", true);
        setQuit(true);
        close();
      }
      break;
    }
    case nmgstNoSlots:
      DisplayErrorMessage("Cannot join the server because there are no open slots for new players.",
                          true);
      setQuit(true);
      close();
      break;
    default:
      DisplayErrorMessage(
          "Unknown response from server: " + std::to_string(static_cast<int>(intro.getGameState())),
          true);
      setQuit(true);
      close();
      break;
  }
}

// Turns the host's settings into this client's view of them. Human control there means the player
// at the host, who is a network player here. The slot whose start location equals playerIndex
// becomes this client's own faction: with playerIndex 2, that is the slot starting at location 2.
bool ClientInterface::buildOwnSettings(const NetworkMessageLaunch &message,
                                       GameSettings *settings) const {
  if (!message.buildGameSettings(settings)) return false;
  for (int i = 0; i < settings->getFactionCount(); ++i) {
    const auto slot = static_cast<uint32_t>(i);
    if (settings->getFactionControl(slot) == ctHuman) {
      settings->setFactionControl(slot, ctNetwork);
    }
    if (settings->getStartLocationIndex(slot) == playerIndex) {
      settings->setThisFactionIndex(i);
    }
  }
  return true;
}

// Takes over the settings that handleSettings put aside during a match, and does nothing when
// there are none. It belongs on the game thread, which reads gameSettings without a lock.
void ClientInterface::applyMatchSettings() {
  ScopedMutexLock lock(&matchSettingsMutex, KORVANE_MUTEX_OWNER_ID);
  if (!matchSettings.has_value()) return;
  gameSettings = std::move(*matchSettings);
  matchSettings.reset();
}

std::vector<std::string> ClientInterface::playerLanguages() {
  // The lock keeps applyMatchSettings from replacing the settings while another thread copies the
  // languages.
  ScopedMutexLock lock(&matchSettingsMutex, KORVANE_MUTEX_OWNER_ID);
  return gameSettings.getUniqueNetworkPlayerLanguages();
}

// Returns false when the host's settings cannot be used, and true also when the message could not
// be read for another reason. With lobbyFlags the settings apply at once and the launch or setup
// flag is set; without it they wait for applyMatchSettings.
bool ClientInterface::handleSettings(int8_t kind, bool lobbyFlags) {
  NetworkMessageLaunch message;
  if (!receiveMessage(&message)) {
    // A whole record that no peer builds (the reader logged why): the host cannot be played with.
    return message.getRecord().messageType != kind || message.findRefusedField().empty();
  }
  if (!lobbyFlags) {
    // The receive thread of a running match: the game thread reads the settings copy without a
    // lock, so the setup waits for its next update.
    GameSettings received;
    {
      ScopedMutexLock lock(&matchSettingsMutex, KORVANE_MUTEX_OWNER_ID);
      // Starts from a setup that is still waiting, if there is one, so that a second message
      // builds on the first instead of on older settings.
      received = matchSettings.has_value() ? *matchSettings : gameSettings;
    }
    if (!buildOwnSettings(message, &received)) return false;
    ScopedMutexLock lock(&matchSettingsMutex, KORVANE_MUTEX_OWNER_ID);
    matchSettings = std::move(received);
    return true;
  }
  if (!buildOwnSettings(message, &gameSettings)) return false;
  if (kind == nmtLaunch) {
    launchGame = true;
  } else {
    setGameSettingsReceived(true);
  }
  return true;
}

// Sums up this client's tileset, tech tree and map, compares them with the host's sums and sends
// its own back. The three results and receivedDataSynchCheck are cleared first, so that nothing
// from an earlier check remains.
void ClientInterface::handleContentChecksums() {
  NetworkMessageSynchNetworkGameData message;
  if (!receiveMessage(&message)) return;
  // Kept because ownContentTarget also accepts files of the content named here, even when the
  // settings name something else.
  checkedContent = {message.getMap(), message.getTileset(), message.getTech()};
  dataSynchCheckOkMap = false;
  dataSynchCheckOkTileset = false;
  dataSynchCheckOkTech = false;
  setTechMismatchReport("");
  receivedDataSynchCheck = false;

  uint32_t tilesetCRC = 0;
  uint32_t techCRC = 0;
  uint32_t mapCRC = 0;
  NetworkFileChecksumList techFiles;
  try {
    const std::string scenarioFolder = NetworkMessageSynchNetworkGameData::scenarioFolderOf(
        gameSettings.getScenarioDir(), gameSettings.getScenario());
    const Config &config = Config::getInstance();
    tilesetCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
        config.getPathListForType(dfTilesets, scenarioFolder),
        std::string("/").append(message.getTileset()) + "/*", ".xml", nullptr);
    setDataSynchCheckOkTileset(tilesetCRC == message.getTilesetCRC());

    const std::vector<std::string> techFolders = config.getPathListForType(dfTechs, scenarioFolder);
    const std::string techSearch = std::string("/").append(message.getTech()) + "/*";
    techCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
        techFolders, techSearch, ".xml", nullptr);
    setDataSynchCheckOkTech(techCRC == message.getTechCRC());
    if (!getDataSynchCheckOkTech()) {
      // Walks the tech tree a second time for the sum of each file, which is needed only when the
      // total differs. Otherwise the answer carries an empty list.
      techFiles = Shared::PlatformCommon::getFolderTreeContentsCheckSumListRecursively(
          techFolders, techSearch, ".xml", nullptr);
      setTechMismatchReport(message.getTechCRCFileMismatchReport(techFiles));
    }

    const std::string mapFile = Map::getMapPath(message.getMap(), scenarioFolder, false);
    // A map that is not installed keeps the sum 0, which is what the host's sum is then compared
    // with.
    if (!mapFile.empty()) {
      Shared::Util::Checksum checksum;
      checksum.addFile(mapFile);
      mapCRC = checksum.getSum();
    }
    setDataSynchCheckOkMap(mapCRC == message.getMapCRC());
    // Set only after all three comparisons; an exception on the way leaves it false.
    receivedDataSynchCheck = true;
  } catch (const std::exception &error) {
    logBoth(error.what());
    // The host still hears what was found, so that the lobby goes on.
    NetworkMessageSynchNetworkGameDataStatus answer(mapCRC, tilesetCRC, techCRC, techFiles);
    sendMessage(&answer);
    DisplayErrorMessage(error.what(), true);
    return;
  }
  NetworkMessageSynchNetworkGameDataStatus answer(mapCRC, tilesetCRC, techCRC, techFiles);
  sendMessage(&answer);
}

// Maps a file name from the host to a place below this client's user folder, or gives the reason
// for refusing it. With the tech "alpha" and the user folder "user/", the name
// "data/techs/alpha/a.xml" becomes "user/techs/alpha/a.xml". Names that belong to no content of
// the match are refused.
std::optional<ClientInterface::ContentTarget> ClientInterface::ownContentTarget(
    const std::string &fileName, std::string &refusal) const {
  if (!isPlainRelativePath(fileName)) {
    refusal = "no plain relative path";
    return std::nullopt;
  }
  const Config &config = Config::getInstance();
  std::string userFolder = config.getString("UserData_Root", "");
  if (userFolder.empty()) {
    refusal = "this client has no user content folder to write to";
    return std::nullopt;
  }
  // The destination is made by plain joining further down, which needs this slash.
  Shared::PlatformCommon::ensureTrailingSlash(userFolder);
  // The host's own folder layout before the kind's folder is its affair; what follows must be
  // the match's own item, and it lands in the same place below this client's user folder.
  const std::vector<std::string> components = [&] {
    std::vector<std::string> parts;
    for (const fs::path &part : fs::path(fileName)) parts.push_back(part.string());
    return parts;
  }();
  struct Kind {
    DataFolderKind kind;
    const char *folder;
    std::string item;
    bool isFolder;
  };
  // The match's content as its settings name it, and as the content check that listed the files
  // named it.
  const Kind kinds[] = {{dfTechs, "techs", gameSettings.getTech(), true},
                        {dfTilesets, "tilesets", gameSettings.getTileset(), true},
                        {dfMaps, "maps", gameSettings.getMap(), false},
                        {dfTechs, "techs", checkedContent.tech, true},
                        {dfTilesets, "tilesets", checkedContent.tileset, true},
                        {dfMaps, "maps", checkedContent.map, false}};
  // Tries each component as the kind's folder, from the left; the last one is left out because an
  // item has to follow it.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    for (const Kind &kind : kinds) {
      // An unset name would match an empty component, and one that is not a plain file name could
      // lead elsewhere, so neither is compared.
      if (kind.item.empty() || !Shared::Util::isPlainFileName(kind.item) ||
          components[i] != kind.folder)
        continue;
      const std::string &next = components[i + 1];
      // A tech tree or tileset needs a file beneath its folder, so "techs/alpha" alone does not
      // match. A map has to be the last component, as in "maps/isle.kvq".
      const bool matches = kind.isFolder
                               ? next == kind.item && i + 2 < components.size()
                               : i + 2 == components.size() &&
                                     (next == kind.item + ".kvq" || next == kind.item + ".vxb");
      if (!matches) continue;
      std::string relative;
      for (std::size_t j = i; j < components.size(); ++j)
        relative += (j > i ? "/" : "") + components[j];
      // The kind's folder itself may be a link (a shared content store); nothing beneath it may
      // be, or the host could reach past it.
      fs::path step = fs::path(userFolder) / components[i];
      std::error_code error;
      for (std::size_t j = i + 1; j < components.size(); ++j) {
        step /= components[j];
        // symlink_status looks at the link itself and not at its target. A component that does not
        // exist yet is no link, so new files and folders pass.
        if (fs::is_symlink(fs::symlink_status(step, error))) {
          refusal = "a link lies on the way to it";
          return std::nullopt;
        }
      }
      ContentTarget target;
      target.destination = userFolder + relative;
      // The copy the game takes now: the user folder's, else the first other installed one.
      if (Shared::PlatformCommon::fileExists(target.destination)) {
        target.installed = target.destination;
      } else {
        for (std::string folder : config.getPathListForType(kind.kind)) {
          Shared::PlatformCommon::ensureTrailingSlash(folder);
          // The listed folders already are the kind's own, so the first component is dropped:
          // "techs/alpha/a.xml" is looked up as "alpha/a.xml".
          const std::string candidate = folder + relative.substr(relative.find('/') + 1);
          if (Shared::PlatformCommon::fileExists(candidate)) {
            target.installed = candidate;
            break;
          }
        }
      }
      return target;
    }
  }
  refusal = "not a file of the match's own map, tileset or tech tree";
  return std::nullopt;
}

// Handles one file of the host's list: a matching copy leads to the next request, a missing one is
// fetched, and a differing one waits for the player's answer. A refused name ends the call before
// anything is queued.
void ClientInterface::handleFileChecksum() {
  NetworkMessageSynchNetworkGameDataFileCRCCheck message;
  if (!receiveMessage(&message)) return;
  const std::string hostAddress = serverIp.getString();
  std::string refusal;
  const std::optional<ContentTarget> target = ownContentTarget(message.getFileName(), refusal);
  if (!target) {
    logBoth("The host " + hostAddress + " named the file [" + message.getFileName() +
            "], refused: " + refusal);
    return;
  }
  // One file at a time: a running transfer, a queued request and an open question each count as
  // busy.
  if (fileTransferInProgress->load() || queuedNextFileIndex != 0 || pendingReplace) {
    logBoth("The host " + hostAddress + " named [" + message.getFileName() +
            "] while a transfer is under way, ignored");
    return;
  }

  // A file this client lacks has no sum and is fetched.
  uint32_t localCRC = 0;
  if (!target->installed.empty()) {
    try {
      Shared::Util::Checksum checksum;
      checksum.addFile(target->installed);
      localCRC = checksum.getSum();
    } catch (const std::exception &error) {
      logBoth("The checksum of [" + target->installed + "] failed: " + error.what());
      // Leaves before the next index is queued, so the list is not continued from here.
      return;
    }
  }
  // File 3 of 5 queues index 4; file 5 of 5 queues nothing, and 0 stands for an empty queue.
  if (message.getFileIndex() < message.getTotalFileCount()) {
    queuedTotalFileCount = message.getTotalFileCount();
    queuedNextFileIndex = message.getFileIndex() + 1;
  }
  if (localCRC != message.getFileCRC()) {
    PendingReplace fetch{message.getFileName(), *target};
    if (target->installed.empty()) {
      fetchContentFile(fetch);
    } else {
      // Installed content changes only when the player agrees, as the mod centre asks before it
      // replaces a differing copy.
      pendingReplace = std::move(fetch);
      return;
    }
  }
  // After a match this asks for the next file at once. After a fetch has started it does nothing,
  // and updateLobby asks when the transfer has ended.
  requestQueuedFile();
}

// Names the installed file that would be replaced; an empty result means that no question is open.
std::string ClientInterface::getContentReplaceQuestion() const {
  return pendingReplace ? pendingReplace->target.installed : "";
}

void ClientInterface::answerContentReplace(bool replace) {
  if (!pendingReplace) return;
  // Moved out before the reset, because fetchContentFile still needs it and requestQueuedFile does
  // nothing while a question is open.
  const PendingReplace asked = std::move(*pendingReplace);
  pendingReplace.reset();
  if (replace) {
    fetchContentFile(asked);
  } else {
    logBoth("The player kept [" + asked.target.installed + "]; the host " + serverIp.getString() +
            " offered another copy");
  }
  // The list goes on after a refusal too; if a fetch was started, this waits for it to end.
  requestQueuedFile();
}

// Tells the host which file is wanted, under the host's name for it, and starts a thread that
// receives it into the destination worked out by ownContentTarget.
void ClientInterface::fetchContentFile(const PendingReplace &file) {
  NetworkMessageSynchNetworkGameDataFileGet request(file.hostName);
  sendMessage(&request);
  FileTransferInfo info;
  info.hostType = 0;
  info.serverIp = serverIp.getString();
  info.serverPort = serverPort;
  info.fileName = file.hostName;
  info.localPath = file.target.destination;
  // The last transfer has ended (a fetch waits for that); deleting it only joins its thread.
  fileTransfer.reset();
  fileTransfer = std::make_unique<FileTransferSocketThread>(info);
  // The unique_ptr owns the thread object, so it must not delete itself as well.
  fileTransfer->setDeleteSelfOnExit(false);
  fileTransfer->setInProgressFlag(fileTransferInProgress);
  // Set before the start, so that a transfer that ends quickly cannot have its cleared flag
  // overwritten with true.
  fileTransferInProgress->store(true);
  fileTransfer->start();
}

void ClientInterface::requestQueuedFile() {
  if (queuedNextFileIndex == 0 || fileTransferInProgress->load() || pendingReplace) return;
  // Asks by index alone, with no sum or name; the host's reply comes back through
  // handleFileChecksum.
  NetworkMessageSynchNetworkGameDataFileCRCCheck request(queuedTotalFileCount, queuedNextFileIndex,
                                                         0, "");
  // Cleared before sending, as handleFileChecksum would take a queue still filled for a transfer
  // under way and ignore the reply.
  queuedNextFileIndex = 0;
  sendMessage(&request);
}

}  // namespace Game
}  // namespace Vrell
