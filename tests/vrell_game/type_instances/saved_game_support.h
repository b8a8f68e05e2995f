// What the saved-game tests of units and factions share: a knight that burns and can emit a
// boost, a renderer that records the systems handed over for later, a second game into which a
// save is loaded, and the edits that hostile copies of a save are made with.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "platform/sdl/runtime_flags.h"
#include "support/saved_xml.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "vrell_game/type_instances/running_unit_support.h"
#include "xml/xml_node.h"

namespace SavedGameTest {

using namespace RunningUnitTest;
using KorvaneTest::errorMessageOf;
using KorvaneTest::parsedXml;
using KorvaneTest::savedXml;
using Shared::Graphics::FireParticleSystem;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Xml::XmlNode;
using testing::HasSubstr;

// A stop skill emitting +50 max hp to allies within 5 cells.
inline const std::string rallySkill =
    skillXml("stop", "rally",
             "<attack-boost name=\"rally\"><target value=\"ally\"></target>"
             "<radius value=\"5\"/><max-hp value=\"50\"/></attack-boost>");

// Records what units hand to the renderer for later, then keeps it as the game's renderer does.
class DeferringRenderer : public GameRenderer {
 public:
  void deferParticleSystem(
      std::pair<ParticleSystem *, Shared::Graphics::ResourceScope> deferred) override {
    deferred_.push_back(deferred);
    GameRenderer::deferParticleSystem(deferred);
  }
  std::vector<std::pair<ParticleSystem *, Shared::Graphics::ResourceScope>> deferred_;
};

// A second game on a map of its own, into which a save is loaded.
struct LoadedGame {
  std::unique_ptr<KorvaneTest::FakeGame> game;
  KorvaneTest::ScriptedUnitUpdater *unitUpdater = nullptr;
  std::unique_ptr<Faction> faction;
  // The world's factions after the first, empty.
  std::vector<std::unique_ptr<Faction>> others;
};

class SavedGameFixture : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    deferring.game = game.get();
    Renderer::replaceInstance(&deferring);
  }
  void TearDown() override {
    if (loaded.game != nullptr) loaded.game->fakeWorld->clearFactions();
    loaded.faction.reset();
    loaded.others.clear();
    deferring.game = game.get();
    loaded.game.reset();
    game->fakeWorld->clearFactions();
    RunningUnitFixture::TearDown();
  }

  // The knight burns and can emit a boost; units made from now on show their particles.
  const UnitType &knight() {
    const UnitType &type =
        knightType({.parameterEdits = {"<max-hp value=\"100\" regeneration=\"0\"/>",
                                       "<properties><property value=\"burnable\"/></properties>",
                                       "<levels><level name=\"veteran\" kills=\"3\"/></levels>"},
                    .skills = mobileSkills + rallySkill,
                    .commands = mobileCommands});
    game->fakeWorld->addFaction(faction.get());
    Shared::Platform::RuntimeFlags::headless = false;
    return type;
  }
  Unit *alive(int id, const UnitType &type, Vec2i pos) {
    Unit *unit = created(id, type, pos);
    unit->setHp(100);
    return unit;
  }
  std::string saveUnit(const Unit *unit) {
    return savedXml([unit](XmlNode *node) { unit->saveGame(node); });
  }
  std::string saveFaction(const Faction &saved) {
    return savedXml([&saved](XmlNode *node) { saved.saveGame(node); });
  }

  // A second game with one faction at index 0, initialised from the world node (a new game
  // without one); the faction's boosts are linked as a world load does once all have loaded.
  // The world holds otherFactions more, empty factions, so that saved allies and references of
  // higher indices resolve.
  Faction *loadFaction(const XmlNode *worldNode, const GameSettings &settings = GameSettings(),
                       int otherFactions = 0) {
    if (loaded.game != nullptr) loaded.game->fakeWorld->clearFactions();
    loaded.faction.reset();
    loaded.others.clear();
    deferring.game = game.get();
    loaded.game = std::make_unique<KorvaneTest::FakeGame>(settings);
    deferring.game = loaded.game.get();
    KorvaneTest::MapBuilder(*loaded.game->fakeWorld->getMap()).surface(8, 8);
    auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
    loaded.unitUpdater = updater.get();
    loaded.game->fakeWorld->setUnitUpdater(std::move(updater));
    loaded.faction = std::make_unique<Faction>();
    loaded.game->fakeWorld->addFaction(loaded.faction.get());
    for (int i = 1; i <= otherFactions; ++i) {
      loaded.others.push_back(std::make_unique<Faction>());
      loaded.others.back()->init(loadingFaction, ctCpu, tree.get(), loaded.game.get(), i, 0, i,
                                 false, false, nullptr);
      loaded.game->fakeWorld->addFaction(loaded.others.back().get());
    }
    loaded.faction->init(loadingFaction, ctHuman, tree.get(), loaded.game.get(), 0, 0, 0, true,
                         false, worldNode);
    for (int i = 0; i < loaded.faction->getUnitCount(); ++i) {
      loaded.faction->getUnit(i)->linkLoadedAttackBoosts(loaded.game->fakeWorld);
    }
    return loaded.faction.get();
  }
  Faction *loadFaction(const std::string &text, int otherFactions = 0) {
    const auto savedTree = parsedXml(text);
    return loadFaction(savedTree->getRootNode(), GameSettings(), otherFactions);
  }
  void newLoadedGame(const GameSettings &settings = GameSettings()) {
    loadFaction(nullptr, settings);
  }
  // The unit of a saved unit node, loaded into an empty second game.
  Unit *loadUnit(const std::string &text, const GameSettings &settings = GameSettings()) {
    newLoadedGame(settings);
    const auto savedTree = parsedXml(text);
    Unit *unit = Unit::loadGame(savedTree->getRootNode()->getChild("Unit"), &settings,
                                loaded.faction.get(), loaded.game->fakeWorld);
    loaded.faction->addUnit(unit);
    return unit;
  }
  // What the game start does: the deferred systems go to their managers.
  void startLoadedGame() {
    deferring.manageDeferredParticleSystems();
    deferring.deferred_.clear();
  }

  DeferringRenderer deferring;
  LoadedGame loaded;
};

// An edit of one attribute of the first element of that name (removed when the value is empty)
// and a text the refusal must hold.
struct HostileEdit {
  const char *element;
  const char *attribute;
  const char *value;
  const char *error;
};

// Every attribute name of the node in order.
inline std::vector<std::string> attributeNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getAttributeCount(); ++i) {
    names.push_back(node->getAttributeAt(i)->getName());
  }
  return names;
}
inline std::vector<std::string> childNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getChildCount(); ++i) {
    names.push_back(node->getChildAt(i)->getName());
  }
  return names;
}

// The text with the attribute name="..." of its first element named element replaced by
// replacement (removed when empty).
inline std::string withAttribute(std::string text, const std::string &name,
                                 const std::string &value, const std::string &element = "Unit") {
  const std::size_t start = text.find("<" + element + " ");
  const std::size_t end = text.find('>', start);
  const std::regex attribute(" " + name + "=\"[^\"]*\"");
  std::string tag = text.substr(start, end - start);
  const std::string replacement = value.empty() ? "" : " " + name + "=\"" + value + "\"";
  std::smatch match;
  if (!std::regex_search(tag, match, attribute)) {
    ADD_FAILURE() << "no " << name << " in " << element;
    return text;
  }
  tag.replace(static_cast<std::size_t>(match.position(0)),
              static_cast<std::size_t>(match.length(0)), replacement);
  return text.replace(start, end - start, tag);
}

}  // namespace SavedGameTest
