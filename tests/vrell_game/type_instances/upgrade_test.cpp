// The upgrades a faction has started and finished: the order of the records, what cancelling
// and finishing find, and the saved form.
#include "type_instances/upgrade.h"

#include <gtest/gtest.h>

#include "match_kit/tech_type_builder.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/upgrade_type.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::errorMessageOf;
using KorvaneTest::TechTypeBuilder;

namespace {

// The records hand back the same upgrade type pointers that the tests pass in. The manager is
// declared after the faction type, so it is destroyed first and its records never outlive those
// types.
class UpgradeManagerTest : public testing::Test {
 protected:
  // The names come first, because the three pointers are looked up by index in the list they
  // create.
  void SetUp() override {
    TechTypeBuilder::nameFaction(factionType, "north", {"knight"}, {"a", "b", "c"});
    a = factionType.getUpgradeType(0);
    b = factionType.getUpgradeType(1);
    c = factionType.getUpgradeType(2);
  }
  FactionType factionType;
  const UpgradeType *a = nullptr;
  const UpgradeType *b = nullptr;
  const UpgradeType *c = nullptr;
  UpgradeManager manager;
};

TEST_F(UpgradeManagerTest, CancellingKeepsTheOtherRecordsFindingTheirOwn) {
  manager.startUpgrade(a, 0);
  manager.startUpgrade(b, 0);
  manager.startUpgrade(c, 0);
  // Removing record 0 moves b from index 1 to 0 and c from 2 to 1, so the lookup by type has to
  // move with them. A stale 2 for c would lie past the end of the two records left.
  manager.cancelUpgrade(a);
  ASSERT_EQ(manager.getUpgradeCount(), 2);
  EXPECT_EQ(manager.getUpgrade(0)->getType(), b);
  EXPECT_EQ(manager.getUpgrade(1)->getType(), c);
  EXPECT_TRUE(manager.isUpgrading(b));
  EXPECT_TRUE(manager.isUpgrading(c));
  manager.finishUpgrade(c);
  EXPECT_TRUE(manager.isUpgraded(c));
  EXPECT_TRUE(manager.isUpgrading(b)) << "the shifted index names C, not B";
  EXPECT_EQ(manager.toString(),
            "UpgradeCount: 2 index = 0  state = 0 factionIndex = 0 type = " + b->getDesc() +
                " index = 1  state = 1 factionIndex = 0 type = " + c->getDesc());
}

// Records may repeat a type, but the lookup holds one entry for each type. The second start points
// a's entry at record 1, so cancelling removes that record and the entry, and record 0 still
// counts but can't be found by type.
TEST_F(UpgradeManagerTest, TheRecordStartedLastIsTheOneFound) {
  manager.startUpgrade(a, 0);
  manager.startUpgrade(a, 1);
  manager.cancelUpgrade(a);
  ASSERT_EQ(manager.getUpgradeCount(), 1);
  EXPECT_EQ(manager.getUpgrade(0)->getFactionIndex(), 0) << "the first record stays";
  EXPECT_FALSE(manager.isUpgradingOrUpgraded(a)) << "without a lookup entry";

  manager.startUpgrade(b, 0);
  manager.finishUpgrade(b);
  EXPECT_TRUE(manager.isUpgraded(b));
  manager.cancelUpgrade(b);
  EXPECT_FALSE(manager.isUpgraded(b)) << "cancel after finish";

  // The record of a that lost its entry still counts here. Cancelling or finishing c, which was
  // never started, must raise an error and leave the records as they were.
  const int count = manager.getUpgradeCount();
  EXPECT_EQ(errorMessageOf([&] { manager.cancelUpgrade(c); }),
            "Error canceling upgrade, upgrade not found in upgrade manager");
  EXPECT_EQ(errorMessageOf([&] { manager.finishUpgrade(c); }),
            "Error finishing upgrade, upgrade not found in upgrade manager");
  EXPECT_EQ(manager.getUpgradeCount(), count);
}

TEST_F(UpgradeManagerTest, TheTotalIsResetBeforeFinishedUpgradesAreAdded) {
  TechTypeBuilder::setValues(TechTypeBuilder::unitType(factionType, 0), {.maxHp = 100});
  Unit unit;
  TechTypeBuilder::place(unit, {.hp = 50, .type = factionType.getUnitType(0), .factionIndex = 1});
  TotalUpgrade total;
  // The level puts a bonus into the total beforehand, so a maximum of 0 afterwards can only come
  // from a reset.
  total.incLevel(factionType.getUnitType(0));
  // The unit belongs to faction 1: a is finished but recorded for faction 0, and b is recorded for
  // faction 1 but still in progress.
  manager.startUpgrade(a, 0);
  manager.finishUpgrade(a);
  manager.startUpgrade(b, 1);
  manager.computeTotalUpgrade(&unit, &total);
  EXPECT_EQ(total.getMaxHp(), 0) << "the level bonus is gone and no record affects the knight";
}

TEST_F(UpgradeManagerTest, RecordsSaveAndLoadInOrder) {
  Shared::Xml::XmlNode empty("Faction");
  // A manager without records still writes its node, and loading accepts that node with no
  // children.
  manager.saveGame(&empty);
  EXPECT_EQ(empty.getChild("UpgradeManager")->getChildCount(), 0u);
  Faction faction;
  TechTypeBuilder::setFactionType(faction, &factionType);
  UpgradeManager loadedEmpty;
  loadedEmpty.loadGame(&empty, &faction);
  EXPECT_EQ(loadedEmpty.getUpgradeCount(), 0);

  // Starting c before a sets the start order apart from the faction type's order, so finding c
  // first in the saved form shows that the records' order is kept.
  manager.startUpgrade(c, 3);
  manager.startUpgrade(a, 3);
  manager.finishUpgrade(a);
  Shared::Xml::XmlNode root("Faction");
  manager.saveGame(&root);
  const Shared::Xml::XmlNode *first = root.getChild("UpgradeManager")->getChild("Upgrade");
  EXPECT_EQ(first->getAttribute("type")->getValue(), "c");
  EXPECT_EQ(first->getAttribute("state")->getValue(), "0");
  EXPECT_EQ(first->getAttribute("factionIndex")->getValue(), "3");
  UpgradeManager loaded;
  loaded.loadGame(&root, &faction);
  EXPECT_EQ(loaded.toString(), manager.toString());
  // The text compared above covers the records only; these two calls show that loading also
  // rebuilds the lookup, with the faction type's own pointers as keys.
  EXPECT_TRUE(loaded.isUpgraded(a));
  EXPECT_TRUE(loaded.isUpgrading(c));
}

}  // namespace
