// A whole match setup between host and clients: type 4 starts the match (or asks the host to),
// type 12 carries the lobby's current setup after each change. Both share one record; only the
// type byte differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/game_settings.h"
#include "network/network_message_record.h"

namespace Vrell {
namespace Game {

#pragma pack(push, 1)
struct NetworkMessageLaunchRecord {
  // The faction checksums a setup carries: the rest of a longer list stays behind.
  static constexpr int maxFactionCRCCount = 20;
  static constexpr int slots = GameSettings::maxSlots;

  int8_t messageType;
  char description[256];
  char map[60];
  char tileset[60];
  char tech[60];
  char factionTypeNames[slots][60];
  char networkPlayerNames[slots][60];
  int32_t networkPlayerStatuses[slots];
  char networkPlayerLanguages[slots][60];
  uint32_t mapCRC;
  uint32_t tilesetCRC;
  uint32_t techCRC;
  char factionNameList[maxFactionCRCCount][60];
  uint32_t factionCRCList[maxFactionCRCCount];
  int8_t factionControls[slots];
  int8_t resourceMultiplierIndex[slots];
  int8_t thisFactionIndex;
  int8_t factionCount;
  int8_t teams[slots];
  int8_t startLocationIndex[slots];
  int8_t defaultResources;
  int8_t defaultUnits;
  int8_t defaultVictoryConditions;
  int8_t fogOfWar;
  int8_t allowObservers;
  int8_t enableObserverModeAtEndGame;
  int8_t enableServerControlledAI;
  // Unsigned: periods up to 255 world frames.
  uint8_t networkFramePeriod;
  int8_t networkPauseGameForLaggedClients;
  int8_t pathFinderType;
  uint32_t flagTypes1;
  int8_t aiAcceptSwitchTeamPercentChance;
  int8_t fallbackCpuMultiplier;
  int32_t masterserver_admin;
  int32_t masterserver_admin_factionIndex;
  char scenario[256];
  char networkPlayerUUID[slots][60];
};
#pragma pack(pop)

class NetworkMessageLaunch : public NetworkMessageRecord<NetworkMessageLaunchRecord> {
 public:
  // The highest resource multiplier index, (44 + 5) / 10 = 4.9 times the harvest.
  static constexpr int maxResourceMultiplierIndex = 44;

  // Type 255, texts empty, checksums 0, fallback multiplier 10, no administrator.
  NetworkMessageLaunch();
  // The record of the setup; messageType is nmtLaunch or nmtBroadCastSetup. The 8-bit fields
  // take the low byte of the setup's values.
  NetworkMessageLaunch(const GameSettings *gameSettings, int8_t messageType);

  // Writes the record into the setup. A record that no peer builds (see receive) is refused
  // before anything is written: false, the setup untouched.
  bool buildGameSettings(GameSettings *gameSettings) const;

  std::string getDescription() const { return getTextField(data.description); }
  std::string getMap() const { return getTextField(data.map); }
  std::string getTileset() const { return getTextField(data.tileset); }
  std::string getTech() const { return getTextField(data.tech); }
  std::string getScenario() const { return getTextField(data.scenario); }
  std::string getFactionTypeName(int slot) const;
  int getFactionCount() const { return data.factionCount; }
  int getThisFactionIndex() const { return data.thisFactionIndex; }
  int getNetworkFramePeriod() const { return data.networkFramePeriod; }
  int getPathFinderType() const { return data.pathFinderType; }
  uint32_t getMapCRC() const { return data.mapCRC; }
  uint32_t getTilesetCRC() const { return data.tilesetCRC; }
  uint32_t getTechCRC() const { return data.techCRC; }
  // The record as it lies, for the checks of the layout and the fuzz harness.
  const NetworkMessageLaunchRecord &getRecord() const { return data; }

  // Reads the whole message; a record that holds what no peer builds (a count, slot, team,
  // location, control or multiplier that would index past its table, a frame period of 0, or a
  // content name that would reach another folder) is logged with its field and value and gives
  // false, as a message that did not arrive.
  bool receive(Shared::Platform::Socket *socket) override;

  // "" when the record is one a peer builds, else "<field> = <value>".
  std::string findRefusedField() const;
};

}  // namespace Game
}  // namespace Vrell
