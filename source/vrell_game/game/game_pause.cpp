// Pausing and resuming a match, which every peer does when the pause record runs, and the
// defeat test that the record of a departed player consults.
#include <chrono>
#include <cstdio>
#include <thread>

#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "global/lang.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/ticks.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"

using Shared::Graphics::Vec4f;
using Shared::Util::SystemFlags;

namespace Vrell {
namespace Game {

namespace {

// A unit type's count-in-victory-conditions value as the unit file gives it.
constexpr int victoryCountUnset = 0;
constexpr int victoryCountTrue = 1;
// Pause between the announcements of a joining player, so that each leaves on its own.
constexpr int joinNoticeGapMilliseconds = 1;

void clearMatchCaches(World *world) {
  SystemFlags::handleDebug(SystemFlags::debugPerformance,
                           "game.cpp line: %d Clear Caches for resume in progress game\n",
                           __LINE__);
  world->clearCaches();
  for (int i = 0; i < world->getFactionCount(); ++i) {
    Faction *faction = world->getFaction(i);
    faction->clearCaches();
    for (int j = 0; j < faction->getUnitCount(); ++j) {
      Unit *unit = faction->getUnit(j);
      unit->clearCaches();
      unit->exploreCells();
    }
  }
}

}  // namespace

bool Game::isFactionDefeated(const Faction *faction) const {
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    // A dead unit stays in the list until it is undertaken, which a die skill without speed
    // never lets happen: it no longer stands for its faction.
    if (!faction->getUnit(i)->isAlive()) continue;
    const UnitType *type = faction->getUnit(i)->getType();
    const int counted = type->getCountInVictoryConditions();
    if (counted == victoryCountTrue) return false;
    if (counted == victoryCountUnset && type->hasSkillClass(scBeBuilt)) return false;
  }
  return true;
}

bool Game::isFactionDefeated(int factionIndex) const {
  return isFactionDefeated(world->getFaction(factionIndex));
}

// A match paused for a joining player stays paused until that player's slot is ready: true
// when some joining player is still loading (and everybody was told).
bool Game::waitingForJoiningPlayers() {
  NetworkManager &manager = NetworkManager::getInstance();
  if (manager.getNetworkRole() != nrServer) return false;
  ServerInterface *server = manager.getServerInterface(false);
  if (server == nullptr || world == nullptr) return false;
  Lang &lang = Lang::getInstance();
  bool waiting = false;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const int slotIndex = world->getFaction(i)->getStartLocationIndex();
    ConnectionSlot *slot = server->getSlot(slotIndex);
    if (slot == nullptr || !slot->isConnected() || slot->isReady()) continue;
    waiting = true;
    const std::string name = gameSettings.getNetworkPlayerName(i);
    for (const std::string &language : gameSettings.getUniqueNetworkPlayerLanguages()) {
      std::string text;
      if (lang.hasString("JoinPlayerToCurrentGameLaunch", language)) {
        char buffer[maxErrorTextLength];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buffer, sizeof(buffer),
                      lang.get("JoinPlayerToCurrentGameLaunch", language).c_str(), name.c_str());
#pragma GCC diagnostic pop
        text = buffer;
      } else {
        text = "Player: " + name + " is about to join the game, please wait...";
      }
      server->sendTextMessage(text, -1, lang.isCurrentLanguage(language), language);
      std::this_thread::sleep_for(std::chrono::milliseconds(joinNoticeGapMilliseconds));
    }
  }
  return waiting;
}

void Game::setPaused(bool value, bool forceAllowPauseStateChange, bool clearCaches,
                     bool joinNetworkGame) {
  NetworkManager &manager = NetworkManager::getInstance();
  const bool speedChangesAllowed = !manager.isNetworkGame();
  SystemFlags::handleDebug(SystemFlags::debugPerformance,
                           "game.cpp line: %d setPaused value: %d clearCaches: %d "
                           "forceAllowPauseStateChange: %d speedChangesAllowed: %d "
                           "pausedForJoinGame: %d joinNetworkGame: %d\n",
                           __LINE__, value, clearCaches, forceAllowPauseStateChange,
                           speedChangesAllowed, pausedForJoinGame, joinNetworkGame);
  if (!forceAllowPauseStateChange && !speedChangesAllowed) return;
  if (pausedForJoinGame && !joinNetworkGame && waitingForJoiningPlayers()) return;
  Lang &lang = Lang::getInstance();
  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  if (value) {
    if (console != nullptr)
      console->addLine(lang.get("GamePaused"), false, -1, white, false, false);
    if (joinNetworkGame) wasPausedWhenJoinBegan = paused;
    paused = true;
    pausedForJoinGame = joinNetworkGame;
    pauseChangePending = true;
    if (clearCaches && world != nullptr) clearMatchCaches(world.get());
    joinPauseCommandSent = false;
    commander->setPauseNetworkCommands(true);
    return;
  }
  if (console != nullptr) console->addLine(lang.get("GameResumed"), false, -1, white, false, false);
  paused = false;
  pausedForJoinGame = false;
  wasPausedWhenJoinBegan = false;
  pauseChangePending = true;
  if (clearCaches && world != nullptr) clearMatchCaches(world.get());
  setupPopupMenus(false);
  if (manager.getNetworkRole() == nrClient) resumedAsClient = true;
  commander->setPauseNetworkCommands(false);
}

}  // namespace Game
}  // namespace Vrell
