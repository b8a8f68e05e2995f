// The host lobby's background task: it announces the match on the master server, hands the
// settings that the update assembled to the server and broadcasts them, and pings the clients.
// Nothing here runs an HTTP request or a push on the frame loop, and no run holds the lobby lock
// while it waits for the master server.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::BaseThread;
using Shared::PlatformCommon::SimpleTaskThread;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// The task's period; the update schedules its work in whole seconds, well above it.
constexpr int taskPeriodMilliseconds = 200;
// The clients expect a ping at this period and drop a host silent for three of them.
constexpr int32_t pingFrequencySeconds = 5;
constexpr double pingPeriodSeconds = pingFrequencySeconds;
// Refusals are shown only once they have lasted this long: a master server that restarts or a
// router that takes a moment must not untick publishing.
constexpr double refusalGraceSeconds = 15.0;
// How long a teardown that owns the server waits for a run in progress.
constexpr int64_t stopWaitSeconds = 15;
constexpr const char *publishPage = "addServerInfo.php?";
// The one thing the host relies on in the master server's reply.
constexpr const char *acceptedReplyEnding = "OK";
constexpr const char *noReplyText = "No Reply";
constexpr const char *defaultServerPort = "61357";
// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;

int64_t nowSeconds() {
  return Shared::Platform::wallClockSeconds();
}

double secondsSince(int64_t stamp) {
  return static_cast<double>(nowSeconds() - stamp);
}

bool endsWith(const std::string &text, const std::string &ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Held while the task touches the lobby: the thread's owner-valid lock, taken only while the
// lobby still owns the thread. A lobby that withdrew between the look-up and the take is seen
// by the second check, under the lock.
bool lockOwner(BaseThread *thread, ScopedMutexLock &ownerLock) {
  Mutex *ownerValid = thread->getMutexThreadOwnerValid();
  if (ownerValid == nullptr || thread->getQuitStatus()) return false;
  ownerLock.setMutexAndLock(ownerValid, KORVANE_MUTEX_OWNER_ID);
  return thread->getThreadOwnerValid() && !thread->getQuitStatus();
}

}  // namespace

// --- The task thread's start and stop ---

void MenuStateCustomGame::startLobbyTask() {
  publishToMasterserverThread = new SimpleTaskThread(this, 0, taskPeriodMilliseconds, false);
  publishToMasterserverThread->setUniqueID(std::string(KORVANE_SOURCE_FILE) + "_lobby_task");
  publishToMasterserverThread->start();
}

void MenuStateCustomGame::stopLobbyTask() {
  SimpleTaskThread *thread = publishToMasterserverThread;
  if (thread == nullptr) return;
  {
    ScopedMutexLock lock(thread->getMutexThreadObjectAccessor(), KORVANE_MUTEX_OWNER_ID);
    republishPending = false;
    broadcastSettingsPending = false;
    lastPingTime = nowSeconds();
  }
  // Waits for a run that holds the owner lock; a run inside its request holds none and sees the
  // withdrawal when it comes back.
  thread->setThreadOwnerValid(false);
  thread->setTaskCallbackValid(false);
  // With the callback withdrawn the thread's destructor no longer calls shutdownTask, deleted here
  // or, when it outlives the lobby, on its own: the handle goes through the thread alone.
  thread->setOverrideShutdownTask(&MenuStateCustomGame::shutdownTaskStatic);

  bool deleted = false;
  if (ownsNetworkServer) {
    const int64_t start = nowSeconds();
    thread->signalQuit();
    while (!thread->canShutdown(false) && nowSeconds() - start <= stopWaitSeconds) {
      Shared::Platform::sleep(10);
    }
    if (thread->canShutdown(true)) {
      delete thread;
      deleted = true;
    }
  } else {
    thread->signalQuit();
    Shared::Platform::sleep(0);
    if (thread->canShutdown(true) && thread->shutdownAndWait()) {
      delete thread;
      deleted = true;
    }
  }
  if (!deleted) {
    const std::string text = formatText(KORVANE_LOCATION_SHORT_FORMAT
                                        " Error cannot shutdown publishToMasterserverThread\n",
                                        KORVANE_BARE_LOCATION_ARGS);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    if (Shared::Platform::RuntimeFlags::verbose) std::printf("%s", text.c_str());
  }
  publishToMasterserverThread = nullptr;
}

void MenuStateCustomGame::setupTask(BaseThread *callingThread) {
  setupTaskStatic(callingThread);
}

void MenuStateCustomGame::shutdownTask(BaseThread *callingThread) {
  shutdownTaskStatic(callingThread);
}

void MenuStateCustomGame::setupTaskStatic(BaseThread *callingThread) {
  if (callingThread == nullptr) return;
  callingThread->setGenericData(SystemFlags::initHTTP());
}

void MenuStateCustomGame::shutdownTaskStatic(BaseThread *callingThread) {
  if (callingThread == nullptr) return;
  CURL *handle = static_cast<CURL *>(callingThread->getGenericData());
  callingThread->setGenericData(nullptr);
  SystemFlags::cleanupHTTP(&handle, false);
}

// --- What the update hands to the task ---

Mutex *MenuStateCustomGame::getLobbyMutex() {
  return publishToMasterserverThread != nullptr
             ? publishToMasterserverThread->getMutexThreadObjectAccessor()
             : nullptr;
}

void MenuStateCustomGame::storeSettingsForPush(const GameSettings &record) {
  auto copy = std::make_unique<GameSettings>(record);
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  settingsForPush = std::move(copy);
}

void MenuStateCustomGame::setRepublishPending(bool value) {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  republishPending = value;
}

void MenuStateCustomGame::setBroadcastSettingsPending(bool value) {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  broadcastSettingsPending = value;
}

std::map<std::string, std::string> MenuStateCustomGame::getPublishInfo() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return publishInfo;
}

bool MenuStateCustomGame::isRepublishPending() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return republishPending;
}

bool MenuStateCustomGame::isMasterServerErrorPending() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return masterServerErrorPending;
}

std::string MenuStateCustomGame::getMasterServerErrorText() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return masterServerErrorText;
}

std::time_t MenuStateCustomGame::getMasterServerFirstErrorTime() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return masterServerFirstErrorTime;
}

int MenuStateCustomGame::getLastAppliedSettingsUpdateCount() {
  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  return lastAppliedSettingsUpdateCount;
}

// --- Publishing ---

void MenuStateCustomGame::publishToMasterserver() {
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  {
    // Brings the widgets' derived state (labels, faction lists) up to date, as every assembly
    // of the record does; the record itself is not needed here.
    GameSettings scratch;
    loadGameSettings(&scratch, false);
  }

  ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  publishInfo.clear();
  // Filled aside and published whole: a step that throws (a filter without maps) must not
  // leave the task half a record to send.
  std::map<std::string, std::string> info;
  int activeSlots = 0;
  int networkSlots = 0;
  int connectedClients = 0;
  const int slots = std::min(mapInfo.players, slotCount);
  for (int i = 0; i < slots; ++i) {
    const int control = listBoxControls[slotAt(i)].getSelectedItemIndex();
    if (control != ctClosed) ++activeSlots;
    if (control == ctNetwork || control == ctNetworkUnassigned) {
      ++networkSlots;
      ConnectionSlot *slot = server != nullptr ? server->getSlot(i) : nullptr;
      if (slot != nullptr && slot->isConnected()) ++connectedClients;
    } else if (control == ctHuman) {
      ++networkSlots;
      ++connectedClients;
    }
  }

  const Config &config = Config::getInstance();
  const std::string serverPort = config.getString("PortServer", defaultServerPort);
  const auto selected = [](const std::vector<std::string> &files, const GraphicListBox &list) {
    const int index = list.getSelectedItemIndex();
    return index >= 0 && index < static_cast<int>(files.size())
               ? files[static_cast<std::size_t>(index)]
               : std::string();
  };
  info["uuid"] = config.getString("PlayerId", "");
  info["vrellVersion"] = getGameVersion();
  info["platform"] = getPlatformName() + "-" + getRevisionString();
  info["binaryCompileDate"] = getBuildDateTime();
  info["serverTitle"] = labelGameName.getText();
  info["tech"] = selected(techTreeFiles, listBoxTechTree);
  info["map"] = getCurrentMapFile();
  info["tileset"] = selected(tilesetFiles, listBoxTileset);
  info["activeSlots"] = std::to_string(activeSlots);
  info["networkSlots"] = std::to_string(networkSlots);
  info["connectedClients"] = std::to_string(connectedClients);
  info["externalconnectport"] = config.getString("PortExternal", serverPort.c_str());
  info["privacyPlease"] = config.getBool("PrivacyPlease", "false") ? "1" : "0";
  info["gameStatus"] = std::string(connectedClients >= networkSlots ? "1" : "0");
  publishInfo = std::move(info);
}

// --- The task ---

void MenuStateCustomGame::simpleTask(BaseThread *callingThread) {
  if (callingThread == nullptr) return;
  // Nothing of the lobby is touched before the owner check: a lobby that has gone may still be
  // the callback of a run that had already begun.
  ScopedMutexLock ownerLock(nullptr);
  if (!lockOwner(callingThread, ownerLock)) return;
  ScopedMutexLock lobbyLock(callingThread->getMutexThreadObjectAccessor(), KORVANE_MUTEX_OWNER_ID);
  try {
    std::map<std::string, std::string> toPublish;
    const bool publishDue = republishPending && !publishInfo.empty();
    if (publishDue) {
      republishPending = false;
      toPublish.swap(publishInfo);
    }

    const bool broadcastDue = broadcastSettingsPending;
    broadcastSettingsPending = false;
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    const bool clientConnected =
        broadcastDue && server != nullptr && server->isAnyClientConnected();

    const bool pingDue = secondsSince(lastPingTime) >= pingPeriodSeconds;

    if (callingThread->getQuitStatus()) return;

    if (publishDue) {
      // Missing, the setting raises the store's own error; empty (as shipped) it means that no
      // master server is known. libcurl would take the page name for a host name then, and send
      // the player's id to whatever a resolver makes of it.
      const std::string base = Config::getInstance().getString("Masterserver");
      if (!base.empty()) {
        CURL *handle = static_cast<CURL *>(callingThread->getGenericData());
        std::string request = base + publishPage;
        bool first = true;
        for (const auto &[key, value] : toPublish) {
          if (!first) request += "&";
          first = false;
          request += key + "=" + SystemFlags::escapeURL(value, handle);
        }

        lobbyLock.release(true);
        ownerLock.release(true);
        const std::string reply = SystemFlags::getHTTP(request, handle);
        if (!lockOwner(callingThread, ownerLock)) return;
        lobbyLock.relock();

        if (endsWith(reply, acceptedReplyEnding)) {
          // A refusal long ago says nothing about the next one: the grace starts afresh.
          masterServerFirstErrorTime = 0;
        } else {
          if (callingThread->getQuitStatus()) return;
          if (masterServerFirstErrorTime != 0 &&
              secondsSince(masterServerFirstErrorTime) > refusalGraceSeconds) {
            masterServerErrorPending = true;
            masterServerErrorText = reply.empty() ? noReplyText : reply;
          } else {
            if (masterServerFirstErrorTime == 0) masterServerFirstErrorTime = nowSeconds();
            SystemFlags::handleDebug(SystemFlags::debugError,
                                     KORVANE_LOCATION_NO_COLON_FORMAT
                                     " error checking response from masterserver elapsed seconds = "
                                     "%.2f / %d\nResponse:\n%s\n",
                                     KORVANE_BARE_LOCATION_ARGS,
                                     secondsSince(masterServerFirstErrorTime),
                                     static_cast<int>(refusalGraceSeconds), reply.c_str());
            republishPending = true;
          }
        }
      }
    }

    if (broadcastDue && server != nullptr && settingsForPush != nullptr &&
        (!headless || server->getGameSettingsUpdateCount() <= lastAppliedSettingsUpdateCount)) {
      // The update's record, not one assembled here: assembling writes the widgets, which the
      // frame loop draws without the lock.
      GameSettings record = *settingsForPush;
      handSettingsToServer(server, &record);
      if (clientConnected) server->broadcastGameSetup(&record);
    }

    if (pingDue) {
      lastPingTime = nowSeconds();
      if (server != nullptr) {
        server->queueBroadcastMessage(new NetworkMessagePing(pingFrequencySeconds, lastPingTime),
                                      -1);
      }
    }
  } catch (const std::exception &e) {
    std::string text = formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                                  KORVANE_LOCATION_ARGS, e.what());
    if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    if (lobbyLock.isHolding() && !callingThread->getQuitStatus()) {
      generalErrorPending = true;
      generalErrorText = e.what();
    }
  }
}

}  // namespace Game
}  // namespace Vrell
