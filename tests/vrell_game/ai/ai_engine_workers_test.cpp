// Several computer players whose engines search the shared world and give orders on their worker
// threads: the match receives what the same players give without workers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_rule.h"
#include "vrell_game/ai/ai_engine_support.h"

namespace {

using namespace AiEngineTest;

// Due on every step: one draw chooses which of the engine's searches and orders runs.
class ManoeuvreRule : public AiRule {
 public:
  explicit ManoeuvreRule(Ai *ai) : AiRule(ai) {}
  int getTestInterval() const override { return 25; }
  std::string getName() const override { return "Manoeuvre"; }
  bool test() override { return true; }
  void execute() override {
    Shared::Util::RandomGen &random = ai->getRandom();
    const int units = ai->getAiInterface()->getMyUnitCount();
    switch (random.randRange(0, 4)) {
      case 0:
        ai->massiveAttack(ai->getRandomHomePosition(), fLand, random.randRange(0, 1) == 1);
        break;
      case 1:
        ai->sendScoutPatrol();
        break;
      case 2:
        ai->harvest(random.randRange(0, units - 1));
        break;
      case 3:
        if (ai->haveBlockedUnits()) ai->unblockUnits();
        ai->returnBase(random.randRange(0, units - 1));
        break;
      default:
        ai->addExpansion(Vec2i(random.randRange(2, 60), random.randRange(2, 60)));
        break;
    }
  }
};

class ManoeuvringAi : public Ai {
 public:
  void init(AiInterface *aiInterface, int startLocation) override {
    Ai::init(aiInterface, startLocation);
    rules.push_back(std::make_unique<ManoeuvreRule>(this));
  }
};

class AiEngineWorkersTest : public AiEngineFixture {
 protected:
  struct Run {
    std::vector<std::vector<int>> records;
    std::vector<uint64_t> digests;
    bool operator==(const Run &) const = default;
  };

  Run play(bool threads, int frames) {
    KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", threads ? "true" : "false"}});
    interfaces.clear();
    match(32, 32, 4);
    for (const Vec2i &surface : {Vec2i(6, 6), Vec2i(20, 8), Vec2i(10, 24), Vec2i(26, 26)}) {
      putResource(surface, "ore");
    }
    // One row of units, each beside another player's, so that the defence finds enemies.
    for (int f = 0; f < 4; ++f) {
      seeEverything(f);
      const bool ember = f % 2 == 1;
      for (int u = 0; u < 4; ++u) {
        placed(
            f,
            ember ? (u % 2 == 0 ? "delver" : "axeguard") : (u % 2 == 0 ? "tinker" : "halberdier"),
            Vec2i(16 + 4 * u + f, 20));
      }
    }
    const ControlType controls[] = {ctCpuUltra, ctCpuMega, ctCpu};
    for (int f = 1; f < 4; ++f) {
      setControl(f, controls[f - 1]);
      aiOf(f, std::make_unique<ManoeuvringAi>());
    }
    // A sure answer: the vote's draw follows the clock, which differs between the runs.
    game()->getGameSettings()->setAiAcceptSwitchTeamPercentChance(100);
    Run run;
    for (int frame = 0; frame < frames; ++frame) {
      // Faction 0 asks every player now and then; the third time is answered no.
      if (frame % 60 == 0) {
        SwitchTeamVote vote;
        vote.factionIndex = 0;
        vote.newTeam = 1;
        for (int f = 1; f < 4; ++f) world->getFaction(f)->setSwitchTeamVote(vote);
      }
      for (auto &player : interfaces) player->signalWorkerThread(frame);
      for (auto &player : interfaces) {
        EXPECT_TRUE(player->waitTillWorkerThreadSignalCompleted(frame, 20000));
      }
      for (auto &player : interfaces) {
        player->handOnStepOutput();
        run.digests.push_back(player->getAi()->computeDigest());
      }
    }
    for (const NetworkCommand &record : requests()) run.records.push_back(fieldsOf(record));
    interfaces.clear();
    NetworkManager::getInstance().end();
    return run;
  }
};

TEST_F(AiEngineWorkersTest, ThreeEnginesOnWorkersGiveTheOrdersOfTheInlineRun) {
  constexpr int frames = 300;
  const Run inlineRun = play(false, frames);
  ASSERT_GT(inlineRun.records.size(), 100u) << "the players must give orders";
  int answers = 0;
  for (const auto &record : inlineRun.records) answers += record[0] == nctSwitchTeamVote ? 1 : 0;
  ASSERT_EQ(answers, 3 * 5) << "every request is answered once";
  for (int repeat = 0; repeat < 2; ++repeat) {
    SCOPED_TRACE(repeat);
    const Run threaded = play(true, frames);
    EXPECT_EQ(threaded.digests, inlineRun.digests);
    EXPECT_EQ(threaded.records, inlineRun.records);
  }
}

}  // namespace
