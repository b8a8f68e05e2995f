// The world step over a small fake match: when the tick, the staggered turns, the undertaking of
// dead units, the consumables and the minimap fog blends fall at 40 updates a second; the main
// pass's order and its one draw of every unit's generator; the inline walk; the nearest store; and
// a faction worker held inside its frame: the error, no unit updated, and a teardown that waits for
// it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "global/game_constants.h"
#include "match_kit/tech_type_builder.h"
#include "support/fake_ticks.h"
#include "support/test_support.h"
#include "type_instances/faction_thread.h"
#include "util/random_gen.h"
#include "util/system_flags.h"
#include "vrell_game/type_instances/running_unit_support.h"
#include "world/water_effects.h"

namespace {

using namespace RunningUnitTest;
using KorvaneTest::errorMessageOf;

// Records the main pass's updates (unit id by frame) and the workers' command steps; a test may
// act inside an update.
class StepUpdater : public UnitUpdater {
 public:
  // The unit is noted before the test's hook runs, so a unit that the hook creates can only come
  // later in the record. The ids stand in call order, which is what the order test compares.
  bool updateUnit(Unit *unit) override {
    updated[Unit::currentWorldFrame()].push_back(unit->getId());
    if (onUpdate) onUpdate(unit);
    return true;
  }
  // Faction workers may call this at the same time, so the list is filled under the lock. The
  // thread id is kept so that a test can tell a step on the calling thread from one on a worker.
  void updateUnitCommand(Unit *unit, int frameIndex) override {
    std::lock_guard<std::mutex> lock(mutex);
    commandSteps.push_back({unit->getId(), frameIndex, std::this_thread::get_id()});
  }

  struct CommandStep {
    int unitId;
    int frameIndex;
    std::thread::id thread;
  };
  // Keyed by world frame. Reading a frame without updates through operator[] gives an empty list,
  // so a missing frame shows up as a failed comparison.
  std::map<int, std::vector<int>> updated;
  // Left empty unless a test sets it; updateUnit checks it before the call because calling an
  // empty std::function throws.
  std::function<void(Unit *)> onUpdate;
  std::mutex mutex;
  std::vector<CommandStep> commandSteps;
};

// Gives each test a fake world on a fresh map, with the unit updater replaced by the recording
// one. A test calls factions() first, places its knights, steps the world and then reads the
// recorded updates or the units themselves.
class WorldStepTest : public RunningUnitFixture {
 protected:
  // The world takes ownership of the updater, so the raw pointer is taken before the move. It
  // stays usable only while the world keeps this updater.
  void SetUp() override {
    RunningUnitFixture::SetUp();
    KorvaneTest::MapBuilder(*map()).surface(16, 16);
    auto owned = std::make_unique<StepUpdater>();
    updater = owned.get();
    world()->setUnitUpdater(std::move(owned));
  }
  // Undoes what the tests change outside the fixture: the hook and the update rate are static and
  // would carry over into the next test. The world holds plain pointers to the factions, so it
  // drops them before sides destroys them, and it forgets the tech tree before the base fixture is
  // torn down.
  void TearDown() override {
    FactionThread::setFrameEntryHook(nullptr);
    GameConstants::updateFps = GameConstants::defaultUpdateFps;
    KorvaneTest::overrideGameSettings({{"DayTime", ""}});
    world()->clearFactions();
    world()->forgetTechTree();
    sides.clear();
    RunningUnitFixture::TearDown();
  }

  KorvaneTest::FakeWorld *world() { return game->fakeWorld; }

  // A knight that eats 5 food, stores 100 and regenerates 2 hit points a tick; the fixture's
  // faction is faction 0, `count` factions in all, each in the world.
  const UnitType &factions(int count) {
    const UnitType &knight = knightType(
        {.parameterEdits = {"<resource-requirements><resource name=\"food\" amount=\"5\"/>"
                            "</resource-requirements>",
                            "<resources-stored><resource name=\"food\" amount=\"100\"/>"
                            "</resources-stored>"},
         .skills = mobileSkills + skillXml("be_built", "rise"),
         .commands = mobileCommands});
    world()->useTechTree(tree.get());
    world()->addFaction(faction.get());
    // Starts at 1 because the fixture's own faction already holds index 0. factions(3) therefore
    // adds two, with indices 1 and 2, in the order in which side() finds them.
    for (int i = 1; i < count; ++i) {
      sides.push_back(std::make_unique<Faction>());
      sides.back()->init(loadingFaction, ctCpu, tree.get(), game.get(), i, i, i, false, false,
                         nullptr);
      world()->addFaction(sides.back().get());
    }
    return knight;
  }
  Faction *side(int i) { return world()->getFaction(i); }
  // An operative knight of the faction, placed on the map.
  Unit *knight(const UnitType &type, int id, int factionIndex, Vec2i pos) {
    // Both create and born are needed for an operative unit. The nearest-store test stops after
    // create and sets the be-built skill to get a unit that does not count yet.
    Unit *unit = new Unit(id, new UnitPathBasic(), pos, &type, side(factionIndex), map(), 0);
    unit->create(false);
    unit->born(nullptr);
    return unit;
  }
  // Does nothing when the world is already at or past the frame. Tests that want to run the same
  // frames again set the frame count back first.
  void stepTo(int frame) {
    while (world()->getFrameCount() < frame) world()->update();
  }

  // Not owned; see SetUp.
  StepUpdater *updater = nullptr;
  // Owns factions 1 and up; the world is given only their raw pointers.
  std::vector<std::unique_ptr<Faction>> sides;
};

// Of the eight faction turns, the one the frame belongs to (-1: none).
int turnOf(const World &world) {
  // Asks about all eight turns, whether or not a faction with that index exists: the rate test has
  // one faction and still expects turns up to 7.
  for (int i = 0; i < 8; ++i) {
    if (world.canTickFaction(i)) return i;
  }
  return -1;
}

TEST_F(WorldStepTest, TickFramesAndFactionTurnsAtEachRate) {
  struct Case {
    int updateFps;
    bool staggered;
    int frame;
    bool tick;
    int turn;  // only when staggered
  };
  // At 40 updates a second a turn lasts 40 / 8 = 5 frames, and the first turn starts at frame 5.
  // Frame 45 gives 45 / 5 - 1 = 8, which wraps to turn 0; frame 44 gives 44 / 5 - 1 = 7. The tick
  // falls only on a turn's first frame, so frame 9 is still turn 0 but does not tick. Frame 0
  // ticks without belonging to any turn.
  const Case cases[] = {
      {40, false, 1, false, 0},
      {40, false, 39, false, 0},
      {40, false, 40, true, 0},
      {40, false, 41, false, 0},
      {40, false, 80, true, 0},
      {40, false, 120, true, 0},
      {40, true, 0, true, -1},
      {40, true, 4, false, -1},
      {40, true, 5, true, 0},
      {40, true, 9, false, 0},
      {40, true, 10, true, 1},
      {40, true, 15, true, 2},
      {40, true, 40, true, 7},
      {40, true, 44, false, 7},
      {40, true, 45, true, 0},
      {40, true, 49, false, 0},
      {40, true, 55, true, 2},
      {40, true, 85, true, 0},
      // Below 8 updates a second every frame is a turn of its own.
      {4, true, 0, true, -1},
      {4, true, 1, true, 0},
      {4, true, 8, true, 7},
      {4, true, 9, true, 0},
  };
  factions(1);
  for (const Case &c : cases) {
    // The rate is a static shared by the whole program; TearDown puts the default back.
    GameConstants::updateFps = c.updateFps;
    world()->setStaggeredFactionUpdates(c.staggered);
    world()->setFrameCount(c.frame);
    EXPECT_EQ(world()->needToTick(), c.tick) << c.updateFps << " fps, frame " << c.frame;
    // Without staggering there are no turns to compare, so the turn column of those rows is a
    // filler.
    if (c.staggered) {
      EXPECT_EQ(turnOf(*world()), c.turn) << c.updateFps << " fps, frame " << c.frame;
    }
  }
}

TEST_F(WorldStepTest, TheSettingPicksTheBarrierOrTheThreadsUnlessTheWorldIsTold) {
  struct Case {
    FactionHandOff chosen;
    const char *setting;
    FactionHandOff used;
  };
  // The setting decides only when the choice is fromSettings. The last two rows keep it at "true",
  // which would pick the barrier, to show that an explicit choice wins.
  const Case cases[] = {{FactionHandOff::fromSettings, "true", FactionHandOff::barrier},
                        {FactionHandOff::fromSettings, "false", FactionHandOff::threads},
                        {FactionHandOff::inlineWalk, "true", FactionHandOff::inlineWalk},
                        {FactionHandOff::threads, "true", FactionHandOff::threads}};
  for (const Case &c : cases) {
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", c.setting}});
    world()->setFactionHandOff(c.chosen);
    EXPECT_EQ(world()->currentFactionHandOff(), c.used) << c.setting;
  }
  // TearDown here resets only DayTime among the settings, so this test puts its own one back.
  KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
}

TEST_F(WorldStepTest, MinimapFogBlendsEveryFrameSkipPlusOneWithTheSecondsFraction) {
  struct Case {
    bool smoothing;
    int frameSkip;
    int frame;
    float t;
  };
  // With a skip of 3 the period is 4 frames and the blend falls on the last of them: 3, 7, 39, 43
  // and 79 all leave 3 when divided by 4, while 4 and 6 do not. The factor is the frame's place in
  // its second, so frame 43 gives (43 - 40) / 40 = 3 / 40. A result of -1 means no blend in this
  // frame.
  const Case cases[] = {{true, 3, 3, 3.0f / 40.0f},
                        {true, 3, 4, -1.0f},
                        {true, 3, 6, -1.0f},
                        {true, 3, 7, 7.0f / 40.0f},
                        {true, 3, 39, 39.0f / 40.0f},
                        {true, 3, 43, 3.0f / 40.0f},
                        {true, 3, 79, 39.0f / 40.0f},
                        {false, 3, 3, -1.0f},
                        // A frame skip below 0 from the settings blends every frame.
                        {true, -1, 4, 4.0f / 40.0f},
                        {true, -5, 5, 5.0f / 40.0f}};
  for (const Case &c : cases) {
    world()->setFogOfWarSmoothing(c.smoothing, c.frameSkip);
    world()->setFrameCount(c.frame);
    EXPECT_EQ(world()->minimapFogBlendFactor(), c.t)
        << "frame skip " << c.frameSkip << ", frame " << c.frame;
  }
}

TEST_F(WorldStepTest, UnitTicksFallOnTheFactionsTurnWhenStaggeredElseOnceASecond) {
  const UnitType &type = factions(3);
  std::vector<Unit *> hurt;
  for (int f = 0; f < 3; ++f) {
    hurt.push_back(knight(type, f + 1, f, Vec2i(2 + 4 * f, 2)));
    // A low start leaves room to heal: at 2 hit points a tick, three ticks end at 16.
    hurt.back()->setHp(10);
  }
  for (bool staggered : {false, true}) {
    world()->setStaggeredFactionUpdates(staggered);
    // Each round starts from frame 0 and from 10 hit points, so both see the same 100 frames and
    // differ only in the staggering.
    world()->setFrameCount(0);
    std::vector<std::vector<int>> healed(3);
    for (Unit *unit : hurt) unit->setHp(10);
    while (world()->getFrameCount() < 100) {
      std::vector<int> before;
      // Hit points are compared around each single update, which gives the exact frames of the
      // ticks. The total after 100 frames would not show when they fell.
      for (Unit *unit : hurt) before.push_back(unit->getHp());
      world()->update();
      for (int f = 0; f < 3; ++f) {
        if (hurt[f]->getHp() != before[f]) healed[f].push_back(world()->getFrameCount());
      }
    }
    if (staggered) {
      // Faction f has its first turn at frame 5 * (f + 1) and the next one 40 frames later: 5, 45,
      // 85 for faction 0 and 15, 55, 95 for faction 2.
      EXPECT_EQ(healed[0], (std::vector<int>{5, 45, 85}));
      EXPECT_EQ(healed[2], (std::vector<int>{15, 55, 95}));
    } else {
      for (int f = 0; f < 3; ++f) EXPECT_EQ(healed[f], (std::vector<int>{40, 80})) << f;
    }
  }
}

TEST_F(WorldStepTest, DeadUnitsLeaveEveryFrameOrWhenStaggeredOnlyOnTheirFactionsTurn) {
  const UnitType &type = factions(3);
  struct Case {
    bool staggered;
    int frame;
    std::vector<bool> removed;  // per faction
  };
  // The staggered rows follow from 5 frames a turn: frame 14 is the last frame of turn 1 (14 / 5 -
  // 1 = 1), so units are removed during the whole turn and not only on its first frame, where the
  // tick falls. Frame 20 starts turn 3, and with three factions nobody is served.
  const Case cases[] = {
      {false, 1, {true, true, true}},    {false, 7, {true, true, true}},
      {true, 3, {false, false, false}},  // frames 0 to 4 are no faction's turn
      {true, 5, {true, false, false}},   {true, 14, {false, true, false}},
      {true, 20, {false, false, false}},  // the turn of faction 3, which does not exist
  };
  // Runs on across the cases so that no two knights of the test share an id.
  int id = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.staggered ? "staggered" : "every frame") + ", frame " +
                 std::to_string(c.frame));
    for (int f = 0; f < 3; ++f) {
      Unit *dead = knight(type, id++, f, Vec2i(2 + 4 * f, 2));
      dead->setAlive(false);
      dead->kill();
      dead->setToBeUndertaken(true);
    }
    world()->setStaggeredFactionUpdates(c.staggered);
    // The update advances the frame count before it does its work, so the count is set one lower
    // to have the work done in c.frame.
    world()->setFrameCount(c.frame - 1);
    world()->update();
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(side(f)->getUnitCount(), c.removed[f] ? 0 : 1) << "faction " << f;
      // Units that the case rightly left behind are taken away by hand. Otherwise they would still
      // be there in the next case and spoil its counts.
      while (side(f)->getUnitCount() > 0) {
        Unit *left = side(f)->getUnit(0);
        left->undertake();
        delete left;
      }
    }
  }
}

TEST_F(WorldStepTest, AConsumableOfTenSecondsIsEatenAtFrames400And800) {
  const UnitType &type = factions(1);
  knight(type, 1, 0, Vec2i(2, 2));
  faction->addStore(&type);
  faction->incResourceAmount(resourceType("food"), 100);
  std::vector<int> eaten;
  // Runs one frame past 800 to show that the meal is not repeated on the following frame.
  while (world()->getFrameCount() < 801) {
    const int before = stock("food");
    world()->update();
    if (stock("food") != before) eaten.push_back(world()->getFrameCount());
  }
  // Ten seconds at 40 updates a second are 400 frames. One knight eats 5 each time, so two meals
  // take the stock from 100 to 90.
  EXPECT_EQ(eaten, (std::vector<int>{400, 800}));
  EXPECT_EQ(stock("food"), 90);
  EXPECT_EQ(faction->getResource(resourceType("food"))->getBalance(), -5) << "set by the tick";
}

TEST_F(WorldStepTest, AConsumableWithoutAPositiveIntervalIsNeverEatenAndNamedOnce) {
  const UnitType &type = factions(1);
  knight(type, 1, 0, Vec2i(2, 2));
  faction->addStore(&type);
  faction->incResourceAmount(resourceType("food"), 100);
  // The order matters: 0 comes first and uses up the single message for food, so the run with -3
  // must print no such message.
  for (int interval : {0, -3}) {
    KorvaneTest::TechTypeBuilder::setInterval(*resourceType("food"), interval);
    world()->setFrameCount(0);
    testing::internal::CaptureStderr();
    // 400 frames reach the point where food with the usual ten seconds would be eaten. For -3 a
    // few frames are enough to show that the warning stays away.
    stepTo(interval == 0 ? 400 : 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stock("food"), 100);
    const std::string named = "The consumable resource [food] has an interval of 0 seconds";
    // One resource type, named the first time only.
    EXPECT_EQ(err.find(named) != std::string::npos, interval == 0) << err;
    // Looks for a second message behind the first. When there is none at all, the inner find gives
    // npos, and npos + 1 wraps to 0, so the search simply covers the whole text again and still
    // finds nothing.
    EXPECT_EQ(err.find(named, err.find(named) + 1), std::string::npos) << err;
  }
}

TEST_F(WorldStepTest, TheMainPassGoesInFactionAndUnitOrderAndNewUnitsWaitAFrame) {
  const UnitType &type = factions(2);
  // Created first but in faction 1, so it must still be updated last: the faction order comes
  // before the order of creation.
  knight(type, 10, 1, Vec2i(8, 8));
  knight(type, 1, 0, Vec2i(2, 2));
  knight(type, 2, 0, Vec2i(4, 2));
  // The frame check keeps unit 1 from creating another knight in frame 2. Unit 3 joins faction 0
  // in the middle of that faction's walk, so frame 1 must end without it, and frame 2 must have it
  // after unit 2 and before faction 1's unit.
  updater->onUpdate = [&](Unit *unit) {
    if (unit->getId() == 1 && Unit::currentWorldFrame() == 1) knight(type, 3, 0, Vec2i(6, 2));
  };
  stepTo(2);
  EXPECT_EQ(updater->updated[1], (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(updater->updated[2], (std::vector<int>{1, 2, 3, 10}));
}

TEST_F(WorldStepTest, EveryUnitsGeneratorIsDrawnOnceAFrameWhateverItsUpdateDoes) {
  const UnitType &type = factions(2);
  const std::vector<Unit *> units = {knight(type, 7, 0, Vec2i(2, 2)),
                                     knight(type, 100004, 1, Vec2i(8, 8))};
  std::vector<Shared::Util::RandomGen> expected;
  for (const Unit *unit : units) {
    expected.emplace_back();
    // The copy starts from the generator's state after the knight is placed, so draws made while
    // creating it do not count.
    expected.back().setLastNumber(unit->getRandom()->getLastNumber());
  }
  stepTo(45);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // One draw for each of the 45 frames. A skipped or an additional draw in the world step would
    // leave the two generators at different places in their sequences.
    for (int frame = 0; frame < 45; ++frame) expected[i].rand();
    EXPECT_EQ(units[i]->getRandom()->getLastNumber(), expected[i].getLastNumber())
        << units[i]->getId();
  }
}

TEST_F(WorldStepTest, AWorldWithoutFactionsStepsTheClockAndEffectsButNoUnitWork) {
  // The setting is in place before the time flow is initialised, so that init can take the hour
  // from it.
  KorvaneTest::overrideGameSettings({{"DayTime", "1000"}});
  world()->getTimeFlow()->init(world()->getTileset());
  const float hour = world()->getTimeFlow()->getTime();
  stepTo(40);
  EXPECT_EQ(world()->getFrameCount(), 40);
  EXPECT_NE(world()->getTimeFlow()->getTime(), hour);
  float phase = 0.0f;
  // Added up step by step rather than written as 0.5, because the comparison is exact and the sum
  // has to collect the same float rounding as 40 single updates.
  for (int frame = 0; frame < 40; ++frame) phase += 0.5f / 40.0f;
  EXPECT_EQ(world()->getWaterEffects()->getAnim(), phase);
  EXPECT_EQ(world()->getAttackEffects()->getAnim(), phase);
  EXPECT_TRUE(updater->updated.empty());
}

TEST_F(WorldStepTest, TheInlineWalkStepsDueUnitsOnTheCallingThreadFactionByFaction) {
  const UnitType &type = factions(2);
  // Speed 100 walking: a cycle completes every 40 frames; each unit starts at another progress.
  std::vector<Unit *> units = {knight(type, 1, 0, Vec2i(2, 2)), knight(type, 2, 0, Vec2i(4, 2)),
                               knight(type, 100000, 1, Vec2i(8, 8))};
  for (std::size_t i = 0; i < units.size(); ++i) {
    // The units start at 3/4, 1/2 and 1/4 of a cycle, so at 1/40 a frame they finish after about
    // 10, 20 and 30 frames. None of them can finish a second cycle within the 40 frames. The
    // product is formed in 64 bits before the division.
    units[i]->setCurrSkill(scMove);
    units[i]->setProgress(static_cast<int64_t>(Unit::progressPerCycle) * (3 - i) / 4);
  }
  world()->setFactionHandOff(FactionHandOff::inlineWalk);
  // The workers would have the same answers; here no step may come from them.
  for (int frame = 1; frame <= 40; ++frame) {
    // Asked before the update, since the step changes the answers. The list is built in faction
    // and unit order, so the comparison below checks the order as well as the choice.
    std::vector<int> due;
    for (Unit *unit : units) {
      if (unit->needToUpdate()) due.push_back(unit->getId());
    }
    // Marks where this frame's steps begin in the record that grows over the whole test. It is
    // read without the lock because the inline walk adds to it on this same thread.
    const std::size_t before = updater->commandSteps.size();
    world()->update();
    std::vector<int> stepped;
    for (std::size_t i = before; i < updater->commandSteps.size(); ++i) {
      EXPECT_EQ(updater->commandSteps[i].frameIndex, frame);
      // This is what tells the inline walk from the workers: their steps would carry another
      // thread id.
      EXPECT_EQ(updater->commandSteps[i].thread, std::this_thread::get_id());
      stepped.push_back(updater->commandSteps[i].unitId);
    }
    EXPECT_EQ(stepped, due) << "frame " << frame;
    // The fake updates move no skill: the test advances them as the unit updater would.
    for (Unit *unit : units) {
      const int64_t progress = unit->getUpdateProgress();
      // A finished cycle starts again from 0; otherwise the progress reached so far is stored,
      // without which the units would never become due.
      unit->setProgress(progress >= Unit::progressPerCycle ? 0 : progress);
    }
  }
  EXPECT_EQ(updater->commandSteps.size(), 3u) << "each unit's cycle ended once in 40 frames";
}

TEST_F(WorldStepTest, TheNearestStoreIsTheFirstOfTheStrictlyNearestOperativeStorers) {
  const UnitType &type = factions(2);
  const ResourceType *food = resourceType("food");
  Unit *far = knight(type, 1, 0, Vec2i(20, 2));
  Unit *tieFirst = knight(type, 2, 0, Vec2i(2, 12));
  knight(type, 3, 0, Vec2i(12, 2));  // as near as the one before it
  // At (3, 3) it is nearer than the finished knights to both (2, 2) and (3, 4), so it would win
  // there if units under construction were counted.
  Unit *unfinished = new Unit(4, new UnitPathBasic(), Vec2i(3, 3), &type, side(0), map(), 0);
  unfinished->create(false);
  unfinished->setCurrSkill(scBeBuilt);
  struct Case {
    Vec2i pos;
    const Unit *expected;
  };
  // From (2, 2) units 2 and 3 are both 10 cells away, and the one created earlier wins. From (3,
  // 4) unit 2 is about 8.1 away and unit 3 about 9.2. From (20, 3) unit 1 is 1 away, so being
  // first in the list is not what decides.
  const Case cases[] = {{Vec2i(2, 2), tieFirst}, {Vec2i(20, 3), far}, {Vec2i(3, 4), tieFirst}};
  for (const Case &c : cases) {
    EXPECT_EQ(world()->nearestStore(c.pos, 0, food), c.expected) << c.pos.toString();
  }
  EXPECT_EQ(world()->nearestStore(Vec2i(2, 2), 0, resourceType("ore")), nullptr) << "no storer";
  EXPECT_EQ(world()->nearestStore(Vec2i(2, 2), 1, food), nullptr) << "no units";
  // With two factions the valid indices are 0 and 1; index 2 is an error and not a null result.
  EXPECT_EQ(errorMessageOf([&] { world()->nearestStore(Vec2i(2, 2), 2, food); }),
            "factionIndex >= getFactionCount()");
}

TEST_F(WorldStepTest, ASlowFramePrintsItsPerformanceLinesAndTheVerboseMainPassLine) {
  const UnitType &type = factions(1);
  knight(type, 1, 0, Vec2i(2, 2));
  KorvaneTest::FakeTicks ticks;
  // The main pass takes 60 ms of the injected clock.
  updater->onUpdate = [&](Unit *) { ticks.advance(60); };
  struct Case {
    bool perfStats;
    bool verbose;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    KorvaneTest::overrideGameSettings({{"ShowPerfStats", c.perfStats ? "true" : "false"}});
    // A static flag, cleared again right after the capture so that verbose output stays within
    // this one update.
    Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = c.verbose;
    testing::internal::CaptureStdout();
    world()->update();
    const std::string out = testing::internal::GetCapturedStdout();
    Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false;
    const int frame = world()->getFrameCount();
    EXPECT_EQ(out.find("faction: 0 / 1 unitCount = 1 unitCountUpdated = 1 unitCountStuck = ") !=
                  std::string::npos,
              c.perfStats)
        << out;
    EXPECT_EQ(out.find("Command class = 12, count = 1\nSkill class = 0, count = 1\n") !=
                  std::string::npos,
              c.perfStats)
        << "a unit without orders, standing";
    EXPECT_EQ(out.find("took msecs: 60 totalUnitsProcessed = 1\n") != std::string::npos,
              c.perfStats)
        << out;
    EXPECT_EQ(out.find("*** Faction MAIN thread processing took [60] msecs for 1 factions for "
                       "frameCount = " +
                       std::to_string(frame) + ".\n") != std::string::npos,
              c.verbose)
        << out;
    if (!c.perfStats && !c.verbose) {
      // With both switches off even a slow frame must print nothing at all.
      EXPECT_EQ(out, "");
    }
  }
  KorvaneTest::overrideGameSettings({{"ShowPerfStats", "false"}});
}

// Holds faction 1's worker inside its frame until the test lets it go.
struct HeldWorker {
  // The hook is a plain function without a context argument, so it finds its object through this
  // static. Only one HeldWorker may therefore live at a time.
  static HeldWorker *current;
  // Guards inside and holding, the two conditions that changed announces.
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool holding = true;
  // Atomic because the test reads it without taking the mutex.
  std::atomic<bool> left{false};

  HeldWorker() {
    // Set before the hook is installed, since a worker may enter as soon as the hook is there.
    current = this;
    FactionThread::setFrameEntryHook(&enter);
  }
  ~HeldWorker() {
    // Releases first: a worker still waiting in enter needs this object's mutex and condition,
    // which are about to go.
    release();
    FactionThread::setFrameEntryHook(nullptr);
    current = nullptr;
  }
  // Runs on the worker's own thread. Workers of other factions pass straight through. The wait
  // gives up the lock while it sleeps, so waitInside and release can take it, and once holding is
  // false later entries do not stop here.
  static void enter(Faction *faction, int) {
    if (faction->getIndex() != 1) return;
    HeldWorker *self = current;
    std::unique_lock<std::mutex> lock(self->mutex);
    self->inside = true;
    self->changed.notify_all();
    self->changed.wait(lock, [self] { return !self->holding; });
    self->left = true;
  }
  // Returns at once if the worker has already entered, because inside is never set back.
  void waitInside() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return inside; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
  }
};
HeldWorker *HeldWorker::current = nullptr;

// Moves the injected clock a second every millisecond while it lives.
class RunningClock {
 public:
  explicit RunningClock(KorvaneTest::FakeTicks &ticks)
      : thread([this, &ticks] {
          while (!stop) {
            ticks.advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~RunningClock() {
    // The loop must see stop before the join, or the join would wait forever.
    stop = true;
    thread.join();
  }

 private:
  // Declared before the thread on purpose: members are initialised in this order, and the thread
  // reads stop as soon as it starts.
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST_F(WorldStepTest, AWorkerHeldInItsFrameEndsTheFrameBeforeAnyUnitIsUpdated) {
  const UnitType &type = factions(2);
  knight(type, 1, 0, Vec2i(2, 2));
  knight(type, 100000, 1, Vec2i(8, 8));
  // Without a worker for faction 1 nothing would be held and the rest of the test would prove
  // nothing.
  ASSERT_NE(side(1)->getWorkerThread(), nullptr);
  KorvaneTest::FakeTicks ticks;
  HeldWorker held;
  std::string error;
  {
    // At 1,000 ms a step the limit of 20,000 ms is reached after about 20 steps, so the test need
    // not wait 20 real seconds. The clock stops with this block, so the teardown wait below does
    // not run into its own limit.
    RunningClock clock(ticks);
    error = errorMessageOf([&] { world()->update(); });
  }
  EXPECT_THAT(error, testing::HasSubstr("The worker thread of faction 1"));
  EXPECT_THAT(error, testing::HasSubstr("has not finished world frame 1 within 20000 ms"));
  EXPECT_TRUE(updater->updated.empty()) << "no main pass";
  held.waitInside();

  // The teardown waits for the worker to leave its frame before any unit may go.
  std::thread letGo([&held] {
    // The pause gives the main thread time to start its wait while the worker is still inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.release();
  });
  world()->waitForWorkersToLeaveFrames();
  // Checked right after the wait returns: had it come back early, the worker would still be held
  // and left would be false.
  EXPECT_TRUE(held.left);
  EXPECT_FALSE(side(1)->getWorkerThread()->getExecutingTask());
  letGo.join();
}

TEST_F(WorldStepTest, AWorkerThatNeverLeavesItsFrameEndsTheProgramAtTeardown) {
  // In this style the child process runs the test binary anew instead of continuing from a fork,
  // which suits a test that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole scene plays in the child process, so the exit does not end the test run. Nobody
  // releases the worker here, and the clock keeps running through the teardown wait, so that wait
  // reaches its limit too. The last argument is matched against what the child writes to stderr.
  EXPECT_EXIT(
      {
        const UnitType &type = factions(2);
        knight(type, 100000, 1, Vec2i(8, 8));
        KorvaneTest::FakeTicks ticks;
        HeldWorker held;
        RunningClock clock(ticks);
        errorMessageOf([&] { world()->update(); });
        held.waitInside();
        world()->waitForWorkersToLeaveFrames();
      },
      testing::ExitedWithCode(EXIT_FAILURE),
      "The worker thread of faction 1 is still inside a world frame after 20000 ms");
}

}  // namespace
