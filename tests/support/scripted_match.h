// A whole match without a program, path finder or AI, for the tests that compare runs: the
// game's own tech tree tideforge loaded headless, four factions (brinefolk, emberkin, brinefolk,
// emberkin on teams 0 to 3) with a few hundred units in the corners of a flat map, and a unit
// updater whose orders come from each unit's own generator. Units move a cell at a time, fight,
// repair, produce, upgrade, morph and boost through the unit, faction and map operations, so the
// match runs exactly as the game's state does.
//
// Everything a frame changes lives in the world, its map, factions and units (ids of produced
// units included), none in the harness: a match loaded from a saved state, or stepped with the
// faction workers, continues as the uninterrupted one does. One match may live at a time in a
// process (it installs the process-wide renderer that hands out its game).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "match_kit/match_renderer.h"
#include "support/game_context_fakes.h"
#include "world/unit_updater.h"

namespace Vrell {
namespace Game {
class CommandType;
class Faction;
class Unit;
class UnitType;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneTest {

// Steps every unit's order by the scripted rules: an idle unit draws its next order from its own
// generator; moves go one cell towards their goal, attacks hit from range, repairs mend next to
// the damaged unit, and production, upgrades and morphs complete after their production time in
// skill cycles. With a frame index above 0 (a faction worker) it does nothing: no order of the
// script needs a path search.
class ScriptedMatchUpdater : public Vrell::Game::UnitUpdater {
 public:
  explicit ScriptedMatchUpdater(Vrell::Game::World &world) : world(world) {}

  void updateUnitCommand(Vrell::Game::Unit *unit, int frameIndex) override;
  // Every live unit whose position lies within radius cells (squared distance), in faction and
  // unit order.
  std::vector<Vrell::Game::Unit *> findUnitsInRange(const Vrell::Game::Unit *unit,
                                                    int radius) override;

  void updateStop(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateMove(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateAttack(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateAttackStopped(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateRepair(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateProduce(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateUpgrade(Vrell::Game::Unit *unit, int frameIndex) override;
  void updateMorph(Vrell::Game::Unit *unit, int frameIndex) override;

  // Produced units take the id firstProducedUnitId + (frame × producerSlotsPerFrame) + the
  // producer's faction index × unitsPerFactionLimit + its index in the faction: unique without
  // a counter, since a producer finishes at most one unit per frame.
  static constexpr int firstProducedUnitId = 1000000;
  // No faction grows past this many units (the scripted production stops there).
  static constexpr int unitsPerFactionLimit = 160;
  static constexpr int maxFactions = 8;
  static constexpr int producerSlotsPerFrame = unitsPerFactionLimit * maxFactions;

 private:
  void chooseOrder(Vrell::Game::Unit *unit);
  // One cell towards goal; false when the unit stands there or the step is blocked.
  bool stepTowards(Vrell::Game::Unit *unit, const Shared::Graphics::Vec2i &goal,
                   const Vrell::Game::CommandType *ct);
  void strike(Vrell::Game::Unit *unit, Vrell::Game::Unit *target,
              const Vrell::Game::CommandType *ct);
  Vrell::Game::Unit *nearestEnemy(const Vrell::Game::Unit *unit, int radius) const;
  Vrell::Game::Unit *nearestDamagedAlly(const Vrell::Game::Unit *unit, int radius) const;
  void produceUnit(Vrell::Game::Unit *producer, const Vrell::Game::UnitType *type,
                   const Vrell::Game::CommandType *ct);

  Vrell::Game::World &world;
};

class ScriptedMatch {
 public:
  struct Layout {
    // Starting unit ids, which seed the units' generators, follow from it.
    int seed = 1;
    // Per side of the flat map.
    int mapSurfaceCells = 40;
    // The four armies in their corners; without them the factions start empty.
    bool startingUnits = true;
  };
  // Loads the tree and sets the match up; the same layout gives the same match.
  ScriptedMatch();
  explicit ScriptedMatch(const Layout &layout);
  ~ScriptedMatch();
  ScriptedMatch(const ScriptedMatch &) = delete;
  ScriptedMatch &operator=(const ScriptedMatch &) = delete;

  // One world frame: the frame count, every unit's effects, update and order step in faction and
  // unit order, cell moves, kills, the undertaking of the dead and, every second, the units' tick
  // and each faction's scripted income.
  void step();
  // step n times; the digest after each frame.
  std::vector<uint64_t> run(int frames);
  // Of the world's frame count and every faction and unit, floats as their bits and generators
  // included.
  uint64_t digest() const;

  Vrell::Game::World &world() { return *game->fakeWorld; }
  FakeGame &fakeGame() { return *game; }
  ScriptedMatchUpdater &updater() { return *matchUpdater; }
  // A finished unit of the faction's type of that name at pos, charged as a starting unit.
  Vrell::Game::Unit *addUnit(int id, int factionIndex, const std::string &typeName,
                             const Shared::Graphics::Vec2i &pos);
  int frame() const;
  int unitCount() const;

  // The faction types the match runs, by faction index.
  static constexpr int factionCount = 4;

 private:
  void createFactions();
  void placeStartingUnits(int factionIndex, int seed);
  int mapCells() const;
  void updateUnit(Vrell::Game::Unit *unit);
  void undertakeDead();
  void tick();

  MatchRenderer renderer;
  std::unique_ptr<FakeGame> game;
  ScriptedMatchUpdater *matchUpdater = nullptr;
  // Owned here; the world only lists them.
  std::vector<std::unique_ptr<Vrell::Game::Faction>> factions;
  bool wasHeadless = false;
};

// The digest of one unit or faction, for the tests that compare single records.
uint64_t unitDigest(const Vrell::Game::Unit &unit);
uint64_t factionDigest(Vrell::Game::Faction &faction);

}  // namespace KorvaneTest
