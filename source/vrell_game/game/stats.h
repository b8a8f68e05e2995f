// What happened in one match, per player: who played which faction type under which control, on
// which team and in which colour, what each player killed, lost, produced and harvested, and who
// won; for the match its description, play time and unit counts. The world owns one record for
// the length of the match; it fills the players when the factions are made, unit and world code
// count into it, and a copy goes to the end-of-game screen.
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

// The language key that names a control in the statistics, null for a control without a name.
const char *controlKey(ControlType control);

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

  // The player's line of the match report: name, control (with the resource multiplier where a
  // computer plays), faction, team, victory and counts. A control that has no name shows empty
  // after "Error control = <control>\n" on standard output.
  std::string getStats() const;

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
  // The player's network connection went before the match ended, at this count of play-time
  // updates (-1: never).
  bool playerLeftBeforeEnd = false;
  int timePlayerLeft = -1;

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
  // The personality type of an observer's faction: its report line says so.
  static constexpr int observerPersonalityType = 1;

  // A new match: every player record starts afresh.
  void init(int factionCount, int thisFactionIndex, const std::string &description,
            const std::string &techName) {
    for (PlayerStats &player : playerStats) player = PlayerStats();
    this->factionCount = factionCount;
    this->thisFactionIndex = thisFactionIndex;
    this->description = description;
    this->techName = techName;
  }

  // The counts. Callers pass faction indices 0 to 7.

  // One more death for the faction when countDeath, the dead unit type's
  // "count-unit-death-in-stats", is set.
  void die(int diedFactionIndex, bool countDeath) {
    if (countDeath) playerStats[diedFactionIndex].addDeath();
  }
  int getDeaths(int factionIndex) const { return playerStats[factionIndex].getDeaths(); }
  // One more unit produced by the faction when countProduction, the new unit type's
  // "count-unit-production-in-stats", is set.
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
  int getResourcesHarvested(int factionIndex) const {
    return playerStats[factionIndex].getResourcesHarvested();
  }
  void setVictorious(int factionIndex) { playerStats[factionIndex].victory = true; }
  bool getVictory(int factionIndex) const { return playerStats[factionIndex].victory; }

  // The players' identity, filled when the factions are made.
  void setControl(int factionIndex, ControlType value) {
    playerStats[factionIndex].control = value;
  }
  ControlType getControl(int factionIndex) const { return playerStats[factionIndex].control; }
  void setResourceMultiplier(int factionIndex, float value) {
    playerStats[factionIndex].resourceMultiplier = value;
  }
  float getResourceMultiplier(int factionIndex) const {
    return playerStats[factionIndex].resourceMultiplier;
  }
  void setFactionTypeName(int factionIndex, const std::string &value) {
    playerStats[factionIndex].factionTypeName = value;
  }
  const std::string &getFactionTypeName(int factionIndex) const {
    return playerStats[factionIndex].factionTypeName;
  }
  void setPersonalityType(int factionIndex, int value) {
    playerStats[factionIndex].personalityType = value;
  }
  int getPersonalityType(int factionIndex) const {
    return playerStats[factionIndex].personalityType;
  }
  void setTeam(int factionIndex, int value) { playerStats[factionIndex].teamIndex = value; }
  int getTeam(int factionIndex) const { return playerStats[factionIndex].teamIndex; }
  void setPlayerName(int factionIndex, const std::string &value) {
    playerStats[factionIndex].playerName = value;
  }
  const std::string &getPlayerName(int factionIndex) const {
    return playerStats[factionIndex].playerName;
  }
  void setPlayerColor(int factionIndex, const Shared::Graphics::Vec3f &value) {
    playerStats[factionIndex].playerColor = value;
  }
  const Shared::Graphics::Vec3f &getPlayerColor(int factionIndex) const {
    return playerStats[factionIndex].playerColor;
  }
  // A network player who left: marked with the play-time count of that moment.
  void setPlayerLeftBeforeEnd(int factionIndex, bool value) {
    playerStats[factionIndex].playerLeftBeforeEnd = value;
  }
  bool getPlayerLeftBeforeEnd(int factionIndex) const {
    return playerStats[factionIndex].playerLeftBeforeEnd;
  }
  void setTimePlayerLeft(int factionIndex, int value) {
    playerStats[factionIndex].timePlayerLeft = value;
  }
  int getTimePlayerLeft(int factionIndex) const { return playerStats[factionIndex].timePlayerLeft; }

  // factionIndex 0 to 7.
  PlayerStats *getPlayer(int factionIndex) { return &playerStats[factionIndex]; }
  const PlayerStats *getPlayer(int factionIndex) const { return &playerStats[factionIndex]; }
  int getFactionCount() const { return factionCount; }
  int getThisFactionIndex() const { return thisFactionIndex; }
  const std::string &getDescription() const { return description; }
  const std::string &getTechName() const { return techName; }

  // The match counters, refreshed by the game while it runs.
  // One more program update that ran world updates: the play-time count.
  void addFramesToCalculatePlaytime() { ++framesToCalculatePlaytime; }
  int getFramesToCalculatePlaytime() const { return framesToCalculatePlaytime; }
  void setWorldTimeElapsed(float value) { worldTimeElapsed = value; }
  float getWorldTimeElapsed() const { return worldTimeElapsed; }
  void setFramesPlayed(int value) { framesPlayed = value; }
  int getFramesPlayed() const { return framesPlayed; }
  void setMaxConcurrentUnitCount(int value) { maxConcurrentUnitCount = value; }
  int getMaxConcurrentUnitCount() const { return maxConcurrentUnitCount; }
  void setTotalEndGameConcurrentUnitCount(int value) { totalEndGameConcurrentUnitCount = value; }
  int getTotalEndGameConcurrentUnitCount() const { return totalEndGameConcurrentUnitCount; }
  // Set by nothing in a match; a loaded saved game carries it.
  void setTimePlayed(int64_t value) { timePlayed = value; }
  int64_t getTimePlayed() const { return timePlayed; }
  // The match ran on a headless host.
  void setIsMasterserverMode(bool value) { isMasterserverMode = value; }
  bool getIsMasterserverMode() const { return isMasterserverMode; }

  // The match report: description, faction count, play time in whole minutes, unit counts and
  // one line per player of the match.
  std::string getStats() const;

  // Saved games: "Stats" with eight "Player" children under node, and back. The loader takes
  // the first "Stats" child; every attribute it lists is required, and a value that does not
  // parse, or a faction count, local faction or team that would index past the players,
  // throws before any record changes.
  void saveGame(Shared::Xml::XmlNode *node) const;
  void loadGame(const Shared::Xml::XmlNode *node);

 private:
  PlayerStats playerStats[GameSettings::maxSlots];
  std::string description;
  int factionCount = 0;
  int thisFactionIndex = 0;
  // The world's time of day at the last refresh.
  float worldTimeElapsed = 0.0f;
  // The world frame count at the last refresh.
  int framesPlayed = 0;
  // Program updates that ran at least one world update.
  int framesToCalculatePlaytime = 0;
  int64_t timePlayed = 0;
  // Units alive: the most at one refresh, and at the last one.
  int maxConcurrentUnitCount = 0;
  int totalEndGameConcurrentUnitCount = 0;
  bool isMasterserverMode = false;
  std::string techName;
};

}  // namespace Game
}  // namespace Vrell
