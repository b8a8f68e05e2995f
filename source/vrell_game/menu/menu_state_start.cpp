#include "menu/menu_state_start.h"

#include <string>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/leave_main_menu.h"
#include "network/network_manager.h"

namespace Vrell {
namespace Game {

bool MenuStateStart::roadTaken = false;

MenuStateStart::MenuStateStart(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "root") {
  widgetContainer = "MainMenu";
}

void MenuStateStart::render() {
  Renderer::getInstance().renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

void MenuStateStart::update() {
  console.update();
  if (Config::getInstance().getBool("AutoTest", "false")) {
    updateAutoTest();
    return;
  }
  if (tookStep) return;
  // A menu shown over a running match is no step on that road.
  if (program == nullptr || program->getState() != mainMenu) return;
  tookStep = true;
  if (roadTaken) {
    // Back from the match: the road of a start ends here.
    program->exit();
    return;
  }
  roadTaken = true;
  startDefaultMatch();
}

void MenuStateStart::updateAutoTest() {
  // A menu shown over a running match is no step on the driver's road either.
  if (program == nullptr || program->getState() != mainMenu) return;
  AutoTest::getInstance().updateMenuRoad(program, mainMenu);
}

void MenuStateStart::startDefaultMatch() {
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
  leaveMainMenu(program, mainMenu, new Game(program, settings));
}

}  // namespace Game
}  // namespace Vrell
