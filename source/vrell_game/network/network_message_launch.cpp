/*
 * Copies a match setup between GameSettings and a fixed-size launch record, and judges a received
 * one before it is used. When sending, the constructor fills the record from the settings; when
 * receiving, receive reads it, findRefusedField looks for the first unacceptable value, and
 * buildGameSettings writes the fields back. The per-slot arrays use the same slot numbers on both
 * sides. A new field needs its place in the record, the constructor and buildGameSettings, and a
 * check in findRefusedField if its values are limited.
 */
#include "network/network_message_launch.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "util/path_names.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

static_assert(sizeof(NetworkMessageLaunchRecord) == rawSizeOfFormat(NetworkFormat::launch));
// The offsets the peers agree on.
static_assert(offsetof(NetworkMessageLaunchRecord, factionNameList) == 1921);
// The size check alone would still pass if two fields changed places; fixed offsets along the
// record catch fields that move across them.
static_assert(offsetof(NetworkMessageLaunchRecord, factionControls) == 3201);
static_assert(offsetof(NetworkMessageLaunchRecord, networkFramePeriod) == 3242);
static_assert(offsetof(NetworkMessageLaunchRecord, masterserver_admin) == 3251);
static_assert(offsetof(NetworkMessageLaunchRecord, networkPlayerUUID) == 3515);

namespace {

constexpr int slots = NetworkMessageLaunchRecord::slots;

// A content name of the setup becomes part of the receiver's folder searches.
bool isContentName(const std::string &name) {
  // An empty name counts as a field left unset and passes; any other has to satisfy
  // isPlainFolderName.
  return name.empty() || Shared::Util::isPlainFolderName(name);
}

// The text that names a refusal in the log, such as "networkFramePeriod = 0"; the slot form below
// gives "teams[3] = -1".
std::string refusedValue(const char *field, int value) {
  return std::string(field) + " = " + std::to_string(value);
}

std::string refusedSlotValue(const char *field, int slot, int value) {
  return std::string(field) + "[" + std::to_string(slot) + "] = " + std::to_string(value);
}

}  // namespace

NetworkMessageLaunch::NetworkMessageLaunch()
    : NetworkMessageRecord(NetworkFormat::launch, emptyMessageType) {
  // These values hold until a receive overwrites the record. The admin's faction index starts at
  // -1, the one negative value that findRefusedField lets through for it.
  data.fallbackCpuMultiplier = 10;
  data.masterserver_admin = -1;
  data.masterserver_admin_factionIndex = -1;
}

NetworkMessageLaunch::NetworkMessageLaunch(const GameSettings *gameSettings, int8_t messageType)
    : NetworkMessageRecord(NetworkFormat::launch, messageType) {
  data.mapCRC = gameSettings->getMapCRC();
  data.tilesetCRC = gameSettings->getTilesetCRC();
  data.techCRC = gameSettings->getTechCRC();

  const std::vector<GameSettings::FactionCRC> &factionCRCs = gameSettings->getFactionCRCList();
  // Stops at whichever ends first, the settings' list or the record's table: pairs beyond
  // maxFactionCRCCount are not sent. A name and its checksum share an index, by which the receiver
  // pairs them again.
  for (std::size_t i = 0;
       i < factionCRCs.size() && i < NetworkMessageLaunchRecord::maxFactionCRCCount; ++i) {
    setTextField(data.factionNameList[i], factionCRCs[i].first);
    data.factionCRCList[i] = factionCRCs[i].second;
  }

  setTextField(data.description, gameSettings->getDescription());
  setTextField(data.map, gameSettings->getMap());
  setTextField(data.tileset, gameSettings->getTileset());
  setTextField(data.tech, gameSettings->getTech());
  setTextField(data.scenario, gameSettings->getScenario());
  // The int8_t fields hold -128 to 127; a setting outside that range would change its value on the
  // way into the record.
  data.thisFactionIndex = static_cast<int8_t>(gameSettings->getThisFactionIndex());
  data.factionCount = static_cast<int8_t>(gameSettings->getFactionCount());
  data.defaultResources = gameSettings->getDefaultResources();
  data.defaultUnits = gameSettings->getDefaultUnits();
  data.defaultVictoryConditions = gameSettings->getDefaultVictoryConditions();
  data.fogOfWar = gameSettings->getFogOfWar();
  data.allowObservers = gameSettings->getAllowObservers();
  data.enableObserverModeAtEndGame = gameSettings->getEnableObserverModeAtEndGame();
  data.enableServerControlledAI = gameSettings->getEnableServerControlledAI();
  // Has to lie in 1 to 255: 256 would be stored as 0, which findRefusedField turns down on the
  // receiving side.
  data.networkFramePeriod = static_cast<uint8_t>(gameSettings->getNetworkFramePeriod());
  data.networkPauseGameForLaggedClients = gameSettings->getNetworkPauseGameForLaggedClients();
  data.pathFinderType = static_cast<int8_t>(gameSettings->getPathFinderType());
  data.flagTypes1 = gameSettings->getFlagTypes1();
  data.aiAcceptSwitchTeamPercentChance =
      static_cast<int8_t>(gameSettings->getAiAcceptSwitchTeamPercentChance());
  data.fallbackCpuMultiplier = static_cast<int8_t>(gameSettings->getFallbackCpuMultiplier());
  data.masterserver_admin = gameSettings->getMasterserver_admin();
  data.masterserver_admin_factionIndex = gameSettings->getMasterserver_admin_factionIndex();

  // Slots at or above factionCount are filled as well, since findRefusedField checks them all at
  // the other end.
  for (int i = 0; i < slots; ++i) {
    setTextField(data.factionTypeNames[i], gameSettings->getFactionTypeName(i));
    setTextField(data.networkPlayerNames[i], gameSettings->getNetworkPlayerName(i));
    data.networkPlayerStatuses[i] = gameSettings->getNetworkPlayerStatuses(i);
    setTextField(data.networkPlayerLanguages[i], gameSettings->getNetworkPlayerLanguages(i));
    data.factionControls[i] = static_cast<int8_t>(gameSettings->getFactionControl(i));
    data.resourceMultiplierIndex[i] =
        static_cast<int8_t>(gameSettings->getResourceMultiplierIndex(i));
    data.teams[i] = static_cast<int8_t>(gameSettings->getTeam(i));
    data.startLocationIndex[i] = static_cast<int8_t>(gameSettings->getStartLocationIndex(i));
    setTextField(data.networkPlayerUUID[i], gameSettings->getNetworkPlayerUUID(i));
  }
}

std::string NetworkMessageLaunch::getFactionTypeName(int slot) const {
  // A slot outside the array gives the empty text instead of a read past its end.
  if (slot < 0 || slot >= slots) return "";
  return getTextField(data.factionTypeNames[slot]);
}

// Returns the first refusal as text and "" for an acceptable record, so callers test for empty.
// Numbers are checked first, then the content names.
std::string NetworkMessageLaunch::findRefusedField() const {
  // A count may equal slots, while the indexes below must stay under it; for those two, -1 passes
  // as well.
  if (data.factionCount < 0 || data.factionCount > slots) {
    return refusedValue("factionCount", data.factionCount);
  }
  if (data.thisFactionIndex < -1 || data.thisFactionIndex >= slots) {
    return refusedValue("thisFactionIndex", data.thisFactionIndex);
  }
  if (data.masterserver_admin_factionIndex < -1 || data.masterserver_admin_factionIndex >= slots) {
    return refusedValue("masterserver_admin_factionIndex", data.masterserver_admin_factionIndex);
  }
  if (data.networkFramePeriod == 0) return refusedValue("networkFramePeriod", 0);
  // Covers all slots and not just the first factionCount, because buildGameSettings copies every
  // one of them.
  for (int i = 0; i < slots; ++i) {
    if (data.startLocationIndex[i] < 0 || data.startLocationIndex[i] >= slots) {
      return refusedSlotValue("startLocationIndex", i, data.startLocationIndex[i]);
    }
    // maxTeam itself is a valid team, unlike slots in the check above, which is one past the last
    // start location.
    if (data.teams[i] < 0 || data.teams[i] > GameSettings::maxTeam) {
      return refusedSlotValue("teams", i, data.teams[i]);
    }
    if (data.factionControls[i] < ctClosed || data.factionControls[i] > ctNetworkCpuMega) {
      return refusedSlotValue("factionControls", i, data.factionControls[i]);
    }
    if (data.resourceMultiplierIndex[i] < 0 ||
        data.resourceMultiplierIndex[i] > maxResourceMultiplierIndex) {
      return refusedSlotValue("resourceMultiplierIndex", i, data.resourceMultiplierIndex[i]);
    }
  }
  const std::pair<const char *, std::string> names[] = {{"map", getMap()},
                                                        {"tileset", getTileset()},
                                                        {"tech", getTech()},
                                                        {"scenario", getScenario()}};
  for (const auto &[field, name] : names) {
    if (!isContentName(name)) return std::string(field) + " = " + name;
  }
  for (int i = 0; i < slots; ++i) {
    const std::string name = getFactionTypeName(i);
    if (!isContentName(name)) {
      return "factionTypeNames[" + std::to_string(i) + "] = " + name;
    }
  }
  return "";
}

bool NetworkMessageLaunch::receive(Shared::Platform::Socket *socket) {
  // A false result of this method has two causes: the message did not arrive whole, or its
  // contents were refused. Refused values stay in the record, so a caller must not go on to use
  // them after false.
  if (!NetworkMessageRecord::receive(socket)) return false;
  const std::string refused = findRefusedField();
  if (refused.empty()) return true;
  // The whole message was read: what follows on the connection still reads as messages.
  for (const SystemFlags::DebugType type : {SystemFlags::debugNetwork, SystemFlags::debugError}) {
    SystemFlags::handleDebug(type, "Refused a match setup that no peer builds: %s",
                             refused.c_str());
  }
  return false;
}

bool NetworkMessageLaunch::buildGameSettings(GameSettings *gameSettings) const {
  // Checked again, since a record can also be filled by the constructor or by unpackMessage
  // without passing through receive. The check precedes the first setter, so on false the settings
  // are untouched.
  if (!findRefusedField().empty()) return false;
  gameSettings->setDescription(getDescription());
  gameSettings->setMap(getMap());
  gameSettings->setTileset(getTileset());
  gameSettings->setTech(getTech());
  gameSettings->setScenario(getScenario());

  gameSettings->setThisFactionIndex(data.thisFactionIndex);
  gameSettings->setFactionCount(data.factionCount);
  gameSettings->setNetworkFramePeriod(data.networkFramePeriod);
  gameSettings->setPathFinderType(data.pathFinderType);
  gameSettings->setFlagTypes1(data.flagTypes1);
  gameSettings->setMapCRC(data.mapCRC);
  gameSettings->setTilesetCRC(data.tilesetCRC);
  gameSettings->setTechCRC(data.techCRC);
  gameSettings->setAiAcceptSwitchTeamPercentChance(data.aiAcceptSwitchTeamPercentChance);
  gameSettings->setFallbackCpuMultiplier(data.fallbackCpuMultiplier);
  gameSettings->setMasterserver_admin(data.masterserver_admin);
  gameSettings->setMasterserver_admin_factionIndex(data.masterserver_admin_factionIndex);
  // Any flag value but 0 reads as true, so a 2 from the wire counts as on.
  gameSettings->setDefaultResources(data.defaultResources != 0);
  gameSettings->setDefaultUnits(data.defaultUnits != 0);
  gameSettings->setDefaultVictoryConditions(data.defaultVictoryConditions != 0);
  gameSettings->setFogOfWar(data.fogOfWar != 0);
  gameSettings->setAllowObservers(data.allowObservers != 0);
  gameSettings->setEnableObserverModeAtEndGame(data.enableObserverModeAtEndGame != 0);
  gameSettings->setEnableServerControlledAI(data.enableServerControlledAI != 0);
  gameSettings->setNetworkPauseGameForLaggedClients(data.networkPauseGameForLaggedClients != 0);

  std::vector<GameSettings::FactionCRC> factionCRCs;
  for (int i = 0; i < NetworkMessageLaunchRecord::maxFactionCRCCount; ++i) {
    const std::string name = getTextField(data.factionNameList[i]);
    // A copy: the record's fields are unaligned.
    const uint32_t crc = data.factionCRCList[i];
    // Unused entries are recognised by their empty name and left out, so gaps close up: the names
    // "a", "", "b" give two pairs in that order. A checksum under an empty name is dropped with
    // it.
    if (!name.empty()) factionCRCs.emplace_back(name, crc);
  }
  gameSettings->setFactionCRCList(factionCRCs);

  for (int i = 0; i < slots; ++i) {
    gameSettings->setFactionTypeName(i, getTextField(data.factionTypeNames[i]));
    gameSettings->setNetworkPlayerName(i, getTextField(data.networkPlayerNames[i]));
    gameSettings->setNetworkPlayerStatuses(i, data.networkPlayerStatuses[i]);
    gameSettings->setNetworkPlayerLanguages(i, getTextField(data.networkPlayerLanguages[i]));
    // The check at the top has confined the value to ctClosed through ctNetworkCpuMega, so the
    // cast gets nothing outside that range.
    gameSettings->setFactionControl(i, static_cast<ControlType>(data.factionControls[i]));
    gameSettings->setResourceMultiplierIndex(i, data.resourceMultiplierIndex[i]);
    gameSettings->setTeam(i, data.teams[i]);
    gameSettings->setStartLocationIndex(i, data.startLocationIndex[i]);
    gameSettings->setNetworkPlayerUUID(i, getTextField(data.networkPlayerUUID[i]));
  }
  return true;
}

}  // namespace Game
}  // namespace Vrell
