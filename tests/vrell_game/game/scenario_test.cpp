/*
 * Checks how scenario files are read, checked and turned into match settings, how their scripts
 * are loaded, and how a scenario is found among several folders. Most tests write a small XML file
 * under a root in the scratch folder, read it into a ScenarioInfo and compare the fields; some
 * then fill a GameSettings from that info. The root is built once for the whole suite, while the
 * settings, path cache, language and log are set up again for each test. Path tags and files
 * written under the root outlive a test, so tests that depend on them save, remove or overwrite
 * them.
 */
#include "game/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "support/crc_reference.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"
#include "xml/xml_node.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Util::Properties;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using Vrell::Game::GameSettings;
using Vrell::Game::Scenario;
using Vrell::Game::ScenarioInfo;

namespace fs = std::filesystem;

namespace {

// What a reader of scenario infos raises: the text of a plain standard error ("(no error)" when
// nothing was raised), marked when it is the engine's own error type instead.
std::string standardErrorOf(const std::function<void()> &action) {
  try {
    // Handlers are tried in order, so the engine's type has to come first: an engine error that is
    // also a std::exception would otherwise lose its prefix, and tests could not tell the two
    // kinds apart.
    action();
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    return std::string("korvane_runtime_error: ") + e.what();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

// The project's language files and the fixture scenarios and tutorials in a data folder of their
// own, with English as the language and a loading log in the scratch folder.
class ScenarioTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so whatever a test writes below root is still
  // there for the tests after it.
  static void SetUpTestSuite() {
    root = scratchDir() + "scenario-root/";
    // Clears what an earlier run left behind. Without this, the plain copies below would fail on
    // files that already exist, and old scenarios could still be found.
    fs::remove_all(root);
    fs::create_directories(root + "data/lang");
    for (const char *language : {"english.lng", "deutsch.lng"}) {
      fs::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/" + language,
                    root + "data/lang/" + language);
    }
    // The target already exists, so the contents of the fixture folder land directly in root,
    // giving root/scenarios and root/tutorials beside root/data.
    fs::copy(KorvaneTest::fixturePath("scenario"), root, fs::copy_options::recursive);
  }
  void SetUp() override {
    KorvaneTest::registeredGameSettings().setString("UserData_Root", scratchDir() + "scen-user/",
                                                    true);
    // Set before the language is loaded, so that data lookups lead to the copied files from then
    // on.
    KorvaneTest::setPathCache("data", root);
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    Vrell::Game::Logger::getInstance().setFile(scratchDir() + "scenario-log.txt");
  }
  // Empties the path cache and each setting that a test here may have overridden.
  // TheHumanPlayerIsNamedAfterTheHostWithoutASetting relies on this: a player name or id left over
  // from another test would appear in its results.
  void TearDown() override {
    KorvaneTest::setPathCache("data", "");
    for (const char *key :
         {"UserData_Root", "NetPlayerName", "PlayerId", "ScenarioPathFinderType"}) {
      KorvaneTest::registeredGameSettings().setString(key, "", true);
    }
  }

  static std::string fixtureScenario() {
    return root + "scenarios/ford_crossing/ford_crossing.xml";
  }
  static std::vector<std::string> scenarioFolders() { return {root + "scenarios"}; }

  // A scenario file <root>/made/<name>/<name>.xml of the given players and further elements.
  static std::string makeScenario(const std::string &name, const std::string &players,
                                  const std::string &extra = "",
                                  const std::string &difficulty = "2") {
    // The made folder is not in scenarioFolders(), so these files are reached by their path and
    // not by a search. A second call with the same name writes to the same file.
    const std::string path = root + "made/" + name + "/" + name + ".xml";
    writeFile(path, "<scenario>\n<difficulty value=\"" + difficulty + "\"/>\n<players>\n" +
                        players +
                        "</players>\n<map value=\"m\"/><tileset value=\"t\"/>"
                        "<tech-tree value=\"tt\"/>\n<default-units value=\"true\"/>"
                        "<default-resources value=\"false\"/>"
                        "<default-victory-conditions value=\"true\"/>\n" +
                        extra + "<scripts/>\n</scenario>\n");
    return path;
  }
  // One player element. Its place in the list is its slot, so the first call in a concatenated
  // string describes slot 0.
  static std::string player(const std::string &attributes) {
    return "<player " + attributes + "/>\n";
  }

  // For files expected to be valid: an exception leaves the helper and fails the test. Tests that
  // expect an error call loadScenarioInfo themselves.
  static ScenarioInfo readInfo(const std::string &path) {
    ScenarioInfo info;
    Scenario::loadScenarioInfo(path, &info, false);
    return info;
  }

  static std::string root;
};
// Empty until SetUpTestSuite assigns it, so the path helpers give usable results only while the
// suite runs.
std::string ScenarioTest::root;

TEST_F(ScenarioTest, TheFixtureReadsWithItsPlayersNamesAndDescription) {
  const ScenarioInfo info = readInfo(fixtureScenario());

  EXPECT_EQ(info.difficulty, 3);
  EXPECT_EQ(info.factionControls[0], Vrell::Game::ctHuman);
  EXPECT_EQ(info.factionControls[1], Vrell::Game::ctCpuEasy);
  EXPECT_EQ(info.factionControls[2], Vrell::Game::ctCpu);
  EXPECT_EQ(info.teams[1], 2);
  EXPECT_EQ(info.factionTypeNames[0], "river_guard");
  EXPECT_EQ(info.resourceMultipliers[0], 1.0f);
  EXPECT_EQ(info.resourceMultipliers[1], 0.5f);
  EXPECT_EQ(info.resourceMultipliers[2], 2.5f);
  // Slots past the three players are closed and zeroed. Their multiplier is 0.0, whereas a player
  // element that says closed without a multiplier gets 1.0, as the closed_read scenario further
  // down shows.
  for (int slot = 3; slot < GameSettings::maxSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(info.factionControls[slot], Vrell::Game::ctClosed);
    EXPECT_EQ(info.teams[slot], 0);
    EXPECT_EQ(info.factionTypeNames[slot], "");
    EXPECT_EQ(info.resourceMultipliers[slot], 0.0f);
  }
  EXPECT_EQ(info.mapName, "twin_rivers");
  EXPECT_EQ(info.tilesetName, "meadow");
  EXPECT_EQ(info.techTreeName, "brightmoor");
  EXPECT_FALSE(info.defaultUnits);
  EXPECT_TRUE(info.defaultResources);
  EXPECT_FALSE(info.defaultVictoryConditions);
  EXPECT_TRUE(info.fogOfWar);
  EXPECT_FALSE(info.fogOfWarExplored);
  // The info keeps the full path as well as the bare name; the display name is the readable form
  // of that name.
  EXPECT_EQ(info.file, fixtureScenario());
  EXPECT_EQ(info.name, "ford_crossing");
  EXPECT_EQ(info.displayName, "Ford Crossing");
  // Composed from the fields above in the loaded language: difficulty 3 reads as Hard, and
  // river_guard, the faction of the human in slot 0, as River Guard. An exact comparison also
  // fixes the order of the lines and the line break at the end.
  EXPECT_EQ(info.description,
            "Your faction: River Guard\n"
            "Difficulty: Hard\n"
            "Map: Twin Rivers\n"
            "Tileset: Meadow\n"
            "Tech tree: Brightmoor\n"
            "Description: \n"
            "Hold the ford.\n"
            "Defeat the raiders.\n");
}

// Each rule is tried at or just past its limits: team 9 passes and 10 fails, difficulty 5 passes
// and 6 fails. Controller names are compared with their case, so Human is refused. A closed player
// needs neither team nor faction, and its multiplier is not held to the range.
TEST_F(ScenarioTest, SlotsAndDifficultyOutsideTheirRulesAreRefused) {
  struct Case {
    const char *name;
    std::string players;
    const char *difficulty;
    const char *error;  // nullptr: the file is accepted
  };
  // A valid player to put beside the one under test. In team_10 it comes first, which shows that
  // later players are checked too.
  const std::string cpu = player("control=\"cpu\" team=\"2\" faction=\"f\"");
  const Case cases[] = {
      {"team_9", player("control=\"human\" team=\"9\" faction=\"f\""), "2", nullptr},
      {"team_0", player("control=\"human\" team=\"0\" faction=\"f\""), "2",
       "Invalid team value specified in scenario: 0 must be between 1 and 9"},
      {"team_10", cpu + player("control=\"cpu\" team=\"10\" faction=\"f\""), "2",
       "Invalid team value specified in scenario: 10 must be between 1 and 9"},
      {"difficulty_5", cpu, "5", nullptr},
      {"difficulty_6", cpu, "6",
       "Invalid difficulty value specified in scenario: 6 must be between 0 and 5"},
      {"difficulty_minus", cpu, "-1",
       "Invalid difficulty value specified in scenario: -1 must be between 0 and 5"},
      {"upper_human", player("control=\"Human\" team=\"1\" faction=\"f\""), "2",
       "Invalid controller value specified in scenario: [Human] must be one of the following: "
       "closed, cpu-easy, cpu, cpu-ultra, cpu-mega, human"},
      {"upper_cpu", player("control=\"CPU\" team=\"1\" faction=\"f\""), "2",
       "Invalid controller value specified in scenario: [CPU] must be one of the following: "
       "closed, cpu-easy, cpu, cpu-ultra, cpu-mega, human"},
      {"network", player("control=\"network\" team=\"1\" faction=\"f\""), "2", nullptr},
      {"closed_bare", player("control=\"closed\"") + cpu, "2", nullptr},
      // The lobby and the setup message hold multipliers of 0.5 to 4.9 only.
      {"multiplier_low",
       player("control=\"cpu\" team=\"1\" faction=\"f\" "
              "resource_multiplier=\"0.4\""),
       "2",
       "Invalid resource multiplier value specified in scenario: 0.4 must be between 0.5 and "
       "4.9"},
      {"multiplier_high",
       player("control=\"cpu\" team=\"1\" faction=\"f\" "
              "resource_multiplier=\"5\""),
       "2",
       "Invalid resource multiplier value specified in scenario: 5 must be between 0.5 and 4.9"},
      {"multiplier_closed", player("control=\"closed\" resource_multiplier=\"7\"") + cpu, "2",
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeScenario(c.name, c.players, "", c.difficulty);
    ScenarioInfo info;
    // The whole text is compared, so the type is checked as well: an engine error would carry the
    // prefix from standardErrorOf and not match.
    EXPECT_EQ(standardErrorOf([&] { Scenario::loadScenarioInfo(path, &info, false); }),
              c.error == nullptr ? "(no error)" : c.error);
  }

  // Reads back what the closed cases above only accept. The 7 stays 7.0 rather than being forced
  // into 0.5 to 4.9, the missing multiplier becomes 1.0, and the CPU player stays in slot 2
  // because closed players still take up their slots here.
  const ScenarioInfo closed =
      readInfo(makeScenario("closed_read", player("control=\"closed\" resource_multiplier=\"7\"") +
                                               player("control=\"closed\"") + cpu));
  EXPECT_EQ(closed.resourceMultipliers[0], 7.0f);
  EXPECT_EQ(closed.resourceMultipliers[1], 1.0f);
  EXPECT_EQ(closed.teams[0], 0);
  EXPECT_EQ(closed.factionControls[2], Vrell::Game::ctCpu);
}

TEST_F(ScenarioTest, MissingElementsRaiseTheTreesErrorFirst) {
  const std::string path = root + "made/no_map/no_map.xml";
  // Difficulty and players are present and well formed, so the error has to come from the elements
  // left out after them.
  writeFile(path, "<scenario><difficulty value=\"1\"/><players/></scenario>");
  ScenarioInfo info;
  const std::string error =
      standardErrorOf([&] { Scenario::loadScenarioInfo(path, &info, false); });
  // An absent element raises the engine's own error type, unlike the plain standard errors for
  // values outside their range.
  EXPECT_THAT(error, StartsWith("korvane_runtime_error: "));
  EXPECT_THAT(error, HasSubstr("map"));
}

TEST_F(ScenarioTest, FogOfWarIsOnUnlessTheFileSaysOtherwise) {
  struct Case {
    const char *name;
    const char *element;
    // The flag needs a column of its own because it does not follow explored alone: with fog
    // switched off, the info says not explored, yet the explored-map flag is set in the settings.
    bool fogOfWar, explored, exploredFlag;
  };
  const Case cases[] = {
      {"fog_absent", "", true, false, false},
      {"fog_explored", "<fog-of-war value=\"explored\"/>", true, true, true},
      {"fog_false", "<fog-of-war value=\"false\"/>", false, false, true},
      {"fog_true", "<fog-of-war value=\"true\"/>", true, false, false},
  };
  const std::string cpu = player("control=\"cpu\" team=\"2\" faction=\"f\"");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScenarioInfo info = readInfo(makeScenario(c.name, cpu, c.element));
    EXPECT_EQ(info.fogOfWar, c.fogOfWar);
    EXPECT_EQ(info.fogOfWarExplored, c.explored);
    GameSettings settings;
    // Starts with the explored bit set next to another bit, 0x10. Filling must clear the first for
    // plain fog, giving 0x10, and keep it for explored or absent fog, giving 0x11, without
    // touching the other bit.
    settings.setFlagTypes1(GameSettings::ft1ExploredMap | 0x10);
    Scenario::fillGameSettings(scenarioFolders(), &info, &settings, "");
    EXPECT_EQ(settings.getFogOfWar(), c.fogOfWar);
    EXPECT_EQ(settings.getFlagTypes1(), c.exploredFlag ? 0x11u : 0x10u);
  }
  // Besides explored, the value is parsed as a strict bool, so yes is an error and does not fall
  // back to fog being on.
  const std::string yes = makeScenario("fog_yes", cpu, "<fog-of-war value=\"yes\"/>");
  ScenarioInfo info;
  EXPECT_THAT(standardErrorOf([&] { Scenario::loadScenarioInfo(yes, &info, false); }),
              HasSubstr("Not a valid bool value (true or false): value: yes"));
}

// The index counts tenths above 0.5, so 1.0 gives 5 and 4.9 gives 44. Rounding to the nearest step
// matters: in floating point (0.7 - 0.5) / 0.1 can come out just under 2, and cutting it off would
// give 1. Without the attribute the controller decides: cpu-easy stands for 0.5, human for 1.0,
// cpu-ultra for 1.5 and cpu-mega for 2.5.
TEST_F(ScenarioTest, MultipliersBecomeTheNearestTenthStepAsInTheLobbies) {
  struct Case {
    const char *attribute;
    const char *control;
    int index;
  };
  const Case cases[] = {
      {"resource_multiplier=\"1.0\"", "cpu", 5},
      {"resource_multiplier=\"0.5\"", "cpu", 0},
      {"resource_multiplier=\"0.6\"", "cpu", 1},
      {"resource_multiplier=\"0.7\"", "cpu", 2},
      {"resource_multiplier=\"1.5\"", "cpu", 10},
      {"resource_multiplier=\"2.5\"", "cpu", 20},
      {"resource_multiplier=\"4.9\"", "cpu", 44},
      {"", "cpu-easy", 0},
      {"", "cpu-ultra", 10},
      {"", "cpu-mega", 20},
      {"", "human", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.attribute);
    // Every round writes the same file again, so the info has to be read before the next case
    // replaces it.
    const ScenarioInfo info =
        readInfo(makeScenario("multiplier", player(std::string("control=\"") + c.control +
                                                   "\" team=\"1\" faction=\"f\" " + c.attribute)));
    GameSettings settings;
    Scenario::fillGameSettings(scenarioFolders(), &info, &settings, "");
    EXPECT_EQ(settings.getResourceMultiplierIndex(0), c.index);
  }
}

TEST_F(ScenarioTest, OpenSlotsArePackedWhileStartLocationsAndNamesKeepTheirSlots) {
  KorvaneTest::overrideGameSettings(
      {{"NetPlayerName", "Tester"}, {"PlayerId", "uuid-1"}, {"ScenarioPathFinderType", "1"}});
  const std::string players = player("control=\"cpu\" team=\"3\" faction=\"north\"") +
                              player("control=\"closed\"") +
                              player("control=\"human\" team=\"9\" faction=\"south\"") +
                              player("control=\"cpu-mega\" team=\"2\" faction=\"east\"");
  // The slot-listed scenario in the first folder of the list.
  writeFile(root + "scenarios/packed/packed.xml", readFile(makeScenario("packed", players)));
  const ScenarioInfo info = readInfo(root + "scenarios/packed/packed.xml");

  GameSettings settings;
  // Set before filling, to see whether a name already held for a slot survives.
  settings.setNetworkPlayerName(3, "Kept");
  Scenario::fillGameSettings(scenarioFolders(), &info, &settings, "About this match");

  EXPECT_EQ(settings.getDescription(), "About this match");
  EXPECT_EQ(settings.getMap(), "m");
  EXPECT_EQ(settings.getTileset(), "t");
  EXPECT_EQ(settings.getTech(), "tt");
  EXPECT_EQ(settings.getScenario(), "packed");
  // This holds the path of the XML file, unlike Scenario::getScenarioDir, which returns the
  // folder. It is found because the file lies in one of the folders passed in.
  EXPECT_EQ(settings.getScenarioDir(), root + "scenarios/packed/packed.xml");
  EXPECT_TRUE(settings.getDefaultUnits());
  EXPECT_FALSE(settings.getDefaultResources());
  EXPECT_TRUE(settings.getDefaultVictoryConditions());
  EXPECT_EQ(settings.getFactionCount(), 3);
  // The human sits in slot 2 of the file but becomes faction 1, since the closed slot 1 is
  // skipped.
  EXPECT_EQ(settings.getThisFactionIndex(), 1);
  EXPECT_EQ(settings.getPathFinderType(), 1);

  struct Faction {
    Vrell::Game::ControlType control;
    int startLocation, team;
    const char *faction;
  };
  // Slots 0, 2 and 3 become factions 0, 1 and 2, while each start location remains the original
  // slot number. Teams count from 1 in the file and from 0 in the settings, so 3, 9 and 2 turn
  // into 2, 8 and 1.
  const Faction factions[] = {{Vrell::Game::ctCpu, 0, 2, "north"},
                              {Vrell::Game::ctHuman, 2, 8, "south"},
                              {Vrell::Game::ctCpuMega, 3, 1, "east"}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(settings.getFactionControl(k), factions[k].control);
    EXPECT_EQ(settings.getStartLocationIndex(k), factions[k].startLocation);
    EXPECT_EQ(settings.getTeam(k), factions[k].team);
    EXPECT_EQ(settings.getFactionTypeName(k), factions[k].faction);
  }
  EXPECT_EQ(settings.getFactionControl(3), Vrell::Game::ctClosed);
  // Names and ids are looked up by original slot, not by packed faction: the human's are at 2, and
  // the closed slot 1 stays empty.
  EXPECT_EQ(settings.getNetworkPlayerName(0), "CPU");
  EXPECT_EQ(settings.getNetworkPlayerName(1), "");
  EXPECT_EQ(settings.getNetworkPlayerName(2), "Tester");
  EXPECT_EQ(settings.getNetworkPlayerName(3), "Kept");
  EXPECT_EQ(settings.getNetworkPlayerUUID(2), "uuid-1");
  EXPECT_EQ(settings.getNetworkPlayerUUID(1), "");
  // The root is shared by the suite, so the extra scenario is taken out of the searched folder
  // again.
  fs::remove_all(root + "scenarios/packed");
}

TEST_F(ScenarioTest, TheHumanPlayerIsNamedAfterTheHostWithoutASetting) {
  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  // Compares the engine's host name with the system's first, so that a mismatch there is not
  // mistaken for a fault in how players are named.
  EXPECT_EQ(Shared::Platform::Socket::getHostName(), system.nodename);

  const ScenarioInfo info = readInfo(fixtureScenario());
  GameSettings settings;
  Scenario::fillGameSettings(scenarioFolders(), &info, &settings, "");
  EXPECT_EQ(settings.getNetworkPlayerName(0), system.nodename);
  EXPECT_EQ(settings.getNetworkPlayerName(1), "Easy CPU");
  EXPECT_EQ(settings.getNetworkPlayerUUID(0), "");
}

TEST_F(ScenarioTest, LoadingReadsTheScriptsAndPointsThePathTagAtTheScenario) {
  const std::string log = scratchDir() + "scenario-log.txt";
  // Other loads write to the same log. Removing it leaves only the line of the load below, which
  // the exact comparison further down needs.
  std::remove(log.c_str());
  Scenario scenario;
  Shared::Util::Checksum checksum = scenario.load(fixtureScenario());

  const std::string folder = root + "scenarios/ford_crossing/";
  EXPECT_EQ(Properties::buildTagReplacementMap()["{SCENARIOPATH}"], folder);
  // Stops the test here when the count is wrong, since the lines below index the scripts up to 2.
  ASSERT_EQ(scenario.getScriptCount(), 3);
  EXPECT_EQ(scenario.getScript(0)->name, "startup");
  // The path tag is already replaced in the script's text, so the code holds the real folder,
  // which ends in a slash.
  EXPECT_EQ(scenario.getScript(0)->code, "showBriefing('" + folder + "briefing.txt')");
  EXPECT_EQ(scenario.getScript(1)->name, "timer_a_10");
  EXPECT_EQ(scenario.getScript(1)->code, "raidersAttack()");
  EXPECT_EQ(scenario.getScript(2)->name, "unitCreatedOfType_worker");
  EXPECT_EQ(scenario.getInfo().mapName, "twin_rivers");
  EXPECT_EQ(readFile(log), "Loading scenario Ford Crossing\n");

  // The expected sum is worked out separately from the bare file name and the file's contents as
  // stored, before any tag is replaced. The load returns the same sum that the scenario keeps.
  const uint32_t fileSum =
      KorvaneTest::fileReferenceChecksum("ford_crossing.xml", readFile(fixtureScenario()));
  EXPECT_EQ(checksum.getFileCount(), 1u);
  EXPECT_EQ(checksum.getSum(), fileSum);
  EXPECT_EQ(scenario.getChecksum().getSum(), fileSum);
}

TEST_F(ScenarioTest, ATutorialSetsItsOwnPathTagAndName) {
  const std::string tutorial = root + "tutorials/first_steps/first_steps.xml";
  EXPECT_TRUE(Scenario::isTutorialPath(tutorial));
  EXPECT_FALSE(Scenario::isTutorialPath(fixtureScenario()));

  // The tag outlives the scenario that set it, so its value here depends on which tests ran
  // before. It is saved to show that loading a tutorial leaves it alone.
  const std::string scenarioTag = Properties::buildTagReplacementMap()["{SCENARIOPATH}"];
  Scenario scenario;
  scenario.load(tutorial);
  EXPECT_EQ(Properties::buildTagReplacementMap()["{TUTORIALPATH}"],
            root + "tutorials/first_steps/");
  EXPECT_EQ(Properties::buildTagReplacementMap()["{SCENARIOPATH}"], scenarioTag);
  EXPECT_EQ(scenario.getScript(0)->code, "showHelp('" + root + "tutorials/first_steps/help.txt')");
  EXPECT_EQ(scenario.getInfo().displayName, "First steps");
  EXPECT_TRUE(scenario.getInfo().fogOfWarExplored);
}

TEST_F(ScenarioTest, LoadErrorsAreWrappedWithTheScenarioPath) {
  const std::string bad =
      makeScenario("bad_team", player("control=\"cpu\" team=\"0\" faction=\"f\""));
  const std::string missing = root + "made/none/none.xml";
  // Covers a file that is read but breaks a rule and a file that does not exist; both must come
  // out in the same wrapping.
  for (const std::string &path : {bad, missing}) {
    SCOPED_TRACE(path);
    Scenario scenario;
    const std::string error = errorMessageOf([&] { scenario.load(path); });
    // The two checks leave out what stands between the function name and the closing bracket, so
    // that part may change freely.
    EXPECT_THAT(error, StartsWith("In [scenario.cpp::Vrell::Game::Scenario::load "));
    EXPECT_THAT(error, HasSubstr("]\nError loading scenario [" + path + "]:\n"));
  }
  // The original message must follow the wrapper, so the reader still learns which value was
  // wrong.
  Scenario scenario;
  EXPECT_THAT(
      errorMessageOf([&] { scenario.load(bad); }),
      HasSubstr(":\nInvalid team value specified in scenario: 0 must be between 1 and 9\n"));
}

TEST_F(ScenarioTest, TheFirstFolderHoldingTheScenarioWins) {
  const std::string other = scratchDir() + "scenario-other";
  writeFile(other + "/ford_crossing/ford_crossing.xml", readFile(fixtureScenario()));
  // The first folder exists but does not hold the scenario, so the search has to go on past it.
  // The later folders hold it as well and must not replace the first match.
  const std::vector<std::string> folders = {root + "made", other, root + "scenarios",
                                            root + "scenarios"};

  EXPECT_EQ(Scenario::getScenarioPath(folders, "ford_crossing"),
            other + "/ford_crossing/ford_crossing.xml");
  // With the last argument true, the result is the folder from the list that holds the scenario,
  // not the scenario's file.
  EXPECT_EQ(Scenario::getScenarioPath(folders, "ford_crossing", true), other);
  EXPECT_EQ(Scenario::getScenarioDir(folders, "ford_crossing"), other + "/ford_crossing/");
  // A folder given with a slash at its end must not produce a doubled slash in the path.
  EXPECT_EQ(Scenario::getScenarioPath({root + "scenarios/", other}, "ford_crossing"),
            fixtureScenario());
  EXPECT_EQ(Scenario::getScenarioPath(folders, "nowhere"), "");
  EXPECT_EQ(Scenario::getScenarioDir(folders, "nowhere"), "");

  // Names from a host never climb out of the folders.
  writeFile(root + "escape/escape.xml", "<scenario/>");
  // The length 16 counts the 13 characters of ford_crossing, the null character and the two of /x.
  // Without it the string would end at the null and be just the ordinary name.
  for (const std::string &name : {std::string("../escape"), std::string("..\\escape"),
                                  std::string("ford_crossing\0/x", 16)}) {
    EXPECT_EQ(Scenario::getScenarioPath({root + "scenarios/x"}, name), "");
    EXPECT_EQ(Scenario::getScenarioDir({root + "scenarios/x"}, name), "");
  }
}

// The two directions are not exact inverses: reading takes the file's attribute, such as cpu-easy,
// while writing gives the display text, such as Easy CPU.
TEST_F(ScenarioTest, ControllerNamesGoBothWays) {
  struct Case {
    const char *attribute;
    Vrell::Game::ControlType type;
    const char *display;
  };
  const Case cases[] = {
      {"closed", Vrell::Game::ctClosed, ""},
      {"cpu-easy", Vrell::Game::ctCpuEasy, "Easy CPU"},
      {"cpu", Vrell::Game::ctCpu, "CPU"},
      {"cpu-ultra", Vrell::Game::ctCpuUltra, "Ultra CPU"},
      {"cpu-mega", Vrell::Game::ctCpuMega, "Mega CPU"},
      {"network", Vrell::Game::ctNetwork, "Network"},
      {"human", Vrell::Game::ctHuman, "Human"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(Scenario::strToControllerType(c.attribute), c.type);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Scenario::controllerTypeToStr(c.type), c.display);
    // Ends the capture and drops the text. Google Test allows one stdout capture at a time, so the
    // next round could not start its own otherwise.
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(Scenario::controllerTypeToStr(Vrell::Game::ctNetworkCpuMega), "Network mega CPU");
  // Values without a controller name give an empty string and report the number on standard output
  // instead of throwing.
  for (int value : {0, 6, 12}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Scenario::controllerTypeToStr(static_cast<Vrell::Game::ControlType>(value)), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error control = " + std::to_string(value) + "\n");
  }
}

}  // namespace
