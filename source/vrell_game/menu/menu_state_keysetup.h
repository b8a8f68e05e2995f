// The key-binding screen: every binding of the key files as a scrollable list of rows; a row
// clicked takes the next key released, Save writes the changed bindings to the user key file and
// Defaults deletes that file. Opened over a running match it lives in a main menu the match owns,
// shows no tab bar, and its Return and Defaults clear the match's field, which deletes that menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/screen_widgets.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

class MenuStateKeysetup : public MenuState {
 public:
  static constexpr const char *containerName = "KeySetup";
  static constexpr int rowX = 200;
  static constexpr int rowW = 400;
  static constexpr int rowH = 25;
  static constexpr int lineHeight = 30;
  static constexpr int firstRowY = 570;
  static constexpr int visibleRows = 13;
  static constexpr int rowLabelX = rowX + rowW + 10;
  static constexpr int scrollBarX = rowX + rowW + 120;

  // parentScreenSlot: the match's field that holds mainMenu, or none.
  MenuStateKeysetup(Program *program, MainMenu *mainMenu,
                    ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateKeysetup() override;

  void mouseClick(int x, int y, int button) override;
  void mouseUp(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent /*key*/) override {}
  void keyUp(SDL_KeyboardEvent key) override;
  // Every key is for binding: the window's own hot keys must not fire meanwhile.
  bool isTextInputActive() override { return true; }
  void reloadUI() override;

  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void cleanup();

  const GraphicMessageBox &getMainMessageBox() const { return mainMessageBox; }
  const GraphicLabel &getTestValue() const { return labelTestValue; }
  const GraphicScrollBar &getScrollBar() const { return scrollBar; }
  const std::vector<std::unique_ptr<GraphicButton>> &getRowButtons() const { return rowButtons; }
  const std::vector<std::unique_ptr<GraphicLabel>> &getRowLabels() const { return rowLabels; }
  const Shared::Util::Properties::PropertyVector &getChangedBindings() const {
    return changedBindings;
  }
  int getSelectedRow() const { return selectedRow; }
  bool hasTabs() const { return withTabs; }

 private:
  void build();
  void readCaptions();
  // Clears the match's field; the main menu it held, and this screen with it, go once the
  // running handler is over.
  void closeOverlay();

  ParentScreenSlot parentScreenSlot;
  // Over a match there is no tab bar, also once the slot was cleared.
  bool withTabs;
  MenuOptionsTabs tabs;
  GraphicLabel labelTitle;
  GraphicLabel labelTestTitle;
  GraphicLabel labelTestValue;
  GraphicMessageBox mainMessageBox;
  GraphicButton buttonOk;
  GraphicButton buttonDefaults;
  GraphicButton buttonReturn;
  GraphicScrollBar scrollBar;
  // The screen's fixed widgets below the tab bar, in drawing order; the rows and the scroll bar
  // follow the bindings.
  const ScreenWidgets widgets{&buttonReturn, &buttonDefaults, &buttonOk,
                              &labelTitle,   &labelTestTitle, &labelTestValue};

  Shared::Util::Properties::PropertyVector mergedBindings;
  Shared::Util::Properties::PropertyVector changedBindings;
  std::vector<std::unique_ptr<GraphicButton>> rowButtons;
  std::vector<std::unique_ptr<GraphicLabel>> rowLabels;
  int selectedRow = -1;
  int capturedKey = 0;
};

}  // namespace Game
}  // namespace Vrell
