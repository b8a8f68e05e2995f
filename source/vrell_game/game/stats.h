// What happened in one match, per player: who played which faction type under which control, on
// which team and in which colour, and the units each player lost. The world owns one record for
// the length of the match; it fills the players when the factions are made, and unit and faction
// code count into it.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_settings.h"
#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class PlayerStats {
 public:
  int getDeaths() const { return deaths; }
  void addDeath() { ++deaths; }
  int getUnitsProduced() const { return unitsProduced; }
  void addUnitProduced() { ++unitsProduced; }
  int getKills() const { return kills; }
  int getEnemyKills() const { return enemyKills; }
  void addKill(bool enemy) {
    ++kills;
    if (enemy) ++enemyKills;
  }
  int getResourcesHarvested() const { return resourcesHarvested; }
  void addResourcesHarvested(int amount) { resourcesHarvested += amount; }
  // The saved counts, as a saved game restores them.
  void setCounts(int deaths, int unitsProduced, int kills, int enemyKills, int resourcesHarvested) {
    this->deaths = deaths;
    this->unitsProduced = unitsProduced;
    this->kills = kills;
    this->enemyKills = enemyKills;
    this->resourcesHarvested = resourcesHarvested;
  }

  ControlType control = ctClosed;
  // (The slot's resource multiplier index + 5) x 0.1: index 5 is 1.0.
  float resourceMultiplier = 1.0f;
  // The display form of the faction type's name.
  std::string factionTypeName;
  int personalityType = 0;
  int teamIndex = 0;
  std::string playerName;
  // The faction's colour; black while the faction has no colour texture (headless).
  Shared::Graphics::Vec3f playerColor;
  // The player won the match.
  bool victory = false;

 private:
  int deaths = 0;  // units the player lost
  int unitsProduced = 0;
  int kills = 0;       // units the player's attacks killed
  int enemyKills = 0;  // of those, units of other teams
  // Resource units unloaded at the player's stores, after the computer's multiplier.
  int resourcesHarvested = 0;
};

class Stats {
 public:
  // A new match: every player record starts afresh.
  void init(int factionCount, int thisFactionIndex, const std::string &description,
            const std::string &techName) {
    for (PlayerStats &player : playerStats) player = PlayerStats();
    this->factionCount = factionCount;
    this->thisFactionIndex = thisFactionIndex;
    this->description = description;
    this->techName = techName;
  }

  // One more death for the faction when countDeath, the dead unit type's
  // "count-unit-death-in-stats", is set. Callers pass faction indices 0 to 7.
  void die(int diedFactionIndex, bool countDeath) {
    if (countDeath) playerStats[diedFactionIndex].addDeath();
  }
  int getDeaths(int factionIndex) const { return playerStats[factionIndex].getDeaths(); }
  // One more unit produced by the faction when countProduction, the new unit type's
  // "count-unit-production-in-stats", is set. Callers pass faction indices 0 to 7.
  void produce(int producerFactionIndex, bool countProduction) {
    if (countProduction) playerStats[producerFactionIndex].addUnitProduced();
  }
  int getUnitsProduced(int factionIndex) const {
    return playerStats[factionIndex].getUnitsProduced();
  }
  // An attack killed a unit: the victim's death when countDeath (its type's
  // "count-unit-death-in-stats"), the killer's kill when countKill ("count-unit-kill-in-stats"),
  // an enemy kill when the teams differ.
  void kill(int killerFactionIndex, int killedFactionIndex, bool enemies, bool countDeath,
            bool countKill) {
    if (countKill) playerStats[killerFactionIndex].addKill(enemies);
    if (countDeath) playerStats[killedFactionIndex].addDeath();
  }
  int getKills(int factionIndex) const { return playerStats[factionIndex].getKills(); }
  int getEnemyKills(int factionIndex) const { return playerStats[factionIndex].getEnemyKills(); }
  void harvest(int harvesterFactionIndex, int amount) {
    playerStats[harvesterFactionIndex].addResourcesHarvested(amount);
  }

  // factionIndex 0 to 7.
  PlayerStats *getPlayer(int factionIndex) { return &playerStats[factionIndex]; }
  const PlayerStats *getPlayer(int factionIndex) const { return &playerStats[factionIndex]; }
  int getFactionCount() const { return factionCount; }
  int getThisFactionIndex() const { return thisFactionIndex; }
  const std::string &getDescription() const { return description; }
  const std::string &getTechName() const { return techName; }

  // Saved games: "Stats" with eight "Player" children under node, and back. The loader takes
  // the first "Stats" child; every attribute it lists is required, and a value that does not
  // parse throws before any record changes.
  void saveGame(Shared::Xml::XmlNode *node) const;
  void loadGame(const Shared::Xml::XmlNode *node);
  // The match's play time as the saved game carries it; the match keeps them.
  float worldTimeElapsed = 0.0f;
  int framesPlayed = 0;
  int framesToCalculatePlaytime = 0;
  int64_t timePlayed = 0;  // milliseconds
  int maxConcurrentUnitCount = 0;
  int totalEndGameConcurrentUnitCount = 0;

 private:
  PlayerStats playerStats[GameSettings::maxSlots];
  int factionCount = 0;
  int thisFactionIndex = 0;
  std::string description;
  std::string techName;
};

}  // namespace Game
}  // namespace Vrell
