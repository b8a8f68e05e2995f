// The client lobby rendering on while its download thread finishes a tech tree of 500 files: the
// completion event checksums the whole tree on the worker, and no frame of the main thread may
// wait for it (goal: no frame over 50 ms). Prints the longest frame and the checksum's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "game/game_settings.h"
#include "headless_menu_setting.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/folder_tree_checksum.h"
#include "support/lobby_content.h"

namespace {

// Counts deep_tree.xml too: the constructor writes that one file and then 499 unit files.
constexpr int treeFiles = 500;
constexpr double goalMilliseconds = 50.0;

using Vrell::Game::MenuStateConnectedGame;

// The destructor body resets lobby before any member is destroyed. Left to the implicit order,
// settings, declared last, would be destroyed while the lobby still existed.
struct DownloadLobby : KorvaneBench::HeadlessMenuSetting {
  KorvaneTest::LobbyContent content;
  std::unique_ptr<MenuStateConnectedGame> lobby;
  Vrell::Game::GameSettings settings;

  DownloadLobby()
      : HeadlessMenuSetting("client-lobby-download", KorvaneBench::clientLobbySettings) {
    content = KorvaneTest::writeLobbyContent(scratch.file("content/"));
    KorvaneBench::writeClientLobbyCamera(content.dataRoot);
    // The downloaded tree: 500 definition files of some size each.
    const std::string tree = content.userDataRoot + "techs/deep_tree/";
    std::filesystem::create_directories(tree);
    std::ofstream(tree + "deep_tree.xml") << "<tech-tree/>\n";
    const std::string body(16 * 1024, 'x');
    // Starts at 1 because deep_tree.xml is already the first file. File 499, for example, becomes
    // factions/f9/units/u499/u499.xml. The 16 KiB bodies add up to about 7.8 MiB for the checksum
    // to read.
    for (int i = 1; i < treeFiles; ++i) {
      const std::string folder =
          tree + "factions/f" + std::to_string(i % 10) + "/units/u" + std::to_string(i) + "/";
      // An ofstream creates no folders, so without this the open would fail silently and the tree
      // would lack the file.
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "u" + std::to_string(i) + ".xml") << "<unit>" << body << "</unit>\n";
    }
    KorvaneTest::useLobbyContent(content);
    auto client = std::make_unique<Vrell::Game::ClientInterface>();
    settings.setMap("split_estuary");
    settings.setTileset("reedmarsh");
    settings.setTech("deep_tree");
    client->setGameSettings(&settings);
    Vrell::Game::NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrClient,
                                                                         std::move(client));
    lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);
  }
  // Undoes the constructor's steps in reverse: the lobby, then the network client, then the
  // content roots.
  ~DownloadLobby() {
    lobby.reset();
    Vrell::Game::NetworkManager::getInstance().end();
    KorvaneTest::restoreLobbyContent();
  }
};

void BM_RenderWhileATechTreeIsChecksummed(benchmark::State &state) {
  DownloadLobby setting;
  MenuStateConnectedGame &lobby = *setting.lobby;
  double longestFrame = 0;
  double checksumSeconds = 0;
  for (auto _ : state) {
    // Puts the lobby in the state of a running download. This is repeated each iteration because
    // the previous completion cleared the flag.
    lobby.lastCheckedCRCTechtreeName = "deep_tree";
    lobby.missingTechtreeDownloadInProgress = true;
    {
      // The enclosing braces release the mutex before the worker and the frame loop start.
      Shared::Platform::ScopedMutexLock lock(&lobby.downloadProgressMutex, "bench");
      lobby.downloadProgress["deep_tree"] = {100, ""};
      lobby.downloadProgress["other_item"] = {40, ""};
    }
    // Atomic because the worker writes it while the main thread polls it without a lock.
    std::atomic<bool> done{false};
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    std::thread worker([&] {
      lobby.FTPClient_CallbackEvent(
          "deep_tree", Shared::PlatformCommon::FTPClientEventKind::Techtree,
          {Shared::PlatformCommon::FTPClientResultKind::Success, ""}, nullptr);
      done = true;
    });
    int frames = 0;
    // Renders at least two frames even if the worker finishes at once, so longestFrame always has
    // a sample.
    while (!done || frames < 2) {
      const KorvaneBench::Clock::time_point frameStart = KorvaneBench::Clock::now();
      lobby.update();
      lobby.render();
      // Kept over all iterations, whereas checksumSeconds holds only the last one's time.
      longestFrame = std::max(longestFrame, KorvaneBench::secondsSince(frameStart));
      ++frames;
    }
    worker.join();
    // The worker may finish after the loop's last update, so the main thread gets one more before
    // the flag is tested.
    lobby.update();
    // Runs from before the thread's start to after the join and the final update, so it is an
    // upper bound on the checksum's own time.
    checksumSeconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(checksumSeconds);
    if (lobby.missingTechtreeDownloadInProgress) state.SkipWithError("the completion never landed");
  }
  state.counters["files"] = treeFiles;
  state.counters["longest_frame_ms"] = longestFrame * 1000.0;
  state.counters["checksum_ms"] = checksumSeconds * 1000.0;
  state.counters["goal_ms"] = goalMilliseconds;
  // A longest frame of exactly 50 ms still counts as within the goal; a miss only sets this
  // counter to 0.
  state.counters["within_goal"] = longestFrame * 1000.0 <= goalMilliseconds ? 1 : 0;
  std::printf("longest frame %.2f ms while checksumming %d files (%.1f ms)\n",
              longestFrame * 1000.0, treeFiles, checksumSeconds * 1000.0);
}
BENCHMARK(BM_RenderWhileATechTreeIsChecksummed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
