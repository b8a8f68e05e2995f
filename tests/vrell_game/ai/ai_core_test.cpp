// The computer player's rule engine: its behaviour values and start location, the schedule of
// its rules, its task list and log, its answers to team-switch votes and its saved state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "support/fake_ticks.h"
#include "support/saved_xml.h"
#include "vrell_game/ai/ai_engine_support.h"

namespace {

using namespace AiEngineTest;
using KorvaneTest::parsedXml;
using KorvaneTest::savedXml;
using KorvaneTest::TechTypeBuilder;

// (AI step, rule name) of every test, and of every action when the test holds.
struct RuleCall {
  int step;
  std::string name;
  // Compares step and name, which lets whole lists of calls be compared with ==.
  bool operator==(const RuleCall &) const = default;
};

// A rule of a given name and interval whose test holds and which records both calls.
class RecordingRule : public AiRule {
 public:
  // The two vectors belong to the test and are only pointed to. The engine may outlive them in the
  // fixture, so it must not be updated once the test's locals are gone.
  RecordingRule(Ai *ai, std::string name, int interval, std::vector<RuleCall> *tests,
                std::vector<RuleCall> *actions)
      : AiRule(ai), name(std::move(name)), interval(interval), tests(tests), actions(actions) {}
  int getTestInterval() const override { return interval; }
  std::string getName() const override { return name; }
  bool test() override {
    // Notes the step on which the engine asked. Since the answer is always true, execute has to
    // follow, and the two lists can be compared entry by entry.
    tests->push_back({ai->getAiInterface()->getTimer(), name});
    return true;
  }
  void execute() override { actions->push_back({ai->getAiInterface()->getTimer(), name}); }

 private:
  std::string name;
  int interval;
  std::vector<RuleCall> *tests;
  std::vector<RuleCall> *actions;
};

// The real engine whose rules are replaced, after init, by what the test makes of each.
class RuleSwappingAi : public Ai {
 public:
  using Swap = std::function<std::unique_ptr<AiRule>(Ai *, const AiRule &)>;
  // The function gets the engine and the rule it replaces, and returns the new rule or null. What
  // it captures by reference has to live until init has run.
  explicit RuleSwappingAi(Swap swap) : swap(std::move(swap)) {}
  void init(AiInterface *aiInterface, int startLocation) override {
    // The real init comes first, since it is what fills the list of rules.
    Ai::init(aiInterface, startLocation);
    // Replaces each rule in its own slot, so their order and number stay. The old rule is
    // destroyed only when the new one is assigned, so swap can still read its name and interval. A
    // null result is stored as it is.
    for (auto &rule : rules) rule = swap(this, *rule);
  }

 private:
  Swap swap;
};

class AiCoreTest : public AiEngineFixture {
 protected:
  void SetUp() override {
    AiEngineFixture::SetUp();
    match();
  }
  FactionType &emberkinType() {
    // The world hands out its faction types as const; the tests change this one in place, before
    // aiOf makes the engine that reads it.
    return const_cast<FactionType &>(*world->getFaction(1)->getType());
  }
};

TEST_F(AiCoreTest, AFactionTypeOverridesOnlyTheValuesItSets) {
  untunedPack();
  TechTypeBuilder::setAIBehaviorStaticValue(emberkinType(), aibsvcMaxExpansions, 5);
  // Its own rules read this one; the engine keeps it out.
  TechTypeBuilder::setAIBehaviorStaticValue(emberkinType(), aibsvcMinStaticResourceCount, 77);
  const Ai &ai = *aiOf().getAi();
  // Every getter is read while this table is built. Only maxExpansions was overridden: it is 5
  // here, while an engine without the override saves 2 in the node test below. minWarriors starts
  // equal to minMinWarriors, 7.
  const struct {
    const char *name;
    int value;
    int expected;
  } values[] = {
      {"maxBuildRadius", ai.getMaxBuildRadius(), 40},
      {"minMinWarriors", ai.getMinMinWarriors(), 7},
      {"minMinWarriorsExpandCpuEasy", ai.getMinMinWarriorsExpandCpuEasy(), 1},
      {"minMinWarriorsExpandCpuMega", ai.getMinMinWarriorsExpandCpuMega(), 3},
      {"minMinWarriorsExpandCpuUltra", ai.getMinMinWarriorsExpandCpuUltra(), 3},
      {"minMinWarriorsExpandCpuNormal", ai.getMinMinWarriorsExpandCpuNormal(), 3},
      {"maxMinWarriors", ai.getMaxMinWarriors(), 20},
      {"maxExpansions", ai.getMaxExpansions(), 5},
      {"villageRadius", ai.getVillageRadius(), 15},
      {"scoutResourceRange", ai.getScoutResourceRange(), 20},
      {"minWorkerAttackersHarvesting", ai.getMinWorkerAttackersHarvesting(), 3},
      {"minBuildSpacing", ai.getMinBuildSpacing(), 1},
      {"minWarriors", ai.getMinWarriors(), 7},
  };
  for (const auto &v : values) EXPECT_EQ(v.value, v.expected) << v.name;
}

TEST_F(AiCoreTest, MinWarriorsStartsFromTheOverriddenMinimum) {
  // Overrides the lower limit alone; that getMinWarriors then gives 11 instead of 7 shows that it
  // starts from that limit.
  TechTypeBuilder::setAIBehaviorStaticValue(emberkinType(), aibsvcMinMinWarriors, 11);
  EXPECT_EQ(aiOf().getAi()->getMinWarriors(), 11);
}

TEST_F(AiCoreTest, AStartLocationLeftOpenIsTheFreshGeneratorsFirstDraw) {
  // The first draw is the same for every new engine, 150889, and is scaled to the number of
  // locations: it gives 0 out of 1 or 4 locations and 1 out of 5 or 8. A given location leaves
  // lastNumber at 0.
  const struct {
    int locations;
    int given;
    int expected;
    int lastNumber;
  } cases[] = {
      {1, -1, 0, 150889}, {4, -1, 0, 150889}, {5, -1, 1, 150889},
      {8, -1, 1, 150889}, {8, 6, 6, 0},  // a given location draws nothing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locations);
    std::vector<Vec2i> starts;
    // Spreads the locations along one row, (0,4), (2,4), (4,4) and so on, so that no two are
    // equal.
    for (int i = 0; i < c.locations; ++i) starts.emplace_back(2 * i, 4);
    KorvaneTest::MapBuilder(*world->getMap()).startLocations(starts);
    // The map already has its new start locations when the engine is made. The null engine asks
    // for the standard one, and -1 leaves the location open.
    Ai &ai = *aiOf(1, nullptr, c.given).getAi();
    EXPECT_EQ(ai.getStartLoc(), c.expected);
    EXPECT_EQ(ai.getRandom().getLastNumber(), c.lastNumber);
    // Drops the engine, so that the next case starts with a fresh generator. The reference ai is
    // not valid after this line.
    interfaces.clear();
  }
}

TEST_F(AiCoreTest, InitMakesTheFifteenRulesInOrderWithTheRepairRuleTwice) {
  // Name and interval in milliseconds. The order matters beyond this test: rules due on the same
  // step run in it, and a later test takes the resource producer rule by its index, 7.
  const std::pair<const char *, int> expected[] = {
      {"Worker stopped => Order worker to harvest", 2000},
      {"Worker reassigned to needed resource", 20000},
      {"Base is stable => Send scout patrol", 10000},
      {"Blocked Units => Move surrounding units", 3000},
      {"Stopped unit => Order return base", 5000},
      {"Unit under attack => Order massive attack", 1000},
      {"Tasks empty => Add tasks", 5000},
      {"No resources => Build Resource Producer", 5000},
      {"No farms => Build one", 10000},
      {"Performing produce task", 2000},
      {"Performing build task", 2000},
      {"Performing upgrade task", 2000},
      {"Expanding", 30000},
      {"Building Damaged => Repair", 10000},
      {"Building Damaged => Repair", 10000},
  };
  const Ai &ai = *aiOf().getAi();
  ASSERT_EQ(ai.getRuleCount(), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(ai.getRule(i)->getName(), expected[i].first) << i;
    EXPECT_EQ(ai.getRule(i)->getTestInterval(), expected[i].second) << i;
  }
  // The two repair entries have equal names and intervals but must be separate objects, not one
  // rule listed twice.
  EXPECT_NE(ai.getRule(13), ai.getRule(14));
}

TEST_F(AiCoreTest, RulesAreTestedInOrderOnTheStepsTheirIntervalsDivide) {
  logUpTo(3);
  std::vector<RuleCall> tests;
  std::vector<RuleCall> actions;
  // The recording rules keep the real names and intervals, so the schedule under test is the
  // engine's own; only the decisions and actions are replaced.
  AiInterface &ai = aiOf(1, std::make_unique<RuleSwappingAi>([&](Ai *engine, const AiRule &rule) {
                           return std::make_unique<RecordingRule>(
                               engine, rule.getName(), rule.getTestInterval(), &tests, &actions);
                         }));
  const auto at = [&](int step) {
    std::vector<std::string> names;
    for (const RuleCall &call : tests) {
      if (call.step == step) names.push_back(call.name);
    }
    return names;
  };
  // The first update is step 1, so these 39 calls run steps 1 to 39 and the loop after them ends
  // on step 400.
  for (int i = 0; i < 39; ++i) ai.update();
  EXPECT_TRUE(tests.empty()) << "no rule is due before a second has passed, nor on step 0";
  for (int i = 39; i < 400; ++i) ai.update();

  // 40 steps make a second, so one step is 25 ms. The attack rule, with its interval of 1000 ms,
  // is the only one due after 40 steps.
  EXPECT_EQ(at(40), std::vector<std::string>{"Unit under attack => Order massive attack"});
  const std::vector<std::string> twoSeconds = {
      "Worker stopped => Order worker to harvest", "Unit under attack => Order massive attack",
      "Performing produce task", "Performing build task", "Performing upgrade task"};
  // Step 80 is 2000 ms, which the intervals of 1000 and 2000 divide. Step 160 is 4000 ms: 3000 and
  // 5000 do not divide it, so the same five rules are due.
  EXPECT_EQ(at(80), twoSeconds);
  EXPECT_EQ(at(160), twoSeconds);
  EXPECT_TRUE(at(81).empty());
  // Step 400 is 10000 ms, so twelve of the fifteen rules are due. The three left out have
  // intervals of 3000, 20000 and 30000 ms, which do not divide it. Both repair rules run, at the
  // end of the list.
  EXPECT_EQ(
      at(400),
      (std::vector<std::string>{
          "Worker stopped => Order worker to harvest", "Base is stable => Send scout patrol",
          "Stopped unit => Order return base", "Unit under attack => Order massive attack",
          "Tasks empty => Add tasks", "No resources => Build Resource Producer",
          "No farms => Build one", "Performing produce task", "Performing build task",
          "Performing upgrade task", "Building Damaged => Repair", "Building Damaged => Repair"}));
  // Each test that held is followed by its own action at once.
  EXPECT_EQ(tests, actions);
  const std::string log = logOf(ai);
  // The log gives the time in milliseconds instead of the step: step 80 is 2000 and step 400 is
  // 10000.
  EXPECT_NE(log.find("(1) 2000: Executing rule: Worker stopped => Order worker to harvest\n"),
            std::string::npos);
  // A blank line separates the entries of the two repair rules, and nothing else is logged between
  // them.
  EXPECT_NE(log.find("(1) 10000: Executing rule: Building Damaged => Repair\n\n"
                     "(1) 10000: Executing rule: Building Damaged => Repair\n"),
            std::string::npos);
}

TEST_F(AiCoreTest, TheExecutedRulesLineNeedsLogLevelThree) {
  logUpTo(2);
  std::vector<RuleCall> tests;
  std::vector<RuleCall> actions;
  AiInterface &ai = aiOf(1, std::make_unique<RuleSwappingAi>([&](Ai *engine, const AiRule &rule) {
                           return std::make_unique<RecordingRule>(
                               engine, rule.getName(), rule.getTestInterval(), &tests, &actions);
                         }));
  // 80 updates reach the step on which five rules run, so there is something that could have been
  // logged.
  for (int i = 0; i < 80; ++i) ai.update();
  // Without this check the test would also pass if no rule had run at all.
  EXPECT_FALSE(actions.empty());
  EXPECT_EQ(logOf(ai).find("Executing rule"), std::string::npos);
}

TEST_F(AiCoreTest, AMissingRuleStopsTheStep) {
  AiInterface &ai = aiOf(1, std::make_unique<RuleSwappingAi>([](Ai *engine, const AiRule &rule) {
                           std::unique_ptr<AiRule> kept;
                           if (rule.getName() != "Blocked Units => Move surrounding units") {
                             kept = std::make_unique<AiRuleStandIn>(engine, rule.getName(),
                                                                    rule.getTestInterval());
                           }
                           return kept;
                         }));
  try {
    // The very first update has to throw, although the rule in that slot, with its 3000 ms, would
    // not be due before step 120: the engine checks for null before it looks at the interval.
    ai.update();
    FAIL() << "stepped";
  } catch (const std::exception &e) {
    // Compares only the first 12 characters, the failed condition itself; the rest of the message
    // is left open.
    EXPECT_EQ(std::string(e.what()).substr(0, 12), "rule == NULL");
  }
}

TEST_F(AiCoreTest, TheTaskListLogsWhatItGainsAndLoses) {
  logUpTo(2);
  AiInterface &ai = aiOf();
  Ai &engine = *ai.getAi();
  const UnitType *burrow = world->getFaction(1)->getType()->getUnitType("burrow");
  for (int i = 0; i < 3; ++i) engine.addTask(std::make_unique<ProduceTask>(ucWorker));
  engine.addTask(std::make_unique<BuildTask>(burrow));
  // Puts the front task at the back: produce, produce, produce, build becomes produce, produce,
  // build, produce. The count stays 4.
  engine.retryTask(engine.getFrontTask());
  ASSERT_EQ(engine.getTaskCount(), 4);
  EXPECT_EQ(engine.getTask(0)->getClass(), tcProduce);
  EXPECT_EQ(engine.getTask(2)->getClass(), tcBuild);
  EXPECT_EQ(engine.getTask(3)->getClass(), tcProduce);

  // A priority task replaces the whole list: the four waiting tasks are gone and the upgrade is
  // alone.
  engine.addPriorityTask(std::make_unique<UpgradeTask>());
  ASSERT_EQ(engine.getTaskCount(), 1);
  EXPECT_EQ(engine.getFrontTask()->getClass(), tcUpgrade);
  engine.removeTask(engine.getFrontTask());
  EXPECT_FALSE(engine.hasTasks());
  // On an empty list the front task is null, so callers can ask without checking hasTasks first.
  EXPECT_EQ(engine.getFrontTask(), nullptr);

  const std::string log = logOf(ai);
  const std::string build = "Build " + burrow->getName(true);
  // The expected lines follow each other without a gap, so this also shows what is not logged:
  // neither the retry nor the four tasks that the priority task pushed out.
  EXPECT_NE(
      log.find("(1) Task added: Produce \n(1) Task added: Produce \n(1) Task added: Produce \n"
               "(1) Task added: " +
               build + "\n(1) Priority Task added: Upgrade \n(1) Task removed: Upgrade \n"),
      std::string::npos)
      << log;
}

TEST_F(AiCoreTest, TaskLinesNeedLogLevelTwo) {
  // One level below what the task lines need; both an added and a removed task must leave no
  // trace.
  logUpTo(1);
  AiInterface &ai = aiOf();
  ai.getAi()->addTask(std::make_unique<ProduceTask>(ucWorker));
  ai.getAi()->removeTask(ai.getAi()->getFrontTask());
  EXPECT_EQ(logOf(ai).find("Task"), std::string::npos);
}

// ---- Votes

class AiVoteTest : public AiCoreTest {
 protected:
  // Faction 0 asks the computer player of faction 1 to let it switch teams.
  void ask() {
    // The vote is stored with the faction that is asked, and is found there again by the index of
    // the one asking, 0. Asking again starts a new request.
    SwitchTeamVote vote;
    vote.factionIndex = 0;
    vote.oldTeam = 0;
    vote.newTeam = 1;
    world->getFaction(1)->setSwitchTeamVote(vote);
  }
  // The answers sent through the commander so far.
  std::vector<bool> answers(std::size_t from = 0) const {
    // The requests pile up over the cases of a test, so from lets a case skip those made before
    // it.
    std::vector<bool> result;
    const std::vector<NetworkCommand> all = requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      const NetworkCommand &c = all[i];
      if (c.getNetworkCommandType() != nctSwitchTeamVote) continue;
      // The vote travels in the general fields of a command: the unit id holds 1, the faction that
      // answers, the command type id holds 0, the faction that asked, and the unit type id holds
      // the answer, 0 for no.
      EXPECT_EQ(c.getUnitId(), 1);
      EXPECT_EQ(c.getCommandTypeId(), 0);
      result.push_back(c.getUnitTypeId() != 0);
    }
    return result;
  }
  // What the C library's generator draws first from the seed.
  static int firstDraw(unsigned int seed) { return rand_r(&seed) % 100; }
};

TEST_F(AiVoteTest, TheFirstTwoRequestsAreAnsweredByTheChanceAndTheThirdIsNo) {
  KorvaneTest::FakeTicks ticks(5000);
  // Ticks at which the draw answers yes and no at a chance of 30 (yes from 70 up).
  unsigned int yesTicks = 0;
  unsigned int noTicks = 0;
  // The engine's draw is seeded with the tick count plus one, hence t + 1. The search runs until
  // it has a tick of both kinds; 0 can mark one not found yet because t starts at 5000.
  for (unsigned int t = 5000; yesTicks == 0 || noTicks == 0; ++t) {
    (firstDraw(t + 1) >= 70 ? yesTicks : noTicks) = t;
  }
  // The answer is yes when the draw reaches 100 less the chance: from 0 up at 100, so always, and
  // never at 0, as the draw ends at 99. The last case asks a third time on a tick whose draw says
  // yes, so its no can only come from the limit of two.
  const struct {
    int chance;
    std::vector<unsigned int> ticks;
    std::vector<bool> expected;
  } cases[] = {
      {100, {5000, 5000, 5000}, {true, true, false}},
      {0, {5000, 5000, 5000}, {false, false, false}},
      {30, {yesTicks, noTicks, yesTicks}, {true, false, false}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chance);
    game()->getGameSettings()->setAiAcceptSwitchTeamPercentChance(c.chance);
    AiInterface &ai = aiOf();
    const std::size_t before = requests().size();
    for (unsigned int t : c.ticks) {
      ticks.set(t);
      ask();
      // The update decides the answer, but it only reaches the commander, where answers() looks,
      // when the step's output is handed on.
      ai.update();
      ai.handOnStepOutput();
    }
    EXPECT_EQ(answers(before), c.expected);
    // The count covers every request, including the third that was refused without regard to the
    // draw.
    EXPECT_EQ(ai.getAi()->getFactionSwitchTeamRequestCount().at(0), 3);
    EXPECT_EQ(world->getFaction(1)->getCurrentSwitchTeamVoteFactionIndex(), 0);
    // The count of requests lives in the engine, so each case needs a new one to start from zero
    // again.
    interfaces.clear();
  }
}

TEST_F(AiVoteTest, TheAnswerGoesThroughTheCommanderAndIsLoggedOnce) {
  KorvaneTest::FakeTicks ticks(9000);
  logUpTo(3);
  game()->getGameSettings()->setAiAcceptSwitchTeamPercentChance(100);
  AiInterface &ai = aiOf();
  ask();
  ai.update();
  ai.update();  // the vote is answered: not found again
  ai.handOnStepOutput();
  EXPECT_EQ(answers(), std::vector<bool>{true});
  // Points to the vote the faction holds, so the checks below see the same object before and after
  // the commander runs the record.
  const SwitchTeamVote *stored = world->getFaction(1)->getSwitchTeamVote(0);
  EXPECT_FALSE(stored->voted) << "changed before its record ran";
  EXPECT_FALSE(stored->allowSwitchTeam);

  // Runs the queued record, and only this changes the stored vote. The engine must not write the
  // vote itself, or it would change outside the command stream that every peer replays.
  commander->updateNetwork(game());
  EXPECT_TRUE(stored->voted);
  EXPECT_TRUE(stored->allowSwitchTeam);

  // The tick is 9000, so the draw is seeded with 9001. CountCurrent already includes the request
  // being answered, so the first one shows 1.
  const std::string line = "(1) AI for faction# 1 voted Yes [" + std::to_string(firstDraw(9001)) +
                           "] CountCurrent [1] PercentChance [100]\n";
  const std::string log = logOf(ai);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Searches on from the end of the expected line: a second "voted" would mean that the second
  // update had answered again.
  EXPECT_EQ(log.find("voted", log.find(line) + line.size()), std::string::npos);
}

// ---- Saved state

// The resource-producer rule whose interval is saved, kept from acting.
class QuietResourceProducerRule : public AiRuleProduceResourceProducer {
 public:
  using AiRuleProduceResourceProducer::AiRuleProduceResourceProducer;
  // Deriving from the real rule keeps its own interval, which the node saves as 5000, while a test
  // that never holds keeps the rule from adding tasks.
  bool test() override { return false; }
};

TEST_F(AiCoreTest, TheAiNodeHoldsItsValuesInOrder) {
  untunedPack();
  // The step answers the vote alone: no rule changes what the node holds.
  Ai &engine =
      *aiOf(1, std::make_unique<RuleSwappingAi>([](Ai *ai, const AiRule &rule) {
              std::unique_ptr<AiRule> quiet;
              if (dynamic_cast<const AiRuleProduceResourceProducer *>(&rule) != nullptr) {
                quiet = std::make_unique<QuietResourceProducerRule>(ai);
              } else {
                quiet = std::make_unique<AiRuleStandIn>(ai, rule.getName(), rule.getTestInterval());
              }
              return quiet;
            }),
            1)
           .getAi();
  const UnitType *burrow = world->getFaction(1)->getType()->getUnitType("burrow");
  // A build task with a position is saved with forcePos 1 and that position.
  engine.addTask(std::make_unique<BuildTask>(burrow, Vec2i(3, 4)));
  engine.addTask(std::make_unique<ProduceTask>(ucWorker));
  engine.addExpansion(Vec2i(10, 10));
  // The newest expansion comes first: the node lists (40,10) before (10,10).
  engine.addExpansion(Vec2i(40, 10));
  // The start location was given, so the engine has drawn nothing yet. This is the first draw and
  // makes the saved random value 150889 instead of 0.
  engine.getRandom().randRange(0, 9);
  // A value unlike the minimum of 7, so the node shows that minWarriors is saved by itself and not
  // taken from minMinWarriors.
  engine.setMinWarriors(13);
  KorvaneTest::FakeTicks ticks(100);
  SwitchTeamVote vote;
  vote.factionIndex = 0;
  world->getFaction(1)->setSwitchTeamVote(vote);
  // Answers the vote, which makes the saved request count 1 for faction 0. The ticks are fixed
  // because the answer's draw depends on them.
  engine.update();

  const std::string text =
      savedXml([&](Shared::Xml::XmlNode *root) { engine.saveGame(root); }, "AiInterface");
  // Attributes and child nodes are compared as one text, so their order counts too: tasks,
  // expansions and then request counts.
  const std::string expected =
      "<Ai startLoc=\"1\" randomMinWarriorsReached=\"0\" random=\"150889\" maxBuildRadius=\"40\" "
      "minMinWarriors=\"7\" minMinWarriorsExpandCpuEasy=\"1\" minMinWarriorsExpandCpuMega=\"3\" "
      "minMinWarriorsExpandCpuUltra=\"3\" minMinWarriorsExpandCpuNormal=\"3\" "
      "maxMinWarriors=\"20\" maxExpansions=\"2\" villageRadius=\"15\" scoutResourceRange=\"20\" "
      "minWorkerAttackersHarvesting=\"3\" minWarriors=\"13\" "
      "resourceProducerTestInterval=\"5000\">"
      "<Task taskClass=\"1\"><BuildTask unitType=\"burrow\" forcePos=\"1\" pos=\"x [3] y [4]\"/>"
      "</Task>"
      "<Task taskClass=\"0\"><ProduceTask unitClass=\"1\"/></Task>"
      "<expansionPositions pos=\"x [40] y [10]\"/>"
      "<expansionPositions pos=\"x [10] y [10]\"/>"
      "<factionSwitchTeamRequestCount key=\"0\" value=\"1\"/>"
      "</Ai>";
  std::string squeezed = text;
  // Takes out the line breaks and tabs that the writer puts between the nodes; spaces stay, as
  // they also occur inside values.
  std::erase_if(squeezed, [](char c) { return c == '\n' || c == '\t'; });
  EXPECT_NE(squeezed.find(expected), std::string::npos) << text;
}

TEST_F(AiCoreTest, AnOlderNodeLoadsWithSkippedTasksAndKeepsWhatItLacks) {
  Ai &engine = *aiOf(1, nullptr, 0).getAi();
  // Differs from the 7 that init gives, so the check at the end can tell a kept value from a newly
  // set one.
  engine.setMinWarriors(9);
  // This node has neither minWarriors nor resourceProducerTestInterval. Its second task has class
  // 3, which is none of produce (0), build (1) and upgrade (2), and has to be skipped without harm
  // to the task after it.
  const auto tree = parsedXml(
      "<AiInterface><Ai startLoc=\"3\" randomMinWarriorsReached=\"1\" random=\"4242\" "
      "maxBuildRadius=\"41\" minMinWarriors=\"8\" minMinWarriorsExpandCpuEasy=\"2\" "
      "minMinWarriorsExpandCpuMega=\"4\" minMinWarriorsExpandCpuUltra=\"5\" "
      "minMinWarriorsExpandCpuNormal=\"6\" maxMinWarriors=\"21\" maxExpansions=\"3\" "
      "villageRadius=\"16\" scoutResourceRange=\"22\" minWorkerAttackersHarvesting=\"4\">"
      "<Task taskClass=\"0\"><ProduceTask unitClass=\"2\"/></Task>"
      "<Task taskClass=\"3\"><ProduceTask unitClass=\"1\"/></Task>"
      "<Task taskClass=\"2\"><UpgradeTask upgradeType=\"riveted_mail\"/></Task>"
      "<expansionPositions pos=\"x [1] y [2]\"/><expansionPositions pos=\"x [3] y [4]\"/>"
      "</Ai></AiInterface>");
  // The faction is needed to turn saved names, such as the upgrade type, back into the types they
  // stand for.
  engine.loadGame(tree->getRootNode(), world->getFaction(1));

  EXPECT_EQ(engine.getStartLoc(), 3);
  EXPECT_TRUE(engine.getRandomMinWarriorsReached());
  EXPECT_EQ(engine.getRandom().getLastNumber(), 4242);
  // Two of the three tasks are left, in the order of the node.
  ASSERT_EQ(engine.getTaskCount(), 2);
  EXPECT_EQ(static_cast<const ProduceTask *>(engine.getTask(0))->getUnitClass(), ucBuilding);
  EXPECT_EQ(engine.getTask(1)->getClass(), tcUpgrade);
  // The positions keep the order of the node, so the front one stays in front through saving and
  // loading.
  EXPECT_EQ(engine.getExpansionPositions(), (std::deque<Vec2i>{Vec2i(1, 2), Vec2i(3, 4)}));
  EXPECT_EQ(engine.getMaxBuildRadius(), 41);
  EXPECT_EQ(engine.getMinWorkerAttackersHarvesting(), 4);
  EXPECT_EQ(engine.getMaxExpansions(), 3);
  EXPECT_EQ(engine.getMinWarriors(), 9) << "an older save keeps the value init gave";
  // Rule 7 is the resource producer; with no interval in the node it keeps its usual 5000 ms.
  EXPECT_EQ(engine.getRule(7)->getTestInterval(), 5000);
}

TEST_F(AiCoreTest, ADamagedNodeIsRefusedNamingTheAttribute) {
  // A whole node but for the attributes that a case puts in front: the first of a name counts.
  const auto node = [](const std::string &front, const std::string &children = "") {
    return "<AiInterface><Ai " + front +
           " startLoc=\"0\" randomMinWarriorsReached=\"0\" random=\"1\" maxBuildRadius=\"40\" "
           "minMinWarriors=\"7\" minMinWarriorsExpandCpuEasy=\"1\" "
           "minMinWarriorsExpandCpuMega=\"3\" minMinWarriorsExpandCpuUltra=\"3\" "
           "minMinWarriorsExpandCpuNormal=\"3\" maxMinWarriors=\"20\" maxExpansions=\"2\" "
           "villageRadius=\"15\" scoutResourceRange=\"20\" minWorkerAttackersHarvesting=\"3\" "
           "minWarriors=\"7\">" +
           children + "</Ai></AiInterface>";
  };
  // Traced cases: a villageRadius of 2000000000 doubles to 4000000000, past the int limit of
  // 2147483647, and so does a maxMinWarriors of 1500000000. An interval of 24 ms is shorter than
  // one step of 25 ms, so it would come to 0 whole frames. The message has to name the attribute,
  // or value and pos for the child nodes.
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {"<AiInterface><Ai startLoc=\"3\"/></AiInterface>", "randomMinWarriorsReached"},
      {"<AiInterface><Ai startLoc=\"x\" randomMinWarriorsReached=\"0\"/></AiInterface>",
       "startLoc"},
      // Numbers whose use would overflow: the scout's next start location, the doubled radius,
      // the mega player's doubled ceiling, minWarriors' growth, a vote's count and an interval
      // in world frames.
      {node("startLoc=\"2147483647\""), "out of range: startLoc"},
      {node("startLoc=\"-2\""), "out of range: startLoc"},
      {node("villageRadius=\"2000000000\""), "out of range: villageRadius"},
      {node("villageRadius=\"-2147483648\""), "out of range: villageRadius"},
      {node("maxMinWarriors=\"1500000000\""), "out of range: maxMinWarriors"},
      {node("minWarriors=\"2147483647\""), "out of range: minWarriors"},
      {node("", "<factionSwitchTeamRequestCount key=\"0\" value=\"2147483647\"/>"),
       "out of range: value"},
      {node("", "<factionSwitchTeamRequestCount key=\"0\" value=\"-3\"/>"), "out of range: value"},
      {node("", "<expansionPositions pos=\"x [2147483647] y [4]\"/>"), "out of range: pos"},
      {node("resourceProducerTestInterval=\"1073741824\""),
       "out of range: resourceProducerTestInterval"},
      {node("resourceProducerTestInterval=\"24\""), "out of range: resourceProducerTestInterval"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    interfaces.clear();
    // Each case loads into a new engine, so nothing that a refused node may have set before it
    // failed reaches the next case.
    Ai &engine = *aiOf(1, nullptr, 0).getAi();
    const auto tree = parsedXml(c.text);
    try {
      engine.loadGame(tree->getRootNode(), world->getFaction(1));
      // Reports a node that loaded although it should not, and goes on with the remaining cases.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The whole node itself loads.
  interfaces.clear();
  // Shows that the refusals above come from what each case adds, and not from the common text
  // around it.
  const auto tree = parsedXml(node(""));
  aiOf(1, nullptr, 0).getAi()->loadGame(tree->getRootNode(), world->getFaction(1));
}

}  // namespace
