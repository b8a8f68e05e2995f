#include "world/unit_updater.h"

namespace Vrell {
namespace Game {

void UnitUpdater::updateUnitCommand(Unit *, int) {}

std::vector<Unit *> UnitUpdater::findUnitsInRange(const Unit *, int) {
  return {};
}

void UnitUpdater::removeUnitPrecache(Unit *) {}

}  // namespace Game
}  // namespace Vrell
