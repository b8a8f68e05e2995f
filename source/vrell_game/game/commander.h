// Turns the orders of the players, the computer players and the unit updater into commands of
// the units. Here only the record of one give order becomes its command; the queueing of
// orders for the network and their execution at keyframes come with match play.
#pragma once

namespace Vrell {
namespace Game {

class Command;
class NetworkCommand;
class World;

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

 private:
  World *world;  // not owned
};

}  // namespace Game
}  // namespace Vrell
