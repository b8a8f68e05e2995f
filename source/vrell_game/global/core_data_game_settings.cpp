// Game-settings files: key=value lines, the 21 match keys and then seven keys per slot, each slot's
// keys numbered by its start location. They come from outside too (shipped setups, mods, other
// players' files), so every number that later indexes an array is checked on the way in.
#include <stdexcept>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::Properties;
using Shared::Util::SystemFlags;
using Shared::Util::toCommonEndian;

namespace {

constexpr int maxTeam = GameSettings::maxTeam;
// The highest control a slot can have (ctNetworkCpuMega).
constexpr int maxControl = ctNetworkCpuMega;
// Files store a control as a bare number and the loader accepts 0 to maxControl, so a renumbered
// enum has to stop the build here before it changes the meaning of existing files.
static_assert(maxControl == 11, "the controls are numbered 0 to 11 in files and messages");

// Returns the root ready to have a file name appended: "a/b" becomes "a/b/", "a/b/" stays as it
// is. An empty root stays empty, because a lone slash would turn a relative name into an absolute
// path.
std::string userDataRoot() {
  std::string root = Config::getInstance().getString("UserData_Root", "");
  if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
  return root;
}

// Gathers the lines in memory, so nothing touches the disk until the whole content is known and
// can replace the file in one call.
class SettingsWriter {
 public:
  void text(const std::string &key, const std::string &value) {
    content += key;
    content += '=';
    content += value;
    content += '\n';
  }
  void integer(const std::string &key, int32_t value) {
    text(key, std::to_string(toCommonEndian(value)));
  }
  void flag(const std::string &key, bool value) { text(key, value ? "1" : "0"); }
  void unsignedInteger(const std::string &key, uint32_t value) {
    text(key, std::to_string(toCommonEndian(value)));
  }

  std::string content;
};

// An integer value that must lie in min..max, refused with the key, the value and the file.
int rangedInt(const Properties &properties, const std::string &key, int min, int max,
              const char *defaultValue = nullptr) {
  // With a null default the key is required; otherwise the default stands in for a missing key and
  // passes through the same range check.
  const int value = properties.getInt(key, defaultValue);
  // Both bounds are allowed values: with 0 to 11, a value of 11 passes and 12 throws.
  if (value < min || value > max) {
    throw Shared::Platform::korvane_runtime_error(
        "Value out of range: " + key + "=" + std::to_string(value) + " in: " +
        properties.getPath() + ", allowed: " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

// Read as text and parsed as unsigned, since a value with the top bit set, such as 2147483648,
// fits uint32_t but not int. A parse failure is thrown again with the key and the file, which the
// parser does not know.
uint32_t unsignedInt(const Properties &properties, const std::string &key,
                     const char *defaultValue) {
  const std::string value = properties.getString(key, defaultValue);
  try {
    return Shared::Util::parseUInt(value);
  } catch (const std::exception &cause) {
    throw std::runtime_error("Error accessing value: " + key + " in: " + properties.getPath() +
                             "\n[" + cause.what() + "]");
  }
}

}  // namespace

// The record must not be null. The content is 21 single lines and seven for each of the eight
// slots, 21 + 8 * 7 = 77.
bool CoreData::saveGameSettingsToFile(const std::string &fileName, const GameSettings *gameSettings,
                                      int advancedIndex) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  const std::string path = userDataRoot() + fileName;
  KORVANE_TRACE(SystemFlags::debugSystem, " fileName = [%s]\n", path.c_str());

  SettingsWriter out;
  out.text("Description", gameSettings->getDescription());
  out.integer("MapFilterIndex", gameSettings->getMapFilterIndex());
  out.text("Map", gameSettings->getMap());
  out.text("Tileset", gameSettings->getTileset());
  out.text("TechTree", gameSettings->getTech());
  out.flag("DefaultUnits", gameSettings->getDefaultUnits());
  out.flag("DefaultResources", gameSettings->getDefaultResources());
  out.flag("DefaultVictoryConditions", gameSettings->getDefaultVictoryConditions());
  out.flag("FogOfWar", gameSettings->getFogOfWar());
  // Taken from the parameter, not from the record, and not read back by loadGameSettingsFromFile.
  out.integer("AdvancedIndex", advancedIndex);
  out.flag("AllowObservers", gameSettings->getAllowObservers());
  out.unsignedInteger("FlagTypes1", gameSettings->getFlagTypes1());
  out.flag("EnableObserverModeAtEndGame", gameSettings->getEnableObserverModeAtEndGame());
  out.integer("AiAcceptSwitchTeamPercentChance",
              gameSettings->getAiAcceptSwitchTeamPercentChance());
  out.integer("FallbackCpuMultiplier", gameSettings->getFallbackCpuMultiplier());
  out.integer("PathFinderType", gameSettings->getPathFinderType());
  out.flag("EnableServerControlledAI", gameSettings->getEnableServerControlledAI());
  out.integer("NetworkFramePeriod", gameSettings->getNetworkFramePeriod());
  out.flag("NetworkPauseGameForLaggedClients", gameSettings->getNetworkPauseGameForLaggedClients());
  out.integer("FactionThisFactionIndex", gameSettings->getThisFactionIndex());
  out.integer("FactionCount", gameSettings->getFactionCount());
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    // The number in the keys is the slot's start location, not its index: slot 0 at start location
    // 3 writes FactionControlForIndex3, which the loader puts into slot 3. The start locations
    // therefore have to differ, as two equal ones would write the same keys twice.
    const std::string slot = std::to_string(gameSettings->getStartLocationIndex(i));
    out.integer("FactionControlForIndex" + slot, gameSettings->getFactionControl(i));
    out.integer("ResourceMultiplierIndex" + slot, gameSettings->getResourceMultiplierIndex(i));
    out.integer("FactionTeamForIndex" + slot, gameSettings->getTeam(i));
    out.integer("FactionStartLocationForIndex" + slot, gameSettings->getStartLocationIndex(i));
    out.text("FactionTypeNameForIndex" + slot, gameSettings->getFactionTypeName(i));
    out.text("FactionPlayerNameForIndex" + slot, gameSettings->getNetworkPlayerName(i));
    out.text("FactionPlayerUUIDForIndex" + slot, gameSettings->getNetworkPlayerUUID(i));
  }

  std::string reason;
  // A failed write is logged and reported by the result, not thrown, so the caller has to look at
  // it.
  if (!Shared::PlatformCommon::replaceFileContent(path, out.content, nullptr, &reason)) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             KORVANE_LOCATION_FORMAT
                             " Error [cannot write game settings [%s]: %s]\n",
                             KORVANE_LOCATION_ARGS, path.c_str(), reason.c_str());
    KORVANE_TRACE(SystemFlags::debugSystem, " cannot write [%s]: %s\n", path.c_str(),
                  reason.c_str());
    return false;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  return true;
}

// The record must not be null, as its current values are the starting point of the copy.
// Everything is read and checked before that copy is assigned back at the end.
bool CoreData::loadGameSettingsFromFile(const std::string &fileName, GameSettings *gameSettings) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  std::string path = userDataRoot() + fileName;
  // The user's copy hides a file of the same name elsewhere. With an empty root both paths are the
  // same.
  if (!Shared::PlatformCommon::fileExists(path)) path = fileName;
  KORVANE_TRACE(SystemFlags::debugSystem, " fileName = [%s]\n", path.c_str());
  // Checked again because the path may now be the fallback; a missing file is an ordinary result
  // here, unlike a malformed one, which throws.
  if (!Shared::PlatformCommon::fileExists(path)) return false;

  Properties properties;
  properties.load(path);

  // Filled in a copy, so that a file refused half-way changes nothing.
  GameSettings read = *gameSettings;
  read.setMapFilterIndex(properties.getInt("MapFilterIndex", "0"));
  // A key read without a default must be in the file. Those with a default may be missing, so a
  // file that lacks them still loads.
  read.setDescription(properties.getString("Description"));
  read.setMap(properties.getString("Map"));
  read.setTileset(properties.getString("Tileset"));
  read.setTech(properties.getString("TechTree"));
  read.setDefaultUnits(properties.getBool("DefaultUnits"));
  read.setDefaultResources(properties.getBool("DefaultResources"));
  read.setDefaultVictoryConditions(properties.getBool("DefaultVictoryConditions"));
  read.setFogOfWar(properties.getBool("FogOfWar"));
  read.setAllowObservers(properties.getBool("AllowObservers", "false"));
  read.setFlagTypes1(unsignedInt(properties, "FlagTypes1", "0"));
  read.setEnableObserverModeAtEndGame(properties.getBool("EnableObserverModeAtEndGame"));
  read.setAiAcceptSwitchTeamPercentChance(
      properties.getInt("AiAcceptSwitchTeamPercentChance", "30"));
  read.setFallbackCpuMultiplier(properties.getInt("FallbackCpuMultiplier", "1"));
  read.setPathFinderType(properties.getInt("PathFinderType", "0"));
  read.setEnableServerControlledAI(properties.getBool("EnableServerControlledAI", "true"));
  read.setNetworkFramePeriod(properties.getInt("NetworkFramePeriod", "20"));
  read.setNetworkPauseGameForLaggedClients(
      properties.getBool("NetworkPauseGameForLaggedClients", "false"));
  // An index stops one short of the slot count while FactionCount may equal it: with eight slots,
  // 0 to 7 here and 0 to 8 there.
  read.setThisFactionIndex(
      rangedInt(properties, "FactionThisFactionIndex", 0, GameSettings::maxSlots - 1));
  read.setFactionCount(rangedInt(properties, "FactionCount", 0, GameSettings::maxSlots));

  // Runs over all slots, not just the first FactionCount, so a slot without keys is set to the
  // defaults and keeps nothing from the earlier record.
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    const std::string slot = std::to_string(i);
    // The range is checked on the plain number before the cast, so no value outside the known
    // controls becomes a ControlType.
    auto control = static_cast<ControlType>(
        rangedInt(properties, "FactionControlForIndex" + slot, 0, maxControl, "0"));
    // A network slot that had no player yet is offered as an open network slot again.
    if (control == ctNetworkUnassigned) control = ctNetwork;
    read.setFactionControl(i, control);
    read.setResourceMultiplierIndex(i, properties.getInt("ResourceMultiplierIndex" + slot, "5"));
    read.setTeam(i, rangedInt(properties, "FactionTeamForIndex" + slot, 0, maxTeam, "0"));
    // The default is the slot's own number, so slot 3 without this key starts at location 3 and
    // slots lacking it do not all fall on location 0.
    read.setStartLocationIndex(i, rangedInt(properties, "FactionStartLocationForIndex" + slot, 0,
                                            GameSettings::maxSlots - 1, slot.c_str()));
    read.setFactionTypeName(i, properties.getString("FactionTypeNameForIndex" + slot, "?"));
    KORVANE_TRACE(SystemFlags::debugSystem, " i = %d, factionTypeName [%s]\n", i,
                  read.getFactionTypeName(i).c_str());
    // Only a human slot takes its player name from the file; for any other control a saved name is
    // dropped, and the UUID below is read whatever the control.
    read.setNetworkPlayerName(
        i, control == ctHuman ? properties.getString("FactionPlayerNameForIndex" + slot, "") : "");
    read.setNetworkPlayerUUID(i, properties.getString("FactionPlayerUUIDForIndex" + slot, ""));
  }
  *gameSettings = read;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  return true;
}

}  // namespace Game
}  // namespace Vrell
