// One world update of a unit and its once-a-second tick: the fixed-point progress with its
// factors and the fixed speed after an attack switch, the die skill's count, the highlight, the
// aim and turn, the tilt, the progress-bound animation, the skill effects that start, follow
// and end with the animation, and hit-point regeneration with the die sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "platform/sdl/runtime_flags.h"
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

TEST_F(UnitUpdateTest, TheAnimationStartsOverPastItsEndButADeathStaysOnItsLastFrame) {
  const std::string skills =
      "<skill><type value=\"stop\"/><name value=\"stand\"/></skill>" +
      skillXml("die", "fall",
               "<speed value=\"100\"/><anim-speed value=\"100\"/><fade value=\"false\"/>") +
      skillXml("move", "walk", "<speed value=\"100\"/><anim-speed value=\"100\"/>") +
      skillXml("morph", "grow");
  const UnitType &type = knightType({.skills = skills, .commands = mobileCommands});
  for (SkillClass skill : {scMove, scDie}) {
    Unit *u = created(skill == scMove ? 1 : 2, type, Vec2i(skill == scMove ? 4 : 8, 4));
    u->setCurrSkill(skill);
    for (int i = 0; i < 40; ++i) u->update();
    EXPECT_EQ(u->getAnimProgress(), 100000) << "2500 an update reaches the end, not past it";
    u->update();
    EXPECT_EQ(u->getAnimProgress(), skill == scMove ? 0 : 100000);
  }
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

TEST_F(UnitUpdateTest, NegativeRegenerationKillsWithItsCauseAndTheLocalPlayerHearsIt) {
  RecordingSoundRenderer sound;
  Unit *u = unit("<max-hp value=\"100\" regeneration=\"-3\"/>");
  const Shared::Sound::StaticSound *dying = giveDieSound(*u->getType());
  u->setHp(5);
  u->tick();
  EXPECT_EQ(u->getHp(), 2);
  EXPECT_TRUE(u->isAlive());
  EXPECT_EQ(sound.played.size(), 1u) << "the local player's unit, hurt but alive";
  u->tick();
  EXPECT_EQ(u->getHp(), 0);
  EXPECT_FALSE(u->isAlive());
  EXPECT_EQ(u->getCauseOfDeath(), ucodStarvedRegeneration);
  EXPECT_EQ(sound.played, (std::vector<const Shared::Sound::StaticSound *>{dying, dying}));
  u->tick();
  EXPECT_EQ(u->getHp(), 0) << "nothing for a dead unit";
  EXPECT_EQ(sound.played.size(), 2u);

  // Another player's unit is heard only while the whole map is shown.
  Unit *other = created(2, *u->getType(), Vec2i(8, 8));
  other->setHp(50);
  game->fakeWorld->setThisFactionIndex(1);
  other->tick();
  EXPECT_EQ(sound.played.size(), 2u);
  game->fakeWorld->setFogOfWarOverride(0);
  other->tick();
  EXPECT_EQ(sound.played.size(), 3u);
  EXPECT_EQ(other->getHp(), 44);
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

TEST_F(UnitUpdateTest, ATickWithoutRegenerationStillLetsTheAnimationBeChosenAgain) {
  // Neither animation's hp range holds 50 hp, so the one drawn does not fit either.
  KorvaneTest::writeFile(unitDir + "models/low.g3d", "");
  KorvaneTest::writeFile(unitDir + "models/high.g3d", "");
  const std::string skills =
      "<skill><type value=\"stop\"/><name value=\"stand\"/>"
      "<animation path=\"models/low.g3d\" minHp=\"0\" maxHp=\"10\"/>"
      "<animation path=\"models/high.g3d\" minHp=\"20\" maxHp=\"30\"/></skill>" +
      skillXml("die", "fall", "<fade value=\"false\"/>") + skillXml("move", "walk") +
      skillXml("morph", "grow");
  const UnitType &type =
      knightType({.parameterEdits = {"<max-hp value=\"100\" regeneration=\"0\"/>"},
                  .skills = skills,
                  .commands = mobileCommands});
  Unit *u = created(1, type, Vec2i(4, 4));
  u->setHp(50);
  ASSERT_EQ(u->getCurrSkill()->getAnimationCount(), 2);
  u->getCurrentModelPtr();
  ASSERT_GE(u->getLastModelIndexForCurrSkillType(), 0);
  u->tick();
  EXPECT_EQ(u->getHp(), 50);
  EXPECT_EQ(u->getLastModelIndexForCurrSkillType(), -1) << "a heal of 0 checks the model too";
}

TEST_F(UnitUpdateTest, TheHighlightFadesInHalfASecondAndStops) {
  Unit *u = unit();
  u->resetHighlight();
  u->update();
  EXPECT_FLOAT_EQ(u->getHighlight(), 0.95f);
  for (int i = 1; i < 20; ++i) u->update();
  // Each step subtracts the double 0.05 from the float and rounds the result once: a float
  // 0.05 subtracted in float arithmetic ends at -1.56462193e-07 instead.
  EXPECT_EQ(u->getHighlight(), -1.55717132e-07f) << "20 updates";
  u->update();
  const float faded = u->getHighlight();
  EXPECT_LE(faded, 0.0f);
  EXPECT_GT(faded, -0.05f);
  for (int i = 0; i < 10; ++i) u->update();
  EXPECT_EQ(u->getHighlight(), faded) << "it stops at or below 0";
}

TEST_F(UnitUpdateTest, ARotatedClimberTiltsADegreeAnUpdateAndOthersStayLevel) {
  // The surface under (6, 4) leans 45 degrees along x.
  map()->getSurfaceCell(3, 2)->setNormal(Shared::Graphics::Vec3f(1.0f, 1.0f, 0.0f));
  const UnitType &climber = knightType(
      {.parameterEdits = {"<properties><property value=\"rotated_climb\"/></properties>"},
       .skills = updateSkills,
       .commands = mobileCommands});
  Unit *u = created(1, climber, Vec2i(4, 4));
  u->setCurrSkill(scMove);
  map()->clearUnitCells(u, u->getPos());
  map()->putUnitCells(u, Vec2i(6, 4));
  for (int i = 1; i <= 3; ++i) {
    u->update();
    EXPECT_FLOAT_EQ(u->getRotationZ(), -static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(u->getRotationX(), 0.0f);
  }
  EXPECT_FLOAT_EQ(u->getTargetRotationZ(), -45.0f);
  for (int i = 0; i < 50; ++i) u->update();
  EXPECT_FLOAT_EQ(u->getRotationZ(), -45.0f) << "it lands on the terrain's tilt";

  Unit *level = unit();
  level->setCurrSkill(scMove);
  map()->clearUnitCells(level, level->getPos());
  map()->putUnitCells(level, Vec2i(6, 6));
  level->update();
  EXPECT_EQ(level->getRotationZ(), 0.0f);
  EXPECT_EQ(level->getRotationX(), 0.0f);
}

TEST_F(UnitUpdateTest, TheUpdateReAimsAtTheTargetBeforeItTurns) {
  Unit *u = unit();
  Unit *target = created(2, *u->getType(), Vec2i(8, 4));
  u->setCurrSkill(scMove);
  u->setTarget(target);
  EXPECT_FLOAT_EQ(u->getTargetRotation(), 90.0f) << "due east";
  u->setRotations(0.0f, 90.0f);
  // The target walks round to due north before the update.
  map()->clearUnitCells(target, target->getPos());
  map()->putUnitCells(target, Vec2i(4, 0));
  u->update();
  EXPECT_EQ(u->getTargetPos(), Vec2i(4, 0));
  EXPECT_FLOAT_EQ(u->getTargetRotation(), 180.0f);
  EXPECT_FLOAT_EQ(u->getRotation(), -9.0f)
      << "a twentieth of the short way to 180 (through -90), not 4.5 towards the old heading";
  EXPECT_EQ(u->getTargetVec(), target->getCurrVector());

  // Diagonally behind: the re-aim computes in double and rounds once, where single precision
  // (as setTarget computes) gives -135.000015.
  map()->clearUnitCells(target, target->getPos());
  map()->putUnitCells(target, Vec2i(0, 0));
  u->update();
  EXPECT_EQ(u->getTargetRotation(), -135.0f);
  u->setTarget(target);
  EXPECT_EQ(u->getTargetRotation(), -135.000015f);
}

TEST_F(UnitUpdateTest, SkillEffectsStartWithTheAnimationFollowTheUnitAndEndOnTime) {
  KorvaneTest::writeFile(unitDir + "particles/dust.xml", TechDataTest::unitParticleFile());
  const std::string dust = "<particle-file path=\"particles/dust.xml\"/>";
  // Both animate 2500 per update: the walk's dust shows from half to three quarters of it.
  const std::string skills =
      std::string(TechDataTest::requiredSkills) +
      skillXml("move", "walk",
               "<speed value=\"100\"/><anim-speed value=\"100\"/>"
               "<particles value=\"true\" start-time=\"0.5\" end-time=\"0.75\">" +
                   dust + "</particles>") +
      skillXml("morph", "grow",
               "<anim-speed value=\"100\"/><particles value=\"true\">" + dust + "</particles>");
  const UnitType &type = knightType({.skills = skills, .commands = mobileCommands});
  // Units show their effects only outside the headless mode, which the loading needed.
  Shared::Platform::RuntimeFlags::headless = false;
  Unit *u = created(1, type, Vec2i(4, 4));
  u->setCurrSkill(scMove);
  ASSERT_EQ(u->getQueuedUnitParticleSystemTypes().size(), 1u);
  EXPECT_TRUE(u->getUnitParticleSystems().empty()) << "it waits for its start time";

  // The world's order: the queued effects, then the update.
  auto frame = [&] {
    u->startQueuedUnitParticleSystems();
    u->update();
  };
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_EQ(u->getAnimProgress(), 50000);
  EXPECT_TRUE(u->getUnitParticleSystems().empty());
  frame();
  ASSERT_EQ(u->getUnitParticleSystems().size(), 1u) << "at half the animation";
  EXPECT_TRUE(u->getQueuedUnitParticleSystemTypes().empty());
  Shared::Graphics::UnitParticleSystem *walking = u->getUnitParticleSystems()[0];

  // It rides with the unit, moved and turned every update.
  map()->clearUnitCells(u, u->getPos());
  map()->putUnitCells(u, Vec2i(5, 4));
  u->setRotations(30.0f, 30.0f);
  frame();
  EXPECT_EQ(walking->getPos(), u->getCurrVector());
  EXPECT_FLOAT_EQ(walking->getRotation(), 30.0f);

  for (int i = 0; i < 8; ++i) frame();
  ASSERT_EQ(u->getAnimProgress(), 75000);
  EXPECT_EQ(u->getUnitParticleSystems().size(), 1u);
  u->startQueuedUnitParticleSystems();
  EXPECT_TRUE(u->getUnitParticleSystems().empty()) << "at its end time";
  EXPECT_EQ(walking->getState(), Shared::Graphics::ParticleSystem::sFade);

  // Without times an effect starts with its skill and lasts until the skill changes.
  u->setCurrSkill(scMorph);
  ASSERT_EQ(u->getUnitParticleSystems().size(), 1u);
  for (int i = 0; i < 40; ++i) frame();
  ASSERT_EQ(u->getAnimProgress(), 100000);
  u->startQueuedUnitParticleSystems();
  EXPECT_EQ(u->getUnitParticleSystems().size(), 1u) << "even at the animation's end";
}

}  // namespace
