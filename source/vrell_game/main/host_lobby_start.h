// The start modes that open the host lobby: the main menu with the lobby, which hosts the
// network server it seats its players on, as its screen.
#pragma once

#include <string>

#include "game/game_settings.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class Program;

// Shows the host lobby in mainMenu; throws when the lobby cannot be built. settings (not owned)
// must outlive the lobby.
void openHostLobby(Program *program, MainMenu *mainMenu, bool autostart, bool openNetworkSlots,
                   bool headless, GameSettings *settings);

// The match that previews a map: slot 0 a human observer, every other slot closed.
GameSettings previewMapSettings(const std::string &map);

// A main menu that opens the host lobby when it becomes the program's state, so that a lobby
// that fails to build is a failed switch that the program reports (and a headless server
// retries).
class HostLobbyMainMenu : public MainMenu {
 public:
  HostLobbyMainMenu(Program *program, bool autostart, bool openNetworkSlots, bool headless,
                    GameSettings *settings)
      : MainMenu(program),
        autostart(autostart),
        openNetworkSlots(openNetworkSlots),
        headless(headless),
        settings(settings) {}
  void init() override;

 private:
  bool autostart;
  bool openNetworkSlots;
  bool headless;
  GameSettings *settings;  // not owned
};

}  // namespace Game
}  // namespace Vrell
