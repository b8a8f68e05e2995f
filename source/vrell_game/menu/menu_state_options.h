// The general ("Misc") tab of the options: the interface language, the network player name, the
// font size adjustment, the screenshot file type and console text, and the switches of map
// scrolling, the HUD, the chat, the time display and the scripts' Lua sandbox. Below them a block
// fetches the translation files of one language from a translation-hosting service with the
// player's own account, and deletes such files again. Nothing changed here is stored before Save.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/menu_screen_common.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class MenuStateOptions : public MenuState {
 public:
  static constexpr const char *containerName = "Options";
  // A construction failure is raised again with this text before the message caught.
  static constexpr const char *loadErrorPrefix = "Error loading options msg: ";
  // Builds a tab's widgets; a failure is logged and raised again behind loadErrorPrefix.
  static void buildOptionsTab(const std::function<void()> &build);
  static constexpr int fontSizeAdjustmentMin = -5;
  static constexpr int fontSizeAdjustmentMax = 5;
  // Bytes of typed text, the cursor included.
  static constexpr int playerNameMaxBytes = 16;
  static constexpr int accountMaxBytes = 60;
  static constexpr int languageCodeMaxBytes = 3;

  // parentScreenSlot: the owner's field that holds the main menu, or none; cleared on Return and
  // handed on by the tab bar.
  MenuStateOptions(Program *program, MainMenu *mainMenu,
                   ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptions() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override { return activeInputLabel != nullptr; }
  void reloadUI() override;

  const GraphicMessageBox &getMainMessageBox() const { return mainMessageBox; }
  const GraphicMessageBox &getLuaMessageBox() const { return luaMessageBox; }
  int getMainMessageBoxState() const { return mainMessageBoxState; }
  const std::map<std::string, std::string> &getLanguageList() const { return languageList; }
  const MenuOptionsTabs &getTabs() const { return tabs; }

  // How every options tab ends its Save once its controls are in the settings: the user file is
  // written, the sandbox switch, the sound system (when asked) and the renderer take the stored
  // values, and the screen's console says whether they were stored (what names them in the
  // failure line). False when the file could not be written.
  static bool storeAndApplySettings(MenuState &screen, Program *program, bool restartSound,
                                    const char *what = "The settings");
  // Writes the user settings file; when it cannot, failureLine says that what was not stored,
  // where and why.
  static bool saveUserSettings(const char *what, std::string &failureLine);

 private:
  void build();
  void buildLanguageRow();
  void initLabel(GraphicLabel &label, const char *instanceName, int x, int y);
  void readCaptions();
  // False when the settings file could not be written; the console then says why.
  bool saveSettings();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle) {
    showMenuMessageBox(mainMessageBox, text, header, toggle);
  }
  void showLuaMessageBox(const std::string &text, const std::string &header, bool toggle) {
    showMenuMessageBox(luaMessageBox, text, header, toggle);
  }
  void setTranslationControlsEnabled();
  void switchInputLabel(GraphicLabel *label);
  void clickMainMessageBox(int x, int y);
  void clickLuaMessageBox(int x, int y);
  void clickSave();
  void returnToRoot();
  // The two operations of the translation block (menu_state_options_translations.cpp).
  void downloadTranslations();
  void deleteTranslations();

  ParentScreenSlot parentScreenSlot;
  // Language file name to native name, in byte order of the file names.
  std::map<std::string, std::string> languageList;
  GraphicLabel *activeInputLabel = nullptr;
  // 1 while mainMessageBox shows the font-size notice that leads back to the root menu.
  int mainMessageBoxState = 0;
  int luaMessageBoxState = 0;

  GraphicMessageBox mainMessageBox;
  GraphicMessageBox luaMessageBox;
  MenuOptionsTabs tabs;

  GraphicLabel labelLang;
  GraphicListBox listBoxLang;
  GraphicLabel labelPlayerNameLabel;
  GraphicLabel labelPlayerName;
  GraphicLabel labelFontSizeAdjustment;
  GraphicListBox listFontSizeAdjustment;
  GraphicLabel labelScreenShotType;
  GraphicListBox listBoxScreenShotType;
  GraphicLabel lavelDisableScreenshotConsoleText;
  GraphicCheckBox checkBoxDisableScreenshotConsoleText;
  GraphicLabel labelMouseMoveScrollsWorld;
  GraphicCheckBox checkBoxMouseMoveScrollsWorld;
  GraphicLabel lavelVisibleHud;
  GraphicCheckBox checkBoxVisibleHud;
  GraphicLabel labelChatStaysActive;
  GraphicCheckBox checkBoxChatStaysActive;
  GraphicLabel labelTimeDisplay;
  GraphicCheckBox checkBoxTimeDisplay;
  GraphicLabel labelLuaDisableSecuritySandbox;
  GraphicCheckBox checkBoxLuaDisableSecuritySandbox;

  GraphicLabel labelCustomTranslation;
  GraphicCheckBox checkBoxCustomTranslation;
  GraphicLabel labelTransifexUserLabel;
  GraphicLabel labelTransifexPwdLabel;
  GraphicLabel labelTransifexI18NLabel;
  GraphicLabel labelTransifexUser;
  GraphicLabel labelTransifexPwd;
  GraphicLabel labelTransifexI18N;
  GraphicButton buttonGetNewLanguageFiles;
  GraphicButton buttonDeleteNewLanguageFiles;

  GraphicButton buttonOk;
  GraphicButton buttonAbort;

  // The tab's widgets below the tab bar and the message boxes, in drawing order.
  const ScreenWidgets widgets{&labelLang,
                              &labelPlayerNameLabel,
                              &labelPlayerName,
                              &labelFontSizeAdjustment,
                              &labelScreenShotType,
                              &lavelDisableScreenshotConsoleText,
                              &labelMouseMoveScrollsWorld,
                              &lavelVisibleHud,
                              &labelChatStaysActive,
                              &labelTimeDisplay,
                              &labelLuaDisableSecuritySandbox,
                              &labelCustomTranslation,
                              &labelTransifexUserLabel,
                              &labelTransifexPwdLabel,
                              &labelTransifexI18NLabel,
                              &labelTransifexUser,
                              &labelTransifexPwd,
                              &labelTransifexI18N,
                              &listBoxLang,
                              &listFontSizeAdjustment,
                              &listBoxScreenShotType,
                              &checkBoxDisableScreenshotConsoleText,
                              &checkBoxMouseMoveScrollsWorld,
                              &checkBoxVisibleHud,
                              &checkBoxChatStaysActive,
                              &checkBoxTimeDisplay,
                              &checkBoxLuaDisableSecuritySandbox,
                              &checkBoxCustomTranslation,
                              &buttonOk,
                              &buttonAbort,
                              &buttonGetNewLanguageFiles,
                              &buttonDeleteNewLanguageFiles};
};

}  // namespace Game
}  // namespace Vrell
