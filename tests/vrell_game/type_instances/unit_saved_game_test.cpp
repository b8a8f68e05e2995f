// A knight's node in a saved game: what it holds and in which order, what comes back in a second
// game loaded from it, the fire and damage-effect rules, the boosts that stay in effect once, and
// hostile copies of a self-written save.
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

namespace {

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
const std::string rallySkill =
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
};

class UnitSavedGameTest : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    deferring.game = game.get();
    Renderer::replaceInstance(&deferring);
  }
  void TearDown() override {
    if (loaded.game != nullptr) loaded.game->fakeWorld->clearFactions();
    loaded.faction.reset();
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

  // A fresh game of one faction at index 0 holding nothing yet.
  void newLoadedGame(const GameSettings &settings = GameSettings()) {
    if (loaded.game != nullptr) loaded.game->fakeWorld->clearFactions();
    loaded.faction.reset();
    loaded.game = std::make_unique<KorvaneTest::FakeGame>(settings);
    KorvaneTest::MapBuilder(*loaded.game->fakeWorld->getMap()).surface(8, 8);
    auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
    loaded.unitUpdater = updater.get();
    loaded.game->fakeWorld->setUnitUpdater(std::move(updater));
    loaded.faction = std::make_unique<Faction>();
    loaded.game->fakeWorld->addFaction(loaded.faction.get());
    loaded.faction->init(loadingFaction, ctHuman, tree.get(), loaded.game.get(), 0, 0, 0, true,
                         false, nullptr);
    deferring.game = loaded.game.get();
  }
  // The unit of a saved unit node, loaded into the second game.
  Unit *loadUnit(const std::string &text, const GameSettings &settings = GameSettings()) {
    newLoadedGame(settings);
    const auto savedTree = parsedXml(text);
    Unit *unit = Unit::loadGame(savedTree->getRootNode()->getChild("Unit"), &settings,
                                loaded.faction.get(), loaded.game->fakeWorld);
    loaded.faction->addUnit(unit);
    return unit;
  }
  // The faction of a saved world node, loaded as a world load does, boosts linked at the end.
  Faction *loadFaction(const std::string &text) {
    if (loaded.game != nullptr) loaded.game->fakeWorld->clearFactions();
    loaded.faction.reset();
    loaded.game = std::make_unique<KorvaneTest::FakeGame>();
    KorvaneTest::MapBuilder(*loaded.game->fakeWorld->getMap()).surface(8, 8);
    auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
    loaded.unitUpdater = updater.get();
    loaded.game->fakeWorld->setUnitUpdater(std::move(updater));
    loaded.faction = std::make_unique<Faction>();
    loaded.game->fakeWorld->addFaction(loaded.faction.get());
    deferring.game = loaded.game.get();
    const auto savedTree = parsedXml(text);
    loaded.faction->init(loadingFaction, ctHuman, tree.get(), loaded.game.get(), 0, 0, 0, true,
                         false, savedTree->getRootNode());
    for (int i = 0; i < loaded.faction->getUnitCount(); ++i) {
      loaded.faction->getUnit(i)->linkLoadedAttackBoosts(loaded.game->fakeWorld);
    }
    return loaded.faction.get();
  }
  // What the game start does: the deferred systems go to their managers.
  void startLoadedGame() {
    deferring.manageDeferredParticleSystems();
    deferring.deferred_.clear();
  }

  DeferringRenderer deferring;
  LoadedGame loaded;
};

// Every attribute name of the node in order.
std::vector<std::string> attributeNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getAttributeCount(); ++i) {
    names.push_back(node->getAttributeAt(i)->getName());
  }
  return names;
}
std::vector<std::string> childNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getChildCount(); ++i) {
    names.push_back(node->getChildAt(i)->getName());
  }
  return names;
}

// The text with the attribute name="..." of its first element named element replaced by
// replacement (removed when empty).
std::string withAttribute(std::string text, const std::string &name, const std::string &value,
                          const std::string &element = "Unit") {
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

TEST_F(UnitSavedGameTest, TheUnitNodeHoldsItsRowsInOrderWithFloatsOf16Decimals) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->setLevel(type.getLevel(0));
  unit->setLoadType(resourceType("ore"));
  unit->setRotations(90.0f, 90.0f);
  unit->setHighlight(0.1f);
  unit->decHp(60);
  unit->addBadHarvestPos(Vec2i(5, 5));
  unit->addCommandToQueue(new Command(type.getFirstCommandTypeOfClass(ccMove), Vec2i(6, 6)));
  Unit *ally = alive(2, type, Vec2i(4, 2));
  unitUpdater->unitsInRange = {ally};
  unit->setCurrSkill(type.getSkillType("rally", scStop));
  unit->updateAttackBoostProgress();
  ASSERT_EQ(ally->getAttackBoostEffects().size(), 1u);

  const auto savedTree = parsedXml(saveFaction(*faction));
  const XmlNode *factionNode = savedTree->getRootNode()->getChild("Faction");
  const XmlNode *node = factionNode->getChild("Unit", 0);
  EXPECT_EQ(attributeNames(node), (std::vector<std::string>{
                                      "id",
                                      "name",
                                      "hp",
                                      "ep",
                                      "loadCount",
                                      "deadCount",
                                      "progress",
                                      "lastAnimProgress",
                                      "animProgress",
                                      "highlight",
                                      "progress2",
                                      "kills",
                                      "enemyKills",
                                      "currField",
                                      "targetField",
                                      "pos",
                                      "lastPos",
                                      "targetPos",
                                      "targetVec",
                                      "meetingPos",
                                      "lastRotation",
                                      "targetRotation",
                                      "rotation",
                                      "targetRotationZ",
                                      "targetRotationX",
                                      "rotationZ",
                                      "rotationX",
                                      "type",
                                      "preMorph_type",
                                      "loadType",
                                      "currSkillName",
                                      "currSkillClass",
                                      "lastModelIndexForCurrSkillType",
                                      "animationRandomCycleCount",
                                      "toBeUndertaken",
                                      "alive",
                                      "showUnitParticles",
                                      "modelFacing",
                                      "lastSynchDataString",
                                      "lastFile",
                                      "lastLine",
                                      "lastSource",
                                      "lastRenderFrame",
                                      "visible",
                                      "retryCurrCommandCount",
                                      "screenPos",
                                      "currentUnitTitle",
                                      "inBailOutAttempt",
                                      "ignoreCheckCommand",
                                      "lastStuckFrame",
                                      "lastStuckPos",
                                      "lastPathfindFailedFrame",
                                      "lastPathfindFailedPos",
                                      "usePathfinderExtendedMaxNodes",
                                      "maxQueuedCommandDisplayCount",
                                      "changedActiveCommand",
                                      "lastAttackerUnitId",
                                      "lastAttackedUnitId",
                                      "causeOfDeath",
                                      "pathfindFailedConsecutiveFrameCount",
                                      "currentPathFinderDesiredFinalPos",
                                      "random",
                                      "pathFindRefreshCellCount",
                                  }));
  EXPECT_EQ(childNames(node), (std::vector<std::string>{
                                  "UnitReference",
                                  "Level",
                                  "TotalUpgrade",
                                  "UnitPathBasic",
                                  "Command",
                                  "fireParticleSystems",
                                  "smokeParticleSystems",
                                  "badHarvestPosList",
                                  "lastHarvestResourceTarget",
                                  "UnitAttackBoostEffectOriginator",
                              }));
  EXPECT_EQ(node->getAttribute("rotation")->getValue(), "90.0000000000000000");
  EXPECT_EQ(node->getAttribute("highlight")->getValue(), "0.1000000014901161");
  EXPECT_EQ(node->getAttribute("pos")->getValue(), "x [2] y [2]");
  EXPECT_EQ(node->getAttribute("preMorph_type")->getValue(), "");
  EXPECT_EQ(node->getAttribute("currSkillName")->getValue(), "rally");
  EXPECT_EQ(node->getChild("fireParticleSystems")->getAttribute("fireParticleLink")->getValue(),
            "0");
  const XmlNode *boostedNode = factionNode->getChild("Unit", 1);
  ASSERT_TRUE(boostedNode->hasChild("UnitAttackBoostEffect"));
  EXPECT_EQ(boostedNode->getChild("UnitAttackBoostEffect")->getAttribute("source")->getValue(),
            "1");
  EXPECT_EQ(node->getChild("UnitAttackBoostEffectOriginator")
                ->getChild("currentAttackBoostUnits")
                ->getAttribute("value")
                ->getValue(),
            "2");
}

TEST_F(UnitSavedGameTest, AFactionOfBusyUnitsSavesTheSameBytesAfterALoad) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->setLevel(type.getLevel(0));
  unit->setLoadType(resourceType("ore"));
  unit->setLoadCount(7);
  unit->decHp(60);
  unit->addBadHarvestPos(Vec2i(5, 5));
  unit->addCommandToQueue(new Command(type.getFirstCommandTypeOfClass(ccMove), Vec2i(6, 6)));
  unit->addCommandToQueue(new Command(type.getFirstCommandTypeOfClass(ccStop), Vec2i(1, 1)));
  unit->getPath()->add(Vec2i(3, 2));
  unit->getPath()->add(Vec2i(4, 3));
  unit->setMeetingPos(Vec2i(7, 7));
  Unit *ally = alive(2, type, Vec2i(4, 2));
  unitUpdater->unitsInRange = {ally};
  unit->setCurrSkill(type.getSkillType("rally", scStop));
  unit->updateAttackBoostProgress();
  Unit *dead = alive(3, type, Vec2i(6, 2));
  dead->setAlive(false);

  const std::string first = saveFaction(*faction);
  Faction *restored = loadFaction(first);
  ASSERT_EQ(restored->getUnitCount(), 3);
  startLoadedGame();
  EXPECT_EQ(saveFaction(*restored), first);

  Unit *loadedUnit = restored->findUnit(1);
  EXPECT_EQ(loadedUnit->getLastPos(), unit->getLastPos());
  EXPECT_EQ(loadedUnit->getMeetingPos(), Vec2i(7, 7));
  EXPECT_EQ(loaded.game->fakeWorld->getMap()->getCell(Vec2i(2, 2))->getUnit(fLand), loadedUnit);
  // Dead, it keeps its place but stands in no cell.
  Unit *loadedDead = restored->findUnit(3);
  EXPECT_EQ(loadedDead->getPos(), Vec2i(6, 2));
  EXPECT_EQ(loaded.game->fakeWorld->getMap()->getCell(Vec2i(6, 2))->getUnit(fLand), nullptr);
  EXPECT_TRUE(loadedUnit->isBadHarvestPos(Vec2i(5, 5), false));
}

TEST_F(UnitSavedGameTest, ALoadedBoostStaysInEffectOnceAndEndsWithItsEmitter) {
  const UnitType &type = knight();
  Unit *emitter = alive(1, type, Vec2i(2, 2));
  Unit *ally = alive(2, type, Vec2i(4, 2));
  unitUpdater->unitsInRange = {ally};
  emitter->setCurrSkill(type.getSkillType("rally", scStop));
  emitter->updateAttackBoostProgress();
  ASSERT_EQ(ally->getHp(), 150);

  Faction *restored = loadFaction(saveFaction(*faction));
  Unit *loadedEmitter = restored->findUnit(1);
  Unit *loadedAlly = restored->findUnit(2);
  EXPECT_EQ(loadedAlly->getHp(), 150);
  ASSERT_EQ(loadedAlly->getAttackBoostEffects().size(), 1u);
  EXPECT_EQ(loadedAlly->getAttackBoostEffects()[0]->source, loadedEmitter);
  EXPECT_EQ(loadedAlly->getAttackBoostEffects()[0]->boost,
            type.getSkillType("rally", scStop)->getAttackBoost());

  // Still in range: the emitter knows it boosts the ally already.
  loaded.unitUpdater->unitsInRange = {loadedAlly};
  loadedEmitter->updateAttackBoostProgress();
  EXPECT_EQ(loadedAlly->getHp(), 150);
  EXPECT_EQ(type.getTotalMaxHp(loadedAlly->getTotalUpgrade()), 150);
  // Out of range the bonus goes, all of it.
  loaded.unitUpdater->unitsInRange.clear();
  loadedEmitter->updateAttackBoostProgress();
  EXPECT_EQ(loadedAlly->getHp(), 100);
  EXPECT_EQ(type.getTotalMaxHp(loadedAlly->getTotalUpgrade()), 100);
  EXPECT_TRUE(loadedAlly->getAttackBoostEffects().empty());
}

TEST_F(UnitSavedGameTest, ProgressIsAnIntegerOrAFloatCutTowardZero) {
  const UnitType &type = knight();
  const std::string text = saveUnit(alive(1, type, Vec2i(2, 2)));
  const struct {
    const char *written;
    int64_t loaded;
  } cases[] = {{"12345", 12345}, {"12.5", 12}, {"99999.9", 99999}, {"100000", 100000}};
  for (const auto &c : cases) {
    EXPECT_EQ(loadUnit(withAttribute(text, "progress", c.written))->getProgress(), c.loaded)
        << c.written;
  }
}

TEST_F(UnitSavedGameTest, ANodeWithoutTheLastThreeRowsKeepsTheConstructorsValues) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->wasStuckRecently();  // a draw moves the generator on
  std::string text = saveUnit(unit);
  for (const char *name :
       {"currentPathFinderDesiredFinalPos", "random", "pathFindRefreshCellCount"}) {
    text = withAttribute(text, name, "");
  }
  const Unit fresh(1, new UnitPathBasic(), Vec2i(2, 2), &type, faction.get(), map(), 0);
  Unit *old = loadUnit(text);
  EXPECT_EQ(old->getPathFindRefreshCellCount(), fresh.getPathFindRefreshCellCount());
  const auto oldTree = parsedXml(saveUnit(old));
  const auto freshTree = parsedXml(saveUnit(&fresh));
  for (const char *name :
       {"currentPathFinderDesiredFinalPos", "random", "pathFindRefreshCellCount"}) {
    EXPECT_EQ(oldTree->getRootNode()->getChild("Unit")->getAttribute(name)->getValue(),
              freshTree->getRootNode()->getChild("Unit")->getAttribute(name)->getValue())
        << name;
  }
}

TEST_F(UnitSavedGameTest, TheFireSystemIsALinkIntoTheFireSystemsOrItsOwnNode) {
  const UnitType &type = knight();
  const std::string text = saveUnit(alive(1, type, Vec2i(2, 2)));
  const auto fireNode = [](XmlNode *parent, float radius) {
    FireParticleSystem fire(200);
    fire.setRadius(radius);
    fire.saveGame(parent);
  };
  const struct {
    bool ownNode;
    int link;
    float fireRadius;
    int systemCount;
  } cases[] = {{false, 2, 3.0f, 3}, {true, -1, 9.0f, 4}};
  for (const auto &c : cases) {
    auto savedTree = parsedXml(text);
    XmlNode *unitNode = savedTree->getRootNode()->getChild("Unit");
    if (c.ownNode) fireNode(unitNode, 9.0f);
    XmlNode *container = unitNode->addChild("fireParticleSystems");
    if (c.link >= 0) container->addAttribute("fireParticleLink", std::to_string(c.link));
    for (float radius : {1.0f, 2.0f, 3.0f}) fireNode(container, radius);
    newLoadedGame();
    Unit *loadedUnit =
        Unit::loadGame(unitNode, nullptr, loaded.faction.get(), loaded.game->fakeWorld);
    loaded.faction->addUnit(loadedUnit);
    EXPECT_EQ(deferring.deferred_.size(), static_cast<std::size_t>(c.systemCount));
    startLoadedGame();
    ASSERT_NE(loadedUnit->getFireSystem(), nullptr);
    EXPECT_EQ(loadedUnit->getFireSystem()->getRadius(), c.fireRadius);
  }
}

TEST_F(UnitSavedGameTest, DamageSystemsComeBackInUseUnderTheirPlaceInTheList) {
  const UnitType &type = knight();
  const std::string text = saveUnit(alive(1, type, Vec2i(2, 2)));
  auto savedTree = parsedXml(text);
  XmlNode *unitNode = savedTree->getRootNode()->getChild("Unit");
  XmlNode *container = unitNode->addChild("damageParticleSystems");
  XmlNode *inUse = unitNode->addChild("damageParticleSystemsInUse");
  for (int key : {0, 2, 5}) {
    Shared::Graphics::UnitParticleSystem system(200);
    system.saveGame(container);
    XmlNode *entry = inUse->addChild("damageParticleSystemsInUse");
    entry->addAttribute("key", std::to_string(key));
    system.saveGame(entry);
  }
  newLoadedGame();
  Unit *unit = Unit::loadGame(unitNode, nullptr, loaded.faction.get(), loaded.game->fakeWorld);
  loaded.faction->addUnit(unit);
  startLoadedGame();
  const auto again = parsedXml(saveUnit(unit));
  std::vector<std::string> keys;
  for (const XmlNode *entry : again->getRootNode()
                                  ->getChild("Unit")
                                  ->getChild("damageParticleSystemsInUse")
                                  ->getChildList("damageParticleSystemsInUse")) {
    keys.push_back(entry->getAttribute("key")->getValue());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(unit->getDamageParticleSystems().size(), 3u);
}

TEST_F(UnitSavedGameTest, LoadedSystemsWaitForTheGameStartWithTheirSavedParticleCounts) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->decHp(60);
  Unit *loadedUnit = loadUnit(saveUnit(unit));
  ASSERT_EQ(deferring.deferred_.size(), 2u) << "the fire and its smoke";
  // Made for the largest count, each system takes its own back from its node.
  EXPECT_EQ(deferring.deferred_[0].first->getParticleCount(), 200);
  EXPECT_EQ(deferring.deferred_[1].first->getParticleCount(), 400);
  for (const auto &[system, scope] : deferring.deferred_) {
    EXPECT_EQ(scope, Shared::Graphics::rsGame);
  }
  EXPECT_EQ(loadedUnit->getFireSystem(), nullptr) << "not yet managed";
  startLoadedGame();
  EXPECT_NE(loadedUnit->getFireSystem(), nullptr);
}

TEST_F(UnitSavedGameTest, UnsupportedPathFindersAndFactionsOutsideTheWorldAreRefused) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->setTarget(alive(2, type, Vec2i(4, 4)));
  const std::string text = saveUnit(unit);
  GameSettings otherPathFinder;
  otherPathFinder.setPathFinderType(1);
  newLoadedGame();
  auto savedTree = parsedXml(text);
  EXPECT_THAT(errorMessageOf([&] {
                Unit::loadGame(savedTree->getRootNode()->getChild("Unit"), &otherPathFinder,
                               loaded.faction.get(), loaded.game->fakeWorld);
              }),
              HasSubstr("detected unsupported pathfinder type!"));

  // Four factions; a reference names a fifth, or none.
  for (int i = 0; i < 3; ++i) loaded.game->fakeWorld->addFaction(loaded.faction.get());
  for (const char *index : {"4", "-1"}) {
    const std::string edited = withAttribute(text, "factionIndex", index, "UnitReference");
    auto editedTree = parsedXml(edited);
    EXPECT_THAT(
        errorMessageOf([&] {
          Unit::loadGame(editedTree->getRootNode()->getChild("Unit"), nullptr, loaded.faction.get(),
                         loaded.game->fakeWorld);
        }),
        HasSubstr(std::string("factionIndex >= world->getFactionCount() [") + index + "] : [4]"));
  }
  EXPECT_EQ(loaded.faction->getUnitCount(), 0);
}

}  // namespace
