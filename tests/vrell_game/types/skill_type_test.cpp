// Skill types read from a unit file of the fixture tree's knight: the factory's classes, the
// common elements and their defaults, animations with their hit-point ranges, particles and
// sounds, the class flags, the choice of the animation to draw, the field names and the saved
// record.
#include "types/skill_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "global/lang.h"
#include "graphics/model.h"
#include "graphics/unit_particle_type.h"
#include "match_kit/tech_type_builder.h"
#include "skill_data_support.h"
#include "sound/sound.h"
#include "support/fake_renderer.h"
#include "support/fake_ticks.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"
#include "types/attack_skill_type.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;
using KorvaneTest::TechTypeBuilder;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The names are compared as an ordered list, so adding, dropping or moving a registration fails
// here even if each class can still be created.
TEST(SkillTypeFactoryTest, TheTwelveClassesInTheirOrderAndNoOther) {
  const SkillTypeFactory &factory = SkillTypeFactory::getInstance();
  EXPECT_EQ(
      factory.getRegisteredNames(),
      (std::vector<std::string>{"stop", "move", "attack", "build", "be_built", "harvest", "repair",
                                "produce", "upgrade", "morph", "die", "fog_of_war"}));
  const struct {
    const char *name;
    SkillClass skillClass;
  } classes[] = {
      {"stop", scStop},     {"move", scMove},        {"attack", scAttack},
      {"build", scBuild},   {"be_built", scBeBuilt}, {"harvest", scHarvest},
      {"repair", scRepair}, {"produce", scProduce},  {"upgrade", scUpgrade},
      {"morph", scMorph},   {"die", scDie},          {"fog_of_war", scFogOfWar},
  };
  // Ties each registered name to its enum value, which the list of names alone doesn't show.
  for (const auto &c : classes) EXPECT_EQ(factory.create(c.name)->getClass(), c.skillClass);
  // Names are case-sensitive, so "Stop" is unknown while "stop" is the first class.
  EXPECT_THAT(KorvaneTest::errorOf([&] { factory.create("Stop"); }),
              StartsWith("Unknown class identifier: Stop"));
  // The enum value alone would not prove the C++ type, hence the cast. The created object is a
  // temporary that lives until the end of this statement, so the raw pointer is compared while it
  // is still valid.
  EXPECT_NE(dynamic_cast<AttackSkillType *>(factory.create("attack").get()), nullptr);
}

// Each test gets its own copy of the tree from the fixture, so the models, particles and sounds it
// writes to the knight's folder don't reach another test.
class SkillTypeTest : public TechDataTest::SkillDataFixture {
 protected:
  // The error log's entries written while action runs.
  static std::string errorLogOf(const std::function<void()> &action) {
    return KorvaneTest::errorLogWhile(action);
  }
};

// toString and skillClassToStr are separate texts and agree for ten classes only. They differ for
// be_built ("Be built" against "Be Built") and for fog_of_war ("FogOfWar" against "Fog Of War"),
// so neither can stand in for the other.
TEST_F(SkillTypeTest, DisplayAndClassNameTextsOfEveryClass) {
  const struct {
    const char *factoryName;
    const char *display;
    const char *className;
  } texts[] = {
      {"stop", "Stop", "Stop"},
      {"move", "Move", "Move"},
      {"attack", "Attack", "Attack"},
      {"build", "Build", "Build"},
      {"harvest", "Harvest", "Harvest"},
      {"repair", "Repair", "Repair"},
      {"be_built", "Be built", "Be Built"},
      {"produce", "Produce", "Produce"},
      {"upgrade", "Upgrade", "Upgrade"},
      {"morph", "Morph", "Morph"},
      {"die", "Die", "Die"},
      {"fog_of_war", "FogOfWar", "Fog Of War"},
  };
  for (const auto &t : texts) {
    const std::unique_ptr<SkillType> skill = SkillTypeFactory::getInstance().create(t.factoryName);
    EXPECT_EQ(skill->toString(), t.display) << t.factoryName;
    EXPECT_EQ(SkillType::skillClassToStr(skill->getClass()), t.className) << t.factoryName;
  }
  // Values on either side of the twelve classes give an empty text instead of an error.
  EXPECT_EQ(SkillType::skillClassToStr(static_cast<SkillClass>(12)), "");
  EXPECT_EQ(SkillType::skillClassToStr(static_cast<SkillClass>(-1)), "");
}

TEST_F(SkillTypeTest, ANodeWithOnlyTypeAndNameTakesEveryDefault) {
  const auto skill = loadOne("<skill><type value=\"stop\"/><name value=\"idle\"/></skill>");
  EXPECT_EQ(skill->getName(), "idle");
  EXPECT_EQ(skill->getEpCost(), 0);
  EXPECT_EQ(skill->getHpCost(), 0);
  EXPECT_EQ(skill->getSpeed(), 0);
  EXPECT_EQ(skill->getAnimSpeed(), 0);
  // -1 stands for no limit on the random cycles, while 0 is a real limit that stops them at once.
  EXPECT_EQ(skill->getAnimationRandomCycleMaxcount(), -1);
  EXPECT_EQ(skill->getAnimationCount(), 0);
  // A progress of 2 is past the end of a cycle, where a new animation would be picked. With no
  // animations the answer is null, not a failed pick.
  EXPECT_EQ(skill->getAnimation(2.0f), nullptr);
  EXPECT_TRUE(skill->getUnitParticleSystemTypes().empty());
  EXPECT_EQ(skill->getSounds().getSoundCount(), 0u);
  EXPECT_FALSE(skill->isAttackBoostEnabled());
  EXPECT_EQ(skill->getBoostDesc(), "");

  // Each number is different, so a value read into the wrong field shows up.
  const auto valued = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/><ep-cost value=\"3\"/>"
      "<hp-cost value=\"2\"/><speed value=\"150\"/><anim-speed value=\"75\"/>"
      "<animation-random-cycle-maxcount value=\"4\"/></skill>");
  EXPECT_EQ(valued->getEpCost(), 3);
  EXPECT_EQ(valued->getHpCost(), 2);
  EXPECT_EQ(valued->getSpeed(), 150);
  EXPECT_EQ(valued->getAnimSpeed(), 75);
  EXPECT_EQ(valued->getAnimationRandomCycleMaxcount(), 4);
}

TEST_F(SkillTypeTest, MissingAnimationFilesAreSkippedWithAWarningAndNoneLeftIsAnError) {
  // The content is no real model. It only has to exist, since the renderer in use here makes no
  // models. walk2.v3d is left out on purpose.
  writeFile(unitDir + "models/walk1.v3d", "model");
  writeFile(unitDir + "models/walk3.v3d", "model");
  std::unique_ptr<SkillType> skill;
  // The skill is declared outside so that it outlives the lambda whose log entries are captured.
  const std::string log = errorLogOf([&] {
    skill = loadOne(
        "<skill><type value=\"move\"/><name value=\"walk\"/>"
        "<animation path=\"models/walk1.v3d\" minHp=\"10\"/>"
        "<animation path=\"models/walk2.v3d\" minHp=\"1\" maxHp=\"5\"/>"
        "<animation path=\"models/walk3.v3d\" minHp=\"20\" maxHp=\"40\"/></skill>");
  });
  // Stops the test if the count is wrong, because the attributes are read by index below.
  ASSERT_EQ(skill->getAnimationCount(), 2);
  // Headless, the renderer makes no models; each existing file still takes its place.
  EXPECT_EQ(skill->getAnimation(0.0f), nullptr);
  // Needs both bounds: walk1 gives minHp 10 alone, so both ends stay 0.
  EXPECT_EQ(skill->getAnimationAttribute(0).minHp, 0) << "minHp without maxHp is no range";
  EXPECT_EQ(skill->getAnimationAttribute(0).maxHp, 0);
  // Index 1 is walk3, not walk2. A skipped file leaves no gap, so animations and attributes keep
  // the same indexes.
  EXPECT_EQ(skill->getAnimationAttribute(1).minHp, 20);
  EXPECT_EQ(skill->getAnimationAttribute(1).maxHp, 40);
  // The prefix stops before the line number, so edits to the loader don't break the check.
  EXPECT_THAT(log, HasSubstr("] *ERROR* In [skill_type.cpp::Vrell::Game::SkillType::load Line "));
  EXPECT_THAT(log, HasSubstr("] WARNING CANNOT LOAD MODEL [" + unitDir +
                             "models/walk2.v3d] for parentLoader [" + unitFile + "]\n"));
  // The record pairs the file that asked with the path as written there, while the key is the full
  // path.
  EXPECT_EQ(files[unitDir + "models/walk1.v3d"],
            (std::vector<std::pair<std::string, std::string>>{{unitFile, "models/walk1.v3d"}}));
  // Uses count, as indexing would create the very entry that must be missing.
  EXPECT_EQ(files.count(unitDir + "models/walk2.v3d"), 0u);

  // One missing file out of several is a warning, but a skill that lists animations and keeps none
  // fails to load. A skill that lists none at all is fine.
  EXPECT_THAT(
      loadError("<skill><type value=\"move\"/><name value=\"walk\"/>"
                "<animation path=\"models/none1.v3d\"/>"
                "<animation path=\"models/none2.v3d\"/></skill>"),
      StartsWith("Error no animations found for skill [walk] for parentLoader [" + unitFile + "]"));
}

TEST_F(SkillTypeTest, WithGraphicsEachAnimationIsAModelOfTheGameScope) {
  writeFile(unitDir + "models/a.v3d", "model");
  writeFile(unitDir + "models/b.v3d", "model");
  KorvaneTest::FakeRenderer renderer;
  // Has to be in place before the skill loads. The renderer holds the models that the skill points
  // to, so it must live as long as the skill is used.
  Renderer::replaceInstance(&renderer);
  // Headless, the models read no file.
  Shared::Platform::RuntimeFlags::headless = true;
  const auto skill = loadOne(
      "<skill><type value=\"stop\"/><name value=\"idle\"/>"
      "<animation path=\"models/a.v3d\"/><animation path=\"models/b.v3d\"/></skill>");
  ASSERT_EQ(renderer.models.size(), 2u);
  // Scopes and models are recorded in parallel, so index i of both lists belongs to the same
  // request.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(renderer.modelScopes[i], Shared::Graphics::rsGame);
    EXPECT_EQ(renderer.models[i]->getSourceLoader(), unitFile);
  }
  EXPECT_EQ(renderer.models[1]->getFileName(), unitDir + "models/b.v3d");
  // The ghost of a building being placed asks with nothing else: the first animation.
  EXPECT_EQ(skill->getAnimation(), renderer.models[0].get());
}

// Each row is loaded as a skill of its own. In the first, anim-progress-bound is false and
// anim-hp-bound is true, and the result is false: the progress element wins whenever it is
// present, whatever its value. anim-hp-bound counts for be_built only, so the produce skill that
// has just that element stays unbound.
TEST_F(SkillTypeTest, ClassFlagsAndTheFirstOfTheTwoBindingElements) {
  const struct {
    const char *type;
    const char *elements;
    bool animProgressBound;
  } cases[] = {
      {"be_built", "<anim-progress-bound value=\"false\"/><anim-hp-bound value=\"true\"/>", false},
      {"be_built", "<anim-hp-bound value=\"true\"/>", true},
      {"be_built", "", false},
      {"produce", "<anim-progress-bound value=\"true\"/>", true},
      {"produce", "<anim-hp-bound value=\"true\"/>", false},
      {"upgrade", "<anim-progress-bound value=\"true\"/>", true},
      {"morph", "<anim-progress-bound value=\"true\"/>", true},
      {"morph", "", false},
  };
  for (const auto &c : cases) {
    const auto skill = loadOne(std::string("<skill><type value=\"") + c.type +
                               "\"/><name value=\"work\"/>" + c.elements + "</skill>");
    bool bound = false;
    // The getter is reached through each concrete class, so the skill is cast to one after another
    // until one fits. A class added to the table needs a branch here, or its result stays false.
    if (const auto *beBuilt = dynamic_cast<const BeBuiltSkillType *>(skill.get())) {
      bound = beBuilt->getAnimProgressBound();
    } else if (const auto *produce = dynamic_cast<const ProduceSkillType *>(skill.get())) {
      bound = produce->getAnimProgressBound();
    } else if (const auto *upgrade = dynamic_cast<const UpgradeSkillType *>(skill.get())) {
      bound = upgrade->getAnimProgressBound();
    } else if (const auto *morph = dynamic_cast<const MorphSkillType *>(skill.get())) {
      bound = morph->getAnimProgressBound();
    }
    EXPECT_EQ(bound, c.animProgressBound) << c.type << " " << c.elements;
  }

  // The three values differ from each other in kind or in setting, so apply-team can't be mistaken
  // for enable-fog. 2.5 is exact in a float, which allows the plain comparison below.
  const auto fog = loadOne(
      "<skill><type value=\"fog_of_war\"/><name value=\"reveal\"/><enable-fog value=\"false\"/>"
      "<apply-team value=\"true\"/><duration value=\"2.5\"/></skill>");
  const auto *fogSkill = dynamic_cast<const FogOfWarSkillType *>(fog.get());
  ASSERT_NE(fogSkill, nullptr);
  EXPECT_FALSE(fogSkill->getFowEnable());
  EXPECT_TRUE(fogSkill->getApplyFowToAllies());
  EXPECT_EQ(fogSkill->getDuration(), 2.5f);
  // Unlike the optional elements of the common part, fade is required for a die skill.
  EXPECT_THAT(loadError("<skill><type value=\"die\"/><name value=\"fall\"/></skill>"),
              HasSubstr("children named  \"fade\""));
  // apply-team is required too, even next to a valid enable-fog and duration.
  EXPECT_THAT(loadError("<skill><type value=\"fog_of_war\"/><name value=\"reveal\"/>"
                        "<enable-fog value=\"true\"/><duration value=\"1\"/></skill>"),
              HasSubstr("children named  \"apply-team\""));
}

// The start and end times stand on the particles element, not in the particle files, and are
// handed to each type it lists. Both files use the same text and name no times.
TEST_F(SkillTypeTest, TheParticleTimesReachEveryParticleTypeOfTheSkill) {
  writeFile(unitDir + "particles/glow.xml", TechDataTest::unitParticleFile());
  writeFile(unitDir + "particles/dust.xml", TechDataTest::unitParticleFile());
  const auto timed = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/>"
      "<particles value=\"true\" start-time=\"0.25\" end-time=\"0.75\">"
      "<particle-file path=\"particles/glow.xml\"/><particle-file path=\"particles/dust.xml\"/>"
      "</particles></skill>");
  ASSERT_EQ(timed->getUnitParticleSystemTypes().size(), 2u);
  // 0.25 and 0.75 are exact in a float, so they can be compared without a tolerance.
  for (const auto &type : timed->getUnitParticleSystemTypes()) {
    EXPECT_EQ(type->getStartTime(), 0.25f);
    EXPECT_EQ(type->getEndTime(), 0.75f);
  }
  // The file is recorded twice, first with the unit file on both sides and then with the path as
  // written. The comparison covers the order as well.
  EXPECT_EQ(files[unitDir + "particles/dust.xml"],
            (std::vector<std::pair<std::string, std::string>>{{unitFile, unitFile},
                                                              {unitFile, "particles/dust.xml"}}));

  // With no times on the element and none in the file, the effect covers the full span from 0 to
  // 1.
  const auto ownTimes = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/><particles value=\"true\">"
      "<particle-file path=\"particles/glow.xml\"/></particles></skill>");
  EXPECT_EQ(ownTimes->getUnitParticleSystemTypes().at(0)->getStartTime(), 0.0f);
  EXPECT_EQ(ownTimes->getUnitParticleSystemTypes().at(0)->getEndTime(), 1.0f);

  // The file named here doesn't exist. Loading succeeds because the list is not read when the
  // value is false; the last check of this test names the same file with the value true and gets
  // an error.
  const auto off = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/><particles value=\"false\">"
      "<particle-file path=\"particles/absent.xml\"/></particles></skill>");
  EXPECT_TRUE(off->getUnitParticleSystemTypes().empty());

  // A child with another name is refused, not skipped, even after a valid particle-file.
  EXPECT_THAT(loadError("<skill><type value=\"move\"/><name value=\"walk\"/>"
                        "<particles value=\"true\"><particle-file path=\"particles/glow.xml\"/>"
                        "<sound-file path=\"x.wav\"/></particles></skill>"),
              HasSubstr("children named  \"particle-file\""));
  EXPECT_THAT(loadError("<skill><type value=\"move\"/><name value=\"walk\"/>"
                        "<particles value=\"true\"><particle-file path=\"particles/absent.xml\"/>"
                        "</particles></skill>"),
              StartsWith("Error loading ParticleSystem: " + unitDir + "particles/absent.xml\n"));
}

TEST_F(SkillTypeTest, SoundsLoadFromTheUnitFolderWhenEnabled) {
  // The 32 bytes are the sound data. The size checked below counts just these and leaves out the
  // header of the WAV file.
  const std::string wav = KorvaneTest::wavFile(1, 8000, 16, KorvaneTest::patternBytes(32));
  writeFile(unitDir + "sounds/swing1.wav", wav);
  writeFile(unitDir + "sounds/swing2.wav", wav);
  // The second path starts with "/" and is still taken relative to the unit's folder, not to the
  // root of the file system.
  const auto skill = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/>"
      "<sound enabled=\"true\" start-time=\"0.5\"><sound-file path=\"sounds/swing1.wav\"/>"
      "<sound-file path=\"/sounds/swing2.wav\"/></sound></skill>");
  EXPECT_EQ(skill->getSoundStartTime(), 0.5f);
  ASSERT_EQ(skill->getSounds().getSoundCount(), 2u);
  // The leading slash doesn't double in the full path, though the file record below keeps the path
  // as it was written.
  EXPECT_EQ(skill->getSounds().getSounds()[1]->getFileName(), unitDir + "sounds/swing2.wav");
  EXPECT_EQ(skill->getSounds().getSounds()[0]->getInfo()->getSize(), 32u);
  EXPECT_EQ(files[unitDir + "sounds/swing2.wav"],
            (std::vector<std::pair<std::string, std::string>>{{unitFile, "/sounds/swing2.wav"}}));

  // Disabled, neither the start time nor the files are needed.
  const auto quiet = loadOne(
      "<skill><type value=\"move\"/><name value=\"walk\"/><sound enabled=\"false\">"
      "<sound-file path=\"sounds/absent.wav\"/></sound></skill>");
  EXPECT_EQ(quiet->getSounds().getSoundCount(), 0u);
  // Once sound is enabled, start-time has no default and its absence is an error.
  EXPECT_THAT(loadError("<skill><type value=\"move\"/><name value=\"walk\"/>"
                        "<sound enabled=\"true\"><sound-file path=\"sounds/swing1.wav\"/>"
                        "</sound></skill>"),
              HasSubstr("start-time"));
}

// What the C library's generator gives first after being seeded.
int firstDraw(unsigned int seed, int choices) {
  // Reseeding makes the result depend on the arguments alone. The number is computed, not written
  // down, because rand differs between C libraries. With seed 5007 and two choices it gives 0 or
  // 1, whichever this platform draws first.
  std::srand(seed);
  return std::rand() % choices;
}

// Covers how getAnimation chooses from the progress, the unit's hit points, the remembered index
// and the cycle count. A choice is kept until progress passes 1. After that a range holding the
// hit points comes first, then an animation without a range, then a random one.
TEST_F(SkillTypeTest, TheAnimationToDrawForEachStateOfTheUnit) {
  for (int i = 0; i < 4; ++i) writeFile(unitDir + "models/m" + std::to_string(i) + ".v3d", "m");
  KorvaneTest::FakeRenderer renderer;
  Renderer::replaceInstance(&renderer);
  Shared::Platform::RuntimeFlags::headless = true;
  // The table below refers to these skills by position: 0 single, 1 mixed, 2 ranged, 3 limited.
  // They have 1, 3, 2 and 3 animations.
  const auto skills = loadAll(
      "<skill><type value=\"stop\"/><name value=\"single\"/>"
      "<animation path=\"models/m0.v3d\"/></skill>\n"
      "<skill><type value=\"stop\"/><name value=\"mixed\"/><animation path=\"models/m0.v3d\"/>"
      "<animation path=\"models/m1.v3d\" minHp=\"10\" maxHp=\"50\"/>"
      "<animation path=\"models/m2.v3d\" minHp=\"51\" maxHp=\"100\"/></skill>\n"
      "<skill><type value=\"stop\"/><name value=\"ranged\"/>"
      "<animation path=\"models/m1.v3d\" minHp=\"10\" maxHp=\"50\"/>"
      "<animation path=\"models/m2.v3d\" minHp=\"51\" maxHp=\"100\"/></skill>\n"
      "<skill><type value=\"stop\"/><name value=\"limited\"/>"
      "<animation-random-cycle-maxcount value=\"0\"/><animation path=\"models/m0.v3d\"/>"
      "<animation path=\"models/m1.v3d\"/><animation path=\"models/m3.v3d\"/></skill>\n");
  ASSERT_EQ(skills.size(), 4u);
  // The models in the order the skills asked for them.
  const auto model = [&](std::size_t skill, int animation) {
    // Position of each skill's first model, the running sum of the animation counts: 0, then 1,
    // then 1 + 3 = 4, then 4 + 2 = 6. Animation 1 of skill 2 is therefore model 5. The sums hold
    // because m0.v3d gets a new model each time it is asked for. Adding an animation above shifts
    // the later entries.
    const std::size_t first[] = {0, 1, 4, 6};
    return renderer.models.at(first[skill] + static_cast<std::size_t>(animation)).get();
  };

  // Holds the clock at 5000, which is part of the random seed, so the draws can be predicted.
  KorvaneTest::FakeTicks ticks(5000);
  Unit unit;
  // The same unit is set up anew for each case, so the returned pointer stays valid but shows only
  // the latest hit points. Its id of 7 is added to the clock for the seed, giving 5007.
  const auto unitWithHp = [&](int hp) {
    TechTypeBuilder::place(unit, {.id = 7, .hp = hp});
    return &unit;
  };
  // Must not be -1, which is a real value of lastIndex and means that nothing has been chosen yet.
  constexpr int none = -100;  // no remembered index or count given
  // Progress 1.0 keeps index 2, while 1.001 ends the cycle and 30 hit points select the range 10
  // to 50, index 1. Both ends belong to a range, so 50 still gives 1 and 51 gives 2. With 5 hit
  // points no range fits and the unranged index 0 is taken. With 200 in skill 2 there is no
  // unranged one either, so the draw is between both, seeded by 7 + 5000; without a unit the seed
  // is 5000 alone.
  const struct {
    const char *name;
    std::size_t skill;
    float progress;
    int hp;  // none: no unit
    int lastIndex;
    int count;
    int expected;
  } cases[] = {
      {"one animation, even after a cycle", 0, 5.0f, 30, -1, none, 0},
      {"a cycle not yet over keeps the choice", 1, 1.0f, 30, 2, none, 2},
      {"no index given, the first", 1, 0.5f, 30, none, none, 0},
      {"cycle over: the range holding the hit points", 1, 1.001f, 30, 2, none, 1},
      {"no choice yet: the range holding the hit points", 1, 0.0f, 30, -1, none, 1},
      {"lower end of a range is inside", 1, 2.0f, 10, 0, none, 1},
      {"upper end of a range is inside", 1, 2.0f, 50, 0, none, 1},
      {"the next range", 1, 2.0f, 51, 0, none, 2},
      {"in no range: the unranged one", 1, 2.0f, 5, 2, none, 0},
      {"in no range and none unranged: any", 2, 2.0f, 200, 0, none, firstDraw(7 + 5000, 2)},
      {"no unit: any", 1, 2.0f, none, -1, none, firstDraw(5000, 3)},
      {"count limit 0 keeps the animation", 3, 2.0f, 30, 2, 0, 2},
      {"count limit 0 without a choice: the first", 3, 2.0f, 30, -1, 0, 0},
      {"an index out of range is no choice", 3, 0.5f, 30, 9, 0, 0},
      {"without a count the limit does not hold", 3, 2.0f, 30, 2, none, firstDraw(7 + 5000, 3)},
  };
  for (const auto &c : cases) {
    // getAnimation writes its choice back through the pointer, so it gets a copy and not the
    // constant table.
    int lastIndex = c.lastIndex;
    const int count = c.count;
    // The marker becomes a null pointer here, and the same is done for the index and the count in
    // the call.
    const Unit *drawn = c.hp == none ? nullptr : unitWithHp(c.hp);
    const Shared::Graphics::Model *result =
        skills[c.skill]->getAnimation(c.progress, drawn, c.lastIndex == none ? nullptr : &lastIndex,
                                      c.count == none ? nullptr : &count);
    // Compares addresses, so two models made from the same file still count as different.
    EXPECT_EQ(result, model(c.skill, c.expected)) << c.name;
    // The stored index has to match the model returned, also when it was kept, since the next call
    // starts from it. For example, 9 is replaced by 0.
    if (c.lastIndex != none) {
      EXPECT_EQ(lastIndex, c.expected) << c.name;
    }
  }

  const int zero = 0;
  const int one = 1;
  // Cycling is refused only if there is a limit, a count is given and the count has reached the
  // limit. Skills 0 and 1 set no limit, so a count of 1 doesn't stop them. Skill 3 has limit 0,
  // which a count of 0 already reaches.
  EXPECT_TRUE(skills[0]->canCycleNextRandomAnimation(&one)) << "one animation";
  EXPECT_TRUE(skills[1]->canCycleNextRandomAnimation(&one)) << "no limit";
  EXPECT_TRUE(skills[3]->canCycleNextRandomAnimation(nullptr)) << "no count";
  EXPECT_FALSE(skills[3]->canCycleNextRandomAnimation(&zero)) << "limit 0 reached";
}

TEST_F(SkillTypeTest, FieldNamesFromTheLanguageRenamedByTheTileset) {
  EXPECT_EQ(SkillType::fieldToStr(fLand), "Land");
  EXPECT_EQ(SkillType::fieldToStr(fAir), "Air");
  // A value past the two fields gives an empty text, as with the skill classes.
  EXPECT_EQ(SkillType::fieldToStr(static_cast<Field>(2)), "");

  // Only the land name is given, so the air name shows what happens to a key the tileset leaves
  // out: it still comes from the language.
  writeFile(root + "tilesets/fenland/lang/fenland_english.lng", "FieldLandName=Marsh\n");
  Lang &lang = Lang::getInstance();
  lang.loadTilesetStrings("fenland");
  EXPECT_EQ(SkillType::fieldToStr(fLand), "Marsh");
  EXPECT_EQ(SkillType::fieldToStr(fAir), "Air");
  // "Luft" proves that the name is looked up on each call and not kept from the earlier language.
  lang.loadLanguage("deutsch", false);
  EXPECT_EQ(SkillType::fieldToStr(fAir), "Luft");
  // Lang is one instance for the whole process, so the tileset and the language are put back for
  // the tests that follow. The checks above are EXPECTs, which don't end the test, so a failed one
  // still lets this run.
  lang.loadTilesetStrings("");
  lang.loadLanguage("english", false);
}

// Set to rewrite the golden file from this build instead of comparing with it.
bool regenerateGolden() {
  // Unset and empty both mean compare. Any other value switches rewriting on, even "0".
  const char *value = std::getenv("KORVANE_REGENERATE_GOLDEN");
  return value != nullptr && *value != '\0';
}

TEST_F(SkillTypeTest, TheSavedRecordsMatchTheGoldenFile) {
  writeFile(unitDir + "particles/glow.xml", TechDataTest::unitParticleFile());
  writeFile(unitDir + "models/work.v3d", "model");
  // Eight classes are saved, with boosts, particles, a splash and required units among them, so
  // that nested parts of the record are written too. The paths in the skills are relative to the
  // unit's folder.
  const auto skills = loadAll(
      "<skill><type value=\"produce\"/><name value=\"train\"/><ep-cost value=\"5\"/>"
      "<speed value=\"40\"/><anim-speed value=\"60\"/><animation path=\"models/work.v3d\"/>"
      "<particles value=\"true\" start-time=\"0.125\"><particle-file path=\"particles/glow.xml\"/>"
      "</particles><sound enabled=\"false\"/><anim-progress-bound value=\"true\"/>"
      "<attack-boost><target value=\"unit-types\" include-self=\"true\">"
      "<unit-type name=\"archer\"/><unit-type name=\"tower\"/></target>"
      "<allow-multiple-boosts value=\"true\"/><radius value=\"4\"/>"
      "<max-hp value=\"15\" value-percent-multiplier=\"true\"/>"
      "<particles value=\"true\"><affected-particle-file path=\"particles/glow.xml\"/>"
      "</particles></attack-boost></skill>\n"
      "<skill><type value=\"attack\"/><name value=\"slash\"/><speed value=\"100\"/>"
      "<attack-strenght value=\"30\"/><attack-var value=\"5\"/><attack-range value=\"1\"/>"
      "<attack-type value=\"sword\"/><attack-start-time value=\"0.4\"/>"
      "<unit value=\"archer\" amount=\"2\"/><attack-fields><field value=\"air\"/></attack-fields>"
      "<projectile value=\"false\"/><splash value=\"true\"><radius value=\"2\"/>"
      "<damage-all value=\"false\"/><particle value=\"false\"/></splash>"
      "<attack-boost><target value=\"ally\"/><radius value=\"3\"/></attack-boost></skill>\n"
      "<skill><type value=\"be_built\"/><name value=\"rise\"/><anim-hp-bound value=\"true\"/>"
      "</skill>\n"
      "<skill><type value=\"upgrade\"/><name value=\"improve\"/></skill>\n"
      "<skill><type value=\"morph\"/><name value=\"turn\"/></skill>\n"
      "<skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"true\"/></skill>\n"
      "<skill><type value=\"fog_of_war\"/><name value=\"reveal\"/><enable-fog value=\"false\"/>"
      "<apply-team value=\"true\"/><duration value=\"2.5\"/></skill>\n"
      "<skill><type value=\"stop\"/><name value=\"idle\"/></skill>\n");
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("saved");
  // All records go under one root in the order loaded, so moving a skill above changes the golden
  // file.
  for (const auto &skill : skills) skill->saveGame(tree.getRootNode());

  const std::string golden = KorvaneTest::fixturePath("techtree/skill_type_save_golden.xml");
  // When rewriting, the golden file is written first and the comparison below then reads the same
  // content, so the test passes. A changed golden file has to be checked by reading its
  // differences.
  if (regenerateGolden()) tree.save(golden);
  const std::string saved = KorvaneTest::scratchDir() + "skill-type-golden.xml";
  tree.save(saved);
  // Compares the files as text, so element order, number format and white space count as well as
  // the values.
  EXPECT_EQ(readFile(saved), readFile(golden));
}

}  // namespace
