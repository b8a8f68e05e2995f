#include "gui/selection.h"

#include <gtest/gtest.h>

#include "support/game_context_fakes.h"

using KorvaneTest::unitHandle;

namespace {

TEST(Selection, AKilledUnitLeavesTheSelectionAndEveryGroup) {
  KorvaneTest::FakeSelection selection;
  for (int id : {1, 2, 1}) selection.add(unitHandle(id));
  selection.addToGroup(0, unitHandle(1));
  selection.addToGroup(9, unitHandle(2));
  selection.addToGroup(9, unitHandle(1));

  Vrell::Game::UnitObserver &observer = selection;
  observer.unitEvent(Vrell::Game::UnitObserver::eKill, unitHandle(1));
  ASSERT_EQ(selection.getCount(), 1);
  EXPECT_EQ(selection.getUnit(0), unitHandle(2));
  EXPECT_TRUE(selection.getGroup(0).empty());
  EXPECT_EQ(selection.getGroup(9), Vrell::Game::Selection::UnitContainer{unitHandle(2)});

  selection.unitEvent(Vrell::Game::UnitObserver::eKill, unitHandle(2));
  EXPECT_TRUE(selection.isEmpty());
  selection.unSelect(0);  // nothing left: no change, no fault
}

}  // namespace
