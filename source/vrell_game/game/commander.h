// The gate through which orders reach the world. Orders of the local player, the computer
// players and the scripts' morphs become network command records handed to the match's network
// as requests; nothing changes in the world then. At the keyframe every peer executes the same
// records in the same order, which keeps the simulation deterministic.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/vec.h"
#include "network/network_command.h"

namespace Vrell {
namespace Game {

class Command;
class Faction;
class Game;
class CommandType;
class Selection;
class ServerInterface;
class Unit;
class UnitType;
class World;
struct SwitchTeamVote;
enum CommandResult : int;
enum CommandClass : int;
struct CommandResultText;

class Commander {
 public:
  // One recorded command of a replay and the world frame at which it ran.
  using ReplayEntry = std::pair<int, NetworkCommand>;

  explicit Commander(World *world = nullptr) : world(world) {}
  Commander(const Commander &) = delete;
  Commander &operator=(const Commander &) = delete;
  virtual ~Commander();

  // Binds the match's world; on the host it also screens the clients' records as the keyframe
  // takes them.
  void init(World *world);

  // A new command, owned by the caller, for the unit of the give-order record: its command
  // type, the cell, the unit type to place with the facing (build orders), or the target unit,
  // and the record's state and group. A record the world does not match means the peers no
  // longer agree: the players are told, and the "Game out of synch" error is thrown.
  Command *buildCommand(const NetworkCommand *networkCommand) const;

  // One unit's order (the computer players' and the scripts' morphs): the command type at the
  // cell with the unit type to place (the unit's own when none is placed), the facing, the
  // target unit (may be null) and the group id (-1 for none). Safe from AI worker threads.
  virtual CommandResult tryGiveCommand(Unit *unit, const CommandType *commandType,
                                       const Shared::Graphics::Vec2i &pos, const UnitType *unitType,
                                       int facing, bool tryQueue, Unit *targetUnit,
                                       int commandGroupId);

  // The orders of the local player's interface, one record per selected unit; the answer folds
  // the units' results (some failed when several differ from success).
  // The command type with the unit type to place and its facing (build orders): the unit
  // closest to the site builds, the others help it.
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
  // Each unit chooses its own command type for the cell or target (-1: draw a group id).
  virtual CommandResultText tryGiveCommand(const Selection *selection,
                                           const Shared::Graphics::Vec2i &pos, Unit *targetUnit,
                                           bool tryQueue, int commandGroupId);
  // The current command of every selected unit: success, or invalid while paused.
  virtual CommandResult tryCancelCommand(const Selection *selection);
  virtual void trySetMeetingPoint(const Unit *unit, const Shared::Graphics::Vec2i &pos);
  virtual void trySwitchTeam(const Faction *faction, int teamIndex);
  // vote: a copy of the stored vote carrying the answer; the stored one changes only when the
  // record runs, so that every peer counts the same votes.
  virtual void trySwitchTeamVote(Faction *faction, const SwitchTeamVote *vote);
  // These pass while paused, so that a paused match can be resumed and players dropped.
  virtual void tryDisconnectNetworkPlayer(const Faction *faction, int playerIndex);
  virtual void tryPauseGame(bool joinNetworkGame, bool clearCaches);
  virtual void tryResumeGame(bool joinNetworkGame, bool clearCaches);
  virtual void tryNetworkPlayerDisconnected(int factionIndex);
  // A player who joined the running match takes its faction back from the computer, on every
  // peer at the same keyframe (status 0).
  virtual void tryNetworkPlayerStatusChange(int factionIndex, int playerStatus);

  // While a sink is set on a thread, the records that thread hands over go to the sink in place
  // of the match's network; the answers stay the same. A computer player's step keeps its
  // records this way, so that the main thread can hand them on in a fixed order.
  class RequestSink {
   public:
    virtual void keepRequest(const NetworkCommand &networkCommand) = 0;

   protected:
    ~RequestSink() = default;
  };
  // Returns the sink that was set before.
  static RequestSink *setThreadRequestSink(RequestSink *sink);

  // Hands one record to the match's network as a request; for a give order the answer is the
  // unit's check on this world now, the order itself runs at its keyframe. A unit the world
  // does not know throws "... Command refers to non existent unit id = %d. Game out of synch.".
  CommandResultText pushNetworkCommand(const NetworkCommand *networkCommand) const;

  // Once per world update, after the world step: the records of the frame (every frame alone,
  // keyframes in a network match, a replay's records in place of the network's).
  virtual void updateNetwork(Game *game);
  // Executes one record on this peer, as every peer does at the same frame.
  void giveNetworkCommand(NetworkCommand *networkCommand) const;

  // On the host, whether a client's record may enter the keyframe's list: judged on the host's
  // world at that frame, where every peer runs the list. A refusal is logged.
  bool mayRunClientCommand(const NetworkCommand &networkCommand, int slotIndex) const;

  // The replay of a saved game: entries in the file's (ascending frame) order.
  void addToReplayCommandList(const NetworkCommand &networkCommand, int worldFrame);
  virtual bool hasReplayCommandList() const { return !replayCommandList.empty(); }
  virtual int getReplayCommandListSize() const {
    return static_cast<int>(replayCommandList.size());
  }
  // Executes every entry due by the world frame; false when none was.
  bool getReplayCommandListForFrame(int worldFrame);

  bool getPauseNetworkCommands() const { return pauseNetworkCommands; }
  void setPauseNetworkCommands(bool value) { pauseNetworkCommands = value; }

  // The fold of per-unit results: none is invalid, one is its own, several report some failed
  // with the first failure's text.
  static CommandResultText computeResult(const std::vector<CommandResultText> &results);
  // False only for a morph into the unit type the unit is already morphing into.
  static bool canSubmitCommandType(const Unit *unit, const CommandType *commandType);

 private:
  // The game network interface, or null outside a match with a network.
  static class GameNetworkInterface *networkInterface();
  // Tells every player "Player detected an error: " and the text.
  static void reportToPlayers(const std::string &text);
  int drawGroupId(const Selection *selection) const;
  CommandResultText pushGiveCommand(const Unit *unit, const CommandType *commandType,
                                    const Shared::Graphics::Vec2i &pos, int unitTypeId,
                                    const Unit *targetUnit, int facing, bool tryQueue,
                                    int stateType, int stateValue, int groupId) const;
  void switchTeam(Faction *faction, int newTeam) const;
  void announce(const std::string &key, const std::string &fallback, int factionIndex, int oldTeam,
                int newTeam) const;
  void voteOnSwitchTeam(const NetworkCommand *networkCommand) const;
  void disconnectNetworkPlayer(int playerIndex) const;
  void changePlayerStatus(int factionIndex, int playerStatus) const;
  void runUnitCommand(NetworkCommand *networkCommand) const;

  World *world;  // not owned
  std::vector<ReplayEntry> replayCommandList;
  bool pauseNetworkCommands = false;
  ServerInterface *checkedServer = nullptr;  // the host whose keyframes this commander screens
};

}  // namespace Game
}  // namespace Vrell
