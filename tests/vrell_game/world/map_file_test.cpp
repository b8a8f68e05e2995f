// Loading map files: the header's fields at their offsets and their scaling, the cells' heights,
// surfaces, objects and resources, the errors of malformed and hostile files (each named, none
// allocating beyond the file), and finding a map's file in the map folders.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "support/map_file_writer.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "types/resource_type.h"
#include "util/deterministic_math.h"
#include "vrell_game/world/map_file_support.h"
#include "world/map.h"
#include "world/object_type.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::largestAllocationOf;
using KorvaneTest::RawMapFile;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Vrell::Game::Map;
using Vrell::Game::Object;

namespace {

// Each test edits a RawMapFile in memory, writes it to disk and hands it to Map::load with the
// fixture's tech tree and tileset, then checks either the map's getters or the error text. The
// tests here stop after load and never call init, so the heights and positions they see are those
// the loader itself stored. The fixture's data root carries the test's name, so files written
// under it by one test are not found by another.
class MapLoadTest : public MapFileTest::MapDataFixture {
 protected:
  // Returns the error text of the load, or "(no error)" when it succeeds. A length shorter than
  // the file cuts it there, while npos writes it whole. The path is the same on every call, so
  // each call replaces the file of the one before.
  std::string load(Map &map, const RawMapFile &file, std::size_t length = std::string::npos) {
    const std::string path = file.write(mapPath("case.kvq"), length);
    return errorMessageOf([&] { map.load(path, techTree.get(), &tileset); });
  }
};

TEST_F(MapLoadTest, HeaderFieldsLieAtTheirOffsetsAndScaleAsTheFileSays) {
  struct Case {
    const char *what;
    std::function<void(RawMapFile &)> edit;
    float heightFactor;
    float waterLevel;
    float cliffLevel;
    int cameraHeight;
  };
  // Computed because the float spacing near 1666 is coarser than the six decimals kept, which
  // makes a literal easy to get wrong. The 0.01f is widened to double before the subtraction and
  // so keeps its float rounding error; a plain 0.01 would be a slightly different number.
  const float cliffOf4999 =
      Shared::Util::truncateToDecimals(static_cast<float>((4999 - double{0.01f}) / 3), 6);
  // (4999 - 0.01) / 3 is about 1666.33. Without this check a helper that returned 0 would make
  // "4999 is used" expect the same level as "5000 is none".
  ASSERT_GT(cliffOf4999, 1666.0f);
  // A factor above 100 counts as hundredths: 300 gives 3, while 101 gives 1.01, which as a float
  // lies just below that and truncates to 1.009999. Exactly 100 is still taken as it stands. NAN
  // in the water column means the level is not checked in that case.
  const Case cases[] = {
      {"factor 100 stays", [](RawMapFile &f) { f.heightFactor = 100; }, 100.0f, NAN, 0, 0},
      {"factor 300", [](RawMapFile &f) { f.heightFactor = 300; }, 3.0f, NAN, 0, 0},
      {"factor 101", [](RawMapFile &f) { f.heightFactor = 101; }, 1.009999f, NAN, 0, 0},
      {"water 4 / 3", [](RawMapFile &f) { f.waterLevel = 4, f.heightFactor = 3; }, 3.0f, 1.33f, 0,
       0},
      {"version 2 levels",
       [](RawMapFile &f) { f.heightFactor = 3, f.cliffLevel = 30, f.cameraHeight = 120; }, 3.0f,
       NAN, 9.996666f, 120},
      {"4999 is used",
       [](RawMapFile &f) { f.heightFactor = 3, f.cliffLevel = 4999, f.cameraHeight = 4999; }, 3.0f,
       NAN, cliffOf4999, 4999},
      {"5000 is none",
       [](RawMapFile &f) { f.heightFactor = 3, f.cliffLevel = 5000, f.cameraHeight = 5000; }, 3.0f,
       NAN, 0, 0},
      {"wrong magic ignored",
       [](RawMapFile &f) {
         f.heightFactor = 3, f.cliffLevel = 30, f.cameraHeight = 120, f.magic = 7;
       },
       3.0f, NAN, 9.996666f, 120},
      {"version 1 has no levels",
       [](RawMapFile &f) {
         // The levels are still written to the file, so the expected zeros show that the version,
         // and not missing data, switches them off.
         f.version = 1, f.heightFactor = 3, f.cliffLevel = 30, f.cameraHeight = 120;
       },
       3.0f, NAN, 0, 0},
      {"version 3 reads like 1",
       [](RawMapFile &f) {
         // The levels belong to version 2 alone; a test for "2 or higher" in the loader would fail
         // here.
         f.version = 3, f.heightFactor = 3, f.cliffLevel = 30, f.cameraHeight = 120;
       },
       3.0f, NAN, 0, 0},
  };
  for (const Case &c : cases) {
    // Every case starts from a fresh file and a fresh map, so an edit cannot leak into the next
    // one.
    RawMapFile file = RawMapFile::flat(4, 4, 9);
    c.edit(file);
    Map map;
    ASSERT_EQ(load(map, file), "(no error)") << c.what;
    EXPECT_EQ(map.getHeightFactor(), c.heightFactor) << c.what;
    // NaN compares unequal even to itself, so an unguarded comparison would fail for every case
    // that leaves the level open.
    if (!std::isnan(c.waterLevel)) {
      EXPECT_EQ(map.getWaterLevel(), c.waterLevel) << c.what;
    }
    EXPECT_EQ(map.getCliffLevel(), c.cliffLevel) << c.what;
    EXPECT_EQ(map.getCameraHeight(), c.cameraHeight) << c.what;
  }

  // The texts: 128 bytes without a NUL are all title; the start locations double.
  RawMapFile file = RawMapFile::flat(4, 2, 9);
  file.title = std::string(200, 'T');
  file.maxFactions = 3;
  // Each on the map, the corners included.
  file.startLocations = {{2, 1}, {3, 1}, {0, 0}};
  Map map;
  ASSERT_EQ(load(map, file), "(no error)");
  EXPECT_EQ(map.getTitle(), std::string(128, 'T'));
  EXPECT_EQ(map.getMaxPlayers(), 3);
  // Surface cell (2, 1) becomes cell (4, 2), as each surface cell spans two cells in both
  // directions. The same factor turns the 4 x 2 surface into 8 x 4 cells below, while the surface
  // cell array keeps 4 * 2 = 8 entries.
  EXPECT_EQ(map.getStartLocation(0), Vec2i(4, 2));
  EXPECT_EQ(map.getStartLocation(1), Vec2i(6, 2));
  EXPECT_EQ(map.getStartLocation(2), Vec2i(0, 0));
  EXPECT_EQ(map.getSurfaceW(), 4);
  EXPECT_EQ(map.getSurfaceH(), 2);
  EXPECT_EQ(map.getW(), 8);
  EXPECT_EQ(map.getH(), 4);
  EXPECT_EQ(map.getSurfaceCellArraySize(), 8);
}

TEST_F(MapLoadTest, CellsTakeTheirHeightSurfaceObjectAndResourceFromTheirBytes) {
  Map map;
  const std::string path = MapFileTest::testMapFile().write(mapPath("test.kvq"));
  const Shared::Util::Checksum loaded = map.load(path, techTree.get(), &tileset);
  EXPECT_EQ(loaded.getFileCount(), 1u);
  EXPECT_EQ(map.getFileChecksum().getFileCount(), 1u);
  EXPECT_EQ(map.getMapFile(), path);
  EXPECT_EQ(map.getTitle(), "Test map");
  EXPECT_EQ(map.getStartLocation(1), Vec2i(100, 10));
  // File height / 3, not truncated; the vertex two world units per surface cell.
  EXPECT_EQ(map.getSurfaceCell(20, 8)->getVertex(), Vec3f(40, 14, 16));
  // The last surface cell lies in the water corner of the test map: height 0 / 3 = 0, at x = 2 *
  // 63 and z = 2 * 31.
  EXPECT_EQ(map.getSurfaceCell(63, 31)->getVertex(), Vec3f(126, 0, 62));
  EXPECT_EQ(map.getSurfaceCell(1, 1)->getHeight(), 15.0f / 3.0f);
  EXPECT_EQ(map.getSurfaceCell(13, 21)->getHeight(), -4.0f);
  // Surface bytes count from 1 and types from 0, so the bytes 1 to 5 of the first row read back as
  // 0 to 4.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(map.getSurfaceCell(x, 0)->getSurfaceType(), x);

  // Object bytes: a resource number above 10, else an object class counting from 1.
  RawMapFile file = RawMapFile::flat(8, 2, 9);
  // Byte 12 leaves resource number 2 and byte 11 leaves 1, both without an object type. Byte 3 is
  // class 2 counted from 0, which two tileset resources share, and timber is the one that stays.
  // Byte 10 is the highest that still means an object class, and the closing 0 means no object; it
  // has no entry in the expected table and is checked after the loop.
  const uint8_t bytes[] = {12, 11, 19, 3, 2, 10, 1, 0};
  for (int x = 0; x < 8; ++x) file.objects[file.at(x, 1)] = bytes[x];
  Map objects;
  ASSERT_EQ(load(objects, file), "(no error)");
  struct Expected {
    int objectClass;  // -1: no object type
    const char *resource;
  } expected[] = {{-1, "crystal"}, {-1, "ore"},  {-1, "ore"}, {2, "timber"},
                  {1, nullptr},    {9, nullptr}, {0, nullptr}};
  for (int x = 0; x < 7; ++x) {
    const Object *object = objects.getSurfaceCell(x, 1)->getObject();
    ASSERT_NE(object, nullptr) << x;
    EXPECT_EQ(object->getMapPos(), Vec2i(2 * x, 2)) << "cell coordinates";
    if (expected[x].objectClass < 0) {
      EXPECT_EQ(object->getType(), nullptr) << x;
    } else {
      EXPECT_EQ(object->getType(), tileset.getObjectType(expected[x].objectClass)) << x;
    }
    if (expected[x].resource == nullptr) {
      EXPECT_EQ(object->getResource(), nullptr) << x;
      // There is no resource to look into, and the assertion that follows would end the test.
      continue;
    }
    ASSERT_NE(object->getResource(), nullptr) << x;
    EXPECT_EQ(object->getResource()->getType(), techTree->getResourceType(expected[x].resource));
    EXPECT_EQ(object->getResource()->getPos(), Vec2i(2 * x, 2));
  }
  EXPECT_EQ(objects.getSurfaceCell(7, 1)->getObject(), nullptr);
  EXPECT_EQ(objects.getSurfaceCell(3, 0)->getObject(), nullptr);
}

TEST_F(MapLoadTest, MalformedAndHostileFilesFailWithTheirCauseAndChangeNothing) {
  const RawMapFile valid = RawMapFile::flat(4, 4, 9);
  // 536 + 8 + 16 heights of 4 bytes + 16 + 16.
  const std::size_t size = valid.bytes().size();
  // The cut lengths in the table below are sums of these section sizes, so a change of layout must
  // stop the test here. The 8 bytes are the two coordinates of the single start location.
  ASSERT_EQ(size, 536u + 8 + 64 + 16 + 16);
  auto edited = [&](const std::function<void(RawMapFile &)> &edit) {
    RawMapFile file = valid;
    edit(file);
    return file;
  };
  // The size is 0 even when some bytes were left, because fread counts whole elements: 3 bytes of
  // a 4-byte coordinate make none. The site tells which read failed: 413 and 421 are the two start
  // coordinates, 440 the heights, 457 and 474 the two sections of one byte per cell. These numbers
  // must follow the loader's own when they change.
  const auto shortRead = [](int site) {
    return "fread returned wrong size = 0 on line: " + std::to_string(site) + ".";
  };
  struct Case {
    RawMapFile file;
    std::size_t length;
    std::string cause;
  };
  const std::size_t all = std::string::npos;
  // Each edit breaks one rule and passes the checks before it: 4096 and 1 << 30 are powers of 2,
  // so only the upper limit can refuse them. A cut after 63 bytes of heights leaves 15 whole
  // floats and fails on the sixteenth.
  const Case cases[] = {
      {valid, 100, "Invalid map header detected for file: " + mapPath("case.kvq")},
      {valid, 535, "Invalid map header detected for file: " + mapPath("case.kvq")},
      {edited([](RawMapFile &f) { f.height = 48, f.width = 64; }), all,
       "Map height is not a power of 2"},
      {edited([](RawMapFile &f) { f.width = 0; }), all, "Map width is not a power of 2"},
      {edited([](RawMapFile &f) { f.width = -4; }), all, "Map width is not a power of 2"},
      {edited([](RawMapFile &f) { f.height = 3; }), all, "Map height is not a power of 2"},
      {edited([](RawMapFile &f) { f.width = 4096; }), all, "Map width is above 2048"},
      {edited([](RawMapFile &f) { f.height = 1 << 30; }), all, "Map height is above 2048"},
      {edited([](RawMapFile &f) { f.maxFactions = 0; }), all,
       "Max Players must be in the range 1-8"},
      {edited([](RawMapFile &f) { f.maxFactions = 9; }), all,
       "Max Players must be in the range 1-8"},
      {edited([](RawMapFile &f) { f.maxFactions = INT32_MAX; }), all,
       "Max Players must be in the range 1-8"},
      {edited([](RawMapFile &f) { f.heightFactor = 0; }), all,
       "Height factor must be above 0, found: 0"},
      {edited([](RawMapFile &f) { f.heightFactor = -3; }), all,
       "Height factor must be above 0, found: -3"},
      // A header that claims the largest map over an empty body.
      {edited([](RawMapFile &f) { f.width = 2048, f.height = 2048, f.maxFactions = 8; }), 536,
       shortRead(413)},
      // Each section cut short fails at the first element it lacks.
      {valid, 536 + 3, shortRead(413)},
      {valid, 536 + 4, shortRead(421)},
      {valid, 536 + 8, shortRead(440)},
      {valid, 536 + 8 + 63, shortRead(440)},
      {valid, 536 + 8 + 64, shortRead(457)},
      {valid, 536 + 8 + 64 + 15, shortRead(457)},
      {valid, 536 + 8 + 64 + 16, shortRead(474)},
      {valid, size - 1, shortRead(474)},
      {edited([](RawMapFile &f) { f.surfaces[f.at(1, 2)] = 0; }), all,
       "Invalid surface type [0] at surface cell [1,2]"},
      {edited([](RawMapFile &f) { f.surfaces[f.at(3, 3)] = 6; }), all,
       "Invalid surface type [6] at surface cell [3,3]"},
      {edited([](RawMapFile &f) { f.objects[f.at(3, 1)] = 200; }), all,
       "Invalid object [200] at surface cell [3,1]"},
      {edited(
           [](RawMapFile &f) { f.heights[f.at(2, 3)] = std::numeric_limits<float>::quiet_NaN(); }),
       all, "Invalid height at surface cell [2,3]"},
      {edited([](RawMapFile &f) { f.heights[f.at(0, 1)] = -INFINITY; }), all,
       "Invalid height at surface cell [0,1]"},
      // Start locations whose cell coordinates (twice them) would leave the int range.
      {edited([](RawMapFile &f) {
         f.startLocations = {{INT32_MAX, 0}};
       }),
       all, "Invalid start location [2147483647,0] of player 0"},
      {edited([](RawMapFile &f) {
         // Twice this value is -2147483650, two below the smallest int.
         f.startLocations = {{0, -(1 << 30) - 1}};
       }),
       all, "Invalid start location [0,-1073741825] of player 0"},
      // Off the 4 x 4 surface cells: no unit could be placed there.
      {edited([](RawMapFile &f) {
         // The first column past the edge, since valid ones run from 0 to 3; the cases below do
         // the same for a negative row and for the first row past the edge.
         f.startLocations = {{4, 0}};
       }),
       all, "Invalid start location [4,0] of player 0"},
      {edited([](RawMapFile &f) {
         f.startLocations = {{3, -1}};
       }),
       all, "Invalid start location [3,-1] of player 0"},
      {edited([](RawMapFile &f) {
         f.startLocations = {{0, 4}};
       }),
       all, "Invalid start location [0,4] of player 0"},
  };

  // A loaded map keeps what it holds through every failed load.
  Map map;
  // Size and height differ from those of the failing files, 2 x 2 at 6 against 4 x 4 at 9 for
  // most, so a load that stored anything before failing would show in the checks below.
  ASSERT_EQ(load(map, RawMapFile::flat(2, 2, 6)), "(no error)");
  const std::string loadedFile = map.getMapFile();
  const float loadedHeight = map.getSurfaceCell(1, 1)->getHeight();
  for (const Case &c : cases) {
    const std::string path = c.file.write(mapPath("case.kvq"), c.length);
    const std::size_t fileSize = std::filesystem::file_size(path);
    std::string error;
    // Only the load runs inside the measured call; writing the file and building its path stay
    // outside.
    const long long largest = largestAllocationOf(
        [&] { error = errorMessageOf([&] { map.load(path, techTree.get(), &tileset); }); });
    EXPECT_EQ(error, "Error loading map: " + path + "\n" + c.cause);
    // Strings, the file's buffer and the error's stack trace stay far below this.
    if (largest >= 0) {
      // The floor of 64 KiB applies to the small files here, such as the valid one of 640 bytes.
      // Believing the 2048 x 2048 header would take 16 MiB for the heights alone and break the
      // limit.
      EXPECT_LE(largest, static_cast<long long>(std::max<std::size_t>(fileSize, 64 * 1024)))
          << c.cause;
    }
    EXPECT_EQ(map.getSurfaceCellArraySize(), 4) << c.cause;
    EXPECT_EQ(map.getMapFile(), loadedFile) << c.cause;
    EXPECT_EQ(map.getSurfaceCell(1, 1)->getHeight(), loadedHeight) << c.cause;
    // Still the one file of the successful load: a failed one adds nothing to the checksum.
    EXPECT_EQ(map.getFileChecksum().getFileCount(), 1u) << c.cause;
  }

  const std::string missing = mapPath("missing.kvq");
  EXPECT_EQ(errorMessageOf([&] { map.load(missing, techTree.get(), &tileset); }),
            "Error loading map: " + missing + "\nCan't open file");
}

TEST_F(MapLoadTest, AMapIsFoundInTheFirstFolderThatHoldsItKvqBeforeVxb) {
  const std::string data = root + "maps/";
  const std::string user = KorvaneTest::scratchDir() + "techtree-user/maps/";
  const std::string scenario = root + "scenarios/duel/";
  for (const std::string &path : {user + "shared.kvq", data + "shared.vxb", data + "both.kvq",
                                  data + "both.vxb", user + "own.vxb", scenario + "both.vxb"}) {
    // Empty files are enough, because the lookup goes by name and never reads them.
    KorvaneTest::writeFile(path, "");
  }
  // "shared" shows that the folder outranks the extension: the .vxb in the data folder wins over
  // the .kvq in the user folder. A scenario folder comes before both, with or without its closing
  // slash. The name with a NUL is six characters long; cut at the NUL it would read "both" and be
  // found.
  struct Case {
    std::string name;
    std::string scenarioDir;
    std::string found;
  } cases[] = {
      {"shared", "", data + "shared.vxb"},
      {"both", "", data + "both.kvq"},
      {"own", "", user + "own.vxb"},
      {"both", scenario, scenario + "both.vxb"},
      {"both", root + "scenarios/duel", scenario + "both.vxb"},
      // Names that reach other folders are found nowhere.
      {"../maps/both", "", ""},
      {"maps\\both", "", ""},
      {std::string("both\0x", 6), "", ""},
  };
  for (const Case &c : cases) {
    // With false as the last argument a map that is not found gives an empty string; the call
    // below leaves it at its default and gets an error instead.
    EXPECT_EQ(Map::getMapPath(c.name, c.scenarioDir, false), c.found) << c.name;
  }
  EXPECT_EQ(errorMessageOf([] { Map::getMapPath("missing"); }),
            "Map not found [missing]\nScenario []");
}

}  // namespace
