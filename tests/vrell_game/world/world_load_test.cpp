// A world filled from the game's own pack, headless as a server loads it: the loaders in the
// match's order with the running checksum, init with 2, 4 and 8 factions and their starting
// units, the search for free cells, the errors of a setup that cannot be played, and the
// unloading steps of a match's end and of a scenario restart.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "game/game.h"
#include "graphics/pixmap.h"
#include "match_kit/map_builder.h"
#include "platform/common/platform_exception_handler.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/game_context_fakes.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/faction_thread.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/checksum.h"
#include "util/properties.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/placement_search.h"
#include "world/world.h"

using namespace Vrell::Game;
using namespace PackWorldTest;
using KorvaneTest::contentRoot;
using KorvaneTest::errorMessageOf;
using Shared::Graphics::Vec2i;
using Shared::Util::Checksum;

namespace {

// The init steps a test drives one by one.
class StepWorld : public KorvaneTest::FakeWorld {
 public:
  using World::initCells;
};

// The squares of side size at a and at b overlap.
bool overlaps(Vec2i a, int sizeA, Vec2i b, int sizeB) {
  return a.x < b.x + sizeB && b.x < a.x + sizeA && a.y < b.y + sizeB && b.y < a.y + sizeA;
}

class WorldLoadTest : public PackWorldTest::PackWorldFixture {};

TEST_F(WorldLoadTest, TheTilesetLoadsByNameFromTheFirstFolderThatHoldsItOrFromItsFolder) {
  const std::vector<std::string> pathList = {contentRoot() + "maps", contentRoot() + "tilesets"};
  {
    World world;
    Checksum running;
    LoadedFileList files;
    Checksum own = world.loadTileset(pathList, "reedmere", &running, files);
    EXPECT_EQ(world.getTileset()->getName(), "reedmere");
    EXPECT_EQ(running.getFileCount(), 1u);
    EXPECT_EQ(own.getFileCount(), 1u);
    EXPECT_EQ(own.getSum(), running.getSum());
    EXPECT_FALSE(files.empty());
  }
  {
    World world;
    Checksum running;
    LoadedFileList files;
    world.loadTileset(contentRoot() + "tilesets/reedmere", &running, files);
    EXPECT_EQ(world.getTileset()->getName(), "reedmere");
    EXPECT_EQ(running.getFileCount(), 1u);
  }
  World world;
  Checksum running;
  LoadedFileList files;
  EXPECT_EQ(errorMessageOf([&] { world.loadTileset(pathList, "fenland", &running, files); }),
            "Error could not find tileset [fenland]\n");
  EXPECT_EQ(running.getFileCount(), 0u);
}

TEST_F(WorldLoadTest, EveryLoaderAddsItsFilesToTheRunningChecksumInTheMatchsOrder) {
  World &world = loadMatch(packSettings("drill_square", 2),
                           contentRoot() + "scenarios/hold_the_ford/hold_the_ford.xml");
  ASSERT_EQ(fileCounts.size(), 4u);
  EXPECT_EQ(fileCounts[0], 1u);                  // the tileset's XML
  EXPECT_GT(fileCounts[1], fileCounts[0] + 10);  // the tree's files
  EXPECT_EQ(fileCounts[2], fileCounts[1] + 1);   // the map file
  EXPECT_EQ(fileCounts[3], fileCounts[2] + 1);   // the scenario file
  EXPECT_EQ(world.getMap()->getMaxPlayers(), 2);
  EXPECT_GT(world.getScenario()->getScriptCount(), 0);

  // The map's file alone in a running checksum of its own.
  Checksum mapOnly;
  world.loadMap(contentRoot() + "maps/drill_square.kvq", &mapOnly);
  EXPECT_EQ(mapOnly.getFileCount(), 1u);
}

struct StartCase {
  const char *map;
  int factions;
};

class WorldStartTest : public WorldLoadTest, public testing::WithParamInterface<StartCase> {};

// Three workers and a hall per faction, numbered from faction x 100000, each placed spaced near
// its start: the first at the start's up-left cell, the second (the first pass finding no room
// two cells clear of it) at (x - 3, y + 2), none closer than two free cells to one placed before.
TEST_P(WorldStartTest, EveryFactionGetsItsStartingUnitsWithItsIdsNearItsStart) {
  const StartCase &c = GetParam();
  World &world = loadMatch(packSettings(c.map, c.factions));
  world.init(game(), true, true);

  ASSERT_EQ(world.getFactionCount(), c.factions);
  for (int f = 0; f < c.factions; ++f) {
    const Faction *faction = world.getFaction(f);
    EXPECT_EQ(faction->getIndex(), f);
    const Vec2i start = world.getMap()->getStartLocation(f);
    ASSERT_EQ(faction->getUnitCount(), 4) << c.map << " faction " << f;
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const Unit *unit = faction->getUnit(i);
      const int size = unit->getType()->getSize();
      EXPECT_EQ(unit->getId(), f * 100000 + i);
      EXPECT_EQ(unit->getMeetingPos(), unit->getPos() - Vec2i(1, 1));
      EXPECT_EQ(world.getMap()->getCell(unit->getPos())->getUnit(fLand), unit);
      EXPECT_LT(std::abs(unit->getPos().x - start.x) + std::abs(unit->getPos().y - start.y), 20);
      for (int j = 0; j < i; ++j) {
        const Unit *earlier = faction->getUnit(j);
        EXPECT_FALSE(overlaps(unit->getPos() - Vec2i(2, 2), size + 4, earlier->getPos(),
                              earlier->getType()->getSize()))
            << c.map << " faction " << f << " unit " << i << " at " << unit->getPos().toString();
      }
    }
    EXPECT_EQ(faction->getUnit(0)->getPos(), start - Vec2i(1, 1));
    EXPECT_EQ(faction->getUnit(1)->getPos(), start + Vec2i(-3, 2));
    EXPECT_EQ(world.findUnitById(f * 100000 + 3), faction->getUnit(3));
  }
  if (c.factions > 3) {
    EXPECT_EQ(world.getFaction(3)->getUnit(0)->getId(), 300000);
  }
  EXPECT_EQ(world.getFactionNextUnitIds().size(), static_cast<std::size_t>(c.factions));

  // Per player: the multiplier (index + 5) x 0.1, the type's display name, team and name.
  const Stats &stats = *world.getStats();
  EXPECT_EQ(stats.getFactionCount(), c.factions);
  EXPECT_EQ(stats.getDescription(), "pack match");
  EXPECT_EQ(stats.getTechName(), "tideforge");
  for (int f = 0; f < c.factions; ++f) {
    const PlayerStats *player = stats.getPlayer(f);
    EXPECT_EQ(player->resourceMultiplier, static_cast<float>(f + 5) * 0.1f);
    EXPECT_EQ(player->factionTypeName, f % 2 == 0 ? "Brinefolk" : "Emberkin");
    EXPECT_EQ(player->teamIndex, f);
    EXPECT_EQ(player->control, f == 0 ? ctHuman : ctCpu);
    EXPECT_EQ(player->playerName, "player " + std::to_string(f));
  }
  EXPECT_EQ(stats.getPlayer(5 % c.factions)->resourceMultiplier, (5 % c.factions + 5) * 0.1f);
  EXPECT_EQ(world.getThisTeamIndex(), 0);
  EXPECT_NE(world.getUnitUpdater(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pack, WorldStartTest,
                         testing::Values(StartCase{"drill_square", 2}, StartCase{"stone_ring", 4},
                                         StartCase{"eight_shoals", 8}),
                         [](const testing::TestParamInfo<StartCase> &info) {
                           return std::string(info.param.map);
                         });

TEST_F(WorldLoadTest, ThePlayersColourIsThePixelAtTheOriginOfItsFactionTexture) {
  useGraphics();
  GameSettings gs = packSettings("drill_square", 2);
  gs.setStartLocationIndex(0, 1);
  gs.setStartLocationIndex(1, 0);
  World &world = *newGame(gs).getWorld();
  loadContent(world, &checksum);
  buildFlatMap(world, 16, 16, {{8, 8}, {20, 20}});
  world.init(game(), false, true);
  for (int f = 0; f < 2; ++f) {
    Shared::Graphics::Pixmap2D texture;
    texture.load(contentRoot() + "data/core/faction_textures/faction" + std::to_string(1 - f) +
                 ".tga");
    const Shared::Graphics::Vec3f expected = texture.getPixel3f(0, 0);
    const Shared::Graphics::Vec3f colour = world.getStats()->getPlayer(f)->playerColor;
    EXPECT_EQ(colour.x, expected.x);
    EXPECT_EQ(colour.y, expected.y);
    EXPECT_EQ(colour.z, expected.z);
  }
  EXPECT_NE(world.getStats()->getPlayer(0)->playerColor.x +
                world.getStats()->getPlayer(0)->playerColor.y +
                world.getStats()->getPlayer(0)->playerColor.z,
            world.getStats()->getPlayer(1)->playerColor.x +
                world.getStats()->getPlayer(1)->playerColor.y +
                world.getStats()->getPlayer(1)->playerColor.z);
}

// The scan: squares of side 2r around pos, x outer, y inner; the first pass tries
// (x - 1, y - 1), (x - 1, y), (x, y - 1) and pos.
TEST_F(WorldLoadTest, PlacingAUnitTakesTheFirstFreeCellOfTheScanAndMeetsUpLeftOfIt) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), false, true);
  Map &map = *world.getMap();
  const Vec2i pos = map.getStartLocation(0);
  Unit *blocker = KorvaneTest::unitHandle(1);
  const struct {
    const char *name;
    std::vector<Vec2i> blocked;  // offsets from pos
    Vec2i placed;                // offset from pos
  } cases[] = {
      {"first pass, first cell", {}, {-1, -1}},
      {"first pass, second cell", {{-1, -1}}, {-1, 0}},
      {"first pass, third cell", {{-1, -1}, {-1, 0}}, {0, -1}},
      {"first pass, pos", {{-1, -1}, {-1, 0}, {0, -1}}, {0, 0}},
      {"second pass from its corner", {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}, {-2, -2}},
  };
  for (const auto &c : cases) {
    for (const Vec2i &b : c.blocked) map.setCellUnit(pos + b, fLand, blocker);
    std::unique_ptr<Unit> unit(newUnit(world, 0, "tinker"));
    ASSERT_TRUE(world.placeUnit(pos, 3, unit.get(), false)) << c.name;
    EXPECT_EQ(unit->getPos(), pos + c.placed) << c.name;
    EXPECT_EQ(unit->getMeetingPos(), pos + c.placed - Vec2i(1, 1)) << c.name;
    for (const Vec2i &b : c.blocked) map.setCellUnit(pos + b, fLand, nullptr);
  }

  // Radius 1 (or less) makes no pass at all; radius 2 only the first.
  std::unique_ptr<Unit> unit(newUnit(world, 0, "tinker"));
  EXPECT_FALSE(world.placeUnit(pos, 1, unit.get(), false));
  EXPECT_FALSE(world.placeUnit(pos, 0, unit.get(), false));
  EXPECT_EQ(unit->getPos(), Vec2i(0, 0));
  for (const Vec2i b : {Vec2i(-1, -1), Vec2i(-1, 0), Vec2i(0, -1), Vec2i(0, 0)}) {
    map.setCellUnit(pos + b, fLand, blocker);
  }
  EXPECT_FALSE(world.placeUnit(pos, 2, unit.get(), false));
  for (const Vec2i b : {Vec2i(-1, -1), Vec2i(-1, 0), Vec2i(0, -1), Vec2i(0, 0)}) {
    map.setCellUnit(pos + b, fLand, nullptr);
  }
  EXPECT_EQ(errorMessageOf([&] { world.placeUnit(pos, 3, nullptr, false); }), "unit == NULL");

  // A unit of size 2 placed spaced at c needs the 6 x 6 square from c - (2, 2) free.
  std::unique_ptr<Unit> depot(newUnit(world, 0, "depot"));
  ASSERT_EQ(depot->getType()->getSize(), 2);
  map.setCellUnit(pos + Vec2i(-1 + 3, -1 + 3), fLand, blocker);
  ASSERT_TRUE(world.placeUnit(pos, 3, depot.get(), true));
  EXPECT_NE(depot->getPos(), pos - Vec2i(1, 1));
  map.setCellUnit(pos + Vec2i(-1 + 3, -1 + 3), fLand, nullptr);
  map.setCellUnit(pos + Vec2i(-1 + 4, -1 + 4), fLand, blocker);
  ASSERT_TRUE(world.placeUnit(pos, 3, depot.get(), true));
  EXPECT_EQ(depot->getPos(), pos - Vec2i(1, 1));
  map.setCellUnit(pos + Vec2i(-1 + 4, -1 + 4), fLand, nullptr);

  // A starting unit's search always reaches 100 cells, whatever radius it is given, and the
  // unit joins its faction.
  Unit *starting = newUnit(world, 1, "delver");
  world.placeUnitAtLocation(map.getStartLocation(1), 1, starting, true);
  EXPECT_EQ(world.getFaction(1)->getUnitCount(), 1);
  EXPECT_EQ(starting->getPos(), map.getStartLocation(1) - Vec2i(1, 1));
  EXPECT_EQ(map.getCell(starting->getPos())->getUnit(fLand), starting);
}

// The first free site of whole squares of side 2r around pos, r from 1 up to radius - 1, x outer
// and y inner: what a placement finds, tried the long way; (-1, -1) for none.
Vec2i siteOfWholeSquares(const Map &map, Vec2i pos, int radius, int size, bool spaced) {
  constexpr int margin = 2;
  for (int r = 1; r < radius; ++r) {
    for (int i = -r; i < r; ++i) {
      for (int j = -r; j < r; ++j) {
        const Vec2i site = pos + Vec2i(i, j);
        if (spaced ? map.isFreeCells(site - Vec2i(margin, margin), size + 2 * margin, fLand)
                   : map.isFreeCells(site, size, fLand)) {
          return site;
        }
      }
    }
  }
  return Vec2i(-1, -1);
}

// A batch of placements that goes on from one search to the next finds the sites of searches
// from the start: around a start among the pack's trees and ore, with a larger unit now and
// then (which starts its own search), from a corner until the radius is full and then further.
TEST_F(WorldLoadTest, PlacementsThatGoOnFromTheLastSearchFindTheSitesOfWholeSearches) {
  World &world = loadMatch(packSettings("stone_ring", 2));
  world.init(game(), false, true);
  const Map &map = *world.getMap();
  const struct {
    const char *name;
    Vec2i pos;
    int radius;
    bool spaced;
    int units;
    int depotEvery;  // 0: tinkers only
  } cases[] = {
      {"a start, spaced", map.getStartLocation(0), 100, true, 150, 0},
      {"a start, depots among them", map.getStartLocation(1), 100, true, 60, 7},
      // The 16 sites inside the map are too few: the last searches find nothing.
      {"a corner, unspaced, radius 4", Vec2i(1, 1), 4, false, 20, 0},
      {"the corner again, radius 8", Vec2i(1, 1), 8, false, 20, 5},
  };
  PlacementSearch cornerSearch;
  std::vector<int> placedCounts;
  for (const auto &c : cases) {
    PlacementSearch startSearch;
    PlacementSearch &search = c.pos == Vec2i(1, 1) ? cornerSearch : startSearch;
    int placedCount = 0;
    for (int n = 0; n < c.units; ++n) {
      const bool depot = c.depotEvery != 0 && n % c.depotEvery == c.depotEvery - 1;
      Unit *unit = newUnit(world, 0, depot ? "depot" : "tinker");
      const Vec2i expected =
          siteOfWholeSquares(map, c.pos, c.radius, unit->getType()->getSize(), c.spaced);
      const bool placed = world.placeUnit(c.pos, c.radius, unit, c.spaced, &search);
      ASSERT_EQ(placed, expected.x >= 0) << c.name << ", unit " << n;
      if (!placed) {
        delete unit;
        continue;
      }
      ASSERT_EQ(unit->getPos(), expected) << c.name << ", unit " << n;
      unit->create(true);
      ++placedCount;
    }
    placedCounts.push_back(placedCount);
  }
  EXPECT_EQ(placedCounts[0], 150);
  EXPECT_LT(placedCounts[2], 20) << "the radius ran out";
  EXPECT_GT(placedCounts[3], 0) << "the larger radius went on";
}

TEST_F(WorldLoadTest, ASetupThatCannotBePlayedFailsWithItsText) {
  {
    GameSettings gs = packSettings("drill_square", 8);
    World &world = *newGame(gs).getWorld();
    KorvaneTest::MapBuilder(*world.getMap())
        .surface(16, 16)
        .startLocations({{2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}});
    EXPECT_EQ(errorMessageOf([&] { world.init(game(), true, true); }),
              "This map only supports 6 players, factionCount is 8");
    EXPECT_EQ(world.getFactionCount(), 0);
    EXPECT_EQ(errorMessageOf([&] { world.init(nullptr, true, true); }), "gs == NULL");
  }
  {
    // No tech tree to take the factions' types from.
    World &world = *newGame(packSettings("drill_square", 2)).getWorld();
    KorvaneTest::MapBuilder(*world.getMap()).surface(16, 16).startLocations({{4, 4}, {20, 20}});
    EXPECT_EQ(errorMessageOf([&] { world.init(game(), true, true); }), "ft == NULL");
  }
}

// The failure is kept while the terrain and the fog are finished (the observers' visible flags,
// set by initCells, are cleared by the fog's first tick), then raised.
TEST_F(WorldLoadTest, ACrowdedStartFailsAfterTheWorldIsFinishedNamingTheUnitAndItsFaction) {
  World &world = *newGame(packSettings("drill_square", 2)).getWorld();
  loadContent(world, &checksum);
  // Four surface cells of land: the first worker finds no room two cells clear.
  buildFlatMap(world, 2, 2, {{1, 1}, {2, 2}});
  const std::string error = KorvaneTest::errorOf([&] { world.init(game(), true, true); });
  EXPECT_TRUE(std::regex_search(
      error, std::regex("^In \\[vrell_game/world/world::Vrell::Game::World::initUnits [0-9]+\\]\n"
                        "error \\[Unit: \\[tinker\\] can't be placed, this error is caused "
                        "because there\nis not enough room to put all units near their start "
                        "location.\nmake a better/larger map. Faction: #0 name: \\[brinefolk\\]")))
      << error;
  // One stack trace, the first one's.
  EXPECT_EQ(error.substr(error.size() - 2), "]\n");
  EXPECT_EQ(error.find(Shared::Platform::stackTraceHeading),
            error.rfind(Shared::Platform::stackTraceHeading));
  EXPECT_EQ(world.getFaction(0)->getUnitCount(), 0);
  EXPECT_FALSE(world.getMap()->getSurfaceCell(0, 0)->isVisible(observerTeamIndex));
  EXPECT_TRUE(world.getMap()->getSurfaceCell(0, 0)->isExplored(observerTeamIndex));
}

// An error raised without a stack trace keeps its text through the starting units; init then
// names its own place around it.
// The unit updater refuses the path finder when the world binds it, before any unit exists.
TEST_F(WorldLoadTest, AnUnsupportedPathFinderStopsInitBeforeTheUnits) {
  GameSettings gs = packSettings("drill_square", 2);
  gs.setPathFinderType(1);
  World &world = loadMatch(gs);
  const std::string error = KorvaneTest::errorOf([&] { world.init(game(), true, true); });
  EXPECT_EQ(error.rfind("detected unsupported pathfinder type!\n", 0), 0u) << error;
  EXPECT_EQ(world.getFactionCount(), 2);
  EXPECT_EQ(world.getFaction(0)->getUnitCount(), 0);
}

TEST_F(WorldLoadTest, AMatchWithoutStartingUnitsMakesFactionsOnly) {
  World &world = loadMatch(packSettings("stone_ring", 4));
  world.init(game(), false, true);
  EXPECT_EQ(world.getFactionCount(), 4);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(world.getFaction(f)->getUnitCount(), 0);
}

// With the setting on, the factions' workers answer the world's frame barrier; without it the
// barrier has none and a frame it starts reaches no worker.
TEST_F(WorldLoadTest, TheFactionWorkersJoinTheFrameBarrierUnderTheNewThreadManager) {
  struct ResetSetting {
    ~ResetSetting() { KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", ""}}); }
  } reset;
  for (const bool newThreadManager : {true, false}) {
    SCOPED_TRACE(newThreadManager);
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", newThreadManager ? "true" : ""}});
    World &world = loadMatch(packSettings("stone_ring", 4));
    world.init(game(), false, true);
    int frame = 7;
    world.getMasterController()->signalSlaves(&frame);
    EXPECT_TRUE(world.getMasterController()->waitTillSlavesComplete(20000));
    for (int f = 0; f < 4; ++f) {
      ASSERT_NE(world.getFaction(f)->getWorkerThread(), nullptr);
      EXPECT_EQ(world.getFaction(f)->getWorkerThread()->waitTillSignalCompleted(frame, 200),
                newThreadManager);
    }
    world.end();
  }
}

// 33 x 17 surface cells: the fog texture spans 64 x 32, so x / 63 and y / 31.
TEST_F(WorldLoadTest, CellsGetTheirFogTextureCoordinatesAndTheirStartingFlags) {
  const struct {
    bool fogOfWar;
    uint32_t flagTypes1;
    bool explored, visible;
  } cases[] = {
      {true, 0, false, false},   {false, 0, false, true},    {true, 0x01, true, false},
      {false, 0x03, true, true}, {true, 0x02, false, false},
  };
  for (const auto &c : cases) {
    GameSettings gs;
    gs.setFlagTypes1(c.flagTypes1);
    KorvaneTest::FakeGame fakeGame(gs);
    StepWorld world;
    world.setGame(&fakeGame);
    KorvaneTest::MapBuilder(*world.getMap()).surface(33, 17);
    world.initCells(c.fogOfWar);
    const Map &map = *world.getMap();
    for (int x : {0, 1, 32}) {
      for (int y : {0, 5, 16}) {
        const SurfaceCell *sc = map.getSurfaceCell(x, y);
        EXPECT_EQ(sc->getFogTexCoord().x, static_cast<float>(x) / 63.0f);
        EXPECT_EQ(sc->getFogTexCoord().y, static_cast<float>(y) / 31.0f);
        for (int team = 0; team < observerTeamIndex; ++team) {
          EXPECT_EQ(sc->isExplored(team), c.explored) << c.flagTypes1 << " team " << team;
          EXPECT_EQ(sc->isVisible(team), c.visible) << c.fogOfWar << " team " << team;
        }
        EXPECT_TRUE(sc->isExplored(observerTeamIndex));
        EXPECT_TRUE(sc->isVisible(observerTeamIndex));
      }
    }
  }
}

TEST_F(WorldLoadTest, EndingAMatchDropsTheFactionsAndKeepsTheContent) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  world.setFogOfWar(false);
  ASSERT_EQ(world.getFogOfWarOverrideValue(), 0);
  world.end();
  EXPECT_EQ(world.getFactionCount(), 0);
  EXPECT_NE(world.getTechTree(), nullptr);
  EXPECT_EQ(world.getTileset()->getName(), "reedmere");
  EXPECT_EQ(world.getFogOfWarOverrideValue(), -1);
  EXPECT_FALSE(world.isWorldRevealedToPlayer(1));

  world.cleanup();
  world.cleanup();
  EXPECT_EQ(world.getTechTree(), nullptr);
  world.clearTileset();
  EXPECT_EQ(world.getTileset()->getName(), "");
}

// endScenario and clearTileset, the content again, init keeping the factions and their units
// placed anew near their starts.
TEST_F(WorldLoadTest, AScenarioRestartKeepsTheFactionsAndPlacesTheirUnitsAgain) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  const Faction *faction0 = world.getFaction(0);
  std::vector<int> ids;
  for (int i = 0; i < faction0->getUnitCount(); ++i) ids.push_back(faction0->getUnit(i)->getId());

  world.endScenario();
  EXPECT_EQ(world.getFaction(0), faction0);
  EXPECT_NE(world.getTechTree(), nullptr);
  world.clearTileset();
  LoadedFileList files;
  world.loadTileset({contentRoot() + "tilesets"}, "reedmere", &checksum, files);
  world.loadMap(contentRoot() + "maps/drill_square.kvq", &checksum);
  world.init(game(), false, false);
  world.initUnitsForScenario();

  ASSERT_EQ(world.getFactionCount(), 2);
  EXPECT_EQ(world.getFaction(0), faction0);
  ASSERT_EQ(faction0->getUnitCount(), static_cast<int>(ids.size()));
  for (int i = 0; i < faction0->getUnitCount(); ++i) {
    const Unit *unit = faction0->getUnit(i);
    EXPECT_EQ(unit->getId(), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(world.getMap()->getCell(unit->getPos())->getUnit(fLand), unit);
    EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
  }
  EXPECT_EQ(faction0->getUnit(0)->getPos(), world.getMap()->getStartLocation(0) - Vec2i(1, 1));
}

TEST_F(WorldLoadTest, ARestartOnAMapWithoutRoomForTheKeptUnitsFailsNamingTheFirstUnit) {
  World &world = loadMatch(packSettings("drill_square", 2));
  world.init(game(), true, true);
  world.endScenario();
  world.clearTileset();
  LoadedFileList files;
  world.loadTileset({contentRoot() + "tilesets"}, "reedmere", &checksum, files);
  buildFlatMap(world, 2, 2, {{1, 1}, {2, 2}});
  world.init(game(), false, false);
  EXPECT_EQ(errorMessageOf([&] { world.initUnitsForScenario(); }),
            "Unit: tinker can't be placed, this error is caused because there\nis not enough "
            "room to put all units near their start location.\nmake a better/larger map. "
            "Faction: #0 name: brinefolk");
  EXPECT_EQ(world.getFaction(0)->getUnitCount(), 4);
}

TEST_F(WorldLoadTest, TheShippedSettingsGiveTheFogSmoothingWhichHasNoDefault) {
  Shared::Util::Properties shipped;
  shipped.load(contentRoot() + "vrell.ini", true);
  EXPECT_NO_THROW(shipped.getBool("FogOfWarSmoothing"));
  EXPECT_GE(shipped.getInt("FogOfWarSmoothingFrameSkip"), 0);
  const World world;
  EXPECT_EQ(world.getFogOfWarSmoothing(),
            KorvaneTest::registeredGameSettings().getBool("FogOfWarSmoothing"));
  EXPECT_EQ(world.getFogOfWarSmoothingFrameSkip(),
            KorvaneTest::registeredGameSettings().getInt("FogOfWarSmoothingFrameSkip"));
}

TEST_F(WorldLoadTest, UnitTypesAreFoundByIdInTheirFactionType) {
  World &world = loadMatch(packSettings("drill_square", 2));
  const FactionType *brinefolk = world.getTechTree()->getTypeByName("brinefolk");
  const UnitType *tinker = brinefolk->getUnitType("tinker");
  EXPECT_EQ(world.findUnitTypeById(brinefolk, tinker->getId()), tinker);
  EXPECT_EQ(world.findUnitTypeById(brinefolk, -5), nullptr);
  EXPECT_EQ(errorMessageOf([&] { world.findUnitTypeById(nullptr, 0); }), "factionType == NULL");
}

}  // namespace
