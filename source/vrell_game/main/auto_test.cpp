/*
 * Drives the program through its screens without input: each update method receives the current
 * screen's objects and replaces the screen, launches a match or ends one. The options are static
 * and outlive the instance, which holds the random generator, the start time of the running game
 * and the flag that stops after an error. Both ways of starting a match clear the start time, and
 * the first updateGame sets it again.
 */
#include "main/auto_test.h"

#include <memory>

#include "game/game.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/core_data.h"
#include "main/host_lobby_start.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_scenario.h"
#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

int64_t AutoTest::maxGameTime = AutoTest::defaultMaxGameTimeSeconds;
bool AutoTest::wantExitGameWhenDone = false;
std::string AutoTest::loadGameSettingsFile;
AutoTest::WallClock AutoTest::wallClock;

GameSettings &AutoTest::storedGameSettings() {
  static GameSettings settings;
  return settings;
}

namespace {

std::unique_ptr<AutoTest> &instanceSlot() {
  static std::unique_ptr<AutoTest> instance;
  return instance;
}

}  // namespace

// The seed comes from now(), so a fixed clock gives a repeatable draw of scenarios if setWallClock
// is called before the instance is built.
AutoTest::AutoTest() {
  random.init(static_cast<int32_t>(now()));
}

AutoTest &AutoTest::getInstance() {
  std::unique_ptr<AutoTest> &instance = instanceSlot();
  if (instance == nullptr) instance.reset(new AutoTest());
  return *instance;
}

void AutoTest::setWallClock(WallClock clock) {
  wallClock = std::move(clock);
}

// The clock set by setWallClock stays in place and seeds the new instance. References obtained
// from getInstance earlier are invalid afterwards.
void AutoTest::reset() {
  maxGameTime = defaultMaxGameTimeSeconds;
  wantExitGameWhenDone = false;
  loadGameSettingsFile.clear();
  storedGameSettings() = GameSettings();
  instanceSlot().reset(new AutoTest());
}

std::time_t AutoTest::now() const {
  return wallClock ? wallClock() : std::time(nullptr);
}

void AutoTest::updateIntro(Program *program) {
  program->setState(new MainMenu(program));
}

void AutoTest::updateRoot(Program *program, MainMenu *mainMenu) {
  mainMenu->setState(new MenuStateNewGame(program, mainMenu));
}

void AutoTest::updateNewGame(Program *program, MainMenu *mainMenu) {
  if (roadStoppedAtError) return;
  try {
    startFromNewGame(program, mainMenu);
  } catch (...) {
    roadStoppedAtError = true;
    throw;
  }
}

void AutoTest::startFromNewGame(Program *program, MainMenu *mainMenu) {
  if (loadGameSettingsFile.empty()) {
    mainMenu->setState(new MenuStateScenario(
        program, mainMenu, false, Config::getInstance().getPathListForType(dfScenarios)));
    return;
  }
  // Without this the next match would inherit the last start time and could end at its first
  // update.
  gameStartTime = -1;
  GameSettings &gameSettings = storedGameSettings();
  if (!CoreData::getInstance().loadGameSettingsFromFile(loadGameSettingsFile, &gameSettings)) {
    throw Shared::Platform::korvane_runtime_error("Specified game settings file [" +
                                                  loadGameSettingsFile + "] was NOT found!");
  }
  openHostLobby(program, mainMenu, true, false, false, &gameSettings);
}

void AutoTest::updateScenario(MenuStateScenario *menu) {
  gameStartTime = -1;
  const int count = static_cast<int>(menu->getItems().size());
  menu->setSelectedItemIndex(random.randRange(0, count - 1));
  menu->launchGame();
}

bool AutoTest::updateGame(Game *game) {
  const std::time_t current = now();
  if (gameStartTime == -1) gameStartTime = current;
  // The limit itself still counts as playing time: with a start at 1000 and a limit of 1200, an
  // update at 2200 goes on and one at 2201 ends the game.
  if (std::difftime(current, static_cast<std::time_t>(gameStartTime)) <=
      static_cast<double>(maxGameTime)) {
    return false;
  }
  // Fetched first, so that the game is not needed any more once quitGame has returned its
  // statistics.
  Program *program = game->getProgram();
  Stats endStats = game->quitGame();
  if (wantExitGameWhenDone) exitGame = true;
  Game::exitGameState(program, endStats);
  return true;
}

void AutoTest::updateBattleEnd(Program *program) {
  program->setState(new MainMenu(program));
}

}  // namespace Game
}  // namespace Vrell
