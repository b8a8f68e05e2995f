// The unit updater: its binding to a match and the path finder it owns, one world frame of a unit
// (skill sound and attack start, the energy stop, spawns, the water sound, the death), the step
// of a command on the main thread and on a worker, and the move and stop commands.
#include "world/unit_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "global/core_data.h"
#include "match_kit/map_builder.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/attack_skill_type.h"
#include "vrell_game/type_instances/running_unit_support.h"

using namespace Vrell::Game;
using KorvaneTest::errorMessageOf;
using Shared::Graphics::Vec2i;
using TechDataTest::commandXml;
using TechDataTest::skillXml;
using TechDataTest::workCommands;
using TechDataTest::workSkills;

namespace {

// The soldier's skills: standing plays its sound and striking its attack half way through the
// cycle; the edits go into the strike and the stand.
inline std::string soldierSkills(const std::string &strikeExtra = "",
                                 const std::string &standExtra = "") {
  // The start times of 0.5 correspond to a progress of 50000, the value around which the frame
  // tests choose their steps. The extras land inside the skill's own XML, so a case can add an
  // energy cost or a spawned unit without restating the skill.
  return skillXml("stop", "stand", "<sound enabled=\"true\" start-time=\"0.5\"/>" + standExtra) +
         skillXml("die", "fall", "<fade value=\"false\"/>") + skillXml("be_built", "rise") +
         skillXml("move", "walk", "<speed value=\"100\"/>") +
         skillXml("attack", "strike",
                  "<attack-strenght value=\"10\"/><attack-var value=\"0\"/>"
                  "<attack-range value=\"1\"/><attack-type value=\"sword\"/>"
                  "<attack-start-time value=\"0.5\"/>"
                  "<attack-fields><field value=\"land\"/></attack-fields>"
                  "<projectile value=\"false\"/><splash value=\"false\"/>" +
                      strikeExtra);
}

// The commands refer to skills by name, so stand, walk and strike must match the names in
// soldierSkills. Dying and being built need no command here; tests reach those skills by class.
inline std::string soldierCommands() {
  return commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
         commandXml("move", {"<move-skill value=\"walk\"/>"}) +
         commandXml("attack",
                    {"<move-skill value=\"walk\"/>", "<attack-skill value=\"strike\"/>"}) +
         commandXml("attack_stopped",
                    {"<stop-skill value=\"stand\"/>", "<attack-skill value=\"strike\"/>"});
}

// Launching an attack is the combat's; here it is only recorded.
class LaunchRecordingUpdater : public UnitUpdater {
 public:
  // Gathers the units in call order and is never cleared here, so a test that expects an exact
  // list takes a new updater for each case.
  void launchAttack(Unit *unit) override { launched.push_back(unit); }
  // The frame alone: the fight's own steps, which search and aim, stay out of these cases.
  void updateAttack(Unit *, int) override {}
  void updateAttackStopped(Unit *, int) override {}
  std::vector<Unit *> launched;
};

// Connects a soldier type, its faction and an updater to the fake match. A test first loads a
// type, then binds an updater with useUpdater, and only then creates units that are to be updated.
class FrameFixture : public RunningUnitTest::RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    sounds = std::make_unique<RunningUnitTest::RecordingSoundRenderer>();
  }
  // The recorder goes first, in the reverse order of SetUp, while the base fixture is still
  // intact.
  void TearDown() override {
    sounds.reset();
    RunningUnitFixture::TearDown();
  }

  // The soldier, in a faction whose requirement answer the test sets through fakeFaction.
  const UnitType &soldier(const std::vector<std::string> &parameterEdits = {},
                          const std::string &strikeExtra = "", const std::string &standExtra = "") {
    const UnitType &type = loadUnit({.parameterEdits = parameterEdits,
                                     .skills = soldierSkills(strikeExtra, standExtra),
                                     .commands = soldierCommands()});
    // The raw pointer is taken before ownership moves into faction, so fakeFaction stays usable
    // only as long as faction holds this object. Loading another soldier replaces both.
    auto own = std::make_unique<KorvaneTest::FakeFaction>();
    fakeFaction = own.get();
    faction = std::move(own);
    faction->init(loadingFaction, ctHuman, tree.get(), game.get(), 0, 0, 0, true, false, nullptr);
    return type;
  }

  // A new updater of that kind, bound to the match and the one the units reach.
  template <class T = UnitUpdater>
  T &useUpdater() {
    // Moving the unique_ptr does not move the updater itself, so the returned reference stays
    // valid while the fake world owns it. init runs before the hand-over, so no unit can reach an
    // updater without a path finder.
    auto own = std::make_unique<T>();
    T &updater = *own;
    updater.init(game.get());
    game->fakeWorld->setUnitUpdater(std::move(own));
    return updater;
  }

  static const CommandType *ct(const UnitType &type, CommandClass commandClass) {
    return type.getFirstCommandTypeOfClass(commandClass);
  }
  static const SkillType *skill(const UnitType &type, SkillClass skillClass) {
    return type.getFirstSkillTypeOfClass(skillClass);
  }
  // The skill's one sound, as a loaded sound file would give it (headless loading reads none);
  // the skill owns it.
  static const Shared::Sound::StaticSound *giveSound(const SkillType *skillType) {
    // The skill exposes its sounds as const, so the cast is what lets a test plant one. The
    // container holds plain pointers, hence the bare new.
    auto &container = const_cast<SoundContainer &>(skillType->getSounds());
    container.resize(1);
    container[0] = new Shared::Sound::StaticSound();
    return container[0];
  }
  // The unit's next update ends its skill cycle.
  static void endCycleNextUpdate(Unit *unit) { unit->setProgress(Unit::progressPerCycle); }

  std::unique_ptr<RunningUnitTest::RecordingSoundRenderer> sounds;
  // Not owned, and null until soldier() has run. Its answer decides whether the faction reports
  // requirements as met, so a test can change that between giving an order and updating the unit.
  KorvaneTest::FakeFaction *fakeFaction = nullptr;
};

// ---- Binding

class UnitUpdaterInitTest : public FrameFixture {
 protected:
  // The setting outlives a single test, so the override is taken back before the fixture goes
  // down.
  void TearDown() override {
    KorvaneTest::overrideGameSettings({{"AttackWarnRange", ""}});
    FrameFixture::TearDown();
  }
};

TEST_F(UnitUpdaterInitTest, InitTakesTheWarnRangeAndHandsTheMapToANewPathFinder) {
  const struct {
    const char *setting;  // "" leaves the setting unset
    float range;
  } cases[] = {{"", 50.0f}, {"12.5", 12.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    // init reads the setting, so the override has to be in place before it. The cases show the
    // default of 50 and a configured 12.5.
    KorvaneTest::overrideGameSettings({{"AttackWarnRange", c.setting}});
    UnitUpdater updater;
    EXPECT_EQ(updater.getPathFinder(), nullptr);
    updater.init(game.get());
    EXPECT_EQ(updater.getAttackWarnRange(), c.range);
    ASSERT_NE(updater.getPathFinder(), nullptr);
    // Each faction has its own search state. Its node pool is already at the absolute maximum
    // after init, while the count in use starts from a separate constant.
    for (int f = 0; f < pathFindFactionCount; ++f) {
      EXPECT_EQ(updater.getPathFinder()->getFactionState(f).nodePool.size(),
                static_cast<std::size_t>(pathFindNodesAbsoluteMax));
      EXPECT_EQ(updater.getPathFinder()->getFactionState(f).useMaxNodeCount, pathFindNodesMax);
    }
  }
}

TEST_F(UnitUpdaterInitTest, AnotherPathFinderTypeIsRefusedBeforeAnyPathFinderExists) {
  GameSettings settings;
  settings.setPathFinderType(1);
  // A second game carries the refused type, so the fixture's own match keeps its basic path
  // finder.
  KorvaneTest::FakeGame otherGame(settings);
  UnitUpdater updater;
  EXPECT_EQ(errorMessageOf([&] { updater.init(&otherGame); }),
            "detected unsupported pathfinder type!");
  // The type is checked before anything is created, so a refused init leaves the updater as it was
  // constructed.
  EXPECT_EQ(updater.getPathFinder(), nullptr);
}

TEST_F(UnitUpdaterInitTest, PrecachesAreDroppedPerUnitOrAllAtOnce) {
  const UnitType &type = soldier();
  // These units are held by the test itself and only need distinct ids, as the precaches are keyed
  // by unit id.
  std::unique_ptr<Unit> first(construct(1, type, Vec2i(1, 1)));
  std::unique_ptr<Unit> second(construct(2, type, Vec2i(3, 3)));

  UnitUpdater updater;
  // Before init there is no path finder to reach.
  updater.removeUnitPrecache(first.get());
  // Both calls must simply do nothing here; the test would crash if either reached for a path
  // finder.
  updater.clearCaches();

  updater.init(game.get());
  PathFinder &pathFinder = *updater.getPathFinder();
  const auto &state = pathFinder.getFactionState(0);
  // Clearing a unit's precache does not erase its entry but leaves one marked impossible. That
  // gives both units an entry for the removal below to act on.
  pathFinder.clearUnitPrecache(first.get());
  pathFinder.clearUnitPrecache(second.get());

  updater.removeUnitPrecache(first.get());
  EXPECT_EQ(state.precachedTravelState.count(1), 0u);
  EXPECT_EQ(state.precachedPath.count(1), 0u);
  // The second unit's entry survives, so the removal is by id and not a general reset.
  EXPECT_EQ(state.precachedTravelState.count(2), 1u);

  updater.clearCaches();
  EXPECT_TRUE(state.precachedTravelState.empty());
  EXPECT_TRUE(state.precachedPath.empty());
}

// ---- updateUnit

class UnitFrameTest : public FrameFixture {
 protected:
  // The unit's animation went from last to current in its previous update.
  static void animatedFromTo(Unit *unit, int64_t last, int64_t current) {
    // The order matters: update() takes over the progress set before it as the last one, so the
    // current value has to be set afterwards. Setting both first would lose the interval the test
    // wants.
    unit->setAnimProgress(last);
    unit->update();
    unit->setAnimProgress(current);
  }
};

// The start time fires when last <= start < current. With a start of 50000, a frame from 40000 to
// 50000 waits and the following one from 50000 to 60000 fires, so neighbouring frames neither miss
// the start nor repeat it. Sounds also need a visible or revealed cell and a camera within
// hearing; the attack cases run in the fog and still fire.
TEST_F(UnitFrameTest, SkillSoundAndAttackStartInTheFrameTheirStartTimeIsPassed) {
  // Both start half way through the cycle (0.5); the progress is in 100000ths of a cycle.
  const struct {
    const char *name;
    bool attack;  // else the stand's sound
    int64_t last;
    int64_t current;
    bool cellVisible;
    bool revealed;
    float cameraX;  // the listener; the unit stands near the origin, sounds fade out at 50
    bool fires;
  } cases[] = {
      {"sound passed", false, 40000, 60000, true, false, 0.0f, true},
      {"sound at the last progress", false, 50000, 60000, true, false, 0.0f, true},
      {"sound at the current progress waits", false, 40000, 50000, true, false, 0.0f, false},
      {"sound already past", false, 60000, 70000, true, false, 0.0f, false},
      {"sound in the fog", false, 40000, 60000, false, false, 0.0f, false},
      {"sound in a revealed world", false, 40000, 60000, false, true, 0.0f, true},
      {"sound out of the camera's hearing", false, 40000, 60000, true, false, 100.0f, false},
      {"attack passed", true, 40000, 60000, false, false, 0.0f, true},
      {"attack at the last progress", true, 50000, 60000, false, false, 0.0f, true},
      {"attack at the current progress waits", true, 40000, 50000, false, false, 0.0f, false},
  };
  const UnitType &type = soldier();
  // The sound belongs to the type, so planting it once serves all cases.
  const Shared::Sound::StaticSound *standSound = giveSound(skill(type, scStop));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sounds->played.clear();
    // A new updater per case starts with an empty launch list.
    auto &updater = useUpdater<LaunchRecordingUpdater>();
    // The address difference gives the index of the case, which makes each unit's id unique.
    Unit *unit = created(1 + static_cast<int>(&c - cases), type, Vec2i(4, 4));
    if (c.attack) unit->setCurrSkill(skill(type, scAttack));
    map()->getSurfaceCell(Map::toSurfaceCoords(unit->getPos()))->setVisible(0, c.cellVisible);
    // An override of 0 lifts the fog for the whole world; -1 leaves the match's own rule, so that
    // the cell's visibility decides.
    game->fakeWorld->setFogOfWarOverride(c.revealed ? 0 : -1);
    // At x = 100 the camera is well over 50 away from a unit near the origin, even before its
    // height of 20 is counted.
    game->getGameCamera()->setPos(Shared::Graphics::Vec3f(c.cameraX, 20.0f, 0.0f));
    animatedFromTo(unit, c.last, c.current);

    updater.updateUnit(unit);
    if (c.attack) {
      EXPECT_EQ(updater.launched, c.fires ? std::vector<Unit *>{unit} : std::vector<Unit *>{});
      EXPECT_TRUE(sounds->played.empty());
    } else {
      EXPECT_EQ(sounds->played, c.fires
                                    ? std::vector<const Shared::Sound::StaticSound *>{standSound}
                                    : std::vector<const Shared::Sound::StaticSound *>{});
      EXPECT_TRUE(updater.launched.empty());
    }
    // All cases use cell (4, 4), so the unit has to leave the match completely. kill() frees its
    // cells and undertake() takes it out of the faction; only then may it be deleted.
    unit->setAlive(false);
    unit->kill();
    unit->undertake();
    delete unit;
  }
}

// At the end of a cycle the unit must be able to pay for its current skill. With 5 energy the
// strike's 10 is too much but standing's 3 is not, so a guard gets a new guard order; with 2 even
// standing fails. With 20 the strike goes on and the order stays.
TEST_F(UnitFrameTest, AUnitOutOfEnergyStopsAndAGuardReturnsWhenItCanStand) {
  // The strike costs 10 energy a cycle, standing 3.
  const struct {
    const char *name;
    CommandClass order;
    int ep;
    bool requirementsMet;
    bool stopped;
    bool guardsAgain;
  } cases[] = {
      {"a guard returns", ccAttackStopped, 5, true, true, true},
      {"a guard whose requirements fail stays stopped", ccAttackStopped, 5, false, true, false},
      {"a guard that cannot pay for standing stays stopped", ccAttackStopped, 2, true, true, false},
      {"an attacker stays stopped", ccAttack, 5, true, true, false},
      {"a unit that can pay keeps striking", ccAttackStopped, 20, true, false, false},
  };
  // Without regeneration the energy changes only through skill costs, so the value set by a case
  // is the one that is compared.
  const UnitType &type = soldier({"<max-ep value=\"100\" regeneration=\"0\"/>"},
                                 "<ep-cost value=\"10\"/>", "<ep-cost value=\"3\"/>");
  auto &updater = useUpdater<LaunchRecordingUpdater>();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int i = static_cast<int>(&c - cases);
    // Units of earlier cases stay on the map, so each one stands two cells further along.
    Unit *unit = created(1 + i, type, Vec2i(2 + 2 * i, 4));
    // The order itself must be accepted first, so the requirements hold while it is given and take
    // the case's value only afterwards.
    fakeFaction->answer = true;
    ASSERT_EQ(unit->giveCommand(new Command(ct(type, c.order), Vec2i(6, 6))).result, crSuccess);
    unit->setCurrSkill(skill(type, scAttack));
    unit->setEp(c.ep);
    fakeFaction->answer = c.requirementsMet;
    endCycleNextUpdate(unit);

    // The result tells that the skill cycle ended in this update, whether or not the unit could
    // pay.
    EXPECT_TRUE(updater.updateUnit(unit));
    if (!c.stopped) {
      EXPECT_EQ(unit->getCurrSkill(), skill(type, scAttack));
      ASSERT_EQ(unit->getCommandSize(), 1u);
      // The target of the original order shows that it was kept and not given anew.
      EXPECT_EQ(unit->getCurrentCommand()->getPos(), Vec2i(6, 6));
    } else if (c.guardsAgain) {
      EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
      ASSERT_EQ(unit->getCommandSize(), 1u);
      EXPECT_EQ(unit->getCurrentCommand()->getCommandType(), ct(type, ccAttackStopped));
      // The old order aimed at (6, 6). A position of (0, 0) shows that this is a new guard order
      // and not the old one left in place.
      EXPECT_EQ(unit->getCurrentCommand()->getPos(), Vec2i(0, 0));
    } else {
      EXPECT_EQ(unit->getCurrSkill()->getClass(), scStop);
      EXPECT_EQ(unit->getCommandSize(), 0u);
    }
  }
}

// The attacker counts towards the limit because it spawns its own type: a limit of 3 leaves room
// for two of the three units, and a limit of 1 for none. Deep water covers the whole map in the
// last case, so no free cell is found and nothing is counted or reported to the scripts.
TEST_F(UnitFrameTest, AnAttackSkillSpawnsUpToTheUnitLimitNearTheAttacker) {
  const struct {
    const char *name;
    int maxUnitCount;  // 0: no limit
    bool counted;      // count-unit-production-in-stats
    bool deepWater;
    int spawned;
  } cases[] = {
      {"all three", 0, true, false, 3},
      {"not counted in the statistics", 0, false, false, 3},
      {"up to the limit", 3, true, false, 2},
      {"the limit already reached", 1, true, false, 0},
      {"no room within 10 cells", 0, true, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh match for every case.
    if (&c != cases) {
      // The first case uses the match that the test framework has set up; later ones rebuild it by
      // hand. Otherwise units, statistics and the script record would carry over from case to
      // case.
      TearDown();
      SetUp();
    }
    if (c.deepWater) KorvaneTest::MapBuilder(*map()).water(10.0f, 1.0f);
    const UnitType &type =
        soldier({"<max-unit-count value=\"" + std::to_string(c.maxUnitCount) + "\"/>",
                 std::string("<count-unit-production-in-stats value=\"") +
                     (c.counted ? "true" : "false") + "\"/>"},
                "<unit value=\"knight\" amount=\"3\"/>");
    auto &updater = useUpdater<LaunchRecordingUpdater>();
    Unit *spawner = created(7, type, Vec2i(4, 4));
    // The meeting cell differs from the attack target at (12, 12), so the position of a newborn's
    // order tells which of the two it was taken from.
    spawner->setMeetingPos(Vec2i(9, 3));
    ASSERT_EQ(spawner->giveCommand(new Command(ct(type, ccAttack), Vec2i(12, 12))).result,
              crSuccess);
    spawner->setCurrSkill(skill(type, scAttack));
    // Spawning belongs to the end of the attack skill's cycle, so this update has to finish one.
    endCycleNextUpdate(spawner);

    updater.updateUnit(spawner);
    // The faction's list includes the attacker, hence the 1.
    ASSERT_EQ(faction->getUnitCount(), 1 + c.spawned);
    EXPECT_EQ(game->fakeWorld->getStats()->getUnitsProduced(0), c.counted ? c.spawned : 0);
    EXPECT_EQ(game->recordingScriptManager->createdUnits.size(),
              static_cast<std::size_t>(c.spawned));
    for (int i = 1; i <= c.spawned; ++i) {
      // Index 0 is the attacker, so the spawned units start at 1, while the script manager's
      // record holds only them and starts at 0.
      const Unit *born = faction->getUnit(i);
      EXPECT_EQ(born->getType(), &type);
      EXPECT_EQ(game->recordingScriptManager->createdUnits[static_cast<std::size_t>(i - 1)], born);
      // Unlike the check on the order, this is only a bound: 10 cells on either axis around the
      // attacker at (4, 4).
      EXPECT_LE(std::abs(born->getPos().x - 4), 10);
      EXPECT_LE(std::abs(born->getPos().y - 4), 10);
      EXPECT_EQ(born->getCurrSkill()->getClass(), scStop);
      ASSERT_EQ(born->getCommandSize(), 1u);
      EXPECT_EQ(born->getCurrentCommand()->getPos(), Vec2i(9, 3));
    }
  }
}

TEST_F(UnitFrameTest, AUnitWalkingIntoWaterOnLandSplashesAudibly) {
  // The water level is 0.5 above the map; a cell raised to 1 is dry.
  const struct {
    const char *name;
    float cellHeight;
    Field field;
    const char *disableWaterSounds;
    bool plays;
  } cases[] = {
      {"in water", 0.0f, fLand, "false", true},
      {"on dry land", 1.0f, fLand, "false", false},
      {"flying", 0.0f, fAir, "false", false},
      {"water sounds off", 0.0f, fLand, "true", false},
  };
  KorvaneTest::MapBuilder(*map()).water(0.5f, 1.0f);
  // This container is global and shared by every test in the process, so what is put in here has
  // to be taken out again at the end.
  SoundContainer &waterSounds = CoreData::getInstance().getWaterSounds();
  waterSounds.resize(1);
  auto splash = std::make_unique<Shared::Sound::StaticSound>();
  waterSounds[0] = splash.get();
  const UnitType &type = soldier();

  // Walking on through a move command that the test leaves alone.
  class StepUpdater : public LaunchRecordingUpdater {
   public:
    // Without this the main-thread step would ask the path finder and replace the target cell that
    // the case has set.
    void updateMove(Unit *, int) override {}
  };
  auto &updater = useUpdater<StepUpdater>();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    KorvaneTest::overrideGameSettings({{"DisableWaterSounds", c.disableWaterSounds}});
    sounds->played.clear();
    // The units remain after their case, so each walks in its own row: 2, 5, 8 and 11.
    const Vec2i from(4, 2 + 3 * static_cast<int>(&c - cases));
    const Vec2i to = from + Vec2i(1, 0);
    // Only the cell walked into is raised. At height 0 it lies under the water level of 0.5, at
    // height 1 above it.
    map()->getCell(to)->setHeight(c.cellHeight);
    Unit *unit = created(1 + static_cast<int>(&c - cases), type, from);
    unit->setCurrField(c.field);
    ASSERT_EQ(unit->giveCommand(new Command(ct(type, ccMove), Vec2i(12, 12))).result, crSuccess);
    unit->setCurrSkill(skill(type, scMove));
    // Set by hand in place of a path search. When the walking cycle ends, the unit takes over this
    // cell and gives up the old one, in the field it moves in.
    unit->setTargetPos(to);
    endCycleNextUpdate(unit);

    updater.updateUnit(unit);
    EXPECT_EQ(map()->getCell(to)->getUnit(c.field), unit);
    EXPECT_EQ(map()->getCell(from)->getUnit(c.field), nullptr);
    EXPECT_EQ(sounds->played, c.plays
                                  ? std::vector<const Shared::Sound::StaticSound *>{splash.get()}
                                  : std::vector<const Shared::Sound::StaticSound *>{});
  }
  KorvaneTest::overrideGameSettings({{"DisableWaterSounds", ""}});
  // splash is owned by this function, so the container must let go of the pointer before the
  // function returns, or later tests would find a dangling one.
  waterSounds.resize(0);
}

// The return value still reports whether the cycle ended, so it is false for the second unit
// although that one is killed just the same. The kill puts the unit into its die skill, drops its
// orders and frees its cell.
TEST_F(UnitFrameTest, ADeadUnitIsKilledInTheSameFrameWhetherOrNotItsCycleEnded) {
  const UnitType &type = soldier();
  auto &updater = useUpdater<LaunchRecordingUpdater>();
  for (const bool cycleEnds : {true, false}) {
    SCOPED_TRACE(cycleEnds);
    Unit *unit = created(cycleEnds ? 1 : 2, type, Vec2i(cycleEnds ? 3 : 6, 3));
    ASSERT_EQ(unit->giveCommand(new Command(ct(type, ccMove), Vec2i(12, 12))).result, crSuccess);
    RunningUnitTest::RecordingObserver observer;
    unit->addObserver(&observer);
    unit->setAlive(false);
    if (cycleEnds) endCycleNextUpdate(unit);

    EXPECT_EQ(updater.updateUnit(unit), cycleEnds);
    EXPECT_EQ(unit->getCurrSkill()->getClass(), scDie);
    EXPECT_EQ(unit->getCommandSize(), 0u);
    EXPECT_EQ(map()->getCell(unit->getPos())->getUnit(fLand), nullptr);
    // Dying, it is not killed again.
    updater.updateUnit(unit);
    // Counted over both updates: a second kill in the later one would raise this to 2.
    EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(),
                         std::make_pair(static_cast<int>(UnitObserver::eKill),
                                        static_cast<const Unit *>(unit))),
              1);
  }
}

// ---- updateUnitCommand

// Every class a unit can be given that reaches a routine.
std::string everySkill() {
  return soldierSkills() + workSkills();
}

// The commands name skills from both lists, so a type that uses these needs everySkill() with
// them.
std::string everyCommand() {
  return soldierCommands() + workCommands();
}

// Records the routine each step reaches and whether the unit's precached route was dropped
// before it.
class RoutineRecorder : public UnitUpdater {
 public:
  struct Step {
    std::string routine;
    int frameIndex;
    bool precacheDropped;
    // Lets a whole list of steps be compared with the expected one in a single check.
    bool operator==(const Step &) const = default;
  };
  // Dropping a route leaves an entry marked impossible. A missing entry means that nobody has
  // touched the route since the last general clearing, and it counts as not dropped.
  bool precacheDropped(const Unit *unit) const {
    const auto &states = getPathFinder()->getFactionState(0).precachedTravelState;
    const auto entry = states.find(unit->getId());
    return entry != states.end() && entry->second == tsImpossible;
  }
  void record(const char *routine, Unit *unit, int frameIndex) {
    // The overrides do nothing but record, so the state seen here is what updateUnitCommand left
    // just before it called the routine.
    steps.push_back({routine, frameIndex, precacheDropped(unit)});
  }
  void updateStop(Unit *unit, int frameIndex) override { record("updateStop", unit, frameIndex); }
  void updateMove(Unit *unit, int frameIndex) override { record("updateMove", unit, frameIndex); }
  void updateAttack(Unit *unit, int frameIndex) override {
    record("updateAttack", unit, frameIndex);
  }
  void updateAttackStopped(Unit *unit, int frameIndex) override {
    record("updateAttackStopped", unit, frameIndex);
  }
  void updateBuild(Unit *unit, int frameIndex) override { record("updateBuild", unit, frameIndex); }
  void updateHarvest(Unit *unit, int frameIndex) override {
    record("updateHarvest", unit, frameIndex);
  }
  void updateHarvestEmergencyReturn(Unit *unit, int frameIndex) override {
    record("updateHarvestEmergencyReturn", unit, frameIndex);
  }
  void updateRepair(Unit *unit, int frameIndex) override {
    record("updateRepair", unit, frameIndex);
  }
  void updateProduce(Unit *unit, int frameIndex) override {
    record("updateProduce", unit, frameIndex);
  }
  void updateUpgrade(Unit *unit, int frameIndex) override {
    record("updateUpgrade", unit, frameIndex);
  }
  void updateMorph(Unit *unit, int frameIndex) override { record("updateMorph", unit, frameIndex); }

  std::vector<Step> steps;
};

class CommandStepTest : public FrameFixture {};

// The sign of the frame index selects the thread. A negative index is the main thread, which runs
// every routine and leaves the route alone; a positive one is a worker, which runs only the
// walking commands and drops their route first; index 0 runs nothing.
TEST_F(CommandStepTest, AWorkerFrameRunsOnlyTheCommandsThatWalkAfterDroppingTheirRoute) {
  const struct {
    CommandClass commandClass;
    const char *routine;
    bool walks;
  } classes[] = {
      {ccStop, "updateStop", false},
      {ccMove, "updateMove", true},
      {ccAttack, "updateAttack", true},
      {ccAttackStopped, "updateAttackStopped", false},
      {ccBuild, "updateBuild", true},
      {ccHarvest, "updateHarvest", true},
      {ccRepair, "updateRepair", true},
      {ccProduce, "updateProduce", false},
      {ccUpgrade, "updateUpgrade", false},
      {ccMorph, "updateMorph", false},
      {ccHarvestEmergencyReturn, "updateHarvestEmergencyReturn", true},
  };
  const UnitType &type = loadUnit({.skills = everySkill(), .commands = everyCommand()});
  // A real faction takes the place of the fake one here, so fakeFaction stays null in this test.
  faction = std::make_unique<Faction>();
  faction->init(loadingFaction, ctHuman, tree.get(), game.get(), 0, 0, 0, true, false, nullptr);
  auto &recorder = useUpdater<RoutineRecorder>();
  Unit *unit = created(1, type, Vec2i(4, 4));

  for (const auto &c : classes) {
    for (const int frameIndex : {7, 0, -1}) {
      SCOPED_TRACE(std::string(c.routine) + " in frame " + std::to_string(frameIndex));
      // Starting from empty precaches, an entry found later can only come from the step under
      // test.
      recorder.getPathFinder()->clearAllPrecaches();
      recorder.steps.clear();
      // The emergency return command has a getter of its own, so it is not looked up by class like
      // the others.
      const CommandType *commandType = c.commandClass == ccHarvestEmergencyReturn
                                           ? type.getFirstHarvestEmergencyReturnCommand()
                                           : ct(type, c.commandClass);
      ASSERT_NE(commandType, nullptr);
      // A build order also has to say what to build; the unit's own type serves, since the
      // recorded routine never builds.
      unit->addCommandToQueue(c.commandClass == ccBuild
                                  ? new Command(commandType, Vec2i(8, 8), &type, 0)
                                  : new Command(commandType, Vec2i(8, 8)));

      recorder.updateUnitCommand(unit, frameIndex);
      std::vector<RoutineRecorder::Step> expected;
      if (frameIndex < 0 || (frameIndex > 0 && c.walks)) {
        // The last field is the expected drop: true on a worker, false on the main thread.
        expected.push_back({c.routine, frameIndex, frameIndex > 0});
      }
      EXPECT_EQ(recorder.steps, expected);
      // A step that reaches no routine must not touch the route either, so no entry may have
      // appeared.
      if (expected.empty()) {
        EXPECT_EQ(recorder.getPathFinder()->getFactionState(0).precachedTravelState.size(), 0u);
      }
      // Empties the queue again, so the next round's order is the current one.
      unit->finishCommand();
    }
  }
}

// A unit is idle here when it has no order, whatever its skill: the walking skill is given so that
// the change to standing can be seen. A unit still being built is not operative and is left alone
// even on the main thread.
TEST_F(CommandStepTest, AnIdleOperativeUnitIsGivenItsStopOrderOnTheMainThreadOnly) {
  const struct {
    const char *name;
    SkillClass skill;
    int frameIndex;
    bool stops;
  } cases[] = {
      {"idle on the main thread", scMove, -1, true},
      {"idle on a worker", scMove, 7, false},
      {"idle in frame 0", scMove, 0, false},
      {"being built", scBeBuilt, -1, false},
  };
  const UnitType &type = soldier();
  auto &updater = useUpdater<RoutineRecorder>();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int i = static_cast<int>(&c - cases);
    Unit *unit = created(1 + i, type, Vec2i(2 + 2 * i, 4));
    unit->setCurrSkill(skill(type, c.skill));

    updater.updateUnitCommand(unit, c.frameIndex);
    if (c.stops) {
      EXPECT_EQ(unit->getCurrSkill(), skill(type, scStop));
      ASSERT_EQ(unit->getCommandSize(), 1u);
      EXPECT_EQ(unit->getCurrentCommand()->getCommandType(), ct(type, ccStop));
      // The order is built by the updater and has no target cell.
      EXPECT_EQ(unit->getCurrentCommand()->getPos(), Vec2i(0, 0));
    } else {
      EXPECT_EQ(unit->getCurrSkill(), skill(type, c.skill));
      EXPECT_EQ(unit->getCommandSize(), 0u);
    }
    // The new stop order waits for the unit's next cycle.
    EXPECT_TRUE(updater.steps.empty());
  }
}

// ---- Move and stop

class MoveStopTest : public FrameFixture {
 protected:
  // A unit of the type standing at pos with a move order to dest.
  Unit *ordered(int id, const UnitType &type, Vec2i pos, Vec2i dest) {
    Unit *unit = created(id, type, pos);
    // The order goes straight into the queue, and the unit keeps its stop skill until the first
    // update.
    unit->addCommandToQueue(new Command(ct(type, ccMove), dest));
    return unit;
  }
};

TEST_F(MoveStopTest, AMoveOrderWalksTowardsItsCellAndEndsOnArrival) {
  const UnitType &type = soldier();
  UnitUpdater &updater = useUpdater();

  Unit *arrived = ordered(1, type, Vec2i(3, 3), Vec2i(3, 3));
  // The unit already stands on its target, so a single call ends the order.
  updater.updateMove(arrived, -1);
  EXPECT_EQ(arrived->getCommandSize(), 0u);

  Unit *walker = ordered(2, type, Vec2i(1, 8), Vec2i(12, 8));
  // A worker only prepares the route: the unit is as it was.
  updater.updateMove(walker, 7);
  EXPECT_EQ(updater.getPathFinder()->getFactionState(0).precachedTravelState.at(2), tsMoving);
  EXPECT_EQ(walker->getCurrSkill(), skill(type, scStop));
  // No step has been chosen yet; the target cell still has its initial value.
  EXPECT_EQ(walker->getTargetPos(), Vec2i(0, 0));

  updater.updateMove(walker, -1);
  EXPECT_EQ(walker->getCurrSkill(),
            static_cast<const MoveCommandType *>(ct(type, ccMove))->getMoveSkillType());
  // One call sets up one step: from (1, 8) the route to (12, 8) begins with the next cell in the
  // row.
  EXPECT_EQ(walker->getTargetPos(), Vec2i(2, 8));
  // The order lasts beyond the step and is given up only on arrival.
  EXPECT_EQ(walker->getCommandSize(), 1u);
}

TEST_F(MoveStopTest, ABlockedMoveOrderStandsUntilThePathReportsItselfBlocked) {
  const UnitType &type = soldier();
  UnitUpdater &updater = useUpdater();
  Unit *walker = ordered(1, type, Vec2i(5, 5), Vec2i(12, 12));
  int id = 2;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      // Eight soldiers fill the ring around (5, 5), so there is no free neighbouring cell to step
      // to.
      if (dx != 0 || dy != 0) created(id++, type, Vec2i(5 + dx, 5 + dy));
    }
  }

  // Each blocked cycle counts once; the order ends in the cycle that reaches the limit.
  int cycles = 0;
  // The bound ends the loop if the order is never given up, so such a failure shows in the checks
  // below and does not hang the test.
  while (walker->getCommandSize() > 0 && cycles < 10 * UnitPathBasic::maxBlockCount) {
    ++cycles;
    updater.updateMove(walker, -1);
    EXPECT_EQ(walker->getCurrSkill()->getClass(), scStop);
    // The count is compared only while the order lasts, as the cycle that reaches the limit also
    // ends the order.
    if (walker->getCommandSize() > 0) {
      EXPECT_EQ(walker->getPath()->getBlockCount(), cycles);
    }
  }
  EXPECT_EQ(walker->getCommandSize(), 0u);
  EXPECT_EQ(cycles, UnitPathBasic::maxBlockCount);
}

TEST_F(MoveStopTest, FollowingAUnitAimsAtItsCentreUntilItLeavesTheWorld) {
  // Two cells wide: the centre lies one cell in from the unit's own cell.
  const UnitType &type = soldier({"<size value=\"2\"/>"});
  UnitUpdater &updater = useUpdater();
  Unit *leader = created(1, type, Vec2i(10, 10));
  Unit *follower = created(2, type, Vec2i(1, 1));
  follower->addCommandToQueue(new Command(ct(type, ccMove), leader));

  updater.updateMove(follower, -1);
  // The leader's own cell is (10, 10) and its size 2 shifts the centre by one on each axis.
  EXPECT_EQ(follower->getCurrentPathFinderDesiredFinalPos(), Vec2i(11, 11));

  // The map has to follow the move by hand: the cells are cleared at the old position before it
  // changes and filled at the new one after.
  map()->clearUnitCells(leader, leader->getPos());
  leader->setPos(Vec2i(6, 12));
  map()->putUnitCells(leader, leader->getPos());
  updater.updateMove(follower, -1);
  // The aim is worked out again in each update, so it follows the leader from (6, 12) to the
  // centre at (7, 13).
  EXPECT_EQ(follower->getCurrentPathFinderDesiredFinalPos(), Vec2i(7, 13));

  // Dead but still in its faction.
  leader->setAlive(false);
  leader->kill();
  updater.updateMove(follower, -1);
  // A killed leader can still be found until it is undertaken, so the aim stays on its centre.
  EXPECT_EQ(follower->getCurrentPathFinderDesiredFinalPos(), Vec2i(7, 13));

  // Gone: the order's own cell, where the leader stood when it was given.
  leader->undertake();
  delete leader;
  updater.updateMove(follower, -1);
  // The order's stored cell is used as it is, without the shift to a centre, and the later move to
  // (6, 12) does not show in it.
  EXPECT_EQ(follower->getCurrentPathFinderDesiredFinalPos(), Vec2i(10, 10));
}

TEST_F(MoveStopTest, AStopOrderTakesItsStopSkillOnTheMainThreadAndOnlyDropsTheRouteOnAWorker) {
  const UnitType &type = soldier();
  UnitUpdater &updater = useUpdater();
  Unit *unit = created(1, type, Vec2i(4, 4));
  unit->addCommandToQueue(new Command(ct(type, ccStop), Vec2i(0, 0)));
  // The unit starts out walking, so that taking the stop skill is a visible change.
  unit->setCurrSkill(skill(type, scMove));

  updater.updateStop(unit, 7);
  // The worker's call leaves the route marked impossible, which is how a dropped route is
  // recorded, and touches neither skill nor order.
  EXPECT_EQ(updater.getPathFinder()->getFactionState(0).precachedTravelState.at(1), tsImpossible);
  EXPECT_EQ(unit->getCurrSkill(), skill(type, scMove));

  updater.updateStop(unit, -1);
  EXPECT_EQ(unit->getCurrSkill(),
            static_cast<const StopCommandType *>(ct(type, ccStop))->getStopSkillType());
  // A stop order does not finish itself; it stays in the queue as the unit's current order.
  EXPECT_EQ(unit->getCommandSize(), 1u);
}

}  // namespace
