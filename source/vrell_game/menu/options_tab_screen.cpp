/*
 * Holds what the option tabs share: the tab bar, the two buttons and the order in which a click is
 * offered to them. Widgets of the single tab are reached through tabWidgets().
 */
#include "menu/options_tab_screen.h"

#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_options.h"

namespace Vrell {
namespace Game {

namespace {

constexpr const char *containerName = MenuStateOptions::containerName;

}  // namespace

OptionsTabScreen::OptionsTabScreen(Program *program, MainMenu *mainMenu,
                                   ParentScreenSlot parentScreenSlot)
    : MenuState(program, mainMenu, "config"), parentScreenSlot(parentScreenSlot) {
  widgetContainer = containerName;
}

void OptionsTabScreen::initTabBarAndButtons(OptionsTab tab) {
  tabs.init(containerName, tab);
  buttonOk.registerGraphicComponent(containerName, "buttonOk");
  buttonOk.init(170, 50, 100, 22);
  buttonAbort.registerGraphicComponent(containerName, "buttonAbort");
  buttonAbort.init(280, 50, 100, 22);
}

// Save and return come first, then the tab bar, then the tab's own widgets. Null means that one of
// the first two took the click; otherwise the result is whatever tabWidgets() reports.
GraphicComponent *OptionsTabScreen::clickThrough(int x, int y, const std::function<void()> &save,
                                                 ParentScreenSlot slotForTabs) {
  if (clickOptionsSaveOrReturn(x, y, buttonOk, buttonAbort, save, parentScreenSlot, program,
                               mainMenu)) {
    return nullptr;
  }
  // Changing tabs uses the caller's slot, while the buttons above use the stored parentScreenSlot.
  if (tabs.mouseClick(x, y, program, mainMenu, slotForTabs)) return nullptr;
  return tabWidgets().mouseClick(x, y);
}

void OptionsTabScreen::mouseMove(int x, int y, const Shared::Platform::MouseState * /*state*/) {
  tabs.mouseMove(x, y);
  tabWidgets().mouseMove(x, y);
}

void OptionsTabScreen::render() {
  tabs.render();
  tabWidgets().render();
  // The console and the program's popups come last, over the tab.
  Renderer::getInstance().renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

void OptionsTabScreen::keyPress(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(containerName, key);
}

}  // namespace Game
}  // namespace Vrell
