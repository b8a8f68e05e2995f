// The match setup as text for the debug logs: every field on a line of its own, in the order
// that readers of old logs know.
#include <string>

#include "game/game_settings.h"

namespace Vrell {
namespace Game {

namespace {

// Collects the log text line by line. Numbers and flags are turned into text and passed to text(),
// so the "name = value" form is defined in one place. Values are not escaped: a line break inside
// a description spreads it over two lines.
class Dump {
 public:
  void text(const char *name, const std::string &value) {
    content += name;
    content += " = ";
    content += value;
    content += '\n';
  }
  // The 64-bit parameter holds both the signed fields and the unsigned checksums without loss: -1
  // prints as -1 and 4294967295 stays positive.
  void number(const char *name, int64_t value) { text(name, std::to_string(value)); }
  void flag(const char *name, bool value) { text(name, value ? "1" : "0"); }

  std::string content;
};

}  // namespace

// Changes nothing in the record.
std::string GameSettings::toString() const {
  Dump out;
  out.text("description", description);
  out.number("mapFilterIndex", mapFilterIndex);
  out.text("map", map);
  out.text("tileset", tileset);
  out.text("tech", tech);
  out.text("scenario", scenario);
  out.text("scenarioDir", scenarioDir);
  // All eight slots are listed, used or not. The "player index" line opens each slot's block,
  // since the lines after it do not repeat the slot. The two status arrays are not part of the
  // block.
  for (int i = 0; i < maxSlots; ++i) {
    out.number("player index", i);
    out.text("factionTypeName", factionTypeNames[i]);
    out.text("networkPlayerName", networkPlayerNames[i]);
    out.text("networkPlayerLanguage", networkPlayerLanguages[i]);
    // The control is logged as its number, so a human player's slot shows 7.
    out.number("factionControl", factionControls[i]);
    out.number("resourceMultiplierIndex", resourceMultiplierIndex[i]);
    out.number("team", teams[i]);
    out.number("startLocationIndex", startLocationIndex[i]);
    out.text("networkPlayerUUID", networkPlayerUUID[i]);
  }
  out.number("thisFactionIndex", thisFactionIndex);
  out.number("factionCount", factionCount);
  out.flag("defaultUnits", defaultUnits);
  out.flag("defaultResources", defaultResources);
  out.flag("defaultVictoryConditions", defaultVictoryConditions);
  out.flag("fogOfWar", fogOfWar);
  out.flag("allowObservers", allowObservers);
  out.flag("enableObserverModeAtEndGame", enableObserverModeAtEndGame);
  out.flag("enableServerControlledAI", enableServerControlledAI);
  out.number("networkFramePeriod", networkFramePeriod);
  out.flag("networkPauseGameForLaggedClients", networkPauseGameForLaggedClients);
  out.number("pathFinderType", pathFinderType);
  out.number("flagTypes1", flagTypes1);
  out.number("mapCRC", mapCRC);
  out.number("tilesetCRC", tilesetCRC);
  out.number("techCRC", techCRC);
  for (const FactionCRC &entry : factionCRCList) {
    // These lines have a form of their own and so bypass text(): an entry "x" with checksum 5
    // gives "factionCRCList name [x] CRC = 5". An empty list gives no line.
    out.content +=
        "factionCRCList name [" + entry.first + "] CRC = " + std::to_string(entry.second) + "\n";
  }
  out.number("aiAcceptSwitchTeamPercentChance", aiAcceptSwitchTeamPercentChance);
  out.number("masterserver_admin", masterserver_admin);
  out.number("masterserver_admin_factionIndex", masterserver_admin_factionIndex);
  return out.content;
}

}  // namespace Game
}  // namespace Vrell
