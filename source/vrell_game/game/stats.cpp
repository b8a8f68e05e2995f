// The statistics' node in a saved game. Saved games travel from hosts to joining players, so
// the loader checks what indexes the players and reads the whole node before a record changes.
#include "game/stats.h"

#include <array>
#include <cstddef>

#include "util/conversion.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Util::formatFloat;
using Shared::Util::formatInt64;
using Shared::Xml::savedFlagAttribute;
using Shared::Xml::savedFloatAttribute;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::savedIntAttributeInRange;
using Shared::Xml::XmlNode;

namespace {

// Decimals of the saved floats.
constexpr int savedFloatDecimals = 16;

// One player's values as read from the node, held back until everything has been read. The five
// counts sit beside the PlayerStats because they are private there and setCounts is the one call
// that sets them, all together.
struct LoadedPlayer {
  PlayerStats values;
  int deaths = 0;
  int unitsProduced = 0;
  int kills = 0;
  int enemyKills = 0;
  int resourcesHarvested = 0;
};

}  // namespace

// Writes a "Player" child for each slot, not just the first factionCount ones. The children carry
// no index: their order is the slot order, and loadGame relies on it to put each one back. An
// attribute renamed or added here needs the same change there.
void Stats::saveGame(XmlNode *node) const {
  XmlNode *statsNode = node->addChild("Stats");
  for (const PlayerStats &player : playerStats) {
    XmlNode *playerNode = statsNode->addChild("Player");
    // Saved as the enum's number, so renumbering ControlType changes what existing saved games
    // mean.
    playerNode->addAttribute("control", formatInt64(player.control));
    playerNode->addAttribute("resourceMultiplier",
                             formatFloat(player.resourceMultiplier, savedFloatDecimals));
    playerNode->addAttribute("factionTypeName", player.factionTypeName);
    playerNode->addAttribute("personalityType", formatInt64(player.personalityType));
    playerNode->addAttribute("teamIndex", formatInt64(player.teamIndex));
    playerNode->addAttribute("victory", player.victory ? "1" : "0");
    playerNode->addAttribute("kills", formatInt64(player.getKills()));
    // Spelled in lower case, unlike its neighbours; the loader asks for exactly this spelling.
    playerNode->addAttribute("enemykills", formatInt64(player.getEnemyKills()));
    playerNode->addAttribute("deaths", formatInt64(player.getDeaths()));
    playerNode->addAttribute("unitsProduced", formatInt64(player.getUnitsProduced()));
    playerNode->addAttribute("resourcesHarvested", formatInt64(player.getResourcesHarvested()));
    playerNode->addAttribute("playerName", player.playerName);
    // Vec3f::fromString reads this text back, so the two formats have to agree.
    playerNode->addAttribute("playerColor", player.playerColor.toString());
  }
  statsNode->addAttribute("description", description);
  statsNode->addAttribute("factionCount", formatInt64(factionCount));
  statsNode->addAttribute("thisFactionIndex", formatInt64(thisFactionIndex));
  statsNode->addAttribute("worldTimeElapsed", formatFloat(worldTimeElapsed, savedFloatDecimals));
  statsNode->addAttribute("framesPlayed", formatInt64(framesPlayed));
  statsNode->addAttribute("framesToCalculatePlaytime", formatInt64(framesToCalculatePlaytime));
  statsNode->addAttribute("timePlayed", formatInt64(timePlayed));
  statsNode->addAttribute("maxConcurrentUnitCount", formatInt64(maxConcurrentUnitCount));
  statsNode->addAttribute("totalEndGameConcurrentUnitCount",
                          formatInt64(totalEndGameConcurrentUnitCount));
}

// Works in two phases: all reading and checking goes into locals, then the members are assigned.
// An exception from a bad value therefore leaves the running statistics as they were. A new saved
// field should be read above the final loop and assigned below it.
void Stats::loadGame(const XmlNode *node) {
  const XmlNode *statsNode = node->getChild("Stats");
  std::array<LoadedPlayer, GameSettings::maxSlots> loaded;
  std::size_t loadedCount = 0;
  for (const XmlNode *playerNode : statsNode->getChildList("Player")) {
    // Players past the last slot are ignored. The test comes before both arrays are indexed with
    // loadedCount, so it guards loaded and playerStats alike.
    if (loadedCount == loaded.size()) break;
    LoadedPlayer &player = loaded[loadedCount];
    // Starts from the present record so that fields the node does not carry, playerLeftBeforeEnd
    // and timePlayerLeft, keep their values when the whole record is assigned back.
    player.values = playerStats[loadedCount];
    player.values.control = static_cast<ControlType>(savedIntAttribute(playerNode, "control"));
    player.values.resourceMultiplier = savedFloatAttribute(playerNode, "resourceMultiplier");
    player.values.factionTypeName = playerNode->getAttribute("factionTypeName")->getValue();
    player.values.personalityType = savedIntAttribute(playerNode, "personalityType");
    player.values.teamIndex =
        savedIntAttributeInRange(playerNode, "teamIndex", 0, GameSettings::maxTeam);
    player.values.victory = savedFlagAttribute(playerNode, "victory");
    player.kills = savedIntAttribute(playerNode, "kills");
    player.enemyKills = savedIntAttribute(playerNode, "enemykills");
    player.deaths = savedIntAttribute(playerNode, "deaths");
    player.unitsProduced = savedIntAttribute(playerNode, "unitsProduced");
    player.resourcesHarvested = savedIntAttribute(playerNode, "resourcesHarvested");
    player.values.playerName = playerNode->getAttribute("playerName")->getValue();
    player.values.playerColor =
        Shared::Graphics::Vec3f::fromString(playerNode->getAttribute("playerColor")->getValue());
    ++loadedCount;
  }
  const std::string loadedDescription = statsNode->getAttribute("description")->getValue();
  // A count, so maxSlots itself is allowed: with eight slots 8 passes here, while the highest
  // index accepted below is 7.
  const int loadedFactionCount =
      savedIntAttributeInRange(statsNode, "factionCount", 0, GameSettings::maxSlots);
  // Besides the slot indices -1 is accepted, so code that indexes with this value has to expect a
  // negative one.
  const int loadedThisFactionIndex =
      savedIntAttributeInRange(statsNode, "thisFactionIndex", -1, GameSettings::maxSlots - 1);
  const float loadedWorldTime = savedFloatAttribute(statsNode, "worldTimeElapsed");
  const int loadedFramesPlayed = savedIntAttribute(statsNode, "framesPlayed");
  const int loadedFramesToCalculate = savedIntAttribute(statsNode, "framesToCalculatePlaytime");
  // Written in 64 bits, read back in 32 as the saved games of the field always were.
  const int64_t loadedTimePlayed = savedIntAttribute(statsNode, "timePlayed");
  const int loadedMaxUnits = savedIntAttribute(statsNode, "maxConcurrentUnitCount");
  const int loadedEndUnits = savedIntAttribute(statsNode, "totalEndGameConcurrentUnitCount");

  // Nothing is parsed from here on. Only the slots that were read are replaced: with three
  // "Player" children, records 0 to 2 change and the others stay as they are.
  for (std::size_t i = 0; i < loadedCount; ++i) {
    LoadedPlayer &player = loaded[i];
    // Five ints in a row: a swapped pair would compile without complaint, so keep the order of the
    // setCounts parameters, deaths first and kills third.
    player.values.setCounts(player.deaths, player.unitsProduced, player.kills, player.enemyKills,
                            player.resourcesHarvested);
    playerStats[i] = player.values;
  }
  // techName and isMasterserverMode are not part of the node and keep what they held before the
  // load.
  description = loadedDescription;
  factionCount = loadedFactionCount;
  thisFactionIndex = loadedThisFactionIndex;
  worldTimeElapsed = loadedWorldTime;
  framesPlayed = loadedFramesPlayed;
  framesToCalculatePlaytime = loadedFramesToCalculate;
  timePlayed = loadedTimePlayed;
  maxConcurrentUnitCount = loadedMaxUnits;
  totalEndGameConcurrentUnitCount = loadedEndUnits;
}

}  // namespace Game
}  // namespace Vrell
