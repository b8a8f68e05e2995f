// One order of one unit: what to do (a command type of the unit's type), where (a cell), at whom
// (a unit, held only as a reference), and for construction which unit type to place and how to
// turn it. The unit's queue owns its commands; the unit updater carries out the front one.
#pragma once

#include <memory>
#include <string>

#include "graphics/vec.h"
#include "type_instances/unit.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class CommandType;
class Faction;
class UnitType;
class World;

// The kind of state an order carries.
enum CommandStateType : int {
  cst_None = 0,
  // Tied to another unit whose id is the state value (a repair helping a peer's construction).
  cst_linkedUnit = 1,
  // With the state value 1: a harvest order that returns its load before it gathers again.
  cst_EmergencyReturnResource = 2,
};

class Command {
 public:
  // The loader's: no type, positions left to it.
  Command() = default;
  Command(const CommandType *ct, const Shared::Graphics::Vec2i &pos);
  // At the unit's cell (the original position stays (0, 0)); the empty reference for none.
  Command(const CommandType *ct, const Unit *unit);
  // A build order.
  Command(const CommandType *ct, const Shared::Graphics::Vec2i &pos, const UnitType *unitType,
          int facing);
  virtual ~Command() = default;
  Command(const Command &) = delete;
  Command &operator=(const Command &) = delete;

  // 5 for an attack whose target is gone, else the command type's priority. Throws
  // "command->getCommandType() == NULL" for a command without a type.
  virtual int getPriority();

  const CommandType *getCommandType() const { return commandType; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }
  const Shared::Graphics::Vec2i &getOriginalPos() const { return originalPos; }
  Unit *getUnit() const { return unitRef.getUnit(); }
  const UnitReference &getUnitRef() const { return unitRef; }
  int getFacing() const { return facing; }
  const UnitType *getUnitType() const { return unitType; }
  CommandStateType getStateType() const { return stateType; }
  int getStateValue() const { return stateValue; }
  int getUnitCommandGroupId() const { return unitCommandGroupId; }

  void setCommandType(const CommandType *value) { commandType = value; }
  void setPos(const Shared::Graphics::Vec2i &value) { pos = value; }
  void setOriginalPos(const Shared::Graphics::Vec2i &value) { originalPos = value; }
  void restoreOriginalPos() { pos = originalPos; }
  void setUnit(const Unit *unit) { unitRef = UnitReference(unit); }
  void setStateType(CommandStateType value) { stateType = value; }
  void setStateValue(int value) { stateValue = value; }
  void setUnitCommandGroupId(int value) { unitCommandGroupId = value; }

  // One line for the unit-command debug log.
  std::string toString() const;
  // Adds a "Command" child; faction is the owner of the unit that carries the command.
  void saveGame(Shared::Xml::XmlNode *rootNode, const Faction *faction) const;
  // A new command from a node written by saveGame. The command type comes from unitType (none
  // for an id it lacks); a "unitTypeFactionIndex" outside the world's factions throws
  // "factionIndex >= world->getFactionCount() [%d] : [%d]".
  static std::unique_ptr<Command> loadGame(const Shared::Xml::XmlNode *rootNode,
                                           const UnitType *unitType, World *world);

 private:
  const CommandType *commandType = nullptr;  // the tech tree's
  Shared::Graphics::Vec2i originalPos;
  Shared::Graphics::Vec2i pos;
  UnitReference unitRef;
  int facing = 0;
  const UnitType *unitType = nullptr;  // the tech tree's
  CommandStateType stateType = cst_None;
  int stateValue = -1;
  int unitCommandGroupId = -1;
};

// Throws "command->getCommandType() == NULL" for a command without a type, which a saved game
// may hold; whatever reads a command's type goes through it.
const CommandType *requireCommandType(const Command *command);

}  // namespace Game
}  // namespace Vrell
