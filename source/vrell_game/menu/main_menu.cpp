#include "menu/main_menu.h"

#include <string>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "network/network_manager.h"

namespace Vrell {
namespace Game {

namespace {

std::unique_ptr<ProgramState> &retiredMenu() {
  static std::unique_ptr<ProgramState> menu;
  return menu;
}

}  // namespace

void MainMenu::retire(std::unique_ptr<ProgramState> menu) {
  retiredMenu() = std::move(menu);
}

void MainMenu::releaseRetired() {
  retiredMenu().reset();
}

MainMenu::MainMenu(Program *program) : ProgramState(program) {}

MainMenu::~MainMenu() = default;

void MainMenu::setState(std::unique_ptr<MenuState> value) {
  retired = std::move(state);
  state = std::move(value);
}

void MainMenu::render() {
  canRender();
  incrementFps();
  if (state != nullptr) state->render();
}

void MainMenu::update() {
  ProgramState::update();
  if (state != nullptr) {
    state->update();
    retired.reset();
    return;
  }
  retired.reset();
  // A menu shown over a running match is no step on the road.
  if (program == nullptr || program->getState() != this) return;
  // Under the automatic test its driver decides where the road goes.
  if (Config::getInstance().getBool("AutoTest", "false")) {
    AutoTest::getInstance().updateMenuRoad(program, this);
    return;
  }
  if (startedPlaceholderRoad) return;
  startedPlaceholderRoad = true;
  if (placeholderRoadTaken) {
    // Back from the match: the road of a start ends here.
    program->exit();
    return;
  }
  placeholderRoadTaken = true;
  startDefaultMatch();
}

bool MainMenu::placeholderRoadTaken = false;

void MainMenu::startDefaultMatch() {
  GameSettings settings;
  CoreData &coreData = CoreData::getInstance();
  // The user's copy or the one beside the working folder, else the data folder's.
  const std::string dataFolder = getReadWriteDataPath(GameConstants::dataPathKey);
  if (!coreData.loadGameSettingsFromFile(defaultGameSetupFile, &settings) &&
      (dataFolder.empty() ||
       !coreData.loadGameSettingsFromFile(dataFolder + defaultGameSetupFile, &settings))) {
    program->showMessage(
        ("No game settings found in [" + std::string(defaultGameSetupFile) + "]").c_str());
    return;
  }
  // A match alone: this machine is its host, with no one to join it and no one to serve content
  // to.
  Config::getInstance().setBool("EnableFTPServer", false, true);
  NetworkManager::getInstance().init(nrServer, false);
  program->setState(new Game(program, settings));
}

void MainMenu::mouseDownLeft(int x, int y) {
  if (state != nullptr) state->mouseClick(x, y);
}

void MainMenu::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  ProgramState::mouseMove(x, y, mouseState);
  if (state != nullptr) state->mouseMove(x, y);
}

void MainMenu::keyDown(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyDown(key);
}

void MainMenu::keyPress(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyPress(key);
}

void MainMenu::keyUp(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyUp(key);
}

}  // namespace Game
}  // namespace Vrell
