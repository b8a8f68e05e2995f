// Saving and loading the units of a large match: 2,000 units of one faction, each with a path and
// a few bad harvest cells, written as the faction's node into a saved-game file, and the file read
// back into the units of a second map. Goal: each under 1 s in Release. The load-game screen's
// description of such a saved game: under 200 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "graphics/renderer.h"
#include "headless_game_settings.h"
#include "match_kit/map_builder.h"
#include "match_kit/match_renderer.h"
#include "match_kit/tech_type_builder.h"
#include "menu/menu_state_load_game.h"
#include "support/game_context_fakes.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "world/map.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace {

using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

constexpr int unitCount = 2000;
constexpr double goalSeconds = 1.0;
// 128 x 128 surface cells: 256 x 256 cells, room for every unit two cells apart.
constexpr int surfaceCells = 128;
constexpr int unitsPerRow = 100;

struct SavedMatch {
  explicit SavedMatch(const KorvaneBench::ScratchDir &scratch) : scratch(scratch) {
    KorvaneBench::useHeadlessGameSettings(scratch);
    Renderer::replaceInstance(&renderer);
    savingGame = new KorvaneTest::FakeGame();
    loadingGame = new KorvaneTest::FakeGame();
    saving = savingGame->fakeWorld;
    loading = loadingGame->fakeWorld;
    renderer.game = savingGame;
    TechTypeBuilder::nameFaction(factionType, "f", {"walker"});
    UnitType &walker = TechTypeBuilder::unitType(factionType, 0);
    TechTypeBuilder::setValues(walker, {.maxHp = 100, .sight = 4, .size = 1});
    const std::string skillFile = scratch.file("walker.xml");
    std::ofstream(skillFile) << "<unit><skills>"
                                "<skill><type value=\"stop\"/><name value=\"stand\"/>"
                                "<speed value=\"100\"/></skill>"
                                "<skill><type value=\"move\"/><name value=\"walk\"/>"
                                "<speed value=\"100\"/></skill>"
                                "</skills></unit>\n";
    LoadedFileList files;
    TechTypeBuilder::addSkills(walker,
                               KorvaneTest::loadSkills(skillFile, nullptr, &factionType, files));
    for (KorvaneTest::FakeWorld *world : {saving, loading}) {
      KorvaneTest::MapBuilder(*world->getMap()).surface(surfaceCells, surfaceCells);
    }
    savingFaction = new Faction();
    TechTypeBuilder::setFactionType(*savingFaction, &factionType);
    saving->addFaction(savingFaction);
    const UnitType *type = &TechTypeBuilder::unitType(factionType, 0);
    for (int i = 0; i < unitCount; ++i) {
      const Vec2i pos(2 + 2 * (i % unitsPerRow), 2 + 2 * (i / unitsPerRow));
      auto *unit =
          new Unit(i + 1, new UnitPathBasic(), pos, type, savingFaction, saving->getMap(), 0);
      unit->create(false);
      for (int step = 1; step <= 3; ++step) unit->getPath()->add(pos + Vec2i(step % 2, step / 2));
      unit->addBadHarvestPos(pos + Vec2i(5, 5));
      unit->addBadHarvestPos(pos + Vec2i(7, 3));
    }
  }

  // The world's file of the saving faction.
  void save(const std::string &path) const {
    Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
    tree.init("World");
    savingFaction->saveGame(tree.getRootNode());
    tree.save(path);
  }
  // The faction inside a whole saved-game document, as the load-game screen reads one.
  void saveDocument(const std::string &path) const {
    Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
    tree.init("korvane-saved-game");
    tree.getRootNode()->addAttribute("version", getGameVersion());
    Shared::Xml::XmlNode *gameNode = tree.getRootNode()->addChild("Game");
    savingFaction->saveGame(gameNode->addChild("World"));
    GameSettings settings;
    settings.setMap("bench_map");
    settings.setTileset("bench_tileset");
    settings.setTech("bench_tech");
    settings.setFactionCount(1);
    settings.saveGame(gameNode);
    tree.save(path);
  }
  // A new faction of the second world from the file; it holds the loaded units.
  std::unique_ptr<Faction> load(const std::string &path) {
    Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
    tree.load(path, Shared::Xml::TagReplacementMap());
    renderer.game = loadingGame;
    auto faction = std::make_unique<Faction>();
    TechTypeBuilder::setFactionType(*faction, &factionType);
    loading->clearFactions();
    loading->addFaction(faction.get());
    faction->loadGame(tree.getRootNode(), 0, nullptr, loading);
    return faction;
  }
  // Takes the loaded units off the second map before they go with their faction.
  void unload(std::unique_ptr<Faction> faction) {
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      loading->getMap()->clearUnitCells(faction->getUnit(i), faction->getUnit(i)->getPos());
    }
    loading->clearFactions();
    faction.reset();
  }

  const KorvaneBench::ScratchDir &scratch;
  KorvaneTest::MatchRenderer renderer;
  FactionType factionType;
  // The games and the factions live as long as the program: their maps end on the loading
  // screen, which a benchmark has not.
  KorvaneTest::FakeGame *savingGame = nullptr;
  KorvaneTest::FakeGame *loadingGame = nullptr;
  KorvaneTest::FakeWorld *saving = nullptr;
  KorvaneTest::FakeWorld *loading = nullptr;
  Faction *savingFaction = nullptr;
};

SavedMatch &match() {
  // The folder is a static of its own so that it is removed at exit, while the match is not.
  static KorvaneBench::ScratchDir scratch("saved_game_bench");
  static SavedMatch *instance = new SavedMatch(scratch);
  return *instance;
}

void report(benchmark::State &state, double seconds) {
  const double perRun =
      state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
  state.counters["seconds_per_2000_units"] = perRun;
  state.counters["goal_s"] = goalSeconds;
  state.counters["ratio_to_goal"] = perRun / goalSeconds;
}

void BM_SaveUnits(benchmark::State &state) {
  SavedMatch &m = match();
  const std::string path = m.scratch.file("save.xml");
  double seconds = 0.0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    m.save(path);
    seconds += KorvaneBench::secondsSince(start);
  }
  report(state, seconds);
}

void BM_LoadUnits(benchmark::State &state) {
  SavedMatch &m = match();
  const std::string path = m.scratch.file("load.xml");
  m.save(path);
  double seconds = 0.0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    std::unique_ptr<Faction> faction = m.load(path);
    seconds += KorvaneBench::secondsSince(start);
    if (faction->getUnitCount() != unitCount) state.SkipWithError("units lost on the way");
    state.PauseTiming();
    m.unload(std::move(faction));
    state.ResumeTiming();
  }
  report(state, seconds);
}

constexpr double describeGoalSeconds = 0.2;

void BM_DescribeSavedGame(benchmark::State &state) {
  SavedMatch &m = match();
  const std::string path = m.scratch.file("describe.xml");
  m.saveDocument(path);
  double seconds = 0.0;
  for (auto _ : state) {
    const KorvaneBench::Clock::time_point start = KorvaneBench::Clock::now();
    const std::string text = MenuStateLoadGame::describeSavedGame(path);
    seconds += KorvaneBench::secondsSince(start);
    if (text.empty()) state.SkipWithError("not described");
  }
  const double perRun =
      state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
  state.counters["seconds_per_description"] = perRun;
  state.counters["goal_s"] = describeGoalSeconds;
  state.counters["ratio_to_goal"] = perRun / describeGoalSeconds;
}

BENCHMARK(BM_SaveUnits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescribeSavedGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUnits)->Unit(benchmark::kMillisecond);

}  // namespace
