// The automatic test: with the setting "AutoTest" on, every screen on the road from the intro to
// the battle-end statistics hands its update to this driver, which moves on at once, starts a
// game (a random scenario, or the settings of a given file), ends the game after a maximum
// playing time and starts over, or ends the program after such a game when asked to. It holds
// no screen of its own. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "game/game_settings.h"
#include "util/random_gen.h"

namespace Vrell {
namespace Game {

class Game;
class MainMenu;
class MenuStateScenario;
class Program;

class AutoTest {
 public:
  // Twenty minutes: long enough for a match to grow past its opening.
  static constexpr int64_t defaultMaxGameTimeSeconds = 1200;
  // Wall-clock seconds; a test may put its own clock in the place of the system's.
  using WallClock = std::function<std::time_t()>;

  static AutoTest &getInstance();

  static void setMaxGameTime(int64_t seconds) { maxGameTime = seconds; }
  static int64_t getMaxGameTime() { return maxGameTime; }
  static void setWantExitGameWhenDone(bool value) { wantExitGameWhenDone = value; }
  static bool getWantExitGameWhenDone() { return wantExitGameWhenDone; }
  // Empty plays random scenarios.
  static void setLoadGameSettingsFile(const std::string &file) { loadGameSettingsFile = file; }
  static const std::string &getLoadGameSettingsFile() { return loadGameSettingsFile; }
  static const GameSettings &getGameSettings() { return storedGameSettings(); }
  // Null restores the system clock.
  static void setWallClock(WallClock clock);
  // The settings' defaults and a fresh instance seeded now, for a test.
  static void reset();

  // The intro: a new main menu.
  void updateIntro(Program *program);
  // The root menu: a new new-game menu.
  void updateRoot(Program *program, MainMenu *mainMenu);
  // Without a settings file the scenario menu with every scenario; with one, the file's match
  // at once. A file that cannot be read raises "Specified game settings file [...] was NOT
  // found!"; after such an error the road stops, so that the box showing it is not raised again
  // under the user.
  void updateNewGame(Program *program, MainMenu *mainMenu);
  // Selects a scenario drawn from the driver's generator and launches it.
  void updateScenario(MenuStateScenario *menu);
  // True when it ended the game: at the first update more than the maximum game time after the
  // game's first update, whatever the game's speed.
  bool updateGame(Game *game);
  // The battle-end screen: a new main menu.
  void updateBattleEnd(Program *program);

  int64_t getGameStartTime() const { return gameStartTime; }
  bool getExitGame() const { return exitGame; }

 private:
  AutoTest();
  std::time_t now() const;
  void startFromNewGame(Program *program, MainMenu *mainMenu);

  static int64_t maxGameTime;
  static bool wantExitGameWhenDone;
  static std::string loadGameSettingsFile;
  // Built on first use: a record made while the process starts would read the language
  // defaults before they exist.
  static GameSettings &storedGameSettings();
  static WallClock wallClock;

  // When the current game's time limit started, in wall-clock seconds; -1 between games.
  int64_t gameStartTime = -1;
  Shared::Util::RandomGen random;
  // The program ends when the menu road is reached next; never cleared.
  bool exitGame = false;
  bool roadStoppedAtError = false;
};

}  // namespace Game
}  // namespace Vrell
