#include "game/commander.h"

#include "network/network_command.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "world/world.h"

using Shared::Platform::korvane_runtime_error;

namespace Vrell {
namespace Game {

// Build orders carry a quarter turn.
constexpr int facingCount = 4;

Command *Commander::buildCommand(const NetworkCommand *networkCommand) const {
  const int unitId = networkCommand->getUnitId();
  if (world == nullptr) KORVANE_THROW(" world == NULL for unit with id: %d", unitId);
  Unit *unit = world->findUnitById(unitId);
  if (unit == nullptr) KORVANE_THROW(" Can not find unit with id: %d. Game out of synch.", unitId);
  if (networkCommand->getUnitFactionIndex() != unit->getFactionIndex()) {
    throw korvane_runtime_error(
        "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
        "details.");
  }
  const CommandType *ct = unit->getType()->getCommandTypeById(networkCommand->getCommandTypeId());
  if (ct == nullptr) {
    throw korvane_runtime_error(
        "Error [#3]: Game is out of sync, please check log files for details.");
  }
  const UnitType *unitType =
      world->findUnitTypeById(unit->getFaction()->getType(), networkCommand->getUnitTypeId());
  int facing = 0;
  const Unit *target = nullptr;
  if (ct->getClass() == ccBuild) {
    facing = networkCommand->getTargetId();
    if (facing < 0 || facing >= facingCount) {
      throw korvane_runtime_error(
          "networkCommand->getTargetId() >= 0 && networkCommand->getTargetId() < 4, [" +
          networkCommand->toString() + "]");
    }
  } else if (networkCommand->getTargetId() != -1) {
    target = world->findUnitById(networkCommand->getTargetId());
  }
  Command *command = nullptr;
  if (unitType != nullptr) {
    command = new Command(ct, networkCommand->getPosition(), unitType, facing);
  } else if (target != nullptr) {
    command = new Command(ct, target);
  } else {
    command = new Command(ct, networkCommand->getPosition());
  }
  command->setStateType(static_cast<CommandStateType>(networkCommand->getCommandStateType()));
  command->setStateValue(networkCommand->getCommandStateValue());
  command->setUnitCommandGroupId(networkCommand->getUnitCommandGroupId());
  return command;
}

}  // namespace Game
}  // namespace Vrell
