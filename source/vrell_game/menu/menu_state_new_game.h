// The screen between the root menu and every way of starting a match: a local custom game, a
// scenario, a tutorial, a game on the local network or from the internet list, or back. Every
// road out of a lobby or a join screen comes back here, so arriving ends the network role.
#pragma once

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateNewGame : public MenuState {
 public:
  // Ends the network manager's role: a server or client interface made before is deleted.
  MenuStateNewGame(Program *program, MainMenu *mainMenu);

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

 private:
  void setCaptions();

  GraphicButton buttonTutorial;
  GraphicButton buttonScenario;
  GraphicButton buttonCustomGame;
  GraphicButton buttonMasterserverGame;
  GraphicButton buttonJoinGame;
  GraphicButton buttonReturn;
};

}  // namespace Game
}  // namespace Vrell
