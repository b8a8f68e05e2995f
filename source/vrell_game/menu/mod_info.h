// One entry of the mod centre's catalogue, as the mod centre and the client lobby keep it.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

enum ModKind : int { mkNone = 0, mkMap = 1, mkTileset = 2, mkTechtree = 3, mkScenario = 4 };

// One catalogue entry.
struct ModInfo {
  std::string name;
  std::string url;
  std::string imageUrl;
  std::string description;
  std::string count;
  std::string crc;
  std::string localCrc;
  ModKind type = mkNone;
};

}  // namespace Game
}  // namespace Vrell
