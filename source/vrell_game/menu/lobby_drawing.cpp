/*
 * Takes a player's colour from the shared texture cache by reading the pixel at (0, 0) of that
 * player's texture.
 */
#include "menu/lobby_drawing.h"

#include "global/game_constants.h"
#include "global/process_state.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "platform/common/object_cache.h"

namespace Vrell {
namespace Game {

bool playerColor(int playerIndex, Shared::Graphics::Vec3f &color) {
  const PlayerTextureCache *cache =
      Shared::PlatformCommon::ObjectCache::getItem<PlayerTextureCache>(
          GameConstants::playerTextureCacheKey);
  if (cache == nullptr) return false;
  const auto found = cache->find(playerIndex);
  // An absent entry, a null texture or a pixmap without pixels gives false and leaves color as the
  // caller set it.
  if (found == cache->end() || found->second == nullptr ||
      found->second->getPixmap()->getPixels() == nullptr) {
    return false;
  }
  color = found->second->getPixmap()->getPixel3f(0, 0);
  return true;
}

}  // namespace Game
}  // namespace Vrell
