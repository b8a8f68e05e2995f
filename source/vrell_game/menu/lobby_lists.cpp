/*
 * Builds the item lists that the lobby screens show and the error text they raise. Raw names and
 * their display forms are kept in parallel lists, so an index picked in one names the same entry
 * in the other. An empty search result ends in a korvane_runtime_error instead of an empty list.
 * rethrowAsScreenError turns a caught failure into a logged one that names the place.
 */
#include "menu/lobby_lists.h"

#include <algorithm>

#include "facilities/game_util.h"
#include "global/lang.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;

}  // namespace

std::vector<std::string> displayForms(const std::vector<std::string> &names) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string &name : names) result.push_back(formatNameForDisplay(name));
  return result;
}

std::vector<std::string> controllerItems() {
  Lang &lang = Lang::getInstance();
  std::vector<std::string> items;
  for (const char *key : {"Closed", "CpuEasy", "Cpu", "CpuUltra", "CpuMega", "Network",
                          "NetworkUnassigned", "Human"}) {
    items.push_back(lang.get(key));
  }
  // The network computers are appended last, so the eight items above keep their indices whether
  // the setting is on or off.
  if (Config::getInstance().getBool("EnableNetworkCpu", "false")) {
    for (const char *key : {"NetworkCpuEasy", "NetworkCpu", "NetworkCpuUltra", "NetworkCpuMega"}) {
      items.push_back(lang.get(key));
    }
  }
  return items;
}

std::vector<std::string> multiplierItems() {
  std::vector<std::string> items;
  for (int i = 0; i < multiplierItemCount; ++i) {
    // Each value is worked out from its index and not from a running sum, so rounding errors do
    // not add up: item 44 is 0.5 + 4.4 = 4.9.
    items.push_back(Shared::Util::formatText("%.1f", 0.5 + i * 0.1));
  }
  return items;
}

std::vector<std::string> findContentFolders(DataFolderKind kind, const std::string &scenarioDir,
                                            const char *noneFound) {
  std::vector<std::string> results;
  Shared::PlatformCommon::findDirsInPathList(
      Config::getInstance().getPathListForType(kind, scenarioDir), results);
  // Callers that get a list back can rely on at least one folder in it.
  if (results.empty()) throw Shared::Platform::korvane_runtime_error(noneFound);
  return results;
}

int listLobbyMaps(const std::string &scenarioDir, bool withScenario, Shared::Map::MapInfo &info,
                  std::vector<std::string> &mapFiles, MapBuckets &playerSortedMaps,
                  MapBuckets &formattedPlayerSortedMaps) {
  using Shared::Map::MapPreview;
  const Config &config = Config::getInstance();
  std::vector<std::string> invalidMaps;
  std::vector<std::string> maps = MapPreview::findAllValidMaps(
      config.getPathListForType(dfMaps, scenarioDir), scenarioDir, false, true, &invalidMaps);
  if (withScenario) {
    const std::vector<std::string> plainMaps = MapPreview::findAllValidMaps(
        config.getPathListForType(dfMaps), "", false, true, &invalidMaps);
    maps.insert(maps.end(), plainMaps.begin(), plainMaps.end());
    // unique drops only equal neighbours, so the joined list has to be sorted first: b, d followed
    // by a, b becomes a, b, b, d and then a, b, d.
    std::sort(maps.begin(), maps.end());
    // A scenario's map folder comes before the plain ones, so a map may be found in both.
    maps.erase(std::unique(maps.begin(), maps.end()), maps.end());
  }
  if (maps.empty()) throw Shared::Platform::korvane_runtime_error("No maps were found!");

  mapFiles = maps;
  // The buckets belong to the caller and may hold an earlier listing, which would otherwise stay
  // in front of the new one.
  for (auto &bucket : playerSortedMaps) bucket.clear();
  for (auto &bucket : formattedPlayerSortedMaps) bucket.clear();
  // Filled before the headers are read, so bucket 0 matches mapFiles index for index, and the
  // returned index is good for both.
  playerSortedMaps[0] = mapFiles;
  formattedPlayerSortedMaps[0] = displayForms(mapFiles);

  Lang &lang = Lang::getInstance();
  const std::string initialMap = config.getString("InitialMap", "Crossing");
  int initialIndex = 0;
  for (std::size_t i = 0; i < mapFiles.size(); ++i) {
    const std::string path = Map::getMapPath(mapFiles[i], scenarioDir, false);
    const std::string display = formatNameForDisplay(mapFiles[i]);
    // The loop does not stop at a match: if two maps share the display form of the setting, the
    // later one is taken.
    if (display == initialMap) initialIndex = static_cast<int>(i);
    // A header refused since the search found the map leaves it among every map only.
    if (!MapPreview::loadMapInfo(path, &info, lang.get("MaxPlayers"), lang.get("Size"), false)) {
      continue;
    }
    // The count is used as an array index below, so 8 is the highest that passes; 9 or a negative
    // count ends the whole listing.
    if (info.players >= mapPlayerBucketCount || info.players < 0) {
      throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
          "Sorted map list [%d] does not match\ncurrent map playercount [%d]\nfor file "
          "[%s]\nmap [%s]",
          mapPlayerBucketCount, info.players, path.c_str(), info.description.c_str()));
    }
    const std::size_t bucket = static_cast<std::size_t>(info.players);
    // Both buckets grow together, which keeps the position of a map the same in the raw and the
    // display list.
    playerSortedMaps[bucket].push_back(mapFiles[i]);
    formattedPlayerSortedMaps[bucket].push_back(display);
  }
  return initialIndex;
}

std::string lobbyErrorText(const char *sourceFile, const char *operation, int line,
                           const std::string &cause) {
  std::string text =
      Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n", sourceFile,
                               KORVANE_NAME_ARGS(operation), line, cause.c_str());
  // The cut takes the end of a long cause; the location stands at the front and survives.
  if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
  return text;
}

void rethrowAsScreenError(const char *sourceFile, const char *operation, int line,
                          const std::exception &e) {
  using Shared::Util::SystemFlags;
  const std::string text = lobbyErrorText(sourceFile, operation, line, e.what());
  // The text is passed as an argument to "%s" because a cause may contain percent signs, which
  // would be read as format directives.
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
  // Throws a new exception that carries the text alone, so handlers further up cannot tell the
  // type of e any more.
  throw Shared::Platform::korvane_runtime_error(text);
}

}  // namespace Game
}  // namespace Vrell
