// A faction's node in a saved game: its parts in order, what a second game reads back and what it
// leaves, the debug description, and hostile copies of a self-written save.
#include <string>
#include <vector>

#include "types/faction_type.h"
#include "vrell_game/type_instances/saved_game_support.h"

namespace {

using namespace SavedGameTest;

// Saves a faction with units and allies, edits the text or its XML tree where a test needs it, and
// loads the result into a second game.
class FactionSavedGameTest : public SavedGameFixture {
 protected:
  void TearDown() override {
    // This fixture owns the allies, which were set up with the base fixture's tree and game, so
    // they are released before the base class tears down its part.
    allies.clear();
    SavedGameFixture::TearDown();
  }
  // Five knights and two allied factions at indices 1 and 2.
  void populate() {
    const UnitType &type = knight();
    // Units numbered 1 to 5 on the cells (1, 1) to (5, 1).
    for (int i = 0; i < 5; ++i) alive(i + 1, type, Vec2i(1 + i, 1));
    for (int index : {1, 2}) {
      // The vector owns each ally, while the world and the faction get plain pointers. Because
      // every ally is allocated separately, those pointers stay valid when the vector grows.
      allies.push_back(std::make_unique<Faction>());
      allies.back()->init(loadingFaction, ctCpu, tree.get(), game.get(), index, 0, index, false,
                          false, nullptr);
      game->fakeWorld->addFaction(allies.back().get());
      faction->addAlly(allies.back().get());
    }
  }
  // The error of loading the edited world text into a world of three factions.
  std::string errorOfLoading(const std::string &edited) {
    // Named so that the tree outlives the load, which works on its root node.
    const auto editedTree = parsedXml(edited);
    return errorMessageOf([&] { loadFaction(editedTree->getRootNode(), GameSettings(), 2); });
  }

  std::vector<std::unique_ptr<Faction>> allies;
};

TEST_F(FactionSavedGameTest, TheFactionNodeHoldsItsPartsInOrder) {
  populate();
  const std::size_t resourceCount = static_cast<std::size_t>(tree->getResourceTypeCount());
  // The expected child list is built from this count; pinning it makes a change in the test's tree
  // fail here, not in a long list comparison.
  ASSERT_EQ(resourceCount, 5u);
  const auto savedTree = parsedXml(saveFaction(*faction));
  const XmlNode *node = savedTree->getRootNode()->getChild("Faction");
  std::vector<std::string> expected = {"UpgradeManager"};
  expected.insert(expected.end(), resourceCount, "Resource");
  expected.push_back("Store");
  expected.insert(expected.end(), 2, "Ally");
  expected.insert(expected.end(), 5, "Unit");
  // Fourteen children: the upgrade manager, five resources, the store, two allies and five units.
  // The resource-target caches are empty here, so they add nothing.
  EXPECT_EQ(childNames(node), expected) << "no cache children";
  EXPECT_EQ(childNames(node->getChild("Store")),
            std::vector<std::string>(resourceCount, "Resource"));
  EXPECT_EQ(attributeNames(node),
            (std::vector<std::string>{"control", "overridePersonalityType", "factiontype", "index",
                                      "teamIndex", "startLocationIndex", "thisFaction", "random",
                                      "currentSwitchTeamVoteFactionIndex"}));
  // The 1 picks the second Ally child; the value is that ally's faction index, not its position in
  // the list.
  EXPECT_EQ(node->getChild("Ally", 1)->getAttribute("allyFactionIndex")->getValue(), "2");
  EXPECT_EQ(node->getAttribute("factiontype")->getValue(), loadingFaction->getName(false));
}

TEST_F(FactionSavedGameTest, ASecondGameReadsBackAllButTheVote) {
  populate();
  faction->setOverridePersonalityType(1);
  // Advances the generator, so the restored random state has to come from the save and cannot
  // match merely because both factions started alike.
  faction->getRandom()->randRange(0, 10);
  const std::string original = saveFaction(*faction);
  Faction *restored = loadFaction(original, 2);
  // Saving the restored faction must give the same text, which covers every written part at once;
  // the checks after it name the important ones.
  EXPECT_EQ(saveFaction(*restored), original);
  EXPECT_EQ(restored->getUnitCount(), 5);
  EXPECT_EQ(restored->getAllies().size(), 2u);
  EXPECT_EQ(restored->getPersonalityType(), 1);
  EXPECT_EQ(restored->getRandom()->getLastNumber(), faction->getRandom()->getLastNumber());

  // The vote is written and never read; without the override the constructor's stays.
  faction->setCurrentSwitchTeamVoteFactionIndex(1);
  std::string text = saveFaction(*faction);
  EXPECT_THAT(text, HasSubstr("currentSwitchTeamVoteFactionIndex=\"1\""));
  text = withAttribute(text, "overridePersonalityType", "", "Faction");
  auto editedTree = parsedXml(text);
  // The save writes no cache child for this faction, so one is added by hand to show that it is
  // still read: the key becomes cell (12, 34) and the value its use count of 3.
  XmlNode *entry =
      editedTree->getRootNode()->getChild("Faction")->addChild("cacheResourceTargetList");
  entry->addAttribute("key", "x [12] y [34]");
  entry->addAttribute("value", "3");
  restored = loadFaction(editedTree->getRootNode(), GameSettings(), 2);
  // The text says 1, yet the restored faction has -1, the value it was constructed with.
  EXPECT_EQ(restored->getCurrentSwitchTeamVoteFactionIndex(), -1);
  EXPECT_EQ(restored->getPersonalityType(), loadingFaction->getPersonalityType());
  // The personality that came from the type is written out as the override on the next save.
  EXPECT_THAT(saveFaction(*restored), HasSubstr("overridePersonalityType=\"2\""));
  EXPECT_EQ(restored->getCacheResourceTargetList().at(Vec2i(12, 34)), 3);
}

TEST_F(FactionSavedGameTest, AFactionWithoutANodeKeepsItsEmptyEntries) {
  populate();
  // With its index changed to 1, the node no longer belongs to the faction being loaded, which is
  // faction 0. Loading then raises no error and leaves the faction without units or resources.
  const auto savedTree = parsedXml(withAttribute(saveFaction(*faction), "index", "1", "Faction"));
  Faction *restored = loadFaction(savedTree->getRootNode(), GameSettings(), 2);
  EXPECT_EQ(restored->getUnitCount(), 0);
  EXPECT_EQ(restored->getResource(resourceType("ore")), nullptr);
}

TEST_F(FactionSavedGameTest, TheDescriptionListsTheFactionsParts) {
  populate();
  faction->incResourceAmount(resourceType("ore"), 0);
  std::string expected =
      "FactionIndex = 0\nteamIndex = 0\nstartLocationIndex = 0\n"
      "thisFaction = 1\ncontrol = 7\n" +
      loadingFaction->toString() + "\n" + faction->getUpgradeManager()->toString() +
      "\nResourceCount = 5\n";
  const std::string text = faction->toString();
  // Only the beginning is compared as a whole; the later sections are looked up by their own
  // lines.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_THAT(text,
              HasSubstr("\nStoreCount = 5\nindex = 0 " +
                        faction->getResource(tree->getResourceType(0))->getDescription() + "\n"));
  // The first index is the position in the ally list and starts at 0, while factionindex is the
  // ally's own, here 1 and 2.
  EXPECT_THAT(text, HasSubstr("\nAllies = 2\nindex = 0 name: " + loadingFaction->getName(false) +
                              " factionindex = 1\nindex = 1 name: " +
                              loadingFaction->getName(false) + " factionindex = 2\n"));
  EXPECT_THAT(text, HasSubstr("\nUnits = 5\n" + faction->getUnit(0)->toString() + "\n"));

  // Without a type the resources follow the upgrades at once.
  const Faction bare;
  // Nothing is set up here, so the whole text is known and compared in full: each count is 0 and
  // no entries follow.
  EXPECT_EQ(bare.toString(),
            "FactionIndex = 0\nteamIndex = 0\nstartLocationIndex = 0\nthisFaction = 0\n"
            "control = 0\nUpgradeCount: 0\nResourceCount = 0\nStoreCount = 0\nAllies = 0\n"
            "Units = 0\n");
}

TEST_F(FactionSavedGameTest, HostileCopiesFailWithTheAttributesName) {
  populate();
  const std::string text = saveFaction(*faction);
  // Every case changes one attribute of a save that otherwise loads, so the error must come from
  // that attribute and has to name it. The world has three factions, so ally indices run from 0 to
  // 2: 3 is the first one too high and -1 the first too low.
  const HostileEdit cases[] = {
      {"Faction", "teamIndex", "9", "teamIndex"},
      {"Faction", "teamIndex", "-1", "teamIndex"},
      {"Ally", "allyFactionIndex", "3", "allyFactionIndex"},
      {"Ally", "allyFactionIndex", "-1", "allyFactionIndex"},
      {"Faction", "random", "-1", "random"},
      {"Faction", "control", "", "control"},
      {"Faction", "index", "", "index"},
      {"Faction", "teamIndex", "", "teamIndex"},
      {"Faction", "startLocationIndex", "", "startLocationIndex"},
      {"Faction", "thisFaction", "", "thisFaction"},
      {"Faction", "random", "", "random"},
      {"Ally", "allyFactionIndex", "", "allyFactionIndex"},
      {"Unit", "currField", "5", "currField"},
  };
  for (const auto &c : cases) {
    EXPECT_THAT(errorOfLoading(withAttribute(text, c.attribute, c.value, c.element)),
                HasSubstr(c.error))
        << c.element << " " << c.attribute << " " << c.value;
  }
  // A missing child must be reported by name just like a bad attribute. The text is parsed afresh,
  // so the tree holds none of the edits from the cases above.
  auto withoutStore = parsedXml(text);
  withoutStore->getRootNode()->getChild("Faction")->removeChildrenByName("Store");
  EXPECT_THAT(errorMessageOf([&] { loadFaction(withoutStore->getRootNode(), GameSettings(), 2); }),
              HasSubstr("Store"));
}

}  // namespace
