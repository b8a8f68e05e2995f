// What the interface tests share: a tiny tech tree (a worker that moves, attacks, builds and
// harvests; a hall that produces, has a meeting point and is selected alone; a soldier with two
// attacks), a world of two factions, a renderer whose picking answers as a test sets it, a
// commander and a console that record what the interface hands them, and an interface whose
// held keys a test sets.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/commander.h"
#include "game/console.h"
#include "gui/gui.h"
#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "platform/common/video_mode.h"
#include "support/fake_renderer.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_sound_renderer.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"

namespace GuiTest {

using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

// Picks what the test put under a point or box, and turns screen points into cells from a table.
class PickingRenderer : public KorvaneTest::FakeRenderer {
 public:
  // A point without an entry returns false and leaves worldPos as it was. The lookup uses find, so
  // asking for an unknown point does not add one to the table.
  bool computePosition(const Vec2i &screenPos, Vec2i &worldPos, bool) override {
    auto found = cells.find({screenPos.x, screenPos.y});
    if (found == cells.end()) return false;
    worldPos = found->second;
    return true;
  }
  // The box is recorded but does not filter: the answer is what the test has set, wherever the
  // click was. Both outputs are overwritten, so units already in the vector are dropped.
  void computeSelected(std::vector<Unit *> &units, const Object *&obj, bool withObjectSelection,
                       const Vec2i &posDown, const Vec2i &posUp) override {
    picks.push_back({posDown, posUp, withObjectSelection});
    units = pickedUnits;
    // An object set by the test stays hidden from callers that did not ask for objects; they get
    // null.
    obj = withObjectSelection ? pickedObject : nullptr;
  }

  struct Pick {
    Vec2i down;
    Vec2i up;
    bool withObject;
  };
  // Screen point to map cell. The key is a pair because it brings the ordering that std::map
  // needs.
  std::map<std::pair<int, int>, Vec2i> cells;
  std::vector<Unit *> pickedUnits;
  // Not owned. A test that points it at a local object has to set it back to null before that
  // object ends.
  const Object *pickedObject = nullptr;
  std::vector<Pick> picks;
};

// Records each order form it is given and answers with the result a test sets.
class RecordingCommander : public Commander {
 public:
  // The base gets a null pointer, so the overrides below answer by themselves and do not call into
  // it.
  RecordingCommander() : Commander(nullptr) {}
  using Commander::tryGiveCommand;

  // One record serves the four order forms; what a form does not carry stays null, ccNone or 0.
  // The overrides fill it by position, so a field added or moved here must be followed in each of
  // their lists.
  struct Order {
    std::string form;  // "type", "class", "default", "build"
    // The number of units at the time of the call. The selection itself is not kept, as it may
    // change after the order.
    int unitCount = 0;
    const CommandType *commandType = nullptr;
    CommandClass commandClass = ccNone;
    Vec2i pos;
    const Unit *target = nullptr;
    const UnitType *building = nullptr;
    int facing = 0;
    bool queue = false;
  };

  // Told apart from the "type" form by the building and its facing. No class is passed here, so
  // ccNone stands in the record.
  CommandResultText tryGiveCommand(const Selection *selection, const CommandType *ct,
                                   const Vec2i &pos, const UnitType *unitType, int facing,
                                   bool tryQueue, Unit *targetUnit) override {
    orders.push_back(
        {"build", selection->getCount(), ct, ccNone, pos, targetUnit, unitType, facing, tryQueue});
    return answer;
  }
  // Used for selections of mixed types, where there is a shared class but no shared command type.
  CommandResultText tryGiveCommand(const Selection *selection, CommandClass commandClass,
                                   const Vec2i &pos, Unit *targetUnit, bool tryQueue) override {
    orders.push_back({"class", selection->getCount(), nullptr, commandClass, pos, targetUnit,
                      nullptr, 0, tryQueue});
    return answer;
  }
  // The form for a known command type without a building; the facing is recorded as 0.
  CommandResultText tryGiveCommand(const Selection *selection, const CommandType *ct,
                                   const Vec2i &pos, Unit *targetUnit, bool tryQueue) override {
    orders.push_back(
        {"type", selection->getCount(), ct, ccNone, pos, targetUnit, nullptr, 0, tryQueue});
    return answer;
  }
  // The last argument is not recorded.
  CommandResultText tryGiveCommand(const Selection *selection, const Vec2i &pos, Unit *targetUnit,
                                   bool tryQueue, int) override {
    orders.push_back(
        {"default", selection->getCount(), nullptr, ccNone, pos, targetUnit, nullptr, 0, tryQueue});
    return answer;
  }
  // Cancelling succeeds whatever answer is set, since that answer belongs to the order forms.
  CommandResult tryCancelCommand(const Selection *selection) override {
    cancels.push_back(selection->getCount());
    return crSuccess;
  }
  void trySetMeetingPoint(const Unit *unit, const Vec2i &pos) override {
    meetingPoints.emplace_back(unit, pos);
  }

  // Orders succeed with an empty text unless a test sets something else. The value is not used up
  // by a call, so it holds for later orders too.
  CommandResultText answer{crSuccess, ""};
  std::vector<Order> orders;
  std::vector<int> cancels;
  std::vector<std::pair<const Unit *, Vec2i>> meetingPoints;
};

// Keeps the message keys as handed over, without translating them, so tests do not depend on a
// language. A message without text is stored as its key alone, one with text as key and text with
// a bar between, for example "UnitNoRes|Gold: 50".
class RecordingConsole : public Console {
 public:
  void addStdMessage(const std::string &key) override { lines.push_back(key); }
  void addStdMessage(const std::string &key, const std::string &text) override {
    lines.push_back(key + "|" + text);
  }
  std::vector<std::string> lines;
};

// A match whose commander and console record.
class RecordingGame : public KorvaneTest::FakeGame {
 public:
  RecordingGame() {
    auto ownCommander = std::make_unique<RecordingCommander>();
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // base's member then owns the commander; the console below goes the same way.
    recordingCommander = ownCommander.get();
    commander = std::move(ownCommander);
    auto ownConsole = std::make_unique<RecordingConsole>();
    recordingConsole = ownConsole.get();
    console = std::move(ownConsole);
  }
  // Both pointers give the tests the recording types without casts. They own nothing and hold as
  // long as the game keeps the two objects.
  RecordingCommander *recordingCommander;
  RecordingConsole *recordingConsole;
};

// Shift and Control as the test holds them.
class KeyedGui : public Gui {
 public:
  bool shift = false;
  bool control = false;

 protected:
  // Builds a keyboard state in which at most two keys are down and lets the platform's own lookup
  // answer, so its rules for modifier keys stay part of what is tested. The array starts at zero
  // in each call, so no key stays down from an earlier one.
  bool isKeyDown(int key) const override {
    uint8_t keys[SDLK_LAST] = {};
    // Shift is set on its left key and Control on its right one.
    keys[SDLK_LSHIFT] = shift ? 1 : 0;
    keys[SDLK_RCTRL] = control ? 1 : 0;
    return Shared::PlatformCommon::isKeyDown(key, keys, SDLK_LAST);
  }
};

// The values are positions in the list of names given to the faction type, and the selection tests
// also read them as type ids. A new type has to be added at the same place in both.
enum TypeIndex : int { tWorker = 0, tHall = 1, tSoldier = 2 };

// Members are built in the order they are declared: settings first, then renderer, types and
// textures, the match, the factions and last the interface. They go in reverse, so the interface
// goes before the match and factions it works on. Moving a member can break this.
class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    // Fixes the limit and the timeout, so the tests do not depend on a player's settings.
    KorvaneTest::overrideGameSettings(
        {{"MaxUnitSelectCount", "36"}, {"RecallGroupCenterCameraTimeoutMilliseconds", "1500"}});
    // From here until the end of TearDown the shared renderer is the one whose picking the test
    // controls.
    Renderer::replaceInstance(&renderer);
    buildTechTree();
    own = TechTypeBuilder::ownedFaction(0, 0);
    enemy = TechTypeBuilder::ownedFaction(1, 1);
    // Both factions use the same type, so a worker of either has the same unit type and differs
    // only by its owner.
    TechTypeBuilder::setFactionType(*own, &factionType);
    TechTypeBuilder::setFactionType(*enemy, &factionType);
    // The world gets plain pointers while the fixture keeps ownership, which is why TearDown
    // clears the world's list before letting the factions go.
    game.fakeWorld->addFaction(own.get());
    game.fakeWorld->addFaction(enemy.get());
    // Makes the first faction and its team the player's own.
    game.fakeWorld->setThisFactionIndex(0);
    game.fakeWorld->setThisTeamIndex(0);
    game.fakeWorld->setFrameCount(100);
    // 32 x 32 surface cells: map cells 0 to 63.
    KorvaneTest::MapBuilder(*game.fakeWorld->getMap()).surface(32, 32);
    // Comes last, when the map and the factions the interface will work on are in place.
    gui.init(&game);
  }
  void TearDown() override {
    // The interface lets go first, before the objects and units it may refer to are deleted.
    gui.end();
    // While this renderer still stands: objects tell the renderer as they go.
    for (Object *object : objects) {
      // The map cell is emptied before the object is deleted, so the map does not keep a pointer
      // to a dead object.
      game.fakeWorld->getMap()
          ->getSurfaceCell(Map::toSurfaceCoords(object->getMapPos()))
          ->setObject(nullptr);
      delete object;
    }
    // Empties the world's list while the factions still exist; the resets below then destroy them
    // together with their units.
    game.fakeWorld->clearFactions();
    own.reset();
    enemy.reset();
    // After the objects and factions, because their destruction may still reach the renderer.
    Renderer::replaceInstance(nullptr);
    // The settings outlive the fixture and a test may have lowered the limit, so it is put back
    // for the next one.
    KorvaneTest::overrideGameSettings({{"MaxUnitSelectCount", "36"}});
  }

  void buildTechTree() {
    TechTypeBuilder::nameFaction(factionType, "vrell", {"worker", "hall", "soldier"});
    UnitType &worker = type(tWorker);
    UnitType &hall = type(tHall);
    UnitType &soldier = type(tSoldier);
    // The pictures are, in order, the portrait, the cancel image and the meeting point image. Null
    // as the third means that the type has no meeting point picture.
    TechTypeBuilder::setInterfaceValues(worker, {&images[0], &images[1], nullptr, true});
    TechTypeBuilder::setInterfaceValues(hall, {&images[2], &images[3], &images[4], false, true});
    TechTypeBuilder::setInterfaceValues(soldier,
                                        {&images[5], &images[6], nullptr, true, false, true});
    for (UnitType *t : {&worker, &hall, &soldier}) TechTypeBuilder::setSize(*t, 1);
    for (UnitType *t : {&worker, &soldier}) {
      std::vector<std::unique_ptr<SkillType>> skills;
      skills.push_back(std::make_unique<StopSkillType>());
      skills.push_back(std::make_unique<MoveSkillType>());
      TechTypeBuilder::addSkills(*t, std::move(skills));
    }
    std::vector<std::unique_ptr<SkillType>> hallSkills;
    hallSkills.push_back(std::make_unique<StopSkillType>());
    // Lets a test put the hall under construction, which takes away its command cells.
    hallSkills.push_back(std::make_unique<BeBuiltSkillType>());
    TechTypeBuilder::addSkills(hall, std::move(hallSkills));

    // The order of these calls is the order on the panel: stop 0, move 1, hit 2, build 3, harvest
    // 4. Tests click by these numbers, so a command put in between shifts the later ones.
    workerStop = &TechTypeBuilder::addCommand(worker, std::make_unique<StopCommandType>(), "stop",
                                              &images[7]);
    workerMove = &TechTypeBuilder::addCommand(worker, std::make_unique<MoveCommandType>(), "move",
                                              &images[8]);
    workerAttack = &TechTypeBuilder::addCommand(worker, std::make_unique<AttackCommandType>(),
                                                "hit", &images[9]);
    // The unit type takes ownership of the command and a reference comes back as the base type.
    // Adding buildings needs the build type, hence the cast.
    auto &build = static_cast<BuildCommandType &>(TechTypeBuilder::addCommand(
        worker, std::make_unique<BuildCommandType>(), "build", &images[10]));
    // The order here gives the building list its cells: the hall 0, the soldier 1.
    TechTypeBuilder::addBuilding(build, &hall);
    TechTypeBuilder::addBuilding(build, &soldier);
    workerBuild = &build;
    workerHarvest = &TechTypeBuilder::addCommand(worker, std::make_unique<HarvestCommandType>(),
                                                 "harvest", &images[11]);

    hallStop = &TechTypeBuilder::addCommand(hall, std::make_unique<StopCommandType>(), "stop",
                                            &images[12]);
    hallProduce = &TechTypeBuilder::addCommand(hall, std::make_unique<ProduceCommandType>(),
                                               "produce_worker", &images[13]);
    // Third of the hall's commands, yet shown from cell 8, where morphs begin.
    hallMorph = &TechTypeBuilder::addCommand(hall, std::make_unique<MorphCommandType>(),
                                             "morph_keep", &images[18]);

    TechTypeBuilder::addCommand(soldier, std::make_unique<StopCommandType>(), "stop", &images[14]);
    soldierStrike = &TechTypeBuilder::addCommand(soldier, std::make_unique<AttackCommandType>(),
                                                 "strike", &images[15]);
    // The move stands between the two attacks, so stepping from one attack to the next has to pass
    // over another command.
    TechTypeBuilder::addCommand(soldier, std::make_unique<MoveCommandType>(), "move", &images[16]);
    soldierShoot = &TechTypeBuilder::addCommand(soldier, std::make_unique<AttackCommandType>(),
                                                "shoot", &images[17]);
  }

  UnitType &type(int i) { return TechTypeBuilder::unitType(factionType, i); }

  // A built unit of the faction at the cell; the faction owns it.
  Unit *addUnit(Faction &faction, int typeIndex, Vec2i pos = Vec2i(10, 10)) {
    // Ids count up from 1 in order of creation within a test, which the saving test relies on.
    // Units added without a position share the cell (10, 10).
    auto *unit = new Unit();
    TechTypeBuilder::enlist(*unit, faction, nextId++, &type(typeIndex), pos,
                            game.fakeWorld->getMap());
    // The stop skill makes the unit count as finished and idle.
    TechTypeBuilder::setCurrSkill(*unit, type(typeIndex).getFirstSkillTypeOfClass(scStop));
    return unit;
  }
  // An object at the map cell holding a resource of the type (none for a bare object).
  Object *addObject(Vec2i cell, const ResourceType *resourceType) {
    auto *object = new Object(nullptr, Shared::Graphics::Vec3f(), cell);
    if (resourceType != nullptr) object->setResource(resourceType, cell);
    // A surface cell holds one object and covers two by two map cells, so (20, 20) and (21, 21)
    // name the same place and a second object there would replace the first.
    game.fakeWorld->getMap()->getSurfaceCell(Map::toSurfaceCoords(cell))->setObject(object);
    // This list owns the object; TearDown deletes it.
    objects.push_back(object);
    return object;
  }
  // The unit's queue holds a command of that type.
  static void queue(Unit *unit, const CommandType *ct) {
    // The unit gives out its queue as const, so the cast is the way in. The unit's own handling of
    // new commands is skipped, and nothing is announced: a shown panel needs computeDisplay()
    // afterwards.
    const_cast<std::list<Command *> &>(unit->getCommands()).push_back(new Command(ct, Vec2i()));
  }
  // A click on the panel's cell, at its lower-left corner.
  void clickCell(int cell) {
    gui.mouseDownLeftDisplay(Display::computeDownX(cell) + 1, Display::computeDownY(cell) + 1);
  }

  // The match below reads the settings as it is made.
  bool settingsRegistered =
      (KorvaneTest::registeredGameSettings(), KorvaneTest::registeredKeyBindings(), true);
  PickingRenderer renderer;
  FactionType factionType;
  // The tests compare addresses, so each use has its own texture: 0 to 6 for the types, 7 to 11
  // for the worker's commands, 12, 13 and 18 for the hall's, 14 to 17 for the soldier's.
  KorvaneTest::FakeTexture2D images[20];
  RecordingGame game;
  std::unique_ptr<Faction> own;
  std::unique_ptr<Faction> enemy;
  KeyedGui gui;
  std::vector<Object *> objects;
  int nextId = 1;
  // Set by buildTechTree(). These point to commands owned by the unit types and serve to recognize
  // an order's command by address.
  const CommandType *workerStop = nullptr;
  const CommandType *workerMove = nullptr;
  const CommandType *workerAttack = nullptr;
  const BuildCommandType *workerBuild = nullptr;
  const CommandType *workerHarvest = nullptr;
  const CommandType *hallStop = nullptr;
  const CommandType *hallProduce = nullptr;
  const CommandType *hallMorph = nullptr;
  const CommandType *soldierStrike = nullptr;
  const CommandType *soldierShoot = nullptr;
};

}  // namespace GuiTest
