// Units in a running game on a small map: construction from the unit's own generator, the
// progress step of a world update, positions and targets, the lifecycle with the faction's ledger,
// the map's placement writes, commands and their saved form. The knight of the faction "north"
// is loaded from a file built per case; the game, world and script manager are the fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "global/game_constants.h"
#include "match_kit/map_builder.h"
#include "running_unit_support.h"
#include "support/game_context_fakes.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_observer.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "util/deterministic_math.h"
#include "util/random_gen.h"
#include "vrell_game/types/unit_data_support.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using Shared::Graphics::Vec2i;
using TechDataTest::commandXml;
using TechDataTest::skillXml;
using testing::HasSubstr;

namespace {

using namespace RunningUnitTest;

// Adds nothing to the shared fixture and just gives these tests a suite of their own.
class UnitLifecycleTest : public RunningUnitFixture {};

TEST_F(UnitLifecycleTest, ConstructionDrawsFromTheGeneratorSeededWithTheId) {
  const UnitType &knight = mobile();
  auto unit = std::unique_ptr<Unit>(construct(77, knight, Vec2i(3, 4), 2));
  // A second generator with the same seed replays the unit's draws, so the expected values need no
  // literals.
  Shared::Util::RandomGen replica;
  replica.init(77);
  EXPECT_EQ(unit->getPathFindRefreshCellCount(), replica.randRange(10, 20));
  // Seeded again because the refresh count and the rotation each equal the first draw after
  // seeding. Without this the rotation would be compared with the second draw.
  replica.init(77);
  const float rotation = static_cast<float>(replica.randRange(-5, 5));
  // The facing of 2 passed to construct has no influence on a mobile unit.
  EXPECT_EQ(unit->getRotation(), rotation) << "a mobile unit takes its rotation from one draw";
  EXPECT_EQ(unit->getTargetRotation(), rotation);
  EXPECT_EQ(unit->getLastRotation(), rotation);
  EXPECT_EQ(unit->getHp(), 100 / 20);
  EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
  EXPECT_EQ(unit->getMeetingPos(), Vec2i(3, 4));
  // Construction already enters the unit among the living ones, while the faction's count changes
  // with create alone.
  EXPECT_TRUE(faction->isUnitInLivingUnits(unit.get()));
  EXPECT_EQ(faction->getUnitCount(), 0) << "not created yet";
  // Destroyed before the next unit file is loaded, because the load replaces the faction the unit
  // belongs to.
  unit.reset();

  const UnitType &building = knightType({.skills = buildingSkills});
  std::unique_ptr<Unit> hall(construct(5, building, Vec2i(0, 0), 3));
  // Each facing is a quarter turn, so facing 3 gives 3 * 90 = 270 degrees with no random draw.
  EXPECT_EQ(hall->getRotation(), 270.0f) << "a building keeps its facing";

  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { construct(6, building, Vec2i(16, 0)); }),
            "#2 Invalid path position = " + Vec2i(16, 0).toString());
}

TEST_F(UnitLifecycleTest, TheProgressStepFollowsSpeedAndFactors) {
  // The step is speed times 25, scaled by both factors over 100000 and truncated. Speed 100 gives
  // 2500; with the diagonal factor 70999 it is 1774.975, so 1774; with a height factor of 20000 it
  // is 500. A positive speed moves by at least 1 even if the product is below that, while speed 0
  // stays at 0.
  struct Case {
    int64_t speed, diagonal, height, step;
  } cases[] = {
      {100, 100000, 100000, 2500},
      {100, 70999, 100000, 1774},
      {325, 100000, 100000, 8125},
      {0, 100000, 100000, 0},
      {1, 1, 1, 1},
      {100, 100000, 20000, 500},
  };
  for (const Case &c : cases) {
    // The progress passed in is 10, and the step is added to it.
    EXPECT_EQ(Unit::computeProgressStep(10, 40, c.speed, c.diagonal, c.height), 10 + c.step)
        << c.speed << " " << c.diagonal << " " << c.height;
  }

  const UnitType &knight = mobile();
  std::unique_ptr<Unit> unit(construct(1, knight, Vec2i(2, 2)));
  EXPECT_EQ(unit->getHeightFactor(), 100000) << "not moving";
  // The height factor looks at the cells just while the unit moves; with another skill it is a
  // flat 100000.
  unit->setCurrSkill(scMove);
  map()->getCell(2, 2)->setHeight(10.0f);
  unit->setTargetPos(Vec2i(3, 2));
  EXPECT_EQ(unit->getHeightFactor(), 100002) << "downhill is faster";
  // Reverses the walk: the target is now the raised cell, so the factor drops as far below 100000
  // as it was above.
  unit->setPos(Vec2i(3, 2));
  unit->setTargetPos(Vec2i(2, 2));
  EXPECT_EQ(unit->getHeightFactor(), 99998);
  // Position and target stay the same and only the ground changes. The factor has to follow at
  // once, so a value remembered for this pair of cells must not outlive a change of height.
  map()->getCell(3, 2)->setHeight(10.0f);
  EXPECT_EQ(unit->getHeightFactor(), 100000) << "the same cells, at new heights";
  map()->getCell(3, 2)->setHeight(0.0f);
  EXPECT_EQ(unit->getHeightFactor(), 99998);
  EXPECT_EQ(unit->getDiagonalFactor(), 100000);
  // The step from (3, 2) to (4, 3) changes both coordinates, which lowers the factor from 100000
  // to 70999.
  unit->setPos(Vec2i(4, 3));
  EXPECT_EQ(unit->getDiagonalFactor(), 70999);

  unit->setCurrSkill(scStop);
  EXPECT_EQ(unit->getUpdateProgress(), unit->getCurrSkill()->getSpeed() * 25);
  // With the flag set the skill's own speed is ignored and 325 is used instead: 325 * 25 = 8125.
  unit->setChangedActiveCommand(true);
  EXPECT_EQ(unit->getUpdateProgress(), 8125) << "a replaced command runs at 325";
  // setProgress accepts the value; the check happens in the next getUpdateProgress, which throws.
  unit->setProgress(100001);
  EXPECT_THAT(errorOf([&] { unit->getUpdateProgress(); }), HasSubstr("progress = [100001]"));
}

TEST_F(UnitLifecycleTest, PositionsTargetsAndCellsFollowTheMap) {
  const UnitType &knight = mobile();
  std::unique_ptr<Unit> unit(construct(1, knight, Vec2i(4, 4)));
  // The meeting position is the new position less one on both axes, held inside the map. From (0,
  // 0) it stays (0, 0), from (5, 7) it becomes (4, 6).
  unit->setPos(Vec2i(0, 0));
  EXPECT_EQ(unit->getMeetingPos(), Vec2i(0, 0)) << "clamped, not (-1, -1)";
  EXPECT_EQ(unit->getLastPos(), Vec2i(4, 4));
  unit->setPos(Vec2i(5, 7));
  EXPECT_EQ(unit->getMeetingPos(), Vec2i(4, 6));

  unit->setTargetPos(Vec2i(9, 3));
  namespace DetMath = Shared::Util::DetMath;
  // From (5, 7) to (9, 3) the difference is (4, -4), about 135 degrees. The comparison is exact,
  // so it has to use the deterministic atan2 and the same rounded constant, in the same order of
  // operations.
  EXPECT_EQ(unit->getTargetRotation(), DetMath::atan2(4.0f, -4.0f) * 360.0f / 6.283185f);
  const float before = unit->getTargetRotation();
  // A target outside the map is refused before anything is written, so rotation and target keep
  // their earlier values.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { unit->setTargetPos(Vec2i(-1, 3)); }),
            "#4 Invalid path position = " + Vec2i(-1, 3).toString());
  EXPECT_EQ(unit->getTargetRotation(), before);
  EXPECT_EQ(unit->getTargetPos(), Vec2i(9, 3));
  unit->setMeetingPos(Vec2i(40, -3));
  EXPECT_EQ(unit->getMeetingPos(), Vec2i(15, 0)) << "clamped instead of refused";
  unit.reset();

  // Only the two cells at the same distance from the centre are occupied: x decides.
  const UnitType &cross = knightType(
      {.parameterEdits = {"<size value=\"3\"/>",
                          "<cellmap value=\"true\"><row value=\"010\"/><row value=\"100\"/>"
                          "<row value=\"000\"/></cellmap>"},
       .skills = mobileSkills});
  std::unique_ptr<Unit> crossUnit(construct(2, cross, Vec2i(6, 6)));
  EXPECT_EQ(crossUnit->getCellPos(), Vec2i(6, 7));
  EXPECT_EQ(crossUnit->getCenteredPos(), Vec2i(7, 7));
}

TEST_F(UnitLifecycleTest, AirUnitsRiseOverTallUnitsAndTheTiltStepsOneDegree) {
  const UnitType &flyer = mobile({"<fields><field value=\"air\"/></fields>"});
  // Loading a ground unit replaces the fixture's faction, so the flyer's faction is moved aside to
  // outlive the loop.
  auto flyerFaction = std::move(faction);
  // Standing under the flyer, a unit of height 20 gives a lift of 15 and one of height 4 gives 5.
  struct Case {
    int height;
    float lift;
  } cases[] = {{20, 15.0f}, {4, 5.0f}};
  for (const Case &c : cases) {
    const UnitType &ground = mobile({"<height value=\"" + std::to_string(c.height) + "\"/>"});
    Unit *standing = created(1, ground, Vec2i(5, 5));
    // Constructed over the very cell the ground unit stands on. It is not created, so it writes
    // nothing to the map.
    Unit air(2, new UnitPathBasic(), Vec2i(5, 5), &flyer, flyerFaction.get(), map(), 0);
    EXPECT_EQ(air.getCurrVectorFlat().y, c.lift) << c.height;
    EXPECT_EQ(air.getCurrField(), fAir);
    // The cells are cleared before the faction is released, so that no pointer to the ground unit
    // stays in the map when the next round uses (5, 5) again.
    map()->clearUnitCells(standing, Vec2i(5, 5));
    faction.reset();
  }

  // Put back because construct builds its units for the fixture's current faction.
  faction = std::move(flyerFaction);
  std::unique_ptr<Unit> unit(construct(3, flyer, Vec2i(4, 4)));
  // Surface cell (2, 3) lies under cell (4, 6), half of it on each axis. The slanted normal asks
  // for a tilt of 45 degrees around z, of which each call covers one.
  map()->getSurfaceCell(2, 3)->setNormal(Shared::Graphics::Vec3f(1.0f, 1.0f, 0.0f));
  unit->setPos(Vec2i(4, 6));
  unit->updateTerrainTilt();
  namespace DetMath = Shared::Util::DetMath;
  EXPECT_EQ(unit->getTargetRotationZ(), -(DetMath::atan2(1.0f, 1.0f) * 360.0f / 6.283185f));
  EXPECT_EQ(unit->getRotationZ(), -1.0f) << "at most one degree per call";
  unit->updateTerrainTilt();
  EXPECT_EQ(unit->getRotationZ(), -2.0f);
}

TEST_F(UnitLifecycleTest, CreationBirthDeathAndUndertakingKeepTheLedger) {
  const UnitType &building = knightType(
      {.parameterEdits = {"<resource-requirements><resource name=\"housing\" amount=\"1\"/>"
                          "<resource name=\"ore\" amount=\"30\"/></resource-requirements>",
                          "<resources-stored><resource name=\"ore\" amount=\"100\"/>"
                          "</resources-stored>",
                          "<size value=\"2\"/>"},
       .skills = buildingSkills});
  // With size 2 the building covers (2, 2) to (3, 3), so looking at (3, 3) also checks the far
  // corner of its footprint.
  Unit *hall = construct(9, building, Vec2i(2, 2));
  // A starting unit is charged for housing although none is in stock, which takes it to -1; the 30
  // ore are not asked for.
  hall->create(true);
  EXPECT_EQ(faction->findUnit(9), hall);
  EXPECT_EQ(map()->getCell(3, 3)->getUnit(fLand), hall);
  EXPECT_EQ(stock("housing"), -1) << "a starting unit pays its static costs";
  EXPECT_EQ(stock("ore"), 0) << "but nothing else";

  // Emptied so that the trigger found below can come from born alone.
  game->recordingScriptManager->triggerEvents.clear();
  // Birth is the point where the store starts to count and where the hit points rise from 5 to the
  // full 100. Before it the building holds its cells but adds no capacity.
  hall->born(nullptr);
  EXPECT_EQ(faction->getStoreAmount(resourceType("ore")), 100);
  EXPECT_EQ(hall->getHp(), 100);
  EXPECT_EQ(hall->getCurrSkill()->getClass(), scStop);
  EXPECT_THAT(game->recordingScriptManager->triggerEvents,
              testing::Contains(std::make_pair(static_cast<const Unit *>(hall), 1)));

  RecordingObserver observer;
  hall->addObserver(&observer);
  UnitReference reference(hall);
  // The unit is marked as not alive before kill. Kill then frees the cells, returns the housing
  // from -1 to 0, takes the 100 ore of capacity away and tells the observer once.
  hall->setAlive(false);
  hall->kill();
  EXPECT_EQ(map()->getCell(3, 3)->getUnit(fLand), nullptr);
  EXPECT_EQ(stock("housing"), 0) << "a recouped static cost comes back";
  EXPECT_EQ(faction->getStoreAmount(resourceType("ore")), 0);
  EXPECT_EQ(hall->getCurrSkill()->getClass(), scDie);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].first, 0);
  EXPECT_EQ(unitUpdater->precacheRemoved, std::vector<Unit *>{hall});
  // Half the hit points are gone, which would count as damage on a living unit.
  hall->setHp(50);
  EXPECT_FALSE(hall->isDamaged()) << "a dead unit is never repaired";

  EXPECT_EQ(reference.getUnit(), hall);
  // A reference still finds the unit after kill and loses it here. Undertaking also takes it off
  // the living list, so deleting comes after this call.
  hall->undertake();
  EXPECT_EQ(reference.getUnit(), nullptr);
  EXPECT_FALSE(faction->isUnitInLivingUnits(hall));
  delete hall;

  // Killed while being built: every positive static cost comes back, the store stays.
  Unit *site = construct(10, building, Vec2i(6, 6));
  // This way of creating charges no housing, so the refund at the kill lifts the stock from 0 to
  // 1.
  site->create(false);
  site->setCurrSkill(scBeBuilt);
  site->kill();
  EXPECT_EQ(stock("housing"), 1);
  EXPECT_EQ(faction->getStoreAmount(resourceType("ore")), 0) << "an unfinished unit stored nothing";
}

TEST_F(UnitLifecycleTest, StuckAndHarvestMemoryDrawAndMarkDeterministically) {
  const UnitType &knight = mobile();
  std::unique_ptr<Unit> unit(construct(12, knight, Vec2i(2, 2)));
  Shared::Util::RandomGen replica;
  replica.init(12);
  // Skips the draw that went into the start rotation, so that replica and unit stand at the same
  // place in their sequences.
  replica.randRange(-5, 5);
  game->fakeWorld->setFrameCount(350);
  for (int i = 0; i < 6; ++i) {
    // Each call takes one draw from 2 to 6 and compares frame 350 with a hundred times that
    // number: 4, 5 and 6 give true, 2 and 3 give false. A further call to wasStuckRecently would
    // shift the draws that follow.
    EXPECT_EQ(unit->wasStuckRecently(), 350 <= replica.randRange(2, 6) * 100) << i;
  }

  const Vec2i target(7, 7);
  game->fakeWorld->setFrameCount(1000);
  unit->setLastHarvestResourceTarget(&target);
  // One frame short of five seconds after the target was first set, so the target is not bad yet.
  // The repeated call has not restarted the count, as the next one, exactly at five seconds, marks
  // it.
  game->fakeWorld->setFrameCount(1000 + GameConstants::updateFps * 5 - 1);
  unit->setLastHarvestResourceTarget(&target);
  EXPECT_FALSE(unit->isBadHarvestPos(target, false));
  game->fakeWorld->setFrameCount(1000 + GameConstants::updateFps * 5);
  unit->setLastHarvestResourceTarget(&target);
  EXPECT_TRUE(unit->isBadHarvestPos(target, false));

  Cell cell;
  cell.setUnit(fLand, unit.get());
  EXPECT_FALSE(cell.isFree(fLand));
  // The cell still holds the unit; a dead count above zero is what makes it free.
  unit->setDeadCount(3);
  EXPECT_TRUE(cell.isFree(fLand)) << "a decaying unit blocks nothing";
}

TEST_F(UnitLifecycleTest, PlacementTestsTheWholeFootprintBeforeWriting) {
  const UnitType &big = mobile({"<size value=\"2\"/>"});
  Unit *standing = created(1, big, Vec2i(4, 4));
  Unit *other = construct(2, big, Vec2i(0, 0));
  // The standing unit covers (4, 4) to (5, 5), so the footprints share the cell (5, 5). For a unit
  // that is not moving this is an error, which names both units.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { map()->putUnitCells(other, Vec2i(5, 5)); }),
            "Trying to move unit [2 - knight] into occupied cell [" + Vec2i(5, 5).toString() +
                "] and field = 0, unit already in cell [1 - knight] ");
  // With size 2 the footprint reaches column 16, one past the edge, although (15, 0) itself is on
  // the map.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { map()->putUnitCells(other, Vec2i(15, 0)); }),
            "isInside(currPos) == false");

  // For a moving unit the same conflict is an ordinary blocked step without an exception. The
  // footprint from (3, 3) to (4, 4) meets the standing unit in its last cell, and even the free
  // cell (3, 3) stays unwritten.
  other->setCurrSkill(scMove);
  map()->putUnitCells(other, Vec2i(3, 3));
  EXPECT_EQ(other->getPos(), Vec2i(0, 0)) << "a blocked step keeps the position";
  EXPECT_EQ(map()->getCell(3, 3)->getUnit(fLand), nullptr) << "and writes no cell";
  EXPECT_EQ(map()->getCell(4, 4)->getUnit(fLand), standing);
  delete other;

  // A cell map of zeros occupies nothing, so getUnit stays null in both rounds while the position
  // is still taken. With allowEmpty the cells record the unit in a separate slot for such units.
  for (bool allowEmpty : {true, false}) {
    const UnitType &hollow =
        mobile({"<size value=\"2\"/>", std::string("<cellmap value=\"true\" allowEmpty=\"") +
                                           (allowEmpty ? "true" : "false") +
                                           "\"><row value=\"00\"/><row value=\"00\"/></cellmap>"});
    std::unique_ptr<Unit> ghost(construct(3, hollow, Vec2i(0, 0)));
    map()->putUnitCells(ghost.get(), Vec2i(8, 8));
    EXPECT_EQ(ghost->getPos(), Vec2i(8, 8));
    for (Vec2i c : {Vec2i(8, 8), Vec2i(9, 9)}) {
      EXPECT_EQ(map()->getCell(c)->getUnitWithEmptyCellMap(fLand),
                allowEmpty ? ghost.get() : nullptr);
      EXPECT_EQ(map()->getCell(c)->getUnit(fLand), nullptr);
    }
    // Cleared while the unit still exists, as it is destroyed at the end of the round.
    map()->clearUnitCells(ghost.get(), Vec2i(8, 8));
    EXPECT_EQ(map()->getCell(8, 8)->getUnitWithEmptyCellMap(fLand), nullptr);
  }
}

TEST_F(UnitLifecycleTest, TheMorphPassReservesOneCellOfTheTargetFootprint) {
  const UnitType &knight = mobile();
  // The morph target, "tower", is named by the faction type without a file of its own.
  KorvaneTest::TechTypeBuilder::setValues(
      KorvaneTest::TechTypeBuilder::unitType(*factions.back(), 2), {.size = 2});
  Unit *worker = created(4, knight, Vec2i(6, 6));
  const CommandType *morph = knight.getFirstCommandTypeOfClass(ccMorph);
  worker->addCommandToQueue(new Command(morph, Vec2i(6, 6)));
  // The morph skill together with the morph order at the front of the queue makes the map work
  // with the target's size.
  worker->setCurrSkill(scMorph);
  // Taken off the map and put down again, so the placement runs with the morph in progress. The
  // footprint of the tower is (6, 6) to (7, 7), but the worker is written to (6, 6) alone.
  map()->clearUnitCells(worker, Vec2i(6, 6));
  map()->putUnitCells(worker, Vec2i(6, 6));
  EXPECT_TRUE(worker->getMorphCellsReserved());
  EXPECT_EQ(map()->getCell(6, 6)->getUnit(fLand), worker);
  for (Vec2i c : {Vec2i(6, 7), Vec2i(7, 6), Vec2i(7, 7)}) {
    EXPECT_EQ(map()->getCell(c)->getUnit(fLand), nullptr);
  }
  // Written by hand into a cell that belongs to the tower's footprint and not to the knight's. If
  // clearing went by the knight's size, the worker would remain here.
  map()->setCellUnit(Vec2i(7, 7), fLand, worker);
  map()->clearUnitCells(worker, Vec2i(6, 6));
  EXPECT_FALSE(worker->getMorphCellsReserved());
  EXPECT_EQ(map()->getCell(7, 7)->getUnit(fLand), nullptr) << "cleared over the target's size";

  Command typeless;
  Command *order = worker->getCurrentCommand();
  // The queue now points to an object on the stack. The real order has to be put back at the end,
  // before typeless goes out of scope.
  worker->replaceCurrCommand(&typeless);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { map()->putUnitCells(worker, Vec2i(6, 6)); }),
            "command->getCommandType() == NULL");
  worker->replaceCurrCommand(order);
}

TEST_F(UnitLifecycleTest, TheLedgerCapsChargesAndRefunds) {
  knightType({.skills = buildingSkills});
  const UnitType &store = loadUnit(
      {.parameterEdits = {"<resources-stored><resource name=\"ore\" amount=\"100\"/>"
                          "<resource name=\"crystal\" amount=\"100\"/>"
                          "<resource name=\"food\" amount=\"100\"/></resources-stored>",
                          "<resource-requirements><resource name=\"ore\" amount=\"50\"/>"
                          "<resource name=\"housing\" amount=\"1\"/>"
                          "<resource name=\"food\" amount=\"3\"/></resource-requirements>"}});
  faction->addStore(&store);
  faction->incResourceAmount(resourceType("food"), 10);
  faction->incResourceAmount(resourceType("ore"), 90);
  // The stock goes from 90 to 100 and the other 40 are lost.
  faction->incResourceAmount(resourceType("ore"), 50);
  EXPECT_EQ(stock("ore"), 100) << "capped by the store";
  faction->incResourceAmount(resourceType("housing"), 90);
  faction->incResourceAmount(resourceType("housing"), 50);
  EXPECT_EQ(stock("housing"), 140) << "static stocks are never capped";
  faction->incResourceAmount(resourceType("housing"), -250);
  EXPECT_EQ(stock("housing"), -110) << "and never floored";

  // Leaves 40 ore against a cost of 50, and housing at -110 is short as well. The charge is all or
  // nothing, so both stocks stay as they are.
  faction->incResourceAmount(resourceType("ore"), -60);
  EXPECT_FALSE(faction->applyCosts(&store, nullptr));
  EXPECT_EQ(stock("ore"), 40) << "nothing charged";
  EXPECT_EQ(stock("housing"), -110);
  // Now 60 ore and 2 housing cover the cost of 50 and 1, which leaves 10 and 1.
  faction->incResourceAmount(resourceType("ore"), 20);
  faction->incResourceAmount(resourceType("housing"), 112);
  EXPECT_TRUE(faction->applyCosts(&store, nullptr));
  EXPECT_EQ(stock("ore"), 10);
  EXPECT_EQ(stock("housing"), 1);
  EXPECT_EQ(stock("food"), 10) << "consumables are charged per interval";
  faction->applyDiscount(&store, 25);
  EXPECT_EQ(stock("ore"), 10 + 12) << "25% of 50, truncated";
  EXPECT_EQ(stock("housing"), 1 + 0) << "25% of 1, truncated";

  // Negative amounts are productions. applyCosts adds the 5 crystal at once but leaves housing
  // alone; applyStaticProduction then brings housing from 1 to 3.
  const UnitType &producer = loadUnit(
      {.parameterEdits = {"<resource-requirements><resource name=\"housing\" amount=\"-2\"/>"
                          "<resource name=\"crystal\" amount=\"-5\"/></resource-requirements>"}});
  EXPECT_TRUE(faction->applyCosts(&producer, nullptr));
  EXPECT_EQ(stock("housing"), 1) << "a static production only counts at birth";
  EXPECT_EQ(stock("crystal"), 5) << "a negative tech cost adds";
  faction->applyStaticProduction(&producer, nullptr);
  EXPECT_EQ(stock("housing"), 3);

  EXPECT_EQ(faction->getResource(nullptr), nullptr);
}

TEST_F(UnitLifecycleTest, CommandsReportPriorityTextAndRoundTrip) {
  const UnitType &knight = mobile();
  Unit *target = created(21, knight, Vec2i(3, 3));
  const CommandType *stop = knight.getFirstCommandTypeOfClass(ccStop);
  const CommandType *move = knight.getFirstCommandTypeOfClass(ccMove);

  // An order aimed at a unit takes that unit's cell as its position, while the original position
  // stays at (0, 0).
  Command stopAtUnit(stop, target);
  EXPECT_EQ(stopAtUnit.getPriority(), 100000);
  EXPECT_EQ(stopAtUnit.getPos(), Vec2i(3, 3));
  EXPECT_EQ(stopAtUnit.getOriginalPos(), Vec2i(0, 0));
  // The cast selects the constructor that takes a unit. With none given the position is (0, 0),
  // and the text below leaves out the parts for unit and unit type.
  Command moveToNobody(move, static_cast<const Unit *>(nullptr));
  EXPECT_EQ(moveToNobody.getPriority(), 10);
  EXPECT_EQ(moveToNobody.toString(),
            "commandType id = 1, desc = " + move->toString() + ", pos = " + Vec2i(0, 0).toString() +
                ", originalPos = " + Vec2i(0, 0).toString() +
                ", facing = 0, stateType = 0, stateValue = -1, unitCommandGroupId = -1");
  // Without a type the priority cannot be told and an exception is thrown, but the text can still
  // be written.
  Command typeless;
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { typeless.getPriority(); }),
            "command->getCommandType() == NULL");
  EXPECT_THAT(typeless.toString(), testing::StartsWith("commandType = NULL, pos = "));

  // World factions for the references and the build order's type.
  game->fakeWorld->addFaction(faction.get());
  // Fills the optional parts of an order as well, so that the round trip covers them. The state
  // value 21 is the id of the target, matching the linked-unit state.
  Command build(move, Vec2i(5, 6), &knight, 3);
  build.setUnit(target);
  build.setUnitCommandGroupId(7);
  build.setStateType(cst_linkedUnit);
  build.setStateValue(21);
  EXPECT_THAT(build.toString(), HasSubstr(", unitRef.getUnit() id = 21, unitTypeId = 1"));
  Shared::Xml::XmlNode root("Unit");
  build.saveGame(&root, faction.get());
  const Shared::Xml::XmlNode *node = root.getChild("Command");
  EXPECT_EQ(node->getAttribute("unitTypeFactionIndex")->getValue(), "0");
  // The knight's type is passed in because the saved order holds just an id for its command type,
  // which is looked up there. Unit and product are found through the world's factions.
  std::unique_ptr<Command> loaded = Command::loadGame(node, &knight, game->fakeWorld);
  EXPECT_EQ(loaded->getCommandType(), move);
  EXPECT_EQ(loaded->getPos(), Vec2i(5, 6));
  EXPECT_EQ(loaded->getOriginalPos(), Vec2i(5, 6));
  EXPECT_EQ(loaded->getUnit(), target);
  EXPECT_EQ(loaded->getFacing(), 3);
  EXPECT_EQ(loaded->getUnitType(), &knight);
  EXPECT_EQ(loaded->getStateType(), cst_linkedUnit);
  EXPECT_EQ(loaded->getStateValue(), 21);
  EXPECT_EQ(loaded->getUnitCommandGroupId(), 7);
  EXPECT_EQ(loaded->toString(), build.toString());

  // The world has one faction, index 0, so 1 is the first index that is refused.
  node->getAttribute("unitTypeFactionIndex")->setValue("1");
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { Command::loadGame(node, &knight, game->fakeWorld); }),
            "factionIndex >= world->getFactionCount() [1] : [1]");
  // An unknown command id is not an error: the order loads with a null type. The faction index is
  // set back to 0, otherwise the earlier exception would come first.
  node->getAttribute("commandType")->setValue("40");
  node->getAttribute("unitTypeFactionIndex")->setValue("0");
  EXPECT_EQ(Command::loadGame(node, &knight, game->fakeWorld)->getCommandType(), nullptr);
  // The world was given a plain pointer to the fixture's faction, so it is taken out before the
  // fixture is torn down.
  game->fakeWorld->clearFactions();
}

}  // namespace
