/*
 * Fills, checks and prints the small lobby messages, each one packed record that the template base
 * receives and sends. A sender uses the constructor with arguments, which sets the type byte
 * through the base and copies the values into the record. A receiver starts from an empty message
 * and lets receive or unpackMessage overwrite the record. Overrides here call the base step and
 * add a console line or a time stamp around it. Numbers are narrowed to their field's width, and
 * texts go through setTextField.
 */
#include "network/network_message_lobby.h"

#include <cstdio>

#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

// The format string and the packed struct describe the same bytes twice. These checks stop the
// build when a field changes in one of them only; the ready record, for example, is 1 + 4 = 5
// bytes on both sides.
static_assert(sizeof(NetworkMessageIntroRecord) == rawSizeOfFormat(NetworkFormat::intro));
static_assert(sizeof(NetworkMessagePingRecord) == rawSizeOfFormat(NetworkFormat::ping));
static_assert(sizeof(NetworkMessageReadyRecord) == rawSizeOfFormat(NetworkFormat::ready));
static_assert(sizeof(NetworkMessageQuitRecord) == rawSizeOfFormat(NetworkFormat::quit));
static_assert(sizeof(NetworkMessageTextRecord) == rawSizeOfFormat(NetworkFormat::text));
static_assert(sizeof(SwitchSetupRequestRecord) ==
              rawSizeOfFormat(NetworkFormat::switchSetupRequest));
static_assert(sizeof(PlayerIndexMessageRecord) == rawSizeOfFormat(NetworkFormat::playerIndex));
static_assert(sizeof(NetworkMessageLoadingStatusRecord) ==
              rawSizeOfFormat(NetworkFormat::loadingStatus));

// Only reports; the cutting itself is done by setTextField. maxLength leaves out the terminator,
// so a text of exactly maxLength characters gives no warning.
void warnIfTextCut(const std::string &text, std::size_t maxLength) {
  if (text.size() > maxLength && SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             "WARNING / ERROR - text [%s] length = %d, max = %d", text.c_str(),
                             static_cast<int>(text.size()), static_cast<int>(maxLength));
  }
}

// The base zeroes the record, so only the fields whose empty value needs stating are set. The
// indexes take -1 because 0 is a real slot.
NetworkMessageIntro::NetworkMessageIntro()
    : NetworkMessageRecord(NetworkFormat::intro, emptyMessageType) {
  data.sessionId = -1;
  data.playerIndex = -1;
  data.gameState = nmgstInvalid;
}

NetworkMessageIntro::NetworkMessageIntro(int32_t sessionId, const std::string &versionString,
                                         const std::string &name, int playerIndex,
                                         NetworkGameStateType gameState, uint32_t externalIp,
                                         uint32_t ftpPort, const std::string &language,
                                         int gameInProgress, const std::string &playerUUID)
    : NetworkMessageRecord(NetworkFormat::intro, nmtIntro) {
  data.sessionId = sessionId;
  setTextField(data.versionString, versionString);
  setTextField(data.name, name);
  // Travels in 16 bits; -1 for no slot survives the narrowing.
  data.playerIndex = static_cast<int16_t>(playerIndex);
  data.gameState = gameState;
  data.externalIp = externalIp;
  data.ftpPort = ftpPort;
  setTextField(data.language, language);
  data.gameInProgress = static_cast<int8_t>(gameInProgress);
  setTextField(data.playerUUID, playerUUID);
}

// std::to_string promotes the 8-bit fields to int, so type 1 prints as the digit 1 and not as a
// control character.
std::string NetworkMessageIntro::toString() const {
  return "messageType = " + std::to_string(data.messageType) +
         " sessionId = " + std::to_string(data.sessionId) +
         " versionString = " + getVersionString() + " name = " + getName() +
         " playerIndex = " + std::to_string(data.playerIndex) +
         " gameState = " + std::to_string(data.gameState) +
         " externalIp = " + std::to_string(data.externalIp) +
         " ftpPort = " + std::to_string(data.ftpPort) + " language = " + getLanguage() +
         " gameInProgress = " + std::to_string(data.gameInProgress) +
         " playerUUID = " + getPlayerUUID();
}

bool NetworkMessageIntro::receive(Shared::Platform::Socket *socket) {
  // The base has to run first: the line below prints the record it fills. The print does not look
  // at result, so after a failed receive it shows whatever the record then holds.
  const bool result = NetworkMessageRecord::receive(socket);
  if (!useOldProtocol() && SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("%s\n", toString().c_str());
  }
  return result;
}

// Has its own print, which does not depend on useOldProtocol() as the one in receive does.
bool NetworkMessageIntro::unpackMessage(const unsigned char *buf) {
  const bool result = NetworkMessageRecord::unpackMessage(buf);
  if (SystemFlags::VERBOSE_MODE_ENABLED) std::printf("%s\n", toString().c_str());
  return result;
}

NetworkMessagePing::NetworkMessagePing() : NetworkMessageRecord(NetworkFormat::ping, nmtPing) {}

NetworkMessagePing::NetworkMessagePing(int32_t pingFrequency, int64_t pingTime)
    : NetworkMessageRecord(NetworkFormat::ping, nmtPing) {
  data.pingFrequency = pingFrequency;
  data.pingTime = pingTime;
}

// The stamp is taken after the base returns, so time spent waiting for the bytes comes before it.
// It is in whole seconds and is set after a failed receive too, so the result has to be checked
// before the stamp is used.
bool NetworkMessagePing::receive(Shared::Platform::Socket *socket) {
  const bool result = NetworkMessageRecord::receive(socket);
  pingReceivedLocalTime = static_cast<int64_t>(std::time(nullptr));
  return result;
}

NetworkMessageReady::NetworkMessageReady() : NetworkMessageRecord(NetworkFormat::ready, nmtReady) {}

NetworkMessageReady::NetworkMessageReady(uint32_t checksum)
    : NetworkMessageRecord(NetworkFormat::ready, nmtReady) {
  data.checksum = checksum;
}

NetworkMessageQuit::NetworkMessageQuit() : NetworkMessageRecord(NetworkFormat::quit, nmtQuit) {}

NetworkMessageText::NetworkMessageText() : NetworkMessageRecord(NetworkFormat::text, nmtText) {}

NetworkMessageText::NetworkMessageText(const std::string &text, int teamIndex, int playerIndex,
                                       const std::string &targetLanguage)
    : NetworkMessageRecord(NetworkFormat::text, nmtText) {
  // Must look at the caller's text, since the field holds only the cut one afterwards. The field
  // has 500 bytes, so a text of 500 characters is logged with length = 500, max = 499.
  warnIfTextCut(text, maxTextLength);
  setTextField(data.text, text);
  // Team and player index travel as signed bytes: -1 to 127 arrive unchanged, larger values do
  // not.
  data.teamIndex = static_cast<int8_t>(teamIndex);
  data.playerIndex = static_cast<int8_t>(playerIndex);
  setTextField(data.targetLanguage, targetLanguage);
}

// Index 0 and team 0 are real choices, so an empty request needs -1 to differ from one that names
// them.
SwitchSetupRequest::SwitchSetupRequest()
    : NetworkMessageRecord(NetworkFormat::switchSetupRequest, nmtSwitchSetupRequest) {
  data.currentFactionIndex = -1;
  data.toFactionIndex = -1;
  data.toTeam = -1;
}

SwitchSetupRequest::SwitchSetupRequest(const std::string &selectedFactionName,
                                       int currentFactionIndex, int toFactionIndex, int toTeam,
                                       const std::string &networkPlayerName,
                                       int networkPlayerStatus, int switchFlags,
                                       const std::string &language)
    : NetworkMessageRecord(NetworkFormat::switchSetupRequest, nmtSwitchSetupRequest) {
  setTextField(data.selectedFactionName, selectedFactionName);
  data.currentFactionIndex = static_cast<int8_t>(currentFactionIndex);
  data.toFactionIndex = static_cast<int8_t>(toFactionIndex);
  data.toTeam = static_cast<int8_t>(toTeam);
  setTextField(data.networkPlayerName, networkPlayerName);
  // Status and flags keep their low byte only, so a new switch flag has to fit in the eight bits
  // of the field.
  data.networkPlayerStatus = static_cast<int8_t>(networkPlayerStatus);
  data.switchFlags = static_cast<int8_t>(switchFlags);
  setTextField(data.language, language);
}

bool SwitchSetupRequest::receive(Shared::Platform::Socket *socket) {
  // Received before printing, so the console shows the name that came in and not the one held
  // before.
  const bool result = NetworkMessageRecord::receive(socket);
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " data.networkPlayerName [%s]\n",
                KORVANE_LOCATION_ARGS, getNetworkPlayerName().c_str());
  }
  return result;
}

// Prints before the base sends, so the line appears even when the sending then fails.
void SwitchSetupRequest::send(Shared::Platform::Socket *socket) {
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_NO_COLON_FORMAT " data.networkPlayerName [%s]\n",
                KORVANE_LOCATION_ARGS, getNetworkPlayerName().c_str());
  }
  NetworkMessageRecord::send(socket);
}

// The default argument of -1 makes the empty message for receiving; a slot number makes the one to
// send.
PlayerIndexMessage::PlayerIndexMessage(int playerIndex)
    : NetworkMessageRecord(NetworkFormat::playerIndex, nmtPlayerIndexMessage) {
  data.playerIndex = static_cast<int16_t>(playerIndex);
}

// The status is a set of bits built with connectedBit and loadedBit. Slots 0 and 3 connected with
// only slot 0 loaded gives 0x1 + 0x8 + 0x100 = 0x109.
NetworkMessageLoadingStatus::NetworkMessageLoadingStatus(uint32_t status)
    : NetworkMessageRecord(NetworkFormat::loadingStatus, nmtLoadingStatus) {
  data.status = status;
}

}  // namespace Game
}  // namespace Vrell
