/*
 * Switches directly when the menu is null or not the current state; otherwise the switch comes
 * first and retire then takes ownership of the menu.
 */
#include "menu/leave_main_menu.h"

#include <memory>

#include "main/program.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

void leaveMainMenu(Program *program, MainMenu *mainMenu, ProgramState *next) {
  if (mainMenu == nullptr || program->getState() != mainMenu) {
    program->setState(next);
    return;
  }
  program->setState(next, false);
  MainMenu::retire(std::unique_ptr<ProgramState>(mainMenu));
}

}  // namespace Game
}  // namespace Vrell
