/*
 * Opens a host's match to joining players before the launch, then watches the running game for the
 * traces a join leaves. The watching compares each update with the one before: computer players
 * that have gone, and a new save line on the console.
 */
#include "match_run/match_run_join.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "game/console.h"
#include "game/game.h"
#include "global/game_constants.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/object_cache.h"
#include "world/world.h"

namespace KorvaneMatchRun {

using namespace Vrell::Game;

void allowJoinsInProgress(ServerInterface &server, const GameSettings &settings) {
  // Without the flag neither the server nor the logs path is touched.
  if ((settings.getFlagTypes1() & GameSettings::ft1AllowInGameJoinPlayer) == 0) return;
  server.setInGameJoinAllowed(true);
  // The saves for joining players land beside the run, not in its throw-away user folder.
  const std::string folder = std::filesystem::current_path().string() + "/";
  (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      GameConstants::pathCacheKey))[GameConstants::logsPathKey] = folder;
}

void JoinReport::update(Game &game) {
  NetworkManager &manager = NetworkManager::getInstance();
  const int frame = game.getWorld()->getFrameCount();
  if (manager.getServerInterface(false) == nullptr) return;
  const auto &ais = game.getAiInterfaces();
  for (std::size_t i = 0; i < ais.size() && i < std::size(computerPlayers); ++i) {
    const bool present = ais[i] != nullptr;
    // Only a change from present to absent is told. The array starts all false, so the first
    // update prints no removal.
    if (computerPlayers[i] && !present) {
      std::printf("computer player for faction %zu removed at frame %d\n", i, frame);
      std::fflush(stdout);
    }
    computerPlayers[i] = present;
  }
  // The saves come at least an update apart: the newest line tells of each.
  const Console *console = game.getConsole();
  if (console->getLineCount() == 0) return;
  const ConsoleLine line = console->getLine(0);
  if (line.text.rfind("Game saved to:", 0) != 0) return;
  // Text and time are compared together: a repeated text with a new time is another save, while
  // the same line still standing newest is not.
  if (line.text == lastSavedLine && line.time == lastSavedTime) return;
  lastSavedLine = line.text;
  lastSavedTime = line.time;
  std::printf("%s at frame %d\n", line.text.c_str(), frame);
  std::fflush(stdout);
}

}  // namespace KorvaneMatchRun
