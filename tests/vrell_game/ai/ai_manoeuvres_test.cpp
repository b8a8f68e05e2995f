// The computer player's manoeuvres and searches, over the pack's flat match: every order they
// give is read back from the records the commander requested, and every draw is foretold by a
// copy of the engine's generator taken before the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "type_instances/command.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "vrell_game/ai/ai_engine_support.h"
#include "vrell_game/ai/ai_rule_support.h"

namespace {

using namespace AiEngineTest;
using KorvaneTest::TechTypeBuilder;
using Shared::Util::RandomGen;

// The helpers put units and stock into a state directly, without the commander, so the records
// that orders() returns hold only what the computer player itself asked for. Interfaces and units
// belong to the fixture; a test that loops over cases drops the interfaces itself.
class AiManoeuvresTest : public AiRuleTestSupport::AiRuleFixture {
 protected:
  static const CommandType *firstOfClass(const Unit *unit, CommandClass commandClass) {
    return unit->getType()->getFirstCommandTypeOfClass(commandClass);
  }
  // The unit's current command, put in its queue as it stands.
  static void doing(Unit *unit, CommandClass commandClass, Vec2i pos = Vec2i(0, 0),
                    const UnitType *unitType = nullptr) {
    const CommandType *type = firstOfClass(unit, commandClass);
    // A fatal assertion leaves only this helper, not the test that called it: the test goes on
    // with the unit's queue as it was.
    ASSERT_NE(type, nullptr);
    TechTypeBuilder::queueCommand(
        *unit, unitType != nullptr ? new Command(type, pos, unitType, 0) : new Command(type, pos));
    // The command's position and the unit's target position are separate values. Both get pos, so
    // a search that reads either one sees the same cell.
    unit->setTargetPos(pos);
  }
  // Writes the stock of faction 1 in place. The cast is needed because getResource hands the
  // resource out as const.
  void setStock(const std::string &name, int amount) {
    const_cast<Resource *>(world->getFaction(1)->getResource(resource(name)))->setAmount(amount);
  }
  // A generator that draws first what the given state draws, for tests that need a draw of a
  // value: the first state from start whose next draw in [min, max] is wanted.
  static int32_t stateDrawing(int min, int max, int wanted, int32_t start = 1) {
    // The loop has no upper bound, so wanted must be a value that [min, max] can draw. The state
    // returned is the one before the draw: set it on the computer player's generator and its next
    // draw in that range is wanted.
    for (int32_t s = start;; ++s) {
      RandomGen g;
      g.setLastNumber(s);
      if (g.randRange(min, max) == wanted) return s;
    }
  }
  // A state whose next two draws in [min, max] differ, so that a case tells their order.
  static int32_t stateDrawingApart(int min, int max) {
    // Needs min < max, as a range of one value never draws two different ones and the loop would
    // not end. Which side of the comparison draws first does not matter, since only their being
    // different counts.
    for (int32_t s = 1;; ++s) {
      RandomGen g;
      g.setLastNumber(s);
      if (g.randRange(min, max) != g.randRange(min, max)) return s;
    }
  }
  // The orders given since the record count was from. Records pile up through a test, so a case
  // notes orders().size() before its call; from must not exceed the present count, or the iterator
  // passes the end.
  std::vector<Order> newOrders(std::size_t from) const {
    std::vector<Order> all = ordersOf(orders());
    return std::vector<Order>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }
};

TEST_F(AiManoeuvresTest, AUnitWithAnAbilityIsDrawnFromThoseThatQualify) {
  Ai &ai = engine();
  Unit *idle = own("delver", Vec2i(10, 10));
  Unit *halted = own("delver", Vec2i(12, 10));
  doing(halted, ccStop, Vec2i(12, 10));
  Unit *moving = own("delver", Vec2i(14, 10));
  doing(moving, ccMove, Vec2i(20, 20));
  own("axeguard", Vec2i(16, 10));
  (void)idle;
  // Candidates are the indices of the player's units in the order they were placed: 0 idle, 1
  // halted, 2 moving, 3 the axeguard. The delver can attack too, so the idle attackers are 0, 1
  // and 3.
  const struct {
    CommandClass ability;
    bool idleOnly;
    std::vector<int> candidates;
  } cases[] = {
      {ccHarvest, true, {0, 1}},  // a queue of one stop order counts as idle
      {ccHarvest, false, {0, 1, 2}},
      {ccAttack, true, {0, 1, 3}},
      {ccProduce, false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ability * 10 + c.idleOnly);
    for (int round = 0; round < 3; ++round) {
      RandomGen expected = ai.getRandom();
      // A start value that is no valid index here, so that a failed search is seen to write -1 and
      // not merely to leave the variable alone.
      int index = 7;
      ASSERT_EQ(ai.findUnitWithAbility(index, c.ability, c.idleOnly), !c.candidates.empty());
      if (c.candidates.empty()) {
        EXPECT_EQ(index, -1);
        // A search without candidates must leave the generator untouched; one extra draw would
        // shift every later decision of the player.
        EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber()) << "drew";
      } else {
        // The draw picks a place in the candidate list, not a unit index. For the idle attackers
        // {0, 1, 3} the range is 0 to 2, and a draw of 2 gives unit 3.
        EXPECT_EQ(index, c.candidates[static_cast<std::size_t>(
                             expected.randRange(0, static_cast<int>(c.candidates.size()) - 1))]);
      }
    }
  }
  int index = -1;
  EXPECT_TRUE(ai.findUnitWithAbilityDoing(index, ccHarvest, ccMove));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(ai.findUnitWithAbilityDoing(index, ccHarvest, ccRepair));
  // Unit 0 counts as idle in the searches above but has no stop command in its queue, so only the
  // halted unit 1 is listed.
  EXPECT_EQ(ai.findUnitsDoingCommand(ccStop), std::vector<int>{1});
}

TEST_F(AiManoeuvresTest, HarvestersAreFoundByTheirTargetProducersAndBuildersByWhatTheyYield) {
  Ai &ai = engine();
  // Resources are placed by surface cell and units by map cell, two map cells to a surface cell
  // each way. Ore at (10, 10) is therefore met at (21, 20), as 21 / 2 and 20 / 2 both give 10, and
  // timber at (12, 10) is met at (24, 20).
  putResource(Vec2i(10, 10), "ore");
  putResource(Vec2i(12, 10), "timber");
  // A negative cost is a yield: each delver now brings 2 grain, which makes a hall that produces
  // delvers a source of grain.
  TechTypeBuilder::setCost(typeOf(1, "delver"), resource("grain"), -2);
  doing(own("delver", Vec2i(4, 4)), ccHarvest, Vec2i(21, 20));  // 0: on the ore's surface cell
  doing(own("delver", Vec2i(6, 4)), ccHarvest, Vec2i(24, 20));  // 1: on the timber
  doing(own("delver", Vec2i(8, 4)), ccMove, Vec2i(20, 20));     // 2: walks onto the ore
  // 3: a harvester that builds is judged as a harvester, whatever the building yields
  doing(own("delver", Vec2i(10, 4)), ccBuild, Vec2i(12, 12), &typeOf(1, "burrow"));
  doing(own("hearth_hall", Vec2i(16, 16)), ccProduce);  // 4: its delvers now yield grain
  own("hearth_hall", Vec2i(24, 16));                    // 5: idle

  // Unit 2 heads for the same ore but with a move command, so it is not among the harvesters.
  EXPECT_EQ(ai.findUnitsHarvestingResource(resource("ore")), std::vector<int>{0});
  EXPECT_EQ(ai.findUnitsHarvestingResource(resource("timber")), std::vector<int>{1});
  EXPECT_EQ(ai.findUnitsHarvestingResource(resource("grain")), std::vector<int>{4});
  // Unit 3 is building a burrow, which yields quarters, yet it is not found: because its type can
  // harvest, only what it harvests counts.
  EXPECT_TRUE(ai.findUnitsHarvestingResource(resource("quarters")).empty());
}

TEST_F(AiManoeuvresTest, ABuilderThatCannotHarvestIsFoundByWhatItsBuildingsYield) {
  // With no harvest command left on the type, the delver is judged as a builder, the opposite of
  // the builder in the test above.
  TechTypeBuilder::removeCommands(typeOf(1, "delver"), ccHarvest);
  Ai &ai = engine();
  doing(own("delver", Vec2i(4, 4)), ccBuild, Vec2i(12, 12), &typeOf(1, "burrow"));
  own("delver", Vec2i(6, 4));
  // The build command's list holds the quarters-yielding burrow and hearth hall.
  EXPECT_EQ(ai.findUnitsHarvestingResource(resource("quarters")), std::vector<int>{0});
  EXPECT_TRUE(ai.findUnitsHarvestingResource(resource("ore")).empty());
}

TEST_F(AiManoeuvresTest, TheBaseIsStableWithMoreWarriorsThanMinWarriors) {
  untunedPack();
  logUpTo(4);
  Ai &ai = engine();
  // The delvers are there to show that workers are not counted: with them the log would read found
  // = 10, not 7.
  for (int i = 0; i < 3; ++i) own("delver", Vec2i(2 + 2 * i, 20));
  for (int i = 0; i < 7; ++i) own("axeguard", Vec2i(2 + 2 * i, 10));
  // Seven warriors against a minimum of seven is not enough, as the comparison is strict; the
  // eighth tips it.
  EXPECT_FALSE(ai.isStableBase());
  own("axeguard", Vec2i(2, 14));
  EXPECT_TRUE(ai.isStableBase());
  const std::string log = logOf(iface());
  EXPECT_NE(log.find("(1) Base is NOT stable [minWarriors = 7 found = 7]\n"), std::string::npos);
  EXPECT_NE(log.find("(1) Base is stable [minWarriors = 7 found = 8]\n"), std::string::npos);
}

TEST_F(AiManoeuvresTest, TheNeededResourceIsTheScarcestThatFewHarvestAndTheUnitCanReach) {
  // Ore stands at 10 and timber at 50, so ore is wanted first. Five units harvesting it still
  // leave it in the running; the sixth takes it out and timber is next.
  const struct {
    const char *name;
    int oreHarvesters;
    const char *asking;
    bool explored;
    const char *expected;
  } cases[] = {
      {"the scarcer resource", 0, "delver", true, "ore"},
      {"five harvesters still leave it", 5, "delver", true, "ore"},
      {"six harvesters exclude it", 6, "delver", true, "timber"},
      {"nothing the unit can harvest", 0, "axeguard", true, nullptr},
      {"nothing sighted", 0, "delver", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new match, or the harvesters of the case before would be counted too. The
    // interfaces go first, so that none outlives the match it was made for.
    interfaces.clear();
    match();
    putResource(Vec2i(10, 10), "ore");
    putResource(Vec2i(12, 10), "timber");
    setStock("ore", 10);
    setStock("timber", 50);
    Ai &ai = engine();
    // Placed before the harvesters, so that the asking unit is index 0, the one getNeededResource
    // is asked about below.
    own(c.asking, Vec2i(4, 26));
    for (int i = 0; i < c.oreHarvesters; ++i) {
      doing(own("delver", Vec2i(2 + 2 * i, 4)), ccHarvest, Vec2i(20, 20));
    }
    if (c.explored) {
      seeEverything(1);
    } else {
      sight(1, {});
    }
    EXPECT_EQ(ai.getNeededResource(0), c.expected != nullptr ? resource(c.expected) : nullptr);
  }
}

TEST_F(AiManoeuvresTest, AHarvesterIsSentNearTheResourceWithDyDrawnBeforeDx) {
  seeEverything(1);
  putResource(Vec2i(10, 10), "ore");
  setStock("timber", 1000);
  Ai &ai = engine();
  own("delver", Vec2i(4, 26));
  // If both draws gave the same number, swapping dx and dy would go unnoticed; this state makes
  // them differ.
  ai.getRandom().setLastNumber(stateDrawingApart(-2, 2));
  RandomGen expected = ai.getRandom();
  const int dy = expected.randRange(-2, 2);
  const int dx = expected.randRange(-2, 2);
  ASSERT_NE(dx, dy) << "the case cannot tell the order of the draws";
  Vec2i nearest;
  ASSERT_TRUE(iface().getNearestSightedResource(resource("ore"), iface().getHomeLocation(), nearest,
                                                false));
  ai.harvest(0);
  const Unit *delver = iface().getMyUnit(0);
  const CommandType *harvestType =
      delver->getType()->getFirstHarvestCommand(resource("ore"), delver->getFaction());
  EXPECT_EQ(
      ordersOf(orders()),
      (std::vector<Order>{{delver->getId(), harvestType->getId(), nearest + Vec2i(dx, dy), -1}}));
  // Equal states after the call mean that it used up just the two draws replayed above.
  EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());

  // Nothing needed: no order and no draw.
  setStock("timber", 0);
  putResource(Vec2i(10, 10), "timber");
  // Timber is now at zero and in sight, but an axeguard cannot harvest it, so nothing is needed
  // for this unit.
  own("axeguard", Vec2i(8, 26));
  const int32_t before = ai.getRandom().getLastNumber();
  ai.harvest(1);
  EXPECT_EQ(orders().size(), 1u);
  EXPECT_EQ(ai.getRandom().getLastNumber(), before);
}

TEST_F(AiManoeuvresTest, ExpansionsKeepTheirSpacingAndTheNewestFew) {
  Ai &ai = engine();
  ai.addExpansion(Vec2i(10, 10));
  ai.addExpansion(Vec2i(24, 10));  // 14 cells away, within the village radius of 15
  EXPECT_EQ(ai.getExpansionPositions(), std::deque<Vec2i>{Vec2i(10, 10)});
  // Exactly 15 cells from (10, 10): the radius itself is far enough, only less is refused. New
  // positions go to the front.
  ai.addExpansion(Vec2i(25, 10));
  EXPECT_EQ(ai.getExpansionPositions(), (std::deque<Vec2i>{Vec2i(25, 10), Vec2i(10, 10)}));
  // Also 15 cells from its nearest neighbour. Two positions are kept, so this third one pushes out
  // the oldest, (10, 10).
  ai.addExpansion(Vec2i(40, 10));
  EXPECT_EQ(ai.getExpansionPositions(), (std::deque<Vec2i>{Vec2i(40, 10), Vec2i(25, 10)}));
}

TEST_F(AiManoeuvresTest, AHomePositionIsDrawnOnlyWhenThereAreExpansions) {
  Ai &ai = engine();
  const Vec2i home = iface().getHomeLocation();
  EXPECT_EQ(ai.getRandomHomePosition(), home);
  EXPECT_EQ(ai.getRandom().getLastNumber(), 0) << "drew without expansions";

  ai.addExpansion(Vec2i(30, 30));
  ai.addExpansion(Vec2i(60, 30));
  for (int i = 0; i < 12; ++i) {
    // One draw decides between home (0) and an expansion (1); only the second case draws again,
    // for the index. Comparing the states each round catches a draw too many as well as a wrong
    // position.
    RandomGen expected = ai.getRandom();
    Vec2i wanted = home;
    if (expected.randRange(0, 1) != 0) {
      wanted = ai.getExpansionPositions()[static_cast<std::size_t>(expected.randRange(0, 1))];
    }
    EXPECT_EQ(ai.getRandomHomePosition(), wanted);
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
  }
}

TEST_F(AiManoeuvresTest, AUnitReturnsToAScatteredHomeCellWithDyDrawnFirst) {
  Ai &ai = engine();
  Unit *axeguard = own("axeguard", Vec2i(20, 20));
  ai.getRandom().setLastNumber(stateDrawingApart(-15, 15));
  RandomGen expected = ai.getRandom();
  const int dy = expected.randRange(-15, 15);
  const int dx = expected.randRange(-15, 15);
  ASSERT_NE(dx, dy);
  ai.returnBase(0);
  EXPECT_EQ(ordersOf(orders()),
            (std::vector<Order>{{axeguard->getId(), firstOfClass(axeguard, ccMove)->getId(),
                                 iface().getHomeLocation() + Vec2i(dx, dy), -1}}));
}

TEST_F(AiManoeuvresTest, AScoutVisitsTheStartLocationsInTurnButNotItsOwn) {
  Ai &ai = engine();
  Unit *axeguard = own("axeguard", Vec2i(20, 20));
  const int attack = firstOfClass(axeguard, ccAttack)->getId();
  // The player's own start location is 1. The patrol steps through 0, 1 and 0 again, so three
  // calls give two orders, both to location 0.
  const Vec2i other = iface().getStartLocation(0);
  ai.sendScoutPatrol();
  EXPECT_EQ(ai.getStartLoc(), 0);
  ai.sendScoutPatrol();  // home: no order
  EXPECT_EQ(ai.getStartLoc(), 1);
  ai.sendScoutPatrol();
  EXPECT_EQ(ordersOf(orders()), (std::vector<Order>{{axeguard->getId(), attack, other, -1},
                                                    {axeguard->getId(), attack, other, -1}}));
}

TEST_F(AiManoeuvresTest, UltraAndMegaScoutsLookForTheTechResourceInThreeTries) {
  const struct {
    ControlType control;
    int kindMax;  // the kind's draw(0, kindMax) chooses resource scouting with 1
    bool oreOnMap;
  } cases[] = {
      {ctCpuUltra, 2, true},
      {ctCpuMega, 1, true},
      {ctCpuUltra, 2, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.control * 10 + c.oreOnMap);
    interfaces.clear();
    putResource(Vec2i(12, 12), c.oreOnMap ? "ore" : "timber");
    Ai &ai = engine(c.control);
    // The match is not renewed between cases, so the axeguard stays. A second one would widen the
    // draw for the scout, replayed below as 0 to 0.
    if (iface().getMyUnitCount() == 0) own("axeguard", Vec2i(20, 20));
    ai.getRandom().setLastNumber(stateDrawing(0, c.kindMax, 1));
    RandomGen expected = ai.getRandom();
    expected.randRange(0, c.kindMax);
    Vec2i target = iface().getStartLocation(0);
    bool found = false;
    // Replays the search: y is drawn before x, and the tries stop at the first find, so the number
    // of draws used depends on where the ore lies. After three misses the target is still start
    // location 0.
    for (int i = 0; i < 3 && !found; ++i) {
      const int y = expected.randRange(2, world->getMap()->getH() - 2);
      const int x = expected.randRange(2, world->getMap()->getW() - 2);
      found = iface().findResourceNearPos(Vec2i(x, y), resource("ore"), target, 20);
    }
    ASSERT_EQ(found, c.oreOnMap) << "the case needs a draw that finds the ore";
    // With one unit the result is fixed, but the draw still moves the generator on and has to be
    // replayed.
    expected.randRange(0, 0);  // the scout
    const std::size_t before = orders().size();
    ai.sendScoutPatrol();
    EXPECT_EQ(ai.getRandom().getLastNumber(), expected.getLastNumber());
    ASSERT_EQ(orders().size(), before + 1);
    EXPECT_EQ(orders().back().getPosition(), target);
    EXPECT_EQ(ai.getStartLoc(), c.oreOnMap ? 1 : 0);
  }
}

TEST_F(AiManoeuvresTest, ASingleWarningPositionIsScoutedOrForgottenByADraw) {
  seeEverything(1);
  for (int i = 0; i < 6; ++i) placed(0, "halberdier", Vec2i(8 + 2 * (i % 3), 8 + 2 * (i / 3)));
  for (const int draw : {1, 0}) {
    SCOPED_TRACE(draw);
    interfaces.clear();
    Ai &ai = engine();
    if (iface().getMyUnitCount() == 0) own("axeguard", Vec2i(20, 20));
    Vec2i pos;
    int field = 0;
    // This call is what fills the warning list. The interface is new for each draw, so the list
    // has to be filled again, here with the first halberdier's position.
    ASSERT_NE(iface().beingAttacked(pos, field, 30), nullptr);
    ASSERT_EQ(iface().getEnemyWarningPositionList(), std::vector<Vec2i>{Vec2i(8, 8)});
    ai.getRandom().setLastNumber(stateDrawing(0, 1, draw));
    const std::size_t before = orders().size();
    ai.sendScoutPatrol();
    ASSERT_EQ(orders().size(), before + 1);
    // Drawing 1 sends the scout to the warning and keeps it; drawing 0 empties the list and the
    // scout takes its turn at the start locations instead.
    if (draw == 1) {
      EXPECT_EQ(orders().back().getPosition(), Vec2i(8, 8));
      EXPECT_EQ(iface().getEnemyWarningPositionList().size(), 1u);
      EXPECT_EQ(ai.getStartLoc(), 1);
    } else {
      EXPECT_EQ(orders().back().getPosition(), iface().getStartLocation(0));
      EXPECT_TRUE(iface().getEnemyWarningPositionList().empty());
      EXPECT_EQ(ai.getStartLoc(), 0);
    }
  }
}

// ---- The massive attack

TEST_F(AiManoeuvresTest, UltraAndMegaPlayersDefendTheirUnitsBeforeTheAttack) {
  const Vec2i attackPos(40, 40);
  // Right beside the axeguard at (20, 20), so a player that defends its units has a target close
  // by, far from the attack position.
  Unit *enemy = placed(0, "halberdier", Vec2i(21, 20));
  const struct {
    ControlType control;
    Vec2i target;
  } cases[] = {
      {ctCpu, attackPos},
      {ctCpuUltra, enemy->getPos()},
      {ctCpuMega, enemy->getPos()},
      {ctCpuEasy, attackPos},
  };
  Unit *axeguard = own("axeguard", Vec2i(20, 20));
  const int attack = axeguard->getType()->getFirstAttackCommand(fLand)->getId();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.control);
    interfaces.clear();
    Ai &ai = engine(c.control);
    const std::size_t before = orders().size();
    ai.massiveAttack(attackPos, fLand, false);
    const std::vector<Order> given = newOrders(before);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].unitId, axeguard->getId());
    EXPECT_EQ(given[0].commandTypeId, attack);
    EXPECT_EQ(given[0].pos, c.target);
  }
}

TEST_F(AiManoeuvresTest, FourHarvestersStayHomeAndTheOthersShareOneGroup) {
  Ai &ai = engine();
  std::vector<Unit *> delvers;
  for (int i = 0; i < 6; ++i) delvers.push_back(own("delver", Vec2i(2 + 2 * i, 24)));
  Unit *axeguard = own("axeguard", Vec2i(20, 20));
  const Vec2i pos(40, 40);

  ai.massiveAttack(pos, fLand, false);  // not ultra: workers stay out of it
  const std::vector<Order> warriorsOnly = ordersOf(orders());
  ASSERT_EQ(warriorsOnly.size(), 1u);
  EXPECT_EQ(warriorsOnly[0].unitId, axeguard->getId());
  const int firstGroup = warriorsOnly[0].groupId;
  EXPECT_GT(firstGroup, 0);

  ai.massiveAttack(pos, fLand, true);
  const std::vector<Order> all = newOrders(1);
  std::vector<int> units;
  // The first four delvers stay, so only those at 4 and 5 join the axeguard, all under one group
  // id that follows the first attack's.
  for (const Order &o : all) {
    units.push_back(o.unitId);
    EXPECT_EQ(o.groupId, firstGroup + 1);
    EXPECT_EQ(o.pos, pos);
  }
  EXPECT_EQ(units, (std::vector<int>{delvers[4]->getId(), delvers[5]->getId(), axeguard->getId()}));
}

TEST_F(AiManoeuvresTest, AnAttackWithoutOrdersTakesNoGroupId) {
  Ai &ai = engine();
  own("delver", Vec2i(2, 24));
  const unsigned int before = world->getNextCommandGroupId();
  ai.massiveAttack(Vec2i(40, 40), fLand, false);
  EXPECT_TRUE(orders().empty());
  // Reading the counter takes an id itself, so before + 1 means none was taken in between; an
  // attack that took one would give before + 2.
  EXPECT_EQ(world->getNextCommandGroupId(), before + 1);
}

TEST_F(AiManoeuvresTest, MinWarriorsGrowsByThePlayersKind) {
  // Plain, network and ultra players grow by 3 and then rest: 16, 19, 22, 22. Easy ones add 1 each
  // time, past 22 as well: 30, 31, 32, 33. The mega player goes from 15 to 18 once and draws its
  // minimum from then on.
  const struct {
    ControlType control;
    int start;
    std::vector<int> after;  // -1: drawn from 10 to 40
  } cases[] = {
      {ctCpu, 19, {22, 22, 22}},
      {ctNetworkCpu, 16, {19, 22, 22}},
      {ctCpuUltra, 19, {22, 22, 22}},
      {ctCpuEasy, 19, {20, 21, 22}},
      {ctNetworkCpuEasy, 30, {31, 32, 33}},
      {ctCpuMega, 15, {18, -1, -1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.control);
    interfaces.clear();
    untunedPack();
    Ai &ai = engine(c.control);
    ai.setMinWarriors(c.start);
    for (int expected : c.after) {
      RandomGen draws = ai.getRandom();
      // Every attack makes this draw first, whatever the player's kind and even with no unit to
      // send, so it must be used up before the minimum can be foretold.
      draws.randRange(1, 11);
      ai.massiveAttack(Vec2i(40, 40), fLand, false);
      if (expected == -1) {
        EXPECT_TRUE(ai.getRandomMinWarriorsReached());
        EXPECT_EQ(ai.getMinWarriors(), draws.randRange(10, 40));
      } else {
        EXPECT_EQ(ai.getMinWarriors(), expected);
      }
      EXPECT_EQ(ai.getRandom().getLastNumber(), draws.getLastNumber());
    }
  }
}

TEST_F(AiManoeuvresTest, AMegaPlayerSendsBusyProducersOnlyInAnUltraAttackAndOnlyL) {
  Ai &ai = engine(ctCpuMega);
  std::vector<Unit *> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(own("delver", Vec2i(2 + 2 * i, 28)));  // held back
  std::vector<Unit *> busy;
  // Twelve is one more than the highest limit the attack can draw, 11, so at least one busy
  // producer is left behind whatever the draw.
  for (int i = 0; i < 12; ++i) {
    busy.push_back(own("delver", Vec2i(2 + 2 * i, 24)));
    doing(busy.back(), ccBuild, Vec2i(30, 30), &typeOf(1, "burrow"));
  }
  Unit *another = own("delver", Vec2i(2, 20));  // neither busy nor a warrior
  Unit *axeguard = own("axeguard", Vec2i(20, 16));
  (void)another;

  ai.massiveAttack(Vec2i(40, 40), fLand, false);
  EXPECT_EQ(ordersOf(orders()).size(), 1u) << "only the warrior";

  // Copied only now, because the first attack has already drawn from the generator.
  RandomGen draws = ai.getRandom();
  const int limit = draws.randRange(1, 11);
  ai.massiveAttack(Vec2i(40, 40), fLand, true);
  std::vector<int> units;
  for (const Order &o : newOrders(1)) units.push_back(o.unitId);
  std::vector<int> expected;
  for (int i = 0; i < limit; ++i) expected.push_back(busy[static_cast<std::size_t>(i)]->getId());
  // The warrior goes in addition to the drawn number of producers and does not use up any of it.
  expected.push_back(axeguard->getId());
  EXPECT_EQ(units, expected);
}

// ---- Blocked units

class AiBlockedUnitsTest : public AiManoeuvresTest {
 protected:
  // An axeguard at (10, 10) boxed in by eight others, one of them with a neighbour of its own.
  Unit *boxIn() {
    Unit *centre = own("axeguard", Vec2i(10, 10));
    for (const Vec2i &offset : {Vec2i(-1, -1), Vec2i(-1, 0), Vec2i(-1, 1), Vec2i(0, -1),
                                Vec2i(0, 1), Vec2i(1, -1), Vec2i(1, 0), Vec2i(1, 1)}) {
      own("axeguard", Vec2i(10, 10) + offset);
    }
    // Touches the box at (11, 10) but not the centre, so it is reached only by walking on from a
    // neighbour. With it the cluster has ten units.
    own("axeguard", Vec2i(12, 10));
    return centre;
  }
};

TEST_F(AiBlockedUnitsTest, NoBlockedUnitMeansNoOrderAndNoGroupId) {
  Ai &ai = engine();
  boxIn();  // boxed in, but its path is not blocked
  EXPECT_FALSE(ai.haveBlockedUnits());
  const unsigned int before = world->getNextCommandGroupId();
  const int32_t drawn = ai.getRandom().getLastNumber();
  ai.unblockUnits();
  EXPECT_TRUE(orders().empty());
  EXPECT_EQ(world->getNextCommandGroupId(), before + 1);
  EXPECT_EQ(ai.getRandom().getLastNumber(), drawn);
}

TEST_F(AiBlockedUnitsTest, TheUnitsAroundABlockedOneMoveFarthestFirstOnEveryPassingTry) {
  Ai &ai = engine();
  Unit *centre = boxIn();
  // A single count is enough for the unit to be taken as blocked.
  centre->getPath()->incBlockCount();
  EXPECT_TRUE(ai.haveBlockedUnits());

  // Every unit of the cluster, the one beyond the box too, once per distance at which a
  // neighbour meets it: at 1 and at the diagonal's; the walk takes the diagonal's first.
  Ai::SignalledUnits found;
  ASSERT_TRUE(ai.getAdjacentUnits(found, centre));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.begin()->first, 1.0f);
  EXPECT_EQ(found.begin()->second.size(), 10u);
  EXPECT_EQ(found.rbegin()->second.size(), 10u);

  RandomGen draws = ai.getRandom();
  const Map *map = world->getMap();
  std::vector<Order> expected;
  // This read takes an id, so the orders to come carry the next one. Another read before
  // unblockUnits would make the expected group wrong.
  const unsigned int group = world->getNextCommandGroupId() + 1;
  for (auto d = found.rbegin(); d != found.rend(); ++d) {
    for (const auto &[id, unit] : d->second) {
      // All fifteen tries are made, also after one has passed, and both draws are used up even
      // when the target cannot be reached. Ten units at two distances thus take 10 * 2 * 15 * 2 =
      // 600 draws.
      for (int attempt = 0; attempt < 15; ++attempt) {
        const int dy = draws.randRange(-30, 30);
        const int dx = draws.randRange(-30, 30);
        const Vec2i target = unit->getPos() + Vec2i(dx, dy);
        if (map->canMove(unit, unit->getPos(), target)) {
          expected.push_back(
              {id, firstOfClass(unit, ccMove)->getId(), target, static_cast<int>(group)});
        }
      }
    }
  }
  // There are ten units, so more than ten orders means that at least one of them was ordered
  // twice; otherwise the case could not show that a passing try does not end the tries.
  ASSERT_GT(expected.size(), 10u) << "some units move more than once";
  ai.unblockUnits();
  EXPECT_EQ(ordersOf(orders()), expected);
}

}  // namespace
