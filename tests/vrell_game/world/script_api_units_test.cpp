// The scripts' functions on units, orders, resources and queries, called from Lua on a small
// flat match of the pack's two factions with the match's own script manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_settings.h"
#include "vrell_game/world/script_api_support.h"

using namespace TaskWorldTest;

namespace {

// Placed units, Lua calls and the world's own state are compared in these tests. start() comes
// first, as placing units and running chunks both need its match; no camera is passed, so the
// scripts here run without one.
class ScriptApiUnitsTest : public ScriptApiFixture {
 protected:
  // A flat match (surface cells a side) whose scripts run.
  void start(int surface = 16) {
    flatWorld(surface, surface, 2);
    startScripts();
  }
  // What the expression gives, as Lua's tostring writes it (tables as their values).
  std::string value(const std::string &expression) {
    // The list outlives a single call, and the check for exactly one record below relies on an
    // empty start.
    recorded().clear();
    // The local keeps just the first result of the expression. Table items go through tostring
    // before table.concat, which accepts strings and numbers but raises an error on a boolean.
    const std::string error =
        run("local v = " + expression +
            " if type(v) == 'table' then local t = {} for i, x in ipairs(v) do t[i] = "
            "tostring(x) end v = '{' .. table.concat(t, ',') .. '}' end record(tostring(v))");
    // An event handler that records something while the expression runs makes a second entry, and
    // the answer is then given as an error instead of a wrong value.
    return error.empty() && recorded().size() == 1 ? recorded()[0] : "error: " + error;
  }
  static std::string id(const Unit *unit) { return std::to_string(unit->getId()); }
};

// Texts are compared letter for letter, spelling included, since scripts receive them through
// pcall: rewording a message in the engine means changing it here too.
TEST_F(ScriptApiUnitsTest, FailuresAreRefusedWithTheirTexts) {
  start();
  const Unit *tinker = placed(0, "tinker", Vec2i(4, 4));
  const Unit *hall = placed(0, "moot_hall", Vec2i(10, 10));
  const Unit *kite = placed(0, "kite_rider", Vec2i(20, 4));
  const std::string t = id(tinker);
  const std::string h = id(hall);
  const std::string k = id(kite);
  // 77 is an id that no unit has, and faction 2 is one past the last. Command names are matched
  // with case, so 'Move' is unknown although 'move' exists. The last rows fail while arguments are
  // read: 2^31 is one more than an int holds and 0/0 is not a number, and neither may be wrapped
  // or cut to some int.
  const struct {
    std::string call;
    std::string text;
  } cases[] = {
      {"createUnit('tinker', 2, {4, 4})", "Invalid faction index in createUnitAtPosition: 2"},
      {"createUnitNoSpacing('tinker', -1, {4, 4})",
       "Invalid faction index in createUnitAtPosition: -1"},
      {"createUnit('ghost', 0, {4, 4})",
       "Unit type not found: [ghost] in faction type [brinefolk]"},
      {"givePositionCommand(77, 'move', {1, 1})",
       "Invalid unitId index in givePositionCommand: 77 commandName = move"},
      {"givePositionCommand(" + t + ", 'Move', {1, 1})", "Invalid position commmand: Move"},
      {"givePositionCommand(" + h + ", 'move', {1, 1})",
       "Invalid commmand: [move] for unit: [moot_hall] id [" + h + "]"},
      {"giveAttackCommand(77, " + t + ")",
       "Invalid unitId index in giveAttackCommand: 77 unitToAttackId = " + t},
      {"giveAttackCommand(" + t + ", 77)",
       "Invalid unitToAttackId index in giveAttackCommand: " + t + " unitToAttackId = 77"},
      {"giveAttackCommand(" + t + ", " + k + ")",
       "Invalid ct in giveAttackCommand: " + t + " unitToAttackId = " + k},
      {"giveProductionCommand(77, 'tinker')",
       "Invalid unitId index in giveProductionCommand: 77 producedName = tinker"},
      {"giveUpgradeCommand(77, 'kite_rigging')",
       "Invalid unitId index in giveUpgradeCommand: 77 upgradeName = kite_rigging"},
      {"giveAttackStoppedCommand(77, 'guard', 1)",
       "Invalid unitId index in giveAttackStoppedCommand: 77 itemName = guard"},
      {"giveStopCommand(77)", "Invalid unitId index in giveStopCommand: 77"},
      {"giveStopCommand(" + h + ")", "Invalid ct in giveStopCommand: " + h},
      {"moveToUnit(77, " + t + ")", "Invalid unitId index in followUnit: 77"},
      {"giveResource('ore', 2, 5)", "Invalid faction index in giveResource: 2"},
      {"giveResource('gold', 0, 5)", "Resource Type not found: gold"},
      {"resourceAmount('ore', -1)", "Invalid faction index in giveResource: -1 resourceName = ore"},
      {"unitPosition(77)", "Can not find unit to get position unitId = 77"},
      {"setUnitPosition(77, {1, 1})", "Can not find unit to set position unitId = 77"},
      {"unitFaction(77)", "Can not find Faction unit to get position unitId = 77"},
      {"unitName(77)", "Can not find Faction unit to get position unitId = 77"},
      // Compared without sign: -1 is past the factions.
      {"unitCount(-1)", "Invalid faction index in getUnitCount: -1"},
      {"unitCountOfType(2, 'tinker')", "Invalid faction index in getUnitCountOfType: 2"},
      {"getUnitsForFaction(-1, '', -1)", "Invalid faction index in getUnitsForFaction: -1"},
      {"getUnitsForFaction(0, 'fly', -1)", "Unknown class identifier: fly"},
      {"isFreeCells(1, 2, {4, 4})", "Invalid field value2"},
      {"isFreeCells(1, -1, {4, 4})", "Invalid field value-1"},
      {"isFreeCellsOrHasUnit(2, " + t + ", {4, 4})", "Invalid field value2"},
      {"isFreeCellsOrHasUnit(0, 77, {4, 4})", "Can not find unit to check free cells unitId = 77"},
      {"giveKills(" + t + ", 1000001)", "Invalid kill count in giveKills: 1000001"},
      {"createUnit('tinker', 0, 'cell')",
       "Can not get vec2i from Lua state, value on the stack is not a table"},
      {"giveKills(" + t + ", 2^31)", "Can not get int from Lua state"},
      {"giveKills(" + t + ", 0/0)", "Can not get int from Lua state"},
      {"unitCount({})", "Can not get int from Lua state"},
  };
  // refusal() wraps each call in a pcall of its own, so the calls all run in one match and one Lua
  // state, and a failure does not stop those after it.
  for (const auto &c : cases) {
    EXPECT_EQ(refusal(c.call), c.text) << c.call;
  }
  // The start location of an unknown faction prints the settings first.
  testing::internal::CaptureStdout();
  // Only this call runs while the output is captured, and the capture ends before the checks, so
  // that their failure messages still reach the console.
  const std::string startRefusal = refusal("startLocation(2)");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(startRefusal, "Invalid faction index in getStartLocation: 2 : 2");
  EXPECT_THAT(printed, testing::HasSubstr("\n=================================================\n"));
  EXPECT_THAT(printed, testing::HasSubstr(world->getGameSettings()->toString()));
  // A refused count counts no kill at all.
  EXPECT_EQ(tinker->getKills(), 0);
  // Only the basic path finder places units.
  world->getGameSettings()->setPathFinderType(1);
  // Kept for last, because with this setting no unit can be created any more.
  EXPECT_EQ(refusal("createUnit('tinker', 0, {4, 4})"), "detected unsupported pathfinder type!");
  // The three placed at the start. None of the refused createUnit calls above has left a unit in
  // the faction.
  EXPECT_EQ(world->getFaction(0)->getUnitCount(), 3);
}

// The event handler runs inside the creating call, so its record stands before 'after', and
// lastCreatedUnitName() already names the new unit there.
TEST_F(ScriptApiUnitsTest, CreatedUnitsSearchOutwardsKeepTheirSpacingAndAreReportedInTheCall) {
  start();
  placed(1, "axeguard", Vec2i(10, 10));
  placed(1, "axeguard", Vec2i(9, 9));
  ASSERT_EQ(run("function unitCreated() record('created ' .. lastCreatedUnitName()) end "
                "createUnitNoSpacing('tinker', 0, {10, 10}) record('after')"),
            "");
  EXPECT_EQ(recorded(), (std::vector<std::string>{"created tinker", "after"}));
  // The first ring, x outer and y inner: (9, 9) is taken, (9, 10) comes before (10, 9).
  const Unit *beside = world->getFaction(0)->getUnit(0);
  // The cell asked for, (10, 10), is held by an axeguard, as is (9, 9), where the search begins.
  EXPECT_EQ(beside->getPos(), Vec2i(9, 10));
  // One cell up and to the left of the unit's position.
  EXPECT_EQ(beside->getMeetingPos(), Vec2i(8, 9));
  EXPECT_EQ(beside->getHp(), beside->getType()->getMaxHp());

  // Spaced: two free cells on every side, first found three rings out.
  ASSERT_EQ(run("createUnit('tinker', 0, {20, 20}) createUnit('tinker', 0, {20, 20})"), "");
  ASSERT_EQ(world->getFaction(0)->getUnitCount(), 3);
  // Nothing stands at (20, 20), but the search begins with the ring around it, at the upper left
  // neighbour, so the unit lands on (19, 19).
  EXPECT_EQ(world->getFaction(0)->getUnit(1)->getPos(), Vec2i(19, 19));
  // x outer, y inner: the first column far enough holds it, low in the column.
  EXPECT_EQ(world->getFaction(0)->getUnit(2)->getPos(), Vec2i(17, 22));
}

TEST_F(ScriptApiUnitsTest, AUnitWithNoRoomIsNotLeftBehind) {
  // Three surface cells a side make a map of six cells. Two free cells on both sides use up four
  // of them, which leaves room for a unit of at most two cells, and the hall is larger.
  start(3);
  EXPECT_EQ(refusal("createUnit('moot_hall', 0, {2, 2})"), "Unit cant be placed");
  // The unit has to be taken back when no place is found, both from the faction's list and from
  // what the script counts.
  EXPECT_EQ(world->getFaction(0)->getUnitCount(), 0);
  EXPECT_EQ(value("unitCount(0)"), "0");
  // Without the margin it fits.
  EXPECT_EQ(refusal("createUnitNoSpacing('moot_hall', 0, {2, 2})"), "no error");
  EXPECT_EQ(world->getFaction(0)->getUnitCount(), 1);
}

TEST_F(ScriptApiUnitsTest, PropertiesAnswerByCodeAndNamesByTheirOwnWords) {
  start();
  Unit *tinker = placed(0, "tinker", Vec2i(4, 4));
  // A value of its own, so that code 2 cannot be mistaken for a default of another property.
  tinker->setEp(7);
  const std::string t = id(tinker);
  const struct {
    int code;
    std::string value;
    std::string name;
  } cases[] = {
      {0, "-2", ""},
      {1, std::to_string(tinker->getHp()), ""},
      {2, "7", ""},
      {3, "-3", ""},
      {4, "0", ""},
      {5, std::to_string(static_cast<int>(tinker->getCurrSkill()->getClass())),
       tinker->getCurrSkill()->getName()},
      {7, "-1000", "???"},
      {-1, "-1000", "???"},
  };
  for (const auto &c : cases) {
    const std::string args = "(" + t + ", " + std::to_string(c.code) + ")";
    EXPECT_EQ(value("getUnitProperty" + args), c.value) << c.code;
    EXPECT_EQ(value("getUnitPropertyName" + args), c.name) << c.code;
  }
  // An unknown unit gives -1, which differs from the -1000 of an unknown code.
  EXPECT_EQ(value("getUnitProperty(77, 1)"), "-1");
  EXPECT_EQ(value("getUnitPropertyName(77, 3)"), "");
  // Kills count against nobody's team: three reach the first level.
  EXPECT_EQ(run("giveKills(" + t + ", 3) giveKills(" + t + ", 0) giveKills(77, 5)"), "");
  EXPECT_EQ(tinker->getKills(), 3);
  EXPECT_EQ(tinker->getEnemyKills(), 3);
  // Before the kills, code 3 answered -3 with an empty name; with a level reached it gives 3 and
  // the level's name.
  EXPECT_EQ(value("getUnitProperty(" + t + ", 3)"), "3");
  EXPECT_EQ(value("getUnitPropertyName(" + t + ", 3)"), "seasoned");
  EXPECT_EQ(value("unitName(" + t + ")"), tinker->getFullName());
  EXPECT_EQ(value("unitFaction(" + t + ")"), "0");
  EXPECT_EQ(value("unitPosition(" + t + ")"), "{4,4}");
  EXPECT_EQ(value("getUnitCurrentField(" + t + ")"), "0");
  // The field and the alive query answer -1 and 0 for a missing unit, while unitName, unitFaction
  // and unitPosition raise an error for it.
  EXPECT_EQ(value("getUnitCurrentField(77)"), "-1");
  EXPECT_EQ(value("isUnitAlive(" + t + ")"), "1");
  EXPECT_EQ(value("isUnitAlive(77)"), "0");
}

// An empty class name and field -1 each mean no filter, and the ids come in the order the units
// were placed. With a class named, the field is no longer the unit's own: the lookout is listed
// under field 0 without a class, but under field 1 for 'attack_stopped'. Field 2 matches nothing
// and gives an empty list, not an error.
TEST_F(ScriptApiUnitsTest, FactionsListTheirUnitsByFieldAndCommandClass) {
  start();
  const Unit *tinker = placed(0, "tinker", Vec2i(4, 4));
  const Unit *lookout = placed(0, "lookout", Vec2i(8, 4));
  const Unit *kite = placed(0, "kite_rider", Vec2i(12, 4));
  // A unit of the other faction, which must not turn up in the lists and counts of faction 0.
  placed(1, "axeguard", Vec2i(20, 20));
  const std::string all = "{" + id(tinker) + "," + id(lookout) + "," + id(kite) + "}";
  const struct {
    const char *call;
    std::string ids;
  } cases[] = {
      {"getUnitsForFaction(0, '', -1)", all},
      {"getUnitsForFaction(0, '', 1)", "{" + id(kite) + "}"},
      {"getUnitsForFaction(0, '', 0)", "{" + id(tinker) + "," + id(lookout) + "}"},
      {"getUnitsForFaction(0, 'attack', 1)", "{" + id(kite) + "}"},
      {"getUnitsForFaction(0, 'attack_stopped', 1)", "{" + id(lookout) + "}"},
      {"getUnitsForFaction(0, 'harvest', -1)", "{" + id(tinker) + "}"},
      {"getUnitsForFaction(0, 'attack', 2)", "{}"},
  };
  for (const auto &c : cases) EXPECT_EQ(value(c.call), c.ids) << c.call;
  EXPECT_EQ(value("unitCount(0)"), "3");
  EXPECT_EQ(value("unitCountOfType(0, 'tinker')"), "1");
  EXPECT_EQ(value("unitCountOfType(1, 'tinker')"), "0");
}

// A square of 2 at w - 2 covers the last two columns and fits; at w - 1 it would need column w.
// Size 0 has no cell to fail on and counts as free. The largest int as a size must give 0,
// although adding it to position 4 leaves the int range. The hall blocks field 0 but not field 1.
TEST_F(ScriptApiUnitsTest, FreeCellsEndAtTheMapEdgeAndMayHoldTheUnitItself) {
  start();
  const int w = world->getMap()->getW();
  const Unit *hall = placed(0, "moot_hall", Vec2i(10, 10));
  const std::string h = id(hall);
  const struct {
    std::string call;
    const char *answer;
  } cases[] = {
      {"isFreeCells(2, 0, {" + std::to_string(w - 2) + ", 4})", "1"},
      {"isFreeCells(2, 0, {" + std::to_string(w - 1) + ", 4})", "0"},
      {"isFreeCells(2, 0, {-1, 4})", "0"},
      // Off the map at the first cell: the field is never looked at.
      {"isFreeCells(1, 7, {-1, 4})", "0"},
      {"isFreeCells(2147483647, 0, {4, 4})", "0"},
      {"isFreeCells(0, 0, {4, 4})", "1"},
      {"isFreeCells(1, 0, {11, 11})", "0"},
      {"isFreeCells(1, 1, {11, 11})", "1"},
      {"isFreeCellsOrHasUnit(0, " + h + ", {10, 10})", "1"},
      {"isFreeCellsOrHasUnit(0, " + h + ", {9, 10})", "1"},
      {"isFreeCellsOrHasUnit(0, " + h + ", {" + std::to_string(w - 2) + ", 10})", "0"},
  };
  // The hall moved one cell left overlaps itself, which is allowed. At w - 2 it is refused,
  // because it is wider than the two columns left.
  for (const auto &c : cases) EXPECT_EQ(value(c.call), c.answer) << c.call;
  // Three rows high, the hall placed at (9, 10) would cover (9, 12). Its own cells are forgiven,
  // those of another unit are not.
  placed(1, "axeguard", Vec2i(9, 12));
  EXPECT_EQ(value("isFreeCellsOrHasUnit(0, " + h + ", {9, 10})"), "0");
}

// The orders are given to one unit one after another, so a command size of 1 after each shows that
// the new order has pushed out the one before. No frame of the world is run between the call and
// the check.
TEST_F(ScriptApiUnitsTest, OrdersReachTheUnitInTheSameFrameAndReplaceTheLastOne) {
  start();
  Unit *tinker = placed(0, "tinker", Vec2i(4, 4));
  Unit *enemy = placed(1, "axeguard", Vec2i(8, 8));
  const std::string t = id(tinker);
  const struct {
    std::string call;
    CommandClass commandClass;
  } cases[] = {
      {"givePositionCommand(" + t + ", 'move', {20, 21})", ccMove},
      {"givePositionCommand(" + t + ", 'attack', {20, 21})", ccAttack},
      {"giveAttackCommand(" + t + ", " + id(enemy) + ")", ccAttack},
      {"moveToUnit(" + t + ", " + id(enemy) + ")", ccMove},
      {"giveStopCommand(" + t + ")", ccStop},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(run(c.call), "") << c.call;
    ASSERT_EQ(tinker->getCommandSize(), 1u) << c.call << ": queueing is off";
    EXPECT_EQ(tinker->getCurrentCommand()->getCommandType()->getClass(), c.commandClass) << c.call;
  }
  ASSERT_EQ(run("givePositionCommand(" + t + ", 'move', {20, 21})"), "");
  EXPECT_EQ(tinker->getCurrentCommand()->getPos(), Vec2i(20, 21));
  // A destination of no unit, a product or upgrade the unit lacks: nothing happens.
  EXPECT_EQ(run("moveToUnit(" + t + ", 77) giveProductionCommand(" + t +
                ", 'bastion') giveUpgradeCommand(" + t + ", 'kite_rigging')"),
            "");
  // The ignored calls must not have cleared the move either: its destination is still the one set
  // before them.
  EXPECT_EQ(tinker->getCurrentCommand()->getPos(), Vec2i(20, 21));
  ASSERT_EQ(run("setUnitPosition(" + t + ", {14, 15})"), "");
  EXPECT_EQ(tinker->getPos(), Vec2i(14, 15));
  // The unit's own position and the map's cell are separate records, and both have to follow the
  // move.
  EXPECT_EQ(world->getMap()->getCell(Vec2i(14, 15))->getUnit(fLand), tinker);
}

TEST_F(ScriptApiUnitsTest, ResourcesGrowAndShrinkByTheAmountGiven) {
  start();
  // Without a store the stock is capped at nothing.
  placed(0, "moot_hall", Vec2i(10, 10));
  const int before = stock(0, "ore");
  EXPECT_EQ(run("giveResource('ore', 0, 25) giveResource('ore', 0, -10)"), "");
  // A negative amount is taken away: 25 - 10 leaves 15 more than before.
  EXPECT_EQ(stock(0, "ore"), before + 15);
  EXPECT_EQ(value("resourceAmount('ore', 0)"), std::to_string(before + 15));
  EXPECT_EQ(value("startLocation(1)"), "{4,2}");
}

// 50000 squared is 2,500,000,000, above the int limit of 2,147,483,647, so the damage that kills
// the unit cannot be worked out as its hit points squared in an int.
TEST_F(ScriptApiUnitsTest, ADestroyedUnitDiesInTheCallWhateverItsHitPoints) {
  start();
  Unit *hall = placed(0, "moot_hall", Vec2i(10, 10));
  // Its square leaves the int range.
  hall->setHp(50000);
  const std::string h = id(hall);
  // All in one chunk: the trigger must be registered before the unit is destroyed, and isUnitAlive
  // is asked right after, with no frame between. Destroying the dead unit again, or an unknown
  // one, raises no error.
  ASSERT_EQ(run("function unitTriggerEvent() record('event ' .. lastUnitTriggerEventType()) end "
                "registerUnitTriggerEvent(" +
                h + ") destroyUnit(" + h + ") record(isUnitAlive(" + h + ")) destroyUnit(" + h +
                ") destroyUnit(77)"),
            "");
  // Other events may be recorded between the first and the last entry, so only the two ends are
  // fixed. The last entry being "0" also shows that the second destroyUnit raised no further
  // event.
  ASSERT_GE(recorded().size(), 2u);
  EXPECT_EQ(recorded().front(), "event 1") << "the hit points fall first";
  EXPECT_EQ(recorded().back(), "0");
  EXPECT_EQ(hall->getHp(), 0);
  EXPECT_FALSE(hall->isAlive());
  // The cell is given up in the same call, so another unit can be placed there at once.
  EXPECT_EQ(world->getMap()->getCell(Vec2i(10, 10))->getUnit(fLand), nullptr);
}

}  // namespace
