// The game's four maps as a match loads them, with the tech tree tideforge and the tileset
// reedmere: the table of sizes, players and titles, fair and reachable starts, the map model's
// round trip of the committed bytes, the list of valid maps, and make_maps writing them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "map/map_preview.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/tileset.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;
using Shared::Graphics::Vec2i;

namespace {

// Loads the game's maps as a match would and checks them against the table below, from their sizes
// and titles to fair starts and exact file bytes. The tech tree and tileset load once for the
// suite, and each parameterised test then builds its own map from them. The match's view comes
// from Map, while a second reader, MapPreview, supplies the file's own fields and the round trip.
// Two plain tests at the end need no loaded map: one checks the list and size of the maps folder,
// the other runs the generator if the build names one.
const struct MapCase {
  const char *name;
  int size;  // surface cells per side
  int players;
  const char *title;
} mapCases[] = {{"drill_square", 32, 2, "Drill Square"},
                {"split_estuary", 64, 2, "Split Estuary"},
                {"stone_ring", 128, 4, "Stone Ring"},
                {"eight_shoals", 256, 8, "Eight Shoals"}};

// GoogleTest finds this overload by argument type and prints the map's name for a failing
// parameter instead of the struct's raw bytes.
void PrintTo(const MapCase &c, std::ostream *out) {
  *out << c.name;
}

// In surface cells: a start's distance from the map's edge, the side of the flat, free and dry
// square it stands on, and the reach within which every start finds the same wood and ore.
constexpr int edgeMargin = 8;
// Even, so the start cannot be the exact centre: the square runs from start - 4 to start + 3.
constexpr int startSquare = 8;
// Counted to both sides with the ends included, so the searched area is 33 x 33 cells, cut off at
// the map's edge.
constexpr int resourceReach = 16;

std::string mapPath(const std::string &name) {
  return KorvaneTest::contentRoot() + "maps/" + name + ".kvq";
}

// The tree and the tileset load once, headless as a server loads them: the maps need their
// types, not their media.
class MapsContent : public testing::TestWithParam<MapCase> {
 protected:
  // Runs once for all maps of the suite. The old headless flag is saved before it is overwritten,
  // so that the teardown can put it back for other suites in the same process.
  static void SetUpTestSuite() {
    ContentTest::enterContentRoot("maps");
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    tree =
        std::make_unique<TechTree>(std::vector<std::string>{KorvaneTest::contentRoot() + "techs"});
    tileset = std::make_unique<Tileset>();
    // The loaders demand a file list and a checksum; these tests ignore both, so they end with
    // this function.
    LoadedFileList files;
    Shared::Util::Checksum checksum;
    tree->loadTech("tideforge", {"brinefolk", "emberkin"}, &checksum, files);
    tileset->loadTileset({KorvaneTest::contentRoot() + "tilesets"}, "reedmere", &checksum, files);
  }
  // The types go while the content root is still entered, and not at program exit with the other
  // statics.
  static void TearDownTestSuite() {
    tileset.reset();
    tree.reset();
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    ContentTest::leaveContentRoot();
  }

  // A fresh map for each test. It is given plain pointers to the shared tree and tileset, which
  // outlive it: the map goes with the fixture object, they go in TearDownTestSuite.
  void SetUp() override {
    map = std::make_unique<Map>();
    map->load(mapPath(GetParam().name), tree.get(), tileset.get());
    map->init(tileset.get());
  }

  // Start locations are converted first, because the cell lookups, the flood fill and the
  // distances here all count in surface cells.
  Vec2i surfaceStart(int player) const {
    return Map::toSurfaceCoords(map->getStartLocation(player));
  }

  // Land units pass a surface cell that is not deep water and holds nothing unwalkable.
  bool passable(int sx, int sy) const {
    const SurfaceCell *cell = map->getSurfaceCell(sx, sy);
    return cell->isFree() && !map->isDeepWater(cell);
  }

  // The surface cells reachable from the start over passable cells, side by side.
  std::vector<bool> reachedFrom(Vec2i start) const {
    // The result is one flag per cell, row by row: cell (x, y) is at x + y * w. Callers must index
    // it with the same width.
    const int w = map->getSurfaceW(), h = map->getSurfaceH();
    std::vector<bool> reached(static_cast<std::size_t>(w * h), false);
    std::queue<Vec2i> open;
    // The start is marked without asking whether it is passable; the test of the start squares
    // covers that.
    reached[static_cast<std::size_t>(start.x + start.y * w)] = true;
    open.push(start);
    // No diagonal steps, so a way that squeezes between two blocked corners does not count as a
    // connection.
    const Vec2i steps[] = {Vec2i(1, 0), Vec2i(-1, 0), Vec2i(0, 1), Vec2i(0, -1)};
    while (!open.empty()) {
      const Vec2i at = open.front();
      open.pop();
      for (const Vec2i &step : steps) {
        const Vec2i next(at.x + step.x, at.y + step.y);
        // Must come before the index is computed: on a map 32 wide, (-1, 1) would give index 31,
        // which is the cell (31, 0).
        if (!map->isInsideSurface(next)) continue;
        const std::size_t index = static_cast<std::size_t>(next.x + next.y * w);
        if (reached[index] || !passable(next.x, next.y)) continue;
        // Marked when queued, not when taken out, so a cell enters the queue at most once and the
        // loop ends.
        reached[index] = true;
        open.push(next);
      }
    }
    return reached;
  }

  // What one start finds within resourceReach, counted in cells that hold such an object.
  struct Nearby {
    int ore = 0;
    int trees = 0;
  };
  Nearby resourcesNear(Vec2i start) const {
    Nearby found;
    for (int x = start.x - resourceReach; x <= start.x + resourceReach; ++x) {
      for (int y = start.y - resourceReach; y <= start.y + resourceReach; ++y) {
        // The reach of 16 is wider than the edge margin of 8, so the area may stick out of the
        // map.
        if (!map->isInsideSurface(x, y)) continue;
        const Object *object = map->getSurfaceCell(x, y)->getObject();
        if (object == nullptr) continue;
        // Class 0 is the tileset's trees. An object may have no type, hence the null check before
        // its class is read.
        if (object->getType() != nullptr && object->getType()->getClass() == 0) ++found.trees;
        const Resource *resource = object->getResource();
        if (resource != nullptr && resource->getType()->getName() == "ore") ++found.ore;
      }
    }
    return found;
  }

  // Shared by all tests of the suite, so a test must not change them.
  static std::unique_ptr<TechTree> tree;
  static std::unique_ptr<Tileset> tileset;
  static bool wasHeadless;
  std::unique_ptr<Map> map;
};

std::unique_ptr<TechTree> MapsContent::tree;
std::unique_ptr<Tileset> MapsContent::tileset;
bool MapsContent::wasHeadless = false;

TEST_P(MapsContent, LoadsWithItsSizePlayersTitleAndHeights) {
  const MapCase &c = GetParam();
  EXPECT_EQ(map->getSurfaceW(), c.size);
  EXPECT_EQ(map->getSurfaceH(), c.size);
  EXPECT_EQ(map->getMaxPlayers(), c.players);
  EXPECT_EQ(map->getTitle(), c.title);
  // Exact comparison is fine here, since 3.0f has an exact float value.
  EXPECT_EQ(map->getHeightFactor(), 3.0f);
  Shared::Map::MapPreview model;
  model.loadFromFile(mapPath(c.name));
  EXPECT_EQ(model.getWaterLevel(), 4);
  EXPECT_EQ(model.getAuthor(), "Korvane");
  EXPECT_FALSE(model.getDescription().empty());
  // Land at 6 to 12, fords at 3, deep water at 1, in file units.
  for (int x = 0; x < model.getW(); ++x) {
    for (int y = 0; y < model.getH(); ++y) {
      // With the water level at 4, fords at 3 lie just below the surface. A height of 2, 4 or 5
      // fails, and the assertion ends the test at the first bad cell instead of reporting each
      // one.
      const float height = model.getHeight(x, y);
      ASSERT_TRUE(height == 1 || height == 3 || (height >= 6 && height <= 12))
          << x << ", " << y << ": " << height;
    }
  }
}

TEST_P(MapsContent, EveryStartStandsOnAFlatFreeDrySquareAwayFromTheEdge) {
  for (int player = 0; player < map->getMaxPlayers(); ++player) {
    SCOPED_TRACE(player);
    const Vec2i start = surfaceStart(player);
    // The smallest of the distances to the four edges. On the map of side 32 a start at x = 23
    // leaves 31 - 23 = 8 and passes, x = 24 leaves 7 and fails.
    EXPECT_GE(std::min({start.x, start.y, map->getSurfaceW() - 1 - start.x,
                        map->getSurfaceH() - 1 - start.y}),
              edgeMargin);
    const float height = map->getSurfaceCell(start)->getHeight();
    // Half-open, so a start at x = 8 checks the cells 4 to 11. The margin of 8 keeps the square
    // inside the map.
    for (int x = start.x - startSquare / 2; x < start.x + startSquare / 2; ++x) {
      for (int y = start.y - startSquare / 2; y < start.y + startSquare / 2; ++y) {
        const SurfaceCell *cell = map->getSurfaceCell(x, y);
        EXPECT_EQ(cell->getHeight(), height) << x << ", " << y;
        EXPECT_EQ(cell->getObject(), nullptr) << x << ", " << y;
        EXPECT_FALSE(map->isSubmerged(cell)) << x << ", " << y;
      }
    }
  }
}

TEST_P(MapsContent, EveryStartReachesEveryOtherAndFindsTheSameWoodAndOre) {
  // One fill from the first start is enough: steps work in both directions, so starts that all
  // connect to it also connect to each other.
  const std::vector<bool> reached = reachedFrom(surfaceStart(0));
  const Nearby first = resourcesNear(surfaceStart(0));
  // Without these two checks a map with no ore or trees at all would count as fair, as zero equals
  // zero.
  EXPECT_GT(first.ore, 0);
  EXPECT_GT(first.trees, 0);
  for (int player = 1; player < map->getMaxPlayers(); ++player) {
    SCOPED_TRACE(player);
    const Vec2i start = surfaceStart(player);
    EXPECT_TRUE(reached[static_cast<std::size_t>(start.x + start.y * map->getSurfaceW())]);
    const Nearby own = resourcesNear(start);
    EXPECT_EQ(own.ore, first.ore);
    EXPECT_EQ(own.trees, first.trees);
  }
}

TEST_P(MapsContent, TheMapModelReadsAndWritesTheCommittedBytes) {
  Shared::Map::MapPreview model;
  model.loadFromFile(mapPath(GetParam().name));
  // The map's name is part of the copy's name, so the cases do not overwrite each other's files.
  const std::string copy = KorvaneTest::scratchDir() + "copy_" + GetParam().name + ".kvq";
  model.saveToFile(copy);
  EXPECT_EQ(readFile(copy), readFile(mapPath(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Maps, MapsContent, testing::ValuesIn(mapCases),
                         [](const testing::TestParamInfo<MapCase> &info) {
                           // GoogleTest allows only letters, digits and underscores in this
                           // suffix, and it must be unique; a new map's name has to keep to that.
                           return std::string(info.param.name);
                         });

TEST(MapsList, TheValidMapListHoldsTheFourMapsAndTheyStayUnderTheirLimit) {
  const std::vector<std::string> valid =
      Shared::Map::MapPreview::findAllValidMaps({KorvaneTest::contentRoot() + "maps"}, "");
  // In alphabetical order, unlike mapCases. Comparing the whole list also catches an additional
  // map or one that the search rejects.
  EXPECT_EQ(valid, (std::vector<std::string>{"drill_square", "eight_shoals", "split_estuary",
                                             "stone_ring"}));
  // The maps' share of the game's download.
  constexpr uint64_t mapsLimit = 1u << 20;  // bytes
  EXPECT_LT(KorvaneTest::folderBytes(KorvaneTest::contentRoot() + "maps/"), mapsLimit);
}

#ifdef KORVANE_MAKE_MAPS
TEST(MapsGenerator, MakeMapsWritesTheCommittedMapsAndLoadingScreens) {
  const std::string root = ContentTest::runContentProgram(KORVANE_MAKE_MAPS, "maps-run");
  const std::vector<std::string> written = KorvaneTest::filesBelow(root);
  // Fixes the number before the loop, which would pass without comparing anything if the program
  // wrote no files.
  ASSERT_EQ(written.size(), 6u);
  for (const std::string &path : written) {
    const std::string relative = path.substr(root.size());
    SCOPED_TRACE(relative);
    const std::string committed = KorvaneTest::contentRoot() + relative;
    ASSERT_TRUE(std::filesystem::exists(committed)) << "not committed";
    // Maps must match byte for byte. The other files are images, where an encoder may pack the
    // same pixels into different bytes, so their pixels are compared.
    if (std::filesystem::path(path).extension() == ".kvq") {
      EXPECT_EQ(readFile(path), readFile(committed));
    } else {
      ContentTest::expectSamePixels(committed, path);
    }
  }
}
#endif

}  // namespace
