// The records of a keyframe carried out on a peer: team switches and their votes, pause and
// resume, players who left, unit orders, and the reports of a peer whose world no longer matches
// the records. Every decision is made from the record and the shared match state alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "game/stats.h"
#include "match_kit/tech_type_builder.h"
#include "support/match_fakes.h"
#include "support/test_support.h"
#include "vrell_game/game/commander_support.h"

namespace {

using namespace CommanderTest;

// Hands hand-made network records straight to the commander and checks what they change in the
// factions, the game settings, the statistics and the texts sent. A test first builds a match with
// teams() or match(), since the other helpers read the current world. Table tests build a new
// match for each row, so that no row sees the votes or teams of the one before. Records go through
// run() or, where a position or the built command matters, are made by hand, and teamsNow() and
// textsSent() turn the outcome into vectors that compare in one step.
class NetworkCommandExecutionTest : public CommanderFixture {
 protected:
  // factionCount factions on the given teams; team switching allowed unless switching is false;
  // two player languages.
  World &teams(const std::vector<int> &teamOf, bool switching = true) {
    World &result =
        match(16, 16, static_cast<int>(teamOf.size()), nrServer, [&](GameSettings &settings) {
          for (std::size_t i = 0; i < teamOf.size(); ++i) {
            settings.setTeam(static_cast<uint32_t>(i), teamOf[i]);
            // Faction 0 gets one language and all others the second, so a match of three or four
            // factions still has two languages and an announcement makes two texts.
            settings.setNetworkPlayerLanguages(static_cast<uint32_t>(i),
                                               i == 0 ? "english" : "deutsch");
          }
          // Writes the whole flag word, so with switching false no other flag stays set either.
          settings.setFlagTypes1(switching ? GameSettings::ft1AllowTeamSwitching : 0);
        });
    return result;
  }
  // The record's fields change meaning with its kind. A team switch has the faction in unitId and
  // the new team in commandTypeId. A vote has the voter in unitId, the faction that wants to
  // switch in commandTypeId, and 1 for allow or 0 for deny in unitTypeId. A status change has the
  // faction and then the status, and a pause has 1 or 0 in unitId. The position is always (0, 0).
  void run(int kind, int unitId, int commandTypeId = -1, int unitTypeId = -1) {
    NetworkCommand record(world, kind, unitId, commandTypeId, Vec2i(0, 0), unitTypeId);
    commander->giveNetworkCommand(&record);
  }
  std::vector<int> teamsNow() const {
    std::vector<int> result;
    for (int i = 0; i < world->getFactionCount(); ++i) {
      result.push_back(world->getFaction(i)->getTeam());
    }
    return result;
  }
  // One string per text, such as "hello [english echo]" for a text that is also shown locally. A
  // text without a language ends in "[ echo]" or "[]".
  std::vector<std::string> textsSent() const {
    std::vector<std::string> result;
    for (const auto &t : network->texts) {
      result.push_back(t.text + " [" + t.language + (t.echoLocal ? " echo]" : "]"));
    }
    return result;
  }
};

// Nobody is on team 5, so no vote is needed. The new team has to arrive in the faction, the
// settings, the statistics and the local player's team index alike.
TEST_F(NetworkCommandExecutionTest, ASwitchToAnEmptyTeamHappensAtOnceAndIsAnnouncedPerLanguage) {
  teams({0, 1, 2});
  run(nctSwitchTeam, 0, 5);
  EXPECT_EQ(teamsNow(), (std::vector<int>{5, 1, 2}));
  EXPECT_EQ(world->getGameSettings()->getTeam(0), 5);
  EXPECT_EQ(world->getStats()->getTeam(0), 5);
  EXPECT_EQ(world->getThisTeamIndex(), 5);
  EXPECT_EQ(textsSent(), (std::vector<std::string>{
                             "Player player 0 switched from team# 0 to team# 5. [english echo]",
                             "Player player 0 switched from team# 0 to team# 5. [deutsch]"}));
  // Another peer's faction switches silently here; its own peer announces it.
  run(nctSwitchTeam, 1, 6);
  EXPECT_EQ(teamsNow(), (std::vector<int>{5, 6, 2}));
  EXPECT_EQ(world->getThisTeamIndex(), 5);
  // Still the two texts of the first switch, so the second one added none.
  EXPECT_EQ(network->texts.size(), 2u);
}

// Each row gives a record that must leave no trace in the teams, the stored votes or the texts.
// The first row is the switch that works in the test above, with only the flag turned off.
TEST_F(NetworkCommandExecutionTest, ForgedOrDisallowedSwitchesAndVotesAreDropped) {
  struct Case {
    std::string name;
    bool switching;
    int kind;
    int unitId;
    int commandTypeId;
  } cases[] = {
      {"switching off", false, nctSwitchTeam, 0, 5},
      {"team of 9", true, nctSwitchTeam, 0, 9},
      {"negative team", true, nctSwitchTeam, 0, -1},
      {"no such faction", true, nctSwitchTeam, 7, 5},
      {"vote nobody asked for", true, nctSwitchTeamVote, 1, 0},
      {"vote of no faction", true, nctSwitchTeamVote, 7, 0},
      {"vote for no faction", true, nctSwitchTeamVote, 1, -3},
      {"status of no faction", true, nctPlayerStatusChange, 7, 4},
  };
  for (const Case &c : cases) {
    teams({0, 1}, c.switching);
    // The last 1 means allow in a vote, so a vote wrongly taken would count in favour of the
    // switch. The other kinds here are not about that field.
    run(c.kind, c.unitId, c.commandTypeId, 1);
    EXPECT_EQ(teamsNow(), (std::vector<int>{0, 1})) << c.name;
    EXPECT_EQ(world->getFaction(1)->getSwitchTeamVote(0), nullptr) << c.name;
    EXPECT_TRUE(network->texts.empty()) << c.name;
  }
}

// The request is granted once the allowing votes pass half of the team, and refused only when
// everyone has voted without that. One of two is just half, so the switch waits; with one allow
// and one deny it is refused. Two of three pass, while one of three leaves two votes open and
// nothing is announced.
TEST_F(NetworkCommandExecutionTest, ATeamWithMembersVotesAndMoreThanHalfMustAllow) {
  struct Case {
    std::string name;
    std::vector<int> teamOf;
    std::vector<std::pair<int, bool>> votes;  // voter, allows
    int teamAfter;
    bool refusalAnnounced;
  } cases[] = {
      {"one of two allows", {0, 1, 1}, {{1, true}}, 0, false},
      {"both allow", {0, 1, 1}, {{1, true}, {2, true}}, 1, false},
      {"allow and deny", {0, 1, 1}, {{1, true}, {2, false}}, 0, true},
      {"two of three allow", {0, 1, 1, 1}, {{1, false}, {2, true}, {3, true}}, 1, false},
      {"one of three allows", {0, 1, 1, 1}, {{2, true}}, 0, false},
  };
  for (const Case &c : cases) {
    teams(c.teamOf);
    run(nctSwitchTeam, 0, 1);
    // In each row every faction but 0 is on team 1, so all of them must have been asked.
    for (std::size_t i = 1; i < c.teamOf.size(); ++i) {
      // The vote is stored with the voter under the index of the faction that wants to switch,
      // here 0.
      const SwitchTeamVote *vote = world->getFaction(static_cast<int>(i))->getSwitchTeamVote(0);
      ASSERT_NE(vote, nullptr) << c.name;
      EXPECT_EQ(vote->oldTeam, 0);
      EXPECT_EQ(vote->newTeam, 1);
      EXPECT_FALSE(vote->voted);
    }
    EXPECT_EQ(world->getFaction(0)->getTeam(), 0) << c.name << ": waits for the votes";
    for (const auto &[voter, allows] : c.votes) run(nctSwitchTeamVote, voter, 0, allows ? 1 : 0);
    EXPECT_EQ(world->getFaction(0)->getTeam(), c.teamAfter) << c.name;
    // The check for an empty list comes first because an undecided row has no texts[0] to read.
    const bool denied =
        !network->texts.empty() &&
        network->texts[0].text ==
            "Player player 0 was denied the request to switch from team# 0 to team# 1.";
    EXPECT_EQ(denied, c.refusalAnnounced) << c.name;
    // Either decision is announced once per language, which makes two texts; an open vote sends
    // none. "allow and deny" expects 2, "one of three allows" expects 0.
    EXPECT_EQ(network->texts.size(), c.teamAfter == 1 || c.refusalAnnounced ? 2u : 0u) << c.name;
  }
}

// Answering a vote locally only sends a request. The stored vote changes when the record comes
// back, so every peer counts it at the same point in the record stream.
TEST_F(NetworkCommandExecutionTest, AVoteCountsOnlyFromItsRecord) {
  teams({0, 1, 1});
  // Makes faction 1 the local player, the one whose answer is given below.
  world->getGameSettings()->setThisFactionIndex(1);
  run(nctSwitchTeam, 0, 1);
  Faction *voter = world->getFaction(1);
  ASSERT_EQ(voter->getFirstSwitchTeamVote(), voter->getSwitchTeamVote(0));
  // A copy, so that setting the answer does not touch the stored vote, which is checked further
  // down.
  SwitchTeamVote answer = *voter->getFirstSwitchTeamVote();
  answer.allowSwitchTeam = true;
  commander->trySwitchTeamVote(voter, &answer);
  EXPECT_EQ(voter->getFirstSwitchTeamVote(), nullptr) << "answered here";
  EXPECT_FALSE(voter->getSwitchTeamVote(0)->voted) << "the stored vote waits for the record";
  EXPECT_FALSE(voter->getSwitchTeamVote(0)->allowSwitchTeam);
  // Two votes of one keyframe give the same teams on two worlds fed the same list.
  const std::vector<NetworkCommand> list = {
      requests().back(), NetworkCommand(world, nctSwitchTeamVote, 2, 0, Vec2i(0, 0), 1)};
  std::vector<std::vector<int>> outcomes;
  std::vector<uint64_t> digests;
  // Each round builds the same match seen by another local player: first faction 0, which asks to
  // switch, then faction 1, which votes.
  for (int peer = 0; peer < 2; ++peer) {
    teams({0, 1, 1});
    world->getGameSettings()->setThisFactionIndex(peer);
    run(nctSwitchTeam, 0, 1);
    // Taken by value because giveNetworkCommand wants a pointer to a record it may change, and the
    // list is const and used for both rounds.
    for (NetworkCommand record : list) commander->giveNetworkCommand(&record);
    outcomes.push_back(teamsNow());
    digests.push_back(world->computeDigest());
  }
  EXPECT_EQ(outcomes[0], (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(outcomes[1], outcomes[0]);
  // The digest covers more than the teams, and it must not depend on which faction is the local
  // one.
  EXPECT_EQ(digests[1], digests[0]);
}

// Status 4 hands the faction to the computer in every row, but the statistics mark an early leaver
// only if the match was still running and the faction not yet defeated. Status 3 changes nothing.
TEST_F(NetworkCommandExecutionTest, APlayerWhoLeftIsHandedToTheComputer) {
  struct Case {
    std::string name;
    int status;
    bool gameOver;
    bool defeated;
    bool handed;
    bool markedLeft;
  } cases[] = {
      {"status 3", 3, false, false, false, false},
      {"left", 4, false, false, true, true},
      {"left after the end", 4, true, false, true, false},
      {"left defeated", 4, false, true, true, false},
  };
  for (const Case &c : cases) {
    teams({0, 1});
    // Differs from the index 1 that an untouched faction has, so the handover shows in the
    // multiplier.
    world->getGameSettings()->setFallbackCpuMultiplier(7);
    game()->setGameOver(c.gameOver);
    // A faction without units counts as defeated, so the hall is what keeps this one in the match.
    if (!c.defeated) placed(1, "forge_hall", Vec2i(8, 8));
    run(nctPlayerStatusChange, 1, c.status);
    const GameSettings *settings = world->getGameSettings();
    // Comparing two truth values checks both directions: a row that is not handed over fails if
    // the status did become 4.
    EXPECT_EQ(settings->getNetworkPlayerStatuses(1) == 4, c.handed) << c.name;
    EXPECT_EQ(settings->getFactionControl(1) == ctCpuUltra, c.handed) << c.name;
    EXPECT_EQ(settings->getResourceMultiplierIndex(1), c.handed ? 7 : 1) << c.name;
    EXPECT_EQ(world->getFaction(1)->getControlType() == ctCpuUltra, c.handed) << c.name;
    EXPECT_EQ(world->getStats()->getPlayerLeftBeforeEnd(1), c.markedLeft) << c.name;
    if (c.markedLeft) {
      // No frame runs between the record and this check, so the time of leaving must equal the
      // current frame count.
      EXPECT_EQ(world->getStats()->getTimePlayerLeft(1),
                world->getStats()->getFramesToCalculatePlaytime());
    }
  }
}

// The commander's own pause flag has to follow the game's in both directions.
TEST_F(NetworkCommandExecutionTest, PauseRecordsPauseAndResumeTheMatch) {
  teams({0, 1});
  run(nctPauseResume, 1);
  EXPECT_TRUE(game()->getPaused());
  EXPECT_TRUE(commander->getPauseNetworkCommands());
  run(nctPauseResume, 0);
  EXPECT_FALSE(game()->getPaused());
  EXPECT_FALSE(commander->getPauseNetworkCommands());
}

TEST_F(NetworkCommandExecutionTest, UnitRecordsRunAndAMissingUnitIsSkipped) {
  teams({0, 1});
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  Unit *yard = placed(0, "drill_yard", Vec2i(8, 8));
  // Built by hand because run() cannot carry a target position.
  NetworkCommand move(world, nctGiveCommand, worker->getId(), command(worker, "move")->getId(),
                      Vec2i(9, 9));
  commander->giveNetworkCommand(&move);
  ASSERT_NE(worker->getCurrentCommand(), nullptr);
  EXPECT_EQ(worker->getCurrentCommand()->getPos(), Vec2i(9, 9));
  run(nctCancelCommand, worker->getId());
  EXPECT_EQ(worker->getCurrentCommand(), nullptr);
  // A meeting point needs no command type, hence the -1; the position is all it sets.
  NetworkCommand meet(world, nctSetMeetingPoint, yard->getId(), -1, Vec2i(4, 5));
  commander->giveNetworkCommand(&meet);
  EXPECT_EQ(yard->getMeetingPos(), Vec2i(4, 5));
  // No unit has this id. Here the record is dropped without an exception or a text, whereas
  // buildCommand, called directly in the mismatch test below, throws and reports it.
  NetworkCommand gone(world, nctGiveCommand, 98765, 1, Vec2i(1, 1));
  EXPECT_NO_THROW(commander->giveNetworkCommand(&gone));
  EXPECT_TRUE(network->texts.empty());
}

// The same record is built twice, before and after the soldier is marked as a former worker.
// Without the mark the unknown command type counts as a loss of sync; with it the order is known
// to come from the old type and turns into a stop.
TEST_F(NetworkCommandExecutionTest, AnOrderGivenBeforeAMorphBecomesStop) {
  teams({0, 1});
  // A soldier that was a worker: the worker's repair order has no command in its new type.
  Unit *soldier = placed(1, "axeguard", Vec2i(8, 8));
  const UnitType &worker = typeOf(0, "tinker");
  const int repairId = worker.getFirstCommandTypeOfClass(ccRepair)->getId();
  // The test needs an id that the soldier's type does not know, otherwise the first build would
  // simply succeed.
  ASSERT_EQ(soldier->getType()->getCommandTypeById(repairId), nullptr);
  const NetworkCommand record(world, nctGiveCommand, soldier->getId(), repairId, Vec2i(3, 3));
  // The delete only matters if buildCommand returns a command after all; when it throws there is
  // nothing to free.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { delete commander->buildCommand(&record); }),
            "Error [#3]: Game is out of sync, please check log files for details.");
  // The first build reported the mismatch to the players, so its texts are removed before the
  // second is checked for silence.
  network->texts.clear();
  KorvaneTest::TechTypeBuilder::setPreMorphType(*soldier, &worker);
  std::unique_ptr<Command> built(commander->buildCommand(&record));
  EXPECT_EQ(built->getCommandType(), soldier->getType()->getFirstCommandTypeOfClass(ccStop));
  EXPECT_EQ(built->getUnit(), nullptr);
  EXPECT_TRUE(network->texts.empty());
}

// buildCommand both throws and tells the players, and each row fixes both wordings. A lost
// connection changes only the text sent, not the exception.
TEST_F(NetworkCommandExecutionTest, AMismatchTellsThePlayersWhichPeerFellOut) {
  struct Case {
    std::string name;
    bool connected;
    // A function, because the world and the worker exist only once teams() has run for the row;
    // the world is read at the moment of the call.
    std::function<NetworkCommand(Unit *)> record;
    // Empty means that the message is checked only for the part naming the missing unit, not
    // compared as a whole.
    std::string thrown;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"faction",
       true,
       [&](Unit *u) { return NetworkCommand(nullptr, nctGiveCommand, u->getId(), 1); },
       "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
       "details.",
       {"Player detected an error: Unit / Faction mismatch for unitId: %d",
        "Local faction index = 0, remote index = -1. Game out of synch."}},
      {"faction, connection lost",
       false,
       [&](Unit *u) { return NetworkCommand(nullptr, nctGiveCommand, u->getId(), 1); },
       "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
       "details.",
       {"Player detected an error: Connection lost, possible Unit / Faction mismatch for unitId: "
        "%d",
        "Local faction index = 0, remote index = -1. Game out of synch."}},
      {"command type",
       true,
       [&](Unit *u) { return NetworkCommand(world, nctGiveCommand, u->getId(), 999); },
       "Error [#3]: Game is out of sync, please check log files for details.",
       {"Player detected an error: Can not find command type: 999 for unitId: %d [null]. "
        "isCancelPreMorphCommand: 0 Game out of synch."}},
      {"unit",
       true,
       [&](Unit *) { return NetworkCommand(world, nctGiveCommand, 55555, 1); },
       "",
       {"Player detected an error: Can not find unit with id: 55555. Game out of synch."}},
  };
  for (const Case &c : cases) {
    teams({0, 1});
    network->connected = c.connected;
    Unit *worker = placed(0, "tinker", Vec2i(3, 3));
    // The faction rows build their record without a world, so it holds no faction index. The
    // worker belongs to faction 0, which gives "Local faction index = 0, remote index = -1".
    const NetworkCommand record = c.record(worker);
    const std::string error =
        KorvaneTest::errorMessageOf([&] { delete commander->buildCommand(&record); });
    if (c.thrown.empty()) {
      EXPECT_NE(error.find("Can not find unit with id: 55555. Game out of synch."),
                std::string::npos)
          << c.name;
    } else {
      EXPECT_EQ(error, c.thrown) << c.name;
    }
    std::vector<std::string> expected;
    for (const std::string &text : c.sent) {
      char buffer[256];
      // Puts the worker's id in place of %d; a text without %d comes through unchanged and the
      // extra argument is ignored.
      std::snprintf(buffer, sizeof(buffer), text.c_str(), worker->getId());
      expected.push_back(std::string(buffer) + " [ echo]");
    }
    EXPECT_EQ(textsSent(), expected) << c.name;
  }
}

// An unset mark leaves the choice to the kind of unit: a building keeps its faction in the match
// and a worker does not. A set mark overrides that either way, so the worker marked 1 saves its
// faction and the hall marked 2 does not.
TEST_F(NetworkCommandExecutionTest, AFactionIsDefeatedWhenNoneOfItsUnitsCounts) {
  struct Case {
    std::string name;
    std::string unitType;  // empty: no unit
    int countInVictory;    // 0 unset, 1 counted, 2 not counted
    bool defeated;
    bool dead = false;
  } cases[] = {
      {"no units", "", 0, true},
      {"a worker", "delver", 0, true},
      {"a building", "forge_hall", 0, false},
      {"a building that does not count", "forge_hall", 2, true},
      {"a worker that counts", "delver", 1, false},
      {"a destroyed building not yet undertaken", "forge_hall", 0, true, true},
  };
  for (const Case &c : cases) {
    teams({0, 1});
    if (!c.unitType.empty()) {
      KorvaneTest::TechTypeBuilder::setCountInVictoryConditions(typeOf(1, c.unitType),
                                                                c.countInVictory);
      Unit *unit = placed(1, c.unitType, Vec2i(8, 8));
      if (c.dead) {
        // Takes all the hit points and then kills the unit. No update follows, so the dead
        // building has not been cleared away, yet it must no longer count.
        unit->decHp(unit->getHp());
        unit->kill();
      }
    }
    // The two overloads, by index and by faction, have to agree.
    EXPECT_EQ(game()->isFactionDefeated(1), c.defeated) << c.name;
    EXPECT_EQ(game()->isFactionDefeated(world->getFaction(1)), c.defeated) << c.name;
    if (!c.unitType.empty()) {
      // The mark belongs to the unit type, not to the unit placed in this row, so it is set back
      // to unset.
      KorvaneTest::TechTypeBuilder::setCountInVictoryConditions(typeOf(1, c.unitType), 0);
    }
  }
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class SetPausedTest : public NetworkCommandExecutionTest {};

// A lone host may pause directly. In a network match the same call does nothing unless forced,
// which is how an arriving pause record gets through.
TEST_F(SetPausedTest, OnlyForcedCallsChangeTheNetworkMatchsPause) {
  struct Case {
    std::string name;
    NetworkRole role;
    bool force;
    bool pauses;
  } cases[] = {
      {"alone", nrServer, false, true},
      {"network", nrClient, false, false},
      {"network, forced", nrClient, true, true},
  };
  for (const Case &c : cases) {
    match(16, 16, 2, c.role);
    const Console *console = game()->getConsole();
    // Later counts are taken relative to this one, so lines already on the console do not matter.
    const int before = console->getLineCount();
    game()->setPaused(true, c.force, false, false);
    EXPECT_EQ(game()->getPaused(), c.pauses) << c.name;
    EXPECT_EQ(commander->getPauseNetworkCommands(), c.pauses) << c.name;
    ASSERT_EQ(console->getLineCount(), before + (c.pauses ? 1 : 0)) << c.name;
    // A refused pause leaves nothing to resume.
    if (!c.pauses) continue;
    // The console keeps its newest line first.
    EXPECT_EQ(console->getLine(0).text, Lang::getInstance().get("GamePaused"));
    game()->setPaused(false, c.force, false, false);
    EXPECT_FALSE(game()->getPaused()) << c.name;
    EXPECT_FALSE(commander->getPauseNetworkCommands()) << c.name;
    // One line for the pause and one for the resume.
    ASSERT_EQ(console->getLineCount(), before + 2);
    EXPECT_EQ(console->getLine(0).text, Lang::getInstance().get("GameResumed"));
  }
}

}  // namespace
