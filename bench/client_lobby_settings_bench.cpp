// The client lobby applying the host's settings over a data root of 300 maps of every player
// count: setupUIFromGameSettings rebuilds the map, tech-tree and tileset lists and mirrors the
// slots, as on every settings update from the host (goal: within 25 ms once warm).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench_support.h"
#include "game/game_settings.h"
#include "headless_menu_setting.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "support/lobby_content.h"

namespace {

constexpr int mapCount = 300;
constexpr double goalMilliseconds = 25.0;

using Vrell::Game::MenuStateConnectedGame;

struct SettingsLobby : KorvaneBench::HeadlessMenuSetting {
  KorvaneTest::LobbyContent content;
  std::unique_ptr<MenuStateConnectedGame> lobby;
  Vrell::Game::GameSettings settings;

  // No download thread: the benchmark measures the lists and the widgets alone.
  SettingsLobby()
      : HeadlessMenuSetting("client-lobby-settings", KorvaneBench::clientLobbySettings) {
    content = KorvaneTest::writeLobbyContent(scratch.file("content/"));
    KorvaneBench::writeClientLobbyCamera(content.dataRoot);
    for (int i = 0; i < mapCount; ++i) {
      KorvaneTest::writeModelMap(content.dataRoot + "maps/generated_" + std::to_string(i) + ".kvq",
                                 1 + i % MenuStateConnectedGame::slotCount, 64);
    }
    KorvaneTest::useLobbyContent(content);
    // The lobby's client: not connected, which the settings step does not need.
    Vrell::Game::NetworkManager::getInstance().adoptGameNetworkInterface(
        Vrell::Game::nrClient, std::make_unique<Vrell::Game::ClientInterface>());
    lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);

    settings.setMap("split_estuary");
    settings.setTileset("reedmarsh");
    settings.setTech("tideforge");
    settings.setFactionCount(3);
    settings.setThisFactionIndex(0);
    for (uint32_t i = 0; i < 3; ++i) {
      settings.setFactionControl(i, i == 2 ? Vrell::Game::ctCpu : Vrell::Game::ctNetwork);
      settings.setStartLocationIndex(i, static_cast<int>(i));
      settings.setTeam(i, static_cast<int>(i));
      settings.setResourceMultiplierIndex(i, 5);
      settings.setFactionTypeName(i, "emberkin");
      settings.setNetworkPlayerName(i, "Player" + std::to_string(i));
    }
  }
  ~SettingsLobby() {
    lobby.reset();
    Vrell::Game::NetworkManager::getInstance().end();
    KorvaneTest::restoreLobbyContent();
  }
};

void BM_SetupUIFromGameSettings(benchmark::State &state) {
  SettingsLobby setting;
  // Warm: the first run loads the map preview and fills the file system's caches.
  setting.lobby->setupUIFromGameSettings(&setting.settings, true);
  double best = 1e9;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    setting.lobby->setupUIFromGameSettings(&setting.settings, true);
    const double seconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["maps"] = static_cast<double>(setting.lobby->mapFiles.size());
  state.counters["best_ms"] = best * 1000.0;
  state.counters["goal_ms"] = goalMilliseconds;
  state.counters["within_goal"] = best * 1000.0 <= goalMilliseconds ? 1 : 0;
}
BENCHMARK(BM_SetupUIFromGameSettings)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
