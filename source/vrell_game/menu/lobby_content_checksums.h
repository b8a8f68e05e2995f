// The content checksums a host lobby puts into its match settings record: the folder-tree sums
// of the tileset, the tech tree and each faction, and the map file's own sum. The lobby reaches
// the engine's checksum service through this class so that a test can count what is computed.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vrell {
namespace Game {

class LobbyContentChecksums {
 public:
  virtual ~LobbyContentChecksums() = default;

  // The combined sum of the filterFileExt files below folder + pattern for every folder;
  // answered from the service's caches unless force.
  virtual uint32_t folderTree(const std::vector<std::string> &folders, const std::string &pattern,
                              const std::string &filterFileExt, bool force);
  // When the cached sum of folderTree was stored (seconds since the epoch), 0 without one.
  virtual std::time_t lastGenerated(const std::vector<std::string> &folders,
                                    const std::string &pattern, const std::string &filterFileExt);
  // The sum of one file; an empty path adds no file, which gives the sum of an empty set.
  virtual uint32_t file(const std::string &path);

  // The service the lobbies use: the given one, or the engine's when null.
  static LobbyContentChecksums &current();
  static void replace(LobbyContentChecksums *service);
};

// The sum of the content files below folder + pattern, through the current service; a 0 may be a
// cache entry of a tree read while it was written, so the files are counted again.
uint32_t contentTreeChecksum(const std::vector<std::string> &folders, const std::string &pattern);

class GameSettings;

// What both lobbies keep of the content they checked. Each lobby holds it as a base.
struct LobbyChecksumCache {
  // Puts the sums of the settings' tileset, tech tree with its factions (unless the server's
  // tech-tree check is off) and map into them. The settings are assembled at every update: a sum
  // is taken again only for a new name, and a new tech tree asks factionsToSum for the folder
  // names of the factions whose sums go with it.
  void stampChecksums(GameSettings &settings,
                      const std::function<std::vector<std::string>()> &factionsToSum);

  std::string lastCheckedCRCMapName;
  std::string lastCheckedCRCTilesetName;
  std::string lastCheckedCRCTechtreeName;
  uint32_t lastCheckedCRCMapValue = 0xFFFFFFFFu;
  uint32_t lastCheckedCRCTilesetValue = 0xFFFFFFFFu;
  uint32_t lastCheckedCRCTechtreeValue = 0xFFFFFFFFu;
  std::vector<std::pair<std::string, uint32_t>> factionCRCList;
  // The last mismatch text announced for each kind, which is not announced again.
  std::string lastMapSynchError;
  std::string lastTilesetSynchError;
  std::string lastTechtreeSynchError;
};

}  // namespace Game
}  // namespace Vrell
