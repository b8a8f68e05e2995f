// The road from a click to an order: the panel filled from the selection, panel clicks, map
// clicks and their targets, and what a refused order shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "facilities/game_util.h"
#include "global/lang.h"
#include "vrell_game/gui/gui_support.h"

namespace GuiTest {
namespace {

using Order = RecordingCommander::Order;

// Tests arrange a selection, click panel cells or map points, then read what the recording
// commander and console were handed. No order is carried out: the commander stores the call and
// returns the answer set beforehand, so a test sees both what the interface asked for and how it
// reacts to the reply.
class GuiOrders : public GuiFixture {
 protected:
  RecordingCommander &commander() { return *game.recordingCommander; }
  // A reference, so a test can clear the lines between two cases.
  std::vector<std::string> &lines() { return game.recordingConsole->lines; }
  // Screen point (x, 500) turns into the cell (x / 10, 20).
  void mapPoints() {
    // The renderer matches points exactly, so (100, 500) is cell (10, 20) while points such as (7,
    // 7) or (5, 6) have no cell unless a test adds one.
    for (int x = 0; x < 1000; x += 10) renderer.cells[{x, 500}] = Vec2i(x / 10, 20);
  }
};

TEST_F(GuiOrders, TheCancelCellCancelsEveryUnitsCommandUnlessOneUnitHoldsOnlyAStop) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tWorker);
  gui.getSelection()->select(a);
  gui.getSelection()->select(b);
  // With two units selected the cancel cell is shown although the test gave neither of them a
  // command.
  ASSERT_EQ(gui.getDisplay()->getDownImage(Gui::cancelCell), &images[1]);
  clickCell(Gui::cancelCell);
  // One call for the whole selection: the entry is the number of units selected, so two units give
  // a single 2 and not two entries.
  EXPECT_EQ(commander().cancels, std::vector<int>{2});

  gui.getSelection()->unSelect(1);
  queue(a, workerStop);
  // queue() writes to the unit's command list directly, which tells the interface nothing, so the
  // panel has to be computed again before it is read.
  gui.computeDisplay();
  EXPECT_EQ(gui.getDisplay()->getDownImage(Gui::cancelCell), nullptr);
  // The added 1 puts the point just inside the cell. A cell that shows nothing answers -1, as if
  // no cell were there.
  EXPECT_EQ(gui.computePosDisplay(Display::computeDownX(15) + 1, Display::computeDownY(15) + 1),
            -1);
  clickCell(Gui::cancelCell);
  // Still the one call from the first click: a click on the empty cell does not reach the
  // commander.
  EXPECT_EQ(commander().cancels.size(), 1u);
}

TEST_F(GuiOrders, AUniformSelectionShowsItsCommandsWithMorphsFromCellEightAndABuildingNone) {
  Unit *hall = addUnit(*own, tHall);
  gui.getSelection()->select(hall);
  const Display &display = *gui.getDisplay();
  // The hall's commands were added as stop, produce, morph. The first two keep their places as
  // cells 0 and 1.
  EXPECT_EQ(display.getCommandType(0), hallStop);
  EXPECT_EQ(display.getCommandType(1), hallProduce);
  EXPECT_EQ(display.getCommandType(2), nullptr) << "the morph, third, lines up from cell 8";
  EXPECT_EQ(display.getCommandType(8), hallMorph);
  EXPECT_EQ(display.getDownImage(8), &images[18]);
  // The picture comes from the hall's type, which was given one for the meeting point; the worker
  // and soldier types have null there.
  EXPECT_EQ(display.getDownImage(Gui::meetingPointCell), &images[4]);
  EXPECT_EQ(display.getUpImage(0), &images[2]);

  // Under construction: the portrait and the meeting point, no command cells.
  TechTypeBuilder::setCurrSkill(*hall, type(tHall).getFirstSkillTypeOfClass(scBeBuilt));
  // The skill was changed behind the interface's back, so the panel is computed again. The
  // reference taken above still names the same display and shows the new content.
  gui.computeDisplay();
  EXPECT_EQ(display.getCommandType(0), nullptr);
  EXPECT_EQ(display.getDownImage(1), nullptr);
  EXPECT_EQ(display.getUpImage(0), &images[2]);
}

TEST_F(GuiOrders, ASecondAttackPressStepsToTheNextUsableAttackAndWraps) {
  gui.getSelection()->select(addUnit(*own, tSoldier));
  SDL_KeyboardEvent attack{};
  attack.keysym.sym = SDLK_x;
  attack.keysym.unicode = 'x';
  // The soldier's commands are stop, strike, move, shoot. The first press arms strike (1), the
  // second passes over move to shoot (3), and the third runs past the end and comes back to
  // strike.
  const CommandType *expected[] = {soldierStrike, soldierShoot, soldierStrike};
  for (const CommandType *ct : expected) {
    gui.hotKey(attack);
    EXPECT_EQ(gui.getActiveCommandType(), ct);
    EXPECT_TRUE(gui.isSelectingPos());
  }
  // Strike is armed again after the third press, and it stands second among the soldier's
  // commands, hence cell 1.
  EXPECT_EQ(gui.getActivePos(), 1);

  // Drops the pending strike, so that the worker's first press starts with no attack armed.
  gui.resetState();
  gui.getSelection()->clear();
  gui.getSelection()->select(addUnit(*own, tWorker));
  gui.hotKey(attack);
  gui.hotKey(attack);
  EXPECT_EQ(gui.getActiveCommandType(), workerAttack) << "a single attack stays";
}

TEST_F(GuiOrders, ARightClickDropsAPendingTwoClickOrderAndGivesNone) {
  mapPoints();
  gui.getSelection()->select(addUnit(*own, tWorker));
  clickCell(1);  // move
  ASSERT_TRUE(gui.isSelectingPos());
  EXPECT_EQ(gui.getDisplay()->getDownSelectedPos(), 1);
  // The point has a cell, so the missing order below comes from the pending move being dropped and
  // not from a missing target.
  gui.mouseDownRight(100, 500, false);
  EXPECT_FALSE(gui.isSelectingPos());
  EXPECT_TRUE(commander().orders.empty());

  // Without a pending order the right click is the default order at the cell under it.
  gui.mouseDownRight(100, 500, false);
  ASSERT_EQ(commander().orders.size(), 1u);
  // The form without command type or class: the interface passes the cell and leaves the choice of
  // command to the commander.
  EXPECT_EQ(commander().orders[0].form, "default");
  EXPECT_EQ(commander().orders[0].pos, Vec2i(10, 20));
  // An order given on the map leaves a marker there, unlike the one-click orders tested further
  // down.
  EXPECT_TRUE(gui.getMouse3d()->isEnabled());
}

TEST_F(GuiOrders, ATwoClickOrderGoesToTheClickedCellOrUnit) {
  mapPoints();
  Unit *worker = addUnit(*own, tWorker);
  // The foe stands away from the clicked cell (20, 20), so the recorded position tells whether the
  // unit or the click decided it.
  Unit *foe = addUnit(*enemy, tSoldier, Vec2i(30, 31));
  gui.getSelection()->select(worker);
  clickCell(2);  // hit
  // Shift held during the map click is what sets the queue flag checked below.
  gui.shift = true;
  renderer.pickedUnits = {foe};
  gui.mouseDownLeftGraphics(200, 500, false);
  ASSERT_EQ(commander().orders.size(), 1u);
  const Order &order = commander().orders[0];
  EXPECT_EQ(order.form, "type");
  EXPECT_EQ(order.commandType, workerAttack);
  EXPECT_EQ(order.target, foe);
  // The position is the unit's own cell, not the (20, 20) under the pointer.
  EXPECT_EQ(order.pos, Vec2i(30, 31));
  EXPECT_TRUE(order.queue);
  EXPECT_EQ(gui.getHighlightedUnit(), foe);
  EXPECT_FALSE(gui.isSelectingPos());

  // Off the map nothing is ordered.
  clickCell(2);
  // The map's cells run from 0 to 63 on both axes, so x = 64 is the first column past the edge.
  renderer.cells[{5, 5}] = Vec2i(64, 3);
  gui.mouseDownLeftGraphics(5, 5, false);
  // The renderer would still pick the foe here, so the cell alone stops the order. The pending
  // attack is dropped all the same.
  EXPECT_EQ(commander().orders.size(), 1u);
  EXPECT_FALSE(gui.isSelectingPos());
}

TEST_F(GuiOrders, ATargetOnAResourceObjectMovesToACellOfTheSameResource) {
  ResourceType wood;
  ResourceType gold;
  // Wood at cells (20, 20) and (22, 22) (surface (10, 10) and (11, 11)); gold at (22, 20).
  Object *tree = addObject(Vec2i(20, 20), &wood);
  addObject(Vec2i(22, 22), &wood);
  addObject(Vec2i(22, 20), &gold);
  gui.getSelection()->select(addUnit(*own, tWorker));
  // Halving a map cell gives its surface cell. (20, 21) falls in (10, 10), which is wood. (23, 21)
  // falls in (11, 10), the gold, and its target (21, 21) is back in (10, 10). (18, 18) falls in
  // the empty (9, 9), so the tree's own cell is taken.
  const struct {
    Vec2i pointer;
    Vec2i target;
  } cases[] = {
      {Vec2i(20, 21), Vec2i(20, 21)},  // the pointer's cell holds wood: it stays
      {Vec2i(23, 21), Vec2i(21, 21)},  // gold there: one step toward it on both axes is wood
      {Vec2i(18, 18), Vec2i(20, 20)},  // nothing there nor on the steps: the tree's own cell
  };
  for (const auto &c : cases) {
    // The same screen point gets a new cell in each round; the picked object stays the tree.
    renderer.cells[{1, 1}] = c.pointer;
    renderer.pickedObject = tree;
    gui.mouseDownRight(1, 1, false);
    ASSERT_FALSE(commander().orders.empty());
    // Orders pile up over the rounds, so the latest one is read.
    EXPECT_EQ(commander().orders.back().pos, c.target) << c.pointer.x << ", " << c.pointer.y;
  }
  // The highlight and the stored position follow the picked tree itself, even where the order went
  // to another cell.
  EXPECT_EQ(gui.getHighlightedResourceObject(), tree);
  EXPECT_EQ(gui.getPosObjWorld(), Vec2i(20, 20));

  // An object picked whose surface cell holds none is no target.
  Object loose(nullptr, Shared::Graphics::Vec3f(), Vec2i(40, 40));
  // This object was not put into the map's surface cell, so looking up its position finds no
  // object there. The cell under (1, 1) is still (18, 18), on the map, so the pointer is not what
  // fails.
  renderer.pickedObject = &loose;
  // The three rounds above left their orders in the list, so the count is compared with this one
  // and not with zero.
  const std::size_t before = commander().orders.size();
  gui.mouseDownRight(1, 1, false);
  EXPECT_EQ(commander().orders.size(), before);
  EXPECT_EQ(lines(), std::vector<std::string>{"InvalidPosition"});
  // The object is a local that ends with this test body while the renderer lives on, so the
  // pointer is taken back first.
  renderer.pickedObject = nullptr;
}

TEST_F(GuiOrders, ARefusedOrderShowsTheLineOfItsClassAndResult) {
  mapPoints();
  gui.getSelection()->select(addUnit(*own, tHall));
  // The answer stays in force until it is set again, so the worker's move below is refused for
  // resources too.
  commander().answer = {crFailRes, "Gold: 50"};
  clickCell(1);  // produce, a one-click order
  ASSERT_EQ(commander().orders.size(), 1u);
  EXPECT_EQ(commander().orders[0].commandType, hallProduce);
  // The recording console joins the message key and the commander's text with a bar.
  EXPECT_EQ(lines(), std::vector<std::string>{"UnitNoRes|Gold: 50"});
  EXPECT_FALSE(gui.getMouse3d()->isEnabled()) << "no marker for one-click orders";

  lines().clear();
  gui.getSelection()->clear();
  gui.getSelection()->select(addUnit(*own, tWorker));
  clickCell(1);  // move
  gui.mouseDownLeftGraphics(100, 500, false);
  // The second entry is the move; the hall's produce order is still the first.
  EXPECT_EQ(commander().orders.size(), 2u);
  EXPECT_TRUE(lines().empty()) << "a move refused for resources shows nothing";

  // A null line means that the result shows nothing on the console.
  const struct {
    CommandResult result;
    const char *line;
  } cases[] = {{crInvalid, "InvalidOrder|why"},
               {crSomeFailed, "SomeOrdersFailed|why"},
               {crFailReqs, nullptr},
               {crFailUndefined, nullptr},
               {crSuccess, nullptr}};
  for (const auto &c : cases) {
    lines().clear();
    commander().answer = {c.result, "why"};
    // A map click uses up the pending order, so the move has to be armed again for each result.
    clickCell(1);
    gui.mouseDownLeftGraphics(100, 500, false);
    EXPECT_EQ(lines(),
              c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{})
        << c.result;
  }
}

TEST_F(GuiOrders, AMixedSelectionShowsTheSharedClassesButNeverBuild) {
  gui.getSelection()->select(addUnit(*own, tWorker));
  gui.getSelection()->select(addUnit(*own, tSoldier));
  const Display &display = *gui.getDisplay();
  // The worker's order of classes is stop, move, attack; the soldier's is stop, attack, move. The
  // cells follow the first.
  EXPECT_EQ(display.getCommandClass(0), ccStop);
  EXPECT_EQ(display.getCommandClass(1), ccMove);
  EXPECT_EQ(display.getCommandClass(2), ccAttack);
  // The worker's type has the lower id, so it stands first in the selection and lends its image.
  EXPECT_EQ(display.getDownImage(2), &images[9]) << "the first unit's attack image";
  for (int cell = 0; cell < Display::downCellCount; ++cell) {
    EXPECT_NE(display.getCommandClass(cell), ccBuild);
    EXPECT_NE(display.getCommandClass(cell), ccHarvest) << "the soldier cannot harvest";
    // With mixed types a cell carries a class and no type, since the two units have different
    // command types for the same class.
    EXPECT_EQ(display.getCommandType(cell), nullptr);
  }

  mapPoints();
  clickCell(2);
  gui.mouseDownLeftGraphics(100, 500, false);
  ASSERT_EQ(commander().orders.size(), 1u);
  // One order by class covers both units; which attack each unit uses is left to the commander.
  EXPECT_EQ(commander().orders[0].form, "class");
  EXPECT_EQ(commander().orders[0].commandClass, ccAttack);
  EXPECT_EQ(commander().orders[0].unitCount, 2);
}

TEST_F(GuiOrders, AMinimapClickWhilePlacingABuildingOrdersAtThePointersCellWithoutMarker) {
  mapPoints();
  gui.getSelection()->select(addUnit(*own, tWorker));
  clickCell(3);  // build
  ASSERT_TRUE(gui.isSelectingBuilding());
  // The building list takes the place of the commands, with the portraits of the hall and the
  // soldier in the order they were added to the build command.
  EXPECT_EQ(gui.getDisplay()->getDownImage(0), &images[2]);
  EXPECT_EQ(gui.getDisplay()->getDownImage(1), &images[5]);
  EXPECT_EQ(gui.getDisplay()->getDownImage(Gui::cancelCell), &images[1]);
  // The info text is written as the mouse enters a cell, so the hover has to move there before
  // reading it.
  auto hover = [&](int cell) {
    gui.mouseMoveDisplay(Display::computeDownX(cell) + 1, Display::computeDownY(cell) + 1);
    return gui.getDisplay()->getInfoText();
  };
  // In the building list the cancel cell leads back to the commands, and its text says so.
  EXPECT_EQ(hover(Gui::cancelCell), formatNameForDisplay(Lang::getInstance().get("Return")));
  EXPECT_EQ(hover(0), formatNameForDisplay(type(tHall).getReqDesc()));
  clickCell(0);  // the hall
  ASSERT_TRUE(gui.isPlacingBuilding());
  EXPECT_EQ(gui.getBuilding(), &type(tHall));
  // Moving over the map while placing stores the cell under the pointer: x = 300 gives (30, 20).
  gui.mouseMoveGraphics(300, 500);
  EXPECT_EQ(gui.getPosObjWorld(), Vec2i(30, 20));
  // (5, 6) has no entry in the renderer's table, so the order's position can only be the one
  // stored by the last move.
  gui.mouseDownLeftGraphics(5, 6, true);
  ASSERT_EQ(commander().orders.size(), 1u);
  const Order &order = commander().orders[0];
  EXPECT_EQ(order.form, "build");
  EXPECT_EQ(order.building, &type(tHall));
  EXPECT_EQ(order.pos, Vec2i(30, 20));
  EXPECT_FALSE(gui.getMouse3d()->isEnabled());
  EXPECT_FALSE(gui.isPlacingBuilding());

  // The return cell leaves the building list.
  clickCell(3);
  clickCell(Gui::cancelCell);
  EXPECT_FALSE(gui.isSelectingBuilding());
  // A building left from an earlier choice is not enough to count as placing: the active command
  // matters as well.
  clickCell(1);  // move, the hall still the chosen building
  EXPECT_TRUE(gui.isSelectingPos());
  EXPECT_FALSE(gui.isPlacingBuilding()) << "no ghost building under a move order";
}

TEST_F(GuiOrders, ATargetClickOnNoCellShowsInvalidPosition) {
  gui.getSelection()->select(addUnit(*own, tWorker));
  clickCell(1);
  gui.mouseDownLeftGraphics(7, 7, false);  // no cell under (7, 7)
  EXPECT_TRUE(commander().orders.empty());
  EXPECT_FALSE(gui.isSelectingPos());
  EXPECT_TRUE(lines().empty()) << "off the map: the order is dropped without a line";

  // A point with a cell on the map whose target cannot be resolved.
  renderer.cells[{8, 8}] = Vec2i(4, 4);
  Object loose(nullptr, Shared::Graphics::Vec3f(), Vec2i(40, 40));
  renderer.pickedObject = &loose;
  // The click off the map dropped the first move, so it is armed again.
  clickCell(1);
  gui.mouseDownLeftGraphics(8, 8, false);
  EXPECT_TRUE(commander().orders.empty());
  EXPECT_EQ(lines(), std::vector<std::string>{"InvalidPosition"});
  renderer.pickedObject = nullptr;
}

TEST_F(GuiOrders, TheInterfacesOwnGeneratorDecidesTheMarkerSoundDrawAndTheMeetingPoint) {
  mapPoints();
  Unit *hall = addUnit(*own, tHall);
  gui.getSelection()->select(hall);
  clickCell(Gui::meetingPointCell);
  EXPECT_TRUE(gui.isSelectingMeetingPoint());
  gui.mouseDownLeftGraphics(100, 500, false);
  ASSERT_EQ(commander().meetingPoints.size(), 1u);
  // The cast makes the pair's type the same as the recorded one, whose unit is const.
  EXPECT_EQ(commander().meetingPoints[0],
            std::make_pair(static_cast<const Unit *>(hall), Vec2i(10, 20)));
  EXPECT_FALSE(gui.isSelectingMeetingPoint());

  // Each accepted order draws once from the interface's generator, which starts at state 0,
  // and plays the command sound when it draws 0.
  KorvaneTest::RecordingSoundRenderer sound;
  TechTypeBuilder::giveUnitSounds(type(tWorker));
  // A second generator in the same starting state predicts the draws. It is stepped with the same
  // range after each order; a draw made by the meeting point click would already break the first
  // comparison.
  Shared::Util::RandomGen expected;
  gui.getSelection()->clear();
  gui.getSelection()->select(addUnit(*own, tWorker));
  std::size_t expectedPlays = 0;
  for (int i = 0; i < 6; ++i) {
    gui.mouseDownRight(100, 500, false);
    if (expected.randRange(0, 1) == 0) ++expectedPlays;
    // Comparing the generators' state catches a missing or an extra draw even when the sound count
    // happens to agree.
    EXPECT_EQ(gui.getRandom().getLastNumber(), expected.getLastNumber());
    EXPECT_EQ(sound.played.size(), expectedPlays) << i;
  }
  // Both outcomes have to occur among the six draws, or the sound check would have tested just one
  // branch.
  EXPECT_GT(expectedPlays, 0u);
  EXPECT_LT(expectedPlays, 6u);
  commander().answer = {crFailUndefined, ""};
  gui.mouseDownRight(100, 500, false);
  // The predicting generator is not stepped for the refused order, so equal states mean that
  // nothing was drawn.
  EXPECT_EQ(gui.getRandom().getLastNumber(), expected.getLastNumber()) << "no draw on failure";
}

}  // namespace
}  // namespace GuiTest
