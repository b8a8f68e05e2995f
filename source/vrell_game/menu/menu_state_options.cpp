/*
 * Shows the general settings as rows of controls and writes them back on Save. Construction fills
 * the controls from Config; from then on they hold the player's changes until saveSettings copies
 * them into Config and has the user file written. A click goes first to an open message box, then
 * to the tab bar, the editable labels and at last the widget list, whose hit selects the
 * follow-up. Two questions can be pending: the font size notice, which delays the save, and the
 * sandbox warning, which delays the tick. While activeInputLabel is set, the keys go to that
 * label.
 */
#include "menu/menu_state_options.h"

#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "lua/lua_script.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_root.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_gl.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// The toolkit's default button height, in virtual pixels.
constexpr int buttonH = 22;

// The entry text is itself the stored value of ScreenShotFileType, so the entries are not
// translated.
const char *const screenShotTypes[] = {"bmp", "jpg", "png", "tga"};

// An editable label takes a click over its box while it is enabled, focused or not.
bool labelHit(GraphicLabel &label, int x, int y) {
  // The qualified name calls the base class's hit test directly, whatever a label's own mouseMove
  // does. A disabled label is not tested at all, which keeps clicks out of the translation fields
  // while their block is off.
  return label.getEnabled() && label.GraphicComponent::mouseMove(x, y);
}

}  // namespace

// An exception from build leaves the constructor through buildOptionsTab, so a half-built screen
// does not come into being.
MenuStateOptions::MenuStateOptions(Program *program, MainMenu *mainMenu,
                                   ParentScreenSlot parentScreenSlot)
    : MenuState(program, mainMenu, "config"),
      parentScreenSlot(parentScreenSlot),
      mainMessageBox(containerName, "mainMessageBox"),
      luaMessageBox(containerName, "luaMessageBox") {
  widgetContainer = containerName;
  buildOptionsTab([this] { build(); });
}

MenuStateOptions::~MenuStateOptions() = default;

// Static, so that other tabs can build through it as well. What is caught leaves as a
// korvane_runtime_error whatever its type was; something not derived from std::exception passes
// through unlogged and without the prefix.
void MenuStateOptions::buildOptionsTab(const std::function<void()> &build) {
  try {
    build();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error loading options: %s\n", e.what());
    throw korvane_runtime_error(std::string(loadErrorPrefix) + e.what());
  }
}

// Every widget is registered and placed before the three closing steps, which set captions, enable
// the translation block and load custom properties across all of them. A new control also needs
// its place in widgets, readCaptions and saveSettings.
void MenuStateOptions::build() {
  Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  const CoreData &coreData = CoreData::getInstance();

  console.setStoreOnlyPlayerLines(false);
  activeInputLabel = nullptr;

  mainMessageBox.init(lang.get("Ok"));
  mainMessageBox.setVisible(false);
  mainMessageBoxState = 0;

  tabs.init(containerName, OptionsTab::misc);

  buildLanguageRow();

  initLabel(labelPlayerNameLabel, "labelPlayerNameLabel", 50, 620);
  initLabel(labelPlayerName, "labelPlayerName", 330, 620);
  // The host name is the fallback for a player who has set no name. The temporary string behind
  // c_str() lives until the end of this statement, which is long enough for the call.
  labelPlayerName.setText(
      config.getString("NetPlayerName", Shared::Platform::Socket::getHostName().c_str()));
  labelPlayerName.setFont(coreData.getMenuFontBig());
  labelPlayerName.setFont3D(coreData.getMenuFontBig3D());
  labelPlayerName.setMaxInputBytes(playerNameMaxBytes);

  initLabel(labelFontSizeAdjustment, "labelFontSizeAdjustment", 50, 590);
  listFontSizeAdjustment.registerGraphicComponent(containerName, "listFontSizeAdjustment");
  listFontSizeAdjustment.init(330, 590, 80, optionsListBoxH,
                              GraphicComponent::getCustomMenuTextColor());
  // Both ends are included: -5 to 5 gives eleven entries.
  for (int size = fontSizeAdjustmentMin; size <= fontSizeAdjustmentMax; ++size) {
    listFontSizeAdjustment.pushBackItem(std::to_string(size));
  }
  // The number goes through getInt and to_string so that it is written like the entries: a setting
  // of -2 becomes "-2", the fourth entry.
  listFontSizeAdjustment.setSelectedItem(std::to_string(config.getInt("FontSizeAdjustment")), true);

  initLabel(labelScreenShotType, "labelScreenShotType", 50, 560);
  listBoxScreenShotType.registerGraphicComponent(containerName, "listBoxScreenShotType");
  listBoxScreenShotType.init(330, 560, 80, optionsListBoxH,
                             GraphicComponent::getCustomMenuTextColor());
  for (const char *type : screenShotTypes) listBoxScreenShotType.pushBackItem(type);
  listBoxScreenShotType.setSelectedItem(config.getString("ScreenShotFileType", "jpg"), true);

  // One table row describes a caption and its box, which share the same y. The loop below turns
  // each into two registered widgets.
  struct SwitchRow {
    GraphicLabel *label;
    const char *labelName;
    GraphicCheckBox *box;
    const char *boxName;
    int y;
    bool checked;
  };
  // The screenshot box shows the console text, so it is ticked when the setting is off.
  const SwitchRow switchRows[] = {
      {&lavelDisableScreenshotConsoleText, "lavelDisableScreenshotConsoleText",
       &checkBoxDisableScreenshotConsoleText, "checkBoxDisableScreenshotConsoleText", 530,
       !config.getBool("DisableScreenshotConsoleText", "false")},
      {&labelMouseMoveScrollsWorld, "labelMouseMoveScrollsWorld", &checkBoxMouseMoveScrollsWorld,
       "checkBoxMouseMoveScrollsWorld", 500, config.getBool("MouseMoveScrollsWorld", "true")},
      {&lavelVisibleHud, "lavelVisibleHud", &checkBoxVisibleHud, "checkBoxVisibleHud", 470,
       config.getBool("VisibleHud", "true")},
      {&labelChatStaysActive, "labelChatStaysActive", &checkBoxChatStaysActive,
       "checkBoxChatStaysActive", 440, config.getBool("ChatStaysActive", "false")},
      {&labelTimeDisplay, "labelTimeDisplay", &checkBoxTimeDisplay, "checkBoxTimeDisplay", 410,
       config.getBool("TimeDisplay", "true")},
      {&labelLuaDisableSecuritySandbox, "labelLuaDisableSecuritySandbox",
       &checkBoxLuaDisableSecuritySandbox, "checkBoxLuaDisableSecuritySandbox", 380,
       config.getBool("DisableLuaSandbox", "false")},
  };
  for (const SwitchRow &row : switchRows) {
    initLabel(*row.label, row.labelName, 50, row.y);
    initOptionsCheckBox(*row.box, row.boxName, 330, row.y, row.checked);
  }

  // Button 0 is Yes and button 1 is No; clickLuaMessageBox relies on Yes being 0.
  luaMessageBox.init(lang.get("Yes"), lang.get("No"));
  luaMessageBox.setVisible(false);
  luaMessageBoxState = 0;

  buttonOk.registerGraphicComponent(containerName, "buttonOk");
  buttonOk.init(170, 50, 100, buttonH);
  buttonAbort.registerGraphicComponent(containerName, "buttonAbort");
  buttonAbort.init(280, 50, 100, buttonH);

  // The box that opens this block is not read from a setting: it starts unticked each time the
  // screen is built, so the fields below start disabled.
  initLabel(labelCustomTranslation, "labelCustomTranslation", 50, 215);
  initOptionsCheckBox(checkBoxCustomTranslation, "checkBoxCustomTranslation", 330, 215, false);
  initLabel(labelTransifexUserLabel, "labelTransifexUserLabel", 70, 185);
  initLabel(labelTransifexPwdLabel, "labelTransifexPwdLabel", 270, 185);
  initLabel(labelTransifexI18NLabel, "labelTransifexI18NLabel", 430, 185);
  initLabel(labelTransifexUser, "labelTransifexUser", 70, 155);
  // The three account fields are filled from settings here, but saveSettings does not write them
  // back.
  labelTransifexUser.setText(config.getString("TranslationGetURLUser", "<none>"));
  labelTransifexUser.setMaxInputBytes(accountMaxBytes);
  initLabel(labelTransifexPwd, "labelTransifexPwd", 270, 155);
  labelTransifexPwd.setText(config.getString("TranslationGetURLPassword", ""));
  labelTransifexPwd.setMaxInputBytes(accountMaxBytes);
  labelTransifexPwd.setIsPassword(true);
  initLabel(labelTransifexI18N, "labelTransifexI18N", 430, 155);
  labelTransifexI18N.setText(config.getString("TranslationGetURLLanguage", "en"));
  labelTransifexI18N.setMaxInputBytes(languageCodeMaxBytes);
  buttonGetNewLanguageFiles.registerGraphicComponent(containerName, "buttonGetNewLanguageFiles");
  buttonGetNewLanguageFiles.init(70, 125, 200, buttonH);
  buttonDeleteNewLanguageFiles.registerGraphicComponent(containerName,
                                                        "buttonDeleteNewLanguageFiles");
  buttonDeleteNewLanguageFiles.init(300, 125, 200, buttonH);

  readCaptions();
  // Needs the value of checkBoxCustomTranslation, and so follows its set-up and that of the
  // widgets it switches.
  setTranslationControlsEnabled();
  // Works by container name, so it has to come after the last registration. Standing at the end,
  // it also comes after the coordinates given above.
  GraphicComponent::loadAllCustomProperties(containerName);
}

// Finds the entry to select in up to three steps: the setting as a language name, then as a
// language code, then the default language. A pair with both halves empty means that a step found
// nothing.
void MenuStateOptions::buildLanguageRow() {
  Lang &lang = Lang::getInstance();
  initLabel(labelLang, "labelLang", 50, 650);
  listBoxLang.registerGraphicComponent(containerName, "listBoxLang");
  listBoxLang.init(330, 650, 320, optionsListBoxH, GraphicComponent::getCustomMenuTextColor());
  // The map is kept because saveSettings turns the selected position back into a file name. The
  // entries are therefore added in the map's order and must not be sorted or filtered apart from
  // it.
  languageList = lang.getDiscoveredLanguageList(true);
  for (const auto &[fileName, nativeName] : languageList) {
    listBoxLang.pushBackItem(fileName + "-" + nativeName);
  }
  const std::string configured = Config::getInstance().getString("Lang");
  std::pair<std::string, std::string> entry = lang.lookupLanguageByName(configured);
  // The setting may name the language by its code, as the start-up accepts it; showing English
  // for it would switch the player to English at the next Save.
  if (entry.first.empty() && entry.second.empty()) {
    entry = lang.lookupLanguageByName(lang.findLanguageForCode(configured));
  }
  if (entry.first.empty() && entry.second.empty()) {
    entry = lang.lookupLanguageByName(Lang::getDefaultLanguage());
  }
  // The looked-up pair is the other way round from languageList: native name first, file name
  // second. A file "german" with the native name "Deutsch" is listed as "german-Deutsch", so the
  // halves are swapped here to give the same text.
  listBoxLang.setSelectedItem(entry.second + "-" + entry.first, true);
}

// Registration under containerName lets the calls that work on the whole container, such as the
// font reload, reach the label.
void MenuStateOptions::initLabel(GraphicLabel &label, const char *instanceName, int x, int y) {
  label.registerGraphicComponent(containerName, instanceName);
  label.init(x, y, optionsLabelW, optionsLabelH);
}

// Runs at construction and again from reloadUI, so it takes the words of whichever language is
// loaded then. The labels that hold typed text are left out, since a caption would overwrite the
// player's input.
void MenuStateOptions::readCaptions() {
  setCaptions({
      {&lavelVisibleHud, "VisibleHUD"},
      {&labelChatStaysActive, "ChatStaysActive"},
      {&labelTimeDisplay, "TimeDisplay"},
      {&labelLuaDisableSecuritySandbox, "LuaDisableSecuritySandbox"},
      {&labelLang, "Language"},
      {&labelPlayerNameLabel, "Playername"},
      {&labelFontSizeAdjustment, "FontSizeAdjustment"},
      {&labelScreenShotType, "ScreenShotFileType"},
      {&lavelDisableScreenshotConsoleText, "ScreenShotConsoleText"},
      {&labelMouseMoveScrollsWorld, "MouseScrollsWorld"},
      {&buttonOk, "Save"},
      {&buttonAbort, "Return"},
      {&labelCustomTranslation, "CustomTranslation"},
      {&buttonGetNewLanguageFiles, "TransifexGetLanguageFiles"},
      {&buttonDeleteNewLanguageFiles, "TransifexDeleteLanguageFiles"},
      {&labelTransifexUserLabel, "TransifexUserName"},
      {&labelTransifexPwdLabel, "TransifexPwd"},
      {&labelTransifexI18NLabel, "TransifexI18N"},
  });
}

// Brings fonts and words up to date after a language change without rebuilding the screen, so the
// selections and typed text stay.
void MenuStateOptions::reloadUI() {
  console.resetFonts();
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  Lang &lang = Lang::getInstance();
  mainMessageBox.init(lang.get("Ok"));
  luaMessageBox.init(lang.get("Yes"), lang.get("No"));
  tabs.reloadUI();
  const CoreData &coreData = CoreData::getInstance();
  // The name is shown in the big menu font. It is set again after the reload over the whole
  // container, as build did after the label's init.
  labelPlayerName.setFont(coreData.getMenuFontBig());
  labelPlayerName.setFont3D(coreData.getMenuFontBig3D());
  readCaptions();
}

// Follows the box's present value, so it is called once at construction and after each click on
// the box. The box and its own caption are not in the block; otherwise it could not be ticked
// again.
void MenuStateOptions::setTranslationControlsEnabled() {
  const bool enabled = checkBoxCustomTranslation.getValue();
  GraphicComponent *block[] = {&buttonGetNewLanguageFiles, &buttonDeleteNewLanguageFiles,
                               &labelTransifexUserLabel,   &labelTransifexPwdLabel,
                               &labelTransifexI18NLabel,   &labelTransifexUser,
                               &labelTransifexPwd,         &labelTransifexI18N};
  for (GraphicComponent *widget : block) widget->setEnabled(enabled);
}

// Passing null ends the typing. The field's address is handed over so that the helper can change
// activeInputLabel itself.
void MenuStateOptions::switchInputLabel(GraphicLabel *label) {
  switchTextInputLabel(label, &activeInputLabel);
}

// The order of the tests is the rule here: an open message box takes the click even when it misses
// the buttons, so nothing behind it can be changed.
void MenuStateOptions::mouseClick(int x, int y, int /*button*/) {
  if (mainMessageBox.getVisible()) {
    clickMainMessageBox(x, y);
    return;
  }
  if (luaMessageBox.getVisible()) {
    clickLuaMessageBox(x, y);
    return;
  }
  // The tab bar receives the menu and the slot and may lead to another screen, so nothing of this
  // one is used after it reports a hit.
  if (tabs.mouseClick(x, y, program, mainMenu, parentScreenSlot)) return;
  for (GraphicLabel *label :
       {&labelPlayerName, &labelTransifexUser, &labelTransifexPwd, &labelTransifexI18N}) {
    if (labelHit(*label, x, y)) {
      // A click on the label already being edited does not start its input again, but it is still
      // used up.
      if (label != activeInputLabel) switchInputLabel(label);
      return;
    }
  }
  // Lists step and the other boxes toggle by the click alone.
  GraphicComponent *const hit = widgets.mouseClick(x, y);
  // The click has already toggled the box, so a value of true means it was just ticked. The tick
  // is taken back at once and returns with a Yes; unticking needs no question.
  if (hit == &checkBoxLuaDisableSecuritySandbox) {
    if (checkBoxLuaDisableSecuritySandbox.getValue()) {
      checkBoxLuaDisableSecuritySandbox.setValue(false);
      luaMessageBoxState = 1;
      Lang &lang = Lang::getInstance();
      showLuaMessageBox(lang.get("LuaDisableSecuritySandboxWarning"), lang.get("Question"), false);
    }
  } else if (hit == &buttonOk) {
    clickSave();
  } else if (hit == &buttonAbort) {
    playClickSound();
    // The slot holds the main menu that runs this handler: it goes once the handler is over.
    if (parentScreenSlot != nullptr) MainMenu::retire(std::move(*parentScreenSlot));
    // Nothing from the controls has been copied into Config on this path, so the changes in the
    // rows are dropped.
    returnToRoot();
  } else if (hit == &checkBoxCustomTranslation) {
    setTranslationControlsEnabled();
  } else if (hit == &buttonDeleteNewLanguageFiles) {
    deleteTranslations();
  } else if (hit == &buttonGetNewLanguageFiles) {
    downloadTranslations();
  }
}

// In state 1, button 0 confirms the font size notice and saves; another button drops the notice
// and keeps the player on this screen with nothing stored. In state 0 the box is a plain notice
// that Ok closes.
void MenuStateOptions::clickMainMessageBox(int x, int y) {
  int button = -1;
  // A click beside the buttons leaves the box open.
  if (!mainMessageBox.mouseClick(x, y, button)) return;
  playClickSound();
  const std::string ok = Lang::getInstance().get("Ok");
  if (button == 0 && mainMessageBoxState == 1) {
    mainMessageBox.setVisible(false);
    mainMessageBoxState = 0;
    const bool saved = saveSettings();
    mainMessageBox.init(ok);
    // The root menu would take the console line that says the settings were not stored.
    if (saved) returnToRoot();
  } else if (button == 0) {
    mainMessageBox.setVisible(false);
    mainMessageBox.init(ok);
  } else if (mainMessageBoxState == 1) {
    mainMessageBox.setVisible(false);
    mainMessageBoxState = 0;
    mainMessageBox.init(ok);
  }
}

// The tick is cleared first and set again for Yes alone, so each other answer leaves the sandbox
// on. Either way just the box changes; the setting follows at Save.
void MenuStateOptions::clickLuaMessageBox(int x, int y) {
  int button = -1;
  if (!luaMessageBox.mouseClick(x, y, button)) return;
  checkBoxLuaDisableSecuritySandbox.setValue(false);
  playClickSound();
  if (button == 0 && luaMessageBoxState == 1) checkBoxLuaDisableSecuritySandbox.setValue(true);
  luaMessageBox.setVisible(false);
}

// A changed font size is announced before anything is stored: with "0" in the settings and "2"
// selected, the notice opens and saveSettings waits for its Ok. Without such a change the save
// happens at once.
void MenuStateOptions::clickSave() {
  playClickSound();
  const std::string stored = Config::getInstance().getString("FontSizeAdjustment");
  if (stored != listFontSizeAdjustment.getSelectedItem()) {
    mainMessageBoxState = 1;
    Lang &lang = Lang::getInstance();
    showMessageBox(lang.get("RestartNeeded"), lang.get("FontSizeAdjustmentChanged"), false);
    return;
  }
  saveSettings();
  // saveSettings may have loaded another language, so the words and fonts on show are renewed.
  reloadUI();
}

// Replaces this screen, so callers make it their last step.
void MenuStateOptions::returnToRoot() {
  mainMenu->setState(new MenuStateRoot(program, mainMenu));
}

// Copies the controls into Config, loads the language and then has the file written. The language
// comes before the write so that the console line about the result is already in the new one.
bool MenuStateOptions::saveSettings() {
  Config &config = Config::getInstance();
  // Typing is ended first because the text of a label being edited includes the cursor, which must
  // not get into the stored name.
  switchInputLabel(nullptr);
  // An emptied name field keeps the name stored before.
  if (!labelPlayerName.getText().empty()) {
    config.setString("NetPlayerName", labelPlayerName.getText());
  }
  const int selected = listBoxLang.getSelectedItemIndex();
  // The position counts entries in the order of languageList. With no valid selection the stored
  // language stays.
  if (selected >= 0 && selected < static_cast<int>(languageList.size())) {
    auto entry = languageList.begin();
    std::advance(entry, selected);
    config.setString("Lang", entry->first);
  }
  Lang::getInstance().loadLanguage(config.getString("Lang"), true, false);

  config.setString("FontSizeAdjustment", listFontSizeAdjustment.getSelectedItem());
  config.setString("ScreenShotFileType", listBoxScreenShotType.getSelectedItem());
  // Stored the other way round, as it was read: a ticked box shows the console text and is stored
  // as false.
  config.setBool("DisableScreenshotConsoleText", !checkBoxDisableScreenshotConsoleText.getValue());
  config.setBool("MouseMoveScrollsWorld", checkBoxMouseMoveScrollsWorld.getValue());
  config.setBool("VisibleHud", checkBoxVisibleHud.getValue());
  config.setBool("ChatStaysActive", checkBoxChatStaysActive.getValue());
  config.setBool("TimeDisplay", checkBoxTimeDisplay.getValue());
  config.setBool("DisableLuaSandbox", checkBoxLuaDisableSecuritySandbox.getValue());
  // This tab has no sound settings, so no sound restart is asked for.
  return storeAndApplySettings(*this, program, false);
}

// Expects the new values to be in Config already. A failed write does not hold back the rest:
// finishOptionsSave runs in both cases and differs just in the line it is given.
bool MenuStateOptions::storeAndApplySettings(MenuState &screen, Program *program, bool restartSound,
                                             const char *what) {
  std::string failureLine;
  const bool saved = saveUserSettings(what, failureLine);

  finishOptionsSave(screen, program, saved ? Lang::getInstance().get("SettingsSaved") : failureLine,
                    restartSound);
  return saved;
}

// On success failureLine is left as it was. On failure it reads like "The settings could not be
// saved to [path]: reason", with the path of the user file when one is in use.
bool MenuStateOptions::saveUserSettings(const char *what, std::string &failureLine) {
  Config &config = Config::getInstance();
  std::string failure;
  if (config.save("", &failure)) return true;
  failureLine = std::string(what) + " could not be saved to [" +
                config.getFilePath(config.isUserFileInUse()) + "]: " + failure;
  return false;
}

void MenuStateOptions::mouseMove(int x, int y, const Shared::Platform::MouseState * /*state*/) {
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  if (luaMessageBox.getVisible()) luaMessageBox.mouseMove(x, y);
  tabs.mouseMove(x, y);
  widgets.mouseMove(x, y);
}

// An open message box is drawn in place of the tab bar and widgets, and the main box goes before
// the Lua box, as in mouseClick. The console is drawn in each case, so the result of a save can be
// seen.
void MenuStateOptions::render() {
  Renderer &renderer = Renderer::getInstance();
  if (mainMessageBox.getVisible()) {
    renderer.renderMessageBox(&mainMessageBox);
  } else if (luaMessageBox.getVisible()) {
    renderer.renderMessageBox(&luaMessageBox);
  } else {
    tabs.render();
    widgets.render();
  }
  renderer.renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

void MenuStateOptions::keyDown(SDL_KeyboardEvent key) {
  if (activeInputLabel != nullptr) handleTextInputKeyDown(key, activeInputLabel);
}

// While a label is being edited its keys must not reach the layout hot key. The handler gets the
// address of activeInputLabel, unlike the one in keyDown, so it can end the input.
void MenuStateOptions::keyPress(SDL_KeyboardEvent key) {
  if (activeInputLabel != nullptr) {
    handleTextInputKeyPress(key, &activeInputLabel);
    return;
  }
  saveLayoutOnHotKey(containerName, key);
}

}  // namespace Game
}  // namespace Vrell
