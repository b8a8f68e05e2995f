// One order on its way between peers: small integer identifiers only (unit id, command type id,
// unit type id, cell, target or facing), never pointers or names, so that every peer turns it
// into the same command. Its wire form and saved-game node come with the network protocol.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class World;

enum NetworkCommandType : int16_t {
  nctGiveCommand = 0,
  nctCancelCommand = 1,
  nctSetMeetingPoint = 2,
  nctSwitchTeam = 3,
  nctSwitchTeamVote = 4,
  nctPauseResume = 5,
  nctPlayerStatusChange = 6,
  nctDisconnectNetworkPlayer = 7,
};

class NetworkCommand {
 public:
  NetworkCommand() = default;
  // The fields narrowed to their widths; targetId carries the facing when it is negative. For a
  // give order the faction index and unit count of the unit, when the local world holds it.
  NetworkCommand(const World *world, int networkCommandType, int unitId, int commandTypeId = -1,
                 const Shared::Graphics::Vec2i &pos = Shared::Graphics::Vec2i(0, 0),
                 int unitTypeId = -1, int targetId = -1, int facing = -1, bool wantQueue = false,
                 int commandStateType = 0, int commandStateValue = -1, int unitCommandGroupId = -1);

  NetworkCommandType getNetworkCommandType() const {
    return static_cast<NetworkCommandType>(networkCommandType);
  }
  int getUnitId() const { return unitId; }
  int getUnitTypeId() const { return unitTypeId; }
  int getCommandTypeId() const { return commandTypeId; }
  Shared::Graphics::Vec2i getPosition() const {
    return Shared::Graphics::Vec2i(positionX, positionY);
  }
  int getTargetId() const { return targetId; }
  bool getWantQueue() const { return wantQueue != 0; }
  int getFromFactionIndex() const { return fromFactionIndex; }
  int getUnitFactionUnitCount() const { return unitFactionUnitCount; }
  int getUnitFactionIndex() const { return unitFactionIndex; }
  int getCommandStateType() const { return commandStateType; }
  int getCommandStateValue() const { return commandStateValue; }
  int getUnitCommandGroupId() const { return unitCommandGroupId; }

  // Every field by name, for the logs and the errors of a record that does not match the world.
  std::string toString() const;

 private:
  int16_t networkCommandType = nctGiveCommand;
  int32_t unitId = -1;
  int16_t unitTypeId = -1;
  int16_t commandTypeId = -1;
  int16_t positionX = 0;
  int16_t positionY = 0;
  int32_t targetId = -1;
  int8_t wantQueue = 0;
  int8_t fromFactionIndex = -1;
  uint16_t unitFactionUnitCount = 0;
  int8_t unitFactionIndex = -1;
  int8_t commandStateType = 0;
  int32_t commandStateValue = -1;
  int32_t unitCommandGroupId = -1;
};

}  // namespace Game
}  // namespace Vrell
