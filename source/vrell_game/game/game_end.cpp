// The end of a match: its statistics, the teardown and the hand-over to the battle-end screen,
// and the pause requests and script videos that the same code serves.
#include <SDL/SDL.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "facilities/logger.h"
#include "game/commander.h"
#include "game/game.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "gui/gui.h"
#include "main/auto_test.h"
#include "main/battle_end.h"
#include "main/program.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound_renderer.h"
#include "type_instances/unit.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"

using Shared::Util::SystemFlags;

namespace Vrell {
namespace Game {

namespace {

std::string autoSaveName() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  // The pattern yields 15 characters (8 for the day, an underscore, 6 for the time of day), which
  // fits the 32-byte buffer with its terminator. The time is local and counts whole seconds, so
  // two saves within one second get the same name.
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&now));
  return std::string("korvane-auto-saved_") + stamp + ".xml";
}

}  // namespace

bool Game::runAutoTest() {
  return AutoTest::getInstance().updateGame(this);
}

// Hands back the world's statistics by value: what leaveMatch later writes into its own copy does
// not reach the world's.
Stats Game::quitGame() {
  // The teardown and the destructor leave through here too: the dump, the save and the end of
  // the network role belong to the match's first leaving only.
  const bool first = !quitGameDone;
  // Raised before the work below, so a call that comes in during the dump, the save or the network
  // shutdown, or after one of them threw, does not repeat them.
  quitGameDone = true;
  if (first && SystemFlags::isEnabled(SystemFlags::debugSystem)) world->dumpWorldToLog();
  if (first && Config::getInstance().getBool("AutoTest", "false")) {
    saveGame(autoSaveName(), "saved/");
  }
  Stats endStats = *world->getStats();
  // Only the returned copy gets this mark, so it has to be set again on each call.
  if (masterserverMode) endStats.setIsMasterserverMode(true);
  if (first) NetworkManager::getInstance().end();
  return endStats;
}

// Completes endStats and then ends the match. With a null game, as when another screen quit, only
// the AutoTest printout can still happen.
void Game::leaveMatch(Game *game, Stats &endStats) {
  if (game != nullptr) {
    // Has to run before the loop below, which reads the victories that it settles.
    game->decideWinnersOnExit();
    // The statistics were taken before a watching peer's winners were named: they carry them.
    for (int i = 0; i < game->world->getFactionCount(); ++i) {
      // Victories are only added here; one that endStats already holds is not taken away.
      if (game->getStats()->getVictory(i)) endStats.setVictorious(i);
    }
    // Whoever leaves an undecided match is marked as gone at that moment; nobody lost by it.
    const int self = game->world->getThisFactionIndex();
    // The two range checks keep the index valid for endStats: with 4 factions only 0 to 3 pass,
    // and a negative index is skipped.
    if (game->localPlayerLeft && !game->gameOver && self >= 0 &&
        self < endStats.getFactionCount()) {
      endStats.setPlayerLeftBeforeEnd(self, true);
      endStats.setTimePlayerLeft(self, endStats.getFramesToCalculatePlaytime());
    }
    // Comes after the steps above because they still read the running match. It calls quitGame
    // again, whose one-time work is skipped if it has already been done.
    game->endGame();
  }
  if ((game != nullptr && game->masterserverMode) ||
      Config::getInstance().getBool("AutoTest", "false")) {
    std::printf("Game ending with stats:\n");
    std::printf("-----------------------\n");
    std::printf("%s", endStats.getStats().c_str());
    std::printf("-----------------------\n");
    // Redirected output is usually buffered in blocks; the flush hands the whole printout over at
    // once.
    std::fflush(stdout);
  }
}

void Game::exitGameState(Program *program, Stats &endStats) {
  Game *game = dynamic_cast<Game *>(program->getState());
  // The statistics must be complete before the next line passes their address to the new screen.
  leaveMatch(game, endStats);
  // The screen owns an ended match; any other screen that quit goes now, or nothing would.
  program->setState(new BattleEnd(program, &endStats, game), game == nullptr);
}

// A second call returns at once. The Game object itself is not deleted here, so leaveMatch can
// still read its fields afterwards.
void Game::endGame() {
  if (gameEnded) return;
  // gameEnded is set only after this returns. If it throws, a later endGame still carries out the
  // rest of the teardown.
  quitGame();
  gameEnded = true;
  activeGame = nullptr;
  if (displayMessageHookInstalled) {
    // Puts back the message function that was in place before the match's own hook; clearing the
    // flag keeps this to one restore per installation.
    NetworkInterface::setDisplayMessageFunction(previousDisplayMessageHook);
    displayMessageHookInstalled = false;
  }

  Logger &logger = Logger::getInstance();
  Lang &lang = Lang::getInstance();
  logger.clearHints();
  logger.loadLoadingScreen("");
  logger.setState(lang.get("Deleting"));
  logger.add(lang.get("LogScreenGameLoading"), true);
  logger.setProgress(0);

  SoundRenderer::getInstance().stopAllSounds(fadeMusicMilliseconds);
  gui->end();
  KORVANE_TRACE(SystemFlags::debugSystem, " aiInterfaces.size() = %d\n",
                static_cast<int>(aiInterfaces.size()));
  Renderer &renderer = Renderer::getInstance();
  renderer.endGame(false);
  // Both rates are global, so without this the ended match's values would carry over into whatever
  // runs next.
  GameConstants::updateFps = original_updateFps;
  GameConstants::cameraFps = original_cameraFps;
  Unit::setGame(nullptr);
  KORVANE_TRACE(
      SystemFlags::debugSystem, " ==== END GAME ==== getCurrentPixelByteCount() = %llu\n",
      static_cast<unsigned long long>(renderer.getCurrentPixelByteCount(Shared::Graphics::rsGame)));
  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "==== END GAME ====\n");
  }
}

// Does nothing unless isMasterserverAdmin() holds. Pausing goes through the commander in both
// kinds of match, while resuming does so only in a network game and is applied directly in a local
// one.
void Game::requestPause(bool pause) {
  if (!isMasterserverAdmin()) return;
  if (pause) {
    commander->tryPauseGame(false, false);
  } else if (gameSettings.isNetworkGame()) {
    commander->tryResumeGame(false, false);
  } else {
    setPaused(false, true, false, false);
  }
}

// A video that is still playing wins and the new request is dropped; a finished player is released
// to make room for the new one.
void Game::playStreamingVideo(const std::string &file) {
  if (videoPlayer != nullptr) {
    if (videoPlayer->isPlaying()) return;
    videoPlayer.reset();
  }
  if (!Shared::Platform::RuntimeFlags::headless &&
      Shared::Graphics::VideoPlayer::isBackendAvailable()) {
    // SDL returns null when no video mode is set. No player is then created, and the check at the
    // end of the method skips the start.
    if (SDL_Surface *surface = SDL_GetVideoSurface()) {
      videoPlayer = std::make_unique<Shared::Graphics::VideoPlayer>(
          &Renderer::getInstance(), file, "", surface, 0, 0, surface->w, surface->h,
          surface->format->BitsPerPixel, false,
          Config::getInstance().getString("VideoPlayerPluginsPath", ""),
          Shared::Platform::RuntimeFlags::verbose);
    }
  }
  if (videoPlayer != nullptr) videoPlayer->initPlayerWithFallback();
}

void Game::playStaticVideo(const std::string &file) {
  // Tested before the pause, so that a match which cannot show the video is not halted for it.
  if (Shared::Platform::RuntimeFlags::headless ||
      !Shared::Graphics::VideoPlayer::isBackendAvailable()) {
    return;
  }
  requestPause(true);
  Renderer::getInstance().setupRenderForVideo();
  playStreamingVideo(file);
  playingStaticVideo = true;
}

// The file name is ignored: whichever video is current gets stopped.
void Game::stopStreamingVideo(const std::string &) {
  stopAllVideo();
}

void Game::stopAllVideo() {
  // Only signals the player to stop. The object stays in videoPlayer and is not released here.
  if (videoPlayer != nullptr) videoPlayer->setStop();
}

}  // namespace Game
}  // namespace Vrell
