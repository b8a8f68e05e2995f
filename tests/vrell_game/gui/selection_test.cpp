// The selection's rules of who may be selected together, its order by type, deaths, the groups
// and its saved form.
#include "gui/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/saved_xml.h"
#include "support/test_support.h"
#include "vrell_game/gui/gui_support.h"
#include "xml/xml_node.h"

namespace GuiTest {
namespace {

using Shared::Xml::XmlNode;

// Counts the interface's notifications.
class CountingGui : public Gui {
 public:
  // Counts and does nothing else: no panel is computed, so this interface needs no match behind
  // it.
  void onSelectionChanged() override { ++changes; }
  int changes = 0;
};

// Tests a selection of its own, apart from the one inside the fixture's interface. It reports to
// the counting interface, so the notifications can be checked without panel or commander.
class SelectionTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // Faction 0 and team 0 are the player's, the same as in the world set up by the base.
    selection.init(&counting, 0, 0);
  }
  // The type ids in the selection's own order, which shows the sorting at a glance.
  std::vector<int> typeIds() const {
    std::vector<int> ids;
    for (int i = 0; i < selection.getCount(); ++i)
      ids.push_back(selection.getUnit(i)->getType()->getId());
    return ids;
  }
  CountingGui counting;
  Selection selection;
};

TEST_F(SelectionTest, TheLimitRefusesTheThirtySeventhAndALoweredLimitKeepsTheSelected) {
  for (int i = 0; i < 36; ++i) ASSERT_TRUE(selection.select(addUnit(*own, tWorker)));
  EXPECT_FALSE(selection.select(addUnit(*own, tWorker)));
  EXPECT_EQ(selection.getCount(), 36);
  // One notification for each accepted unit; the refused one caused none.
  EXPECT_EQ(counting.changes, 36);

  selection.clear();
  for (int i = 0; i < 5; ++i) selection.select(addUnit(*own, tWorker));
  // The limit is read when a unit is added, so the change acts at once. It bars new units but does
  // not throw out the five already there.
  KorvaneTest::overrideGameSettings({{"MaxUnitSelectCount", "3"}});
  EXPECT_FALSE(selection.select(addUnit(*own, tWorker)));
  EXPECT_EQ(selection.getCount(), 5);
  EXPECT_FALSE(selection.select(nullptr));
}

TEST_F(SelectionTest, AnotherFactionsUnitIsOnlySelectedAloneAndGivesWayToAnOwnUnit) {
  Unit *foe = addUnit(*enemy, tWorker);
  Unit *mine = addUnit(*own, tWorker);
  ASSERT_TRUE(selection.select(foe));
  EXPECT_TRUE(selection.isOtherFaction());
  EXPECT_FALSE(selection.isCommandable());
  // The own unit does not join the foe but replaces it, so the count stays at 1.
  ASSERT_TRUE(selection.select(mine));
  EXPECT_EQ(selection.getCount(), 1);
  EXPECT_EQ(selection.getFrontUnit(), mine);
  EXPECT_FALSE(selection.select(foe)) << "never added to own units";
  EXPECT_EQ(selection.getCount(), 1);
}

TEST_F(SelectionTest, ATypeSelectedAloneIsNeverAddedOnlyReplaced) {
  Unit *hall = addUnit(*own, tHall);
  Unit *worker = addUnit(*own, tWorker);
  ASSERT_TRUE(selection.select(worker));
  // The hall is refused while a worker is selected, and the worker stays. The other way round,
  // below, the worker pushes the hall out.
  EXPECT_FALSE(selection.select(hall));
  selection.clear();
  ASSERT_TRUE(selection.select(hall));
  ASSERT_TRUE(selection.select(worker));
  EXPECT_EQ(selection.getCount(), 1);
  EXPECT_EQ(selection.getFrontUnit(), worker);
}

TEST_F(SelectionTest, UnitsStandByTypeIdWithALaterUnitAheadOfItsOwnType) {
  Unit *first = addUnit(*own, tSoldier);
  Unit *worker = addUnit(*own, tWorker);
  Unit *later = addUnit(*own, tSoldier);
  // The soldier (type 2) comes first, the worker (type 0) goes in front of it, and the later
  // soldier goes before the first of its type: worker, later, first.
  for (Unit *u : {first, worker, later}) selection.select(u);
  EXPECT_EQ(typeIds(), (std::vector<int>{0, 2, 2}));
  EXPECT_EQ(selection.getUnit(1), later);
  EXPECT_EQ(selection.getUnit(2), first);
  EXPECT_FALSE(selection.isUniform());
  // True means that the unit is selected afterwards, not that it was added; the count does not
  // change.
  EXPECT_TRUE(selection.select(first)) << "already selected";
  EXPECT_EQ(selection.getCount(), 3);
}

TEST_F(SelectionTest, ADeathRemovesTheUnitEverywhereAndTellsTheGuiOnlyWhenEmpty) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tWorker);
  selection.select(a);
  selection.select(b);
  // Without a list the group takes the current selection, here both units.
  selection.assignGroup(0);
  // Puts a unit into a group directly, so the death has to be followed in two groups.
  selection.addUnitToGroup(9, a);
  counting.changes = 0;
  // The event is sent by hand; the unit itself stays alive, which keeps the pointer valid.
  selection.unitEvent(UnitObserver::eKill, a);
  EXPECT_EQ(selection.getCount(), 1);
  EXPECT_EQ(selection.getUnitsForGroup(0), Selection::UnitContainer{b});
  EXPECT_TRUE(selection.getUnitsForGroup(9).empty());
  // One unit is left, so the interface is not told. Only the second death, which empties the
  // selection, counts.
  EXPECT_EQ(counting.changes, 0);
  selection.unitEvent(UnitObserver::eKill, b);
  EXPECT_TRUE(selection.isEmpty());
  EXPECT_EQ(counting.changes, 1);
}

TEST_F(SelectionTest, GroupIndicesOutsideZeroToNineThrowAndARecallReappliesTheLimit) {
  // The first index past the end and the first below zero.
  for (int index : {10, -1}) {
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { selection.assignGroup(index); }),
              "Invalid value for groupIndex = " + std::to_string(index));
  }
  EXPECT_ANY_THROW(selection.recallGroup(10));
  EXPECT_ANY_THROW(selection.getUnitsForGroup(10));

  Selection::UnitContainer forty;
  for (int i = 0; i < 40; ++i) forty.push_back(addUnit(*own, tWorker));
  // The limit does not apply to groups: this one holds all forty, and the recall cuts the
  // selection to 36.
  selection.assignGroup(3, &forty);
  selection.recallGroup(3);
  ASSERT_EQ(selection.getCount(), 36);
  // Same type: each recalled unit goes ahead of those before it, so the first 36 in group order.
  for (int i = 0; i < 36; ++i) EXPECT_TRUE(selection.hasUnit(forty[i])) << i;
  EXPECT_FALSE(selection.hasUnit(forty[36]));

  // Removal goes by unit id. The count falls from 40 to 39, so the recall had not shortened the
  // group.
  selection.removeUnitFromGroup(3, forty[0]->getId());
  EXPECT_EQ(selection.getUnitsForGroup(3).size(), 39u);
  EXPECT_EQ(selection.getUnitsForGroup(3).front(), forty[1]);
}

TEST_F(SelectionTest, SavedAndLoadedSkippingUnknownIdsAndGroupsPastTheTenth) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tSoldier);
  selection.select(a);
  selection.select(b);
  selection.assignGroup(2);
  std::string text = KorvaneTest::savedXml([&](XmlNode *root) { selection.saveGame(root); });
  {
    auto tree = KorvaneTest::parsedXml(text);
    const XmlNode *node = tree->getRootNode()->getChild("Selection");
    EXPECT_EQ(node->getAttribute("factionIndex")->getValue(), "0");
    EXPECT_EQ(node->getAttribute("teamIndex")->getValue(), "0");
    const auto units = node->getChildList("selectedUnits");
    ASSERT_EQ(units.size(), 2u);
    // The worker and the soldier were the first units created, so their ids are 1 and 2; the
    // worker also stands first by type.
    EXPECT_EQ(units[0]->getAttribute("unitId")->getValue(), "1");
    EXPECT_EQ(units[1]->getAttribute("unitId")->getValue(), "2");
    const auto groups = node->getChildList("groups");
    ASSERT_EQ(groups.size(), 10u) << "empty groups are written too";
    EXPECT_EQ(groups[2]->getChildList("selectedUnits").size(), 2u);
    EXPECT_EQ(groups[0]->getChildCount(), 0u);
  }
  // An id the world does not know, and an eleventh group.
  const std::size_t firstId = text.find("unitId=\"1\"");
  ASSERT_NE(firstId, std::string::npos);
  // Only the first match is changed, which lies in the selection's own list. The entry in group 2
  // keeps its id, so that group still loads both units.
  text.replace(firstId, std::string("unitId=\"1\"").size(), "unitId=\"77\"");
  const std::size_t end = text.find("</Selection>");
  ASSERT_NE(end, std::string::npos);
  // Placed before the closing tag, this follows the ten written groups and becomes the eleventh.
  text.insert(end, "<groups><selectedUnits unitId=\"1\"/></groups>");
  auto tree = KorvaneTest::parsedXml(text);

  Selection loaded;
  // Starts with a faction and team that differ from the saved ones, so the load has to overwrite
  // them for the check below to pass.
  loaded.init(&counting, 5, 5);
  counting.changes = 0;
  loaded.loadGame(tree->getRootNode(), game.fakeWorld);
  // The unknown id 77 is skipped without failing the load, and the soldier remains.
  EXPECT_EQ(loaded.getCount(), 1);
  EXPECT_EQ(loaded.getFrontUnit(), b);
  EXPECT_EQ(loaded.getUnitsForGroup(2), (Selection::UnitContainer{a, b}));
  EXPECT_TRUE(loaded.getUnitsForGroup(9).empty()) << "the eleventh group is ignored";
  // Loading fills the selection without telling the interface.
  EXPECT_EQ(counting.changes, 0);
  EXPECT_TRUE(loaded.isCommandable()) << "the faction index came back as 0";
  loaded.unitEvent(UnitObserver::eKill, b);
  EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(SelectionTest, CancelableAndMeetableFollowTheQueueAndTheType) {
  Unit *worker = addUnit(*own, tWorker);
  selection.select(worker);
  EXPECT_FALSE(selection.isCancelable());
  queue(worker, workerStop);
  EXPECT_FALSE(selection.isCancelable()) << "a stop alone";
  // The stop is still in the queue; the move beside it is what makes the unit cancelable.
  queue(worker, workerMove);
  EXPECT_TRUE(selection.isCancelable());
  EXPECT_FALSE(selection.isMeetable());
  selection.clear();
  selection.select(addUnit(*own, tHall));
  // Follows from the unit's type alone: the hall has a meeting point, whatever its queue holds.
  EXPECT_TRUE(selection.isMeetable());
  EXPECT_FALSE(selection.isObserver());
}

}  // namespace
}  // namespace GuiTest
