// The first screen of the main menu until the root menu exists. It stands in for the menus on
// the road of a start: under the automatic test the test's driver decides; otherwise the first
// such screen of the process starts the default match at its first update, a later one (after
// the match) ends the program. Shown over a running match it does nothing.
#pragma once

#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateStart : public MenuState {
 public:
  MenuStateStart(Program *program, MainMenu *mainMenu);

  void mouseClick(int /*x*/, int /*y*/, int /*button*/) override {}
  void mouseMove(int /*x*/, int /*y*/, const Shared::Platform::MouseState * /*state*/) override {}
  void render() override;
  void update() override;

  // The match the stand-in starts, below the user's data or the data folder.
  static constexpr const char *defaultGameSetupFile = "data/defaultGameSetup.kvg";
  // Whether a stand-in of this process has started the default match; a test's reset.
  static void resetRoad(bool taken = false) { roadTaken = taken; }

 private:
  // The automatic test's step in the stand-in's place.
  void updateAutoTest();
  void startDefaultMatch();

  static bool roadTaken;
  // This screen has taken its step on the road.
  bool tookStep = false;
};

}  // namespace Game
}  // namespace Vrell
