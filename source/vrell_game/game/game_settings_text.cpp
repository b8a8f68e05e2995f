// The match setup as text for error reports: every field on a line of its own.
#include <string>

#include "game/game_settings.h"

namespace Vrell {
namespace Game {

namespace {

void line(std::string &text, const std::string &name, const std::string &value) {
  text += name + " = " + value + "\n";
}

std::string flag(bool value) {
  return value ? "1" : "0";
}

}  // namespace

std::string GameSettings::toString() const {
  std::string text = "Game settings:\n";
  line(text, "description", description);
  line(text, "map", map);
  line(text, "tileset", tileset);
  line(text, "tech", tech);
  line(text, "scenario", scenario);
  line(text, "scenarioDir", scenarioDir);
  line(text, "thisFactionIndex", std::to_string(thisFactionIndex));
  line(text, "factionCount", std::to_string(factionCount));
  for (int i = 0; i < maxSlots; ++i) {
    const std::string slot = "[" + std::to_string(i) + "]";
    line(text, "factionTypeNames" + slot, factionTypeNames[i]);
    line(text, "networkPlayerNames" + slot, networkPlayerNames[i]);
    line(text, "networkPlayerStatuses" + slot, std::to_string(networkPlayerStatuses[i]));
    line(text, "factionControls" + slot, std::to_string(factionControls[i]));
    line(text, "resourceMultiplierIndex" + slot, std::to_string(resourceMultiplierIndex[i]));
    line(text, "teams" + slot, std::to_string(teams[i]));
    line(text, "startLocationIndex" + slot, std::to_string(startLocationIndex[i]));
  }
  line(text, "defaultUnits", flag(defaultUnits));
  line(text, "defaultResources", flag(defaultResources));
  line(text, "defaultVictoryConditions", flag(defaultVictoryConditions));
  line(text, "fogOfWar", flag(fogOfWar));
  line(text, "pathFinderType", std::to_string(pathFinderType));
  line(text, "flagTypes1", std::to_string(flagTypes1));
  return text;
}

}  // namespace Game
}  // namespace Vrell
