// What the host keeps in step with the people behind a running match: players who lost their
// connection handed to computer players, and the slot requests of clients while the match runs.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "ai/ai_interface_thread.h"
#include "facilities/logger.h"
#include "game/commander.h"
#include "game/game.h"
#include "global/config.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/wall_clock.h"
#include "type_instances/faction.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace Vrell {
namespace Game {

namespace {

// The faction type's personality of a player who only watches.
constexpr int observerPersonality = 1;
// The name the host gives a network slot without a client.
constexpr const char *unconnectedSlotName = "???";

// The range test relies on the order of the enumeration: the computer-controlled network types
// must stay contiguous from easy to mega.
bool isNetworkPlayerControl(ControlType control) {
  return control == ctNetwork || (control >= ctNetworkCpuEasy && control <= ctNetworkCpuMega);
}

// The translation of key in language, else the fixed English text; both name the slot number
// and the player.
std::string disconnectNotice(const std::string &key, const std::string &english,
                             const std::string &language, int slotNumber,
                             const std::string &playerName) {
  Lang &lang = Lang::getInstance();
  const std::string format = lang.hasString(key, language) ? lang.get(key, language) : english;
  return formatTranslation(format, {playerName}, {slotNumber});
}

}  // namespace

// Only the host of a network match does this. It marks each abandoned faction, gives it a computer
// player unless it only observed, tells everybody, and finally renews the list of worker threads.
void Game::ReplaceDisconnectedNetworkPlayersWithAI(bool isNetworkGame, NetworkRole role) {
  if (!isNetworkGame || role != nrServer) return;
  const int64_t now = Shared::Platform::wallClockSeconds();
  // Calls that come too early return without moving the time stamp, so frequent calls cannot keep
  // postponing the check.
  if (now - lastNetworkPlayerConnectionCheck < disconnectCheckSeconds) return;
  lastNetworkPlayerConnectionCheck = now;

  Logger &logger = Logger::getInstance();
  ServerInterface *server = NetworkManager::getInstance().getServerInterface();
  Lang &lang = Lang::getInstance();
  bool createdComputerPlayer = false;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    Faction *faction = world->getFaction(i);
    const auto entry = static_cast<std::size_t>(i);
    // Skipped are factions already taken over, those without network control, those that already
    // have a computer player, and those whose client is still connected. The size test guards the
    // access to aiInterfaces, which may be shorter than the faction list.
    if (faction->getAiTakeover() || !isNetworkPlayerControl(faction->getControlType()) ||
        (entry < aiInterfaces.size() && aiInterfaces[entry] != nullptr) ||
        server->isClientConnected(faction->getStartLocationIndex())) {
      continue;
    }
    // Observers are marked too, although they get no computer player; without the mark their
    // departure would be announced again at each check.
    faction->setAiTakeover(true);
    const bool observer = faction->getPersonalityType() == observerPersonality;
    if (!observer) {
      // The list is indexed by faction, so it grows to reach this one: with three entries, faction
      // 5 makes it six long and leaves 3 and 4 null.
      if (aiInterfaces.size() <= entry) aiInterfaces.resize(entry + 1);
      aiInterfaces[entry] = newAiInterface(i, faction->getTeam(), faction->getStartLocationIndex());
      logger.add(formatTranslation(lang.get("LogScreenGameLoadingCreatingAIFaction"), {}, {i}),
                 true);
      // The commander carries the departure to the peers as a network command; the takeover mark
      // above is set on the host at once.
      commander->tryNetworkPlayerDisconnected(i);
      createdComputerPlayer = true;
    }
    const std::string playerName = gameSettings.getNetworkPlayerName(static_cast<uint32_t>(i));
    // One message goes out per language in use. The number shown is i + 1, as players are counted
    // from 1 there, while the log entry above uses i.
    for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
      const std::string text =
          observer ? disconnectNotice("GameSwitchPlayerObserverToAI",
                                      "Player #%d [%s] has disconnected, but player was only an "
                                      "observer!",
                                      language, i + 1, playerName)
                   : disconnectNotice("GameSwitchPlayerToAI",
                                      "Player #%d [%s] has disconnected, switching player to AI "
                                      "mode!",
                                      language, i + 1, playerName);
      server->sendTextMessage(text, -1, lang.isCurrentLanguage(language), language);
    }
  }

  // A departed observer adds no computer player, so the workers need no new list in that case. The
  // same holds when the thread manager is switched off.
  if (!createdComputerPlayer || !Config::getInstance().getBool("EnableNewThreadManager", "false")) {
    return;
  }
  // The controller lets go of its old workers first, then receives a complete list built from all
  // factions and not just the new ones.
  masterController.clearSlaves();
  std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    // A faction just handed over is still a network one until its status record runs, yet its
    // worker must be in the list from now on: the frame's hand-off waits for it.
    if (!faction->getCpuControl(gameSettings.getEnableServerControlledAI(), true, nrServer) &&
        !faction->getAiTakeover()) {
      continue;
    }
    const auto entry = static_cast<std::size_t>(i);
    const AiInterface *ai = entry < aiInterfaces.size() ? aiInterfaces[entry].get() : nullptr;
    // A faction that passes the test but has no interface still adds a null entry, so the
    // positions in workers are not faction indexes and entries may be null.
    workers.push_back(ai != nullptr ? ai->getWorkerThread() : nullptr);
  }
  masterController.setSlaves(workers);
}

// Handles the requests from startIndex up to but not including endIndex, and returns true if at
// least one slot moved or a name was set. The caller can tell from this whether the settings
// changed.
bool Game::switchSetupForSlots(ServerInterface *serverInterface, int startIndex, int endIndex,
                               bool onlyUnassigned) {
  if (serverInterface == nullptr) return false;
  // In the order the slots store their requests: the host's lock first.
  ScopedMutexLock server(serverInterface->getServerMutex(), KORVANE_MUTEX_OWNER_ID);
  // Both locks are held until the return, because the requests are read, deleted and cleared from
  // the shared table throughout the loop.
  ScopedMutexLock requestsLock(serverInterface->getSwitchSetupRequestsMutex(),
                               KORVANE_MUTEX_OWNER_ID);
  SwitchSetupRequest **requests = serverInterface->getSwitchSetupRequests();
  if (requests == nullptr) return false;
  GameSettings *hostSettings = serverInterface->getGameSettings();
  const int mapPlayerCount = world->getMap()->getMaxPlayers();
  bool changed = false;
  // The table has a place per slot and no more.
  for (int i = std::max(startIndex, 0); i < std::min(endIndex, ServerInterface::maxSlots); ++i) {
    // A reference into the table, so that setting it to null at the end empties the place itself
    // and not a copy.
    SwitchSetupRequest *&request = requests[i];
    if (request == nullptr) continue;
    try {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               KORVANE_LOCATION_FORMAT
                               " switchSetupRequests[i]->getSwitchFlags() = %d\n",
                               KORVANE_LOCATION_ARGS, request->getSwitchFlags());
      const ControlType control = gameSettings.getFactionControl(static_cast<uint32_t>(i));
      // With onlyUnassigned, network slots count only if they lie beyond the map's players: on a
      // map for four, slot 5 under network control is handled and slot 2 is not.
      if (onlyUnassigned && control != ctNetworkUnassigned &&
          !(i >= mapPlayerCount && control == ctNetwork)) {
        // This leaves the round before the delete below, so the request stays in the table for a
        // later call.
        continue;
      }
      // A request for a slot held by a local human has no effect, but it is still deleted below.
      if (control != ctHuman) {
        SystemFlags::handleDebug(SystemFlags::debugSystem,
                                 KORVANE_LOCATION_FORMAT
                                 " switchSetupRequests[i]->getToFactionIndex() = %d\n",
                                 KORVANE_LOCATION_ARGS, request->getToFactionIndex());
        const int toIndex = request->getToFactionIndex();
        // -1 means that no move is wanted, and only then is the name flag looked at. A move
        // carries its name along without needing the flag.
        if (toIndex != -1) {
          // The request speaks for the slot it was filed under; the slots refuse any other.
          if (serverInterface->switchSlot(i, toIndex)) {
            changed = true;
            // Moves are given in start locations while the settings are kept by faction index, so
            // both ends are translated first. A negative result is skipped below.
            const int oldSlot = gameSettings.getFactionIndexForStartLocation(i);
            const int newSlot = gameSettings.getFactionIndexForStartLocation(toIndex);
            // The match and the server interface each hold settings, and both get the same changes
            // so that they do not drift apart.
            for (GameSettings *settings : {&gameSettings, hostSettings}) {
              if (oldSlot >= 0) {
                settings->setNetworkPlayerName(static_cast<uint32_t>(oldSlot), "");
                settings->setNetworkPlayerUUID(static_cast<uint32_t>(oldSlot), "");
              }
              if (newSlot >= 0) {
                settings->setFactionControl(static_cast<uint32_t>(newSlot), ctNetwork);
                // An empty name in the request leaves the name already stored for the new place.
                if (!request->getNetworkPlayerName().empty()) {
                  settings->setNetworkPlayerName(static_cast<uint32_t>(newSlot),
                                                 request->getNetworkPlayerName());
                }
              }
            }
          }
        } else if ((request->getSwitchFlags() & switchFlagPlayerName) != 0) {
          const std::string name = request->getNetworkPlayerName() == unconnectedSlotName
                                       ? ""
                                       : request->getNetworkPlayerName();
          gameSettings.setNetworkPlayerName(static_cast<uint32_t>(i), name);
          hostSettings->setNetworkPlayerName(static_cast<uint32_t>(i), name);
          changed = true;
        }
      }
    } catch (const std::exception &e) {
      // A failing request is logged and then deleted like the others, and the loop goes on with
      // the next slot. Changes made before the exception stay in place.
      SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                               KORVANE_LOCATION_ARGS, e.what());
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               KORVANE_LOCATION_FORMAT " caught exception error = [%s]\n",
                               KORVANE_LOCATION_ARGS, e.what());
    }
    // The table owns its requests. Clearing the place right after the delete, still under the
    // lock, keeps the request from being handled or freed twice.
    delete request;
    request = nullptr;
  }
  return changed;
}

}  // namespace Game
}  // namespace Vrell
