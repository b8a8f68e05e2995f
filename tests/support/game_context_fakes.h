// Stand-ins for the running game as units, factions, types and map code reach it: a world whose
// frame, fog flag, local faction and unit updater a test sets, a unit updater that answers as
// scripted and records its calls, a faction whose requirement answer a test sets, a script
// manager that records the events, a selection filled directly, a camera whose visible quad a
// test places, and a match that holds them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/script_manager.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/tech_tree.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace KorvaneTest {

// Distinct bare units (no type, faction or map; alive, deadCount 0) for tests that only compare
// or store unit pointers, or ask whether a unit blocks a cell.
inline Vrell::Game::Unit *unitHandle(int i) {
  static Vrell::Game::Unit slots[64];
  return &slots[i];
}

class FakeWorld : public Vrell::Game::World {
 public:
  void setFrameCount(int value) { frameCount = value; }
  void setFogOfWar(bool value) { fogOfWar = value; }
  void setThisFactionIndex(int value) { thisFactionIndex = value; }
  void setThisTeamIndex(int value) { thisTeamIndex = value; }
  // -1 none, 0 fog of war off, 1 on.
  void setFogOfWarOverride(int value) {
    fogOfWarOverride = value != -1;
    fogOfWarOverrideValue = value;
  }
  void setGame(Vrell::Game::Game *value) { game = value; }
  void setScriptManager(Vrell::Game::ScriptManager *value) { scriptManager = value; }
  // The test keeps owning the faction; clearFactions forgets them all before they go.
  void addFaction(Vrell::Game::Faction *faction) { factions.push_back(faction); }
  void clearFactions() { factions.clear(); }
  Vrell::Game::WaterEffects &getWaterSplashes() { return waterEffects; }
  void setUnitUpdater(std::unique_ptr<Vrell::Game::UnitUpdater> value) {
    unitUpdater = std::move(value);
  }
  void setStaggeredFactionUpdates(bool value) { staggeredFactionUpdates = value; }
  void setFogOfWarSmoothing(bool value, int frameSkip) {
    fogOfWarSmoothing = value;
    fogOfWarSmoothingFrameSkip = frameSkip;
  }
  // The world steps with the test's tree, which it never deletes: forgetTechTree before either
  // goes.
  void useTechTree(Vrell::Game::TechTree *tree) { techTree.reset(tree); }
  void forgetTechTree() { (void)techTree.release(); }
  // The attack markers as the combat searches and the world step leave them.
  Vrell::Game::WaterEffects &editAttackEffects() { return attackEffects; }
  // The teardown's wait for the faction workers, without the teardown.
  void waitForWorkersToLeaveFrames() { waitForFactionWorkersToLeaveFrames(); }
};

class ScriptedUnitUpdater : public Vrell::Game::UnitUpdater {
 public:
  void updateUnitCommand(Vrell::Game::Unit *unit, int frameIndex) override {
    updatedCommands.emplace_back(unit, frameIndex);
  }
  std::vector<Vrell::Game::Unit *> findUnitsInRange(const Vrell::Game::Unit *unit,
                                                    int radius) override {
    rangeQueries.emplace_back(unit, radius);
    return unitsInRange;
  }
  void removeUnitPrecache(Vrell::Game::Unit *unit) override { precacheRemoved.push_back(unit); }

  // The command steps, each recorded under the routine's name.
  struct Step {
    std::string routine;
    Vrell::Game::Unit *unit;
    int frameIndex;
    bool operator==(const Step &) const = default;
  };
  void updateStop(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateStop", unit, frameIndex});
  }
  void updateMove(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateMove", unit, frameIndex});
  }
  void updateAttack(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateAttack", unit, frameIndex});
  }
  void updateAttackStopped(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateAttackStopped", unit, frameIndex});
  }
  void updateBuild(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateBuild", unit, frameIndex});
  }
  void updateHarvest(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateHarvest", unit, frameIndex});
  }
  void updateHarvestEmergencyReturn(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateHarvestEmergencyReturn", unit, frameIndex});
  }
  void updateRepair(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateRepair", unit, frameIndex});
  }
  void updateProduce(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateProduce", unit, frameIndex});
  }
  void updateUpgrade(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateUpgrade", unit, frameIndex});
  }
  void updateMorph(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateMorph", unit, frameIndex});
  }
  void updateSwitchTeam(Vrell::Game::Unit *unit, int frameIndex) override {
    steps.push_back({"updateSwitchTeam", unit, frameIndex});
  }

  // What findUnitsInRange answers.
  std::vector<Vrell::Game::Unit *> unitsInRange;
  std::vector<std::pair<Vrell::Game::Unit *, int>> updatedCommands;
  std::vector<std::pair<const Vrell::Game::Unit *, int>> rangeQueries;
  std::vector<Vrell::Game::Unit *> precacheRemoved;
  std::vector<Step> steps;
};

// Answers reqsOk as a test sets it and records what it was asked.
class FakeFaction : public Vrell::Game::Faction {
 public:
  bool reqsOk(const Vrell::Game::CommandType *ct) const override {
    asked.push_back(ct);
    return answer;
  }

  bool answer = true;
  mutable std::vector<const Vrell::Game::CommandType *> asked;
};

class RecordingScriptManager : public Vrell::Game::ScriptManager {
 public:
  void onUnitTriggerEvent(const Vrell::Game::Unit *unit, int event) override {
    triggerEvents.emplace_back(unit, event);
  }
  void onUnitDied(const Vrell::Game::Unit *unit) override { diedUnits.push_back(unit); }
  void onUnitCreated(const Vrell::Game::Unit *unit) override { createdUnits.push_back(unit); }
  void onUnitAttacked(const Vrell::Game::Unit *unit) override { attackedUnits.push_back(unit); }
  void onUnitAttacking(const Vrell::Game::Unit *unit) override { attackingUnits.push_back(unit); }

  std::vector<std::pair<const Vrell::Game::Unit *, int>> triggerEvents;
  std::vector<const Vrell::Game::Unit *> diedUnits;
  std::vector<const Vrell::Game::Unit *> createdUnits;
  std::vector<const Vrell::Game::Unit *> attackedUnits;
  std::vector<const Vrell::Game::Unit *> attackingUnits;
};

class FakeSelection : public Vrell::Game::Selection {
 public:
  void add(Vrell::Game::Unit *unit) { selectedUnits.push_back(unit); }
  void clear() { selectedUnits.clear(); }
  void addToGroup(int groupIndex, Vrell::Game::Unit *unit) { groups[groupIndex].push_back(unit); }
  const UnitContainer &getGroup(int groupIndex) const { return groups[groupIndex]; }
};

// A match without a program whose parts are the fakes above; each accessor hands out the fake.
// A match camera whose visible quad a test places, once placed; until then it computes its own.
class PlacedQuadCamera : public Vrell::Game::GameCamera {
 public:
  Vrell::Game::Quad2i computeVisibleQuad() const override {
    return placed ? quad : GameCamera::computeVisibleQuad();
  }
  void place(const Vrell::Game::Quad2i &value) {
    quad = value;
    placed = true;
  }

 private:
  Vrell::Game::Quad2i quad;
  bool placed = false;
};

class FakeGame : public Vrell::Game::Game {
 public:
  explicit FakeGame(const Vrell::Game::GameSettings &settings = Vrell::Game::GameSettings())
      : Game(nullptr, settings) {
    auto ownWorld = std::make_unique<FakeWorld>();
    fakeWorld = ownWorld.get();
    fakeWorld->setGame(this);
    world = std::move(ownWorld);
    auto ownScriptManager = std::make_unique<RecordingScriptManager>();
    recordingScriptManager = ownScriptManager.get();
    scriptManager = std::move(ownScriptManager);
    auto ownSelection = std::make_unique<FakeSelection>();
    fakeSelection = ownSelection.get();
    selection = std::move(ownSelection);
    auto ownCamera = std::make_unique<PlacedQuadCamera>();
    placedQuadCamera = ownCamera.get();
    gameCamera = std::move(ownCamera);
  }

  // A match without its interface, and the interface back.
  std::unique_ptr<Vrell::Game::Gui> takeGui() { return std::move(gui); }
  void restoreGui(std::unique_ptr<Vrell::Game::Gui> value) { gui = std::move(value); }

  FakeWorld *fakeWorld;
  RecordingScriptManager *recordingScriptManager;
  FakeSelection *fakeSelection;
  PlacedQuadCamera *placedQuadCamera;
};

}  // namespace KorvaneTest
