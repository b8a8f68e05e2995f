/*
 * Lets the player rebind keys: build makes a button and a label for each merged key setting, and
 * one index leads to the button, the label and the entry in mergedBindings. A rebind takes three
 * events: a click selects a row, keyDown captures a key, and keyUp writes it to the row and to
 * changedBindings. The key file is written only on Save, so leaving by Return drops the changes.
 * The scroll bar's visible range decides which rows are placed, drawn and hit. The screen runs as
 * a menu of its own or as an overlay in a parent's slot, and each is closed in its own way.
 */
#include "menu/menu_state_keysetup.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_root.h"
#include "platform/common/folder_operations.h"
#include "platform/common/platform_exception_handler.h"
#include "platform/sdl/key_names.h"
#include "platform/sdl/window.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// SDL's name of a key code; empty outside SDL's table.
std::string keyName(int code) {
  // Valid codes run from 1 to sdlKeyCount - 1; 0 stands for no captured key. Callers take the
  // empty result as a key that cannot be shown or bound.
  if (code < 1 || code >= Shared::Platform::sdlKeyCount) return "";
  return Shared::Platform::getSdlKeyName(code);
}

// The name a row shows for a stored binding: the letters' upper-case codes name no key of their
// own, so they show the key of the lower-case letter; a value without a name shows as it stands.
std::string shownKeyName(const std::string &value) {
  std::string name;
  if (!value.empty()) {
    int code = Config::translateStringToSDLKey(value);
    // A stored "W" read as code 87 becomes 119, the code of the w key, whose name is then shown.
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    name = keyName(code);
  }
  return name.empty() || name == "unknown key" ? value : name;
}

// The text stored for a key: its name, unless the key files read that name back as another key
// (a digit's name is taken for a key code, so "8" would bind backspace); then the code itself.
std::string storedKeyValue(int code, const std::string &name) {
  // The 8 key has code 56, but its name "8" reads back as 8, so "56" is stored. A name that reads
  // back as its own code is stored as the name.
  return Config::translateStringToSDLKey(name) == code ? name : std::to_string(code);
}

// The readable name the language files give a binding; a binding they do not name (one added
// by the user's own key file) shows as it is stored.
std::string bindingCaption(const std::string &binding) {
  Lang &lang = Lang::getInstance();
  const std::string key = "KeyBinding_" + binding;
  return lang.hasString(key) ? lang.get(key) : binding;
}

// One byte as text; a byte above 127 is taken as Latin-1 so the label gets valid UTF-8.
std::string byteAsUtf8(int code) {
  // Only the low byte is used. Code 233 becomes the two bytes C3 A9; code 0 becomes a single NUL,
  // which prints as nothing in keyDown's text.
  const auto byte = static_cast<unsigned char>(code);
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

}  // namespace

// A null slot means a menu of its own with tabs, any other an overlay without them. withTabs keeps
// that answer after closeOverlay has cleared the slot.
MenuStateKeysetup::MenuStateKeysetup(Program *program, MainMenu *mainMenu,
                                     ParentScreenSlot parentScreenSlot)
    : MenuState(program, mainMenu, "config"),
      parentScreenSlot(parentScreenSlot),
      withTabs(parentScreenSlot == nullptr),
      mainMessageBox(containerName, "mainMessageBox") {
  widgetContainer = containerName;
  // A failure in build does not leave the constructor: it is logged and shown in the message box,
  // and the screen stays open with the rows finished so far.
  try {
    build();
  } catch (const std::exception &e) {
    char buffer[8096];
    std::snprintf(buffer, sizeof buffer, KORVANE_LOCATION_SHORT_FORMAT " Error detected:\n%s\n",
                  KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", buffer);
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", buffer);
    // The log keeps the stack trace; the player reads the message.
    std::string message = e.what();
    // When the heading does not occur, find returns npos and substr keeps the whole message.
    message = message.substr(0, message.find(Shared::Platform::stackTraceHeading));
    showMessageBox("Error: " + message, "Error detected", false);
  }
}

MenuStateKeysetup::~MenuStateKeysetup() {
  cleanup();
}

void MenuStateKeysetup::build() {
  Lang &lang = Lang::getInstance();
  if (hasTabs()) tabs.init(containerName, OptionsTab::keyboard);

  const CoreData &coreData = CoreData::getInstance();
  const std::pair<GraphicLabel *, const char *> labels[] = {{&labelTitle, "labelTitle"},
                                                            {&labelTestTitle, "labelTestTitle"},
                                                            {&labelTestValue, "labelTestValue"}};
  const int labelY[] = {670, 170, 140};
  for (int i = 0; i < 3; ++i) {
    GraphicLabel &label = *labels[i].first;
    label.registerGraphicComponent(containerName, labels[i].second);
    label.init(i == 0 ? 360 : 50, labelY[i], 70, 20, false,
               GraphicComponent::getCustomMenuTextColor());
    label.setFont(coreData.getMenuFontBig());
    label.setFont3D(coreData.getMenuFontBig3D());
  }
  mainMessageBox.init(lang.get("Ok"));
  mainMessageBox.setVisible(false);

  const std::pair<GraphicButton *, const char *> buttons[] = {{&buttonOk, "buttonOk"},
                                                              {&buttonDefaults, "buttonDefaults"},
                                                              {&buttonReturn, "buttonReturn"}};
  for (int i = 0; i < 3; ++i) {
    buttons[i].first->registerGraphicComponent(containerName, buttons[i].second);
    // The steps of 110 put the buttons at x 200, 310 and 420, each 100 wide with a gap of 10.
    buttons[i].first->init(200 + i * 110, 80, 100, 22);
  }
  readCaptions();

  // The scroll bar first: a binding that fails below leaves the rows before it usable.
  scrollBar.init(scrollBarX, 200, false, 400, 20);
  scrollBar.setVisibleSize(visibleRows);

  Config &keys = menuKeyConfig();
  // The order of this copy fixes the row numbers; keyUp looks up the binding's name by row, so the
  // copy must not be reordered or shortened while the rows exist.
  mergedBindings = keys.getMergedProperties();
  changedBindings.clear();
  for (const auto &[name, value] : mergedBindings) {
    const std::string shown = shownKeyName(value);
    auto rowButton = std::make_unique<GraphicButton>();
    // All rows start at the same height; update moves the visible ones to their lines.
    rowButton->init(rowX, firstRowY, rowW, rowH);
    rowButton->setText(bindingCaption(name));
    auto rowLabel = std::make_unique<GraphicLabel>();
    rowLabel->init(rowLabelX, firstRowY, 100, 20, false,
                   GraphicComponent::getCustomMenuTextColor());
    rowLabel->setText(shown);
    // Both widgets are stored only once they are completely set up, so a binding that throws above
    // leaves no button without its label.
    rowButtons.push_back(std::move(rowButton));
    rowLabels.push_back(std::move(rowLabel));
    // Counted on each pass, so the scroll bar matches the finished rows even when a later binding
    // throws.
    scrollBar.setElementCount(static_cast<int>(rowButtons.size()));
  }
  scrollBar.setElementCount(static_cast<int>(rowButtons.size()));
  scrollBar.setVisibleStart(0);
  GraphicComponent::loadAllCustomProperties(containerName);
}

void MenuStateKeysetup::readCaptions() {
  Lang &lang = Lang::getInstance();
  labelTitle.setText(lang.get("Keyboardsetup"));
  labelTestTitle.setText(lang.get("KeyboardsetupTest"));
  buttonOk.setText(lang.get("Save"));
  buttonReturn.setText(lang.get("Return"));
  buttonDefaults.setText(lang.get("Defaults"));
}

// The big fonts are fetched from CoreData and set again on the labels, as build did, and the
// message box is initialised again to get its button text in the current language.
void MenuStateKeysetup::reloadUI() {
  console.resetFonts();
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  const CoreData &coreData = CoreData::getInstance();
  for (GraphicLabel *label : {&labelTitle, &labelTestTitle, &labelTestValue}) {
    label->setFont(coreData.getMenuFontBig());
    label->setFont3D(coreData.getMenuFontBig3D());
  }
  if (hasTabs()) tabs.reloadUI();
  readCaptions();
  labelTestValue.setText("");
  mainMessageBox.init(Lang::getInstance().get("Ok"));
}

// Leaves both lists empty, so calling it again does nothing.
void MenuStateKeysetup::cleanup() {
  while (!rowButtons.empty()) rowButtons.pop_back();
  while (!rowLabels.empty()) rowLabels.pop_back();
}

void MenuStateKeysetup::showMessageBox(const std::string &text, const std::string &header,
                                       bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateKeysetup::update() {
  if (!rowButtons.empty()) {
    const int first = scrollBar.getVisibleStart();
    // getVisibleEnd is an inclusive index and can lie past the last row when there are fewer rows
    // than lines, so it is cut to the last valid one.
    const int last = std::min(scrollBar.getVisibleEnd(), static_cast<int>(rowButtons.size()) - 1);
    for (int i = first; i <= last; ++i) {
      // Lines go down by lineHeight from firstRowY: with row 5 first, row 7 stands two lines
      // lower. Rows outside the range keep an old height, which is why drawing and mouse tests use
      // the same range.
      const int y = firstRowY - (i - first) * lineHeight;
      rowButtons[i]->setY(y);
      rowLabels[i]->setY(y);
    }
  }
  console.update();
}

void MenuStateKeysetup::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  widgets.mouseMove(x, y);
  if (hasTabs()) tabs.mouseMove(x, y);
  // With the left button held, the movement is passed on as a drag of the scroll bar; otherwise it
  // only hovers.
  if (mouseState != nullptr && mouseState->get(Shared::Platform::mbLeft)) {
    scrollBar.mouseDown(x, y);
  } else {
    scrollBar.mouseMove(x, y);
  }
  if (rowButtons.empty()) return;
  const int last = std::min(scrollBar.getVisibleEnd(), static_cast<int>(rowButtons.size()) - 1);
  for (int i = scrollBar.getVisibleStart(); i <= last; ++i) rowButtons[i]->mouseMove(x, y);
}

void MenuStateKeysetup::mouseUp(int x, int y, int button) {
  if (button == 1) scrollBar.mouseUp(x, y);
}

void MenuStateKeysetup::closeOverlay() {
  // The slot is copied and the member cleared before retire takes the screen out of it, so no
  // member is read afterwards. Callers return at once for the same reason.
  ParentScreenSlot slot = parentScreenSlot;
  parentScreenSlot = nullptr;
  MainMenu::retire(std::move(*slot));
}

void MenuStateKeysetup::mouseClick(int x, int y, int /*button*/) {
  CoreData &coreData = CoreData::getInstance();
  if (mainMessageBox.getVisible()) {
    int hit = -1;
    if (mainMessageBox.mouseClick(x, y, hit)) {
      playClickSound(coreData.getClickSoundA());
      if (hit == 0) mainMessageBox.setVisible(false);
    }
  } else if (scrollBar.mouseClick(x, y)) {
    playClickSound(coreData.getClickSoundB());
    return;
  } else if (const GraphicComponent *const hit = widgets.mouseClick(x, y); hit == &buttonReturn) {
    playClickSound(coreData.getClickSoundB());
    // An overlay gives the view back to its parent, while a screen of its own goes to the root
    // menu.
    if (parentScreenSlot != nullptr) {
      closeOverlay();
    } else {
      mainMenu->setState(new MenuStateRoot(program, mainMenu));
    }
    return;
  } else if (hit == &buttonDefaults) {
    playClickSound(coreData.getClickSoundB());
    Config &keys = menuKeyConfig();
    const std::string userFile = keys.getFilePath(true);
    // A file that could not be removed is only traced, and the reload goes ahead with whatever is
    // on disk.
    if (!Shared::PlatformCommon::removeFile(userFile)) {
      KORVANE_TRACE(SystemFlags::debugSystem, " user key file [%s] not deleted\n",
                    userFile.c_str());
    }
    keys.reload();
    if (parentScreenSlot != nullptr) {
      closeOverlay();
    } else {
      // The rows still show the old keys, so the screen is built anew from the reloaded settings.
      mainMenu->setState(new MenuStateKeysetup(program, mainMenu));
    }
    return;
  } else if (hit == &buttonOk) {
    playClickSound(coreData.getClickSoundB());
    // Without changes the file is left alone and the player still gets the saved message.
    if (!changedBindings.empty()) {
      Config &keys = menuKeyConfig();
      keys.setUserEntries(changedBindings);
      std::string failure;
      // On failure the return skips the clear below, so the changes stay listed and Save can be
      // tried again.
      if (!keys.save("", &failure)) {
        consoleAddLine("The key bindings could not be saved to [" + keys.getFilePath(true) +
                       "]: " + failure);
        return;
      }
      keys.reload();
      changedBindings.clear();
    }
    consoleAddLine(Lang::getInstance().get("SettingsSaved"));
    return;
  } else if (!rowButtons.empty()) {
    const int last = std::min(scrollBar.getVisibleEnd(), static_cast<int>(rowButtons.size()) - 1);
    for (int i = scrollBar.getVisibleStart(); i <= last; ++i) {
      if (rowButtons[i]->mouseClick(x, y)) {
        selectedRow = i;
        // keyDown captures keys even when no row is selected. Without this reset, a key tried out
        // earlier would be bound by the next release.
        capturedKey = 0;
        return;
      }
    }
  }
  if (hasTabs()) tabs.mouseClick(x, y, program, mainMenu, parentScreenSlot);
}

void MenuStateKeysetup::keyDown(SDL_KeyboardEvent key) {
  // Runs for each key press, selected row or not, so the test line also works without a rebind.
  // The last key pressed before a release is the one that counts.
  capturedKey = Shared::Platform::extractKeyPressed(key);
  const std::string name = keyName(capturedKey);
  char buffer[512];
  // The numbers are, in order, the key symbol, the captured code, the unicode value and the
  // modifier state. Text longer than the buffer is cut off.
  std::snprintf(buffer, sizeof buffer, "%s [%s][%d][%d][%d][%d]", name.c_str(),
                byteAsUtf8(capturedKey).c_str(), static_cast<int>(key.keysym.sym), capturedKey,
                static_cast<int>(key.keysym.unicode), static_cast<int>(key.keysym.mod));
  labelTestValue.setText(buffer);
}

void MenuStateKeysetup::keyUp(SDL_KeyboardEvent /*key*/) {
  // The released key itself is not looked at; what gets bound is the code keyDown captured. A
  // release with no capture since the row was clicked ends the selection and binds nothing.
  if (selectedRow == -1) return;
  if (capturedKey != 0) {
    const std::string name = keyName(capturedKey);
    // A key without a usable name leaves the row and the changes as they were, though the
    // selection still ends.
    if (!name.empty() && name != "unknown key") {
      rowLabels[selectedRow]->setText(name);
      const std::string &binding = mergedBindings[selectedRow].first;
      const std::string stored = storedKeyValue(capturedKey, name);
      bool found = false;
      // Rebinding the same row replaces its earlier entry, so a binding stands in the list once,
      // with its latest key.
      for (auto &[changedName, value] : changedBindings) {
        if (changedName == binding) {
          value = stored;
          found = true;
        }
      }
      if (!found) changedBindings.emplace_back(binding, stored);
    }
  }
  // Ends the rebind in each case, so the next one needs a new click on a row.
  selectedRow = -1;
  capturedKey = 0;
}

void MenuStateKeysetup::render() {
  Renderer &renderer = Renderer::getInstance();
  if (mainMessageBox.getVisible()) {
    renderer.renderMessageBox(&mainMessageBox);
  } else {
    if (hasTabs()) tabs.render();
    widgets.render();
    if (!rowButtons.empty()) {
      const Shared::Graphics::Vec4f selected(1, 1, 0, 1);
      const int last = std::min(scrollBar.getVisibleEnd(), static_cast<int>(rowButtons.size()) - 1);
      for (int i = scrollBar.getVisibleStart(); i <= last; ++i) {
        // The row waiting for a key is drawn in the selection colour; a null pointer leaves the
        // others in their usual one.
        renderer.renderButton(rowButtons[i].get(), i == selectedRow ? &selected : nullptr);
        renderer.renderLabel(rowLabels[i].get());
      }
    }
    renderer.renderScrollBar(&scrollBar);
  }
  renderer.renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

}  // namespace Game
}  // namespace Vrell
