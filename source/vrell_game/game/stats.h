// What happened in one match, per player: so far the units each player lost. The world owns one
// record for the length of the match; unit and faction code count into it.
#pragma once

#include "game/game_settings.h"

namespace Vrell {
namespace Game {

class PlayerStats {
 public:
  int getDeaths() const { return deaths; }
  void addDeath() { ++deaths; }

 private:
  int deaths = 0;  // units the player lost
};

class Stats {
 public:
  // One more death for the faction when countDeath, the dead unit type's
  // "count-unit-death-in-stats", is set. Callers pass faction indices 0 to 7.
  void die(int diedFactionIndex, bool countDeath) {
    if (countDeath) playerStats[diedFactionIndex].addDeath();
  }
  int getDeaths(int factionIndex) const { return playerStats[factionIndex].getDeaths(); }

 private:
  PlayerStats playerStats[GameSettings::maxSlots];
};

}  // namespace Game
}  // namespace Vrell
