// The camera riding behind a unit: which unit, and the pose it starts from.
#include "game/game.h"
#include "gui/selection.h"
#include "type_instances/unit.h"

namespace Vrell {
namespace Game {

namespace {

// Degrees: a unit's rotation turned into the camera's heading behind it, (540 - r) mod 360.
constexpr int headingBehindUnitBase = 540;
constexpr int fullTurn = 360;

}  // namespace

void Game::followSelectedUnit() {
  Selection *current = getSelection();
  if (current == nullptr || current->getCount() != 1) {
    followedUnit = nullptr;
    return;
  }
  Unit *unit = current->getFrontUnit();
  followedUnit = unit;
  gameCamera->setState(GameCamera::csFollowUnit);
  gameCamera->setPos(unit->getCurrVector());
  gameCamera->stopTransition();
  const int rotation = static_cast<int>(unit->getRotation());
  const int heading = (headingBehindUnitBase - rotation) % fullTurn;
  gameCamera->setDestAngles(0.0f, static_cast<float>(heading));
  gameCamera->setHAng(static_cast<float>(heading));
  gameCamera->setVAng(0.0f);
}

}  // namespace Game
}  // namespace Vrell
