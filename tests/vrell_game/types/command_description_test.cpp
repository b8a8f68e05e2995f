// The command panel's descriptions of all twelve command classes, as golden texts: the knight
// of faction "north" carries one command of each class over skills of chosen figures, described
// with a total upgrade that adds bonuses, in a language file of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "global/lang.h"
#include "support/test_support.h"
#include "types/command_type.h"
#include "types/upgrade_type.h"
#include "unit_data_support.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;
using TechDataTest::commandXml;
using TechDataTest::skillXml;

namespace {

// Many texts differ from their keys, so a raw key in a description stands out. HpCost and hpCost
// differ in the first letter alone and have different texts, which lets the produce row show which
// of the two its class reads.
const char *const goldenLanguage =
    "ReactionSpeed=Reaction\nEpCost=Energy\nHpCost=Hit points\nhpCost=hit points\n"
    "WalkSpeed=Walk\nAttackStrenght=Strength\nSplashRadius=Splash\nAttackDistance=Range\n"
    "Fields=Fields\nAttackSpeed=Attack speed\nBuildSpeed=Build speed\nHarvestSpeed=Harvest speed\n"
    "MaxLoad=Load\nLoadedSpeed=Loaded speed\nResources=Resources\nRepairSpeed=Repair speed\n"
    "CanRepair=Repairs\nProductionSpeed=Production\nUpgradeSpeed=Upgrade speed\n"
    "MorphSpeed=Morph speed\nDiscount=Discount\nReqs=Needs\nFieldLand=Ground\nFieldAir=Sky\n";

// Skills that one command could mix up have different speeds: walk 100 and haul 70, walk 100 and
// strike 90. A description that took the wrong skill would show a wrong number. Costs are set on
// walk, strike and train alone, so commands built on the other skills print no cost line.
const char *const knightSkills =
    "<skill><type value=\"stop\"/><name value=\"stand\"/><speed value=\"60\"/></skill>"
    "<skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"false\"/></skill>"
    "<skill><type value=\"move\"/><name value=\"walk\"/><speed value=\"100\"/>"
    "<hp-cost value=\"5\"/></skill>"
    "<skill><type value=\"move\"/><name value=\"haul\"/><speed value=\"70\"/></skill>"
    "<skill><type value=\"attack\"/><name value=\"strike\"/><speed value=\"90\"/>"
    "<ep-cost value=\"3\"/><attack-strenght value=\"50\"/><attack-var value=\"10\"/>"
    "<attack-range value=\"4\"/><attack-type value=\"sword\"/>"
    "<attack-start-time value=\"0.5\"/>"
    "<attack-fields><field value=\"land\"/><field value=\"air\"/></attack-fields>"
    "<projectile value=\"false\"/><splash value=\"true\"><radius value=\"2\"/>"
    "<damage-all value=\"false\"/><particle value=\"false\"/></splash></skill>"
    "<skill><type value=\"build\"/><name value=\"raise\"/><speed value=\"80\"/>"
    "<attack-boost><target value=\"ally\"/><radius value=\"1\"/></attack-boost></skill>"
    "<skill><type value=\"harvest\"/><name value=\"dig\"/><speed value=\"100\"/></skill>"
    "<skill><type value=\"repair\"/><name value=\"mend\"/><speed value=\"40\"/></skill>"
    "<skill><type value=\"produce\"/><name value=\"train\"/><speed value=\"30\"/>"
    "<ep-cost value=\"2\"/><hp-cost value=\"4\"/></skill>"
    "<skill><type value=\"upgrade\"/><name value=\"study\"/><speed value=\"20\"/></skill>"
    "<skill><type value=\"morph\"/><name value=\"turn\"/><speed value=\"10\"/></skill>";

// hitsPerUnit is pasted in as text, since it is the one figure the tests vary. It divides the
// speed 100 of the dig skill in the harvest description.
std::string knightCommands(const std::string &hitsPerUnit) {
  return commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
         commandXml("move", {"<move-skill value=\"walk\"/>"}) +
         commandXml("attack",
                    {"<move-skill value=\"walk\"/>", "<attack-skill value=\"strike\"/>"}) +
         commandXml("attack_stopped",
                    {"<stop-skill value=\"stand\"/>", "<attack-skill value=\"strike\"/>"}) +
         commandXml("build",
                    {"<move-skill value=\"walk\"/>", "<build-skill value=\"raise\"/>",
                     "<buildings><building name=\"tower\"/></buildings>",
                     "<start-sound enabled=\"false\"/>", "<built-sound enabled=\"false\"/>"}) +
         commandXml(
             "harvest",
             {"<move-skill value=\"walk\"/>", "<harvest-skill value=\"dig\"/>",
              "<stop-loaded-skill value=\"stand\"/>", "<move-loaded-skill value=\"haul\"/>",
              "<harvested-resources><resource name=\"ore\"/><resource name=\"timber\"/>"
              "</harvested-resources>",
              "<max-load value=\"12\"/>", "<hits-per-unit value=\"" + hitsPerUnit + "\"/>"}) +
         commandXml("harvest_return") +
         commandXml("repair", {"<repair-skill value=\"mend\"/>",
                               "<repaired-units><unit name=\"archer\"/><unit name=\"tower\"/>"
                               "</repaired-units>"}) +
         commandXml("produce",
                    {"<produce-skill value=\"train\"/>", "<produced-unit name=\"archer\"/>"}) +
         commandXml("upgrade", {"<upgrade-skill value=\"study\"/>",
                                "<produced-upgrade name=\"sharp_blades\"/>"}) +
         commandXml("morph", {"<morph-skill value=\"turn\"/>", "<morph-unit name=\"tower\"/>",
                              "<discount value=\"25\"/>"}) +
         commandXml("switch_team");
}

// Absolute bonuses: range +3, walking -5, production +7, no strength bonus.
const char *const totalUpgradeXml =
    "<unit><TotalUpgrade maxHp=\"0\" maxHpIsMultiplier=\"0\" maxHpRegeneration=\"0\" sight=\"0\" "
    "sightIsMultiplier=\"0\" maxEp=\"0\" maxEpIsMultiplier=\"0\" maxEpRegeneration=\"0\" "
    "armor=\"0\" armorIsMultiplier=\"0\" attackStrength=\"0\" attackStrengthIsMultiplier=\"0\" "
    "attackRange=\"3\" attackRangeIsMultiplier=\"0\" moveSpeed=\"-5\" "
    "moveSpeedIsMultiplier=\"0\" prodSpeed=\"7\" prodSpeedIsMultiplier=\"0\"/></unit>";

// SetUp prepares the language and the bonuses once per test, and describe then loads the knight
// and collects the texts. buildBoost is empty until describe has run.
class CommandDescriptionTest : public TechDataTest::UnitDataFixture {
 protected:
  void SetUp() override {
    // The base goes first, since the files below are written under its root.
    UnitDataFixture::SetUp();
    KorvaneTest::writeFile(root + "data/lang/golden.lng", goldenLanguage);
    // This file names the stop command alone. Halt therefore shows a name taken from the tech
    // tree's language, while the other named commands print the name from their own element.
    KorvaneTest::writeFile(root + "techs/brightmoor/lang/brightmoor_golden.lng",
                           "CommandName_stop=Halt\n");
    Lang &lang = Lang::getInstance();
    // loadTechTreeStrings gets just the name of the tree and goes by the language already loaded
    // to find the golden file, so these two calls have to keep their order.
    lang.loadLanguage("golden", false);
    lang.loadTechTreeStrings("brightmoor");

    Shared::Xml::XmlTree xml(Shared::Xml::xmlEngineRapidXml);
    const std::string upgradeFile = root + "total_upgrade.xml";
    KorvaneTest::writeFile(upgradeFile, totalUpgradeXml);
    xml.load(upgradeFile, {});
    // The tree owns the node and is local to SetUp, so the bonuses have to be read before it goes
    // out of scope.
    bonuses.loadGame(xml.getRootNode());
  }
  void TearDown() override {
    // Lang is one instance for the whole program. Without this, tests that run later in the same
    // process would read the golden texts.
    Lang::getInstance().loadLanguage("english", false);
    UnitDataFixture::TearDown();
  }

  // Each command's description by its name.
  std::map<std::string, std::string> describe(const std::string &hitsPerUnit) {
    TechDataTest::UnitFile file;
    file.skills = knightSkills;
    file.commands = knightCommands(hitsPerUnit);
    const UnitType &knight = loadUnit(file);
    std::map<std::string, std::string> texts;
    for (int i = 0; i < knight.getCommandTypeCount(); ++i) {
      const CommandType *commandType = knight.getCommandType(i);
      // The class number is part of the key because the harvest return has an empty name and would
      // otherwise be listed under nothing. For the other commands it pins the class each name was
      // made into.
      texts[commandType->getName() + "@" + std::to_string(commandType->getClass())] =
          commandType->getDesc(&bonuses);
    }
    // Kept for the build row, whose text ends in the boost's own description.
    buildBoost = knight.getSkillType("raise", scBuild)->getBoostDesc();
    return texts;
  }

  TotalUpgrade bonuses;
  std::string buildBoost;
};

TEST_F(CommandDescriptionTest, EveryClassDescribesItsSkillsWithTheBonuses) {
  const std::map<std::string, std::string> texts = describe("3");
  // An empty boost text would let the build row pass without any boost in it, so the test stops
  // here in that case.
  ASSERT_FALSE(buildBoost.empty());
  // Strength is a span, from 50 - 10 to 50 + 10. The bonus of 3 stands behind the range of 4
  // without being summed, and the strength bonus of 0 leaves no plus at all. Both attack classes
  // show these lines.
  const std::string strength = "Strength: 40...60 (sword)\nSplash: 2\nRange: 4+3\n";
  // Comparing whole maps also catches a command that is missing or one too many. The order in the
  // file does not matter, since a map sorts by key.
  const std::map<std::string, std::string> expected = {
      {"stop@0", "Halt\nReaction: 60\n"},
      // A negative bonus still follows the "+"; energy 0 shows no line.
      {"move@1", "move\nWalk: 100+-5\nHit points: 5\n"},
      {"attack@2",
       "attack\nEnergy: 3\n" + strength + "Fields: Ground Sky \nWalk: 100+-5\nAttack speed: 90\n"},
      {"attack_stopped@3", "attack_stopped\nEnergy: 3\n" + strength + "Fields: Ground Sky \n"},
      {"build@4", "build\nBuild speed: 80\n" + buildBoost},
      // 100 / 3 in whole numbers.
      {"harvest@5",
       "harvest\nHarvest speed: 33\nLoad: 12\nLoaded speed: 70\nResources:\nore\nTimber\n"},
      // Reads nothing from the file, not even its name.
      {"@11", "\n"},
      {"repair@6", "repair\nRepair speed: 40\n\nRepairs:\narcher\ntower\n"},
      // The produce class's own small-h key.
      {"produce@7", "produce\nProduction: 30+7\nEnergy: 2\nhit points: 4\n\narcher Needs:\n"},
      {"upgrade@8", "upgrade\nUpgrade speed: 20\n\nsharp_blades Needs:\n"},
      {"morph@9", "morph\nMorph speed: 10\nDiscount: 25%\n\ntower Needs:\n"},
      {"switch_team@10", "switch_team\n"},
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(CommandDescriptionTest, NoHitsPerUnitShowNoHarvestSpeed) {
  // With 0 hits there is nothing to divide 100 by, so the speed is given as 0, and the other lines
  // stay as they are with 3 hits.
  EXPECT_EQ(describe("0").at("harvest@5"),
            "harvest\nHarvest speed: 0\nLoad: 12\nLoaded speed: 70\nResources:\nore\nTimber\n");
}

TEST_F(CommandDescriptionTest, ProductRequirementsFollowTheCommandsOwn) {
  TechDataTest::UnitFile file;
  file.skills = knightSkills;
  // The positions 0, 1 and 2 asked for below follow this order. The produce command has a
  // requirement of its own and the morph command has none, which gives the two shapes of the text.
  file.commands =
      commandXml("produce",
                 {"<unit-requirements><unit name=\"tower\"/></unit-requirements>",
                  "<produce-skill value=\"train\"/>", "<produced-unit name=\"archer\"/>"}) +
      commandXml("morph", {"<morph-skill value=\"turn\"/>", "<morph-unit name=\"tower\"/>",
                           "<discount value=\"0\"/>"}) +
      commandXml("move", {"<move-skill value=\"walk\"/>"});
  const UnitType &knight = loadUnit(file);
  // The command's own requirement comes first, then a blank line and the heading of the product.
  // That heading is printed although the archer has nothing listed under it.
  EXPECT_EQ(knight.getCommandType(0)->getReqDesc(), "produce Needs:\ntower\n\narcher Needs:\n");
  // Without requirements of its own the command gives just its name, with no Needs behind it and
  // no blank line before the product's heading.
  EXPECT_EQ(knight.getCommandType(1)->getReqDesc(), "morph\ntower Needs:\n");
  // Without a discount there is no discount line.
  EXPECT_EQ(knight.getCommandType(1)->getDesc(&bonuses),
            "morph\nMorph speed: 10\n\ntower Needs:\n");
  // The other classes keep the plain requirement text.
  EXPECT_EQ(knight.getCommandType(2)->getReqDesc(), "move");
}

}  // namespace
