// The content checksums a host lobby puts into its match settings record: the folder-tree sums
// of the tileset, the tech tree and each faction, and the map file's own sum. The lobby reaches
// the engine's checksum service through this class so that a test can count what is computed.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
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

}  // namespace Game
}  // namespace Vrell
