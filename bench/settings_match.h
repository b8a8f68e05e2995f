// A match of a settings file run headless in this process as the match tool runs it: loaded and
// initialised as the program's state switch does, on a host without clients, program update after
// program update with the once-a-second tick. For the benchmarks of whole matches with their
// computer players. One may live at a time (it installs the process-wide renderer).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "match_kit/match_renderer.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "world/world.h"
#include "world_run/world_run_match.h"

namespace KorvaneBench {

class SettingsMatch {
 public:
  // A settings file below the repository's tests/fixtures/.
  SettingsMatch(const std::string &fixture, bool aiThreads) : folder("korvane-settings-match") {
    using namespace Vrell::Game;
    const std::string dataRoot = std::string(KORVANE_SOURCE_DIR) + "/";
    auto &pathCache =
        *Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
            GameConstants::pathCacheKey);
    pathCache[GameConstants::dataPathKey] = dataRoot;
    std::error_code noKeys;
    std::filesystem::copy_file(dataRoot + "vrellkeys.ini", folder.path + "vrellkeys.ini", noKeys);
    KorvaneWorldRun::useRunSettings(folder.path, dataRoot);
    Config &config = Config::getInstance();
    config.setBool("EnableAIWorkerThreads", aiThreads, true);
    config.setBool("EnableNewThreadManager", false, true);
    config.setBool("EnableFTPServer", false, true);
    const std::string file = dataRoot + "tests/fixtures/" + fixture;
    if (!CoreData::getInstance().loadGameSettingsFromFile(file, &settings)) {
      throw Shared::Platform::korvane_runtime_error("Settings file not found [" + file + "]");
    }
    Renderer::replaceInstance(&renderer);
    NetworkManager::getInstance().init(nrServer, false);
    game = std::make_unique<Game>(nullptr, settings, true);
    renderer.game = game.get();
    ProgramState &state = *game;
    state.load();
    state.init();
  }
  ~SettingsMatch() {
    game.reset();
    Vrell::Game::NetworkManager::getInstance().end();
    Vrell::Game::Renderer::replaceInstance(nullptr);
  }
  SettingsMatch(const SettingsMatch &) = delete;
  SettingsMatch &operator=(const SettingsMatch &) = delete;

  Vrell::Game::Game &getGame() { return *game; }
  int frameCount() const { return game->getWorld()->getFrameCount(); }
  // One program update: the world frames of normal speed, and the tick once a second.
  void update() {
    game->update();
    if (game->isQuitRequested()) {
      throw Shared::Platform::korvane_runtime_error("The match ended early");
    }
    if (++updates % Vrell::Game::GameConstants::defaultUpdateFps == 0) game->tick();
  }
  void runTo(int frame) {
    while (frameCount() < frame) update();
  }

 private:
  KorvaneWorldRun::RunFolder folder;
  Vrell::Game::GameSettings settings;
  KorvaneTest::MatchRenderer renderer;
  std::unique_ptr<Vrell::Game::Game> game;
  int updates = 0;
};

}  // namespace KorvaneBench
