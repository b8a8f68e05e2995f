// The host takes its match from the lobby into play: the launch, and the wait until every client
// has loaded.
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "network/network_message_cell.h"
#include "network/network_message_factory.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_text.h"
#include "network/server_interface.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window.h"
#include "util/checksum.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// The two conversions take a long long and an int in that order, so the arguments cast in
// waitUntilReady must keep these types if either text is changed.
constexpr const char *waitingStatusEnglish =
    "Waiting for network: %lld seconds elapsed (maximum wait time: %d seconds)";
constexpr const char *waitingPlayersEnglish = "Waiting for players: %s";

// The loading screen's text of key in the current language, else the English text.
std::string loadingText(const char *key, const char *english) {
  // The result is used as a format string, so a translation whose conversions differ from the
  // English text would make the formatter read arguments of the wrong kind. A text that is empty
  // or starts with a question mark counts as missing.
  const std::string text = Lang::getInstance().get(key);
  if (text.empty() || text[0] == '?' || !sameConversions(text, english)) return english;
  return text;
}

// Takes its argument by value so that it can shorten its own copy; a line of at most
// loadingLineLength bytes comes back unchanged.
std::string clipped(std::string line) {
  if (line.size() > ServerInterface::loadingLineLength) {
    line.resize(ServerInterface::loadingLineLength);
  }
  return line;
}

}  // namespace

// Returns false, with nothing changed yet, if a data check is on and a connected client has not
// passed it. Otherwise it opens the slots that may still be joined, stores the settings, sends the
// launch message and restarts publishing, then returns true. The slot locks are taken one at a
// time and released before any call that needs the server lock.
bool ServerInterface::launchGame(const GameSettings *settings) {
  if (getAllowGameDataSynchCheck() || getAllowDownloadDataSynch()) {
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock lock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      if (slot == nullptr || !slot->isConnected() || slot->getDataSynchCheckOk()) continue;
      KORVANE_TRACE(SystemFlags::debugNetwork, " map [%d] tile [%d] techtree [%d]\n",
                    slot->getDataSynchCheckOkMap(), slot->getDataSynchCheckOkTileset(),
                    slot->getDataSynchCheckOkTech());
      if (Shared::Platform::RuntimeFlags::verbose) {
        std::printf("map [%d] tile [%d] techtree [%d]\n", slot->getDataSynchCheckOkMap(),
                    slot->getDataSynchCheckOkTileset(), slot->getDataSynchCheckOkTech());
      }
      return false;
    }
  }

  if (Config::getInstance().getBool("EnableInGameBlockingSockets", "true")) {
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock lock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      if (slot == nullptr || !slot->isConnected()) continue;
      if (Shared::Platform::Socket *socket = slot->getSocket()) socket->setBlock(true);
    }
  }

  bool slotAdded = false;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    // Slot i stands for start location i, while settings are kept per faction, so the index has to
    // be translated first. A negative result means that no faction uses this location.
    const int factionIndex = settings->getFactionIndexForStartLocation(i);
    // A start location that no faction takes has nobody who could join there.
    if (factionIndex < 0 || !inGameJoinAllowed) continue;
    const ControlType control = settings->getFactionControl(factionIndex);
    if (control == ctClosed || control == ctHuman) continue;
    bool missing = false;
    {
      ScopedMutexLock lock(&slotMutexes[i]);
      // A connected client already fills this place, so neither a new slot nor permission to
      // accept is needed.
      if (connectionSlots[i] != nullptr && connectionSlots[i]->isConnected()) continue;
      missing = connectionSlots[i] == nullptr;
    }
    // Added with no slot lock held: adding takes the server lock, which comes first.
    if (missing) {
      addSlot(i);
      slotAdded = true;
    }
    // The lock was given up around addSlot, so the slot is looked up again rather than kept from
    // the earlier test.
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr) connectionSlots[i]->setCanAcceptConnections(true);
  }

  if (!inGameJoinAllowed) gameSocket.stopBroadCastThread();
  {
    // Replaced as every other setup change is, and never under a publishing pass that reads it.
    ScopedMutexLock server(&serverMutex);
    ScopedMutexLock publish(&publishMutex);
    gameSettings = *settings;
  }
  // Built from the stored copy, after both locks are released, because the broadcast takes the
  // slot locks itself.
  NetworkMessageLaunch launch(&gameSettings, nmtLaunch);
  broadcastMessage(&launch);
  // Stopped before publishMutex is taken below, so that this thread does not hold that lock while
  // it ends the publishing. The thread is started again once lastPublishAt has been reset.
  shutdownPublishThread();

  ScopedMutexLock lock(&publishMutex);
  lastPublishAt = 0;
  if (!inGameJoinAllowed) stopFtpServer();
  startPublishThread();
  if (slotAdded) gameSocket.NETdiscoverUPnPDevices();
  // Set last, so a launch refused by the data check above leaves it untouched.
  launched = true;
  return true;
}

// Returns true when the waiting message has been dealt with here, even if it was dropped or could
// not be read, and false when the caller must handle it. The caller holds the slot's lock. Among
// the types that waitUntilReady looks for, nmtReady and nmtInvalid reach the default case and give
// false.
bool ServerInterface::shouldDiscardNetworkMessage(NetworkMessageType type, ConnectionSlot *slot) {
  if (slot == nullptr) return false;
  // Relayed under the identity that the slot's message handling gives its client: chat as the
  // slot's player, markers only for its own faction or none. The relays wait in the broadcast
  // queue, since the caller holds the slot's lock and a broadcast takes every other one.
  const int sender = slot->getHumanPlayerIndex();
  switch (type) {
    case nmtIntro:
    case nmtLaunch:
    case nmtSynchNetworkGameData:
    case nmtSynchNetworkGameDataStatus:
    case nmtSynchNetworkGameDataFileCRCCheck:
    case nmtSynchNetworkGameDataFileGet:
    case nmtSwitchSetupRequest:
    case nmtPlayerIndexMessage: {
      // These types have no use at this stage, but the message must still be taken off the
      // connection, or the next peek would find it again. An object of the matching type is made
      // for the read and its content is ignored.
      std::unique_ptr<NetworkMessage> message = makeNetworkMessage(type);
      slot->receiveMessage(message.get());
      return true;
    }
    case nmtPing: {
      NetworkMessagePing ping;
      if (slot->receiveMessage(&ping)) setLastPingInfo(ping);
      return true;
    }
    case nmtText: {
      NetworkMessageText text;
      if (!slot->receiveMessage(&text)) return true;
      // The player index the client wrote is replaced by sender: if the client of player 2 claims
      // to be player 0, both the host's own chat and the relay show player 2.
      NetworkMessageText relayed(text.getText(), text.getTeamIndex(), sender,
                                 text.getTargetLanguage());
      addChatInfo(ChatInfo(relayed.getText(), relayed.getTeamIndex(), relayed.getPlayerIndex(),
                           relayed.getTargetLanguage()));
      // Allocated on the heap because the queue is worked off after this function has returned,
      // when a local message would be gone.
      queueBroadcastMessage(new NetworkMessageText(relayed), sender);
      return true;
    }
    case nmtMarkCell: {
      NetworkMessageMarkCell mark;
      // The read comes first, so the faction and player are tested only on a message that arrived.
      // A mark that fails the test has already been consumed and is neither shown nor relayed.
      if (!slot->receiveMessage(&mark) ||
          !slot->mayChangeMarker(mark.getFactionIndex(), mark.getPlayerIndex())) {
        return true;
      }
      addMarkedCell(MarkedCell(mark.getTarget(), mark.getFactionIndex(), mark.getText(),
                               mark.getPlayerIndex()));
      queueBroadcastMessage(new NetworkMessageMarkCell(mark), sender);
      return true;
    }
    case nmtUnMarkCell: {
      NetworkMessageUnMarkCell unmark;
      // An unmark is checked by faction alone, with -1 in place of a player index; the highlight
      // below is treated the same way.
      if (!slot->receiveMessage(&unmark) || !slot->mayChangeMarker(unmark.getFactionIndex(), -1)) {
        return true;
      }
      addUnMarkedCell(UnMarkedCell(unmark.getTarget(), nullptr, unmark.getFactionIndex()));
      queueBroadcastMessage(new NetworkMessageUnMarkCell(unmark), sender);
      return true;
    }
    case nmtHighlightCell: {
      NetworkMessageHighlightCell highlight;
      if (!slot->receiveMessage(&highlight) ||
          !slot->mayChangeMarker(highlight.getFactionIndex(), -1)) {
        return true;
      }
      setHighlightedCell(
          MarkedCell(highlight.getTarget(), highlight.getFactionIndex(), "none", -1));
      queueBroadcastMessage(new NetworkMessageHighlightCell(highlight), sender);
      return true;
    }
    default:
      return false;
  }
}

// Polls the slots until each connected client is ready, then sends them the host's ready message
// with the checksum. Timeout, cancelling, an unexpected message and an exception each end the wait
// early, without that final round of messages. Slots that are empty or disconnected are not waited
// for, so a client that leaves cannot hold up the match.
void ServerInterface::waitUntilReady(Shared::Util::Checksum *checksum) {
  Logger &logger = Logger::getInstance();
  try {
    gameInitiated = true;
    Shared::Platform::Chrono chrono(true);
    const Config &config = Config::getInstance();
    if (config.getBool("EnableGameServerLoadCancel", "false")) logger.showCancelButton(true);
    // The loop sleeps every this many passes; below 1 it would never pass the test.
    const int loopCap = std::max(1, config.getInt("NetworkServerLoopGameLoadingCap", "10"));
    const int capSleepMillis = config.getInt("NetworkServerLoopGameLoadingCapSleepMillis", "10");

    bool allReady = false;
    int passes = 0;
    int64_t lastStatusAt = 0;
    // Per slot: when its waiting message was first seen incomplete, -1 for none.
    std::array<int64_t, maxSlots> partialSince;
    partialSince.fill(-1);
    while (!shuttingDown && !allReady && !logger.getCancelLoading()) {
      // With a cap of 10, nine passes run without a pause and the tenth sleeps first, then the
      // count starts again. A cap of 0 becomes 1, which sleeps in every pass.
      if (++passes >= loopCap) {
        Shared::Platform::sleep(capSleepMillis);
        passes = 0;
      }
      std::vector<std::string> waitingFor;
      // Assumed true until a slot proves otherwise, so with no connected client the wait ends
      // after one pass.
      allReady = true;
      for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
        ScopedMutexLock lock(&slotMutexes[i]);
        ConnectionSlot *slot = connectionSlots[i].get();
        if (slot == nullptr || !slot->isConnected() || slot->isReady()) continue;
        const WaitingMessage waiting =
            peekWaitingMessage(slot, chrono.getMillis(), partialSince[i]);
        // A refused client is not added to the waiting list and does not clear allReady.
        if (waiting.refused) continue;
        const auto type = waiting.type;
        if (waiting.incomplete) {
          // Looked at again in the next pass: the main thread never waits for a peer's bytes.
        } else if (!shouldDiscardNetworkMessage(type, slot)) {
          // nmtInvalid only means that nothing is waiting yet, so it is no error.
          bool unexpected = type != nmtInvalid && type != nmtReady;
          if (type == nmtReady) {
            NetworkMessageReady ready;
            if (slot->receiveMessage(&ready)) {
              slot->resetJoinGameInProgressFlags();
              slot->setGameStarted(true);
            } else {
              // A failed read from a client that has just disconnected is an ordinary departure;
              // only if it is still connected does it count as an unexpected message.
              unexpected = slot->isConnected();
            }
          }
          if (unexpected) {
            const std::string text = "Unexpected network message: " + std::to_string(type);
            // Sent with this slot's lock released: the broadcast may remove a client that left,
            // which takes the server lock, and that comes before the slot locks.
            lock.release();
            sendTextMessage(text, -1, true, "");
            DisplayErrorMessage(text);
            logger.setCancelLoading(false);
            return;
          }
        }
        // Also reached when the ready message was read in this very pass: the slot still counts as
        // waiting now, and isReady decides in the next pass.
        waitingFor.push_back(slot->getName());
        allReady = false;
      }
      // Sends the relays that shouldDiscardNetworkMessage queued. It has to stand outside the slot
      // loop, where no slot lock is held, because a broadcast takes the slot locks.
      processBroadCastMessageQueue();

      if (!allReady) {
        const int64_t elapsed = chrono.getMillis();
        if (elapsed > readyWaitMilliseconds) {
          failReadyWait("TimeoutWaitingForClients", "Timeout waiting for clients.");
          return;
        }
        // Limits the screen update and the status message to one per loadingStatusMilliseconds,
        // although the loop itself runs far more often.
        if (elapsed - lastStatusAt > loadingStatusMilliseconds) {
          lastStatusAt = elapsed;
          std::string names;
          for (const std::string &name : waitingFor) names += (names.empty() ? "" : ", ") + name;
          const std::string status = Shared::Util::formatText(
              loadingText("NetworkGameServerLoadStatus", waitingStatusEnglish).c_str(),
              static_cast<long long>(elapsed / 1000),
              static_cast<int>(readyWaitMilliseconds / 1000));
          const std::string players = Shared::Util::formatText(
              loadingText("NetworkGameStatusWaiting", waitingPlayersEnglish).c_str(),
              names.c_str());
          logger.add(clipped(status), true, clipped(players));

          // Holds two flags per slot. If slot 0 has loaded and slot 2 is still loading, the
          // connected bits of 0 and 2 are set but only the loaded bit of 0.
          uint32_t word = 0;
          for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
            ScopedMutexLock lock(&slotMutexes[i]);
            ConnectionSlot *slot = connectionSlots[i].get();
            if (slot == nullptr || !slot->isConnected()) continue;
            word |= NetworkMessageLoadingStatus::connectedBit(i);
            if (slot->isReady()) word |= NetworkMessageLoadingStatus::loadedBit(i);
          }
          NetworkMessageLoadingStatus loadingStatus(word);
          // A second loop, because the word must cover all slots before the first client receives
          // it.
          for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
            ScopedMutexLock lock(&slotMutexes[i]);
            ConnectionSlot *slot = connectionSlots[i].get();
            if (slot != nullptr && slot->isConnected()) slot->sendMessage(&loadingStatus);
          }
          std::this_thread::yield();
        }
      }
      // Events are handled in every pass, since this loop occupies the main thread and a cancel
      // request could not arrive otherwise.
      if (eventPump) {
        eventPump();
      } else {
        Shared::Platform::Window::handleEvent();
      }
    }

    // Tested before the ready messages go out, so a cancel wins even if the last client became
    // ready in the same pass.
    if (logger.getCancelLoading()) {
      failReadyWait("GameCancelledByUser", "");
      quitGame(true);
      return;
    }
    // Without a checksum the clients are sent 0.
    const uint32_t sum = checksum != nullptr ? checksum->getSum() : 0;
    NetworkMessageReady ready(sum);
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock lock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      if (slot == nullptr || !slot->isConnected()) continue;
      slot->sendMessage(&ready);
      slot->setGameStarted(true);
    }
    gameStartedAt = ConnectionSlot::currentTime();
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    KORVANE_TRACE(SystemFlags::debugNetwork, " error detected [%s]\n", e.what());
    DisplayErrorMessage(e.what());
  }
}

// Looks at the slot's next message without consuming it and reports its type, whether it is
// incomplete and whether the client was refused. The caller holds the slot's lock and keeps
// partialSince between calls, one value per slot.
ServerInterface::WaitingMessage ServerInterface::peekWaitingMessage(ConnectionSlot *slot,
                                                                    int64_t nowMillis,
                                                                    int64_t &partialSince) {
  WaitingMessage waiting;
  // Keeps the socket alive until the return, even if the slot lets go of it during the calls
  // below.
  const std::shared_ptr<Shared::Platform::Socket> held = slot->holdSocket();
  std::string refusal;
  try {
    waiting.type = static_cast<NetworkMessageType>(slot->getNextMessageType());
  } catch (const std::exception &e) {
    refusal = e.what();
  }
  // nmtInvalid can mean either that nothing has arrived or that the first byte is 0. The second
  // case would never resolve by waiting, so it is refused at once.
  if (refusal.empty() && waiting.type == nmtInvalid && held != nullptr &&
      startsWithZeroByte(*held)) {
    refusal = "a message of unknown type 0";
  }
  if (refusal.empty() && waiting.type != nmtInvalid && held != nullptr &&
      !wholeMessageWaiting(*held, waiting.type)) {
    // Only the first sighting sets the time, so further bytes do not extend the limit. A message
    // first seen incomplete at 4000 is refused once the clock passes 4000 plus
    // partialMessageMilliseconds.
    if (partialSince < 0) partialSince = nowMillis;
    waiting.incomplete = true;
    // Every other player stays at the loading screen while this one's record is awaited.
    if (nowMillis - partialSince > partialMessageMilliseconds) {
      refusal = "a message of type " + std::to_string(waiting.type) + " that stopped short for " +
                std::to_string(partialMessageMilliseconds / 1000) + " seconds";
    }
  } else {
    // Nothing partial is waiting any more, so the next incomplete message gets the full time
    // again.
    partialSince = -1;
  }
  if (!refusal.empty()) {
    // Each refusal text is worded to be continued here, for example "a message of unknown type 0
    // while the match loads".
    slot->refuseClient(refusal + " while the match loads");
    partialSince = -1;
    waiting.refused = true;
  }
  return waiting;
}

// Tells the clients and the host why the wait ended: one chat message for each language in use
// among the network players, then the host's own error message. Ending the game is left to the
// caller.
void ServerInterface::failReadyWait(const std::string &key, const std::string &english) {
  Lang &lang = Lang::getInstance();
  // Without an English text the key is the text: its translation, whichever it is.
  auto textFor = [&](const std::string &language) {
    if (english.empty()) return textInLanguage(key, lang.get(key), language);
    // If the host's language data lacks the key, every language gets the English text.
    return lang.hasString(key) ? textInLanguage(key, english, language) : english;
  };
  for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
    sendTextMessage(textFor(language), -1, lang.isCurrentLanguage(language), language);
  }
  DisplayErrorMessage(textFor(lang.getLanguage()));
  // Clears the cancel request, so that it is not still set when loading is next checked.
  Logger::getInstance().setCancelLoading(false);
}

}  // namespace Game
}  // namespace Vrell
