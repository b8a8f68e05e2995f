/*
 * Picks units and types by the class of command they have, never by name, and turns them into
 * placements and commands. The placing functions add finished units to the world; the order
 * functions then look through each faction's units, so they must run afterwards to reach the added
 * ones. Both order functions share the same search for resource cells. A faction that lacks a
 * suitable type, unit or cell is passed over for that step without an error.
 */
#include "world_run/economy_orders.h"

#include <string>
#include <vector>

#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world/placement_search.h"
#include "world/world.h"

namespace KorvaneWorldRun {

using namespace Vrell::Game;
using Shared::Graphics::Vec2i;

namespace {

// Cells around a faction's start searched for resources and free building sites.
constexpr int searchRadiusCells = 40;
// Extra buildings are placed with this margin of free cells.
constexpr int buildingPlacementRadius = 30;
// Workers trained by each faction's store.
constexpr int trainedWorkers = 2;

const CommandType *firstCommandOf(const UnitType *type, CommandClass commandClass) {
  return type->getFirstCommandTypeOfClass(commandClass);
}

// The faction type's first unit type with a command of the class, and that command.
const UnitType *firstTypeWith(const FactionType *factionType, CommandClass commandClass,
                              bool buildingsOnly) {
  for (int i = 0; i < factionType->getUnitTypeCount(); ++i) {
    const UnitType *type = factionType->getUnitType(i);
    // A type counts as a building when it has no move command. Without this test a walking unit
    // with the wanted command could be picked.
    if (buildingsOnly && type->getFirstCommandTypeOfClass(ccMove) != nullptr) continue;
    if (firstCommandOf(type, commandClass) != nullptr) return type;
  }
  return nullptr;
}

// Searches the units the faction has now, not its types, and mobile units count too.
Unit *firstUnitWith(const Faction *faction, CommandClass commandClass) {
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *unit = faction->getUnit(i);
    if (firstCommandOf(unit->getType(), commandClass) != nullptr) return unit;
  }
  return nullptr;
}

// The nearest cell (square rings, x then y) around from whose surface cell holds the resource.
Vec2i nearestResourceCell(const Map *map, const Vec2i &from, const ResourceType *resourceType) {
  // Each pass covers the whole square again, not just its border. Smaller squares held no match,
  // so a hit still lies on the newest ring, except that the first pass also includes the centre.
  // Ties go to the lowest x, then the lowest y.
  for (int radius = 1; radius < searchRadiusCells; ++radius) {
    for (int x = from.x - radius; x <= from.x + radius; ++x) {
      for (int y = from.y - radius; y <= from.y + radius; ++y) {
        const Vec2i cell(x, y);
        // The square may reach over the map's edge, so this must come before the cell lookup.
        if (!map->isInside(cell)) continue;
        const Resource *resource = map->getSurfaceCell(Map::toSurfaceCoords(cell))->getResource();
        if (resource != nullptr && resource->getType() == resourceType) return cell;
      }
    }
  }
  // Callers recognise this result by its negative x.
  return Vec2i(-1, -1);
}

// A site for the building near from with a ring of free cells around it; (-1, -1) for none.
Vec2i freeSite(const Map *map, const Vec2i &from, const UnitType *building) {
  const int size = building->getSize();
  // The first square already spans 9 by 9 candidates and is scanned from its low corner, so the
  // result is the first fit in that order, not the closest one.
  for (int radius = 4; radius < searchRadiusCells; ++radius) {
    for (int x = from.x - radius; x <= from.x + radius; ++x) {
      for (int y = from.y - radius; y <= from.y + radius; ++y) {
        // The tested square starts one cell before the site and is two cells wider. For size 3 at
        // (10, 10) it covers (9, 9) to (13, 13).
        if (map->isFreeCells(Vec2i(x - 1, y - 1), size + 2, fLand)) return Vec2i(x, y);
      }
    }
  }
  return Vec2i(-1, -1);
}

// The position (0, 0) is only a placeholder until placeUnit finds a spot near the given cell. If
// none is found, the unit is dropped silently, so callers can end up with fewer units than they
// asked for.
void placeFinished(World &world, Faction *faction, const UnitType *type, const Vec2i &near,
                   bool spaced = true, PlacementSearch *batch = nullptr) {
  auto *unit = new Unit(world.getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0), type,
                        faction, world.getMap(), 0);
  if (!world.placeUnit(near, buildingPlacementRadius, unit, spaced, batch)) {
    delete unit;
    return;
  }
  // Reached only once the unit has its place on the map.
  unit->create(false);
  unit->born(nullptr);
}

// The first building of the worker's build command whose costs produce a consumable resource.
const UnitType *consumableProducer(const BuildCommandType *bct) {
  for (int i = 0; i < bct->getBuildingCount(); ++i) {
    const UnitType *building = bct->getBuilding(i);
    for (int c = 0; c < building->getCostCount(); ++c) {
      const Resource *cost = building->getCost(c);
      // A negative cost is something the building yields: -5 of a consumable qualifies, +5 does
      // not.
      if (cost->getAmount() < 0 && cost->getType()->getClass() == rcConsumable) return building;
    }
  }
  return nullptr;
}

// Keeps the faction's unit order, which matters to callers: the first worker stands for all when
// resources are chosen, and the last may become the builder.
std::vector<Unit *> harvestersOf(const Faction *faction) {
  std::vector<Unit *> workers;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *unit = faction->getUnit(i);
    if (unit->getType()->getFirstCommandTypeOfClass(ccHarvest) != nullptr) workers.push_back(unit);
  }
  return workers;
}

// The nearest cells of the first two resources the worker gathers.
std::vector<Vec2i> resourceCellsFor(const Map *map, const Unit *worker) {
  std::vector<Vec2i> cells;
  // The worker must have a harvest command, as the result is used without a null test. Units from
  // harvestersOf meet this.
  const auto *hct = static_cast<const HarvestCommandType *>(
      worker->getType()->getFirstCommandTypeOfClass(ccHarvest));
  // Counts cells found, not resources tried: if the first resource is out of reach, the second and
  // third can still fill both places.
  for (int r = 0; r < hct->getHarvestedResourceCount() && cells.size() < 2; ++r) {
    const Vec2i cell = nearestResourceCell(map, worker->getPos(), hct->getHarvestedResource(r));
    if (cell.x >= 0) cells.push_back(cell);
  }
  return cells;
}

void orderHarvest(Unit *worker, const Vec2i &cell) {
  worker->giveCommand(new Command(worker->getType()->getFirstCommandTypeOfClass(ccHarvest), cell));
}

}  // namespace

void addHarvesters(World &world, int count) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    const std::vector<Unit *> workers = harvestersOf(faction);
    if (workers.empty()) continue;
    const Vec2i start = world.getMap()->getStartLocation(faction->getStartLocationIndex());
    // One search object per faction, shared by all placements around the same start.
    PlacementSearch search;
    for (int i = 0; i < count; ++i) {
      placeFinished(world, faction, workers.front()->getType(), start, true, &search);
    }
  }
}

void giveHarvestOrders(World &world) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const std::vector<Unit *> workers = harvestersOf(world.getFaction(f));
    if (workers.empty()) continue;
    const std::vector<Vec2i> cells = resourceCellsFor(world.getMap(), workers.front());
    if (cells.empty()) continue;
    // With two cells, workers 0, 1 and 2 go to cells 0, 1 and 0; with one cell, all share it.
    for (std::size_t w = 0; w < workers.size(); ++w)
      orderHarvest(workers[w], cells[w % cells.size()]);
  }
}

void placeEconomyBuildings(World &world) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    const Vec2i start = world.getMap()->getStartLocation(faction->getStartLocationIndex());
    const FactionType *factionType = faction->getType();
    // The same type can be the first match here and for the morph below; then two of it are
    // placed.
    if (const UnitType *yard = firstTypeWith(factionType, ccUpgrade, true)) {
      placeFinished(world, faction, yard, start);
    }
    if (const UnitType *tower = firstTypeWith(factionType, ccMorph, true)) {
      placeFinished(world, faction, tower, start);
    }
  }
}

void giveEconomyOrders(World &world) {
  const Map *map = world.getMap();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    // An empty list does not end the faction's turn, since its buildings can still get their
    // orders.
    const std::vector<Unit *> workers = harvestersOf(faction);
    // Harvesters: the first two resources the first worker can gather, alternately.
    const std::vector<Vec2i> resourceCells =
        workers.empty() ? std::vector<Vec2i>() : resourceCellsFor(map, workers.front());
    for (std::size_t w = 0; w < workers.size(); ++w) {
      Unit *worker = workers[w];
      // Only the last worker builds, and only if another is left to harvest. Of four workers, 0 to
      // 2 harvest and 3 builds; a lone worker harvests.
      const bool builds = w + 1 == workers.size() && workers.size() > 1;
      const auto *bct = static_cast<const BuildCommandType *>(
          worker->getType()->getFirstCommandTypeOfClass(ccBuild));
      const UnitType *farm = bct != nullptr ? consumableProducer(bct) : nullptr;
      if (builds && farm != nullptr) {
        const Vec2i site = freeSite(map, worker->getPos(), farm);
        // Without a site the builder falls through and harvests like the others.
        if (site.x >= 0) {
          worker->giveCommand(new Command(bct, site, farm, 0));
          continue;
        }
      }
      // Goes on instead of leaving the loop, because the last worker can build even when no
      // resource was found.
      if (resourceCells.empty()) continue;
      orderHarvest(worker, resourceCells[w % resourceCells.size()]);
    }
    // The store trains workers that harvest where they are born: its meeting point is a
    // resource cell.
    if (Unit *store = firstUnitWith(faction, ccProduce); store != nullptr) {
      // Without a resource cell, the store keeps its meeting point and still trains.
      if (!resourceCells.empty()) store->setMeetingPos(resourceCells.front());
      const CommandType *produce = firstCommandOf(store->getType(), ccProduce);
      for (int i = 0; i < trainedWorkers; ++i) {
        store->giveCommand(new Command(produce, store->getPos()), true);
      }
    }
    if (Unit *yard = firstUnitWith(faction, ccUpgrade); yard != nullptr) {
      yard->giveCommand(new Command(firstCommandOf(yard->getType(), ccUpgrade), yard->getPos()));
    }
    // This can be the same unit as the one above, which then gets the upgrade command first and
    // the morph second.
    if (Unit *tower = firstUnitWith(faction, ccMorph); tower != nullptr) {
      tower->giveCommand(new Command(firstCommandOf(tower->getType(), ccMorph), tower->getPos()));
    }
  }
}

}  // namespace KorvaneWorldRun
