// The match setup's node in a saved game. Saved games are files that players pass around, so
// every number that later indexes the slots or the factions is checked on the way in, and a
// node is read whole before the record changes.
#include "game/game_settings.h"
#include "global/config.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Util::formatInt64;
using Shared::Util::formatUInt;
using Shared::Xml::XmlNode;

namespace {

// Shared by saveGame and loadGame; existing saves are found by this name, so changing it would
// make them unreadable.
const char *const nodeName = "GameSettings";

// The local faction of a headless host's admin view is -1 until a player takes a slot.
constexpr int minThisFactionIndex = -1;
// The last slot, 7. It bounds both the local faction index and the start locations.
constexpr int maxFactionIndex = GameSettings::maxSlots - 1;
constexpr int maxControl = ctNetworkCpuMega;
// loadGame accepts controls up to maxControl, so a change to the last control's number stops the
// build here until the file and message numbering has been considered.
static_assert(maxControl == 11, "the controls are numbered 0 to 11 in files and messages");

std::string flag(bool value) {
  return value ? "1" : "0";
}

// For attributes that every save must have: a missing one ends the load before the record changes.
std::string text(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getValue();
}

// The record's numbers go through the XML layer's strict parse and bounded reader: a bad one
// is reported in their texts, which the record has always given.
int integer(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getIntValue();
}

// Refused with the attribute's name and value when outside min..max.
int ranged(const XmlNode *node, const char *name, int min, int max) {
  return node->getAttribute(name)->getIntValueInRange(min, max);
}

bool savedFlag(const XmlNode *node, const char *name) {
  // Any number other than 0 counts as true, although flag writes only 0 and 1; a text that is no
  // number is refused.
  return integer(node, name) != 0;
}

// Slots are told apart only by the order of the children with the same name; no slot number is
// stored. The children must therefore be written in slot order, as saveGame does.
const XmlNode *slotChild(const XmlNode *node, const char *name, int slot) {
  return node->getChild(name, static_cast<unsigned int>(slot));
}

}  // namespace

// Writes the record's plain fields as attributes of one node and the per-slot arrays as repeated
// children. The attribute and child names are the file format: loadGame looks them up by the same
// texts, so a name must change in both places or in neither.
void GameSettings::saveGame(XmlNode *node) const {
  XmlNode *out = node->addChild(nodeName);
  out->addAttribute("description", description);
  out->addAttribute("map", map);
  out->addAttribute("tileset", tileset);
  out->addAttribute("tech", tech);
  out->addAttribute("scenario", scenario);
  out->addAttribute("scenarioDir", scenarioDir);
  out->addAttribute("thisFactionIndex", formatInt64(thisFactionIndex));
  out->addAttribute("factionCount", formatInt64(factionCount));
  out->addAttribute("mapFilterIndex", formatInt64(mapFilterIndex));
  out->addAttribute("defaultUnits", flag(defaultUnits));
  out->addAttribute("defaultResources", flag(defaultResources));
  out->addAttribute("defaultVictoryConditions", flag(defaultVictoryConditions));
  out->addAttribute("fogOfWar", flag(fogOfWar));
  out->addAttribute("allowObservers", flag(allowObservers));
  out->addAttribute("enableObserverModeAtEndGame", flag(enableObserverModeAtEndGame));
  out->addAttribute("enableServerControlledAI", flag(enableServerControlledAI));
  out->addAttribute("networkFramePeriod", formatInt64(networkFramePeriod));
  out->addAttribute("networkPauseGameForLaggedClients", flag(networkPauseGameForLaggedClients));
  out->addAttribute("pathFinderType", formatInt64(pathFinderType));
  // The flags and checksums use the full unsigned range: a checksum with all bits set goes out as
  // 4294967295, not as -1, and loadGame reads it back with the unsigned parse.
  out->addAttribute("flagTypes1", formatUInt(flagTypes1));
  out->addAttribute("mapCRC", formatUInt(mapCRC));
  out->addAttribute("tilesetCRC", formatUInt(tilesetCRC));
  out->addAttribute("techCRC", formatUInt(techCRC));
  out->addAttribute("aiAcceptSwitchTeamPercentChance",
                    formatInt64(aiAcceptSwitchTeamPercentChance));
  out->addAttribute("masterserver_admin", formatInt64(masterserver_admin));
  out->addAttribute("masterserver_admin_factionIndex",
                    formatInt64(masterserver_admin_factionIndex));

  // Adds eight children with the same name, one per slot and whatever the faction count, because
  // loadGame reads all eight. For "teams", the third child holds the team of slot 2. valueOf
  // returns the text to store for a slot.
  const auto slots = [&](const char *child, const char *attribute, auto valueOf) {
    for (int i = 0; i < maxSlots; ++i) out->addChild(child)->addAttribute(attribute, valueOf(i));
  };
  slots("factionTypeNames", "name", [&](int i) { return factionTypeNames[i]; });
  slots("networkPlayerNames", "name", [&](int i) { return networkPlayerNames[i]; });
  slots("networkPlayerStatuses", "status",
        [&](int i) { return formatInt64(networkPlayerStatuses[i]); });
  // The class has no getter or setter for this array and toString leaves it out, so this line and
  // its counterpart in loadGame are what carries it through a save.
  slots("networkPlayerGameStatus", "game_status",
        [&](int i) { return formatInt64(networkPlayerGameStatus[i]); });
  slots("networkPlayerLanguages", "name", [&](int i) { return networkPlayerLanguages[i]; });
  slots("factionControls", "control", [&](int i) { return formatInt64(factionControls[i]); });
  slots("resourceMultiplierIndex", "multiplier",
        [&](int i) { return formatInt64(resourceMultiplierIndex[i]); });
  slots("teams", "team", [&](int i) { return formatInt64(teams[i]); });
  slots("startLocationIndex", "location",
        [&](int i) { return formatInt64(startLocationIndex[i]); });
  slots("networkPlayerUUID", "value", [&](int i) { return networkPlayerUUID[i]; });
  // One child per entry in list order, and none for an empty list. loadGame does not read these
  // children; the record keeps the list it had.
  for (const FactionCRC &entry : factionCRCList) {
    XmlNode *crcNode = out->addChild("factionCRCList");
    crcNode->addAttribute("key", entry.first);
    crcNode->addAttribute("value", formatUInt(entry.second));
  }
}

void GameSettings::loadGame(const XmlNode *node) {
  const XmlNode *in = node->getChild(nodeName);
  // Starting from a copy of this record, not from a fresh one, lets whatever the node lacks or the
  // loader does not read keep its present value: the checksum list, the fallback multiplier and
  // the optional entries. The calls below may throw at any point; only the move at the end touches
  // the record itself.
  GameSettings read = *this;
  read.description = text(in, "description");
  read.map = text(in, "map");
  read.tileset = text(in, "tileset");
  read.tech = text(in, "tech");
  read.scenario = text(in, "scenario");
  read.scenarioDir = text(in, "scenarioDir");
  // A save made on another machine names the scenario in that machine's data folders.
  if (!Shared::PlatformCommon::fileExists(read.scenarioDir)) {
    // Only a path that does not exist here is relocated, so a save made on this machine keeps its
    // scenario file as written.
    read.scenarioDir = Config::relocateDataFilePath(read.scenarioDir);
  }

  for (int i = 0; i < maxSlots; ++i) {
    read.factionTypeNames[i] = text(slotChild(in, "factionTypeNames", i), "name");
    read.networkPlayerNames[i] = text(slotChild(in, "networkPlayerNames", i), "name");
    read.networkPlayerStatuses[i] = integer(slotChild(in, "networkPlayerStatuses", i), "status");
    // Older saves carry neither the game statuses nor the player ids.
    if (in->hasChildAtIndex("networkPlayerGameStatus", static_cast<unsigned int>(i))) {
      // Without the child, the slot keeps the status copied from the present record, not 0.
      read.networkPlayerGameStatus[i] =
          integer(slotChild(in, "networkPlayerGameStatus", i), "game_status");
    }
    read.networkPlayerLanguages[i] = text(slotChild(in, "networkPlayerLanguages", i), "name");
    // The range is checked before the cast, so only the enum's own numbers 0 to 11 get in; a 12 is
    // refused and never becomes a ControlType.
    read.factionControls[i] = static_cast<ControlType>(
        ranged(slotChild(in, "factionControls", i), "control", ctClosed, maxControl));
    read.resourceMultiplierIndex[i] =
        integer(slotChild(in, "resourceMultiplierIndex", i), "multiplier");
    if (in->hasChildAtIndex("networkPlayerUUID", static_cast<unsigned int>(i))) {
      read.networkPlayerUUID[i] = text(slotChild(in, "networkPlayerUUID", i), "value");
    }
  }

  // -1 passes as well as 0 to 7, so code that uses this index after a load has to expect -1.
  read.thisFactionIndex = ranged(in, "thisFactionIndex", minThisFactionIndex, maxFactionIndex);
  // A count, not an index, so 8 is allowed: a loop that runs below it still ends at slot 7.
  read.factionCount = ranged(in, "factionCount", 0, maxSlots);
  for (int i = 0; i < maxSlots; ++i) {
    // The upper bound is one above the last slot because team 8 belongs to the observers; 9 is
    // refused.
    read.teams[i] = ranged(slotChild(in, "teams", i), "team", 0, maxTeam);
  }
  for (int i = 0; i < maxSlots; ++i) {
    // Each location is checked on its own against 0 to 7; two slots with the same location are
    // accepted.
    read.startLocationIndex[i] =
        ranged(slotChild(in, "startLocationIndex", i), "location", 0, maxFactionIndex);
  }

  read.mapFilterIndex = integer(in, "mapFilterIndex");
  read.defaultUnits = savedFlag(in, "defaultUnits");
  read.defaultResources = savedFlag(in, "defaultResources");
  read.defaultVictoryConditions = savedFlag(in, "defaultVictoryConditions");
  read.fogOfWar = savedFlag(in, "fogOfWar");
  read.allowObservers = savedFlag(in, "allowObservers");
  read.enableObserverModeAtEndGame = savedFlag(in, "enableObserverModeAtEndGame");
  read.enableServerControlledAI = savedFlag(in, "enableServerControlledAI");
  read.networkFramePeriod = integer(in, "networkFramePeriod");
  read.networkPauseGameForLaggedClients = savedFlag(in, "networkPauseGameForLaggedClients");
  read.pathFinderType = integer(in, "pathFinderType");
  // Written unsigned: the signed parse would refuse a set top bit.
  read.flagTypes1 = in->getAttribute("flagTypes1")->getUIntValue();
  // The checksums need the unsigned parse for the same reason as the flags: about half of all
  // 32-bit values lie above the signed maximum of 2147483647.
  read.mapCRC = in->getAttribute("mapCRC")->getUIntValue();
  read.tilesetCRC = in->getAttribute("tilesetCRC")->getUIntValue();
  read.techCRC = in->getAttribute("techCRC")->getUIntValue();
  read.aiAcceptSwitchTeamPercentChance = integer(in, "aiAcceptSwitchTeamPercentChance");
  read.masterserver_admin = integer(in, "masterserver_admin");
  // Optional: a save without this attribute leaves the present value, which is -1 in a fresh
  // record.
  if (in->hasAttribute("masterserver_admin_factionIndex")) {
    read.masterserver_admin_factionIndex = integer(in, "masterserver_admin_factionIndex");
  }
  *this = std::move(read);
}

}  // namespace Game
}  // namespace Vrell
