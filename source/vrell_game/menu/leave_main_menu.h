// Leaving the main menu for another program state from inside one of the menu's own calls (its
// update, a click on one of its screens): the shell's switch would delete the menu and its
// screen under the running call, so the menu is retired instead and goes once the next state
// releases it.
#pragma once

namespace Vrell {
namespace Game {

class MainMenu;
class Program;
class ProgramState;

// next becomes the program's state; the program takes it over.
void leaveMainMenu(Program *program, MainMenu *mainMenu, ProgramState *next);

}  // namespace Game
}  // namespace Vrell
