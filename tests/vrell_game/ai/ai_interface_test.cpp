// A computer player's view of the world (searches in their fixed orders), its orders through the
// commander or straight to its units with their errors, its log and its saved state.
#include "ai/ai_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "game/commander.h"
#include "match_kit/tech_type_builder.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "vrell_game/ai/ai_interface_support.h"
#include "xml/xml_node.h"

namespace {

using namespace AiInterfaceTestSupport;
using testing::HasSubstr;

// Adds nothing to the fixture and exists to name the suite. The fixture's SetUp lays down settings
// but these tests start the match themselves, so match() has to come before any placed,
// putResource or aiOf call. References from aiOf stay valid when more players are made, because
// the vector holds pointers.
class AiInterfaceTest : public AiInterfaceFixture {};

// Ore on the surface cells (4, 6) and (4, 8): the cells (8..9, 12..13) and (8..9, 16..17).
TEST_F(AiInterfaceTest, ResourceSearchesWalkTheirCellsInTheirFixedOrder) {
  match();
  putResource(Vec2i(4, 6), "ore");
  putResource(Vec2i(4, 8), "ore");
  AiInterface &ai = aiOf(1);
  const ResourceType *ore = resource("ore");
  const ResourceType *timber = resource("timber");

  // One row of the table: the call's arguments, then the expected answer and cell. A failed search
  // must leave the output alone, so those rows expect the preset (-7, -7) back.
  struct NearPos {
    Vec2i pos;
    const ResourceType *type;
    int range;
    bool found;
    Vec2i cell;
  };
  // Columns from the left, and in each the rows from pos.y + range down.
  for (const NearPos &c : {NearPos{Vec2i(10, 14), ore, 2, true, Vec2i(8, 16)},
                           NearPos{Vec2i(10, 14), ore, 1, true, Vec2i(9, 13)},
                           NearPos{Vec2i(8, 12), ore, 0, true, Vec2i(8, 12)},
                           NearPos{Vec2i(10, 12), ore, 0, false, Vec2i(-7, -7)},
                           NearPos{Vec2i(10, 14), timber, 2, false, Vec2i(-7, -7)},
                           NearPos{Vec2i(0, 0), ore, 3, false, Vec2i(-7, -7)}}) {
    // Worked through for the first two rows: from (10, 14) with range 2 the search starts in
    // column 8 at row 16, which is ore, so (8, 16) wins at once. With range 1 it starts in column
    // 9 and passes rows 15 and 14, which lie between the patches, before it meets ore at (9, 13).
    SCOPED_TRACE(c.pos.toString() + " range " + std::to_string(c.range));
    Vec2i out(-7, -7);
    EXPECT_EQ(ai.findResourceNearPos(c.pos, c.type, out, c.range), c.found);
    EXPECT_EQ(out, c.cell);
  }

  // The 3 x 3 square, columns from the left and rows from the top; then the faction's cache,
  // whose answer counts only within a cell.
  Faction *faction = world->getFaction(1);
  // Here the range is fixed at one cell, and the rows run the other way from the search above.
  // From (10, 11) the square covers rows 10 to 12, so its first ore is (9, 12); from (11, 15) it
  // covers columns 10 to 12 and misses the ore, which ends at column 9.
  struct Near {
    Vec2i pos;
    bool useCache;
    bool found;
    Vec2i cell;
  };
  for (const Near &c : {Near{Vec2i(10, 14), false, true, Vec2i(9, 13)},
                        Near{Vec2i(10, 11), true, true, Vec2i(9, 12)},
                        Near{Vec2i(11, 15), false, false, Vec2i(-7, -7)}}) {
    SCOPED_TRACE(c.pos.toString());
    Vec2i out(-7, -7);
    EXPECT_EQ(ai.isResourceNear(c.pos, ore, out, faction, c.useCache), c.found);
    EXPECT_EQ(out, c.cell);
  }
  // Preset anew, so that the next two checks show the difference: with nothing cached the output
  // stays as it was, while a cached target overwrites it even when the answer is false.
  Vec2i out(-7, -7);
  EXPECT_FALSE(ai.isResourceNear(Vec2i(11, 15), ore, out, faction, true)) << "an empty cache";
  EXPECT_EQ(out, Vec2i(-7, -7));
  // This target is ore but lies two columns from (11, 15), one more than the cache's answer may be
  // away.
  faction->addResourceTargetToCache(Vec2i(9, 16));
  EXPECT_FALSE(ai.isResourceNear(Vec2i(11, 15), ore, out, faction, true));
  // Column 8 is the left edge of the ore. The check asks no more than that the preset was replaced
  // by a column from there on, and leaves open which cached cell is written.
  EXPECT_GE(out.x, 8) << "the cached target is written though it lies too far";
}

TEST_F(AiInterfaceTest, TheNearestSightedResourceNeedsAHarvesterAndScansWhatTheTeamExplored) {
  match();
  AiInterface &ai = aiOf(1);
  const ResourceType *ore = resource("ore");
  putResource(Vec2i(2, 12), "ore");   // cells (4..5, 24..25)
  putResource(Vec2i(12, 2), "ore");   // cells (24..25, 4..5)
  // The bait: its cell (24, 24) is 9 and 9 away from (15, 15), nearer than the other two patches
  // at 10 and 9. It stays out of the sight() list, so a search that ignored exploration would
  // return it.
  putResource(Vec2i(12, 12), "ore");  // cells (24..25, 24..25)
  sight(1, {Vec2i(2, 12), Vec2i(12, 2)});

  // No unit of the faction harvests: nothing is searched.
  Vec2i out(7, 7);
  EXPECT_FALSE(ai.getNearestSightedResource(ore, Vec2i(15, 15), out, true));
  // Unlike findResourceNearPos, this search resets the output to (-1, -1) when it fails, so
  // callers can't keep an earlier position in it.
  EXPECT_EQ(out, Vec2i(-1, -1));
  // Without the harvester condition the unexplored patch is passed over; of the cells (5, 24)
  // and (24, 5) at the same distance the first in x-outer order is kept.
  EXPECT_TRUE(ai.getNearestSightedResource(ore, Vec2i(15, 15), out, false));
  EXPECT_EQ(out, Vec2i(5, 24));

  // The first harvester of the faction. The successful search that follows also makes the player
  // remember which unit harvests ore, which the removal afterwards puts to the test.
  Unit *delver = placed(1, "delver", Vec2i(8, 8));
  EXPECT_TRUE(ai.getNearestSightedResource(ore, Vec2i(15, 15), out, true));
  EXPECT_EQ(out, Vec2i(5, 24));
  // A harvester that left the faction is looked up afresh: there is none.
  world->getFaction(1)->removeUnit(delver);
  // Once removed from the faction the unit is no longer the world's to free, so the test deletes
  // it. The remembered harvester now names a unit that is gone, and the next search must notice
  // that instead of using it.
  delete delver;
  EXPECT_FALSE(ai.getNearestSightedResource(ore, Vec2i(15, 15), out, true));
  placed(1, "delver", Vec2i(9, 9));
  // From (23, 4) the square's right column is 24, where row 3 is empty and row 4 is the first ore,
  // hence (24, 4).
  EXPECT_TRUE(ai.getNearestSightedResource(ore, Vec2i(23, 4), out, true)) << "the 3 x 3 square";
  EXPECT_EQ(out, Vec2i(24, 4));
  // Hides and unexplores the whole map for the team, so even the patches found before no longer
  // count.
  sight(1, {});
  EXPECT_FALSE(ai.getNearestSightedResource(ore, Vec2i(15, 15), out, false));
  EXPECT_EQ(out, Vec2i(-1, -1));
}

TEST_F(AiInterfaceTest, UnitsInSightPassOverHiddenAndFootprintlessUnits) {
  match();
  AiInterface &ai = aiOf(1);
  // Surface cell (2, 2), the one shown to team 1, covers cells (4..5, 4..5). This unit and the two
  // of faction 1 stand on it, so the first count is 3 and includes the player's own units.
  Unit *seen = placed(0, "halberdier", Vec2i(4, 4));
  placed(0, "halberdier", Vec2i(20, 20));  // hidden
  Unit *own = placed(1, "axeguard", Vec2i(5, 4));
  Unit *flat = placed(1, "delver", Vec2i(4, 5));
  sight(1, {Vec2i(2, 2)});
  EXPECT_EQ(ai.onSightUnitCount(), 3);
  // The change is made to the type, so it strikes the delver already standing there: without
  // occupied cells it has no place on which to be seen, and the count drops to 2.
  KorvaneTest::TechTypeBuilder::setEmptyCellMap(typeOf(1, "delver"));
  EXPECT_EQ(ai.onSightUnitCount(), 2);
  // Indexes run through the factions in order, faction 0 first, and skip the units that weren't
  // counted. An index equal to the count gives null.
  EXPECT_EQ(ai.getOnSightUnit(0), seen);
  EXPECT_EQ(ai.getOnSightUnit(1), own);
  EXPECT_EQ(ai.getOnSightUnit(2), nullptr);
  (void)flat;
}

// The home of faction 1 is the cell (4, 2).
TEST_F(AiInterfaceTest, BeingAttackedAnswersInsideTheRadiusAndWarnsOfSixEnemiesOnce) {
  match();
  AiInterface &ai = aiOf(1);
  seeEverything(1);
  Vec2i pos(-1, -1);
  int field = -1;
  EXPECT_EQ(ai.beingAttacked(pos, field, 50), nullptr) << "no enemy";

  // From the home at (4, 2) this enemy is 26 and 28 cells off, about 38 in a straight line:
  // outside the radius of 10, inside that of 50.
  Unit *far = placed(0, "halberdier", Vec2i(30, 30));
  EXPECT_EQ(ai.beingAttacked(pos, field, 10), nullptr);
  EXPECT_EQ(pos, Vec2i(30, 30)) << "the last enemy seen is written";
  EXPECT_EQ(field, 0);
  EXPECT_EQ(ai.beingAttacked(pos, field, 50), far);

  // Around (10, 10): five single-cell enemies and a two-cell lookout counted once, my own
  // axeguard not at all; one hidden enemy is left out.
  const std::vector<Vec2i> cells{Vec2i(10, 10), Vec2i(11, 10), Vec2i(12, 10), Vec2i(13, 10)};
  // These four and the lookout make five, one short of a warning. The first of them becomes unit 1
  // of its faction, after the distant halberdier, and at (10, 10) it is exactly 10 from home, so
  // the search with radius 20 answers with it.
  for (const Vec2i &cell : cells) placed(0, "halberdier", cell);
  placed(1, "axeguard", Vec2i(10, 12));
  placed(0, "lookout", Vec2i(14, 12));
  Unit *hidden = placed(0, "halberdier", Vec2i(20, 6));
  // Hidden after placing; were it still visible, it could be the sixth enemy and spoil the check
  // that five raise no warning.
  world->getMap()->getSurfaceCell(Map::toSurfaceCoords(hidden->getPos()))->setVisible(1, false);
  EXPECT_EQ(ai.beingAttacked(pos, field, 20), world->getFaction(0)->getUnit(1));
  EXPECT_EQ(pos, Vec2i(10, 10));
  EXPECT_TRUE(ai.getEnemyWarningPositionList().empty()) << "five distinct enemies";

  placed(0, "halberdier", Vec2i(10, 11));
  ai.beingAttacked(pos, field, 20);
  // The second call meets the same six enemies and must not add the position again.
  ai.beingAttacked(pos, field, 20);
  EXPECT_EQ(ai.getEnemyWarningPositionList(), std::vector<Vec2i>{Vec2i(10, 10)});

  // The field of the answer decides what is counted; a field neither land nor air is refused.
  world->getFaction(0)->getUnit(1)->setCurrField(5);
  // The field is read from the unit that is answered, so unit 1 is the one given the bad value.
  // The number follows the text without a space.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { ai.beingAttacked(pos, field, 20); }),
            "Invalid field value5");
}

TEST_F(AiInterfaceTest, RemovingAWarningPositionTakesTheLastEqualOne) {
  match();
  AiInterface &ai = aiOf(1);
  seeEverything(1);
  Vec2i pos;
  int field = 0;
  // Two warnings at different places, found in turn.
  for (int x : {10, 11, 12, 13, 14, 15}) placed(0, "halberdier", Vec2i(x, 10));
  // Six enemies in a row reach the warning count, and the position kept is that of the unit
  // answered, the one at (10, 10).
  ai.beingAttacked(pos, field, 40);
  // A position that isn't in the list must leave the list unchanged.
  ai.removeEnemyWarningPositionFromList(Vec2i(3, 3));
  EXPECT_EQ(ai.getEnemyWarningPositionList(), std::vector<Vec2i>{Vec2i(10, 10)});
  ai.removeEnemyWarningPositionFromList(Vec2i(10, 10));
  EXPECT_TRUE(ai.getEnemyWarningPositionList().empty());
}

// Gives both factions a worker at unit index 0 and a fighter at index 1. The tests address the
// same units by pointer and by index, so the order of the placed calls in SetUp matters, and a
// unit added later gets index 2.
class AiOrderTest : public AiInterfaceTest {
 protected:
  void SetUp() override {
    AiInterfaceTest::SetUp();
    match();
    delver = placed(1, "delver", Vec2i(6, 6));
    target = placed(1, "axeguard", Vec2i(9, 9));
    humanDelver = placed(0, "tinker", Vec2i(20, 20));
    humanTarget = placed(0, "halberdier", Vec2i(22, 22));
  }
  // Plain pointers to units that belong to the match; the test doesn't delete them.
  Unit *delver = nullptr;
  Unit *target = nullptr;
  Unit *humanDelver = nullptr;
  Unit *humanTarget = nullptr;
};

TEST_F(AiOrderTest, TheFiveOrdersGoThroughTheCommanderForAComputerFactionAndStraightOtherwise) {
  AiInterface &cpu = aiOf(1);
  ASSERT_TRUE(cpu.executeCommandOverNetwork());
  const CommandType *move = command(delver, "move");
  const CommandType *build = command(delver, "build");
  const CommandType *repair = command(delver, "repair");
  const UnitType *burrow = &typeOf(1, "burrow");
  const int did = delver->getId();
  const int dtype = delver->getType()->getId();

  // Five overloads: by command class or command type, by unit index or pointer, with a group, a
  // building type or a target unit. Index 0 is the delver, so all five records must carry its id.
  cpu.giveCommand(0, ccMove, Vec2i(3, 4));
  cpu.giveCommand(delver, move, Vec2i(5, 6), 17);
  cpu.giveCommand(0, move, Vec2i(7, 8), 18);
  cpu.giveCommand(0, build, Vec2i(12, 12), burrow);
  cpu.giveCommand(0, repair, target);
  const std::vector<NetworkCommand> records = requests();
  // Stops the test on a wrong count, since the loop pairs records with expected rows by index. An
  // order without a group carries -1, a build order carries the building's type in place of the
  // unit's own, and an order aimed at a unit leaves the cell at (0, 0).
  ASSERT_EQ(records.size(), 5u);
  // Kind, unit, command type, cell, unit type, target (or facing 0), queue, state, group.
  const std::vector<std::vector<int>> expected{
      {nctGiveCommand, did, move->getId(), 3, 4, dtype, 0, 0, 0, -1, -1},
      {nctGiveCommand, did, move->getId(), 5, 6, dtype, 0, 0, 0, -1, 17},
      {nctGiveCommand, did, move->getId(), 7, 8, dtype, 0, 0, 0, -1, 18},
      {nctGiveCommand, did, build->getId(), 12, 12, burrow->getId(), 0, 0, 0, -1, -1},
      {nctGiveCommand, did, repair->getId(), 0, 0, dtype, target->getId(), 0, 0, -1, -1}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fieldsOf(records[i]), expected[i]);
  }
  EXPECT_EQ(delver->getCurrentCommand(), nullptr) << "nothing runs before the keyframe";

  // The human faction's computer player gives its orders to the units at once.
  AiInterface &direct = aiOf(0);
  ASSERT_FALSE(direct.executeCommandOverNetwork());
  const CommandType *humanMove = command(humanDelver, "move");
  // The order is held as a callable, so that it is given only when its turn in the loop comes and
  // the worker's current command can be checked right after it. The aimed unit is null for orders
  // to a cell.
  struct Given {
    std::function<CommandResultText()> give;
    Vec2i pos;
    int group;
    const Unit *aimed;
  };
  for (const Given &c :
       {Given{[&] { return direct.giveCommand(0, ccMove, Vec2i(3, 4)); }, Vec2i(3, 4), -1, nullptr},
        Given{[&] { return direct.giveCommand(humanDelver, humanMove, Vec2i(5, 6), 17); },
              Vec2i(5, 6), 17, nullptr},
        Given{[&] { return direct.giveCommand(0, humanMove, Vec2i(7, 8), 18); }, Vec2i(7, 8), 18,
              nullptr},
        Given{[&] { return direct.giveCommand(0, command(humanDelver, "attack"), target); },
              target->getPos(), -1, target}}) {
    const CommandResultText result = c.give();
    EXPECT_EQ(result.result, crSuccess) << result.text;
    const Command *given = humanDelver->getCurrentCommand();
    // Each new order must have become the current command at once; the check stops the test before
    // a null command is read.
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->getPos(), c.pos);
    EXPECT_EQ(given->getUnitCommandGroupId(), c.group);
    EXPECT_EQ(given->getUnit(), c.aimed);
  }
  // Checked through the command the worker holds; the result's text is printed only if that check
  // fails.
  const CommandResultText placedBuild =
      direct.giveCommand(0, command(humanDelver, "build"), Vec2i(12, 12), &typeOf(0, "lookout"));
  EXPECT_EQ(humanDelver->getCurrentCommand()->getUnitType(), &typeOf(0, "lookout"))
      << placedBuild.text;
  EXPECT_EQ(requests().size(), 5u) << "no record for direct orders";

  // A class the unit type lacks is refused on both roads.
  EXPECT_EQ(cpu.giveCommand(1, ccHarvest).result, crInvalid);
  EXPECT_EQ(direct.giveCommand(1, ccHarvest).result, crInvalid);
  EXPECT_EQ(requests().size(), 5u);
}

TEST_F(AiOrderTest, OrdersTheWorldDoesNotMatchAreRefusedAsALossOfSynch) {
  AiInterface &cpu = aiOf(1);
  const CommandType *move = command(delver, "move");
  // A bare unit without a type in the faction.
  auto *typeless = new Unit();
  // Enlisted after the two units of SetUp, it takes index 2 and brings the faction's count to 3.
  // That makes index 2 the unit without a type and index 3 the first one past the end.
  KorvaneTest::TechTypeBuilder::enlist(*typeless, *world->getFaction(1), 9001, nullptr,
                                       Vec2i(1, 1));
  // What stands between this prefix and the sentence is left unchecked, so the cases compare the
  // start and the end of the message.
  const std::string where = "In [ai_interface.cpp::";
  struct Case {
    std::function<void()> give;
    std::string text;
  };
  for (const Case &c : {
           Case{[&] { cpu.giveCommand(nullptr, move, Vec2i(1, 1), -1); },
                " Can not find AI unit in AI factionIndex = 1. Game out of synch."},
           Case{[&] { cpu.giveCommand(typeless, move, Vec2i(1, 1), -1); },
                " Can not find AI unittype with unit id: 9001, AI factionIndex = 1. Game out of "
                "synch."},
           Case{[&] { cpu.giveCommand(2, move, Vec2i(1, 1), -1); },
                " Can not find AI unittype with unit index: 2, AI factionIndex = 1. Game out of "
                "synch."},
           Case{[&] { cpu.giveCommand(delver, nullptr, Vec2i(1, 1), -1); },
                " commandType == NULL, unit id: " + std::to_string(delver->getId()) +
                    ", AI factionIndex = 1. Game out of synch."},
           Case{[&] { cpu.giveCommand(3, move, Vec2i(1, 1), -1); },
                " unitIndex >= world->getFaction(factionIndex)->getUnitCount(), unitIndex = 3, "
                "world->getFaction(factionIndex)->getUnitCount() = 3"},
       }) {
    const std::string error = KorvaneTest::errorMessageOf(c.give);
    EXPECT_THAT(error, testing::StartsWith(where));
    EXPECT_THAT(error, testing::EndsWith(c.text));
  }
  // Taken out before the next cases, which dump the world, and deleted here because the faction no
  // longer holds it.
  world->getFaction(1)->removeUnit(typeless);
  delete typeless;

  // A command type the unit's type lacks: the world is dumped and named.
  const CommandType *build = command(delver, "build");
  // Every road leads to the axeguard at index 1, by pointer or by index, so the same id is
  // expected in each message. With a target unit, even a null command type ends in this message.
  for (const std::function<void()> &give : std::vector<std::function<void()>>{
           [&] { cpu.giveCommand(target, build, Vec2i(1, 1), -1); },
           [&] { cpu.giveCommand(1, build, Vec2i(1, 1), -1); },
           [&] { cpu.giveCommand(1, build, Vec2i(1, 1), &typeOf(1, "burrow")); },
           [&] { cpu.giveCommand(1, build, delver); },
           [&] { cpu.giveCommand(1, nullptr, delver); }}) {
    const std::string error = KorvaneTest::errorMessageOf(give);
    ASSERT_THAT(error, testing::StartsWith("worldLog = "));
    // The prefix "worldLog = " is 11 characters long, so the file name starts there and runs to
    // the next space. The assertion before it keeps the cut from being made in some other message.
    const std::string dumpFile = error.substr(11, error.find(' ', 11) - 11);
    EXPECT_TRUE(std::filesystem::exists(dumpFile)) << dumpFile;
    EXPECT_THAT(error, HasSubstr(" In [ai_interface.cpp::"));
    EXPECT_THAT(error, HasSubstr("]\nCan not find AI command type for:\nunit = " +
                                 std::to_string(target->getId()) + "\n["));
    EXPECT_THAT(error, testing::EndsWith("]\nactual local factionIndex = 1.\nGame out of synch."));
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(AiOrderTest, ATeamSwitchVoteGoesToTheCommander) {
  AiInterface &cpu = aiOf(1);
  SwitchTeamVote vote;
  vote.factionIndex = 0;
  vote.oldTeam = 0;
  vote.newTeam = 1;
  vote.allowSwitchTeam = true;
  // The vote is a local passed by address, and the call reports success with an empty text as soon
  // as the request is made.
  const CommandResultText result = cpu.giveCommandSwitchTeamVote(world->getFaction(1), &vote);
  EXPECT_EQ(result.result, crSuccess);
  EXPECT_EQ(result.text, "");
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].getNetworkCommandType(), nctSwitchTeamVote);
}

TEST_F(AiInterfaceTest, TheLogIsWrittenFromItsLevelInTheLogsFolderOrUnderTheUserData) {
  match();
  const std::string logs = KorvaneTest::scratchDir() + "ai-logs/";
  // Clears what an earlier run left, as the test later takes the absence of ai1.log as proof that
  // level 0 opens no file.
  std::filesystem::remove_all(logs);
  std::filesystem::create_directories(logs);
  KorvaneTest::setPathCache("logs", logs);

  // Level 0: no file, and nothing echoed even with the echo on.
  KorvaneTest::overrideGameSettings({{"AiRedir", "true"}});
  const int linesBefore = game()->getConsole()->getLineCount();
  aiOf(1).printLog(0, "never");
  EXPECT_FALSE(std::filesystem::exists(logs + "ai1.log"));
  EXPECT_EQ(game()->getConsole()->getLineCount(), linesBefore);

  // Set before the next player is made, since a player takes its log level and echo when it is
  // created; the one made at level 0 keeps writing nothing.
  KorvaneTest::overrideGameSettings({{"AiLog", "2"}, {"AiRedir", "true"}});
  AiInterface &ai = aiOf(1);
  EXPECT_EQ(ai.getAiLogFile(), logs + "ai1.log");
  ai.printLog(2, "level two");
  ai.printLog(3, "level three");
  ai.printLog(1, "level one");
  // Read while the player is still alive, so lines must reach the file as they are printed. Level
  // 3 is above the limit of 2 and is missing. The (1) is the same for both levels, so it isn't the
  // message's level.
  EXPECT_EQ(KorvaneTest::readFile(logs + "ai1.log"),
            "Korvane AI log file for Tech [tideforge] Faction [emberkin] #1\n\n"
            "(1) level two\n(1) level one\n");
  const Console *console = game()->getConsole();
  ASSERT_EQ(console->getLineCount(), linesBefore + 2);
  EXPECT_EQ(console->getLine(0).text, "(1) level one") << "the newest line first";

  // Without a logs folder the file lies under the user data; one that cannot be opened stops
  // the computer player with its path.
  KorvaneTest::setPathCache("logs", "");
  const char *vrellHome = std::getenv("VRELLHOME");
  // The paths expected from here on come from UserData_Root alone, so the test stops if the
  // environment names a home of its own.
  ASSERT_EQ(vrellHome, nullptr);
  // The folder is given without its closing slash, which the player must add itself. Faction 0 is
  // used so that ai0.log can't be a leftover of the players before.
  KorvaneTest::overrideGameSettings({{"UserData_Root", logs.substr(0, logs.size() - 1).c_str()}});
  EXPECT_EQ(aiOf(0).getAiLogFile(), logs + "ai0.log");
  EXPECT_TRUE(std::filesystem::exists(logs + "ai0.log"));
  const std::string missing = logs + "missing";
  KorvaneTest::overrideGameSettings({{"UserData_Root", missing.c_str()}});
  // The folder was never created and the player doesn't create it. The error leaves the
  // constructor, so no half-made player joins the list.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { aiOf(0); }),
            "Can't open file: [" + missing + "/ai0.log]");
  // TearDown resets the log settings but not UserData_Root, so the test has to set it again or
  // later tests would inherit the missing folder.
  KorvaneTest::overrideGameSettings({{"UserData_Root", ""}, {"AiLog", "0"}, {"AiRedir", "false"}});
}

TEST_F(AiInterfaceTest, ItsStateIsSavedAndTheFirstNodeOfItsFactionLoaded) {
  match();
  putResource(Vec2i(12, 12), "ore");
  placed(1, "delver", Vec2i(6, 6));
  seeEverything(1);
  AiInterface &saved = aiOf(1);
  // Each update advances the timer by one, hence the saved "3".
  for (int i = 0; i < 3; ++i) saved.update();
  Vec2i out;
  // Called for its side effect: it needs a harvester, finds the delver and remembers it under
  // "ore", which is the cache entry checked in the saved node. The position itself isn't used.
  saved.getNearestSightedResource(resource("ore"), Vec2i(2, 2), out, true);

  Shared::Xml::XmlNode root("root");
  saved.saveGame(&root);
  const Shared::Xml::XmlNode *node = root.getChild("AiInterface");
  EXPECT_TRUE(node->hasChild("Ai"));
  EXPECT_EQ(node->getAttribute("timer")->getValue(), "3");
  EXPECT_EQ(node->getAttribute("factionIndex")->getValue(), "1");
  EXPECT_EQ(node->getAttribute("teamIndex")->getValue(), "1");
  EXPECT_EQ(node->getAttribute("redir")->getValue(), "0");
  EXPECT_EQ(node->getAttribute("logLevel")->getValue(), "0");
  const Shared::Xml::XmlNode *cache = node->getChild("cacheUnitHarvestResourceLookup");
  EXPECT_EQ(cache->getAttribute("key")->getValue(), "ore");
  EXPECT_EQ(cache->getAttribute("value")->getValue(),
            std::to_string(world->getFaction(1)->getUnit(0)->getId()));

  // Another faction's node first, then two of faction 1: the first of them counts.
  Shared::Xml::XmlNode file("file");
  // A node of faction 0 comes first, so a loader that took the first node without comparing the
  // faction would fail.
  aiOf(0).saveGame(&file);
  for (const char *timer : {"7", "9"}) {
    Shared::Xml::XmlNode *copy = file.addChild("AiInterface");
    copy->addChild("Ai");
    // Team 4 differs from the team 1 that aiOf gives the player, so finding 4 afterwards shows
    // that it came from the file; timer 7 rather than 9 shows which of the two nodes was read.
    for (const auto &[name, value] :
         std::vector<std::pair<std::string, std::string>>{{"timer", timer},
                                                          {"factionIndex", "1"},
                                                          {"teamIndex", "4"},
                                                          {"redir", "2"},
                                                          {"logLevel", "0"}}) {
      copy->addAttribute(name, value);
    }
  }
  AiInterface &loaded = aiOf(1);
  loaded.loadGame(&file, world->getFaction(1));
  EXPECT_EQ(loaded.getTimer(), 7);
  EXPECT_EQ(loaded.getTeamIndex(), 4);

  Shared::Xml::XmlNode broken("broken");
  // The faction matches, so the node is chosen, and the error must then name the attribute that it
  // lacks.
  broken.addChild("AiInterface")->addAttribute("factionIndex", "1");
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { loaded.loadGame(&broken, world->getFaction(1)); }),
              HasSubstr("teamIndex"));
}

}  // namespace
