// The world's fog of war: the visibility each team rebuilds once a second, the cells around one
// unit, the minimap's fog and what the local player may see.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game.h"
#include "global/config.h"
#include "graphics/particle.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// Beyond the visible disc a unit uncovers a ring of this many surface cells.
constexpr int exploredRingSurfaceCells = 6;
// Wall-clock seconds between two traces of the cache's size.
constexpr int64_t cacheSizeTraceSeconds = 10;
// Minimap alphas of the two outer rings of the map and of everything inside them.
constexpr float outerRingAlpha = 0.0f;
constexpr float innerRingAlpha = 0.3f;
constexpr float insideAlpha = 1.0f;
// Bytes a cached cell pointer or alpha counts for in the reports, and a cached position.
constexpr uint64_t reportedEntryBytes = 4;
constexpr uint64_t reportedPositionBytes = 8;
// A fog computation of this many milliseconds or more prints its phases under "ShowPerfStats"
// (one slower than 50).
constexpr int64_t slowFowMillis = 51;

// A cell of the square around a sighting unit that its disc marks, as an offset in surface cells.
struct SightDiscCell {
  int i = 0;
  int j = 0;
  bool explored = false;
  bool visible = false;
};

// The cells of the disc of a visible radius and of its explored ring, in the order the square is
// walked, x outer: the same for every position, where each miss of the explored-cells cache took
// a square root for every cell of the square. Kept per thread, as any thread may run a world.
struct SightDisc {
  std::vector<SightDiscCell> cells;
  // The same cells y outer, the order of the grid in memory: marking them column by column
  // missed the cache on nearly every cell, and marking only sets flags, so any order marks the
  // same.
  std::vector<SightDiscCell> cellsInMemoryOrder;
  // Its visible cells alone, in memory order.
  std::vector<SightDiscCell> visibleInMemoryOrder;
  // How many of them are explored and visible: a cache entry's lists are made at their size.
  std::size_t exploredCount = 0;
  std::size_t visibleCount = 0;
};

const SightDisc &sightDisc(int visibleRadius) {
  namespace DetMath = Shared::Util::DetMath;
  thread_local std::map<int, SightDisc> discs;
  const auto known = discs.find(visibleRadius);
  if (known != discs.end()) return known->second;
  SightDisc disc;
  const int exploredRadius = visibleRadius + exploredRingSurfaceCells;
  for (int i = -exploredRadius; i <= exploredRadius; ++i) {
    for (int j = -exploredRadius; j <= exploredRadius; ++j) {
      const float distance = DetMath::sqrt(static_cast<float>(i * i + j * j));
      const bool explored = distance < static_cast<float>(exploredRadius);
      const bool visible = distance < static_cast<float>(visibleRadius);
      if (!explored && !visible) continue;
      disc.cells.push_back({i, j, explored, visible});
      disc.exploredCount += explored;
      disc.visibleCount += visible;
    }
  }
  disc.cellsInMemoryOrder = disc.cells;
  std::stable_sort(disc.cellsInMemoryOrder.begin(), disc.cellsInMemoryOrder.end(),
                   [](const SightDiscCell &a, const SightDiscCell &b) { return a.j < b.j; });
  std::copy_if(disc.cellsInMemoryOrder.begin(), disc.cellsInMemoryOrder.end(),
               std::back_inserter(disc.visibleInMemoryOrder),
               [](const SightDiscCell &cell) { return cell.visible; });
  return discs.emplace(visibleRadius, std::move(disc)).first->second;
}

// The disc of the sight when the whole square of its explored radius around the surface cell
// lies on the map; none otherwise. A cache entry of such a position holds exactly the disc's
// cells there, since the entries are emptied whenever the grid changes.
const SightDisc *sightDiscOnMap(const Map &map, const Vec2i &surfacePos, int visibleRadius) {
  const int exploredRadius = visibleRadius + exploredRingSurfaceCells;
  if (exploredRadius < 0 || surfacePos.x < exploredRadius || surfacePos.y < exploredRadius ||
      surfacePos.x > map.getSurfaceW() - 1 - exploredRadius ||
      surfacePos.y > map.getSurfaceH() - 1 - exploredRadius) {
    return nullptr;
  }
  return &sightDisc(visibleRadius);
}

// Sets the team's explored and visible bits that the disc's cells carry, around the surface cell
// centre, whose disc sightDiscOnMap found on the map. Only the map's flag array is touched, not
// the cells.
void markDisc(const Map &map, const Vec2i &centre, const std::vector<SightDiscCell> &cells,
              int teamIndex, bool markExplored) {
  SurfaceFogFlags *const flags = map.getSurfaceFogFlags();
  const auto w = static_cast<std::ptrdiff_t>(map.getSurfaceW());
  const auto bit = static_cast<uint16_t>(1u << teamIndex);
  for (const SightDiscCell &offset : cells) {
    SurfaceFogFlags &cell = flags[(centre.y + offset.j) * w + centre.x + offset.i];
    if (markExplored && offset.explored) cell.explored |= bit;
    if (offset.visible) cell.visible |= bit;
  }
}

bool seenBy(const SurfaceCell *sc, int teamIndex) {
  return sc->isVisible(teamIndex) && sc->isExplored(teamIndex);
}

}  // namespace

float World::borderAlpha(int x, int y, int w, int h) {
  if (x > 1 && x < w - 2 && y > 1 && y < h - 2) return insideAlpha;
  if (x > 0 && x < w - 1 && y > 0 && y < h - 1) return innerRingAlpha;
  return outerRingAlpha;
}

void World::rememberExploredCellsAge(int age, const ExploredCellsCacheKey &key) {
  // Ages are handed out in rising order, so a new one goes at the end: the hint spares a descent
  // through some thousand entries on every miss.
  exploredCellsCacheAges.insert_or_assign(exploredCellsCacheAges.end(), age, key);
}

void World::exploreCells(const Vec2i &newPos, int sightRange, int teamIndex) {
  bool evicted = false;
  if (maxExploredCellsCachePositions > 0) {
    const int gridSize = map.getSurfaceCellArraySize();
    const SurfaceCell *grid = gridSize > 0 ? map.getSurfaceCell(0, 0) : nullptr;
    if (grid != exploredCellsCacheGrid || gridSize != exploredCellsCacheGridSize) {
      emptyExploredCellsCaches();
      exploredCellsCacheGrid = grid;
      exploredCellsCacheGridSize = gridSize;
    }

    if (SystemFlags::isEnabled(SystemFlags::debugSystem) ||
        SystemFlags::isEnabled(SystemFlags::debugPerformance)) {
      static int64_t lastTraceSeconds = 0;
      const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
      if (now - lastTraceSeconds >= cacheSizeTraceSeconds) {
        lastTraceSeconds = now;
        for (auto type : {SystemFlags::debugSystem, SystemFlags::debugPerformance}) {
          KORVANE_TRACE(type, " ExploredCellsLookupItemCache.size() = %d\n",
                        static_cast<int>(ExploredCellsLookupItemCache.size()));
        }
      }
    }

    // The newest entry goes, so that the long-standing units keep theirs.
    if (static_cast<int>(ExploredCellsLookupItemCache.size()) >= maxExploredCellsCachePositions &&
        !exploredCellsCacheAges.empty()) {
      const auto newest = std::prev(exploredCellsCacheAges.end());
      const auto position = ExploredCellsLookupItemCache.find(newest->second.pos);
      if (position != ExploredCellsLookupItemCache.end()) {
        position->second.erase(newest->second.sightRange);
        if (position->second.empty()) ExploredCellsLookupItemCache.erase(position);
      }
      exploredCellsCacheAges.erase(newest);
      evicted = true;
    }

    const auto position = ExploredCellsLookupItemCache.find(newPos);
    if (position != ExploredCellsLookupItemCache.end()) {
      const auto sight = position->second.find(sightRange);
      if (sight != position->second.end()) {
        ExploredCellsLookupItem &item = sight->second;
        const uint32_t teamBit = 1u << teamIndex;
        const bool markExplored = (item.exploredMarkedTeams & teamBit) == 0;
        item.exploredMarkedTeams |= teamBit;
        // The entry's own lists walk the grid column by column; its disc gives the same cells
        // in memory order.
        const Vec2i surfacePos = Map::toSurfaceCoords(newPos);
        if (const SightDisc *disc = sightDiscOnMap(map, surfacePos, sightRange / 2 + 1)) {
          markDisc(map, surfacePos,
                   markExplored ? disc->cellsInMemoryOrder : disc->visibleInMemoryOrder, teamIndex,
                   markExplored);
        } else {
          if (markExplored) {
            for (SurfaceCell *sc : item.exploredSurfaceCells) sc->setExplored(teamIndex, true);
          }
          for (SurfaceCell *sc : item.visibleSurfaceCells) sc->setVisible(teamIndex, true);
        }
        if (evicted) {
          exploredCellsCacheAges.erase(item.age);
          item.age = exploredCellsCacheAgeCounter++;
          rememberExploredCellsAge(item.age, ExploredCellsCacheKey{newPos, sightRange, teamIndex});
        }
        return;
      }
    }
  }

  ExploredCellsLookupItem item;
  const Vec2i surfacePos = Map::toSurfaceCoords(newPos);
  const int visibleRadius = sightRange / 2 + 1;
  const int exploredRadius = visibleRadius + exploredRingSurfaceCells;
  // Only the part of the square that lies on the map is walked: a huge sight costs no more than
  // the map, and the cells and their order are the same as over the whole square.
  const int iFirst = std::max(-exploredRadius, -surfacePos.x);
  const int iLast = std::min(exploredRadius, map.getSurfaceW() - 1 - surfacePos.x);
  const int jFirst = std::max(-exploredRadius, -surfacePos.y);
  const int jLast = std::min(exploredRadius, map.getSurfaceH() - 1 - surfacePos.y);
  const auto mark = [&](SurfaceCell *sc, bool explored, bool visible) {
    if (explored) {
      sc->setExplored(teamIndex, true);
      item.exploredSurfaceCells.push_back(sc);
    }
    if (visible) {
      sc->setVisible(teamIndex, true);
      item.visibleSurfaceCells.push_back(sc);
    }
  };
  if (const SightDisc *onMap = sightDiscOnMap(map, surfacePos, visibleRadius)) {
    // The whole square lies on the map: its disc, worked out once for the radius, in the same
    // order.
    const SightDisc &disc = *onMap;
    item.exploredSurfaceCells.reserve(disc.exploredCount);
    item.visibleSurfaceCells.reserve(disc.visibleCount);
    // The lists keep the walk's order; the cells themselves are touched in memory order.
    for (const SightDiscCell &offset : disc.cells) {
      SurfaceCell *sc = map.getSurfaceCell(surfacePos.x + offset.i, surfacePos.y + offset.j);
      if (offset.explored) item.exploredSurfaceCells.push_back(sc);
      if (offset.visible) item.visibleSurfaceCells.push_back(sc);
    }
    markDisc(map, surfacePos, disc.cellsInMemoryOrder, teamIndex, true);
  } else {
    for (int i = iFirst; i <= iLast; ++i) {
      for (int j = jFirst; j <= jLast; ++j) {
        const Vec2i current(surfacePos.x + i, surfacePos.y + j);
        if (!map.isInsideSurface(current)) continue;
        const float distance = Shared::Util::DetMath::sqrt(static_cast<float>(i * i + j * j));
        mark(map.getSurfaceCell(current), distance < static_cast<float>(exploredRadius),
             distance < static_cast<float>(visibleRadius));
      }
    }
  }

  if (maxExploredCellsCachePositions > 0 &&
      (!item.exploredSurfaceCells.empty() || !item.visibleSurfaceCells.empty())) {
    item.age = exploredCellsCacheAgeCounter++;
    item.exploredMarkedTeams = 1u << teamIndex;
    rememberExploredCellsAge(item.age, ExploredCellsCacheKey{newPos, sightRange, teamIndex});
    ExploredCellsLookupItemCache[newPos][sightRange] = std::move(item);
  }
}

void World::computeFow(int factionIdxToTick) {
  Shared::Util::ScopeTimer perf(Config::getInstance().getBool("ShowPerfStats", "false"), true);

  const bool localTick = factionIdxToTick == -1 || factionIdxToTick == thisFactionIndex;
  // Every peer must hold the same flags for every team (the path finder reads them), so their
  // rebuild follows the tick of faction 0, never the local faction's.
  const bool teamTick = factionIdxToTick == -1 || factionIdxToTick == 0;
  const int surfaceW = map.getSurfaceW();
  const int surfaceH = map.getSurfaceH();

  minimap.resetFowTexture();
  KORVANE_TIMER_KEEP(perf, "\n");

  if (teamTick && fogOfWar && map.getSurfaceCellArraySize() > 0) {
    map.clearVisibleFlags();
  }
  // The local player's minimap shows the whole map (within its dark border) when the map is
  // revealed to it.
  bool showWholeMap = false;
  if (localTick) {
    for (int team = 0; team < teamFlagCount; ++team) {
      if (!fogOfWar && team == thisTeamIndex) continue;
      showWholeMap = showWholeMap || isWorldRevealedToPlayer(team);
    }
  } else {
    showWholeMap = fogOfWar && thisTeamIndex == observerTeamIndex;
  }
  if (showWholeMap && minimap.holdsFogState()) {
    for (int x = 0; x < surfaceW; ++x) {
      for (int y = 0; y < surfaceH; ++y) {
        minimap.raiseFowAlpha(Vec2i(x, y), borderAlpha(x, y, surfaceW, surfaceH));
      }
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  if (teamTick) refreshAllUnitExplorations();
  KORVANE_TIMER_KEEP(perf, "\n");

  if (localTick) {
    const bool revealed = isWorldRevealedToPlayer(thisFactionIndex);
    for (Faction *faction : factions) {
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        Shared::Graphics::FireParticleSystem *fire = unit->getFireSystem();
        if (fire == nullptr) continue;
        const SurfaceCell *sc = map.getSurfaceCell(Map::toSurfaceCoords(unit->getPos()));
        fire->setActive(revealed || sc->isVisible(thisTeamIndex));
      }
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  // Without a fog state to raise the units' minimap lists are left to be made when read.
  if (fogOfWar && minimap.holdsFogState()) {
    for (const Faction *faction : factions) {
      if (faction->getTeam() != thisTeamIndex) continue;
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        if (!unit->isOperative()) continue;
        const SightCells computed =
            useCachedFogLists ? SightCells() : unit->computeSightCells(false);
        const SightCells &sight = useCachedFogLists ? unit->getCachedSightCells() : computed;
        for (std::size_t k = 0; k < sight.cells.size(); ++k) {
          minimap.raiseFowAlpha(sight.cells[k], sight.alphas[k], true);
        }
      }
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  perf.printKeptIfSlow(slowFowMillis);
}

bool World::isWorldRevealedToPlayer(int factionIndex, bool ignoreFogOverride) const {
  if (!ignoreFogOverride && fogOfWarOverride && fogOfWarOverrideValue == 0) return true;
  if (factionIndex != thisFactionIndex || game == nullptr) return false;
  if (thisTeamIndex == observerTeamIndex) return true;
  if (!game->getGameOver()) return false;
  const GameSettings *gs = game->getGameSettings();
  if (!gs->isNetworkGame()) return true;
  if (!gs->getEnableObserverModeAtEndGame()) return false;
  if (stats.getPlayer(factionIndex)->victory) return true;
  // A defeated player sees everything once nothing of its own moves any more.
  if (factionIndex < 0 || factionIndex >= getFactionCount()) return true;
  const Faction *faction = factions[static_cast<std::size_t>(factionIndex)];
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    const Unit *unit = faction->getUnit(i);
    if (unit->isAlive() && unit->getType()->hasSkillClass(scMove)) return false;
  }
  return true;
}

bool World::isUnitVisibleToPlayer(const Unit *unit) const {
  if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
  if (isWorldRevealedToPlayer(thisFactionIndex)) return true;
  if (seenBy(map.getSurfaceCell(Map::toSurfaceCoords(unit->getCenteredPos())), thisTeamIndex)) {
    return true;
  }
  const SkillType *skill = unit->getCurrSkill();
  return skill != nullptr && skill->getClass() == scAttack &&
         seenBy(map.getSurfaceCell(Map::toSurfaceCoords(unit->getTargetPos())), thisTeamIndex);
}

bool World::isBuildSiteVisibleToPlayer(const PendingBuild &buildSite) const {
  if (buildSite.unit == nullptr) throw korvane_runtime_error("unit == NULL");
  if (isWorldRevealedToPlayer(thisFactionIndex)) return true;
  if (buildSite.unit->getTeam() != thisTeamIndex) return false;
  return seenBy(map.getSurfaceCell(Map::toSurfaceCoords(buildSite.pos)), thisTeamIndex);
}

void World::refreshAllUnitExplorations() {
  for (Faction *faction : factions) {
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      unit->exploreCells();
      // A unit whose caches were cleared (a resumed game) gets its minimap fog list back.
      unit->refreshSightCache();
    }
  }
}

void World::forgetExploredMarks() {
  for (auto &position : ExploredCellsLookupItemCache) {
    for (auto &sight : position.second) sight.second.exploredMarkedTeams = 0;
  }
}

void World::clearCaches() {
  emptyExploredCellsCaches();
  exploredCellsCacheAgeCounter = 0;
  if (unitUpdater != nullptr) unitUpdater->clearCaches();
}

std::string World::getExploredCellsCacheReport() const {
  uint64_t sightEntries = 0;
  uint64_t exploredCells = 0;
  uint64_t visibleCells = 0;
  for (const auto &position : ExploredCellsLookupItemCache) {
    sightEntries += position.second.size();
    for (const auto &sight : position.second) {
      exploredCells += sight.second.exploredSurfaceCells.size();
      visibleCells += sight.second.visibleSurfaceCells.size();
    }
  }
  const uint64_t kilobytes = (exploredCells + visibleCells) * reportedEntryBytes / 1000;
  return Shared::Util::formatText("pos [%d] sight [%d] [%d][%d] total KB: %s",
                                  static_cast<int>(ExploredCellsLookupItemCache.size()),
                                  static_cast<int>(sightEntries), static_cast<int>(exploredCells),
                                  static_cast<int>(visibleCells),
                                  std::to_string(kilobytes).c_str());
}

std::string World::getFowAlphaCacheReport() const {
  uint64_t positions = 0;
  uint64_t alphas = 0;
  for (const Faction *faction : factions) {
    if (faction->getTeam() != thisTeamIndex) continue;
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      const SightCells &cached = faction->getUnit(i)->getCachedSightCells();
      positions += cached.cells.size();
      alphas += cached.alphas.size();
    }
  }
  const uint64_t kilobytes =
      (alphas * reportedEntryBytes + positions * reportedPositionBytes) / 1000;
  return Shared::Util::formatText("surface count [%d] alpha count [%d] total KB: %s",
                                  static_cast<int>(positions), static_cast<int>(alphas),
                                  std::to_string(kilobytes).c_str());
}

bool World::fogSkillAppliesToLocalPlayer(const Unit *unit, const FogOfWarSkillType *skill) const {
  return skill->getApplyFowToAllies() ? unit->getTeam() == thisTeamIndex
                                      : unit->getFactionIndex() == thisFactionIndex;
}

void World::setFogOfWarOverride(int value) {
  // The fog as it was before the first override comes back when the last one ends.
  if (!fogOfWarOverride) minimap.backupFowPixmaps();
  fogOfWarOverride = true;
  fogOfWarOverrideValue = value;
}

void World::addFogOfWarSkill(Unit *unit, const FogOfWarSkillType *skill) {
  fogOfWarSkills[unit->getId()] = std::make_pair(unit, skill);
  if (!fogSkillAppliesToLocalPlayer(unit, skill)) return;
  const int wanted = skill->getFowEnable() ? 1 : 0;
  if (fogOfWarOverrideValue != wanted) setFogOfWarOverride(wanted);
}

void World::removeFogOfWarSkill(const Unit *unit) {
  if (fogOfWarSkills.erase(unit->getId()) == 0) return;
  if (fogOfWarSkills.empty()) {
    fogOfWarOverrideValue = -1;
    fogOfWarOverride = false;
    minimap.restoreFowPixmaps();
    return;
  }
  int wanted = 0;
  for (const auto &entry : fogOfWarSkills) {
    const auto &[skillUnit, skill] = entry.second;
    if (fogSkillAppliesToLocalPlayer(skillUnit, skill) && skill->getFowEnable()) wanted = 1;
  }
  if (fogOfWarOverrideValue != wanted) setFogOfWarOverride(wanted);
}

void World::setFogOfWar(bool value) {
  setFogOfWarOverride(value ? 1 : 0);
}

}  // namespace Game
}  // namespace Vrell
