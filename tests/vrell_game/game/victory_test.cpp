// When a match is decided and who won it, over factions of the pack whose surviving units are
// real buildings: the once-a-second checks, the decision of a watching peer that leaves, the end
// view and the texts of the box the match opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/chat_manager.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "vrell_game/game/commander_support.h"

namespace {

using namespace CommanderTest;

// Stands in for the match's script manager and notes the game-over event instead of handling it.
// The length of the list tells how often the event was raised, the entry whether the local player
// won.
class GameOverScripts : public ScriptManager {
 public:
  void onGameOver(bool localPlayerWon) override { gameOvers.push_back(localPlayerWon); }
  std::vector<bool> gameOvers;
};

// One faction of a match. The cases fill it by position, as {team, alive, observer}, so the field
// order must be kept.
struct Side {
  int team;
  bool alive;  // holds a building
  bool observer = false;
};

// Filled by position too: {{...}, false, true} is a network game without a headless host. A new
// field belongs at the end, or the existing cases change their meaning.
struct MatchSetup {
  std::vector<Side> sides;  // faction 0 is the local one
  bool masterserver = false;
  bool networkGame = false;  // slot 1 played from the network
  bool observerModeAtEnd = false;
  bool scripted = false;
};

// What a case expects and what outcome() reads back. The winners are faction indices in ascending
// order, and the events are those raised since the match was built.
struct Outcome {
  bool gameOver;
  std::vector<int> victorious;
  std::vector<bool> gameOvers;
  std::string text;  // the box's text, "" while it is hidden
};

class VictoryTest : public CommanderFixture {
 protected:
  // Deciding a match can switch the renderer's photo mode on, so a test starts with it off
  // whatever ran before.
  void SetUp() override {
    CommanderFixture::SetUp();
    renderer.setPhotoMode(false);
  }

  // Builds a new match from the setup, lets it be decided once, either by a tick or by the exit
  // path, and returns the result. The match stays in place afterwards, so a test can go on with it
  // and call outcome() again.
  Outcome decide(const MatchSetup &s, bool onExit = false, NetworkRole role = nrServer) {
    const int count = static_cast<int>(s.sides.size());
    match(16, 16, count, role, [&](GameSettings &settings) {
      // A scripted match has the standard conditions turned off, which leaves the verdict to the
      // script manager.
      settings.setDefaultVictoryConditions(!s.scripted);
      settings.setEnableObserverModeAtEndGame(s.observerModeAtEnd);
      for (int i = 0; i < count; ++i) settings.setTeam(static_cast<uint32_t>(i), s.sides[i].team);
      if (s.networkGame) settings.setFactionControl(1, ctNetwork);
    });
    // The pointer is kept before ownership moves to the game; it is good for this match and is
    // replaced by the next decide(). The recorder must be in place before the tick, or the event
    // would go unrecorded.
    auto own = std::make_unique<GameOverScripts>();
    recorded = own.get();
    game()->setScriptManager(std::move(own));
    game()->setMasterserverMode(s.masterserver);
    for (int i = 0; i < count; ++i) {
      Faction *faction = world->getFaction(i);
      faction->setTeam(s.sides[i].team);
      if (s.sides[i].observer) faction->setOverridePersonalityType(factionPersonalityObserver);
      // A side that is not alive gets no building, which is how it counts as fallen.
      if (s.sides[i].alive) placed(i, i % 2 == 0 ? "moot_hall" : "forge_hall", Vec2i(4 + 6 * i, 8));
    }
    // The exit path is called without a tick before it, so the winners found there come from that
    // call and not from the regular check.
    if (onExit) {
      game()->decideWinnersOnExit();
    } else {
      game()->tick();
    }
    return outcome();
  }
  // Reads the present state without advancing the match. The header is checked here whenever the
  // box is open, so the cases need to give just the text.
  Outcome outcome() const {
    Outcome result{game()->getGameOver(), {}, recorded->gameOvers, ""};
    for (int i = 0; i < world->getFactionCount(); ++i) {
      if (world->getStats()->getVictory(i)) result.victorious.push_back(i);
    }
    if (game()->getConfirmMessageBox()->getEnabled()) {
      result.text = game()->getConfirmMessageBox()->getText();
      EXPECT_EQ(game()->getConfirmMessageBox()->getHeader(), text("BattleOver"));
    }
    return result;
  }
  static std::string text(const std::string &key) { return Lang::getInstance().get(key); }
  // Joins two language entries with a space, as the box does. The second defaults to the question
  // about leaving the game, which the cases share.
  static std::string box(const std::string &first, const std::string &second = "ExitGame?") {
    return text(first) + " " + text(second);
  }

  // Not owned: the game holds the manager, and decide() sets this anew for its match.
  GameOverScripts *recorded = nullptr;
};

// Winning goes by team and not by survival. With the local faction fallen, enemies 1 and 2 both
// win although 2 has no building; but when an ally of the local faction still stands, only faction
// 2 wins. Local observers and headless hosts get the neutral text, and their event carries true.
TEST_F(VictoryTest, TheStandardCheckDecidesWhenOneSideIsLeft) {
  struct Case {
    std::string name;
    MatchSetup setup;
    Outcome expected;
  } cases[] = {
      {"two sides standing: undecided", {{{0, true}, {1, true}}}, {false, {}, {}, ""}},
      {"the enemy fell: the local side won",
       {{{0, true}, {1, false}}},
       {true, {0}, {true}, box("YouWin")}},
      {"the local faction fell: every enemy won",
       {{{0, false}, {1, true}, {2, false}}},
       {true, {1, 2}, {false}, box("YouLose")}},
      {"allies win together, the fallen ally too",
       {{{0, true}, {0, false}, {1, false}}},
       {true, {0, 1}, {true}, box("YouWin")}},
      {"the local faction fell while an ally stands: it lost all the same",
       {{{0, false}, {0, true}, {1, true}}},
       {true, {2}, {false}, box("YouLose")}},
      {"an observer neither wins nor blocks",
       {{{0, true}, {1, false}, {8, true, true}}},
       {true, {0}, {true}, box("YouWin")}},
      // On a team of its own, as a fallen player turned observer keeps its team.
      {"an observer is no enemy that wins when the local faction falls",
       {{{0, false}, {1, true}, {2, true, true}}},
       {true, {1}, {false}, box("YouLose")}},
      {"a local observer watches the last team win",
       {{{8, false, true}, {1, true}, {2, false}}},
       {true, {1}, {true}, box("GameOver")}},
      {"a local observer waits while two teams stand",
       {{{8, false, true}, {1, true}, {2, true}}},
       {false, {}, {}, ""}},
      {"a headless host counts the faction at its own index",
       {{{0, true}, {1, true}}, true},
       {false, {}, {}, ""}},
      {"a headless host decides for the last team standing",
       {{{0, false}, {1, true}, {1, true}}, true},
       {true, {1, 2}, {true}, box("GameOver")}},
      {"a headless host with everybody fallen decides without winners",
       {{{0, false}, {1, false}}, true},
       {true, {}, {true}, box("GameOver")}},
  };
  // A case gets its own match, so no winner or event is carried over from the one before.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = decide(c.setup);
    EXPECT_EQ(got.gameOver, c.expected.gameOver);
    EXPECT_EQ(got.victorious, c.expected.victorious);
    EXPECT_EQ(got.gameOvers, c.expected.gameOvers);
    EXPECT_EQ(got.text, c.expected.text);
  }
}

TEST_F(VictoryTest, ADecidedMatchIsNotCheckedAgain) {
  decide({{{0, true}, {1, false}}});
  // The box is hidden by hand so that a second decision would show by opening it again, besides
  // raising a second event.
  game()->getConfirmMessageBox()->setEnabled(false);
  game()->tick();
  EXPECT_EQ(recorded->gameOvers.size(), 1u);
  EXPECT_FALSE(game()->getConfirmMessageBox()->getEnabled());
}

TEST_F(VictoryTest, TheEndViewOpensTheCameraOnlyOutsideNetworkGames) {
  struct Case {
    std::string name;
    MatchSetup setup;
    // This column also stands for the camera: a maximum height of 500 is expected exactly when
    // photo mode is on.
    bool photoMode;
    bool teamModeDisabled;
  } cases[] = {
      {"won alone", {{{0, true}, {1, false}}}, true, false},
      {"lost alone", {{{0, false}, {1, true}}}, true, true},
      {"won in a network game", {{{0, true}, {1, false}}, false, true}, false, false},
      {"lost in a network game", {{{0, false}, {1, true}}, false, true}, false, false},
      {"lost in a network game that turns losers into observers",
       {{{0, false}, {1, true}}, false, true, true},
       false,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The renderer is shared by the cases, so the mode left on by "lost alone" would otherwise
    // still be on in the network cases, which expect it off.
    renderer.setPhotoMode(false);
    decide(c.setup);
    ASSERT_TRUE(game()->getGameOver());
    EXPECT_EQ(renderer.getPhotoMode(), c.photoMode);
    EXPECT_EQ(game()->getGameCamera()->getMaxHeight() == 500.0f, c.photoMode);
    EXPECT_EQ(game()->getChatManager()->getDisableTeamMode(), c.teamModeDisabled);
  }
}

TEST_F(VictoryTest, AScriptedVictoryFollowsTheScriptsVerdict) {
  // By position: no headless host, no network game, no observer mode, scripted. All three sides
  // hold buildings on different teams, so nothing but the script can end this match.
  const MatchSetup scripted{{{0, true}, {1, true}, {2, true}}, false, false, false, true};
  // Without the script's word the match goes on, whoever stands.
  EXPECT_FALSE(decide(scripted).gameOver);

  struct Case {
    std::string name;
    std::vector<int> winners;
    Outcome expected;
  } cases[] = {
      {"the local player named", {0, 2}, {true, {0, 2}, {true}, box("YouWin")}},
      {"another player named", {1}, {true, {1}, {false}, box("YouLose")}},
      {"nobody named: everybody lost", {}, {true, {}, {false}, box("YouLose")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This already ticks once without a verdict. The verdict is then set on the same match, and
    // the second tick picks it up.
    decide(scripted);
    game()->getScriptManager()->setGameOver(true);
    // Winners are named by player and not by team: 0 and 2 win together though their teams differ.
    // The local event is true when 0 is among them, so {1} and the empty list both give false.
    for (int winner : c.winners)
      game()->getScriptManager()->getPlayerModifiers(winner)->setWinner(true);
    game()->tick();
    // Read with outcome(), since another decide() would build a new match and lose the verdict.
    const Outcome got = outcome();
    EXPECT_EQ(got.gameOver, c.expected.gameOver);
    EXPECT_EQ(got.victorious, c.expected.victorious);
    EXPECT_EQ(got.gameOvers, c.expected.gameOvers);
    EXPECT_EQ(got.text, c.expected.text);
  }
}

// The expected text is empty throughout: leaving marks the winners and raises the event but opens
// no box. Two teams standing still means undecided, and the observer on team 8 does not count as
// one although it holds a building.
TEST_F(VictoryTest, LeavingNamesTheLastTeamAndRaisesTheEventOnce) {
  struct Case {
    std::string name;
    MatchSetup setup;
    Outcome expected;
  } cases[] = {
      {"a player leaving an undecided match decides nothing",
       {{{0, true}, {1, true}}},
       {false, {}, {}, ""}},
      {"a player's own side is counted when it is the last",
       {{{0, true}, {0, true}, {1, false}}},
       {true, {0, 1}, {true}, ""}},
      {"a headless host leaving with one team standing",
       {{{0, false}, {1, true}}, true},
       {true, {1}, {true}, ""}},
      {"a local observer is passed over",
       {{{8, true, true}, {1, true}, {2, false}}},
       {true, {1}, {true}, ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = decide(c.setup, true);
    EXPECT_EQ(got.gameOver, c.expected.gameOver);
    EXPECT_EQ(got.victorious, c.expected.victorious);
    EXPECT_EQ(got.gameOvers, c.expected.gameOvers);
    EXPECT_EQ(got.text, "");
  }

  // Already decided by the tick: the winners are marked again, the event is not raised again.
  decide({{{0, false}, {1, true}}, true});
  // This match was decided by the tick, which raised the event once; the count must still be 1
  // after the exit call below.
  ASSERT_EQ(recorded->gameOvers.size(), 1u);
  game()->decideWinnersOnExit();
  EXPECT_EQ(outcome().victorious, std::vector<int>{1});
  EXPECT_EQ(recorded->gameOvers.size(), 1u);
}

TEST_F(VictoryTest, TheStatisticsHandedOnNameTheWinnersDecidedOnLeaving) {
  // Taken before the host leaves, the statistics name no winner yet.
  decide({{{0, false}, {1, true}}, true}, true);
  // The decision just made is undone: the game-over mark is taken back and the statistics start
  // anew, so the copy collected next names no winner.
  game()->setGameOver(false);
  world->getStats()->init(2, 0, "", "");
  Stats endStats = game()->quitAndCollectStats();
  ASSERT_FALSE(endStats.getVictory(1));
  testing::internal::CaptureStdout();
  // Decides the winner and enters it in the copy handed over, not just in the world's own
  // statistics.
  Vrell::Game::Game::leaveMatch(game(), endStats);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(endStats.getVictory(1));
  EXPECT_FALSE(endStats.getVictory(0));
  EXPECT_TRUE(endStats.getIsMasterserverMode());
  // The report is built from the finished copy, in which faction 1 has won, so finding it in the
  // output shows that the printing came after the winners were entered.
  EXPECT_NE(out.find(endStats.getStats()), std::string::npos) << out;
}

// Same lost match as on a server but in the client role; the second half of the text must remain
// the question about leaving the game.
TEST_F(VictoryTest, AClientThatLosesIsAskedToLeaveTheMatchNotTheServer) {
  EXPECT_EQ(decide({{{0, false}, {1, true}}}, false, nrClient).text, box("YouLose"));
}

// The match is left undecided so that the box starts hidden. With toggle set, a call on an open
// box closes it and drops the new text, so "first" stays; without it, "fourth" replaces "third"
// while the box remains open.
TEST_F(VictoryTest, AToggledBoxClosesAndABoxWithoutToggleAlwaysShowsTheNewTexts) {
  decide({{{0, true}, {1, true}}});
  GraphicMessageBox *box = game()->getConfirmMessageBox();
  game()->showMessageBox("first", "header", true);
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(), "first");
  game()->showMessageBox("second", "header", true);
  EXPECT_FALSE(box->getEnabled());
  EXPECT_EQ(box->getText(), "first");
  game()->showMessageBox("third", "other", false);
  game()->showMessageBox("fourth", "other", false);
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(), "fourth");
  EXPECT_EQ(box->getHeader(), "other");
}

}  // namespace
