// Unit types read from the knight's file one edit at a time: the parameters with their defaults,
// cell maps in every facing, the name lists gathered by name, the totals with upgrades, the
// lookups by class, levels with their saved record, the texts, and the faults of a unit file.
#include "types/unit_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/unit_particle_type.h"
#include "match_kit/tech_type_builder.h"
#include "sound/sound.h"
#include "support/game_context_fakes.h"
#include "support/test_support.h"
#include "type_instances/unit.h"
#include "types/damage_multiplier.h"
#include "types/resource_type.h"
#include "types/upgrade_type.h"
#include "unit_data_support.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The fixture adds nothing of its own: loadUnit, unitError, northUnit, the tree, the files record
// and the folder names are inherited. A test hands over the elements it wants changed in the
// knight's file, loads the unit and reads the result back through the getters of UnitType. Files
// that must be refused go through unitError instead, and the returned text is compared from its
// beginning.
class UnitTypeTest : public TechDataTest::UnitDataFixture {};

// The occupied (x, y) cells of a footprint in a facing.
std::set<std::pair<int, int>> occupied(const UnitType &type, int facing) {
  // A set makes the comparison independent of the order in which cells are found, so an expected
  // footprint can be written in any order.
  std::set<std::pair<int, int>> cells;
  // The loop visits size times size cells, so a size of 0 gives an empty set. The type must have a
  // cell map, because getCellMapCell raises an error without one.
  for (int y = 0; y < type.getSize(); ++y) {
    for (int x = 0; x < type.getSize(); ++x) {
      if (type.getCellMapCell(x, y, facing)) cells.emplace(x, y);
    }
  }
  return cells;
}

TEST_F(UnitTypeTest, TheParametersAndTheirDefaults) {
  // No edits, so these values are the baseline that the cases below depart from one by one.
  const UnitType &knight = loadUnit({});
  EXPECT_EQ(knight.getId(), 1);
  EXPECT_EQ(knight.getName(), "knight");
  EXPECT_EQ(knight.getName(true), "Knight") << "the tree's English file";
  EXPECT_EQ(knight.getSize(), 1);
  EXPECT_EQ(knight.getHeight(), 2);
  EXPECT_EQ(knight.getMaxHp(), 100);
  EXPECT_EQ(knight.getHpRegeneration(), 2);
  EXPECT_EQ(knight.getMaxEp(), 0);
  EXPECT_EQ(knight.getEpRegeneration(), 0) << "no regeneration needed without energy";
  EXPECT_EQ(knight.getMaxUnitCount(), 0);
  EXPECT_EQ(knight.getArmor(), 4);
  // The expected armour type is looked up in the same tree that the unit was loaded with.
  EXPECT_EQ(knight.getArmorType(), tree->getArmorType("leather"));
  EXPECT_EQ(knight.getSight(), 7);
  EXPECT_EQ(knight.getProductionTime(), 50);
  EXPECT_TRUE(knight.getMultiSelect());
  EXPECT_FALSE(knight.hasCellMap());
  // Without an argument getField gives one field for the whole type, while getField(fAir) and
  // getField(fLand) ask about a single one. The cases below use both forms.
  EXPECT_EQ(knight.getField(), fLand);
  EXPECT_FALSE(knight.getProperty(pBurnable));
  EXPECT_FALSE(knight.getLight());
  EXPECT_TRUE(knight.getRotationAllowed()) << "absent";
  EXPECT_TRUE(knight.getCountUnitDeathInStats());
  EXPECT_TRUE(knight.getCountUnitProductionInStats());
  EXPECT_TRUE(knight.getCountUnitKillInStats());
  EXPECT_TRUE(knight.getCountKillForUnitUpgrade());
  // This setting has three values, not two: 0 when the element is absent, 1 for "true" and 2 for
  // "false". An absent element can therefore be told from an explicit "false".
  EXPECT_EQ(knight.getCountInVictoryConditions(), 0);
  EXPECT_FALSE(knight.getMeetingPoint());
  EXPECT_EQ(knight.getImage(), nullptr) << "headless";
  EXPECT_EQ(knight.getLevelCount(), 0);
  // A resource that the type does not store gives 0, not an error.
  EXPECT_EQ(knight.getStoredAmount(tree->getResourceType("ore")), 0);
  // Asking for a cell of a type without a cell map raises an error and does not answer false, so
  // callers have to ask hasCellMap first.
  EXPECT_THAT(KorvaneTest::errorOf([&] { knight.getCellMapCell(0, 0, 0); }),
              StartsWith("cellMap == NULL\n"));
  // Without a cell map the given position comes back unchanged.
  EXPECT_EQ(knight.getFirstOccupiedCellInCellMap(Shared::Graphics::Vec2i(4, 5)),
            Shared::Graphics::Vec2i(4, 5));
  // With no costs, requirements or unit limit the text is the heading alone. The case with a unit
  // limit of 3 shows what is appended to it.
  EXPECT_EQ(knight.getReqDesc(), "Knight Requirements:\n");

  // The edits of one case go into a single load together, and check then looks at the type that
  // came out.
  const struct {
    const char *name;
    std::vector<std::string> edits;
    // A std::function is needed because some checks capture the fixture to reach tree, files and
    // unitDir, which a plain function pointer could not hold.
    std::function<void(const UnitType &)> check;
  } cases[] = {
      {"energy with its regeneration",
       {"<max-ep value=\"40\" regeneration=\"3\"/>"},
       [](const UnitType &t) {
         // A maximum above 0 makes the regeneration attribute compulsory. The fault table further
         // down has the same element without it.
         EXPECT_EQ(t.getMaxEp(), 40);
         EXPECT_EQ(t.getEpRegeneration(), 3);
       }},
      {"air then land",
       {"<fields><field value=\"air\"/><field value=\"land\"/></fields>"},
       [](const UnitType &t) {
         // Both fields are kept, but the single answer is land, although air stands first in the
         // file.
         EXPECT_EQ(t.getField(), fLand);
         EXPECT_TRUE(t.getField(fAir));
         EXPECT_TRUE(t.getField(fLand));
       }},
      {"air alone",
       {"<fields><field value=\"air\"/></fields>"},
       [](const UnitType &t) {
         EXPECT_EQ(t.getField(), fAir);
         EXPECT_FALSE(t.getField(fLand));
       }},
      {"both properties",
       {"<properties><property value=\"rotated_climb\"/><property value=\"burnable\"/>"
        "</properties>"},
       [](const UnitType &t) {
         EXPECT_TRUE(t.getProperty(pBurnable));
         EXPECT_TRUE(t.getProperty(pRotatedClimb));
       }},
      {"counted in victory, unit limit, light, no rotation",
       {"<count-in-victory-conditions value=\"true\"/>", "<max-unit-count value=\"3\"/>",
        "<light enabled=\"true\" red=\"0\" green=\"0.5\" blue=\"1\"/>",
        "<rotationAllowed value=\"false\"/>"},
       [](const UnitType &t) {
         EXPECT_EQ(t.getCountInVictoryConditions(), 1);
         EXPECT_EQ(t.getMaxUnitCount(), 3);
         EXPECT_TRUE(t.getLight());
         // The three components are exactly representable as floats, so comparing for equality is
         // sound here.
         EXPECT_EQ(t.getLightColor(), Shared::Graphics::Vec3f(0.0f, 0.5f, 1.0f));
         EXPECT_FALSE(t.getRotationAllowed());
         // The limit of 3 adds the "Limits" paragraph. The unedited knight has a maximum of 0 and
         // gets none.
         EXPECT_EQ(t.getReqDesc(), "Knight Requirements:\n\nLimits: \nMost units 3");
       }},
      {"not counted in victory",
       {"<count-in-victory-conditions value=\"false\"/>"},
       [](const UnitType &t) { EXPECT_EQ(t.getCountInVictoryConditions(), 2); }},
      {"a kill without promotion is no kill",
       {"<count-unit-kill-in-stats value=\"true\"/>",
        "<count-kill-for-unit-upgrade value=\"false\"/>",
        "<count-unit-death-in-stats value=\"false\"/>"},
       [](const UnitType &t) {
         EXPECT_FALSE(t.getCountKillForUnitUpgrade());
         // The file asks for kills to be counted in the statistics, yet the answer is false,
         // because count-kill-for-unit-upgrade is false and overrides it.
         EXPECT_FALSE(t.getCountUnitKillInStats());
         EXPECT_FALSE(t.getCountUnitDeathInStats());
         // This element is absent from the edits and keeps its default of true, so switching off
         // deaths and kills leaves production alone.
         EXPECT_TRUE(t.getCountUnitProductionInStats());
       }},
      {"levels in file order",
       {"<levels><level name=\"veteran\" kills=\"3\"/><level name=\"elite\" kills=\"10\"/>"
        "</levels>"},
       [](const UnitType &t) {
         // An assertion that stops the check, since the next lines use index 1 and would reach
         // past the end of a shorter list.
         ASSERT_EQ(t.getLevelCount(), 2);
         EXPECT_EQ(t.getLevel(1)->getName(), "elite");
         EXPECT_EQ(t.getLevel(1)->getKills(), 10);
         EXPECT_EQ(t.getLevelByName("veteran"), t.getLevel(0));
         // The lookup by name is case-sensitive, and a miss gives null where an unknown skill name
         // raises an error.
         EXPECT_EQ(t.getLevelByName("Elite"), nullptr);
       }},
      {"a meeting point and stored resources",
       {"<meeting-point value=\"true\" image-path=\"/images/flag.bmp\"/>",
        "<resources-stored><resource name=\"ore\" amount=\"300\"/></resources-stored>"},
       [&](const UnitType &t) {
         EXPECT_TRUE(t.getMeetingPoint());
         EXPECT_EQ(t.getMeetingPointImage(), nullptr) << "headless";
         // The stored amount is asked for by resource type, so the caller does not need its
         // position in the list.
         EXPECT_EQ(t.getStoredAmount(tree->getResourceType("ore")), 300);
         EXPECT_EQ(t.getStoredAmount(tree->getResourceType("food")), 0);
         ASSERT_EQ(t.getStoredResourceCount(), 1);
         // The file calls the resource "ore", while the description shows its display name.
         EXPECT_EQ(t.getStoredResource(0)->getDescription(), "Iron Ore\n300/1500");
         // The record maps the path of a used file to pairs of the file that names it and the path
         // as written there. The image is recorded although no texture was made of it.
         EXPECT_EQ(
             files[unitDir + "images/flag.bmp"],
             (std::vector<std::pair<std::string, std::string>>{{unitFile, "/images/flag.bmp"}}))
             << "the leading slash is dropped in front of the folder";
       }},
      {"selection and command sounds",
       {"<selection-sounds enabled=\"true\"><sound path=\"sounds/yes.wav\"/>"
        "<sound path=\"sounds/no.wav\"/></selection-sounds>",
        "<command-sounds enabled=\"true\"/>"},
       [&](const UnitType &t) {
         ASSERT_EQ(t.getSelectionSounds().getSoundCount(), 2u);
         // Sounds keep the order of the file, and their paths are resolved against the unit's
         // folder.
         EXPECT_EQ(t.getSelectionSounds().getSounds()[1]->getFileName(), unitDir + "sounds/no.wav");
         // With two sounds loaded, the test asks only that one is returned, not which one.
         EXPECT_NE(t.getSelectionSound(), nullptr);
         // Enabling the element without listing a sound is allowed and leaves nothing to play, so
         // callers have to expect null.
         EXPECT_EQ(t.getCommandSound(), nullptr);
       }},
      {"damage effects with their hit-point window",
       {"<damage-particles value=\"true\">"
        "<particle-file path=\"particles/smoke.xml\" minHp=\"10\" maxHp=\"50\" "
        "ispercentbased=\"true\"/>"
        "<particle-file path=\"particles/smoke.xml\" minHp=\"10\"/></damage-particles>"},
       [&](const UnitType &t) {
         // The same effect file named twice gives two entries, each with its own hit-point
         // settings.
         ASSERT_EQ(t.getDamageParticleSystemTypes().size(), 2u);
         const UnitParticleSystemType *windowed = t.getDamageParticleSystemTypes()[0].get();
         EXPECT_TRUE(windowed->getMinmaxEnabled());
         EXPECT_EQ(windowed->getMinHp(), 10);
         EXPECT_EQ(windowed->getMaxHp(), 50);
         EXPECT_TRUE(windowed->getMinmaxIsPercent());
         const UnitParticleSystemType *one = t.getDamageParticleSystemTypes()[1].get();
         EXPECT_FALSE(one->getMinmaxEnabled()) << "one bound sets nothing";
         // The file says 10 here, but minHp without maxHp is dropped as a whole and the value
         // stays 0.
         EXPECT_EQ(one->getMinHp(), 0);
       }},
      {"damage effects switched off",
       {"<damage-particles value=\"false\"><bogus/></damage-particles>"},
       [](const UnitType &t) { EXPECT_TRUE(t.getDamageParticleSystemTypes().empty()); }},
  };
  // This must exist before the loop, because the case with damage effects refers to it by path.
  // The switched-off case names no file, and its unknown child element causes no error while the
  // value is false.
  writeFile(unitDir + "particles/smoke.xml", TechDataTest::unitParticleFile());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.check(loadUnit({.parameterEdits = c.edits}));
  }
}

TEST_F(UnitTypeTest, ACellMapSeenInEachFacing) {
  // The size of 3 fixes the shape of the map: at least three rows, each of exactly three
  // characters.
  const UnitType &tower =
      loadUnit({.parameterEdits = {"<size value=\"3\"/>",
                                   "<cellmap value=\"true\"><row value=\"110\"/>"
                                   "<row value=\"000\"/><row value=\"000\"/></cellmap>"}});
  ASSERT_TRUE(tower.hasCellMap());
  // Permission for an empty map has to be given by the allowEmpty attribute, and without the
  // attribute it is false.
  EXPECT_FALSE(tower.getAllowEmptyCellMap());
  EXPECT_FALSE(tower.hasEmptyCellMap());
  using Cells = std::set<std::pair<int, int>>;
  // A character's position in its row is x and the row's number is y, so "110" in the first row
  // occupies (0, 0) and (1, 0). The pattern lies in one corner, which makes the four facings give
  // four different sets.
  EXPECT_EQ(occupied(tower, 0), (Cells{{0, 0}, {1, 0}}));
  // A quarter turn takes (x, y) to (y, 2 - x): (0, 0) becomes (0, 2) and (1, 0) becomes (0, 1).
  EXPECT_EQ(occupied(tower, 1), (Cells{{0, 1}, {0, 2}}));
  // Half a turn takes (x, y) to (2 - x, 2 - y): (0, 0) becomes (2, 2) and (1, 0) becomes (1, 2).
  EXPECT_EQ(occupied(tower, 2), (Cells{{1, 2}, {2, 2}}));
  // Three quarter turns take (x, y) to (2 - y, x): (0, 0) becomes (2, 0) and (1, 0) becomes (2,
  // 1).
  EXPECT_EQ(occupied(tower, 3), (Cells{{2, 0}, {2, 1}}));
  EXPECT_EQ(occupied(tower, 7), occupied(tower, 0)) << "another facing counts as 0";
  // The first cell of the first row is occupied, so nothing is added to the position.
  EXPECT_EQ(tower.getFirstOccupiedCellInCellMap(Shared::Graphics::Vec2i(10, 20)),
            Shared::Graphics::Vec2i(10, 20));

  const struct {
    // A character need not be "1" to occupy its cell: "x" and "2" do so as well. The second case
    // has a fourth row, which a size of 3 does not need and which causes no error.
    const char *rows;
    bool empty;
    // The row is added to the first component and the place within the row to the second. The "x"
    // of "00x" in row 1 at place 2 gives (10 + 1, 20 + 2), and the "2" of "200" in row 2 at place
    // 0 gives (12, 20). A map without an occupied cell returns the position as it was.
    Shared::Graphics::Vec2i firstOccupied;  // from (10, 20)
  } cases[] = {
      {"<row value=\"000\"/><row value=\"00x\"/><row value=\"000\"/>", false, {11, 22}},
      {"<row value=\"000\"/><row value=\"000\"/><row value=\"200\"/><row value=\"bad\"/>",
       false,
       {12, 20}},
      {"<row value=\"000\"/><row value=\"000\"/><row value=\"000\"/>", true, {10, 20}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rows);
    const UnitType &type =
        loadUnit({.parameterEdits = {"<size value=\"3\"/>", std::string("<cellmap value=\"true\" "
                                                                        "allowEmpty=\"true\">") +
                                                                c.rows + "</cellmap>"}});
    EXPECT_TRUE(type.getAllowEmptyCellMap());
    // Being allowed to be empty and being empty are separate answers: the first two cases have the
    // permission but also an occupied cell.
    EXPECT_EQ(type.hasEmptyCellMap(), c.empty);
    EXPECT_EQ(type.getFirstOccupiedCellInCellMap(Shared::Graphics::Vec2i(10, 20)), c.firstOccupied);
  }
  // A size of 0 asks for no rows, so a cell map without children loads without an error.
  EXPECT_FALSE(loadUnit({.parameterEdits = {"<size value=\"0\"/>", "<cellmap value=\"true\"/>"}})
                   .hasEmptyCellMap())
      << "a footprint without cells is not an empty one";
  // The upper limit of 256 applies to types with a cell map. A size of 300 is accepted here
  // because there is none.
  EXPECT_FALSE(loadUnit({.parameterEdits = {"<size value=\"300\"/>"}}).hasCellMap())
      << "any size without a cell map";
}

TEST_F(UnitTypeTest, NameListsAreTakenByNameWithOneWarningEach) {
  // The capture encloses the load and nothing else, so the whole output can be compared, including
  // the order of the warnings.
  testing::internal::CaptureStdout();
  const UnitType &knight = loadUnit(
      {.parameterEdits = {
           "<unit-requirements><unit name=\"tower\"/><unit name=\"archer\"/>"
           "<unit name=\"tower\"/></unit-requirements>",
           "<upgrade-requirements><upgrade name=\"thick_hides\"/><upgrade name=\"sharp_blades\"/>"
           "<upgrade name=\"thick_hides\"/></upgrade-requirements>",
           "<resource-requirements><resource name=\"ore\" amount=\"10\"/>"
           "<resource name=\"food\" amount=\"5\"/><resource name=\"ore\" amount=\"20\"/>"
           "</resource-requirements>",
           "<resources-stored><resource name=\"timber\" amount=\"1\"/>"
           "<resource name=\"timber\" amount=\"2\"/></resources-stored>"}});
  // Each list is reported once, in the order units, upgrades, costs, stored resources.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING, unit type [knight] has one or more duplicate unit requirements\n"
            "WARNING, unit type [knight] has one or more duplicate upgrade requirements\n"
            "WARNING, unit type [knight] has one or more duplicate resource requirements\n"
            "WARNING, unit type [knight] has one or more duplicate stored resources\n");
  // Three entries, tower, archer, tower, leave two. They come out sorted by name and not in file
  // order, so archer takes index 0.
  ASSERT_EQ(knight.getUnitReqCount(), 2);
  EXPECT_EQ(knight.getUnitReq(0), northUnit("archer"));
  EXPECT_EQ(knight.getUnitReq(1), northUnit("tower"));
  ASSERT_EQ(knight.getUpgradeReqCount(), 2);
  EXPECT_EQ(knight.getUpgradeReq(0)->getName(), "sharp_blades");
  ASSERT_EQ(knight.getCostCount(), 2);
  // The file has ore first, but food precedes it by name. Code that addresses costs by index must
  // not rely on the order of the file.
  EXPECT_EQ(knight.getCost(0)->getType(), tree->getResourceType("food"));
  EXPECT_EQ(knight.getCost(1)->getType(), tree->getResourceType("ore"));
  EXPECT_EQ(knight.getCost(1)->getAmount(), 20) << "the later amount";
  // The amounts 1 and 2 are not added up: the later entry replaces the earlier one, as with the
  // costs.
  EXPECT_EQ(knight.getStoredAmount(tree->getResourceType("timber")), 2);
  EXPECT_EQ(knight.getStoredResourceCount(), 1);
}

TEST_F(UnitTypeTest, TotalsWithUpgradesAndTheRolesOfAType) {
  using TechDataTest::skillXml;
  const std::string attack =
      skillXml("attack", "strike",
               "<attack-strenght value=\"10\"/><attack-var value=\"0\"/><attack-range value=\"1\"/>"
               "<attack-type value=\"sword\"/><attack-start-time value=\"0.5\"/><attack-fields/>"
               "<projectile value=\"false\"/><splash value=\"false\"/>");
  // The two required skills take the indices 0 and 1, so strike is 2, gather is 3 and rise is 4.
  // The expectations below rely on these positions.
  const UnitType &knight =
      loadUnit({.skills = std::string(TechDataTest::requiredSkills) + attack +
                          skillXml("harvest", "gather") + skillXml("be_built", "rise")});
  // The attack skill alone does not make a warrior: a type that can also harvest is not one. The
  // roles can overlap otherwise, since the same type is a worker and a building.
  EXPECT_FALSE(knight.isOfClass(ucWarrior)) << "it harvests";
  EXPECT_TRUE(knight.isOfClass(ucWorker));
  EXPECT_TRUE(knight.isOfClass(ucBuilding));
  // A number cast to the enumeration gets a plain false and no error, and hasSkillClass does the
  // same below.
  EXPECT_FALSE(knight.isOfClass(static_cast<UnitClass>(3)));
  EXPECT_TRUE(knight.hasSkillClass(scHarvest));
  EXPECT_FALSE(knight.hasSkillClass(scMove));
  EXPECT_FALSE(knight.hasSkillClass(static_cast<SkillClass>(12)));
  EXPECT_EQ(knight.getFirstSkillTypeOfClass(scAttack), knight.getSkillType(2));
  EXPECT_TRUE(knight.hasSkillType(knight.getSkillType(3)));
  // Membership goes by the skill object, not by its class: the knight has a stop skill too, but
  // not the archer's.
  EXPECT_FALSE(knight.hasSkillType(northUnit("archer")->getFirstSkillTypeOfClass(scStop)));
  EXPECT_EQ(knight.getSkillType("strike", scAttack), knight.getSkillType(2));
  // A lookup by name and class fails in two distinct ways: here the name exists under another
  // class, and below the name itself is unknown because case matters.
  EXPECT_THAT(KorvaneTest::errorOf([&] { knight.getSkillType("strike", scStop); }),
              StartsWith("Skill \"strike\" is not of class \"Stop\n"));
  EXPECT_THAT(KorvaneTest::errorOf([&] { knight.getSkillType("Strike", scAttack); }),
              StartsWith("No skill named \"Strike\"\n"));
  // The knight has no commands, so even index 0 is out of range. The pattern must match the whole
  // text, which is why it leaves the source line open and ends by accepting whatever follows, line
  // breaks included.
  EXPECT_THAT(
      KorvaneTest::errorOf([&] { knight.getCommandType(0); }),
      testing::MatchesRegex("In \\[unit_type\\.cpp::Vrell::Game::UnitType::"
                            "getCommandType Line: [0-9]+\\] i >= commandTypes\\.size\\(\\), "
                            "i = 0, commandTypes\\.size\\(\\) = 0\n(.|\n)*"));

  // The totals take absolute amounts: a unit's sums of these effects.
  Shared::Xml::XmlTree effects(Shared::Xml::xmlEngineRapidXml);
  // The replacement map is empty, so the text of the file is read as it stands.
  effects.load(writeFile(KorvaneTest::scratchDir() + "unit-effects.xml",
                         "<upgrade><max-hp value=\"-150\" regeneration=\"-5\"/>"
                         "<max-ep value=\"-3\" regeneration=\"-1\"/><armor value=\"-9\"/>"
                         "<sight value=\"2\"/></upgrade>"),
               Shared::Xml::TagReplacementMap());
  UpgradeTypeBase upgrade;
  upgrade.load(effects.getRootNode(), "weakness");
  Unit unit;
  // The sum needs a unit beside the effects, because percentages are taken of that unit's values.
  // All effects in this file are absolute.
  KorvaneTest::TechTypeBuilder::place(unit, {.hp = 100, .type = &knight});
  TotalUpgrade total;
  total.sum(&upgrade, &unit);
  EXPECT_EQ(knight.getTotalMaxHp(&total), 0) << "100 - 150, floored";
  EXPECT_EQ(knight.getTotalMaxHpRegeneration(&total), -3) << "2 - 5, not floored";
  // The knight's own values are 0 energy, 0 energy regeneration, 4 armour and 7 sight. Energy 0 -
  // 3 and armour 4 - 9 are raised to 0, regeneration 0 - 1 stays -1, and sight is 7 + 2 = 9.
  EXPECT_EQ(knight.getTotalMaxEp(&total), 0);
  EXPECT_EQ(knight.getTotalMaxEpRegeneration(&total), -1);
  EXPECT_EQ(knight.getTotalArmor(&total), 0);
  EXPECT_EQ(knight.getTotalSight(&total), 9);
}

TEST_F(UnitTypeTest, TheFirstHarvestCommandTheFactionMayUse) {
  using TechDataTest::commandXml;
  using TechDataTest::skillXml;
  // Builds a harvest command that differs in its name and resources alone. The skills it mentions,
  // walk, gather and stand, must be among those of the unit that gets the command.
  const auto harvest = [](const char *name, const char *resources) {
    return commandXml(
        "harvest", {std::string("<name value=\"") + name + "\"/>", "<move-skill value=\"walk\"/>",
                    "<harvest-skill value=\"gather\"/>", "<stop-loaded-skill value=\"stand\"/>",
                    "<move-loaded-skill value=\"walk\"/>",
                    std::string("<harvested-resources>") + resources + "</harvested-resources>",
                    "<max-load value=\"5\"/>", "<hits-per-unit value=\"1\"/>"});
  };
  // Both commands accept ore, but timber is accepted by "chop" alone. That tells the first match
  // from the only match.
  const UnitType &knight = loadUnit(
      {.skills = std::string(TechDataTest::requiredSkills) + skillXml("move", "walk") +
                 skillXml("harvest", "gather"),
       .commands = harvest("dig", "<resource name=\"ore\"/>") +
                   harvest("chop", "<resource name=\"timber\"/><resource name=\"ore\"/>")});
  const ResourceType *ore = tree->getResourceType("ore");
  const ResourceType *timber = tree->getResourceType("timber");
  KorvaneTest::FakeFaction faction;
  // With both commands suitable, the earlier one in the file wins.
  EXPECT_EQ(knight.getFirstHarvestCommand(ore, &faction), knight.getCommandType(0));
  EXPECT_EQ(knight.getFirstHarvestCommand(timber, &faction), knight.getCommandType(1));
  EXPECT_EQ(knight.getFirstHarvestCommand(tree->getResourceType("food"), &faction), nullptr);
  faction.answer = false;
  // The three lookups above have already put questions to the faction, so the list is emptied to
  // hold those of the next lookup alone.
  faction.asked.clear();
  EXPECT_EQ(knight.getFirstHarvestCommand(ore, &faction), nullptr);
  // A refusal does not end the search: after "dig" is refused, "chop" is tried, since it takes ore
  // as well. Null follows when no command is left.
  EXPECT_EQ(faction.asked,
            (std::vector<const CommandType *>{knight.getCommandType(0), knight.getCommandType(1)}));
  // A real faction without any setup permits "dig" too, so the result does not depend on the fake.
  const Faction plain;
  EXPECT_EQ(knight.getFirstHarvestCommand(ore, &plain), knight.getCommandType(0));
}

TEST_F(UnitTypeTest, ALevelSavesAndFindsItselfAgain) {
  const UnitType &knight =
      loadUnit({.parameterEdits = {"<levels><level name=\"veteran\" kills=\"3\"/>"
                                   "<level name=\"elite\" kills=\"10\"/></levels>"}});
  Shared::Xml::XmlNode saved("unit");
  // The level writes itself as a child named "Level", with the kills as text.
  knight.getLevel(1)->saveGame(&saved);
  const Shared::Xml::XmlNode *levelNode = saved.getChild("Level");
  EXPECT_EQ(levelNode->getAttribute("name")->getValue(), "elite");
  EXPECT_EQ(levelNode->getAttribute("kills")->getValue(), "10");
  // Loading looks the saved name up in the given type and returns that type's own level object, so
  // the result can be compared by address and is not the caller's to delete.
  EXPECT_EQ(Level::loadGame(&saved, &knight), knight.getLevel(1));
  EXPECT_EQ(Level::loadGame(&saved, northUnit("archer")), nullptr) << "no level of that name";
  const Shared::Xml::XmlNode empty("unit");
  // A record without a "Level" child means that the unit has no level, and this is not an error.
  EXPECT_EQ(Level::loadGame(&empty, &knight), nullptr);
  Level plain;
  EXPECT_EQ(plain.getName(), "");
  EXPECT_EQ(plain.getKills(), 0);
}

TEST_F(UnitTypeTest, TheLoadingScreenNamesTheTypeAndItsSkills) {
  const std::string lang = root + "data/lang/english.lng";
  // A language file's texts are filled in, never used as formats.
  writeFile(lang, readFile(lang) +
                      "LogScreenGameLoadingUnitTypeSkills=%d skills %n%s for %s (%d) 100%%\n");
  // The language has to be loaded after the file is extended, otherwise the new text is not known
  // when the unit loads.
  Lang::getInstance().loadLanguage("english", false);
  const std::string log = KorvaneTest::scratchDir() + "loading-log.txt";
  // The log is compared as a whole, so lines left by an earlier run would break the comparison.
  std::remove(log.c_str());
  loadUnit({});
  // The skill count of 2 fills the first %d and the name Knight the first %s. The %n and the later
  // %s and %d stay as they are, because there is no value left for them, and %% becomes a single
  // percent sign.
  EXPECT_EQ(readFile(log), "Loading unit type Knight\n2 skills %nKnight for %s (%d) 100%\n");
}

TEST_F(UnitTypeTest, EachFaultOfAUnitFileNamesTheFile) {
  using TechDataTest::skillXml;
  const struct {
    const char *name;
    // A whole unit file and not just edits, because some faults lie in the skills.
    TechDataTest::UnitFile file;
    // A cause that ends in a space is a message after which the unit file's path is expected. The
    // loop relies on that last character, so a cause must not be empty.
    std::string cause;
  } cases[] = {
      {"no die skill",
       {.skills = skillXml("stop", "stand")},
       "Every unit must have at least one die skill: "},
      {"no stop skill",
       {.skills = skillXml("die", "fall", "<fade value=\"true\"/>")},
       "Every unit must have at least one stop skill: "},
      {"an unknown skill class",
       {.skills = std::string(TechDataTest::requiredSkills) + skillXml("dance", "jig")},
       "Unknown class identifier: dance\n"},
      {"a cell-map row of the wrong length",
       {.parameterEdits = {"<size value=\"2\"/>",
                           "<cellmap value=\"true\"><row value=\"11\"/>"
                           "<row value=\"111\"/></cellmap>"}},
       "Cellmap row has not the same length as unit size\n"},
      {"a missing cell-map row",
       {.parameterEdits = {"<size value=\"2\"/>",
                           "<cellmap value=\"true\"><row value=\"11\"/></cellmap>"}},
       "\"cellmap\" node doesn't have 2 children named \"row\""},
      {"a cell map of a huge size",
       {.parameterEdits = {"<size value=\"100000\"/>", "<cellmap value=\"true\"/>"}},
       "A unit with a cell map needs a size from 0 to 256, found: 100000\n"},
      {"a cell map of a negative size",
       {.parameterEdits = {"<size value=\"-1\"/>", "<cellmap value=\"true\"/>"}},
       "A unit with a cell map needs a size from 0 to 256, found: -1\n"},
      {"no field", {.parameterEdits = {"<fields/>"}}, "Unit has no field: "},
      {"an unknown field",
       {.parameterEdits = {"<fields><field value=\"water\"/></fields>"}},
       "Not a valid field: water: "},
      {"an unknown property",
       {.parameterEdits = {"<properties><property value=\"floating\"/></properties>"}},
       "Unknown property: floating\n"},
      {"an unknown armour type",
       {.parameterEdits = {"<armor-type value=\"mail\"/>"}},
       "Armor Type not found: mail\n"},
      {"an unknown required unit",
       {.parameterEdits = {"<unit-requirements><unit name=\"ogre\"/></unit-requirements>"}},
       "Unit type not found: [ogre] in faction type [north]\n"},
      {"an unknown cost",
       {.parameterEdits = {"<resource-requirements><resource name=\"gold\" "
                           "amount=\"1\"/></resource-requirements>"}},
       "Resource Type not found: gold\n"},
      {"a light colour out of range",
       {.parameterEdits = {"<light enabled=\"true\" red=\"2\" green=\"0\" blue=\"0\"/>"}},
       "Xml attribute float out of range: red: 2"},
      {"a sight beyond a thousand cells",
       {.parameterEdits = {"<sight value=\"1001\"/>"}},
       "Xml Attribute int out of range: sight: 1001"},
      {"a negative sight",
       {.parameterEdits = {"<sight value=\"-1\"/>"}},
       "Xml Attribute int out of range: sight: -1"},
      {"energy without its regeneration",
       {.parameterEdits = {"<max-ep value=\"5\"/>"}},
       "\"max-ep\" node doesn't have a attribute named \"regeneration\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Output printed while loading is taken out of the test's own output and dropped, as only the
    // error text matters here.
    testing::internal::CaptureStdout();
    const std::string error = unitError(c.file);
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(error, StartsWith("Error loading UnitType: " + unitFile + "\n" + c.cause));
    if (c.cause.back() == ' ') {
      EXPECT_THAT(error, StartsWith("Error loading UnitType: " + unitFile + "\n" + c.cause +
                                    unitFile + "\n"))
          << "names the file";
    }
    // The first and the last occurrence coincide when the text has no second one, so passing the
    // error on with the file's name must not add another trace.
    EXPECT_EQ(error.find("Stack Trace:"), error.rfind("Stack Trace:")) << "one stack trace";
  }
  // The quantities at the ends of int, and past the million that the simulation's sums allow,
  // are refused naming the value's element or attribute. Each element's "%" takes the value.
  const struct {
    // Exactly one "%" belongs in each element: the first is replaced, and without one the
    // replacement would throw.
    const char *element;
    // The error names the element when its value attribute is at fault, but the attribute itself
    // for others, such as regeneration, kills and amount.
    const char *name;
  } quantities[] = {
      {"<height value=\"%\"/>", "height"},
      {"<max-hp value=\"%\" regeneration=\"2\"/>", "max-hp"},
      {"<max-hp value=\"100\" regeneration=\"%\"/>", "regeneration"},
      {"<max-ep value=\"%\" regeneration=\"1\"/>", "max-ep"},
      {"<max-ep value=\"5\" regeneration=\"%\"/>", "regeneration"},
      {"<max-unit-count value=\"%\"/>", "max-unit-count"},
      {"<armor value=\"%\"/>", "armor"},
      {"<sight value=\"%\"/>", "sight"},
      {"<time value=\"%\"/>", "time"},
      {"<levels><level name=\"elite\" kills=\"%\"/></levels>", "kills"},
      {"<resource-requirements><resource name=\"ore\" amount=\"%\"/></resource-requirements>",
       "amount"},
      {"<resources-stored><resource name=\"ore\" amount=\"%\"/></resources-stored>", "amount"},
  };
  for (const auto &q : quantities) {
    // Twelve quantities times four values make 48 loads. The outer pair are the limits of int, and
    // the inner pair lie one step beyond a million in either direction.
    for (const std::string value : {"2147483647", "-2147483648", "1000001", "-1000001"}) {
      std::string element = q.element;
      element.replace(element.find('%'), 1, value);
      SCOPED_TRACE(element);
      testing::internal::CaptureStdout();
      const std::string error = unitError({.parameterEdits = {element}});
      testing::internal::GetCapturedStdout();
      EXPECT_THAT(error, StartsWith("Error loading UnitType: " + unitFile +
                                    "\nXml Attribute int out of range: " + q.name + ": " + value));
    }
  }

  // The file is written whole here, since it must lack the parameters element that the edits of
  // the other cases go into.
  writeFile(unitFile, "<unit><skills/><commands/></unit>");
  // The unit is loaded directly into a new faction that knows only the name "knight", at index 0.
  // The expected message still begins with the unit file, so this prefix comes from the load
  // itself.
  auto north = std::make_unique<FactionType>();
  KorvaneTest::TechTypeBuilder::nameFaction(*north, "north", {"knight"});
  EXPECT_THAT(KorvaneTest::errorOf([&] {
                KorvaneTest::TechTypeBuilder::unitType(*north, 0).loaddd(
                    0, unitDir, tree.get(), tree->getPath(), north.get(), &gameChecksum,
                    &treeChecksum, files);
              }),
              StartsWith("Error loading UnitType: " + unitFile +
                         "\nNode \"unit\" doesn't have 1 children named  \"parameters\""));
}

}  // namespace
