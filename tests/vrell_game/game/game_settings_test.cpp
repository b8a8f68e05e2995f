/*
 * Checks a GameSettings record by itself: its defaults, index guards, lookups by start location,
 * copies, text dump and round trip through a saved XML node. Most tests start from twoPlayerMatch,
 * turn it into XML text with savedNodeOf, change that text with edited or withoutLines, and read
 * it into a record with loadNodeInto. Comparing dumps or saved nodes then covers many fields at
 * once. The fixture registers game settings before each test, because loading looks up content
 * paths through them, and clears the static name prefix afterwards.
 */
#include "game/game_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "global/config.h"
#include "support/game_settings_fixture.h"
#include "support/saved_xml.h"
#include "support/test_support.h"

using KorvaneTest::edited;
using KorvaneTest::errorMessageOf;
using KorvaneTest::loadNodeInto;
using KorvaneTest::savedNodeOf;
using Vrell::Game::GameSettings;

namespace {

// GoogleTest builds a new fixture object for each test, so the settings member always starts as a
// default record.
class GameSettingsTest : public testing::Test {
 protected:
  // Loading relocates content paths through the registered settings.
  void SetUp() override { KorvaneTest::registeredGameSettings(); }
  // The prefix is a static member and outlives every record. Left set, it would alter the names of
  // disconnected players in later tests.
  void TearDown() override { GameSettings::aiPlayerNamePrefix.clear(); }
  GameSettings settings;
};

// Two players and every match option away from its default; faction 1's player has left.
GameSettings twoPlayerMatch() {
  // Values are chosen to tell fields apart: the start locations are 2 and 0 and so differ from
  // their slots, and the two teams and multipliers differ from each other.
  GameSettings s;
  s.setDescription("Harbour at dusk");
  s.setMapFilterIndex(2);
  s.setMap("delta");
  s.setTileset("meadow");
  s.setTech("tideforge");
  s.setScenario("harbour");
  s.setScenarioDir("scenarios/harbour/harbour.xml");
  s.setFactionTypeName(0, "reedmere");
  s.setNetworkPlayerName(0, "Ilse");
  s.setNetworkPlayerLanguages(0, "deutsch");
  s.setFactionControl(0, Vrell::Game::ctHuman);
  s.setResourceMultiplierIndex(0, 3);
  s.setTeam(0, 1);
  s.setStartLocationIndex(0, 2);
  s.setNetworkPlayerUUID(0, "u-0");
  s.setFactionTypeName(1, "tideforge");
  s.setNetworkPlayerName(1, "Bram");
  // This status changes what getNetworkPlayerName returns, but not the stored name "Bram" that the
  // dump and the saved node show.
  s.setNetworkPlayerStatuses(1, GameSettings::npstDisconnected);
  s.setFactionControl(1, Vrell::Game::ctNetwork);
  s.setResourceMultiplierIndex(1, 5);
  // Team 8 is the highest value a saved node may hold; the test on refused numbers shows 9 being
  // turned down.
  s.setTeam(1, 8);
  s.setStartLocationIndex(1, 0);
  s.setNetworkPlayerUUID(1, "u-1");
  s.setThisFactionIndex(0);
  s.setFactionCount(2);
  s.setDefaultUnits(true);
  s.setDefaultVictoryConditions(true);
  s.setFogOfWar(false);
  s.setAllowObservers(true);
  s.setEnableServerControlledAI(true);
  s.setNetworkFramePeriod(10);
  s.setNetworkPauseGameForLaggedClients(true);
  // The largest unsigned 32-bit value. Like the checksums of 3000000000 and 4000000000 below, it
  // does not fit a signed int, so a signed conversion on the way out or back would change it.
  s.setFlagTypes1(4294967295u);
  s.setMapCRC(3000000000u);
  s.setTilesetCRC(7);
  s.setTechCRC(4294967295u);
  s.setFactionCRCList({{"reedmere", 4000000000u}, {"tideforge", 12}});
  s.setAiAcceptSwitchTeamPercentChance(45);
  s.setMasterserver_admin(17);
  s.setMasterserver_admin_factionIndex(1);
  // This field appears in neither the dump nor the saved node, so tests that care about it have to
  // ask its getter.
  s.setFallbackCpuMultiplier(3);
  return s;
}

// The text without every element line that contains the tag.
std::string withoutLines(const std::string &text, const std::string &tag) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Moves end past the line break, so each line keeps its own and start always advances. For
    // "a\nb" the pieces are "a\n", ending at 2, and "b", ending at 3 because no further break is
    // found.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find(tag) == std::string::npos) kept += line;
    start = end;
  }
  return kept;
}

TEST_F(GameSettingsTest, ANewRecordHasTheDefaultsOfAnOpenMatch) {
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    EXPECT_EQ(settings.getStartLocationIndex(i), i);
    EXPECT_EQ(settings.getResourceMultiplierIndex(i), 1);
    EXPECT_EQ(settings.getFactionControl(i), Vrell::Game::ctClosed);
    EXPECT_EQ(settings.getTeam(i), 0);
    EXPECT_EQ(settings.getNetworkPlayerLanguages(i), "english");
    // Holds because each slot begins on the start location of its own number, so the lookup leads
    // back to the same slot.
    EXPECT_EQ(settings.getFactionIndexForStartLocation(i), i);
  }
  EXPECT_TRUE(settings.getFogOfWar());
  EXPECT_FALSE(settings.getDefaultResources());
  EXPECT_FALSE(settings.getEnableServerControlledAI());
  EXPECT_EQ(settings.getNetworkFramePeriod(), 20);
  EXPECT_EQ(settings.getAiAcceptSwitchTeamPercentChance(), 30);
  EXPECT_EQ(settings.getFallbackCpuMultiplier(), 1);
  EXPECT_EQ(settings.getMasterserver_admin(), -1);
  EXPECT_EQ(settings.getMasterserver_admin_factionIndex(), -1);
  EXPECT_EQ(settings.getPathFinderType(), 0);
  EXPECT_EQ(settings.getFlagTypes1(), 0u);
  EXPECT_TRUE(settings.getFactionCRCList().empty());
  EXPECT_FALSE(settings.isNetworkGame());
  // Eight slots of "english" collapse into one entry.
  EXPECT_EQ(settings.getUniqueNetworkPlayerLanguages(), std::vector<std::string>{"english"});
}

TEST_F(GameSettingsTest, SlotAccessorsRefuseIndicesOutsideTheEightSlotsNamingThemselves) {
  // Pairs each accessor with the name its error message must carry, so that one loop can check
  // them all. A new slot accessor needs a row here to be covered.
  const struct {
    const char *name;
    std::function<void(int)> access;
  } accessors[] = {
      {"getFactionTypeName", [&](int i) { settings.getFactionTypeName(i); }},
      {"getNetworkPlayerName", [&](int i) { settings.getNetworkPlayerName(i); }},
      {"getNetworkPlayerStatuses", [&](int i) { settings.getNetworkPlayerStatuses(i); }},
      {"getNetworkPlayerLanguages", [&](int i) { settings.getNetworkPlayerLanguages(i); }},
      {"getFactionControl", [&](int i) { settings.getFactionControl(i); }},
      {"getResourceMultiplierIndex", [&](int i) { settings.getResourceMultiplierIndex(i); }},
      {"getNetworkPlayerUUID", [&](int i) { settings.getNetworkPlayerUUID(i); }},
      {"getTeam", [&](int i) { settings.getTeam(i); }},
      {"getStartLocationIndex", [&](int i) { settings.getStartLocationIndex(i); }},
      {"setFactionTypeName", [&](int i) { settings.setFactionTypeName(i, "x"); }},
      {"setNetworkPlayerName", [&](int i) { settings.setNetworkPlayerName(i, "x"); }},
      {"setNetworkPlayerStatuses", [&](int i) { settings.setNetworkPlayerStatuses(i, 1); }},
      {"setNetworkPlayerLanguages", [&](int i) { settings.setNetworkPlayerLanguages(i, "x"); }},
      {"setFactionControl", [&](int i) { settings.setFactionControl(i, Vrell::Game::ctHuman); }},
      {"setResourceMultiplierIndex", [&](int i) { settings.setResourceMultiplierIndex(i, 3); }},
      {"setNetworkPlayerUUID", [&](int i) { settings.setNetworkPlayerUUID(i, "x"); }},
      {"setTeam", [&](int i) { settings.setTeam(i, 2); }},
      {"setStartLocationIndex", [&](int i) { settings.setStartLocationIndex(i, 2); }},
  };
  const std::string before = settings.toString();
  for (const auto &accessor : accessors) {
    // The nearest invalid indices on either side of the valid range 0 to 7.
    for (int index : {8, -1}) {
      EXPECT_EQ(errorMessageOf([&] { accessor.access(index); }),
                std::string("In [Vrell::Game::GameSettings::") + accessor.name +
                    "] Invalid factionIndex = " + std::to_string(index) + "\n");
    }
  }
  EXPECT_EQ(settings.toString(), before) << "refused calls changed nothing";
  // Index 7 is the last valid slot. These calls include the setters and do change slot 7, so they
  // have to come after the comparison with the earlier dump.
  for (const auto &accessor : accessors) EXPECT_NO_THROW(accessor.access(7)) << accessor.name;
  // The setTeam row wrote 2 into slot 7, which shows that an accepted index reaches its slot.
  EXPECT_EQ(settings.getTeam(7), 2);
}

TEST_F(GameSettingsTest, StartLocationsFindTheLowestFactionOnThem) {
  for (int index : {8, -1}) {
    EXPECT_EQ(errorMessageOf([&] { settings.getFactionIndexForStartLocation(index); }),
              "In [Vrell::Game::GameSettings::getFactionIndexForStartLocation] Invalid "
              "startIndex = " +
                  std::to_string(index) + "\n");
  }
  GameSettings::aiPlayerNamePrefix = "*AI* ";
  // Slot 5 still has its default location 5, so slots 0 and 5 now share it, and the lookup must
  // return 0, the lower one. Moving slot 2 to location 3 below makes it share with slot 3 in the
  // same way.
  settings.setStartLocationIndex(0, 5);
  settings.setNetworkPlayerName(0, "Ilse");
  // Together with the prefix this would turn the name into "*AI* Ilse" in getNetworkPlayerName;
  // the lookup by player index returns the stored name instead.
  settings.setNetworkPlayerStatuses(0, GameSettings::npstDisconnected);
  settings.setNetworkPlayerName(5, "Bram");
  settings.setStartLocationIndex(2, 3);
  EXPECT_EQ(settings.getFactionIndexForStartLocation(5), 0);
  EXPECT_EQ(settings.getNetworkPlayerNameByPlayerIndex(5), "Ilse") << "the stored name";
  EXPECT_EQ(settings.getFactionIndexForStartLocation(3), 2);
  // Slot 2 has moved to location 3 and no other slot took location 2. An unoccupied location is a
  // normal result, reported as -1, while an index outside the slots is an error.
  EXPECT_EQ(settings.getFactionIndexForStartLocation(2), -1);
  EXPECT_EQ(settings.getNetworkPlayerNameByPlayerIndex(2), "");
  // Asking for a name tolerates an index that getFactionIndexForStartLocation refuses with an
  // error, as the loop above shows for the same -1.
  EXPECT_EQ(settings.getNetworkPlayerNameByPlayerIndex(-1), "");
}

TEST_F(GameSettingsTest, UniqueLanguagesKeepTheFirstOfEachNonEmptyOne) {
  const struct {
    std::vector<std::string> slots;
    // The expected order is that of first appearance, not alphabetical, and the list has at least
    // one entry even when no slot names a language.
    std::vector<std::string> unique;
  } cases[] = {
      {{"", "deutsch", "english", "deutsch", "", "", "", ""}, {"deutsch", "english"}},
      {{"", "", "", "", "", "", "", ""}, {""}},
      {{"english", "english", "english", "english", "english", "english", "english", "suomi"},
       {"english", "suomi"}},
  };
  for (const auto &c : cases) {
    // Every slot is overwritten in each case, so nothing of the case before remains in the shared
    // record.
    for (int i = 0; i < GameSettings::maxSlots; ++i)
      settings.setNetworkPlayerLanguages(i, c.slots[i]);
    EXPECT_EQ(settings.getUniqueNetworkPlayerLanguages(), c.unique) << c.unique.front();
  }
}

TEST_F(GameSettingsTest, APlayerWhoLeftIsPrefixedOnlyWhereTheNameIsAskedForAndMakesANetworkGame) {
  GameSettings::aiPlayerNamePrefix = "*AI* ";
  // The last slot is used although no faction count was set, to show that isNetworkGame looks at
  // all slots and not only at those in play.
  settings.setNetworkPlayerName(7, "Ilse");
  EXPECT_EQ(settings.getNetworkPlayerName(7), "Ilse");
  EXPECT_FALSE(settings.isNetworkGame());
  settings.setNetworkPlayerStatuses(7, GameSettings::npstDisconnected);
  EXPECT_EQ(settings.getNetworkPlayerName(7), "*AI* Ilse");
  EXPECT_TRUE(settings.isNetworkGame()) << "every slot counts, whatever the faction count";
  EXPECT_EQ(settings.getNetworkPlayerNameByPlayerIndex(7), "Ilse");
  // The prefix is added when the name is asked for and never stored, so the dump and the saved
  // node must both show plain "Ilse". Saving the prefixed form would make it part of the name
  // after loading.
  EXPECT_NE(settings.toString().find("networkPlayerName = Ilse\n"), std::string::npos);
  EXPECT_NE(savedNodeOf(settings).find("name=\"Ilse\""), std::string::npos);
  EXPECT_EQ(savedNodeOf(settings).find("*AI*"), std::string::npos);
  // The prefix and the network game both depend on the current status, so changing it undoes both.
  settings.setNetworkPlayerStatuses(7, 1);
  EXPECT_EQ(settings.getNetworkPlayerName(7), "Ilse");
  EXPECT_FALSE(settings.isNetworkGame());

  for (const Vrell::Game::ControlType control :
       {Vrell::Game::ctNetwork, Vrell::Game::ctNetworkUnassigned}) {
    GameSettings s;
    s.setFactionControl(6, control);
    EXPECT_TRUE(s.isNetworkGame()) << control;
  }
  // A network CPU player alone does not make a network game, unlike the two control types in the
  // loop above.
  GameSettings cpu;
  cpu.setFactionControl(0, Vrell::Game::ctNetworkCpu);
  EXPECT_FALSE(cpu.isNetworkGame());
}

TEST_F(GameSettingsTest, CopiesKeepTheChecksumListAndTheFallbackMultiplier) {
  GameSettings source = twoPlayerMatch();
  // The game statuses have no setter: a saved game sets one.
  loadNodeInto(source, edited(savedNodeOf(source), "game_status=\"0\"", "game_status=\"3\""));
  const GameSettings copy(source);
  GameSettings assigned;
  // A separate statement, so that the assignment operator runs; written as an initialisation it
  // would use the copy constructor a second time.
  assigned = source;
  // The cast gives both pointers the same const type, which the braced list needs for its element
  // type to be deduced.
  for (const GameSettings *s : {&copy, static_cast<const GameSettings *>(&assigned)}) {
    EXPECT_EQ(s->getFactionCRCList(), source.getFactionCRCList());
    // Checked through the getter because neither of the two text comparisons below contains this
    // multiplier.
    EXPECT_EQ(s->getFallbackCpuMultiplier(), 3);
    EXPECT_EQ(s->toString(), source.toString());
    EXPECT_EQ(savedNodeOf(*s), savedNodeOf(source)) << "the game statuses too";
  }
}

TEST_F(GameSettingsTest, TheDumpListsTheFieldsInItsOrderWithoutStatusesOrFallbackMultiplier) {
  std::string slots;
  // twoPlayerMatch leaves slots 2 to 7 alone, so their part of the dump can be generated from the
  // defaults: the start location equals the index, the control type is 0 and the multiplier is 1.
  for (int i = 2; i < GameSettings::maxSlots; ++i) {
    const std::string index = std::to_string(i);
    slots += "player index = " + index +
             "\nfactionTypeName = \nnetworkPlayerName = \nnetworkPlayerLanguage = english\n"
             "factionControl = 0\nresourceMultiplierIndex = 1\nteam = 0\nstartLocationIndex = " +
             index + "\nnetworkPlayerUUID = \n";
  }
  // Set although faction 1's player has left, so the expected "networkPlayerName = Bram" also
  // proves that the dump ignores the prefix.
  GameSettings::aiPlayerNamePrefix = "*AI* ";
  EXPECT_EQ(twoPlayerMatch().toString(),
            "description = Harbour at dusk\n"
            "mapFilterIndex = 2\n"
            "map = delta\n"
            "tileset = meadow\n"
            "tech = tideforge\n"
            "scenario = harbour\n"
            "scenarioDir = scenarios/harbour/harbour.xml\n"
            "player index = 0\n"
            "factionTypeName = reedmere\n"
            "networkPlayerName = Ilse\n"
            "networkPlayerLanguage = deutsch\n"
            "factionControl = 7\n"
            "resourceMultiplierIndex = 3\n"
            "team = 1\n"
            "startLocationIndex = 2\n"
            "networkPlayerUUID = u-0\n"
            "player index = 1\n"
            "factionTypeName = tideforge\n"
            "networkPlayerName = Bram\n"
            "networkPlayerLanguage = english\n"
            "factionControl = 5\n"
            "resourceMultiplierIndex = 5\n"
            "team = 8\n"
            "startLocationIndex = 0\n"
            "networkPlayerUUID = u-1\n" +
                slots +
                "thisFactionIndex = 0\n"
                "factionCount = 2\n"
                "defaultUnits = 1\n"
                "defaultResources = 0\n"
                "defaultVictoryConditions = 1\n"
                "fogOfWar = 0\n"
                "allowObservers = 1\n"
                "enableObserverModeAtEndGame = 0\n"
                "enableServerControlledAI = 1\n"
                "networkFramePeriod = 10\n"
                "networkPauseGameForLaggedClients = 1\n"
                "pathFinderType = 0\n"
                "flagTypes1 = 4294967295\n"
                "mapCRC = 3000000000\n"
                "tilesetCRC = 7\n"
                "techCRC = 4294967295\n"
                "factionCRCList name [reedmere] CRC = 4000000000\n"
                "factionCRCList name [tideforge] CRC = 12\n"
                "aiAcceptSwitchTeamPercentChance = 45\n"
                "masterserver_admin = 17\n"
                "masterserver_admin_factionIndex = 1\n");
}

TEST_F(GameSettingsTest, TheSavedNodeHoldsTheFieldsInItsOrder) {
  // The whole text is compared with the stored fixture, so a renamed, added or reordered field
  // fails here. The fixture has to be changed together with any intended change of the saved
  // layout.
  EXPECT_EQ(savedNodeOf(twoPlayerMatch()),
            KorvaneTest::readFile(KorvaneTest::fixturePath("game_settings/two_players.xml")));
}

TEST_F(GameSettingsTest, LoadingASavedNodeReturnsAllButTheChecksumListAndFallbackMultiplier) {
  const std::string saved = savedNodeOf(twoPlayerMatch());
  GameSettings loaded;
  loadNodeInto(loaded, saved);
  // Saving the loaded record again compares all written fields at once. The checksum lines are
  // taken out of the expected text because the loaded record's list is empty and writes none.
  EXPECT_EQ(savedNodeOf(loaded), withoutLines(saved, "<factionCRCList"));
  EXPECT_TRUE(loaded.getFactionCRCList().empty());
  EXPECT_EQ(loaded.getFallbackCpuMultiplier(), 1);
  EXPECT_EQ(loaded.getNetworkPlayerStatuses(1), GameSettings::npstDisconnected);
  EXPECT_EQ(loaded.getFlagTypes1(), 4294967295u);

  // The lists a record already holds stay.
  GameSettings kept;
  // The saved node names two checksums of its own. Loading must neither clear this list nor add to
  // it, so the single entry is expected back unchanged.
  kept.setFactionCRCList({{"x", 1}});
  kept.setFallbackCpuMultiplier(4);
  loadNodeInto(kept, saved);
  EXPECT_EQ(kept.getFactionCRCList(), (std::vector<GameSettings::FactionCRC>{{"x", 1}}));
  EXPECT_EQ(kept.getFallbackCpuMultiplier(), 4);
}

TEST_F(GameSettingsTest, OptionalChildrenAndTheAdminFactionKeepTheirValuesWhenMissing) {
  std::string saved = savedNodeOf(twoPlayerMatch());
  saved = withoutLines(saved, "<networkPlayerUUID");
  saved = withoutLines(saved, "<networkPlayerGameStatus");
  saved = edited(saved, " masterserver_admin_factionIndex=\"1\"", "");
  GameSettings record;
  // A first load gives the record a game status of 3, since there is no setter for it. The second
  // load, from text without those elements, has to leave that value alone.
  loadNodeInto(record, edited(savedNodeOf(record), "game_status=\"0\"", "game_status=\"3\""));
  record.setNetworkPlayerUUID(0, "kept-0");
  record.setNetworkPlayerUUID(7, "kept-7");
  record.setMasterserver_admin_factionIndex(6);
  loadNodeInto(record, saved);
  EXPECT_NE(savedNodeOf(record).find("<networkPlayerGameStatus game_status=\"3\"/>"),
            std::string::npos)
      << "the game statuses kept";
  EXPECT_EQ(record.getNetworkPlayerUUID(0), "kept-0");
  // Slot 1 was not given an identifier, and the saved "u-1" was cut out of the text, so nothing
  // may appear here.
  EXPECT_EQ(record.getNetworkPlayerUUID(1), "");
  EXPECT_EQ(record.getNetworkPlayerUUID(7), "kept-7");
  EXPECT_EQ(record.getMasterserver_admin_factionIndex(), 6);
  // The admin value and the map below were still in the text. Their arrival shows that the second
  // load did take effect and did not merely leave everything as it was.
  EXPECT_EQ(record.getMasterserver_admin(), 17);
  EXPECT_EQ(record.getMap(), "delta");
}

TEST_F(GameSettingsTest, FlagsLoadAsNonZeroIntegers) {
  const std::string saved = savedNodeOf(twoPlayerMatch());
  GameSettings record;
  // Any integer other than 0 counts as set, so "2" reads as true. The word "true" below is
  // refused, because flags go through the integer conversion.
  loadNodeInto(record, edited(saved, "defaultResources=\"0\"", "defaultResources=\"2\""));
  EXPECT_TRUE(record.getDefaultResources());
  EXPECT_EQ(errorMessageOf([&] {
              loadNodeInto(record, edited(saved, "fogOfWar=\"0\"", "fogOfWar=\"true\""));
            }),
            "Error converting from string to int, found: [true]");
}

TEST_F(GameSettingsTest, AScenarioPathThatNamesNoFileIsRelocatedToTheDataFolders) {
  const std::string userRoot = Vrell::Game::Config::getInstance().getString("UserData_Root");
  // The file must really exist under the user data root, as the relocation looks for it there. The
  // missing path /gone/install/scenarios/harbour/harbour.xml keeps its part from "scenarios" on
  // and is found at this place.
  const std::string relocated =
      KorvaneTest::writeFile(userRoot + "scenarios/harbour/harbour.xml", "<scenario/>");
  // Has the same ending as the relocated file, so the second case shows that a path which still
  // names a file is kept even when a candidate exists under the user data root.
  const std::string existing =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "old/scenarios/harbour/harbour.xml", "");
  GameSettings source = twoPlayerMatch();
  const struct {
    std::string saved;
    std::string loaded;
  } cases[] = {
      {"/gone/install/scenarios/harbour/harbour.xml", relocated},
      {existing, existing},
  };
  for (const auto &c : cases) {
    source.setScenarioDir(c.saved);
    // A new record per case, so the path of the first case cannot pass for a result of the second.
    GameSettings record;
    loadNodeInto(record, savedNodeOf(source));
    EXPECT_EQ(record.getScenarioDir(), c.loaded);
  }
}

// Saved games travel between players: a number that later indexes the slots or factions is
// refused with its attribute and value, and the record keeps every field.
TEST_F(GameSettingsTest, ANodeWhoseNumbersWouldIndexPastTheSlotsIsRefusedWhole) {
  const std::string saved = savedNodeOf(twoPlayerMatch());
  // Each row holds the text to find, its replacement and the end of the expected message, which
  // follows the common beginning passed below. The rows sit just outside the limits: a faction
  // count of -1 or 9, an own index of -2 or 8, a team of -1 or 9, a location of -1 or 8.
  const std::vector<KorvaneTest::RefusedEdit> edits = {
      {"factionCount=\"2\"", "factionCount=\"9\"", "factionCount: 9"},
      {"factionCount=\"2\"", "factionCount=\"-1\"", "factionCount: -1"},
      {"thisFactionIndex=\"0\"", "thisFactionIndex=\"8\"", "thisFactionIndex: 8"},
      {"thisFactionIndex=\"0\"", "thisFactionIndex=\"-2\"", "thisFactionIndex: -2"},
      {"<teams team=\"8\"/>", "<teams team=\"9\"/>", "team: 9"},
      {"<teams team=\"0\"/>", "<teams team=\"-1\"/>", "team: -1"},
      {"<startLocationIndex location=\"7\"/>", "<startLocationIndex location=\"8\"/>",
       "location: 8"},
      {"<startLocationIndex location=\"0\"/>", "<startLocationIndex location=\"-1\"/>",
       "location: -1"},
      {"<factionControls control=\"5\"/>", "<factionControls control=\"12\"/>", "control: 12"},
      {"<factionControls control=\"0\"/>", "<factionControls control=\"-1\"/>", "control: -1"},
  };
  GameSettings record;
  // Gives the record a map and a team that differ from those in the saved text, so a refused load
  // that had already copied some fields would be visible.
  record.setMap("before");
  record.setTeam(0, 3);
  KorvaneTest::expectEditsRefused(record, saved, edits, "Xml Attribute int out of range: ");
  // The edges themselves load.
  loadNodeInto(record, edited(edited(saved, "thisFactionIndex=\"0\"", "thisFactionIndex=\"-1\""),
                              "factionCount=\"2\"", "factionCount=\"8\""));
  // An own index of -1 is accepted, while a faction count or a start location of -1 is refused.
  EXPECT_EQ(record.getThisFactionIndex(), -1);
  EXPECT_EQ(record.getFactionCount(), 8);
  EXPECT_EQ(record.getTeam(1), 8);

  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the message begins with this text; whatever follows it is left open.
  EXPECT_EQ(errorMessageOf([&] {
              // Removes the team entry of every slot, so the lookup fails at the first one, which
              // is why the message speaks of 1 child.
              loadNodeInto(record, withoutLines(saved, "<teams"));
            }).rfind("Node \"GameSettings\" doesn't have 1 children named  \"teams\"", 0),
            0u);
}

}  // namespace
