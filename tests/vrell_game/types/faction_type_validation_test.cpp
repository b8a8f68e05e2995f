// The checks of a loaded tech tree: the fixture faction "broken" with one fault of each kind that
// loading lets pass (headless, so its sounds are named but not read), its sounds read from
// generated WAV files of chosen bit rates, and the faults that loading resolves or refuses, made
// on types built and edited after loading.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "match_kit/tech_type_builder.h"
#include "platform/sdl/runtime_flags.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"
#include "tech_data_support.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "unit_data_support.h"

using namespace Vrell::Game;
using KorvaneTest::TechTypeBuilder;
using Texts = std::vector<std::string>;

namespace {

// The checks compare whole lists with these texts by equality, so spaces, line breaks and closing
// marks must match exactly; adjacent literals join without a separator, which is why a space ends
// each broken line.
const char *const campBuiltAndHarvesting =
    "The Unit [camp] in Faction [broken] has both a bebuilt and harvest skill which will cause AI "
    "problems for CPU players!";
const char *const campHarvestsWithoutMoving =
    "The Unit [camp] in Faction [broken] has a harvest skill but no move skill so it cannot "
    "harvest!";
const char *const nobodyResearchesLore =
    "The Unit [digger] in Faction [broken] has the command [raise]\nwhich has upgrade requirement "
    "[lore] but there are no units able to perform the upgrade!";
const char *const wallCannotBeBuilt =
    "The Unit [digger] in Faction [broken] has the command [raise]\nwhich can build the Unit "
    "[wall] but the Unit to be built\ndoes not have the skill class [be_built_skill] in this "
    "faction!";
// The limit is inclusive: six morph commands pass and the seventh causes this text. The unit gets
// it once, not once per extra command.
const char *const tooManyMorphs =
    "The Unit [digger] in Faction [broken] has more than 6 morph commands which is too many to "
    "display in the UI!";
// The starting unit is not exempt.
const char *const nobodyMakesDigger =
    "The Unit [digger] in Faction [broken] has no other units that can produce, build or morph "
    "into it in this faction!";
const char *const loreHasNoResearcher =
    "The Upgrade Type [lore] in Faction [broken] has no Unit able to produce this upgrade in this "
    "faction!";

std::string unusedResource(const std::string &name) {
  return "The Resource type [" + name + "] is not used by any units in this techtree!";
}

using BrokenFactionTest = TechDataTest::TreeLoadFixture;

// Equality of the lists proves three things at once: no finding is missing, none is repeated, and
// the order holds.
TEST_F(BrokenFactionTest, EachFindingOnceInTheOrderTheChecksRun) {
  // Set before the load, because loading decides whether sound files are read. Sounds that are
  // only named have no bit rate, so no such finding can join the expected list.
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("broken");
  // Red is sound, so every finding is broken's.
  load(root, "brightmoor", {"broken", "red"});
  // An assertion rather than an expectation: with a faction missing, the lists below would differ
  // for a reason that has nothing to do with the checks.
  ASSERT_EQ(tree->getTypeCount(), 2);
  // Findings come unit by unit, camp before digger, and the upgrade without a researcher comes
  // after all units. Within digger the order is command requirements, buildings, number of morphs,
  // then the missing producer. Lore appears twice by design: once through the command that needs
  // it and once as an upgrade.
  EXPECT_EQ(tree->validateFactionTypes(),
            (Texts{campBuiltAndHarvesting, campHarvestsWithoutMoving, nobodyResearchesLore,
                   wallCannotBeBuilt, tooManyMorphs, nobodyMakesDigger, loreHasNoResearcher}));
  // Red costs and harvests ore, timber and food, broken costs crystal; housing is only stored.
  EXPECT_EQ(tree->validateResourceTypes(), Texts{unusedResource("housing")});

  // Six morph commands still fit the panel: the last of the seven goes.
  const std::string digger = root + "techs/brightmoor/factions/broken/units/digger/digger.xml";
  // The edit works on the raw text and relies on the file's layout: a command opens after two tabs
  // and its closing tag ends a line. If no such opening were found, erase would throw
  // std::out_of_range instead of leaving the file unchanged.
  std::string text = KorvaneTest::readFile(digger);
  const std::size_t last = text.rfind("\t\t<command>");
  // The length runs from the opening tabs through the line break after the closing tag. With the
  // block at 1000 and its closing tag at 1400, that is 1400 + 11 - 1000 = 411 characters, so the
  // file stays well formed.
  text.erase(last, text.find("</command>\n", last) + std::string("</command>\n").size() - last);
  KorvaneTest::writeFile(digger, text);
  // The same root is loaded again, so the shortened file is read. The expected list is the earlier
  // one without the morph text.
  load(root, "brightmoor", {"broken"});
  EXPECT_EQ(tree->validateFactionTypes(),
            (Texts{campBuiltAndHarvesting, campHarvestsWithoutMoving, nobodyResearchesLore,
                   wallCannotBeBuilt, nobodyMakesDigger, loreHasNoResearcher}));

  // Without factions nothing uses any resource.
  load(root, "brightmoor", {});
  // With no faction loaded there is nothing to report here, while the resources still belong to
  // the tree and come back in order of name.
  EXPECT_TRUE(tree->validateFactionTypes().empty());
  EXPECT_EQ(tree->validateResourceTypes(),
            (Texts{unusedResource("crystal"), unusedResource("food"), unusedResource("housing"),
                   unusedResource("ore"), unusedResource("timber")}));
}

// Here the sounds have to be read, so headless is not switched on, and each case writes its WAV
// files before it loads.
TEST_F(BrokenFactionTest, SoundsAboveTheSafeBitRateAreReportedOnceRead) {
  // 100000 samples of 16 bits per second are exactly 200000 bytes; 72000 stereo ones 288000.
  const std::string safe = KorvaneTest::wavFile(1, 100000, 16, std::string(400, '\0'));
  // 72000 samples, 2 channels and 2 bytes each give the 288000 that the findings quote. The 576
  // bytes of data last 2 ms, as do the 400 bytes of the slower sound, so the rate differs but not
  // the length.
  const std::string fast = KorvaneTest::wavFile(2, 72000, 16, std::string(576, '\0'));
  // The sounds are pointers to the two strings above, which outlive the table. The first case sits
  // exactly on the limit of 200000 and must give no finding. Names in soundFindings stand in the
  // order the checks report them: music of the faction first, then sounds of its units.
  const struct {
    const std::string *music;
    const std::string *selection;
    const std::string *command;
    std::vector<std::string> soundFindings;
  } cases[] = {
      {&safe, &safe, &safe, {}},
      {&fast, &safe, &fast, {"music", "order"}},
      {&safe, &fast, &safe, {"select"}},
  };
  // Numbers the roots so that no case sees the files of another. It is raised while the root is
  // named, so the failure message counts from one: the case in bitrates0 is reported as 1.
  int run = 0;
  for (const auto &c : cases) {
    const std::string root = useFreshRoot("bitrates" + std::to_string(run++));
    const std::string broken = root + "techs/brightmoor/factions/broken/";
    KorvaneTest::writeFile(broken + "music/theme.wav", *c.music);
    KorvaneTest::writeFile(broken + "units/digger/sounds/select.wav", *c.selection);
    KorvaneTest::writeFile(broken + "units/digger/sounds/order.wav", *c.command);
    load(root, "brightmoor", {"broken"});

    // The texts are built inside the loop because they quote the full path of the sound, which
    // changes with the root.
    Texts expected;
    for (const std::string &sound : c.soundFindings) {
      if (sound == "music") {
        expected.push_back(
            "The Faction [broken] has the music [" + broken +
            "music/theme.wav]\nwhich has a bitrate of [288000] which may cause some sound "
            "drivers to crash, please use a bitrate of 200000 or less!");
      } else {
        expected.push_back("The Unit [digger] in Faction [broken] has the sound [" + broken +
                           "units/digger/sounds/" + sound +
                           ".wav]\nwhich has a bitrate of [288000] which may cause some sound "
                           "drivers to crash, please use a bitrate of 200000 or less!");
      }
    }
    // The faction keeps its other faults in every case, so only findings that mention a bit rate
    // are compared.
    Texts soundFindings;
    for (const std::string &finding : tree->validateFactionTypes()) {
      if (finding.find("bitrate") != std::string::npos) soundFindings.push_back(finding);
    }
    EXPECT_EQ(soundFindings, expected) << run;
  }
}

// A faction "edited" of the knight and a squire, whose knight loads against another faction type
// that holds what it names: the names it refers to are then missing from its own faction, as
// loading would never let them be.
class EditedFactionTest : public TechDataTest::UnitDataFixture {
 protected:
  // The knight comes first in edited, since loadKnight takes unit type 0. Archer, tower and lore
  // exist only in other, which makes them the names that edited will lack.
  void SetUp() override {
    UnitDataFixture::SetUp();
    TechTypeBuilder::nameFaction(edited, "edited", {"knight", "squire"});
    TechTypeBuilder::nameFaction(other, "other", {"archer", "knight", "tower"}, {"lore"});
  }

  // Writes the knight's file, then loads it into the unit type that edited already holds. The
  // result refers to that same unit type, so a later change to it is seen when edited is checked.
  UnitType &loadKnight(const TechDataTest::UnitFile &file) {
    writeUnit(file);
    UnitType &knight = TechTypeBuilder::unitType(edited, 0);
    // Passing other here, not edited, is what lets the load find archer, tower and lore.
    knight.loaddd(0, factionDir + "units/knight", tree.get(), tree->getPath(), &other,
                  &gameChecksum, &treeChecksum, files);
    return knight;
  }

  // Only edited is checked; other serves to resolve names during the load.
  FactionType edited;
  FactionType other;
};

TEST_F(EditedFactionTest, NamesMissingFromTheFactionAndANegativeVariation) {
  using TechDataTest::commandXml;
  using TechDataTest::skillXml;
  TechDataTest::UnitFile file;
  file.parameterEdits = {"<unit-requirements><unit name=\"archer\"/></unit-requirements>"};
  // Commands refer to skills by name, so each command below needs its skill here: build uses
  // raise, repair uses mend, and so on.
  file.skills = std::string(TechDataTest::requiredSkills) + skillXml("move", "walk") +
                skillXml("build", "raise") + skillXml("repair", "mend") +
                skillXml("morph", "turn") + skillXml("produce", "train") +
                skillXml("attack", "strike",
                         "<attack-strenght value=\"20\"/><attack-var value=\"2\"/>"
                         "<attack-range value=\"1\"/><attack-type value=\"sword\"/>"
                         "<attack-start-time value=\"0.5\"/>"
                         "<attack-fields><field value=\"land\"/></attack-fields>"
                         "<unit value=\"squire\" amount=\"1\"/>"
                         "<projectile value=\"false\"/><splash value=\"false\"/>");
  file.commands =
      commandXml("build",
                 {"<upgrade-requirements><upgrade name=\"lore\"/></upgrade-requirements>",
                  "<move-skill value=\"walk\"/>", "<build-skill value=\"raise\"/>",
                  "<buildings><building name=\"tower\"/></buildings>",
                  "<start-sound enabled=\"false\"/>", "<built-sound enabled=\"false\"/>"}) +
      commandXml("repair", {"<repair-skill value=\"mend\"/>",
                            "<repaired-units><unit name=\"archer\"/></repaired-units>"}) +
      commandXml("morph", {"<morph-skill value=\"turn\"/>", "<morph-unit name=\"tower\"/>",
                           "<discount value=\"0\"/>"}) +
      // Producing itself does not count: a unit type is never its own producer.
      commandXml("produce",
                 {"<produce-skill value=\"train\"/>", "<produced-unit name=\"knight\"/>"}) +
      // The spawned squire counts as made.
      commandXml("attack", {"<move-skill value=\"walk\"/>", "<attack-skill value=\"strike\"/>"});
  UnitType &knight = loadKnight(file);
  // The file holds a valid variation of 2, and the negative one is set only after the load has
  // succeeded.
  TechTypeBuilder::setAttackVar(knight, "strike", -3);

  const std::string prefix = "The Unit [knight] in Faction [edited] has the ";
  // Commands are reported in file order, then required units, then the missing producer, and skill
  // values last. Nothing is said of the squire, because the knight's attack skill spawns it.
  EXPECT_EQ(edited.validateFactionType(),
            (Texts{prefix + "command [build]\nwhich has upgrade requirement [lore] but there are "
                            "no units able to perform the upgrade!",
                   prefix + "command [build]\nwhich can build the Unit [tower] but the Unit to be "
                            "built does not exist in this faction!",
                   prefix + "command [repair]\nwhich can repair the Unit [archer] but the Unit to "
                            "be repaired does not exist in this faction!",
                   prefix + "command [morph]\nwhich can morph into the Unit [tower] but the Unit "
                            "to be morphed to does not exist in this faction!",
                   prefix + "required Unit [archer]\nbut the required unit does not exist in this "
                            "faction!",
                   "The Unit [knight] in Faction [edited] has no other units that can produce, "
                   "build or morph into it in this faction!",
                   prefix + "skill [strike] with an INVALID attack var value which is < 0 [-3]!"}));
  // Lore belongs to other, so it shows up above through the build command but not here as an
  // upgrade without a researcher.
  EXPECT_TRUE(edited.validateFactionTypeUpgradeTypes().empty()) << "edited has no upgrades";
}

TEST_F(EditedFactionTest, ResourcesTheTreeLacksByName) {
  using TechDataTest::commandXml;
  using TechDataTest::skillXml;
  TechDataTest::UnitFile file;
  // Food is required as well but stays in the list checked later, so it shows that only the absent
  // resource is reported.
  file.parameterEdits = {
      "<resource-requirements><resource name=\"ore\" amount=\"5\"/>"
      "<resource name=\"food\" amount=\"1\"/></resource-requirements>",
      "<resources-stored><resource name=\"ore\" amount=\"50\"/></resources-stored>"};
  file.skills = std::string(TechDataTest::requiredSkills) + skillXml("move", "walk") +
                skillXml("harvest", "dig");
  file.commands = commandXml(
      "harvest", {"<move-skill value=\"walk\"/>", "<harvest-skill value=\"dig\"/>",
                  "<stop-loaded-skill value=\"stand\"/>", "<move-loaded-skill value=\"walk\"/>",
                  "<harvested-resources><resource name=\"timber\"/><resource name=\"ore\"/>"
                  "</harvested-resources>",
                  "<max-load value=\"5\"/>", "<hits-per-unit value=\"1\"/>"});
  loadKnight(file);

  // The knight is loaded with the full tree; only the list handed to the check lacks ore. The
  // unit's own references are therefore intact, and the finding comes from comparing against this
  // list.
  std::vector<const ResourceType *> withoutOre;
  for (int i = 0; i < tree->getResourceTypeCount(); ++i) {
    if (tree->getResourceType(i)->getName() != "ore")
      withoutOre.push_back(tree->getResourceType(i));
  }
  const std::string prefix = "The Unit [knight] in Faction [edited] has the ";
  const std::string missing = "]\nbut there are no such resources in this tech!";
  // One finding for each place that names ore: requirement, storage and harvest command. Timber,
  // listed before ore in the same command, gives none.
  EXPECT_EQ(
      edited.validateFactionTypeResourceTypes(withoutOre),
      (Texts{prefix + "resource req [ore" + missing, prefix + "stored resource [ore" + missing,
             prefix + "command [harvest] which can harvest the resource [ore" + missing}));
  std::vector<const ResourceType *> all;
  for (int i = 0; i < tree->getResourceTypeCount(); ++i) all.push_back(tree->getResourceType(i));
  EXPECT_TRUE(edited.validateFactionTypeResourceTypes(all).empty());
  // Among the resources written above, timber appears only in the harvest command, so harvesting
  // alone counts as use.
  EXPECT_TRUE(edited.usesResourceType(tree->getResourceType("timber")));
  EXPECT_FALSE(edited.usesResourceType(tree->getResourceType("housing")));
}

}  // namespace
