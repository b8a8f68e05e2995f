// The world's events reach a scenario's script through the match's own script manager: the
// script of the fixture logs each event, with what its getters tell, into its display text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "types/attack_skill_type.h"
#include "types/skill_type.h"
#include "vrell_game/world/task_world_support.h"
#include "world/unit_updater.h"

using namespace TaskWorldTest;
using KorvaneTest::TechTypeBuilder;

namespace {

// Fixture for the tests below: each one makes something happen through the world, the unit updater
// or the manager, then compares the text the script wrote since the previous look. Reading the log
// also consumes it, so a test calls logged() and drops the result wherever its own setup has
// already caused events.
class ScriptEventsTest : public TaskWorldFixture {
 protected:
  void SetUp() override {
    TaskWorldFixture::SetUp();
    // The flag is global and outlives the test, which is why TearDown puts it back to false.
    Shared::Platform::disableBacktrace = true;
    KorvaneTest::overrideWindowSettings("1000", "750");
    realScriptManager = true;
    flatWorld(16, 16, 2);
    world->getScenario()->load(
        KorvaneTest::fixturePath("scenarios/script_events/script_events.xml"));
    // The scenario has to be loaded by now. After this call the log already holds "startup;",
    // which the first test reads and the others skip with a dropped logged().
    manager()->init(world, nullptr, nullptr);
  }
  void TearDown() override {
    Shared::Platform::disableBacktrace = false;
    TaskWorldFixture::TearDown();
  }

  ScriptManager *manager() { return game()->getScriptManager(); }
  // What the script logged since the last look.
  std::string logged() {
    // The display text is taken to grow only. The length seen so far is kept and the rest is cut
    // off behind it; a text that became shorter than that would make substr throw.
    const std::string all = manager()->getDisplayText();
    const std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  // Runs in the Lua state that also holds the scenario's functions, so defining a global function
  // here replaces the one of the same name for the rest of the test.
  void runScript(const std::string &code) { manager()->getLuaScript()->loadCode(code, "test"); }
  static const AttackSkillType *attackSkill(const Unit *unit) {
    return static_cast<const AttackSkillType *>(
        unit->getType()->getFirstSkillTypeOfClass(scAttack));
  }

  // Relies on the newest unit being the last in its faction's list. The faction must have a unit,
  // since a count of 0 would ask for index -1.
  int lastId(int factionIndex) const {
    const Faction *faction = world->getFaction(factionIndex);
    return faction->getUnit(faction->getUnitCount() - 1)->getId();
  }

  std::size_t seen = 0;
};

TEST_F(ScriptEventsTest, CreatedUnitsReportTheirTypeAfterTheCreation) {
  EXPECT_EQ(logged(), "startup;");
  world->createUnit("delver", 1, Vec2i(10, 10), false);
  const Unit *delver = world->getFaction(1)->getUnit(0);
  // Two reports in a fixed order: the general one with the id, then the one from the function for
  // this type.
  EXPECT_EQ(logged(), "created delver " + std::to_string(delver->getId()) + ";made delver;");

  // With a production time of 0 the two updates below are enough to finish the tinker. The count
  // of 2 is then the hall and the new unit.
  TechTypeBuilder::setProductionTime(typeOf(0, "tinker"), 0);
  Unit *hall = placed(0, "moot_hall", Vec2i(0, 0));
  order(hall, new Command(command(hall, "train_tinker"), Vec2i(12, 12)));
  updater()->updateProduce(hall, -1);
  updater()->updateProduce(hall, -1);
  ASSERT_EQ(world->getFaction(0)->getUnitCount(), 2);
  const Unit *tinker = world->getFaction(0)->getUnit(1);
  EXPECT_EQ(logged(), "created tinker " + std::to_string(tinker->getId()) + ";made tinker;");
  // A type without a block of its own: the call finds nothing and does nothing.
  world->createUnit("axeguard", 1, Vec2i(12, 4), false);
  EXPECT_EQ(logged(), "created axeguard " + std::to_string(lastId(1)) + ";");
}

TEST_F(ScriptEventsTest, MorphedAndSpawnedUnitsReportTheirTypeAfterTheCreation) {
  // The function for a type is found by name: the fixed prefix followed by the type's name.
  runScript("function unitCreatedOfType_bastion() note('made bastion') end");
  TechTypeBuilder::setProductionTime(typeOf(0, "bastion"), 2);
  Unit *lookout = placed(0, "lookout", Vec2i(6, 6));
  order(lookout, new Command(command(lookout, "fortify"), lookout->getPos()));
  logged();
  // The bound turns a morph that never ends into a failed assertion instead of a hang.
  for (int cycle = 0; cycle < 10 && lookout->getType()->getName() != "bastion"; ++cycle) {
    updater()->updateMorph(lookout, -1);
  }
  ASSERT_EQ(lookout->getType()->getName(), "bastion");
  // A morph keeps the unit and its id, so the creation is reported under the id the lookout had.
  EXPECT_EQ(logged(), "created bastion " + std::to_string(lookout->getId()) + ";made bastion;");

  TechTypeBuilder::editAttack(typeOf(1, "quarreller"), "shoot",
                              {.spawnUnit = "delver", .spawnCount = 1});
  Unit *target = placed(0, "tinker", Vec2i(12, 2));
  Unit *quarreller = placed(1, "quarreller", Vec2i(12, 6));
  order(quarreller, new Command(command(quarreller, "attack"), target->getPos()));
  quarreller->setCurrSkill(quarreller->getType()->getFirstSkillTypeOfClass(scAttack));
  // The attack's cycle ends in this update, which spawns.
  quarreller->setProgress(Unit::progressPerCycle);
  // Counted after the quarreller is placed, so that the one unit more can only come from the
  // update.
  const int before = world->getFaction(1)->getUnitCount();
  updater()->updateUnit(quarreller);
  ASSERT_EQ(world->getFaction(1)->getUnitCount(), before + 1);
  const std::string made = "created delver " + std::to_string(lastId(1)) + ";made delver;";
  const std::string log = logged();
  // Only the end of the log is compared, since the update may report other events first. The min
  // keeps the unsigned subtraction from wrapping: a log of 10 characters against an expected 30
  // starts at 10 - 10 = 0 and simply compares unequal.
  EXPECT_EQ(log.substr(log.size() - std::min(log.size(), made.size())), made) << log;
}

TEST_F(ScriptEventsTest, HitsReportTheAttackedWhileAliveAndTheKillerOnceDead) {
  Unit *axeguard = placed(1, "axeguard", Vec2i(8, 8));
  Unit *victim = placed(0, "tinker", Vec2i(9, 8));
  const std::string axeId = std::to_string(axeguard->getId());
  const std::string victimId = std::to_string(victim->getId());
  logged();
  updater()->damage(axeguard, attackSkill(axeguard), victim, 0);
  ASSERT_TRUE(victim->isAlive());
  EXPECT_EQ(logged(), "attacked tinker " + victimId + ";");

  // One hit point left, so the next hit kills.
  victim->setHp(1);
  updater()->damage(axeguard, attackSkill(axeguard), victim, 0);
  ASSERT_FALSE(victim->isAlive());
  EXPECT_EQ(logged(), "died tinker " + victimId + " cause 1 killer [axeguard] " + axeId +
                          " attacked " + victimId + " attacking axeguard;")
      << "a hit that kills reports no attack";

  // A killer that is gone: its name and id are cleared, the attacking unit is kept.
  Unit *second = placed(0, "tinker", Vec2i(12, 12));
  second->setLastAttackerUnitId(424242);
  // Called directly on a unit that nothing has hit, hence cause 0 where the killing hit above gave
  // cause 1.
  manager()->onUnitDied(second);
  const std::string secondId = std::to_string(second->getId());
  EXPECT_EQ(logged(), "died tinker " + secondId + " cause 0 killer [] -1 attacked " + secondId +
                          " attacking axeguard;");
  // No attacker ever recorded: the killer of the last death stays.
  Unit *third = placed(0, "tinker", Vec2i(13, 13));
  manager()->onUnitDied(third);
  EXPECT_EQ(logged(), "died tinker " + std::to_string(third->getId()) + " cause 0 killer [] -1 " +
                          "attacked " + std::to_string(third->getId()) + " attacking axeguard;");
}

TEST_F(ScriptEventsTest, OnlyRegisteredUnitsReportTheirChanges) {
  Unit *watched = placed(0, "tinker", Vec2i(4, 4));
  Unit *other = placed(0, "tinker", Vec2i(6, 6));
  const std::string id = std::to_string(watched->getId());
  logged();
  // Registering the same unit twice must not double its reports: each change below is logged once,
  // and a single unregister ends them.
  runScript("registerUnitTriggerEvent(" + id + ") registerUnitTriggerEvent(" + id + ")");
  other->decHp(1);
  EXPECT_EQ(logged(), "");
  watched->decHp(1);
  watched->setCurrSkill(scMove);
  // The numbers are the kinds of change: 1 for hit points, 5 for the skill.
  EXPECT_EQ(logged(), "trigger " + id + " 1;trigger " + id + " 5;");
  runScript("unregisterUnitTriggerEvent(" + id + ") unregisterUnitTriggerEvent(99)");
  watched->decHp(1);
  EXPECT_EQ(logged(), "");
}

TEST_F(ScriptEventsTest, ABuildingReportsItsCreationOnceFinished) {
  placed(0, "moot_hall", Vec2i(24, 24));
  TechTypeBuilder::setProductionTime(typeOf(0, "lookout"), 2);
  Unit *builder = placed(0, "tinker", Vec2i(3, 5));
  order(builder, new Command(command(builder, "build"), Vec2i(4, 4), &typeOf(0, "lookout"), 0));
  logged();
  updater()->updateBuild(builder, -1);
  EXPECT_EQ(logged(), "") << "placed, not yet built";
  // The builder drops its command when the work is done, which ends the loop before its bound.
  for (int cycle = 0; cycle < 10 && builder->hasAnyCommand(); ++cycle) {
    updater()->updateBuild(builder, -1);
  }
  // The updater created the building, so the test has no pointer to it and looks it up on the
  // ordered cell.
  const Unit *lookout = world->getMap()->getCell(Vec2i(4, 4))->getUnit(fLand);
  ASSERT_NE(lookout, nullptr);
  ASSERT_TRUE(lookout->isBuilt());
  EXPECT_EQ(logged(), "created lookout " + std::to_string(lookout->getId()) + ";");
}

TEST_F(ScriptEventsTest, EachUnloadAtAStoreIsReported) {
  placed(0, "moot_hall", Vec2i(12, 10));
  Unit *carrier = placed(0, "tinker", Vec2i(11, 10));
  carrier->setLoadType(world->getTechTree()->getResourceType("ore"));
  // The load is given by hand and the carrier stands beside the hall, so a single harvest update
  // already unloads.
  carrier->setLoadCount(10);
  order(carrier, new Command(command(carrier, "harvest"), Vec2i(4, 4)));
  logged();
  const int before = stock(0, "ore");
  updater()->updateHarvest(carrier, -1);
  ASSERT_GT(stock(0, "ore"), before);
  EXPECT_EQ(logged(), "harvested;");
}

TEST_F(ScriptEventsTest, EveryKindOfChangeOfAWatchedUnitIsReported) {
  Unit *halberdier = placed(0, "halberdier", Vec2i(6, 6));
  const std::string id = std::to_string(halberdier->getId());
  runScript("registerUnitTriggerEvent(" + id + ")");
  logged();
  // The changes run in this order on one halberdier and add up, so each entry starts from the
  // state the earlier ones left.
  const struct {
    const char *change;
    std::function<void()> make;
    int kind;
  } changes[] = {
      {"damage", [&] { halberdier->decHp(1); }, uekHpChanged},
      {"energy above its most",
       [&] {
         // Energy is put 5 above the type's maximum so that computeEp has an excess to deal with.
         halberdier->setEp(halberdier->getType()->getMaxEp() + 5);
         halberdier->computeEp();
       },
       uekEpChanged},
      {"a level from its kills",
       [&] {
         for (int i = 0; i < 3; ++i) halberdier->incKills(1);
       },
       uekLevelChanged},
      {"another field", [&] { halberdier->setCurrField(fAir); }, uekFieldChanged},
      {"another skill", [&] { halberdier->setCurrSkill(scMove); }, uekSkillChanged},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.change);
    c.make();
    // The first report of the change is of its own kind (a level also changes hit points).
    const std::string log = logged();
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // ignores further reports.
    EXPECT_EQ(log.rfind("trigger " + id + " " + std::to_string(c.kind) + ";", 0), 0u) << log;
  }
}

TEST_F(ScriptEventsTest, TheEndOfTheMatchReachesTheScript) {
  logged();
  manager()->onGameOver(true);
  EXPECT_EQ(logged(), "over;");
  EXPECT_TRUE(manager()->getGameWon());
  EXPECT_FALSE(manager()->getGameOver()) << "only the script ends the match";
}

TEST_F(ScriptEventsTest, AnEventFunctionsErrorReachesTheReporterAndTheStateGoesOn) {
  // One function raises an error itself; the other never returns and is stopped by the instruction
  // limit.
  const struct {
    const char *code;
    const char *error;
  } cases[] = {
      {"function unitDied() error('no mourning') end", "no mourning"},
      {"function unitDied() while true do end end", "script exceeded 100000000 instructions"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    runScript(c.code);
    Unit *victim = placed(0, "tinker", Vec2i(4, 4));
    // Caught by hand because the message is checked too. The failure line is reached only if
    // nothing was thrown.
    try {
      manager()->onUnitDied(victim);
      ADD_FAILURE() << "the error was swallowed";
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("Error calling lua function [unitDied] error: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
    // The id survives the error because the manager stores it before it calls the script.
    EXPECT_EQ(manager()->getLastDeadUnitId(), victim->getId()) << "stored before the call";
    victim->kill();
    logged();
    // The same manager must still run another event function after the failed one.
    manager()->onGameOver(false);
    EXPECT_EQ(logged(), "over;");
  }
}

}  // namespace
