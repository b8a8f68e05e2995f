// The routes of units: which cell a unit steps into next on its way to a destination cell. Every
// peer must compute the same routes, so the search is a fixed best-first search ordered by the
// straight-line distance to the goal alone (a stable order within equal distances), with one node
// per cell, a neighbour order drawn per expanded node from the faction's own generator, a pool of
// pathFindNodesAbsoluteMax nodes per faction and fixed node limits.
//
// Two modes, by frameIndex: below 0 the main thread decides and acts on the unit; 0 or above a
// faction worker only precomputes the answer into the faction's precache, which the main-thread
// call of the same frame takes over.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graphics/vec.h"
#include "util/random_gen.h"

namespace Shared {
namespace Platform {
class Mutex;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Map;
class Unit;

enum TravelState {
  tsArrived = 0,
  tsMoving = 1,
  tsBlocked = 2,
  // Only ever stored in the precache: no precomputed answer exists.
  tsImpossible = 3
};

// Nodes: the default limit of a faction's searches.
constexpr int pathFindNodesMax = 2000;
// Nodes: the size of each faction's pool, and so the largest limit in force; also the limit of a
// unit that found its last route with it.
constexpr int pathFindNodesAbsoluteMax = 900;
// Nodes: the limit for a unit whose last pathFindFailedSearchesBeforeCut searches hit theirs.
constexpr int pathFindNodesAfterFailures = 200;
constexpr uint32_t pathFindFailedSearchesBeforeCut = 3;
// Cells in each axis around the destination that a stuck unit tries instead.
constexpr int pathFindBailOutRadius = 20;
// Nodes per bail-out candidate: twice the radius.
constexpr int pathFindBailOutNodes = pathFindBailOutRadius * 2;
// Blocked attempts after which a stuck unit stops searching even for a new destination.
constexpr int pathFindStuckBlockCount = 500;
// Cells around an occupied destination searched for a free one.
constexpr int pathFindFreeCellRadius = 10;
// Loop rounds from which a route keeps pathFindExtendedRefreshCount cells rather than the unit's
// own refresh count, and the route length from which a precomputed route is checked that far.
constexpr int pathFindLongSearchRounds = 25;
constexpr int pathFindExtendedRefreshCount = 40;
// Factions: one state per slot, whatever the number of players.
constexpr int pathFindFactionCount = 8;
static_assert(pathFindNodesAfterFailures < pathFindNodesAbsoluteMax &&
                  pathFindNodesAbsoluteMax < pathFindNodesMax,
              "the limits in force are 200 and the pool size");

class PathFinder {
 public:
  struct SearchNode {
    Shared::Graphics::Vec2i pos;
    SearchNode *next = nullptr;
    // The node this one was reached from; none for the first node.
    SearchNode *prev = nullptr;
    // Straight-line distance from pos to the destination, in cells.
    float heuristic = 0.0f;
    // Whether the unit's team explored the surface cell of pos.
    bool exploredCell = false;
  };

  // The open list: smallest heuristic first, first in first out within one heuristic. A heap of
  // (heuristic, insertion number) in storage sized once to the pool, so a search allocates
  // nothing.
  class OpenList {
   public:
    void reserve(std::size_t capacity) { heap.reserve(capacity); }
    bool empty() const { return heap.empty(); }
    std::size_t size() const { return heap.size(); }
    void clear() {
      heap.clear();
      nextSequence = 0;
    }
    void push(SearchNode *node);
    // Throws "openNodesList.empty() == true" when empty.
    SearchNode *pop();

   private:
    struct Entry {
      float key;
      uint32_t sequence;
      SearchNode *node;
    };
    // The heap's order as a type, so that the heap routines inline it.
    struct After {
      bool operator()(const Entry &a, const Entry &b) const {
        return a.key > b.key || (a.key == b.key && a.sequence > b.sequence);
      }
    };
    std::vector<Entry> heap;
    uint32_t nextSequence = 0;
  };

  // The cells that received a node in the current search. Open addressing over a table sized
  // for the pool; a new search forgets every cell by moving to the next generation.
  class SeenSet {
   public:
    SeenSet();
    void clear();
    bool contains(const Shared::Graphics::Vec2i &pos) const;
    void insert(const Shared::Graphics::Vec2i &pos);
    std::size_t size() const { return count; }

   private:
    // Slots: a power of two above twice the pool, so that probes stay short.
    static constexpr std::size_t slotCount = 2048;
    static_assert(slotCount >= 2 * pathFindNodesAbsoluteMax);
    std::size_t slotOf(const Shared::Graphics::Vec2i &pos) const;
    std::vector<Shared::Graphics::Vec2i> cells;
    std::vector<uint32_t> generations;
    uint32_t generation = 1;
    std::size_t count = 0;
  };

  // Each state on cache lines of its own: the factions' workers search side by side, and a write
  // to one state must not evict another worker's.
  struct alignas(64) FactionPathState {
    FactionPathState();
    // Guards this faction's precache only: a faction's precache is touched by its own worker and
    // by the main thread, never by another faction's worker, so the workers never wait for each
    // other.
    std::unique_ptr<Shared::Platform::Mutex> precacheMutex;
    SeenSet openPosList;
    OpenList openNodesList;
    // Of the expanded nodes only the one the limit fallback needs: the earliest expanded of those
    // with the smallest heuristic.
    SearchNode *bestClosedNode = nullptr;
    std::vector<SearchNode> nodePool;
    int nodePoolCount = 0;
    // Loop rounds of the last search that ran its loop; not saved.
    int lastWhileLoopCount = 0;
    Shared::Util::RandomGen random;
    int useMaxNodeCount = 0;
    // Unit id -> the answer and the whole route a worker left for the unit.
    std::map<int, TravelState> precachedTravelState;
    std::map<int, std::vector<Shared::Graphics::Vec2i>> precachedPath;
  };

  PathFinder();
  ~PathFinder();
  PathFinder(const PathFinder &) = delete;
  PathFinder &operator=(const PathFinder &) = delete;

  // Sizes every pool to pathFindNodesAbsoluteMax (nodes added are cleared, others stay) and sets
  // every default limit; generators and counts stay.
  void init(const Map *map);

  // The next step of the unit towards finalPos (a cell). wasStuck, when given, is set when this
  // call started a bail-out. See the header comment for frameIndex.
  TravelState findPath(Unit *unit, const Shared::Graphics::Vec2i &finalPos, bool *wasStuck,
                       int frameIndex);
  // The route search; maxNodeCount below 0 takes the faction's default. searchedNodeCount, when
  // given, receives the loop rounds of a search that ran.
  TravelState aStar(Unit *unit, const Shared::Graphics::Vec2i &targetPos, bool inBailout,
                    int frameIndex, int maxNodeCount = -1, uint32_t *searchedNodeCount = nullptr);
  // The cell a search for finalPos aims at: finalPos when it is free for the unit as its team
  // knows it, else the free cell within pathFindFreeCellRadius strictly nearest finalPos and
  // nearer than the unit (ties: nearest the unit, then the first in x-outer order), else the
  // unit's own cell.
  Shared::Graphics::Vec2i findNearestFreePos(const Unit *unit,
                                             const Shared::Graphics::Vec2i &finalPos) const;

  // Precache upkeep, under the faction's precache lock; a null unit or one outside the faction
  // states is ignored. The unit's entry becomes tsImpossible with an empty route.
  void clearUnitPrecache(const Unit *unit);
  // Erases the unit's entries.
  void removeUnitPrecache(Unit *unit);
  void clearAllPrecaches();

  // Appends "PathFinder" with every faction's pool, count and generator.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the "PathFinder" child of rootNode. Saved games come from hosts: the node is checked
  // whole before anything changes, and more than pathFindFactionCount factions, a pool count
  // outside 0 to the pool size or a link at or past the pool size is refused.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

  // For the tests and the trace tool.
  const FactionPathState &getFactionState(int factionIndex) const {
    return factions.at(static_cast<std::size_t>(factionIndex));
  }
  Shared::Util::RandomGen &getRandom(int factionIndex) {
    return factions.at(static_cast<std::size_t>(factionIndex)).random;
  }
  // Always pathFindExtendedRefreshCount; advances the faction's generator by one.
  int drawExtendedRefreshCount(int factionIndex);

 private:
  void doAStarPathSearch(bool &nodeLimitReached, int &whileLoopCount, int unitFactionIndex,
                         bool &pathFound, SearchNode *&node,
                         const Shared::Graphics::Vec2i &finalPos, const Unit *unit,
                         int maxNodeCount);
  bool expandNeighbour(const Unit *unit, SearchNode *node, const Shared::Graphics::Vec2i &finalPos,
                       int dx, int dy, bool &nodeLimitReached, int maxNodeCount);
  static SearchNode *popBestOpenNode(FactionPathState &state);
  static SearchNode *allocNode(FactionPathState &state, int maxNodeCount);
  // The main thread takes over a worker's route; true when the call ends with ts.
  bool reusePrecachedRoute(Unit *unit, TravelState &ts);
  void storeRoute(Unit *unit, SearchNode *firstNode, SearchNode *lastNode, int whileLoopCount,
                  int maxNodeCount, int frameIndex);
  TravelState bailOut(Unit *unit, const Shared::Graphics::Vec2i &finalPos, bool *wasStuck,
                      int frameIndex);
  void checkRouteCell(const Shared::Graphics::Vec2i &cell, int index) const;
  FactionPathState &stateOf(const Unit *unit);

  std::vector<FactionPathState> factions;
  const Map *map = nullptr;  // not owned
};

}  // namespace Game
}  // namespace Vrell
