// Factions in a running game: starting stocks, the colour texture by start location, refused
// teams, allies, requirements and unit limits, the units a faction can bring into being,
// consumption per interval, the path-search budget, team-switch votes and the listings and
// errors of missing entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/pixmap.h"
#include "running_unit_support.h"
#include "support/fake_renderer.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/command_type.h"

namespace {

using namespace RunningUnitTest;
using KorvaneTest::errorMessageOf;
using KorvaneTest::TechTypeBuilder;

// Hands out textures as the game's renderer does outside the headless mode.
class TextureRenderer : public TechDataTest::NoGraphicsRenderer {
 public:
  // Answers with whatever the test has put in game; it starts as null and stays so in the tests
  // below.
  Game *getGame() const override { return game; }
  Shared::Graphics::Texture2D *newTexture2D(Shared::Graphics::ResourceScope) override {
    // The renderer keeps ownership and hands out a bare pointer, so it has to outlive every use a
    // faction makes of its texture.
    textures.push_back(std::make_unique<KorvaneTest::FakeTexture2D>());
    return textures.back().get();
  }
  Game *game = nullptr;
  std::vector<std::unique_ptr<KorvaneTest::FakeTexture2D>> textures;
};

class FactionTest : public RunningUnitFixture {
 protected:
  // Builds a faction beside the fixture's own one, sharing its faction type, tech tree and game.
  // The caller owns the result. Index, team and start location are separate arguments so that a
  // test can make them differ.
  std::unique_ptr<Faction> newFaction(int index, int team, int startLocation,
                                      ControlType control = ctHuman, bool giveResources = false) {
    auto result = std::make_unique<Faction>();
    result->init(loadingFaction, control, tree.get(), game.get(), index, team, startLocation, false,
                 giveResources, nullptr);
    return result;
  }
};

TEST_F(FactionTest, StartingStocksTexturesAndTeams) {
  mobile();
  // The stock belongs to the faction type, so it has to be there before init runs: the amounts are
  // read straight after newFaction.
  TechTypeBuilder::addStartingResource(*factions.back(), resourceType("ore"), 500);
  for (bool giveResources : {true, false}) {
    std::unique_ptr<Faction> side = newFaction(0, 0, 0, ctHuman, giveResources);
    for (int i = 0; i < tree->getResourceTypeCount(); ++i) {
      const ResourceType *rt = tree->getResourceType(i);
      // Only ore with giveResources on yields 500; the other resources, and ore in the second
      // round, stay at 0. The storage capacity is 0 in both rounds, so a starting stock brings no
      // room with it.
      const int expected = giveResources && rt->getName(false) == "ore" ? 500 : 0;
      EXPECT_EQ(side->getResource(rt)->getAmount(), expected) << rt->getName(false);
      EXPECT_EQ(side->getStoreAmount(rt), 0) << rt->getName(false);
    }
  }

  // The start location, not the faction index, names the colour file.
  Shared::Graphics::Pixmap2D image;
  image.init(2, 2, 3);
  for (int location : {3, 0}) {
    const std::string path =
        root + "data/core/faction_textures/faction" + std::to_string(location) + ".tga";
    KorvaneTest::writeFile(path, "");
    image.save(path);
  }
  // Declared before the two factions and so destroyed after them: their texture pointers lead into
  // this object.
  TextureRenderer textures;
  // Textures are taken during init, so this renderer only needs to be in place for the next two
  // calls.
  Renderer::replaceInstance(&textures);
  // Index 0 at location 3, then index 5 at location 0. Were the index used, these would look for
  // faction0 and faction5 instead of faction3 and faction0.
  std::unique_ptr<Faction> third = newFaction(0, 0, 3);
  std::unique_ptr<Faction> first = newFaction(5, 1, 0);
  // Back to the fixture's renderer: the faction built further down has the same arguments as third
  // and differs only in getting no texture.
  Renderer::replaceInstance(&renderer);
  ASSERT_NE(third->getTexture(), nullptr);
  EXPECT_THAT(third->getTexture()->getPath(),
              testing::EndsWith("data/core/faction_textures/faction3.tga"));
  EXPECT_THAT(first->getTexture()->getPath(),
              testing::EndsWith("data/core/faction_textures/faction0.tga"));
  EXPECT_EQ(newFaction(0, 0, 3)->getTexture(), nullptr) << "none headless";

  // Teams come from the peers' match settings and index nine flags of every surface cell.
  for (int team : {-1, 9}) {
    Faction refused;
    EXPECT_EQ(errorMessageOf([&] {
                refused.init(loadingFaction, ctHuman, tree.get(), game.get(), 2, team, 0, false,
                             true, nullptr);
              }),
              "Invalid team index " + std::to_string(team) + " for faction 2: teams are 0 to 8");
    // A tech tree was passed in, so a null here shows that the team is checked before init stores
    // its arguments.
    EXPECT_EQ(refused.getTechTree(), nullptr) << "nothing taken";
  }
  // Team 8 is an ally to third, on team 0, but not the other way round. As isAlly is not
  // symmetric, it matters which faction is asked.
  std::unique_ptr<Faction> observer = newFaction(6, 8, 0);
  EXPECT_TRUE(third->isAlly(newFaction(1, 0, 1).get()));
  EXPECT_FALSE(third->isAlly(first.get()));
  EXPECT_TRUE(third->isAlly(observer.get()));
  EXPECT_FALSE(observer->isAlly(third.get())) << "only one way";
}

TEST_F(FactionTest, WhichMachineRunsAComputerPlayer) {
  mobile();
  struct Case {
    ControlType control;
    bool serverControlledAI;
    bool networkGame;
    NetworkRole role;
    bool expected;
  };
  // A ctCpu player is refused in one row only: server AI, network game and client role together.
  // ctNetworkCpu mirrors it, with true for the client and false for the server under the same two
  // flags, and false once server AI is off. The human and network players are refused even in
  // network games with server AI.
  const Case cases[] = {
      {ctCpu, false, false, nrNone, true},         {ctCpu, true, false, nrClient, true},
      {ctCpu, false, true, nrClient, true},        {ctCpu, true, true, nrServer, true},
      {ctCpu, true, true, nrClient, false},        {ctNetworkCpu, true, true, nrClient, true},
      {ctNetworkCpu, true, true, nrServer, false}, {ctNetworkCpu, false, true, nrClient, false},
      {ctHuman, true, true, nrServer, false},      {ctNetwork, true, true, nrClient, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "control " << c.control << " server AI " << c.serverControlledAI << " network "
                 << c.networkGame << " role " << c.role);
    std::unique_ptr<Faction> faction = newFaction(0, 0, 0, c.control);
    EXPECT_EQ(faction->getCpuControl(c.serverControlledAI, c.networkGame, c.role), c.expected);
  }
}

TEST_F(FactionTest, RequirementsCountOperativeUnitsAndQueuedOrders) {
  // The knight morphs into its own type, so one queued order adds to the very count that its limit
  // of 3 is checked against. The be_built skill is there for the unfinished unit further down.
  const UnitType &knight =
      knightType({.parameterEdits = {"<max-unit-count value=\"3\"/>",
                                     "<upgrade-requirements><upgrade name=\"sharp_blades\"/>"
                                     "</upgrade-requirements>"},
                  .skills = mobileSkills + skillXml("be_built", "rise"),
                  .commands = commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
                              commandXml("morph", {"<morph-skill value=\"grow\"/>",
                                                   "<morph-unit name=\"knight\"/>",
                                                   "<discount value=\"0\"/>"})});
  const CommandType *morph = knight.getFirstCommandTypeOfClass(ccMorph);
  EXPECT_FALSE(faction->reqsOk(&knight)) << "the upgrade is not done";
  const UpgradeType *blades = loadingFaction->getUpgradeType("sharp_blades");
  faction->startUpgrade(blades);
  EXPECT_FALSE(faction->reqsOk(&knight)) << "under way is not done";
  faction->finishUpgrade(blades);
  EXPECT_TRUE(faction->reqsOk(&knight));

  created(1, knight, Vec2i(2, 2));
  Unit *second = created(2, knight, Vec2i(4, 4));
  EXPECT_TRUE(faction->reqsOk(&knight)) << "2 of 3";
  // The morphing knight still counts as itself and its order counts once more: 2 units + 1 order =
  // 3, which reaches the limit, so a further knight would be the fourth.
  second->addCommandToQueue(new Command(morph, Vec2i(4, 4)));
  EXPECT_EQ(faction->getUnitCountForLimit(&knight), 3);
  EXPECT_FALSE(faction->reqsOk(&knight)) << "2 operative and 1 queued";
  EXPECT_FALSE(faction->reqsOk(morph)) << "what the order produces is over the limit";
  // Dropping the order takes the count from 3 back to 2.
  second->clearCommands();
  second->setCurrSkill(scBeBuilt);
  EXPECT_TRUE(faction->reqsOk(&knight)) << "a unit being built does not count";

  // The cast picks the overload for commands; a bare nullptr would fit the one for unit types as
  // well.
  EXPECT_EQ(errorMessageOf([&] { faction->reqsOk(static_cast<const CommandType *>(nullptr)); }),
            "In [Faction::reqsOk] ct == NULL");

  // Only the last flag is on, the one that asks the morph commands.
  EXPECT_FALSE(faction->canCreateUnit(&knight, false, false, true))
      << "a knight morphing into a knight creates nothing new";
}

TEST_F(FactionTest, ConsumptionStarvesEachConsumerByAThirdOfItsHitPoints) {
  const UnitType &eater =
      knightType({.parameterEdits = {"<resource-requirements><resource name=\"food\" amount=\"5\"/>"
                                     "</resource-requirements>",
                                     "<resources-stored><resource name=\"food\" amount=\"100\"/>"
                                     "</resources-stored>"},
                  .skills = mobileSkills + skillXml("be_built", "rise")});
  game->fakeWorld->addFaction(faction.get());
  // Room for 100 food is registered before the 10 go in, so the stock stays well within its
  // capacity.
  faction->addStore(&eater);
  faction->incResourceAmount(resourceType("food"), 10);
  Unit *strong = created(1, eater, Vec2i(2, 2));
  strong->born(nullptr);
  Unit *weak = created(2, eater, Vec2i(4, 4));
  weak->born(nullptr);
  // Below the 33 points that one starved interval costs, so this unit dies where the other
  // survives.
  weak->setHp(20);
  // Never born, so it keeps the 5 hit points checked at the end.
  Unit *unfinished = created(3, eater, Vec2i(6, 6));
  unfinished->setCurrSkill(scBeBuilt);

  // Exactly enough: 10 - 2 * 5 = 0, and nobody starves. Had the unfinished unit eaten too, 15
  // would have been needed and the units would have lost hit points here.
  faction->applyConsumption(resourceType("food"));
  EXPECT_EQ(stock("food"), 0) << "two operative consumers of 5";
  EXPECT_EQ(strong->getHp(), 100);
  faction->applyConsumption(resourceType("ore"));
  EXPECT_EQ(strong->getHp(), 100) << "not a consumable";

  // Now 0 - 10 is short. Each operative consumer loses 100 / 3 = 33 by integer division: the
  // strong one drops to 67, the weak one from 20 to 0 rather than to -13.
  faction->applyConsumption(resourceType("food"));
  EXPECT_EQ(stock("food"), 0) << "set to 0, not -10";
  EXPECT_EQ(strong->getHp(), 100 - 100 / 3);
  EXPECT_TRUE(strong->isAlive());
  EXPECT_EQ(weak->getHp(), 0);
  EXPECT_FALSE(weak->isAlive());
  EXPECT_EQ(weak->getCauseOfDeath(), ucodStarvedResource);
  // The script manager hears of the one death, once; the statistics count it only if the unit type
  // says that its deaths count.
  EXPECT_EQ(game->recordingScriptManager->diedUnits, std::vector<const Unit *>{weak});
  EXPECT_EQ(game->fakeWorld->getStats()->getDeaths(0), eater.getCountUnitDeathInStats() ? 1 : 0);
  EXPECT_EQ(unfinished->getHp(), 5) << "a unit being built eats nothing";

  // The stock is still 0, so without this switch the strong unit would fall from 67 to 34.
  game->getScriptManager()->getPlayerModifiers(0)->setConsumeEnabled(false);
  faction->applyConsumption(resourceType("food"));
  EXPECT_EQ(strong->getHp(), 100 - 100 / 3) << "the script switched starvation off";
  // The world was given a bare pointer to the fixture's faction and has to let go of it before the
  // fixture destroys it.
  game->fakeWorld->clearFactions();
}

TEST_F(FactionTest, PathSearchBudgetVotesAndMissingEntries) {
  // The knight morphs into a tower.
  const UnitType &knight = mobile();
  const UnitType *tower = northUnit("tower");
  EXPECT_FALSE(faction->canCreateUnit(tower, true, true, true)) << "no units";
  created(1, knight, Vec2i(2, 2));
  // The same knight gives true with the morph flag alone and false with all three on: the first
  // way asked settles the answer, so turning on more flags can turn a true into a false.
  EXPECT_TRUE(faction->canCreateUnit(tower, false, false, true));
  EXPECT_FALSE(faction->canCreateUnit(tower, true, true, true)) << "produce is asked first";

  // The budget binds ctCpu and ctCpuMega only, and 10 searching units still fit: the eleventh
  // closes it. The same 11 leave the other three control types free.
  struct Case {
    ControlType control;
    int searching;
    bool may;
  } cases[] = {
      {ctCpu, 10, true},   {ctCpu, 11, false},    {ctCpuMega, 11, false},
      {ctHuman, 11, true}, {ctNetwork, 11, true}, {ctNetworkCpu, 11, true},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Faction> side = newFaction(1, 1, 1, c.control);
    // Bare ids are enough; this faction has no units at all.
    for (int id = 0; id < c.searching; ++id) side->addUnitToPathfindingList(id);
    EXPECT_EQ(side->canUnitsPathfind(), c.may) << c.control << " " << c.searching;
    side->clearUnitsPathfinding();
    EXPECT_TRUE(side->canUnitsPathfind());
  }

  EXPECT_EQ(faction->getFirstSwitchTeamVote(), nullptr);
  // Votes are kept by faction index, and the first vote means the first unanswered one: 4 is
  // returned although 2 is also there, because 2 has been answered.
  faction->setSwitchTeamVote({.factionIndex = 4, .oldTeam = 0, .newTeam = 1, .voted = false});
  faction->setSwitchTeamVote({.factionIndex = 2, .oldTeam = 0, .newTeam = 1, .voted = true});
  ASSERT_NE(faction->getFirstSwitchTeamVote(), nullptr);
  EXPECT_EQ(faction->getFirstSwitchTeamVote()->factionIndex, 4);
  // Same index, so it takes the place of the open vote; with 4 and 2 both answered, none is left
  // to return.
  faction->setSwitchTeamVote({.factionIndex = 4, .oldTeam = 0, .newTeam = 2, .voted = true});
  EXPECT_EQ(faction->getSwitchTeamVote(4)->newTeam, 2) << "replaced";
  EXPECT_EQ(faction->getFirstSwitchTeamVote(), nullptr) << "every vote answered";
  EXPECT_EQ(faction->getSwitchTeamVote(3), nullptr);

  // A failed lookup returns null and prints the list instead of throwing. The entries follow one
  // another without a separator; the only line break is the one after the heading.
  std::string listing = "ERROR cannot find resource type [null] in list:\n";
  for (int i = 0; i < tree->getResourceTypeCount(); ++i) {
    listing += "Index " + std::to_string(i) + " [" + tree->getResourceType(i)->getName(false) + "]";
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(faction->getResource(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), listing);

  // Never added to the faction: removing it raises an error rather than passing silently.
  Unit stranger;
  EXPECT_EQ(errorMessageOf([&] { faction->removeUnit(&stranger); }),
            "Could not remove unit from faction!");
}

}  // namespace
