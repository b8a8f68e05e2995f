/*
 * Fills match statistics by hand through setters and event counters, then compares what comes out
 * as a text report, as a copy and as a saved node loaded back. The fixture must have its language
 * loaded before a report is built, because the report takes the control names from it, and a small
 * helper enters players whose lines the report test expects word for word. The last two tests go
 * through the saved form: one shows which values are lost on the way, the other which index values
 * loading accepts.
 */
#include "game/stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global/lang.h"
#include "support/game_settings_fixture.h"
#include "support/saved_xml.h"
#include "support/test_support.h"

using KorvaneTest::edited;
using KorvaneTest::errorMessageOf;
using KorvaneTest::loadNodeInto;
using KorvaneTest::savedNodeOf;
using Vrell::Game::Stats;

namespace {

// The report names the controls in the current language: a small language of the test's own.
class StatsTest : public testing::Test {
 protected:
  // The order matters: the language file has to exist and the data path has to point at its folder
  // before the language is loaded by name.
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    const std::string root = KorvaneTest::scratchDir() + "stats-data/";
    KorvaneTest::writeFile(root + "data/lang/records.lng",
                           "CpuEasy=Easy CPU\nCpu=CPU\nCpuUltra=Ultra CPU\nCpuMega=Mega CPU\n"
                           "Network=Network\nHuman=Human\nNetworkCpuEasy=Network easy CPU\n"
                           "NetworkCpu=Network CPU\nNetworkCpuUltra=Network ultra CPU\n"
                           "NetworkCpuMega=Network mega CPU\n");
    KorvaneTest::setPathCache("data", root);
    Vrell::Game::Lang::getInstance().loadLanguage("records", false);
  }
  // The path cache outlives a single test, so the scratch folder is taken out again and later
  // tests do not look for their data there.
  void TearDown() override { KorvaneTest::setPathCache("data", ""); }

  // One player of the report.
  void player(int i, const char *name, Vrell::Game::ControlType control, float multiplier) {
    // The team is i % 2, so players 0, 2 and 4 report team 0 and players 1, 3 and 5 report team 1.
    stats.setPlayerName(i, name);
    stats.setControl(i, control);
    stats.setResourceMultiplier(i, multiplier);
    stats.setFactionTypeName(i, "Reed Mere");
    stats.setTeam(i, i % 2);
  }

  Stats stats;
};

// The first check reads a record on which init was not called, so the zeros and the blank
// description are its starting values.
TEST_F(StatsTest, AMatchWithoutFactionsReportsItsFiveLinesAndThePlayTimeInWholeMinutes) {
  EXPECT_EQ(stats.getStats(),
            "Description: \n"
            "Faction count: 0\n"
            "Game duration (mins): 0\n"
            "Max Concurrent Units: 0\n"
            "Total EndGame Concurrent Unit Count: 0\n");
  // 40 play-time updates a second: 4799 / 40 = 119 seconds, one minute.
  const struct {
    // Both divisions round down: 2399 / 40 = 59 seconds, still minute 0, while 2400 / 40 = 60
    // seconds makes minute 1 and 4800 / 40 = 120 seconds makes minute 2.
    int updates;
    const char *minutes;
  } cases[] = {{2399, "0"}, {2400, "1"}, {4799, "1"}, {4800, "2"}};
  // The count runs on from case to case because the record can only be advanced one update at a
  // time; the cases must therefore stay in ascending order.
  int counted = 0;
  for (const auto &c : cases) {
    while (counted < c.updates) {
      stats.addFramesToCalculatePlaytime();
      ++counted;
    }
    EXPECT_EQ(stats.getFramesToCalculatePlaytime(), c.updates);
    EXPECT_NE(stats.getStats().find(std::string("Game duration (mins): ") + c.minutes + "\n"),
              std::string::npos)
        << c.updates;
  }
}

TEST_F(StatsTest, PlayerLinesNameTheControlAndTheMultiplierOfComputersAndPlayersWhoLeft) {
  stats.init(6, 0, "Harbour at dusk", "tideforge");
  player(0, "Ilse", Vrell::Game::ctHuman, 1.0f);
  player(1, "Bram", Vrell::Game::ctCpu, 1.5f);
  player(2, "Kai", Vrell::Game::ctNetwork, 1.2f);
  player(3, "Lena", Vrell::Game::ctNetwork, 1.0f);
  player(4, "Otto", Vrell::Game::ctHuman, 1.0f);
  // This control has no name in the report: the brackets hold just the multiplier, " x 1.0", and
  // the control's number is printed to standard output.
  player(5, "Pia", Vrell::Game::ctNetworkUnassigned, 1.0f);
  // The observer personality wins over the control, so Otto is shown as *Observer* although he was
  // entered as human.
  stats.setPersonalityType(4, Stats::observerPersonalityType);
  // Leaving early is what brings out Kai's multiplier of 1.2; Lena has the same control but
  // stayed, and her line shows the bare control name.
  stats.setPlayerLeftBeforeEnd(2, true);
  stats.setTimePlayerLeft(2, 77);
  stats.setVictorious(0);
  // Player 0 makes three kills, the last on himself with the enemy flag false: 3 kills, 2 enemy
  // kills, and one death each for players 0, 1 and 2.
  stats.kill(0, 1, true, true, true);
  stats.kill(0, 2, true, true, true);
  stats.kill(0, 0, false, true, true);
  stats.produce(0, true);
  stats.harvest(0, 250);
  stats.setMaxConcurrentUnitCount(31);
  stats.setTotalEndGameConcurrentUnitCount(12);

  // The capture has to start before the report is built, since the message about the unnamed
  // control is printed during that call.
  testing::internal::CaptureStdout();
  const std::string report = stats.getStats();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error control = 6\n");
  EXPECT_EQ(report,
            "Description: Harbour at dusk\n"
            "Faction count: 6\n"
            "Game duration (mins): 0\n"
            "Max Concurrent Units: 31\n"
            "Total EndGame Concurrent Unit Count: 12\n"
            "player #0 Ilse (Human) faction: Reed Mere Team: 0 victory: 1 # kills: 3 "
            "# enemy kills: 2 # deaths: 1\n# units produced: 1 # resources harvested: 250\n"
            "player #1 Bram (CPU x 1.5) faction: Reed Mere Team: 1 victory: 0 # kills: 0 "
            "# enemy kills: 0 # deaths: 1\n# units produced: 0 # resources harvested: 0\n"
            "player #2 Kai (Network x 1.2) player left before end faction: Reed Mere Team: 0 "
            "victory: 0 # kills: 0 # enemy kills: 0 # deaths: 1\n# units produced: 0 "
            "# resources harvested: 0\n"
            "player #3 Lena (Network) faction: Reed Mere Team: 1 victory: 0 # kills: 0 "
            "# enemy kills: 0 # deaths: 0\n# units produced: 0 # resources harvested: 0\n"
            "player #4 Otto (*Observer*) faction: Reed Mere Team: 0 victory: 0 # kills: 0 "
            "# enemy kills: 0 # deaths: 0\n# units produced: 0 # resources harvested: 0\n"
            "player #5 Pia ( x 1.0) faction: Reed Mere Team: 1 victory: 0 # kills: 0 "
            "# enemy kills: 0 # deaths: 0\n# units produced: 0 # resources harvested: 0\n");
  EXPECT_TRUE(stats.getVictory(0));
  EXPECT_FALSE(stats.getVictory(1));
  EXPECT_EQ(stats.getTimePlayerLeft(2), 77);
  // Player 3 was given no leaving time, and -1 stands for that.
  EXPECT_EQ(stats.getTimePlayerLeft(3), -1);
}

TEST_F(StatsTest, TheEndOfGameCopyCarriesTheHostModeAndWhatTheSaveLeavesOut) {
  stats.init(2, 1, "pack match", "tideforge");
  stats.setPlayerLeftBeforeEnd(1, true);
  stats.setTimePlayerLeft(1, 40);
  stats.setTimePlayed(1234567);
  // The copy is taken after the values are set and before the host mode is switched on, so the
  // original keeps the mode off while both hold the same leaving mark and play time.
  Stats copy = stats;
  copy.setIsMasterserverMode(true);
  EXPECT_TRUE(copy.getIsMasterserverMode());
  EXPECT_FALSE(stats.getIsMasterserverMode());
  EXPECT_TRUE(copy.getPlayerLeftBeforeEnd(1));
  EXPECT_EQ(copy.getTechName(), "tideforge");
  EXPECT_EQ(copy.getTimePlayed(), 1234567);

  // The leaving mark, the host mode and the tech tree stay out of saved games.
  Stats loaded;
  // Loading goes into a fresh record, so whatever the saved node lacks shows its starting value:
  // the leaving time of 40 comes back as -1.
  loadNodeInto(loaded, savedNodeOf(copy));
  EXPECT_FALSE(loaded.getPlayerLeftBeforeEnd(1));
  EXPECT_EQ(loaded.getTimePlayerLeft(1), -1);
  EXPECT_FALSE(loaded.getIsMasterserverMode());
  EXPECT_EQ(loaded.getTechName(), "");
  EXPECT_EQ(loaded.getFactionCount(), 2);
  EXPECT_EQ(loaded.getThisFactionIndex(), 1);
}

// The report and the battle-end table index the players by these: a saved game that would
// index past them is refused with the attribute and its value, and changes nothing.
TEST_F(StatsTest, ASavedNodeWhoseIndicesLeaveThePlayersIsRefusedWhole) {
  // Team 8 is the highest accepted, which makes the saved node valid as it stands and gives the
  // edits a value to push over the limit.
  stats.init(2, 0, "pack match", "tideforge");
  stats.setTeam(1, 8);
  const std::string saved = savedNodeOf(stats);
  const std::vector<KorvaneTest::RefusedEdit> edits = {
      {"factionCount=\"2\"", "factionCount=\"9\"", "factionCount: 9"},
      {"factionCount=\"2\"", "factionCount=\"-1\"", "factionCount: -1"},
      {"thisFactionIndex=\"0\"", "thisFactionIndex=\"8\"", "thisFactionIndex: 8"},
      {"thisFactionIndex=\"0\"", "thisFactionIndex=\"-2\"", "thisFactionIndex: -2"},
      {"teamIndex=\"8\"", "teamIndex=\"9\"", "teamIndex: 9"},
      {"teamIndex=\"0\"", "teamIndex=\"-1\"", "teamIndex: -1"},
  };
  // The record starts with values unlike the saved ones (3 factions, own index 2, 5 harvested), so
  // a load that changed something before refusing could be noticed.
  Stats record;
  record.init(3, 2, "before", "");
  record.harvest(0, 5);
  KorvaneTest::expectEditsRefused(record, saved, edits, "Saved attribute is out of range: ");
  // The outermost accepted values load: own index -1, 8 factions and team 8, each one step inside
  // an edit refused above.
  loadNodeInto(record, edited(edited(saved, "thisFactionIndex=\"0\"", "thisFactionIndex=\"-1\""),
                              "factionCount=\"2\"", "factionCount=\"8\""));
  EXPECT_EQ(record.getThisFactionIndex(), -1);
  EXPECT_EQ(record.getFactionCount(), 8);
  EXPECT_EQ(record.getTeam(1), 8);
}

}  // namespace
