// What scenario scripts reach of the match before its interface and player exist: a match
// without an interface takes no selection and shows no marker.
#include "game/game.h"

namespace Vrell {
namespace Game {

void Game::addCellMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::showMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::removeCellMarker(const Shared::Graphics::Vec2i &, const Faction *) {}

void Game::saveGame(const std::string &, const std::string &) {}

}  // namespace Game
}  // namespace Vrell
