#include "world/unit_updater.h"

namespace Vrell {
namespace Game {

void UnitUpdater::init(Game *) {}

void UnitUpdater::updateUnitCommand(Unit *, int) {}

std::vector<Unit *> UnitUpdater::findUnitsInRange(const Unit *, int) {
  return {};
}

void UnitUpdater::removeUnitPrecache(Unit *) {}

void UnitUpdater::clearCaches() {}

void UnitUpdater::updateStop(Unit *, int) {}
void UnitUpdater::updateMove(Unit *, int) {}
void UnitUpdater::updateAttack(Unit *, int) {}
void UnitUpdater::updateAttackStopped(Unit *, int) {}
void UnitUpdater::updateBuild(Unit *, int) {}
void UnitUpdater::updateHarvest(Unit *, int) {}
void UnitUpdater::updateHarvestEmergencyReturn(Unit *, int) {}
void UnitUpdater::updateRepair(Unit *, int) {}
void UnitUpdater::updateProduce(Unit *, int) {}
void UnitUpdater::updateUpgrade(Unit *, int) {}
void UnitUpdater::updateMorph(Unit *, int) {}

}  // namespace Game
}  // namespace Vrell
