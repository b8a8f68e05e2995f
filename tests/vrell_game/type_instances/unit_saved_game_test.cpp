// A knight's node in a saved game: what it holds and in which order, what comes back in a second
// game loaded from it, the fire and damage-effect rules, the boosts that stay in effect once, and
// hostile copies of a self-written save.
#include <algorithm>
#include <string>
#include <vector>

#include "vrell_game/type_instances/saved_game_support.h"

namespace {

using namespace SavedGameTest;

using UnitSavedGameTest = SavedGameFixture;

// Both name lists are compared as whole vectors, so a row that is added, dropped, renamed or moved
// fails here. The steps before the save give the optional children something to hold: the damage
// sets the unit on fire, the queued order yields Command, the boost yields the originator row.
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
  // The range list and the rally skill must be in place before updateAttackBoostProgress, which
  // picks the units to boost from them. The ASSERT ends the test early if the ally got no effect,
  // since its node would then lack the row read at the end.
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
  // 0.1 has no exact float; the nearest one is 0.100000001490116119..., of which 16 decimals are
  // written. The rotation of 90 is exact and so shows sixteen zeros.
  EXPECT_EQ(node->getAttribute("highlight")->getValue(), "0.1000000014901161");
  EXPECT_EQ(node->getAttribute("pos")->getValue(), "x [2] y [2]");
  EXPECT_EQ(node->getAttribute("preMorph_type")->getValue(), "");
  EXPECT_EQ(node->getAttribute("currSkillName")->getValue(), "rally");
  EXPECT_EQ(node->getChild("fireParticleSystems")->getAttribute("fireParticleLink")->getValue(),
            "0");
  // Child 1 is the ally, created second. Its effect names the emitter by id 1, and the emitter's
  // originator row names the ally by id 2, so the link is recorded at both ends.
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

// Byte equality covers whatever the save writes without listing it: a value lost, rounded or
// reordered by the load changes the second text. The units fill many rows between them: load,
// damage, two orders, a path, a meeting place, a boost and a death.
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
  // Killed after it was put on the map, so the saved node carries a position though the unit is
  // dead.
  dead->setAlive(false);

  const std::string first = saveFaction(*faction);
  Faction *restored = loadFaction(first);
  ASSERT_EQ(restored->getUnitCount(), 3);
  // Loaded particle systems are held back until the game starts, and the unit has no fire system
  // before that. A save made earlier would describe a knight whose fire is not yet linked.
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

// The saved ally already has its raised hit points: 100 of its own plus 50 from the boost. The
// load must restore the effect without adding the bonus again, and the loaded emitter must still
// be able to take it back, so the link between the two units has to survive.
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
  // The id in the save is turned back into a pointer to the emitter of the second game, not of the
  // first.
  EXPECT_EQ(loadedAlly->getAttackBoostEffects()[0]->source, loadedEmitter);
  EXPECT_EQ(loadedAlly->getAttackBoostEffects()[0]->boost,
            type.getSkillType("rally", scStop)->getAttackBoost());

  // Still in range: the emitter knows it boosts the ally already.
  loaded.unitUpdater->unitsInRange = {loadedAlly};
  // Had the emitter lost its list of boosted units, this update would take the ally for a new one
  // and raise it a second time. Current and maximum hit points are checked apart, since a bonus
  // could be repeated in one of them alone.
  loadedEmitter->updateAttackBoostProgress();
  EXPECT_EQ(loadedAlly->getHp(), 150);
  EXPECT_EQ(type.getTotalMaxHp(loadedAlly->getTotalUpgrade()), 150);
  // Out of range the bonus goes, all of it.
  loaded.unitUpdater->unitsInRange.clear();
  // With nobody in range the update withdraws the boost: current and maximum hit points fall from
  // 150 to 100 and the effect leaves the list.
  loadedEmitter->updateAttackBoostProgress();
  EXPECT_EQ(loadedAlly->getHp(), 100);
  EXPECT_EQ(type.getTotalMaxHp(loadedAlly->getTotalUpgrade()), 100);
  EXPECT_TRUE(loadedAlly->getAttackBoostEffects().empty());
}

TEST_F(UnitSavedGameTest, ProgressIsAnIntegerOrAFloatCutTowardZero) {
  const UnitType &type = knight();
  const std::string text = saveUnit(alive(1, type, Vec2i(2, 2)));
  // The fractions tell cutting from rounding: 12.5 gives 12 and 99999.9 gives 99999, where
  // rounding up would give 13 and 100000. The last row is the highest whole number accepted;
  // 100001 is among the refused values further down.
  const struct {
    const char *written;
    int64_t loaded;
  } cases[] = {{"12345", 12345}, {"12.5", 12}, {"99999.9", 99999}, {"100000", 100000}};
  for (const auto &c : cases) {
    EXPECT_EQ(loadUnit(withAttribute(text, "progress", c.written))->getProgress(), c.loaded)
        << c.written;
  }
}

TEST_F(UnitSavedGameTest, ALiveUnitKeepsItsSavedLastAndMeetingPositionsThoughPlaced) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->setMeetingPos(Vec2i(6, 1));
  // Loading puts a live unit back into its cell at pos, here (2, 2). The saved lastPos and
  // meetingPos differ from it, so if placing the unit overwrote them, they would no longer read
  // (3, 3) and (6, 1).
  const std::string text = withAttribute(saveUnit(unit), "lastPos", "x [3] y [3]");
  Unit *loadedUnit = loadUnit(text);
  EXPECT_EQ(loadedUnit->getPos(), Vec2i(2, 2));
  EXPECT_EQ(loadedUnit->getLastPos(), Vec2i(3, 3));
  EXPECT_EQ(loadedUnit->getMeetingPos(), Vec2i(6, 1));
  EXPECT_EQ(loaded.game->fakeWorld->getMap()->getCell(Vec2i(2, 2))->getUnit(fLand), loadedUnit);
}

TEST_F(UnitSavedGameTest, ANodeWithoutTheLastThreeRowsKeepsTheConstructorsValues) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  // With the saved generator state unlike that of a new unit, equal values at the end can come
  // from the constructor but not from the save.
  unit->wasStuckRecently();  // a draw moves the generator on
  std::string text = saveUnit(unit);
  for (const char *name :
       {"currentPathFinderDesiredFinalPos", "random", "pathFindRefreshCellCount"}) {
    // Each edit works on the result of the one before, so the three rows are gone together when
    // the unit is loaded.
    text = withAttribute(text, name, "");
  }
  // Same id, cell and type as the loaded unit, but made directly, so it carries plain constructor
  // values to compare with.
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
  // The radius serves as a name tag: after the load it tells which of the saved nodes became the
  // unit's fire system.
  const auto fireNode = [](XmlNode *parent, float radius) {
    FireParticleSystem fire(200);
    fire.setRadius(radius);
    fire.saveGame(parent);
  };
  // Link 2 picks the third system of the list, radius 3, out of three systems. In the second case
  // -1 means that no link is written, and the fire comes from the node directly under the unit:
  // radius 9, and one plus three makes four systems.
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
    // loadGame hands back a unit that the faction does not hold yet; adding it is up to the
    // caller.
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
  // Each system is written twice, once to the plain list and once under its key, in an inner node
  // that has the same name as its container. The gaps between the keys make a renumbering visible.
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
  // Keys 0, 2 and 5 come back as 0, 1 and 2: the position in the saved order counts, not the
  // written key. The unit ends with three systems, not six, though the node held each one twice.
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(unit->getDamageParticleSystems().size(), 3u);
}

TEST_F(UnitSavedGameTest, LoadedSystemsWaitForTheGameStartWithTheirSavedParticleCounts) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->decHp(60);
  Unit *loadedUnit = loadUnit(saveUnit(unit));
  // The loss of 60 hit points has set the knight on fire. An ASSERT, as the next lines index the
  // first two entries.
  ASSERT_EQ(deferring.deferred_.size(), 2u) << "the fire and its smoke";
  // Made for the largest count, each system takes its own back from its node.
  EXPECT_EQ(deferring.deferred_[0].first->getParticleCount(), 200);
  EXPECT_EQ(deferring.deferred_[1].first->getParticleCount(), 400);
  for (const auto &[system, scope] : deferring.deferred_) {
    EXPECT_EQ(scope, Shared::Graphics::rsGame);
  }
  EXPECT_EQ(loadedUnit->getFireSystem(), nullptr) << "not yet managed";
  // Starting the game hands the waiting systems over; from then on the unit can reach its fire.
  startLoadedGame();
  EXPECT_NE(loadedUnit->getFireSystem(), nullptr);
}

TEST_F(UnitSavedGameTest, UnsupportedPathFindersAndFactionsOutsideTheWorldAreRefused) {
  const UnitType &type = knight();
  Unit *unit = alive(1, type, Vec2i(2, 2));
  unit->setTarget(alive(2, type, Vec2i(4, 4)));
  const std::string text = saveUnit(unit);
  // Settings are passed to loadGame here so that it looks at their path finder type; the other
  // direct calls in these tests pass nullptr.
  GameSettings otherPathFinder;
  otherPathFinder.setPathFinderType(1);
  newLoadedGame();
  auto savedTree = parsedXml(text);
  EXPECT_THAT(errorMessageOf([&] {
                Unit::loadGame(savedTree->getRootNode()->getChild("Unit"), &otherPathFinder,
                               loaded.faction.get(), loaded.game->fakeWorld);
              }),
              HasSubstr("detected unsupported pathfinder type!"));

  // Four factions; a reference names a sixth, or none.
  for (int i = 0; i < 3; ++i) loaded.game->fakeWorld->addFaction(loaded.faction.get());
  // With one faction in the world and three more added, indices 0 to 3 are valid. Both 5 and -1
  // must end in the same message, so the lower end is checked too.
  for (const char *index : {"5", "-1"}) {
    const std::string edited = withAttribute(text, "factionIndex", index, "UnitReference");
    auto editedTree = parsedXml(edited);
    EXPECT_THAT(
        errorMessageOf([&] {
          Unit::loadGame(editedTree->getRootNode()->getChild("Unit"), nullptr, loaded.faction.get(),
                         loaded.game->fakeWorld);
        }),
        HasSubstr(std::string("factionIndex >= world->getFactionCount() [") + index + "] : [4]"));
  }
  // This test adds no unit to the loaded faction itself, so the zero shows that a failing loadGame
  // registers none.
  EXPECT_EQ(loaded.faction->getUnitCount(), 0);
}

// A knight with an order, a target, a carried resource and a current skill, saved by itself.
class HostileUnitSaveTest : public SavedGameFixture {
 protected:
  void SetUp() override {
    SavedGameFixture::SetUp();
    const UnitType &type = knight();
    Unit *unit = alive(1, type, Vec2i(2, 2));
    unit->setTarget(alive(2, type, Vec2i(5, 5)));
    unit->setLoadType(resourceType("ore"));
    unit->addCommandToQueue(new Command(type.getFirstCommandTypeOfClass(ccMove), Vec2i(6, 6)));
    // The target's own node is not in this text, so loads of it run with a reference to a unit
    // that the second game does not have.
    text = saveUnit(unit);
  }

  // The error of loading the edited text; the second game holds no unit afterwards.
  std::string errorOfLoading(const std::string &edited) {
    newLoadedGame();
    const auto editedTree = parsedXml(edited);
    // Loading and adding are wrapped together, because either may refuse the unit. If nothing is
    // thrown, errorMessageOf returns "(no error)", which contains none of the texts the callers
    // look for.
    const std::string error = errorMessageOf([&] {
      loaded.faction->addUnit(Unit::loadGame(editedTree->getRootNode()->getChild("Unit"), nullptr,
                                             loaded.faction.get(), loaded.game->fakeWorld));
    });
    EXPECT_EQ(loaded.faction->getUnitCount(), 0);
    // A refused unit must leave no pointer to itself in the map, where it would outlive the unit.
    EXPECT_EQ(loaded.game->fakeWorld->getMap()->getCell(Vec2i(2, 2))->getUnit(fLand), nullptr);
    return error;
  }

  std::string text;
};

TEST_F(HostileUnitSaveTest, EveryRequiredAttributeMissingIsAClearError) {
  // Written only to document the state, or read only when present.
  const std::vector<std::string> optional = {"name",
                                             "preMorph_type",
                                             "loadType",
                                             "currSkillName",
                                             "lastSynchDataString",
                                             "lastFile",
                                             "lastLine",
                                             "lastSource",
                                             "currentPathFinderDesiredFinalPos",
                                             "random",
                                             "pathFindRefreshCellCount"};
  const auto savedTree = parsedXml(text);
  // The names come from the saved node itself, so an attribute added to the save later counts as
  // required until it is put on the optional list. The error has to contain the attribute's name;
  // a mere failure is not enough.
  for (const std::string &name : attributeNames(savedTree->getRootNode()->getChild("Unit"))) {
    if (std::find(optional.begin(), optional.end(), name) != optional.end()) continue;
    EXPECT_THAT(errorOfLoading(withAttribute(text, name, "")), HasSubstr(name)) << name;
  }
  // For a missing child any error will do, as the message is not compared. The text is parsed
  // again in each round, since the removal changes the tree.
  for (const char *child :
       {"UnitReference", "TotalUpgrade", "UnitPathBasic", "lastHarvestResourceTarget"}) {
    auto editedTree = parsedXml(text);
    editedTree->getRootNode()->getChild("Unit")->removeChildrenByName(child);
    newLoadedGame();
    EXPECT_NE(errorMessageOf([&] {
                loaded.faction->addUnit(Unit::loadGame(editedTree->getRootNode()->getChild("Unit"),
                                                       nullptr, loaded.faction.get(),
                                                       loaded.game->fakeWorld));
              }),
              "(no error)")
        << child;
    EXPECT_EQ(loaded.faction->getUnitCount(), 0) << child;
  }
}

TEST_F(HostileUnitSaveTest, ValuesThatPlayCannotProduceAreRefusedByName) {
  // The columns are element, attribute, written value and expected part of the message. Several
  // values sit right beside a limit: progress 100001 is one past the accepted 100000, and
  // factionIndex 1 is one past the single faction's 0. Comparing nan with < or > gives false, so a
  // range check that merely asks whether a value is too small or too large would let it through;
  // it has its own row.
  const HostileEdit cases[] = {
      {"Unit", "currField", "2", "currField"},
      {"Unit", "currField", "-1", "currField"},
      {"Unit", "targetField", "2", "targetField"},
      {"Unit", "modelFacing", "4", "modelFacing"},
      {"Unit", "modelFacing", "-1", "modelFacing"},
      {"Command", "facing", "4", "facing"},
      {"Command", "commandType", "9999", "commandType"},
      {"Command", "commandType", "", "commandType"},
      {"Unit", "progress", "100001", "progress"},
      {"Unit", "progress", "-1", "progress"},
      {"Unit", "progress", "nan", "progress"},
      {"Unit", "progress", "inf", "progress"},
      {"Unit", "lastAnimProgress", "1e30", "lastAnimProgress"},
      {"Unit", "animProgress", "100001.5", "animProgress"},
      {"Unit", "random", "-1", "random"},
      {"Unit", "random", "714025", "random"},
      {"Unit", "toBeUndertaken", "1", "toBeUndertaken: 1 (the unit is alive)"},
      {"UnitReference", "factionIndex", "1", "factionIndex >= world->getFactionCount() [1] : [1]"},
      {"Unit", "type", "nobody", "Unit type not found: [nobody]"},
      {"Unit", "preMorph_type", "nobody", "Unit type not found: [nobody]"},
      {"Unit", "loadType", "nothing", "Resource Type not found: nothing"},
      {"Unit", "currSkillName", "nothing", "No skill named"},
      {"Unit", "currSkillClass", "7", "is not of class"},
      {"Unit", "pos", "x [99] y [99]", "Invalid path position"},
  };
  for (const auto &c : cases) {
    // withAttribute takes the element last, after attribute and value, unlike the rows of the
    // table. Naming it lets an edit reach nested nodes such as Command and UnitReference.
    EXPECT_THAT(errorOfLoading(withAttribute(text, c.attribute, c.value, c.element)),
                HasSubstr(c.error))
        << c.element << " " << c.attribute << " " << c.value;
  }
}

TEST_F(HostileUnitSaveTest, ADeadUnitMayWaitForItsUndertaker) {
  // The same toBeUndertaken value is refused for a live unit, so alive is set to 0 as well; both
  // edits are in the text before the one load.
  const Unit *unit =
      loadUnit(withAttribute(withAttribute(text, "alive", "0"), "toBeUndertaken", "1"));
  EXPECT_TRUE(unit->getToBeUndertaken());
  EXPECT_FALSE(unit->isAlive());
}

TEST_F(HostileUnitSaveTest, AUnitOnCellsOfAnotherLeavesThemToIt) {
  Unit *first = loadUnit(text);
  // Same cell but another id, so the clash is about the cell and not about a repeated id. No
  // newLoadedGame comes in between, so the second load meets the first unit in the same world.
  const auto savedTree = parsedXml(withAttribute(text, "id", "7"));
  EXPECT_THAT(
      errorMessageOf([&] {
        loaded.faction->addUnit(Unit::loadGame(savedTree->getRootNode()->getChild("Unit"), nullptr,
                                               loaded.faction.get(), loaded.game->fakeWorld));
      }),
      testing::Not("(no error)"));
  EXPECT_EQ(loaded.faction->getUnitCount(), 1);
  // Cleaning up after the failed load may not clear a cell the second unit never got; it still
  // points to the first.
  EXPECT_EQ(loaded.game->fakeWorld->getMap()->getCell(Vec2i(2, 2))->getUnit(fLand), first);
}

}  // namespace
