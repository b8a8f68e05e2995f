/*
 * Builds orders, ranks them by priority and carries them through a saved game. Types are written
 * as ids and found again on loading: the command type in the unit's own type, the type to build in
 * the faction type of the saved faction index. The target unit goes through UnitReference, which
 * saves and restores itself in the same node. Attributes for absent types are left out, and
 * loadGame tests for them before reading.
 */
#include "type_instances/command.h"

#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;

namespace {

// An order whose target is gone drops below every ordinary order.
constexpr int attackWithoutTargetPriority = 5;

// The unit type with that id in the faction type, none when it has no such id.
const UnitType *findUnitTypeById(const FactionType *factionType, int id) {
  // The search compares ids one by one, because an id need not equal the type's position in the
  // list. A missing faction type throws, while an unknown id gives null and leaves the loaded
  // command without a unit type.
  if (factionType == nullptr) throw korvane_runtime_error("factionType == NULL");
  for (int i = 0; i < factionType->getUnitTypeCount(); ++i) {
    const UnitType *unitType = factionType->getUnitType(i);
    if (unitType->getId() == id) return unitType;
  }
  return nullptr;
}

}  // namespace

// Returns the type so that callers can check and use it in one expression. The command pointer
// itself must not be null.
const CommandType *requireCommandType(const Command *command) {
  if (command->getCommandType() == nullptr) {
    throw korvane_runtime_error("command->getCommandType() == NULL");
  }
  return command->getCommandType();
}

Command::Command(const CommandType *ct, const Vec2i &pos)
    : commandType(ct), originalPos(pos), pos(pos) {}

Command::Command(const CommandType *ct, const Unit *unit)
    : commandType(ct), originalPos(0, 0), pos(0, 0), unitRef(unit) {
  // The cell is copied once, here; the order's position does not follow the unit when it moves
  // later.
  if (unit != nullptr) pos = unit->getCellPos();
}

Command::Command(const CommandType *ct, const Vec2i &pos, const UnitType *unitType, int facing)
    : commandType(ct), originalPos(pos), pos(pos), facing(facing), unitType(unitType) {}

int Command::getPriority() {
  const CommandType *ct = requireCommandType(this);
  // The test looks just at the present result of getUnit, so it is made anew at each call: an
  // attack can have its type's priority at one call and 5 at the next, once its target is gone.
  if (ct->getClass() == ccAttack && getUnit() == nullptr) return attackWithoutTargetPriority;
  return ct->getTypePriority();
}

std::string Command::toString() const {
  std::string text;
  if (commandType != nullptr) {
    text = "commandType id = " + std::to_string(commandType->getId()) +
           ", desc = " + commandType->toString();
  } else {
    text = "commandType = NULL";
  }
  text += ", pos = " + pos.toString() + ", originalPos = " + originalPos.toString() +
          ", facing = " + std::to_string(facing);
  // The id comes from the reference and not from the unit, so the log still names a target that no
  // longer exists. A negative id means no target.
  if (unitRef.getUnitId() >= 0) {
    text += ", unitRef.getUnit() id = " + std::to_string(unitRef.getUnitId());
  }
  if (unitType != nullptr) {
    text += ", unitTypeId = " + std::to_string(unitType->getId()) +
            ", unitTypeDesc = " + unitType->getReqDesc();
  }
  text +=
      ", stateType = " + std::to_string(stateType) + ", stateValue = " + std::to_string(stateValue);
  text += ", unitCommandGroupId = " + std::to_string(unitCommandGroupId);
  return text;
}

// rootNode is the parent here and receives a new child, whereas loadGame is handed the "Command"
// node itself.
void Command::saveGame(Shared::Xml::XmlNode *rootNode, const Faction *faction) const {
  Shared::Xml::XmlNode *commandNode = rootNode->addChild("Command");
  if (commandType != nullptr) {
    commandNode->addAttribute("commandType", std::to_string(commandType->getId()));
  }
  commandNode->addAttribute("originalPos", originalPos.toString());
  commandNode->addAttribute("pos", pos.toString());
  unitRef.saveGame(commandNode);
  commandNode->addAttribute("facing", std::to_string(facing));
  if (unitType != nullptr) {
    commandNode->addAttribute("unitTypeId", std::to_string(unitType->getId()));
    // The id is looked up within one faction's type, so the owner's index has to be saved with it.
    // The two attributes are written as a pair, and loadGame reads the second whenever it finds
    // the first.
    commandNode->addAttribute("unitTypeFactionIndex", std::to_string(faction->getIndex()));
  }
  commandNode->addAttribute("stateType", std::to_string(stateType));
  commandNode->addAttribute("stateValue", std::to_string(stateValue));
  commandNode->addAttribute("unitCommandGroupId", std::to_string(unitCommandGroupId));
}

std::unique_ptr<Command> Command::loadGame(const Shared::Xml::XmlNode *rootNode,
                                           const UnitType *unitType, World *world) {
  auto command = std::make_unique<Command>();
  // Without the attribute the command keeps a null type, just as it was saved. Code that needs the
  // type then gets the exception from requireCommandType.
  if (rootNode->hasAttribute("commandType")) {
    command->commandType =
        unitType->getCommandTypeById(Shared::Xml::savedIntAttribute(rootNode, "commandType"));
  }
  command->originalPos = Vec2i::fromString(rootNode->getAttribute("originalPos")->getValue());
  command->pos = Vec2i::fromString(rootNode->getAttribute("pos")->getValue());
  command->unitRef.loadGame(rootNode, world);
  command->facing = Shared::Xml::savedIntAttribute(rootNode, "facing");
  if (rootNode->hasAttribute("unitTypeId")) {
    const int unitTypeId = Shared::Xml::savedIntAttribute(rootNode, "unitTypeId");
    const int factionIndex = Shared::Xml::savedIntAttribute(rootNode, "unitTypeFactionIndex");
    // savedGameFaction checks the index against the world before the faction is used; the id is
    // then searched in that faction's type.
    command->unitType =
        findUnitTypeById(savedGameFaction(world, factionIndex)->getType(), unitTypeId);
  }
  command->stateType =
      static_cast<CommandStateType>(Shared::Xml::savedIntAttribute(rootNode, "stateType"));
  command->stateValue = Shared::Xml::savedIntAttribute(rootNode, "stateValue");
  command->unitCommandGroupId = Shared::Xml::savedIntAttribute(rootNode, "unitCommandGroupId");
  return command;
}

}  // namespace Game
}  // namespace Vrell
