// The map's questions about units and cells: the free tests by which every order, placement and
// path step is judged (exactly, or as far as a team knows), the adjacency and site tests of
// building, repairing and harvesting, and the step tests of movement with their lookup caches.
// Everything here only reads the grids, so the faction and computer-player workers ask it while
// the main thread waits.
#include <cstdint>

#include "gui/selection.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;

namespace {

void requireUnitType(const UnitType *unitType) {
  if (unitType == nullptr) throw korvane_runtime_error("ut == NULL");
}

void requireUnit(const Unit *unit) {
  if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
}

// The stored answer under the whole key path, else none.
template <typename Level, typename Key, typename... Rest>
const bool *findCached(const Level &level, const Key &key, const Rest &...rest) {
  // find is used rather than operator[], so a failed lookup leaves no empty levels behind in the
  // cache.
  const auto found = level.find(key);
  if (found == level.end()) return nullptr;
  // The value under the last key is the stored bool itself. An ordinary if would also compile the
  // recursive call with no keys left, which nothing here accepts.
  if constexpr (sizeof...(rest) == 0) {
    return &found->second;
  } else {
    return findCached(found->second, rest...);
  }
}

// Whether the land field or the land empty-cell-map slot of the cell holds the unit.
bool standsOnLand(const Cell *cell, const Unit *unit) {
  return cell->getUnit(fLand) == unit || cell->getUnitWithEmptyCellMap(fLand) == unit;
}

}  // namespace

// ---- Free tests

bool Map::isFreeCell(const Vec2i &pos, int field) const {
  if (!isInsideBoth(pos)) return false;
  const Cell *cell = getCell(pos);
  if (!cell->isFree(field)) return false;
  // Surface objects and deep water are tested for the land field alone; for another field the
  // cell's own isFree settles the matter.
  if (field == fLand) {
    if (!getSurfaceCell(toSurfaceCoords(pos))->isFree()) return false;
    if (isDeepWater(cell)) return false;
  }
  return true;
}

// A cell that already holds the unit passes before any other test, so neither its own presence nor
// the ground beneath refuses it. With a null unit this is plain isFreeCell.
bool Map::isFreeCellOrHasUnit(const Vec2i &pos, int field, const Unit *unit) const {
  if (!isInside(pos)) return false;
  if (unit != nullptr && getCell(pos)->getUnit(field) == unit) return true;
  return isFreeCell(pos, field);
}

// May give true for a cell that isFreeCell refuses. In sight the answer is exact. On explored
// ground out of sight, land is still refused for surface objects and deep water, but a unit
// standing there goes unnoticed; other fields pass. Unexplored cells inside the map count as free.
bool Map::isFreeCellForTeam(const Vec2i &pos, int field, int teamIndex) const {
  if (!isInsideBoth(pos)) return false;
  const SurfaceCell *surfaceCell = getSurfaceCell(toSurfaceCoords(pos));
  if (surfaceCell->isVisible(teamIndex)) return isFreeCell(pos, field);
  if (surfaceCell->isExplored(teamIndex) && field == fLand) {
    return surfaceCell->isFree() && !isDeepWater(getCell(pos));
  }
  return true;
}

// Appends to enemies without clearing it. A unit is pushed once for each scanned cell and field
// that holds it, so one found in four cells appears four times. For x 10, size 1 and range 2 the
// columns run from 8 to 12; cells off the map are skipped.
void Map::findEnemyUnitsNear(int x, int y, int size, int range, const Faction *faction,
                             std::vector<Unit *> &enemies, bool attackersOnly) const {
  for (int field = fLand; field <= fAir; ++field) {
    for (int i = x - range; i < x + size + range; ++i) {
      for (int j = y - range; j < y + size + range; ++j) {
        if (!isInside(i, j)) continue;
        Unit *unit = getCell(i, j)->getUnit(field);
        if (unit == nullptr || !unit->isAlive() || unit->getFaction() == nullptr ||
            unit->getFaction()->getTeam() == faction->getTeam()) {
          continue;
        }
        if (attackersOnly && unit->getType()->getFirstCommandTypeOfClass(ccAttack) == nullptr &&
            unit->getType()->getFirstCommandTypeOfClass(ccAttackStopped) == nullptr) {
          continue;
        }
        enemies.push_back(unit);
      }
    }
  }
}

bool Map::isFreeCells(const Vec2i &pos, int size, int field) const {
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (!isFreeCell(pos + Vec2i(i, j), field)) return false;
    }
  }
  return true;
}

// Cells held by unit in this field are passed over, so a large unit can be judged on ground it
// partly covers already. munit is only checked for null. With ignoreMissing set and a null unit,
// this asks the same as isFreeCells.
bool Map::isFreeCellsOrHasUnit(const Vec2i &pos, int size, int field, const Unit *unit,
                               const UnitType *munit, bool ignoreMissing) const {
  if (!ignoreMissing) {
    requireUnit(unit);
    if (munit == nullptr) throw korvane_runtime_error("munit == NULL");
  }
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const Vec2i cell = pos + Vec2i(i, j);
      if (!isInside(cell)) return false;
      if (unit != nullptr && getCell(cell)->getUnit(field) == unit) continue;
      if (!isFreeCell(cell, field)) return false;
    }
  }
  return true;
}

bool Map::isFreeCellsForTeam(const Vec2i &pos, int size, int field, int teamIndex) const {
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (!isFreeCellForTeam(pos + Vec2i(i, j), field, teamIndex)) return false;
    }
  }
  return true;
}

// For a type with a cell map, only cells marked for the given facing must be free, so a gap in the
// shape may be occupied. Without a cell map the whole square is tested and facing plays no part.
bool Map::isFreeCellsForType(const Vec2i &pos, int field, const UnitType *unitType,
                             int facing) const {
  requireUnitType(unitType);
  const int size = unitType->getSize();
  if (!unitType->hasCellMap() || !isInsideBoth(pos)) return isFreeCells(pos, size, field);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Vec2i cell = pos + Vec2i(x, y);
      if (!isInsideBoth(cell) || !unitType->getCellMapCell(x, y, facing)) continue;
      if (!isFreeCell(cell, field)) return false;
    }
  }
  return true;
}

// ---- Adjacency and site tests

bool Map::isInFootprint(const UnitType *unitType, const Vec2i &footprintPos,
                        const Vec2i &cell) const {
  requireUnitType(unitType);
  if (!isInsideBoth(cell)) return false;
  const int size = unitType->getSize();
  // A script or a saved game may place the footprint anywhere in the int range.
  const int64_t dx = static_cast<int64_t>(cell.x) - footprintPos.x;
  const int64_t dy = static_cast<int64_t>(cell.y) - footprintPos.y;
  // Both ranges are half open: with size 2 at x 10, columns 10 and 11 are inside and 12 is not.
  return dx >= 0 && dx < size && dy >= 0 && dy < size;
}

// Walks the footprint with a border of one cell and accepts a cell within one step of a position
// found there, which reaches two cells out: for size 2 at (10, 10) the walk covers 9 to 12, so (8,
// 8) passes. The footprint's own cells are refused first.
bool Map::isNextToFootprint(const UnitType *unitType, const Vec2i &footprintPos,
                            const Vec2i &cell) const {
  if (isInFootprint(unitType, footprintPos, cell)) return false;
  const int size = unitType->getSize();
  for (int i = -1; i <= size; ++i) {
    for (int j = -1; j <= size; ++j) {
      const Vec2i ring = footprintPos + Vec2i(i, j);
      if (isInsideBoth(ring) && isNextTo(cell, ring)) return true;
    }
  }
  return false;
}

// Scans the unit's square and a border of one cell for otherUnit, so touching at a corner counts.
// Only the two land slots are read; a unit held in another field alone is not found.
bool Map::isNextTo(const Unit *unit, const Unit *otherUnit) const {
  const int size = unit->getType()->getSize();
  const Vec2i pos = unit->getPos();
  for (int y = -1; y <= size; ++y) {
    for (int x = -1; x <= size; ++x) {
      const Vec2i cell = pos + Vec2i(x, y);
      if (isInsideBoth(cell) && standsOnLand(getCell(cell), otherUnit)) return true;
    }
  }
  return false;
}

// The cell itself is part of the scan, so a unit standing on it counts as next to it.
bool Map::isNextTo(const Vec2i &cell, const Unit *unit) const {
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      const Vec2i neighbour = cell + Vec2i(x, y);
      if (isInsideBoth(neighbour) && standsOnLand(getCell(neighbour), unit)) return true;
    }
  }
  return false;
}

bool Map::isNextTo(const Vec2i &cell, const Vec2i &other) const {
  // Positions are compared, not cells: a position left of a row would otherwise name the last
  // cell of the row above.
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      const Vec2i neighbour = cell + Vec2i(x, y);
      if (isInsideBoth(neighbour) && neighbour == other) return true;
    }
  }
  return false;
}

// Gives the nearest cell around the site that is free or already holds the worker in its field, or
// the site itself if there is none. The scan starts workerSize before the site because a unit
// extends from its position towards higher coordinates: at size 2, a worker at x 8 covers 8 and 9,
// beside a site at 10.
Vec2i Map::findBuildApproachPos(const Unit *worker, const Vec2i &site,
                                const UnitType *building) const {
  requireUnitType(building);
  const int workerSize = worker->getType()->getSize();
  const int workerField = worker->getType()->getField();
  const Vec2i workerPos = worker->getPos();
  Vec2i result = site;
  float best = -1.0f;
  for (int x = site.x - workerSize; x <= site.x + building->getSize(); ++x) {
    for (int y = site.y - workerSize; y <= site.y + building->getSize(); ++y) {
      const Vec2i cell(x, y);
      if (isInFootprint(building, site, cell)) continue;
      const float distance = cellDistance(cell, workerPos);
      // A negative best means that nothing is chosen yet. The strict comparison keeps the first of
      // equally near cells, and isInside must come before getCell.
      if ((best < 0.0f || distance < best) && isInside(cell) &&
          (getCell(cell)->getUnit(workerField) == worker || isFreeCell(cell, workerField))) {
        best = distance;
        result = cell;
      }
    }
  }
  return result;
}

// Distance alone decides: each selected unit is measured to the ring of cells around the site, and
// the shortest distance wins, whether or not that cell is free. On a tie the unit earlier in the
// selection stays. An empty selection gives null.
Unit *Map::chooseBuilder(Selection *selection, const Vec2i &site, const UnitType *building) const {
  requireUnitType(building);
  Unit *chosen = nullptr;
  float best = -1.0f;
  for (int i = 0; i < selection->getCount(); ++i) {
    Unit *unit = selection->getUnit(i);
    const Vec2i reference = unit->getPos();
    for (int x = site.x - 1; x <= site.x + building->getSize(); ++x) {
      for (int y = site.y - 1; y <= site.y + building->getSize(); ++y) {
        const Vec2i cell(x, y);
        if (isInFootprint(building, site, cell)) continue;
        const float distance = cellDistance(cell, reference);
        if (best < 0.0f || best > distance) {
          best = distance;
          chosen = unit;
        }
      }
    }
  }
  return chosen;
}

// ---- Movement tests

template <typename CellTest>
bool Map::footprintBlocked(const Unit *unit, const Vec2i &to, int size, int field,
                           CellTest cellTest) const {
  // Cells the unit already holds skip cellTest, or a large unit would block its own step. At size
  // 2, going from (5, 5) to (6, 5), its own cells (6, 5) and (6, 6) pass and only (7, 5) and (7,
  // 6) are tested.
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const Vec2i cell = to + Vec2i(i, j);
      if (!isInsideBoth(cell)) return true;
      if (getCell(cell)->getUnit(field) != unit && !cellTest(cell)) return true;
    }
  }
  return false;
}

bool Map::isBadHarvestStep(const Unit *unit, const Vec2i &to) {
  const Command *front = unit->getCurrentCommand();
  // The class names the harvest command type alone; a dynamic cast compared type names for every
  // step that a route search tried.
  return front != nullptr && front->getCommandType() != nullptr &&
         front->getCommandType()->getClass() == ccHarvest && unit->isBadHarvestPos(to, true);
}

// Positions off the map give false before the unit is checked for null or the cache is touched.
// Nothing here drops a stored answer, so a cache holds good only while the grids stay as they were
// when it was filled.
bool Map::canMove(const Unit *unit, const Vec2i &from, const Vec2i &to,
                  CanMoveCache *lookupCache) const {
  if (!isInsideBoth(from) || !isInsideBoth(to)) return false;
  requireUnit(unit);
  const int size = unit->getType()->getSize();
  const int field = unit->getCurrField();
  const int team = unit->getTeam();
  if (lookupCache != nullptr) {
    if (const bool *known = findCached(*lookupCache, from, to, team, size, field)) return *known;
  }

  bool answer;
  // From (3, 3) to (4, 4) the target is tested first, then (3, 4), then (4, 3); a straight step
  // needs the target alone.
  if (size == 1) {
    // A diagonal step squeezes past both corner cells, tested y-corner first.
    answer = isFreeCellForTeam(to, field, team) &&
             (from.x == to.x || from.y == to.y ||
              (isFreeCellForTeam(Vec2i(from.x, to.y), field, team) &&
               isFreeCellForTeam(Vec2i(to.x, from.y), field, team)));
  } else {
    answer = !footprintBlocked(unit, to, size, field, [&](const Vec2i &cell) {
      return isFreeCellForTeam(cell, field, team);
    });
  }
  if (answer && isBadHarvestStep(unit, to)) answer = false;

  // The keys must nest in the same order as in the findCached call above, or a later lookup would
  // miss this answer or read another step's.
  if (lookupCache != nullptr) (*lookupCache)[from][to][team][size][field] = answer;
  return answer;
}

// Judges the step by the true state of the grids, so the team is not part of the key. The corner
// cells of a diagonal step are not tested here at any size; the target's bounds are checked inside
// footprintBlocked.
bool Map::canMoveExact(const Unit *unit, const Vec2i &from, const Vec2i &to,
                       CanMoveExactCache *lookupCache) const {
  requireUnit(unit);
  const int size = unit->getType()->getSize();
  const int field = unit->getCurrField();
  if (lookupCache != nullptr) {
    if (const bool *known = findCached(*lookupCache, from, to, size, field)) return *known;
  }

  bool answer = !footprintBlocked(unit, to, size, field,
                                  [&](const Vec2i &cell) { return isFreeCell(cell, field); });
  if (answer && isBadHarvestStep(unit, to)) answer = false;

  if (lookupCache != nullptr) (*lookupCache)[from][to][size][field] = answer;
  return answer;
}

// ---- The path search's tests

bool Cell::isFreeSoon(const Vec2i &origin, const Vec2i &pos, int field) const {
  // A unit with a dead count no longer blocks. Another is overlooked only if its type can move and
  // it stands farther than soonFreeDistance from origin, since it may have left before the
  // searcher arrives; at exactly that distance it still blocks.
  const Unit *unit = getUnit(field);
  if (unit == nullptr || unit->getDeadCount() != 0) return true;
  return unit->getType() != nullptr && unit->getType()->hasSkillClass(scMove) &&
         cellDistance(origin, pos) > soonFreeDistance;
}

namespace {

// The soon-free tests for a deep-water threshold computed once by the caller: the step test of
// every search asks them many times.
bool freeSoonAt(const Map &map, float deepWaterThreshold, const Vec2i &origin, const Vec2i &pos,
                int field, const SurfaceCell *surfaceCell) {
  const Cell *cell = map.getCell(pos);
  if (!cell->isFreeSoon(origin, pos, field)) return false;
  if (field != fAir && !surfaceCell->isFree()) return false;
  return field != fLand || !(deepWaterThreshold > cell->getHeight());
}

// Unlike isFreeCellForTeam, this refuses explored ground out of sight for a field that is neither
// air nor land. Unexplored cells pass, so a search may lead through ground the team has not seen.
bool freeSoonForTeamAt(const Map &map, float deepWaterThreshold, const Vec2i &origin,
                       const Vec2i &pos, int field, int team) {
  if (!map.isInside(pos) || !map.isInsideSurface(Map::toSurfaceCoords(pos))) return false;
  const SurfaceCell *surfaceCell = map.getSurfaceCell(Map::toSurfaceCoords(pos));
  if (surfaceCell->isVisible(team)) {
    return freeSoonAt(map, deepWaterThreshold, origin, pos, field, surfaceCell);
  }
  if (surfaceCell->isExplored(team)) {
    if (field == fAir) return true;
    if (field == fLand) {
      return surfaceCell->isFree() && !(deepWaterThreshold > map.getCell(pos)->getHeight());
    }
    return false;
  }
  return true;
}

}  // namespace

bool Map::isCellFreeSoon(const Vec2i &origin, const Vec2i &pos, int field) const {
  if (!isInsideBoth(pos)) return false;
  return freeSoonAt(*this, deepWaterThreshold, origin, pos, field,
                    getSurfaceCell(toSurfaceCoords(pos)));
}

bool Map::isCellFreeSoonForTeam(const Vec2i &origin, const Vec2i &pos, int field, int team) const {
  return freeSoonForTeamAt(*this, deepWaterThreshold, origin, pos, field, team);
}

// Works like canMove, except that a distant mobile unit does not block and no answer is cached.
// Distance is measured from the unit's present position, not from pos1, so a step allowed from
// afar can be refused once the unit has come near.
bool Map::canStepSoonForTeam(const Unit *unit, const Vec2i &pos1, const Vec2i &pos2) const {
  if (!isInsideBoth(pos1) || !isInsideBoth(pos2)) return false;
  requireUnit(unit);
  const int size = unit->getType()->getSize();
  const int field = unit->getCurrField();
  const int team = unit->getTeam();
  // Read without the unit's lock: only the main thread moves units, never while workers search.
  const Vec2i origin = unit->getPosNotThreadSafe();
  const auto freeSoon = [&](const Vec2i &cell) {
    return freeSoonForTeamAt(*this, deepWaterThreshold, origin, cell, field, team);
  };
  if (size == 1) {
    if (!freeSoon(pos2)) return false;
    // A diagonal step squeezes past both corner cells, tested y-corner first.
    if (pos1.x != pos2.x && pos1.y != pos2.y &&
        (!freeSoon(Vec2i(pos1.x, pos2.y)) || !freeSoon(Vec2i(pos2.x, pos1.y)))) {
      return false;
    }
  } else if (footprintBlocked(unit, pos2, size, field, freeSoon)) {
    return false;
  }
  return !isBadHarvestStep(unit, pos2);
}

}  // namespace Game
}  // namespace Vrell
