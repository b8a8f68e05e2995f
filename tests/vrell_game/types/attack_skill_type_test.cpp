// Attack skills and attack boosts read from the knight's file: the attack elements as one edit of
// a base skill per case, the totals with upgrades, the names and the shared definitions of
// boosts, who a boost reaches and how it describes itself.
#include "types/attack_skill_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/particle_type.h"
#include "graphics/unit_particle_type.h"
#include "match_kit/tech_type_builder.h"
#include "skill_data_support.h"
#include "sound/sound.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"
#include "type_instances/unit.h"
#include "types/damage_multiplier.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::TechTypeBuilder;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// One element per entry, so that an edit can name the element it replaces.
const std::vector<std::string> baseAttack = {
    "<type value=\"attack\"/>",
    "<name value=\"slash\"/>",
    "<speed value=\"100\"/>",
    "<attack-strenght value=\"30\"/>",
    "<attack-var value=\"5\"/>",
    "<attack-range value=\"2\"/>",
    "<attack-type value=\"sword\"/>",
    "<attack-start-time value=\"0.5\"/>",
    "<attack-fields><field value=\"land\"/></attack-fields>",
    "<projectile value=\"false\"/>",
    "<splash value=\"false\"/>",
};

// The base skill with each edit applied (KorvaneTest::withElementEdits).
std::string attackSkill(const std::vector<std::string> &edits) {
  // The cases rely on three kinds of edit: an element whose name is in the base replaces the base
  // one, an element of a new name such as unit or ep-cost is added, and a name behind a minus
  // sign, as in -attack-fields, takes the element out. Each entry of the base list therefore has
  // to stay one whole element.
  const std::vector<std::string> elements = KorvaneTest::withElementEdits(baseAttack, edits);
  std::string text = "<skill>";
  for (const std::string &element : elements) text += element;
  return text + "</skill>\n";
}

// Tests of attack figures go through loadAttack, which edits the base skill. Tests of boosts go
// through loadBoost, which hangs the boost on a stop skill, since a boost is not tied to attack
// skills and a stop skill needs none of the attack elements.
class AttackSkillTest : public TechDataTest::SkillDataFixture {
 protected:
  // Hands the loaded skill over as its attack class. The base pointer gives up ownership first, so
  // that one owner is left. A skill of another class would come back as null because the cast
  // fails; the table test asserts against that before it uses the skill.
  std::unique_ptr<AttackSkillType> loadAttack(const std::vector<std::string> &edits) {
    std::unique_ptr<SkillType> skill = loadOne(attackSkill(edits));
    return std::unique_ptr<AttackSkillType>(dynamic_cast<AttackSkillType *>(skill.release()));
  }
  // A stop skill carrying this boost element (and the unit's shared boosts).
  std::unique_ptr<SkillType> loadBoost(const std::string &boost, const std::string &shared = "") {
    // An empty boost leaves the attack-boost element out. The skill then still has a boost object,
    // a disabled one and not a null pointer, as the end of WhoABoostReaches shows.
    return loadOne("<skill><type value=\"stop\"/><name value=\"cheer\"/>" + boost + "</skill>",
                   shared);
  }
  // The knight's file path without its file name: the folder the attack messages name.
  std::string unitFolder() const { return unitDir.substr(0, unitDir.size() - 1); }
};

TEST_F(AttackSkillTest, TheAttackElementsOneEditAtATime) {
  // These files have to be there before the table runs: the projectile and splash cases name them
  // by path, and loading reads the particle values and the sound from them.
  writeFile(unitDir + "particles/bolt.xml", TechDataTest::projectileParticleFile());
  writeFile(unitDir + "particles/burst.xml", TechDataTest::splashParticleFile());
  const std::string wav = KorvaneTest::wavFile(1, 8000, 8, KorvaneTest::patternBytes(8));
  writeFile(unitDir + "sounds/whoosh.wav", wav);
  using Check = std::function<void(const AttackSkillType &)>;
  // Each row is loaded as the base skill plus its edits. A row with an error text expects the load
  // to fail and leaves its check empty. A row with a null error must have a check, because the
  // loop calls it without looking, and calling an empty std::function throws.
  const struct {
    const char *name;
    std::vector<std::string> edits;
    const char *error;  // the start of the error text, or null
    Check check;
  } cases[] = {
      {"the base skill: no projectile or splash needs nothing below",
       {},
       nullptr,
       [](const AttackSkillType &s) {
         // These figures come straight from baseAttack. A change to an element there has to be
         // followed here and in the totals test, which starts from strength 30 and range 2.
         EXPECT_EQ(s.getAttackStrength(), 30);
         EXPECT_EQ(s.getAttackVar(), 5);
         EXPECT_EQ(s.getAttackRange(), 2);
         EXPECT_EQ(s.getAttackType()->getName(), "sword");
         EXPECT_EQ(s.getAttackStartTime(), 0.5f);
         EXPECT_TRUE(s.getAttackField(fLand));
         EXPECT_FALSE(s.getAttackField(fAir));
         // A skill without a unit element reports an empty name and a count of 0. Once the element
         // is there its amount is required, as the case without one shows.
         EXPECT_EQ(s.getSpawnUnit(), "");
         EXPECT_EQ(s.getSpawnUnitCount(), 0);
         EXPECT_FALSE(s.getProjectile());
         // No projectile means no particle type, but a null particle does not mean no projectile:
         // a later row has the projectile flag true and the particle null, since its particle
         // element is switched off.
         EXPECT_EQ(s.getProjParticleType(), nullptr);
         EXPECT_FALSE(s.getSplash());
         EXPECT_EQ(s.getSplashParticleType(), nullptr);
         EXPECT_EQ(s.toString(), "Attack");
       }},
      {"attack-var 0",
       {"<attack-var value=\"0\"/>"},
       nullptr,
       [](const AttackSkillType &s) { EXPECT_EQ(s.getAttackVar(), 0); }},
      {"attack-var -1",
       {"<attack-var value=\"-1\"/>"},
       "The attack skill has an INVALID attack var value which is < 0 [-1] in file [",
       nullptr},
      {"no fields",
       {"<attack-fields/>"},
       nullptr,
       [](const AttackSkillType &s) {
         EXPECT_FALSE(s.getAttackField(fLand));
         EXPECT_FALSE(s.getAttackField(fAir));
       }},
      {"land twice",
       {"<attack-fields><field value=\"land\"/><field value=\"land\"/></attack-fields>"},
       nullptr,
       [](const AttackSkillType &s) {
         // A field is either reached or not, so naming land twice is accepted and leaves the same
         // state as naming it once.
         EXPECT_TRUE(s.getAttackField(fLand));
         EXPECT_FALSE(s.getAttackField(fAir));
       }},
      {"air",
       {"<attack-fields><field value=\"air\"/></attack-fields>"},
       nullptr,
       [](const AttackSkillType &s) {
         // The edit replaces the whole attack-fields element, so the land entry of the base is
         // gone and air does not bring it back.
         EXPECT_FALSE(s.getAttackField(fLand));
         EXPECT_TRUE(s.getAttackField(fAir));
       }},
      {"sea",
       {"<attack-fields><field value=\"land\"/><field value=\"sea\"/></attack-fields>"},
       "Not a valid field: sea: ",
       nullptr},
      {"an unknown attack type",
       {"<attack-type value=\"fire\"/>"},
       "Attack Type not found: fire",
       nullptr},
      {"a spawned unit",
       {"<unit value=\"archer\" amount=\"2\"/>"},
       nullptr,
       [](const AttackSkillType &s) {
         EXPECT_EQ(s.getSpawnUnit(), "archer");
         EXPECT_EQ(s.getSpawnUnitCount(), 2);
       }},
      {"a spawned unit without an amount",
       {"<unit value=\"archer\"/>"},
       "\"unit\" node doesn't have a attribute named \"amount\"",
       nullptr},
      {"a projectile without its particle",
       {"<projectile value=\"true\"/>"},
       "\"projectile\" node doesn't have 1 children named \"particle\"",
       nullptr},
      {"a projectile with neither particle file nor sounds",
       {"<projectile value=\"true\"><particle value=\"false\"/><sound enabled=\"false\"/>"
        "</projectile>"},
       nullptr,
       [](const AttackSkillType &s) {
         // Both parts are present but switched off, and that is enough: the flag stays true, the
         // particle is null and the sound list is empty. Leaving the particle element out is an
         // error instead, as the row before shows.
         EXPECT_TRUE(s.getProjectile());
         EXPECT_EQ(s.getProjParticleType(), nullptr);
         EXPECT_EQ(s.getProjSounds().getSoundCount(), 0u);
       }},
      {"a projectile with its particle file and sound",
       {"<projectile value=\"true\"><particle value=\"true\" path=\"particles/bolt.xml\">"
        "<size value=\"3\"/></particle><sound enabled=\"true\">"
        "<sound-file path=\"/sounds/whoosh.wav\"/></sound></projectile>"},
       nullptr,
       [this](const AttackSkillType &s) {
         // A fatal assertion needs a function that returns void, which Check is. A failure here
         // leaves just this lambda, so the null pointer is not followed below and the loop goes on
         // to the next row.
         ASSERT_NE(s.getProjParticleType(), nullptr);
         EXPECT_EQ(s.getProjParticleType()->getTrajectory(), "linear");
         EXPECT_EQ(s.getProjParticleType()->getSize(), 3.0f) << "the element overrides the file";
         ASSERT_EQ(s.getProjSounds().getSoundCount(), 1u);
         // The element writes the path with a leading slash and the file is still found in the
         // unit's own folder. unitDir ends in a slash itself, and the two do not double up.
         EXPECT_EQ(s.getProjSounds().getSounds()[0]->getFileName(), unitDir + "sounds/whoosh.wav");
       }},
      {"a splash without its radius",
       {"<splash value=\"true\"><damage-all value=\"true\"/>"
        "<particle value=\"false\"/></splash>"},
       "Node \"splash\" doesn't have 1 children named  \"radius\"",
       nullptr},
      {"a splash with its particle file",
       {"<splash value=\"true\"><radius value=\"3\"/><damage-all value=\"true\"/>"
        "<particle value=\"true\" path=\"particles/burst.xml\"/></splash>"},
       nullptr,
       [](const AttackSkillType &s) {
         EXPECT_TRUE(s.getSplash());
         EXPECT_EQ(s.getSplashRadius(), 3);
         EXPECT_TRUE(s.getSplashDamageAll());
         ASSERT_NE(s.getSplashParticleType(), nullptr);
         EXPECT_EQ(s.getSplashParticleType()->getEmissionRateFade(), 1.0f);
       }},
      {"no attack-fields",
       {"-attack-fields"},
       "Node \"skill\" doesn't have 1 children named  \"attack-fields\"",
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error != nullptr) {
      // The table's texts stop where a path of the test folder would begin, for example after "in
      // file [", since that path is known at run time alone. The checks after the loop compare the
      // path for two of the cases.
      const std::string error = loadError(attackSkill(c.edits));
      EXPECT_THAT(error, StartsWith(c.error));
      continue;
    }
    const auto skill = loadAttack(c.edits);
    // A null skill ends the whole test here, unlike a failed assertion inside a check, because the
    // next line dereferences it.
    ASSERT_NE(skill, nullptr);
    c.check(*skill);
  }
  // unitFolder drops the last character of unitDir, so the message must name the folder without
  // its closing slash. The bracket that follows it here, and the line break in the next check, pin
  // that down.
  EXPECT_THAT(loadError(attackSkill({"<attack-var value=\"-1\"/>"})),
              StartsWith("The attack skill has an INVALID attack var value which is < 0 [-1] in "
                         "file [" +
                         unitFolder() + "]!"));
  EXPECT_THAT(
      loadError(attackSkill(
          {"<attack-fields><field value=\"land\"/><field value=\"sea\"/></attack-fields>"})),
      StartsWith("Not a valid field: sea: " + unitFolder() + "\n"));

  // Quantities past the million the simulation's sums allow, and at the ends of int, are
  // refused naming the element; the skill's own quantities as well.
  for (const char *name : {"attack-strenght", "attack-var", "attack-range", "ep-cost", "hp-cost",
                           "speed", "anim-speed"}) {
    // 2147483647 is the largest int and 1000001 is one past the million, so the pair covers both
    // the far end and the first value beyond the limit. ep-cost, hp-cost and anim-speed are not in
    // the base skill and are added by the edit; the other names replace their element.
    for (const std::string value : {"2147483647", "1000001"}) {
      SCOPED_TRACE(std::string(name) + " " + value);
      EXPECT_THAT(
          loadError(attackSkill({"<" + std::string(name) + " value=\"" + value + "\"/>"})),
          StartsWith("Xml Attribute int out of range: " + std::string(name) + ": " + value));
    }
  }
  // A speed below zero is refused by the same range check as the large values. attack-var below
  // zero was refused above with a message of its own, so the two texts differ although both values
  // are -1.
  EXPECT_THAT(loadError(attackSkill({"<speed value=\"-1\"/>"})),
              StartsWith("Xml Attribute int out of range: speed: -1"));
}

// Sums boosts into a TotalUpgrade and asks the base skill, strength 30 and range 2, for its
// totals. The order of calls matters: total still holds the stronger boost when the weaker one is
// taken off.
TEST_F(AttackSkillTest, TotalsWithUpgradesNeverGoBelowZero) {
  const auto skill = loadAttack({});
  UnitType &knight = TechTypeBuilder::unitType(faction, 1);
  Unit unit;
  TechTypeBuilder::place(unit, {.id = 1, .hp = 100, .type = &knight});
  // Returns the owning pointer, and the callers keep it in a local, because sum and deapply get
  // the address of an upgrade that lives inside the skill.
  const auto boostOf = [&](const std::string &effects) {
    return loadBoost("<attack-boost><target value=\"all\"/><radius value=\"1\"/>" + effects +
                     "</attack-boost>");
  };
  const auto stronger = boostOf("<attack-strenght value=\"12\"/><attack-range value=\"3\"/>");
  const auto weaker = boostOf("<attack-strenght value=\"-50\"/><attack-range value=\"-5\"/>");
  TotalUpgrade total;
  total.sum(&stronger->getAttackBoost()->getBoostUpgrade(), &unit);
  // The boost adds to the skill's own figures: 30 + 12 gives 42, and the range 2 + 3 gives 5.
  EXPECT_EQ(skill->getTotalAttackStrength(&total), 42);
  EXPECT_EQ(skill->getTotalAttackRange(&total), 5);
  // Taken off again below zero, the total is floored; summed below zero, the skill's total is.
  total.deapply(&weaker->getAttackBoost()->getBoostUpgrade(), &unit);
  // Taking off a boost of -50 adds 50, so 12 becomes 62. deapply subtracts the signed value.
  EXPECT_EQ(total.getAttackStrength(), 62);
  TotalUpgrade negative;
  negative.sum(&weaker->getAttackBoost()->getBoostUpgrade(), &unit);
  // The plain sums would be 30 - 50 = -20 and 2 - 5 = -3; the skill reports both as 0.
  EXPECT_EQ(skill->getTotalAttackStrength(&negative), 0);
  EXPECT_EQ(skill->getTotalAttackRange(&negative), 0);
}

// The count runs on from load to load and starts over when a TechTree is constructed. Both rounds
// therefore give 1 and 2, and the load after the loop, with no new tree, uses 3 and 4; the boost
// it looks at last is the second unnamed one of that load.
TEST_F(AttackSkillTest, UnnamedBoostsAreNumberedFromOneInEveryNewTechTree) {
  const std::string skills =
      "<skill><type value=\"stop\"/><name value=\"a\"/><attack-boost><target value=\"ally\"/>"
      "<radius value=\"1\"/></attack-boost></skill>"
      "<skill><type value=\"stop\"/><name value=\"b\"/><attack-boost name=\"war_cry\">"
      "<target value=\"ally\"/><radius value=\"1\"/></attack-boost></skill>"
      "<skill><type value=\"stop\"/><name value=\"c\"/><attack-boost><target value=\"foe\"/>"
      "<radius value=\"1\"/></attack-boost></skill>";
  // The named boost in the middle uses up no number, so the next unnamed one gets 2 and not 3.
  const std::vector<std::string> expected = {"attack-boost-autoname-1", "war_cry",
                                             "attack-boost-autoname-2"};
  for (int treeNumber = 0; treeNumber < 2; ++treeNumber) {
    // The tree is not handed to the load. Constructing it is what sets the count back, so it has
    // to come before loadAll in each round.
    TechTree fresh({root + "techs"});
    const auto loaded = loadAll(skills);
    std::vector<std::string> names;
    for (const auto &skill : loaded) names.push_back(skill->getAttackBoost()->getName());
    EXPECT_EQ(names, expected) << "tree " << treeNumber;
  }
  // Without a new tree the numbers go on.
  EXPECT_EQ(loadAll(skills).back()->getAttackBoost()->getName(), "attack-boost-autoname-4");
}

TEST_F(AttackSkillTest, ANamedBoostTakesTheUnitsSharedEntryWhole) {
  writeFile(unitDir + "particles/glow.xml", TechDataTest::unitParticleFile());
  // The wanted entry is the second one, so it has to be found by its name and not by its place.
  const std::string shared =
      "<attack-boost name=\"other\"><target value=\"all\"/><radius value=\"9\"/></attack-boost>"
      "<attack-boost name=\"rally\"><target value=\"faction\" include-self=\"true\">"
      "<unit-type name=\"tower\"/></target><allow-multiple-boosts value=\"true\"/>"
      "<radius value=\"7\"/><max-hp value=\"10\"/><particles value=\"true\">"
      "<originator-particle-file path=\"particles/glow.xml\"/></particles></attack-boost>";
  // Each part differs from the shared rally entry: foe against faction, radius 1 against 7, armour
  // against hit points. A mix of the two sources would fail one of the checks below.
  const std::string own = "<target value=\"foe\"/><radius value=\"1\"/><armor value=\"4\"/>";
  const auto named = loadBoost("<attack-boost name=\"rally\">" + own + "</attack-boost>", shared);
  const AttackBoost *boost = named->getAttackBoost();
  EXPECT_TRUE(boost->isEnabled());
  EXPECT_EQ(boost->getName(), "rally");
  EXPECT_EQ(boost->getTargetType(), abtFaction);
  EXPECT_TRUE(boost->getIncludeSelf());
  EXPECT_TRUE(boost->getAllowMultipleBoosts());
  EXPECT_EQ(boost->getRadius(), 7);
  EXPECT_EQ(boost->getBoostUnitList(), (std::vector<const UnitType *>{unitType("tower")}));
  EXPECT_EQ(boost->getBoostUpgrade().getMaxHp(), 10);
  // The element's own armour of 4 is dropped, not added to what the shared entry gives.
  EXPECT_EQ(boost->getBoostUpgrade().getArmor(), 0);
  EXPECT_EQ(boost->getBoostUpgrade().getUpgradeName(), "rally");
  // The shared particles element names a file for the originator and none for the units reached,
  // so one side has a particle type and the other is null.
  EXPECT_NE(boost->getUnitParticleSystemTypeForSourceUnit(), nullptr);
  EXPECT_EQ(boost->getUnitParticleSystemTypeForAffectedUnit(), nullptr);
  // files maps a full path to pairs of the file that named it and the path as written there. The
  // particle of a shared boost is noted under the unit's file.
  EXPECT_EQ(files[unitDir + "particles/glow.xml"].back(),
            std::make_pair(unitFile, std::string("particles/glow.xml")));

  // No entry of the name, and an empty name: the skill's own element.
  for (const char *name : {"nowhere", ""}) {
    // The shared text is loaded here too, but nothing in it matches the name, so target foe and
    // armour 4 come from the element itself.
    const auto ownBoost = loadBoost(
        std::string("<attack-boost name=\"") + name + "\">" + own + "</attack-boost>", shared);
    // An empty name attribute is kept as an empty name. The automatic numbering is for a missing
    // attribute, not for an empty one.
    EXPECT_EQ(ownBoost->getAttackBoost()->getName(), name);
    EXPECT_EQ(ownBoost->getAttackBoost()->getTargetType(), abtFoe) << name;
    EXPECT_EQ(ownBoost->getAttackBoost()->getBoostUpgrade().getArmor(), 4) << name;
  }

  // This message names the skill and the whole unit file, where the errors of the attack elements
  // name the folder alone.
  EXPECT_THAT(loadError("<skill><type value=\"stop\"/><name value=\"cheer\"/><attack-boost>"
                        "<target value=\"friends\"/><radius value=\"1\"/></attack-boost></skill>"),
              StartsWith("Unsupported target [friends] specified for attack boost for skill "
                         "[cheer] in [" +
                         unitFile + "]"));
  // Whatever is printed during the failing load is swallowed. googletest allows one stdout capture
  // at a time, so it has to be ended before another starts; it ends before the check as well, so
  // that a failure text still reaches the output.
  testing::internal::CaptureStdout();
  const std::string unknown = loadError(
      "<skill><type value=\"stop\"/><name value=\"cheer\"/><attack-boost>"
      "<target value=\"all\"><unit-type name=\"dragon\"/></target><radius value=\"1\"/>"
      "</attack-boost></skill>");
  testing::internal::GetCapturedStdout();
  EXPECT_THAT(unknown, StartsWith("Unit type not found: [dragon] in faction type [north]"));
}

// Three things decide together: the target kind against faction and team, the unit list as a
// filter on the type, and the distance between centres. include-self stands apart: with it the
// emitter is reached, without it not, whatever the target kind or the list says.
TEST_F(AttackSkillTest, WhoABoostReaches) {
  const UnitType *archer = unitType("archer");
  const UnitType *knight = unitType("knight");
  // The last row of the table needs this size: a tower 3 cells wide, placed at offset (-6, -1),
  // has its centre at (-5, 0), exactly 5 away. The default size would give another distance.
  TechTypeBuilder::setValues(TechTypeBuilder::unitType(faction, 2), {.size = 3});
  const UnitType *tower = unitType("tower");
  // The emitter: a knight of faction 0 on team 0 at cell (10, 10).
  Unit source;
  TechTypeBuilder::place(source, {.id = 1, .type = knight, .pos = {10, 10}});
  // A unit to hold against the emitter. A null type is the sign for the emitter itself, and the
  // loop then passes source on both sides.
  struct Other {
    const UnitType *type;
    int faction;
    int team;
  };
  const Other sameFaction{archer, 0, 0};
  const Other ally{archer, 1, 0};
  const Other foe{archer, 2, 1};
  const Other foeKnight{knight, 2, 1};
  // The observer has neither the faction nor the team of the emitter, yet the third row expects a
  // boost for allies to reach it.
  const Other observer{archer, 3, Unit::observerTeam};
  const Other self{nullptr, 0, 0};

  // With radius 5 the offset (3, 4) lies exactly 5 away and is inside, while (4, 4) at about 5.66
  // and (5, 1) at about 5.10 are outside. The unit-types kind looks past teams and needs a match
  // in the list, so with an empty list it reaches nobody except the emitter under include-self.
  const struct {
    const char *target;
    bool includeSelf;
    std::vector<std::string> units;
    Other dest;
    Shared::Graphics::Vec2i offset;
    bool affected;
  } cases[] = {
      {"ally", false, {}, ally, {3, 0}, true},
      {"ally", false, {}, sameFaction, {3, 0}, true},
      {"ally", false, {}, observer, {3, 0}, true},
      {"ally", false, {}, foe, {3, 0}, false},
      {"ally", false, {}, self, {0, 0}, false},
      {"ally", true, {}, self, {0, 0}, true},
      {"ally", false, {"knight"}, ally, {3, 0}, false},
      {"foe", false, {}, foe, {3, 0}, true},
      {"foe", false, {}, ally, {3, 0}, false},
      {"foe", true, {}, self, {0, 0}, true},
      {"all", true, {"archer"}, self, {0, 0}, true},
      {"foe", false, {"knight"}, foeKnight, {3, 0}, true},
      {"faction", false, {}, sameFaction, {3, 0}, true},
      {"faction", false, {}, ally, {3, 0}, false},
      {"unit-types", false, {}, foe, {3, 0}, false},
      {"unit-types", true, {}, self, {0, 0}, true},
      {"unit-types", false, {"archer"}, foe, {3, 0}, true},
      {"unit-types", false, {"archer"}, foeKnight, {3, 0}, false},
      {"all", false, {}, foe, {3, 0}, true},
      {"all", false, {"tower"}, foe, {3, 0}, false},
      {"all", false, {}, foe, {3, 4}, true},
      {"all", false, {}, foe, {4, 4}, false},
      {"all", false, {}, foe, {-5, 0}, true},
      {"all", false, {}, foe, {5, 1}, false},
      // A tower's centre lies one cell in from its corner: the centre is 5 cells away.
      {"all", false, {}, Other{tower, 2, 1}, {-6, -1}, true},
  };
  for (const auto &c : cases) {
    std::string unitTypes;
    for (const std::string &name : c.units) unitTypes += "<unit-type name=\"" + name + "\"/>";
    // The skill owns the boost that the pointer below refers to, so it has to live to the end of
    // the round.
    const auto skill = loadBoost(std::string("<attack-boost><target value=\"") + c.target +
                                 "\" include-self=\"" + (c.includeSelf ? "true" : "false") + "\">" +
                                 unitTypes + "</target><radius value=\"5\"/>" + "</attack-boost>");
    const AttackBoost *boost = skill->getAttackBoost();
    Unit dest;
    TechTypeBuilder::place(dest, {.id = 2,
                                  .type = c.dest.type,
                                  .factionIndex = c.dest.faction,
                                  .team = c.dest.team,
                                  .pos = source.getPos() + c.offset});
    // dest is placed in each round, but a self row leaves it aside, since its type is null there.
    const Unit *target = c.dest.type == nullptr ? &source : &dest;
    EXPECT_EQ(boost->isAffected(&source, target), c.affected)
        << c.target << " include-self " << c.includeSelf << " units " << c.units.size()
        << " offset " << c.offset.x << "," << c.offset.y;
  }

  const auto all = loadBoost(
      "<attack-boost><target value=\"all\"/><radius value=\"5\"/>"
      "</attack-boost>");
  // Null on either side means not affected, so a caller may pass a unit that was not found.
  EXPECT_FALSE(all->getAttackBoost()->isAffected(&source, nullptr));
  EXPECT_FALSE(all->getAttackBoost()->isAffected(nullptr, &source));
  const auto plain = loadBoost("");
  EXPECT_FALSE(plain->getAttackBoost()->isAffected(&source, &source)) << "disabled";
}

TEST_F(AttackSkillTest, BoostDescriptions) {
  // The line about several boosts appears where they are not allowed, a missing unit list prints
  // as All, and listed units follow one to a line. An absolute bonus is shown with a plus, as in
  // +10, and a percent multiplier with a star, as in *20. The texts are compared whole, line
  // breaks included.
  const struct {
    const char *name;
    std::string boost;
    std::string expected;
  } cases[] = {
      {"disabled", "", ""},
      {"multiple boosts allowed, no unit list",
       "<attack-boost><target value=\"ally\"/><allow-multiple-boosts value=\"true\"/>"
       "<radius value=\"3\"/><max-hp value=\"10\"/></attack-boost>",
       "  Effect radius: 3\n->Hit points +10Affected units of your team:\nAll\n"},
      {"one boost at a time, listed units",
       "<attack-boost><target value=\"unit-types\"><unit-type name=\"archer\"/>"
       "<unit-type name=\"tower\"/></target><radius value=\"4\"/>"
       "<armor value=\"20\" value-percent-multiplier=\"true\"/></attack-boost>",
       "\nEffects:\n  Effect radius: 4\n  Several boosts at once: No\n->Armour *20\n"
       "Affected units of everyone:\n  archer\n  tower\n"},
      {"foe", "<attack-boost><target value=\"foe\"/><radius value=\"0\"/></attack-boost>",
       "  Effect radius: 0\n  Several boosts at once: No\nAffected units of the enemy:\nAll\n"},
      {"faction", "<attack-boost><target value=\"faction\"/><radius value=\"2\"/></attack-boost>",
       "  Effect radius: 2\n  Several boosts at once: No\nAffected units of your faction:\nAll\n"},
  };
  for (const auto &c : cases) {
    const auto skill = loadBoost(c.boost);
    EXPECT_EQ(skill->getBoostDesc(), c.expected) << c.name;
  }
}

}  // namespace
