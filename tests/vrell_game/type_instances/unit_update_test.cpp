// One world update of a unit and its once-a-second tick: the fixed-point progress with its
// factors and the fixed speed after an attack switch, the die skill's count, the turn, the
// progress-bound animation and hit-point regeneration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_unit_support.h"
#include "support/test_support.h"

namespace {

using namespace RunningUnitTest;

// The die skill moves at speed 100 so that its first cycle ends; be built follows the hp.
const std::string updateSkills =
    "<skill><type value=\"stop\"/><name value=\"stand\"/></skill>" +
    skillXml("die", "fall", "<speed value=\"100\"/><fade value=\"false\"/>") +
    skillXml("move", "walk", "<speed value=\"100\"/>") + skillXml("morph", "grow") +
    skillXml("be_built", "rise", "<anim-progress-bound value=\"true\"/>");

class UnitUpdateTest : public RunningUnitFixture {
 protected:
  Unit *unit(const std::string &maxHp = "<max-hp value=\"100\" regeneration=\"0\"/>") {
    const UnitType &type =
        knightType({.parameterEdits = {maxHp}, .skills = updateSkills, .commands = mobileCommands});
    Unit *result = created(1, type, Vec2i(4, 4));
    result->setHp(type.getMaxHp() / 2);
    return result;
  }
  // Updates until one completes a cycle; 0 when none does within the limit.
  static int updatesToCycle(Unit *u, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
      if (u->update()) return i;
    }
    return 0;
  }
};

TEST_F(UnitUpdateTest, ProgressStepsFactorsAndTheSwitchSpeed) {
  Unit *u = unit();
  u->setCurrSkill(scMove);
  EXPECT_EQ(updatesToCycle(u), 40) << "speed 100 on a straight step";
  EXPECT_EQ(u->getProgress(), 0);
  u->setPos(Vec2i(5, 5));
  EXPECT_EQ(updatesToCycle(u), 57) << "a diagonal step of 1774 per update";

  u->setPos(Vec2i(5, 5));
  u->setChangedActiveCommand(true);
  EXPECT_FALSE(u->update());
  EXPECT_EQ(u->getProgress(), 8125);
  EXPECT_EQ(updatesToCycle(u), 12) << "13 updates in all at 325";
  EXPECT_FALSE(u->getChangedActiveCommand()) << "until the first completed cycle";
  EXPECT_FALSE(u->update());
  EXPECT_EQ(u->getProgress(), 2500) << "the skill's own speed again";
}

TEST_F(UnitUpdateTest, TheDieSkillNeverCompletesAndCountsTo1000) {
  Unit *u = unit();
  u->setCurrSkill(scDie);
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(u->update());
  EXPECT_EQ(u->getProgress(), Unit::progressPerCycle);
  EXPECT_EQ(u->getDeadCount(), 1) << "the update that ends the first cycle counts";
  for (int i = 0; i < 998; ++i) EXPECT_FALSE(u->update());
  EXPECT_FALSE(u->getToBeUndertaken());
  EXPECT_FALSE(u->update());
  EXPECT_EQ(u->getDeadCount(), 1000);
  EXPECT_TRUE(u->getToBeUndertaken());
}

TEST_F(UnitUpdateTest, TurnsTheShortWayInTheFirstHalfOfTheCycle) {
  Unit *u = unit();
  u->setCurrSkill(scMove);
  u->setRotations(10.0f, 350.0f);
  std::vector<float> rotations;
  for (int i = 0; i < 40; ++i) {
    u->update();
    rotations.push_back(u->getRotation());
  }
  EXPECT_FLOAT_EQ(rotations[0], 9.0f);
  EXPECT_FLOAT_EQ(rotations[18], -9.0f) << "below 0, not through 180";
  EXPECT_FLOAT_EQ(rotations[19], -9.0f) << "the turn stops at half the cycle";
  EXPECT_FLOAT_EQ(u->getLastRotation(), 350.0f) << "the completed cycle takes the target";
}

TEST_F(UnitUpdateTest, AProgressBoundAnimationClosesItsGapAndNeverGoesBack) {
  Unit *u = unit();
  u->setCurrSkill(scBeBuilt);
  u->update();
  EXPECT_EQ(u->getAnimProgress(), 1250) << "1/40 of the gap to 50000";
  u->update();
  EXPECT_EQ(u->getAnimProgress(), 2468);
  u->setHp(1);
  u->update();
  EXPECT_EQ(u->getAnimProgress(), 2468) << "a lower ratio keeps the animation where it is";
}

TEST_F(UnitUpdateTest, NegativeRegenerationKillsWithItsCause) {
  Unit *u = unit("<max-hp value=\"100\" regeneration=\"-3\"/>");
  u->setHp(5);
  u->tick();
  EXPECT_EQ(u->getHp(), 2);
  EXPECT_TRUE(u->isAlive());
  u->tick();
  EXPECT_EQ(u->getHp(), 0);
  EXPECT_FALSE(u->isAlive());
  EXPECT_EQ(u->getCauseOfDeath(), ucodStarvedRegeneration);
  u->tick();
  EXPECT_EQ(u->getHp(), 0) << "nothing for a dead unit";
}

TEST_F(UnitUpdateTest, PositiveRegenerationHealsUpToTheMaximum) {
  Unit *healing = unit("<max-hp value=\"100\" regeneration=\"2\"/>");
  healing->setHp(90);
  healing->tick();
  EXPECT_EQ(healing->getHp(), 92);
  // An upgrade of -2 brings the total to 0: the type's own 2 heal then.
  healing->applyUpgrade(&knightUpgrade("thick_hides", "<max-hp value=\"0\" regeneration=\"-2\"/>"));
  ASSERT_EQ(healing->getType()->getTotalMaxHpRegeneration(healing->getTotalUpgrade()), 0);
  healing->tick();
  EXPECT_EQ(healing->getHp(), 94);
  healing->setHp(99);
  healing->tick();
  EXPECT_EQ(healing->getHp(), 100) << "capped at the maximum";
}

}  // namespace
