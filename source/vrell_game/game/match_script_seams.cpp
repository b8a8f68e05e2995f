// What scenario scripts reach of the match before its interface and player exist: a match
// without an interface plays no video and saves nothing.
#include "game/game.h"

namespace Vrell {
namespace Game {

void Game::playStaticVideo(const std::string &) {}

void Game::playStreamingVideo(const std::string &) {}

void Game::stopStreamingVideo(const std::string &) {}

void Game::stopAllVideo() {}

}  // namespace Game
}  // namespace Vrell
