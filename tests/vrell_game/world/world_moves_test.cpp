// A unit's move into its next cell on the game's own pack (whose tileset has water effects): the
// cells it holds, and the splashes of a land unit leaving a wet cell, drawn from the world's
// generator alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_kit/map_builder.h"
#include "util/random_gen.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/water_effects.h"

using namespace Vrell::Game;
using namespace PackWorldTest;
using Shared::Graphics::Vec2i;

namespace {

constexpr float waterLevel = 5.0f;
constexpr float dryHeight = 10.0f;

class WorldMovesTest : public PackWorldFixture {
 protected:
  World &flatMatch() {
    World &world = *newGame(packSettings("drill_square", 2)).getWorld();
    loadContent(world, &checksum);
    buildFlatMap(world, 16, 16, {{10, 10}, {22, 22}});
    world.init(game(), false, true);
    Map *map = world.getMap();
    KorvaneTest::MapBuilder(*map).water(waterLevel, map->getHeightFactor());
    for (int x = 0; x < map->getW(); ++x) {
      for (int y = 0; y < map->getH(); ++y) map->getCell(x, y)->setHeight(dryHeight);
    }
    return world;
  }
  // A unit of the type placed near the cell, in its faction.
  static Unit *placed(World &world, int factionIndex, const std::string &typeName,
                      const Vec2i &near = Vec2i(12, 12)) {
    Unit *unit = newUnit(world, factionIndex, typeName);
    world.placeUnitAtLocation(near, 10, unit, false);
    return unit;
  }
  // The unit moves one cell along x from where it stands.
  static void stepRight(World &world, Unit *unit) {
    unit->setTargetPos(unit->getPos() + Vec2i(1, 0));
    world.moveUnitCells(unit);
  }
};

TEST_F(WorldMovesTest, ALandUnitLeavingAWetCellSplashesThreeTimesFromTheWorldsGenerator) {
  struct Case {
    const char *type;
    int factionIndex;
    int splashSize;
  };
  const Case cases[] = {{"halberdier", 0, 1}, {"bastion", 0, 1}, {"moot_hall", 0, 2}};
  for (const Case &c : cases) {
    World &world = flatMatch();
    Unit *unit = placed(world, c.factionIndex, c.type);
    const Vec2i wet = unit->getPos();
    world.getMap()->getCell(wet)->setHeight(waterLevel - 0.5f);
    Shared::Util::RandomGen expected;
    expected.setLastNumber(world.getRandom()->getLastNumber());

    stepRight(world, unit);
    EXPECT_EQ(unit->getPos(), wet + Vec2i(1, 0));
    EXPECT_EQ(world.getMap()->getCell(wet)->getUnit(fLand), nullptr);
    EXPECT_EQ(world.getMap()->getCell(wet + Vec2i(1, 0))->getUnit(fLand), unit);
    const WaterEffects *effects = world.getWaterEffects();
    ASSERT_EQ(effects->getWaterSplashCount(), 3) << c.type;
    const float half = static_cast<float>(unit->getType()->getSize()) * 0.5f;
    for (int i = 0; i < 3; ++i) {
      // x first, then y, each in [-0.9, -0.1] off the centre of the footprint left.
      const float x = expected.randRange(-0.9f, -0.1f) + static_cast<float>(wet.x) + half;
      const float y = expected.randRange(-0.9f, -0.1f) + static_cast<float>(wet.y) + half;
      const WaterSplash *splash = effects->getWaterSplash(i);
      EXPECT_EQ(splash->getPos().x, x) << c.type << " splash " << i;
      EXPECT_EQ(splash->getPos().y, y) << c.type << " splash " << i;
      EXPECT_EQ(splash->getSize(), c.splashSize) << c.type;
    }
    EXPECT_EQ(world.getRandom()->getLastNumber(), expected.getLastNumber()) << "six draws";
  }
}

TEST_F(WorldMovesTest, NoSplashFromADryCellIntoWaterOrForAUnitInTheAir) {
  World &world = flatMatch();
  const int32_t before = world.getRandom()->getLastNumber();
  // Its next cell is wet, the one it leaves dry: the cell left decides.
  Unit *walker = placed(world, 0, "halberdier");
  world.getMap()->getCell(walker->getPos() + Vec2i(1, 0))->setHeight(0.0f);
  stepRight(world, walker);
  Unit *flyer = placed(world, 0, "kite_rider");
  ASSERT_EQ(flyer->getCurrField(), fAir);
  world.getMap()->getCell(flyer->getPos())->setHeight(0.0f);
  stepRight(world, flyer);
  // Exactly at the water level is not below it.
  Unit *wader = placed(world, 1, "axeguard", Vec2i(20, 20));
  world.getMap()->getCell(wader->getPos())->setHeight(waterLevel);
  stepRight(world, wader);

  EXPECT_EQ(world.getWaterEffects()->getWaterSplashCount(), 0);
  EXPECT_EQ(world.getRandom()->getLastNumber(), before);
}

TEST_F(WorldMovesTest, AStepOntoAnotherUnitsCellLeavesTheUnitStandingInItsOwnCell) {
  World &world = flatMatch();
  Map *map = world.getMap();
  Unit *walker = placed(world, 0, "halberdier");
  Unit *other = placed(world, 1, "axeguard");
  const Vec2i own = walker->getPos();
  const Vec2i taken = other->getPos();
  ASSERT_NE(own, taken);
  const Vec2i lastPos = walker->getLastPos();
  const Vec2i meetingPos = walker->getMeetingPos();
  // Moving, the step is refused quietly; standing (a script's teleport), with the occupied-cell
  // error. Neither gives up the cell it stands on.
  for (const bool moving : {true, false}) {
    SCOPED_TRACE(moving ? "moving" : "standing");
    walker->setCurrSkill(moving ? scMove : scStop);
    walker->setTargetPos(taken);
    const std::string error = KorvaneTest::errorMessageOf([&] { world.moveUnitCells(walker); });
    EXPECT_EQ(error.find("into occupied cell") != std::string::npos, !moving) << error;
    EXPECT_EQ(walker->getPos(), own);
    EXPECT_EQ(walker->getLastPos(), lastPos);
    EXPECT_EQ(walker->getMeetingPos(), meetingPos);
    EXPECT_EQ(map->getCell(own)->getUnit(fLand), walker);
    EXPECT_EQ(map->getCell(taken)->getUnit(fLand), other);
  }
}

TEST_F(WorldMovesTest, AUnitThatStaysInItsCellKeepsItAndANullUnitIsRefused) {
  World &world = flatMatch();
  Unit *unit = placed(world, 0, "halberdier");
  const Vec2i pos = unit->getPos();
  unit->setTargetPos(pos);
  world.moveUnitCells(unit);
  EXPECT_EQ(unit->getPos(), pos);
  EXPECT_EQ(world.getMap()->getCell(pos)->getUnit(fLand), unit);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { world.moveUnitCells(nullptr); }), "unit == NULL");
}

}  // namespace
