#include "main/tool_modes.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "global/config.h"
#include "main/command_line.h"
#include "map/map_preview.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/checksum.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;

// Archive sizes are shown in mebibytes.
constexpr double bytesPerMegabyte = 1048576.0;
// The files whose checksum stands for a tileset, tech tree or scenario.
constexpr const char *contentFileExtension = ".xml";
constexpr const char *listRule = "===========================================\n";

// The argument whose value an option's mode reads: the first with "=" after the option, else the
// first that matches the option; empty when none matches.
const char *optionArgument(int argc, char **argv, const std::string &option) {
  int index = -1;
  if (findCommandArgument(argc, argv, option + "=", &index) ||
      findCommandArgument(argc, argv, option, &index)) {
    return argv[index];
  }
  return "";
}

std::string valuePiece(const std::vector<std::string> &pieces) {
  return pieces.size() >= 2 ? pieces[1] : "";
}

// "--show-map-crc=name": the checksum of the map's file as the game finds it.
int showMapChecksum(int argc, char **argv) {
  const char *option = "--show-map-crc";
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  if (!hasCommandArgumentValue(pieces)) {
    std::printf("\nInvalid missing map specified on commandline [%s] value [%s]\n\n",
                optionArgument(argc, argv, option), valuePiece(pieces).c_str());
    return 1;
  }
  const std::string &name = pieces[1];
  // A name with ".." could only be meant to leave the map folders.
  const std::string file =
      name.find("..") == std::string::npos ? Map::getMapPath(name, "", false) : "";
  if (file.empty()) {
    std::printf("Map [%s] was NOT FOUND\n", name.c_str());
    return 1;
  }
  Shared::Util::Checksum checksum;
  checksum.addFile(file);
  std::printf("CRC value for map [%s] file [%s] is [%u]\n", name.c_str(), file.c_str(),
              checksum.getSum());
  return 0;
}

struct ContentChecksumMode {
  const char *option;
  DataFolderKind kind;
  const char *resultFormat;    // name, sum
  const char *notFoundFormat;  // name
  const char *missingFormat;   // argument, value
};

const ContentChecksumMode contentChecksumModes[] = {
    {"--show-tileset-crc", dfTilesets, "CRC value for tileset [%s] is [%u]\n",
     "Tileset [%s] was NOT FOUND\n",
     "\nInvalid missing tileset specified on commandline [%s] value [%s]\n\n"},
    {"--show-techtree-crc", dfTechs, "CRC value for techtree [%s] is [%u]\n",
     "Techtree [%s] was NOT FOUND\n",
     "\nInvalid missing techtree specified on commandline [%s] value [%s]\n\n"},
    {"--show-scenario-crc", dfScenarios, "CRC value for scenario [%s] is [%u]\n",
     "Scenario [%s] was NOT FOUND\n",
     "\nInvalid missing scenario specified on commandline [%s] value [%s]\n\n"},
};

// A content item's checksum over every folder of its kind; a sum of 0 means no file was found.
int showContentChecksum(int argc, char **argv, const Config &config,
                        const ContentChecksumMode &mode) {
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, mode.option);
  if (!hasCommandArgumentValue(pieces)) {
    // Without a name there is nothing to look for: the mode ends as having done its part.
    std::printf(mode.missingFormat, optionArgument(argc, argv, mode.option),
                valuePiece(pieces).c_str());
    return 0;
  }
  const std::string &name = pieces[1];
  const uint32_t sum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      config.getPathListForType(mode.kind), "/" + name + "/*", contentFileExtension, nullptr);
  if (sum == 0) {
    std::printf(mode.notFoundFormat, name.c_str());
    return 1;
  }
  std::printf(mode.resultFormat, name.c_str(), sum);
  return 0;
}

// "--show-path-crc=folder=filter": the checksum of the files below folder whose paths end with
// filter.
int showPathChecksum(int argc, char **argv) {
  const char *option = "--show-path-crc";
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  const char *argument = optionArgument(argc, argv, option);
  if (pieces.size() < 3) {
    if (pieces.size() < 2) {
      std::printf("\nInvalid missing path and filter specified on commandline [%s] value [%s]\n\n",
                  argument, "");
    }
    std::printf("\nInvalid missing filter specified on commandline [%s] value [%s]\n\n", argument,
                valuePiece(pieces).c_str());
    return 1;
  }
  if (pieces[1].empty()) return 1;
  const uint32_t sum = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      pieces[1], pieces[2], nullptr);
  std::printf("CRC value for path [%s] filter [%s] is [%u]\n", pieces[1].c_str(), pieces[2].c_str(),
              sum);
  return 0;
}

// A name filter keeps the names equal to it, or with a "*" the names that begin with the text
// before the first "*".
bool matchesNameFilter(const std::string &name, const std::string &filter) {
  const std::size_t star = filter.find('*');
  if (star == std::string::npos) return name == filter;
  return name.compare(0, star, filter, 0, star) == 0;
}

// The sub-folder names of the kind's folders, merged and sorted.
std::vector<std::string> contentNames(const std::vector<std::string> &folders) {
  std::vector<std::string> names;
  Shared::PlatformCommon::findDirsInPathList(folders, names);
  return names;
}

std::vector<std::string> withTrailingSlash(std::vector<std::string> folders) {
  for (std::string &folder : folders) ensureTrailingSlash(folder);
  return folders;
}

// The name, with the size of the downloadable archive beside it in that folder when there is one.
void printNameWithArchive(const std::string &folder, const std::string &name) {
  const std::string archive = folder + name + ".7z";
  if (fileExists(archive)) {
    // The full size: the engine's file size stops at the 32-bit range, and archives can be larger.
    std::error_code error;
    const std::uintmax_t bytes =
        std::filesystem::file_size(Shared::Platform::utf8PathToWide(archive), error);
    std::printf("%s [download archive %.2fMB]\n", name.c_str(),
                error ? 0.0 : static_cast<double>(bytes) / bytesPerMegabyte);
  } else {
    std::printf("%s\n", name.c_str());
  }
}

struct ContentListMode {
  const char *option;
  DataFolderKind kind;
  const char *filterFormat;  // the filter
  const char *title;
  // Maps are the playable map files, not folders.
  bool maps;
  // Tilesets and tutorials are listed only from a folder that holds their XML file.
  bool needsOwnXml;
};

const ContentListMode contentListModes[] = {
    {"--list-maps", dfMaps, "Using filter for maps list [%s]\n", "Maps found:\n", true, false},
    {"--list-scenarios", dfScenarios, "Using filter for scenarios list [%s]\n",
     "Scenarios found:\n", false, false},
    {"--list-tilesets", dfTilesets, "Using filter for tilesets list [%s]\n", "Tilesets found:\n",
     false, true},
    {"--list-tutorials", dfTutorials, "Using filter for tutorials list [%s]\n",
     "Tutorials found:\n", false, true},
};

int listContent(int argc, char **argv, const Config &config, const ContentListMode &mode) {
  const std::vector<std::string> folders = withTrailingSlash(config.getPathListForType(mode.kind));
  std::vector<std::string> names =
      // The listing names map files, extension included: a map present as both ".kvq" and
      // ".vxb" shows both.
      mode.maps ? Shared::Map::MapPreview::findAllValidMaps(folders, "", false, false, nullptr)
                : contentNames(folders);

  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, mode.option);
  if (hasCommandArgumentValue(pieces)) {
    const std::string &filter = pieces[1];
    std::printf(mode.filterFormat, filter.c_str());
    std::vector<std::string> kept;
    for (const std::string &name : names) {
      if (matchesNameFilter(name, filter)) kept.push_back(name);
    }
    names.swap(kept);
  }

  std::printf("%s%s", mode.title, listRule);
  for (const std::string &name : names) {
    if (!mode.needsOwnXml) {
      std::printf("%s\n", name.c_str());
      continue;
    }
    for (const std::string &folder : folders) {
      if (!fileExists(folder + name + "/" + name + contentFileExtension)) continue;
      printNameWithArchive(folder, name);
      break;
    }
  }
  std::printf("%sTotal: %zu\n", listRule, names.size());
  return 0;
}

// A tech tree is listed from each folder where it has factions; with "showfactions" its factions
// follow, from the first such folder only.
int listTechTrees(int argc, char **argv, const Config &config) {
  const char *option = "--list-techtrees";
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  bool showFactions = false;
  if (hasCommandArgumentValue(pieces)) {
    if (pieces[1] != "showfactions") {
      throw Shared::Platform::korvane_runtime_error("unknown command for techtreelist [" +
                                                    pieces[1] + "]");
    }
    std::printf("Using special command for techtree list [%s]\n", pieces[1].c_str());
    showFactions = true;
  }

  const std::vector<std::string> folders = withTrailingSlash(config.getPathListForType(dfTechs));
  const std::vector<std::string> names = contentNames(folders);
  std::printf("Techtrees found:\n%s", listRule);
  for (const std::string &name : names) {
    for (const std::string &folder : folders) {
      std::vector<std::string> factions;
      Shared::PlatformCommon::findDirs(folder + name + "/factions", factions);
      if (factions.empty()) continue;
      printNameWithArchive(folder, name);
      if (!showFactions) continue;
      std::printf("--> Factions:\n");
      for (const std::string &faction : factions) std::printf("--> %s\n", faction.c_str());
      std::printf("--> Total Factions: %zu\n", factions.size());
      break;
    }
  }
  std::printf("%sTotal Techtrees: %zu\n", listRule, names.size());
  return 0;
}

}  // namespace

std::optional<int> runContentToolMode(int argc, char **argv, const Config &config) {
  if (findCommandArgument(argc, argv, "--show-map-crc")) return showMapChecksum(argc, argv);
  for (const ContentChecksumMode &mode : contentChecksumModes) {
    if (findCommandArgument(argc, argv, mode.option)) {
      return showContentChecksum(argc, argv, config, mode);
    }
  }
  if (findCommandArgument(argc, argv, "--show-path-crc")) return showPathChecksum(argc, argv);
  const ContentListMode &maps = contentListModes[0];
  if (findCommandArgument(argc, argv, maps.option)) return listContent(argc, argv, config, maps);
  if (findCommandArgument(argc, argv, "--list-techtrees")) return listTechTrees(argc, argv, config);
  for (const ContentListMode &mode : contentListModes) {
    if (findCommandArgument(argc, argv, mode.option)) return listContent(argc, argv, config, mode);
  }
  return std::nullopt;
}

}  // namespace Game
}  // namespace Vrell
