/*
 * Handles saving, resuming, recording and replaying for one run, driven by a single SaveOptions
 * object. Parsing fills it, prepareSaves turns it into program settings and paths, and newMatch
 * picks the source of the game from it. After each update saveIfDue tests it again and marks it
 * once the save is made.
 */
#include "match_run/match_run_save.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "world/world.h"

namespace KorvaneMatchRun {

using Shared::Platform::korvane_runtime_error;

namespace {

const char *const savedName = "korvane-saved_%s.xml";
// The longest match the tool runs: its frame counts fit an int with room for the digest period.
constexpr long maxFrame = 100000000;

bool valueOf(const std::string &arg, const std::string &prefix, std::string &value) {
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

// An empty "--resume=" or "--replay=" matches no branch and returns false, like an unknown
// argument.
bool parseSaveArgument(const std::string &arg, SaveOptions &options) {
  std::string value;
  if (valueOf(arg, "--save-at=", value)) {
    if (value == "end") {
      options.saveAtEnd = true;
      return true;
    }
    char *end = nullptr;
    const long frame = std::strtol(value.c_str(), &end, 10);
    // Empty text would otherwise read as frame 0. A number too large for long is returned as the
    // largest long and fails against maxFrame.
    if (value.empty() || *end != '\0' || frame < 0 || frame > maxFrame) {
      throw korvane_runtime_error("Invalid frame to save at [" + value + "]", true);
    }
    options.saveAtFrame = static_cast<int>(frame);
  } else if (valueOf(arg, "--resume=", value) && !value.empty()) {
    options.resumeFile = value;
  } else if (valueOf(arg, "--replay=", value) && !value.empty()) {
    options.replayFile = value;
  } else if (arg == "--record") {
    options.record = true;
  } else {
    return false;
  }
  // Tested after each file option, so the second of the two throws, whichever order they come in.
  if (!options.resumeFile.empty() && !options.replayFile.empty()) {
    throw korvane_runtime_error("--resume and --replay exclude each other", true);
  }
  return true;
}

void prepareSaves(const SaveOptions &options) {
  using namespace Vrell::Game;
  // Written even when record is false, so an earlier value of the setting does not carry over.
  Config::getInstance().setBool("SaveCommandsForReplay", options.record, true);
  if (options.saveAtFrame >= 0 || options.saveAtEnd) {
    // The saved games land beside the run, not in its throw-away user folder.
    const std::string folder = std::filesystem::current_path().string() + "/";
    // Creates the folder that saveIfDue names as "saved/"; one that already exists is no error.
    std::filesystem::create_directories(folder + "saved");
    (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
        GameConstants::pathCacheKey))[GameConstants::logsPathKey] = folder;
  }
}

// settings and headless matter only for a fresh match; a replay or resumed game is built from its
// file. The caller owns the result.
std::unique_ptr<Vrell::Game::Game> newMatch(const SaveOptions &options,
                                            const Vrell::Game::GameSettings &settings,
                                            bool headless) {
  using namespace Vrell::Game;
  if (!options.replayFile.empty()) {
    return Game::newGameFromSave(options.replayFile, nullptr, true, nullptr, true, false);
  }
  if (!options.resumeFile.empty()) {
    return Game::newGameFromSave(options.resumeFile, nullptr, true, nullptr, false, false);
  }
  return std::make_unique<Game>(nullptr, settings, headless);
}

void saveIfDue(SaveOptions &options, Vrell::Game::Game &game, bool stopping) {
  if (options.saved) return;
  const int frame = game.getWorld()->getFrameCount();
  // With "--save-at=200" the save falls on the first update at frame 200 or later, and the printed
  // line gives the frame reached. A run that stops earlier makes no such save.
  const bool due =
      (options.saveAtFrame >= 0 && frame >= options.saveAtFrame) || (options.saveAtEnd && stopping);
  if (!due) return;
  // Marked before saving, so a save that throws is not tried again by a later call.
  options.saved = true;
  std::printf("saved %s at frame %d\n", game.saveGame(savedName, "saved/").c_str(), frame);
  std::fflush(stdout);
}

void refusePausedMatch(const Vrell::Game::Game &game) {
  if (!game.getPaused()) return;
  throw korvane_runtime_error("The match is paused at frame " +
                                  std::to_string(game.getWorld()->getFrameCount()) +
                                  " and nothing in this run resumes it",
                              true);
}

}  // namespace KorvaneMatchRun
