// What a host's slot does with its client's messages. Every message comes from a stranger: each
// one is read through the bounded message classes, and what it may change is checked against who
// the client is (its slot, its faction, its session key) before anything changes.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "network/connection_slot.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "network/network_text.h"
#include "network/server_interface.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "util/checksum.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "util/version_check.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Platform::Socket;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// A client's lag beyond either holds the host until it caught up: in keyframes, in seconds.
constexpr double maxAutoLagKeyframes = 10.0;
// Both limits are inclusive: checkClientLag holds the host only once a value is above its limit.
constexpr double maxAutoLagSeconds = 8.0;
// Lag correction starts this long after the match started and after the client connected.
constexpr int64_t lagCheckGraceSeconds = 15;
// The slot indexes a lobby change request may name; -1 asks for no move.
constexpr int lowestWantedSlot = -1;
constexpr int highestWantedSlot = GameSettings::maxSlots - 1;
// slotFactionIndex returns this when the host has no settings, and mayChangeMarker accepts it as a
// marker that belongs to no faction.
constexpr int noFaction = -1;
constexpr int noPlayer = -1;
// The network player status of a disconnected player, and that of a playing one.
constexpr int disconnectedPlayerStatus = 4;
constexpr int playingPlayerStatus = 0;
// The launch refusal's buffer, as every peer formats it.
constexpr std::size_t refusalTextBufferSize = 4096;

// Guards indexes that reach the settings from a lookup or from the wire, so that -1 and maxSlots
// itself are both turned away.
bool isInSlotRange(int index) {
  return index >= 0 && index < GameSettings::maxSlots;
}

// Whether a client runs the computer player of that control, as a client's faction decides it.
bool clientRunsComputerControl(ControlType control, bool enableServerControlledAI) {
  // The range tests rely on the control kinds between easy and mega standing next to each other in
  // the enum; a kind added outside those bounds would not be recognised here.
  if (!enableServerControlledAI) return control >= ctCpuEasy && control <= ctCpuMega;
  return control >= ctNetworkCpuEasy && control <= ctNetworkCpuMega;
}

}  // namespace

// A slot's player index is its start location, not its faction index. The settings translate one
// into the other, so the result has to be asked for again after either changes.
int ConnectionSlot::slotFactionIndex() const {
  GameSettings *settings = serverInterface->getHostGameSettings();
  return settings != nullptr ? settings->getFactionIndexForStartLocation(playerIndex) : noFaction;
}

// Only logs; the connection stays open. Callers return Handled::next afterwards, so one refused
// request costs the client that request and nothing more.
void ConnectionSlot::logRefused(const char *what, int value) const {
  SystemFlags::handleDebug(SystemFlags::debugError,
                           "Slot %d [%s]: refused %s from its client (value %d)\n",
                           playerIndex.load(), getName().c_str(), what, value);
}

// Reads and handles messages until the stream is empty, an ordinary message has been handled or
// the connection has ended. The caller's shared pointer keeps the socket object alive for the
// whole call, even if a handler closes the slot. While checkClientLag reports a lagging client the
// loop does not return, which is how the host is held.
void ConnectionSlot::updateConnected(const std::shared_ptr<Socket> &held, int lockedSlotIndex) {
  try {
    clearChatInfo();
    bool chatSeen = true;
    bool markerSeen = true;
    bool waitingForLaggingClient = false;
    bool waitedForLaggingClient = false;
    while (true) {
      // Both flags start as true so that the first pass may read. Afterwards only chat and marker
      // messages let the loop go on: with chat, a marker, a command list and a ping waiting, it
      // handles the first three and leaves the ping for the next call. A lagging client skips this
      // exit altogether.
      if (!waitingForLaggingClient && (!hasDataToRead() || (!chatSeen && !markerSeen))) {
        if (waitedForLaggingClient) {
          std::printf("*TESTING*: FINISHED Waiting for lagging client playerIndex = %d [%s]\n",
                      playerIndex.load(), getName().c_str());
        }
        // Runs only on this ordinary way out; the returns further down follow a close or a lost
        // connection.
        validateConnection();
        return;
      }
      // The wait must be earned anew in each pass: only checkClientLag below can set it again.
      waitingForLaggingClient = false;
      int8_t messageType = nmtInvalid;
      try {
        messageType = getNextMessageType(0);
      } catch (const std::exception &e) {
        // A byte that names no kind after the introduction: the stream cannot be resumed.
        logRefusal(getIpAddress(), "slot " + std::to_string(playerIndex.load()) + ": " + e.what());
        closeForUnexpectedMessage(e.what());
        return;
      }
      // nmtInvalid has two meanings here. With no bytes waiting it is the normal result while a
      // lagging client is polled; with a real zero byte at the front of the stream it is a message
      // kind that nobody can read past.
      if (messageType == nmtInvalid && startsWithZeroByte(*held)) {
        // Peeked as "nothing waiting", it would stop the stream for good.
        refuseUnknownType(messageType);
        return;
      }
      // Cleared before the dispatch, so that afterwards they describe this one message and not an
      // earlier one.
      chatSeen = false;
      markerSeen = false;
      if (handleMessage(messageType, held.get(), lockedSlotIndex, chatSeen, markerSeen) ==
          Handled::ended) {
        return;
      }
      // Comes after the message was handled, so that a command list received just now has already
      // refreshed the frame count and the time which the check compares.
      waitingForLaggingClient = checkClientLag(waitedForLaggingClient);
      if (!isConnected()) return;
      // Polled while the lagging client has nothing new, without spinning.
      if (waitingForLaggingClient && messageType == nmtInvalid) Shared::Platform::sleep(1);
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             KORVANE_LOCATION_FORMAT " error detected [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    // The exception ends here and is left as text in the list, which other threads may touch and
    // which is therefore locked. This path does not close the connection itself.
    ScopedMutexLock lock(&threadErrorListMutex, KORVANE_MUTEX_OWNER_ID);
    threadErrorList.push_back(e.what());
  }
}

// Sends one message to its handler by the type that was peeked. Handled::ended tells
// updateConnected to leave the connection alone from now on; Handled::next also covers requests
// that were read completely but refused. A case that breaks out of the switch instead of returning
// has failed to read its message and ends in rejectClient.
ConnectionSlot::Handled ConnectionSlot::handleMessage(int8_t messageType, Socket *held,
                                                      int lockedSlotIndex, bool &chatSeen,
                                                      bool &markerSeen) {
  // The kinds a client may send only after handleIntro accepted it. The two range tests depend on
  // the order of the message enum: they also take in the file checksum request and the unmark
  // message, which lie between the named ends. A new kind that needs an introduced client has to
  // be added here, since unlisted ones go straight to the switch.
  const bool needsIntro = messageType == nmtLaunch || messageType == nmtBroadCastSetup ||
                          messageType == nmtCommandList || messageType == nmtText ||
                          (messageType >= nmtSynchNetworkGameDataStatus &&
                           messageType <= nmtSynchNetworkGameDataFileGet) ||
                          messageType == nmtSwitchSetupRequest ||
                          (messageType >= nmtMarkCell && messageType <= nmtHighlightCell);
  if (needsIntro && !gotIntro) {
    rejectClient(messageType);
    return Handled::ended;
  }
  switch (messageType) {
    case nmtInvalid:
      // Reached when a lagging client is polled and has sent nothing; updateConnected has already
      // sorted out a real zero byte.
      return Handled::next;
    case nmtIntro:
      return handleIntro(held, lockedSlotIndex);
    case nmtPing: {
      NetworkMessagePing ping;
      if (!ping.receive(held)) break;
      setLastPingInfo(ping);
      return Handled::next;
    }
    case nmtReady:
      handleReady(held);
      return Handled::next;
    case nmtLaunch:
    case nmtBroadCastSetup:
      return handleLaunch(held, messageType, lockedSlotIndex);
    case nmtCommandList:
      return handleCommandList(held);
    case nmtText: {
      NetworkMessageText text;
      if (!text.receive(held)) break;
      // Relayed as this slot's player, whatever index the client wrote.
      addChatInfo(
          ChatInfo(text.getText(), text.getTeamIndex(), playerIndex, text.getTargetLanguage()));
      // Lets updateConnected read the next message within the same call.
      chatSeen = true;
      return Handled::next;
    }
    case nmtSynchNetworkGameDataStatus:
      return handleContentStatus(held);
    case nmtSynchNetworkGameDataFileCRCCheck:
      return handleFileChecksumRequest(held);
    case nmtSynchNetworkGameDataFileGet:
      return handleFileRequest(held);
    case nmtSwitchSetupRequest:
      return handleSwitchSetupRequest(held);
    case nmtLoadingStatus: {
      // Clients send no loading status; read and dropped, so that it cannot block the stream.
      NetworkMessageLoadingStatus status;
      if (!status.receive(held)) break;
      return Handled::next;
    }
    case nmtMarkCell:
    case nmtUnMarkCell:
    case nmtHighlightCell: {
      const Handled handled = handleMarker(held, messageType);
      markerSeen = true;
      return handled;
    }
    default:
      refuseUnknownType(messageType);
      return Handled::ended;
  }
  // Reached only from the cases that break: a ping, a text or a loading status whose content could
  // not be read.
  rejectClient(messageType);
  return Handled::ended;
}

// Closes the connection and reports its address to the server interface as a bad attempt. It
// serves messages sent too early as well as those that fail to decode, also after the
// introduction. The address is copied first, because both the log line and the report need it
// before the slot is closed.
void ConnectionSlot::rejectClient(int8_t messageType) {
  const std::string address = getIpAddress();
  SystemFlags::handleDebug(SystemFlags::debugError,
                           KORVANE_LOCATION_FORMAT
                           "\nInvalid message type before intro handshake [%d]\nDisconnecting "
                           "socket for slot: %d [%s].\n",
                           KORVANE_LOCATION_ARGS, messageType, playerIndex.load(), address.c_str());
  if (!address.empty()) serverInterface->notifyBadClientConnectAttempt(address);
  close();
}

// On false the connection is already closed, so the caller must return Handled::ended and must not
// use the half-read message.
bool ConnectionSlot::receiveOrReject(NetworkMessage &message, Socket *held, int8_t messageType) {
  if (message.receive(held)) return true;
  rejectClient(messageType);
  return false;
}

// Removes control characters from a UTF-8 name and keeps everything else, so the result may be
// shorter or empty. The bytes 0x41 0x1b 0xc2 0x85 0x42 become 0x41 0x42: 0x1b falls to the first
// test, and the pair 0xc2 0x85 to the second, as 0x85 & 0xe0 is 0x80. The pair 0xc2 0xa9 stays, as
// 0xa9 & 0xe0 is 0xa0.
std::string ConnectionSlot::cleanPlayerName(const std::string &name) {
  std::string cleaned;
  cleaned.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Without the cast, a signed char would make each byte from 0x80 up negative, hence smaller
    // than 0x20, and all letters outside ASCII would vanish.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    // U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
    if (byte == 0xc2 && i + 1 < name.size() &&
        (static_cast<unsigned char>(name[i + 1]) & 0xe0) == 0x80) {
      // Skips the second byte of the pair; the loop's own step then moves past it.
      ++i;
      continue;
    }
    cleaned.push_back(name[i]);
  }
  return cleaned;
}

// Both ways end in a close. Before the introduction the address is also reported as a bad attempt;
// afterwards the refusal is logged and the error is queued for the slot.
void ConnectionSlot::refuseUnknownType(int8_t messageType) {
  if (!gotIntro) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             "got invalid message type before intro, disconnecting socket.\n");
    rejectClient(messageType);
    return;
  }
  logRefusal(getIpAddress(), "slot " + std::to_string(playerIndex.load()) +
                                 ": a message of unknown type " + std::to_string(messageType));
  closeForUnexpectedMessage("Unexpected message in connection slot: " +
                            std::to_string(messageType));
}

// The inner block releases the list's mutex before close() runs, so closing does not happen under
// that lock.
void ConnectionSlot::closeForUnexpectedMessage(const std::string &error) {
  {
    ScopedMutexLock lock(&threadErrorListMutex, KORVANE_MUTEX_OWNER_ID);
    threadErrorList.push_back(error);
  }
  close();
}

// Takes the client's identity, then checks session key, UUID and version in that order, and only
// then marks the client as introduced. After that come the entry in the settings, the checksums of
// the host's content and a possible move to a reserved slot. Each refusal closes the connection
// before it returns.
ConnectionSlot::Handled ConnectionSlot::handleIntro(Socket *held, int lockedSlotIndex) {
  NetworkMessageIntro intro;
  if (!receiveOrReject(intro, held, nmtIntro)) return Handled::ended;
  // Stored before the checks so that their messages can name the player. The raw name goes through
  // cleanPlayerName first, since it reaches the console and the log.
  setName(cleanPlayerName(intro.getName()));
  const std::string clientVersion = intro.getVersionString();
  setVersionString(clientVersion);
  connectedRemoteIPAddress = intro.getExternalIp();
  setNetworkPlayerLanguage(intro.getLanguage());
  const std::string clientUuid = intro.getPlayerUUID();
  setPlayerUUID(clientUuid);
  const int sessionId = intro.getSessionId();

  if (sessionId != sessionKey) {
    std::printf("%s\n", ("Client gave invalid sessionid for player [" + getName() + "] actual [" +
                         std::to_string(sessionId) + "] expected [" +
                         std::to_string(sessionKey.load()) + "]")
                            .c_str());
    close();
    return Handled::ended;
  }
  // A reserved slot is looked up by this identity further down, so a client has to bring one.
  if (clientUuid.empty()) {
    std::printf("%s\n", ("Client gave an invalid UUID for player [" + getName() + "]").c_str());
    close();
    return Handled::ended;
  }

  const std::string hostVersion = getNetworkVersionWithRevision();
  if (!Shared::Util::checkVersionComptability(clientVersion, hostVersion)) {
    const std::string gameVersion = getGameVersion();
    // Compares only the start of the client's version, as long as the game version is. With a game
    // version of "abc", a client at "abc-x" counts as the same binary on another platform and is
    // merely logged, while "abd-x" or the shorter "ab" counts as a different binary.
    const bool binariesDiffer = clientVersion.compare(0, gameVersion.size(), gameVersion) != 0;
    if (binariesDiffer) {
      std::printf("%s\n",
                  ("Server and client binary mismatch!\nYou have to use the exactly same "
                   "binaries!\n\nServer: " +
                   hostVersion + "\nClient: " + clientVersion + " player [" + getName() + "]")
                      .c_str());
      // The notice goes out while the connection still stands; the close, if there is one, follows
      // it.
      for (const std::string &line :
           {std::string("Server and client binary mismatch!!"), " Server:" + hostVersion,
            " Client: " + clientVersion, " Client player [" + getName() + "]"}) {
        serverInterface->sendTextMessage(line, -1, true, "", lockedSlotIndex);
      }
      // With this setting off, a client with different binaries gets the notice and is then
      // introduced like any other.
      if (Config::getInstance().getBool("PlatformConsistencyChecks", "true")) {
        close();
        return Handled::ended;
      }
    } else {
      SystemFlags::handleDebug(
          SystemFlags::debugNetwork, "%s\n",
          ("Warning, Server and client are using the same version but "
           "different platforms.\n\nServer: " +
           hostVersion + "\nClient: " + clientVersion + " player [" + getName() + "]")
              .c_str());
    }
  }

  // From here on handleMessage lets the kinds through that need an introduction, so this must stay
  // behind all the checks above.
  gotIntro = true;
  releaseUnintroducedPlace();
  GameSettings *settings = serverInterface->getHostGameSettings();
  const int factionIndex = slotFactionIndex();
  const std::string address = getIpAddress();
  // Pairs the address seen on this connection with the external address the client stated for
  // itself.
  ServerInterface::registerClientServerAddress(Shared::Platform::parseIPv4(address.c_str()),
                                               connectedRemoteIPAddress);
  const bool joinsRunningMatch =
      serverInterface->getGameInitiated() && serverInterface->getAllowInGameConnections();
  // slotFactionIndex gives noFaction when it finds no settings, and the lookup may name no faction
  // either, hence the range test before the index is used.
  if (settings != nullptr && isInSlotRange(factionIndex)) {
    settings->setNetworkPlayerUUID(factionIndex, getPlayerUUID());
  }
  if (settings != nullptr && joinsRunningMatch) {
    settings->setNetworkPlayerStatuses(factionIndex, playingPlayerStatus);
  }
  // Sends the host's checksums for the chosen content. The client's own sums come back in a status
  // message, which handleContentStatus compares.
  if (getAllowGameDataSynchCheck() && settings != nullptr) {
    NetworkMessageSynchNetworkGameData checksums(settings);
    sendMessage(&checksums);
  }

  // This slot has just stored the same UUID, so the search can find the slot itself. That result
  // is dropped below, since there is nothing to switch.
  ConnectionSlot *reserved = serverInterface->findSlotByUuid(clientUuid, true);
  if (reserved == this) reserved = nullptr;
  if (joinsRunningMatch) {
    // The flags belong to this connection: a switch to the reserved seat moves this object
    // there, and the reserved one, left behind unconnected, would hold them.
    setJoinGameInProgressFlags();
    setInGameJoinLaunchRequested(true);
  }
  if (reserved != nullptr) serverInterface->switchSlot(playerIndex, reserved->playerIndex);
  // Asked last, because the sends and the switch above may have cost the connection, and the read
  // loop must then stop.
  return isConnected() ? Handled::next : Handled::ended;
}

// A ready message has two meanings. From a client that joins a running match it says that the
// client is in: the host answers, and the slot starts to count as playing. From any other client
// it only asks for the match to resume.
void ConnectionSlot::handleReady(Socket *held) {
  NetworkMessageReady ready;
  (void)ready.receive(held);
  if (joinGameInProgress) {
    NetworkMessageReady answer(0);
    sendMessage(&answer);
    setGameStarted(true);
    // The newcomer has sent no command list yet, so its counters start at the host's present
    // state. Were the count still 0 at host frame 5000 with a period of 20, checkClientLag would
    // work out 250 keyframes of lag and hold the host.
    currentFrameCount = serverInterface->getHostCurrentFrameCount();
    currentLagCount = 0;
    lastReceiveCommandListTime = currentTime();
    resetJoinGameInProgressFlags();
  } else {
    // Only raises a request; nothing is resumed on this path.
    inGameJoinResumeRequested = true;
  }
}

// Serves two senders. In the lobby the administrator's client sends a setup, with or without the
// wish to launch, and it is checked, cleaned and broadcast. A client joining a running match sends
// a launch to take its seat, and then the host's own settings are changed for that seat while the
// setup in the message is not used.
ConnectionSlot::Handled ConnectionSlot::handleLaunch(Socket *held, int8_t messageType,
                                                     int lockedSlotIndex) {
  GameSettings *settings = serverInterface->getHostGameSettings();
  // In the lobby only the client whose session key is recorded as the administrator's may go on. A
  // joining client is exempt, because its launch touches nothing but its own seat.
  if (settings == nullptr ||
      (!joinGameInProgress && sessionKey != settings->getMasterserver_admin())) {
    std::printf("%s\n",
                ("Client has invalid admin sessionid for player [" + getName() + "]").c_str());
    close();
    return Handled::ended;
  }
  NetworkMessageLaunch launch;
  if (!receiveOrReject(launch, held, messageType)) return Handled::ended;
  if (launch.getMessageType() != nmtLaunch && launch.getMessageType() != nmtBroadCastSetup) {
    KORVANE_THROW(" Invalid networkMessageLaunch.getMessageType() = %d", launch.getMessageType());
  }
  const int minimumPlayers = Config::getInstance().getInt("MinHeadlessPlayersRequired", "2");
  const bool isLaunch = launch.getMessageType() == nmtLaunch;
  if (!joinGameInProgress) {
    // Holds back a launch, not a mere setup change, and only as long as the slot is not marked
    // ready. With the default of 2, an administrator who is alone in the lobby gets the notice,
    // once per language in use.
    if (isLaunch && !ready && serverInterface->getConnectedSlotCount(true) < minimumPlayers) {
      for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
        const std::string format = textInLanguage(
            "HeadlessAdminRequiresMorePlayers",
            "You must have at least %d player(s) connected to start this game!", language);
        char text[refusalTextBufferSize];
        std::snprintf(text, sizeof(text), format.c_str(), minimumPlayers);
        serverInterface->sendTextMessage(text, -1, Lang::getInstance().isCurrentLanguage(language),
                                         language, playerIndex);
      }
      // The setup that came with the refused launch is dropped as well, but the administrator
      // stays connected and can try again.
      return Handled::next;
    }
    // Built in a local object, so a setup that fails halfway leaves the host's settings as they
    // were.
    GameSettings received;
    if (!launch.buildGameSettings(&received)) {
      rejectClient(messageType);
      return Handled::ended;
    }
    // The administrator names every player of the setup, and the host reports and logs them.
    for (int f = 0; f < GameSettings::maxSlots; ++f) {
      received.setNetworkPlayerName(f, cleanPlayerName(received.getNetworkPlayerName(f)));
    }
    serverInterface->broadcastGameSetup(&received, true, lockedSlotIndex);
  }
  // A plain setup broadcast is finished at this point; only launches go on.
  if (!isLaunch) return Handled::next;
  if (!joinGameInProgress) {
    // Leaves a mark for the host; the match is not started from here.
    serverInterface->setLaunchRequestedByClient(true);
    return Handled::next;
  }
  // The joining client's seat becomes a network player again under its name and UUID, and the
  // changed setup is then broadcast.
  const int factionIndex = slotFactionIndex();
  settings->setFactionControl(factionIndex, ctNetwork);
  settings->setNetworkPlayerName(factionIndex, getName());
  settings->setNetworkPlayerUUID(factionIndex, getPlayerUUID());
  // Only a seat marked as disconnected turns into a playing one; any other status is kept.
  if (settings->getNetworkPlayerStatuses(factionIndex) == disconnectedPlayerStatus) {
    settings->setNetworkPlayerStatuses(factionIndex, playingPlayerStatus);
  }
  serverInterface->broadcastGameSetup(settings, true, lockedSlotIndex);
  // With newcomers joining together, one save goes out to all of them at the first one's pause;
  // a launch that comes after its save would pause the resumed match once more, for good.
  if (!inGameJoinSaveSent) inGameJoinPauseRequested = true;
  return Handled::next;
}

// Decides for a single order whether this client may give it. Without settings nobody's faction is
// known, so everything is refused. Kinds that are not listed are refused too: a new command has to
// be entered in the switch before clients can use it.
bool ConnectionSlot::mayGiveCommand(const NetworkCommand &command,
                                    const GameSettings *settings) const {
  if (settings == nullptr) return false;
  const int factionIndex = settings->getFactionIndexForStartLocation(playerIndex);
  // The faction written in the order must be the client's own. If start location 2 belongs to
  // faction 1, the client in slot 2 has to send 1; a 2 is refused.
  if (command.getFromFactionIndex() != factionIndex) return false;
  switch (command.getNetworkCommandType()) {
    case nctGiveCommand:
    case nctCancelCommand:
    case nctSetMeetingPoint:
      return true;
    case nctSwitchTeam:
    case nctSwitchTeamVote: {
      // For the team commands the unit id field carries the index of the faction that acts, not a
      // unit.
      const int actingFaction = command.getUnitId();
      if (actingFaction == factionIndex) return true;
      // The range test must come first, since the value comes from the client and is used as an
      // index right after it.
      return isInSlotRange(actingFaction) &&
             clientRunsComputerControl(settings->getFactionControl(actingFaction),
                                       settings->getEnableServerControlledAI());
    }
    case nctPauseResume:
    // Pausing and removing a player affect the whole match, so they are tied to the
    // administrator's session key.
    case nctDisconnectNetworkPlayer:
      return sessionKey == settings->getMasterserver_admin();
    default:
      // Status changes come from the host alone; other kinds no peer sends.
      return false;
  }
}

// Records how far the client has got, filters its orders one by one and queues the accepted ones
// for the host. Too many uncollected orders end the connection.
ConnectionSlot::Handled ConnectionSlot::handleCommandList(Socket *held) {
  NetworkMessageCommandList list;
  if (!receiveOrReject(list, held, nmtCommandList)) return Handled::ended;
  // Updated before any order is judged, so an empty or wholly refused list still shows
  // checkClientLag that the client is alive and at which frame.
  currentFrameCount = list.getFrameCount();
  lastReceiveCommandListTime = currentTime();
  GameSettings *settings = serverInterface->getHostGameSettings();
  std::vector<NetworkCommand> kept;
  for (int i = 0; i < list.getCommandCount(); ++i) {
    const NetworkCommand &command = *list.getCommand(i);
    if (mayGiveCommand(command, settings)) {
      // Refusing one order does not affect its neighbours: of three orders with a bad second one,
      // the first and third are kept in that order.
      kept.push_back(command);
    } else {
      logRefused("an order of kind", command.getNetworkCommandType());
    }
  }
  {
    // The queue is shared, hence the lock. The block ends before the log call and the close below,
    // so neither runs while the lock is held.
    ScopedMutexLock lock(&pendingCommandListMutex, KORVANE_MUTEX_OWNER_ID);
    // All or nothing: a batch that reaches the limit exactly is still taken, and a larger one is
    // not added even in part. With room for 10 more, 11 accepted orders close the connection.
    if (pendingNetworkCommandList.size() + kept.size() <= maxPendingNetworkCommands) {
      pendingNetworkCommandList.insert(pendingNetworkCommandList.end(), kept.begin(), kept.end());
      return Handled::next;
    }
  }
  SystemFlags::handleDebug(SystemFlags::debugError,
                           "Slot %d [%s]: more than %zu uncollected orders, closing it\n",
                           playerIndex.load(), getName().c_str(), maxPendingNetworkCommands);
  close();
  return Handled::ended;
}

// Computes the host's checksums for tileset, tech and map, compares them with the client's and, on
// a difference, prepares the list of files that the two request handlers below work from.
ConnectionSlot::Handled ConnectionSlot::handleContentStatus(Socket *held) {
  NetworkMessageSynchNetworkGameDataStatus status;
  if (!receiveOrReject(status, held, nmtSynchNetworkGameDataStatus)) return Handled::ended;
  setTechMismatchReport("");
  // Stays false while the results are being replaced and turns true only at the end, so that
  // whoever waits for it does not act on half-renewed flags. Without settings it remains false.
  receivedDataSynchCheck = false;
  GameSettings *settings = serverInterface->getHostGameSettings();
  if (settings == nullptr) return Handled::next;

  const std::string scenarioFolder = NetworkMessageSynchNetworkGameData::scenarioFolderOf(
      settings->getScenarioDir(), settings->getScenario());
  const Config &config = Config::getInstance();
  const std::vector<std::string> tilesetFolders =
      config.getPathListForType(dfTilesets, scenarioFolder);
  const std::vector<std::string> techFolders = config.getPathListForType(dfTechs, scenarioFolder);
  const std::string tilesetSearch = "/" + settings->getTileset() + "/*";
  const std::string techSearch = "/" + settings->getTech() + "/*";
  const uint32_t tilesetCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      tilesetFolders, tilesetSearch, ".xml", nullptr);
  const uint32_t techCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      techFolders, techSearch, ".xml", nullptr);
  const std::string mapFile = Map::getMapPath(settings->getMap(), scenarioFolder, false);
  // A map the host cannot find keeps the sum 0 and therefore matches only a client that reports 0
  // as well.
  uint32_t mapCRC = 0;
  if (!mapFile.empty()) {
    Shared::Util::Checksum checksum;
    checksum.addFile(mapFile);
    mapCRC = checksum.getSum();
  }

  dataSynchCheckOkMap = mapCRC == status.getMapCRC();
  dataSynchCheckOkTileset = tilesetCRC == status.getTilesetCRC();
  dataSynchCheckOkTech = techCRC == status.getTechCRC();
  if (!getDataSynchCheckOk()) {
    NetworkFileChecksumList list;
    // Walks the whole tech tree file by file, so it is a function that is called only in the
    // branches that need the list.
    auto techList = [&] {
      return Shared::PlatformCommon::getFolderTreeContentsCheckSumListRecursively(
          techFolders, techSearch, ".xml", nullptr);
    };
    if (getAllowDownloadDataSynch()) {
      if (!dataSynchCheckOkTileset) {
        // When the tileset's sum is 0 the restriction to .xml files is lifted for this list.
        list = Shared::PlatformCommon::getFolderTreeContentsCheckSumListRecursively(
            tilesetFolders, tilesetSearch, tilesetCRC != 0 ? ".xml" : "", nullptr);
      }
      if (!dataSynchCheckOkTech) {
        list = techList();
        setTechMismatchReport(status.getTechCRCFileMismatchReport(settings->getTech(), list));
      }
      if (!dataSynchCheckOkMap) list.emplace_back(mapFile, mapCRC);
      // This list outlives the call: handleFileChecksumRequest answers from it by position, and
      // handleFileRequest sends only files named in it.
      fileCRCList = list;
      if (!fileCRCList.empty()) {
        // The first entry goes out unasked and carries the total. With three files the client
        // receives number 1 of 3 and can then ask for numbers 2 and 3.
        NetworkMessageSynchNetworkGameDataFileCRCCheck first(
            static_cast<uint32_t>(fileCRCList.size()), 1, fileCRCList[0].second,
            fileCRCList[0].first);
        sendMessage(&first);
      }
    } else if (!dataSynchCheckOkTech) {
      // With downloads switched off the list serves the mismatch report; handleFileRequest tests
      // the same switch and sends nothing.
      fileCRCList = techList();
      setTechMismatchReport(status.getTechCRCFileMismatchReport(settings->getTech(), fileCRCList));
    }
  }
  receivedDataSynchCheck = true;
  receivedNetworkGameStatus = true;
  return Handled::next;
}

// Answers with one entry of the list that handleContentStatus prepared, in the same form as the
// first entry, which was sent without a request.
ConnectionSlot::Handled ConnectionSlot::handleFileChecksumRequest(Socket *held) {
  NetworkMessageSynchNetworkGameDataFileCRCCheck request;
  if (!receiveOrReject(request, held, nmtSynchNetworkGameDataFileCRCCheck)) return Handled::ended;
  const uint32_t index = request.getFileIndex();
  // File numbers start at 1. Number 0 is refused, and with an empty list every number is; number 3
  // reads element 2 below.
  if (index < 1 || index > fileCRCList.size()) {
    logRefused("a checksum request for file", static_cast<int>(index));
    return Handled::next;
  }
  const auto &[fileName, crc] = fileCRCList[index - 1];
  NetworkMessageSynchNetworkGameDataFileCRCCheck answer(static_cast<uint32_t>(fileCRCList.size()),
                                                        index, crc, fileName);
  sendMessage(&answer);
  return Handled::next;
}

// Starts a thread that sends one file to the client. It must be a file from the prepared list,
// downloads must be allowed, and no other transfer of this slot may be running. A refusal leaves
// the connection open.
ConnectionSlot::Handled ConnectionSlot::handleFileRequest(Socket *held) {
  NetworkMessageSynchNetworkGameDataFileGet request;
  if (!receiveOrReject(request, held, nmtSynchNetworkGameDataFileGet)) return Handled::ended;
  const std::string fileName = request.getFileName();
  // A map the host lacks is listed without a path; there is nothing to send for it.
  bool listed = false;
  for (const auto &entry : fileCRCList) {
    // The whole name has to be equal to a listed one; the same file under a differently written
    // path is not found.
    listed = listed || (!fileName.empty() && entry.first == fileName);
  }
  if (!getAllowDownloadDataSynch() || !listed) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             "Slot %d [%s]: refused the file request for [%s]\n",
                             playerIndex.load(), getName().c_str(), fileName.c_str());
    return Handled::next;
  }
  // Tests and sets the flag in one step, so two requests cannot both see it clear. A request that
  // comes too early is not queued: the client has to ask again.
  if (fileTransferInProgress->exchange(true)) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             "Slot %d [%s]: [%s] waits, a transfer is under way\n",
                             playerIndex.load(), getName().c_str(), fileName.c_str());
    return Handled::next;
  }
  FileTransferInfo info;
  info.hostType = fileTransferSendingSide;
  info.serverPort = Config::getInstance().getInt("PortServer", "61357");
  info.fileName = fileName;
  // Only the thread's end clears the flag: a thread that cannot be made or started must clear
  // it here, or the client could never fetch another file over this connection.
  // The slot keeps its transfer, so that a slot that closes stops it; the last one has ended,
  // and deleting it only joins its thread.
  fileTransfer.reset();
  try {
    fileTransfer = std::make_unique<FileTransferSocketThread>(info);
    // The slot's unique pointer owns the thread object; if the thread deleted itself too, it would
    // be freed twice.
    fileTransfer->setDeleteSelfOnExit(false);
    // Has to happen before start(), or a short transfer could end without the flag that it must
    // clear.
    fileTransfer->setInProgressFlag(fileTransferInProgress);
    fileTransfer->start();
  } catch (const std::exception &e) {
    // A thread that never began counts as running until it does: its deletion would wait out
    // the whole stop limit for it.
    if (fileTransfer != nullptr) fileTransfer->setHasBeginExecution(true);
    fileTransfer.reset();
    *fileTransferInProgress = false;
    SystemFlags::handleDebug(SystemFlags::debugError,
                             "Slot %d [%s]: file transfer: [%s] was not sent: %s\n",
                             playerIndex.load(), getName().c_str(), fileName.c_str(), e.what());
  }
  return Handled::next;
}

// Passes a client's lobby wishes on to the host. The slot change itself is only stored for the
// host, while name, status and language take effect on this slot at once.
ConnectionSlot::Handled ConnectionSlot::handleSwitchSetupRequest(Socket *held) {
  SwitchSetupRequest request;
  if (!receiveOrReject(request, held, nmtSwitchSetupRequest)) return Handled::ended;
  // The host keeps one request per slot, and a client speaks for its own slot only.
  if (request.getCurrentFactionIndex() != playerIndex) {
    logRefused("a lobby change for slot", request.getCurrentFactionIndex());
    return Handled::next;
  }
  if (request.getToFactionIndex() < lowestWantedSlot ||
      request.getToFactionIndex() > highestWantedSlot) {
    logRefused("a lobby change to slot", request.getToFactionIndex());
    return Handled::next;
  }
  // The host lobby shows the stored name in its rows and the match's reports.
  const SwitchSetupRequest cleaned(
      request.getSelectedFactionName(), request.getCurrentFactionIndex(),
      request.getToFactionIndex(), request.getToTeam(),
      cleanPlayerName(request.getNetworkPlayerName()), request.getNetworkPlayerStatus(),
      request.getSwitchFlags(), request.getLanguage());
  serverInterface->storeSwitchSetupRequest(cleaned);
  networkPlayerStatus = cleaned.getNetworkPlayerStatus();
  setName(cleaned.getNetworkPlayerName());
  setNetworkPlayerLanguage(request.getLanguage());
  return Handled::next;
}

// A marker may leave its faction or player open with -1; what it does name must be the client's
// own. For slot 2 with faction 1, the pairs (1, 2), (-1, 2) and (1, -1) pass, and (0, 2) does not.
bool ConnectionSlot::mayChangeMarker(int factionIndex, int markerPlayerIndex) const {
  return (factionIndex == noFaction || factionIndex == slotFactionIndex()) &&
         (markerPlayerIndex == noPlayer || markerPlayerIndex == playerIndex);
}

// Handles setting a mark, removing one and highlighting a cell. A message that cannot be read ends
// the connection; one that names a foreign faction or player is logged and skipped.
ConnectionSlot::Handled ConnectionSlot::handleMarker(Socket *held, int8_t messageType) {
  if (messageType == nmtMarkCell) {
    NetworkMessageMarkCell mark;
    if (!receiveOrReject(mark, held, messageType)) return Handled::ended;
    if (!mayChangeMarker(mark.getFactionIndex(), mark.getPlayerIndex())) {
      logRefused("a marker of faction", mark.getFactionIndex());
      return Handled::next;
    }
    addMarkedCell(MarkedCell(mark.getTarget(), mark.getFactionIndex(), mark.getText(),
                             mark.getPlayerIndex()));
    return Handled::next;
  }
  // Removing and highlighting carry the same fields, so both are read and checked through their
  // common base class.
  std::unique_ptr<NetworkMessageCell> cell;
  if (messageType == nmtUnMarkCell) {
    cell = std::make_unique<NetworkMessageUnMarkCell>();
  } else {
    cell = std::make_unique<NetworkMessageHighlightCell>();
  }
  if (!receiveOrReject(*cell, held, messageType)) return Handled::ended;
  // These messages name no player, so only the faction is really tested here.
  if (!mayChangeMarker(cell->getFactionIndex(), noPlayer)) {
    logRefused("a cell change of faction", cell->getFactionIndex());
    return Handled::next;
  }
  if (messageType == nmtUnMarkCell) {
    addUnMarkedCell(UnMarkedCell(cell->getTarget(), nullptr, cell->getFactionIndex()));
  } else {
    setHighlightedCell(MarkedCell(cell->getTarget(), cell->getFactionIndex(), "none", noPlayer));
  }
  return Handled::next;
}

// Tells whether the host has to wait for this client. The lag is measured in two ways, by frames
// and by time since the last command list, and either is enough.
bool ConnectionSlot::checkClientLag(bool &waitedForLaggingClient) {
  const int64_t startedAt = serverInterface->getGameStartedAt();
  const int64_t now = currentTime();
  // No check without a running match. In a match that started at second 100, the first check is
  // possible at 115, provided the client has been connected for 15 seconds too.
  if (!Config::getInstance().getBool("AutoClientLagCorrection", "true") || startedAt <= 0 ||
      now - startedAt < lagCheckGraceSeconds || now - connectedTime < lagCheckGraceSeconds ||
      !isConnected() || !gotIntro || skipLagCheck) {
    return false;
  }
  GameSettings *settings = serverInterface->getHostGameSettings();
  // Without settings, or with a period of 0, the frame lag counts as 0.0, which avoids a division
  // by zero and leaves the decision to the seconds alone.
  const int period = settings != nullptr ? settings->getNetworkFramePeriod() : 0;
  // With the host at frame 1000, the client at 760 and a period of 20, the lag is 240 / 20 = 12
  // keyframes, above the limit of 10, so the host waits.
  const double lagKeyframes =
      period >= 1
          ? static_cast<double>(serverInterface->getHostCurrentFrameCount() - currentFrameCount) /
                period
          : 0.0;
  // Both times are whole numbers: 8 seconds without a command list still pass, 9 do not.
  const double lagSeconds = static_cast<double>(now - lastReceiveCommandListTime);
  if (lagKeyframes <= maxAutoLagKeyframes && lagSeconds <= maxAutoLagSeconds) return false;
  // The flag belongs to the caller's loop, so the start of a wait is printed once and not at every
  // poll.
  if (!waitedForLaggingClient) {
    waitedForLaggingClient = true;
    std::printf(
        "*TESTING*: START Waiting for lagging client playerIndex = %d [%s] "
        "clientLagCount = %f [%f]\n",
        playerIndex.load(), getName().c_str(), lagKeyframes, lagSeconds);
  }
  return true;
}

}  // namespace Game
}  // namespace Vrell
