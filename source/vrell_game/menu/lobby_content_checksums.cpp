/*
 * Stamps a lobby's settings with checksums of the chosen tileset, tech tree, factions and map. The
 * cache compares each chosen name with the last one summed and goes to the current checksum
 * service only when it differs. That service is a shared engine instance unless a replacement is
 * set.
 */
#include "menu/lobby_content_checksums.h"

#include "game/game_settings.h"
#include "global/config.h"
#include "platform/common/folder_tree_checksum.h"
#include "util/checksum.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

namespace {

constexpr const char *contentFileFilter = ".xml";
LobbyContentChecksums engineChecksums;
// Held without ownership: whoever sets it must keep it alive until another is set, and null brings
// the engine instance back.
LobbyContentChecksums *replacement = nullptr;

}  // namespace

uint32_t LobbyContentChecksums::folderTree(const std::vector<std::string> &folders,
                                           const std::string &pattern,
                                           const std::string &filterFileExt, bool force) {
  return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      folders, pattern, filterFileExt, nullptr, force);
}

std::time_t LobbyContentChecksums::lastGenerated(const std::vector<std::string> &folders,
                                                 const std::string &pattern,
                                                 const std::string &filterFileExt) {
  return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursivelyLastGenerated(
      folders, pattern, filterFileExt);
}

uint32_t LobbyContentChecksums::file(const std::string &path) {
  Shared::Util::Checksum checksum;
  checksum.addFile(path);
  return checksum.getSum();
}

LobbyContentChecksums &LobbyContentChecksums::current() {
  return replacement != nullptr ? *replacement : engineChecksums;
}

void LobbyContentChecksums::replace(LobbyContentChecksums *service) {
  replacement = service;
}

uint32_t contentTreeChecksum(const std::vector<std::string> &folders, const std::string &pattern) {
  LobbyContentChecksums &checksums = LobbyContentChecksums::current();
  // Zero is taken as no usable sum and leads to a second, forced pass, whose result is returned
  // even if it is zero again.
  const uint32_t value = checksums.folderTree(folders, pattern, contentFileFilter, false);
  return value != 0 ? value : checksums.folderTree(folders, pattern, contentFileFilter, true);
}

void LobbyChecksumCache::stampChecksums(
    GameSettings &settings, const std::function<std::vector<std::string>()> &factionsToSum) {
  const Config &config = Config::getInstance();
  const std::string tileset = settings.getTileset();
  if (!tileset.empty()) {
    // The name alone is the cache key. The value is stamped on every call, even when the name is
    // unchanged, because the settings passed in may be a different object.
    if (tileset != lastCheckedCRCTilesetName) {
      lastCheckedCRCTilesetValue =
          contentTreeChecksum(config.getPathListForType(dfTilesets), "/" + tileset + "/*");
      lastCheckedCRCTilesetName = tileset;
    }
    settings.setTilesetCRC(lastCheckedCRCTilesetValue);
  }

  const std::string tech = settings.getTech();
  // When the setting disables this or no tech is chosen, neither the tech sum nor the faction list
  // is written.
  if (!config.getBool("DisableServerLobbyTechtreeCRCCheck", "false") && !tech.empty()) {
    if (tech != lastCheckedCRCTechtreeName) {
      const std::vector<std::string> techFolders = config.getPathListForType(dfTechs);
      lastCheckedCRCTechtreeValue = contentTreeChecksum(techFolders, "/" + tech + "/*");
      factionCRCList.clear();
      for (const std::string &faction : factionsToSum()) {
        factionCRCList.emplace_back(
            faction, contentTreeChecksum(techFolders, "/" + tech + "/factions/" + faction + "/*"));
      }
      lastCheckedCRCTechtreeName = tech;
    }
    settings.setFactionCRCList(factionCRCList);
    settings.setTechCRC(lastCheckedCRCTechtreeValue);
  }

  const std::string map = settings.getMap();
  if (!map.empty()) {
    if (map != lastCheckedCRCMapName) {
      // A map is summed as one file, so it bypasses the folder tree and its forced second pass.
      lastCheckedCRCMapValue = LobbyContentChecksums::current().file(Map::getMapPath(map, "", false));
      lastCheckedCRCMapName = map;
    }
    settings.setMapCRC(lastCheckedCRCMapValue);
  }
}

}  // namespace Game
}  // namespace Vrell
