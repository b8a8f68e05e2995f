#include "main/host_lobby_autostart.h"

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "menu/leave_main_menu.h"
#include "network/network_manager.h"
#include "network/server_interface.h"

namespace Vrell {
namespace Game {

void launchHostLobbyAutostart(Program *program, MainMenu *mainMenu, const GameSettings &settings) {
  // No slot is open: there is no one to serve content to.
  Config::getInstance().setBool("EnableFTPServer", false, true);
  NetworkManager &manager = NetworkManager::getInstance();
  manager.init(nrServer, false);
  GameSettings hosted = settings;
  manager.getServerInterface()->setGameSettings(&hosted, false);
  leaveMainMenu(program, mainMenu, new Game(program, hosted));
}

}  // namespace Game
}  // namespace Vrell
