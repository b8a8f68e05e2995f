// The build and upgrade rules and the search for a building site, over the pack's flat match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "type_instances/upgrade.h"
#include "types/command_type.h"
#include "types/upgrade_type.h"
#include "vrell_game/ai/ai_rule_support.h"

namespace {

using namespace AiRuleTestSupport;

// Each test sets up a match, adds the task under test, fires the rule once or more, and then reads
// either the tasks left in the list or the orders requested. A generic task turns into a specific
// one without an order, while a specific task turns into an order or is dropped. Changes to the
// faction's lists and limits go through the loaded types, which the engine reads when the rule or
// the search runs.
class AiRuleBuildingTest : public AiRuleFixture {
 protected:
  // The world hands its types out as const; the cast lets a test edit the loaded faction type in
  // place, so the edit applies to whatever reads that type afterwards.
  FactionType &emberkin() { return const_cast<FactionType &>(*world->getFaction(1)->getType()); }
  const UpgradeType *upgrade(const std::string &name) {
    return world->getFaction(1)->getType()->getUpgradeType(name);
  }
  // The first site of the search as its plain statement gives it: every square of every pass.
  Vec2i firstSiteScanningAll(const Ai &ai, const UnitType &building, Vec2i c) {
    const int s = ai.getMinBuildSpacing();
    // Pass i covers x and y from c - i up to but not including c + i. Pass 0 is therefore empty,
    // and a radius of R gives at most R - 1 passes that try anything. Later passes go over the
    // inner squares again, which cannot change the first hit.
    for (int i = 0; i < ai.getMaxBuildRadius(); ++i) {
      for (int x = c.x - i; x < c.x + i; ++x) {
        for (int y = c.y - i; y < c.y + i; ++y) {
          // The probe starts s cells before the site and is 2 * s wider than the building, so s
          // free cells remain on every side. With a size of 2 and a spacing of 1 it tests a 4 by 4
          // square from (x - 1, y - 1), yet the site returned is the building's own corner.
          if (iface().isFreeCells(Vec2i(x - s, y - s), building.getSize() + 2 * s, fLand)) {
            return Vec2i(x, y);
          }
        }
      }
    }
    return Vec2i(-1, -1);
  }
};

// ---- Building site

TEST_F(AiRuleBuildingTest, TheSiteSearchTakesTheFirstFreeSquareRingByRing) {
  Ai &ai = engine();
  const UnitType &burrow = typeOf(1, "burrow");
  Vec2i pos;
  // Around (10, 10) the pass with i = 1 runs x and y over 9 and 10, so on open ground its first
  // try is (9, 9).
  ASSERT_TRUE(ai.findBuildPosition(&burrow, Vec2i(10, 10), pos));
  EXPECT_EQ(pos, Vec2i(9, 9));  // the first pass that tries anything is the second
  // Obstacles push the site out; the result is the plain search's.
  own("hearth_hall", Vec2i(8, 8));
  own("ore_cellar", Vec2i(12, 6));
  own("burrow", Vec2i(6, 12));
  for (const Vec2i &centre : {Vec2i(10, 10), Vec2i(9, 9), Vec2i(13, 8)}) {
    SCOPED_TRACE(centre.x * 100 + centre.y);
    ASSERT_TRUE(ai.findBuildPosition(&burrow, centre, pos));
    EXPECT_EQ(pos, firstSiteScanningAll(ai, burrow, centre));
  }
}

// With a radius of 1 only the pass with i = 0 is left, and its square is empty, so the search
// fails even on open ground.
TEST_F(AiRuleBuildingTest, ASearchRadiusOfOneTriesNothing) {
  TechTypeBuilder::setAIBehaviorStaticValue(emberkin(), aibsvcMaxBuildRadius, 1);
  Ai &ai = engine();
  Vec2i pos;
  EXPECT_FALSE(ai.findBuildPosition(&typeOf(1, "burrow"), Vec2i(10, 10), pos));
}

// ---- Build tasks

TEST_F(AiRuleBuildingTest, AGenericBuildTaskTakesTheListFirstThenTheLeastBuilt) {
  Ai &ai = engine();
  stockUp();
  // The test places no other delver, so choosing a type for a generic task does not depend on a
  // living builder. Ordering the building does, as the test of destroyed units shows.
  destroy(own("delver", Vec2i(2, 4)));
  ai.addTask(std::make_unique<BuildTask>());
  AiRuleBuild rule(&ai);
  ASSERT_TRUE(fire(rule));
  // The pack's list wants a forge first.
  ASSERT_EQ(ai.getTaskCount(), 1);
  EXPECT_EQ(dynamic_cast<const BuildTask *>(ai.getFrontTask())->getUnitType(),
            &typeOf(1, "forge_hall"));

  // Without a list: a building of which there is none yet, in the builder's order.
  TechTypeBuilder::setAIBehaviorUnits(emberkin(), aibcBuildingUnits, {});
  // The forge task is still listed at this point. The count of 1 after the firing shows that a
  // priority task takes the place of the whole list rather than going in front of it.
  ai.addPriorityTask(std::make_unique<BuildTask>());
  ASSERT_TRUE(fire(rule));
  ASSERT_EQ(ai.getTaskCount(), 1);
  const UnitType *first = dynamic_cast<const BuildTask *>(ai.getFrontTask())->getUnitType();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ai.countUnitsOfType(first), 0);
}

// The expected picks fit a search in rounds with a limit n from 0 to 9: a plain building qualifies
// at a count of n or less, a defence or warrior producer at n + 1 or less, and within a round
// defences come first, then producers, then the rest. Against a plain 2, a producer of 3 wins in
// round 2 because 3 <= 2 + 1, while a producer of 4 has to wait and the plain building is taken.
TEST_F(AiRuleBuildingTest, DefencesAndProducersMayRunOneAheadOfTheLeastBuilt) {
  // A generic task over the builder's own list, in order, of which the AI owns so many each.
  const struct {
    const char *name;
    // The order matters: it becomes the order of the build command's list, which decides between
    // equals in the plain pass.
    std::vector<std::pair<const char *, int>> candidates;
    const char *expected;  // null: nothing is added
  } cases[] = {
      {"one plain building of 3", {{"ore_cellar", 3}}, "ore_cellar"},
      {"one warrior producer of 3", {{"forge_hall", 3}}, "forge_hall"},
      {"a plain building of 9 in the last round", {{"ore_cellar", 9}}, "ore_cellar"},
      {"a plain building of 10", {{"ore_cellar", 10}}, nullptr},
      {"a warrior producer of 10 one ahead", {{"forge_hall", 10}}, "forge_hall"},
      {"a warrior producer of 3 before a plain 2",
       {{"ore_cellar", 2}, {"forge_hall", 3}},
       "forge_hall"},
      {"a plain 2 before a warrior producer of 4",
       {{"ore_cellar", 2}, {"forge_hall", 4}},
       "ore_cellar"},
      {"a defence before a warrior producer",
       {{"forge_hall", 3}, {"brazier_post", 3}},
       "brazier_post"},
      {"a warrior producer before a house", {{"burrow", 3}, {"forge_hall", 3}}, "forge_hall"},
      {"the plain pass takes the list order", {{"burrow", 0}, {"ore_cellar", 0}}, "burrow"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    TechTypeBuilder::setAIBehaviorUnits(emberkin(), aibcBuildingUnits, {});
    UnitType &delver = typeOf(1, "delver");
    // With the faction's list emptied and the delver's own build commands gone, the case's
    // candidates are all that this builder can offer.
    TechTypeBuilder::removeCommands(delver, ccBuild);
    auto &build = static_cast<BuildCommandType &>(TechTypeBuilder::addCommand(
        delver, std::make_unique<BuildCommandType>(), "build", nullptr));
    // The counter runs on across the candidates, so all buildings share one grid of six to a row,
    // five cells apart. The tenth, with a counter of 9, stands at (17, 17).
    int placedCount = 0;
    for (const auto &[name, count] : c.candidates) {
      TechTypeBuilder::addBuilding(build, &typeOf(1, name));
      for (int k = 0; k < count; ++k, ++placedCount) {
        own(name, Vec2i(2 + 5 * (placedCount % 6), 12 + 5 * (placedCount / 6)));
      }
    }
    Ai &ai = engine();
    own("delver", Vec2i(2, 4));
    ai.addTask(std::make_unique<BuildTask>());
    AiRuleBuild rule(&ai);
    ASSERT_TRUE(fire(rule));
    if (c.expected == nullptr) {
      EXPECT_FALSE(ai.hasTasks());
      continue;
    }
    ASSERT_EQ(ai.getTaskCount(), 1);
    EXPECT_EQ(dynamic_cast<const BuildTask *>(ai.getFrontTask())->getUnitType(),
              &typeOf(1, c.expected));
  }
}

// The faction's list of resource producers is emptied so that the pick has to come from the
// buildings a builder can raise, filtered by the resource.
TEST_F(AiRuleBuildingTest, ABuildTaskForAResourceTakesOnlyBuildingsThatYieldIt) {
  TechTypeBuilder::setAIBehaviorUnits(emberkin(), aibcResourceProducerUnits, {});
  Ai &ai = engine();
  stockUp();
  destroy(own("delver", Vec2i(2, 4)));
  ai.addTask(std::make_unique<BuildTask>(resource("grain")));
  AiRuleBuild rule(&ai);
  ASSERT_TRUE(fire(rule));
  ASSERT_EQ(ai.getTaskCount(), 1);
  EXPECT_EQ(dynamic_cast<const BuildTask *>(ai.getFrontTask())->getUnitType(),
            &typeOf(1, "mushroom_grotto"));
}

TEST_F(AiRuleBuildingTest, ASpecificBuildTaskOrdersADrawnBuilderThatIsNotBuilding) {
  Ai &ai = engine();
  stockUp();
  Unit *building = own("delver", Vec2i(2, 4));
  // The builder is drawn, but with this delver already building only the other one qualifies, so
  // the expected unit is certain whatever the draw gives.
  busyWith(building, ccBuild, scBuild, &typeOf(1, "burrow"));
  const int free = own("delver", Vec2i(4, 4))->getId();
  ai.addTask(std::make_unique<BuildTask>(&typeOf(1, "burrow"), Vec2i(20, 20)));
  AiRuleBuild rule(&ai);
  ASSERT_TRUE(fire(rule));
  const std::vector<Order> given = ordersOf(orders());
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].unitId, free);
  // A forced site is the search's centre as it stands.
  Vec2i expected;
  // Repeating the search afterwards finds the same site because the burrow has only been ordered,
  // not placed.
  ASSERT_TRUE(ai.findBuildPosition(&typeOf(1, "burrow"), Vec2i(20, 20), expected));
  EXPECT_EQ(given[0].pos, expected);
  EXPECT_EQ(orders()[0].getUnitTypeId(), typeOf(1, "burrow").getId());
  EXPECT_FALSE(ai.hasTasks());
}

TEST_F(AiRuleBuildingTest, ASiteNearHomeMovesAwayFromEnemiesThatCanAttack) {
  const struct {
    const char *enemy;
    bool attacks;
  } cases[] = {{"halberdier", true}, {"stilt_house", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.enemy);
    interfaces.clear();
    match(24, 24);
    Ai &ai = engine();
    stockUp();
    own("delver", Vec2i(2, 30));
    const Vec2i enemyAt(6, 6);  // next to home at (4, 2)
    placed(0, c.enemy, enemyAt);
    // Unlike the task with a forced site, this one carries no position, so the rule picks the
    // centre itself and is free to move it.
    ai.addTask(std::make_unique<BuildTask>(&typeOf(1, "burrow")));
    AiRuleBuild rule(&ai);
    ASSERT_TRUE(fire(rule));
    ASSERT_EQ(orders().size(), 1u);
    const Vec2i site = ordersOf(orders())[0].pos;
    // The distance is the larger of the two axis differences: a site at (22, 10) is max(16, 4) =
    // 16 cells from the enemy.
    const int away = std::max(std::abs(site.x - enemyAt.x), std::abs(site.y - enemyAt.y));
    // Out of the enemy's 18-cell reach but for the search's first ring; a house does not count.
    if (c.attacks) {
      EXPECT_GT(away, 15) << site.x << "," << site.y;
    } else {
      EXPECT_LT(away, 15) << site.x << "," << site.y;
    }
  }
}

TEST_F(AiRuleBuildingTest, ABuildTaskThatCannotBeOrderedIsDropped) {
  const struct {
    const char *name;
    bool paid;
    bool builder;
    bool roomy;  // a radius that finds a site
  } cases[] = {
      {"costs not met", false, true, true},
      {"no builder", true, false, true},
      {"no site", true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    // A radius of 1 makes the search try nothing, so this case fails for want of a site although
    // the ground is free.
    if (!c.roomy) TechTypeBuilder::setAIBehaviorStaticValue(emberkin(), aibsvcMaxBuildRadius, 1);
    Ai &ai = engine();
    if (c.paid) stockUp();
    if (!c.paid) setStock("ore", 0);
    if (c.builder) own("delver", Vec2i(2, 4));
    ai.addTask(std::make_unique<BuildTask>(&typeOf(1, "burrow")));
    // The second task is a marker: finding it alone in the list shows that the build task was
    // dropped and that one firing handles no more than one task.
    ai.addTask(std::make_unique<UpgradeTask>());
    AiRuleBuild rule(&ai);
    ASSERT_TRUE(fire(rule));
    EXPECT_TRUE(orders().empty());
    ASSERT_EQ(ai.getTaskCount(), 1);
    EXPECT_EQ(ai.getFrontTask()->getClass(), tcUpgrade);
  }
}

// ---- Upgrade tasks

TEST_F(AiRuleBuildingTest, AnUpgradeIsOrderedOnEveryUnitThatCanResearchIt) {
  Ai &ai = engine();
  stockUp();
  const int a = own("forge_hall", Vec2i(4, 20))->getId();
  const int b = own("forge_hall", Vec2i(14, 20))->getId();
  ai.addTask(std::make_unique<UpgradeTask>(upgrade("riveted_mail")));
  AiRuleUpgrade rule(&ai);
  ASSERT_TRUE(fire(rule));
  const std::vector<Order> given = ordersOf(orders());
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].unitId, a);
  EXPECT_EQ(given[1].unitId, b);
  EXPECT_FALSE(ai.hasTasks());
}

// Destroyed units stay listed until they are undertaken; they neither build nor research.
TEST_F(AiRuleBuildingTest, DestroyedUnitsAreNeitherBuildersNorResearchers) {
  Ai &ai = engine();
  destroy(own("delver", Vec2i(2, 4)));
  const int worker = own("delver", Vec2i(4, 4))->getId();
  destroy(own("forge_hall", Vec2i(4, 20)));
  const int forge = own("forge_hall", Vec2i(14, 20))->getId();
  // Stocked after the destruction, which hands back what the units held of static resources.
  stockUp();
  // The builder is drawn, so a single round could miss a destroyed delver by luck; several rounds
  // make that unlikely.
  for (int round = 0; round < 4; ++round) {
    ai.addTask(std::make_unique<BuildTask>(&typeOf(1, "burrow"), Vec2i(30, 30)));
    AiRuleBuild build(&ai);
    ASSERT_TRUE(fire(build));
  }
  ai.addTask(std::make_unique<UpgradeTask>(upgrade("riveted_mail")));
  AiRuleUpgrade research(&ai);
  ASSERT_TRUE(fire(research));
  // Requests add up over the firings, so the four build orders come first and the research order
  // last.
  std::vector<int> expected(4, worker);
  expected.push_back(forge);
  EXPECT_EQ(orderedUnits(), expected);
}

TEST_F(AiRuleBuildingTest, AGenericUpgradeTaskTakesTheFirstListedUpgradeNotYetOwned) {
  const struct {
    const char *name;
    std::vector<const char *> researching;
    const char *expected;  // null: nothing left that the faction may research
  } cases[] = {
      {"none owned", {}, "riveted_mail"},
      {"the first under way", {"riveted_mail"}, "wasp_hatching"},
      {"every listed one under way", {"riveted_mail", "wasp_hatching"}, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    interfaces.clear();
    match();
    Ai &ai = engine();
    stockUp();
    own("forge_hall", Vec2i(4, 20));
    // The upgrade is started directly on the manager, so no forge is busy with it and only the
    // upgrade's own state differs between the cases.
    auto *manager = const_cast<UpgradeManager *>(world->getFaction(1)->getUpgradeManager());
    for (const char *name : c.researching) manager->startUpgrade(upgrade(name), 1);
    RandomGen expected = ai.getRandom();
    ai.addTask(std::make_unique<UpgradeTask>());
    AiRuleUpgrade rule(&ai);
    ASSERT_TRUE(fire(rule));
    // An upgrade under way fails its command's requirements, so no draw finds it either.
    ASSERT_EQ(ai.getTaskCount(), c.expected != nullptr ? 1 : 0);
    // The copy is never advanced, so equal last numbers mean that the rule drew nothing, whether
    // it took a listed upgrade or found none.
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
    if (c.expected == nullptr) continue;
    EXPECT_EQ(dynamic_cast<const UpgradeTask *>(ai.getFrontTask())->getUpgradeType(),
              upgrade(c.expected));
  }
}

}  // namespace
