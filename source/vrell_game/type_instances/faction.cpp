/*
 * Keeps one player's side of the world: its units, its stock of resources with the storage that
 * caps it, upgrades, team votes and a cache of resource cells for harvesters. Costs are tested and
 * moved by a family of methods that end in incResourceAmount, where additions saturate and storage
 * limits apply. units and unitMap hold the same units and change together under unitsMutex. A
 * worker thread may run for the faction, so it is stopped before the units are deleted. The cache
 * methods look around a position first and fall back on the cells already listed.
 */
#include "type_instances/faction.h"

#include <cstdio>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction_thread.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/element_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/saturating_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// The returned pointer points into holder, which must outlive its use and stay unchanged until
// then. That is why each caller passes a string of its own.
const char *typeNameOrNull(const ResourceType *resourceType, std::string &holder) {
  holder = resourceType != nullptr ? resourceType->getName(false) : std::string("null");
  return holder.c_str();
}

void printResourceListing(const char *heading, const ResourceType *wanted,
                          const std::vector<Resource> &entries) {
  std::string wantedName;
  // heading serves as the format itself, so it must contain exactly one %s, for the wanted type's
  // name.
  std::printf(heading, typeNameOrNull(wanted, wantedName));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string name;
    std::printf("Index %d [%s]", static_cast<int>(i), typeNameOrNull(entries[i].getType(), name));
  }
}

// Charged once and capped by storage: what applyCosts, deApplyCosts and applyDiscount move.
bool isChargedOnce(const ResourceType *type, int amount) {
  // A static cost of 5 passes and a static cost of -5, which is production, does not. Consumables
  // fail with either sign, and types of other classes pass even with a zero or negative amount.
  return (amount > 0 || type->getClass() != rcStatic) && type->getClass() != rcConsumable;
}

}  // namespace

Faction::Faction() : unitsMutex(std::make_unique<Shared::Platform::Mutex>()) {
  // The same fixed seed for each faction makes its draws, such as the scan directions of the
  // resource search, repeat from run to run as long as the calls come in the same order.
  random.init(0);
}

Faction::~Faction() {
  KORVANE_TRACE(SystemFlags::debugSystem, " faction index %d\n", index);
  // The worker was given a pointer to this faction, so it has to be gone before the units and then
  // the faction itself disappear.
  stopWorkerThread();
  deleteUnits();
  texture = nullptr;
}

void Faction::init(const FactionType *factionType, ControlType control, const TechTree *techTree,
                   Game *game, int factionIndex, int teamIndex, int startLocationIndex,
                   bool thisFaction, bool giveResources,
                   const Shared::Xml::XmlNode *loadWorldNode) {
  KORVANE_TRACE(SystemFlags::debugSystem, " factionIndex %d\n", factionIndex);
  // Tested before the first member is written, so a refused team leaves the faction as it was.
  if (teamIndex < 0 || teamIndex >= teamCount) {
    throw korvane_runtime_error(
        Shared::Util::formatText("Invalid team index %d for faction %d: teams are 0 to %d",
                                 teamIndex, factionIndex, teamCount - 1));
  }
  this->loadWorldNode = loadWorldNode;
  this->factionType = factionType;
  this->startLocationIndex = startLocationIndex;
  this->teamIndex = teamIndex;
  this->thisFaction = thisFaction;
  this->control = control;
  // game may be null. The faction then has no world and no script manager, gets no worker, and the
  // cache methods do nothing because cacheMap returns null.
  world = game != nullptr ? game->getWorld() : nullptr;
  scriptManager = game != nullptr ? game->getScriptManager() : nullptr;
  index = factionIndex;
  this->techTree = techTree;
  cacheResourceTargetListDisabled = false;

  const int resourceTypeCount = techTree->getResourceTypeCount();
  // Both lists get one entry for each resource type, in the tech tree's order.
  // limitResourcesToStore relies on this when it compares entries with the same index.
  resources.assign(static_cast<std::size_t>(resourceTypeCount), Resource());
  store.assign(static_cast<std::size_t>(resourceTypeCount), Resource());
  if (loadWorldNode == nullptr) {
    for (int i = 0; i < resourceTypeCount; ++i) {
      const ResourceType *resourceType = techTree->getResourceType(i);
      const int amount = giveResources ? factionType->getStartingResourceAmount(resourceType) : 0;
      resources[static_cast<std::size_t>(i)].init(resourceType, amount);
      // Storage starts at 0 and grows through addStore as units bring capacity. The starting
      // amount is set directly, without being held to that capacity.
      store[static_cast<std::size_t>(i)].init(resourceType, 0);
    }
  } else {
    loadGame(loadWorldNode, factionIndex, game != nullptr ? game->getGameSettings() : nullptr,
             world);
  }

  // The start location, not the slot, picks the colour, so that it stays with the place.
  texture = Renderer::getInstance().newTexture2D(Shared::Graphics::rsGame);
  if (texture != nullptr) {
    texture->load(resolveCoreDataPath(getReadWriteDataPath("data"),
                                      "data/core/faction_textures/faction" +
                                          Shared::Util::formatInt64(startLocationIndex) + ".tga"));
  }

  // Path-finder type 0 is the only one whose steps a worker can prepare.
  stopWorkerThread();
  if (game != nullptr && game->getGameSettings()->getPathFinderType() == 0) {
    static const std::string workerId = KORVANE_SITE_TAG;
    workerThread = new FactionThread(this);
    workerThread->setUniqueID(workerId);
    workerThread->start();
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " done\n");
}

void Faction::end() {
  KORVANE_TRACE(SystemFlags::debugSystem, " faction index %d\n", index);
  stopWorkerThread();
  deleteUnits();
  KORVANE_TRACE(SystemFlags::debugSystem, " done\n");
}

void Faction::stopWorkerThread() {
  if (workerThread == nullptr) return;
  FactionThread *worker = workerThread;
  // Cleared before the worker is asked to quit, so that signalWorkerThread and
  // isWorkerThreadSignalCompleted already behave as if there were none.
  workerThread = nullptr;
  worker->signalQuit();
  if (worker->shutdownAndWait()) {
    delete worker;
    return;
  }
  // Decided under the worker's task lock: still inside a frame, it is now marked to delete
  // itself when the frame ends; out of it, it is leaving its loop and the destructor waits.
  if (worker->canShutdown(true)) delete worker;
}

void Faction::deleteUnits() {
  ScopedMutexLock lock(unitsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  // A unit's destructor looks at its faction's lists, so each leaves them before it goes.
  std::vector<Unit *> doomed;
  // After the swap the loop below runs over a list of its own, so whatever a unit's destructor
  // does with the faction's lists cannot disturb it.
  doomed.swap(units);
  unitMap.clear();
  for (Unit *unit : doomed) delete unit;
}

// The vector keeps the order in which units came, which the loops over all units follow, and the
// map serves findUnit. Ids must be unique: a second unit with the same id would replace the first
// in the map while both stayed in the vector.
void Faction::addUnit(Unit *unit) {
  ScopedMutexLock lock(unitsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  units.push_back(unit);
  unitMap[unit->getId()] = unit;
}

// Finds the unit by id, takes it out of both containers and keeps the order of the rest. The unit
// is not deleted; that is left to the caller. A unit that is not in the list throws.
void Faction::removeUnit(Unit *unit) {
  ScopedMutexLock lock(unitsMutex.get(), KORVANE_MUTEX_OWNER_ID);
  const int id = unit->getId();
  for (auto it = units.begin(); it != units.end(); ++it) {
    if ((*it)->getId() == id) {
      units.erase(it);
      unitMap.erase(id);
      return;
    }
  }
  throw korvane_runtime_error("Could not remove unit from faction!");
}

Unit *Faction::findUnit(int id) const {
  auto it = unitMap.find(id);
  return it != unitMap.end() ? it->second : nullptr;
}

// Adds the operative units of the type to those that each unit, operative or not, reports as being
// produced. With 3 standing and 2 in production the result is 5, so a limit of 5 already refuses
// another in reqsOk.
int Faction::getUnitCountForLimit(const UnitType *unitType) const {
  int count = 0;
  for (const Unit *unit : units) {
    if (unit->getType() == unitType && unit->isOperative()) ++count;
    count += unit->getCountOfProducedUnits(unitType);
  }
  return count;
}

// Says nothing when the type is missing, for callers that simply skip it; getResource prints the
// whole list in that case.
Resource *Faction::findResource(const ResourceType *resourceType) {
  for (Resource &resource : resources) {
    if (resource.getType() == resourceType) return &resource;
  }
  return nullptr;
}

const Resource *Faction::getResource(const ResourceType *resourceType) const {
  for (const Resource &resource : resources) {
    if (resource.getType() == resourceType) return &resource;
  }
  printResourceListing("ERROR cannot find resource type [%s] in list:\n", resourceType, resources);
  return nullptr;
}

int Faction::getStoreAmount(const ResourceType *resourceType) const {
  for (const Resource &entry : store) {
    if (entry.getType() == resourceType) return entry.getAmount();
  }
  printResourceListing("ERROR cannot find store type [%s] in list:\n", resourceType, store);
  // An unknown type counts as having no storage, so incResourceAmount would cap its stock at 0.
  return 0;
}

// Takes negative amounts for spending. With 90 in stock and room for 100, adding 30 gives 120,
// which is cut to 100. Static resources have no cap. There is no lower bound, and applyConsumption
// depends on that to see a shortage.
void Faction::incResourceAmount(const ResourceType *resourceType, int amount) {
  Resource *resource = findResource(resourceType);
  if (resource == nullptr) return;
  resource->setAmount(Shared::Util::saturatingAdd(resource->getAmount(), amount));
  if (resourceType->getClass() != rcStatic &&
      getStoreAmount(resourceType) < resource->getAmount()) {
    resource->setAmount(getStoreAmount(resourceType));
  }
}

void Faction::setResourceBalance(const ResourceType *resourceType, int balance) {
  Resource *resource = findResource(resourceType);
  if (resource != nullptr) resource->setBalance(balance);
}

// sign is 1 or -1 and turns the unit's storage into a gain or a loss. Each type stands once in
// store, so the inner loop can end at the first match.
void Faction::changeStore(const UnitType *unitType, int sign) {
  for (int i = 0; i < unitType->getStoredResourceCount(); ++i) {
    const Resource *stored = unitType->getStoredResource(i);
    for (Resource &entry : store) {
      if (entry.getType() == stored->getType()) {
        entry.setAmount(Shared::Util::saturatingAdd(
            entry.getAmount(), Shared::Util::saturatingMul(sign, stored->getAmount())));
        break;
      }
    }
  }
}

void Faction::addStore(const UnitType *unitType) {
  changeStore(unitType, 1);
}

void Faction::removeStore(const UnitType *unitType) {
  changeStore(unitType, -1);
  // Less room can leave too much in stock: if capacity falls from 500 to 300, a stock of 450 is
  // cut to 300. Growing storage needs no such step.
  limitResourcesToStore();
}

void Faction::limitResourcesToStore() {
  for (std::size_t i = 0; i < resources.size(); ++i) {
    Resource &resource = resources[i];
    const Resource &capacity = store[i];
    if (resource.getType() != nullptr && resource.getType()->getClass() != rcStatic &&
        resource.getAmount() > capacity.getAmount()) {
      resource.setAmount(capacity.getAmount());
    }
  }
}

// True just for a morph command that is marked to ignore resource requirements. Without a command
// the answer is false, so the costs apply.
bool Faction::isMorphExempt(const CommandType *ct) {
  if (ct == nullptr || ct->getClass() != ccMorph) return false;
  const auto *morph = dynamic_cast<const MorphCommandType *>(ct);
  return morph != nullptr && morph->getIgnoreResourceRequirements();
}

bool Faction::checkCosts(const ProducibleType *p, const CommandType *ct) const {
  if (isMorphExempt(ct)) return true;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    // Zero and negative costs ask for nothing. The class is not looked at, so a consumable must be
    // in stock too, although applyCosts does not take it.
    if (cost->getAmount() > 0) {
      const Resource *stock = getResource(cost->getType());
      if (stock == nullptr || stock->getAmount() < cost->getAmount()) return false;
    }
  }
  return true;
}

bool Faction::applyCosts(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct)) return true;
  // All costs are tested before the first is taken, so a producible that cannot be afforded leaves
  // the stock untouched.
  if (!checkCosts(p, ct)) return false;
  const int costCount = p->getCostCount();
  for (int i = 0; i < costCount; ++i) {
    const Resource *cost = p->getCost(i);
    const ResourceType *type = cost->getType();
    if (type == nullptr) {
      // A cost without a type has no description of its own to give; its amount stands in.
      throw korvane_runtime_error(Shared::Util::formatText(
          "cannot apply costs for p [%s] %d of %d costs resourcetype [%s] is null",
          p->getName(false).c_str(), i, costCount,
          Shared::Util::formatInt64(cost->getAmount()).c_str()));
    }
    // The sign is turned for incResourceAmount: a cost of 50 lowers the stock by 50, and a
    // negative cost of a type that passes the test raises it.
    if (isChargedOnce(type, cost->getAmount())) incResourceAmount(type, -cost->getAmount());
  }
  return true;
}

// Uses the same test as applyCosts, so it gives back the same entries. Storage still applies: a
// refund of 50 onto a stock of 90 with room for 100 ends at 100.
void Faction::deApplyCosts(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct)) return;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    if (isChargedOnce(cost->getType(), cost->getAmount())) {
      incResourceAmount(cost->getType(), cost->getAmount());
    }
  }
}

void Faction::applyStaticCosts(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct) || p->getCostCount() == 0) return;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    const ResourceType *type = cost->getType();
    if (type == nullptr) {
      throw korvane_runtime_error(
          "Vrell::Game::Faction::applyStaticCosts rt == NULL for ProducibleType [" +
          p->getName(false) + "] index: " + std::to_string(i));
    }
    // The stock is not tested here, and since incResourceAmount has no lower bound a static amount
    // can go below zero.
    if (type->getClass() == rcStatic && cost->getAmount() > 0) {
      incResourceAmount(type, -cost->getAmount());
    }
  }
}

// A negative static cost stands for production: an entry of -5 adds 5 to the stock. The positive
// entries are the business of applyStaticCosts.
void Faction::applyStaticProduction(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct)) return;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    if (cost->getType()->getClass() == rcStatic && cost->getAmount() < 0) {
      incResourceAmount(cost->getType(), -cost->getAmount());
    }
  }
}

void Faction::deApplyStaticCosts(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct)) return;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    if (cost->getType()->getClass() == rcStatic && cost->getAmount() > 0) {
      incResourceAmount(cost->getType(), cost->getAmount());
    }
  }
}

// Reverses static entries of both signs, but just for types that recoup their cost. An entry of 3
// gives 3 back, and an entry of -5 takes the 5 that it had produced.
void Faction::deApplyStaticConsumption(const ProducibleType *p, const CommandType *ct) {
  if (isMorphExempt(ct)) return;
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    if (cost->getType()->getClass() == rcStatic && cost->getType()->getRecoup_cost()) {
      incResourceAmount(cost->getType(), cost->getAmount());
    }
  }
}

void Faction::applyDiscount(const ProducibleType *p, int discountPercent) {
  for (int i = 0; i < p->getCostCount(); ++i) {
    const Resource *cost = p->getCost(i);
    if (isChargedOnce(cost->getType(), cost->getAmount())) {
      // Multiplied before dividing, since 25 / 100 alone would be 0 in whole numbers. 25 percent
      // of 50 is 1250 / 100 = 12, the fraction being dropped.
      incResourceAmount(cost->getType(), discountPercent * cost->getAmount() / 100);
    }
  }
}

// Passes when each required unit type has an operative unit, each required upgrade is finished,
// and a unit type with a maximum is still below it. The first failure ends the test.
bool Faction::reqsOk(const RequirableType *rt) const {
  for (int i = 0; i < rt->getUnitReqCount(); ++i) {
    const UnitType *required = rt->getUnitReq<UnitType>(i);
    bool found = false;
    for (const Unit *unit : units) {
      if (unit->getType() == required && unit->isOperative()) {
        found = true;
        break;
      }
    }
    if (!found) {
      KORVANE_TRACE(SystemFlags::debugLUA, "\n");
      return false;
    }
  }
  for (int i = 0; i < rt->getUpgradeReqCount(); ++i) {
    if (!upgradeManager.isUpgraded(rt->getUpgradeReq<UpgradeType>(i))) {
      KORVANE_TRACE(SystemFlags::debugLUA, "\n");
      return false;
    }
  }
  // Reached for commands and upgrades as well, for which the cast gives null and the limit does
  // not apply. A maximum of 0 means no limit.
  if (const auto *unitType = dynamic_cast<const UnitType *>(rt);
      unitType != nullptr && unitType->getMaxUnitCount() > 0 &&
      getUnitCountForLimit(unitType) >= unitType->getMaxUnitCount()) {
    KORVANE_TRACE(SystemFlags::debugLUA, "\n");
    return false;
  }
  return true;
}

// Tests the product first, then whether an upgrade is already done or under way, and last the
// command's own requirements.
bool Faction::reqsOk(const CommandType *ct) const {
  if (ct == nullptr) throw korvane_runtime_error("In [Faction::reqsOk] ct == NULL");
  if (ct->getProduced() != nullptr &&
      !reqsOk(static_cast<const RequirableType *>(ct->getProduced()))) {
    KORVANE_TRACE(SystemFlags::debugLUA, " reqsOk FAILED\n");
    return false;
  }
  if (ct->getClass() == ccUpgrade) {
    const auto *upgrade = dynamic_cast<const UpgradeCommandType *>(ct);
    if (upgrade != nullptr && upgradeManager.isUpgradingOrUpgraded(upgrade->getProducedUpgrade())) {
      KORVANE_TRACE(SystemFlags::debugLUA, " upgrade check FAILED\n");
      return false;
    }
  }
  // The cast selects the other overload; without it this method would call itself without end.
  return reqsOk(static_cast<const RequirableType *>(ct));
}

// Asks whether some unit of the faction has a command that leads to the type. The flags are looked
// at in the order produce, build, morph, and the first one set decides which commands are
// searched.
bool Faction::canCreateUnit(const UnitType *unitType, bool checkBuild, bool checkProduce,
                            bool checkMorph) const {
  // Types are matched by name. A unit that is itself of the wanted type does not count, so a type
  // able to produce its own kind is not a way to get the first one.
  auto sameName = [&](const Unit *unit, const UnitType *candidate) {
    return candidate != nullptr && unit->getType()->getId() != unitType->getId() &&
           candidate->getName(false) == unitType->getName(false);
  };
  for (const Unit *unit : units) {
    const UnitType *type = unit->getType();
    for (int i = 0; i < type->getCommandTypeCount(); ++i) {
      const CommandType *ct = type->getCommandType(i);
      if (checkProduce) {
        if (const auto *produce = dynamic_cast<const ProduceCommandType *>(ct);
            produce != nullptr && sameName(unit, produce->getProducedUnit())) {
          return true;
        }
      } else if (checkBuild) {
        if (const auto *build = dynamic_cast<const BuildCommandType *>(ct); build != nullptr) {
          for (int b = 0; b < build->getBuildingCount(); ++b) {
            if (sameName(unit, build->getBuilding(b))) return true;
          }
        }
      } else if (checkMorph) {
        if (const auto *morph = dynamic_cast<const MorphCommandType *>(ct);
            morph != nullptr && sameName(unit, morph->getMorphUnit())) {
          return true;
        }
      }
    }
  }
  return false;
}

void Faction::applyConsumption(const ResourceType *resourceType) {
  // One entry, the given type: the net amount and the consumers, a unit once per matching cost.
  int total = 0;
  std::vector<Unit *> consumers;
  bool anyCost = false;
  for (Unit *unit : units) {
    if (!unit->isOperative()) continue;
    const UnitType *type = unit->getType();
    for (int i = 0; i < type->getCostCount(); ++i) {
      const Resource *cost = type->getCost(i);
      if (cost->getType() != resourceType || resourceType->getClass() != rcConsumable ||
          cost->getAmount() == 0) {
        continue;
      }
      anyCost = true;
      // Costs above zero consume and costs below zero produce. Three units that need 2 and one
      // with a cost of -4 give a total of -2.
      total -= cost->getAmount();
      if (cost->getAmount() > 0) consumers.push_back(unit);
    }
  }
  // Without a matching cost the stock is left alone. A net total of 0 does go on, and
  // incResourceAmount then still applies the storage cap.
  if (!anyCost) return;

  // Subtracts the net amount first and lets the stock go negative, since that is the sign of a
  // shortage. Only then is it put back to 0 and the consumers made to pay.
  incResourceAmount(resourceType, total);
  Resource *stock = findResource(resourceType);
  if (stock == nullptr || stock->getAmount() >= 0) return;
  stock->setAmount(0);
  // Without a script manager there are no player modifiers, and starvation is on.
  const bool consumeEnabled =
      scriptManager == nullptr || scriptManager->getPlayerModifiers(index)->getConsumeEnabled();
  if (!consumeEnabled) return;
  for (Unit *unit : consumers) {
    // A third of the maximum in whole numbers: 100 gives 33 points. A unit listed for two matching
    // costs is hit twice. The steps after this line are for a unit that decHp reports as killed.
    if (!unit->decHp(unit->getType()->getMaxHp() / 3)) continue;
    // Set before the script hears of the death, so that a handler can already see the cause.
    unit->setCauseOfDeath(ucodStarvedResource);
    if (world != nullptr) {
      world->getStats()->die(index, unit->getType()->getCountUnitDeathInStats());
    }
    if (scriptManager != nullptr) scriptManager->onUnitDied(unit);
  }
}

void Faction::startUpgrade(const UpgradeType *upgradeType) {
  upgradeManager.startUpgrade(upgradeType, index);
}

void Faction::cancelUpgrade(const UpgradeType *upgradeType) {
  upgradeManager.cancelUpgrade(upgradeType);
}

void Faction::finishUpgrade(const UpgradeType *upgradeType) {
  // The manager records the upgrade first, and then the units the faction has at this moment
  // receive its effect.
  upgradeManager.finishUpgrade(upgradeType);
  for (Unit *unit : units) unit->applyUpgrade(upgradeType);
}

// Not the same in both directions: a faction on the observer team is an ally of everyone, but
// asked from the observer's side a player of another team is not.
bool Faction::isAlly(const Faction *faction) const {
  return teamIndex == faction->getTeam() || faction->getTeam() == observerTeam;
}

// The comparisons need the easy to mega values of each kind to stay next to each other in
// ControlType.
bool Faction::getCpuControl() const {
  return (control >= ctCpuEasy && control <= ctCpuMega) ||
         (control >= ctNetworkCpuEasy && control <= ctNetworkCpuMega);
}

// Tells whether this computer runs the faction's AI. In a network game with server-controlled AI
// the server takes the local CPU kinds and any other role the network CPU kinds; in other games
// the local kinds alone count.
bool Faction::getCpuControl(bool enableServerControlledAI, bool isNetworkGame,
                            NetworkRole role) const {
  const bool local = control >= ctCpuEasy && control <= ctCpuMega;
  if (!enableServerControlledAI || !isNetworkGame) return local;
  if (role == nrServer) return local;
  return control >= ctNetworkCpuEasy && control <= ctNetworkCpuMega;
}

int Faction::getAIBehaviorStaticValue(int category) const {
  return factionType->getAIBehaviorStaticValue(category);
}

int Faction::getPersonalityType() const {
  if (overridePersonalityType != noPersonalityOverride) return overridePersonalityType;
  return factionType->getPersonalityType();
}

void Faction::deletePixels() {
  // The faction holds its type as const, and dropping the pixels changes it, hence the cast.
  // Before init there is no type yet.
  if (factionType != nullptr) const_cast<FactionType *>(factionType)->deletePixels();
}

SwitchTeamVote *Faction::getSwitchTeamVote(int factionIndex) {
  auto found = switchTeamVotes.find(factionIndex);
  return found != switchTeamVotes.end() ? &found->second : nullptr;
}

void Faction::setSwitchTeamVote(const SwitchTeamVote &vote) {
  switchTeamVotes[vote.factionIndex] = vote;
  // A new vote from the same faction replaces the earlier one. The mark that it was answered has
  // to go too, or getFirstSwitchTeamVote would pass over the new vote.
  answeredSwitchTeamVotes.erase(vote.factionIndex);
}

SwitchTeamVote *Faction::getFirstSwitchTeamVote() {
  for (auto &entry : switchTeamVotes) {
    if (!entry.second.voted && answeredSwitchTeamVotes.count(entry.first) == 0) {
      return &entry.second;
    }
  }
  return nullptr;
}

void Faction::addUnitToPathfindingList(int unitId) {
  // The value is the frame of the entry. A unit added again just renews it, so the size that
  // canUnitsPathfind looks at counts units and not requests.
  unitsPathfindingList[unitId] = Unit::currentWorldFrame();
}

void Faction::clearUnitsPathfinding() {
  if (!unitsPathfindingList.empty()) unitsPathfindingList.clear();
}

bool Faction::canUnitsPathfind() const {
  // The limit holds for the local CPU kinds alone; other controls may search without one.
  if (control < ctCpuEasy || control > ctCpuMega) return true;
  return static_cast<int>(unitsPathfindingList.size()) <= maxPathfindingUnitsPerFrame;
}

void Faction::clearCaches() {
  cacheResourceTargetList.clear();
  cachedCloseResourceTargetLookupList.clear();
  // The grid mirrors the lookup list. Left behind, it would report positions as already looked
  // around, and their resources would not be listed again.
  forgetCloseLookupGrid();
  for (Unit *unit : units) unit->clearCaches();
}

void Faction::addWorldSynchThreadedLogList(const std::string &text) {
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    worldSynchThreadedLogList.push_back(text);
  }
}

// Writes the gathered lines in the order they came and empties the list, so that no line is
// written twice.
void Faction::flushWorldSynchLog() {
  if (!SystemFlags::isEnabled(SystemFlags::debugWorldSynch) || worldSynchThreadedLogList.empty()) {
    return;
  }
  for (const std::string &text : worldSynchThreadedLogList) {
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", text.c_str());
  }
  worldSynchThreadedLogList.clear();
}

void Faction::clearWorldSynchLog() {
  worldSynchThreadedLogList.clear();
}

void Faction::signalWorkerThread(int frameIndex) {
  if (workerThread != nullptr) workerThread->signal(frameIndex);
}

bool Faction::isWorkerThreadSignalCompleted(int frameIndex) const {
  // Without a worker there is nothing to wait for, so a caller that waits for the frame goes
  // straight on.
  return workerThread == nullptr || workerThread->isSignalCompleted(frameIndex);
}

// ---- Resource-target caches

namespace {

// Walks the square of offsets within Faction::resourceTargetScanRadius, x outer and y inner:
// ascending from the lowest offset for direction 0, descending from the highest for 1. visit
// returns true to end the walk.
template <typename Visit>
void scanResourceSquare(int direction, Visit visit) {
  const int radius = Faction::resourceTargetScanRadius;
  // With a radius of 2, direction 0 goes (-2, -2), (-2, -1) and on to (2, 2), 25 offsets in all,
  // and direction 1 visits the same ones in exact reverse. The direction therefore decides which
  // of several matches is met first.
  const int first = direction == 0 ? -radius : radius;
  const int step = direction == 0 ? 1 : -1;
  for (int i = 0; i <= 2 * radius; ++i) {
    for (int j = 0; j <= 2 * radius; ++j) {
      if (visit(Vec2i(first + step * i, first + step * j))) return;
    }
  }
}

// The lines around every cache entry of the world-synchronisation log, with the frame count.
std::string cacheBannerStart(int frame) {
  return Shared::Util::formatText(
      "----------------------------------- START [%d] "
      "------------------------------------------------\n",
      frame);
}
std::string cacheBannerEnd(int frame) {
  return Shared::Util::formatText(
      "------------------------------------ END [%d] "
      "-------------------------------------------------\n",
      frame);
}

void logUnitSynch(Unit *unit, int frameIndex, int line, const std::string &text) {
  // A negative frame index means the caller is not working on a frame for the worker, and the text
  // takes the direct path; otherwise it goes to the unit's threaded log.
  if (frameIndex < 0) {
    unit->logSynchData(__FILE__, line, text);
  } else {
    unit->logSynchDataThreaded(__FILE__, line, text);
  }
}

}  // namespace

const Map *Faction::cacheMap() const {
  return world != nullptr ? world->getMap() : nullptr;
}

int Faction::worldFrameCount() const {
  return world != nullptr ? world->getFrameCount() : 0;
}

// Null stands both for a position outside the surface and for a cell without a resource, so
// callers treat the two alike.
const Resource *Faction::resourceAt(const Map *map, const Vec2i &cell) {
  const Vec2i surfacePos = Map::toSurfaceCoords(cell);
  if (!map->isInsideSurface(surfacePos)) return nullptr;
  return map->getSurfaceCell(surfacePos)->getResource();
}

// The line number is passed in because __LINE__ taken here would be the same for adding and
// removing.
void Faction::traceCacheChange(const char *operation, const Vec2i &pos, int line) const {
  if (!SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) return;
  const int frame = worldFrameCount();
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", cacheBannerStart(frame).c_str());
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, KORVANE_SYNCH_LOCATION_FORMAT "\n",
                           KORVANE_SOURCE_FILE, line);
  SystemFlags::handleDebug(
      SystemFlags::debugWorldSynch, "%s\n",
      Shared::Util::formatText("[%s] pos [%s]cacheResourceTargetList.size() [%zu]", operation,
                               pos.toString().c_str(), cacheResourceTargetList.size())
          .c_str());
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", cacheBannerEnd(frame).c_str());
}

void Faction::addResourceTargetToCache(const Vec2i &pos, bool incrementUseCounter) {
  if (cacheResourceTargetListDisabled) return;
  auto known = cacheResourceTargetList.find(pos);
  if (known != cacheResourceTargetList.end()) {
    // The value counts uses. A new position starts at 1 whatever the flag says; the flag matters
    // just for one that is already listed.
    if (incrementUseCounter) ++known->second;
    return;
  }
  cacheResourceTargetList[pos] = 1;
  traceCacheChange("addResourceTargetToCache", pos, __LINE__);
}

void Faction::removeResourceTargetFromCache(const Vec2i &pos) {
  if (cacheResourceTargetListDisabled) return;
  if (cacheResourceTargetList.erase(pos) == 0) return;
  traceCacheChange("removeResourceTargetFromCache", pos, __LINE__);
}

// Lists the resource cells in the square around a position and then records the position itself,
// so that a second call for it returns at once. It is recorded even when nothing was found.
void Faction::addCloseResourceTargetToCache(const Vec2i &pos) {
  const Map *map = cacheMap();
  if (cacheResourceTargetListDisabled || map == nullptr || closeLookupListed(map, pos)) return;
  const int radius = resourceTargetScanRadius;
  for (int x = -radius; x <= radius; ++x) {
    for (int y = -radius; y <= radius; ++y) {
      const Vec2i cell = pos + Vec2i(x, y);
      // The grid first: most cells hold no resource, and the list's tree is slow to ask.
      if (!map->isInside(cell) || resourceAt(map, cell) == nullptr) continue;
      if (cacheResourceTargetList.count(cell) == 0) addResourceTargetToCache(cell, true);
    }
  }
  cachedCloseResourceTargetLookupList[pos] = true;
  // The grid is the fast copy of the list and has a place for cells of the map alone. The index
  // runs row by row: in a grid 64 wide, (3, 2) is at 2 * 64 + 3 = 131. closeLookupListed has
  // already sized the grid above.
  if (map->isInside(pos))
    closeLookupGrid[static_cast<std::size_t>(pos.y * closeLookupGridW + pos.x)] = 1;
}

void Faction::sizeCloseLookupGrid(const Map *map) {
  // The stored size also tells whether the grid is valid. forgetCloseLookupGrid sets it to 0 by 0,
  // so the next use builds the grid again.
  if (closeLookupGridW == map->getW() && closeLookupGridH == map->getH()) return;
  closeLookupGridW = map->getW();
  closeLookupGridH = map->getH();
  closeLookupGrid.assign(static_cast<std::size_t>(closeLookupGridW) * closeLookupGridH, 0);
  // The fresh grid is all zeros, so positions the list already holds are entered again; otherwise
  // the two would disagree.
  for (const auto &entry : cachedCloseResourceTargetLookupList) {
    if (map->isInside(entry.first)) {
      closeLookupGrid[static_cast<std::size_t>(entry.first.y * closeLookupGridW + entry.first.x)] =
          1;
    }
  }
}

void Faction::prepareCloseLookupGrid() {
  if (const Map *map = cacheMap(); map != nullptr) sizeCloseLookupGrid(map);
}

bool Faction::closeLookupListed(const Map *map, const Vec2i &pos) {
  sizeCloseLookupGrid(map);
  // A position outside the map has no place in the grid and would index past it, so the list
  // answers for it.
  if (!map->isInside(pos)) return cachedCloseResourceTargetLookupList.count(pos) != 0;
  return closeLookupGrid[static_cast<std::size_t>(pos.y * closeLookupGridW + pos.x)] != 0;
}

void Faction::forgetCloseLookupGrid() {
  closeLookupGrid.clear();
  closeLookupGridW = 0;
  closeLookupGridH = 0;
}

Vec2i Faction::findResourceTargetNearPos(const Vec2i &pos, const ResourceType *resourceType) {
  const Map *map = cacheMap();
  // The other overload makes the same test, but here it comes before the draw: without it a
  // useless search would use up a random number and shift the faction's later draws.
  if (cacheResourceTargetListDisabled || cacheResourceTargetList.empty() || map == nullptr) {
    return Vec2i(-1, -1);
  }
  return findResourceTargetNearPos(pos, resourceType, random.randRange(0, 1));
}

// First looks in the square around the position for a cell that holds the type and is not yet
// cached; the first in scan order wins, near or not. Failing that, it takes a cached cell by
// distance. (-1, -1) means none was found.
Vec2i Faction::findResourceTargetNearPos(const Vec2i &pos, const ResourceType *resourceType,
                                         int scanOrder) {
  Vec2i result(-1, -1);
  const Map *map = cacheMap();
  if (cacheResourceTargetListDisabled || cacheResourceTargetList.empty() || map == nullptr) {
    return result;
  }
  auto holds = [&](const Vec2i &cell) {
    const Resource *resource = resourceAt(map, cell);
    return resource != nullptr && resource->getType() == resourceType;
  };
  scanResourceSquare(scanOrder, [&](const Vec2i &offset) {
    const Vec2i cell = pos + offset;
    if (!map->isInside(cell) || cacheResourceTargetList.count(cell) != 0 || !holds(cell)) {
      return false;
    }
    result = cell;
    return true;
  });
  // Cells on the map have no negative coordinates, so x alone tells a find from the initial (-1,
  // -1).
  if (result.x >= 0) return result;

  for (const auto &entry : cacheResourceTargetList) {
    const Vec2i &cell = entry.first;
    if (!map->isInside(cell) || !holds(cell)) continue;
    // The strict comparison keeps the earlier entry when two are equally far, so the result
    // follows the order of the cache.
    if (result.x < 0 || cell.dist(pos) < result.dist(pos)) result = cell;
    // Stops as soon as the best cell is near enough, which saves the rest of the list but means
    // that a closer one further on may be missed.
    if (result.dist(pos) <= resourceTargetCloseEnoughCells) break;
  }
  return result;
}

// Searches like findResourceTargetNearPos, but around a unit and leaving out cells that the unit
// holds to be bad for harvesting. Cached cells whose resource is gone are gathered on the way and
// removed at the end.
Vec2i Faction::findClosestResourceTargetInCache(Unit *unit, const ResourceType *resourceType,
                                                int frameIndex) {
  Vec2i result(-1, -1);
  const Map *map = cacheMap();
  if (cacheResourceTargetListDisabled || cacheResourceTargetList.empty() || map == nullptr) {
    return result;
  }
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    logUnitSynch(unit, frameIndex, __LINE__,
                 Shared::Util::formatText("cacheResourceTargetList.size() [%zu]",
                                          cacheResourceTargetList.size()));
  }
  // Erasing a cell during the loop over the cache would invalidate the loop's iterator, so the
  // cells wait here until the loop is over.
  std::vector<Vec2i> deleteList;
  const Vec2i centre = unit->getPos();

  scanResourceSquare(random.randRange(0, 1), [&](const Vec2i &offset) {
    const Vec2i cell = centre + offset;
    if (!map->isInside(cell) || cacheResourceTargetList.count(cell) != 0) return false;
    const Resource *resource = resourceAt(map, cell);
    if (resource == nullptr) {
      deleteList.push_back(cell);
      return false;
    }
    if (resource->getType() == nullptr || resource->getType() != resourceType) return false;
    if (unit->isBadHarvestPos(cell, true)) return false;
    result = cell;
    return true;
  });

  if (result.x < 0) {
    for (const auto &entry : cacheResourceTargetList) {
      const Vec2i &cell = entry.first;
      // A cached cell outside the map is treated like one without a resource and is removed too.
      const Resource *resource = map->isInside(cell) ? resourceAt(map, cell) : nullptr;
      if (resource == nullptr) {
        deleteList.push_back(cell);
        continue;
      }
      if (resource->getType() == nullptr || resource->getType() != resourceType) continue;
      // Distance is tested first, so the unit is asked only about a cell that would beat the
      // present result.
      if (result.x >= 0 && !(cell.dist(centre) < result.dist(centre))) continue;
      if (unit->isBadHarvestPos(cell, true)) continue;
      result = cell;
      if (result.dist(centre) <= resourceTargetCloseEnoughCells) break;
    }
  }

  if (!deleteList.empty()) {
    if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
      logUnitSynch(unit, frameIndex, __LINE__,
                   Shared::Util::formatText("[cleaning old resource targets] deleteList.size() "
                                            "[%zu] cacheResourceTargetList.size() [%zu] result "
                                            "[%s]",
                                            deleteList.size(), cacheResourceTargetList.size(),
                                            result.toString().c_str()));
    }
    cleanupOldResourceTargets(deleteList, frameIndex);
  }
  return result;
}

void Faction::cleanupOldResourceTargets(const std::vector<Vec2i> &deleteList, int frameIndex) {
  if (cacheResourceTargetListDisabled || cacheResourceTargetList.empty() || deleteList.empty()) {
    return;
  }
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    const int frame = worldFrameCount();
    // Worked out for the log text alone; the removal at the end of the method does not depend on
    // it.
    const bool needToCleanup =
        frame % (GameConstants::updateFps * resourceTargetCleanupSeconds) == 0;
    std::string text = cacheBannerStart(frame);
    text +=
        Shared::Util::formatText(KORVANE_SYNCH_LOCATION_FORMAT "\n", KORVANE_SOURCE_FILE, __LINE__);
    text += Shared::Util::formatText(
        "%s\n",
        Shared::Util::formatText("[cleaning old resource targets] deleteList.size() [%zu] "
                                 "cacheResourceTargetList.size() [%zu], needToCleanup [%d]",
                                 deleteList.size(), cacheResourceTargetList.size(), needToCleanup)
            .c_str());
    text += cacheBannerEnd(frame);
    // Text for a worker's frame is put aside for flushWorldSynchLog instead of being written from
    // here.
    if (frameIndex < 0) {
      SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", text.c_str());
    } else {
      addWorldSynchThreadedLogList(text);
    }
  }
  // A cell named twice or not in the cache does no harm, since erase then changes nothing.
  for (const Vec2i &cell : deleteList) cacheResourceTargetList.erase(cell);
}

void Faction::addUnitToMovingList(int unitId) {
  // Stores the frame of the latest entry; adding the same unit again replaces the value and does
  // not make a second entry.
  unitsMovingList[unitId] = Unit::currentWorldFrame();
}

void Faction::removeUnitFromMovingList(int unitId) {
  unitsMovingList.erase(unitId);
}

}  // namespace Game
}  // namespace Vrell
