// What the world's tests over the game's own pack share: match settings for the pack's maps, a
// match whose world loaded the pack headless in the match's order, flat maps built in place, and
// new units of the pack's types.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/content_fixture.h"
#include "game/console.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "match_kit/map_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/game_settings_fixture.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "util/checksum.h"
#include "vrell_game/world/pack_settings.h"
#include "world/world.h"

namespace PackWorldTest {

using namespace Vrell::Game;
using KorvaneTest::contentRoot;
using Shared::Graphics::Vec2i;

// A match whose end a test decides.
class PackGame : public Game {
 public:
  using Game::Game;
  void setGameOver(bool value) { gameOver = value; }
  void setMasterserverMode(bool value) { masterserverMode = value; }
  // Parts a test records through; the script manager reaches the world when it is initialised.
  void setConsole(std::unique_ptr<Console> value) { console = std::move(value); }
  void setGui(std::unique_ptr<Gui> value) { gui = std::move(value); }
  void setScriptManager(std::unique_ptr<ScriptManager> value) { scriptManager = std::move(value); }
  void setSelection(std::unique_ptr<Selection> value) { selection = std::move(value); }
  void setPathFinderType(int value) { gameSettings.setPathFinderType(value); }
  // The host's turn for players joining the running match; true ended the update.
  bool updateHostJoins() { return updateHostJoinsAndSwitches(); }
};

// A flat map of the first surface kind built in place, with its start locations.
inline void buildFlatMap(World &world, int surfaceW, int surfaceH,
                         const std::vector<Vec2i> &starts) {
  KorvaneTest::MapBuilder(*world.getMap()).surface(surfaceW, surfaceH).startLocations(starts);
  for (int x = 0; x < surfaceW; ++x) {
    for (int y = 0; y < surfaceH; ++y) world.getMap()->getSurfaceCell(x, y)->setSurfaceType(1);
  }
}

// The pack's tileset and tree in the world, as the match loads them.
inline void loadContent(World &world, Shared::Util::Checksum *checksum) {
  LoadedFileList files;
  world.loadTileset({contentRoot() + "tilesets"}, "reedmere", checksum, files);
  world.loadTech({contentRoot() + "techs"}, "tideforge", {"brinefolk", "emberkin"}, checksum,
                 files);
}

// A renderer that makes textures (read, never uploaded) for the match it is given.
class GraphicsGameRenderer : public KorvaneTest::FakeRenderer {
 public:
  Game *getGame() const override { return game; }
  Game *game = nullptr;
};

// Headless with the repository as the data root; units reach the match through the renderer.
class PackWorldFixture : public testing::Test {
 protected:
  void SetUp() override {
    ContentTest::enterContentRoot("pack-world");
    // The day clock's length, which the tileset's loading reads.
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}});
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
  }
  void TearDown() override {
    games.clear();
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    KorvaneTest::overrideGameSettings({{"DayTime", ""}});
    ContentTest::leaveContentRoot();
  }

  // From now on with graphics: faction textures and minimap images exist.
  void useGraphics() {
    Shared::Platform::RuntimeFlags::headless = false;
    Renderer::replaceInstance(&graphics);
  }

  // A new match over the settings, the one units reach from now on.
  PackGame &newGame(const GameSettings &gs) {
    games.push_back(std::make_unique<PackGame>(nullptr, gs));
    renderer.setGame(games.back().get());
    graphics.game = games.back().get();
    return *games.back();
  }
  PackGame *game() const { return games.empty() ? nullptr : games.back().get(); }

  // A new match whose world has loaded the pack's content in the match's order: tileset, tech
  // tree, map and, when given, the scenario. fileCounts records the running checksum's file
  // count after each loader.
  World &loadMatch(const GameSettings &gs, const std::string &scenarioPath = "") {
    World &world = *newGame(gs).getWorld();
    LoadedFileList files;
    world.loadTileset({contentRoot() + "tilesets"}, gs.getTileset(), &checksum, files);
    fileCounts.push_back(checksum.getFileCount());
    world.loadTech({contentRoot() + "techs"}, gs.getTech(), {"brinefolk", "emberkin"}, &checksum,
                   files);
    fileCounts.push_back(checksum.getFileCount());
    world.loadMap(contentRoot() + "maps/" + gs.getMap() + ".kvq", &checksum);
    fileCounts.push_back(checksum.getFileCount());
    if (!scenarioPath.empty()) {
      world.loadScenario(scenarioPath, &checksum, true);
      fileCounts.push_back(checksum.getFileCount());
    }
    return world;
  }

  // A new unit of the named type for the faction, not yet placed.
  static Unit *newUnit(World &world, int factionIndex, const std::string &typeName) {
    Faction *faction = world.getFaction(factionIndex);
    const UnitType *type = faction->getType()->getUnitType(typeName);
    return new Unit(world.getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0), type, faction,
                    world.getMap(), 0);
  }

  KorvaneTest::RecordingRenderer renderer;
  GraphicsGameRenderer graphics;
  // Before the renderers: the matches' textures are the renderers'.
  std::vector<std::unique_ptr<PackGame>> games;
  Shared::Util::Checksum checksum;
  std::vector<std::size_t> fileCounts;
  bool wasHeadless = false;
};

}  // namespace PackWorldTest
