// Terrain preparation: smoothing with cliffs and their blockers, normals, interpolated cell
// heights, near-water flags and deep-water colours on the test map, the same bits in every
// process and locale, and the levelling under a building with its timings.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "platform/sdl/ticks.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "util/checksum.h"
#include "util/deterministic_math.h"
#include "util/random_gen.h"
#include "util/system_flags.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/world/map_file_support.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/map.h"
#include "world/object_type.h"

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Util::SystemFlags;
using Vrell::Game::Map;
using Vrell::Game::SurfaceCell;

namespace {

// The bits of every surface height and normal and every cell height, in grid order.
uint32_t terrainDigest(const Map &map) {
  Shared::Util::Checksum digest;
  for (int i = 0; i < map.getSurfaceCellArraySize(); ++i) {
    const SurfaceCell *sc = map.getSurfaceCell(i % map.getSurfaceW(), i / map.getSurfaceW());
    const float values[4] = {sc->getHeight(), sc->getNormal().x, sc->getNormal().y,
                             sc->getNormal().z};
    digest.addBytes(values, sizeof(values));
  }
  for (int i = 0; i < map.getCellArraySize(); ++i) {
    const float height = map.getCell(i % map.getW(), i / map.getW())->getHeight();
    digest.addBytes(&height, sizeof(height));
  }
  return digest.getSum();
}

// Computed once from this map and kept: any change to the terrain arithmetic shows here.
constexpr uint32_t committedTestMapDigest = 875797001;

using TerrainTest = MapFileTest::MapDataFixture;

TEST_F(TerrainTest, InitSmoothsMakesCliffsNormalsCellHeightsWaterFlagsAndColours) {
  Map map;
  loadTestMap(map);
  // Smoothing: the bump of 14 over ground of 5 averages to 6 in every window that holds it.
  EXPECT_EQ(map.getSurfaceCell(20, 8)->getHeight(), 6.0f);
  EXPECT_EQ(map.getSurfaceCell(21, 9)->getHeight(), 6.0f);
  EXPECT_EQ(map.getSurfaceCell(22, 8)->getHeight(), 5.0f);
  // Border cells keep their loaded height; the plateau is the highest ground.
  EXPECT_EQ(map.getSurfaceCell(63, 31)->getHeight(), 0.0f);
  EXPECT_EQ(map.getMaxMapHeight(), 100.0f);
  // At the shallow water's edge the window mixes 0 and 5 in single precision.
  {
    float sum = 0;
    for (int k = -1; k <= 1; ++k) {
      for (int l = -1; l <= 1; ++l) sum += (l == -1 ? 5.0f : 0.0f);
    }
    EXPECT_EQ(map.getSurfaceCell(5, 22)->getHeight(),
              Shared::Util::truncateToDecimals(sum / 9.0f, 6));
  }

  // Cliffs: both sides of the plateau's edge become surface 5; the walkable bush (two cliff
  // neighbours) and the resource give way to one blocker of class 9, which the second failing
  // neighbour keeps; the tree stays, at its smoothed height.
  const Vrell::Game::ObjectType *blocker = tileset.getObjectType(9);
  for (const Vec2i &edge : {Vec2i(40, 9), Vec2i(39, 12), Vec2i(40, 10), Vec2i(44, 14)}) {
    EXPECT_EQ(map.getSurfaceCell(edge)->getSurfaceType(), 5) << edge.toString();
  }
  EXPECT_EQ(map.getSurfaceCell(42, 12)->getSurfaceType(), 0) << "inside the plateau";
  EXPECT_EQ(map.getSurfaceCell(20, 8)->getSurfaceType(), 0) << "the bump is no cliff";
  for (const Vec2i &at : {Vec2i(40, 9), Vec2i(45, 12)}) {
    const Vrell::Game::Object *object = map.getSurfaceCell(at)->getObject();
    ASSERT_NE(object, nullptr) << at.toString();
    EXPECT_EQ(object->getType(), blocker) << at.toString();
    EXPECT_EQ(object->getResource(), nullptr) << at.toString();
    EXPECT_EQ(object->getMapPos(), at) << "surface coordinates";
  }
  EXPECT_EQ(map.getSurfaceCell(39, 12)->getObject()->getType(), blocker);
  const Vrell::Game::Object *tree = map.getSurfaceCell(44, 9)->getObject();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->getType(), tileset.getObjectType(0));
  EXPECT_EQ(tree->getPos().y, 5.0f);
  EXPECT_EQ(map.getSurfaceCell(30, 20)->getObject()->getType(), tileset.getObjectType(2));

  // Normals: flat ground points up; on a slope each cross component is formed in double from
  // single operands and rounded once, and the lengths use the deterministic square root.
  EXPECT_EQ(map.getSurfaceCell(30, 5)->getNormal(), Vec3f(0, 1, 0));
  EXPECT_EQ(map.getSurfaceCell(0, 5)->getNormal(), Vec3f(0, 1, 0)) << "border keeps its own";
  {
    auto v = [&](int x, int y) { return map.getSurfaceCell(x, y)->getVertex(); };
    const Vec3f c = v(21, 8);
    const Vec3f around[4] = {v(21, 7), v(22, 8), v(21, 9), v(20, 8)};
    auto once = [](const Vec3f &u, const Vec3f &w) {
      return Vec3f(static_cast<float>(double{u.y} * w.z - double{u.z} * w.y),
                   static_cast<float>(double{u.z} * w.x - double{u.x} * w.z),
                   static_cast<float>(double{u.x} * w.y - double{u.y} * w.x));
    };
    auto unit = [](const Vec3f &u) {
      const float length = Shared::Util::DetMath::sqrt(
          static_cast<float>(double{u.x} * u.x + double{u.y} * u.y + double{u.z} * u.z));
      return Vec3f(u.x / length, u.y / length, u.z / length);
    };
    Vec3f sum(0, 0, 0);
    for (int i = 0; i < 4; ++i) sum = sum + unit(once(around[(i + 1) % 4] - c, around[i] - c));
    const Vec3f expected = unit(sum);
    EXPECT_EQ(map.getSurfaceCell(21, 8)->getNormal(), expected);
    EXPECT_GT(expected.x, 0.0f) << "it leans away from the bump";
  }

  // Cell heights of surface cell (21, 8) between 6 (itself and (21, 9)) and 5 ((22, 8), (22, 9)).
  const struct {
    Vec2i cell;
    float height;
  } cellHeights[] = {{{42, 16}, 6.0f}, {{43, 16}, 5.5f}, {{42, 17}, 6.0f}, {{43, 17}, 5.5f},
                     {{0, 0}, 5.0f},   {{1, 1}, 5.0f},   {{127, 63}, 0.0f}};
  for (const auto &c : cellHeights) {
    EXPECT_EQ(map.getCell(c.cell)->getHeight(), c.height) << c.cell.toString();
  }

  // Near water: the window runs from one before to two after; the last row and column stay
  // false beside water.
  const struct {
    Vec2i at;
    bool nearWater;
  } waterCases[] = {
      // Submerged after smoothing: x 6..8 of the shallow water, all of the deep water, and the
      // border cells (63, 30), (62, 31) and (63, 31).
      {{4, 22}, true},   {{3, 22}, false}, {{10, 22}, true},  {{17, 22}, true},
      {{18, 22}, false}, {{7, 19}, true},  {{7, 18}, false},  {{60, 29}, true},
      {{59, 29}, false}, {{62, 30}, true}, {{63, 30}, false}, {{62, 31}, false}};
  for (const auto &c : waterCases) {
    EXPECT_EQ(map.getSurfaceCell(c.at)->getNearWater(), c.nearWater) << c.at.toString();
  }

  // Colours: 1 / clamp(1.33 - h * 1.5, 1, 1.5) over deep water, white elsewhere.
  EXPECT_EQ(map.getSurfaceCell(7, 22)->getColor(), Vec3f(1, 1, 1) / 1.33f);
  EXPECT_EQ(map.getSurfaceCell(14, 22)->getColor(), Vec3f(1, 1, 1) / 1.5f);
  EXPECT_EQ(map.getSurfaceCell(30, 5)->getColor(), Vec3f(1, 1, 1));
  for (int i = 0; i < map.getSurfaceCellArraySize(); ++i) {
    const float shade = map.getSurfaceCell(i % 64, i / 64)->getColor().x;
    EXPECT_TRUE(shade >= 1 / 1.5f && shade <= 1.0f) << i;
  }
}

TEST_F(TerrainTest, ThePreparedTerrainHasTheSameBitsInEveryProcessAndLocale) {
  Map map;
  loadTestMap(map);
  const uint32_t digest = terrainDigest(map);
  EXPECT_EQ(digest, committedTestMapDigest);

  const std::string locales = KorvaneTest::germanLocaleFolder();
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_ALL", "", 1);
  if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
  const KorvaneTest::ChildResult child = KorvaneTest::runInChild([&] {
    if (std::setlocale(LC_ALL, "") == nullptr ||
        std::string(std::localeconv()->decimal_point) != ",") {
      std::printf("no German locale\n");
      return;
    }
    Map again;
    loadTestMap(again);
    std::printf("%u\n", terrainDigest(again));
  });
  unsetenv("LANG");
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  ASSERT_EQ(child.status, 0) << child.err;
  if (child.out == "no German locale\n") GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  EXPECT_EQ(child.out, std::to_string(committedTestMapDigest) + "\n");
}

// A building of size 2 on a map of 8 x 8 surface cells whose heights are their index.
class LevellingTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    KorvaneTest::MapBuilder(map).surface(8, 8).water(1.0f, 3.0f);
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) {
        SurfaceCell *sc = map.getSurfaceCell(x, y);
        sc->setVertex(Vec3f(2.0f * x, static_cast<float>(x + 8 * y), 2.0f * y));
        sc->setColor(Vec3f(0.5f, 0.5f, 0.5f));
        sc->setNearWater(true);
      }
    }
    KorvaneTest::TechTypeBuilder::nameFaction(faction, "f", {"hall", "soldier"});
    KorvaneTest::TechTypeBuilder::setValues(KorvaneTest::TechTypeBuilder::unitType(faction, 0),
                                            {.size = 2});
  }

  void place(Vrell::Game::Unit &unit, int id, const Vec2i &pos, int typeIndex = 0) {
    KorvaneTest::TechTypeBuilder::place(
        unit, {.id = id,
               .type = &KorvaneTest::TechTypeBuilder::unitType(faction, typeIndex),
               .pos = pos});
  }

  Map map;
  Vrell::Game::FactionType faction;
};

TEST_F(LevellingTest, TheGroundUnderABuildingTakesItsCentresHeightButObjectsAndOtherUnitsStay) {
  Vrell::Game::Unit building;
  Vrell::Game::Unit other;
  place(building, 1, Vec2i(2, 2));
  place(other, 2, Vec2i(4, 2), 1);
  for (const Vec2i &cell : {Vec2i(2, 2), Vec2i(3, 2), Vec2i(2, 3), Vec2i(3, 3)}) {
    map.setCellUnit(cell, 0, &building);
  }
  // Every window cell of surface cells (2, 1) and (0, 2) holds the other unit.
  for (const Vec2i &cell : {Vec2i(4, 2), Vec2i(4, 3), Vec2i(1, 4)}) {
    map.setCellUnit(cell, 0, &other);
  }
  map.getSurfaceCell(2, 0)->setObject(
      new Vrell::Game::Object(nullptr, Vec3f(4, 2, 0), Vec2i(4, 0)));

  map.prepareTerrain(&building);
  // The centre (3, 3) lies in surface cell (1, 1), of height 9.
  const struct {
    Vec2i at;
    float height;
    bool changed;
  } cases[] = {{{0, 0}, 9, true}, {{1, 0}, 9, true},   {{2, 0}, 2, false},  {{0, 1}, 9, true},
               {{1, 1}, 9, true}, {{2, 1}, 10, false}, {{0, 2}, 16, false}, {{1, 2}, 9, true},
               {{2, 2}, 9, true}, {{3, 3}, 27, false}};
  for (const auto &c : cases) {
    const SurfaceCell *sc = map.getSurfaceCell(c.at);
    EXPECT_EQ(sc->getHeight(), c.height) << c.at.toString();
    EXPECT_EQ(sc->getChangedSinceLoad(), c.changed) << c.at.toString();
    EXPECT_EQ(sc->getColor(), Vec3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(sc->getNearWater());
  }
  EXPECT_EQ(map.getMaxMapHeight(), 0.0f);
  // Cell heights and normals follow the new ground: (2, 1) stayed at 10.
  EXPECT_EQ(map.getCell(2, 2)->getHeight(), 9.0f);
  EXPECT_EQ(map.getCell(3, 3)->getHeight(), 9.25f);
  EXPECT_LT(map.getSurfaceCell(1, 1)->getNormal().x, 0.0f) << "it leans away from (2, 1)";

  // At the map's corner the window cells outside the grid are skipped; the centre (1, 15) lies
  // in surface cell (0, 7), of height 56.
  Vrell::Game::Unit corner;
  place(corner, 3, Vec2i(0, 14));
  map.flattenTerrain(&corner);
  for (const Vec2i &at : {Vec2i(0, 6), Vec2i(1, 6), Vec2i(0, 7), Vec2i(1, 7)}) {
    EXPECT_EQ(map.getSurfaceCell(at)->getHeight(), 56.0f) << at.toString();
  }
  EXPECT_EQ(map.getSurfaceCell(2, 7)->getHeight(), 58.0f);
}

// Every read of the tick source moves the clock by 3 ms.
uint32_t tickReads = 0;
uint32_t steppingTicks() {
  ++tickReads;
  return 1000 + 3 * tickReads;
}

TEST_F(LevellingTest, PreparationTimesItsStepsOnlyWithThePerformanceLog) {
  Vrell::Game::Unit building;
  place(building, 1, Vec2i(2, 2));
  const std::string log = KorvaneTest::scratchDir() + "performance.log";
  SystemFlags::Close();
  SystemFlags::init(true);
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugPerformance);
  record.logFileName = log;
  Shared::Platform::setTickSource(&steppingTicks);

  tickReads = 0;
  map.prepareTerrain(&building);
  EXPECT_EQ(tickReads, 0u) << "no stopwatch without the log";

  record.enabled = true;
  map.prepareTerrain(&building);
  record.enabled = false;
  Shared::Platform::setTickSource(nullptr);
  SystemFlags::Close();
  SystemFlags::init(true);
  const std::string text = KorvaneTest::readFile(log);
  EXPECT_EQ(KorvaneTest::countOf(text, "Vrell::Game::Map::prepareTerrain"), 3) << text;
  EXPECT_EQ(KorvaneTest::countOf(text, " took msecs: "), 3) << text;
}

// Every surface height and normal, then every cell height, in grid order.
std::vector<float> terrainValues(const Map &map) {
  std::vector<float> values;
  for (int i = 0; i < map.getSurfaceCellArraySize(); ++i) {
    const SurfaceCell *sc = map.getSurfaceCell(i % map.getSurfaceW(), i / map.getSurfaceW());
    values.insert(values.end(),
                  {sc->getHeight(), sc->getNormal().x, sc->getNormal().y, sc->getNormal().z});
  }
  for (int i = 0; i < map.getCellArraySize(); ++i) {
    values.push_back(map.getCell(i % map.getW(), i / map.getW())->getHeight());
  }
  return values;
}

// The first value of the map whose bits differ from those kept: "surface cell (x, y)" or
// "cell (x, y)"; "" when none does.
std::string firstDifference(const Map &map, const std::vector<float> &kept) {
  const std::vector<float> values = terrainValues(map);
  const std::size_t surfaceValues = 4 * static_cast<std::size_t>(map.getSurfaceCellArraySize());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::bit_cast<uint32_t>(values[i]) == std::bit_cast<uint32_t>(kept[i])) continue;
    if (i < surfaceValues) {
      const int index = static_cast<int>(i / 4);
      return "surface cell " +
             Vec2i(index % map.getSurfaceW(), index / map.getSurfaceW()).toString();
    }
    const int index = static_cast<int>(i - surfaceValues);
    return "cell " + Vec2i(index % map.getW(), index / map.getW()).toString();
  }
  return "";
}

using PackTerrainTest = PackWorldTest::PackWorldFixture;

// Buildings of sizes 1 to 3 go up at random sites of every pack map, first in its four corners,
// and now and then one comes down again, which frees its cells for the next levelling. After
// each preparation the whole map is prepared again: no value may move.
TEST_F(PackTerrainTest, ABuildingsPreparationLeavesWhatAPreparationOfTheWholeMapWould) {
  using Vrell::Game::Unit;
  const char *buildingTypes[] = {"tinker", "depot", "drill_yard", "moot_hall"};
  for (const char *mapName : {"drill_square", "split_estuary", "stone_ring", "eight_shoals"}) {
    SCOPED_TRACE(mapName);
    Vrell::Game::World &world = loadMatch(PackWorldTest::packSettings(mapName, 2));
    world.init(game(), false, true);
    Map &map = *world.getMap();
    Shared::Util::RandomGen random;
    random.init(68);
    std::vector<std::unique_ptr<Unit>> standing;
    constexpr int buildings = 40;
    for (int n = 0; n < buildings; ++n) {
      std::unique_ptr<Unit> building(PackWorldTest::PackWorldFixture::newUnit(
          world, 0, buildingTypes[random.randRange(0, 3)]));
      const int size = building->getType()->getSize();
      const int right = map.getW() - size;
      const int bottom = map.getH() - size;
      const Vec2i corners[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
      const Vec2i pos =
          n < 4 ? corners[n] : Vec2i(random.randRange(0, right), random.randRange(0, bottom));
      building->setPos(pos);
      // A site that is taken still gets levelled where its cells are free.
      const bool placed = map.isFreeCells(pos, size, Vrell::Game::fLand);
      if (placed) map.putUnitCells(building.get(), pos);
      map.prepareTerrain(building.get());

      const std::vector<float> prepared = terrainValues(map);
      map.computeNormals();
      map.computeInterpolatedHeights();
      ASSERT_EQ(firstDifference(map, prepared), "")
          << "building " << n << " of size " << size << " at " << pos.toString();

      if (placed) standing.push_back(std::move(building));
      if (!standing.empty() && random.randRange(0, 2) == 0) {
        const std::size_t gone =
            static_cast<std::size_t>(random.randRange(0, static_cast<int>(standing.size()) - 1));
        map.clearUnitCells(standing[gone].get(), standing[gone]->getPos());
        standing.erase(standing.begin() + static_cast<std::ptrdiff_t>(gone));
      }
    }
    for (const auto &building : standing) map.clearUnitCells(building.get(), building->getPos());
  }
}

}  // namespace
