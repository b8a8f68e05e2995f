// The setup of one match: which map, tileset, tech tree and scenario are played and, for each of
// the eight slots, its faction type, controller, player, team, start location and resource
// multiplier. A plain value: the lobbies, scenarios, the network layer, the game and saved games
// copy it whole.
#pragma once

#include <cstdint>
#include <string>

namespace Vrell {
namespace Game {

// Who controls a slot. The numbers travel in settings files, network messages and saved games.
enum ControlType : int32_t {
  ctClosed = 0,
  ctCpuEasy = 1,
  ctCpu = 2,
  ctCpuUltra = 3,
  ctCpuMega = 4,
  ctNetwork = 5,
  ctNetworkUnassigned = 6,
  ctHuman = 7,
  ctNetworkCpuEasy = 8,
  ctNetworkCpu = 9,
  ctNetworkCpuUltra = 10,
  ctNetworkCpuMega = 11,
};

class GameSettings {
 public:
  // Eight players: a map file holds at most eight start locations.
  static constexpr int maxSlots = 8;
  // The network player status of a player who left, whose faction the computer took over.
  static constexpr int32_t npstDisconnected = 4;
  // flagTypes1: every team starts with the whole map explored.
  static constexpr uint32_t ft1ExploredMap = 0x01;

  // Put before the names of the slots whose player left; the match sets it when it starts.
  static std::string aiPlayerNamePrefix;

  GameSettings();

  const std::string &getDescription() const { return description; }
  const std::string &getMap() const { return map; }
  const std::string &getTileset() const { return tileset; }
  const std::string &getTech() const { return tech; }
  const std::string &getScenario() const { return scenario; }
  const std::string &getScenarioDir() const { return scenarioDir; }
  int getThisFactionIndex() const { return thisFactionIndex; }
  int getFactionCount() const { return factionCount; }
  bool getDefaultUnits() const { return defaultUnits; }
  bool getDefaultResources() const { return defaultResources; }
  bool getDefaultVictoryConditions() const { return defaultVictoryConditions; }
  bool getFogOfWar() const { return fogOfWar; }
  int getPathFinderType() const { return pathFinderType; }
  uint32_t getFlagTypes1() const { return flagTypes1; }
  int getMapFilterIndex() const { return mapFilterIndex; }
  bool getAllowObservers() const { return allowObservers; }
  bool getEnableObserverModeAtEndGame() const { return enableObserverModeAtEndGame; }
  int getAiAcceptSwitchTeamPercentChance() const { return aiAcceptSwitchTeamPercentChance; }
  int getFallbackCpuMultiplier() const { return fallbackCpuMultiplier; }
  bool getEnableServerControlledAI() const { return enableServerControlledAI; }
  int getNetworkFramePeriod() const { return networkFramePeriod; }
  bool getNetworkPauseGameForLaggedClients() const { return networkPauseGameForLaggedClients; }

  void setDescription(const std::string &value) { description = value; }
  void setMap(const std::string &value) { map = value; }
  void setTileset(const std::string &value) { tileset = value; }
  void setTech(const std::string &value) { tech = value; }
  void setScenario(const std::string &value) { scenario = value; }
  void setScenarioDir(const std::string &value) { scenarioDir = value; }
  void setThisFactionIndex(int value) { thisFactionIndex = value; }
  void setFactionCount(int value) { factionCount = value; }
  void setDefaultUnits(bool value) { defaultUnits = value; }
  void setDefaultResources(bool value) { defaultResources = value; }
  void setDefaultVictoryConditions(bool value) { defaultVictoryConditions = value; }
  void setFogOfWar(bool value) { fogOfWar = value; }
  void setPathFinderType(int value) { pathFinderType = value; }
  void setFlagTypes1(uint32_t value) { flagTypes1 = value; }
  void setMapFilterIndex(int value) { mapFilterIndex = value; }
  void setAllowObservers(bool value) { allowObservers = value; }
  void setEnableObserverModeAtEndGame(bool value) { enableObserverModeAtEndGame = value; }
  void setAiAcceptSwitchTeamPercentChance(int value) { aiAcceptSwitchTeamPercentChance = value; }
  void setFallbackCpuMultiplier(int value) { fallbackCpuMultiplier = value; }
  void setEnableServerControlledAI(bool value) { enableServerControlledAI = value; }
  void setNetworkFramePeriod(int value) { networkFramePeriod = value; }
  void setNetworkPauseGameForLaggedClients(bool value) { networkPauseGameForLaggedClients = value; }

  // Some slot is controlled over the network, by a player or by nobody yet.
  bool isNetworkGame() const;
  // The match setup as text, one "name = value" line per field (errors and reports).
  std::string toString() const;

  // Per slot: an index above 7 (a negative one included) throws "In [<accessor>] Invalid
  // factionIndex = <index>\n" and changes nothing.
  std::string getFactionTypeName(uint32_t factionIndex) const;
  // The stored name, after aiPlayerNamePrefix when the slot's player has left.
  std::string getNetworkPlayerName(uint32_t factionIndex) const;
  int getNetworkPlayerStatuses(uint32_t factionIndex) const;
  ControlType getFactionControl(uint32_t factionIndex) const;
  int getResourceMultiplierIndex(uint32_t factionIndex) const;
  std::string getNetworkPlayerUUID(uint32_t factionIndex) const;
  int getTeam(uint32_t factionIndex) const;
  int getStartLocationIndex(uint32_t factionIndex) const;

  void setFactionTypeName(uint32_t factionIndex, const std::string &value);
  void setNetworkPlayerName(uint32_t factionIndex, const std::string &value);
  void setNetworkPlayerStatuses(uint32_t factionIndex, int value);
  void setFactionControl(uint32_t factionIndex, ControlType value);
  void setResourceMultiplierIndex(uint32_t factionIndex, int value);
  void setNetworkPlayerUUID(uint32_t factionIndex, const std::string &value);
  void setTeam(uint32_t factionIndex, int value);
  void setStartLocationIndex(uint32_t factionIndex, int value);

 private:
  std::string description;
  std::string map;
  std::string tileset;
  std::string tech;
  // Empty when no scenario is played.
  std::string scenario;
  // The path of the scenario's file.
  std::string scenarioDir;
  std::string factionTypeNames[maxSlots];
  std::string networkPlayerNames[maxSlots];
  int32_t networkPlayerStatuses[maxSlots] = {};
  ControlType factionControls[maxSlots] = {};
  // A computer faction's harvest counts (index + 5) / 10 of what it delivers.
  int32_t resourceMultiplierIndex[maxSlots];
  std::string networkPlayerUUID[maxSlots];
  int32_t thisFactionIndex = 0;
  int32_t factionCount = 0;
  int32_t teams[maxSlots] = {};
  // The lobby slot of each faction, which is also its start location on the map.
  int32_t startLocationIndex[maxSlots];
  bool defaultUnits = false;
  bool defaultResources = false;
  bool defaultVictoryConditions = false;
  bool fogOfWar = true;
  // 0, the basic path finder, is the only kind the world accepts.
  int32_t pathFinderType = 0;
  uint32_t flagTypes1 = 0;
  // The lobby's map list filter.
  int32_t mapFilterIndex = 0;
  bool allowObservers = false;
  bool enableObserverModeAtEndGame = false;
  // In percent: how likely a computer player agrees to a team switch.
  int32_t aiAcceptSwitchTeamPercentChance = 30;
  // The resource multiplier of a computer player that takes over a human's faction.
  int32_t fallbackCpuMultiplier = 1;
  bool enableServerControlledAI = true;
  // World frames per network keyframe.
  int32_t networkFramePeriod = 20;
  bool networkPauseGameForLaggedClients = false;
};

}  // namespace Game
}  // namespace Vrell
