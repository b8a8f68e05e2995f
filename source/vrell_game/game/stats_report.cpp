// The match statistics as text, for the debug logs and the automatic test.
#include <cstdio>
#include <string>

#include "game/stats.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

// Gives the key under which Lang holds the name of a control type. A value without a case gives
// null, which PlayerStats::getStats() tests before it asks Lang, so a new control type needs its
// case here to be named in the report.
const char *controlKey(ControlType control) {
  switch (control) {
    case ctCpuEasy:
      return "CpuEasy";
    case ctCpu:
      return "Cpu";
    case ctCpuUltra:
      return "CpuUltra";
    case ctCpuMega:
      return "CpuMega";
    case ctNetwork:
      return "Network";
    case ctHuman:
      return "Human";
    case ctNetworkCpuEasy:
      return "NetworkCpuEasy";
    case ctNetworkCpu:
      return "NetworkCpu";
    case ctNetworkCpuUltra:
      return "NetworkCpuUltra";
    case ctNetworkCpuMega:
      return "NetworkCpuMega";
    default:
      return nullptr;
  }
}

std::string PlayerStats::getStats() const {
  std::string controlText;
  bool named = true;
  // The observer test comes first, so an observer shows the fixed slot name whatever its control
  // value is. It still counts as named, and the multiplier test below then looks at control alone.
  if (personalityType == Stats::observerPersonalityType) {
    controlText = GameConstants::observerSlotName;
  } else if (const char *key = controlKey(control)) {
    controlText = Lang::getInstance().get(key);
  } else {
    std::printf("Error control = %d\n", static_cast<int>(control));
    named = false;
  }
  // A human's harvest is never scaled, nor is a network player's while the player stays; a
  // control without a name shows nothing at all between the parentheses.
  const bool networkPlayerStayed = control == ctNetwork && !playerLeftBeforeEnd;
  if (named && control != ctHuman && !networkPlayerStayed) {
    controlText += " x " + Shared::Util::formatFloat(resourceMultiplier, 1);
  }

  std::string text = playerName + " (" + controlText + ") ";
  if (control == ctNetwork && playerLeftBeforeEnd) text += "player left before end ";
  text += "faction: " + factionTypeName + " ";
  text += "Team: " + std::to_string(teamIndex) + " ";
  text += std::string("victory: ") + (victory ? "1" : "0") + " ";
  text += "# kills: " + std::to_string(kills) + " ";
  text += "# enemy kills: " + std::to_string(enemyKills) + " ";
  text += "# deaths: " + std::to_string(deaths) + "\n";
  text += "# units produced: " + std::to_string(unitsProduced) + " ";
  text += "# resources harvested: " + std::to_string(resourcesHarvested);
  return text;
}

// Writes five header lines and then the factions in index order. A player's own text breaks after
// the deaths, so a faction takes two lines.
std::string Stats::getStats() const {
  constexpr int secondsPerMinute = 60;
  std::string text = "Description: " + description + "\n";
  text += "Faction count: " + std::to_string(factionCount) + "\n";
  // Fractions are dropped here and again in the division into minutes: 119 seconds show as 1 and
  // 59 seconds as 0.
  const int seconds = framesToCalculatePlaytime / GameConstants::updateFps;
  text += "Game duration (mins): " + std::to_string(seconds / secondsPerMinute) + "\n";
  text += "Max Concurrent Units: " + std::to_string(maxConcurrentUnitCount) + "\n";
  text +=
      "Total EndGame Concurrent Unit Count: " + std::to_string(totalEndGameConcurrentUnitCount) +
      "\n";
  // The index is not checked against playerStats, so factionCount must not exceed the entries it
  // holds. Player numbers start at 0.
  for (int i = 0; i < factionCount; ++i) {
    text += "player #" + std::to_string(i) + " " + playerStats[i].getStats() + "\n";
  }
  return text;
}

}  // namespace Game
}  // namespace Vrell
