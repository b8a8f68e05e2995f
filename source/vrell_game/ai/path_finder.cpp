/*
 * Finds a unit's next cell by searching the map towards a destination with a capped number of
 * nodes. findPath tries the unit's stored path, then calls aStar, and for a stuck unit lets
 * bailOut try cells around the destination. A frameIndex of zero or more marks a worker's call,
 * which leaves its route and result in the faction's precache; a later main-thread call, with a
 * negative index, tests them and copies them into the unit's path. Each faction has its own node
 * pool, open list, seen set and random generator, and a mutex for its precache. init must run
 * before the first search.
 */
#include "ai/path_finder.h"

#include <algorithm>
#include <cstdio>

#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;

namespace {

// Cells: a requested destination farther than this is reported on the console when asked.
constexpr float distanceOutputThreshold = 60.0f;
// Milliseconds: a search slower than this is reported on the console when asked.
constexpr long long slowSearchMsecs = 2;

// Read on every search; the key is made once so that a search allocates nothing, and the
// settings are looked up once: their registry's lock is one that every faction's worker would
// otherwise take on every search.
bool distanceOutputEnabled() {
  static const std::string key = "EnablePathfinderDistanceOutput";
  static Config &config = Config::getInstance();
  return config.getBool(key, "false");
}

// A null path and a path of another kind both end in the exception, since dynamic_cast yields null
// for either; callers can use the result without a test.
UnitPathBasic *basicPath(const Unit *unit) {
  auto *path = dynamic_cast<UnitPathBasic *>(unit->getPath());
  if (path == nullptr) throw korvane_runtime_error("unsupported or missing path finder detected!");
  return path;
}

// World-synch traces of main-thread calls; the text is only made while tracing is on.
template <typename Text>
void synchTrace(Unit *unit, int frameIndex, int line, Text text) {
  // Worker calls are dropped here, so callers need not test for them. The line is a parameter
  // because __LINE__ inside this body would be the same for all traces.
  if (frameIndex < 0 && SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, line, text());
  }
}

std::string commandName(const Unit *unit) {
  const Command *command = unit->getCurrentCommand();
  return command != nullptr && command->getCommandType() != nullptr
             ? command->getCommandType()->getName()
             : "none";
}

}  // namespace

// ---- Open list and seen set

void PathFinder::OpenList::push(SearchNode *node) {
  // The heuristic is the distance still to go, with no term for the distance already walked, so
  // the search heads greedily for the destination and its route need not be the shortest. The
  // running sequence number tells entries of equal heuristic apart.
  heap.push_back({node->heuristic, nextSequence++, node});
  std::push_heap(heap.begin(), heap.end(), After());
}

PathFinder::SearchNode *PathFinder::OpenList::pop() {
  if (heap.empty()) throw korvane_runtime_error("openNodesList.empty() == true");
  // pop_heap moves the top entry to the back, where it can be read and removed. It needs the same
  // comparator as push, or the heap order breaks.
  std::pop_heap(heap.begin(), heap.end(), After());
  SearchNode *node = heap.back().node;
  heap.pop_back();
  return node;
}

PathFinder::SeenSet::SeenSet() : cells(slotCount), generations(slotCount, 0) {}

// Empties the set by moving to a new generation instead of wiping the slots: a slot counts as
// filled while its stamp equals the current generation. When the counter wraps to 0, old stamps
// could match again, so they are all set to 0 and counting restarts at 1.
void PathFinder::SeenSet::clear() {
  count = 0;
  if (++generation == 0) {
    std::fill(generations.begin(), generations.end(), 0);
    generation = 1;
  }
}

// The casts to unsigned make negative coordinates and overflowing products wrap in a defined way.
// The mask acts as a remainder only while slotCount is a power of two; with 1024 slots, for
// example, a hash of 1030 would land in slot 6.
std::size_t PathFinder::SeenSet::slotOf(const Vec2i &pos) const {
  const uint32_t hash =
      static_cast<uint32_t>(pos.x) * 73856093u ^ static_cast<uint32_t>(pos.y) * 19349663u;
  return hash & (slotCount - 1);
}

// Probes from the cell's home slot, wrapping at the end of the table, until it meets the cell or a
// slot of an older generation. Stopping there is right because entries are not removed singly, so
// a probe chain has no gaps. The loop relies on at least one slot being free.
bool PathFinder::SeenSet::contains(const Vec2i &pos) const {
  for (std::size_t slot = slotOf(pos);; slot = (slot + 1) & (slotCount - 1)) {
    if (generations[slot] != generation) return false;
    if (cells[slot] == pos) return true;
  }
}

void PathFinder::SeenSet::insert(const Vec2i &pos) {
  std::size_t slot = slotOf(pos);
  for (; generations[slot] == generation; slot = (slot + 1) & (slotCount - 1)) {
    // A cell already present is left alone, so count remains the number of distinct cells.
    if (cells[slot] == pos) return;
  }
  // Never full: a search sees at most one cell per pool node.
  generations[slot] = generation;
  cells[slot] = pos;
  ++count;
}

// ---- State, precaches

PathFinder::FactionPathState::FactionPathState() : precacheMutex(std::make_unique<Mutex>("")) {}

PathFinder::PathFinder() : factions(pathFindFactionCount) {}

PathFinder::~PathFinder() = default;

// Gives each pool its full size in advance, since open-list entries and the prev and next links
// point into it and would dangle if it grew during a search. The map is kept by pointer and must
// stay alive while searches run.
void PathFinder::init(const Map *newMap) {
  for (FactionPathState &state : factions) {
    state.nodePool.resize(pathFindNodesAbsoluteMax);
    state.openNodesList.reserve(pathFindNodesAbsoluteMax);
    state.useMaxNodeCount = pathFindNodesMax;
  }
  map = newMap;
}

// Throws on a bad faction index, where clearUnitPrecache and removeUnitPrecache quietly return.
// expandNeighbour and doAStarPathSearch index the factions unchecked and rely on aStar having come
// through here first.
PathFinder::FactionPathState &PathFinder::stateOf(const Unit *unit) {
  const int index = unit->getFactionIndex();
  if (index < 0 || index >= pathFindFactionCount) {
    throw korvane_runtime_error(formatText("factionIndex %d outside the path finder's %d factions",
                                           index, pathFindFactionCount));
  }
  return factions[static_cast<std::size_t>(index)];
}

// Marks the unit's entry tsImpossible, which reusePrecachedRoute takes as nothing to reuse, and
// empties the route. storeRoute appends on a worker, so this has to run before a new route is
// stored.
void PathFinder::clearUnitPrecache(const Unit *unit) {
  if (unit == nullptr) return;
  const int index = unit->getFactionIndex();
  if (index < 0 || index >= pathFindFactionCount) return;
  FactionPathState &state = factions[static_cast<std::size_t>(index)];
  ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
  state.precachedTravelState[unit->getId()] = tsImpossible;
  state.precachedPath[unit->getId()].clear();
}

// Drops the unit's entries altogether, where clearUnitPrecache keeps them in an emptied state. The
// two flags record whether there was anything to drop.
void PathFinder::removeUnitPrecache(Unit *unit) {
  if (unit == nullptr) return;
  const int index = unit->getFactionIndex();
  if (index < 0 || index >= pathFindFactionCount) return;
  FactionPathState &state = factions[static_cast<std::size_t>(index)];
  ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
  const bool clearTravelState = state.precachedTravelState.erase(unit->getId()) != 0;
  const bool clearPath = state.precachedPath.erase(unit->getId()) != 0;
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, __LINE__,
                       formatText("[removeUnitPrecache] clearTravelState: %d clearPath: %d",
                                  clearTravelState, clearPath));
  }
}

// Takes one faction's lock at a time, so the precaches are not all emptied at a single moment.
void PathFinder::clearAllPrecaches() {
  for (FactionPathState &state : factions) {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    state.precachedTravelState.clear();
    state.precachedPath.clear();
  }
}

// Both bounds are the same constant, so the result is fixed, yet the request still goes to the
// faction's random generator. Callers test the length of the search or route first and come here
// only for long ones; calling it more or less often could shift later draws.
int PathFinder::drawExtendedRefreshCount(int factionIndex) {
  return factions.at(static_cast<std::size_t>(factionIndex))
      .random.randRange(pathFindExtendedRefreshCount, pathFindExtendedRefreshCount);
}

// Tests the cell in map and in surface coordinates, because later lookups use both. The index
// serves the message alone.
void PathFinder::checkRouteCell(const Vec2i &cell, int index) const {
  if (!map->isInside(cell) || !map->isInsideSurface(Map::toSurfaceCoords(cell))) {
    throw korvane_runtime_error("Pathfinder invalid node path position = " + cell.toString() +
                                " i = " + std::to_string(index));
  }
}

// ---- Next step

TravelState PathFinder::findPath(Unit *unit, const Vec2i &finalPos, bool *wasStuck,
                                 int frameIndex) {
  if (map == nullptr) throw korvane_runtime_error("map == NULL");
  // A worker leaves the unit's skill and target position alone throughout; those are set on the
  // main thread.
  const bool worker = frameIndex >= 0;
  unit->setCurrentPathFinderDesiredFinalPos(finalPos);
  // Done ahead of the early returns, so that a worker which is refused or has arrived leaves no
  // older route behind for the main thread.
  if (worker) clearUnitPrecache(unit);

  Faction *faction = unit->getFaction();
  if (faction != nullptr) {
    if (!faction->canUnitsPathfind()) {
      synchTrace(unit, frameIndex, __LINE__,
                 [&] { return std::string("canUnitsPathfind() == false"); });
      return tsBlocked;
    }
    faction->addUnitToPathfindingList(unit->getId());
  }

  const Vec2i unitPos = unit->getPos();
  synchTrace(unit, frameIndex, __LINE__, [&] {
    return std::string("[findPath] unit->getPos() [" + unitPos.toString() + "] finalPos [" +
                       finalPos.toString() + "]");
  });
  if (finalPos == unitPos) {
    synchTrace(unit, frameIndex, __LINE__, [&] {
      return "Unit finalPos [" + finalPos.toString() + "] == unit->getPos() [" +
             unitPos.toString() + "]";
    });
    if (!worker) unit->setCurrSkill(scStop);
    if (SystemFlags::isEnabled(SystemFlags::debugPathFinder)) {
      unit->setCurrentUnitTitle(formatText("State: arrived#1 at pos: %s, command [%s]",
                                           finalPos.toString().c_str(), commandName(unit).c_str()));
    }
    return tsArrived;
  }

  UnitPathBasic *path = basicPath(unit);
  if (!path->isEmpty()) {
    // The stored path comes before any search. If its next cell cannot be entered now, control
    // falls through to the stuck test and a new search.
    const Vec2i next = path->pop(!worker);
    if (map->canMoveExact(unit, unitPos, next)) {
      synchTrace(unit, frameIndex, __LINE__, [&] {
        return "map->canMove to pos [" + next.toString() + "] from [" + unitPos.toString() + "]";
      });
      if (!worker) unit->setTargetPos(next);
      return tsMoving;
    }
  }

  // Refuses without a search when the last trouble is still fresh: the path is stuck, the unit was
  // stuck recently, and either the destination is the one that failed or the block count is past
  // its limit. Once wasStuckRecently turns false, searches resume.
  if (path->isStuck() &&
      (unit->getLastStuckPos() == finalPos || path->getBlockCount() > pathFindStuckBlockCount) &&
      unit->wasStuckRecently()) {
    return tsBlocked;
  }

  // A value of -1 lets aStar use the faction's usual cap; a unit flagged for an extended search
  // asks for the whole pool.
  int maxNodeCount = -1;
  if (unit->getUsePathfinderExtendedMaxNodes()) {
    maxNodeCount = pathFindNodesAbsoluteMax;
    if (distanceOutputEnabled() || SystemFlags::VERBOSE_MODE_ENABLED) {
      printf("\n\n\n\n### Continued call to AStar with LARGE maxnodes for unit [%d - %s]\n\n",
             unit->getId(), unit->getFullName(false).c_str());
    }
  }
  synchTrace(unit, frameIndex, __LINE__,
             [&] { return std::string(formatText("maxNodeCount: %d", maxNodeCount)); });
  synchTrace(unit, frameIndex, __LINE__, [&] { return std::string("calling aStar()"); });
  TravelState ts = aStar(unit, finalPos, false, frameIndex, maxNodeCount);

  if (ts == tsMoving) {
    Vec2i next;
    if (worker) {
      // A worker's route lies in the precache and not in the unit's path, so its first cell is
      // read from there. On a worker aStar returns tsMoving only after storing at least one cell,
      // which makes an empty route an error.
      FactionPathState &state = stateOf(unit);
      ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
      const std::vector<Vec2i> &route = state.precachedPath[unit->getId()];
      if (route.empty()) {
        throw korvane_runtime_error(
            "factions[unit->getFactionIndex()].precachedPath[unit->getId()].size() <= 0!");
      }
      next = route.front();
    } else {
      next = path->pop(true);
    }
    // The search plans with canStepSoonForTeam, so the first step is tested again with
    // canMoveExact. A unit can therefore have a route and still be reported blocked this time.
    if (map->canMoveExact(unit, unitPos, next)) {
      if (!worker) unit->setTargetPos(next);
      return tsMoving;
    }
    if (!worker) unit->setCurrSkill(scStop);
    return tsBlocked;
  }

  if (ts == tsBlocked) {
    // The extra searches are kept for a path that counts as stuck; an ordinary block goes straight
    // to tsBlocked.
    if (!unit->getInBailOutAttempt() && path->isStuck()) {
      ts = bailOut(unit, finalPos, wasStuck, frameIndex);
      if (ts == tsMoving) return tsMoving;
    }
    synchTrace(unit, frameIndex, __LINE__, [&] { return std::string("tsBlocked"); });
    if (!worker) unit->setCurrSkill(scStop);
    return tsBlocked;
  }
  return ts;
}

// Looks for a route to some cell in the square around the destination and stops at the first cell
// that yields one. wasStuck may be null; if given, it is set whether or not the attempt succeeds.
TravelState PathFinder::bailOut(Unit *unit, const Vec2i &finalPos, bool *wasStuck, int frameIndex) {
  if (wasStuck != nullptr) *wasStuck = true;
  unit->setInBailOutAttempt(true);
  const bool distanceOutput = distanceOutputEnabled();
  const Vec2i unitPos = unit->getPos();

  int failureCount = 0;
  int cellCount = 0;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      if (x == 0 && y == 0) continue;
      ++cellCount;
      if (!map->canMove(unit, unitPos, unitPos + Vec2i(x, y))) ++failureCount;
    }
  }
  // With all eight neighbours refused no route could begin, so the searches below are skipped.
  const bool unitImmediatelyBlocked = failureCount == cellCount;
  if (distanceOutput && unitImmediatelyBlocked) {
    printf(
        "**Check if src blocked [%d], unit [%d - %s] from [%s] to [%s] "
        "unitImmediatelyBlocked = %d, failureCount = %d [%d]\n",
        unitImmediatelyBlocked, unit->getId(), unit->getFullName(false).c_str(),
        unitPos.toString().c_str(), finalPos.toString().c_str(), unitImmediatelyBlocked,
        failureCount, cellCount);
  }

  TravelState ts = tsBlocked;
  synchTrace(unit, frameIndex, __LINE__, [&] {
    return formatText("[attempting to BAIL OUT] finalPos [%s] ts [%d]", finalPos.toString().c_str(),
                      tsBlocked);
  });
  if (!unitImmediatelyBlocked) {
    // One draw decides whether both axes run upwards or downwards, so that the same corner is not
    // always tried first. With a radius of 2, for example, span would be 5 and the offsets would
    // run -2, -1, 0, 1, 2 or the reverse.
    const bool ascending = stateOf(unit).random.randRange(0, 1) == 1;
    const int first = ascending ? -pathFindBailOutRadius : pathFindBailOutRadius;
    const int step = ascending ? 1 : -1;
    constexpr int span = 2 * pathFindBailOutRadius + 1;
    for (int i = 0, bx = first; i < span && ts == tsBlocked; ++i, bx += step) {
      for (int j = 0, by = first; j < span && ts == tsBlocked; ++j, by += step) {
        const Vec2i candidate = finalPos + Vec2i(bx, by);
        const bool canUnitMove = map->canMoveExact(unit, unitPos, candidate);
        // Passing true for inBailout skips aStar's neighbour checks. Each try has its own node cap
        // because as many as span times span searches can run in one call.
        if (canUnitMove) ts = aStar(unit, candidate, true, frameIndex, pathFindBailOutNodes);
        synchTrace(unit, frameIndex, __LINE__, [&] {
          return formatText(
              "[attempting to BAIL OUT] finalPos [%s] newFinalPos [%s] ts [%d] canUnitMove [%d]",
              finalPos.toString().c_str(), candidate.toString().c_str(), ts, canUnitMove);
        });
      }
    }
  }

  unit->setInBailOutAttempt(false);
  // What is recorded here feeds findPath's stuck test, which can then refuse the next request for
  // this destination without searching.
  if (ts == tsBlocked) {
    unit->markStuckNow();
    unit->setLastStuckPos(finalPos);
  }
  return ts;
}

// ---- Search

Vec2i PathFinder::findNearestFreePos(const Unit *unit, const Vec2i &finalPos) const {
  if (map == nullptr) throw korvane_runtime_error("map == NULL");
  const int size = unit->getType()->getSize();
  const int field = unit->getCurrField();
  const int team = unit->getTeam();
  if (map->isFreeCellsForTeam(finalPos, size, field, team)) return finalPos;

  const Vec2i unitPos = unit->getPosNotThreadSafe();
  // The unit's own cell is the starting best, so the result is never farther from the destination
  // than the unit already is. If no better cell is free, the unit's cell is returned; aStar's
  // search then ends on its first node and reports tsBlocked.
  Vec2i nearestPos = unitPos;
  float nearestDist = cellDistance(unitPos, finalPos);
  for (int i = -pathFindFreeCellRadius; i <= pathFindFreeCellRadius; ++i) {
    for (int j = -pathFindFreeCellRadius; j <= pathFindFreeCellRadius; ++j) {
      const Vec2i candidate = finalPos + Vec2i(i, j);
      if (!map->isFreeCellsForTeam(candidate, size, field, team)) continue;
      const float dist = cellDistance(finalPos, candidate);
      // On a tie the cell nearer the unit wins. For a unit at (0, 10) bound for (10, 10), the free
      // cells (9, 10) and (11, 10) are equally near the destination, and (9, 10) is kept as it is
      // closer to the unit.
      if (dist < nearestDist) {
        nearestPos = candidate;
        nearestDist = dist;
      } else if (dist == nearestDist &&
                 cellDistance(nearestPos, unitPos) > cellDistance(candidate, unitPos)) {
        nearestPos = candidate;
      }
    }
  }
  return nearestPos;
}

// Hands out pool nodes in order and returns null once the pool or the caller's cap is used up.
// Nodes are not given back singly: aStar sets the count to 0, after which the previous search's
// nodes are overwritten.
PathFinder::SearchNode *PathFinder::allocNode(FactionPathState &state, int maxNodeCount) {
  if (state.nodePoolCount >= static_cast<int>(state.nodePool.size()) ||
      state.nodePoolCount >= maxNodeCount) {
    return nullptr;
  }
  // The node is reset as well as counted, since it may still hold links from an earlier search.
  SearchNode *node = &state.nodePool[static_cast<std::size_t>(state.nodePoolCount++)];
  *node = SearchNode();
  return node;
}

PathFinder::SearchNode *PathFinder::popBestOpenNode(FactionPathState &state) {
  return state.openNodesList.pop();
}

// Queues one neighbour unless its cell was already seen or cannot be entered. The offset (0, 0)
// needs no special case: the node's own cell is in the seen set and is turned away by the first
// test.
bool PathFinder::expandNeighbour(const Unit *unit, SearchNode *node, const Vec2i &finalPos, int dx,
                                 int dy, bool &nodeLimitReached, int maxNodeCount) {
  const Vec2i suc = node->pos + Vec2i(dx, dy);
  FactionPathState &state = factions[static_cast<std::size_t>(unit->getFactionIndex())];
  if (state.openPosList.contains(suc)) return false;
  // A refused cell is not marked as seen, so it can still be reached from another side.
  if (!map->canStepSoonForTeam(unit, node->pos, suc)) return false;
  SearchNode *sucNode = allocNode(state, maxNodeCount);
  if (sucNode == nullptr) {
    nodeLimitReached = true;
    return false;
  }
  sucNode->pos = suc;
  sucNode->heuristic = cellDistance(suc, finalPos);
  sucNode->prev = node;
  sucNode->exploredCell =
      map->getSurfaceCell(Map::toSurfaceCoords(suc))->isExplored(unit->getTeam());
  state.openNodesList.push(sucNode);
  // Marking the cell as it is queued gives it a single node with a fixed prev; a shorter way to it
  // found later is not considered.
  state.openPosList.insert(suc);
  return true;
}

// Expands the most promising open node until it takes the goal or an unexplored cell, runs out of
// open nodes, or meets the node cap. pathFound turns false only when the open list is empty; at
// the cap it keeps the true that aStar passed in, which permits a partial route. node is left at
// the last one taken.
void PathFinder::doAStarPathSearch(bool &nodeLimitReached, int &whileLoopCount,
                                   int unitFactionIndex, bool &pathFound, SearchNode *&node,
                                   const Vec2i &finalPos, const Unit *unit, int maxNodeCount) {
  FactionPathState &state = factions[static_cast<std::size_t>(unitFactionIndex)];
  while (!nodeLimitReached) {
    ++whileLoopCount;
    if (state.openNodesList.empty()) {
      pathFound = false;
      break;
    }
    node = popBestOpenNode(state);
    // An unexplored cell counts as reached: the unit walks into the unknown and searches again.
    if (node->pos == finalPos || !node->exploredCell) {
      pathFound = true;
      break;
    }
    // Remembers the expanded node closest to the destination, for use at the cap. The strict
    // comparison keeps the earliest of equals.
    if (state.bestClosedNode == nullptr || node->heuristic < state.bestClosedNode->heuristic) {
      state.bestClosedNode = node;
    }
    state.openPosList.insert(node->pos);

    // The neighbour order, by dir: dx runs 1, 0, -1 for dir 0 and 3 and -1, 0, 1 otherwise; dy
    // runs 1, 0, -1 for dir 0 and 2 and -1, 0, 1 otherwise.
    const int dir = state.random.randRange(0, 3);
    // For dir 3 the steps are 1 and -1, so the first three neighbours are (1, -1), (1, 0) and (1,
    // 1). The order matters because it decides the sequence in which equally distant cells are
    // queued.
    const int xStep = (dir == 0 || dir == 3) ? 1 : -1;
    const int yStep = (dir == 0 || dir == 2) ? 1 : -1;
    for (int i = 0; i < 3 && !nodeLimitReached; ++i) {
      for (int j = 0; j < 3 && !nodeLimitReached; ++j) {
        expandNeighbour(unit, node, finalPos, xStep * (1 - i), yStep * (1 - j), nodeLimitReached,
                        maxNodeCount);
      }
    }
  }
}

// The main thread's side of the precache. Returns true with the answer in ts when a worker's
// result can be used, and false when aStar must search for itself, as with an entry that is absent
// or tsImpossible.
bool PathFinder::reusePrecachedRoute(Unit *unit, TravelState &ts) {
  FactionPathState &state = stateOf(unit);
  const int factionIndex = unit->getFactionIndex();
  TravelState entry;
  {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    const auto found = state.precachedTravelState.find(unit->getId());
    if (found == state.precachedTravelState.end()) return false;
    entry = found->second;
  }
  UnitPathBasic *path = basicPath(unit);
  if (entry == tsBlocked) {
    // The block is counted now because a worker's aStar leaves the unit's path untouched.
    path->incBlockCount();
    unit->setUsePathfinderExtendedMaxNodes(false);
    ts = tsBlocked;
    return true;
  }
  if (entry != tsMoving) return false;

  const int refresh = unit->getPathFindRefreshCellCount();
  bool possible = true;
  {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    const std::vector<Vec2i> &route = state.precachedPath[unit->getId()];
    const int size = static_cast<int>(route.size());
    // Things may have moved since the route was planned, so its steps are tested again from the
    // unit's present cell, as far as the part to be copied. With a refresh of 10 and a route
    // shorter than pathFindLongSearchRounds, the steps to cells 0 to 9 are tested and the loop
    // ends at 10.
    Vec2i lastPos = unit->getPos();
    for (int i = 0; i < size; ++i) {
      checkRouteCell(route[static_cast<std::size_t>(i)], i);
      if (i >= refresh &&
          (size < pathFindLongSearchRounds || !(i < drawExtendedRefreshCount(factionIndex)))) {
        break;
      }
      if (!map->canStepSoonForTeam(unit, lastPos, route[static_cast<std::size_t>(i)])) {
        possible = false;
        break;
      }
      lastPos = route[static_cast<std::size_t>(i)];
    }
  }
  if (!possible) {
    // The lock taken for the test has been released by this point; clearUnitPrecache takes the
    // same mutex itself.
    clearUnitPrecache(unit);
    return false;
  }

  path->clear();
  {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    const std::vector<Vec2i> &route = state.precachedPath[unit->getId()];
    const int size = static_cast<int>(route.size());
    // Only the near part of the route enters the unit's path, but checkLastPathCell is shown every
    // cell. The precache entry stays as it is, and a later call tests it again from wherever the
    // unit then stands.
    for (int i = 0; i < size; ++i) {
      const Vec2i &cell = route[static_cast<std::size_t>(i)];
      checkRouteCell(cell, i);
      if (i < refresh ||
          (size >= pathFindLongSearchRounds && i < drawExtendedRefreshCount(factionIndex))) {
        path->add(cell);
      }
      path->checkLastPathCell(cell);
    }
  }
  unit->setUsePathfinderExtendedMaxNodes(false);
  ts = tsMoving;
  return true;
}

// Turns the chain of prev links into a route leading away from the unit. For nodes A, B, C with C
// last, the first loop links A to B and B to C, and the route holds B and C, since A is the unit's
// own cell. lastNode must differ from firstNode, or the route comes out empty.
void PathFinder::storeRoute(Unit *unit, SearchNode *firstNode, SearchNode *lastNode,
                            int whileLoopCount, int maxNodeCount, int frameIndex) {
  for (SearchNode *node = lastNode; node->prev != nullptr; node = node->prev) {
    node->prev->next = node;
  }
  const bool worker = frameIndex >= 0;
  const int factionIndex = unit->getFactionIndex();
  FactionPathState &state = stateOf(unit);
  UnitPathBasic *path = worker ? nullptr : basicPath(unit);
  if (!worker) {
    // A search run with the full pool keeps the extended flag on for the next findPath; one with a
    // smaller cap clears it.
    unit->setUsePathfinderExtendedMaxNodes(maxNodeCount == pathFindNodesAbsoluteMax);
    path->clear();
  }
  const int refresh = unit->getPathFindRefreshCellCount();
  std::vector<Vec2i> *route = nullptr;
  if (worker) {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    route = &state.precachedPath[unit->getId()];
  }
  int i = 0;
  for (SearchNode *node = firstNode->next; node != nullptr;
       node = node == lastNode ? nullptr : node->next, ++i) {
    checkRouteCell(node->pos, i);
    // A worker stores the whole route and leaves the choice of length to reusePrecachedRoute. The
    // main thread chooses at once: with a refresh of 10, a short search and 25 cells, cells 0 to 9
    // enter the path.
    if (worker) {
      ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
      route->push_back(node->pos);
    } else {
      if (i < refresh || (whileLoopCount >= pathFindLongSearchRounds &&
                          i < drawExtendedRefreshCount(factionIndex))) {
        path->add(node->pos);
      }
      path->checkLastPathCell(node->pos);
    }
  }
}

// Runs one search from the unit towards targetPos, or on the main thread takes over a worker's
// result, and returns tsMoving or tsBlocked. searchedNodeCount is written only when the search
// loop runs, so a caller that reads it should set it beforehand.
TravelState PathFinder::aStar(Unit *unit, const Vec2i &targetPos, bool inBailout, int frameIndex,
                              int maxNodeCount, uint32_t *searchedNodeCount) {
  const bool worker = frameIndex >= 0;
  if (worker && SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->getFaction()->addWorldSynchThreadedLogList("In aStar()");
  }
  if (map == nullptr) throw korvane_runtime_error("map == NULL");
  const bool distanceOutput = distanceOutputEnabled();
  FactionPathState &state = stateOf(unit);
  const int factionIndex = unit->getFactionIndex();

  if (maxNodeCount < 0) maxNodeCount = state.useMaxNodeCount;
  // Too many searches in a row that ended at the cap reduce the unit to
  // pathFindNodesAfterFailures, even where the caller asked for a number of its own.
  if (maxNodeCount >= 1 &&
      unit->getPathfindFailedConsecutiveFrameCount() >= pathFindFailedSearchesBeforeCut) {
    maxNodeCount = pathFindNodesAfterFailures;
  }

  state.nodePoolCount = 0;
  state.openNodesList.clear();
  state.openPosList.clear();
  state.bestClosedNode = nullptr;

  if (worker) {
    clearUnitPrecache(unit);
  } else {
    TravelState reused = tsImpossible;
    if (reusePrecachedRoute(unit, reused)) return reused;
  }

  const Vec2i unitPos = unit->getPos();
  const Vec2i finalPos = findNearestFreePos(unit, targetPos);
  const float dist = cellDistance(unitPos, finalPos);
  state.useMaxNodeCount = pathFindNodesMax;
  if (distanceOutput && dist > distanceOutputThreshold) {
    printf("Distance from [%d - %s] to destination is %.2f tryLastPathCache = %d\n", unit->getId(),
           unit->getFullName(false).c_str(), static_cast<double>(dist), 0);
  }

  SearchNode *firstNode = allocNode(state, maxNodeCount);
  if (firstNode == nullptr) throw korvane_runtime_error("firstNode == NULL");
  firstNode->pos = unitPos;
  firstNode->heuristic = dist;
  // The start has to count as explored, or the loop would take it for a step into the unknown and
  // stop at once.
  firstNode->exploredCell = true;
  state.openNodesList.push(firstNode);
  state.openPosList.insert(unitPos);

  // Starts as true so that a search cut off by the cap still counts as having a route.
  bool pathFound = true;
  bool nodeLimitReached = false;
  SearchNode *node = nullptr;

  int failureCount = 0;
  int cellCount = 0;
  if (!inBailout && unitPos != finalPos) {
    // A unit that cannot leave its cell, or a destination that no neighbour may enter, needs
    // no search.
    const Shared::Util::ScopeTimer checkTimer(distanceOutput);
    const auto allNeighboursFail = [&](const Vec2i &centre, bool intoCentre) {
      failureCount = 0;
      cellCount = 0;
      for (int x = -1; x <= 1; ++x) {
        for (int y = -1; y <= 1; ++y) {
          if (x == 0 && y == 0) continue;
          ++cellCount;
          const Vec2i neighbour = centre + Vec2i(x, y);
          const bool step = intoCentre ? map->canStepSoonForTeam(unit, neighbour, centre)
                                       : map->canStepSoonForTeam(unit, centre, neighbour);
          if (!step) ++failureCount;
        }
      }
      return failureCount == cellCount;
    };
    const bool sourceBlocked = allNeighboursFail(unitPos, false);
    const bool destinationBlocked = !sourceBlocked && allNeighboursFail(finalPos, true);
    if (sourceBlocked || destinationBlocked) {
      // Raising the limit flag skips the search, and a false pathFound then leads to tsBlocked.
      // The unit's count of failed searches stays as it was on this way through, because it is
      // updated only after a search.
      nodeLimitReached = true;
      pathFound = false;
      if (distanceOutput) {
        const long long msecs = checkTimer.millis();
        printf(
            "**Check if %s blocked [%d - %d], unit [%d - %s] from [%s] to [%s] distance %.2f "
            "took msecs: %lld nodeLimitReached = %d, failureCount = %d [%d]\n",
            sourceBlocked ? "src" : "dest", sourceBlocked, destinationBlocked, unit->getId(),
            unit->getFullName(false).c_str(), unitPos.toString().c_str(),
            finalPos.toString().c_str(), static_cast<double>(dist), msecs, nodeLimitReached,
            failureCount, cellCount);
      }
    }
  }

  synchTrace(unit, frameIndex, __LINE__, [&] {
    return formatText("nodeLimitReached: %d failureCount: %d cellCount: %d", nodeLimitReached,
                      failureCount, cellCount);
  });
  synchTrace(unit, frameIndex, __LINE__, [&] {
    return formatText("inBailout: %d unitPos: [%s] finalPos [%s]", inBailout,
                      unitPos.toString().c_str(), finalPos.toString().c_str());
  });

  int whileLoopCount = 0;
  if (!nodeLimitReached) {
    synchTrace(unit, frameIndex, __LINE__, [&] {
      return formatText(
          "Calling doAStarPathSearch nodeLimitReached: %d whileLoopCount: %d unitFactionIndex: %d "
          "pathFound: %d finalPos [%s] maxNodeCount: %d frameIndex: %d",
          nodeLimitReached, whileLoopCount, factionIndex, pathFound, finalPos.toString().c_str(),
          maxNodeCount, frameIndex);
    });
    const Shared::Util::ScopeTimer searchTimer(
        distanceOutput || SystemFlags::isEnabled(SystemFlags::debugPerformance));
    doAStarPathSearch(nodeLimitReached, whileLoopCount, factionIndex, pathFound, node, finalPos,
                      unit, maxNodeCount);
    if (distanceOutput) {
      const long long msecs = searchTimer.millis();
      if (msecs > slowSearchMsecs) {
        printf(
            "Distance for unit [%d - %s] from [%s] to [%s] is %.2f took msecs: %lld "
            "nodeLimitReached = %d whileLoopCount = %d nodePoolCount = %d\n",
            unit->getId(), unit->getFullName(false).c_str(), unitPos.toString().c_str(),
            finalPos.toString().c_str(), static_cast<double>(dist), msecs, nodeLimitReached,
            whileLoopCount, state.nodePoolCount);
      }
    }
    KORVANE_TRACE(
        SystemFlags::debugPerformance,
        " took msecs: %lld nodeLimitReached = %d whileLoopCount = %d nodePoolCount = %d\n",
        static_cast<long long>(searchTimer.millis()), nodeLimitReached, whileLoopCount,
        state.nodePoolCount);
    state.lastWhileLoopCount = whileLoopCount;
    if (searchedNodeCount != nullptr) *searchedNodeCount = static_cast<uint32_t>(whileLoopCount);
    // Meeting the cap counts as a failure even if a partial route comes of it. A search that ends
    // in another way resets the count to 0, whether or not it found a route.
    unit->setPathfindFailedConsecutiveFrameCount(
        nodeLimitReached ? unit->getPathfindFailedConsecutiveFrameCount() + 1 : 0);
  }

  // On the limit the route leads to the expanded cell nearest the destination.
  SearchNode *lastNode = node;
  // If the last node taken lies 7 cells from the destination and the best expanded one 4, the
  // route goes to the second.
  if (nodeLimitReached && state.bestClosedNode != nullptr && lastNode != nullptr &&
      state.bestClosedNode->heuristic < lastNode->heuristic) {
    lastNode = state.bestClosedNode;
  }

  TravelState ts;
  // A route needs at least one cell beyond the start, so a search that ends on firstNode is a
  // block. That covers a destination which findNearestFreePos replaced with the unit's own cell.
  if (pathFound && lastNode != nullptr && lastNode != firstNode) {
    ts = tsMoving;
    storeRoute(unit, firstNode, lastNode, whileLoopCount, maxNodeCount, frameIndex);
    if (SystemFlags::isEnabled(SystemFlags::debugPathFinder)) {
      unit->setCurrentUnitTitle(
          formatText("State: moving, cmd [%s] pos: %s dest pos: %s, Queue= %d",
                     commandName(unit).c_str(), unitPos.toString().c_str(),
                     targetPos.toString().c_str(), unit->getPath()->getQueueCount()));
    }
  } else {
    ts = tsBlocked;
    if (!worker) {
      unit->setUsePathfinderExtendedMaxNodes(false);
      // findPath compares this count with its limit when it decides whether to refuse a stuck
      // unit.
      unit->getPath()->incBlockCount();
    }
    if (SystemFlags::isEnabled(SystemFlags::debugPathFinder)) {
      const UnitPathInterface *path = unit->getPath();
      const auto &lastHarvest = unit->getLastHarvestResourceTarget();
      unit->setCurrentUnitTitle(formatText(
          "State: blocked, cmd [%s] pos: [%s], dest pos: [%s], lastHarvest = [%s - %d], reason "
          "A= %d, B= %d, C= %d, D= %d, E= %d, F = %d",
          commandName(unit).c_str(), unitPos.toString().c_str(), targetPos.toString().c_str(),
          lastHarvest.first.toString().c_str(), lastHarvest.second, pathFound,
          lastNode == firstNode, path->getBlockCount(), path->isBlocked(), nodeLimitReached,
          path->isStuck()));
    }
  }

  synchTrace(unit, frameIndex, __LINE__, [&] {
    return formatText(
        "%s openNodesList.size() [%zu] openPosList.size() [%zu] finalPos [%s] targetPos [%s] "
        "inBailout [%d] ts [%d]",
        ts == tsMoving ? "[Setting new path for unit]" : "[path for unit BLOCKED]",
        state.openNodesList.size(), state.openPosList.size(), finalPos.toString().c_str(),
        targetPos.toString().c_str(), inBailout, ts);
  });

  // Both hold what belongs to this search alone; the open entries point at pool nodes that the
  // next search reuses.
  state.openNodesList.clear();
  state.openPosList.clear();
  state.bestClosedNode = nullptr;
  if (worker) {
    ScopedMutexLock lock(state.precacheMutex.get(), KORVANE_MUTEX_OWNER_ID);
    // Stored after the route is complete, so the main thread cannot read tsMoving while cells are
    // still being added.
    state.precachedTravelState[unit->getId()] = ts;
  }
  synchTrace(unit, frameIndex, __LINE__,
             [&] { return std::string(formatText("return ts: %d", ts)); });
  return ts;
}

// ---- Saved state

void PathFinder::saveGame(XmlNode *rootNode) const {
  XmlNode *node = rootNode->addChild("PathFinder");
  node->addAttribute("pathFindNodesMax", std::to_string(pathFindNodesMax));
  node->addAttribute("pathFindNodesAbsoluteMax", std::to_string(pathFindNodesAbsoluteMax));
  for (const FactionPathState &state : factions) {
    XmlNode *factionNode = node->addChild("factions");
    // Pointers mean nothing in a file, so a link is saved as an index into the pool, with -1 for
    // none; a link to the third node is written as 2.
    const auto indexOf = [&](const SearchNode *linked) {
      return linked == nullptr ? std::string("-1") : std::to_string(linked - state.nodePool.data());
    };
    // The whole pool is written and not just the first nodePoolCount nodes. The precaches, the
    // open list and the seen set are left out.
    for (const SearchNode &poolNode : state.nodePool) {
      XmlNode *poolElement = factionNode->addChild("nodePool");
      poolElement->addAttribute("pos", poolNode.pos.toString());
      poolElement->addAttribute("next", indexOf(poolNode.next));
      poolElement->addAttribute("prev", indexOf(poolNode.prev));
      poolElement->addAttribute("heuristic", Shared::Util::formatFloat(poolNode.heuristic, 16));
      poolElement->addAttribute("exploredCell", poolNode.exploredCell ? "1" : "0");
    }
    factionNode->addAttribute("nodePoolCount", std::to_string(state.nodePoolCount));
    factionNode->addAttribute("random", std::to_string(state.random.getLastNumber()));
    factionNode->addAttribute("useMaxNodeCount", std::to_string(state.useMaxNodeCount));
  }
}

// Restores the node pools and random generators. Factions beyond those in the save keep their
// present state, while more of them than the path finder has is an error.
void PathFinder::loadGame(const XmlNode *rootNode) {
  const XmlNode *node = rootNode->getChild("PathFinder");
  const std::vector<XmlNode *> factionNodes = node->getChildList("factions");
  if (factionNodes.size() > static_cast<std::size_t>(pathFindFactionCount)) {
    throw korvane_runtime_error(
        formatText("PathFinder: %zu \"factions\" elements, at most %d are allowed",
                   factionNodes.size(), pathFindFactionCount));
  }

  // Everything is read and checked before any state changes.
  struct SavedNode {
    Vec2i pos;
    int next;
    int prev;
    float heuristic;
    bool exploredCell;
  };
  struct SavedFaction {
    std::vector<SavedNode> nodes;
    int nodePoolCount;
    int32_t random;
  };
  std::vector<SavedFaction> saved;
  for (std::size_t f = 0; f < factionNodes.size(); ++f) {
    const XmlNode *factionNode = factionNodes[f];
    SavedFaction faction;
    const std::vector<XmlNode *> poolNodes = factionNode->getChildList("nodePool");
    // Pool nodes past the limit are ignored, whereas a link or count out of range is refused.
    const std::size_t count =
        std::min(poolNodes.size(), static_cast<std::size_t>(pathFindNodesAbsoluteMax));
    for (std::size_t i = 0; i < count; ++i) {
      const XmlNode *poolNode = poolNodes[i];
      const auto link = [&](const char *name) {
        const int value = Shared::Xml::savedIntAttribute(poolNode, name);
        // Only the upper bound is an error; a negative index, such as the saved -1, passes and
        // becomes a null link.
        if (value >= pathFindNodesAbsoluteMax) {
          throw korvane_runtime_error(
              formatText("PathFinder: \"%s\" of nodePool %zu in factions %zu is %d, not below %d",
                         name, i, f, value, pathFindNodesAbsoluteMax));
        }
        return value;
      };
      faction.nodes.push_back({Vec2i::fromString(poolNode->getAttribute("pos")->getValue()),
                               link("next"), link("prev"),
                               Shared::Xml::savedFloatAttribute(poolNode, "heuristic"),
                               Shared::Xml::savedFlagAttribute(poolNode, "exploredCell")});
    }
    faction.nodePoolCount = Shared::Xml::savedIntAttribute(factionNode, "nodePoolCount");
    if (faction.nodePoolCount < 0 || faction.nodePoolCount > pathFindNodesAbsoluteMax) {
      throw korvane_runtime_error(
          formatText("PathFinder: \"nodePoolCount\" of factions %zu is %d, not within 0 to %d", f,
                     faction.nodePoolCount, pathFindNodesAbsoluteMax));
    }
    faction.random = Shared::Xml::savedIntAttribute(factionNode, "random");
    saved.push_back(std::move(faction));
  }

  for (std::size_t f = 0; f < saved.size(); ++f) {
    FactionPathState &state = factions[f];
    // The pool must have its size before links are made, because growing it could move the nodes.
    // This also allows a load ahead of init.
    if (state.nodePool.size() < static_cast<std::size_t>(pathFindNodesAbsoluteMax)) {
      state.nodePool.resize(pathFindNodesAbsoluteMax);
    }
    const auto linked = [&](int index) {
      return index < 0 ? nullptr : &state.nodePool[static_cast<std::size_t>(index)];
    };
    for (std::size_t i = 0; i < saved[f].nodes.size(); ++i) {
      const SavedNode &from = saved[f].nodes[i];
      SearchNode &to = state.nodePool[i];
      to.pos = from.pos;
      // A link may lead to a node that has not been filled yet, which does no harm as only its
      // address is taken.
      to.next = linked(from.next);
      to.prev = linked(from.prev);
      to.heuristic = from.heuristic;
      to.exploredCell = from.exploredCell;
    }
    state.nodePoolCount = saved[f].nodePoolCount;
    state.random.setLastNumber(saved[f].random);
    // The usual cap is restored from the constant, as aStar does on each new search, and not from
    // the saved attribute.
    state.useMaxNodeCount = pathFindNodesMax;
  }
}

}  // namespace Game
}  // namespace Vrell
