/*
 * Gives storage to the static members set outside the class: two adjustable rates, starting at
 * their defaults, and the report address.
 */
#include "global/game_constants.h"

namespace Vrell {
namespace Game {

int GameConstants::updateFps = GameConstants::defaultUpdateFps;
int GameConstants::cameraFps = GameConstants::defaultCameraFps;
const char *const GameConstants::bugReportAddress = KORVANE_BUG_REPORT_ADDRESS;

}  // namespace Game
}  // namespace Vrell
