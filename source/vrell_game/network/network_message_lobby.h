// The small fixed-size kinds that open a connection, keep it alive, run the lobby and carry chat:
// the handshake, the ping, readiness, leaving, a chat line, a client's lobby change request, the
// host's slot assignment and the loading progress of a match.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "network/network_message_record.h"

namespace Vrell {
namespace Game {

// The host's answer in the handshake's gameState; a client sends nmgstOk.
enum NetworkGameStateType : int8_t {
  nmgstInvalid = 0,
  nmgstOk = 1,
  nmgstNoSlots = 2,
};

#pragma pack(push, 1)
struct NetworkMessageIntroRecord {
  int8_t messageType;
  int32_t sessionId;
  char versionString[128];
  char name[32];
  int16_t playerIndex;
  int8_t gameState;
  uint32_t externalIp;
  uint32_t ftpPort;
  char language[60];
  int8_t gameInProgress;
  char playerUUID[60];
};
struct NetworkMessagePingRecord {
  int8_t messageType;
  int32_t pingFrequency;
  int64_t pingTime;
};
struct NetworkMessageReadyRecord {
  int8_t messageType;
  uint32_t checksum;
};
struct NetworkMessageQuitRecord {
  int8_t messageType;
};
struct NetworkMessageTextRecord {
  int8_t messageType;
  char text[500];
  int8_t teamIndex;
  int8_t playerIndex;
  char targetLanguage[60];
};
struct SwitchSetupRequestRecord {
  int8_t messageType;
  char selectedFactionName[256];
  int8_t currentFactionIndex;
  int8_t toFactionIndex;
  int8_t toTeam;
  char networkPlayerName[80];
  int8_t networkPlayerStatus;
  int8_t switchFlags;
  char language[60];
};
struct PlayerIndexMessageRecord {
  int8_t messageType;
  int16_t playerIndex;
};
struct NetworkMessageLoadingStatusRecord {
  int8_t messageType;
  uint32_t status;
};
#pragma pack(pop)

class NetworkMessageIntro : public NetworkMessageRecord<NetworkMessageIntroRecord> {
 public:
  // Type 255, session -1, player index -1, every text empty.
  NetworkMessageIntro();
  NetworkMessageIntro(int32_t sessionId, const std::string &versionString, const std::string &name,
                      int playerIndex, NetworkGameStateType gameState, uint32_t externalIp,
                      uint32_t ftpPort, const std::string &language, int gameInProgress,
                      const std::string &playerUUID);

  int32_t getSessionId() const { return data.sessionId; }
  std::string getVersionString() const { return getTextField(data.versionString); }
  std::string getName() const { return getTextField(data.name); }
  int getPlayerIndex() const { return data.playerIndex; }
  NetworkGameStateType getGameState() const {
    return static_cast<NetworkGameStateType>(data.gameState);
  }
  uint32_t getExternalIp() const { return data.externalIp; }
  uint32_t getFtpPort() const { return data.ftpPort; }
  std::string getLanguage() const { return getTextField(data.language); }
  int getGameInProgress() const { return data.gameInProgress; }
  std::string getPlayerUUID() const { return getTextField(data.playerUUID); }

  // One line, "messageType = 1 sessionId = ..." through " playerUUID = ...".
  std::string toString() const;

  // Both print the text form on the console with the verbose switch, once the packed record is
  // read.
  bool receive(Shared::Platform::Socket *socket) override;
  bool unpackMessage(const unsigned char *buf) override;
};

class NetworkMessagePing : public NetworkMessageRecord<NetworkMessagePingRecord> {
 public:
  NetworkMessagePing();
  NetworkMessagePing(int32_t pingFrequency, int64_t pingTime);

  int32_t getPingFrequency() const { return data.pingFrequency; }
  int64_t getPingTime() const { return data.pingTime; }
  // The receiver's clock (seconds since 1970) when the ping arrived; never sent.
  int64_t getPingReceivedLocalTime() const { return pingReceivedLocalTime; }

  bool receive(Shared::Platform::Socket *socket) override;

 private:
  int64_t pingReceivedLocalTime = 0;
};

class NetworkMessageReady : public NetworkMessageRecord<NetworkMessageReadyRecord> {
 public:
  NetworkMessageReady();
  explicit NetworkMessageReady(uint32_t checksum);

  uint32_t getChecksum() const { return data.checksum; }
};

class NetworkMessageQuit : public NetworkMessageRecord<NetworkMessageQuitRecord> {
 public:
  NetworkMessageQuit();
};

class NetworkMessageText : public NetworkMessageRecord<NetworkMessageTextRecord> {
 public:
  // The longest chat line carried.
  static constexpr std::size_t maxTextLength = sizeof(NetworkMessageTextRecord::text) - 1;

  NetworkMessageText();
  // A longer text is cut to maxTextLength characters (with a warning in the network debug log).
  NetworkMessageText(const std::string &text, int teamIndex, int playerIndex,
                     const std::string &targetLanguage);

  std::string getText() const { return getTextField(data.text); }
  int getTeamIndex() const { return data.teamIndex; }
  int getPlayerIndex() const { return data.playerIndex; }
  std::string getTargetLanguage() const { return getTextField(data.targetLanguage); }
};

class SwitchSetupRequest : public NetworkMessageRecord<SwitchSetupRequestRecord> {
 public:
  // Indexes and team -1, status and flags 0, texts empty.
  SwitchSetupRequest();
  SwitchSetupRequest(const std::string &selectedFactionName, int currentFactionIndex,
                     int toFactionIndex, int toTeam, const std::string &networkPlayerName,
                     int networkPlayerStatus, int switchFlags, const std::string &language);

  std::string getSelectedFactionName() const { return getTextField(data.selectedFactionName); }
  int getCurrentFactionIndex() const { return data.currentFactionIndex; }
  int getToFactionIndex() const { return data.toFactionIndex; }
  int getToTeam() const { return data.toTeam; }
  std::string getNetworkPlayerName() const { return getTextField(data.networkPlayerName); }
  int getNetworkPlayerStatus() const { return data.networkPlayerStatus; }
  // The lobbies choose and read the bits; the network carries them unchanged.
  int getSwitchFlags() const { return data.switchFlags; }
  std::string getLanguage() const { return getTextField(data.language); }

  // Both print the player name on the console with the verbose switch.
  bool receive(Shared::Platform::Socket *socket) override;
  void send(Shared::Platform::Socket *socket) override;
};

class PlayerIndexMessage : public NetworkMessageRecord<PlayerIndexMessageRecord> {
 public:
  explicit PlayerIndexMessage(int playerIndex = -1);

  int getPlayerIndex() const { return data.playerIndex; }
};

class NetworkMessageLoadingStatus : public NetworkMessageRecord<NetworkMessageLoadingStatusRecord> {
 public:
  explicit NetworkMessageLoadingStatus(uint32_t status = 0);

  // The bit of a slot (0 to 7) whose player is connected.
  static constexpr uint32_t connectedBit(int slot) { return 1u << slot; }
  // The bit of a slot whose player has finished loading. Peers skip 0x800: slot 3's bit is
  // 0x1000.
  static constexpr uint32_t loadedBit(int slot) {
    return slot < 3 ? 0x100u << slot : 0x200u << slot;
  }

  uint32_t getStatus() const { return data.status; }
};

static_assert(NetworkMessageLoadingStatus::loadedBit(0) == 0x100);
static_assert(NetworkMessageLoadingStatus::loadedBit(2) == 0x400);
static_assert(NetworkMessageLoadingStatus::loadedBit(3) == 0x1000);
static_assert(NetworkMessageLoadingStatus::loadedBit(7) == 0x10000);

}  // namespace Game
}  // namespace Vrell
