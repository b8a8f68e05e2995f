// What the tech-tree types read of a unit: alliance by team, the observer team, and the centre
// cell of a footprint.
#include "type_instances/unit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "match_kit/tech_type_builder.h"
#include "support/test_support.h"
#include "types/faction_type.h"

using namespace Vrell::Game;
using KorvaneTest::TechTypeBuilder;
using testing::HasSubstr;

namespace {

// The observer exception is read from the argument alone, so a unit of team 0 counts the observer
// as an ally, while the observer, asked about that unit, compares two different teams.
TEST(UnitTest, AlliesAreOnTheSameTeamOrOnTheObserverTeam) {
  Unit a;
  Unit b;
  Unit c;
  Unit observer;
  // Each unit gets its own faction index, so a and b can be allies only through their shared team
  // 0.
  TechTypeBuilder::place(a, {.id = 1, .factionIndex = 0, .team = 0});
  TechTypeBuilder::place(b, {.id = 2, .factionIndex = 1, .team = 0});
  TechTypeBuilder::place(c, {.id = 3, .factionIndex = 2, .team = 1});
  TechTypeBuilder::place(observer, {.id = 4, .factionIndex = 3, .team = Unit::observerTeam});
  EXPECT_TRUE(a.isAlly(&b));
  EXPECT_TRUE(a.isAlly(&a));
  EXPECT_FALSE(a.isAlly(&c));
  EXPECT_TRUE(a.isAlly(&observer));
  EXPECT_FALSE(observer.isAlly(&a)) << "the relation is one-sided for observers";
  // The expected text stops before the line number, so edits that move the check in its source
  // don't break this test.
  EXPECT_THAT(KorvaneTest::errorOf([&] { a.isAlly(nullptr); }),
              HasSubstr("Vrell::Game::Unit::isAlly Line: "));
  EXPECT_THAT(KorvaneTest::errorOf([&] { a.isAlly(nullptr); }), HasSubstr("] ERROR: unit == NULL"));
}

TEST(UnitTest, TheCentreCellAddsHalfTheFootprintRoundedDown) {
  FactionType faction;
  TechTypeBuilder::nameFaction(faction, "north", {"one", "three", "four"});
  const int sizes[] = {1, 3, 4};
  const int halves[] = {0, 1, 2};
  // Integer division gives the offset: size 4 at (5, 7) yields (7, 9), size 3 yields (6, 8) and
  // size 1 stays at (5, 7).
  for (int i = 0; i < 3; ++i) {
    TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, i), {.size = sizes[i]});
    Unit unit;
    TechTypeBuilder::place(unit, {.type = faction.getUnitType(i), .pos = {5, 7}});
    EXPECT_EQ(unit.getCenteredPos(), Shared::Graphics::Vec2i(5 + halves[i], 7 + halves[i]));
  }
  Unit typeless;
  EXPECT_THAT(KorvaneTest::errorOf([&] { typeless.getCenteredPos(); }),
              HasSubstr("] ERROR: type == NULL"));
}

}  // namespace
