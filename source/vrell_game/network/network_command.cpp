#include "network/network_command.h"

#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "util/format.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

NetworkCommand::NetworkCommand(const World *world, int networkCommandType, int unitId,
                               int commandTypeId, const Shared::Graphics::Vec2i &pos,
                               int unitTypeId, int targetId, int facing, bool wantQueue,
                               int commandStateType, int commandStateValue, int unitCommandGroupId)
    : networkCommandType(static_cast<int16_t>(networkCommandType)),
      unitId(unitId),
      unitTypeId(static_cast<int16_t>(unitTypeId)),
      commandTypeId(static_cast<int16_t>(commandTypeId)),
      positionX(static_cast<int16_t>(pos.x)),
      positionY(static_cast<int16_t>(pos.y)),
      targetId(targetId >= 0 ? targetId : facing),
      wantQueue(wantQueue ? 1 : 0),
      commandStateType(static_cast<int8_t>(commandStateType)),
      commandStateValue(commandStateValue),
      unitCommandGroupId(unitCommandGroupId) {
  if (world == nullptr) return;
  fromFactionIndex = static_cast<int8_t>(world->getThisFactionIndex());
  if (networkCommandType != nctGiveCommand) return;
  if (const Unit *unit = world->findUnitById(unitId); unit != nullptr) {
    unitFactionIndex = static_cast<int8_t>(unit->getFactionIndex());
    unitFactionUnitCount = static_cast<uint16_t>(unit->getFaction()->getUnitCount());
  }
}

std::string NetworkCommand::toString() const {
  return Shared::Util::formatText(
      "networkCommandType = %d\nunitId = %d\ncommandTypeId = %d\npositionX = %d\npositionY = "
      "%d\nunitTypeId = %d\ntargetId = %d\nwantQueue= %d\nfromFactionIndex = "
      "%d\nunitFactionUnitCount = %d\nunitFactionIndex = %d, commandStateType = %d, "
      "commandStateValue = %d, unitCommandGroupId = %d",
      networkCommandType, unitId, commandTypeId, positionX, positionY, unitTypeId, targetId,
      wantQueue, fromFactionIndex, unitFactionUnitCount, unitFactionIndex, commandStateType,
      commandStateValue, unitCommandGroupId);
}

}  // namespace Game
}  // namespace Vrell
