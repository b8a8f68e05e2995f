/*
 * Runs the host's side of a match: it keeps at most one connection slot per player position, lets
 * clients in, passes chat and broadcasts to them, and gathers their orders into the command list
 * of a keyframe. A pass over the slots collects their sockets, signals the slots that have work,
 * waits for them and then takes their orders. Each position has its own mutex, which guards the
 * slot there. A slot that leaves is closed at once but may be destroyed later, and texts that
 * arise under locks are queued and sent afterwards.
 */
#include "network/server_interface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "map/map_preview.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_text.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Mutex;
using Shared::Platform::PLATFORM_SOCKET;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

// These are starting values only: readLagLimits replaces them with the configured ones. They are
// static, so a value read for one host is the fallback for the next host in the same process.
double ServerInterface::maxFrameCountLagAllowed = 25;
double ServerInterface::maxFrameCountLagAllowedEver = 35;
double ServerInterface::maxClientLagTimeAllowedEver = 45;
double ServerInterface::maxClientLagTimeAllowed = 30;
double ServerInterface::warnFrameCountLagPercent = 0.65;

namespace {

// One clock for the host and its slots, so that ages compare with the slots' own times.
int64_t nowSeconds() {
  return ConnectionSlot::currentTime();
}

// A slot lock taken unless the caller already holds it.
class OptionalSlotLock {
 public:
  // With take false the mutex stays null, and the destructor then unlocks nothing. removeSlot and
  // broadcastMessage rely on this when their caller names the slot that it has locked already.
  OptionalSlotLock(Mutex *mutex, bool take) : mutex(take ? mutex : nullptr) {
    if (this->mutex != nullptr) this->mutex->p();
  }
  ~OptionalSlotLock() {
    if (mutex != nullptr) mutex->v();
  }
  // A copy would unlock the same mutex a second time.
  OptionalSlotLock(const OptionalSlotLock &) = delete;
  OptionalSlotLock &operator=(const OptionalSlotLock &) = delete;

 private:
  Mutex *mutex;
};

// site: the operation that was handed the index, which the error names.
void checkPlayerIndex(int index, const char *what, const Shared::Util::SourceSite &site) {
  // Accepts 0 up to maxSlots - 1 and raises an error otherwise, before the index is used on the
  // slot arrays, which have no range test of their own in the callers.
  if (index < 0 || index >= ServerInterface::maxSlots) {
    throw korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_SHORT_FORMAT " %s is invalid = %d", KORVANE_SITE_ARGS(site), what, index));
  }
}

// One folder gives that folder and an empty text; no folder gives two empty texts. Folders after
// the second are left out.
std::pair<std::string, std::string> firstTwo(const std::vector<std::string> &folders) {
  return {folders.empty() ? "" : folders[0], folders.size() > 1 ? folders[1] : ""};
}

}  // namespace

// The calling thread is recorded as the main thread, the one on which retireSlot may destroy a
// slot. The game socket is only prepared here, and addSlot binds it to gamePort. The content is
// read before the transfer server starts, so a host without maps, tilesets or tech trees raises an
// error before that thread exists.
ServerInterface::ServerInterface(bool publishEnabled) : mainThreadId(std::this_thread::get_id()) {
  const Config &config = Config::getInstance();

  statusSocket = std::make_unique<Shared::Platform::ServerSocket>(true);
  // The status port is optional: when it cannot be bound, for example because another process
  // holds it, the error is logged and the host goes on.
  try {
    statusSocket->setBlock(false);
    statusSocket->setBindAddress(config.getString("ServerAdminBindAddress", "127.0.0.1"));
    statusSocket->bind(config.getInt("ServerAdminPort", "61355"));
    statusSocket->listen(5);
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_FORMAT
                             " Warning Server admin port bind/listen error:\n%s\n",
                             KORVANE_LOCATION_ARGS, e.what());
  }

  readLagLimits();

  gameSocket.setBlock(false);
  gamePort = config.getInt("PortServer", "61357");

  readHostContent();
  if (config.getBool("EnableFTPServer", "true")) startFtpServer(publishEnabled);

  ScopedMutexLock lock(&publishMutex);
  startPublishThread();
}

// Does nothing when a thread exists already, or when the host neither needs publishing nor runs
// headless. The caller must hold publishMutex, because the thread pointer is tested and set here
// without locking.
void ServerInterface::startPublishThread() {
  if (publishToMasterserverThread != nullptr ||
      (!needToRepublishToMasterserver && !Shared::Platform::RuntimeFlags::headless)) {
    return;
  }
  publishToMasterserverThread =
      new Shared::PlatformCommon::SimpleTaskThread(this, 0, publishPeriodMilliseconds, false);
  publishToMasterserverThread->setUniqueID(
      Shared::Util::formatText("%s_%d", KORVANE_SOURCE_FILE, __LINE__));
  publishToMasterserverThread->start();
}

void ServerInterface::readLagLimits() {
  const Config &config = Config::getInstance();
  auto readInteger = [&](const char *key, double &limit) {
    // The current value doubles as the fallback: 25 is handed over as "25", so an absent setting
    // leaves the limit as it was. The cast drops a fraction, which is why only the four
    // whole-number limits go this way.
    const std::string current = std::to_string(static_cast<int>(limit));
    limit = config.getInt(key, current.c_str());
  };
  readInteger("MaxFrameCountLagAllowed", maxFrameCountLagAllowed);
  readInteger("MaxFrameCountLagAllowedEver", maxFrameCountLagAllowedEver);
  readInteger("MaxClientLagTimeAllowedEver", maxClientLagTimeAllowedEver);
  readInteger("MaxClientLagTimeAllowed", maxClientLagTimeAllowed);
  // The share keeps two decimals, so 0.65 is handed over as "0.65"; the whole-number route above
  // would turn it into 0.
  const std::string percent = Shared::Util::formatText("%.2f", warnFrameCountLagPercent);
  warnFrameCountLagPercent = config.getFloat("WarnFrameCountLagPercent", percent.c_str());
  KORVANE_TRACE(SystemFlags::debugSystem,
                " lag limits: frames %.0f (ever %.0f), seconds %.0f (ever %.0f), warn at %.2f\n",
                maxFrameCountLagAllowed, maxFrameCountLagAllowedEver, maxClientLagTimeAllowed,
                maxClientLagTimeAllowedEver, warnFrameCountLagPercent);
}

// Fills the three lists in the order maps, tilesets, tech trees, and raises an error at the first
// kind of which nothing is found. A host that gets past this has at least one of each.
void ServerInterface::readHostContent() {
  const Config &config = Config::getInstance();
  hostMapFiles = Shared::Map::MapPreview::findAllValidMaps(config.getPathListForType(dfMaps), "");
  std::sort(hostMapFiles.begin(), hostMapFiles.end());
  if (hostMapFiles.empty()) throw korvane_runtime_error("No maps were found!");
  Shared::PlatformCommon::findDirsInPathList(config.getPathListForType(dfTilesets),
                                             hostTilesetFiles);
  if (hostTilesetFiles.empty()) throw korvane_runtime_error("No tile-sets were found!");
  Shared::PlatformCommon::findDirsInPathList(config.getPathListForType(dfTechs), hostTechtreeFiles);
  if (hostTechtreeFiles.empty()) throw korvane_runtime_error("No tech-trees were found!");
}

void ServerInterface::startFtpServer(bool publishEnabled) {
  const Config &config = Config::getInstance();
  const std::string port = std::to_string(Shared::Platform::ServerSocket::getFTPServerPort());
  // The port now in force serves as the fallback. The setter must run before the server is built,
  // because the constructor call below reads the port back through getFTPServerPort.
  Shared::Platform::ServerSocket::setFTPServerPort(config.getInt("FTPServerPort", port.c_str()));
  const bool tilesetTransfers = config.getBool("EnableFTPServerInternetTilesetXfer", "true");
  const bool techtreeTransfers = config.getBool("EnableFTPServerInternetTechtreeXfer", "true");
  const std::string tempFilesPath = writableDataFolder() + "temp/";
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf("Temp files path [%s]\n", tempFilesPath.c_str());
  }
  // Clients ask for tech trees and tilesets as archives; the host keeps them as folders.
  Shared::PlatformCommon::ContentArchiveSettings archives;
  archives.extension = config.getString("FileArchiveExtension", "");
  archives.command = config.getString("FileArchiveCompressCommand", "");
  archives.parameters = config.getString("FileArchiveCompressCommandParameters", "");
  archives.successResult = config.getInt("FileArchiveExtractCommandSuccessResult", "0");
  // The fallback of 1073741824 bytes is 1 GiB, that is 1024 * 1024 * 1024.
  archives.maxBytes = config.getInt("FileDownloadMaxBytes", "1073741824");
  archives.maxEntries = config.getInt("FileArchiveMaxEntries", "20000");
  archives.workFolder = tempFilesPath + "archives/";
  // The archive settings belong to the server class and not to one object, so they can be in place
  // before the thread is created and started.
  Shared::PlatformCommon::FTPServerThread::setContentArchives(archives);
  ftpServer = std::make_unique<Shared::PlatformCommon::FTPServerThread>(
      firstTwo(config.getPathListForType(dfMaps)), firstTwo(config.getPathListForType(dfTilesets)),
      firstTwo(config.getPathListForType(dfTechs)), publishEnabled, tilesetTransfers,
      techtreeTransfers, Shared::Platform::ServerSocket::getFTPServerPort(), maxSlots, this,
      tempFilesPath);
  ftpServer->start();
}

Shared::Platform::Socket *ServerInterface::getSocket(bool) {
  return &gameSocket;
}

// A negative index asks for the host's own faction. When the settings name no such faction, or
// hold an empty name for it, the configured player name is used, with the machine's host name as
// the fallback when none is configured.
std::string ServerInterface::getHumanPlayerName(int index) {
  const std::string name = Config::getInstance().getString(
      "NetPlayerName", Shared::Platform::Socket::getHostName().c_str());
  if (index < 0) index = gameSettings.getThisFactionIndex();
  if (index < 0) return name;
  const std::string playerName = gameSettings.getNetworkPlayerName(index);
  return playerName.empty() ? name : playerName;
}

// Returns a start location, not a faction index, because slots and messages are numbered by
// position. A host that plays faction 0 at start location 2 gets 2.
int ServerInterface::getHumanPlayerIndex() const {
  return gameSettings.getStartLocationIndex(gameSettings.getThisFactionIndex());
}

bool ServerInterface::hasPublishThread() {
  ScopedMutexLock lock(&publishMutex);
  return publishToMasterserverThread != nullptr;
}

int64_t ServerInterface::getLastPublishAt() {
  ScopedMutexLock lock(&publishMutex);
  return lastPublishAt;
}

// A position without a slot writes no node, so a node's place in the list does not tell its
// position: slots at 0 and 3 give two nodes in a row. Each slot is locked only while its own node
// is written.
void ServerInterface::saveGame(Shared::Xml::XmlNode *rootNode) {
  Shared::Xml::XmlNode *node = rootNode->addChild("ServerInterface");
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr) continue;
    Shared::Xml::XmlNode *slotNode = node->addChild("Slot");
    slotNode->addAttribute("isconnected", slot->isConnected() ? "1" : "0");
    slotNode->addAttribute("sessionkey", std::to_string(slot->getSessionKey()));
    slotNode->addAttribute("ipaddress", slot->getIpAddress());
    slotNode->addAttribute("name", slot->getName());
    slotNode->addAttribute("uuid", slot->getPlayerUUID());
  }
}

// --- What the slots ask ---

bool ServerInterface::isClientConnected(int index) {
  // The index must lie from 0 to maxSlots - 1, which is not tested here. An empty position counts
  // as not connected.
  ScopedMutexLock lock(&slotMutexes[index]);
  return connectionSlots[index] != nullptr && connectionSlots[index]->isConnected();
}

// Gives null for an empty position. The slot stays owned by connectionSlots and its lock is free
// again on return, so the pointer is good only until the slot is removed and destroyed.
ConnectionSlot *ServerInterface::getSlot(int index) {
  ScopedMutexLock lock(&slotMutexes[index]);
  return connectionSlots[index].get();
}

int ServerInterface::getSlotCount() {
  int count = 0;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr) ++count;
  }
  return count;
}

// A client that is connected but has not introduced itself counts only when handshakedOnly is
// false: three connected clients, one of them without an introduction, give 3 or 2.
int ServerInterface::getConnectedSlotCount(bool handshakedOnly) {
  int count = 0;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot != nullptr && slot->isConnected() && (!handshakedOnly || slot->getGotIntro())) {
      ++count;
    }
  }
  return count;
}

bool ServerInterface::isAnyClientConnected() {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    if (isClientConnected(i)) return true;
  }
  return false;
}

SwitchSetupRequest **ServerInterface::getSwitchSetupRequests() {
  ScopedMutexLock lock(&switchRequestMutex);
  return switchSetupRequests;
}

SwitchSetupRequest *ServerInterface::getSwitchSetupRequest(int index) {
  ScopedMutexLock lock(&switchRequestMutex);
  return switchSetupRequests[index];
}

void ServerInterface::setSwitchSetupRequest(int index, SwitchSetupRequest *request) {
  ScopedMutexLock lock(&switchRequestMutex);
  switchSetupRequests[index] = request;
}

int ServerInterface::getGameSettingsUpdateCount() {
  ScopedMutexLock lock(&serverMutex);
  return gameSettingsUpdateCount;
}

void ServerInterface::setFtpServerInternetEnabled(bool enabled) {
  if (ftpServer != nullptr) ftpServer->setInternetEnabled(enabled, false);
}

void ServerInterface::registerClientServerAddress(uint32_t clientIp, uint32_t hostIp) {
  Shared::PlatformCommon::FTPServerThread::addClientToServerIPAddress(clientIp, hostIp);
}

// The server was handed a pointer to this host, so its thread is waited for before the object
// goes. A second call finds no server and returns.
void ServerInterface::stopFtpServer() {
  if (ftpServer == nullptr) return;
  ftpServer->shutdownAndWait();
  ftpServer.reset();
}

void ServerInterface::shutdownPublishThread() {
  Shared::PlatformCommon::SimpleTaskThread *thread = nullptr;
  {
    ScopedMutexLock lock(&publishMutex);
    if (publishToMasterserverThread == nullptr) return;
    thread = publishToMasterserverThread;
    // Quit is signalled under the lock, while the pointer is kept in a local variable so that the
    // polling below can do without it.
    thread->signalQuit();
  }
  // publishMutex is not held through the poll: a pass that has begun waits for it, and held
  // here it could never end, so the thread would outlast the wait and run its pass on a host
  // that is going. Taking it in turn waits out a pass that runs (a notice may wait for a slow
  // master server) instead of spinning through it. Only this thread changes the thread pointer.
  const auto start = std::chrono::steady_clock::now();
  // The limit is tested between turns at the mutex, so a pass that holds publishMutex for long can
  // stretch the wait beyond 15 seconds.
  while (!thread->canShutdown(false) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    { ScopedMutexLock turn(&publishMutex); }
    std::this_thread::yield();
  }
  ScopedMutexLock lock(&publishMutex);
  if (thread->canShutdown(true)) delete thread;
  publishToMasterserverThread = nullptr;
}

// --- Slots ---

void ServerInterface::retireSlot(std::unique_ptr<ConnectionSlot> slot, bool mayDestroyNow) {
  if (slot == nullptr) return;
  // The connection is closed at once, whichever thread runs this, and only the destruction may be
  // put off. The slot dies on return when the main thread calls with mayDestroyNow set; otherwise
  // it rests in retiredSlots until deleteRetiredSlots runs. Destroying a slot waits for its
  // thread, which must not happen under a lock that this thread may need.
  slot->close();
  if (mayDestroyNow && std::this_thread::get_id() == mainThreadId) return;  // destroyed here
  ScopedMutexLock lock(&retiredSlotsMutex);
  retiredSlots.push_back(std::move(slot));
}

void ServerInterface::deleteRetiredSlots() {
  // The list is swapped into a local one so that the destructors run after the mutex is released,
  // and retireSlot can add to retiredSlots in the meantime.
  std::vector<std::unique_ptr<ConnectionSlot>> gone;
  {
    ScopedMutexLock lock(&retiredSlotsMutex);
    gone.swap(retiredSlots);
  }
}

void ServerInterface::addSlot(int playerIndex) {
  addSlot(playerIndex, false);
}

// Puts a fresh slot at the position and retires the one that was there, which disconnects its
// client. The new slot is built before the position's lock is taken, and the old one is only moved
// out under the locks; closing it waits until this function has released them.
void ServerInterface::addSlot(int playerIndex, bool callerHoldsSlotLock) {
  checkPlayerIndex(playerIndex, "playerIndex", KORVANE_HERE);
  std::unique_ptr<ConnectionSlot> old;
  {
    ScopedMutexLock server(&serverMutex);
    if (statusSocket != nullptr && !statusSocket->isSocketValid()) statusSocket->listen(5);
    {
      ScopedMutexLock socketLock(&gameSocketMutex);
      // Binding is left to the moment a slot is added, so a host without slots does not occupy the
      // game port. Later calls find the port bound and skip this.
      if (!gameSocket.isPortBound()) gameSocket.bind(gamePort);
    }
    auto slot = std::make_unique<ConnectionSlot>(this, playerIndex);
    ScopedMutexLock lock(&slotMutexes[playerIndex]);
    old = std::move(connectionSlots[playerIndex]);
    connectionSlots[playerIndex] = std::move(slot);
  }
  // A caller that holds this slot's lock (the listener check) must not wait for its thread.
  retireSlot(std::move(old), !callerHoldsSlotLock);
  refreshListenBacklog();
}

void ServerInterface::removeSlot(int playerIndex, int lockedSlotIndex) {
  // A negative lockedSlotIndex says that the caller holds no slot lock, which permits destruction
  // on the spot. A caller that does hold one gets the destruction put off.
  removeSlot(playerIndex, lockedSlotIndex, lockedSlotIndex < 0, false);
}

void ServerInterface::removeSlot(int playerIndex, int lockedSlotIndex, bool mayDestroyNow,
                                 bool onlyUnconnected) {
  checkPlayerIndex(playerIndex, "playerIndex", KORVANE_HERE);
  std::unique_ptr<ConnectionSlot> slot;
  std::vector<std::pair<std::string, std::string>> lines;  // language, text
  {
    ScopedMutexLock server(&serverMutex);
    OptionalSlotLock lock(&slotMutexes[playerIndex], playerIndex != lockedSlotIndex);
    // The entry may have taken a client since the caller looked at it.
    if (onlyUnconnected && connectionSlots[playerIndex] != nullptr &&
        connectionSlots[playerIndex]->isConnected()) {
      return;
    }
    slot = std::move(connectionSlots[playerIndex]);
    // A time above 0 shows that the client has sent command lists and so took part in the match.
    // One that leaves before that is removed without a line to the others.
    if (slot != nullptr && slot->getLastReceiveCommandListTime() > 0) {
      for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
        std::string text = textInLanguage("PlayerDisconnected",
                                          "Player %s, disconnected from the game.", language);
        const std::size_t at = text.find("%s");
        // The name goes in by plain replacement and not by formatting, so a percent sign in a
        // translation or in a player's name is never read as a conversion. Only the first %s is
        // replaced.
        if (at != std::string::npos) text.replace(at, 2, slot->getName());
        if (text.size() > 4094) text.resize(4094);
        lines.emplace_back(language, text);
      }
    }
  }
  retireSlot(std::move(slot), mayDestroyNow);
  refreshListenBacklog();
  // One line is queued for each language in use, but the host shows only the one in its own:
  // English and German players with an English host make two lines and one echo. Queueing also
  // suits a caller that still holds a slot lock, since sending would take the slot locks.
  for (const auto &[language, text] : lines) {
    queueTextMessage(text, -1, Lang::getInstance().isCurrentLanguage(language), language);
  }
}

// Moves a client to another position by exchanging two slots. The target must be an existing slot
// without a socket; an empty position, a taken one or the same index gives false and changes
// nothing.
bool ServerInterface::switchSlot(int fromPlayerIndex, int toPlayerIndex) {
  checkPlayerIndex(fromPlayerIndex, "fromPlayerIndex", KORVANE_HERE);
  checkPlayerIndex(toPlayerIndex, "toPlayerIndex", KORVANE_HERE);
  if (fromPlayerIndex == toPlayerIndex) return false;
  {
    ScopedMutexLock server(&serverMutex);
    // serverMutex stays held while both slot locks are taken, so two switches in opposite
    // directions cannot each hold one lock and wait for the other.
    ScopedMutexLock from(&slotMutexes[fromPlayerIndex]);
    ScopedMutexLock to(&slotMutexes[toPlayerIndex]);
    ConnectionSlot *target = connectionSlots[toPlayerIndex].get();
    ConnectionSlot *source = connectionSlots[fromPlayerIndex].get();
    if (target == nullptr || target->hasValidSocket() || source == nullptr) return false;
    // A slot knows its own position, so both numbers are changed along with the places in the
    // array. After the swap the client sits at toPlayerIndex, and the message tells it the new
    // number.
    source->setPlayerIndex(toPlayerIndex);
    target->setPlayerIndex(fromPlayerIndex);
    std::swap(connectionSlots[fromPlayerIndex], connectionSlots[toPlayerIndex]);
    PlayerIndexMessage message(toPlayerIndex);
    connectionSlots[toPlayerIndex]->sendMessage(&message);
  }
  refreshListenBacklog();
  return true;
}

// Open means that a slot exists and has no client yet. A position without a slot is not open, as
// nothing there could take a connection.
int ServerInterface::countOpenSlots() {
  int count = 0;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr && !connectionSlots[i]->isConnected()) ++count;
  }
  return count;
}

int ServerInterface::countUnintroducedSlots() {
  int count = 0;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot != nullptr && slot->isConnected() && !slot->getGotIntro()) ++count;
  }
  return count;
}

void ServerInterface::refreshListenBacklog() {
  // Once a match has begun that nobody can join, the backlog is left as it is.
  if (gameInitiated && !inGameJoinAllowed) return;
  ScopedMutexLock socketLock(&gameSocketMutex);
  // A position held by a connection that has not introduced itself may come free at any time:
  // a newcomer's connection is let in to wait for it.
  const int positions = countOpenSlots() + (gameInitiated ? 0 : countUnintroducedSlots());
  // The system drops a connection that finds the queue full, and its client tries again only
  // after 1, 3 and 7 seconds: a queue just the size of the open positions would let one address
  // that reconnects faster than the host's updates (a blocked one included) keep everybody else
  // out. Surplus connections are turned away by the host itself, blocked ones at the accept.
  constexpr int queueHeadroom = 16;
  // Before the match, two open positions and one client that has not introduced itself make 3
  // positions and a backlog of 3 + 16 = 19. Without such a position the backlog is 0, with no
  // headroom added.
  gameSocket.listen(positions > 0 ? positions + queueHeadroom : 0);
}

// Hands out the connection that has waited longest, or null when none waits. It was counted as
// unintroduced when it was queued, and that count is not given back here: it goes along with the
// connection.
std::shared_ptr<Shared::Platform::Socket> ServerInterface::takeWaitingConnection() {
  ScopedMutexLock lock(&waitingConnectionsMutex);
  if (waitingConnections.empty()) return nullptr;
  std::shared_ptr<Shared::Platform::Socket> waiting = waitingConnections.front().first;
  waitingConnections.pop_front();
  return waiting;
}

// Works only in a launched match that can be joined, and at most once per listenerCheckSeconds. A
// position whose faction is neither human nor closed gets a slot, so that a client can take it
// over. A slot there that has no client and no longer accepts one is removed, and a later check
// finds the position empty and opens a new slot.
void ServerInterface::checkListenerSlots() {
  if (!launched || !inGameJoinAllowed ||
      nowSeconds() - lastListenerCheckAt < listenerCheckSeconds) {
    return;
  }
  lastListenerCheckAt = nowSeconds();
  const bool blocking = Config::getInstance().getBool("EnableInGameBlockingSockets", "true");
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    int factionIndex = -1;
    // Slots are numbered by start location but the settings by faction, so the faction is searched
    // for by its location. With faction 3 at location 1, position 1 leads to 3.
    for (int f = 0; f < maxSlots; ++f) {
      if (gameSettings.getStartLocationIndex(f) == i) {
        factionIndex = f;
        break;
      }
    }
    // A closed position leaves its start location to no faction, and nobody can join there.
    if (factionIndex < 0) continue;
    const ControlType control = gameSettings.getFactionControl(factionIndex);
    if (control == ctClosed || control == ctHuman) continue;
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    const std::string typeName = gameSettings.getFactionTypeName(factionIndex);
    if (slot == nullptr) {
      std::printf("Opening slot for in game connections, slot: %d, factionindex: %d name: %s\n", i,
                  factionIndex, typeName.c_str());
      addSlot(i, true);
      // The listener has no socket yet: the slot switches its client's socket once accepted.
      connectionSlots[i]->setAcceptBlocking(blocking);
      connectionSlots[i]->setCanAcceptConnections(true);
    } else if (!slot->getCanAcceptConnections() && !slot->isConnected()) {
      std::printf("Removing slot for in game connections, slot: %d, factionindex: %d name: %s\n", i,
                  factionIndex, typeName.c_str());
      // Naming i as the locked slot as well keeps removeSlot from locking it again and leaves the
      // destruction to deleteRetiredSlots.
      removeSlot(i, i);
    }
  }
}

ConnectionSlot *ServerInterface::findSlotByUuid(const std::string &uuid, bool unconnectedOnly) {
  // An empty identifier stands for nobody, so it must not match a slot that holds an empty one
  // too.
  if (uuid.empty()) return nullptr;
  ConnectionSlot *found = nullptr;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr || slot->getPlayerUUID() != uuid) continue;
    if (unconnectedOnly && slot->isConnected()) continue;
    // When several slots carry the same identifier, the one connected earliest wins; equal times
    // keep the lower position.
    if (found == nullptr || slot->getConnectedTime() < found->getConnectedTime()) found = slot;
  }
  return found;
}

// --- Chat and broadcast ---

void ServerInterface::sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                                      const std::string &targetLanguage) {
  sendTextMessage(text, teamIndex, echoLocal, targetLanguage, -1);
}

// lockedSlotIndex is passed on to broadcastMessage, which then leaves that slot's lock to the
// caller; -1 says that none is held. The local echo is built from the message and not from the
// arguments, so the host shows the text as the message holds it.
void ServerInterface::sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                                      const std::string &targetLanguage, int lockedSlotIndex) {
  NetworkMessageText message(text, teamIndex, getHumanPlayerIndex(), targetLanguage);
  broadcastMessage(&message, -1, lockedSlotIndex);
  if (echoLocal) {
    addChatInfo(ChatInfo(message.getText(), message.getTeamIndex(), message.getPlayerIndex(),
                         message.getTargetLanguage()));
  }
}

void ServerInterface::queueTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                                       const std::string &targetLanguage) {
  ScopedMutexLock lock(&textMessageQueueMutex);
  textMessageQueue.push_back({text, teamIndex, echoLocal, targetLanguage});
}

void ServerInterface::processTextMessageQueue() {
  // Taken out under the lock and sent outside it: a slot thread queues while it holds slot locks,
  // which the sends take.
  std::vector<QueuedTextMessage> lines;
  {
    ScopedMutexLock lock(&textMessageQueueMutex);
    // A line queued while the loop below sends lands in the emptied list and waits for the next
    // call.
    lines.swap(textMessageQueue);
  }
  for (const QueuedTextMessage &line : lines) {
    sendTextMessage(line.text, line.teamIndex, line.echoLocal, line.targetLanguage);
  }
}

// Takes ownership of the message, which must therefore come from new and must not be used by the
// caller afterwards. excludeSlot is the position to leave out when it is sent, or -1 for none.
void ServerInterface::queueBroadcastMessage(NetworkMessage *networkMessage, int excludeSlot) {
  ScopedMutexLock lock(&broadcastMessageQueueMutex);
  broadcastMessageQueue.emplace_back(std::unique_ptr<NetworkMessage>(networkMessage), excludeSlot);
}

// Sends the message to the connected slots except excludeSlot, with one slot locked at a time, and
// leaves its ownership with the caller. When a broadcast is already running, a text goes to the
// queue instead, while a message of another kind is sent all the same.
void ServerInterface::broadcastMessage(NetworkMessage *networkMessage, int excludeSlot,
                                       int lockedSlotIndex) {
  try {
    {
      ScopedMutexLock lock(&broadcastInProgressMutex);
      if (broadcastInProgress) {
        if (auto *text = dynamic_cast<NetworkMessageText *>(networkMessage)) {
          // Released early so that this mutex is not held while the one of the queue is taken.
          lock.release();
          // The queue deletes what it holds and the caller keeps its own message, so the queue
          // needs a copy.
          queueBroadcastMessage(new NetworkMessageText(*text), excludeSlot);
          return;
        }
      }
      broadcastInProgress = true;
    }
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      bool prune = false;
      {
        OptionalSlotLock lock(&slotMutexes[i], i != lockedSlotIndex);
        ConnectionSlot *slot = connectionSlots[i].get();
        if (slot == nullptr) continue;
        if (i != excludeSlot && slot->isConnected()) slot->sendMessage(networkMessage);
        // In a match that nobody can join, a lost client has no way back, so its slot is removed
        // in passing.
        prune = gameInitiated && !inGameJoinAllowed && !slot->isConnected();
      }
      // Removal takes serverMutex, which comes before the slot locks: only after this slot's
      // lock is released. The slot itself waits for the next update, as the caller may hold
      // serverMutex.
      if (prune) removeSlot(i, lockedSlotIndex, false, true);
    }
    ScopedMutexLock lock(&broadcastInProgressMutex);
    broadcastInProgress = false;
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    {
      ScopedMutexLock lock(&broadcastInProgressMutex);
      // The flag must be cleared before the error text is sent, or that text would find a
      // broadcast in progress and go to the queue.
      broadcastInProgress = false;
    }
    sendTextMessage(e.what(), -1, true, "", lockedSlotIndex);
  }
}

// Unlike broadcastMessage this neither marks a broadcast as running nor removes lost slots, and a
// text goes out at once even while another broadcast runs. An error is shown on the host and not
// sent as chat.
void ServerInterface::broadcastMessageToConnectedClients(NetworkMessage *networkMessage,
                                                         int excludeSlot) {
  try {
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      ScopedMutexLock lock(&slotMutexes[i]);
      ConnectionSlot *slot = connectionSlots[i].get();
      if (i != excludeSlot && slot != nullptr && slot->isConnected()) {
        slot->sendMessage(networkMessage);
      }
    }
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    DisplayErrorMessage(e.what());
  }
}

// --- Slot polling ---

void ServerInterface::dropStalledHandshakes() {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr) connectionSlots[i]->validateConnection();
  }
  // With every position taken no slot accepts, and the pending connections of one address would
  // fill the queue ahead of everybody else's: they are refused here, each one counted against an
  // address that holds its share of silent connections, until that address is blocked.
  // Those still waiting when the introduction's limit passed, or once the match started, give up.
  {
    ScopedMutexLock lock(&waitingConnectionsMutex);
    // Connections are added at the back, so the oldest stands first and the loop may stop at the
    // first one still within its time. Once the match has begun, the whole queue is emptied.
    while (!waitingConnections.empty() &&
           (gameInitiated || static_cast<double>(nowSeconds() - waitingConnections.front().second) >
                                 ConnectionSlot::introductionTimeoutSeconds)) {
      const std::shared_ptr<Shared::Platform::Socket> waiting = waitingConnections.front().first;
      waitingConnections.pop_front();
      const std::string address = waiting->getPeerAddress();
      // Gives back the count that admitUnintroducedConnection took when the connection was queued.
      // Without it the address would keep a share for a connection that is gone.
      releaseUnintroducedConnection(address);
      ConnectionSlot::logRefusal(address, "no position came free for it");
      waiting->disconnectSocket();
    }
  }
  if (!gameInitiated && countOpenSlots() == 0) refuseConnectionsWhileFull();
}

void ServerInterface::refuseConnectionsWhileFull() {
  // A few per update: the host's pass stays short however many wait.
  constexpr int maxRefusalsPerUpdate = 16;
  const bool mayComeFree = countUnintroducedSlots() > 0;
  // Data on a listening socket means a pending connection, so the loop ends as soon as none is
  // left, at the latest after 16.
  for (int i = 0; i < maxRefusalsPerUpdate && gameSocket.hasDataToRead(); ++i) {
    std::shared_ptr<Shared::Platform::Socket> pending = gameSocket.accept(false);
    // A blocked address's connection is closed by the accept itself.
    if (pending == nullptr) continue;
    const std::string address = pending->getPeerAddress();
    // Admission counts the connection against its address. A connection that is queued keeps its
    // count while it waits, and one turned away for want of a place gives it back at once. One
    // that was not admitted has nothing to give back and is reported as a bad attempt.
    if (admitUnintroducedConnection(address)) {
      if (mayComeFree) {
        ScopedMutexLock lock(&waitingConnectionsMutex);
        // At most maxSlots connections wait. With the queue full the next one is turned away, even
        // though a position may still come free.
        if (waitingConnections.size() < static_cast<std::size_t>(maxSlots)) {
          waitingConnections.emplace_back(std::move(pending), nowSeconds());
          continue;
        }
      }
      releaseUnintroducedConnection(address);
      ConnectionSlot::logRefusal(address, "every position is taken");
    } else {
      ConnectionSlot::logRefusal(address,
                                 "too many of its connections have not introduced "
                                 "themselves");
      notifyBadClientConnectAttempt(address);
    }
    pending->disconnectSocket();
  }
}

// Each valid socket enters the map as not triggered. signalSlotsToUpdate looks the flags up by the
// same socket number, so a slot that gets its socket after this call counts there as not
// triggered, too.
void ServerInterface::collectSlotSockets(std::map<PLATFORM_SOCKET, bool> &socketTriggeredList) {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot != nullptr && slot->hasValidSocket()) socketTriggeredList[slot->getSocketId()] = false;
  }
}

void ServerInterface::fillSlotEvent(ConnectionSlot *connectionSlot, int slotIndex,
                                    bool socketTriggered, ConnectionSlotEvent *event) {
  event->triggerId = slotIndex;
  event->connectionSlot = connectionSlot;
  event->eventType = eventReceiveSocketData;
  event->networkMessage = nullptr;
  event->socketTriggered = socketTriggered;
  // The numbers rise by one per event and begin again at 1 after maxSlotEventId, so the counter
  // cannot overflow.
  if (++nextSlotEventId > maxSlotEventId) nextSlotEventId = 1;
  event->eventId = nextSlotEventId;
}

// The event is filled in even when it is not handed over. A slot without a client is signalled on
// every call, as it may have a connection to accept; a connected one is signalled only when its
// socket was triggered. The result tells whether the slot's thread was given the event.
bool ServerInterface::signalSlotUpdate(ConnectionSlot *connectionSlot, int slotIndex,
                                       bool socketTriggered, ConnectionSlotEvent *event) {
  fillSlotEvent(connectionSlot, slotIndex, socketTriggered, event);
  if (connectionSlot != nullptr && (socketTriggered || !connectionSlot->isConnected())) {
    connectionSlot->signalUpdate(event);
    return true;
  }
  return false;
}

// Works in one of two ways, chosen by the configuration. Without the new thread manager each slot
// is signalled as the loop reaches it. With it the loop only fills the events and gathers the
// threads, and the controller signals them together at the end. checkForCompletedClients reads the
// same setting and must follow the same way.
void ServerInterface::signalSlotsToUpdate(std::map<PLATFORM_SOCKET, bool> &socketTriggeredList,
                                          ConnectionSlotEventMap &eventList,
                                          std::map<int, bool> &mapSlotSignalledList) {
  const bool newThreadManager = Config::getInstance().getBool("EnableNewThreadManager", "false");
  std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
  if (newThreadManager) slotWorkController.clearSlaves(true);
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    bool triggered = false;
    if (slot != nullptr && slot->hasValidSocket()) {
      triggered = socketTriggeredList[slot->getSocketId()];
    }
    if (!newThreadManager) {
      if (slot == nullptr) continue;
      const bool signalled = signalSlotUpdate(slot, i, triggered, &eventList[i]);
      // Only triggered slots are entered, so checkForCompletedClients does not wait for a slot
      // that was signalled merely to accept a client.
      if (triggered) mapSlotSignalledList[i] = signalled;
      continue;
    }
    // In a match that can be joined, a slot with a socket counts as triggered even without data,
    // so its thread gets work on every pass. The map is changed along with the local flag, so that
    // both tell the same.
    if (slot != nullptr && slot->hasValidSocket() && !triggered && gameInitiated &&
        inGameJoinAllowed) {
      socketTriggeredList[slot->getSocketId()] = true;
      triggered = true;
    }
    // Filled without handing over: the controller hands every event at once below.
    fillSlotEvent(slot, i, triggered, &eventList[i]);
    // A slot without a thread is left out, as nobody could take its event. The others follow the
    // rule of signalSlotUpdate: triggered, or still without a client.
    if (slot != nullptr && slot->getThread() != nullptr && (triggered || !slot->isConnected())) {
      workers.push_back(slot->getThread());
      mapSlotSignalledList[i] = true;
    }
  }
  if (newThreadManager) {
    slotWorkController.setSlaves(workers);
    slotWorkController.signalSlaves(&eventList);
  }
}

// Waits for the signalled slots, up to slotWaitMilliseconds, and gathers the errors of their
// threads. With the thread manager one wait covers them together. Otherwise the slots are polled
// in rounds until a round finds nobody unfinished; a slot that is still busy when the time is up
// is simply left to go on.
void ServerInterface::checkForCompletedClients(std::map<int, bool> &mapSlotSignalledList,
                                               std::vector<std::string> &errorMsgList,
                                               ConnectionSlotEventMap &eventList) {
  auto takeErrors = [&](ConnectionSlot *slot) {
    // The slot's list is emptied after it is read, so a later round does not report the same error
    // twice.
    for (const std::string &error : slot->getThreadErrorList()) {
      if (!error.empty()) errorMsgList.push_back(error);
    }
    slot->clearThreadErrorList();
  };
  if (Config::getInstance().getBool("EnableNewThreadManager", "false")) {
    slotWorkController.waitTillSlavesComplete(slotWaitMilliseconds);
    slotWorkController.clearSlaves(true);
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      if (!mapSlotSignalledList[i]) continue;
      ScopedMutexLock lock(&slotMutexes[i]);
      if (connectionSlots[i] != nullptr) takeErrors(connectionSlots[i].get());
    }
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  std::set<int> completed;
  bool unfinished = true;
  while (!shuttingDown && unfinished &&
         std::chrono::steady_clock::now() - start <
             std::chrono::milliseconds(slotWaitMilliseconds)) {
    unfinished = false;
    for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
      try {
        ScopedMutexLock lock(&slotMutexes[i]);
        ConnectionSlot *slot = connectionSlots[i].get();
        // A slot that lost its client, was not signalled or is busy with a join is passed over, so
        // it cannot use up the waiting time of the others.
        if (slot == nullptr || !slot->isConnected() || !mapSlotSignalledList[i] ||
            slot->getJoinGameInProgress() || completed.count(i) != 0) {
          continue;
        }
        takeErrors(slot);
        if (slot->updateCompleted(&eventList[i])) {
          completed.insert(i);
        } else {
          // The first unfinished slot ends the round, and the next one starts again from position
          // 0. With slots 0 and 2 signalled and 0 done, the second round passes over 0 and asks
          // only 2.
          unfinished = true;
          break;
        }
      } catch (const std::exception &e) {
        SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                                 KORVANE_LOCATION_ARGS, e.what());
        // A slot that raises an error leaves unfinished as it was, so it does not by itself cause
        // another round.
        errorMsgList.push_back(e.what());
      }
    }
  }
}

// Works in two steps: the orders are first copied out under each slot's lock, together with the
// position they came from, and then requested with no slot lock held. Before the match starts
// there is nothing to collect.
void ServerInterface::collectClientCommands() {
  if (!gameInitiated) return;
  std::vector<std::pair<NetworkCommand, int>> collected;  // the order, its slot
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    if (slot == nullptr || !slot->isConnected()) continue;
    for (const NetworkCommand &command : slot->getPendingNetworkCommandList(true)) {
      collected.emplace_back(command, i);
    }
  }
  // The requested list is guarded by serverMutex, which comes before the slot locks.
  for (const auto &[command, slotIndex] : collected) {
    requestCommand(&command, false);
    ScopedMutexLock commands(getRequestedCommandsMutex());
    // This list runs beside requestedCommands, with one position per order. The resize gives -1 to
    // orders that the host added itself, and the last entry then gets the sender: two host orders
    // followed by one from slot 3 read -1, -1, 3. updateKeyframe uses the position to check a
    // client's order.
    requestedCommandSlots.resize(requestedCommands.size(), -1);
    requestedCommandSlots.back() = slotIndex;
  }
}

bool ServerInterface::hasClientRequestingPauseForJoin() {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr && connectionSlots[i]->getInGameJoinPauseRequested()) {
      return true;
    }
  }
  return false;
}

bool ServerInterface::hasClientAwaitingInGameLaunch() {
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    if (connectionSlots[i] != nullptr && connectionSlots[i]->getInGameJoinLaunchRequested()) {
      return true;
    }
  }
  return false;
}

// True only when at least one awaited client is connected and every such client is ready and asks
// to resume. Two joining clients of which one is ready give false, and so does a match in which
// nobody is joining.
bool ServerInterface::hasClientReadyToResumeAfterJoin() {
  bool seen = false;
  for (int i = 0; i < maxSlots && !shuttingDown; ++i) {
    ScopedMutexLock lock(&slotMutexes[i]);
    ConnectionSlot *slot = connectionSlots[i].get();
    // The clients that were playing already send no ready message for somebody else's join.
    if (slot == nullptr || !slot->isConnected() || !slot->getInGameJoinAwaited()) continue;
    if (!slot->isReady() || !slot->getInGameJoinResumeRequested()) return false;
    seen = true;
  }
  return seen;
}

// --- The keyframe ---

void ServerInterface::updateKeyframe(int frameCount) {
  // Moves the requested orders into one command list for this frame and broadcasts it, even when
  // it is empty. Orders are taken from the end, so A, B, C enter the message as C, B, A, and
  // pendingCommands receives them in that same order.
  try {
    currentFrameCount = frameCount;
    NetworkMessageCommandList message(frameCount);
    {
      ScopedMutexLock commands(getRequestedCommandsMutex());
      // Orders that the host has added since the last resize have no entry here yet and get -1.
      // Without this the two calls of back below would speak of different orders.
      requestedCommandSlots.resize(requestedCommands.size(), -1);
      while (!requestedCommands.empty()) {
        const NetworkCommand command = requestedCommands.back();
        const int slotIndex = requestedCommandSlots.back();
        // A negative position marks the host's own order, which needs no check; without a check
        // function every order passes. A client's order that fails is taken off both lists and
        // reaches neither the message nor pendingCommands.
        if (slotIndex < 0 || !clientCommandCheck || clientCommandCheck(command, slotIndex)) {
          // An order leaves the requested list only after the message has taken it. When the
          // message takes no more, the loop ends with this order still in the list, where the next
          // keyframe finds it.
          if (!message.addCommand(&command)) break;
          pendingCommands.push_back(command);
        }
        requestedCommands.pop_back();
        requestedCommandSlots.pop_back();
      }
    }
    if (!requestedCommands.empty()) {
      const int left = static_cast<int>(requestedCommands.size());
      SystemFlags::handleDebug(SystemFlags::debugError,
                               KORVANE_LOCATION_FORMAT
                               " WARNING / ERROR, requestedCommands.size() = %d\n",
                               KORVANE_LOCATION_ARGS, left);
      sendTextMessage(
          "may go out of synch: server requestedCommands.size() = " + std::to_string(left), -1,
          true, "");
    }
    // The mutex of the requested orders is free again by now, so it is not held while the
    // broadcast takes the slot locks and sends.
    broadcastMessage(&message);
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    DisplayErrorMessage(e.what());
  }
}

}  // namespace Game
}  // namespace Vrell
