// The lookups of a faction type's unit and upgrade types by name, and the listing of a failed
// search that a player without debug logs still sees on the console.
#include "types/faction_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "support/tech_type_builder.h"
#include "support/test_support.h"

using namespace Vrell::Game;
using KorvaneTest::TechTypeBuilder;
using testing::StartsWith;

namespace {

TEST(FactionTypeLookup, TypesAreFoundByTheirUntranslatedName) {
  FactionType faction;
  TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight"}, {"sharp_blades"});
  EXPECT_EQ(faction.getName(), "north");
  EXPECT_EQ(faction.getName(true), "north");
  EXPECT_EQ(faction.getUnitTypeCount(), 2);
  EXPECT_EQ(faction.getUnitType("knight"), faction.getUnitType(1));
  EXPECT_EQ(faction.getUnitType("knight")->getId(), 1);
  EXPECT_EQ(faction.getUpgradeType("sharp_blades"), faction.getUpgradeType(0));
}

TEST(FactionTypeLookup, AFailedSearchIsListedOnStandardOutputAndThrown) {
  FactionType faction;
  TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight"}, {"sharp_blades"});
  const struct {
    std::function<void()> lookup;
    const char *function;
    const char *listing;
    const char *error;
  } cases[] = {
      {[&] { faction.getUnitType("Knight"); }, "getUnitType",
       " scanning \\[Knight\\] size = 2\n@ scanning \\[Knight\\] idx = 0 \\[archer\\]\n"
       "@ scanning \\[Knight\\] idx = 1 \\[knight\\]\n",
       "Unit type not found: [Knight] in faction type [north]"},
      {[&] { faction.getUpgradeType("smithing"); }, "getUpgradeType",
       " scanning \\[smithing\\] size = 1\n@ scanning \\[smithing\\] idx = 0 \\[sharp_blades\\]\n",
       "Upgrade type not found: [smithing] in faction type [north]"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    const std::string error = KorvaneTest::errorOf(c.lookup);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(error, StartsWith(c.error));
    // "@" stands for the location prefix of every line.
    const std::string location =
        std::string("In \\[faction_type\\.cpp::Vrell::Game::FactionType::") + c.function +
        " Line: \\d+\\]";
    std::string pattern = location + c.listing;
    for (std::size_t at = pattern.find('@'); at != std::string::npos; at = pattern.find('@')) {
      pattern.replace(at, 1, location);
    }
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << out;
  }
}

}  // namespace
