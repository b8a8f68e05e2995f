// A player's side in a match: its type, team and index, the stock and storage capacity of every
// resource, the units it owns, its upgrades and the list of its moving units. Everything that
// produces, pays, stores or counts goes through it. The colour texture, the worker thread, the
// resource-target caches, the team-switch votes and the saved state are the faction's later
// parts.
//
// Units are added and removed on the main thread only, never while the faction workers of a
// frame run; the units mutex guards the list and the id map against the workers' walks.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/game_settings.h"
#include "platform/sdl/mutex.h"
#include "type_instances/resource.h"
#include "type_instances/upgrade.h"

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
class FactionType;
class Game;
class ProducibleType;
class RequirableType;
class ResourceType;
class ScriptManager;
class TechTree;
class Unit;
class UnitType;
class UpgradeType;
class World;

class Faction {
 public:
  // The team every faction counts as its ally: the observers'.
  static constexpr int observerTeam = 8;

  Faction();
  // Deletes every unit still in the list.
  virtual ~Faction();
  Faction(const Faction &) = delete;
  Faction &operator=(const Faction &) = delete;

  // Takes the slot's type, controller, team and start location, the game's world and script
  // manager (both none without a game) and one stock and one store entry per resource type of
  // the tree, in the tree's order. In a new game (no load node) every stock starts at the
  // type's starting amount when giveResources is set, else at 0; every store at 0.
  void init(const FactionType *factionType, ControlType control, const TechTree *techTree,
            Game *game, int factionIndex, int teamIndex, int startLocationIndex, bool thisFaction,
            bool giveResources, const Shared::Xml::XmlNode *loadWorldNode);
  // Deletes every unit at the end of a game.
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
  int getCountForMaxUnitCount(const UnitType *unitType) const;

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

  // Whether the faction meets the requirements of what the command produces and, for an upgrade
  // command, the upgrade is neither done nor under way. The requirement rules are the faction's
  // later part: until then every command passes.
  virtual bool reqsOk(const CommandType *ct) const;

  // Forwarded to the upgrade manager; finishing also applies the upgrade to every unit.
  void startUpgrade(const UpgradeType *upgradeType);
  void cancelUpgrade(const UpgradeType *upgradeType);
  void finishUpgrade(const UpgradeType *upgradeType);
  const UpgradeManager *getUpgradeManager() const { return &upgradeManager; }

  // The same team, or the other faction on the observer team (not symmetric for observers).
  bool isAlly(const Faction *faction) const;

  // Unit id -> world frame at which the unit last started to move.
  void addUnitToMovingList(int unitId);
  void removeUnitFromMovingList(int unitId);
  int getUnitMovingListCount() const { return static_cast<int>(unitsMovingList.size()); }
  const std::map<int, int> &getUnitsMovingList() const { return unitsMovingList; }

  int getIndex() const { return index; }
  int getTeam() const { return teamIndex; }
  int getStartLocationIndex() const { return startLocationIndex; }
  bool getThisFaction() const { return thisFaction; }
  ControlType getControlType() const { return control; }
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
  void deleteUnits();

  UpgradeManager upgradeManager;
  // One entry per resource type of the tree, in the tree's order; the store's amount is the
  // capacity.
  std::vector<Resource> resources;
  std::vector<Resource> store;
  std::unique_ptr<Shared::Platform::Mutex> unitsMutex;
  // Owned.
  std::vector<Unit *> units;
  std::map<int, Unit *> unitMap;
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
  const TechTree *techTree = nullptr;  // not owned
  const Shared::Xml::XmlNode *loadWorldNode = nullptr;
};

}  // namespace Game
}  // namespace Vrell
