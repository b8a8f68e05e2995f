// The state of one running game as the map, units and factions read it: the frame count, the
// fog-of-war state, the local player's faction and team, the map, the tileset, the tech tree, the
// unit updater, the statistics and the match the world belongs to. The match owns one world and
// steps it once per world frame. Main thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/stats.h"
#include "graphics/vec.h"
#include "types/type_loading.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/tileset.h"

namespace Vrell {
namespace Game {

class Faction;
class Game;
class GameSettings;
class TechTree;
class Unit;
class UnitUpdater;

class World {
 public:
  World();
  ~World();
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  Map *getMap() { return &map; }
  const Map *getMap() const { return &map; }
  // Empty until the match loads it.
  Tileset *getTileset() { return &tileset; }
  const Tileset *getTileset() const { return &tileset; }
  // None until the tech tree is loaded.
  const TechTree *getTechTree() const { return techTree.get(); }
  // Loads the tileset named tilesetName from the first of the data folders pathList that holds
  // a folder of that name (Tileset::loadTileset, whose errors pass unchanged); returns the
  // tileset's own checksum. Every file read goes into checksum and loadedFileList.
  Shared::Util::Checksum loadTileset(const std::vector<std::string> &pathList,
                                     const std::string &tilesetName,
                                     Shared::Util::Checksum *checksum,
                                     LoadedFileList &loadedFileList);
  // The same from one tileset folder (Tileset::load).
  Shared::Util::Checksum loadTileset(const std::string &dir, Shared::Util::Checksum *checksum,
                                     LoadedFileList &loadedFileList);
  // Replaces the tech tree by a new one over the data folders pathList and loads techName with
  // the factions of the set into it (TechTree::loadTech); returns the tree's own checksum. Every
  // file read goes into checksum and loadedFileList. A load that fails leaves the new, partly
  // loaded tree in place and throws.
  Shared::Util::Checksum loadTech(const std::vector<std::string> &pathList,
                                  const std::string &techName,
                                  const std::set<std::string> &factions,
                                  Shared::Util::Checksum *checksum, LoadedFileList &loadedFileList);
  // The loaded tree's findings (TechTree::validateFactionTypes and validateResourceTypes); none
  // without a tree.
  std::vector<std::string> validateFactionTypes() const;
  std::vector<std::string> validateResourceTypes() const;
  // None before the world is initialised.
  UnitUpdater *getUnitUpdater() const { return unitUpdater.get(); }
  Stats *getStats() { return &stats; }
  const Stats *getStats() const { return &stats; }

  // Factions in index order, which is the slot order of the match settings.
  int getFactionCount() const { return static_cast<int>(factions.size()); }
  // Throws "factionIndex >= getFactionCount()" for an index outside 0 to the count less one.
  Faction *getFaction(int factionIndex) const;

  // The match this world belongs to and its settings; none outside a match.
  Game *getGame() const { return game; }
  const GameSettings *getGameSettings() const;

  // World frames since the game began.
  int getFrameCount() const { return frameCount; }
  bool getFogOfWar() const { return fogOfWar; }
  int getThisFactionIndex() const { return thisFactionIndex; }
  int getThisTeamIndex() const { return thisTeamIndex; }

  // The unit with that id in any faction, or none.
  Unit *findUnitById(int id) const;

  // Marks the surface cells around the cell newPos for the team: those closer than
  // sightRange / 2 + 1 surface cells visible, and a ring of 6 more explored.
  void exploreCells(const Shared::Graphics::Vec2i &newPos, int sightRange, int teamIndex);
  // Whether the whole map is shown to the player of that faction: while a fog-of-war override
  // switches the fog off (unless ignoreFogOverride), and for the local player on the observer
  // team.
  bool isWorldRevealedToPlayer(int factionIndex, bool ignoreFogOverride = false) const;

 protected:
  // Before the map, whose objects are instances of its object classes.
  Tileset tileset;
  Map map;
  std::unique_ptr<TechTree> techTree;
  std::unique_ptr<UnitUpdater> unitUpdater;
  Stats stats;
  // Owned once factions exist.
  std::vector<Faction *> factions;
  Game *game = nullptr;  // not owned
  int thisFactionIndex = 0;
  int thisTeamIndex = 0;
  int frameCount = 0;
  bool fogOfWarOverride = false;
  bool fogOfWar = false;
  // -1 none, 0 fog of war off, 1 on.
  int fogOfWarOverrideValue = -1;
};

}  // namespace Game
}  // namespace Vrell
