// Turns the orders of the players, the computer players and the unit updater into commands of
// the units. Here only the record of one give order becomes its command; the queueing of
// orders for the network and their execution at keyframes come with match play.
#pragma once

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Command;
class Game;
class CommandType;
class Selection;
class NetworkCommand;
class Unit;
class UnitType;
class World;
enum CommandResult : int;
enum CommandClass : int;
struct CommandResultText;

class Commander {
 public:
  explicit Commander(World *world) : world(world) {}

  // A new command, owned by the caller, for the unit of the give-order record: its command
  // type, the cell, the unit type to place with the facing (build orders), or the target unit,
  // and the record's state and group. A unit or command type the world does not know means the
  // peers no longer agree: throws "... Can not find unit with id: %d. Game out of synch." or
  // "Error [#3]: Game is out of sync, please check log files for details.", and a build facing
  // outside 0 to 3 throws too.
  Command *buildCommand(const NetworkCommand *networkCommand) const;

  // One unit's order as a player's order goes (the computer players' and the scripts' morphs):
  // the command type at the cell with the unit type to place (the unit's own when none is
  // placed), the facing, the target unit (may be null) and the group id (-1 for none). Without
  // the match's network the order is given to the unit at once; its result is returned.
  virtual CommandResult tryGiveCommand(Unit *unit, const CommandType *commandType,
                                       const Shared::Graphics::Vec2i &pos, const UnitType *unitType,
                                       int facing, bool tryQueue, Unit *targetUnit,
                                       int commandGroupId);

  // The orders of the local player's interface, one per selected unit, each checked and queued
  // for the network; the answer combines the units' results (some failed when they differ).
  // The command type with the unit type to place and its facing (build orders).
  virtual CommandResultText tryGiveCommand(const Selection *selection,
                                           const CommandType *commandType,
                                           const Shared::Graphics::Vec2i &pos,
                                           const UnitType *unitType, int facing, bool tryQueue,
                                           Unit *targetUnit);
  // Each unit's first command type of the class (selections that mix unit types).
  virtual CommandResultText tryGiveCommand(const Selection *selection, CommandClass commandClass,
                                           const Shared::Graphics::Vec2i &pos, Unit *targetUnit,
                                           bool tryQueue);
  virtual CommandResultText tryGiveCommand(const Selection *selection,
                                           const CommandType *commandType,
                                           const Shared::Graphics::Vec2i &pos, Unit *targetUnit,
                                           bool tryQueue);
  // Each unit chooses its own command type for the cell or target (-1: no command group).
  virtual CommandResultText tryGiveCommand(const Selection *selection,
                                           const Shared::Graphics::Vec2i &pos, Unit *targetUnit,
                                           bool tryQueue, int commandGroupId);
  // The current command of every selected unit.
  virtual CommandResult tryCancelCommand(const Selection *selection);
  virtual void trySetMeetingPoint(const Unit *unit, const Shared::Graphics::Vec2i &pos);

  // The commands of the frame reach the world here; the match's network command execution fills
  // it, until then there is nothing to execute.
  virtual void updateNetwork(Game * /*game*/) {}
  // The commands a replay still holds; saved games and replays fill them, until then none.
  virtual bool hasReplayCommandList() const { return false; }
  virtual int getReplayCommandListSize() const { return 0; }

  virtual ~Commander() = default;

 private:
  World *world;  // not owned
};

}  // namespace Game
}  // namespace Vrell
