// A computer player saved in the middle of a match and loaded again goes on exactly as the one
// that was never interrupted: the same draws, tasks, expansions, orders and answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

class DrillAi;

// Due on every step: one draw chooses what the player does with its state and its orders.
class DrillRule : public AiRule {
 public:
  DrillRule(Ai *ai, DrillAi *owner, const UnitType *burrow)
      : AiRule(ai), owner(owner), burrow(burrow) {}
  int getTestInterval() const override { return 25; }
  std::string getName() const override { return "Drill"; }
  bool test() override { return true; }
  void execute() override;

 private:
  DrillAi *owner;
  const UnitType *burrow;
};

// The real engine and its rules, with the drill after them.
class DrillAi : public Ai {
 public:
  void init(AiInterface *aiInterface, int startLocation) override {
    Ai::init(aiInterface, startLocation);
    const UnitType *burrow = aiInterface->getMyFactionType()->getUnitType("burrow");
    rules.push_back(std::make_unique<DrillRule>(this, this, burrow));
  }
  void toggleProducerInterval() {
    auto *rule = dynamic_cast<AiRuleProduceResourceProducer *>(rules[7].get());
    rule->setTestInterval(rule->getTestInterval() == 5000 ? 60000 : 5000);
  }
};

void DrillRule::execute() {
  Shared::Util::RandomGen &random = ai->getRandom();
  AiInterface *face = ai->getAiInterface();
  switch (random.randRange(0, 6)) {
    case 0: {
      const int y = random.randRange(0, 60);
      ai->addExpansion(Vec2i(random.randRange(0, 60), y));
      break;
    }
    case 1:
      ai->addTask(std::make_unique<ProduceTask>(static_cast<UnitClass>(random.randRange(0, 2))));
      break;
    case 2:
      if (ai->hasTasks()) ai->removeTask(ai->getFrontTask());
      break;
    case 3:
      ai->returnBase(random.randRange(0, face->getMyUnitCount() - 1));
      break;
    case 4:
      ai->massiveAttack(ai->getRandomHomePosition(), fLand, random.randRange(0, 1) == 1);
      break;
    case 5:
      ai->addTask(std::make_unique<BuildTask>(burrow, Vec2i(random.randRange(0, 9), 3)));
      break;
    default:
      owner->toggleProducerInterval();
      break;
  }
}

class AiResumedEngineTest : public AiEngineFixture {
 protected:
  void SetUp() override {
    AiEngineFixture::SetUp();
    match();
    for (int i = 0; i < 5; ++i) placed(1, "delver", Vec2i(4 + 2 * i, 24));
    for (int i = 0; i < 3; ++i) placed(1, "axeguard", Vec2i(4 + 2 * i, 20));
    game()->getGameSettings()->setAiAcceptSwitchTeamPercentChance(30);
  }

  // What one step leaves behind: the engine's digest, the producer rule's interval and the
  // records it requested (group ids only as present or not: the world's counter runs on).
  struct Step {
    uint64_t digest;
    int producerInterval;
    std::vector<std::vector<int>> records;
    bool operator==(const Step &) const = default;
  };
  Step step(AiInterface &ai) {
    // Faction 0 asks again now and then; the third time is answered no.
    if (ai.getTimer() % 150 == 0) {
      SwitchTeamVote vote;
      vote.factionIndex = 0;
      vote.newTeam = 1;
      world->getFaction(1)->setSwitchTeamVote(vote);
    }
    const std::size_t before = requests().size();
    ai.update();
    ai.handOnStepOutput();
    Step result{ai.getAi()->computeDigest(), ai.getAi()->getRule(7)->getTestInterval(), {}};
    const std::vector<NetworkCommand> all = requests();
    for (std::size_t i = before; i < all.size(); ++i) {
      std::vector<int> fields = fieldsOf(all[i]);
      fields.back() = fields.back() == -1 ? -1 : 0;
      result.records.push_back(fields);
    }
    return result;
  }
};

TEST_F(AiResumedEngineTest, AnEngineLoadedAtAnyStepGoesOnAsTheUninterruptedOne) {
  // Ticks at which the vote's draw answers yes at a chance of 30.
  unsigned int yesTicks = 7000;
  for (unsigned int seed = yesTicks + 1; rand_r(&seed) % 100 < 70; seed = ++yesTicks + 1) {
  }
  KorvaneTest::FakeTicks ticks(yesTicks);
  constexpr int steps = 1000;
  std::vector<Step> uninterrupted;
  {
    AiInterface &ai = aiOf(1, std::make_unique<DrillAi>());
    for (int i = 0; i < steps; ++i) uninterrupted.push_back(step(ai));
    interfaces.clear();
  }
  int answers = 0;
  for (const Step &s : uninterrupted) {
    for (const auto &r : s.records) answers += r[0] == nctSwitchTeamVote ? 1 : 0;
  }
  ASSERT_GE(answers, 6) << "the drill must meet the votes";

  for (const int savedAt : {1, 310, 777}) {
    SCOPED_TRACE(savedAt);
    std::string saved;
    {
      AiInterface &ai = aiOf(1, std::make_unique<DrillAi>());
      for (int i = 0; i < savedAt; ++i) ASSERT_EQ(step(ai), uninterrupted[i]) << i;
      saved = savedXml([&](Shared::Xml::XmlNode *root) { ai.saveGame(root); }, "Game");
      interfaces.clear();
    }
    const auto tree = parsedXml(saved);
    AiInterface &resumed = aiOf(1, std::make_unique<DrillAi>());
    resumed.loadGame(tree->getRootNode(), world->getFaction(1));
    for (int i = savedAt; i < steps; ++i) {
      ASSERT_EQ(step(resumed), uninterrupted[static_cast<std::size_t>(i)]) << "step " << i + 1;
    }
    interfaces.clear();
  }
}

TEST_F(AiResumedEngineTest, TheInterfaceKeepsItsWarningPositionsAndHarvestCache) {
  seeEverything(1);
  for (int i = 0; i < 6; ++i) placed(0, "halberdier", Vec2i(8 + 2 * (i % 3), 8 + 2 * (i / 3)));
  putResource(Vec2i(12, 12), "ore");
  std::string saved;
  {
    AiInterface &ai = aiOf(1, nullptr, 1);
    Vec2i pos;
    int field = 0;
    ASSERT_NE(ai.beingAttacked(pos, field, 30), nullptr);
    ASSERT_TRUE(ai.getNearestSightedResource(resource("ore"), Vec2i(4, 2), pos, true));
    saved = savedXml([&](Shared::Xml::XmlNode *root) { ai.saveGame(root); }, "Game");
    interfaces.clear();
  }
  const int harvesterId = world->getFaction(1)->getUnit(0)->getId();
  EXPECT_NE(saved.find("<cacheUnitHarvestResourceLookup key=\"ore\" value=\"" +
                       std::to_string(harvesterId) + "\"/>"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<enemyWarningPosition pos=\"x [8] y [8]\"/>"), std::string::npos);

  // The cache names a resource this tree lacks too: it is passed over.
  const std::string edited =
      std::string(saved).insert(saved.find("<enemyWarningPosition"),
                                "<cacheUnitHarvestResourceLookup key=\"moonlight\" value=\"3\"/>");
  const auto tree = parsedXml(edited);
  AiInterface &resumed = aiOf(1, nullptr, 1);
  resumed.loadGame(tree->getRootNode(), world->getFaction(1));
  EXPECT_EQ(resumed.getEnemyWarningPositionList(), std::vector<Vec2i>{Vec2i(8, 8)});
  // Saved again before any search, it still holds the harvester it read back.
  const std::string again =
      savedXml([&](Shared::Xml::XmlNode *root) { resumed.saveGame(root); }, "Game");
  EXPECT_NE(again.find("<cacheUnitHarvestResourceLookup key=\"ore\" value=\"" +
                       std::to_string(harvesterId) + "\"/>"),
            std::string::npos)
      << again;
  EXPECT_EQ(again.find("moonlight"), std::string::npos);
}

}  // namespace
