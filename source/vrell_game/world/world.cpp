#include "world/world.h"

#include "game/game.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "types/tech_tree.h"
#include "util/deterministic_math.h"
#include "world/unit_updater.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;

namespace {
// Beyond the visible disc a unit uncovers a ring of this many surface cells.
constexpr int exploredRingSurfaceCells = 6;
}  // namespace

World::World() = default;

World::~World() = default;

Faction *World::getFaction(int factionIndex) const {
  if (factionIndex < 0 || factionIndex >= getFactionCount()) {
    throw Shared::Platform::korvane_runtime_error("factionIndex >= getFactionCount()");
  }
  return factions[factionIndex];
}

const GameSettings *World::getGameSettings() const {
  return game != nullptr ? game->getGameSettings() : nullptr;
}

Shared::Util::Checksum World::loadTileset(const std::vector<std::string> &pathList,
                                          const std::string &tilesetName,
                                          Shared::Util::Checksum *checksum,
                                          LoadedFileList &loadedFileList) {
  return tileset.loadTileset(pathList, tilesetName, checksum, loadedFileList);
}

Shared::Util::Checksum World::loadTileset(const std::string &dir, Shared::Util::Checksum *checksum,
                                          LoadedFileList &loadedFileList) {
  Shared::Util::Checksum tilesetChecksum;
  tileset.load(dir, checksum, &tilesetChecksum, loadedFileList);
  return tilesetChecksum;
}

Shared::Util::Checksum World::loadTech(const std::vector<std::string> &pathList,
                                       const std::string &techName,
                                       const std::set<std::string> &factions,
                                       Shared::Util::Checksum *checksum,
                                       LoadedFileList &loadedFileList) {
  // The old tree goes first: a new one resets the process-wide naming of attack boosts.
  techTree.reset();
  techTree = std::make_unique<TechTree>(pathList);
  return techTree->loadTech(techName, factions, checksum, loadedFileList);
}

std::vector<std::string> World::validateFactionTypes() const {
  return techTree != nullptr ? techTree->validateFactionTypes() : std::vector<std::string>();
}

std::vector<std::string> World::validateResourceTypes() const {
  return techTree != nullptr ? techTree->validateResourceTypes() : std::vector<std::string>();
}

Unit *World::findUnitById(int id) const {
  for (const Faction *faction : factions) {
    if (Unit *unit = faction->findUnit(id)) return unit;
  }
  return nullptr;
}

void World::exploreCells(const Vec2i &newPos, int sightRange, int teamIndex) {
  namespace DetMath = Shared::Util::DetMath;
  const Vec2i surfacePos = Map::toSurfaceCoords(newPos);
  const int visibleRadius = sightRange / 2 + 1;
  const int exploredRadius = visibleRadius + exploredRingSurfaceCells;
  for (int i = -exploredRadius; i <= exploredRadius; ++i) {
    for (int j = -exploredRadius; j <= exploredRadius; ++j) {
      const Vec2i current(surfacePos.x + i, surfacePos.y + j);
      if (!map.isInsideSurface(current)) continue;
      SurfaceCell *sc = map.getSurfaceCell(current);
      const float distance = DetMath::sqrt(static_cast<float>(i * i + j * j));
      if (distance < static_cast<float>(exploredRadius)) sc->setExplored(teamIndex, true);
      if (distance < static_cast<float>(visibleRadius)) sc->setVisible(teamIndex, true);
    }
  }
}

bool World::isWorldRevealedToPlayer(int factionIndex, bool ignoreFogOverride) const {
  if (!ignoreFogOverride && fogOfWarOverride && fogOfWarOverrideValue == 0) return true;
  if (factionIndex != thisFactionIndex || game == nullptr) return false;
  // The rest of the answer looks at the end of the match, which no running match has reached.
  return thisTeamIndex == observerTeamIndex;
}

}  // namespace Game
}  // namespace Vrell
