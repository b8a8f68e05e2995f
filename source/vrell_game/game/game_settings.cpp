/*
 * Guards and answers questions about the eight slots of a match setup. The slot getters and
 * setters go through slotOf, which checks the index and hands back a reference into one of the
 * parallel arrays, so one index names the same faction in all of them. The searches walk the
 * arrays directly and cover all eight slots, not just the first factionCount. The constructor
 * gives each slot its own start location, which the lookups by location then search. The name
 * prefix is the one piece of state shared between records.
 */
#include "game/game_settings.h"

#include <algorithm>

#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

namespace {

// The slot's entry of a per-slot array. A slot outside 0 to 7 (a negative one arrives as a
// large unsigned value) is refused with the accessor's name, which is parsed out of its
// __PRETTY_FUNCTION__ only then: the lobby fills every slot of a record at each update.
template <typename T>
T &slotOf(T (&values)[GameSettings::maxSlots], uint32_t factionIndex, const char *prettyFunction) {
  // The valid slots are 0 to 7, so 8 is the first one refused. A caller's -1 arrives as 4294967295
  // and fails the same single comparison.
  if (factionIndex >= static_cast<uint32_t>(GameSettings::maxSlots)) {
    const std::string_view accessorName = Shared::Util::qualifiedFunctionName(prettyFunction);
    // The name goes in as a length and a pointer because a string_view need not end in a null
    // character. The index is cast back to int, so a caller's -1 is printed as -1 and not as
    // 4294967295.
    throw Shared::Platform::korvane_runtime_error(
        Shared::Util::formatText(KORVANE_FUNCTION_ONLY_FORMAT " Invalid factionIndex = %d\n",
                                 static_cast<int>(accessorName.size()), accessorName.data(),
                                 static_cast<int>(factionIndex)));
  }
  // A reference, so getters read and setters assign through the same check. In a const accessor T
  // is deduced as a const type, which keeps the entry read-only there.
  return values[factionIndex];
}

}  // namespace

// Static, so one value serves all records: copying or loading a record leaves it alone, and
// changing it changes the names that existing records report.
std::string GameSettings::aiPlayerNamePrefix;

// resourceMultiplierIndex and startLocationIndex have no initializer in the class, so without this
// loop they would hold indeterminate values. Slot i starts on location i, which gives each
// location exactly one faction until a setter or a load changes it.
GameSettings::GameSettings() {
  for (int i = 0; i < maxSlots; ++i) {
    networkPlayerLanguages[i] = Lang::getDefaultLanguage();
    resourceMultiplierIndex[i] = 1;
    startLocationIndex[i] = i;
  }
}

int GameSettings::getFactionIndexForStartLocation(uint32_t startIndex) const {
  // Once this check has passed, startIndex is at most 7, so the cast to a signed number in the
  // loop keeps its value.
  if (startIndex >= static_cast<uint32_t>(maxSlots)) {
    throw Shared::Platform::korvane_runtime_error(
        Shared::Util::formatText(KORVANE_FUNCTION_ONLY_FORMAT " Invalid startIndex = %d\n",
                                 KORVANE_FUNCTION_ARGS, static_cast<int>(startIndex)));
  }
  for (int i = 0; i < maxSlots; ++i) {
    if (startLocationIndex[i] == static_cast<int32_t>(startIndex)) return i;
  }
  return -1;
}

std::string GameSettings::getNetworkPlayerNameByPlayerIndex(int playerIndex) const {
  // No range check here, unlike the lookup above: a location that no slot holds simply ends in the
  // empty text.
  for (int i = 0; i < maxSlots; ++i) {
    if (startLocationIndex[i] == playerIndex) return networkPlayerNames[i];
  }
  return "";
}

bool GameSettings::isNetworkGame() const {
  for (int i = 0; i < maxSlots; ++i) {
    // A departed player's slot is recognized by its status, whatever its control says. The
    // controls ctNetworkCpuEasy to ctNetworkCpuMega do not count by themselves.
    if (factionControls[i] == ctNetwork || factionControls[i] == ctNetworkUnassigned ||
        networkPlayerStatuses[i] == npstDisconnected) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> GameSettings::getUniqueNetworkPlayerLanguages() const {
  std::vector<std::string> languages;
  for (const std::string &language : networkPlayerLanguages) {
    if (language.empty()) continue;
    // A linear search is enough for at most eight entries and keeps the order of first appearance:
    // "de", "", "en", "de" gives "de", "en".
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(language);
    }
  }
  // Adds one empty string, so a caller that loops over the result runs at least once.
  if (languages.empty()) languages.emplace_back();
  return languages;
}

std::string GameSettings::getFactionTypeName(uint32_t factionIndex) const {
  // __PRETTY_FUNCTION__ has to be written in each accessor, since it names the function it stands
  // in; inside slotOf it would name slotOf.
  return slotOf(factionTypeNames, factionIndex, __PRETTY_FUNCTION__);
}

std::string GameSettings::getNetworkPlayerName(uint32_t factionIndex) const {
  // This call must come first: its index check also covers the direct read of
  // networkPlayerStatuses below.
  const std::string &name = slotOf(networkPlayerNames, factionIndex, __PRETTY_FUNCTION__);
  if (networkPlayerStatuses[factionIndex] == npstDisconnected) return aiPlayerNamePrefix + name;
  return name;
}

int GameSettings::getNetworkPlayerStatuses(uint32_t factionIndex) const {
  return slotOf(networkPlayerStatuses, factionIndex, __PRETTY_FUNCTION__);
}

std::string GameSettings::getNetworkPlayerLanguages(uint32_t factionIndex) const {
  return slotOf(networkPlayerLanguages, factionIndex, __PRETTY_FUNCTION__);
}

ControlType GameSettings::getFactionControl(uint32_t factionIndex) const {
  return slotOf(factionControls, factionIndex, __PRETTY_FUNCTION__);
}

int GameSettings::getResourceMultiplierIndex(uint32_t factionIndex) const {
  return slotOf(resourceMultiplierIndex, factionIndex, __PRETTY_FUNCTION__);
}

std::string GameSettings::getNetworkPlayerUUID(uint32_t factionIndex) const {
  return slotOf(networkPlayerUUID, factionIndex, __PRETTY_FUNCTION__);
}

int GameSettings::getTeam(uint32_t factionIndex) const {
  return slotOf(teams, factionIndex, __PRETTY_FUNCTION__);
}

int GameSettings::getStartLocationIndex(uint32_t factionIndex) const {
  return slotOf(startLocationIndex, factionIndex, __PRETTY_FUNCTION__);
}

void GameSettings::setFactionTypeName(uint32_t factionIndex, const std::string &value) {
  // The index check throws before the assignment, so a refused call leaves the record as it was.
  // Only the slot is checked, here and in the setters below; the value is stored as given.
  slotOf(factionTypeNames, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setNetworkPlayerName(uint32_t factionIndex, const std::string &value) {
  slotOf(networkPlayerNames, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setNetworkPlayerStatuses(uint32_t factionIndex, int value) {
  slotOf(networkPlayerStatuses, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setNetworkPlayerLanguages(uint32_t factionIndex, const std::string &value) {
  slotOf(networkPlayerLanguages, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setFactionControl(uint32_t factionIndex, ControlType value) {
  slotOf(factionControls, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setResourceMultiplierIndex(uint32_t factionIndex, int value) {
  slotOf(resourceMultiplierIndex, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setNetworkPlayerUUID(uint32_t factionIndex, const std::string &value) {
  slotOf(networkPlayerUUID, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setTeam(uint32_t factionIndex, int value) {
  slotOf(teams, factionIndex, __PRETTY_FUNCTION__) = value;
}

void GameSettings::setStartLocationIndex(uint32_t factionIndex, int value) {
  // Two slots may be given the same location; the lookups by location then find the lower slot.
  slotOf(startLocationIndex, factionIndex, __PRETTY_FUNCTION__) = value;
}

}  // namespace Game
}  // namespace Vrell
