/*
 * Lays out, captions and draws the row of option tabs and turns a click on one into a change of
 * screen. One table indexed by tab supplies widget names and language keys; a second fixes the
 * order in which a click is tested. init has to run first, since it registers the buttons and
 * remembers the current tab, and it ends in reloadUI, which can later run alone when the language
 * changes. A hit found by mouseClick goes on to open, which builds the new screen and passes it to
 * the main menu.
 */
#include "menu/menu_options_tabs.h"

#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_keysetup.h"
#include "menu/menu_state_options.h"
#include "menu/menu_state_options_graphics.h"
#include "menu/menu_state_options_network.h"
#include "menu/menu_state_options_sound.h"

namespace Vrell {
namespace Game {

namespace {

struct TabEntry {
  const char *instanceName;
  const char *captionKey;
};

// In the order of OptionsTab, left to right.
constexpr TabEntry tabEntries[MenuOptionsTabs::tabCount] = {
    {"buttonAudioSection", "Audio"},
    {"labelVideoSection", "Video"},
    {"labelMiscSection", "Misc"},
    {"labelNetworkSettingsSection", "Network"},
    {"buttonKeyboardSetup", "Keyboardsetup"},
};

// The order in which a click asks the tabs.
constexpr OptionsTab clickOrder[MenuOptionsTabs::tabCount] = {
    OptionsTab::keyboard, OptionsTab::audio, OptionsTab::network, OptionsTab::misc,
    OptionsTab::video};

}  // namespace

void MenuOptionsTabs::init(const std::string &containerName, OptionsTab currentTab) {
  current = currentTab;
  for (int i = 0; i < tabCount; ++i) {
    GraphicButton &button = buttons[i];
    button.registerGraphicComponent(containerName, tabEntries[i].instanceName);
    const bool isCurrent = static_cast<OptionsTab>(i) == current;
    // The index is also the tab's enum value: network (3) starts at x 600, with y 700 and height
    // 50 when current, y 720 and height 30 otherwise.
    button.init(i * tabWidth, isCurrent ? currentTabY : otherTabY, tabWidth,
                isCurrent ? currentTabHeight : otherTabHeight);
  }
  reloadUI();
}

void MenuOptionsTabs::reloadUI() {
  const CoreData &coreData = CoreData::getInstance();
  Lang &lang = Lang::getInstance();
  // Virtual pixels kept free at each side of a tab's caption.
  constexpr int captionMargin = 8;
  for (int i = 0; i < tabCount; ++i) {
    GraphicButton &button = buttons[i];
    button.setText(lang.get(tabEntries[i].captionKey));
    // Starting from the largest fonts on each call lets a tab that was shrunk for a long caption
    // grow again when the new one is short. Text and both fonts must be set before the width test
    // below, which reads them from the button.
    button.setFont(coreData.getMenuFontVeryBig());
    button.setFont3D(coreData.getMenuFontVeryBig3D());
    // A caption too wide for its tab in the tabs' font takes the next smaller one.
    if (drawnTextWidth(button, button.getText()) > tabWidth - 2 * captionMargin) {
      // The limit is 200 - 2 * 8 = 184: a caption 184 wide keeps the large font, one of 185 takes
      // this one. The width is not measured again afterwards.
      button.setFont(coreData.getMenuFontBig());
      button.setFont3D(coreData.getMenuFontBig3D());
    }
  }
}

void MenuOptionsTabs::mouseMove(int x, int y) {
  for (GraphicButton &button : buttons) button.mouseMove(x, y);
}

void MenuOptionsTabs::render() const {
  Renderer &renderer = Renderer::getInstance();
  for (const GraphicButton &button : buttons) renderer.renderButton(&button);
}

bool MenuOptionsTabs::mouseClick(int x, int y, Program *program, MainMenu *mainMenu,
                                 ParentScreenSlot slot) {
  for (OptionsTab tab : clickOrder) {
    if (!getButton(tab).mouseClick(x, y)) continue;
    playClickSound();
    // A click on the current tab still sounds and counts as handled, but builds no screen, so what
    // the player has entered there is not replaced.
    if (tab != current) open(tab, program, mainMenu, slot);
    return true;
  }
  return false;
}

void MenuOptionsTabs::open(OptionsTab tab, Program *program, MainMenu *mainMenu,
                           ParentScreenSlot slot) {
  switch (tab) {
    case OptionsTab::misc:
      mainMenu->setState(new MenuStateOptions(program, mainMenu, slot));
      return;
    case OptionsTab::video:
      mainMenu->setState(new MenuStateOptionsGraphics(program, mainMenu, slot));
      return;
    case OptionsTab::keyboard:
      mainMenu->setState(new MenuStateKeysetup(program, mainMenu, slot));
      return;
    case OptionsTab::audio:
      mainMenu->setState(new MenuStateOptionsSound(program, mainMenu, slot));
      return;
    case OptionsTab::network:
      mainMenu->setState(new MenuStateOptionsNetwork(program, mainMenu, slot));
      return;
  }
}

}  // namespace Game
}  // namespace Vrell
