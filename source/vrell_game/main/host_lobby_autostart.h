// What the host lobby does when it is told to start at once with prepared settings, until the
// lobby itself exists: this program becomes the host of a match without clients, its server
// interface takes the settings, and a new match made from them becomes the program's state.
#pragma once

namespace Vrell {
namespace Game {

class GameSettings;
class MainMenu;
class Program;

// mainMenu: the menu whose call starts the match, or null.
void launchHostLobbyAutostart(Program *program, MainMenu *mainMenu, const GameSettings &settings);

}  // namespace Game
}  // namespace Vrell
