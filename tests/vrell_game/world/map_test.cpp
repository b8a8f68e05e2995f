/*
 * Checks the index arithmetic, clamping, height rounding, water levels, start locations, saved
 * cells and object ownership of the map and its cells. One fixture registers settings and holds a
 * map; the other extends it with a recording renderer and three object types. A test shapes a map
 * in memory through MapBuilder, then compares values or the exact error texts that errorMessageOf
 * takes from a call. Objects made with new pass to a surface cell, and their deletion shows as an
 * entry in the renderer's forgottenObjects, so the renderer has to stay installed until they are
 * gone.
 */
#include "world/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/game_particle.h"
#include "graphics/unit_particle_type.h"
#include "match_kit/map_builder.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "types/resource_type.h"
#include "util/deterministic_math.h"
#include "world/object_type.h"
#include "xml/xml_node.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::MapBuilder;
using KorvaneTest::unitHandle;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Vrell::Game::Cell;
using Vrell::Game::Map;
using Vrell::Game::Object;
using Vrell::Game::ObjectType;
using Vrell::Game::SurfaceCell;

namespace {

// A map announces its unloading in the loading log, which reads the settings.
class MapTest : public testing::Test {
 protected:
  // The map member is destroyed only after TearDown, so the settings have to outlast the test
  // body.
  void SetUp() override { KorvaneTest::registeredGameSettings(); }

  Map map;
};

// The check is on y * w + x and not on x and y apart, so a column outside its row can still name a
// valid cell: (-1, 1) gives 64 - 1 = 63, which is (63, 0).
TEST_F(MapTest, AccessorsTestOnlyTheFlatIndexAndNameTheSizesWhenOutside) {
  MapBuilder(map).surface(32, 32);
  // A surface cell spans two cells per side, so 32 become 64. The indices in the texts below are
  // worked out from these sizes.
  ASSERT_EQ(map.getW(), 64);
  ASSERT_EQ(map.getCellArraySize(), 64 * 64);
  EXPECT_EQ(map.getCell(-1, 1), map.getCell(63, 0)) << "left of row 1 is the end of row 0";
  EXPECT_EQ(map.getCell(Vec2i(5, 7)), map.getCell(5, 7));
  EXPECT_EQ(map.getSurfaceCell(-1, 1), map.getSurfaceCell(31, 0));

  // Cell (64, 63) is 63 * 64 + 64 = 4096, the first index past the end, and surface cell (2, 40)
  // is 40 * 32 + 2 = 1282 of 1024. The last case is 2^30 * 64 = 2^36, which cut to 32 bits would
  // be 0 and pass as a valid cell.
  struct Case {
    std::function<void()> access;
    const char *text;
  } cases[] = {
      {[&] { map.getCell(64, 63); },
       "arrayIndex >= getCellArraySize(), arrayIndex = 4096 w = 64 h = 64"},
      {[&] { map.getCell(-1, 0); },
       "arrayIndex >= getCellArraySize(), arrayIndex = -1 w = 64 h = 64"},
      {[&] { map.getSurfaceCell(2, 40); },
       "arrayIndex >= getSurfaceCellArraySize(), arrayIndex = 1282 surfaceW = 32 surfaceH = 32 "
       "sx: 2 sy: 40"},
      // Far outside: the flat index no longer fits 32 bits and is still refused.
      {[&] { map.getCell(0, 1 << 30); },
       "arrayIndex >= getCellArraySize(), arrayIndex = 68719476736 w = 64 h = 64"},
  };
  for (const Case &c : cases) EXPECT_EQ(errorMessageOf(c.access), c.text);
}

TEST_F(MapTest, PositionsAreTestedAgainstTheirGridAndClampedXFirst) {
  // The surface grid is deliberately not half the cell grid: (3, 1) is inside 8 by 6 but outside 3
  // by 2, so a test against the wrong grid shows up.
  MapBuilder(map).grids(8, 6, 3, 2);
  EXPECT_TRUE(map.isInside(7, 5));
  EXPECT_FALSE(map.isInside(8, 5));
  EXPECT_FALSE(map.isInside(Vec2i(0, -1)));
  EXPECT_TRUE(map.isInsideSurface(2, 1));
  EXPECT_FALSE(map.isInsideSurface(Vec2i(3, 1)));

  // Each axis is clamped on its own, as (-1, 20) to (0, 5) shows. getClampedPos returns the result
  // while clampPos changes its argument, and both have to agree.
  const struct {
    Vec2i in, out;
  } clamps[] = {{{-3, -1}, {0, 0}}, {{9, 6}, {7, 5}}, {{4, 2}, {4, 2}}, {{-1, 20}, {0, 5}}};
  for (const auto &c : clamps) {
    EXPECT_EQ(map.getClampedPos(c.in), c.out) << c.in.toString();
    Vec2i pos = c.in;
    map.clampPos(pos);
    EXPECT_EQ(pos, c.out);
  }
  // Halving drops the remainder, so 5 becomes 2, and going back gives 4: the result is the first
  // cell of the surface cell, not the cell one started from.
  EXPECT_EQ(Map::toSurfaceCoords(Vec2i(5, 6)), Vec2i(2, 3));
  EXPECT_EQ(Map::toCellCoords(Vec2i(2, 3)), Vec2i(4, 6));
}

TEST_F(MapTest, CellFieldsOtherThanLandAndAirAreRefusedAndChangeNothing) {
  Cell cell;
  cell.setUnit(1, unitHandle(1));
  // The two unit tables are separate: a unit stored here for field 0 appears neither in getUnit(0)
  // nor in isFree(0).
  cell.setUnitWithEmptyCellMap(0, unitHandle(2));
  EXPECT_EQ(cell.getUnit(1), unitHandle(1));
  EXPECT_EQ(cell.getUnit(0), nullptr);
  EXPECT_EQ(cell.getUnitWithEmptyCellMap(0), unitHandle(2));
  EXPECT_TRUE(cell.isFree(0));
  EXPECT_FALSE(cell.isFree(1));

  // 2 and -1 are the nearest values on either side of the valid fields 0 and 1. The number follows
  // the text without a space.
  for (int field : {2, -1}) {
    const std::string text = "Invalid field value" + std::to_string(field);
    EXPECT_EQ(errorMessageOf([&] { cell.getUnit(field); }), text);
    EXPECT_EQ(errorMessageOf([&] { cell.setUnit(field, unitHandle(3)); }), text);
    EXPECT_EQ(errorMessageOf([&] { cell.getUnitWithEmptyCellMap(field); }), text);
    EXPECT_EQ(errorMessageOf([&] { cell.setUnitWithEmptyCellMap(field, unitHandle(3)); }), text);
    EXPECT_EQ(errorMessageOf([&] { cell.isFree(field); }), text);
  }
  EXPECT_EQ(cell.getUnit(1), unitHandle(1));
  EXPECT_EQ(cell.getUnitWithEmptyCellMap(0), unitHandle(2));
}

TEST_F(MapTest, StoredHeightsKeepSixDecimalsAndOnlyAChangedHeightMarksTheCell) {
  // Has more than six decimals, so truncation changes it; if raw and kept were equal, a cell that
  // stored the raw value would pass too.
  const float raw = 3.14159274f;
  const float kept = Shared::Util::truncateToDecimals(raw, 6);
  ASSERT_NE(raw, kept);

  Cell cell;
  EXPECT_EQ(cell.getHeight(), 0.0f);
  cell.setHeight(raw);
  EXPECT_EQ(cell.getHeight(), kept);

  SurfaceCell sc;
  EXPECT_EQ(sc.getNormal(), Vec3f(0, 1, 0));
  EXPECT_EQ(sc.getSurfaceType(), -1);
  EXPECT_EQ(sc.getObject(), nullptr);
  for (int team = 0; team < Vrell::Game::teamFlagCount; ++team) {
    EXPECT_FALSE(sc.isVisible(team));
    EXPECT_FALSE(sc.isExplored(team));
  }
  sc.setHeight(raw);
  EXPECT_EQ(sc.getHeight(), kept);
  EXPECT_FALSE(sc.getChangedSinceLoad());
  sc.setHeight(2.0f, true);
  EXPECT_TRUE(sc.getChangedSinceLoad());
  // The argument can set the mark but not clear it: passing false stores the new height and leaves
  // an earlier mark in place.
  sc.setHeight(1.0f, false);
  EXPECT_TRUE(sc.getChangedSinceLoad()) << "set for good";
  EXPECT_EQ(sc.getHeight(), 1.0f);
}

TEST_F(MapTest, WaterTestsAreStrictAndTheDeepThresholdIsRoundedOnceFromDouble) {
  // 0.7 - 1.5 / 7: in double and rounded once 0.485714287, in float steps 0.485714257.
  MapBuilder(map).surface(2, 2).water(0.7f, 7.0f);
  const float threshold = static_cast<float>(static_cast<double>(0.7f) - 1.5 / 7.0);
  const float floatSteps = 0.7f - 1.5f / 7.0f;
  // Without a gap between the two roundings, the floatSteps case below could not tell a threshold
  // computed in double from one computed in float.
  ASSERT_LT(floatSteps, threshold);

  // The threshold itself is not deep, and the next float below it is. floatSteps is also below it,
  // but would be equal to it, and so not deep, if the map computed in float steps.
  SurfaceCell sc;
  const struct {
    float height;
    bool deep;
  } deepCases[] = {
      {threshold, false},
      {std::nextafter(threshold, 0.0f), true},
      {floatSteps, true},
      {0.7f, false},
  };
  for (const auto &c : deepCases) {
    // setVertex keeps the height as given. setHeight would truncate it to six decimals and wipe
    // out the differences of a single float step that these cases rest on.
    sc.setVertex(Vec3f(0, c.height, 0));
    EXPECT_EQ(map.isDeepWater(&sc), c.deep) << c.height;
  }

  sc.setVertex(Vec3f(0, 0.7f, 0));
  EXPECT_FALSE(map.isSubmerged(&sc)) << "at the water level";
  sc.setVertex(Vec3f(0, std::nextafter(0.7f, 0.0f), 0));
  EXPECT_TRUE(map.isSubmerged(&sc));

  Cell cell;
  // 0.4 and 0.5 lie well to either side of the threshold near 0.4857, so the truncation in
  // setHeight does not matter here.
  cell.setHeight(0.4f);
  EXPECT_TRUE(map.isDeepWater(&cell));
  cell.setHeight(0.5f);
  EXPECT_FALSE(map.isDeepWater(&cell));
}

TEST_F(MapTest, StartLocationsOutsideThePlayerCountArePrintedAndThrown) {
  MapBuilder(map).startLocations(
      {{2, 2}, {10, 2}, {2, 10}, {10, 10}, {6, 2}, {6, 10}, {2, 6}, {10, 6}});
  EXPECT_EQ(map.getStartLocation(3), Vec2i(10, 10));
  // Index 8 equals the player count and is thus the first one refused at the upper end. The
  // brackets hold the index and then the count.
  for (const auto &[index, text] : {std::pair{8, "locationIndex >= maxPlayers [8] [8]"},
                                    std::pair{-1, "locationIndex < 0 [-1] [8]"}}) {
    testing::internal::CaptureStdout();
    // The init capture copies index, because a structured binding cannot be captured directly by a
    // lambda before C++20.
    EXPECT_EQ(errorMessageOf([&, index = index] { map.getStartLocation(index); }), text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(text) + "\n");
  }

  Map unread;
  // Only the count is set, so index 0 passes both range checks and reaches the check for the
  // missing array.
  MapBuilder(unread).playerCountOnly(2);
  EXPECT_EQ(errorMessageOf([&] { unread.getStartLocation(0); }), "startLocations == NULL");
}

TEST_F(MapTest, ASavedCellTakesItsUnitsFromTheWorldAndABadEntryChangesNothing) {
  KorvaneTest::FakeWorld world;
  Shared::Xml::XmlNode saved("Map");
  // The child's name carries the index passed to loadGame, so index 5 finds this node and index 4
  // finds none.
  Shared::Xml::XmlNode *cellNode = saved.addChild("Cell5");
  Shared::Xml::XmlNode *land = cellNode->addChild("units");
  land->addAttribute("field", "1");
  land->addAttribute("unitid", "7");

  Cell cell;
  cell.setUnit(1, unitHandle(1));
  cell.setHeight(2.0f);
  cell.loadGame(&saved, 4, &world);
  EXPECT_EQ(cell.getUnit(1), unitHandle(1)) << "no Cell4 child";

  cell.loadGame(&saved, 5, &world);
  // The entry replaces the stored unit even when the world does not know the id, which leaves
  // null. The height is not part of the node and stays.
  EXPECT_EQ(cell.getUnit(1), nullptr) << "unit 7 is not in the world";
  EXPECT_EQ(cell.getHeight(), 2.0f);

  cell.setUnit(1, unitHandle(1));
  // The units entry before this one is still valid and would clear field 1. That the old unit
  // survives means nothing is stored until the bad entry has been met as well.
  Shared::Xml::XmlNode *bad = cellNode->addChild("unitsWithEmptyCellMap");
  bad->addAttribute("field", "2");
  bad->addAttribute("unitid", "7");
  EXPECT_EQ(errorMessageOf([&] { cell.loadGame(&saved, 5, &world); }), "Invalid field value2");
  EXPECT_EQ(cell.getUnit(1), unitHandle(1));
}

TEST_F(MapTest, DestroyingAMapAnnouncesItOnTheLoadingScreen) {
  { Map unloaded; }
  // The block above has ended the map, so its destructor has already written the line. The
  // expected text is looked up by key and does not depend on the wording.
  EXPECT_EQ(Vrell::Game::Logger::getInstance().getCurrent(),
            Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMapCells"));
}

// A surface cell owns its object; the map ends the objects' effects at the end of a game and
// deletes the objects with itself.
class MapObjectsTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    Shared::Platform::RuntimeFlags::headless = false;
    // Installed before the effect type is loaded and before a test makes its first object.
    Vrell::Game::Renderer::replaceInstance(&renderer);
    blocking.init(1, 2, false, 3);
    walkable.init(1, 1, true, 0);
    // A lit object: one effect from a fixture particle file without texture.
    lit.init(1, 5, false, 1);
    glow = new Vrell::Game::ObjectParticleSystemType();
    Vrell::Game::LoadedFileList files;
    glow->load(nullptr, KorvaneTest::fixturePath("tileset/meadow"),
               KorvaneTest::fixturePath("tileset/meadow/particles/glow.xml"), &renderer, files,
               "test", "");
    for (ObjectType *type : {&blocking, &walkable}) type->loadModel("none.v3d", nullptr, nullptr);
    // The effect is attached to the model that loadModel returns, which is why initParticles gives
    // an object of this type exactly one particle system.
    lit.loadModel("none.v3d", nullptr, nullptr)->addParticleSystem(glow);
  }
  void TearDown() override {
    // The instance points at a member of this fixture and must be taken out before that member is
    // destroyed. Cells and maps local to a test body are gone by now, so their deletions were
    // still recorded.
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
  }

  KorvaneTest::RecordingRenderer renderer;
  ObjectType blocking;
  ObjectType walkable;
  ObjectType lit;
  Vrell::Game::ObjectParticleSystemType *glow = nullptr;
};

TEST_F(MapObjectsTest, ACellIsFreeUnlessItsObjectBlocksAndItsResourceIsTakenAway) {
  SurfaceCell empty;
  EXPECT_TRUE(empty.isFree());
  EXPECT_EQ(empty.getResource(), nullptr);
  // A cell without an object has no effects to end, and the call has to cope with that.
  empty.end();

  SurfaceCell blocked;
  blocked.setObject(new Object(&blocking, Vec3f(2, 0, 2), Vec2i(1, 1)));
  EXPECT_FALSE(blocked.isFree());
  EXPECT_EQ(blocked.getResource(), nullptr);
  SurfaceCell passable;
  passable.setObject(new Object(&walkable, Vec3f(2, 0, 4), Vec2i(1, 2)));
  EXPECT_TRUE(passable.isFree());

  // A patch on its own object: 5 taken from 5 leaves nothing; 5 from 3 leaves -2.
  Vrell::Game::ResourceType ore;
  struct Case {
    int amount;
    bool empty;
    int left;
  } cases[] = {{5, true, 0}, {3, true, -2}, {9, false, 4}};
  for (const Case &c : cases) {
    SurfaceCell patch;
    Object *object = new Object(nullptr, Vec3f(4, 0, 4), Vec2i(2, 2));
    patch.setObject(object);
    object->setResource(&ore, Vec2i(2, 2));
    object->getResource()->setAmount(c.amount);
    EXPECT_FALSE(patch.isFree()) << "an object without class blocks";
    EXPECT_EQ(patch.getResource(), object->getResource());
    // The return value tells whether the patch is used up, which holds at 0 and below; the amount
    // itself is not held at 0.
    EXPECT_EQ(patch.decAmount(5), c.empty) << c.amount;
    EXPECT_EQ(patch.getResource()->getAmount(), c.left) << c.amount;
    EXPECT_TRUE(patch.getChangedSinceLoad());

    // The previous round left its object in the list, and each round expects exactly its own.
    renderer.forgottenObjects.clear();
    patch.deleteResource();
    EXPECT_EQ(patch.getObject(), nullptr);
    // Only the address is compared; the object must not be read after deleteResource.
    EXPECT_EQ(renderer.forgottenObjects, std::vector<Object *>{object});
  }
  SurfaceCell untouched;
  untouched.setObject(new Object(nullptr, Vec3f(4, 0, 4), Vec2i(2, 2)));
  untouched.deleteResource();
  // Nothing was taken from this cell, so the mark comes from deleteResource alone. In the loop
  // above decAmount had already set it.
  EXPECT_TRUE(untouched.getChangedSinceLoad());
}

// The world step walks this list instead of the grid: a list made before a placement, or of
// another grid, would leave an object standing still.
TEST_F(MapObjectsTest, TheObjectCellsAreThoseWithObjectsInMemoryOrderAndFollowEveryPlacement) {
  // Hides the fixture's map and ends with the test body, before TearDown takes the renderer out.
  Map map;
  MapBuilder(map).surface(3, 2);
  EXPECT_TRUE(map.getObjectCells().empty());
  // Placed in the opposite order to the expected list: (0, 1) has index 3 and (2, 0) has index 2
  // in a grid three wide.
  map.getSurfaceCell(0, 1)->setObject(new Object(&blocking, Vec3f(0, 0, 2), Vec2i(0, 1)));
  map.getSurfaceCell(2, 0)->setObject(new Object(&walkable, Vec3f(4, 0, 0), Vec2i(2, 0)));
  EXPECT_EQ(map.getObjectCells(),
            (std::vector<SurfaceCell *>{map.getSurfaceCell(2, 0), map.getSurfaceCell(0, 1)}))
      << "row by row";

  // One object goes and another comes, so the number of objects stays two; a list refreshed only
  // when the number changes would be out of date here.
  map.getSurfaceCell(0, 1)->deleteResource();
  map.getSurfaceCell(1, 1)->setObject(new Object(&blocking, Vec3f(2, 0, 2), Vec2i(1, 1)));
  EXPECT_EQ(map.getObjectCells(),
            (std::vector<SurfaceCell *>{map.getSurfaceCell(2, 0), map.getSurfaceCell(1, 1)}))
      << "a later placement is listed";

  Map other;
  MapBuilder(other).surface(2, 2);
  other.getSurfaceCell(1, 1)->setObject(new Object(&blocking, Vec3f(2, 0, 2), Vec2i(1, 1)));
  EXPECT_EQ(other.getObjectCells(), std::vector<SurfaceCell *>{other.getSurfaceCell(1, 1)});
  EXPECT_EQ(map.getObjectCells().size(), 2u) << "each map lists its own grid";
}

TEST_F(MapObjectsTest, TheEndOfAGameFadesEveryObjectsEffectsAndTheMapDeletesItsObjects) {
  // These pointers outlive the block that ends the map. Afterwards the objects are compared by
  // address only.
  std::vector<Object *> objects;
  std::vector<Shared::Graphics::UnitParticleSystem *> systems;
  {
    Map ending;
    MapBuilder(ending).surface(3, 2);
    for (const Vec2i &at : {Vec2i(0, 0), Vec2i(2, 1)}) {
      auto *object = new Object(&lit, Vec3f(2.0f * at.x, 0, 2.0f * at.y), at);
      object->initParticles();
      ASSERT_EQ(object->getParticleSystems().size(), 1u);
      systems.push_back(object->getParticleSystems()[0]);
      ending.getSurfaceCell(at)->setObject(object);
      objects.push_back(object);
    }
    // An object without effects, so that the fading and the deletion are both checked with a mix
    // of types.
    ending.getSurfaceCell(1, 1)->setObject(new Object(&blocking, Vec3f(2, 0, 2), Vec2i(1, 1)));
    objects.push_back(ending.getSurfaceCell(1, 1)->getObject());

    ending.end();
    EXPECT_EQ(Vrell::Game::Logger::getInstance().getCurrent(),
              Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMap"));
    for (auto *system : systems) {
      // Asked before the state is read, because the object has let go of the system and only the
      // renderer can tell that it still exists.
      ASSERT_TRUE(renderer.validateParticleSystemStillExists(system, Shared::Graphics::rsGame));
      EXPECT_EQ(system->getState(), Shared::Graphics::ParticleSystem::sFade);
    }
    EXPECT_EQ(ending.getSurfaceCell(0, 0)->getObject(), objects[0]) << "objects stay";
    EXPECT_TRUE(objects[0]->getParticleSystems().empty());
    // Ending the game deletes no object; that happens when the map goes out of scope at the end of
    // this block.
    EXPECT_TRUE(renderer.forgottenObjects.empty());
  }
  // Both lists are sorted because the order of deletion does not matter, only that each object is
  // forgotten exactly once.
  std::sort(objects.begin(), objects.end());
  std::sort(renderer.forgottenObjects.begin(), renderer.forgottenObjects.end());
  EXPECT_EQ(renderer.forgottenObjects, objects);
}

}  // namespace
