/*
 * Sets opposing factions up for a fight and sends them at each other. skirmishOptions describes
 * the match, placeSkirmishFighters adds a fixed list of units per faction type to the world, and
 * giveSkirmishOrders later orders the units it finds there. Both world functions get the enemy's
 * start from enemyStartOf, so the towers stand on the way to the same start that is attacked.
 */
#include "world_run/world_run_skirmish.h"

#include <memory>
#include <utility>
#include <vector>

#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world/world.h"

namespace KorvaneWorldRun {

using Shared::Graphics::Vec2i;
using namespace Vrell::Game;

namespace {

// Cells searched around a start (or a tower's site) for room for a fighter.
constexpr int fighterPlacementRadius = 30;

struct Fighters {
  const char *factionType;
  std::vector<std::pair<const char *, int>> units;  // type name, count
};

// The towers are the types without a move command; emberkin's spire splashes.
const Fighters skirmishFighters[] = {
    {"brinefolk", {{"halberdier", 3}, {"slinger", 3}, {"kite_rider", 2}, {"bastion", 1}}},
    {"emberkin", {{"axeguard", 3}, {"quarreller", 3}, {"cinder_wasp", 2}, {"fire_spire", 1}}},
};

// The start of the next faction: with two factions, the other one's.
Vec2i enemyStartOf(const World &world, int factionIndex) {
  // The index wraps round: of three factions, 0 faces 1, 1 faces 2 and 2 faces 0. A lone faction
  // faces itself.
  const Faction *enemy = world.getFaction((factionIndex + 1) % world.getFactionCount());
  return world.getMap()->getStartLocation(enemy->getStartLocationIndex());
}

}  // namespace

WorldRunOptions skirmishOptions(const std::string &dataFolder) {
  // With 0 units asked for, topUpUnits finds nothing to add.
  WorldRunOptions options = packMatchOptions(dataFolder, 2, 0);
  options.map = "drill_square";
  options.orders = "skirmish";
  return options;
}

void placeSkirmishFighters(World &world) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    const Vec2i start = world.getMap()->getStartLocation(faction->getStartLocationIndex());
    // From a start at (10, 10) towards one at (60, 40) the site is (30, 22). Multiplying before
    // dividing loses less to whole-number rounding.
    const Vec2i towerSite = start + (enemyStartOf(world, f) - start) * 2 / 5;
    for (const Fighters &fighters : skirmishFighters) {
      if (faction->getType()->getName() != fighters.factionType) continue;
      for (const auto &[typeName, count] : fighters.units) {
        const UnitType *type = faction->getType()->getUnitType(typeName);
        const bool tower = type->getFirstCommandTypeOfClass(ccMove) == nullptr;
        for (int i = 0; i < count; ++i) {
          auto unit = std::make_unique<Unit>(world.getNextUnitId(faction), new UnitPathBasic(),
                                             Vec2i(0, 0), type, faction, world.getMap(), 0);
          // Without room the unit is dropped and the next one is still tried, whereas topUpUnits
          // gives up at this point.
          if (!world.placeUnit(tower ? towerSite : start, fighterPlacementRadius, unit.get(),
                               true)) {
            continue;
          }
          Unit *placed = unit.release();
          placed->create(true);
          placed->born(nullptr);
        }
      }
    }
  }
}

// Orders follow from what a unit can do, not from the list above, so starting units that can move
// and attack but not build march too. A unit that moves but has no attack, or can't move and has
// no stopped attack, gets nothing.
void giveSkirmishOrders(World &world) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    const Vec2i target = enemyStartOf(world, f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      const UnitType *type = unit->getType();
      if (!unit->isOperative()) continue;
      if (type->getFirstCommandTypeOfClass(ccMove) != nullptr) {
        // The workers stay at home.
        if (type->getFirstCommandTypeOfClass(ccBuild) != nullptr) continue;
        const CommandType *attack = type->getFirstCommandTypeOfClass(ccAttack);
        if (attack != nullptr) unit->giveCommand(new Command(attack, target));
      } else if (const CommandType *guard = type->getFirstCommandTypeOfClass(ccAttackStopped)) {
        unit->giveCommand(new Command(guard, Vec2i(0, 0)));
      }
    }
  }
}

}  // namespace KorvaneWorldRun
