// The key-binding screen. Until the options screens exist it shows its name and ends on Escape;
// opened over a match it then clears the match's field that holds its main menu, which goes
// with it.
#pragma once

#include <memory>

#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateKeysetup : public MenuState {
 public:
  // ownerField: the field of the program state that holds mainMenu, or null.
  MenuStateKeysetup(Program *program, MainMenu *mainMenu,
                    std::unique_ptr<ProgramState> *ownerField);

  void mouseClick(int /*x*/, int /*y*/, int /*button*/) override {}
  void mouseMove(int /*x*/, int /*y*/, const Shared::Platform::MouseState * /*state*/) override {}
  void render() override;
  void keyDown(SDL_KeyboardEvent key) override;

 private:
  std::unique_ptr<ProgramState> *ownerField;
};

}  // namespace Game
}  // namespace Vrell
