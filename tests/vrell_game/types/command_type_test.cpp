// Command types: the twelve classes as the factory makes them (clicks, queue policy, priority,
// path finder, text, the updater routine each step reaches), the shared harvest emergency
// return, and command elements of the knight's file read one edit at a time.
#include "types/command_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "support/game_context_fakes.h"
#include "support/test_support.h"
#include "types/attack_skill_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "unit_data_support.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using testing::StartsWith;

namespace {

// Takes command types straight from the factory and reads no unit file, so values that loading
// would set are seen in their first state, such as an empty name.
class CommandClassTest : public TechDataTest::TechDataFixture {
 protected:
  void SetUp() override {
    TechDataFixture::SetUp();
    useFreshRoot("command_classes");
  }
};

TEST_F(CommandClassTest, TheFactoryMakesEveryClassWithItsRules) {
  // The rows stand in the order of the CommandClass values, and two checks rest on that: the
  // registered names must come in this order, and a row's place must equal its class number. A new
  // class goes in at the place its enum value gives.
  const struct {
    const char *typeName;
    CommandClass commandClass;
    const char *text;
    ClickCount clicks;
    QueuePolicy queuePolicy;
    int priority;
    bool pathFinder;
    const char *routine;  // the updater routine each step reaches
  } classes[] = {
      {"stop", ccStop, "Stop", cOne, qNever, 100000, false, "updateStop"},
      {"move", ccMove, "Move", cTwo, qOnRequest, 10, true, "updateMove"},
      {"attack", ccAttack, "Attack", cTwo, qOnRequest, 10, true, "updateAttack"},
      {"attack_stopped", ccAttackStopped, "Attack without moving", cOne, qOnRequest, 10, false,
       "updateAttackStopped"},
      {"build", ccBuild, "Build", cTwo, qOnRequest, 10, true, "updateBuild"},
      {"harvest", ccHarvest, "Harvest", cTwo, qOnRequest, 10, true, "updateHarvest"},
      {"repair", ccRepair, "Repair", cTwo, qOnRequest, 10, true, "updateRepair"},
      {"produce", ccProduce, "Produce", cOne, qAlways, 15, false, "updateProduce"},
      {"upgrade", ccUpgrade, "Upgrade", cOne, qAlways, 15, false, "updateUpgrade"},
      {"morph", ccMorph, "Morph", cOne, qLastOnly, 10, false, "updateMorph"},
      {"switch_team", ccSwitchTeam, "Switch team", cOne, qOnRequest, 10, false, "updateSwitchTeam"},
      {"harvest_return", ccHarvestEmergencyReturn, "Harvest", cTwo, qOnRequest, 10, true,
       "updateHarvestEmergencyReturn"},
  };
  std::vector<std::string> names;
  for (const auto &c : classes) names.push_back(c.typeName);
  EXPECT_EQ(CommandTypeFactory::getInstance().getRegisteredNames(), names);

  // One handle serves all the classes; the checks just compare its address with the one the
  // updater noted.
  Unit *unit = KorvaneTest::unitHandle(3);
  for (const auto &c : classes) {
    SCOPED_TRACE(c.typeName);
    const std::unique_ptr<CommandType> type = CommandTypeFactory::getInstance().create(c.typeName);
    EXPECT_EQ(type->getClass(), c.commandClass);
    // The difference is the row's index. It works because the loop takes c by reference into the
    // array; the address of a copy would lie outside it.
    EXPECT_EQ(static_cast<int>(type->getClass()), static_cast<int>(&c - classes));
    EXPECT_EQ(type->toString(), c.text);
    EXPECT_EQ(type->getClickCount(), c.clicks);
    EXPECT_EQ(type->getQueuePolicy(), c.queuePolicy);
    EXPECT_EQ(type->getTypePriority(), c.priority);
    EXPECT_EQ(type->usesPathFinder(), c.pathFinder);
    // -1 stands until a unit file gives the command its place in the list. The emergency return
    // has -10 from the start and keeps it after loading, as EachClassReadsItsChildren shows.
    EXPECT_EQ(type->getId(), c.commandClass == ccHarvestEmergencyReturn ? -10 : -1);
    EXPECT_EQ(type->getProduced(), nullptr) << "nothing loaded";
    EXPECT_EQ(type->getName(), "");
    // Even the empty name is not found while no attachments have been read. After loading it can
    // be, when the attachments hold an empty entry.
    EXPECT_FALSE(type->hasFogOfWarSkillType(""));

    // A new updater for each class, so that its steps hold the two calls of this class and nothing
    // from the row before.
    KorvaneTest::ScriptedUnitUpdater updater;
    // 7 and -1 show that the third argument reaches the routine unchanged, below zero as well.
    type->update(&updater, unit, 7);
    type->update(&updater, unit, -1);
    using Step = KorvaneTest::ScriptedUnitUpdater::Step;
    // Comparing the whole list also shows that each call leads to one routine and not to a second
    // one.
    EXPECT_EQ(updater.steps, (std::vector<Step>{{c.routine, unit, 7}, {c.routine, unit, -1}}));
  }
  for (const char *unknown : {"Stop", "", "harvest_emergency_return", "build "}) {
    // The identifier has to match to the letter: a capital, an empty text, the longer name of the
    // harvest return and a trailing blank are all refused. The line break after the name in the
    // expected text makes that blank count.
    EXPECT_THAT(errorOf([&] { CommandTypeFactory::getInstance().create(unknown); }),
                StartsWith(std::string("Unknown class identifier: ") + unknown + "\n"));
  }
}

// A single object serves unit types whose file has no such command. The unit type looks at it
// before its own list, so even a newly made one finds it by pointer, by class and by the id -10.
TEST_F(CommandClassTest, OneSharedHarvestEmergencyReturnServesEveryUnitType) {
  const CommandType *shared = sharedHarvestEmergencyReturnCommandType;
  // The pointer is followed from here on, so a null has to stop the test.
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->getId(), -10);
  EXPECT_EQ(shared->getClass(), ccHarvestEmergencyReturn);
  EXPECT_EQ(shared->getClickCount(), cTwo);
  EXPECT_EQ(shared->getName(), "");
  EXPECT_EQ(shared->getImage(), nullptr);
  EXPECT_EQ(shared->getUnitReqCount(), 0);
  EXPECT_EQ(shared->getUpgradeReqCount(), 0);
  EXPECT_EQ(shared->getFogOfWarSkillType(), nullptr);
  // The text is the same as that of a plain harvest command. Where the two have to be told apart,
  // the class or the id must be used.
  EXPECT_EQ(shared->toString(), CommandTypeFactory::getInstance().create("harvest")->toString());

  // Nothing was loaded into this unit type, so whatever it finds is the shared object. Id 0, which
  // the first command of a file would have, gives null.
  const UnitType fresh;
  EXPECT_TRUE(fresh.hasCommandType(shared));
  EXPECT_EQ(fresh.getFirstHarvestEmergencyReturnCommand(), shared);
  EXPECT_EQ(fresh.getCommandTypeById(-10), shared);
  EXPECT_EQ(fresh.getCommandTypeById(0), nullptr);
}

// The skills of a worker that every command class can name.
std::string workerSkills() {
  using TechDataTest::skillXml;
  // strike reaches air alone, which lets the loading test search for an attack command by field,
  // with a hit for air and none for land. walk and haul are two skills of one class, so a harvest
  // command that mixed up its plain and its loaded move would be noticed.
  return std::string(TechDataTest::requiredSkills) + skillXml("move", "walk") +
         skillXml("move", "haul") + skillXml("build", "construct") +
         skillXml("harvest", "gather", "<speed value=\"90\"/>") + skillXml("repair", "mend") +
         skillXml("produce", "train") + skillXml("upgrade", "research") +
         skillXml("morph", "grow") +
         skillXml("fog_of_war", "farsight",
                  "<enable-fog value=\"false\"/><apply-team value=\"true\"/>"
                  "<duration value=\"5\"/>") +
         skillXml("attack", "strike",
                  "<attack-strenght value=\"10\"/><attack-var value=\"0\"/>"
                  "<attack-range value=\"1\"/><attack-type value=\"sword\"/>"
                  "<attack-start-time value=\"0.5\"/>"
                  "<attack-fields><field value=\"air\"/></attack-fields>"
                  "<projectile value=\"false\"/><splash value=\"false\"/>");
}

// A fault in a command surfaces as an error of the whole unit file. The tests of valid commands
// therefore go through loadCommands, and the test of faulty ones through unitError with the same
// skills.
class CommandLoadTest : public TechDataTest::UnitDataFixture {
 protected:
  // The knight with the worker's skills and these command elements.
  const UnitType &loadCommands(const std::string &commands) {
    return loadUnit({.skills = workerSkills(), .commands = commands});
  }
};

// max-load and hits-per-unit are left out, and a test that wants a valid command adds them. The
// faulty commands use this text as it is to get the error for a missing max-load.
const std::string harvestChildren =
    "<move-skill value=\"walk\"/><harvest-skill value=\"gather\"/>"
    "<stop-loaded-skill value=\"stand\"/><move-loaded-skill value=\"haul\"/>"
    "<harvested-resources><resource name=\"ore\"/><resource name=\"timber\"/>"
    "</harvested-resources>";

TEST_F(CommandLoadTest, EachClassReadsItsChildren) {
  using TechDataTest::commandXml;
  // The first twelve commands stand in the order of the class numbers, so one index can serve as
  // position, id and class in the checks. A second move command follows as the thirteenth, and the
  // harvest return is written with its type alone.
  const UnitType &knight = loadCommands(
      commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
      commandXml("move", {"<move-skill value=\"walk\"/>"}) +
      commandXml("attack", {"<move-skill value=\"walk\"/>", "<attack-skill value=\"strike\"/>"}) +
      commandXml("attack_stopped",
                 {"<stop-skill value=\"stand\"/>", "<attack-skill value=\"strike\"/>"}) +
      commandXml("build", {"<move-skill value=\"walk\"/>", "<build-skill value=\"construct\"/>",
                           "<buildings><building name=\"tower\"/><building name=\"archer\"/>"
                           "<building name=\"tower\"/></buildings>",
                           "<start-sound enabled=\"true\"><sound-file path=\"sounds/go.wav\"/>"
                           "</start-sound>",
                           "<built-sound enabled=\"true\"/>"}) +
      commandXml("harvest",
                 {harvestChildren, "<max-load value=\"0\"/>", "<hits-per-unit value=\"-3\"/>"}) +
      commandXml("repair", {"<repair-skill value=\"mend\"/>",
                            "<repaired-units><unit name=\"tower\"/><unit name=\"tower\"/>"
                            "</repaired-units>"}) +
      commandXml("produce",
                 {"<produce-skill value=\"train\"/>", "<produced-unit name=\"archer\"/>"}) +
      commandXml("upgrade", {"<upgrade-skill value=\"research\"/>",
                             "<produced-upgrade name=\"thick_hides\"/>"}) +
      commandXml("morph", {"<morph-skill value=\"grow\"/>", "<morph-unit name=\"tower\"/>",
                           "<discount value=\"-20\"/>"}) +
      commandXml("switch_team") + "<command><type value=\"harvest_return\"/></command>" +
      commandXml("move", {"<name value=\"run\"/>", "<image path=\"images/run.bmp\"/>",
                          "<move-skill value=\"haul\"/>"}));

  // The checks below use positions up to 12, so a shorter list has to stop the test.
  ASSERT_EQ(knight.getCommandTypeCount(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_TRUE(knight.hasCommandType(knight.getCommandType(i)));
    // The harvest return keeps its fixed -10 but still takes up a position, so the move command
    // after it has the id 12 and not 11.
    EXPECT_EQ(knight.getCommandType(i)->getId(), i == 11 ? -10 : i) << "its place in the list";
    // Looking up -10 leads to the shared object and not to the command at position 11, so that
    // position is left out here and checked on its own below.
    if (i != 11) {
      EXPECT_EQ(knight.getCommandTypeById(i), knight.getCommandType(i));
    }
  }
  EXPECT_EQ(knight.getCommandTypeListDesc(),
            "Commands:  id = 0 toString: Stop id = 1 toString: Move id = 2 toString: Attack id = 3 "
            "toString: Attack without moving id = 4 toString: Build id = 5 toString: Harvest id = "
            "6 toString: Repair id = 7 toString: Produce id = 8 toString: Upgrade id = 9 "
            "toString: Morph id = 10 toString: Switch team id = -10 toString: Harvest id = 12 "
            "toString: Move");
  EXPECT_EQ(knight.getCommandTypeById(-10), sharedHarvestEmergencyReturnCommandType)
      << "the shared one is asked first";
  // The first of each class in list order; the second move command is no first.
  for (int c = 0; c < commandClassCount; ++c) {
    // The order of the file makes class number and position equal. The move class has commands at
    // 1 and 12, and the one at 1 is the first.
    EXPECT_EQ(knight.getFirstCommandTypeOfClass(static_cast<CommandClass>(c)),
              knight.getCommandType(c))
        << c;
  }
  // A class that no command in the list has gives null.
  EXPECT_EQ(knight.getFirstCommandTypeOfClass(ccNone), nullptr);

  const auto *stop = dynamic_cast<const StopCommandType *>(knight.getCommandType(0));
  EXPECT_EQ(stop->getStopSkillType(), knight.getSkillType("stand", scStop));
  EXPECT_EQ(stop->getName(), "stop");
  EXPECT_EQ(stop->getImage(), nullptr) << "headless";
  const auto *attack = dynamic_cast<const AttackCommandType *>(knight.getCommandType(2));
  EXPECT_EQ(attack->getMoveSkillType(), knight.getSkillType("walk", scMove));
  EXPECT_EQ(attack->getAttackSkillType(), knight.getSkillType("strike", scAttack));
  // The command is found through the fields of its attack skill: strike names air, so there is a
  // hit for air and null for land.
  EXPECT_EQ(knight.getFirstAttackCommand(fAir), attack);
  EXPECT_EQ(knight.getFirstAttackCommand(fLand), nullptr);
  EXPECT_EQ(knight.getFirstAttackStoppedCommand(fAir), knight.getCommandType(3));

  const auto *build = dynamic_cast<const BuildCommandType *>(knight.getCommandType(4));
  ASSERT_EQ(build->getBuildingCount(), 3) << "file order, twice included";
  EXPECT_EQ(build->getBuilding(0), northUnit("tower"));
  EXPECT_EQ(build->getBuilding(1), northUnit("archer"));
  EXPECT_EQ(build->getBuilding(2), northUnit("tower"));
  ASSERT_NE(build->getStartSound(), nullptr);
  EXPECT_EQ(build->getStartSound()->getFileName(), unitDir + "sounds/go.wav");
  // The enabled flag alone does not make a sound, so a caller has to test the pointer and cannot
  // go by the flag.
  EXPECT_EQ(build->getBuiltSound(), nullptr) << "enabled without sounds";

  const auto *harvest = dynamic_cast<const HarvestCommandType *>(knight.getCommandType(5));
  EXPECT_EQ(harvest->getMoveLoadedSkillType(), knight.getSkillType("haul", scMove));
  EXPECT_EQ(harvest->getStopLoadedSkillType(), knight.getSkillType("stand", scStop));
  EXPECT_EQ(harvest->getHarvestSkillType(), knight.getSkillType("gather", scHarvest));
  ASSERT_EQ(harvest->getHarvestedResourceCount(), 2);
  EXPECT_EQ(harvest->getHarvestedResource(1), tree->getResourceType("timber"));
  EXPECT_TRUE(harvest->canHarvest(tree->getResourceType("ore")));
  EXPECT_FALSE(harvest->canHarvest(tree->getResourceType("food")));
  ResourceType lookalike;
  // A resource type made outside the tech tree is refused, just as food is, which the tree knows
  // but the command does not list.
  EXPECT_FALSE(harvest->canHarvest(&lookalike));
  // Loading sets no lower bound for these two: 0 and -3 are kept as written. Code that divides by
  // the hits per unit has to deal with 0, as the harvest description does.
  EXPECT_EQ(harvest->getMaxLoad(), 0);
  EXPECT_EQ(harvest->getHitsPerUnit(), -3);

  const auto *repair = dynamic_cast<const RepairCommandType *>(knight.getCommandType(6));
  // The move skill of a repair command may be left out, and the getter is then null.
  EXPECT_EQ(repair->getMoveSkillType(), nullptr) << "no move-skill given";
  // The tower is named twice and counted twice, while canRepair below needs a single match.
  EXPECT_EQ(repair->getRepairableUnitCount(), 2);
  EXPECT_TRUE(repair->canRepair(northUnit("tower")));
  EXPECT_FALSE(repair->canRepair(northUnit("archer")));
  EXPECT_EQ(knight.getFirstRepairCommand(northUnit("tower")), repair);
  EXPECT_EQ(knight.getFirstRepairCommand(northUnit("archer")), nullptr);

  const auto *produce = dynamic_cast<const ProduceCommandType *>(knight.getCommandType(7));
  EXPECT_EQ(produce->getProducedUnit(), northUnit("archer"));
  EXPECT_EQ(produce->getProduced(), northUnit("archer"));
  const auto *upgrade = dynamic_cast<const UpgradeCommandType *>(knight.getCommandType(8));
  EXPECT_EQ(upgrade->getProducedUpgrade(), loadingFaction->getUpgradeType("thick_hides"));
  // getProduced returns the base that units and upgrades share. The cast brings both sides of the
  // comparison to that one pointer type.
  EXPECT_EQ(upgrade->getProduced(),
            static_cast<const ProducibleType *>(loadingFaction->getUpgradeType("thick_hides")));
  const auto *morph = dynamic_cast<const MorphCommandType *>(knight.getCommandType(9));
  EXPECT_EQ(morph->getMorphUnit(), northUnit("tower"));
  EXPECT_EQ(morph->getProduced(), northUnit("tower"));
  // A discount below zero is accepted and kept with its sign.
  EXPECT_EQ(morph->getDiscount(), -20);
  EXPECT_FALSE(morph->getIgnoreResourceRequirements()) << "absent";

  const CommandType *harvestReturn = knight.getCommandType(11);
  EXPECT_EQ(harvestReturn->getName(), "") << "reads nothing, not even its name";
  // A harvest return from a file is an object of its own with the class and the id of the shared
  // one, so a comparison of pointers tells them apart where the id does not.
  EXPECT_NE(harvestReturn, sharedHarvestEmergencyReturnCommandType);

  // Every image is named, headless as with graphics; the harvest return's has none.
  int images = 0;
  // rfind from position 0 can match at the beginning alone, so this counts the paths that start
  // with the images folder. A path is one key in files, so an image counts once however often it
  // is named.
  for (const auto &entry : files) {
    if (entry.first.rfind(unitDir + "images/", 0) == 0) ++images;
  }
  EXPECT_EQ(images, 12 + 2) << "twelve commands, the knight's image and its cancel image";
  // The list holds exactly one pair, so the image was noted a single time, under the unit file and
  // with the path as written there.
  EXPECT_EQ(
      files[unitDir + "images/switch_team.bmp"],
      (std::vector<std::pair<std::string, std::string>>{{unitFile, "images/switch_team.bmp"}}));
  EXPECT_EQ(files[unitDir + "sounds/go.wav"],
            (std::vector<std::pair<std::string, std::string>>{{unitFile, "sounds/go.wav"}}));
}

TEST_F(CommandLoadTest, RequirementsAndTheFogOfWarSkill) {
  using TechDataTest::commandXml;
  // The positions used below are 0 for the move with requirements and attachments, 1 for the move
  // with an empty attachment value, 2 for the stop without a fog element and 3 for the morph with
  // the resource flag.
  const UnitType &knight = loadCommands(
      commandXml("move",
                 {"<move-skill value=\"walk\"/>",
                  "<unit-requirements><unit name=\"tower\"/><unit name=\"archer\"/>"
                  "<unit name=\"tower\"/></unit-requirements>",
                  "<upgrade-requirements><upgrade name=\"thick_hides\"/>"
                  "</upgrade-requirements>",
                  "<fog-of-war-skill value=\"farsight\" skill-attachments=\"walk,, haul\"/>"}) +
      commandXml("move", {"<name value=\"run\"/>", "<move-skill value=\"walk\"/>",
                          "<fog-of-war-skill value=\"farsight\" skill-attachments=\"\"/>"}) +
      commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
      commandXml("morph",
                 {"<morph-skill value=\"grow\"/>", "<morph-unit name=\"archer\"/>",
                  "<discount value=\"0\"/>", "<ignore-resource-requirements value=\"true\"/>"}));
  const CommandType *move = knight.getCommandType(0);
  ASSERT_EQ(move->getUnitReqCount(), 3) << "file order, no gathering by name";
  EXPECT_EQ(move->getUnitReq(0), northUnit("tower"));
  EXPECT_EQ(move->getUnitReq(1), northUnit("archer"));
  EXPECT_EQ(move->getUnitReq(2), northUnit("tower"));
  ASSERT_EQ(move->getUpgradeReqCount(), 1);
  EXPECT_EQ(move->getUpgradeReq(0), loadingFaction->getUpgradeType("thick_hides"));

  EXPECT_EQ(move->getFogOfWarSkillType(), knight.getSkillType("farsight", scFogOfWar));
  // The value "walk,, haul" is split at the commas into three names: walk, an empty one, and haul
  // with a blank in front. They are compared as they stand, blanks and case included.
  EXPECT_TRUE(move->hasFogOfWarSkillType("walk"));
  EXPECT_TRUE(move->hasFogOfWarSkillType("")) << "two commas in a row";
  EXPECT_TRUE(move->hasFogOfWarSkillType(" haul")) << "nothing is trimmed";
  EXPECT_FALSE(move->hasFogOfWarSkillType("haul"));
  EXPECT_FALSE(move->hasFogOfWarSkillType("Walk"));
  const CommandType *run = knight.getCommandType(1);
  // Splitting an empty value gives one empty name and not none. That is the difference from a
  // command without the element, such as the stop below, which does not answer to the empty name.
  EXPECT_TRUE(run->hasFogOfWarSkillType("")) << "an empty value is the one empty key";
  EXPECT_FALSE(run->hasFogOfWarSkillType("walk"));
  const CommandType *stop = knight.getCommandType(2);
  EXPECT_EQ(stop->getFogOfWarSkillType(), nullptr);
  EXPECT_FALSE(stop->hasFogOfWarSkillType(""));

  // The flag is optional and false when left out, as the morph command of the test before shows;
  // here the element sets it to true.
  EXPECT_TRUE(dynamic_cast<const MorphCommandType *>(knight.getCommandType(3))
                  ->getIgnoreResourceRequirements());
}

TEST_F(CommandLoadTest, AFaultyCommandFailsItsUnitFile) {
  using TechDataTest::commandXml;
  // cause is the text expected right after the line with the unit file. Many causes end in a line
  // break, which pins the end of the message's first line. In the row with the foreign child both
  // children are counted, so a second unit is looked for and not found, which is why the message
  // speaks of 2 children.
  const struct {
    const char *name;
    std::string command;
    std::string cause;
  } cases[] = {
      {"a skill of another class", commandXml("stop", {"<stop-skill value=\"walk\"/>"}),
       "Skill \"walk\" is not of class \"Stop\n"},
      {"an unknown skill", commandXml("move", {"<move-skill value=\"sprint\"/>"}),
       "No skill named \"sprint\"\n"},
      {"a fog-of-war skill of another class",
       commandXml("move", {"<move-skill value=\"walk\"/>",
                           "<fog-of-war-skill value=\"walk\" skill-attachments=\"walk\"/>"}),
       "Skill \"walk\" is not of class \"Fog Of War\n"},
      {"a fog-of-war skill without attachments",
       commandXml("move",
                  {"<move-skill value=\"walk\"/>", "<fog-of-war-skill value=\"farsight\"/>"}),
       "\"fog-of-war-skill\" node doesn't have a attribute named \"skill-attachments\""},
      {"an unknown class", commandXml("patrol"), "Unknown class identifier: patrol\n"},
      {"a foreign child among the unit requirements",
       commandXml("stop",
                  {"<stop-skill value=\"stand\"/>",
                   "<unit-requirements><unit name=\"tower\"/><upgrade name=\"thick_hides\"/>"
                   "</unit-requirements>"}),
       "Node \"unit-requirements\" doesn't have 2 children named  \"unit\""},
      {"an unknown produced unit",
       commandXml("produce",
                  {"<produce-skill value=\"train\"/>", "<produced-unit name=\"ogre\"/>"}),
       "Unit type not found: [ogre] in faction type [north]\n"},
      {"an unknown upgrade",
       commandXml("upgrade",
                  {"<upgrade-skill value=\"research\"/>", "<produced-upgrade name=\"magic\"/>"}),
       "Upgrade type not found: [magic] in faction type [north]\n"},
      {"an unknown harvested resource",
       commandXml("harvest",
                  {"<move-skill value=\"walk\"/>", "<harvest-skill value=\"gather\"/>",
                   "<stop-loaded-skill value=\"stand\"/>", "<move-loaded-skill value=\"haul\"/>",
                   "<harvested-resources><resource name=\"gold\"/></harvested-resources>",
                   "<max-load value=\"5\"/>", "<hits-per-unit value=\"1\"/>"}),
       "Resource Type not found: gold\n"},
      {"a harvest without its load", commandXml("harvest", {harvestChildren}),
       "Node \"command\" doesn't have 1 children named  \"max-load\""},
      {"a build sound without its flag",
       commandXml("build", {"<move-skill value=\"walk\"/>", "<build-skill value=\"construct\"/>",
                            "<buildings/>", "<start-sound/>", "<built-sound enabled=\"false\"/>"}),
       "\"start-sound\" node doesn't have a attribute named \"enabled\""},
      {"a name outside the restricted characters",
       commandXml("stop", {"<name value=\"Halt\"/>", "<stop-skill value=\"stand\"/>"}),
       "The string \"Halt\" contains a character that is not allowed: \"H\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Output printed during the failing load is swallowed. The capture has to end in the same
    // round, since googletest does not allow a second one while the first is open.
    testing::internal::CaptureStdout();
    const std::string error = unitError({.skills = workerSkills(), .commands = c.command});
    testing::internal::GetCapturedStdout();
    // The unit's error wraps the cause: a line with the unit file comes first and the cause starts
    // on the next. What follows the cause is left open.
    EXPECT_THAT(error, StartsWith("Error loading UnitType: " + unitFile + "\n" + c.cause));
  }
}

}  // namespace
