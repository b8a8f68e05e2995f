/*
 * Builds, logs, saves, loads and byte-swaps the fixed-size order record. The constructor narrows
 * its int arguments to the field widths and, given a world, adds the faction details. Saving and
 * loading meet through attributeNames by position, so the names, the values array in saveGame and
 * the indices in loadGame have to stay in the same order. Byte order is converted in place: on a
 * big-endian host a record in wire order has to go through fromEndian before its getters give
 * usable numbers.
 */
#include "network/network_command.h"

#include <iterator>
#include <string>

#include "network/network_types.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

// A field added here without its counterpart in the format, or the reverse, changes one of the two
// sizes and stops the build.
static_assert(sizeof(NetworkCommand) == rawSizeOfFormat(NetworkFormat::networkCommand));

namespace {

constexpr const char *nodeName = "NetworkCommand";

}  // namespace

// The position in this array is the index that loadGame passes to its lambda; targetId, for
// example, is entry 6 in both. Since loading requires each name, renaming an entry makes games
// saved under the old name fail to load.
const char *const NetworkCommand::attributeNames[attributeCount] = {
    "networkCommandType", "unitId",
    "unitTypeId",         "commandTypeId",
    "positionX",          "positionY",
    "targetId",           "wantQueue",
    "fromFactionIndex",   "unitFactionUnitCount",
    "unitFactionIndex",   "commandStateType",
    "commandStateValue",  "unitCommandGroupId"};

// Target and facing share one field, and a target wins. Target 7 with facing 2 stores 7 and drops
// the facing; target -1 with facing 2 stores 2; with both left at -1 the field is -1. The casts
// check no range, so callers must pass values that fit the narrower fields.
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
  // Without a world the three faction fields keep their defaults: -1 for both indices and 0 for
  // the unit count.
  if (world == nullptr) return;
  fromFactionIndex = static_cast<int8_t>(world->getThisFactionIndex());
  if (networkCommandType != nctGiveCommand) return;
  // An unknown unit is no error here: the record is still made, with unitFactionIndex -1 and
  // unitFactionUnitCount 0.
  if (const Unit *unit = world->findUnitById(unitId); unit != nullptr) {
    unitFactionIndex = static_cast<int8_t>(unit->getFactionIndex());
    unitFactionUnitCount = static_cast<uint16_t>(unit->getFaction()->getUnitCount());
    // The command type only decides whether a build order gets an extra log entry; nothing from it
    // is stored in the record.
    const CommandType *commandType = unit->getType()->getCommandTypeById(commandTypeId);
    if (commandType != nullptr && commandType->getClass() == ccBuild &&
        SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork, "%s", toString().c_str());
    }
  }
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Created NetworkCommand as follows:\n%s",
                             toString().c_str());
  }
}

void NetworkCommand::preprocessNetworkCommand(const World *world) const {
  // Testing the debug flag here spares the unit lookup below when its only result, a log line, is
  // not wanted.
  if (networkCommandType != nctGiveCommand || !SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    return;
  }
  if (world == nullptr || world->findUnitById(unitId) == nullptr) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "(unit == NULL) %s", toString().c_str());
  }
}

void NetworkCommand::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *node = rootNode->addChild(nodeName);
  const int values[] = {networkCommandType, unitId,
                        unitTypeId,         commandTypeId,
                        positionX,          positionY,
                        targetId,           wantQueue,
                        fromFactionIndex,   unitFactionUnitCount,
                        unitFactionIndex,   commandStateType,
                        commandStateValue,  unitCommandGroupId};
  // This catches a missing or extra entry but not two swapped ones, which would be saved under
  // each other's names.
  static_assert(std::size(values) == std::size(attributeNames));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    node->addAttribute(attributeNames[i], std::to_string(values[i]));
  }
}

// Fields are assigned as they are read, so when the attribute at index 4 is refused, the first
// four fields have already been overwritten.
void NetworkCommand::loadGame(const Shared::Xml::XmlNode *node) {
  const auto value = [node](int index) {
    // Replays travel: a damaged number is refused naming its attribute.
    return Shared::Xml::savedIntAttribute(node, attributeNames[index]);
  };
  networkCommandType = static_cast<int16_t>(value(0));
  unitId = value(1);
  unitTypeId = static_cast<int16_t>(value(2));
  commandTypeId = static_cast<int16_t>(value(3));
  positionX = static_cast<int16_t>(value(4));
  positionY = static_cast<int16_t>(value(5));
  targetId = value(6);
  wantQueue = static_cast<int8_t>(value(7));
  fromFactionIndex = static_cast<int8_t>(value(8));
  // The cast wraps silently: a saved 70000 would become 4464, which is 70000 - 65536.
  unitFactionUnitCount = static_cast<uint16_t>(value(9));
  unitFactionIndex = static_cast<int8_t>(value(10));
  commandStateType = static_cast<int8_t>(value(11));
  commandStateValue = value(12);
  unitCommandGroupId = value(13);
}

void NetworkCommand::toEndian() {
  using Shared::Util::toCommonEndian;
  // One test for the record rather than one in every field's conversion: lists convert dozens of
  // records per keyframe.
  if (!Shared::Util::isBigEndianHost()) return;
  // A unitId of 1, held as bytes 00 00 00 01 on a big-endian host, becomes 01 00 00 00. A new
  // multi-byte field needs its own line here, or it would travel in host order.
  networkCommandType = toCommonEndian(networkCommandType);
  unitId = toCommonEndian(unitId);
  unitTypeId = toCommonEndian(unitTypeId);
  commandTypeId = toCommonEndian(commandTypeId);
  positionX = toCommonEndian(positionX);
  positionY = toCommonEndian(positionY);
  targetId = toCommonEndian(targetId);
  wantQueue = toCommonEndian(wantQueue);
  fromFactionIndex = toCommonEndian(fromFactionIndex);
  unitFactionUnitCount = toCommonEndian(unitFactionUnitCount);
  unitFactionIndex = toCommonEndian(unitFactionIndex);
  commandStateType = toCommonEndian(commandStateType);
  commandStateValue = toCommonEndian(commandStateValue);
  unitCommandGroupId = toCommonEndian(unitCommandGroupId);
}

void NetworkCommand::fromEndian() {
  // The conversion is its own inverse: it swaps the bytes of every field or of none.
  toEndian();
}

std::string NetworkCommand::toString() const {
  // The arguments follow the order of the text, which is not the field order: commandTypeId and
  // the position come before unitTypeId.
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
