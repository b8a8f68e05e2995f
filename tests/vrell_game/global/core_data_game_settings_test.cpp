// Game-settings files: the writer's layout against a golden file, the reader's defaults, errors
// and reordering by start location, and the refusal of values that would index past the slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "game/game_settings.h"
#include "global/core_data.h"
#include "platform/common/platform_exception_handler.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using KorvaneTest::errorMessageOf;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;
using Vrell::Game::ControlType;
using Vrell::Game::CoreData;
using Vrell::Game::GameSettings;

namespace {

// The text of any error the action raises (the properties table raises std::runtime_error),
// without a stack trace; empty when it raises none.
std::string failureOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    const std::string text = e.what();
    // Without the heading, find gives npos and substr keeps the whole text, so errors without a
    // stack trace pass through uncut.
    return text.substr(0, text.find(Shared::Platform::stackTraceHeading));
  }
  return "";
}

// The match of the golden file: three players, slots 1 and 2 swapped on the map.
GameSettings goldenRecord() {
  // Many values differ from what the reader assumes for a missing key, for example 45 against 30
  // for the switch chance and 40 against 20 for the frame period. A key lost by the writer or the
  // reader therefore shows up.
  GameSettings record;
  record.setDescription("Two rivers");
  record.setMapFilterIndex(2);
  record.setMap("twin_fords");
  record.setTileset("reedmere");
  record.setTech("tideforge");
  record.setDefaultUnits(true);
  record.setDefaultResources(false);
  record.setDefaultVictoryConditions(true);
  record.setFogOfWar(false);
  record.setAllowObservers(true);
  // Bit 31 set: a signed read of the number would fail.
  record.setFlagTypes1(0x80000001u);
  record.setEnableObserverModeAtEndGame(true);
  record.setAiAcceptSwitchTeamPercentChance(45);
  record.setFallbackCpuMultiplier(3);
  record.setEnableServerControlledAI(false);
  record.setNetworkFramePeriod(40);
  record.setNetworkPauseGameForLaggedClients(true);
  record.setThisFactionIndex(1);
  record.setFactionCount(3);
  const struct {
    ControlType control;
    int multiplier;
    int team;
    int startLocation;
    const char *type;
    const char *name;
    const char *uuid;
  } slots[] = {
      {Vrell::Game::ctHuman, 5, 0, 0, "brinefolk", "Ilse", "u-0"},
      {Vrell::Game::ctCpu, 7, 1, 2, "emberkin", "", ""},
      {Vrell::Game::ctNetwork, 5, 2, 1, "brinefolk", "Remote", "u-2"},
  };
  // Only the first three slots are filled. The other five keep a new record's values, and the
  // writer stores those too.
  for (int i = 0; i < 3; ++i) {
    record.setFactionControl(i, slots[i].control);
    record.setResourceMultiplierIndex(i, slots[i].multiplier);
    record.setTeam(i, slots[i].team);
    record.setStartLocationIndex(i, slots[i].startLocation);
    record.setFactionTypeName(i, slots[i].type);
    record.setNetworkPlayerName(i, slots[i].name);
    record.setNetworkPlayerUUID(i, slots[i].uuid);
  }
  return record;
}

// The required keys of a file, every slot left to its defaults.
const std::string requiredKeys =
    "Description=d\nMap=m\nTileset=t\nTechTree=x\nDefaultUnits=0\nDefaultResources=0\n"
    "DefaultVictoryConditions=0\nFogOfWar=1\nEnableObserverModeAtEndGame=0\n"
    "FactionThisFactionIndex=0\nFactionCount=2\n";

// Gives each test an empty user-data folder named after it and points the registered settings
// store there, so that relative file names are written to and read from that folder.
class GameSettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    folder = KorvaneTest::scratchDir() + "kvg/" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // Files left by an earlier run could satisfy a load that ought to fail, so the folder starts
    // out empty.
    fs::remove_all(folder);
    fs::create_directories(folder + "user");
    useUserData(folder + "user");
  }
  // The store outlives the test. An empty override counts as absent, so this brings back the root
  // from the store's own file.
  void TearDown() override { useUserData(""); }
  static void useUserData(const std::string &root) {
    // Set as an override, the root is never written to a settings file and takes precedence over
    // the one stored there.
    KorvaneTest::registeredGameSettings().setString("UserData_Root", root, true);
  }
  // A file in the user-data folder, read into record.
  bool readLines(const std::string &lines) {
    // The load below gets just the bare name; the user-data folder is searched for it first.
    writeFile(folder + "user/test.kvg", lines);
    return coreData.loadGameSettingsFromFile("test.kvg", &record);
  }
  std::string path() const { return folder + "user/test.kvg"; }

  std::string folder;
  KorvaneTest::TestCoreData coreData;
  GameSettings record;
};

TEST_F(GameSettingsFile, TheWriterWritesTheSeventySevenLinesByteForByte) {
  const GameSettings golden = goldenRecord();
  ASSERT_TRUE(coreData.saveGameSettingsToFile("written.kvg", &golden, 1));
  // Comparing the whole text also pins the order of the keys, their spelling and the line ends,
  // which reading the values back would not.
  EXPECT_EQ(readFile(folder + "user/written.kvg"),
            readFile(KorvaneTest::fixturePath("core_data/written_settings.kvg")));
}

TEST_F(GameSettingsFile, ReadingBackMovesEachSlotToItsStartLocation) {
  // Slot 1, the computer player, has start location 2, and slot 2, the network player, has
  // location 1. After loading they have changed places, while slot 0 stays.
  const GameSettings golden = goldenRecord();
  ASSERT_TRUE(coreData.saveGameSettingsToFile("test.kvg", &golden, 1));
  ASSERT_TRUE(coreData.loadGameSettingsFromFile("test.kvg", &record));

  EXPECT_EQ(record.getDescription(), "Two rivers");
  EXPECT_EQ(record.getMapFilterIndex(), 2);
  EXPECT_EQ(record.getMap(), "twin_fords");
  EXPECT_EQ(record.getTileset(), "reedmere");
  EXPECT_EQ(record.getTech(), "tideforge");
  EXPECT_TRUE(record.getDefaultUnits());
  EXPECT_FALSE(record.getDefaultResources());
  EXPECT_TRUE(record.getDefaultVictoryConditions());
  EXPECT_FALSE(record.getFogOfWar());
  EXPECT_TRUE(record.getAllowObservers());
  EXPECT_EQ(record.getFlagTypes1(), 0x80000001u);
  EXPECT_TRUE(record.getEnableObserverModeAtEndGame());
  EXPECT_EQ(record.getAiAcceptSwitchTeamPercentChance(), 45);
  EXPECT_EQ(record.getFallbackCpuMultiplier(), 3);
  EXPECT_FALSE(record.getEnableServerControlledAI());
  EXPECT_EQ(record.getNetworkFramePeriod(), 40);
  EXPECT_TRUE(record.getNetworkPauseGameForLaggedClients());
  // Read as written: the reordering moves the slots' data and leaves this index alone.
  EXPECT_EQ(record.getThisFactionIndex(), 1);
  EXPECT_EQ(record.getFactionCount(), 3);

  const struct {
    ControlType control;
    int multiplier;
    int team;
    const char *type;
    const char *name;
    const char *uuid;
  } expected[] = {
      {Vrell::Game::ctHuman, 5, 0, "brinefolk", "Ilse", "u-0"},
      // The network slot came from start location 1; its player's name is not kept.
      {Vrell::Game::ctNetwork, 5, 2, "brinefolk", "", "u-2"},
      {Vrell::Game::ctCpu, 7, 1, "emberkin", "", ""},
  };
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    SCOPED_TRACE(i);
    // After the reordering a slot's position is its start location, and this holds for unused
    // slots as well.
    EXPECT_EQ(record.getStartLocationIndex(i), i);
    if (i < 3) {
      EXPECT_EQ(record.getFactionControl(i), expected[i].control);
      EXPECT_EQ(record.getResourceMultiplierIndex(i), expected[i].multiplier);
      EXPECT_EQ(record.getTeam(i), expected[i].team);
      EXPECT_EQ(record.getFactionTypeName(i), expected[i].type);
      EXPECT_EQ(record.getNetworkPlayerName(i), expected[i].name);
      EXPECT_EQ(record.getNetworkPlayerUUID(i), expected[i].uuid);
    } else {
      // Written empty, read back as the key's default.
      EXPECT_EQ(record.getFactionTypeName(i), "?");
      EXPECT_EQ(record.getFactionControl(i), Vrell::Game::ctClosed);
      // The file carries the 1 of a new record for unused slots. If the key were missing
      // altogether, the reader would supply 5.
      EXPECT_EQ(record.getResourceMultiplierIndex(i), 1);
    }
  }
}

TEST_F(GameSettingsFile, TwoSlotsOnOneLocationLeaveTheLaterAndAClosedSlot) {
  GameSettings shared = goldenRecord();
  // Slots 0 and 1 now both ask for location 0. Slots are moved in index order, so the computer
  // player in slot 1 replaces the human player, and no slot is left for location 1.
  shared.setStartLocationIndex(1, 0);
  shared.setStartLocationIndex(2, 2);
  shared.setNetworkPlayerName(0, "Ilse");
  ASSERT_TRUE(coreData.saveGameSettingsToFile("test.kvg", &shared));
  ASSERT_TRUE(coreData.loadGameSettingsFromFile("test.kvg", &record));
  EXPECT_EQ(record.getFactionControl(0), Vrell::Game::ctCpu);
  EXPECT_EQ(record.getFactionTypeName(0), "emberkin");
  // The replaced player's name "Ilse" must not stay behind on the computer player that took the
  // place.
  EXPECT_EQ(record.getNetworkPlayerName(0), "");
  EXPECT_EQ(record.getFactionControl(1), Vrell::Game::ctClosed);
  // Nothing was moved to location 1, so it holds a closed slot with the reader's defaults, such as
  // multiplier 5 and type "?", and not leftovers of the slot that was read at this index.
  EXPECT_EQ(record.getResourceMultiplierIndex(1), 5);
  EXPECT_EQ(record.getTeam(1), 0);
  EXPECT_EQ(record.getStartLocationIndex(1), 1);
  EXPECT_EQ(record.getFactionTypeName(1), "?");
  EXPECT_EQ(record.getNetworkPlayerName(1), "");
  EXPECT_EQ(record.getNetworkPlayerUUID(1), "");
  EXPECT_EQ(record.getFactionControl(2), Vrell::Game::ctNetwork);
}

TEST_F(GameSettingsFile, MissingOptionalKeysTakeTheirDefaultsAndOtherFieldsStay) {
  // The scenario is not among the values read from the file, so loading must leave it alone
  // instead of resetting the whole record.
  record.setScenario("kept");
  ASSERT_TRUE(readLines(requiredKeys));
  EXPECT_EQ(record.getMapFilterIndex(), 0);
  EXPECT_FALSE(record.getAllowObservers());
  EXPECT_EQ(record.getFlagTypes1(), 0u);
  EXPECT_EQ(record.getAiAcceptSwitchTeamPercentChance(), 30);
  EXPECT_EQ(record.getFallbackCpuMultiplier(), 1);
  EXPECT_EQ(record.getPathFinderType(), 0);
  EXPECT_TRUE(record.getEnableServerControlledAI());
  EXPECT_EQ(record.getNetworkFramePeriod(), 20);
  EXPECT_FALSE(record.getNetworkPauseGameForLaggedClients());
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    // FactionCount is 2 in this file, yet slots 0 and 1 are closed too: the count does not imply a
    // control type.
    EXPECT_EQ(record.getFactionControl(i), Vrell::Game::ctClosed);
    EXPECT_EQ(record.getResourceMultiplierIndex(i), 5);
    EXPECT_EQ(record.getStartLocationIndex(i), i);
    EXPECT_EQ(record.getFactionTypeName(i), "?");
  }
  EXPECT_EQ(record.getScenario(), "kept");
}

TEST_F(GameSettingsFile, ValueFormsAndTheFilesOwnQuirks) {
  // The added lines repeat keys that requiredKeys already holds, and the later line wins:
  // DefaultUnits is first 0 and then true. Both "true" and 1 are read as true.
  ASSERT_TRUE(readLines(requiredKeys +
                        "DefaultUnits=true\nDefaultResources=1\nFactionControlForIndex2=6\n"
                        "FactionControlForIndex4=2\nFactionPlayerNameForIndex4=Someone\n"
                        "FactionControlForIndex5=7\nFactionPlayerNameForIndex5=Ilse\n"
                        "Description=a=b\n"));
  EXPECT_TRUE(record.getDefaultUnits());
  EXPECT_TRUE(record.getDefaultResources());
  EXPECT_EQ(record.getFactionControl(2), Vrell::Game::ctNetwork);
  // Whether a player name is kept depends on the slot's control type: control 2 drops "Someone",
  // while control 7 keeps "Ilse".
  EXPECT_EQ(record.getNetworkPlayerName(4), "");
  EXPECT_EQ(record.getNetworkPlayerName(5), "Ilse");
  // A line is split at its first equals sign, so the value may contain more of them.
  EXPECT_EQ(record.getDescription(), "a=b");
}

TEST_F(GameSettingsFile, AFileWithCarriageReturnsReadsAsItsLinuxTwin) {
  writeFile(folder + "user/lf.kvg",
            readFile(KorvaneTest::fixturePath("core_data/written_settings.kvg")));
  GameSettings fromLf;
  ASSERT_TRUE(coreData.loadGameSettingsFromFile("lf.kvg", &fromLf));
  writeFile(folder + "user/crlf.kvg",
            readFile(KorvaneTest::fixturePath("core_data/written_settings_crlf.kvg")));
  ASSERT_TRUE(coreData.loadGameSettingsFromFile("crlf.kvg", &record));
  // A carriage return left on the line would show here as an extra last character.
  EXPECT_EQ(record.getDescription(), "Two rivers");
  EXPECT_EQ(record.getFlagTypes1(), fromLf.getFlagTypes1());
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    // Unused slots have an empty type in the file. A carriage return left behind would make it
    // non-empty, and the default "?" would no longer replace it.
    EXPECT_EQ(record.getFactionTypeName(i), fromLf.getFactionTypeName(i));
    EXPECT_EQ(record.getNetworkPlayerUUID(i), fromLf.getNetworkPlayerUUID(i));
    EXPECT_EQ(record.getFactionControl(i), fromLf.getFactionControl(i));
  }
}

TEST_F(GameSettingsFile, RefusedFilesNameTheKeyAndChangeNothing) {
  const struct {
    const char *lines;
    std::string error;
  } cases[] = {
      {"Map=", ""},  // an empty required text is a value, not a missing key
      {"DefaultUnits=yes", "Error accessing value: DefaultUnits in: "},
      {"FlagTypes1=0x1", "Error accessing value: FlagTypes1 in: "},
      {"FactionCount=9", "Value out of range: FactionCount=9 in: "},
      {"FactionCount=-1", "Value out of range: FactionCount=-1 in: "},
      {"FactionThisFactionIndex=8", "Value out of range: FactionThisFactionIndex=8 in: "},
      {"FactionTeamForIndex3=9", "Value out of range: FactionTeamForIndex3=9 in: "},
      {"FactionStartLocationForIndex0=8", "Value out of range: FactionStartLocationForIndex0=8"},
      {"FactionStartLocationForIndex7=-1", "Value out of range: FactionStartLocationForIndex7=-1"},
      {"FactionControlForIndex1=12", "Value out of range: FactionControlForIndex1=12 in: "},
      {"FactionControlForIndex1=-1", "Value out of range: FactionControlForIndex1=-1 in: "},
  };
  // Each line is added after the required keys, so it overrides an earlier one of the same name.
  // The slot lines for index 3 and 7 lie beyond FactionCount=2 and are still checked, because
  // every slot is stored whatever the count.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    record = GameSettings();
    // A marker value: it tells a record that was left alone from one that was partly filled before
    // the error.
    record.setMap("before");
    writeFile(path(), requiredKeys + c.lines + "\n");
    const std::string error =
        failureOf([&] { coreData.loadGameSettingsFromFile("test.kvg", &record); });
    // An empty expected error marks the one case that has to load; its empty map name replaces the
    // marker.
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(record.getMap(), "");
      continue;
    }
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_NE(error.find(path()), std::string::npos) << error;
    EXPECT_EQ(record.getMap(), "before");
    // 0 is a new record's count. The required keys say 2, so a 2 here would mean that values had
    // been stored before the range checks were done.
    EXPECT_EQ(record.getFactionCount(), 0);
  }
}

TEST_F(GameSettingsFile, RequiredKeysMissingGiveThePropertiesErrors) {
  // MapFilterIndex comes before the missing Map, with a value other than the default. It must not
  // reach the record even though the line itself is valid.
  const std::string withoutMap = "Description=d\nMapFilterIndex=3\nTileset=t\n";
  writeFile(path(), withoutMap);
  // A missing text key gives the plain lookup error, while the missing boolean further down gives
  // the same error wrapped in a line with key and file.
  EXPECT_EQ(failureOf([&] { coreData.loadGameSettingsFromFile("test.kvg", &record); }),
            "Value not found in propertyMap: Map, loaded from: " + path());
  EXPECT_EQ(record.getMapFilterIndex(), 0) << "a refused file changes nothing";

  std::string withoutUnits = requiredKeys;
  // 15 is the length of "DefaultUnits=0" plus its newline, so exactly one line goes.
  withoutUnits.erase(withoutUnits.find("DefaultUnits=0\n"), 15);
  writeFile(path(), withoutUnits);
  const std::string error =
      failureOf([&] { coreData.loadGameSettingsFromFile("test.kvg", &record); });
  // The wrapped inner message starts at the first bracket; cutting there leaves the outer line
  // with its newline.
  EXPECT_EQ(error.substr(0, error.find('[')),
            "Error accessing value: DefaultUnits in: " + path() + "\n");
}

TEST_F(GameSettingsFile, TheUserDataCopyComesFirst) {
  const std::string working = folder + "working/";
  writeFile(working + "data/defaultGameSetup.kvg", requiredKeys + "Map=installed\n");
  struct WorkingFolder {
    // The member initializer below has stored the old folder by the time this body changes it.
    explicit WorkingFolder(const std::string &folder) { fs::current_path(folder); }
    // Runs on every way out of the test, including an error thrown by a load, so later tests start
    // in the folder they expect.
    ~WorkingFolder() { fs::current_path(before); }
    fs::path before = fs::current_path();
  } inWorking(working);
  // The user-data folder has no such file yet, so the name is taken relative to the working
  // folder.
  EXPECT_TRUE(coreData.loadGameSettingsFromFile("data/defaultGameSetup.kvg", &record));
  EXPECT_EQ(record.getMap(), "installed");
  // The same relative name now exists in both places, and the user's copy must win.
  writeFile(folder + "user/data/defaultGameSetup.kvg", requiredKeys + "Map=user\n");
  EXPECT_TRUE(coreData.loadGameSettingsFromFile("data/defaultGameSetup.kvg", &record));
  EXPECT_EQ(record.getMap(), "user");
  // A file found in neither place is reported by the return value, not by an error, and the record
  // keeps what it had.
  EXPECT_FALSE(coreData.loadGameSettingsFromFile("data/none.kvg", &record));
  EXPECT_EQ(record.getMap(), "user");
}

TEST_F(GameSettingsFile, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
  const GameSettings golden = goldenRecord();
  EXPECT_FALSE(coreData.saveGameSettingsToFile("no/such/folder.kvg", &golden));
  // A folder that is not empty sits under the target name, so it can neither be opened for writing
  // nor replaced by renaming a finished file onto it.
  fs::create_directories(folder + "user/taken.kvg/inside");
  EXPECT_FALSE(coreData.saveGameSettingsToFile("taken.kvg", &golden));
  EXPECT_TRUE(fs::is_directory(folder + "user/taken.kvg/inside"));
  // A default-made iterator marks the end, so the distance is the number of entries. The single
  // entry is taken.kvg; the first failed save has not left a folder called "no" either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder + "user"), fs::directory_iterator()), 1)
      << "no half-written file is left beside it";
}

TEST_F(GameSettingsFile, ThePacksTwoSetupsReadBack) {
  const struct {
    const char *file;
    int factionCount;
    ControlType second;
  } setups[] = {{"data/defaultGameSetup.kvg", 2, Vrell::Game::ctCpu},
                {"data/defaultNetworkGameSetup.kvg", 4, Vrell::Game::ctNetwork}};
  for (const auto &setup : setups) {
    SCOPED_TRACE(setup.file);
    // Loading leaves fields that the file does not cover, so a new record keeps the first setup
    // from showing through in the second.
    record = GameSettings();
    ASSERT_TRUE(
        coreData.loadGameSettingsFromFile(KorvaneTest::contentRoot() + setup.file, &record));
    EXPECT_EQ(record.getTileset(), "reedmere");
    EXPECT_EQ(record.getTech(), "tideforge");
    // The map's name is left open, so the pack may change its default map without breaking this
    // test.
    EXPECT_FALSE(record.getMap().empty());
    EXPECT_EQ(record.getFactionCount(), setup.factionCount);
    EXPECT_EQ(record.getFactionControl(0), Vrell::Game::ctHuman);
    EXPECT_EQ(record.getFactionControl(1), setup.second);
    // The index equal to the count is the first slot beyond the players: 2 in the first setup and
    // 4 in the second.
    EXPECT_EQ(record.getFactionControl(setup.factionCount), Vrell::Game::ctClosed);
  }
}

}  // namespace
