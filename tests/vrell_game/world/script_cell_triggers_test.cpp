// The scripts' cell triggers on a small flat match of the pack's two factions: units placed by
// "setUnitPosition" and units walking set them off, and callbacks register, unregister and move
// units while the pass walks the triggers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vrell_game/world/script_api_support.h"

using namespace TaskWorldTest;

namespace {

// Each firing as "event unit entry exit".
const char *const cellLog =
    "function cellTriggerEvent() record(triggeredCellEventId() .. ' ' .. "
    "triggeredCellEventUnitId() .. ' ' .. triggeredEventAreaEntryUnitId() .. ' ' .. "
    "triggeredEventAreaExitUnitId()) end";

// The movers of the kinds' table: the tinker and the size-2 bastion of faction 0, faction 1's
// axeguard.
enum Who { T, B, A };

class ScriptCellTriggersTest : public ScriptApiFixture {
 protected:
  void SetUp() override {
    ScriptApiFixture::SetUp();
    flatWorld(16, 16, 2);
    startScripts();
    ASSERT_EQ(run(cellLog), "");
    tinker = placed(0, "tinker", Vec2i(4, 4));
    bastion = placed(0, "bastion", Vec2i(14, 14));
    axeguard = placed(1, "axeguard", Vec2i(20, 20));
  }
  static std::string id(const Unit *unit) { return std::to_string(unit->getId()); }
  // The id the registration gave.
  int registered(const std::string &call) {
    recorded().clear();
    EXPECT_EQ(run("record(" + call + ")"), "") << call;
    const int eventId = recorded().size() == 1 ? std::stoi(recorded()[0]) : -1;
    recorded().clear();
    return eventId;
  }
  // What the move's pass recorded.
  std::vector<std::string> moved(const Unit *unit, Vec2i pos) {
    recorded().clear();
    EXPECT_EQ(run("setUnitPosition(" + id(unit) + ", {" + std::to_string(pos.x) + ", " +
                  std::to_string(pos.y) + "})"),
              "");
    EXPECT_EQ(unit->getPos(), pos);
    std::vector<std::string> out = recorded();
    recorded().clear();
    return out;
  }
  std::string fired(int eventId, const Unit *unit, int entry = 0, int exit = 0) {
    return std::to_string(eventId) + " " + id(unit) + " " + std::to_string(entry) + " " +
           std::to_string(exit);
  }

  Unit *tinker = nullptr;
  Unit *bastion = nullptr;
  Unit *axeguard = nullptr;
};

TEST_F(ScriptCellTriggersTest, EachKindFiresForItsMoversAtItsPlacesAndCountsEveryFiring) {
  struct Move {
    Who unit;
    Vec2i pos;
    bool fires;
  };
  const struct {
    const char *name;
    std::string registration;
    std::vector<Move> moves;
  } kinds[] = {
      // The destination's footprint grown by two cells: 1 and 2 cells away fire, 3 do not.
      {"unit to unit",
       "registerCellTriggerEventForUnitToUnit(" + id(tinker) + ", " + id(axeguard) + ")",
       {{T, {19, 19}, true}, {T, {22, 20}, true}, {T, {23, 20}, false}, {B, {21, 17}, false}}},
      // A size-2 unit's own footprint placed at the cell: the four cells from it fire.
      {"unit to location",
       "registerCellTriggerEventForUnitToLocation(" + id(bastion) + ", {6, 6})",
       {{B, {6, 6}, true},
        {B, {7, 6}, true},
        {B, {6, 7}, true},
        {B, {7, 7}, true},
        {B, {8, 7}, false},
        {B, {5, 6}, false},
        {B, {7, 7}, true}}},
      {"faction to unit",
       "registerCellTriggerEventForFactionToUnit(1, " + id(tinker) + ")",
       {{A, {6, 4}, true}, {A, {9, 4}, false}, {B, {6, 6}, false}}},
      {"faction to location",
       "registerCellTriggerEventForFactionToLocation(0, {10, 10})",
       {{T, {10, 10}, true}, {T, {4, 4}, false}, {B, {11, 11}, true}, {A, {10, 10}, false}}},
      {"area unit to location",
       "registerCellAreaTriggerEventForUnitToLocation(" + id(tinker) + ", {2, 2, 5, 6})",
       {{T, {5, 6}, true}, {T, {6, 6}, false}, {T, {2, 2}, true}, {B, {3, 3}, false}}},
      // A size-2 unit whose position lies one cell past the area: its footprint placed at the
      // area's last cell holds it.
      {"area faction to location",
       "registerCellAreaTriggerEventForFactionToLocation(0, {8, 8, 9, 9})",
       {{B, {10, 10}, true}, {B, {11, 10}, false}, {T, {9, 9}, true}, {A, {8, 8}, false}}},
      // Entries and exits only, of every faction.
      {"any unit area",
       "registerCellAreaTriggerEvent({10, 10, 12, 12})",
       {{A, {11, 11}, true}, {A, {12, 12}, false}, {A, {13, 12}, true}, {T, {10, 10}, true}}},
  };
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.name);
    TearDown();
    SetUp();
    const int eventId = registered(kind.registration);
    ASSERT_EQ(eventId, 1);
    int firings = 0;
    for (const Move &move : kind.moves) {
      Unit *unit = move.unit == T ? tinker : move.unit == B ? bastion : axeguard;
      const std::vector<std::string> got = moved(unit, move.pos);
      ASSERT_EQ(got.size(), move.fires ? 1u : 0u) << id(unit) << " to " << move.pos.toString();
      if (!move.fires) continue;
      ++firings;
      EXPECT_THAT(got[0], testing::StartsWith(std::to_string(eventId) + " " + id(unit) + " "));
    }
    EXPECT_EQ(manager()->getCellTriggerEventCount(eventId), firings);
  }
}

TEST_F(ScriptCellTriggersTest, AnAreaReportsEntriesAndExitsAndAUnitInsideAtRegistrationEnters) {
  const int area = registered("registerCellAreaTriggerEvent({10, 10, 12, 12})");
  const int t = tinker->getId();
  EXPECT_EQ(moved(tinker, {10, 11}), std::vector<std::string>{fired(area, tinker, t, 0)});
  EXPECT_EQ(moved(tinker, {12, 12}), std::vector<std::string>{}) << "moves inside fire nothing";
  EXPECT_EQ(moved(tinker, {12, 13}), std::vector<std::string>{fired(area, tinker, 0, t)});
  EXPECT_EQ(moved(tinker, {12, 14}), std::vector<std::string>{});
  // A size-2 unit is inside where its footprint placed at an area cell holds its position; the
  // first such cell is remembered.
  EXPECT_EQ(moved(bastion, {13, 13}).size(), 1u);
  EXPECT_EQ(manager()->getCellTriggerEventList().at(area).unitsInArea.at(bastion->getId()),
            "x [12] y [12]");

  // Already inside when the area is registered: the next move is its entry.
  const int second = registered("registerCellAreaTriggerEvent({8, 8, 12, 12})");
  EXPECT_EQ(moved(bastion, {13, 12}),
            std::vector<std::string>{fired(second, bastion, bastion->getId(), 0)});
  EXPECT_EQ(manager()->getCellTriggerEventCount(area), 3);
  EXPECT_EQ(manager()->getCellTriggerEventCount(second), 1);
}

TEST_F(ScriptCellTriggersTest, AWalkingUnitEntersAndLeavesAnAreaOnItsWay) {
  const int area = registered("registerCellAreaTriggerEvent({8, 0, 9, 31})");
  ASSERT_EQ(run("givePositionCommand(" + id(tinker) + ", 'move', {14, 4})"), "");
  recorded().clear();
  for (int frame = 0; frame < 2000 && tinker->getPos() != Vec2i(14, 4); ++frame) {
    world->update();
  }
  ASSERT_EQ(tinker->getPos(), Vec2i(14, 4));
  const int t = tinker->getId();
  EXPECT_EQ(recorded(),
            (std::vector<std::string>{fired(area, tinker, t, 0), fired(area, tinker, 0, t)}));
}

TEST_F(ScriptCellTriggersTest, AFlyerOverTheDestinationsFootprintIsInsideIt) {
  const Unit *kite = placed(0, "kite_rider", Vec2i(4, 10));
  const int eventId =
      registered("registerCellTriggerEventForUnitToUnit(" + id(kite) + ", " + id(bastion) + ")");
  // The bastion stands on 14..15; the kite flies over its far corner, then three cells off.
  EXPECT_EQ(moved(kite, {15, 15}), std::vector<std::string>{fired(eventId, kite)});
  EXPECT_EQ(moved(kite, {18, 15}), std::vector<std::string>{});
  EXPECT_EQ(moved(kite, {17, 16}), std::vector<std::string>{fired(eventId, kite)});
}

TEST_F(ScriptCellTriggersTest, AUnitToUnitTriggerNeverFiresOnceTheDestinationIsGone) {
  const int near =
      registered("registerCellTriggerEventForUnitToUnit(" + id(tinker) + ", " + id(axeguard) + ")");
  EXPECT_EQ(moved(tinker, {21, 21}).size(), 1u);
  const int axeguardId = axeguard->getId();
  ASSERT_EQ(run("destroyUnit(" + std::to_string(axeguardId) + ")"), "");
  // Neither beside its corpse nor once the corpse is gone.
  ASSERT_NE(world->findUnitById(axeguardId), nullptr);
  EXPECT_EQ(moved(tinker, {20, 20}), std::vector<std::string>{});
  // The corpse would lie for minutes; the undertaker takes it at the next step.
  axeguard->setToBeUndertaken(true);
  axeguard = nullptr;
  for (int frame = 0; frame < 100 && world->findUnitById(axeguardId) != nullptr; ++frame) {
    world->update();
  }
  ASSERT_EQ(world->findUnitById(axeguardId), nullptr);
  EXPECT_EQ(moved(tinker, {21, 20}), std::vector<std::string>{});
  EXPECT_EQ(manager()->getCellTriggerEventCount(near), 1);
}

TEST_F(ScriptCellTriggersTest, RemovalsInsideAPassWaitForTheNextAndNewTriggersAreTestedAtOnce) {
  // The first trigger unregisters itself and registers a third; the second unregisters the
  // first again. All three are tested in this pass.
  ASSERT_EQ(run("function cellTriggerEvent() local e = triggeredCellEventId() record(e) "
                "if e == 1 then unregisterCellTriggerEvent(1) "
                "record('new ' .. registerCellTriggerEventForFactionToLocation(0, {3, 3})) "
                "elseif e == 2 then unregisterCellTriggerEvent(1) end end"),
            "");
  registered("registerCellTriggerEventForUnitToLocation(" + id(tinker) + ", {3, 3})");
  registered("registerCellTriggerEventForFactionToLocation(0, {3, 3})");
  EXPECT_EQ(moved(tinker, {3, 3}), (std::vector<std::string>{"1", "new 3", "2", "3"}));
  EXPECT_FALSE(manager()->getInCellTriggerEvent());
  EXPECT_EQ(manager()->getCellTriggerEventList().size(), 3u) << "removed only at the next pass";
  EXPECT_EQ(moved(tinker, {4, 3}), std::vector<std::string>{});
  EXPECT_EQ(manager()->getCellTriggerEventList().count(1), 0u);
  EXPECT_EQ(moved(tinker, {3, 3}), (std::vector<std::string>{"2", "3"}));
  // Unknown ids change nothing.
  EXPECT_EQ(run("unregisterCellTriggerEvent(99) unregisterCellTriggerEvent(-1)"), "");
  EXPECT_EQ(manager()->getCellTriggerEventList().size(), 2u);
  EXPECT_EQ(manager()->getCellTriggerEventCount(99), 0);
}

TEST_F(ScriptCellTriggersTest, ANestedPassKeepsTheOuterPassesRemovalsDeferred) {
  // Trigger 1 unregisters trigger 2 and moves the axeguard, whose own pass must not carry out
  // the removal while the outer walk has trigger 2 still to visit.
  ASSERT_EQ(run("function cellTriggerEvent() local e = triggeredCellEventId() "
                "record(e .. ' ' .. triggeredCellEventUnitId()) "
                "if e == 1 then unregisterCellTriggerEvent(2) "
                "setUnitPosition(" +
                id(axeguard) + ", {25, 25}) end end"),
            "");
  registered("registerCellTriggerEventForUnitToLocation(" + id(tinker) + ", {3, 3})");
  registered("registerCellAreaTriggerEvent({0, 0, 31, 31})");
  const std::string t = id(tinker), a = id(axeguard);
  EXPECT_EQ(moved(tinker, {3, 3}), (std::vector<std::string>{"1 " + t, "2 " + a, "2 " + t}));
  EXPECT_FALSE(manager()->getInCellTriggerEvent());
  EXPECT_EQ(manager()->getCellTriggerEventList().count(2), 1u);
  moved(tinker, {4, 4});
  EXPECT_EQ(manager()->getCellTriggerEventList().count(2), 0u);
}

TEST_F(ScriptCellTriggersTest, ACallbacksErrorEndsThePassAndRemovalsStayDeferredUntilOneCompletes) {
  ASSERT_EQ(run("function cellTriggerEvent() record(triggeredCellEventId()) "
                "unregisterCellTriggerEvent(1) error('boom') end"),
            "");
  registered("registerCellTriggerEventForUnitToLocation(" + id(tinker) + ", {3, 3})");
  registered("registerCellTriggerEventForUnitToLocation(" + id(tinker) + ", {3, 3})");
  recorded().clear();
  EXPECT_THAT(run("setUnitPosition(" + id(tinker) + ", {3, 3})"),
              testing::HasSubstr("Error calling lua function [cellTriggerEvent] error: "));
  EXPECT_EQ(recorded(), std::vector<std::string>{"1"});
  EXPECT_TRUE(manager()->getInCellTriggerEvent());
  EXPECT_EQ(manager()->getCellTriggerEventList().size(), 2u);
  // The next pass (nothing fires) completes and ends the deferral.
  ASSERT_EQ(run("function cellTriggerEvent() end"), "");
  moved(tinker, {5, 5});
  EXPECT_FALSE(manager()->getInCellTriggerEvent());
  moved(tinker, {6, 5});
  EXPECT_EQ(manager()->getCellTriggerEventList().size(), 1u);
}

}  // namespace

namespace {

// Script and saved-game positions are any int: the tests must not overflow on them.
TEST_F(ScriptCellTriggersTest, PositionsAtTheEndsOfTheIntRangeAreTestedWithoutOverflow) {
  const int far = registered("registerCellTriggerEventForUnitToLocation(" + id(tinker) +
                             ", {-2147483648, -2147483648})");
  const int faction =
      registered("registerCellTriggerEventForFactionToLocation(0, {2147483647, 0})");
  const int whole = registered("registerCellAreaTriggerEventForUnitToLocation(" + id(tinker) +
                               ", {-2147483648, -2147483648, 2147483647, 2147483647})");
  EXPECT_EQ(moved(tinker, {5, 5}), std::vector<std::string>{fired(whole, tinker)});
  EXPECT_EQ(manager()->getCellTriggerEventCount(far), 0);
  EXPECT_EQ(manager()->getCellTriggerEventCount(faction), 0);
}

}  // namespace
