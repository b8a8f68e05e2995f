// Upgrade effects and the totals of a unit: the worked sums, removals and level bonuses, the
// per-skill amounts of percentages, the descriptions, the saved record, and upgrade files of the
// faction "north" read with their lists and errors.
#include "types/upgrade_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "match_kit/tech_type_builder.h"
#include "skill_data_support.h"
#include "support/test_support.h"
#include "type_instances/unit.h"
#include "types/attack_skill_type.h"
#include "util/checksum.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;
using KorvaneTest::TechTypeBuilder;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The total's saved record as the XML file it makes; written to writeTo as well when given.
std::string savedXml(const TotalUpgrade &total, const std::string &writeTo = "") {
  // Comparing two totals by their saved text covers every value in the record at once, without a
  // getter for each. The scratch file is overwritten by each call, but its text is returned as a
  // string, so two results can stand side by side in one expression.
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("unit");
  total.saveGame(tree.getRootNode());
  const std::string path = KorvaneTest::scratchDir() + "total-upgrade.xml";
  tree.save(path);
  if (!writeTo.empty()) tree.save(writeTo);
  return readFile(path);
}

// Gives the knight fixed values and skills so that the expected sums can be worked out by hand,
// and keeps the upgrades and units made during a test alive until its end.
class UpgradeTest : public TechDataTest::SkillDataFixture {
 protected:
  void SetUp() override {
    // This comes first because the faction and loadAll used below belong to the base fixture.
    SkillDataFixture::SetUp();
    // The knight: two attack skills, one move, one produce and one upgrade skill.
    auto skills = loadAll(
        "<skill><type value=\"attack\"/><name value=\"slash\"/><speed value=\"100\"/>"
        "<attack-strenght value=\"30\"/><attack-var value=\"0\"/><attack-range value=\"10\"/>"
        "<attack-type value=\"sword\"/><attack-start-time value=\"0.5\"/><attack-fields/>"
        "<projectile value=\"false\"/><splash value=\"false\"/></skill>"
        "<skill><type value=\"attack\"/><name value=\"thrust\"/><speed value=\"100\"/>"
        "<attack-strenght value=\"45\"/><attack-var value=\"0\"/><attack-range value=\"3\"/>"
        "<attack-type value=\"sword\"/><attack-start-time value=\"0.5\"/><attack-fields/>"
        "<projectile value=\"false\"/><splash value=\"false\"/></skill>"
        "<skill><type value=\"move\"/><name value=\"walk\"/><speed value=\"150\"/></skill>"
        "<skill><type value=\"produce\"/><name value=\"train\"/><speed value=\"40\"/></skill>"
        "<skill><type value=\"upgrade\"/><name value=\"improve\"/><speed value=\"60\"/></skill>"
        "<skill><type value=\"attack\"/><name value=\"bite\"/><speed value=\"100\"/>"
        "<attack-strenght value=\"80\"/><attack-var value=\"0\"/><attack-range value=\"1\"/>"
        "<attack-type value=\"sword\"/><attack-start-time value=\"0.5\"/><attack-fields/>"
        "<projectile value=\"false\"/><splash value=\"false\"/></skill>");
    // The last attack skill belongs to no unit type.
    otherAttack.reset(dynamic_cast<AttackSkillType *>(skills.back().release()));
    // Releasing the pointer left a null entry at the end of the list, which must go before the
    // list is handed to the knight. What remains is slash 0, thrust 1, walk 2, train 3 and improve
    // 4.
    skills.pop_back();
    knight = &TechTypeBuilder::unitType(faction, 1);
    // Percentages of sight and armour and the level bonuses are worked out from these numbers, so
    // changing one changes the expected results in the tests below.
    TechTypeBuilder::setValues(*knight, {.maxHp = 150,
                                         .hpRegeneration = 3,
                                         .maxEp = 0,
                                         .epRegeneration = 1,
                                         .armor = 5,
                                         .sight = 9});
    // The knight takes over the skills, and the local list is not used after this.
    TechTypeBuilder::addSkills(*knight, std::move(skills));
  }

  // An upgrade of these effect elements, read as an upgrade file's root is.
  const UpgradeTypeBase *effects(const std::string &elements) {
    // The same scratch file is rewritten by each call. That does no harm, as it is read again
    // before the function returns.
    const std::string path =
        writeFile(KorvaneTest::scratchDir() + "effects.xml", "<upgrade>" + elements + "</upgrade>");
    Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
    xmlTree.load(path, Shared::Xml::TagReplacementMap());
    // The list holds pointers, so its growth does not move the upgrades themselves. Results of
    // earlier calls stay valid for the rest of the test.
    upgrades.push_back(std::make_unique<UpgradeTypeBase>());
    upgrades.back()->load(xmlTree.getRootNode(), "effects");
    return upgrades.back().get();
  }
  // Hit points and energy matter because percentages of them are taken of the unit's values at
  // that moment: 10 % gives 25 at 250 hit points and 20 at 200.
  const Unit *knightWith(int hp, int ep) {
    units.push_back(std::make_unique<Unit>());
    TechTypeBuilder::place(*units.back(), {.id = 4, .hp = hp, .ep = ep, .type = knight});
    return units.back().get();
  }
  // The cast is unchecked, so the index must be that of an attack skill: 0 for slash or 1 for
  // thrust.
  const AttackSkillType *attackSkill(int i) const {
    return static_cast<const AttackSkillType *>(knight->getSkillType(i));
  }

  // Points into the faction, which keeps the unit type, so it is not deleted here.
  UnitType *knight = nullptr;
  // Holds "bite", for which a percentage has no amount because the knight does not have that
  // skill.
  std::unique_ptr<AttackSkillType> otherAttack;
  std::vector<std::unique_ptr<UpgradeTypeBase>> upgrades;
  std::vector<std::unique_ptr<Unit>> units;
};

TEST_F(UpgradeTest, TheWorkedSumsRemovalsAndLevels) {
  // The operations named after the methods of TotalUpgrade that the loop calls for them.
  enum Operation { sum, deapply, incLevel };
  // The steps of a case act on one total, so a later step starts from what the earlier one left.
  struct Step {
    Operation operation;
    std::string effects;
    // The hit points of the unit passed to this step, not an expected result. A removal may be
    // given other hit points than the addition had: 25 is added at 250, 20 is taken off at 200,
    // and 5 remains.
    int hp;
    int ep;
    // Value name to expected value; "attackStrength@slash" asks for a skill's amount.
    std::map<std::string, int> expected;
  };
  const struct {
    // Percentage regeneration adds the type's own 3 to a share of the larger of the hit points and
    // the total's maximum. In the first case 2 % of 250 is 5, which makes 8, and the removal takes
    // off 3 + 4 and leaves 1. In the second the maximum of 200 exceeds 100 hit points, so 10 % of
    // 200 and 3 make 23, and the removal takes off 10 + 3.
    const char *name;
    // The energy cases follow the same pattern: 50 % of 80 is 40, and 4 % of 80 is 3, plus the
    // type's own 1, which makes 4. Without a regeneration attribute the amount is 0, so the type's
    // own 1 is not added either.
    std::vector<Step> steps;
  } cases[] = {
      {"10 % hit points with regeneration 2, then taken off at 200 hit points",
       {{sum,
         "<max-hp value=\"10\" value-percent-multiplier=\"true\" regeneration=\"2\"/>",
         250,
         0,
         {{"maxHp", 25}, {"maxHpRegeneration", 8}, {"maxHpIsMultiplier", 1}}},
        {deapply,
         "<max-hp value=\"10\" value-percent-multiplier=\"true\" regeneration=\"2\"/>",
         200,
         0,
         {{"maxHp", 5}, {"maxHpRegeneration", 1}}}}},
      {"a percentage regeneration of the new maximum where it exceeds the hit points",
       {{sum,
         "<max-hp value=\"200\" value-percent-multiplier=\"true\" regeneration=\"10\"/>",
         100,
         0,
         {{"maxHp", 200}, {"maxHpRegeneration", 23}}},
        {deapply,
         "<max-hp value=\"200\" value-percent-multiplier=\"true\" regeneration=\"10\"/>",
         50,
         0,
         {{"maxHp", 100}, {"maxHpRegeneration", 10}}}}},
      {"the same as absolute amounts",
       {{sum,
         "<max-hp value=\"10\" regeneration=\"2\"/>",
         250,
         0,
         {{"maxHp", 10}, {"maxHpRegeneration", 2}, {"maxHpIsMultiplier", 0}}}}},
      {"a percentage of energy with regeneration",
       {{sum,
         "<max-ep value=\"50\" value-percent-multiplier=\"true\" regeneration=\"4\"/>",
         250,
         80,
         {{"maxEp", 40}, {"maxEpRegeneration", 4}, {"maxHp", 0}, {"maxHpRegeneration", 0}}}}},
      {"a percentage of energy without regeneration",
       {{sum,
         "<max-ep value=\"50\" value-percent-multiplier=\"true\"/>",
         250,
         80,
         {{"maxEp", 40}, {"maxEpRegeneration", 0}}}}},
      {"a level",
       {{incLevel, "", 0, 0, {{"maxHp", 75}, {"maxEp", 0}, {"sight", 1}, {"armor", 2}}}}},
      {"20 % attack strength per attack skill, then an absolute change",
       {{sum,
         "<attack-strenght value=\"20\" value-percent-multiplier=\"true\"/>",
         100,
         0,
         {{"attackStrength@slash", 6},
          {"attackStrength@thrust", 9},
          {"attackStrength@bite", 0},
          {"attackStrengthIsMultiplier", 1}}},
        {sum,
         "<attack-strenght value=\"4\"/>",
         100,
         0,
         {{"attackStrength@slash", 4},
          {"attackStrength@thrust", 4},
          {"attackStrength@bite", 4},
          {"attackStrengthIsMultiplier", 0}}}}},
      {"armour 5 taken off a total of 3",
       {{sum, "<armor value=\"3\"/>", 100, 0, {{"armor", 3}}},
        {deapply, "<armor value=\"5\"/>", 100, 0, {{"armor", 0}}}}},
      {"percentages of sight and armour are taken of the type's values",
       {{sum,
         "<sight value=\"50\" value-percent-multiplier=\"true\"/>"
         "<armor value=\"50\" value-percent-multiplier=\"true\"/>",
         100,
         0,
         {{"sight", 4}, {"armor", 2}}}}},
      {"percentages of range, move and production speed per skill, taken off to 0",
       {{sum,
         "<attack-range value=\"50\" value-percent-multiplier=\"true\"/>"
         "<move-speed value=\"10\" value-percent-multiplier=\"true\"/>"
         "<production-speed value=\"25\" value-percent-multiplier=\"true\"/>",
         100,
         0,
         {{"attackRange@slash", 5},
          {"attackRange@thrust", 1},
          {"moveSpeed@walk", 15},
          {"prodSpeed@train", 10},
          {"prodSpeed@improve", 15}}},
        {deapply,
         "<attack-range value=\"80\" value-percent-multiplier=\"true\"/>"
         "<move-speed value=\"10\" value-percent-multiplier=\"true\"/>"
         "<production-speed value=\"50\" value-percent-multiplier=\"true\"/>",
         100,
         0,
         {{"attackRange@slash", 0},
          {"attackRange@thrust", 0},
          {"moveSpeed@walk", 0},
          {"prodSpeed@train", 0},
          {"prodSpeed@improve", 0}}}}},
  };

  // The return type is spelled out because the branches yield different pointer types, which a
  // lambda cannot reconcile by itself.
  const auto skillNamed = [&](const std::string &name) -> const SkillType * {
    // This skill is not in the knight's list, so the loop below could not find it.
    if (name == "bite") return otherAttack.get();
    for (int i = 0; i < knight->getSkillTypeCount(); ++i) {
      if (knight->getSkillType(i)->getName() == name) return knight->getSkillType(i);
    }
    return nullptr;
  };
  const auto valueOf = [&](const TotalUpgrade &total, const std::string &key) -> int {
    // A key without "@" names a value of the whole total, and one with it splits into the value
    // and the skill that it is asked for.
    const std::size_t at = key.find('@');
    if (at != std::string::npos) {
      const std::string value = key.substr(0, at);
      const SkillType *skill = skillNamed(key.substr(at + 1));
      if (value == "attackStrength") {
        // 20 % of 30 is 6 for slash and 20 % of 45 is 9 for thrust, while bite gets 0 as no skill
        // of the knight. After the absolute change of 4 the total counts as absolute and all three
        // give 4, without the earlier percentages.
        return total.getAttackStrength(static_cast<const AttackSkillType *>(skill));
      }
      if (value == "attackRange") {
        // 50 % of the ranges 10 and 3 gives 5 and 1, the half being dropped. Taking off 80 %,
        // which is 8 and 2, stops at 0 for both.
        return total.getAttackRange(static_cast<const AttackSkillType *>(skill));
      }
      // 10 % of the walking speed of 150 is 15, and taking the same percentage off again leaves
      // exactly 0.
      if (value == "moveSpeed")
        return total.getMoveSpeed(static_cast<const MoveSkillType *>(skill));
      // Any other value name ends up here, so a new per-skill value needs its own branch above. 25
      // % of 40 is 10 for train and 25 % of 60 is 15 for improve, and removing 50 % stops at 0 for
      // both.
      return total.getProdSpeed(skill);
    }
    // The entries are functions, so only the value that is asked for gets read from the total.
    const std::map<std::string, std::function<int()>> values = {
        {"maxHp", [&] { return total.getMaxHp(); }},
        {"maxHpRegeneration", [&] { return total.getMaxHpRegeneration(); }},
        {"maxHpIsMultiplier", [&] { return total.getMaxHpIsMultiplier() ? 1 : 0; }},
        {"maxEp", [&] { return total.getMaxEp(); }},
        {"maxEpRegeneration", [&] { return total.getMaxEpRegeneration(); }},
        {"sight", [&] { return total.getSight(); }},
        {"armor", [&] { return total.getArmor(); }},
        {"attackStrengthIsMultiplier",
         [&] { return total.getAttackStrengthIsMultiplier() ? 1 : 0; }},
    };
    // A misspelt key throws here, so it cannot pass as a value of 0.
    return values.at(key)();
  };

  for (const auto &c : cases) {
    // A new total for each case keeps the cases independent of each other.
    TotalUpgrade total;
    int stepNumber = 0;
    for (const Step &step : c.steps) {
      // A new unit for each step, since hit points and energy differ between the steps of one
      // case.
      const Unit *unit = knightWith(step.hp, step.ep);
      switch (step.operation) {
        case sum:
          total.sum(effects(step.effects), unit);
          break;
        case deapply:
          // Amounts do not drop below 0: 5 armour off a total of 3 leaves 0 and not -2.
          total.deapply(effects(step.effects), unit);
          break;
        case incLevel:
          // A level needs the type and no unit: it adds 75 to the maximum of 150 hit points, 2 for
          // the armour of 5 and 1 for the sight of 9. With a maximum energy of 0 there is nothing
          // to add.
          total.incLevel(knight);
          break;
      }
      for (const auto &[key, value] : step.expected) {
        EXPECT_EQ(valueOf(total, key), value) << c.name << ", step " << stepNumber << ", " << key;
      }
      ++stepNumber;
    }
  }
}

TEST_F(UpgradeTest, ApplyIsSumAndResetKeepsTheSkillAmounts) {
  const UpgradeTypeBase *boost = effects(
      "<max-hp value=\"20\"/><attack-strenght value=\"50\" value-percent-multiplier="
      "\"true\"/><sight value=\"2\"/>");
  TotalUpgrade summed;
  TotalUpgrade applied;
  // Each call gets a unit of its own with equal values, so the two totals can differ only by the
  // method used.
  summed.sum(boost, knightWith(100, 0));
  applied.apply(boost, knightWith(100, 0));
  EXPECT_EQ(savedXml(summed), savedXml(applied));
  summed.reset();
  EXPECT_EQ(summed.getMaxHp(), 0);
  EXPECT_EQ(summed.getSight(), 0);
  // Only the flag goes back to absolute. The per-skill amount of 15, which is 50 % of 30, stays in
  // the total but is not reported while the flag is off.
  EXPECT_FALSE(summed.getAttackStrengthIsMultiplier());
  EXPECT_EQ(summed.getAttackStrength(attackSkill(0)), 0) << "absolute again after the reset";
  // A percentage turns the flag on again and brings the kept amount back. 1 % of 30 is less than 1
  // and is dropped, so 15 + 0 is expected. Code that wants a total without any earlier skill
  // amounts needs a new object and not a reset.
  summed.sum(effects("<attack-strenght value=\"1\" value-percent-multiplier=\"true\"/>"),
             knightWith(100, 0));
  EXPECT_EQ(summed.getAttackStrength(attackSkill(0)), 15) << "the kept 15 plus 1 % of 30";
}

TEST_F(UpgradeTest, SkillTotalSpeedsFollowTheirUpgradesAndNeverGoBelowZero) {
  const SkillType *walk = knight->getSkillType(2);
  const SkillType *train = knight->getSkillType(3);
  TotalUpgrade total;
  // Absolute changes: walk falls from 150 to 120, while train would fall from 40 to -10 and is
  // held at 0.
  total.sum(effects("<move-speed value=\"-30\"/><production-speed value=\"-50\"/>"),
            knightWith(100, 0));
  EXPECT_EQ(walk->getTotalSpeed(&total), 120);
  EXPECT_EQ(train->getTotalSpeed(&total), 0);
  EXPECT_EQ(attackSkill(0)->getTotalSpeed(&total), 100) << "attack speed is not upgraded";
  TotalUpgrade percent;
  percent.sum(effects("<production-speed value=\"50\" value-percent-multiplier=\"true\"/>"),
              knightWith(100, 0));
  // 50 % of train's own speed of 40 is 20, which is added to the 40.
  EXPECT_EQ(train->getTotalSpeed(&percent), 60);
  // While production speed is a percentage it is looked up by the kind of skill, and a move skill
  // is refused with an error, not answered with 0.
  EXPECT_THAT(KorvaneTest::errorOf([&] { percent.getProdSpeed(walk); }),
              StartsWith("Unsupported skilltype in getProdSpeed!"));
  // Passing null asks for the absolute amount alone, which is the form to use when no skill is at
  // hand.
  EXPECT_EQ(percent.getProdSpeed(nullptr), 0) << "a percentage adds to no absolute amount";
}

TEST_F(UpgradeTest, Descriptions) {
  // The texts are compared to the character, line breaks included. A "+" stands before an absolute
  // amount, a "*" before a percentage, and the regeneration follows in brackets. An effect whose
  // value is 0 is left out entirely, even when it has a regeneration.
  const struct {
    const char *effects;
    const char *expected;
  } cases[] = {
      {"", ""},
      {"<max-hp value=\"20\"/><sight value=\"2\"/>"
       "<max-ep value=\"10\" value-percent-multiplier=\"true\" regeneration=\"3\"/>",
       "->Hit points +20->Sight +2->Energy *10\n [3]"},
      {"<max-hp value=\"0\" regeneration=\"5\"/><max-ep value=\"0\" regeneration=\"1\"/>", ""},
      {"<max-hp value=\"-5\" regeneration=\"1\"/>", "->Hit points +-5 [1]"},
      {"<attack-strenght value=\"5\"/><attack-range value=\"1\" value-percent-multiplier=\"true\"/>"
       "<armor value=\"2\"/><move-speed value=\"3\"/><production-speed value=\"4\"/>",
       "->Attack strength +5\n->Attack range *1\n->Armour +2\n->Walking speed +3\n"
       "->Production speed +4\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(effects(c.effects)->getDesc(), c.expected) << c.effects;
}

// Set to rewrite the golden file from this build instead of comparing with it.
bool regenerateGolden() {
  const char *value = std::getenv("KORVANE_REGENERATE_GOLDEN");
  // A variable that is set but empty counts as not set, so clearing it is enough to return to
  // comparing.
  return value != nullptr && *value != '\0';
}

TEST_F(UpgradeTest, TheSavedTotalMatchesTheGoldenFileAndLoadsBackEqual) {
  // Percentages and absolute amounts are mixed so that the record holds flags of both kinds as
  // well as amounts per skill.
  TotalUpgrade total;
  total.sum(effects("<max-hp value=\"10\" value-percent-multiplier=\"true\" regeneration=\"2\"/>"
                    "<max-ep value=\"7\" regeneration=\"1\"/><sight value=\"2\"/>"
                    "<armor value=\"40\" value-percent-multiplier=\"true\"/>"
                    "<attack-strenght value=\"20\" value-percent-multiplier=\"true\"/>"
                    "<attack-range value=\"3\"/>"
                    "<move-speed value=\"10\" value-percent-multiplier=\"true\"/>"
                    "<production-speed value=\"25\" value-percent-multiplier=\"true\"/>"),
            knightWith(250, 30));
  const std::string golden = KorvaneTest::fixturePath("techtree/total_upgrade_golden.xml");
  // When regenerating, this call writes the golden file before the next line reads it, so the
  // order of the two matters. The comparison then holds by itself, and the new file has to be
  // checked by eye.
  const std::string saved = savedXml(total, regenerateGolden() ? golden : "");
  EXPECT_EQ(saved, readFile(golden));

  const std::string savedPath = writeFile(KorvaneTest::scratchDir() + "total-saved.xml", saved);
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.load(savedPath, Shared::Xml::TagReplacementMap());
  TotalUpgrade loaded;
  loaded.loadGame(tree.getRootNode());
  // Saving the loaded total again must give the same text, so a value that is written but not read
  // back would show up here.
  EXPECT_EQ(savedXml(loaded), saved);

  // This damages the tree that was loaded above, so it has to come after the comparison. An
  // attribute that is not a number must raise an error that quotes it and must not be read as 0.
  tree.getRootNode()->getChild("TotalUpgrade")->getAttribute("armor")->setValue("x");
  EXPECT_THAT(KorvaneTest::errorOf([&] { TotalUpgrade().loadGame(tree.getRootNode()); }),
              HasSubstr("x"));
  // Unlike the record of a level, the total's record is compulsory: a node without it is an error.
  Shared::Xml::XmlNode empty("unit");
  EXPECT_THAT(KorvaneTest::errorOf([&] { TotalUpgrade().loadGame(&empty); }),
              HasSubstr("\"TotalUpgrade\""));
}

// Reads complete upgrade files of the faction, whereas the fixture above reads bare effects. A
// test writes a file with writeUpgrade and reads it with load, and both find it by the upgrade's
// name.
class UpgradeTypeTest : public TechDataTest::SkillDataFixture {
 protected:
  std::string upgradeFolder(const std::string &name) const {
    // The folder ends in a slash, which the callers rely on when they append a file name.
    return factionDir + "upgrades/" + name + "/";
  }
  // Writes upgrades/<name>/<name>.xml with these elements after the image and time.
  std::string writeUpgrade(const std::string &name, const std::string &elements) {
    // The image and time are supplied for every file, but the four lists are not: a caller has to
    // pass them in, or the file is refused as in the "no_lists" case.
    return writeFile(upgradeFolder(name) + name + ".xml",
                     "<?xml version=\"1.0\" standalone=\"yes\"?>\n<upgrade>\n"
                     "<image path=\"images/" +
                         name +
                         ".bmp\"/>\n<image-cancel path=\"/images/cancel.bmp\"/>\n"
                         "<time value=\"120\"/>\n" +
                         elements + "</upgrade>\n");
  }
  void load(UpgradeType &upgrade, const std::string &name) {
    // The name is set from the folder before the file is read. The warnings and descriptions of
    // the upgrade show this name.
    upgrade.setNameFromFolder(upgradeFolder(name));
    upgrade.load(upgradeFolder(name), tree.get(), &faction, &gameChecksum, &treeChecksum, files);
  }

  // Two separate objects, so a test can tell whether the file was added to both of them.
  Shared::Util::Checksum gameChecksum;
  Shared::Util::Checksum treeChecksum;
};

TEST_F(UpgradeTypeTest, TheListsAreTakenByNameAndDuplicatesWarnedOfOnce) {
  const std::string path = writeUpgrade(
      "sharp_blades",
      "<unit-requirements><unit name=\"tower\"/><unit name=\"archer\"/></unit-requirements>\n"
      "<upgrade-requirements><upgrade name=\"thick_hides\"/></upgrade-requirements>\n"
      "<resource-requirements><resource name=\"ore\" amount=\"10\"/>"
      "<resource name=\"food\" amount=\"5\"/><resource name=\"ore\" amount=\"20\"/>"
      "</resource-requirements>\n"
      "<effects><unit name=\"knight\"/><unit name=\"archer\"/><unit name=\"knight\"/></effects>\n"
      "<attack-strenght value=\"5\"/><armor value=\"10\" value-percent-multiplier=\"true\"/>\n");
  UpgradeType upgrade;
  // Capturing starts just before the load, so the comparison below also proves that the two lists
  // without repeats print nothing.
  testing::internal::CaptureStdout();
  load(upgrade, "sharp_blades");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING, upgrade type [sharp_blades] has one or more duplicate resource "
            "requirements\n"
            "WARNING, upgrade type [sharp_blades] has one or more duplicate effects\n");

  EXPECT_EQ(upgrade.getName(), "sharp_blades");
  EXPECT_EQ(upgrade.getUpgradeName(), "sharp_blades");
  EXPECT_EQ(upgrade.getProductionTime(), 120);
  // Knight, archer, knight leaves two units, sorted by name, so archer comes first although the
  // file starts with knight.
  ASSERT_EQ(upgrade.getEffectCount(), 2);
  EXPECT_EQ(upgrade.getEffect(0), unitType("archer"));
  EXPECT_EQ(upgrade.getEffect(1), unitType("knight"));
  EXPECT_TRUE(upgrade.isAffected(unitType("knight")));
  EXPECT_FALSE(upgrade.isAffected(unitType("tower")));
  ASSERT_EQ(upgrade.getUnitReqCount(), 2);
  // The file has tower first. The required units are sorted by name as well.
  EXPECT_EQ(upgrade.getUnitReq(0), unitType("archer"));
  EXPECT_EQ(upgrade.getUpgradeReq(0), faction.getUpgradeType("thick_hides"));
  ASSERT_EQ(upgrade.getCostCount(), 2);
  EXPECT_EQ(upgrade.getCost(0)->getType()->getName(), "food");
  EXPECT_EQ(upgrade.getCost(1)->getType()->getName(), "ore");
  // Of the amounts 10 and 20 for ore the later one counts, and they are not added up.
  EXPECT_EQ(upgrade.getCost(1)->getAmount(), 20);
  EXPECT_EQ(upgrade.getAttackStrength(), 5);
  EXPECT_TRUE(upgrade.getArmorIsMultiplier());

  // Headless, no textures; the files are recorded all the same.
  EXPECT_EQ(upgrade.getImage(), nullptr);
  const std::string folder = upgradeFolder("sharp_blades");
  // The upgrade file itself is recorded with its folder in both places, while the images below
  // name the upgrade file and the path as written there.
  EXPECT_EQ(files[path], (std::vector<std::pair<std::string, std::string>>{{folder, folder}}));
  EXPECT_EQ(files[folder + "images/sharp_blades.bmp"],
            (std::vector<std::pair<std::string, std::string>>{{path, "images/sharp_blades.bmp"}}));
  // The leading slash is dropped where the file is looked up but kept in the recorded path.
  EXPECT_EQ(files[folder + "images/cancel.bmp"],
            (std::vector<std::pair<std::string, std::string>>{{path, "/images/cancel.bmp"}}));
  // A checksum fed with the upgrade file alone has the same sum as both others, so the images must
  // not be added to them.
  Shared::Util::Checksum alone;
  alone.addFile(path);
  EXPECT_EQ(gameChecksum.getSum(), alone.getSum());
  EXPECT_EQ(treeChecksum.getSum(), alone.getSum());

  // Costs come first, then units, then upgrades, each in the sorted order of its list. Costs and
  // units show display names where the language file has them, as with "Iron Ore" and "Knight".
  // The effects and the affected units follow.
  EXPECT_EQ(upgrade.getReqDesc(),
            "sharp_blades Requirements:\nfood: 5\nIron Ore: 20\narcher\ntower\nthick_hides\n"
            "\nUpgrades\n->Attack strength +5\n->Armour *10\nAffected units\n  archer\n"
            "  Knight\n");
}

TEST_F(UpgradeTypeTest, AnyFailureInsideNamesTheFileAndItsCause) {
  // The three lists after the unit requirements, left empty, so that a case fails for its own
  // fault and not for a missing list.
  const std::string lists = "<upgrade-requirements/><resource-requirements/><effects/>\n";
  // Each case names its own upgrade and therefore its own folder, so no file is shared between
  // them. With no list at all, the message names the unit requirements, which are looked for
  // first.
  const struct {
    const char *name;
    std::string elements;
    const char *cause;
  } cases[] = {
      {"unknown_unit", "<unit-requirements><unit name=\"dragon\"/></unit-requirements>" + lists,
       "Unit type not found: [dragon] in faction type [north]"},
      {"unknown_resource",
       "<unit-requirements/><upgrade-requirements/><resource-requirements>"
       "<resource name=\"silver\" amount=\"1\"/></resource-requirements><effects/>",
       "Resource Type not found: silver"},
      {"bad_effect", "<unit-requirements/>" + lists + "<max-hp regeneration=\"1\"/>",
       "\"max-hp\" node doesn't have a attribute named \"value\""},
      {"no_lists", "", "Node \"upgrade\" doesn't have 1 children named  \"unit-requirements\""},
  };
  for (const auto &c : cases) {
    const std::string path = writeUpgrade(c.name, c.elements);
    UpgradeType upgrade;
    // Whatever is printed before the failure is dropped, since the case is about the error text.
    testing::internal::CaptureStdout();
    const std::string error = KorvaneTest::errorOf([&] { load(upgrade, c.name); });
    testing::internal::GetCapturedStdout();
    // The outer line names the upgrade file and the cause follows on the next line, so a player
    // can find the file to mend.
    EXPECT_THAT(error, StartsWith("Error loading UpgradeType: " + path + "\n" + c.cause)) << c.name;
    EXPECT_EQ(error.find("Stack Trace:"), error.rfind("Stack Trace:")) << "one stack trace";
  }
  // No file was written under this name. A file that cannot be opened is reported with the same
  // first line as one with bad content.
  UpgradeType missing;
  EXPECT_THAT(KorvaneTest::errorOf([&] { load(missing, "absent"); }),
              StartsWith("Error loading UpgradeType: " + upgradeFolder("absent") + "absent.xml\n"));
}

}  // namespace
