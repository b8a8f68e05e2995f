// What scenario scripts reach of the match before its interface and player exist: a match
// without an interface takes no selection and shows nothing.
#include "game/game.h"

namespace Vrell {
namespace Game {

void Game::addCellMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::showMarker(const Shared::Graphics::Vec2i &, const MarkedCell &) {}

void Game::removeCellMarker(const Shared::Graphics::Vec2i &, const Faction *) {}

void Game::playStaticVideo(const std::string &) {}

void Game::playStreamingVideo(const std::string &) {}

void Game::stopStreamingVideo(const std::string &) {}

void Game::stopAllVideo() {}

}  // namespace Game
}  // namespace Vrell
