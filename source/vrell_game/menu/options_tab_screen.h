// What the option tabs without boxes of their own (Audio, Network) share: the tab bar, Save and
// Return, and one list of their widgets that the pointer, the drawing and the clicks go through.
#pragma once

#include <functional>

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class OptionsTabScreen : public MenuState {
 public:
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyPress(SDL_KeyboardEvent key) override;

 protected:
  OptionsTabScreen(Program *program, MainMenu *mainMenu, ParentScreenSlot parentScreenSlot);

  // The tab's widgets below the tab bar, in drawing order.
  virtual const ScreenWidgets &tabWidgets() const = 0;
  // Registers the tab bar on the given tab, and Save and Return at their places.
  void initTabBarAndButtons(OptionsTab tab);
  // Save (which runs save), Return or a tab, which opens its screen with slotForTabs; otherwise
  // the click goes to the widgets, and the one it hit is returned (null for none).
  GraphicComponent *clickThrough(int x, int y, const std::function<void()> &save,
                                 ParentScreenSlot slotForTabs);

  ParentScreenSlot parentScreenSlot;
  MenuOptionsTabs tabs;
  GraphicButton buttonOk;
  GraphicButton buttonAbort;
};

}  // namespace Game
}  // namespace Vrell
