/*
 * Carries orders from the players and computer players to the world in two separate steps. The try
 * methods turn a choice into NetworkCommand records, which pushNetworkCommand hands to the calling
 * thread's sink or to the network interface. On later frames updateNetwork takes the records that
 * are due, from the replay list or the interface, and giveNetworkCommand executes them on units,
 * factions and settings. buildCommand serves both steps: once for a trial check while submitting,
 * once for the command the unit really gets. On the server, init also installs
 * mayRunClientCommand, which screens client records by the same rules that buildCommand enforces
 * by throwing.
 */
#include "game/commander.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "game/game.h"
#include "game/game_settings.h"
#include "game/stats.h"
#include "global/lang.h"
#include "gui/selection.h"
#include "network/connection_slot.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace Vrell {
namespace Game {

namespace {

// Build orders carry a quarter turn.
constexpr int facingCount = 4;
// Announcements are formatted into a buffer of this size; longer texts are cut.
constexpr std::size_t announcementBufferSize = 8096;
// The host lets a quit message leave before it closes the dropped player's slot.
constexpr int quitBeforeCloseMilliseconds = 5;
// The disconnected status of a network player's slot.
constexpr int playerStatusDisconnected = GameSettings::npstDisconnected;
// changePlayerStatus acts on this value and the disconnected one and ignores any other.
constexpr int playerStatusPlaying = 0;

// Rests on the order of the enum: the kinds from nctSwitchTeam to nctDisconnectNetworkPlayer carry
// a faction index or a flag in the unit id field, so that field must not be looked up as a unit. A
// new kind has to be placed on the matching side of this range.
bool isUnitKind(int kind) {
  return kind < nctSwitchTeam || kind > nctDisconnectNetworkPlayer;
}

// Valid teams run from 0 to maxTeam - 1; maxTeam itself is refused.
bool inTeamRange(int team) {
  return team >= 0 && team < GameSettings::maxTeam;
}

// The text goes in as an argument of "%s", so a percent sign in a unit description or name is not
// read as a format.
void logBoth(const std::string &text) {
  SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text.c_str());
}

// Only writes the reason to the error log. The caller still has to return and leave the record
// unexecuted.
void logDropped(const NetworkCommand &networkCommand, const char *why) {
  const std::string text =
      "Dropped network command (" + std::string(why) + "): [" + networkCommand.toString() + "]";
  SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", text.c_str());
}

// The class is tested before the static_cast because only a ccMorph command is a MorphCommandType.
// Null can mean no command, another class, or a morph without a unit type, so canSubmitCommandType
// tests the class again.
const UnitType *morphTarget(const CommandType *commandType) {
  if (commandType == nullptr || commandType->getClass() != ccMorph) return nullptr;
  return static_cast<const MorphCommandType *>(commandType)->getMorphUnit();
}

// The caller must have checked for class ccBuild, as the cast itself checks nothing. An order with
// no buildings gives false for every id.
bool buildsUnitType(const CommandType *commandType, int unitTypeId) {
  const auto *build = static_cast<const BuildCommandType *>(commandType);
  for (int i = 0; i < build->getBuildingCount(); ++i) {
    if (build->getBuilding(i)->getId() == unitTypeId) return true;
  }
  return false;
}

}  // namespace

// The check set by init captures this commander, so it must be removed before the commander goes.
// The stored pointer is first compared with the manager's present server and used only if they
// match, since the server may have been replaced or destroyed meanwhile.
Commander::~Commander() {
  if (checkedServer == nullptr) return;
  NetworkManager &manager = NetworkManager::getInstance();
  if (manager.getNetworkRole() == nrServer && manager.getServerInterface(false) == checkedServer) {
    checkedServer->setClientCommandCheck(nullptr);
  }
}

// The world is stored for every role, but the check is installed only on a server that has an
// interface. Otherwise checkedServer gets no interface to clean up and the destructor has nothing
// to remove.
void Commander::init(World *value) {
  world = value;
  NetworkManager &manager = NetworkManager::getInstance();
  if (manager.getNetworkRole() != nrServer) return;
  checkedServer = manager.getServerInterface(false);
  if (checkedServer == nullptr) return;
  checkedServer->setClientCommandCheck([this](const NetworkCommand &command, int slotIndex) {
    return mayRunClientCommand(command, slotIndex);
  });
}

namespace {
// Each thread has its own pointer, null at first, so a worker that collects its requests does not
// divert those of other threads.
thread_local Commander::RequestSink *threadRequestSink = nullptr;
}  // namespace

// Returns the previous sink so that a caller can put it back when done; null sends this thread's
// requests to the network again. The sink is not owned and must outlive its use here.
Commander::RequestSink *Commander::setThreadRequestSink(RequestSink *sink) {
  RequestSink *before = threadRequestSink;
  threadRequestSink = sink;
  return before;
}

GameNetworkInterface *Commander::networkInterface() {
  return NetworkManager::getInstance().getGameNetworkInterface(false);
}

// Without a network interface there is nobody to tell and the text is dropped, so callers that
// need a trace also log it or throw.
void Commander::reportToPlayers(const std::string &text) {
  GameNetworkInterface *network = networkInterface();
  if (network != nullptr)
    network->sendTextMessage("Player detected an error: " + text, -1, true, "");
}

// --- Submitting ---

CommandResultText Commander::computeResult(const std::vector<CommandResultText> &results) {
  // No results count as invalid, and a lone result passes through with its exact reason. Several
  // are merged: success, failure "a", failure "b" gives crSomeFailed with text "a". crSomeFailed
  // is also the answer when every unit failed.
  if (results.empty()) return {crInvalid, ""};
  if (results.size() == 1) return results.front();
  for (const CommandResultText &result : results) {
    if (result.result != crSuccess) return {crSomeFailed, result.text};
  }
  return {crSuccess, ""};
}

// Refuses only the repeat of a morph already in progress. The unit's current command must be a
// morph, its current skill a morph skill, and both targets the same type: a unit turning into type
// 7 is refused another morph to 7 but may be asked for type 9. A morph command whose skill has not
// begun yet does not block.
bool Commander::canSubmitCommandType(const Unit *unit, const CommandType *commandType) {
  const UnitType *wanted = morphTarget(commandType);
  if (wanted == nullptr && (commandType == nullptr || commandType->getClass() != ccMorph)) {
    return true;
  }
  const Command *current = unit->getCurrentCommand();
  if (current == nullptr) return true;
  const UnitType *running = morphTarget(current->getCommandType());
  if (current->getCommandType()->getClass() != ccMorph) return true;
  if (unit->getCurrSkill() == nullptr || unit->getCurrSkill()->getClass() != scMorph) return true;
  // If either target is unknown the two cannot be called equal, and the order passes.
  return !(wanted != nullptr && running != nullptr && wanted->getId() == running->getId());
}

// Hands the record over first and tries it afterwards. The result therefore only informs the
// caller: a failed check does not take back a request already sent.
CommandResultText Commander::pushNetworkCommand(const NetworkCommand *networkCommand) const {
  CommandResultText result{crSuccess, ""};
  GameNetworkInterface *network = networkInterface();
  const Unit *unit = nullptr;
  // A unit kind must name a unit known here. A missing unit, or no world at all, is told to the
  // players and thrown as a loss of synchronisation, before anything is sent.
  if (isUnitKind(networkCommand->getNetworkCommandType())) {
    unit = world != nullptr ? world->findUnitById(networkCommand->getUnitId()) : nullptr;
    if (unit == nullptr) {
      const std::string error =
          formatText(KORVANE_LOCATION_DASH_FORMAT
                     " Command refers to non existent unit id = %d. Game out of synch.",
                     KORVANE_LOCATION_ARGS, networkCommand->getUnitId());
      reportToPlayers(formatText("Command refers to non existent unit id = %d. Game out of synch.",
                                 networkCommand->getUnitId()));
      throw korvane_runtime_error(error);
    }
  }
  // The sink takes precedence over the network, so a thread that set one sends nothing itself.
  // With neither sink nor interface the record goes nowhere, though the check below still runs.
  if (threadRequestSink != nullptr) {
    threadRequestSink->keepRequest(*networkCommand);
  } else if (network != nullptr) {
    network->requestCommand(networkCommand);
  }
  // The trial command lives only for this check and is freed by the unique_ptr. Other kinds have
  // no such check and report success. buildCommand can throw here if the record does not fit the
  // unit.
  if (networkCommand->getNetworkCommandType() == nctGiveCommand && unit != nullptr) {
    std::unique_ptr<Command> command(buildCommand(networkCommand));
    result = unit->checkCommand(command.get());
  }
  return result;
}

CommandResultText Commander::pushGiveCommand(const Unit *unit, const CommandType *commandType,
                                             const Vec2i &pos, int unitTypeId,
                                             const Unit *targetUnit, int facing, bool tryQueue,
                                             int stateType, int stateValue, int groupId) const {
  // Unit and command type must not be null; the callers filter out missing command types first. A
  // target id of -1 stands for no target, which is what buildCommand tests for.
  const NetworkCommand record(world, nctGiveCommand, unit->getId(), commandType->getId(), pos,
                              unitTypeId, targetUnit != nullptr ? targetUnit->getId() : -1, facing,
                              tryQueue, stateType, stateValue, groupId);
  return pushNetworkCommand(&record);
}

// Called once before a loop over the selection, so that all its units share one id. One unit or
// none gets -1 and no id is requested.
int Commander::drawGroupId(const Selection *selection) const {
  return selection->getCount() > 1 ? static_cast<int>(world->getNextCommandGroupId()) : -1;
}

// The single-unit form. unitType must not be null, because its id is read without a test, and the
// group id is the caller's, so that calls for several units can share one.
CommandResult Commander::tryGiveCommand(Unit *unit, const CommandType *commandType,
                                        const Vec2i &pos, const UnitType *unitType, int facing,
                                        bool tryQueue, Unit *targetUnit, int commandGroupId) {
  // While pauseNetworkCommands is set, orders are refused before any record is made.
  if (pauseNetworkCommands) return crInvalid;
  // A computer player may ask for a command class its unit lacks.
  if (commandType == nullptr) return crInvalid;
  if (!canSubmitCommandType(unit, commandType)) return crInvalid;
  return pushGiveCommand(unit, commandType, pos, unitType->getId(), targetUnit, facing, tryQueue,
                         cst_None, -1, commandGroupId)
      .result;
}

CommandResultText Commander::tryGiveCommand(const Selection *selection,
                                            const CommandType *commandType, const Vec2i &pos,
                                            const UnitType *unitType, int facing, bool tryQueue,
                                            Unit *targetUnit) {
  // The form for orders with a unit type, mainly building: one unit builds and the others come to
  // help through their own repair commands. Nothing is sent for an empty selection, and unitType
  // must not be null.
  if (pauseNetworkCommands) return {crInvalid, ""};
  if (selection->isEmpty() || commandType == nullptr) return {crInvalid, ""};
  // The builder is the unit nearest the middle of the site; ties go to the earlier unit.
  const int half = unitType->getSize() / 2;
  // The position is the corner of the site, so half the size is added to reach its middle. For
  // size 4 at (10, 20) the middle is (12, 22); for size 3 the half rounds down to 1, giving (11,
  // 21).
  const Vec2i site(pos.x + half, pos.y + half);
  const Unit *builder = nullptr;
  long long best = 0;
  for (int i = 0; i < selection->getCount(); ++i) {
    const Vec2i at = selection->getUnit(i)->getCenteredPos();
    // Widened to long long so that the squares do not overflow an int. Squared distances order the
    // units as real ones would, so no root is needed: offsets 3 and 4 give 25.
    const long long dx = at.x - site.x;
    const long long dy = at.y - site.y;
    const long long distance = dx * dx + dy * dy;
    // A null builder marks the first unit, so best needs no special starting value. The strict
    // comparison is what keeps the earlier unit on a tie.
    if (builder == nullptr || distance < best) {
      builder = selection->getUnit(i);
      best = distance;
    }
  }
  const int groupId = drawGroupId(selection);
  const Vec2i clamped = world->getMap()->getClampedPos(pos);
  std::vector<CommandResultText> results;
  for (int i = 0; i < selection->getCount(); ++i) {
    const Unit *unit = selection->getUnit(i);
    // Starts as invalid, so a unit that is skipped below still counts as failed in the merged
    // result.
    CommandResultText result{crInvalid, ""};
    if (canSubmitCommandType(unit, commandType)) {
      const CommandType *given = commandType;
      Vec2i destination = clamped;
      int stateType = cst_None;
      int stateValue = -1;
      if (commandType->getClass() == ccBuild) {
        // A build order keeps the exact cell it was given, since clamping would move the building
        // to another site. Other classes go to the clamped cell.
        destination = pos;
        if (unit != builder) {
          // Each helper uses its own type's first repair command that fits the building. The
          // linked-unit state with the builder's id travels in the record, and buildCommand copies
          // it to the finished command.
          given = unit->getType()->getFirstRepairCommand(unitType);
          stateType = cst_linkedUnit;
          stateValue = builder->getId();
        }
      }
      // Null when a helper has no fitting repair command; no record is sent for it and its result
      // stays invalid.
      if (given != nullptr) {
        result = pushGiveCommand(unit, given, destination, unitType->getId(), targetUnit, facing,
                                 tryQueue, stateType, stateValue, groupId);
      }
    }
    results.push_back(result);
  }
  return computeResult(results);
}

CommandResultText Commander::tryGiveCommand(const Selection *selection, CommandClass commandClass,
                                            const Vec2i &pos, Unit *targetUnit, bool tryQueue) {
  // The command is looked up per unit by class, so a mixed selection can obey one order with
  // different command types. Units lacking the class are reported as invalid while the rest still
  // go.
  if (pauseNetworkCommands || selection->isEmpty()) return {crInvalid, ""};
  const int groupId = drawGroupId(selection);
  const Vec2i destination = world->getMap()->getClampedPos(pos);
  std::vector<CommandResultText> results;
  for (int i = 0; i < selection->getCount(); ++i) {
    const Unit *unit = selection->getUnit(i);
    const CommandType *commandType = unit->getType()->getFirstCommandTypeOfClass(commandClass);
    if (commandType == nullptr || !canSubmitCommandType(unit, commandType)) {
      results.push_back({crInvalid, ""});
      continue;
    }
    results.push_back(pushGiveCommand(unit, commandType, destination, -1, targetUnit, -1, tryQueue,
                                      cst_None, -1, groupId));
  }
  return computeResult(results);
}

CommandResultText Commander::tryGiveCommand(const Selection *selection,
                                            const CommandType *commandType, const Vec2i &pos,
                                            Unit *targetUnit, bool tryQueue) {
  // The same command type goes to every unit, but the record carries only its id, which
  // buildCommand looks up in each unit's own type. The selected units must therefore all know this
  // command, or the trial build throws.
  if (pauseNetworkCommands || selection->isEmpty() || commandType == nullptr) {
    return {crInvalid, ""};
  }
  const int groupId = drawGroupId(selection);
  const Vec2i destination = world->getMap()->getClampedPos(pos);
  std::vector<CommandResultText> results;
  for (int i = 0; i < selection->getCount(); ++i) {
    const Unit *unit = selection->getUnit(i);
    if (!canSubmitCommandType(unit, commandType)) {
      results.push_back({crInvalid, ""});
      continue;
    }
    results.push_back(pushGiveCommand(unit, commandType, destination, -1, targetUnit, -1, tryQueue,
                                      cst_None, -1, groupId));
  }
  return computeResult(results);
}

CommandResultText Commander::tryGiveCommand(const Selection *selection, const Vec2i &pos,
                                            Unit *targetUnit, bool tryQueue, int commandGroupId) {
  // The form without a command type: each unit chooses its own from the cell and the target, so
  // one click can make one unit attack and another move.
  if (pauseNetworkCommands || selection->isEmpty()) return {crInvalid, ""};
  // -1 means the caller brings no group id and a new one is drawn if needed. Any other value is
  // kept, which lets several calls form one group.
  const int groupId = commandGroupId == -1 ? drawGroupId(selection) : commandGroupId;
  const Vec2i destination = world->getMap()->getClampedPos(pos);
  std::vector<CommandResultText> results;
  for (int i = 0; i < selection->getCount(); ++i) {
    const Unit *unit = selection->getUnit(i);
    // The unit looks at the cell itself; a click off the map has no cell, so it looks at the
    // nearest one on the map, where every unit of the selection is sent.
    const CommandType *commandType = unit->computeCommandType(destination, targetUnit);
    if (commandType != nullptr) {
      if (!canSubmitCommandType(unit, commandType)) {
        results.push_back({crInvalid, ""});
        continue;
      }
      results.push_back(pushGiveCommand(unit, commandType, destination, -1, targetUnit, -1,
                                        tryQueue, cst_None, -1, groupId));
    } else if (unit->hasMeetingPoint()) {
      // A unit that finds no command for the cell but has a meeting point takes the click as a new
      // meeting point. The command type id is -1, as that kind uses only the position.
      const NetworkCommand record(world, nctSetMeetingPoint, unit->getId(), -1, destination, -1, -1,
                                  -1, false, 0, -1, groupId);
      results.push_back(pushNetworkCommand(&record));
    } else {
      results.push_back({crInvalid, ""});
    }
  }
  return computeResult(results);
}

// The single results are not collected, so an empty selection also reports crSuccess with nothing
// sent.
CommandResult Commander::tryCancelCommand(const Selection *selection) {
  if (pauseNetworkCommands) return crInvalid;
  const int groupId = drawGroupId(selection);
  for (int i = 0; i < selection->getCount(); ++i) {
    const NetworkCommand record(world, nctCancelCommand, selection->getUnit(i)->getId(), -1,
                                Vec2i(0, 0), -1, -1, -1, false, 0, -1, groupId);
    pushNetworkCommand(&record);
  }
  return crSuccess;
}

// The cell is passed on as given, not clamped. When the sender is a client, the host drops a
// record whose cell is off the map.
void Commander::trySetMeetingPoint(const Unit *unit, const Vec2i &pos) {
  if (pauseNetworkCommands) return;
  const NetworkCommand record(world, nctSetMeetingPoint, unit->getId(), -1, pos);
  pushNetworkCommand(&record);
}

// The faction index travels in the unit id field and the wanted team in the command type field;
// giveNetworkCommand reads them back from there.
void Commander::trySwitchTeam(const Faction *faction, int teamIndex) {
  if (pauseNetworkCommands) return;
  const NetworkCommand record(world, nctSwitchTeam, faction->getIndex(), teamIndex);
  pushNetworkCommand(&record);
}

void Commander::trySwitchTeamVote(Faction *faction, const SwitchTeamVote *vote) {
  if (pauseNetworkCommands) return;
  // The vote is marked as answered at once on this machine, while the choice itself counts only
  // when voteOnSwitchTeam executes the record. The choice travels in the unit type field, 1 for
  // yes and 0 for no.
  faction->markSwitchTeamVoteAnswered(vote->factionIndex);
  const NetworkCommand record(world, nctSwitchTeamVote, faction->getIndex(), vote->factionIndex,
                              Vec2i(0, 0), vote->allowSwitchTeam ? 1 : 0);
  pushNetworkCommand(&record);
}

// Not held back by pauseNetworkCommands, unlike the orders above. The faction index fills the unit
// id field, but execution reads only the player index.
void Commander::tryDisconnectNetworkPlayer(const Faction *faction, int playerIndex) {
  const NetworkCommand record(world, nctDisconnectNetworkPlayer, faction->getIndex(), playerIndex);
  pushNetworkCommand(&record);
}

// Field use: unit id 1 pauses and 0 resumes, the command type field holds clearCaches and the unit
// type field joinNetworkGame. giveNetworkCommand compares the last two with 1, so both sides must
// change together.
void Commander::tryPauseGame(bool joinNetworkGame, bool clearCaches) {
  const NetworkCommand record(world, nctPauseResume, 1, clearCaches ? 1 : 0, Vec2i(0, 0),
                              joinNetworkGame ? 1 : 0);
  pushNetworkCommand(&record);
}

// Goes out even while pauseNetworkCommands is set, so that a stop on orders cannot also hold back
// the resume.
void Commander::tryResumeGame(bool joinNetworkGame, bool clearCaches) {
  const NetworkCommand record(world, nctPauseResume, 0, clearCaches ? 1 : 0, Vec2i(0, 0),
                              joinNetworkGame ? 1 : 0);
  pushNetworkCommand(&record);
}

void Commander::tryNetworkPlayerDisconnected(int factionIndex) {
  tryNetworkPlayerStatusChange(factionIndex, playerStatusDisconnected);
}

// Puts the faction index in the unit id field and the status in the command type field. The change
// takes effect only when the record is executed.
void Commander::tryNetworkPlayerStatusChange(int factionIndex, int playerStatus) {
  const NetworkCommand record(world, nctPlayerStatusChange, factionIndex, playerStatus);
  pushNetworkCommand(&record);
}

// --- The frame's execution and the replay ---

void Commander::updateNetwork(Game *game) {
  if (world == nullptr || game == nullptr) return;
  const int frame = world->getFrameCount();
  NetworkManager &manager = NetworkManager::getInstance();
  if (manager.isNetworkGame()) {
    const int period = game->getGameSettings()->getNetworkFramePeriod();
    // In a network game records run only on multiples of the period: with 20, frames 40 and 60 run
    // them and 41 does not. The test for zero comes first because the modulo would divide by it.
    if (period <= 0 || frame % period != 0) return;
  }
  // When the replay has entries due, they are all that runs in this call; the interface is neither
  // advanced nor asked for commands.
  if (getReplayCommandListForFrame(frame)) return;
  GameNetworkInterface *network = manager.getGameNetworkInterface(false);
  if (network == nullptr) return;
  network->updateKeyframe(frame);
  // The list is taken whole first: executing a record may queue text messages on the interface.
  std::vector<NetworkCommand> commands = network->getPendingCommands();
  // Cleared before the loop and not after it, so a record queued while these run is not wiped
  // unexecuted.
  network->getPendingCommands().clear();
  for (NetworkCommand &command : commands) giveNetworkCommand(&command);
}

// Entries are appended without sorting; getReplayCommandListForFrame expects ascending frames.
void Commander::addToReplayCommandList(const NetworkCommand &networkCommand, int worldFrame) {
  replayCommandList.emplace_back(worldFrame, networkCommand);
}

// Runs everything due up to and including worldFrame, so entries for skipped frames are caught up.
// True means at least one record was executed.
bool Commander::getReplayCommandListForFrame(int worldFrame) {
  if (replayCommandList.empty()) return false;
  // The list is in recording order; a file out of order plays its late entries once their
  // predecessors are due, and removes exactly the entries it executes.
  std::vector<NetworkCommand> due;
  for (const ReplayEntry &entry : replayCommandList) {
    // Stops at the first later entry. With frames 10, 30, 20 in the list, frame 20 plays only the
    // first; the entry for 20 waits behind 30, and both play at frame 30 in list order.
    if (entry.first > worldFrame) break;
    due.push_back(entry.second);
  }
  if (due.empty()) return false;
  // The due records are an unbroken run from the front, so their number tells how much to erase.
  // They are copies, and the list is already shortened when they execute.
  replayCommandList.erase(replayCommandList.begin(),
                          replayCommandList.begin() + static_cast<std::ptrdiff_t>(due.size()));
  for (NetworkCommand &command : due) giveNetworkCommand(&command);
  // updateNetwork skips updateKeyframe when this returns true, so the interface is given the frame
  // number here.
  if (GameNetworkInterface *network = networkInterface()) network->setCurrentFrameCount(worldFrame);
  return true;
}

// --- Executing a record ---

void Commander::giveNetworkCommand(NetworkCommand *networkCommand) const {
  Game *game = world->getGame();
  // Recorded before preprocessing, which gets a pointer it can write through, so the replay list
  // is handed the record as it arrived.
  if (game != nullptr) game->addNetworkCommandToReplayList(networkCommand, world->getFrameCount());
  networkCommand->preprocessNetworkCommand(world);
  const int kind = networkCommand->getNetworkCommandType();
  switch (kind) {
    case nctSwitchTeam: {
      const int factionIndex = networkCommand->getUnitId();
      const int team = networkCommand->getCommandTypeId();
      if ((world->getGameSettings()->getFlagTypes1() & GameSettings::ft1AllowTeamSwitching) == 0) {
        logDropped(*networkCommand, "team switching is off");
        return;
      }
      // Both numbers come straight from the record and index the factions and team tables, so they
      // are checked before use.
      if (factionIndex < 0 || factionIndex >= world->getFactionCount() || !inTeamRange(team)) {
        logDropped(*networkCommand, "no such faction or team");
        return;
      }
      Faction *faction = world->getFaction(factionIndex);
      // Every faction now in the wanted team receives a vote. If faction 2 asks for team 1 and
      // factions 0 and 3 are in it, both are asked; if the team is empty, nobody can object and
      // the switch happens at once.
      bool needsVotes = false;
      for (int j = 0; j < world->getFactionCount(); ++j) {
        Faction *member = world->getFaction(j);
        if (member->getTeam() != team) continue;
        needsVotes = true;
        SwitchTeamVote vote;
        vote.factionIndex = factionIndex;
        vote.oldTeam = faction->getTeam();
        vote.newTeam = team;
        member->setSwitchTeamVote(vote);
      }
      if (!needsVotes) switchTeam(faction, team);
      return;
    }
    case nctSwitchTeamVote:
      voteOnSwitchTeam(networkCommand);
      return;
    case nctPauseResume:
      // A pause needs the game object; in a world without one the record has no effect.
      if (game != nullptr) {
        game->setPaused(networkCommand->getUnitId() != 0, true,
                        networkCommand->getCommandTypeId() == 1,
                        networkCommand->getUnitTypeId() == 1);
      }
      return;
    case nctPlayerStatusChange:
      changePlayerStatus(networkCommand->getUnitId(), networkCommand->getCommandTypeId());
      return;
    case nctDisconnectNetworkPlayer:
      disconnectNetworkPlayer(networkCommand->getCommandTypeId());
      return;
    default:
      runUnitCommand(networkCommand);
      return;
  }
}

// The team is kept in the faction, the settings and the statistics, and for the local player in
// the world as well. All must change together. The old team is read first because the announcement
// still needs it.
void Commander::switchTeam(Faction *faction, int newTeam) const {
  const int factionIndex = faction->getIndex();
  const int oldTeam = faction->getTeam();
  faction->setTeam(newTeam);
  world->getGameSettings()->setTeam(factionIndex, newTeam);
  world->getStats()->setTeam(factionIndex, newTeam);
  // Every peer executes the switch, but only the one playing this faction goes on to announce it,
  // so the message is not sent once per peer.
  if (factionIndex != world->getThisFactionIndex()) return;
  world->setThisTeamIndex(newTeam);
  announce("PlayerSwitchedTeam", "Player %s switched from team# %d to team# %d.", factionIndex,
           oldTeam, newTeam);
}

void Commander::announce(const std::string &key, const std::string &fallback, int factionIndex,
                         int oldTeam, int newTeam) const {
  GameNetworkInterface *network = networkInterface();
  if (network == nullptr) return;
  const GameSettings *settings = world->getGameSettings();
  const std::string name = settings->getNetworkPlayerName(factionIndex);
  Lang &lang = Lang::getInstance();
  // One message is sent per language in use among the players, each with its own translation.
  for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
    // Translations must take the name, the old team and the new team in that order, like the
    // fallback, since the arguments below are fixed.
    const std::string format = lang.hasString(key, language) ? lang.get(key, language) : fallback;
    char buffer[announcementBufferSize];
    // The format is a translation or the fixed text, both with a name and two teams.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof(buffer), format.c_str(), name.c_str(), oldTeam, newTeam);
#pragma GCC diagnostic pop
    network->sendTextMessage(buffer, -1, lang.isCurrentLanguage(language), language);
  }
}

// Stores one faction's answer and then counts the whole team afresh, so no running totals need to
// be kept between records. The voter is in the unit id field, the faction that wants to switch in
// the command type field.
void Commander::voteOnSwitchTeam(const NetworkCommand *networkCommand) const {
  const int voterIndex = networkCommand->getUnitId();
  const int factionIndex = networkCommand->getCommandTypeId();
  const int factionCount = world->getFactionCount();
  if (voterIndex < 0 || voterIndex >= factionCount || factionIndex < 0 ||
      factionIndex >= factionCount) {
    logDropped(*networkCommand, "no such faction");
    return;
  }
  // Null when this voter holds no request from that faction; the answer then has nothing to attach
  // to and is dropped.
  SwitchTeamVote *vote = world->getFaction(voterIndex)->getSwitchTeamVote(factionIndex);
  if (vote == nullptr) {
    logDropped(*networkCommand, "vote == NULL");
    return;
  }
  vote->voted = true;
  vote->allowSwitchTeam = networkCommand->getUnitTypeId() != 0;
  const int newTeam = vote->newTeam;
  int members = 0;
  int yes = 0;
  int no = 0;
  for (int i = 0; i < factionCount; ++i) {
    Faction *member = world->getFaction(i);
    if (member->getTeam() != newTeam) continue;
    ++members;
    const SwitchTeamVote *cast = member->getSwitchTeamVote(factionIndex);
    // A member who was not asked or has not answered still counts in members, so silence delays
    // the outcome.
    if (cast == nullptr || !cast->voted) continue;
    if (cast->allowSwitchTeam) {
      ++yes;
    } else {
      ++no;
    }
  }
  Faction *faction = world->getFaction(factionIndex);
  // More than half of all members must agree, not just of those who answered: of 4, two yes votes
  // give 0.5 and are not enough, three give 0.75. The cast avoids integer division, which would
  // yield 0 for 3 / 4, and members > 0 is tested before dividing.
  if (members > 0 && yes > 0 && static_cast<double>(yes) / members > 0.5) {
    switchTeam(faction, newTeam);
  } else if (members == yes + no && factionIndex == world->getThisFactionIndex()) {
    // Reached only when all members have answered without a majority, such as one yes and one no
    // from 2 members. Only the machine of the faction that asked sends the denial.
    announce("PlayerSwitchedTeamDenied",
             "Player %s was denied the request to switch from team# %d to team# %d.", factionIndex,
             faction->getTeam(), newTeam);
  }
}

void Commander::changePlayerStatus(int factionIndex, int playerStatus) const {
  SystemFlags::handleDebug(SystemFlags::debugNetwork,
                           "nctPlayerStatusChange factionIndex = %d playerStatus = %d\n",
                           factionIndex, playerStatus);
  if (playerStatus != playerStatusDisconnected && playerStatus != playerStatusPlaying) return;
  if (factionIndex < 0 || factionIndex >= world->getFactionCount()) {
    // The record itself is not passed in, so an equivalent one is made just for the log text.
    logDropped(NetworkCommand(nullptr, nctPlayerStatusChange, factionIndex, playerStatus),
               "no such faction");
    return;
  }
  GameSettings *settings = world->getGameSettings();
  if (playerStatus == playerStatusPlaying) {
    // A player joined the running match into this faction: it is a network player's again.
    settings->setNetworkPlayerStatuses(factionIndex, playerStatusPlaying);
    // The control type is held by both the settings and the faction; the two must agree after a
    // join just as after a leave.
    settings->setFactionControl(factionIndex, ctNetwork);
    world->getFaction(factionIndex)->setControlType(ctNetwork);
    return;
  }
  settings->setNetworkPlayerStatuses(factionIndex, playerStatusDisconnected);
  // A faction whose player has left goes on as a ctCpuUltra computer player, with the fallback
  // multiplier from the settings for its resources.
  settings->setFactionControl(factionIndex, ctCpuUltra);
  settings->setResourceMultiplierIndex(factionIndex, settings->getFallbackCpuMultiplier());
  Faction *faction = world->getFaction(factionIndex);
  faction->setControlType(ctCpuUltra);
  Game *game = world->getGame();
  // Leaving is noted in the statistics only while the match is open and the faction undefeated, so
  // a player who leaves after losing is not listed as having left before the end.
  if (game != nullptr && !game->getGameOver() && !game->isFactionDefeated(faction)) {
    Stats *stats = world->getStats();
    stats->setPlayerLeftBeforeEnd(factionIndex, true);
    stats->setTimePlayerLeft(factionIndex, stats->getFramesToCalculatePlaytime());
  }
}

// Every peer executes this record, but only the server holds the slots, so the others return at
// once. playerIndex is a slot number here, which is why it is checked against maxSlots and not the
// faction count.
void Commander::disconnectNetworkPlayer(int playerIndex) const {
  NetworkManager &manager = NetworkManager::getInstance();
  if (manager.getNetworkRole() != nrServer) return;
  ServerInterface *server = manager.getServerInterface(false);
  if (server == nullptr || playerIndex < 0 || playerIndex >= GameSettings::maxSlots) return;
  // An unconnected slot is left alone, so a repeated request has no further effect once the player
  // is gone.
  if (!server->isClientConnected(playerIndex)) return;
  ConnectionSlot *slot = server->getSlot(playerIndex);
  if (slot == nullptr) return;
  NetworkMessageQuit quit;
  slot->sendMessage(&quit);
  // Blocks the calling thread for the short wait. The order matters: after close the quit message
  // could no longer be sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(quitBeforeCloseMilliseconds));
  slot->close();
}

void Commander::runUnitCommand(NetworkCommand *networkCommand) const {
  const int kind = networkCommand->getNetworkCommandType();
  Unit *unit = world->findUnitById(networkCommand->getUnitId());
  // A missing unit is only logged here, while pushNetworkCommand throws for one. Between request
  // and execution other records may have run and the unit may have died, so this is no proof of
  // lost synchronisation.
  if (unit == nullptr) {
    SystemFlags::handleDebug(
        SystemFlags::debugError,
        KORVANE_LOCATION_FORMAT
        " NULL Unit for id = %d, networkCommand->getNetworkCommandType() = %d\n",
        KORVANE_LOCATION_ARGS, networkCommand->getUnitId(), kind);
    return;
  }
  switch (kind) {
    case nctGiveCommand:
      // Built at execution time against the unit's present type, which may differ from the one it
      // had when the order was sent.
      unit->giveCommand(buildCommand(networkCommand), networkCommand->getWantQueue());
      break;
    case nctCancelCommand:
      unit->cancelCommand();
      break;
    case nctSetMeetingPoint:
      unit->setMeetingPos(networkCommand->getPosition());
      break;
    default:
      break;
  }
}

// --- The host's screening of client records ---

bool Commander::mayRunClientCommand(const NetworkCommand &networkCommand, int slotIndex) const {
  // Returning false drops the record on the host before it reaches the peers' execution. Several
  // of these tests mirror conditions on which buildCommand throws, so a bad record costs one order
  // and not the match.
  const int kind = networkCommand.getNetworkCommandType();
  // Uses nctGiveCommand and nctDisconnectNetworkPlayer as the first and last accepted kinds. A
  // kind added outside that range is refused until this test is widened.
  if (kind < nctGiveCommand || kind > nctDisconnectNetworkPlayer) {
    logDropped(networkCommand, "unknown kind");
    return false;
  }
  if (!isUnitKind(kind)) return true;  // every peer checks these on shared state
  if (world == nullptr) return false;
  const Unit *unit = world->findUnitById(networkCommand.getUnitId());
  if (unit == nullptr) {
    logDropped(networkCommand, "no such unit");
    return false;
  }
  const GameSettings *settings = world->getGameSettings();
  const Faction *owner = unit->getFaction();
  // The sender's faction is its slot's, whatever the record claims.
  const bool own = owner->getIndex() == settings->getFactionIndexForStartLocation(slotIndex);
  // A unit of another faction passes only if getCpuControl accepts its owner for the client role,
  // which lets clients that run computer players order those units.
  if (!own && !owner->getCpuControl(settings->getEnableServerControlledAI(), true, nrClient)) {
    logDropped(networkCommand, "not the sender's unit");
    return false;
  }
  // runUnitCommand hands this cell to the unit without clamping it, so it must be on the map
  // already.
  if (kind == nctSetMeetingPoint && !world->getMap()->isInside(networkCommand.getPosition())) {
    logDropped(networkCommand, "meeting cell off the map");
    return false;
  }
  if (kind != nctGiveCommand) return true;
  // The faction index in the record must match the unit's real owner, because buildCommand treats
  // a difference as lost synchronisation and throws.
  if (networkCommand.getUnitFactionIndex() != owner->getIndex()) {
    logDropped(networkCommand, "unit faction mismatch");
    return false;
  }
  const int commandTypeId = networkCommand.getCommandTypeId();
  const CommandType *commandType = unit->getType()->getCommandTypeById(commandTypeId);
  if (commandType == nullptr) {
    // The unit may have morphed while the order was on its way. An id known to its former type is
    // let through, since buildCommand turns it into a stop; the build tests below do not apply to
    // it.
    const UnitType *before = unit->getPreMorphType();
    if (before != nullptr && before->getCommandTypeById(commandTypeId) != nullptr) return true;
    logDropped(networkCommand, "unknown command type");
    return false;
  }
  // For build orders the target id field holds the facing, so 0 to 3 pass while -1 or 4 is
  // dropped. buildCommand throws on the same values.
  if (commandType->getClass() == ccBuild &&
      (networkCommand.getTargetId() < 0 || networkCommand.getTargetId() >= facingCount)) {
    logDropped(networkCommand, "build facing outside 0 to 3");
    return false;
  }
  // Every peer would throw on a build order with no unit type to place, ending the match.
  if (commandType->getClass() == ccBuild &&
      !buildsUnitType(commandType, networkCommand.getUnitTypeId())) {
    logDropped(networkCommand, "not a unit type this order builds");
    return false;
  }
  return true;
}

// --- Building a command ---

Command *Commander::buildCommand(const NetworkCommand *networkCommand) const {
  // Turns a record into a new Command that the caller must take charge of; pushNetworkCommand
  // keeps it in a unique_ptr. A record that contradicts the local world is logged or reported and
  // ends in an exception, never in a null result.
  const int unitId = networkCommand->getUnitId();
  if (world == nullptr) KORVANE_THROW(" world == NULL for unit with id: %d", unitId);
  Unit *unit = world->findUnitById(unitId);
  if (unit == nullptr) {
    const std::string error =
        formatText(KORVANE_LOCATION_FORMAT " Can not find unit with id: %d. Game out of synch.",
                   KORVANE_LOCATION_ARGS, unitId);
    logBoth(error);
    reportToPlayers(formatText("Can not find unit with id: %d. Game out of synch.", unitId));
    throw korvane_runtime_error(error);
  }
  const int commandTypeId = networkCommand->getCommandTypeId();
  // May be null at this point. That is judged only after the faction test and the look at the
  // former type.
  const CommandType *ct = unit->getType()->getCommandTypeById(commandTypeId);
  const int factionIndex = unit->getFactionIndex();
  // The record names the faction the sender saw as the unit's owner. A different owner here means
  // the two worlds have drifted apart, so the world is dumped to the log before the throw.
  if (networkCommand->getUnitFactionIndex() != factionIndex) {
    logBoth(formatText(KORVANE_LOCATION_FORMAT
                       "\nUnit / Faction mismatch for network command = [%s]\n%s\nfor unit = "
                       "%d\n[%s]\n[%s]\nactual local factionIndex = %d.\nGame out of synch.",
                       KORVANE_LOCATION_ARGS, networkCommand->toString().c_str(),
                       unit->getDesc().c_str(), unitId, unit->getFullName(false).c_str(),
                       unit->getType()->getCommandTypeListDesc().c_str(), factionIndex));
    world->dumpWorldToLog();
    // The wording depends on whether the interface is still connected, as a lost connection may be
    // the cause. The second message gives both faction indices for comparison.
    if (GameNetworkInterface *network = networkInterface()) {
      network->sendTextMessage(
          formatText(network->isConnected()
                         ? "Player detected an error: Unit / Faction mismatch for unitId: %d"
                         : "Player detected an error: Connection lost, possible Unit / Faction "
                           "mismatch for unitId: %d",
                     unitId),
          -1, true, "");
      network->sendTextMessage(
          formatText("Local faction index = %d, remote index = %d. Game out of synch.",
                     factionIndex, networkCommand->getUnitFactionIndex()),
          -1, true, "");
    }
    throw korvane_runtime_error(
        "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
        "details.");
  }
  // Null when the id names no unit type; the target or the position then decides which command is
  // made.
  const UnitType *unitType =
      world->findUnitTypeById(unit->getFaction()->getType(), networkCommand->getUnitTypeId());
  bool isCancelPreMorphCommand = false;
  const UnitType *before = unit->getPreMorphType();
  // An order sent just before a morph ended may name a command only the old type knows. If the old
  // type has id 12 and the new one lacks it, the unit gets a stop; if the new type has a 12 too,
  // that one is used and this branch is skipped.
  if (ct == nullptr && before != nullptr && before->getCommandTypeById(commandTypeId) != nullptr) {
    // If the new type has no stop command either, ct stays null and the error branch below throws.
    ct = unit->getType()->getFirstCommandTypeOfClass(ccStop);
    isCancelPreMorphCommand = true;
  }
  if (ct == nullptr) {
    const std::string placed = unitType != nullptr ? unitType->toString() : "null";
    logBoth(formatText(
        KORVANE_LOCATION_FORMAT
        "\nCan not find command type for network command = [%s]\n%s\nfor unit = "
        "%d\n[%s]\n[%s]\nactual local factionIndex = %d.\nUnit Type Info:\n[%s]\nNetwork unit "
        "type:\n[%s]\nisCancelPreMorphCommand: %d\nGame out of synch.",
        KORVANE_LOCATION_ARGS, networkCommand->toString().c_str(), unit->getDesc().c_str(), unitId,
        unit->getFullName(false).c_str(), unit->getType()->getCommandTypeListDesc().c_str(),
        factionIndex, unit->getType()->toString().c_str(), placed.c_str(),
        isCancelPreMorphCommand));
    world->dumpWorldToLog();
    reportToPlayers(formatText(
        "Can not find command type: %d for unitId: %d [%s]. isCancelPreMorphCommand: %d Game out "
        "of synch.",
        commandTypeId, unitId, placed.c_str(), isCancelPreMorphCommand));
    throw korvane_runtime_error(
        "Error [#3]: Game is out of sync, please check log files for details.");
  }
  Command *command = nullptr;
  if (isCancelPreMorphCommand) {
    // The cast selects the constructor that takes a target unit, which a bare nullptr might leave
    // ambiguous. A stop needs neither target nor position.
    command = new Command(ct, static_cast<const Unit *>(nullptr));
  } else {
    int facing = 0;
    const Unit *target = nullptr;
    // The target id field has two meanings: the facing for a build order, and for other classes a
    // unit id, with -1 for none.
    if (ct->getClass() == ccBuild) {
      facing = networkCommand->getTargetId();
      if (facing < 0 || facing >= facingCount) {
        throw korvane_runtime_error(
            "networkCommand->getTargetId() >= 0 && networkCommand->getTargetId() < 4, [" +
            networkCommand->toString() + "]");
      }
    } else if (networkCommand->getTargetId() != -1) {
      // If the target has disappeared meanwhile this is null, and the order falls back to its
      // position below.
      target = world->findUnitById(networkCommand->getTargetId());
    }
    // The order of these tests sets the precedence: a unit type first, then a living target, then
    // the bare position.
    if (unitType != nullptr) {
      command = new Command(ct, networkCommand->getPosition(), unitType, facing);
    } else if (target != nullptr) {
      command = new Command(ct, target);
    } else {
      command = new Command(ct, networkCommand->getPosition());
    }
  }
  // Copied for every command, the stop after a morph included. For helpers at a building site,
  // this is where the link to the builder set in tryGiveCommand reaches the command.
  command->setStateType(static_cast<CommandStateType>(networkCommand->getCommandStateType()));
  command->setStateValue(networkCommand->getCommandStateValue());
  command->setUnitCommandGroupId(networkCommand->getUnitCommandGroupId());
  return command;
}

}  // namespace Game
}  // namespace Vrell
