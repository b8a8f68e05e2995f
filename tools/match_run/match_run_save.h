// The match tool's saved games and replays: a match saved after a given frame (or where the run
// stops), a match resumed from a saved game, the executed commands recorded for a replay, and a
// replay played from its recorded commands.
#pragma once

#include <memory>
#include <string>

namespace Vrell {
namespace Game {
class Game;
class GameSettings;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneMatchRun {

struct SaveOptions {
  // The world frame after which the match is saved; -1 for none.
  int saveAtFrame = -1;
  // Saved where the run stops: its last frame (the match's decided end will stop it earlier).
  bool saveAtEnd = false;
  // A saved game to continue, or one whose replay companion is played.
  std::string resumeFile;
  std::string replayFile;
  bool record = false;
  // Set once the match is saved: a run saves once.
  bool saved = false;

  bool fromFile() const { return !resumeFile.empty() || !replayFile.empty(); }
};

// Reads one of "--save-at=", "--resume=", "--record", "--replay="; false for any other argument.
bool parseSaveArgument(const std::string &arg, SaveOptions &options);

// The settings the saves and the recording read, set before any thread of the host starts
// (they read the settings too).
void prepareSaves(const SaveOptions &options);

// The match to run on this headless host: set up from settings, resumed from a saved game, or
// restarted from a replay's setup with its commands queued. Saves go to "saved/" in the working
// folder; with record every executed command is kept for the replay companion.
std::unique_ptr<Vrell::Game::Game> newMatch(const SaveOptions &options,
                                            const Vrell::Game::GameSettings &settings,
                                            bool headless);

// After each program update: saves once the frame is due. stopping: the run's last update.
void saveIfDue(SaveOptions &options, Vrell::Game::Game &game, bool stopping);

// After each program update: a paused match ends the run with an error, since nobody on this
// headless host can resume it and its frames would never come (a saved game paused when saved,
// or a replay's pause record).
void refusePausedMatch(const Vrell::Game::Game &game);

}  // namespace KorvaneMatchRun
