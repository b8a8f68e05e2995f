// What the lobby screens build their lists and errors from: content folders, display forms, the
// resource multiplier items and the screens' error text.
#pragma once

#include <array>
#include <exception>
#include <string>
#include <vector>

#include "global/config.h"
#include "map/map_preview.h"

namespace Vrell {
namespace Game {

std::vector<std::string> displayForms(const std::vector<std::string> &names);
// The controller list's items in the language, in the order of the controller types; the
// network computers' only with the setting EnableNetworkCpu.
std::vector<std::string> controllerItems();
// The resource multipliers 0.5 to 4.9 in steps of 0.1, with one decimal; item 5 is 1.0.
constexpr int multiplierItemCount = 45;
std::vector<std::string> multiplierItems();
// The sub-folders of every folder of the kind (the scenario's folder first when given), merged
// and sorted; none raises noneFound.
std::vector<std::string> findContentFolders(DataFolderKind kind, const std::string &scenarioDir,
                                            const char *noneFound);
// The player-count buckets of the lobbies' map lists: 0 holds every map, n those for n players.
constexpr int mapPlayerBucketCount = 9;
using MapBuckets = std::array<std::vector<std::string>, mapPlayerBucketCount>;
// The maps a lobby lists: the valid maps of the map folders (with a scenario, those of its folder
// scenarioDir and the plain ones, each once) into mapFiles, and their names and display forms into
// the buckets of their player counts. Each header is read into info and nothing more: which slot
// rows show and who holds them follow the map selected, never the maps listed. The index in
// mapFiles of the map whose display form is the setting InitialMap, else 0. Raises "No maps were
// found!", and for a header whose player count has no bucket.
int listLobbyMaps(const std::string &scenarioDir, bool withScenario, Shared::Map::MapInfo &info,
                  std::vector<std::string> &mapFiles, MapBuckets &playerSortedMaps,
                  MapBuckets &formattedPlayerSortedMaps);
// "In [file::operation line]\nError detected:\ncause\n", cut to the error log's buffer.
std::string lobbyErrorText(const char *sourceFile, const char *operation, int line,
                           const std::string &cause);

// The lobbies' list setups hand every failure on as lobbyErrorText of the place that caught it,
// written to the error log and the system log first.
[[noreturn]] void rethrowAsScreenError(const char *sourceFile, const char *operation, int line,
                                       const std::exception &e);

}  // namespace Game
}  // namespace Vrell
