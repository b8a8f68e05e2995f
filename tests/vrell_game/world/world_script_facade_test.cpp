// The world's scripting facade on a small flat match: unit queries and their errors, units made
// by scripts, orders handed to the units directly and the morph through the commander,
// resources, macros, what the match is asked to select, mark, pause and play, the sounds a
// script loads, and the debug dump with the save beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "match_kit/tech_type_builder.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/match_fakes.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "util/properties.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace Vrell::Game;
using namespace TaskWorldTest;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec4f;

// One recorded order. The pointers are borrowed, so a test compares them by identity while the
// world still holds the units and types. The brace list in tryGiveCommand fills the fields by
// position, so their order must stay that of its parameters.
struct CommanderCall {
  Unit *unit;
  const CommandType *commandType;
  Vec2i pos;
  const UnitType *unitType;
  int facing;
  bool tryQueue;
  Unit *target;
  int groupId;
};

// Takes the commander's place and writes each order down without passing it to the base class. The
// unit's own command queue therefore stays as it was after an order given this way, and a test
// looks at calls instead.
class RecordingCommander : public Commander {
 public:
  using Commander::Commander;
  CommandResult tryGiveCommand(Unit *unit, const CommandType *commandType, const Vec2i &pos,
                               const UnitType *unitType, int facing, bool tryQueue,
                               Unit *targetUnit, int commandGroupId) override {
    calls.push_back(
        {unit, commandType, pos, unitType, facing, tryQueue, targetUnit, commandGroupId});
    // Recording comes before the throw, so a refused order still counts in calls. The morph test
    // relies on this: one accepted and one refused order make two entries.
    if (failWith != nullptr) throw std::runtime_error(failWith);
    return crSuccess;
  }
  std::vector<CommanderCall> calls;
  // Null accepts orders; any other text is thrown as a std::runtime_error. The text is not copied,
  // so it must outlive the calls, as the string literals given here do.
  const char *failWith = nullptr;
};

// Flattens every console call into one string that holds its arguments, so a single comparison
// checks them together.
class ConsoleOfScripts : public RecordingConsole {
 public:
  // The suffix appears only when other lines are to be cleared. A bare key in the record thus also
  // shows that the flag was false.
  void addStdScenarioMessage(const std::string &key, bool clearOtherLines) override {
    scenarioKeys.push_back(key + (clearOtherLines ? " clear" : ""));
  }
  void addLine(const std::string &line, bool playSound, int playerIndex, const Vec4f &color,
               bool teamMode, bool clearOtherLines) override {
    // std::to_string turns a bool into 0 or 1, which is why the expected line reads "sound 0 ...
    // team 0 clear 0".
    lines.push_back(line + " sound " + std::to_string(playSound) + " player " +
                    std::to_string(playerIndex) + " colour " + color.toString() + " team " +
                    std::to_string(teamMode) + " clear " + std::to_string(clearOtherLines));
  }
  std::vector<std::string> scenarioKeys;
  std::vector<std::string> lines;
};

// A match that writes down what the world asks of it.
class ScriptedGame : public PackGame {
 public:
  // The base constructor has already made the world that the new commander is bound to. The raw
  // pointer is taken before the move, because afterwards own is null; commander then owns the
  // object and recordingCommander merely looks at it.
  explicit ScriptedGame(const GameSettings &gs) : PackGame(nullptr, gs) {
    auto own = std::make_unique<RecordingCommander>(world.get());
    recordingCommander = own.get();
    commander = std::move(own);
  }
  // Answers true without selecting, so that the world's selectUnit has a success to hand back to
  // the script.
  bool addUnitToSelection(Unit *unit) override {
    calls.push_back("select " + std::to_string(unit->getId()));
    return true;
  }
  void addUnitToGroupSelection(Unit *unit, int groupIndex) override {
    calls.push_back("group add " + std::to_string(unit->getId()) + " " +
                    std::to_string(groupIndex));
  }
  void removeUnitFromGroupSelection(int unitId, int groupIndex) override {
    calls.push_back("group remove " + std::to_string(unitId) + " " + std::to_string(groupIndex));
  }
  void recallGroupSelection(int groupIndex) override {
    calls.push_back("recall " + std::to_string(groupIndex));
  }
  void addCellMarker(const Vec2i &surfacePos, const MarkedCell &cell) override {
    markers.push_back(describe("mark", surfacePos, cell));
  }
  void showMarker(const Vec2i &surfacePos, const MarkedCell &cell) override {
    markers.push_back(describe("show", surfacePos, cell));
  }
  // A marker may belong to no faction. The null pointer is written as -1, the same number a script
  // passes for it.
  void removeCellMarker(const Vec2i &surfacePos, const Faction *faction) override {
    markers.push_back("remove " + surfacePos.toString() + " faction " +
                      std::to_string(faction != nullptr ? faction->getIndex() : -1));
  }
  // The four flags are written without separators in the order of the parameters: "pause 1000"
  // means pause is true while force, clearCaches and joinNetworkGame are false.
  void setPaused(bool pause, bool force, bool clearCaches, bool joinNetworkGame) override {
    calls.push_back("pause " + std::to_string(pause) + std::to_string(force) +
                    std::to_string(clearCaches) + std::to_string(joinNetworkGame));
  }
  void playStaticVideo(const std::string &file) override { calls.push_back("video " + file); }
  void playStreamingVideo(const std::string &file) override {
    calls.push_back("stream video " + file);
  }
  void stopStreamingVideo(const std::string &file) override {
    calls.push_back("stop video " + file);
  }
  void stopAllVideo() override { calls.push_back("stop all video"); }
  // Writes no file. Folder and name are joined as they come, with no slash added, so the record
  // shows exactly what the world passed.
  std::string saveGame(const std::string &name, const std::string &folder) override {
    calls.push_back("save " + folder + name);
    return folder + name;
  }

  // Shared by addCellMarker and showMarker, so their records differ in the first word alone. It
  // prints both the surface cell the marker is filed under and the position held in the marker
  // itself, which are different coordinates.
  static std::string describe(const char *what, const Vec2i &surfacePos, const MarkedCell &cell) {
    return std::string(what) + " " + surfacePos.toString() + " at " + cell.targetPos.toString() +
           " faction " + std::to_string(cell.factionIndex) + " player " +
           std::to_string(cell.playerIndex) + " note " + cell.note + " life " +
           std::to_string(cell.aliveCount);
  }

  // Not owned: it points at the object held by commander and is valid as long as the match keeps
  // that commander.
  RecordingCommander *recordingCommander = nullptr;
  // One list for selection, groups, pause, video and saves, in the order they arrive, so a
  // comparison of the whole list also checks the order and that nothing extra was asked. Markers
  // have a list of their own.
  std::vector<std::string> calls;
  std::vector<std::string> markers;
};

// Adds to the task fixture a match, console and script manager that record. Each test calls
// scriptedWorld first; until then match and scriptConsole are null.
class WorldScriptFacadeTest : public TaskWorldFixture {
 protected:
  // The flat match of the task tests, on a match that records; faction 1 starts at (6, 2).
  World &scriptedWorld(int surfaceW = 16, int surfaceH = 16) {
    // The settings are completed before the match is built from them. The scenario path set here
    // is what the settings dump and the $SCENARIO_PATH macro are later checked against.
    GameSettings settings = packSettings("drill_square", 2);
    settings.setScenarioDir("scenarios/harbour/harbour.xml");
    // games keeps the match alive; the member match is a typed view of it. The static_cast holds
    // because the element was created as a ScriptedGame in this very statement.
    games.push_back(std::make_unique<ScriptedGame>(settings));
    match = static_cast<ScriptedGame *>(games.back().get());
    renderer.setGame(match);
    // As with the commander, the raw pointer is taken first, since the unique_ptr is empty once
    // setConsole has been given it. The script manager below is handled in the same way.
    auto ownConsole = std::make_unique<ConsoleOfScripts>();
    scriptConsole = ownConsole.get();
    match->setConsole(std::move(ownConsole));
    auto ownScripts = std::make_unique<RecordingScripts>();
    scripts = ownScripts.get();
    match->setScriptManager(std::move(ownScripts));
    World &w = *match->getWorld();
    // Content, then map, then init: the world is initialised on the loaded factions and the
    // finished map, so keep this order.
    loadContent(w, &checksum);
    // Sizes are in surface cells, with two map cells to each side of one: the default 16 x 16
    // gives 32 x 32 cells, and 4 x 4 gives 8 x 8. Start positions are in map cells and go by
    // faction, (2, 2) for faction 0.
    buildFlatMap(w, surfaceW, surfaceH, {Vec2i(2, 2), Vec2i(6, 2)});
    w.init(match, false, true);
    world = &w;
    return w;
  }

  ScriptedGame *match = nullptr;
  ConsoleOfScripts *scriptConsole = nullptr;
};

// Runs a table of calls with an id or index that does not exist. No unit has the id 77, and with
// two factions the valid indices are 0 and 1, so -1 and 2 lie just outside at either end.
TEST_F(WorldScriptFacadeTest, MissingUnitsAndFactionsAreRefusedWithTheirTexts) {
  World &w = scriptedWorld();
  // One real unit, so that each of the two attack cases has exactly one missing id and shows which
  // of the two is complained about.
  const int target = placed(1, "delver", Vec2i(20, 20))->getId();
  struct Case {
    std::function<void()> call;
    std::string error;
  };
  // The lambdas capture w and target by reference and run later, in the loop below, while both are
  // still in scope.
  const std::vector<Case> cases = {
      {[&] { w.getUnitPosition(77); }, "Can not find unit to get position unitId = 77"},
      {[&] { w.setUnitPosition(77, Vec2i(1, 1)); },
       "Can not find unit to set position unitId = 77"},
      {[&] { w.getUnitFactionIndex(77); }, "Can not find Faction unit to get position unitId = 77"},
      {[&] { w.getUnitName(77); }, "Can not find Faction unit to get position unitId = 77"},
      {[&] { w.getUnitCount(-1); }, "Invalid faction index in getUnitCount: -1"},
      {[&] { w.getUnitCountOfType(2, "tinker"); },
       "Invalid faction index in getUnitCountOfType: 2"},
      {[&] { w.getUnitsForFaction(-1, "", -1); },
       "Invalid faction index in getUnitsForFaction: -1"},
      {[&] { w.createUnit("tinker", -1, Vec2i(4, 4)); },
       "Invalid faction index in createUnitAtPosition: -1"},
      {[&] { w.givePositionCommand(77, "move", Vec2i(1, 1)); },
       "Invalid unitId index in givePositionCommand: 77 commandName = move"},
      {[&] { w.giveStopCommand(77); }, "Invalid unitId index in giveStopCommand: 77"},
      {[&] { w.giveAttackCommand(77, target); },
       "Invalid unitId index in giveAttackCommand: 77 unitToAttackId = " + std::to_string(target)},
      {[&] { w.giveAttackCommand(target, 77); },
       "Invalid unitToAttackId index in giveAttackCommand: " + std::to_string(target) +
           " unitToAttackId = 77"},
      {[&] { w.giveProductionCommand(77, "tinker"); },
       "Invalid unitId index in giveProductionCommand: 77 producedName = tinker"},
      {[&] { w.giveUpgradeCommand(77, "kite_rigging"); },
       "Invalid unitId index in giveUpgradeCommand: 77 upgradeName = kite_rigging"},
      {[&] { w.giveAttackStoppedCommand(77, "guard", false); },
       "Invalid unitId index in giveAttackStoppedCommand: 77 itemName = guard"},
      {[&] { w.moveToUnit(77, target); }, "Invalid unitId index in followUnit: 77"},
      {[&] { w.giveResource("ore", 2, 5); }, "Invalid faction index in giveResource: 2"},
      {[&] { w.getResourceAmount("ore", -1); },
       "Invalid faction index in giveResource: -1 resourceName = ore"},
      {[&] { w.getStartLocation(2); }, "Invalid faction index in getStartLocation: 2 : 2"},
      {[&] { w.highlightUnit(77, 1.0f, 1.0f, Vec4f()); },
       "Can not find unit to set highlight unitId = 77"},
      {[&] { w.unhighlightUnit(77); }, "Can not find unit to set highlight unitId = 77"},
      // Scripts come with downloaded scenarios: a marker never reads past the factions.
      {[&] { w.addCellMarker(Vec2i(4, 4), 2, "x", ""); },
       "Invalid faction index in addCellMarker: 2"},
      {[&] { w.showMarker(Vec2i(4, 4), 5, "x", 1); }, "Invalid faction index in showMarker: 5"},
      {[&] { w.removeCellMarker(Vec2i(4, 4), 2); }, "Invalid faction index in removeCellMarker: 2"},
      {[&] { w.addCellMarker(Vec2i(400, 4), 0, "x", ""); }, "sc == NULL"},
  };
  // Every row runs even when an earlier one fails, because ADD_FAILURE and EXPECT do not leave the
  // function; the trace names the row by its text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      // Compares the beginning only, so the message may carry more after the expected text. If the
      // message is shorter, substr returns all of it and the comparison fails.
      EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
    }
  }
  // Queries of a missing unit answer instead.
  EXPECT_EQ(w.getUnitCurrentField(77), -1);
  EXPECT_FALSE(w.getIsUnitAlive(77));
  EXPECT_FALSE(w.selectUnit(77));
  // These two calls return nothing and do not throw for a missing unit. The empty list below shows
  // that they, and selectUnit before them, stopped before reaching the match.
  w.unselectUnit(77);
  w.addUnitToGroupSelection(77, 1);
  EXPECT_TRUE(match->calls.empty());
}

TEST_F(WorldScriptFacadeTest, StartLocationOfAnUnknownFactionDumpsTheSettingsFirst) {
  World &w = scriptedWorld();
  // The capture has to begin before the failing call, since the settings are printed on the way to
  // the throw, and it ends before the checks.
  testing::internal::CaptureStdout();
  EXPECT_THROW(w.getStartLocation(-1), Shared::Platform::korvane_runtime_error);
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with start position 0 can match at the very beginning and nowhere else, so a result of 0
  // means "starts with". The same form is used for error texts further down.
  EXPECT_EQ(out.rfind("\n=================================================\ndescription = ", 0), 0u)
      << out;
  EXPECT_NE(out.find("scenarioDir = scenarios/harbour/harbour.xml\n"), std::string::npos);
  // A valid index answers with the position given to buildFlatMap for that faction.
  EXPECT_EQ(w.getStartLocation(1), Vec2i(6, 2));
  EXPECT_EQ(w.getPlayerName(1), "player 1");
}

// Four units of faction 0, one of them flying, serve the counts and filters below. The expected id
// lists follow the order in which they are placed.
TEST_F(WorldScriptFacadeTest, UnitQueriesAnswerFromTheUnits) {
  World &w = scriptedWorld();
  Unit *tinker = placed(0, "tinker", Vec2i(8, 8));
  Unit *kite = placed(0, "kite_rider", Vec2i(10, 8));
  Unit *halberdier = placed(0, "halberdier", Vec2i(12, 8));
  Unit *slinger = placed(0, "slinger", Vec2i(14, 8));
  EXPECT_EQ(w.getUnitPosition(tinker->getId()), Vec2i(8, 8));
  EXPECT_EQ(w.getUnitFactionIndex(kite->getId()), 0);
  EXPECT_EQ(w.getUnitName(kite->getId()), kite->getFullName());
  EXPECT_EQ(w.getUnitCurrentField(kite->getId()), fAir);
  EXPECT_TRUE(w.getIsUnitAlive(tinker->getId()));
  EXPECT_EQ(w.getUnitCount(0), 4);
  // Types are matched by their name in the content, underscore and case included, so "Kite Rider"
  // counts none.
  EXPECT_EQ(w.getUnitCountOfType(0, "kite_rider"), 1);
  EXPECT_EQ(w.getUnitCountOfType(0, "Kite Rider"), 0);

  // A teleport moves the unit's occupancy at once.
  w.setUnitPosition(tinker->getId(), Vec2i(20, 20));
  // Both cells are checked: a unit that was only entered in the new one would leave the old cell
  // (8, 8) blocked.
  EXPECT_EQ(w.getMap()->getCell(Vec2i(20, 20))->getUnit(fLand), tinker);
  EXPECT_EQ(w.getMap()->getCell(Vec2i(8, 8))->getUnit(fLand), nullptr);

  // One point more than the unit has is certain to kill it. The count falls from 4 to 3, yet the
  // unit can still be found by id, and the cases below still expect it in the faction's list.
  tinker->decHp(tinker->getHp() + 1);
  EXPECT_EQ(w.getUnitCount(0), 3);
  EXPECT_FALSE(w.getIsUnitAlive(tinker->getId()));

  // An empty command name and a field of -1 each mean no filter on that side.
  struct Case {
    const char *commandTypeName;
    int field;
    std::vector<int> ids;
  };
  // Without a command name the field is where the unit stands: 1 gives the kite alone. With a name
  // it is what the command covers: "attack" in 1 adds the slinger, which stands on land but
  // strikes the air, and "move" in 0 includes the kite although it flies.
  const std::vector<Case> cases = {
      {"", -1, {tinker->getId(), kite->getId(), halberdier->getId(), slinger->getId()}},
      {"", 1, {kite->getId()}},
      {"attack", 1, {kite->getId(), slinger->getId()}},
      {"attack", 0, {tinker->getId(), kite->getId(), halberdier->getId(), slinger->getId()}},
      {"harvest", -1, {tinker->getId()}},
      {"move", 0, {tinker->getId(), kite->getId(), halberdier->getId(), slinger->getId()}},
      // A script's field past land and air: no unit stands or strikes there.
      {"", 2, {}},
      {"attack", 2, {}},
      {"attack_stopped", 7, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.commandTypeName) + " " + std::to_string(c.field));
    // The vectors are compared element by element, so the order of the ids counts as well as the
    // set.
    EXPECT_EQ(w.getUnitsForFaction(0, c.commandTypeName, c.field), c.ids);
  }
}

// Follows units made by a script on a map small enough to run out of room, and checks where they
// land, which ids they draw and what is refused.
TEST_F(WorldScriptFacadeTest, ScriptsMakeUnitsWithTheNextIdWhereTheyFit) {
  World &w = scriptedWorld(4, 4);
  w.createUnit("delver", 1, Vec2i(2, 2), false);
  // An ASSERT, because the next line takes the unit at index 0 and must not run on an empty
  // faction.
  ASSERT_EQ(w.getFaction(1)->getUnitCount(), 1);
  const Unit *made = w.getFaction(1)->getUnit(0);
  // Faction 1 draws its ids from 100000 on, while those of faction 0 stay small, so the two ranges
  // do not meet here.
  EXPECT_EQ(made->getId(), 100000);
  EXPECT_TRUE(made->isOperative());
  // The script manager is told of the new unit once, with the very object the faction holds.
  ASSERT_EQ(scripts->created.size(), 1u);
  EXPECT_EQ(scripts->created[0], made);
  // On 8 x 8 cells, with units at (1, 1) and (4, 4), a depot (2 x 2) with a margin of 2 does not
  // fit; without it, it does.
  EXPECT_EQ(made->getPos(), Vec2i(1, 1));
  placed(0, "tinker", Vec2i(4, 4));
  try {
    w.createUnit("depot", 0, Vec2i(4, 4), true);
    ADD_FAILURE() << "placed";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unit cant be placed", 0), 0u);
  }
  // The refused depot left nothing behind: the tinker is still the faction's one unit.
  EXPECT_EQ(w.getFaction(0)->getUnitCount(), 1);
  w.createUnit("depot", 0, Vec2i(4, 4), false);
  // Ids of faction 0 so far: the tinker has 0, the refused depot used up 1, and this depot gets 2.
  ASSERT_EQ(w.getFaction(0)->getUnitCount(), 2);
  // The refused unit's id was drawn: ids are never handed out twice.
  EXPECT_EQ(w.getFaction(0)->getUnit(1)->getId(), 2);

  // With path finder type 1 the same delver that was placed at the start of the test is refused.
  match->setPathFinderType(1);
  EXPECT_THROW(w.createUnit("delver", 1, Vec2i(2, 2), false),
               Shared::Platform::korvane_runtime_error);
  EXPECT_THROW(w.createUnit("no_such_unit", 1, Vec2i(2, 2), false), std::exception);
}

// Walks through the kinds of order a script can give. Most are read back from the unit's own
// command queue, the morph from the recording commander. Each new order to the halberdier replaces
// the one before it, so the current command is checked after every call.
TEST_F(WorldScriptFacadeTest, OrdersGoToTheUnitsAndTheMorphThroughTheCommander) {
  World &w = scriptedWorld();
  Unit *halberdier = placed(0, "halberdier", Vec2i(8, 8));
  Unit *enemy = placed(1, "delver", Vec2i(20, 20));
  Unit *yard = placed(0, "drill_yard", Vec2i(20, 4));
  Unit *lookout = placed(0, "lookout", Vec2i(4, 20));
  // The hall stores the stock and houses the trained units.
  placed(0, "moot_hall", Vec2i(24, 24));

  w.givePositionCommand(halberdier->getId(), "move", Vec2i(12, 12));
  // Stops here if the order was not taken, since the lines below dereference the current command.
  ASSERT_NE(halberdier->getCurrentCommand(), nullptr);
  EXPECT_EQ(halberdier->getCurrentCommand()->getCommandType()->getClass(), ccMove);
  EXPECT_EQ(halberdier->getCurrentCommand()->getPos(), Vec2i(12, 12));
  w.givePositionCommand(halberdier->getId(), "attack", Vec2i(13, 13));
  EXPECT_EQ(halberdier->getCurrentCommand()->getCommandType()->getClass(), ccAttack);
  try {
    // An unknown command name is an error of its own, separate from a known command that the unit
    // lacks, which is tried next on the drill yard.
    w.givePositionCommand(halberdier->getId(), "patrol", Vec2i(1, 1));
    ADD_FAILURE() << "accepted";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Invalid position commmand: patrol", 0), 0u);
  }
  try {
    w.givePositionCommand(yard->getId(), "move", Vec2i(1, 1));
    ADD_FAILURE() << "accepted";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Invalid commmand: [move] for unit: [drill_yard] id [" +
                                              std::to_string(yard->getId()) + "]",
                                          0),
              0u);
  }
  // The order carries the enemy itself and not just its position; moveToUnit below keeps the same
  // target with a move command.
  w.giveAttackCommand(halberdier->getId(), enemy->getId());
  EXPECT_EQ(halberdier->getCurrentCommand()->getUnit(), enemy);
  w.moveToUnit(halberdier->getId(), enemy->getId());
  EXPECT_EQ(halberdier->getCurrentCommand()->getCommandType()->getClass(), ccMove);
  EXPECT_EQ(halberdier->getCurrentCommand()->getUnit(), enemy);
  // A destination that is gone changes nothing.
  w.moveToUnit(halberdier->getId(), 77);
  EXPECT_EQ(halberdier->getCurrentCommand()->getUnit(), enemy);
  w.giveStopCommand(halberdier->getId());
  EXPECT_EQ(halberdier->getCurrentCommand()->getCommandType()->getClass(), ccStop);

  // The stock comes after the hall is placed, because what a faction may hold depends on its
  // stores. Production and upgrade below draw on it.
  for (const char *resource : {"ore", "timber", "grain"}) w.giveResource(resource, 0, 500);
  w.giveProductionCommand(yard->getId(), "slinger");
  ASSERT_NE(yard->getCurrentCommand(), nullptr);
  EXPECT_EQ(static_cast<const ProduceCommandType *>(yard->getCurrentCommand()->getCommandType())
                ->getProducedUnit()
                ->getName(false),
            "slinger");
  // The upgrade of that name, not the first one listed; it queues behind the production.
  w.giveUpgradeCommand(yard->getId(), "kite_rigging");
  // Two commands: the slinger in production at the front and the upgrade waiting behind it, which
  // is why the upgrade is read from the back of the queue.
  ASSERT_EQ(yard->getCommandSize(), 2u);
  const CommandType *upgrade = yard->getCommands().back()->getCommandType();
  // The class has to be confirmed before the static_cast below, which does no check of its own.
  ASSERT_EQ(upgrade->getClass(), ccUpgrade);
  EXPECT_EQ(static_cast<const UpgradeCommandType *>(upgrade)->getProducedUpgrade()->getName(false),
            "kite_rigging");
  // An upgrade the unit does not offer is passed over without an error, and the queue stays at 2.
  // This differs from an unknown name in givePositionCommand, which throws.
  w.giveUpgradeCommand(yard->getId(), "no_such_upgrade");
  EXPECT_EQ(yard->getCommandSize(), 2u);
  w.giveAttackStoppedCommand(lookout->getId(), "guard", false);
  ASSERT_NE(lookout->getCurrentCommand(), nullptr);
  EXPECT_EQ(lookout->getCurrentCommand()->getCommandType()->getName(false), "guard");
  // Nothing so far has gone through the commander, so the single entry expected below belongs to
  // the morph.
  EXPECT_EQ(match->recordingCommander->calls.size(), 0u);

  // The morph alone goes through the commander, as a player's order with no target or group.
  w.morphToUnit(lookout->getId(), "fortify", false);
  ASSERT_EQ(match->recordingCommander->calls.size(), 1u);
  // A reference into the vector: the next recorded order may move the elements, so call must not
  // be used after that. Its last use comes before the morph that is made to fail.
  const CommanderCall &call = match->recordingCommander->calls[0];
  EXPECT_EQ(call.unit, lookout);
  EXPECT_EQ(call.commandType->getName(false), "fortify");
  EXPECT_EQ(call.pos, lookout->getPos());
  EXPECT_EQ(call.unitType->getName(false), "bastion");
  EXPECT_EQ(call.facing, 0);
  EXPECT_FALSE(call.tryQueue);
  EXPECT_EQ(call.target, nullptr);
  EXPECT_EQ(call.groupId, -1);
  // A missing unit and an unknown morph are both passed over quietly; the count stays at 1.
  w.morphToUnit(77, "fortify", false);
  w.morphToUnit(lookout->getId(), "no_such_morph", false);
  EXPECT_EQ(match->recordingCommander->calls.size(), 1u);
  match->recordingCommander->failWith = "refused";
  // The flag is raised by hand so that the check after the failure means something: the refusal
  // has to clear it, or the unit would go on skipping its command checks.
  lookout->setIgnoreCheckCommand(true);
  try {
    w.morphToUnit(lookout->getId(), "fortify", true);
    ADD_FAILURE() << "accepted";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    // The commander throws a plain std::runtime_error and the script receives a
    // korvane_runtime_error that still begins with the same words.
    EXPECT_EQ(std::string(e.what()).rfind("refused", 0), 0u);
  }
  EXPECT_FALSE(lookout->getIgnoreCheckCommand());
  // A client runs the same script, but only the host's order goes out: once for every peer.
  match->recordingCommander->failWith = nullptr;
  // The manager is a single shared object and takes over the client interface. It has to be ended
  // again, or what follows would run as a client too.
  NetworkManager::getInstance().adoptGameNetworkInterface(
      nrClient, std::make_unique<KorvaneTest::ScriptedClient>());
  w.morphToUnit(lookout->getId(), "fortify", true);
  NetworkManager::getInstance().end();
  // The two entries are the first fortify and the refused one, which was recorded before it threw.
  // The client's call adds none.
  EXPECT_EQ(match->recordingCommander->calls.size(), 2u);

  // Each call draws a new number, so a script can tie several orders together as one group.
  EXPECT_EQ(w.getNextCommandGroupId(), 1u);
  EXPECT_EQ(w.getNextCommandGroupId(), 2u);
}

TEST_F(WorldScriptFacadeTest, AClientMarksAMorphToForceAsTheHostDoes) {
  World &w = scriptedWorld();
  // A second fortify after the pack's own, whose bastion requirement the faction lacks: the
  // host forces it, and the client, which leaves the orders to the host, must mark it alike.
  UnitType &type = typeOf(0, "lookout");
  // Holds a single morph command with the same name as the pack's own fortify, but with a bastion
  // as a unit requirement.
  const std::string file = KorvaneTest::writeFile(
      KorvaneTest::scratchDir() + "required_fortify.xml",
      "<unit><commands><command><type value=\"morph\"/><name value=\"fortify\"/>"
      "<image path=\"images/to_bastion.png\"/><unit-requirements><unit name=\"bastion\"/>"
      "</unit-requirements><upgrade-requirements/><morph-skill value=\"fortify\"/>"
      "<morph-unit name=\"bastion\"/><discount value=\"0\"/></command></commands></unit>");
  LoadedFileList files;
  // Inserting at the current command count appends, so the new command stands behind the pack's
  // fortify. This is done before the units are placed, so both have the changed type from the
  // start.
  KorvaneTest::TechTypeBuilder::insertCommands(type, file, type.getCommandTypeCount(),
                                               w.getTechTree(), w.getFaction(0)->getType(), files);
  // Two separate units of the same type, because the order changes the unit: the host's call must
  // not leave its mark on the one used for the client.
  Unit *onHost = placed(0, "lookout", Vec2i(4, 20));
  Unit *onClient = placed(0, "lookout", Vec2i(10, 20));
  w.morphToUnit(onHost->getId(), "fortify", true);
  NetworkManager::getInstance().adoptGameNetworkInterface(
      nrClient, std::make_unique<KorvaneTest::ScriptedClient>());
  w.morphToUnit(onClient->getId(), "fortify", true);
  NetworkManager::getInstance().end();
  // The host's flag is checked for true first. Otherwise the comparison below would also hold if
  // neither side had marked its unit.
  EXPECT_TRUE(onHost->getIgnoreCheckCommand());
  EXPECT_EQ(onClient->getIgnoreCheckCommand(), onHost->getIgnoreCheckCommand());
}

TEST_F(WorldScriptFacadeTest, ResourcesAndMacros) {
  World &w = scriptedWorld();
  // The hall gives faction 1 room to store ore, 1000 as the checks below show.
  placed(1, "hearth_hall", Vec2i(20, 20));
  const int before = w.getResourceAmount("ore", 1);
  // A negative amount takes away, with no separate call for it.
  w.giveResource("ore", 1, -3);
  EXPECT_EQ(w.getResourceAmount("ore", 1), before - 3);
  // No more than the faction can store.
  w.giveResource("ore", 1, 100000);
  EXPECT_EQ(w.getResourceAmount("ore", 1), 1000);
  EXPECT_THROW(w.giveResource("no_such_resource", 1, 1), std::exception);
  // A script's amounts at the ends of int: the sums stay at the ends rather than wrap.
  constexpr int most = 2147483647, least = -2147483647 - 1;
  // With 1000 in stock this sum does not fit an int. It must end at the store's limit and not turn
  // negative.
  w.giveResource("ore", 1, most);
  EXPECT_EQ(w.getResourceAmount("ore", 1), 1000);
  // The first call leaves 1000 - 2147483648 = -2147482648. The second would go below the smallest
  // int and stops there. There is no lower limit at zero.
  w.giveResource("ore", 1, least);
  w.giveResource("ore", 1, least);
  EXPECT_EQ(w.getResourceAmount("ore", 1), least);
  // Quarters are not held to the store's limit as ore is, so after two gifts the amount rests at
  // the largest int.
  w.giveResource("quarters", 1, most);
  w.giveResource("quarters", 1, most);
  EXPECT_EQ(w.getResourceAmount("quarters", 1), most);

  // The match's own settings, to read and to change; none without a match.
  EXPECT_EQ(w.getGameSettings(), match->getGameSettings());
  // Changes the settings through the returned pointer. The macro follows at once, which shows that
  // it is the match's own object and not a copy.
  w.getGameSettings()->setScenarioDir("scenarios/cove/cove.xml");
  // The macro gives the folder of the scenario file, with the slash at its end:
  // "scenarios/cove/cove.xml" becomes "scenarios/cove/".
  EXPECT_EQ(w.getSystemMacroValue("$SCENARIO_PATH"), "scenarios/cove/");
  w.getGameSettings()->setScenarioDir("scenarios/harbour/harbour.xml");
  EXPECT_EQ(World().getGameSettings(), nullptr);
  EXPECT_EQ(w.getSystemMacroValue("$SCENARIO_PATH"), "scenarios/harbour/");
  // A macro may be followed by more text, which is kept. HOME has to be set where the tests run,
  // as the expected value is built from it.
  EXPECT_EQ(w.getSystemMacroValue("$HOME/maps"), std::string(std::getenv("HOME")) + "/maps");
  // An unknown key, like text without any macro, gives an empty string and not the input back.
  EXPECT_EQ(w.getSystemMacroValue("$NO_SUCH_KEY"), "");
  EXPECT_EQ(w.getSystemMacroValue("plain text"), "");
}

// Calls each of these script functions on a real unit and compares the complete record, so a call
// that is missing, doubled or out of order shows up.
TEST_F(WorldScriptFacadeTest, SelectionMarkersConsolePauseAndVideoAreTheMatchs) {
  World &w = scriptedWorld();
  Unit *halberdier = placed(0, "halberdier", Vec2i(8, 8));
  const std::string id = std::to_string(halberdier->getId());
  EXPECT_TRUE(w.selectUnit(halberdier->getId()));
  w.addUnitToGroupSelection(halberdier->getId(), 3);
  w.removeUnitFromGroupSelection(halberdier->getId(), 3);
  w.recallGroupSelection(3);
  // The first argument becomes the pause flag and the other three flags come out false, recorded
  // as "pause 1000".
  w.togglePauseGame(true, false);
  w.playStaticVideo("intro.ogv");
  w.playStreamingVideo("loop.ogv");
  w.stopStreamingVideo("loop.ogv");
  w.stopAllVideo();
  EXPECT_EQ(match->calls, (std::vector<std::string>{
                              "select " + id, "group add " + id + " 3", "group remove " + id + " 3",
                              "recall 3", "pause 1000", "video intro.ogv", "stream video loop.ogv",
                              "stop video loop.ogv", "stop all video"}));

  w.highlightUnit(halberdier->getId(), 2.0f, 0.5f, Vec4f(1, 0, 0, 1));
  // The entry has to exist before at() reads it on the next line, which would throw for a missing
  // id.
  ASSERT_EQ(match->getUnitHighlightList().count(halberdier->getId()), 1u);
  EXPECT_EQ(match->getUnitHighlightList().at(halberdier->getId()).radius, 2.0f);
  w.unhighlightUnit(halberdier->getId());
  EXPECT_EQ(match->getUnitHighlightList().count(halberdier->getId()), 0u);

  // Markers sit on the surface cell, at its vertex, for the faction's player.
  const SurfaceCell *sc = w.getMap()->getSurfaceCell(3, 2);
  // The marked cell (7, 5) lies on surface cell (3, 2), since 7 / 2 = 3 and 5 / 2 = 2 in whole
  // numbers. The position takes x and z of the vertex, cut to integers.
  const std::string at =
      Vec2i(static_cast<int>(sc->getVertex().x), static_cast<int>(sc->getVertex().z)).toString();
  // addCellMarker takes no lifetime from the script and its marker gets 200.
  w.addCellMarker(Vec2i(7, 5), 1, "ford", "unused.png");
  // Here -1 stands for no faction and is accepted, while an index past the last faction is an
  // error. The lifetime of 4 is passed on as given.
  w.showMarker(Vec2i(7, 5), -1, "look", 4);
  // A lifetime of 0 does not mean gone at once: the marker gets the same 200 as one from
  // addCellMarker.
  w.showMarker(Vec2i(7, 5), 0, "once", 0);
  w.removeCellMarker(Vec2i(7, 5), -1);
  EXPECT_EQ(match->markers,
            (std::vector<std::string>{"mark " + Vec2i(3, 2).toString() + " at " + at +
                                          " faction 1 player 1 note ford "
                                          "life 200",
                                      "show " + Vec2i(3, 2).toString() + " at " + at +
                                          " faction -1 player -1 note look "
                                          "life 4",
                                      "show " + Vec2i(3, 2).toString() + " at " + at +
                                          " faction 0 player 0 note once "
                                          "life 200",
                                      "remove " + Vec2i(3, 2).toString() + " faction -1"}));

  // The first text is a key and goes to the scenario messages; the raw one goes out word for word
  // as a white line, with no sound and no player.
  w.addConsoleText("harbourWelcome");
  w.addConsoleRawText("plain words");
  EXPECT_EQ(scriptConsole->scenarioKeys, std::vector<std::string>{"harbourWelcome"});
  EXPECT_EQ(scriptConsole->lines,
            std::vector<std::string>{"plain words sound 0 player -1 colour " +
                                     Vec4f(1, 1, 1, 1).toString() + " team 0 clear 0"});
}

TEST_F(WorldScriptFacadeTest, AStaticSoundIsLoadedOnceAndNamesThatLeaveTheirFolderAreRefused) {
  World &w = scriptedWorld();
  // Has to exist before the first sound is played, so that the plays land in its list.
  KorvaneTest::RecordingSoundRenderer sound;
  w.playStaticSound("sounds/bell.wav");
  w.playStaticSound("sounds/bell.wav");
  // One sound is loaded but played twice, and both plays hand over the same object: the file name
  // serves as the key.
  EXPECT_EQ(w.getStaticSoundCount(), 1u);
  ASSERT_EQ(sound.played.size(), 2u);
  EXPECT_EQ(sound.played[0], sound.played[1]);
  w.playStaticSound("sounds/horn.wav");
  EXPECT_EQ(w.getStaticSoundCount(), 2u);

  // Climbs at the start, in the middle, with backslashes and as the whole name. The sound and the
  // video path are both tried, as each takes names from scripts.
  for (const char *name : {"../../etc/passwd", "sounds/../../x.wav", "sounds\\..\\x.wav", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(w.playStaticSound(name), Shared::Platform::korvane_runtime_error);
    EXPECT_THROW(w.playStreamingVideo(name), Shared::Platform::korvane_runtime_error);
  }
  // Nor may a name start at a root or reach the player's own folders through a tag.
  const struct {
    // The name exactly as a script would write it; the error repeats it unchanged after the
    // reason.
    const char *name;
    const char *reason;
  } foreign[] = {
      {"/etc/passwd", "(it is an absolute path)"},
      {"\\share\\x.wav", "(it is an absolute path)"},
      {"C:/x.wav", "(it is an absolute path)"},
      {"$HOME/.ssh/id_rsa", "(the path tag $HOME names no content folder)"},
      {"~/x.wav", "(the path tag ~/ names no content folder)"},
      {"%%USERPROFILE%%/x.wav", "(the path tag %%USERPROFILE%% names no content folder)"},
      {"{HOMEPATH}/x.wav", "(the path tag {HOMEPATH} names no content folder)"},
      {"sounds/$USERNAME.wav", "(the path tag $USERNAME names no content folder)"},
      // The video back end opens addresses: no peer may be made to fetch one.
      {"http://127.0.0.1:1/x.ogv", "(it names a network address)"},
      {"file:x.ogv", "(it names a network address)"},
      {"{SCENARIOPATH}sounds/rtsp://host/x", "(it names a network address)"},
      // No application path is set here: the tag leaves the absolute rest as it stands.
      {"{APPLICATIONPATH}/etc/passwd", "(it is an absolute path)"},
  };
  for (const auto &f : foreign) {
    SCOPED_TRACE(f.name);
    // Every name goes through all four play functions, 12 x 4 = 48 refusals. The temporary vector
    // lives until the loop ends, so holding its elements by reference is fine.
    for (const auto &play : std::vector<std::function<void(const std::string &)>>{
             [&](const std::string &n) { w.playStaticSound(n); },
             [&](const std::string &n) { w.playStreamingSound(n); },
             [&](const std::string &n) { w.playStaticVideo(n); },
             [&](const std::string &n) { w.playStreamingVideo(n); }}) {
      EXPECT_THAT(KorvaneTest::errorMessageOf([&] { play(f.name); }),
                  testing::HasSubstr(std::string("Invalid file name from a script ") + f.reason +
                                     ": " + f.name));
    }
  }
  // Still the bell and the horn: a refused name is turned away before a sound is stored for it,
  // and before any video reaches the match.
  EXPECT_EQ(w.getStaticSoundCount(), 2u);
  EXPECT_TRUE(match->calls.empty());
  // Dots inside a name are no climb.
  w.playStaticSound("sounds/bell..wav");
  EXPECT_EQ(w.getStaticSoundCount(), 3u);
  // A folder that a tag names may lie above: only what the script wrote itself is checked.
  Shared::Util::Properties::setApplicationPath("../data");
  // The tag becomes "../data", giving "../data/intro.ogv". The climb in it comes from the
  // program's own setting, so it passes, whereas the same dots written by the script would be
  // refused.
  w.playStaticVideo("{APPLICATIONPATH}/intro.ogv");
  // These paths are static and outlast the test, so each is emptied again as soon as it has been
  // used.
  Shared::Util::Properties::setApplicationPath("");
  Shared::Util::Properties::setScenarioPath("scenarios/ford/");
  w.playStreamingVideo("{SCENARIOPATH}outro.ogv");
  Shared::Util::Properties::setScenarioPath("");
  EXPECT_EQ(match->calls, (std::vector<std::string>{"video ../data/intro.ogv",
                                                    "stream video scenarios/ford/outro.ogv"}));
}

// Dumps the same unchanged world four times: to the console, to a file under the user data folder,
// to the logs folder and to a folder that does not exist. The returned path is checked each time.
TEST_F(WorldScriptFacadeTest, TheDumpWritesTheFactionsAndSavesTheMatchBeside) {
  World &w = scriptedWorld();
  Unit *doomed = placed(1, "delver", Vec2i(20, 20));
  // Puts one unit on the list of those to be removed, so that the last section of the dump has an
  // entry to show.
  doomed->setToBeUndertaken(true);
  KorvaneTest::overrideGameSettings({{"DebugWorldLogFile", "world-dump.log"},
                                     {"UserData_Root", KorvaneTest::scratchDir().c_str()}});
  const std::string expectedPath = KorvaneTest::scratchDir() + "/world-dump.log";
  // Clears away what an earlier run may have left, so that the check for a missing file below
  // tells something about this dump.
  std::remove(expectedPath.c_str());

  testing::internal::CaptureStdout();
  EXPECT_EQ(w.dumpWorldToLog(true), expectedPath);
  const std::string console = testing::internal::GetCapturedStdout();
  // With true the dump goes to the console alone; the path is still returned, but no file is made.
  EXPECT_FALSE(std::filesystem::exists(expectedPath));
  // Compares the first 200 characters of both texts. The expected one is cut as well, because its
  // length depends on the number printed for the control type.
  EXPECT_EQ(console.substr(0, 200),
            std::string("World debug information:\n========================\n"
                        "Faction detail for index: 0\n--------------------------\n"
                        "FactionName = brinefolk\nFactionIndex = 0\nteamIndex = 0\n"
                        "startLocationIndex = 0\nthisFaction = 1\ncontrol = " +
                        std::to_string(w.getFaction(0)->getControlType()) + "\n")
                .substr(0, 200));
  EXPECT_NE(console.find("Faction detail for index: 1\n--------------------------\n"
                         "FactionName = emberkin\nFactionIndex = 1\nteamIndex = 1\n"
                         "startLocationIndex = 1\nthisFaction = 0\ncontrol = " +
                         std::to_string(w.getFaction(1)->getControlType()) + "\n"),
            std::string::npos);

  EXPECT_EQ(w.dumpWorldToLog(false), expectedPath);
  const std::string text = KorvaneTest::readFile(expectedPath);
  // The factions' parts come from their own toString, so this checks the frame around them:
  // headings, order and line ends. The unit's name follows its index with nothing between them.
  const std::string expected =
      "World debug information:\n========================\n"
      "Faction detail for index: 0\n--------------------------\n" +
      w.getFaction(0)->toString() + "\nFaction detail for index: 1\n--------------------------\n" +
      w.getFaction(1)->toString() +
      "\nUndertake stats:\nFaction: brinefolk\nFaction: emberkin\nUndertake unit index = 0" +
      doomed->getFullName() + "\n";
  EXPECT_EQ(text, expected);
  // Each dump saves the match too, even the one that goes to the console, so two dumps have made
  // two entries.
  EXPECT_EQ(match->calls, (std::vector<std::string>{"save saved/korvane-saved.xml",
                                                    "save saved/korvane-saved.xml"}));

  // The writable logs folder, when there is one, comes first.
  const std::string logs = KorvaneTest::scratchDir() + "/logs";
  std::filesystem::create_directories(logs);
  // Registers the folder as the place for logs. It now takes precedence over the user data folder,
  // which is still set.
  KorvaneTest::setPathCache("logs", logs);
  EXPECT_EQ(w.dumpWorldToLog(false), logs + "/world-dump.log");
  EXPECT_EQ(KorvaneTest::readFile(logs + "/world-dump.log"), expected);
  // Takes the logs folder out again; otherwise the next case would still write there and not try
  // the missing folder.
  KorvaneTest::setPathCache("logs", "");

  // A file that cannot be written still gives its path, and the error log says so.
  KorvaneTest::overrideGameSettings({{"UserData_Root", "/no/such/folder"}});
  // The path is checked inside the lambda while the error log is being captured, so one call gives
  // both the return value and the message.
  const std::string errors = KorvaneTest::errorLogWhile(
      [&] { EXPECT_EQ(w.dumpWorldToLog(false), "/no/such/folder/world-dump.log"); });
  EXPECT_NE(errors.find("Cannot write the world debug dump to [/no/such/folder/world-dump.log]"),
            std::string::npos);
  // Sets both overrides back to empty, so that later tests do not inherit the log name or the
  // missing folder.
  KorvaneTest::overrideGameSettings({{"DebugWorldLogFile", ""}, {"UserData_Root", ""}});
}

}  // namespace
