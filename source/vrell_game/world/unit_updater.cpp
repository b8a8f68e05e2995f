#include "world/unit_updater.h"

#include "ai/path_finder.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/unit.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;

namespace {

// Only the basic path finder (type 0) is built; every step that would reach another refuses.
void checkBasicPathFinder(const Game *game) {
  if (game != nullptr && game->getGameSettings()->getPathFinderType() != 0) {
    throw korvane_runtime_error("detected unsupported pathfinder type!");
  }
}

}  // namespace

UnitUpdater::UnitUpdater() = default;

UnitUpdater::~UnitUpdater() {
  pathFinder.reset();
  ScopedMutexLock lock(&rangeCellsCacheMutex, KORVANE_MUTEX_OWNER_ID);
  UnitRangeCellsLookupItemCache.clear();
}

void UnitUpdater::init(Game *game) {
  this->game = game;
  // The match holds no camera, GUI or console of its own yet: those stay null.
  world = game != nullptr ? game->getWorld() : nullptr;
  map = world != nullptr ? world->getMap() : nullptr;
  scriptManager = game != nullptr ? game->getScriptManager() : nullptr;

  attackWarnRange = Config::getInstance().getFloat("AttackWarnRange", "50.0");
  checkBasicPathFinder(game);

  pathFinder = std::make_unique<PathFinder>();
  pathFinder->init(map);
}

bool UnitUpdater::updateUnit(Unit *unit) {
  const bool cycleEnded = unit->update();
  if (cycleEnded) updateUnitCommand(unit, -1);
  if (!unit->isAlive() &&
      (unit->getCurrSkill() == nullptr || unit->getCurrSkill()->getClass() != scDie)) {
    unit->kill();
  }
  return cycleEnded;
}

void UnitUpdater::updateUnitCommand(Unit *, int) {}

std::vector<Unit *> UnitUpdater::findUnitsInRange(const Unit *, int) {
  return {};
}

void UnitUpdater::removeUnitPrecache(Unit *unit) {
  if (pathFinder != nullptr) pathFinder->removeUnitPrecache(unit);
}

void UnitUpdater::clearCaches() {
  if (pathFinder != nullptr) pathFinder->clearAllPrecaches();
}

Shared::Graphics::Vec3f UnitUpdater::listenerPosition() const {
  return Shared::Graphics::Vec3f(0.0f, 0.0f, 0.0f);
}

// The combat handlers fill it.
void UnitUpdater::launchAttack(Unit *) {}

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
