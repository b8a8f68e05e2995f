// A player's side in a match: its type, team and index, its colour texture, the stock and storage
// capacity of every resource, the units it owns, its upgrades, its votes on team switches, the
// lists of its moving and path-searching units and the synchronisation entries its worker
// queues, its worker thread (path-finder type 0) and its resource-target caches. Everything that
// produces, pays, stores, counts or requires goes through it. Its saved state is written and read
// in faction_saved_game.cpp.
//
// Units are added and removed on the main thread only, never while the faction workers of a
// frame run; the units mutex guards the list and the id map against the workers' walks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "network/network_role.h"
#include "platform/sdl/mutex.h"
#include "type_instances/resource.h"
#include "type_instances/upgrade.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class CommandType;
class FactionThread;
class FactionType;
class Game;
class Map;
class ProducibleType;
class RequirableType;
class ResourceType;
class ScriptManager;
class TechTree;
class Unit;
class UnitType;
class UpgradeType;
class World;

// A faction's answer to another faction that asks to switch teams.
struct SwitchTeamVote {
  int factionIndex = -1;  // the faction that asks
  int oldTeam = -1;
  int newTeam = -1;
  bool voted = false;
  bool allowSwitchTeam = false;
};

class Faction {
 public:
  // The team every faction counts as its ally: the observers'.
  static constexpr int observerTeam = 8;
  // Teams index the nine explored and visible flags of every surface cell: players 0 to 7 and
  // the observers.
  static constexpr int teamCount = observerTeam + 1;
  // A computer player's units may start this many path searches per world frame (the list is
  // keyed by unit id, so one more searching unit slips in before the limit holds).
  static constexpr int maxPathfindingUnitsPerFrame = 10;
  // overridePersonalityType's value for "take the faction type's".
  static constexpr int noPersonalityOverride = 2;
  // The resource-target caches look this many cells around a centre along x and y (an 11 x 11
  // square) ...
  static constexpr int resourceTargetScanRadius = 5;
  // ... and a walk over the cache stops at a cell this close (in cells) to the searcher.
  static constexpr float resourceTargetCloseEnoughCells = 10.0f;
  // Cleanups are traced as due every this many seconds of game time.
  static constexpr int resourceTargetCleanupSeconds = 5;

  Faction();
  // Stops the worker thread and deletes every unit still in the list.
  virtual ~Faction();
  Faction(const Faction &) = delete;
  Faction &operator=(const Faction &) = delete;

  // Takes the slot's type, controller, team and start location, the game's world and script
  // manager (both none without a game) and one stock and one store entry per resource type of
  // the tree, in the tree's order. In a new game (no load node) every stock starts at the
  // type's starting amount when giveResources is set, else at 0; every store at 0. The colour
  // texture is "data/core/faction_textures/faction<start location>.tga" (none headless). A team
  // outside 0 to 8 (it comes from the peers' match settings) throws and changes nothing.
  void init(const FactionType *factionType, ControlType control, const TechTree *techTree,
            Game *game, int factionIndex, int teamIndex, int startLocationIndex, bool thisFaction,
            bool giveResources, const Shared::Xml::XmlNode *loadWorldNode);
  // Stops the worker thread and deletes every unit at the end of a game.
  void end();

  // Units, in order of addition (the order in which the world step visits them).
  void addUnit(Unit *unit);
  // Throws korvane_runtime_error "Could not remove unit from faction!" when no unit of the list
  // has the unit's id; the unit is never deleted here.
  void removeUnit(Unit *unit);
  // None when the faction holds no unit with the id. Takes no lock (main thread, or a worker
  // while the main thread waits).
  Unit *findUnit(int id) const;
  int getUnitCount() const { return static_cast<int>(units.size()); }
  Unit *getUnit(int i) const { return units[static_cast<std::size_t>(i)]; }
  // Every unit of the faction from its construction until it is undertaken or destroyed; the
  // unit enters and leaves by itself.
  void addLivingUnits(Unit *unit) { livingUnits.insert(unit); }
  void deleteLivingUnits(Unit *unit) { livingUnits.erase(unit); }
  bool isUnitInLivingUnits(const Unit *unit) const {
    return livingUnits.count(const_cast<Unit *>(unit)) != 0;
  }
  // Operative units of the type, plus the queued orders that will bring one more.
  int getUnitCountForLimit(const UnitType *unitType) const;

  // The stock entry of the type; none (after a listing on standard output) when there is none.
  const Resource *getResource(const ResourceType *resourceType) const;
  // The storage capacity of the type; 0 (after a listing) when there is none.
  int getStoreAmount(const ResourceType *resourceType) const;
  // Adds amount (negative takes) to the stock; every class but static is then capped by the
  // store. No floor. Nothing for a type without an entry.
  void incResourceAmount(const ResourceType *resourceType, int amount);
  void setResourceBalance(const ResourceType *resourceType, int balance);
  // Adds (removes) the unit type's storage capacity; removing also caps the stock.
  void addStore(const UnitType *unitType);
  void removeStore(const UnitType *unitType);
  // Lowers every stock but the static ones to its store capacity.
  void limitResourcesToStore();

  // Costs of a unit or upgrade type, a negative cost being a production; ct is the order that
  // causes the charge (or none). A morph that ignores resource requirements is charged nothing
  // and checks succeed.
  bool checkCosts(const ProducibleType *p, const CommandType *ct) const;
  // False, charging nothing, when a positive cost is short. Consumable costs are never charged
  // here; static productions are added only by applyStaticProduction. Throws for a cost without
  // a type; the costs before it stay charged.
  bool applyCosts(const ProducibleType *p, const CommandType *ct);
  void deApplyCosts(const ProducibleType *p, const CommandType *ct);
  // The positive static costs (a starting unit's).
  void applyStaticCosts(const ProducibleType *p, const CommandType *ct);
  // The negative static costs, added.
  void applyStaticProduction(const ProducibleType *p, const CommandType *ct);
  // The positive static costs, given back (a unit that dies unfinished).
  void deApplyStaticCosts(const ProducibleType *p, const CommandType *ct);
  // The static costs whose type is recouped, negative ones included (a unit that dies).
  void deApplyStaticConsumption(const ProducibleType *p, const CommandType *ct);
  // discountPercent of every cost that applyCosts charges, given back (integer, toward zero).
  void applyDiscount(const ProducibleType *p, int discountPercent);

  // Every required unit type has an operative unit, every required upgrade is done and, for a
  // unit type with a maximum count, the count is not reached.
  bool reqsOk(const RequirableType *rt) const;
  // The produced type's requirements hold, an upgrade order's upgrade is neither done nor under
  // way, and the command type's own requirements hold. Throws "In [Faction::reqsOk] ct == NULL".
  virtual bool reqsOk(const CommandType *ct) const;
  // Some unit of the faction has an order (produce, else build, else morph, as asked) that
  // brings a unit of that type's name into being, the unit itself being of another type.
  bool canCreateUnit(const UnitType *unitType, bool checkBuild, bool checkProduce,
                     bool checkMorph) const;
  // Charges the consumable resource of one interval: producers add, operative consumers take,
  // and when the stock falls below 0 it is set to 0 and each consumer (once per matching cost)
  // loses a third of its maximum hit points, dying of starvation when that kills it.
  void applyConsumption(const ResourceType *resourceType);

  // Forwarded to the upgrade manager; finishing also applies the upgrade to every unit.
  void startUpgrade(const UpgradeType *upgradeType);
  void cancelUpgrade(const UpgradeType *upgradeType);
  void finishUpgrade(const UpgradeType *upgradeType);
  const UpgradeManager *getUpgradeManager() const { return &upgradeManager; }

  // Saved games. saveGame adds a "Faction" child to the world's node.
  void saveGame(Shared::Xml::XmlNode *worldNode) const;
  // Restores the faction from the "Faction" child of worldNode whose "index" is factionIndex
  // (nothing without one), with its units; called by init with the load node. A team outside 0
  // to 8, an ally outside the world's factions or a refused unit throws, naming the attribute.
  void loadGame(const Shared::Xml::XmlNode *worldNode, int factionIndex,
                const GameSettings *gameSettings, World *world);
  // The faction's lines of the world's debug dump.
  std::string toString() const;
  // Allied factions as a saved game holds them; isAlly does not consult them.
  const std::vector<Faction *> &getAllies() const { return allies; }
  void addAlly(Faction *faction) { allies.push_back(faction); }

  // The same team, or the other faction on the observer team (not symmetric for observers).
  bool isAlly(const Faction *faction) const;
  // Any computer control, local (1 to 4) or network (8 to 11).
  bool getCpuControl() const;
  // Whether this machine runs the faction's computer player: with server-controlled AI in a
  // network game the host runs the local computer controls and every other peer the network
  // ones; otherwise every peer runs the local computer controls.
  bool getCpuControl(bool enableServerControlledAI, bool isNetworkGame, NetworkRole role) const;
  int getPersonalityType() const;
  // The faction type's value of the category, or aiBehaviorStaticValueUnset.
  int getAIBehaviorStaticValue(int category) const;
  void setOverridePersonalityType(int value) { overridePersonalityType = value; }
  // The host has handled the disconnect of the faction's player (a computer player took over, or
  // the observer's leaving was told); a player rejoining the slot clears it.
  bool getAiTakeover() const { return aiTakeover; }
  void setAiTakeover(bool value) { aiTakeover = value; }
  void deletePixels();

  // Team-switch votes, one per asking faction index.
  SwitchTeamVote *getSwitchTeamVote(int factionIndex);
  void setSwitchTeamVote(const SwitchTeamVote &vote);
  // The first vote in faction-index order that neither ran nor was answered here, or none.
  SwitchTeamVote *getFirstSwitchTeamVote();
  // This peer sent its answer; the stored vote changes only when the answer's record runs.
  void markSwitchTeamVoteAnswered(int factionIndex) {
    answeredSwitchTeamVotes.insert(factionIndex);
  }
  int getCurrentSwitchTeamVoteFactionIndex() const { return currentSwitchTeamVoteFactionIndex; }
  void setCurrentSwitchTeamVoteFactionIndex(int value) {
    currentSwitchTeamVoteFactionIndex = value;
  }

  // Unit id -> world frame at which the unit last started to move.
  void addUnitToMovingList(int unitId);
  void removeUnitFromMovingList(int unitId);
  int getUnitMovingListCount() const { return static_cast<int>(unitsMovingList.size()); }
  const std::map<int, int> &getUnitsMovingList() const { return unitsMovingList; }
  // Unit id -> world frame of its last path search; the world step empties it every frame.
  void addUnitToPathfindingList(int unitId);
  void clearUnitsPathfinding();
  const std::map<int, int> &getUnitsPathfindingList() const { return unitsPathfindingList; }
  // A computer player's units share a budget of path searches per frame; others never wait.
  bool canUnitsPathfind() const;

  // Empties the resource-target caches and every unit's caches (when the game pauses or
  // resumes).
  void clearCaches();
  const std::map<Shared::Graphics::Vec2i, int> &getCacheResourceTargetList() const {
    return cacheResourceTargetList;
  }
  const std::map<Shared::Graphics::Vec2i, bool> &getCachedCloseResourceTargetLookupList() const {
    return cachedCloseResourceTargetLookupList;
  }
  bool getCacheResourceTargetListDisabled() const { return cacheResourceTargetListDisabled; }
  // Switches both caches off: every add and remove does nothing and both searches answer
  // (-1, -1) without drawing.
  void setCacheResourceTargetListDisabled(bool value) { cacheResourceTargetListDisabled = value; }

  // The resource-target caches: cells where the faction's units have seen resources, with a use
  // count, and the centres whose surroundings were scanned. They run on the main thread or on
  // the faction's own worker (frameIndex -1 or the worker's frame, which picks where traces go),
  // never both at once; no lock guards them. Both searches draw from the faction's generator.
  //
  // A known cell counts one more use when asked; a new one starts at 1.
  void addResourceTargetToCache(const Shared::Graphics::Vec2i &pos,
                                bool incrementUseCounter = true);
  void removeResourceTargetFromCache(const Shared::Graphics::Vec2i &pos);
  // Adds every resource cell of the square within resourceTargetScanRadius of pos that the cache
  // lacks; each centre once until clearCaches.
  void addCloseResourceTargetToCache(const Shared::Graphics::Vec2i &pos);
  // Makes the grid the close-lookup list is read through for the world's map now, so that the
  // first frame in which every unit steps does not make it for each faction.
  void prepareCloseLookupGrid();
  // A cell of the square around pos with that resource that the cache does not know yet, else
  // the first cached one within resourceTargetCloseEnoughCells, else the closest cached one;
  // (-1, -1) when none.
  Shared::Graphics::Vec2i findResourceTargetNearPos(const Shared::Graphics::Vec2i &pos,
                                                    const ResourceType *resourceType);
  // The same with the square's scan order given (0 or 1) in place of the faction's draw: a
  // computer player runs on the host alone, and a draw of its from the faction's generator would
  // set that generator apart from every other peer's.
  Shared::Graphics::Vec2i findResourceTargetNearPos(const Shared::Graphics::Vec2i &pos,
                                                    const ResourceType *resourceType,
                                                    int scanOrder);
  // As findResourceTargetNearPos around the unit's position, passing over the unit's bad
  // harvest cells; cells whose resource is gone are forgotten on the way.
  Shared::Graphics::Vec2i findClosestResourceTargetInCache(Unit *unit,
                                                           const ResourceType *resourceType,
                                                           int frameIndex);
  void cleanupOldResourceTargets(const std::vector<Shared::Graphics::Vec2i> &deleteList,
                                 int frameIndex);
  int getCacheResourceTargetListSize() const {
    return static_cast<int>(cacheResourceTargetList.size());
  }
  // Drawn from only by the resource-target searches; seeded 0.
  Shared::Util::RandomGen *getRandom() { return &random; }

  // Synchronisation entries written on the worker thread wait here (only while the log is on)
  // until the main thread writes them, in order, after the frame's workers are done.
  void addWorldSynchThreadedLogList(const std::string &text);
  void flushWorldSynchLog();
  // Drops the queued entries unwritten (the frame's start, before the workers run).
  void clearWorldSynchLog();
  const std::vector<std::string> &getWorldSynchThreadedLogList() const {
    return worldSynchThreadedLogList;
  }

  // The frame hand-off to the worker thread (handOffFrameToFactionWorkers). Without a worker
  // (a path-finder type other than 0) the world step does all unit work on the main thread:
  // nothing is signalled and every frame is complete.
  void signalWorkerThread(int frameIndex);
  bool isWorkerThreadSignalCompleted(int frameIndex) const;
  // None without a worker.
  FactionThread *getWorkerThread() const { return workerThread; }
  // Guards the unit list and the id map; the worker holds it while it walks the units.
  Shared::Platform::Mutex *getUnitsMutex() const { return unitsMutex.get(); }

  int getIndex() const { return index; }
  int getTeam() const { return teamIndex; }
  void setTeam(int value) { teamIndex = value; }
  int getStartLocationIndex() const { return startLocationIndex; }
  bool getThisFaction() const { return thisFaction; }
  ControlType getControlType() const { return control; }
  void setControlType(ControlType value) { control = value; }
  const FactionType *getType() const { return factionType; }
  const TechTree *getTechTree() const { return techTree; }
  World *getWorld() const { return world; }
  ScriptManager *getScriptManager() const { return scriptManager; }
  // None until the faction's colour texture is loaded.
  Shared::Graphics::Texture2D *getTexture() const { return texture; }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  // A morph order that ignores resource requirements pays nothing.
  static bool isMorphExempt(const CommandType *ct);
  Resource *findResource(const ResourceType *resourceType);
  // Adds sign times the unit type's storage capacity to the store.
  void changeStore(const UnitType *unitType, int sign);
  void deleteUnits();
  // Tells the worker to quit and waits for it; a worker still inside a frame after the wait
  // deletes itself when it ends. Either way the faction forgets it.
  void stopWorkerThread();
  // The map the caches look at; none without a world.
  const Map *cacheMap() const;
  // Whether the close-lookup list holds pos, read in its grid where pos lies on the map.
  bool closeLookupListed(const Map *map, const Shared::Graphics::Vec2i &pos);
  // Sizes the close-lookup grid to the map and marks the listed cells, unless it is so already.
  void sizeCloseLookupGrid(const Map *map);
  void forgetCloseLookupGrid();
  int worldFrameCount() const;
  // Writes a cache change to the world-synchronisation log at once (any thread).
  void traceCacheChange(const char *operation, const Shared::Graphics::Vec2i &pos, int line) const;
  // The resource of the object on the cell's surface cell; none when the surface cell lies
  // outside its grid or holds no resource.
  static const Resource *resourceAt(const Map *map, const Shared::Graphics::Vec2i &cell);

  UpgradeManager upgradeManager;
  // One entry per resource type of the tree, in the tree's order; the store's amount is the
  // capacity.
  std::vector<Resource> resources;
  std::vector<Resource> store;
  std::unique_ptr<Shared::Platform::Mutex> unitsMutex;
  // Owned.
  std::vector<Unit *> units;
  std::map<int, Unit *> unitMap;
  std::vector<Faction *> allies;           // not owned
  World *world = nullptr;                  // not owned
  ScriptManager *scriptManager = nullptr;  // not owned
  ControlType control = ctClosed;
  Shared::Graphics::Texture2D *texture = nullptr;  // the renderer's
  const FactionType *factionType = nullptr;        // not owned
  int index = 0;
  int teamIndex = 0;
  int startLocationIndex = 0;
  bool thisFaction = false;
  std::set<Unit *> livingUnits;  // not owned
  std::map<int, int> unitsMovingList;
  int overridePersonalityType = noPersonalityOverride;
  bool aiTakeover = false;
  bool cacheResourceTargetListDisabled = false;
  std::map<Shared::Graphics::Vec2i, int> cacheResourceTargetList;
  std::map<Shared::Graphics::Vec2i, bool> cachedCloseResourceTargetLookupList;
  // Which cells of the map the lookup list holds, one byte a cell in grid order, made from the
  // list when first asked for the map's size (0 x 0: to be made): the list's tree over every cell
  // the faction's units ever stepped on missed the cache on each of its levels, on every step.
  // The list stays what the saved game writes.
  std::vector<uint8_t> closeLookupGrid;
  int closeLookupGridW = 0;
  int closeLookupGridH = 0;
  Shared::Util::RandomGen random;
  // Owned; created by init when the path-finder type is 0.
  FactionThread *workerThread = nullptr;
  std::map<int, SwitchTeamVote> switchTeamVotes;
  // Local to this peer, never saved: the votes its player or computer player has answered.
  std::set<int> answeredSwitchTeamVotes;
  int currentSwitchTeamVoteFactionIndex = -1;
  std::map<int, int> unitsPathfindingList;
  const TechTree *techTree = nullptr;  // not owned
  const Shared::Xml::XmlNode *loadWorldNode = nullptr;
  std::vector<std::string> worldSynchThreadedLogList;
};

}  // namespace Game
}  // namespace Vrell
