// Saved games of the scripted four-faction match: a mixed mid-game state saves the same bytes
// after a load and the game start, and a match saved at frame 1000 and loaded runs on to frame
// 2000 as the match that never stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graphics/renderer.h"
#include "support/saved_xml.h"
#include "support/scripted_match.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/upgrade.h"
#include "types/command_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "xml/xml_node.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::parsedXml;
using KorvaneTest::savedXml;
using KorvaneTest::ScriptedMatch;
using Shared::Xml::XmlNode;

std::string saveMatch(ScriptedMatch &match) {
  return savedXml([&match](XmlNode *worldNode) {
    for (int f = 0; f < match.world().getFactionCount(); ++f) {
      match.world().getFaction(f)->saveGame(worldNode);
    }
  });
}

// Puts the saved factions in place of the match's own, as loading a game does: every faction
// initialised from the world node, then the boosts linked, then the game start's hand-over of
// the deferred particle systems.
void loadMatch(ScriptedMatch &match, const std::string &text, int frame) {
  World &world = match.world();
  Map &map = *world.getMap();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      if (unit->isAlive()) map.clearUnitCells(unit, unit->getPos());
    }
    faction->end();
  }
  const auto savedTree = parsedXml(text);
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    faction->init(faction->getType(), faction->getControlType(), world.getTechTree(),
                  &match.fakeGame(), f, faction->getTeam(), faction->getStartLocationIndex(),
                  faction->getThisFaction(), true, savedTree->getRootNode());
  }
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      faction->getUnit(i)->linkLoadedAttackBoosts(&world);
    }
  }
  match.fakeGame().fakeWorld->setFrameCount(frame);
  Renderer::getInstance().manageDeferredParticleSystems();
}

// What the state of the match holds at this frame.
struct Mixture {
  bool boosted = false;
  bool burning = false;
  bool morphing = false;
  bool queued = false;
  bool upgrading = false;
  // The script gives one order at a time: the queue is the test's to fill.
  bool all() const { return boosted && burning && morphing && upgrading; }
};

Mixture mixtureOf(ScriptedMatch &match) {
  Mixture mixture;
  for (int f = 0; f < match.world().getFactionCount(); ++f) {
    const Faction *faction = match.world().getFaction(f);
    for (int u = 0; u < faction->getUpgradeManager()->getUpgradeCount(); ++u) {
      mixture.upgrading |= faction->getUpgradeManager()->getUpgrade(u)->getState() == upgrading;
    }
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const Unit &unit = *faction->getUnit(i);
      mixture.boosted |= !unit.getAttackBoostEffects().empty();
      mixture.burning |= unit.getFireSystem() != nullptr;
      mixture.morphing |= unit.getCurrSkill()->getClass() == scMorph;
      mixture.queued |= unit.getCommandSize() > 1;
    }
  }
  return mixture;
}

// The text of a saved tree after an edit.
std::string textOf(Shared::Xml::XmlTree &tree) {
  const std::string path = KorvaneTest::scratchDir() + "edited-match.xml";
  tree.save(path);
  return KorvaneTest::readFile(path);
}

// A fresh match of the same seed with the save in place of its own factions, saved again; what
// its state holds, when asked.
std::string reloaded(const std::string &text, int frame, Mixture *mixture = nullptr) {
  ScriptedMatch match;
  loadMatch(match, text, frame);
  if (mixture != nullptr) *mixture = mixtureOf(match);
  return saveMatch(match);
}

TEST(SavedMatchTest, AMixedStateSavesTheSameBytesAfterALoadAndTheGameStart) {
  std::string saved;
  int frame = 0;
  {
    ScriptedMatch match;
    while (frame < 2000 && !mixtureOf(match).all()) {
      match.step();
      ++frame;
    }
    ASSERT_TRUE(mixtureOf(match).all()) << "no frame up to 2000 holds every kind of state";
    // What the script never makes: harvest memory and a queue of orders.
    Faction *first = match.world().getFaction(0);
    Unit *unit = nullptr;
    for (int i = 0; i < first->getUnitCount() && unit == nullptr; ++i) {
      if (first->getUnit(i)->getType()->getFirstCommandTypeOfClass(ccStop) != nullptr) {
        unit = first->getUnit(i);
      }
    }
    ASSERT_NE(unit, nullptr);
    unit->addBadHarvestPos(Shared::Graphics::Vec2i(3, 4));
    for (int i = 0; i < 2; ++i) {
      unit->addCommandToQueue(
          new Command(unit->getType()->getFirstCommandTypeOfClass(ccStop), unit->getPos()));
    }
    ASSERT_TRUE(mixtureOf(match).queued);
    saved = saveMatch(match);
  }
  Mixture mixture;
  EXPECT_TRUE(reloaded(saved, frame, &mixture) == saved) << "the second save differs";
  EXPECT_TRUE(mixture.all() && mixture.queued);

  // Nor resource-target caches: a save that holds them keeps them.
  auto savedTree = parsedXml(saved);
  XmlNode *factionNode = savedTree->getRootNode()->getChild("Faction");
  for (const char *list : {"cacheResourceTargetList", "cachedCloseResourceTargetLookupList"}) {
    XmlNode *entry = factionNode->addChild(list);
    entry->addAttribute("key", "x [12] y [34]");
    entry->addAttribute("value", "1");
  }
  const std::string withCaches = reloaded(textOf(*savedTree), frame);
  EXPECT_NE(withCaches.find("<cacheResourceTargetList key=\"x [12] y [34]\" value=\"1\"/>"),
            std::string::npos);
  EXPECT_TRUE(reloaded(withCaches, frame) == withCaches) << "the save with caches differs";
}

TEST(SavedMatchTest, AMatchLoadedAtFrame1000RunsOnAsTheOneThatNeverStopped) {
  std::string atThousand;
  uint64_t uninterrupted = 0;
  {
    ScriptedMatch match;
    match.run(1000);
    atThousand = saveMatch(match);
    match.run(1000);
    uninterrupted = match.digest();
  }
  ScriptedMatch match;
  loadMatch(match, atThousand, 1000);
  match.run(1000);
  EXPECT_EQ(match.frame(), 2000);
  EXPECT_EQ(match.digest(), uninterrupted);
}

}  // namespace
