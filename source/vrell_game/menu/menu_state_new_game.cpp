/*
 * Shows a column of six buttons and turns a click on one of them into a switch to another menu
 * screen, with the main menu taking over the newly built screen. The constructor places the
 * buttons, gives them their captions and ends the network session. After that, mouse moves and
 * drawing are passed on to each button. Captions are set in one place, which both the constructor
 * and the reload use.
 */
#include "menu/menu_state_new_game.h"

#include <string>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_join_game.h"
#include "menu/menu_state_masterserver.h"
#include "menu/menu_state_root.h"
#include "menu/menu_state_scenario.h"
#include "network/network_manager.h"
#include "sound/sound_renderer.h"

namespace Vrell {
namespace Game {

MenuStateNewGame::MenuStateNewGame(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "root"),
      buttonTutorial("NewGame", "buttonTutorial"),
      buttonScenario("NewGame", "buttonScenario"),
      buttonCustomGame("NewGame", "buttonCustomGame"),
      buttonMasterserverGame("NewGame", "buttonMasterserverGame"),
      buttonJoinGame("NewGame", "buttonJoinGame"),
      buttonReturn("NewGame", "buttonReturn") {
  widgetContainer = "NewGame";
  // One column at x 425, with y falling by 40 from button to button, from 465 to 265.
  buttonTutorial.init(425, 465, 200, 22);
  buttonScenario.init(425, 425, 200, 22);
  buttonCustomGame.init(425, 385, 200, 22);
  buttonMasterserverGame.init(425, 345, 200, 22);
  buttonJoinGame.init(425, 305, 200, 22);
  buttonReturn.init(425, 265, 200, 22);
  setCaptions();
  // Must follow the init calls, which would otherwise overwrite the loaded properties with the
  // default places above.
  GraphicComponent::loadAllCustomProperties(widgetContainer);
  // Runs each time the screen is built, so coming back here from another menu also ends the
  // session.
  NetworkManager::getInstance().end();
}

void MenuStateNewGame::setCaptions() {
  Lang &lang = Lang::getInstance();
  buttonTutorial.setText(lang.get("Tutorial"));
  buttonScenario.setText(lang.get("Scenario"));
  buttonCustomGame.setText(lang.get("CustomGame"));
  buttonMasterserverGame.setText(lang.get("JoinInternetGame"));
  buttonJoinGame.setText(lang.get("JoinGame"));
  buttonReturn.setText(lang.get("Return"));
}

void MenuStateNewGame::mouseClick(int x, int y, int /*button*/) {
  GraphicButton *const order[] = {&buttonCustomGame,       &buttonScenario, &buttonJoinGame,
                                  &buttonMasterserverGame, &buttonTutorial, &buttonReturn};
  GraphicButton *hit = nullptr;
  // The first button that reports a hit wins and the rest are not asked, so one click leads to at
  // most one screen switch.
  for (GraphicButton *button : order) {
    if (button->mouseClick(x, y)) {
      hit = button;
      break;
    }
  }
  if (hit == nullptr) return;
  SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundB());
  if (hit == &buttonCustomGame) {
    mainMenu->setState(new MenuStateCustomGame(
        program, mainMenu, false, MenuStateCustomGame::pNewGame, false, nullptr, false, ""));
  } else if (hit == &buttonScenario || hit == &buttonTutorial) {
    // Tutorials and scenarios share one screen; this flag picks the path list and tells the screen
    // which of the two it shows.
    const bool tutorial = hit == &buttonTutorial;
    mainMenu->setState(new MenuStateScenario(
        program, mainMenu, tutorial,
        Config::getInstance().getPathListForType(tutorial ? dfTutorials : dfScenarios)));
  } else if (hit == &buttonMasterserverGame) {
    mainMenu->setState(new MenuStateMasterserver(program, mainMenu));
  } else if (hit == &buttonJoinGame) {
    mainMenu->setState(new MenuStateJoinGame(program, mainMenu, false,
                                             Shared::Platform::IpAddress("0.0.0.0"), -1));
  } else {
    // Only the Return button is left here, as a miss has already returned and the other five are
    // handled above.
    mainMenu->setState(new MenuStateRoot(program, mainMenu));
  }
}

void MenuStateNewGame::mouseMove(int x, int y,
                                 const Shared::Platform::MouseState * /*mouseState*/) {
  for (GraphicButton *button : {&buttonTutorial, &buttonScenario, &buttonCustomGame,
                                &buttonMasterserverGame, &buttonJoinGame, &buttonReturn}) {
    button->mouseMove(x, y);
  }
}

void MenuStateNewGame::render() {
  Renderer &renderer = Renderer::getInstance();
  for (const GraphicButton *button : {&buttonTutorial, &buttonScenario, &buttonCustomGame,
                                      &buttonMasterserverGame, &buttonJoinGame, &buttonReturn}) {
    renderer.renderButton(button);
  }
  renderer.renderConsole(&console, false, true, -1);
  // Drawn last, so that a message box lies over the buttons and the console.
  program->renderMessageBoxAndPopup();
}

void MenuStateNewGame::update() {
  // In an automatic test the test driver gets control and may switch screens through mainMenu. The
  // return right after it keeps this screen's members untouched from then on.
  if (Config::getInstance().getBool("AutoTest")) {
    AutoTest::getInstance().updateNewGame(program, mainMenu);
    return;
  }
  console.update();
}

void MenuStateNewGame::keyDown(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(widgetContainer, key);
}

// Captions are fetched again so that a changed language reaches the buttons, and the fonts are
// then reloaded for the components registered under this container name.
void MenuStateNewGame::reloadUI() {
  MenuState::reloadUI();
  setCaptions();
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

}  // namespace Game
}  // namespace Vrell
