// The harvesters' search for resource cells near them, with the faction's cache as the fallback.
// It only reads the grids, so a faction worker runs it for its own units while the main thread
// waits.
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::SystemFlags;

namespace {

// Traced under this name wherever the log is read, whatever the build's source root.
constexpr const char *searchSourceFile = "source/vrell_game/world/map";

}  // namespace

bool Map::findNearbyResource(int frameIndex, const Vec2i &pos, const ResourceType *resourceType,
                             Vec2i &resourcePos, int reach, Unit *harvester,
                             bool fallBackToPeers) const {
  bool found = false;
  float best = -1.0f;
  if (reach >= 0) {
    const Vec2i centre = harvester != nullptr ? harvester->getCenteredPos() : pos;
    for (int x = -reach; x <= reach; ++x) {
      for (int y = -reach; y <= reach; ++y) {
        const Vec2i cell = pos + Vec2i(x, y);
        if (!isInsideBoth(cell)) continue;
        const Resource *resource = getSurfaceCell(toSurfaceCoords(cell))->getResource();
        if (resource == nullptr || resource->getType() != resourceType) continue;
        if (harvester != nullptr) {
          const float distance = cell.dist(centre);
          if (best >= 0 && distance > best) continue;
          best = distance;
        }
        resourcePos = cell;
        if (harvester == nullptr || !harvester->isBadHarvestPos(cell, true)) found = true;
      }
    }
  }
  if (found) return true;

  if (!fallBackToPeers || harvester == nullptr) return false;
  Faction *faction = harvester->getFaction();
  const Vec2i cached =
      faction->findClosestResourceTargetInCache(harvester, resourceType, frameIndex);
  if (cached.x < 0) return false;
  resourcePos = cached;
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    const std::string text = Shared::Util::formatText(
        "[found peer harvest pos] pos [%s] resourcePos [%s] "
        "unit->getFaction()->getCacheResourceTargetListSize() [%d]",
        pos.toString().c_str(), resourcePos.toString().c_str(),
        faction->getCacheResourceTargetListSize());
    if (frameIndex < 0) {
      harvester->logSynchData(searchSourceFile, __LINE__, text);
    } else {
      harvester->logSynchDataThreaded(searchSourceFile, __LINE__, text);
    }
  }
  return resourcePos.dist(harvester->getPos()) <= static_cast<float>(reach);
}

}  // namespace Game
}  // namespace Vrell
