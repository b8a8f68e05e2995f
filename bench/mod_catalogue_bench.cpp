// The mod centre's catalogue: 1,000 reply lines per kind of items that are not on disk, each
// parsed into its record (with the look for a local copy) and given its row and count label
// (goal: all four kinds within 200 ms); and the screen's updates while the records of a
// 500-file tech tree are refreshed beside it (goal: no update over 50 ms, a frame's budget).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "headless_menu_setting.h"
#include "menu/menu_state_mods.h"
#include "support/lobby_content.h"

namespace {

constexpr int linesPerKind = 1000;
constexpr double goalMilliseconds = 200.0;
constexpr int refreshedTreeFiles = 500;
constexpr double updateGoalMilliseconds = 50.0;

// Numbers the lines from 0, with the third or second field counting up from 1000: the first line
// starts "tech0|4|1000|" with a count and "tiles0|1000|" without one.
std::string reply(const char *prefix, bool withCount) {
  std::string text;
  for (int i = 0; i < linesPerKind; ++i) {
    text += std::string(prefix) + std::to_string(i) + (withCount ? "|4|" : "|") +
            std::to_string(1000 + i) + "|An item of the catalogue|http://127.0.0.1/x.7z|" +
            "http://127.0.0.1/x.png\n";
  }
  return text;
}

struct CatalogueSetting : KorvaneBench::HeadlessMenuSetting {
  // Filled in the constructor body rather than here, because its folder lies in the scratch
  // directory that the base class has set up by then.
  KorvaneTest::LobbyContent content;
  std::unique_ptr<Vrell::Game::MenuStateMods> mods;
  // In the same order as the kinds array of BM_CatalogueRows, which pairs the two by index;
  // reorder both together.
  std::string replies[4] = {reply("tech", true), reply("tiles", false), reply("map", true),
                            reply("scen", false)};

  CatalogueSetting() : HeadlessMenuSetting("mod-catalogue", "FileArchiveExtractCommand=true\n") {
    content = KorvaneTest::writeLobbyContent(scratch.file("content/"));
    KorvaneBench::writeMenuCamera(content.dataRoot,
                                  "<mods-position x=\"0\" y=\"0\" z=\"0\"/>"
                                  "<mods-rotation x=\"0\" y=\"0\" z=\"0\"/>");
    KorvaneTest::useLobbyContent(content);
    // Created after the camera entries are written and the content is put in use, so the screen
    // starts on this setting's data.
    mods = std::make_unique<Vrell::Game::MenuStateMods>(nullptr, nullptr);
    // The screen's own task lists first; the measured builds come after it.
    for (int i = 0; i < 3000 && !mods->catalogueListed(); ++i) {
      mods->update();
      // With at most 3,000 rests of 5 ms the wait ends after roughly 15 s plus the time of the
      // updates, even if the list is not complete by then.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~CatalogueSetting() {
    // Destroyed by hand because members outlive the destructor's body: left to itself, the screen
    // would still exist while the lobby content is restored.
    mods.reset();
    KorvaneTest::restoreLobbyContent();
  }
};

void BM_CatalogueRows(benchmark::State &state) {
  CatalogueSetting setting;
  using Vrell::Game::ModKind;
  const ModKind kinds[4] = {Vrell::Game::mkTechtree, Vrell::Game::mkTileset, Vrell::Game::mkMap,
                            Vrell::Game::mkScenario};
  double best = 1e9;
  for (auto _ : state) {
    // Done before the clock starts, so removing the previous iteration's rows is not part of the
    // measured build.
    setting.mods->clearRowWidgets();
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    for (int k = 0; k < 4; ++k) setting.mods->buildRows(kinds[k], setting.replies[k]);
    const double seconds = KorvaneBench::secondsSince(start);
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  std::size_t rows = 0;
  // The rows of the last iteration are still there, as clearing happens at the start of one. The
  // total shows how many of the 4,000 lines got a row button.
  for (ModKind kind : kinds) rows += setting.mods->getRowButtons(kind).size();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["best_ms"] = best * 1000.0;
  state.counters["goal_ms"] = goalMilliseconds;
  // Judged by the fastest iteration, not the mean. A miss shows as 0 and does not fail the
  // benchmark.
  state.counters["within_goal"] = best * 1000.0 <= goalMilliseconds ? 1 : 0;
}
BENCHMARK(BM_CatalogueRows)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UpdatesDuringARefresh(benchmark::State &state) {
  CatalogueSetting setting;
  const std::string tree = setting.content.userDataRoot + "techs/big/";
  for (int i = 0; i < refreshedTreeFiles; ++i) {
    // Spreads the files over ten folders of 50: file 23 becomes factions/f3/u23.xml. Creating a
    // folder that exists already is no error.
    const std::string folder = tree + "factions/f" + std::to_string(i % 10) + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "u" + std::to_string(i) + ".xml") << "<unit index=\"" << i << "\"/>\n"
                                                             << std::string(512, 'x');
  }
  // The name matches the folder techs/big written above, so this record, unlike those of the other
  // benchmark, has a local copy to refresh.
  setting.mods->buildRows(Vrell::Game::mkTechtree, "big|10|1|D|U|\n");
  // Kept across all iterations, so one slow update in any refresh decides the result.
  double longest = 0;
  int updates = 0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point whole = KorvaneBench::Clock::now();
    setting.mods->refreshTechtreeRecords();
    while (setting.mods->refreshPending()) {
      const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
      setting.mods->update();
      longest = std::max(longest, KorvaneBench::secondsSince(start));
      ++updates;
      // Outside the span measured for longest, but inside the iteration time, which covers the
      // whole refresh with its rests.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(KorvaneBench::secondsSince(whole));
  }
  state.counters["updates"] = updates;
  state.counters["longest_update_ms"] = longest * 1000.0;
  state.counters["goal_ms"] = updateGoalMilliseconds;
  state.counters["within_goal"] = longest * 1000.0 <= updateGoalMilliseconds ? 1 : 0;
}
BENCHMARK(BM_UpdatesDuringARefresh)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
