#include "game/game_camera.h"

#include "util/format.h"

namespace Vrell {
namespace Game {

std::string GameCamera::getDescription() const {
  return Shared::Util::formatText("Camera pos: %f,%f,%f hAng: %f vAng: %f", pos.x, pos.y, pos.z,
                                  hAng, vAng);
}

}  // namespace Game
}  // namespace Vrell
