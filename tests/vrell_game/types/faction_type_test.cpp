// Faction types: the lookups by name with the listing of a failed search, the names of the
// computer player's static values, and the fixture tree loaded whole and headless: faction red
// complete, blue a link into the tree "frostvale", the observer without a folder; then one edit
// of the fixture per fault, each reaching the caller as one chain of messages.
#include "types/faction_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graphics/unit_particle_type.h"
#include "match_kit/tech_type_builder.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "tech_data_support.h"
#include "types/attack_skill_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::TechTypeBuilder;
using KorvaneTest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

TEST(FactionTypeLookup, TypesAreFoundByTheirUntranslatedName) {
  FactionType faction;
  // The position in each list becomes the index and, for units, the id: "archer" is 0 and "knight"
  // is 1. No translation exists for "north", so both forms of the faction's name agree.
  TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight"}, {"sharp_blades"});
  EXPECT_EQ(faction.getName(), "north");
  EXPECT_EQ(faction.getName(true), "north");
  EXPECT_EQ(faction.getUnitTypeCount(), 2);
  // Comparing pointers shows that the lookup by name returns the faction's own object, the same
  // one the index reaches, and not an equal copy.
  EXPECT_EQ(faction.getUnitType("knight"), faction.getUnitType(1));
  EXPECT_EQ(faction.getUnitType("knight")->getId(), 1);
  EXPECT_EQ(faction.getUpgradeType("sharp_blades"), faction.getUpgradeType(0));
}

// The first case asks for "Knight" where the faction has "knight", so it also shows that the
// search respects upper and lower case.
TEST(FactionTypeLookup, AFailedSearchIsListedOnStandardOutputAndThrown) {
  FactionType faction;
  TechTypeBuilder::nameFaction(faction, "north", {"archer", "knight"}, {"sharp_blades"});
  // The listing is a regular expression, hence the escaped brackets, while the error is plain text
  // that the message must begin with. The function name is needed apart because each printed line
  // carries it in its location prefix.
  const struct {
    std::function<void()> lookup;
    const char *function;
    const char *listing;
    const char *error;
  } cases[] = {
      {[&] { faction.getUnitType("Knight"); }, "getUnitType",
       " scanning \\[Knight\\] size = 2\n@ scanning \\[Knight\\] idx = 0 \\[archer\\]\n"
       "@ scanning \\[Knight\\] idx = 1 \\[knight\\]\n",
       "Unit type not found: [Knight] in faction type [north]"},
      {[&] { faction.getUpgradeType("smithing"); }, "getUpgradeType",
       " scanning \\[smithing\\] size = 1\n@ scanning \\[smithing\\] idx = 0 \\[sharp_blades\\]\n",
       "Upgrade type not found: [smithing] in faction type [north]"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    // errorOf turns the exception into text, so control always reaches the next line, where the
    // capture of standard output is ended.
    const std::string error = KorvaneTest::errorOf(c.lookup);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(error, StartsWith(c.error));
    // "@" stands for the location prefix of every line.
    const std::string location =
        std::string("In \\[faction_type\\.cpp::Vrell::Game::FactionType::") + c.function +
        " Line: \\d+\\]";
    // The listing's first line has no "@", as its prefix is put in front here; the later lines get
    // theirs in the loop. For "Knight" that makes three prefixed lines: one with the size and one
    // for each of the two units.
    std::string pattern = location + c.listing;
    // Searching from the start each time comes to an end because the inserted location holds no
    // "@" of its own.
    for (std::size_t at = pattern.find('@'); at != std::string::npos; at = pattern.find('@')) {
      pattern.replace(at, 1, location);
    }
    // regex_match has to cover the whole output, so an extra, missing or reordered line fails the
    // case. The line number in the prefix is left open as any digits, which keeps the test
    // independent of edits to the source.
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << out;
  }
}

TEST(FactionTypeLookup, StaticValueNamesAreExact) {
  const char *names[] = {"MaxBuildRadius",
                         "MinMinWarriors",
                         "MinMinWarriorsExpandCpuEasy",
                         "MinMinWarriorsExpandCpuMega",
                         "MinMinWarriorsExpandCpuUltra",
                         "MinMinWarriorsExpandCpuNormal",
                         "MaxMinWarriors",
                         "MaxExpansions",
                         "VillageRadius",
                         "MinStaticResourceCount",
                         "ScoutResourceRange",
                         "MinWorkerAttackersHarvesting",
                         "MinBuildSpacing"};
  // The array order is the enum order, so each of the 13 names must parse to its own index:
  // "MaxBuildRadius" to 0, "MinStaticResourceCount" to 9 and "MinBuildSpacing" to 12.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(parseAIBehaviorStaticValueCategory(names[i]), i);
  // Near misses: a different first letter case, no text, and a trailing space. None of them may be
  // trimmed or folded into a known name.
  for (const char *unknown : {"maxBuildRadius", "", "MinBuildSpacing "}) {
    try {
      parseAIBehaviorStaticValueCategory(unknown);
      ADD_FAILURE() << unknown;
    } catch (const Shared::Platform::korvane_runtime_error &) {
      // This handler has to stand before the one for std::runtime_error: the first matching
      // handler wins, so a more general one placed earlier would hide the program's own type.
      ADD_FAILURE() << "a plain runtime error, not the program's own";
    } catch (const std::runtime_error &e) {
      // The text is compared whole here, without a line break at the end; when the same failure
      // comes through a faction load, the chain of messages puts one after it.
      EXPECT_EQ(std::string(e.what()), std::string("unknown enum lookup [") + unknown + "]");
    }
  }
}

using FactionLoadTest = TechDataTest::TreeLoadFixture;

// A set iterates in sorted order, and "*" sorts before the letters, so the observer comes first,
// then blue, then red.
const std::set<std::string> matchFactions = {"*Observer*", "blue", "red"};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What one unit file records: the file under its folder, and each named file (as written)
// under the unit file. A leading slash is dropped in front of the folder.
void expectUnit(LoadedFileList &expected, const std::string &unitsFolder, const std::string &unit,
                const std::vector<std::string> &named) {
  // The folder passed in must already end in a slash, since the unit's name is appended directly:
  // "…/units/" and "hall" give "…/units/hall/hall.xml".
  const std::string folder = unitsFolder + unit + "/";
  const std::string xml = folder + unit + ".xml";
  expected[xml] = {{folder, folder}};
  for (const std::string &asWritten : named) {
    const std::string relative = asWritten[0] == '/' ? asWritten.substr(1) : asWritten;
    // The key is the path without the leading slash, but the recorded value keeps it. For the
    // soldier, "/images/cancel.bmp" is filed under "images/cancel.bmp" in the unit's folder.
    // Appending, rather than assigning, lets a file named twice hold two entries in the order of
    // the names.
    expected[folder + relative].emplace_back(xml, asWritten);
  }
}

TEST_F(FactionLoadTest, TheWholeTreeLoadsHeadless) {
  // The flag is static and shared by the whole program, so it is set before the load that is to
  // run without display or sound.
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("whole");
  load(root, "brightmoor", matchFactions);
  // Fatal on purpose: the lookups by name below would have little meaning if one of the three
  // requested factions were absent.
  ASSERT_EQ(tree->getTypeCount(), 3);
  const std::string techs = root + "techs/";

  // The observer: no folder, nothing loaded.
  const FactionType *observer = tree->getTypeByName("*Observer*");
  EXPECT_EQ(observer->getPersonalityType(), 1);
  EXPECT_EQ(observer->getUnitTypeCount(), 0);
  EXPECT_EQ(observer->getUpgradeTypeCount(), 0);
  EXPECT_EQ(observer->getStartingUnitCount(), 0);
  EXPECT_EQ(observer->getStartingResourceCount(), 0);
  EXPECT_EQ(observer->getMusic(), nullptr);
  EXPECT_FALSE(observer->isLinked());

  // Blue comes from frostvale, under its own name; without "ai-behavior" it sets nothing.
  const FactionType *blue = tree->getTypeByName("blue");
  EXPECT_TRUE(blue->isLinked());
  EXPECT_EQ(blue->getPersonalityType(), 0);
  ASSERT_EQ(blue->getUnitTypeCount(), 1);
  const UnitType *scout = blue->getUnitType("scout");
  EXPECT_EQ(scout->getField(), fAir);
  EXPECT_EQ(blue->getStartingUnit(0), scout);
  EXPECT_EQ(blue->getStartingUnitAmount(0), 2);
  EXPECT_EQ(blue->getMusic(), nullptr) << "music off needs no path";
  // Keys 0 to 12 have names and 13 lies just past them; all give the largest int, which is how a
  // value that was never set reads. The next line shows the same for a key far outside the range.
  for (int key = 0; key < 14; ++key) EXPECT_EQ(blue->getAIBehaviorStaticValue(key), 2147483647);
  EXPECT_EQ(blue->getAIBehaviorStaticValue(99), 2147483647);
  EXPECT_TRUE(blue->getAIBehaviorUnits(aibcWorkerUnits).empty());
  EXPECT_TRUE(blue->getAIBehaviorUpgrades().empty());

  // Red: ids follow the sorted folders.
  const FactionType *red = tree->getTypeByName("red");
  EXPECT_EQ(red->getName(true), "Crimson Host");
  EXPECT_FALSE(red->isLinked());
  ASSERT_EQ(red->getUnitTypeCount(), 4);
  const char *units[] = {"hall", "soldier", "tower", "worker"};
  // Sorting by folder name gives hall 0, soldier 1, tower 2 and worker 3, whatever order the file
  // system returns. The index and the id must agree.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(red->getUnitType(i)->getName(), units[i]);
    EXPECT_EQ(red->getUnitType(i)->getId(), i);
  }
  ASSERT_EQ(red->getUpgradeTypeCount(), 2);
  EXPECT_EQ(red->getUpgradeType(0)->getName(), "iron_tools");
  EXPECT_EQ(red->getUpgradeType(1)->getName(), "sharp_blades");
  // These pointers are compared below with what commands, starting units and hints refer to, which
  // shows that all references lead to the faction's single object for each unit.
  const UnitType *hall = red->getUnitType("hall");
  const UnitType *soldier = red->getUnitType("soldier");
  const UnitType *tower = red->getUnitType("tower");
  const UnitType *worker = red->getUnitType("worker");

  // The worker: its skills and commands, first of each class.
  const struct {
    SkillClass skillClass;
    const char *skill;  // null: none of the class
  } workerSkills[] = {{scStop, "rest"},       {scMove, "walk"},      {scAttack, nullptr},
                      {scBuild, "construct"}, {scHarvest, "gather"}, {scRepair, "mend"},
                      {scBeBuilt, nullptr},   {scProduce, nullptr},  {scUpgrade, nullptr},
                      {scMorph, nullptr},     {scDie, "perish"},     {scFogOfWar, nullptr}};
  // The table gives an expectation for each skill class it names, the absent ones included, so a
  // skill filed under a wrong class shows up twice: as missing in one row and as unexpected in
  // another.
  for (const auto &s : workerSkills) {
    const SkillType *first = worker->getFirstSkillTypeOfClass(s.skillClass);
    if (s.skill == nullptr) {
      EXPECT_EQ(first, nullptr) << s.skillClass;
    } else {
      ASSERT_NE(first, nullptr) << s.skillClass;
      EXPECT_EQ(first->getName(), s.skill);
    }
  }
  ASSERT_EQ(worker->getCommandTypeCount(), 6);
  const CommandClass workerCommands[] = {ccStop,    ccMove,   ccBuild,
                                         ccHarvest, ccRepair, ccHarvestEmergencyReturn};
  // The worker has one command of each class, so the first of a class has to be the command at
  // that index.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(worker->getCommandType(i)->getClass(), workerCommands[i]);
    EXPECT_EQ(worker->getFirstCommandTypeOfClass(workerCommands[i]), worker->getCommandType(i));
  }
  // The last command is one shared object with the fixed id -10, so its id differs from its index
  // 5. The lookup by id must therefore compare ids and not use them as positions; for the command
  // with id 4 the two agree.
  EXPECT_EQ(worker->getCommandType(5)->getId(), -10);
  EXPECT_EQ(worker->getCommandTypeById(-10), sharedHarvestEmergencyReturnCommandType);
  EXPECT_EQ(worker->getCommandTypeById(4), worker->getCommandType(4));
  EXPECT_EQ(worker->getFirstCommandTypeOfClass(ccAttack), nullptr);
  EXPECT_TRUE(worker->isOfClass(ucWorker));
  const auto *build = dynamic_cast<const BuildCommandType *>(worker->getCommandType(2));
  // The buildings keep their order in the file. The hall and the tower are the same objects as in
  // the faction's list, so a command may refer to units whose files are read at another point of
  // the load.
  ASSERT_EQ(build->getBuildingCount(), 2);
  EXPECT_EQ(build->getBuilding(0), hall);
  EXPECT_EQ(build->getBuilding(1), tower);
  const auto *harvest = dynamic_cast<const HarvestCommandType *>(worker->getCommandType(3));
  EXPECT_TRUE(harvest->canHarvest(tree->getResourceType("timber")));
  EXPECT_EQ(harvest->getMaxLoad(), 10);
  EXPECT_EQ(harvest->getHitsPerUnit(), 2);
  const CommandType *repair = worker->getCommandType(4);
  // Requirements are resolved to the faction's own unit and upgrade objects. The repair command is
  // then also the one found when asking for a command that can repair the tower.
  EXPECT_EQ(repair->getUnitReq(0), hall);
  EXPECT_EQ(repair->getUpgradeReq(0), red->getUpgradeType("iron_tools"));
  EXPECT_EQ(worker->getFirstRepairCommand(tower), repair);

  // The hall: be built, produce twice, upgrade twice, morph.
  EXPECT_TRUE(hall->isOfClass(ucBuilding));
  // Commands 0 and 1 produce, 2 and 3 upgrade, and 4 morphs, so with two commands of a class the
  // lookup must return the lower index.
  EXPECT_EQ(hall->getFirstCommandTypeOfClass(ccProduce), hall->getCommandType(0));
  EXPECT_EQ(hall->getCommandType(1)->getProduced(), soldier);
  // Both units and upgrades can be produced, so the result is a pointer to their common base; the
  // cast brings the expected upgrade to that same type before comparing.
  EXPECT_EQ(hall->getFirstCommandTypeOfClass(ccUpgrade)->getProduced(),
            static_cast<const ProducibleType *>(red->getUpgradeType("iron_tools")));
  const auto *morph = dynamic_cast<const MorphCommandType *>(hall->getCommandType(4));
  EXPECT_EQ(morph->getMorphUnit(), tower);
  EXPECT_EQ(morph->getDiscount(), 25);
  EXPECT_TRUE(morph->getIgnoreResourceRequirements());
  EXPECT_EQ(hall->getMaxUnitCount(), 1);
  EXPECT_TRUE(hall->getMeetingPoint());
  EXPECT_TRUE(hall->getProperty(pBurnable));
  // The three colour parts are exact in binary, so the vectors can be compared without a
  // tolerance.
  EXPECT_EQ(hall->getLightColor(), Shared::Graphics::Vec3f(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(hall->getStoredAmount(tree->getResourceType("timber")), 800);
  EXPECT_EQ(hall->getCost(tree->getResourceType("ore"))->getAmount(), 50);

  // The soldier: an attack with a projectile, a splash and a shared attack boost.
  EXPECT_TRUE(soldier->isOfClass(ucWarrior));
  const auto *attack =
      dynamic_cast<const AttackSkillType *>(soldier->getFirstSkillTypeOfClass(scAttack));
  // The cast gives null if the skill is absent or of another type; stopping here keeps the
  // following lines from reading through it.
  ASSERT_NE(attack, nullptr);
  EXPECT_NE(attack->getProjParticleType(), nullptr);
  EXPECT_TRUE(attack->getSplash());
  EXPECT_EQ(attack->getSplashRadius(), 2);
  EXPECT_NE(attack->getSplashParticleType(), nullptr);
  EXPECT_TRUE(attack->isAttackBoostEnabled());
  EXPECT_EQ(attack->getAttackBoost()->getName(), "rally");
  EXPECT_EQ(attack->getAttackBoost()->getRadius(), 4) << "from the unit's shared boost";
  // The lookup takes the field of the target: the attack command at index 2 serves against air,
  // and the attack from a standstill at index 3 against land.
  EXPECT_EQ(soldier->getFirstAttackCommand(fAir), soldier->getCommandType(2));
  EXPECT_EQ(soldier->getFirstAttackStoppedCommand(fLand), soldier->getCommandType(3));
  EXPECT_TRUE(soldier->getCommandType(1)->hasFogOfWarSkillType("stand"));
  EXPECT_EQ(soldier->getCountInVictoryConditions(), 2);
  EXPECT_FALSE(soldier->getCountUnitKillInStats());
  EXPECT_FALSE(soldier->getRotationAllowed());
  EXPECT_EQ(soldier->getLevelByName("elite")->getKills(), 10);
  ASSERT_EQ(soldier->getDamageParticleSystemTypes().size(), 1u);
  EXPECT_TRUE(soldier->getDamageParticleSystemTypes()[0]->getMinmaxIsPercent());

  // The tower's footprint: rows 110, 000, 000 seen in the four facings.
  const std::pair<int, int> firstCells[4][2] = {
      {{0, 0}, {1, 0}}, {{0, 1}, {0, 2}}, {{1, 2}, {2, 2}}, {{2, 0}, {2, 1}}};
  // Each further facing moves a cell (x, y) to (y, 2 - x) on this 3 by 3 footprint. The cell (1,
  // 0) goes to (0, 1), then (1, 2), then (2, 1), and (0, 0) goes to (0, 2), then (2, 2), then (2,
  // 0).
  for (int facing = 0; facing < 4; ++facing) {
    int count = 0;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        if (!tower->getCellMapCell(x, y, facing)) continue;
        ++count;
        EXPECT_TRUE(std::make_pair(x, y) == firstCells[facing][0] ||
                    std::make_pair(x, y) == firstCells[facing][1])
            << facing << ": " << x << ", " << y;
      }
    }
    // Each position is visited once and each occupied one was checked against the expected pair,
    // so a count of 2 means that both cells are set and no others.
    EXPECT_EQ(count, 2) << facing;
  }

  // Starting resources and units in file order, music, the computer player's hints.
  ASSERT_EQ(red->getStartingResourceCount(), 3);
  EXPECT_EQ(red->getStartingResource(1)->getType(), tree->getResourceType("timber"));
  EXPECT_EQ(red->getStartingResourceAmount(tree->getResourceType("ore")), 500);
  EXPECT_EQ(red->getStartingResourceAmount(tree->getResourceType("food")), 20);
  // Crystal is a resource of the tree but not among red's starting resources; the answer is 0 and
  // not an error.
  EXPECT_EQ(red->getStartingResourceAmount(tree->getResourceType("crystal")), 0);
  ASSERT_EQ(red->getStartingUnitCount(), 2);
  EXPECT_EQ(red->getStartingUnit(0), worker);
  EXPECT_EQ(red->getStartingUnitAmount(0), 3);
  EXPECT_EQ(red->getStartingUnit(1), hall);
  ASSERT_NE(red->getMusic(), nullptr);
  const std::string redFolder = techs + "brightmoor/factions/red/";
  EXPECT_EQ(red->getMusic()->getFileName(), redFolder + "music/red_theme.ogg");
  EXPECT_EQ(red->getAIBehaviorStaticValue(aibsvcMinStaticResourceCount), 7)
      << "the static entry overrides the attribute";
  // A static entry may use a bare number as its key, even one without a name: 99 holds 4 for red,
  // while blue, which sets nothing, gives the largest int for it.
  EXPECT_EQ(red->getAIBehaviorStaticValue(99), 4);
  EXPECT_EQ(red->getAIBehaviorStaticValue(aibsvcMaxBuildRadius), 30);
  EXPECT_EQ(red->getAIBehaviorStaticValue(aibsvcVillageRadius), 2147483647);
  using UnitList = std::vector<std::pair<const UnitType *, int>>;
  // The worker appears twice, with 4 and with 2: repeated entries are kept apart in their order,
  // neither merged nor added up.
  EXPECT_EQ(red->getAIBehaviorUnits(aibcWorkerUnits), (UnitList{{worker, 4}, {worker, 2}}));
  EXPECT_EQ(red->getAIBehaviorUnits(aibcWarriorUnits), (UnitList{{soldier, 6}}));
  EXPECT_TRUE(red->getAIBehaviorUnits(aibcResourceProducerUnits).empty());
  EXPECT_EQ(red->getAIBehaviorUnits(aibcBuildingUnits), (UnitList{{hall, 1}, {tower, 2}}));
  EXPECT_EQ(red->getAIBehaviorUpgrades(),
            (std::vector<const UpgradeType *>{red->getUpgradeType(0), red->getUpgradeType(1)}));
  // Being defined in the tree is not enough to count as used. Crystal and housing exist there, but
  // nothing in red that this query looks at refers to them.
  EXPECT_TRUE(red->usesResourceType(tree->getResourceType("food"))) << "a cost";
  EXPECT_TRUE(red->usesResourceType(tree->getResourceType("timber"))) << "a cost and harvested";
  EXPECT_FALSE(red->usesResourceType(tree->getResourceType("crystal")));
  EXPECT_FALSE(red->usesResourceType(tree->getResourceType("housing")));
  EXPECT_THAT(red->toString(), StartsWith("Faction Name: red\nUnit Type List count = 4\n"
                                          "Unit Name: [hall] id = 0 maxHp = 1000"));
  EXPECT_THAT(red->toString(), HasSubstr("\nUpgrade Type List count = 2\nindex: 0 "));

  // Every file read or named, with the places that referred to it.
  LoadedFileList expected = files;
  for (auto entry = expected.begin(); entry != expected.end();) {
    // The resources and the tech file are the tree test's; the factions' entries are built here.
    entry = entry->first.find("/factions/") == std::string::npos &&
                    entry->first.find("/frostvale/") == std::string::npos
                ? std::next(entry)
                : expected.erase(entry);
  }
  const std::string redUnits = redFolder + "units/";
  // The names stand for what the hall's file refers to. Each one must be in the record with
  // hall.xml as its source, or the comparison at the end fails.
  expectUnit(expected, redUnits, "hall",
             {"images/hall.bmp", "images/cancel.bmp", "images/flag.bmp", "images/train_worker.bmp",
              "images/train_soldier.bmp", "images/research_tools.bmp", "images/research_blades.bmp",
              "images/fortify.bmp"});
  expectUnit(expected, redUnits, "soldier",
             {"particles/smoke.xml", "images/soldier.bmp", "/images/cancel.bmp", "sounds/aye.wav",
              "sounds/at_once.wav", "images/hold.bmp", "images/march.bmp", "images/attack.bmp",
              "images/guard.bmp", "images/defect.bmp"});
  const std::string soldierXml = redUnits + "soldier/soldier.xml";
  // A particle file records itself under its parent loader before the parent names it; the
  // attack's particle files only record themselves.
  Pairs &smoke = expected[redUnits + "soldier/particles/smoke.xml"];
  // The entry made by expectUnit is already there, so the self-reference goes in front of it. The
  // list then reads soldier.xml with soldier.xml, followed by soldier.xml with
  // "particles/smoke.xml"; the order counts because the lists are compared element by element.
  smoke.insert(smoke.begin(), {soldierXml, soldierXml});
  expected[redUnits + "soldier/particles/bolt.xml"] = {{soldierXml, soldierXml}};
  expected[redUnits + "soldier/particles/burst.xml"] = {{soldierXml, soldierXml}};
  expectUnit(expected, redUnits, "tower", {"images/tower.bmp", "images/cancel.bmp"});
  expectUnit(expected, redUnits, "worker",
             {"images/worker.bmp", "images/cancel.bmp", "sounds/ready.wav", "images/halt.bmp",
              "images/go.bmp", "images/build.bmp", "sounds/hammer.wav", "images/gather.bmp",
              "images/repair.bmp"});
  // An upgrade folder is laid out alike for both: its own file, an image with the upgrade's name,
  // and a cancel image. The file is recorded under its folder, the images under the file.
  for (const char *upgrade : {"iron_tools", "sharp_blades"}) {
    const std::string folder = redFolder + "upgrades/" + upgrade + "/";
    const std::string xml = folder + upgrade + ".xml";
    expected[xml] = {{folder, folder}};
    expected[folder + "images/" + upgrade + ".bmp"] = {
        {xml, std::string("images/") + upgrade + ".bmp"}};
    expected[folder + "images/cancel.bmp"] = {{xml, "images/cancel.bmp"}};
  }
  // Red is no link, so its file is recorded once; blue's linked file below appears twice.
  expected[redFolder + "red.xml"] = {{redFolder, redFolder}};
  expected[redFolder + "music/red_theme.ogg"] = {{redFolder + "red.xml", "music/red_theme.ogg"}};
  // The link: its own file once, the linked file for the link step and for the load.
  const std::string linkFolder = techs + "brightmoor/factions/blue/";
  const std::string blueFolder = techs + "frostvale/factions/blue/";
  expected[linkFolder + "blue.xml"] = {{linkFolder, linkFolder}};
  expected[blueFolder + "blue.xml"] = {{blueFolder, blueFolder}, {blueFolder, blueFolder}};
  expectUnit(expected, blueFolder + "units/", "scout",
             {"images/cancel.bmp", "images/hover.bmp", "images/fly.bmp"});
  // The linked faction's common data is its own tree's.
  const std::string scoutImage = techs + "frostvale//commondata//scout.bmp";
  // The path is used as the record's key exactly as it was put together, double slashes included,
  // so it must not be tidied here. It lies outside the unit's folder, which is why it is not
  // passed to expectUnit: that would put the folder in front.
  expected[scoutImage] = {{blueFolder + "units/scout/scout.xml", scoutImage}};
  // Comparing the whole record also catches a file that was read or named without being expected,
  // not just one that is absent.
  EXPECT_EQ(files, expected);
}

TEST_F(FactionLoadTest, LinksAreFollowedUntilAFullFactionFile) {
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("chain");
  const std::string techs = root + "techs/";
  // brightmoor's blue links to frostvale, whose blue now links to glacier.
  fs::create_directories(techs + "glacier/factions");
  // The copy must be made before the next step overwrites frostvale's blue.xml; afterwards it
  // would carry the link to glacier instead of the full faction. Only the parent folder is created
  // beforehand, since the copy creates "blue" itself.
  fs::copy(techs + "frostvale/factions/blue", techs + "glacier/factions/blue",
           fs::copy_options::recursive);
  writeFile(techs + "frostvale/factions/blue/blue.xml",
            "<link><techtree name=\"glacier\"/></link>");
  load(root, "brightmoor", {"blue"});
  const FactionType *blue = tree->getTypeByName("blue");
  EXPECT_TRUE(blue->isLinked());
  ASSERT_EQ(blue->getUnitTypeCount(), 1);
  const std::string glacierBlue = techs + "glacier/factions/blue/";
  const std::string frostvaleBlue = techs + "frostvale/factions/blue/";
  // Both files behind the first link are recorded twice under their own folder, the one in the
  // middle as well as the final one.
  EXPECT_EQ(files[frostvaleBlue + "blue.xml"],
            (Pairs{{frostvaleBlue, frostvaleBlue}, {frostvaleBlue, frostvaleBlue}}));
  EXPECT_EQ(files[glacierBlue + "blue.xml"],
            (Pairs{{glacierBlue, glacierBlue}, {glacierBlue, glacierBlue}}));
  // The units come only from the end of the chain. Frostvale still has its scout folder on disk,
  // but its file must not be read once blue.xml there is a link.
  EXPECT_EQ(files.count(glacierBlue + "units/scout/scout.xml"), 1u);
  EXPECT_EQ(files.count(frostvaleBlue + "units/scout/scout.xml"), 0u);
}

// One edit of the fixture (paths below the brightmoor folder): from replaced by to; an empty from
// replaces the whole file, a null one removes the path.
struct Mutation {
  // The name also becomes part of the case's folder and selects the extra checks at the end of the
  // loop, so renaming a case means changing those comparisons too.
  const char *name;
  const char *file;
  const char *from;
  const char *to;
  // The message after "Error loading Faction Types: <brightmoor folder>\n"; "@" stands for the
  // brightmoor folder.
  std::string chain;
};

std::string withTree(std::string text, const std::string &tree) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, tree);
    // The search goes on behind the inserted path, so an "@" inside that path is not replaced
    // again and the loop cannot run forever.
    at += tree.size();
  }
  return text;
}

TEST_F(FactionLoadTest, EachFaultReachesTheCallerAsOneChainOfMessages) {
  Shared::Platform::RuntimeFlags::headless = true;
  // A unit file's fault, wrapped by its faction and its unit.
  const auto unit = [](const char *name, const std::string &cause) {
    // Two wrappers come before the cause, the faction's and the unit's. For "tower" the second
    // line ends in "units/tower/tower.xml", and the cause follows on the next line.
    return "Error loading units: @factions/red/\nError loading UnitType: @factions/red/units/" +
           std::string(name) + "/" + name + ".xml\n" + cause;
  };
  // The mutations keep raw pointers into these two strings, so they must be named objects that
  // live until the loop is over.
  const std::string worker = "factions/red/units/worker/worker.xml";
  const std::string tower = "factions/red/units/tower/tower.xml";
  // Each chain is only the beginning of the expected message, so it may stop where the rest is of
  // no interest. The count in the starting resources case comes from the edit: three resources
  // plus the added unit make 4 children, of which not all are named "resource".
  const Mutation mutations[] = {
      {"no die skill", worker.c_str(),
       "<type value=\"die\"/>\n\t\t\t<name value=\"perish\"/>\n\t\t\t<fade value=\"true\"/>",
       "<type value=\"stop\"/>\n\t\t\t<name value=\"perish\"/>",
       unit("worker", "Every unit must have at least one die skill: @" + worker + "\n")},
      {"a skill of another class", worker.c_str(), "<stop-skill value=\"rest\"/>",
       "<stop-skill value=\"walk\"/>", unit("worker", "Skill \"walk\" is not of class \"Stop\n")},
      {"an unknown skill", worker.c_str(), "<move-skill value=\"walk\"/>",
       "<move-skill value=\"run\"/>", unit("worker", "No skill named \"run\"\n")},
      {"an unknown command class", worker.c_str(), "<type value=\"repair\"/>",
       "<type value=\"fix\"/>", unit("worker", "Unknown class identifier: fix\n")},
      {"an unknown unit", worker.c_str(), "<building name=\"tower\"/>",
       "<building name=\"castle\"/>",
       unit("worker", "Unit type not found: [castle] in faction type [red]\n")},
      {"a cell-map row of the wrong length", tower.c_str(), "<row value=\"000\"/>",
       "<row value=\"0000\"/>",
       unit("tower", "Cellmap row has not the same length as unit size\n")},
      {"no field", tower.c_str(), "<field value=\"land\"/>", "",
       unit("tower", "Unit has no field: @" + tower + "\n")},
      {"an unknown property", tower.c_str(), "<properties/>",
       "<properties><property value=\"fireproof\"/></properties>",
       unit("tower", "Unknown property: fireproof\n")},
      {"a foreign child in the starting resources", "factions/red/red.xml",
       "<resource name=\"food\" amount=\"20\"/>",
       "<resource name=\"food\" amount=\"20\"/><unit name=\"hall\" amount=\"1\"/>",
       "Node \"starting-resources\" doesn't have 4 children named  \"resource\""},
      {"an unknown starting resource", "factions/red/red.xml", "name=\"timber\" amount=\"300\"",
       "name=\"gold\" amount=\"300\"", "Resource Type not found: gold\n"},
      {"an unknown starting unit", "factions/red/red.xml", "<unit name=\"hall\" amount=\"1\"/>",
       "<unit name=\"keep\" amount=\"1\"/>", "Unit type not found: [keep] in faction type [red]\n"},
      {"an unknown computer-player name", "factions/red/red.xml", "type-name=\"MaxBuildRadius\"",
       "type-name=\"maxBuildRadius\"", "unknown enum lookup [maxBuildRadius]\n"},
      {"music without its path", "factions/red/red.xml", " path=\"music/red_theme.ogg\"", "",
       "\"music\" node doesn't have a attribute named \"path\""},
      {"an upgrade's unknown unit", "factions/red/upgrades/sharp_blades/sharp_blades.xml",
       "<unit name=\"soldier\"/>", "<unit name=\"archer\"/>",
       "Error loading upgrades: @factions/red/\nError loading UpgradeType: "
       "@factions/red/upgrades/sharp_blades/sharp_blades.xml\nUnit type not found: [archer] in "
       "faction type [red]\n"},
      {"a link cycle", "../frostvale/factions/blue/blue.xml", "",
       "<link><techtree name=\"brightmoor\"/></link>",
       "The faction links come back to a faction file already read: @factions/blue/blue.xml -> "
       "@../frostvale/factions/blue/blue.xml -> @factions/blue/blue.xml\n"},
      {"a link into itself", "factions/blue/blue.xml", "frostvale", "brightmoor",
       "The faction links come back to a faction file already read: @factions/blue/blue.xml -> "
       "@factions/blue/blue.xml\n"},
      {"a link to a missing tech tree", "factions/blue/blue.xml", "frostvale", "nowhere",
       "The faction link @factions/blue/blue.xml names the tech tree [nowhere], which is in no "
       "data folder\n"},
      {"a link out of the data folders", "factions/blue/blue.xml", "frostvale",
       "../techs/frostvale",
       "The faction link @factions/blue/blue.xml names the tech tree [../techs/frostvale], which "
       "is in no data folder\n"},
      {"a missing faction", "factions/red", nullptr, nullptr, "In ["},
  };
  for (const Mutation &m : mutations) {
    SCOPED_TRACE(m.name);
    // Every case gets its own copy of the fixture, so one edit cannot influence the next case.
    const std::string root = useFreshRoot(std::string("faction_mutation_") + m.name);
    const std::string brightmoor = root + "techs/brightmoor/";
    TechDataTest::editFile(brightmoor + m.file, m.from, m.to);
    // A failed search prints its listing to standard output; capturing it keeps the test log
    // readable and lets the unknown unit case check it.
    testing::internal::CaptureStdout();
    const std::string error = errorOf([&] { load(root, "brightmoor", matchFactions); });
    const std::string printed = testing::internal::GetCapturedStdout();
    // The link cycle passes through frostvale, whose path is written from brightmoor's.
    std::string chain = withTree(m.chain, brightmoor);
    const std::string frostvale = brightmoor + "../frostvale/";
    // After the "@" is expanded, the cycle's middle path reads "techs/brightmoor/../frostvale/",
    // while the message has "techs/frostvale/". The replacement does not contain the text searched
    // for, so starting over each time ends. Other chains are left as they are.
    for (std::size_t at = chain.find(frostvale); at != std::string::npos;
         at = chain.find(frostvale)) {
      chain.replace(at, frostvale.size(), root + "techs/frostvale/");
    }
    EXPECT_THAT(error, StartsWith("Error loading Faction Types: " + brightmoor + "\n" + chain));
    // When the first and the last position agree, the marker does not occur a second time, so the
    // wrapping levels have not each added a trace of their own.
    EXPECT_EQ(error.find("Stack Trace:"), error.rfind("Stack Trace:")) << "one stack trace";
    if (std::string(m.name) == "an unknown unit") {
      // Red has four units, and the scan runs through to index 3, the worker, before it gives up.
      EXPECT_THAT(printed, HasSubstr(" scanning [castle] size = 4\n"));
      EXPECT_THAT(printed, HasSubstr(" scanning [castle] idx = 3 [worker]\n"));
    }
    if (std::string(m.name) == "a missing faction") {
      // The chain for this case is just "In [", because a location follows there; the path of the
      // absent file is therefore looked for anywhere in the message.
      EXPECT_THAT(error, HasSubstr(brightmoor + "factions/red/red.xml"));
    }
  }
}

TEST_F(FactionLoadTest, AFactionNameThatLeavesTheDataFoldersLoadsNothing) {
  const std::string root = useFreshRoot("names");
  const std::string brightmoor = root + "techs/brightmoor/";
  // Each of these but the last would reach a faction file: "../brightmoor/factions/red" from
  // the factions folder is red itself.
  const std::string names[] = {"../brightmoor/factions/red", "red/../red", "factions\\red",
                               std::string("re\0d", 4), ""};
  // The same names as they appear in the message: the NUL byte is written out as a backslash and a
  // zero, the others are unchanged. The explicit length 4 above is needed, as a plain literal
  // would end at the NUL and give "re".
  const std::string shown[] = {"../brightmoor/factions/red", "red/../red", "factions\\red",
                               "re\\0d", ""};
  // One root serves all five names, since nothing in the fixture is edited.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(shown[i]);
    const std::string error = errorOf([&] { load(root, "brightmoor", {names[i]}); });
    // The empty name gets the same message, although it holds none of the characters listed there.
    EXPECT_THAT(error, StartsWith("Error loading Faction Types: " + brightmoor +
                                  "\nThe faction name [" + shown[i] +
                                  "] is no plain folder name: it may not hold \"/\", \"\\\", "
                                  "\"..\" or a NUL byte\n"));
    // The refusal has to come before any reading: a name that leads back to red's folder must not
    // leave red.xml in the record.
    EXPECT_EQ(files.count(brightmoor + "factions/red/red.xml"), 0u);
  }
}

}  // namespace
