// The server browser's list: a master-server reply of 1,000 matches turned into rows, headless
// (goal: within 50 ms, a few frames, since every automatic refresh rebuilds the whole list).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "headless_menu_setting.h"
#include "menu/menu_state_masterserver.h"
#include "network/network_manager.h"
#include "platform/common/object_cache.h"

namespace {

constexpr int replyLines = 1000;
constexpr double goalMilliseconds = 50.0;

std::string reply() {
  std::string text;
  for (int i = 0; i < replyLines; ++i) {
    text += "3.8|linux|2026-01-01|Match " + std::to_string(i) + "|10.0." + std::to_string(i / 250) +
            "." + std::to_string(i % 250) + "|tideforge|estuary|forest|2|4|" +
            std::to_string(i % 5) + "|61357|de|0\n";
  }
  return text;
}

struct BrowserSetting : KorvaneBench::HeadlessMenuSetting {
  std::unique_ptr<Vrell::Game::MenuStateMasterserver> browser;
  const std::string text = reply();

  // No master server and no notices: the task sends nothing.
  BrowserSetting()
      : HeadlessMenuSetting("server-list",
                            "NetPlayerName=Bench\nMasterserver=\nAnnouncementURL=\nVersionURL=\n") {
    // The repository's data: the menu scene's camera of the screen.
    (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
        "pathCache_"))["data"] = std::string(KORVANE_SOURCE_DIR) + "/";
    // The base class has already applied the settings text above, and the cache entry must be set
    // before this line builds the screen.
    browser = std::make_unique<Vrell::Game::MenuStateMasterserver>(nullptr, nullptr);
    // Waits at most 500 x 5 ms, about 2.5 s, for a pending list request, then carries on even if
    // it is still pending.
    for (int i = 0; i < 500 && browser->isListRequestPending(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~BrowserSetting() {
    // Reset by hand because members are destroyed only after this body, which would put the
    // browser's end after the network manager's.
    browser.reset();
    Vrell::Game::NetworkManager::getInstance().end();
  }
};

void BM_RebuildServerLines(benchmark::State &state) {
  // The library may call this function several times while it settles the iteration count; each
  // call builds a new browser outside the timed span.
  BrowserSetting setting;
  double best = 1e9;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    setting.browser->rebuildServerLines(setting.text);
    const double seconds = KorvaneBench::secondsSince(start);
    // UseManualTime below makes the library count this value instead of its own clock.
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["rows"] = static_cast<double>(setting.browser->getServerRows().size());
  state.counters["best_ms"] = best * 1000.0;
  state.counters["goal_ms"] = goalMilliseconds;
  state.counters["within_goal"] = best * 1000.0 <= goalMilliseconds ? 1 : 0;
  std::printf("%d reply lines rebuilt in %.2f ms (goal %.0f ms)\n", replyLines, best * 1000.0,
              goalMilliseconds);
}
BENCHMARK(BM_RebuildServerLines)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
