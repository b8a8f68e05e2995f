// Map summaries from the header alone, and the lists of maps that the lobbies offer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "map/map_file_format.h"
#include "map/map_preview.h"
#include "map/map_file_handle.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Map {

using Shared::Platform::korvane_runtime_error;
using Shared::PlatformCommon::endsWith;
using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Searched in this order in each folder; both carry the same format.
constexpr const char *mapExtensions[] = {".kvq", ".vxb"};
// Listed in this order; the set of names sorts them anyway.
constexpr const char *mapFilePatterns[] = {"*.vxb", "*.kvq"};

// Logged on the error log and raised; the caller's wrapper adds the stack trace.
[[noreturn]] void raiseInvalidMap(const std::string &message) {
  if (SystemFlags::isEnabled(SystemFlags::debugError)) {
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", message.c_str());
  }
  throw korvane_runtime_error(message, true);
}

}  // namespace

bool MapPreview::loadMapInfo(const std::string &file, MapInfo *mapInfo,
                             const std::string &playersLabel, const std::string &sizeLabel,
                             bool errorOnInvalidMap) {
  // The error number of the last failed system call of this read, for the error text.
  int systemError = 0;
  MapFileHandle opened;
  try {
    if (mapInfo == nullptr) throw korvane_runtime_error("mapInfo == NULL", true);
    opened = openMapFile(file, "rb");
    if (opened == nullptr) {
      systemError = errno;
      throw korvane_runtime_error("Can't open file", true);
    }

    unsigned char bytes[mapFileHeaderSize];
    const std::size_t readBytes = std::fread(bytes, 1, sizeof(bytes), opened.get());
    if (readBytes != sizeof(bytes)) {
      if (std::ferror(opened.get()) != 0) systemError = errno;
      if (!errorOnInvalidMap) return false;
      raiseInvalidMap(formatText(KORVANE_LOCATION_FORMAT
                                 "\nfile [%s]\nreadBytes != sizeof(MapFileHeader) [%zu] [%zu]\n",
                                 KORVANE_LOCATION_ARGS, file.c_str(), readBytes, sizeof(bytes)));
    }

    const MapFileHeader header = decodeMapFileHeader(bytes);
    if (header.version < mapver_1 || header.version >= mapver_MAX) {
      if (!errorOnInvalidMap) return false;
      raiseInvalidMap(formatText(
          KORVANE_LOCATION_FORMAT
          "\nfile [%s]\nheader.version < mapver_1 || header.version >= mapver_MAX [%d] [%d]\n",
          KORVANE_LOCATION_ARGS, file.c_str(), header.version, int{mapver_MAX}));
    }
    if (header.maxFactions <= 0 || header.maxFactions > MAX_MAP_FACTIONCOUNT) {
      if (!errorOnInvalidMap) return false;
      raiseInvalidMap(formatText(KORVANE_LOCATION_FORMAT
                                 "\nfile [%s]\nheader.maxFactions <= 0 || header.maxFactions > "
                                 "MAX_MAP_FACTIONCOUNT [%d] [%d]\n",
                                 KORVANE_LOCATION_ARGS, file.c_str(), header.maxFactions,
                                 MAX_MAP_FACTIONCOUNT));
    }

    mapInfo->size = Shared::Graphics::Vec2i(header.width, header.height);
    mapInfo->players = header.maxFactions;
    mapInfo->description = playersLabel + ": " + std::to_string(header.maxFactions) + "\n";
    mapInfo->description +=
        sizeLabel + ": " + std::to_string(header.width) + " x " + std::to_string(header.height);
    return true;
  } catch (const std::exception &e) {
    opened.reset();
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s] loading map [%s]\n", e.what(),
                  file.c_str());
    throw korvane_runtime_error("Error loading map file: [" + file + "] msg: " + e.what() +
                                    " errno [" + std::to_string(systemError) + "] [" +
                                    std::strerror(systemError) + "]",
                                Shared::Platform::carriesStackTrace(e));
  }
}

std::string MapPreview::getMapPath(const std::vector<std::string> &pathList,
                                   const std::string &mapName, const std::string &scenarioDir,
                                   bool errorOnNotFound) {
  // The name comes from a host's settings: one that is more than a file name is never looked up.
  if (Shared::Util::isPlainFileName(mapName)) {
    const bool hasExtension =
        endsWith(mapName, mapExtensions[0]) || endsWith(mapName, mapExtensions[1]);
    for (std::string folder : pathList) {
      ensureTrailingSlash(folder);
      if (hasExtension && fileExists(folder + mapName)) return folder + mapName;
      for (const char *extension : mapExtensions) {
        const std::string path = folder + mapName + extension;
        if (fileExists(path)) return path;
      }
    }
  }
  if (errorOnNotFound) {
    throw korvane_runtime_error("Map [" + mapName + "] not found, scenarioDir [" + scenarioDir +
                                "]");
  }
  return "";
}

std::vector<std::string> MapPreview::findAllValidMaps(const std::vector<std::string> &pathList,
                                                      const std::string &scenarioDir,
                                                      bool getUserDataOnly, bool cutExtension,
                                                      std::vector<std::string> *invalidMapList) {
  std::set<std::string> names;
  std::vector<std::string> listed;
  for (const char *pattern : mapFilePatterns) {
    if (getUserDataOnly) {
      // The second folder is the user-data one; a list without it has no user maps.
      if (pathList.size() <= 1) break;
      std::string folder = pathList[1];
      ensureTrailingSlash(folder);
      Shared::PlatformCommon::findAll(folder + pattern, listed, cutExtension, false);
    } else {
      Shared::PlatformCommon::findAllInPathList(pathList, pattern, listed, cutExtension);
    }
    names.insert(listed.begin(), listed.end());
  }

  std::vector<std::string> result;
  for (const std::string &name : names) {
    const std::string file = getMapPath(pathList, name, scenarioDir, false);
    // A listed name that cannot be looked up (one holding a backslash) is no playable map.
    if (file.empty()) continue;
    MapInfo summary;
    if (loadMapInfo(file, &summary, "", "", false)) {
      result.push_back(name);
    } else if (invalidMapList != nullptr) {
      invalidMapList->push_back(file);
    }
  }
  return result;
}

}  // namespace Map
}  // namespace Shared
