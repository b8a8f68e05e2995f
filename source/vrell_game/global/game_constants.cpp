#include "global/game_constants.h"

namespace Vrell {
namespace Game {

int GameConstants::updateFps = GameConstants::defaultUpdateFps;
int GameConstants::cameraFps = GameConstants::defaultCameraFps;

}  // namespace Game
}  // namespace Vrell
