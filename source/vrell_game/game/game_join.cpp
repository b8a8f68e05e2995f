// The host's side of players joining the running match: the newcomer gets its slot, the match
// pauses for everybody, the computer player leaves the slot, the match is saved and packed for
// the newcomer, and the match resumes once the newcomer has loaded it. Slot switches follow.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ai/ai_interface_thread.h"
#include "facilities/game_util.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "global/config.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/compression_tool.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "type_instances/faction.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

constexpr const char *joinSaveName = "korvane-saved-server.xml";
constexpr const char *joinSaveFolder = "temp/";
constexpr const char *joinZipName = "korvane-saved-server.zip";
// zlib's middle ground: the newcomer waits for the packing while the whole match stands still.
constexpr int joinZipLevel = 5;
// What a joined slot's player status becomes: playing again.
constexpr int playingPlayerStatus = 0;
// A newcomer's ready message says only that its save is there.
constexpr uint32_t joinReadyChecksum = 0;
constexpr int quitBeforeCloseMilliseconds = 5;

ConnectionSlot *slotOfFaction(ServerInterface *server, const Faction *faction) {
  return server->getSlot(faction->getStartLocationIndex());
}

void quitAndClose(ConnectionSlot *slot) {
  NetworkMessageQuit quit;
  slot->sendMessage(&quit);
  // The quit leaves before the socket closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(quitBeforeCloseMilliseconds));
  slot->close();
}

}  // namespace

std::string Game::joinSaveZipFile() {
  return ServerInterface::writableDataFolder() + joinSaveFolder + joinZipName;
}

bool Game::updateHostJoinsAndSwitches() {
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  if (server == nullptr) return false;
  const int factionCount = world->getFactionCount();

  if (server->hasClientAwaitingInGameLaunch()) {
    bool found = false;
    for (int i = 0; i < factionCount && !found; ++i) {
      ConnectionSlot *slot = slotOfFaction(server, world->getFaction(i));
      found = slot != nullptr && slot->getInGameJoinLaunchRequested();
    }
    if (!pausedForJoinGame || found) {
      GameSettings *hostSettings = server->getGameSettings();
      for (int j = 0; j < factionCount; ++j) {
        const Faction *faction = world->getFaction(j);
        if (faction->getControlType() == ctNetwork || faction->getControlType() == ctHuman) {
          continue;
        }
        const int playerIndex = faction->getStartLocationIndex();
        if (!server->isClientConnected(playerIndex)) continue;
        ConnectionSlot *slot = server->getSlot(playerIndex);
        if (slot == nullptr) continue;
        const auto index = static_cast<uint32_t>(j);
        hostSettings->setFactionControl(index, ctNetwork);
        hostSettings->setNetworkPlayerName(index, slot->getName());
        hostSettings->setNetworkPlayerUUID(index, slot->getPlayerUUID());
        hostSettings->setNetworkPlayerStatuses(index, playingPlayerStatus);
        gameSettings.setFactionControl(index, ctNetwork);
        gameSettings.setNetworkPlayerName(index, hostSettings->getNetworkPlayerName(index));
        gameSettings.setNetworkPlayerUUID(index, hostSettings->getNetworkPlayerUUID(index));
        gameSettings.setNetworkPlayerStatuses(index, playingPlayerStatus);
      }
      server->broadcastGameSetup(hostSettings, true);
    }
    for (int i = 0; i < factionCount; ++i) {
      ConnectionSlot *slot = slotOfFaction(server, world->getFaction(i));
      if (slot != nullptr && slot->getInGameJoinLaunchRequested()) {
        slot->setInGameJoinLaunchRequested(false);
      }
    }
  } else if (server->hasClientRequestingPauseForJoin()) {
    if (takeJoinedSlotsFromComputer(server)) return true;
  }

  if (pausedForJoinGame) {
    if (pauseChangePending) pauseChangePending = false;
    dropJoinersStillLoading(server);
    resumeWhenJoinersLeft(server);
    if (server->hasClientReadyToResumeAfterJoin()) {
      for (int i = 0; i < factionCount; ++i) {
        Faction *faction = world->getFaction(i);
        ConnectionSlot *slot = slotOfFaction(server, faction);
        if (slot == nullptr || !slot->getInGameJoinResumeRequested()) continue;
        slot->setInGameJoinResumeRequested(false);
        slot->setInGameJoinAwaited(false);
        faction->setAiTakeover(false);
        joinAwaitingResume[static_cast<std::size_t>(i)] = false;
        joinStatusCommandSent[static_cast<std::size_t>(i)] = false;
        joinLoadingSince[static_cast<std::size_t>(i)] = 0;
      }
      if (!wasPausedWhenJoinBegan && !joinResumeCommandSent) {
        commander->tryResumeGame(true, true);
        joinResumeCommandSent = true;
      }
    } else if (server->hasClientRequestingPauseForJoin()) {
      sendJoinSave(server);
    }
  }

  const int mapPlayers = world->getMap()->getMaxPlayers();
  if (switchSetupForSlots(server, 0, mapPlayers, false) ||
      switchSetupForSlots(server, mapPlayers, GameSettings::maxSlots, true)) {
    server->broadcastGameSetup(server->getGameSettings(), true);
  }

  if (!pausedForJoinGame && joinResumeCommandSent) joinResumeCommandSent = false;
  return false;
}

bool Game::takeJoinedSlotsFromComputer(ServerInterface *server) {
  bool pauseWanted = false;
  bool computerPlayerLeft = false;
  const GameSettings *hostSettings = server->getGameSettings();
  for (int j = 0; j < world->getFactionCount(); ++j) {
    Faction *faction = world->getFaction(j);
    ConnectionSlot *slot = slotOfFaction(server, faction);
    const auto index = static_cast<uint32_t>(j);
    const auto entry = static_cast<std::size_t>(j);
    if (slot != nullptr && slot->getInGameJoinPauseRequested()) pauseWanted = true;
    if (slot != nullptr && slot->getJoinGameInProgress()) {
      joinAwaitingResume[entry] = true;
      gameSettings.setFactionControl(index, ctNetwork);
      gameSettings.setNetworkPlayerName(index, hostSettings->getNetworkPlayerName(index));
      gameSettings.setNetworkPlayerUUID(index, hostSettings->getNetworkPlayerUUID(index));
      if (gameSettings.getNetworkPlayerStatuses(index) == GameSettings::npstDisconnected) {
        gameSettings.setNetworkPlayerStatuses(index, playingPlayerStatus);
      }
      if (entry < aiInterfaces.size() && aiInterfaces[entry] != nullptr) {
        // The worker leaves the thread manager's list before its player is deleted.
        masterController.clearSlaves(true);
        aiInterfaces[entry].reset();
        computerPlayerLeft = true;
      }
      // Every peer reads the faction's control (harvest, path budget, combat): it changes for
      // all of them at one keyframe, the one that also pauses for the join.
      if (faction->getControlType() == ctNetwork) {
        joinStatusCommandSent[entry] = false;
      } else if (!joinStatusCommandSent[entry]) {
        commander->tryNetworkPlayerStatusChange(j, playingPlayerStatus);
        joinStatusCommandSent[entry] = true;
      }
    } else if (slot == nullptr || !slot->isConnected()) {
      if (gameSettings.getFactionControl(index) == ctNetwork &&
          (entry >= aiInterfaces.size() || aiInterfaces[entry] == nullptr)) {
        faction->setAiTakeover(false);
      }
    }
  }
  if (computerPlayerLeft) rebuildComputerPlayerWorkers();
  if (pauseWanted && !pausedForJoinGame && !joinPauseCommandSent) {
    commander->tryPauseGame(true, true);
    joinPauseCommandSent = true;
    return true;
  }
  return false;
}

void Game::rebuildComputerPlayerWorkers() {
  if (!Config::getInstance().getBool("EnableNewThreadManager", "false")) return;
  masterController.clearSlaves(true);
  std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
  for (const std::unique_ptr<AiInterface> &ai : aiInterfaces) {
    if (ai != nullptr) workers.push_back(ai->getWorkerThread());
  }
  masterController.setSlaves(workers);
}

void Game::sendJoinSave(ServerInterface *server) {
  ConnectionSlot *saveFor = nullptr;
  for (int i = 0; i < world->getFactionCount() && saveFor == nullptr; ++i) {
    ConnectionSlot *slot = slotOfFaction(server, world->getFaction(i));
    if (slot != nullptr && slot->getJoinGameInProgress() && slot->getInGameJoinPauseRequested() &&
        !slot->getInGameJoinSaveSent()) {
      saveFor = slot;
    }
  }
  if (saveFor == nullptr) return;
  saveFor->setInGameJoinPauseRequested(false);

  const std::string zipFile = joinSaveZipFile();
  // A fresh logs folder has none yet; the save and its packing share it.
  std::error_code noFolder;
  std::filesystem::create_directories(std::filesystem::path(zipFile).parent_path(), noFolder);
  const std::string file = saveGame(joinSaveName, joinSaveFolder);
  const bool packed = Shared::PlatformCommon::compressFileToZip(file, zipFile, joinZipLevel);
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf("Saved game [%s] compressed to [%s] returned: %d\n", file.c_str(), zipFile.c_str(),
                packed);
  }
  const std::string saved =
      formatTranslation(Lang::getInstance().get("GameSaved"), {file}, {}).substr(0, 8096);
  console->addLine(saved, false, -1, Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, 1.0f), false, false);

  for (int i = 0; i < world->getFactionCount(); ++i) {
    ConnectionSlot *slot = slotOfFaction(server, world->getFaction(i));
    if (slot == nullptr || !slot->getJoinGameInProgress() || slot->getInGameJoinSaveSent()) {
      continue;
    }
    if (!packed) {
      // A ready message would have the newcomer wait for a save that is not there.
      dropJoinerWithoutSave(slot, zipFile);
      continue;
    }
    NetworkMessageReady ready(joinReadyChecksum);
    slot->sendMessage(&ready);
    slot->setInGameJoinSaveSent(true);
    joinLoadingSince[static_cast<std::size_t>(i)] = Shared::Platform::wallClockSeconds();
    // This save serves its join too: a request left standing would pause the match once more
    // after the resume, with nobody left to end that pause.
    slot->setInGameJoinPauseRequested(false);
  }
  if (!packed && !wasPausedWhenJoinBegan && !joinResumeCommandSent) {
    commander->tryResumeGame(true, true);
    joinResumeCommandSent = true;
  }
}

void Game::dropJoinersStillLoading(ServerInterface *server) {
  const int64_t limit = Config::getInstance().getInt("InGameJoinLoadMaxSeconds", "60");
  const int64_t now = Shared::Platform::wallClockSeconds();
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const auto entry = static_cast<std::size_t>(i);
    if (!joinAwaitingResume[entry] || joinLoadingSince[entry] == 0 ||
        now - joinLoadingSince[entry] <= limit) {
      continue;
    }
    joinLoadingSince[entry] = 0;
    ConnectionSlot *slot = slotOfFaction(server, world->getFaction(i));
    if (slot == nullptr || !slot->isConnected()) continue;
    ConnectionSlot::logRefusal(slot->getIpAddress(), "player [" + slot->getName() +
                                                         "] joining the match has not loaded "
                                                         "it within " +
                                                         std::to_string(limit) + " seconds");
    quitAndClose(slot);
  }
}

void Game::resumeWhenJoinersLeft(ServerInterface *server) {
  bool awaited = false;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    if (!joinAwaitingResume[static_cast<std::size_t>(i)]) continue;
    // One newcomer still loading holds the pause for all of them.
    if (server->isClientConnected(world->getFaction(i)->getStartLocationIndex())) return;
    awaited = true;
  }
  if (!awaited) return;
  // Every newcomer left before it had loaded: nobody is left to end the pause, so the match
  // goes on and the computer may take their factions over again.
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const auto entry = static_cast<std::size_t>(i);
    if (!joinAwaitingResume[entry]) continue;
    joinAwaitingResume[entry] = false;
    joinLoadingSince[entry] = 0;
    // A newcomer who comes back later needs the faction's status record anew.
    joinStatusCommandSent[entry] = false;
    world->getFaction(i)->setAiTakeover(false);
  }
  if (!wasPausedWhenJoinBegan && !joinResumeCommandSent) {
    commander->tryResumeGame(true, true);
    joinResumeCommandSent = true;
  }
}

void Game::dropJoinerWithoutSave(ConnectionSlot *slot, const std::string &zipFile) {
  SystemFlags::handleDebug(SystemFlags::debugError,
                           "The saved game for player [%s] joining the match could not be packed "
                           "into [%s]; the player is disconnected\n",
                           slot->getName().c_str(), zipFile.c_str());
  std::fprintf(stderr,
               "The saved game for player [%s] joining the match could not be packed into [%s]; "
               "the player is disconnected\n",
               slot->getName().c_str(), zipFile.c_str());
  quitAndClose(slot);
}

}  // namespace Game
}  // namespace Vrell
