// What scenario scripts reach of the match before its interface, player and network exist: a
// match without an interface takes no selection and shows nothing, and a script's
// morph is given to the unit at once, as a match without peers would execute it.
#include "game/commander.h"
#include "game/game.h"
#include "type_instances/command.h"
#include "type_instances/unit.h"

namespace Vrell {
namespace Game {

bool Game::addUnitToSelection(Unit *) {
  return false;
}

void Game::addUnitToGroupSelection(Unit *, int) {}

void Game::removeUnitFromGroupSelection(int, int) {}

void Game::recallGroupSelection(int) {}

void Game::addCellMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::showMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::removeCellMarker(const Shared::Graphics::Vec2i &, const Faction *) {}

void Game::setPaused(bool, bool, bool, bool) {}

void Game::playStaticVideo(const std::string &) {}

void Game::playStreamingVideo(const std::string &) {}

void Game::stopStreamingVideo(const std::string &) {}

void Game::stopAllVideo() {}

void Game::saveGame(const std::string &, const std::string &) {}

CommandResult Commander::tryGiveCommand(Unit *unit, const CommandType *commandType,
                                        const Shared::Graphics::Vec2i &pos,
                                        const UnitType *unitType, int facing, bool tryQueue,
                                        Unit *targetUnit, int commandGroupId) {
  Command *command = targetUnit != nullptr ? new Command(commandType, targetUnit)
                                           : new Command(commandType, pos, unitType, facing);
  command->setUnitCommandGroupId(commandGroupId);
  return unit->giveCommand(command, tryQueue).result;
}

// The interface's orders reach the network with match play; until then none is queued.
CommandResultText Commander::tryGiveCommand(const Selection *, const CommandType *,
                                            const Shared::Graphics::Vec2i &, const UnitType *, int,
                                            bool, Unit *) {
  return {crFailUndefined, ""};
}

CommandResultText Commander::tryGiveCommand(const Selection *, CommandClass,
                                            const Shared::Graphics::Vec2i &, Unit *, bool) {
  return {crFailUndefined, ""};
}

CommandResultText Commander::tryGiveCommand(const Selection *, const CommandType *,
                                            const Shared::Graphics::Vec2i &, Unit *, bool) {
  return {crFailUndefined, ""};
}

CommandResultText Commander::tryGiveCommand(const Selection *, const Shared::Graphics::Vec2i &,
                                            Unit *, bool, int) {
  return {crFailUndefined, ""};
}

CommandResult Commander::tryCancelCommand(const Selection *) {
  return crFailUndefined;
}

void Commander::trySetMeetingPoint(const Unit *, const Shared::Graphics::Vec2i &) {}

}  // namespace Game
}  // namespace Vrell
