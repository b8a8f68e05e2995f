// One order on its way between peers: small integer identifiers only (unit id, command type id,
// unit type id, cell, target or facing), never pointers or names, so that every peer turns it
// into the same command. The record is its own wire form: 32 bytes without gaps, the fields in
// the order of their format (network_types.h), written whole into command lists and saved games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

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

#pragma pack(push, 1)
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
  void setUnitCommandGroupId(int value) { unitCommandGroupId = value; }

  // Every field by name, for the logs and the errors of a record that does not match the world.
  std::string toString() const;

  // Just before a received record is executed: a give order whose unit this peer does not know
  // is logged to the network debug log; nothing changes.
  void preprocessNetworkCommand(const World *world) const;

  // The saved form's attribute names, one per field, in field order.
  static constexpr std::size_t attributeCount = 14;
  static const char *const attributeNames[attributeCount];

  // A "NetworkCommand" child of the node with one attribute per field, in field order.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The fields from the attributes of the given node (the child that saveGame adds); each is
  // required (the XML layer's error names a missing one, and the record is then not to be used),
  // and a value is narrowed to its field's width.
  void loadGame(const Shared::Xml::XmlNode *node);

  // Every field to and from the little-endian wire order, each at its own width; nothing changes
  // on a little-endian host.
  void toEndian();
  void fromEndian();

 private:
  friend struct NetworkCommandLayout;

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
#pragma pack(pop)

// The offsets every peer and every saved game rely on.
struct NetworkCommandLayout {
  static_assert(sizeof(NetworkCommand) == 32);
  static_assert(offsetof(NetworkCommand, networkCommandType) == 0);
  static_assert(offsetof(NetworkCommand, unitId) == 2);
  static_assert(offsetof(NetworkCommand, unitTypeId) == 6);
  static_assert(offsetof(NetworkCommand, commandTypeId) == 8);
  static_assert(offsetof(NetworkCommand, positionX) == 10);
  static_assert(offsetof(NetworkCommand, positionY) == 12);
  static_assert(offsetof(NetworkCommand, targetId) == 14);
  static_assert(offsetof(NetworkCommand, wantQueue) == 18);
  static_assert(offsetof(NetworkCommand, fromFactionIndex) == 19);
  static_assert(offsetof(NetworkCommand, unitFactionUnitCount) == 20);
  static_assert(offsetof(NetworkCommand, unitFactionIndex) == 22);
  static_assert(offsetof(NetworkCommand, commandStateType) == 23);
  static_assert(offsetof(NetworkCommand, commandStateValue) == 24);
  static_assert(offsetof(NetworkCommand, unitCommandGroupId) == 28);
};

}  // namespace Game
}  // namespace Vrell
