// The work-in-place handlers: produce, upgrade and morph. Each sets its work skill on the first
// cycle and counts finished cycles in progress2 until the produced type's time has passed.
#include <memory>

#include "game/game.h"
#include "game/script_manager.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/unit_updater.h"
#include "world/unit_updater_tasks.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Util::SystemFlags;

namespace {

// A produced unit is placed within this many cells of the producer's centre (the placement
// searches up to one less).
constexpr int producedUnitPlacementRadius = 10;

bool isWorking(const Unit *unit, SkillClass workClass) {
  return unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() == workClass;
}

// One more finished work cycle; true once the produced type's time has passed, so the work
// takes production time + 1 cycles.
bool countWorkCycle(Unit *unit, const CommandType *ct) {
  unit->incProgress2();
  return unit->getProgress2() > ct->getProduced()->getProductionTime();
}

}  // namespace

bool UnitUpdater::beginMainThreadWork(Unit *unit, int frameIndex, const char *synchText) {
  if (frameIndex >= 0) {
    dropPrecachedPath(unit);
    return false;
  }
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    unit->logSynchData(__FILE__, __LINE__, synchText);
  }
  return true;
}

void UnitUpdater::updateProduce(Unit *unit, int frameIndex) {
  if (!beginMainThreadWork(unit, frameIndex, "[updateProduce]")) return;
  const auto *pct =
      static_cast<const ProduceCommandType *>(requireCommandType(unit->getCurrentCommand()));
  if (!isWorking(unit, scProduce)) {
    unit->setCurrSkill(pct->getProduceSkillType());
    return;
  }
  if (!countWorkCycle(unit, pct)) return;

  unit->finishCommand();
  unit->setCurrSkill(scStop);
  World *world = UnitTasks::worldOf(unit);
  UnitTasks::requireBasicPathFinder(world);
  const UnitType *producedType = pct->getProducedUnit();
  auto produced =
      std::make_unique<Unit>(world->getNextUnitId(unit->getFaction()), new UnitPathBasic(),
                             Vec2i(0, 0), producedType, unit->getFaction(), world->getMap(), 0);
  KORVANE_TRACE(SystemFlags::debugUnitCommands, " about to place unit for unit [%s]\n",
                unit->toString().c_str());
  if (!world->placeUnit(unit->getCenteredPos(), producedUnitPlacementRadius, produced.get())) {
    KORVANE_TRACE(SystemFlags::debugUnitCommands, " COULD NOT PLACE UNIT for unitID [%d]\n",
                  produced->getId());
    return;
  }
  Unit *newUnit = produced.release();
  newUnit->create(false);
  newUnit->born(pct);
  world->getStats()->produce(unit->getFactionIndex(),
                             producedType->getCountUnitProductionInStats());
  const Vec2i meetingPos = unit->getMeetingPos();
  if (const CommandType *first = newUnit->computeCommandType(meetingPos, nullptr);
      first != nullptr) {
    newUnit->giveCommand(new Command(first, meetingPos));
  }
  UnitTasks::reportUnitCreated(world, newUnit);
}

void UnitUpdater::updateUpgrade(Unit *unit, int frameIndex) {
  if (!beginMainThreadWork(unit, frameIndex, "[updateUpgrade]")) return;
  const auto *uct =
      static_cast<const UpgradeCommandType *>(requireCommandType(unit->getCurrentCommand()));
  if (!isWorking(unit, scUpgrade)) {
    unit->setCurrSkill(uct->getUpgradeSkillType());
    return;
  }
  if (!countWorkCycle(unit, uct)) return;
  unit->finishCommand();
  unit->setCurrSkill(scStop);
  unit->getFaction()->finishUpgrade(uct->getProducedUpgrade());
}

void UnitUpdater::updateMorph(Unit *unit, int frameIndex) {
  if (!beginMainThreadWork(unit, frameIndex, "[updateMorph]")) return;
  const auto *mct =
      static_cast<const MorphCommandType *>(requireCommandType(unit->getCurrentCommand()));
  World *world = UnitTasks::worldOf(unit);
  Map *worldMap = world->getMap();
  if (!isWorking(unit, scMorph)) {
    const UnitType *mut = mct->getMorphUnit();
    if (worldMap->isFreeCellsOrHasUnit(unit->getPos(), mut->getSize(), mut->getField(), unit, mut,
                                       false)) {
      unit->setCurrSkill(mct->getMorphSkillType());
      // While the morph skill is current the cells cover the new type's footprint.
      worldMap->putUnitCells(unit, unit->getPos(), false);
    } else {
      UnitTasks::addLocalPlayerMessage(world, unit, "InvalidPosition");
      unit->cancelCommand();
    }
    return;
  }
  if (!countWorkCycle(unit, mct)) return;

  UnitTasks::requireBasicPathFinder(world);
  if (unit->morph(mct)) {
    unit->finishCommand();
    Game *game = world->getGame();
    if (game != nullptr && game->getSelection()->hasUnit(unit) && game->getGui() != nullptr) {
      game->getGui()->onSelectionChanged();
    }
    UnitTasks::requireBasicPathFinder(world);
    UnitTasks::reportUnitCreated(world, unit);
  } else {
    // Undoing the order puts the unit's own footprint back on the map.
    unit->cancelCommand();
    UnitTasks::addLocalPlayerMessage(world, unit, "InvalidPosition");
  }
  unit->setCurrSkill(scStop);
}

}  // namespace Game
}  // namespace Vrell
