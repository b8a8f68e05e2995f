// A give-order record turned back into its command: the record keeps only small integers (the
// facing in place of a missing target, positions narrowed to 16 bits), and a record whose unit,
// faction or command type the world does not know is refused as a loss of synchronisation.
#include "game/commander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "network/network_command.h"
#include "support/test_support.h"
#include "vrell_game/game/commander_support.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace TaskWorldTest;

// Turning a record back into a command needs the world alone, so these tests install no recording
// network.
class CommanderTest : public TaskWorldFixture {};

TEST_F(CommanderTest, AGiveOrderRecordBecomesTheCommandItDescribes) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  Unit *target = placed(0, "lookout", Vec2i(10, 10));
  const CommandType *build = command(worker, "build");
  const UnitType *lookout = target->getType();
  const Commander commander(world);

  // The target is -1 and the facing 2. Both share one field of the record, so the facing is stored
  // there and has to come back as a facing, not as unit number 2.
  const NetworkCommand buildRecord(world, nctGiveCommand, worker->getId(), build->getId(),
                                   Vec2i(6, 7), lookout->getId(), -1, 2, true, cst_linkedUnit, 42,
                                   9);
  EXPECT_EQ(buildRecord.getTargetId(), 2) << "the facing stands in for a missing target";
  EXPECT_EQ(buildRecord.getUnitFactionIndex(), 0);
  EXPECT_EQ(buildRecord.getUnitFactionUnitCount(), 2);
  // The command comes back as a plain pointer that the caller must delete.
  std::unique_ptr<Command> built(commander.buildCommand(&buildRecord));
  EXPECT_EQ(built->getCommandType(), build);
  EXPECT_EQ(built->getPos(), Vec2i(6, 7));
  EXPECT_EQ(built->getUnitType(), lookout);
  EXPECT_EQ(built->getFacing(), 2);
  EXPECT_EQ(built->getStateType(), cst_linkedUnit);
  EXPECT_EQ(built->getStateValue(), 42);
  EXPECT_EQ(built->getUnitCommandGroupId(), 9);

  // Here a real target is given, so the shared field holds a unit id and the command points at
  // that unit. The arguments left out show the defaults: no state, and -1 as its value.
  const CommandType *repair = command(worker, "repair");
  const NetworkCommand repairRecord(world, nctGiveCommand, worker->getId(), repair->getId(),
                                    Vec2i(0, 0), -1, target->getId());
  std::unique_ptr<Command> aimed(commander.buildCommand(&repairRecord));
  EXPECT_EQ(aimed->getUnit(), target);
  EXPECT_EQ(aimed->getStateType(), cst_None);
  EXPECT_EQ(aimed->getStateValue(), -1);

  // 70000 does not fit a signed 16-bit field: 70000 - 65536 = 4464 is what the record keeps for x,
  // while 5 passes unchanged.
  const NetworkCommand far(world, nctGiveCommand, worker->getId(), repair->getId(),
                           Vec2i(70000, 5));
  EXPECT_EQ(far.getPosition(), Vec2i(static_cast<int16_t>(70000), 5));
}

TEST_F(CommanderTest, ARecordTheWorldDoesNotMatchIsRefused) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  const CommandType *build = command(worker, "build");
  // Used below with facing 4, one past the last valid value. With no target the facing lands in
  // the target field, so the message speaks of getTargetId() although no target was given.
  const int lookoutId = typeOf(0, "lookout").getId();
  const Commander commander(world);
  // Deletes the command in case one is built after all, so that a failed expectation does not also
  // leak.
  const auto errorOf = [&](const NetworkCommand &record) {
    return KorvaneTest::errorMessageOf([&] { delete commander.buildCommand(&record); });
  };
  // Matched as a part of the message, while the other refusals below are compared as a whole.
  EXPECT_NE(errorOf(NetworkCommand(world, nctGiveCommand, 12345, build->getId()))
                .find("Can not find unit with id: 12345. Game out of synch."),
            std::string::npos);
  EXPECT_EQ(errorOf(NetworkCommand(world, nctGiveCommand, worker->getId(), 999)),
            "Error [#3]: Game is out of sync, please check log files for details.");
  // The facing error names every field of the record, the last four on one line.
  EXPECT_EQ(errorOf(NetworkCommand(world, nctGiveCommand, worker->getId(), build->getId(),
                                   Vec2i(6, 7), lookoutId, -1, 4)),
            "networkCommand->getTargetId() >= 0 && networkCommand->getTargetId() < 4, "
            "[networkCommandType = 0\nunitId = " +
                std::to_string(worker->getId()) +
                "\ncommandTypeId = " + std::to_string(build->getId()) +
                "\npositionX = 6\npositionY = 7\nunitTypeId = " + std::to_string(lookoutId) +
                "\ntargetId = 4\nwantQueue= 0\nfromFactionIndex = 0\nunitFactionUnitCount = "
                "1\nunitFactionIndex = 0, commandStateType = 0, commandStateValue = -1, "
                "unitCommandGroupId = -1]");
  // A record built where the unit was not yet known carries no faction index.
  EXPECT_EQ(errorOf(NetworkCommand(nullptr, nctGiveCommand, worker->getId(), build->getId())),
            "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
            "details.");
}

}  // namespace

// --- Submitting orders ---

namespace {

using namespace CommanderTest;

// Orders here go through the recording network of the fixture, so a test can read each record
// before it is run.
class CommanderSubmitTest : public CommanderFixture {};

TEST_F(CommanderSubmitTest, EachOperationBuildsItsRecord) {
  match();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  Unit *yard = placed(0, "drill_yard", Vec2i(8, 8));
  Faction *own = world->getFaction(0);
  const int moveId = command(worker, "move")->getId();
  const int tinkerType = worker->getType()->getId();
  // The vote's two values travel in fields named for other things: faction 1 in the command type
  // and the permission, as 1, in the unit type. The voter's own index 0 takes the place of the
  // unit id.
  SwitchTeamVote vote;
  vote.factionIndex = 1;
  vote.allowSwitchTeam = true;
  struct Case {
    std::string name;
    std::function<void()> submit;
    std::vector<int> fields;  // kind, unit, command type, x, y, unit type, target, queue, state
                              // type, state value, group
  };
  // Kinds without a unit reuse the same fields. Pausing puts 1 in the unit id and resuming 0; the
  // second flag of the call goes to the command type and the first to the unit type. So pausing
  // with (true, false) gives 1, 0 and, as unit type, 1, and resuming with (false, true) gives 0, 1
  // and 0.
  const Case cases[] = {
      {"one unit",
       [&] {
         // An order for a single unit keeps its position as given, even outside the map, whereas
         // an order for a selection is clamped. The facing 1 fills the target field because the
         // target is null.
         commander->tryGiveCommand(worker, command(worker, "move"), Vec2i(-3, 500),
                                   worker->getType(), 1, true, nullptr, 7);
       },
       {nctGiveCommand, worker->getId(), moveId, -3, 500, tinkerType, 1, 1, 0, -1, 7}},
      {"meeting point",
       [&] { commander->trySetMeetingPoint(yard, Vec2i(5, 6)); },
       {nctSetMeetingPoint, yard->getId(), -1, 5, 6, -1, -1, 0, 0, -1, -1}},
      {"switch team",
       [&] { commander->trySwitchTeam(own, 3); },
       {nctSwitchTeam, 0, 3, 0, 0, -1, -1, 0, 0, -1, -1}},
      {"vote",
       [&] { commander->trySwitchTeamVote(own, &vote); },
       {nctSwitchTeamVote, 0, 1, 0, 0, 1, -1, 0, 0, -1, -1}},
      {"disconnect",
       [&] { commander->tryDisconnectNetworkPlayer(own, 5); },
       {nctDisconnectNetworkPlayer, 0, 5, 0, 0, -1, -1, 0, 0, -1, -1}},
      {"pause for a join",
       [&] { commander->tryPauseGame(true, false); },
       {nctPauseResume, 1, 0, 0, 0, 1, -1, 0, 0, -1, -1}},
      {"resume clearing caches",
       [&] { commander->tryResumeGame(false, true); },
       {nctPauseResume, 0, 1, 0, 0, 0, -1, 0, 0, -1, -1}},
      {"player left",
       [&] { commander->tryNetworkPlayerDisconnected(1); },
       {nctPlayerStatusChange, 1, 4, 0, 0, -1, -1, 0, 0, -1, -1}},
      {"cancel one",
       [&] {
         // The selection is filled just for this call and emptied again, so that the unit does not
         // stay selected.
         selection->add(worker);
         EXPECT_EQ(commander->tryCancelCommand(selection), crSuccess);
         selection->clear();
       },
       {nctCancelCommand, worker->getId(), -1, 0, 0, -1, -1, 0, 0, -1, -1}},
  };
  // No case steps the world, so no keyframe takes the requests away and the list keeps growing.
  // Each case therefore checks that exactly one was added and looks at the last.
  for (const Case &c : cases) {
    const std::size_t before = requests().size();
    c.submit();
    const std::vector<NetworkCommand> sent = requests();
    ASSERT_EQ(sent.size(), before + 1) << c.name;
    EXPECT_EQ(fieldsOf(sent.back()), c.fields) << c.name;
    // The sender is the local player's faction, also for records that speak about another player.
    EXPECT_EQ(sent.back().getFromFactionIndex(), 0) << c.name;
  }
  // The vote has been sent but not run, so the faction must not know of it yet.
  EXPECT_EQ(own->getSwitchTeamVote(1), nullptr) << "answering stores nothing";
}

// No result at all counts as invalid, and a single one is passed on unchanged. From two on, the
// outcome is success only if all succeeded, and otherwise partial failure, even when every one was
// refused. The text is that of the failed result: "gold" survives between two successes.
TEST_F(CommanderSubmitTest, ResultsFold) {
  const CommandResultText ok{crSuccess, ""};
  const CommandResultText poor{crFailRes, "gold"};
  const CommandResultText refused{crInvalid, ""};
  struct Case {
    std::vector<CommandResultText> results;
    CommandResult result;
    std::string text;
  } cases[] = {
      {{}, crInvalid, ""},
      {{refused}, crInvalid, ""},
      {{poor}, crFailRes, "gold"},
      {{ok, poor, ok}, crSomeFailed, "gold"},
      {{refused, refused}, crSomeFailed, ""},
      {{ok, ok, ok}, crSuccess, ""},
  };
  for (const Case &c : cases) {
    const CommandResultText folded = Commander::computeResult(c.results);
    EXPECT_EQ(folded.result, c.result) << c.results.size();
    EXPECT_EQ(folded.text, c.text) << c.results.size();
  }
}

TEST_F(CommanderSubmitTest, ASelectionSharesOneGroupAndAClampedDestination) {
  match(64, 64);
  // A surface cell is two map cells wide, so 64 of them give 128 and the last valid coordinate is
  // 127. That is why (-3, 500) becomes (0, 127) below.
  ASSERT_EQ(world->getMap()->getW(), 128);
  ASSERT_EQ(world->getMap()->getH(), 128);
  Unit *a = placed(0, "tinker", Vec2i(3, 3));
  Unit *b = placed(0, "tinker", Vec2i(5, 3));
  const CommandType *walk = command(a, "move");
  selection->add(a);
  selection->add(b);
  // Three ways to order a selection: by command type, by command class, and by position alone,
  // where each unit's default command is looked up. All three have to clamp and group alike.
  const std::vector<std::function<CommandResultText()>> operations = {
      [&] { return commander->tryGiveCommand(selection, walk, Vec2i(-3, 500), nullptr, false); },
      [&] { return commander->tryGiveCommand(selection, ccMove, Vec2i(-3, 500), nullptr, false); },
      [&] { return commander->tryGiveCommand(selection, Vec2i(-3, 500), nullptr, false, -1); },
  };
  std::vector<int> groups;
  for (const auto &operation : operations) {
    const std::size_t before = requests().size();
    EXPECT_EQ(operation().result, crSuccess);
    const std::vector<NetworkCommand> sent = requests();
    ASSERT_EQ(sent.size(), before + 2);
    // Starts at the first record of this operation, as the earlier ones are still in the list.
    for (std::size_t i = before; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].getPosition(), Vec2i(0, 127));
      EXPECT_EQ(sent[i].getUnitCommandGroupId(), sent[before].getUnitCommandGroupId());
    }
    // -1 means no group, so both records agreeing on -1 would not do.
    EXPECT_NE(sent[before].getUnitCommandGroupId(), -1);
    groups.push_back(sent[before].getUnitCommandGroupId());
  }
  EXPECT_NE(groups[0], groups[1]) << "one fresh id per operation";
  EXPECT_NE(groups[1], groups[2]);
  // A caller's group id is kept; one unit has none.
  commander->tryGiveCommand(selection, Vec2i(4, 4), nullptr, false, 77);
  EXPECT_EQ(requests().back().getUnitCommandGroupId(), 77);
  selection->clear();
  selection->add(a);
  commander->tryGiveCommand(selection, walk, Vec2i(4, 4), nullptr, false);
  EXPECT_EQ(requests().back().getUnitCommandGroupId(), -1);
  // With nothing selected there are no results to fold, so each of the three ways reports the
  // order as invalid.
  selection->clear();
  EXPECT_EQ(commander->tryGiveCommand(selection, walk, Vec2i(4, 4), nullptr, false).result,
            crInvalid);
  EXPECT_EQ(commander->tryGiveCommand(selection, ccMove, Vec2i(4, 4), nullptr, false).result,
            crInvalid);
  EXPECT_EQ(commander->tryGiveCommand(selection, Vec2i(4, 4), nullptr, false, -1).result,
            crInvalid);
}

// The site is at (-1, 8). The tinker at (6, 6) is 7 cells off in x and 2 in y, the one at (20, 20)
// is 21 and 12, so the second one selected builds and the first repairs. The drill yard can do
// neither.
TEST_F(CommanderSubmitTest, TheWorkerNearestTheSiteBuildsAndTheOthersHelpIt) {
  match();
  Unit *far = placed(0, "tinker", Vec2i(20, 20));
  Unit *near = placed(0, "tinker", Vec2i(6, 6));
  Unit *yard = placed(0, "drill_yard", Vec2i(24, 4));
  const CommandType *build = command(near, "build");
  const UnitType &lookout = typeOf(0, "lookout");
  selection->add(far);
  selection->add(near);
  selection->add(yard);
  const CommandResultText result =
      commander->tryGiveCommand(selection, build, Vec2i(-1, 8), &lookout, 3, false, nullptr);
  const std::vector<NetworkCommand> sent = requests();
  ASSERT_EQ(sent.size(), 2u) << "a unit that cannot repair the building gets no record";
  const int group = sent[0].getUnitCommandGroupId();
  EXPECT_NE(group, -1);
  // The helper's repair command is looked up for the building type to be put up, not for a unit,
  // as the building does not exist yet.
  const int repairId = far->getType()->getFirstRepairCommand(&lookout)->getId();
  // Records follow the order of selection, so the helper's comes before the builder's. Its state
  // type 1 and the builder's id link it to the unit that will start the building, and it carries
  // the same site, type, facing and group. The site is not clamped: x stays -1.
  EXPECT_EQ(fieldsOf(sent[0]), (std::vector<int>{nctGiveCommand, far->getId(), repairId, -1, 8,
                                                 lookout.getId(), 3, 0, 1, near->getId(), group}));
  EXPECT_EQ(fieldsOf(sent[1]), (std::vector<int>{nctGiveCommand, near->getId(), build->getId(), -1,
                                                 8, lookout.getId(), 3, 0, 0, -1, group}));
  // The drill yard's refusal turns the whole order into a partial failure, although both tinkers
  // got their records.
  EXPECT_EQ(result.result, crSomeFailed);
}

TEST_F(CommanderSubmitTest, ADefaultOrderWithoutACommandSetsTheMeetingPoint) {
  match();
  // The yard has no command to give at a bare position, so the order falls back to its meeting
  // point and still counts as a success. The map is 32 cells wide here, so (40, -2) is clamped to
  // (31, 0), and the record carries no group.
  Unit *yard = placed(0, "drill_yard", Vec2i(8, 8));
  selection->add(yard);
  const CommandResultText result =
      commander->tryGiveCommand(selection, Vec2i(40, -2), nullptr, false, -1);
  EXPECT_EQ(result.result, crSuccess);
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(fieldsOf(requests()[0]),
            (std::vector<int>{nctSetMeetingPoint, yard->getId(), -1, 31, 0, -1, -1, 0, 0, -1, -1}));
}

// A second morph is refused only when the same morph is queued and the unit is already in its
// morph skill. The checks build up these conditions one at a time.
TEST_F(CommanderSubmitTest, AUnitMorphingIntoATypeIsNotOrderedToMorphIntoItAgain) {
  match();
  Unit *tower = placed(0, "lookout", Vec2i(8, 8));
  const CommandType *fortify = command(tower, "fortify");
  EXPECT_TRUE(Commander::canSubmitCommandType(tower, fortify)) << "nothing queued";
  tower->addCommandToQueue(new Command(fortify, tower->getPos()));
  EXPECT_TRUE(Commander::canSubmitCommandType(tower, fortify)) << "not in its morph skill yet";
  // Set by hand, because the world is never updated in this test and the queued command would not
  // start by itself.
  tower->setCurrSkill(scMorph);
  EXPECT_FALSE(Commander::canSubmitCommandType(tower, fortify));
  // Other commands stay possible during the morph.
  EXPECT_TRUE(Commander::canSubmitCommandType(tower, command(tower, "guard")));
  EXPECT_EQ(commander->tryGiveCommand(tower, fortify, tower->getPos(), tower->getType(), -1, false,
                                      nullptr, -1),
            crInvalid);
  selection->add(tower);
  EXPECT_EQ(commander->tryGiveCommand(selection, fortify, Vec2i(1, 1), nullptr, false).result,
            crInvalid);
  // Both the single order and the selection order were refused before a record was made.
  EXPECT_TRUE(requests().empty());
}

TEST_F(CommanderSubmitTest, WhilePausedOnlyPauseResumeDisconnectAndStatusRecordsGoOut) {
  match();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  const CommandType *walk = command(worker, "move");
  selection->add(worker);
  // Set before any order is tried. The worker, its command and the cell are all valid, so the
  // pause alone accounts for each refusal.
  commander->setPauseNetworkCommands(true);
  const CommandResultText invalid[] = {
      {commander->tryGiveCommand(worker, walk, Vec2i(4, 4), worker->getType(), -1, false, nullptr,
                                 -1),
       ""},
      commander->tryGiveCommand(selection, walk, Vec2i(4, 4), worker->getType(), -1, false,
                                nullptr),
      commander->tryGiveCommand(selection, ccMove, Vec2i(4, 4), nullptr, false),
      commander->tryGiveCommand(selection, walk, Vec2i(4, 4), nullptr, false),
      commander->tryGiveCommand(selection, Vec2i(4, 4), nullptr, false, -1),
      {commander->tryCancelCommand(selection), ""},
  };
  for (const CommandResultText &result : invalid) EXPECT_EQ(result.result, crInvalid);
  SwitchTeamVote vote;
  vote.factionIndex = 1;
  // These three give back no result, so the empty request list is the one sign that they were held
  // back.
  commander->trySetMeetingPoint(worker, Vec2i(1, 1));
  commander->trySwitchTeam(world->getFaction(0), 1);
  commander->trySwitchTeamVote(world->getFaction(0), &vote);
  EXPECT_TRUE(requests().empty());
  commander->tryPauseGame(false, false);
  commander->tryResumeGame(false, false);
  commander->tryDisconnectNetworkPlayer(world->getFaction(0), 1);
  commander->tryNetworkPlayerDisconnected(1);
  std::vector<int> kinds;
  // The kinds are compared in order, which also shows that records leave in the order of the
  // calls.
  for (const NetworkCommand &c : requests()) kinds.push_back(c.getNetworkCommandType());
  EXPECT_EQ(kinds, (std::vector<int>{nctPauseResume, nctPauseResume, nctDisconnectNetworkPlayer,
                                     nctPlayerStatusChange}));
}

TEST_F(CommanderSubmitTest, AnOrderForAnUnknownUnitTellsThePlayersThenThrows) {
  match();
  // No unit has the id 4321. The record itself can still be made; the check comes when it is
  // pushed.
  const NetworkCommand record(world, nctCancelCommand, 4321);
  const std::string error =
      KorvaneTest::errorMessageOf([&] { commander->pushNetworkCommand(&record); });
  EXPECT_NE(error.find("Command refers to non existent unit id = 4321. Game out of synch."),
            std::string::npos);
  // rfind with position 0 matches at the very start only, so the thrown error begins with its
  // place. The text sent to the players, checked below, goes without it.
  EXPECT_EQ(error.rfind("In [", 0), 0u) << error;
  ASSERT_EQ(network->texts.size(), 1u);
  EXPECT_EQ(network->texts[0].text,
            "Player detected an error: Command refers to non existent unit id = 4321. Game out of "
            "synch.");
  // Addressed to everybody and echoed locally, so the local player reads it too.
  EXPECT_EQ(network->texts[0].teamIndex, -1);
  EXPECT_TRUE(network->texts[0].echoLocal);
  EXPECT_EQ(network->texts[0].language, "");
  // The bad record must not stay queued, or the next keyframe would hand it back to be run.
  EXPECT_TRUE(requests().empty());
}

// --- When orders run ---

TEST_F(CommanderSubmitTest, AloneAnOrderRunsOnTheNextWorldUpdate) {
  // The default role is a server without peers, where every world update is a keyframe.
  match();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  commander->tryGiveCommand(worker, command(worker, "move"), Vec2i(9, 9), worker->getType(), -1,
                            false, nullptr, -1);
  EXPECT_EQ(worker->getCurrentCommand(), nullptr) << "nothing changes at submission";
  // The update moves the world to frame 1, then the commander asks the network for a keyframe,
  // gets the request back as pending and runs it in the same turn.
  step();
  ASSERT_NE(worker->getCurrentCommand(), nullptr);
  EXPECT_EQ(worker->getCurrentCommand()->getPos(), Vec2i(9, 9));
  EXPECT_EQ(network->keyframes, std::vector<int>{1});
}

TEST_F(CommanderSubmitTest, InANetworkMatchOrdersRunOnlyAtKeyframes) {
  // Keyframes come every 20 frames in this role, so an order waits until the next multiple of 20.
  match(16, 16, 2, nrClient);
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  commander->tryGiveCommand(worker, command(worker, "move"), Vec2i(9, 9), worker->getType(), -1,
                            false, nullptr, -1);
  // Frames 1 to 19 hold no keyframe; the next step reaches frame 20 and runs the order.
  for (int i = 0; i < 19; ++i) step();
  EXPECT_EQ(worker->getCurrentCommand(), nullptr);
  step();
  EXPECT_NE(worker->getCurrentCommand(), nullptr);
  // Goes on to frame 41, one past the second keyframe, to show that no further one follows at
  // once.
  for (int i = 0; i < 21; ++i) step();
  EXPECT_EQ(network->keyframes, (std::vector<int>{20, 40}));
}

TEST_F(CommanderSubmitTest, AReplayTakesThePlaceOfTheNetworkOnItsFrames) {
  match();
  Unit *yard = placed(0, "drill_yard", Vec2i(8, 8));
  const NetworkCommand first(world, nctSetMeetingPoint, yard->getId(), -1, Vec2i(1, 1));
  const NetworkCommand second(world, nctSetMeetingPoint, yard->getId(), -1, Vec2i(2, 2));
  // The number is the world frame on which the record is to run.
  commander->addToReplayCommandList(first, 5);
  commander->addToReplayCommandList(second, 25);
  EXPECT_EQ(commander->getReplayCommandListSize(), 2);
  std::vector<int> changes;
  Vec2i last = yard->getMeetingPos();
  for (int i = 0; i < 30; ++i) {
    step();
    // Notes the frame only when the meeting point differs from the one of the step before, so each
    // replayed record shows up once.
    if (yard->getMeetingPos() != last) changes.push_back(world->getFrameCount());
    last = yard->getMeetingPos();
  }
  EXPECT_EQ(changes, (std::vector<int>{5, 25}));
  // On a replay frame the network is told the frame number instead of being asked for a keyframe.
  EXPECT_EQ(network->currentFrames, (std::vector<int>{5, 25}));
  for (int frame : {5, 25}) {
    EXPECT_EQ(std::count(network->keyframes.begin(), network->keyframes.end(), frame), 0);
  }
  // 30 steps less the two replay frames leave 28 keyframes.
  EXPECT_EQ(network->keyframes.size(), 28u);
  EXPECT_FALSE(commander->hasReplayCommandList());

  // Entries first seen after their frames run together, in list order.
  commander->addToReplayCommandList(first, 35);
  commander->addToReplayCommandList(second, 45);
  // Updates the world without giving the commander its turn, so frames 35 and 45 go by unseen: 30
  // + 19 = 49.
  for (int i = 0; i < 19; ++i) world->update();
  ASSERT_EQ(world->getFrameCount(), 49);
  step();
  // Both records run in this one step; the second comes last, so its position remains.
  EXPECT_EQ(yard->getMeetingPos(), Vec2i(2, 2));
  // The network hears the frame on which the records really ran, not the 35 or 45 they were listed
  // for.
  EXPECT_EQ(network->currentFrames.back(), 50);
  EXPECT_EQ(commander->getReplayCommandListSize(), 0);
}

}  // namespace
