// A faction's node in a saved game and its lines of the world's debug dump. Saves travel to
// peers that join a running game, so the loader takes the node as untrusted.
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "util/conversion.h"
#include "util/random_gen.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::formatInt64;
using Shared::Xml::savedFlagAttribute;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::savedIntAttributeInRange;
using Shared::Xml::XmlNode;

namespace {

// Values are widened to 64 bits before formatting, so the int, enum and random state fields all
// share this one path without losing digits.
void saveInt(XmlNode *node, const char *name, int64_t value) {
  node->addAttribute(name, formatInt64(value));
}

// Writes one child per map entry straight under the faction node, with no wrapper around them. A
// map holding 7 -> 120 saved as "unitsMovingList" becomes one child of that name with key 7 and
// value 120. An empty map writes nothing, and loadGame then rebuilds an empty map. Entries come
// out in key order, because std::map iterates that way.
template <typename Key, typename Value>
void saveEntries(XmlNode *factionNode, const char *childName, const std::map<Key, Value> &entries) {
  for (const auto &[key, value] : entries) {
    XmlNode *entryNode = factionNode->addChild(childName);
    // The branch not taken is discarded at compile time, so a Vec2i key never has to convert to an
    // integer. Its text form must stay readable by Vec2i::fromString, which loadGame uses on it.
    if constexpr (std::is_same_v<Key, Vec2i>) {
      entryNode->addAttribute("key", key.toString());
    } else {
      saveInt(entryNode, "key", key);
    }
    // The cast turns a bool value into 0 or 1, the form loadGame reads back as a flag.
    saveInt(entryNode, "value", static_cast<int64_t>(value));
  }
}

}  // namespace

// The node and attribute names written here are the ones loadGame looks up, so a rename has to be
// made on both sides.
void Faction::saveGame(XmlNode *worldNode) const {
  XmlNode *factionNode = worldNode->addChild("Faction");
  upgradeManager.saveGame(factionNode);
  for (const Resource &resource : resources) resource.saveGame(factionNode);
  // The store gets a node of its own because its entries are loaded by position, as those of
  // resources are; side by side under one parent, entry 0 of each list could not be told apart.
  XmlNode *storeNode = factionNode->addChild("Store");
  for (const Resource &resource : store) resource.saveGame(storeNode);
  // Allies are stored by faction index, since a pointer means nothing in another process. loadGame
  // turns the index back into a pointer through the world.
  for (const Faction *ally : allies) {
    saveInt(factionNode->addChild("Ally"), "allyFactionIndex", ally->getIndex());
  }
  for (const Unit *unit : units) unit->saveGame(factionNode);

  saveInt(factionNode, "control", control);
  saveInt(factionNode, "overridePersonalityType", overridePersonalityType);
  factionNode->addAttribute("factiontype",
                            factionType != nullptr ? factionType->getName(false) : "");
  saveInt(factionNode, "index", index);
  saveInt(factionNode, "teamIndex", teamIndex);
  saveInt(factionNode, "startLocationIndex", startLocationIndex);
  saveInt(factionNode, "thisFaction", thisFaction ? 1 : 0);
  saveEntries(factionNode, "cacheResourceTargetList", cacheResourceTargetList);
  saveEntries(factionNode, "cachedCloseResourceTargetLookupList",
              cachedCloseResourceTargetLookupList);
  saveInt(factionNode, "random", random.getLastNumber());
  saveInt(factionNode, "currentSwitchTeamVoteFactionIndex", currentSwitchTeamVoteFactionIndex);
  saveEntries(factionNode, "unitsMovingList", unitsMovingList);
  saveEntries(factionNode, "unitsPathfindingList", unitsPathfindingList);
}

// Works in stages: the faction's own values are first read into locals, and only then is the
// object changed. An exception during the reading stage therefore leaves the faction as it was;
// one thrown later, while units or resources load, does not.
void Faction::loadGame(const XmlNode *worldNode, int factionIndex, const GameSettings *gameSettings,
                       World *loadedWorld) {
  const XmlNode *factionNode = nullptr;
  for (const XmlNode *node : worldNode->getChildList("Faction")) {
    // The node is matched by its saved index, not by its position. If several carry the same
    // index, the first one is used.
    if (savedIntAttribute(node, "index") == factionIndex) {
      factionNode = node;
      break;
    }
  }
  // With no matching node the faction silently keeps its present state.
  if (factionNode == nullptr) return;

  // The faction's own values are checked before any unit is made from the node.
  const auto loadedControl = static_cast<ControlType>(savedIntAttribute(factionNode, "control"));
  // A node without this attribute keeps the personality the faction already has.
  const int loadedPersonality = factionNode->hasAttribute("overridePersonalityType")
                                    ? savedIntAttribute(factionNode, "overridePersonalityType")
                                    : overridePersonalityType;
  const int loadedTeam = savedIntAttributeInRange(factionNode, "teamIndex", 0, teamCount - 1);
  const int loadedStartLocation = savedIntAttribute(factionNode, "startLocationIndex");
  const bool loadedThisFaction = savedFlagAttribute(factionNode, "thisFaction");
  // Only a state inside the generator's cycle keeps its draws inside their ranges.
  const int loadedRandom =
      savedIntAttributeInRange(factionNode, "random", 0, Shared::Util::RandomGen::modulus - 1);
  std::vector<Faction *> loadedAllies;
  // Without a world there is no faction to ally with.
  const int allyCount = loadedWorld != nullptr ? loadedWorld->getFactionCount() : 0;
  // With 4 factions the accepted indices are 0 to 3. With no world the range is 0 to -1, which
  // holds no index at all.
  for (const XmlNode *allyNode : factionNode->getChildList("Ally")) {
    loadedAllies.push_back(loadedWorld->getFaction(
        savedIntAttributeInRange(allyNode, "allyFactionIndex", 0, allyCount - 1)));
  }
  std::map<Vec2i, int> loadedTargets;
  for (const XmlNode *entryNode : factionNode->getChildList("cacheResourceTargetList")) {
    // Should a key occur twice, the later entry replaces the earlier one.
    loadedTargets[Vec2i::fromString(entryNode->getAttribute("key")->getValue())] =
        savedIntAttribute(entryNode, "value");
  }
  std::map<Vec2i, bool> loadedLookups;
  for (const XmlNode *entryNode :
       factionNode->getChildList("cachedCloseResourceTargetLookupList")) {
    loadedLookups[Vec2i::fromString(entryNode->getAttribute("key")->getValue())] =
        savedFlagAttribute(entryNode, "value");
  }
  const auto frameLists = [factionNode](const char *childName) {
    std::map<int, int> entries;
    for (const XmlNode *entryNode : factionNode->getChildList(childName)) {
      entries[savedIntAttribute(entryNode, "key")] = savedIntAttribute(entryNode, "value");
    }
    return entries;
  };
  std::map<int, int> loadedMoving = frameLists("unitsMovingList");
  std::map<int, int> loadedPathfinding = frameLists("unitsPathfindingList");

  // The object changes from here on. Allies are set before the units because Unit::loadGame is
  // handed this faction.
  allies = std::move(loadedAllies);
  for (const XmlNode *unitNode : factionNode->getChildList("Unit")) {
    addUnit(Unit::loadGame(unitNode, gameSettings, this, loadedWorld));
  }
  // The loop runs over the entries the faction already has, not over those in the node, so the
  // list must have its size before loading; an empty list loads nothing.
  for (std::size_t i = 0; i < resources.size(); ++i) {
    resources[i].loadGame(factionNode, static_cast<int>(i), techTree);
  }
  const XmlNode *storeNode = factionNode->getChild("Store");
  for (std::size_t i = 0; i < store.size(); ++i) {
    store[i].loadGame(storeNode, static_cast<int>(i), techTree);
  }
  upgradeManager.loadGame(factionNode, this);

  control = loadedControl;
  overridePersonalityType = loadedPersonality;
  teamIndex = loadedTeam;
  startLocationIndex = loadedStartLocation;
  thisFaction = loadedThisFaction;
  cacheResourceTargetList = std::move(loadedTargets);
  cachedCloseResourceTargetLookupList = std::move(loadedLookups);
  forgetCloseLookupGrid();
  // Set after the units are loaded, so that any number drawn meanwhile cannot shift the saved
  // sequence.
  random.setLastNumber(loadedRandom);
  unitsMovingList = std::move(loadedMoving);
  unitsPathfindingList = std::move(loadedPathfinding);
}

std::string Faction::toString() const {
  std::string text = "FactionIndex = " + formatInt64(index) + "\n";
  text += "teamIndex = " + formatInt64(teamIndex) + "\n";
  text += "startLocationIndex = " + formatInt64(startLocationIndex) + "\n";
  text += "thisFaction = " + formatInt64(thisFaction ? 1 : 0) + "\n";
  text += "control = " + formatInt64(control) + "\n";
  if (factionType != nullptr) text += factionType->toString() + "\n";
  text += upgradeManager.toString() + "\n";
  // Appends a count line and then one line per entry: two resources give "ResourceCount = 2"
  // followed by lines starting "index = 0" and "index = 1".
  const auto resourceLines = [&text](const char *heading, const std::vector<Resource> &entries) {
    text += heading + formatInt64(static_cast<int64_t>(entries.size())) + "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      text += "index = " + formatInt64(static_cast<int64_t>(i)) + " " +
              entries[i].getDescription() + "\n";
    }
  };
  resourceLines("ResourceCount = ", resources);
  resourceLines("StoreCount = ", store);
  text += "Allies = " + formatInt64(static_cast<int64_t>(allies.size())) + "\n";
  // The first number is the place in the ally list, the last the ally's own faction index. An ally
  // without a type gets an empty name.
  for (std::size_t i = 0; i < allies.size(); ++i) {
    const FactionType *allyType = allies[i]->getType();
    text += "index = " + formatInt64(static_cast<int64_t>(i)) +
            " name: " + (allyType != nullptr ? allyType->getName(false) : std::string()) +
            " factionindex = " + formatInt64(allies[i]->getIndex()) + "\n";
  }
  text += "Units = " + formatInt64(static_cast<int64_t>(units.size())) + "\n";
  for (const Unit *unit : units) text += unit->toString() + "\n";
  return text;
}

}  // namespace Game
}  // namespace Vrell
