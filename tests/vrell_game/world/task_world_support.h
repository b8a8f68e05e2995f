// What the tests of the task handlers (produce, upgrade, morph, build, repair, harvest) share: a
// flat match over the pack's tree whose console, interface and script manager record what the
// handlers tell them, units of the pack's types placed and finished at a cell, and orders of a
// unit type's commands by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/console.h"
#include "game/script_manager.h"
#include "gui/gui.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace TaskWorldTest {

using namespace Vrell::Game;
using namespace PackWorldTest;
using Shared::Graphics::Vec2i;

class RecordingConsole : public Console {
 public:
  void addStdMessage(const std::string &key) override { keys.push_back(key); }
  std::vector<std::string> keys;
};

class RecordingGui : public Gui {
 public:
  void onSelectionChanged() override { ++selectionChanges; }
  int selectionChanges = 0;
};

class RecordingScripts : public ScriptManager {
 public:
  void onUnitCreated(const Unit *unit) override { created.push_back(unit); }
  void onResourceHarvested() override { ++harvested; }
  std::vector<const Unit *> created;
  int harvested = 0;
};

// The local player is faction 0 (brinefolk); faction 1 (emberkin) is a computer.
class TaskWorldFixture : public PackWorldFixture {
 protected:
  // A flat match of the factions on surfaceW x surfaceH surface cells without starting units.
  World &flatWorld(int surfaceW = 16, int surfaceH = 16, int factionCount = 2,
                   const std::function<void(GameSettings &)> &editSettings = {}) {
    GameSettings settings = packSettings("drill_square", factionCount);
    if (editSettings) editSettings(settings);
    PackGame &match = newGame(settings);
    auto ownConsole = std::make_unique<RecordingConsole>();
    console = ownConsole.get();
    match.setConsole(std::move(ownConsole));
    auto ownGui = std::make_unique<RecordingGui>();
    gui = ownGui.get();
    match.setGui(std::move(ownGui));
    if (realScriptManager) {
      match.setScriptManager(std::make_unique<ScriptManager>());
    } else {
      auto ownScripts = std::make_unique<RecordingScripts>();
      scripts = ownScripts.get();
      match.setScriptManager(std::move(ownScripts));
    }
    auto ownSelection = std::make_unique<KorvaneTest::FakeSelection>();
    selection = ownSelection.get();
    match.setSelection(std::move(ownSelection));
    World &world = *match.getWorld();
    loadContent(world, &checksum);
    std::vector<Vec2i> starts;
    for (int i = 0; i < factionCount; ++i) starts.emplace_back(2 + 2 * i, 2);
    buildFlatMap(world, surfaceW, surfaceH, starts);
    world.init(&match, false, true);
    this->world = &world;
    return world;
  }

  UnitType &typeOf(int factionIndex, const std::string &name) {
    return const_cast<UnitType &>(*world->getFaction(factionIndex)->getType()->getUnitType(name));
  }
  // On the map at the cell; finished unless built is false (then it stands at its first hp, with
  // its be-built skill, as a placed building does).
  Unit *placed(int factionIndex, const std::string &typeName, Vec2i pos, bool built = true) {
    Unit *unit = newUnit(*world, factionIndex, typeName);
    unit->setPos(pos);
    unit->create(false);
    if (built) {
      unit->born(nullptr);
    } else {
      unit->setCurrSkill(scBeBuilt);
    }
    return unit;
  }
  // The unit type's command of that name.
  static const CommandType *command(const Unit *unit, const std::string &name) {
    for (int i = 0; i < unit->getType()->getCommandTypeCount(); ++i) {
      if (unit->getType()->getCommandType(i)->getName() == name) {
        return unit->getType()->getCommandType(i);
      }
    }
    ADD_FAILURE() << "no command " << name;
    return nullptr;
  }
  // Gives the order; the result must be a success.
  static void order(Unit *unit, Command *command, bool tryQueue = false) {
    const CommandResultText result = unit->giveCommand(command, tryQueue);
    ASSERT_EQ(result.result, crSuccess) << result.text;
  }
  UnitUpdater *updater() { return world->getUnitUpdater(); }
  int stock(int factionIndex, const std::string &resource) {
    return world->getFaction(factionIndex)
        ->getResource(world->getTechTree()->getResourceType(resource))
        ->getAmount();
  }

  // The match's own script manager in place of the recording one (scripts stays none).
  bool realScriptManager = false;
  World *world = nullptr;
  RecordingConsole *console = nullptr;
  RecordingGui *gui = nullptr;
  RecordingScripts *scripts = nullptr;
  KorvaneTest::FakeSelection *selection = nullptr;
};

}  // namespace TaskWorldTest
