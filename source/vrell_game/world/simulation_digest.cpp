/*
 * Folds the state of one unit or one faction into a 64-bit number, so that two runs can be
 * compared record by record. Both functions start a fresh SimulationDigest, chain add calls over
 * the getters and return its value; nothing is kept between calls. The hash depends on order as
 * well as on values, so adding, dropping or swapping an add call changes the result, and both
 * sides of a comparison need the same sequence. A faction's digest takes its units by id; their
 * contents enter through unitDigest.
 */
#include "world/simulation_digest.h"

#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "type_instances/upgrade.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"

namespace Vrell {
namespace Game {

namespace {

void addTotalUpgrade(SimulationDigest &d, const TotalUpgrade &t) {
  d.add(t.getMaxHp()).add(t.getMaxHpRegeneration()).add(t.getMaxEp());
  d.add(t.getMaxEpRegeneration()).add(t.getSight()).add(t.getArmor());
  d.add(t.getAttackStrength()).add(t.getAttackRange());
}

}  // namespace

uint64_t unitDigest(const Unit &unit) {
  SimulationDigest d;
  d.add(unit.getId()).add(unit.getType()->getName()).add(unit.getHp());
  d.add(unit.getEp()).add(unit.getProgress()).add(unit.getProgress2());
  d.add(unit.getAnimProgress()).add(unit.getKills()).add(unit.getEnemyKills());
  // A unit without a level still adds a text, so the fields after it keep their place in the
  // sequence.
  d.add(unit.getLevel() != nullptr ? unit.getLevel()->getName() : std::string());
  d.add(unit.getPos()).add(unit.getLastPos()).add(unit.getTargetPos()).add(unit.getMeetingPos());
  d.add(unit.getTargetVec()).add(unit.getRotation()).add(unit.getLastRotation());
  d.add(unit.getTargetRotation()).add(unit.getRotationX()).add(unit.getRotationZ());
  d.add(unit.getTargetRotationX()).add(unit.getTargetRotationZ());
  d.add(unit.getCurrSkill()->getName()).add(static_cast<int>(unit.getCurrSkill()->getClass()));
  d.add(unit.getCurrField()).add(unit.getDeadCount());
  d.add(unit.isAlive()).add(unit.getToBeUndertaken());
  d.add(static_cast<int>(unit.getCauseOfDeath())).add(unit.getLoadCount());
  d.add(unit.getChangedActiveCommand()).add(unit.getTargetRef().getUnitId());
  d.add(unit.getLastAttackerUnitId()).add(unit.getModelFacing());
  d.add(unit.getPathFindRefreshCellCount()).add(unit.getLastStuckFrame());
  d.add(static_cast<int64_t>(unit.getRandom()->getLastNumber()));
  addTotalUpgrade(d, *unit.getTotalUpgrade());
  // The count goes in ahead of the elements, so that a list's end is part of the hash and its last
  // values cannot pass for the start of what follows.
  d.add(static_cast<int64_t>(unit.getCommands().size()));
  for (const Command *command : unit.getCommands()) {
    d.add(static_cast<int>(command->getCommandType()->getClass()))
        .add(command->getCommandType()->getId());
    d.add(command->getPos()).add(command->getUnitRef().getUnitId());
    d.add(command->getUnitType() != nullptr ? command->getUnitType()->getName() : std::string());
  }
  if (const UnitPathInterface *path = unit.getPath()) {
    d.add(path->getBlockCount());
    const std::vector<Shared::Graphics::Vec2i> queue = path->getQueue();
    d.add(static_cast<int64_t>(queue.size()));
    for (const Shared::Graphics::Vec2i &cell : queue) d.add(cell);
  }
  d.add(static_cast<int64_t>(unit.getAttackBoostEffects().size()));
  for (const auto &effect : unit.getAttackBoostEffects()) {
    // An effect without a source adds -1 in place of the id.
    d.add(effect->source != nullptr ? effect->source->getId() : -1);
  }
  for (int boosted : unit.getAttackBoostOriginator().currentAttackBoostUnits) d.add(boosted);
  return d.value();
}

uint64_t factionDigest(Faction &faction) {
  SimulationDigest d;
  d.add(faction.getIndex()).add(faction.getTeam());
  const TechTree *tree = faction.getTechTree();
  for (int i = 0; tree != nullptr && i < tree->getResourceTypeCount(); ++i) {
    const ResourceType *rt = tree->getResourceType(i);
    const Resource *resource = faction.getResource(rt);
    d.add(rt->getName());
    // Without a resource record just the name and the store amount are added.
    if (resource != nullptr) d.add(resource->getAmount()).add(resource->getBalance());
    d.add(faction.getStoreAmount(rt));
  }
  d.add(faction.getUnitCount());
  // The order in the faction's list counts: units 3, 5 and units 5, 3 give different digests.
  for (int i = 0; i < faction.getUnitCount(); ++i) d.add(faction.getUnit(i)->getId());
  const UpgradeManager *upgrades = faction.getUpgradeManager();
  d.add(upgrades->getUpgradeCount());
  for (int i = 0; i < upgrades->getUpgradeCount(); ++i) {
    d.add(upgrades->getUpgrade(i)->getType()->getName())
        .add(static_cast<int>(upgrades->getUpgrade(i)->getState()));
  }
  d.add(static_cast<int64_t>(faction.getRandom()->getLastNumber()));
  return d.value();
}

}  // namespace Game
}  // namespace Vrell
