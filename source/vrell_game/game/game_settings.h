// The setup of one match: which map, tileset, tech tree and scenario are played and, for each of
// the eight slots, its faction type, controller, player, team, start location and resource
// multiplier. A plain value: the lobbies, scenarios, the network layer, the game and saved games
// copy it whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "global/game_constants.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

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
  // Teams 0 to 7 play; team 8 is the observers'.
  static constexpr int maxTeam = maxSlots;
  // The network player status of a player who left, whose faction the computer took over.
  static constexpr int32_t npstDisconnected = 4;
  // flagTypes1: every team starts with the whole map explored.
  static constexpr uint32_t ft1ExploredMap = 0x01;
  // flagTypes1: players may switch teams during the match.
  static constexpr uint32_t ft1AllowTeamSwitching = 0x02;
  // flagTypes1: players may join the match while it runs.
  static constexpr uint32_t ft1AllowInGameJoinPlayer = 0x04;

  // A faction type's name and the checksum of its files, as peers compare them.
  using FactionCRC = std::pair<std::string, uint32_t>;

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
  int getMapFilterIndex() const { return mapFilterIndex; }
  int getFallbackCpuMultiplier() const { return fallbackCpuMultiplier; }
  bool getDefaultUnits() const { return defaultUnits; }
  bool getDefaultResources() const { return defaultResources; }
  bool getDefaultVictoryConditions() const { return defaultVictoryConditions; }
  bool getFogOfWar() const { return fogOfWar; }
  bool getAllowObservers() const { return allowObservers; }
  bool getEnableObserverModeAtEndGame() const { return enableObserverModeAtEndGame; }
  bool getEnableServerControlledAI() const { return enableServerControlledAI; }
  int getNetworkFramePeriod() const { return networkFramePeriod; }
  bool getNetworkPauseGameForLaggedClients() const { return networkPauseGameForLaggedClients; }
  int getPathFinderType() const { return pathFinderType; }
  uint32_t getFlagTypes1() const { return flagTypes1; }
  uint32_t getMapCRC() const { return mapCRC; }
  uint32_t getTilesetCRC() const { return tilesetCRC; }
  uint32_t getTechCRC() const { return techCRC; }
  const std::vector<FactionCRC> &getFactionCRCList() const { return factionCRCList; }
  int getAiAcceptSwitchTeamPercentChance() const { return aiAcceptSwitchTeamPercentChance; }
  int getMasterserver_admin() const { return masterserver_admin; }
  int getMasterserver_admin_factionIndex() const { return masterserver_admin_factionIndex; }

  void setDescription(const std::string &value) { description = value; }
  void setMap(const std::string &value) { map = value; }
  void setTileset(const std::string &value) { tileset = value; }
  void setTech(const std::string &value) { tech = value; }
  void setScenario(const std::string &value) { scenario = value; }
  void setScenarioDir(const std::string &value) { scenarioDir = value; }
  void setThisFactionIndex(int value) { thisFactionIndex = value; }
  void setFactionCount(int value) { factionCount = value; }
  void setMapFilterIndex(int value) { mapFilterIndex = value; }
  void setFallbackCpuMultiplier(int value) { fallbackCpuMultiplier = value; }
  void setDefaultUnits(bool value) { defaultUnits = value; }
  void setDefaultResources(bool value) { defaultResources = value; }
  void setDefaultVictoryConditions(bool value) { defaultVictoryConditions = value; }
  void setFogOfWar(bool value) { fogOfWar = value; }
  void setAllowObservers(bool value) { allowObservers = value; }
  void setEnableObserverModeAtEndGame(bool value) { enableObserverModeAtEndGame = value; }
  void setEnableServerControlledAI(bool value) { enableServerControlledAI = value; }
  void setNetworkFramePeriod(int value) { networkFramePeriod = value; }
  void setNetworkPauseGameForLaggedClients(bool value) { networkPauseGameForLaggedClients = value; }
  void setPathFinderType(int value) { pathFinderType = value; }
  void setFlagTypes1(uint32_t value) { flagTypes1 = value; }
  void setMapCRC(uint32_t value) { mapCRC = value; }
  void setTilesetCRC(uint32_t value) { tilesetCRC = value; }
  void setTechCRC(uint32_t value) { techCRC = value; }
  void setFactionCRCList(const std::vector<FactionCRC> &value) { factionCRCList = value; }
  void setAiAcceptSwitchTeamPercentChance(int value) { aiAcceptSwitchTeamPercentChance = value; }
  void setMasterserver_admin(int value) { masterserver_admin = value; }
  void setMasterserver_admin_factionIndex(int value) { masterserver_admin_factionIndex = value; }

  // Per slot: an index above 7 (a negative one included) throws "In [<accessor>] Invalid
  // factionIndex = <index>\n" and changes nothing.
  std::string getFactionTypeName(uint32_t factionIndex) const;
  // The stored name, after aiPlayerNamePrefix when the slot's player has left.
  std::string getNetworkPlayerName(uint32_t factionIndex) const;
  int getNetworkPlayerStatuses(uint32_t factionIndex) const;
  std::string getNetworkPlayerLanguages(uint32_t factionIndex) const;
  ControlType getFactionControl(uint32_t factionIndex) const;
  int getResourceMultiplierIndex(uint32_t factionIndex) const;
  std::string getNetworkPlayerUUID(uint32_t factionIndex) const;
  int getTeam(uint32_t factionIndex) const;
  int getStartLocationIndex(uint32_t factionIndex) const;

  void setFactionTypeName(uint32_t factionIndex, const std::string &value);
  void setNetworkPlayerName(uint32_t factionIndex, const std::string &value);
  void setNetworkPlayerStatuses(uint32_t factionIndex, int value);
  void setNetworkPlayerLanguages(uint32_t factionIndex, const std::string &value);
  void setFactionControl(uint32_t factionIndex, ControlType value);
  void setResourceMultiplierIndex(uint32_t factionIndex, int value);
  void setNetworkPlayerUUID(uint32_t factionIndex, const std::string &value);
  void setTeam(uint32_t factionIndex, int value);
  void setStartLocationIndex(uint32_t factionIndex, int value);

  // The lowest faction whose start location is startIndex, -1 when none; a start index above 7
  // throws "In [<accessor>] Invalid startIndex = <index>\n".
  int getFactionIndexForStartLocation(uint32_t startIndex) const;
  // The stored name (never prefixed) of the lowest faction on that start location, "" when none.
  std::string getNetworkPlayerNameByPlayerIndex(int playerIndex) const;
  // Some slot is played over the network: by a player, by nobody yet, or by the computer for a
  // player who left. All eight slots count, whatever the faction count.
  bool isNetworkGame() const;
  // The slots' languages in slot order, each once, empty ones left out; one empty text when no
  // slot has one. Announcements are translated once per entry.
  std::vector<std::string> getUniqueNetworkPlayerLanguages() const;

  // The match setup as text, one "name = value" line per field, for the debug logs.
  std::string toString() const;

  // Saved games: a "GameSettings" child under node, and back from the first one. Saved games
  // travel between players, so the loader reads into a copy: a node it refuses (a missing
  // child or attribute, a value that is no number, a count, faction, team, location or control
  // that would index past the slots) changes nothing. The checksum list and the fallback
  // multiplier are neither saved nor loaded.
  void saveGame(Shared::Xml::XmlNode *node) const;
  void loadGame(const Shared::Xml::XmlNode *node);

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
  std::string networkPlayerLanguages[maxSlots];
  // Set by the lobbies and the network layer; carried by copies and saved games only.
  int32_t networkPlayerGameStatus[maxSlots] = {};
  ControlType factionControls[maxSlots] = {};
  // A computer faction's harvest counts (index + 5) / 10 of what it delivers.
  int32_t resourceMultiplierIndex[maxSlots];
  std::string networkPlayerUUID[maxSlots];
  int32_t thisFactionIndex = 0;
  int32_t factionCount = 0;
  int32_t teams[maxSlots] = {};
  // The lobby slot of each faction, which is also its start location on the map.
  int32_t startLocationIndex[maxSlots];
  // The lobby's map list filter.
  int32_t mapFilterIndex = 0;
  // The resource multiplier index of a computer player that takes over a human's faction.
  int32_t fallbackCpuMultiplier = 1;
  bool defaultUnits = false;
  bool defaultResources = false;
  bool defaultVictoryConditions = false;
  bool fogOfWar = true;
  bool allowObservers = false;
  bool enableObserverModeAtEndGame = false;
  bool enableServerControlledAI = false;
  // World frames per network keyframe.
  int32_t networkFramePeriod = GameConstants::networkFramePeriod;
  bool networkPauseGameForLaggedClients = false;
  // 0, the basic path finder, is the only kind the world accepts.
  int32_t pathFinderType = 0;
  uint32_t flagTypes1 = 0;
  uint32_t mapCRC = 0;
  uint32_t tilesetCRC = 0;
  uint32_t techCRC = 0;
  std::vector<FactionCRC> factionCRCList;
  // In percent: how likely a computer player agrees to a team switch.
  int32_t aiAcceptSwitchTeamPercentChance = 30;
  // The session id of the client that administers a headless host, and its faction; -1: none.
  int32_t masterserver_admin = -1;
  int32_t masterserver_admin_factionIndex = -1;
};

}  // namespace Game
}  // namespace Vrell
