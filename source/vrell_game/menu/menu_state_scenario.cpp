/*
 * Runs a menu screen that turns scenario folders into a selectable list and hands the chosen one
 * to a new Game. The constructor fills scenarioFiles and the list box in step, so one index serves
 * both. Each change of selection goes through loadSelectedScenarioInfo, which refills
 * scenarioInfo, drops the old picture and restarts the preview delay; update later fetches the new
 * picture once the delay is over. Both the preview and launchGame build their settings from
 * scenarioInfo plus the current index, so these two must describe the same entry. Exceptions in
 * the constructor, update and mouseClick end in a message box.
 */
#include "menu/menu_state_scenario.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/leave_main_menu.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_new_game.h"
#include "network/network_manager.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *containerName = "Scenario";

// Logs the text with its source position and returns the same formatted string, so that the
// constructor can reuse it in its summary. Text beyond the buffer is cut off, still
// null-terminated.
std::string errorDetected(const char *function, int line, const std::string &text) {
  char buffer[8096];
  std::snprintf(buffer, sizeof buffer, KORVANE_LOCATION_SHORT_FORMAT " Error detected:\n%s\n",
                KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(function), line, text.c_str());
  // The message goes in as an argument, not as the format, because scenario errors may contain
  // percent signs.
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", buffer);
  return buffer;
}

void returnToNewGame(Program *program, MainMenu *mainMenu) {
  mainMenu->setState(new MenuStateNewGame(program, mainMenu));
}

}  // namespace

// Shared by every instance of the screen. While it is empty, now() reads the system clock.
MenuStateScenario::WallClock MenuStateScenario::wallClock;

void MenuStateScenario::setWallClock(WallClock clock) {
  wallClock = std::move(clock);
}

std::time_t MenuStateScenario::now() {
  return wallClock ? wallClock() : std::time(nullptr);
}

// Builds the widgets first and reads the folders afterwards, so that a failure while reading
// already has a message box to appear in.
MenuStateScenario::MenuStateScenario(Program *program, MainMenu *mainMenu, bool isTutorialMode,
                                     const std::vector<std::string> &dirList,
                                     const std::string &autoloadScenarioName)
    : MenuState(program, mainMenu, "scenario"),
      dirList(dirList),
      autoloadScenarioName(autoloadScenarioName),
      isTutorialMode(isTutorialMode) {
  widgetContainer = containerName;
  Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  enableScenarioTexturePreview = config.getBool("EnableScenarioTexturePreview", "true");
  // loadScenarioInfo sets this again for each scenario read below, so the preview delay counts
  // from the last successful read.
  previewLoadDelayTimer = now();
  needToLoadTextures = true;
  try {
    // The scenario plays as a local match of which this program is the host.
    NetworkManager::getInstance().init(nrServer, false);

    mainMessageBox.registerGraphicComponent(containerName, "mainMessageBox");
    mainMessageBox.init(lang.get("Ok"));
    mainMessageBox.setVisible(false);
    mainMessageBoxState = 0;

    buttonReturn.registerGraphicComponent(containerName, "buttonReturn");
    buttonReturn.init(350, 100, 125, 22);
    buttonReturn.setText(lang.get("Return"));
    buttonPlayNow.registerGraphicComponent(containerName, "buttonPlayNow");
    buttonPlayNow.init(525, 100, 125, 22);
    buttonPlayNow.setText(lang.get("PlayNow"));
    labelInfo.registerGraphicComponent(containerName, "labelInfo");
    labelInfo.init(350, 430, 70, 20);
    CoreData &coreData = CoreData::getInstance();
    labelInfo.setFont(coreData.getMenuFontNormal());
    labelInfo.setFont3D(coreData.getMenuFontNormal3D());
    listBoxScenario.registerGraphicComponent(containerName, "listBoxScenario");
    listBoxScenario.init(350, 460, 190, 22, Shared::Graphics::Vec3f(1, 1, 1));
    labelScenario.registerGraphicComponent(containerName, "labelScenario");
    labelScenario.init(350, 490, 70, 20);
    labelScenario.setText(listCaption());

    std::vector<std::string> folders;
    Shared::PlatformCommon::findDirsInPathList(dirList, folders);
    // With no folders the loop below does nothing and errors stays empty, so this box is not
    // overwritten by the summary at the end.
    if (folders.empty()) {
      mainMessageBoxState = 1;
      showMessageBox(isTutorialMode ? "Error: There are no tutorials found to load"
                                    : "Error: There are no scenarios found to load",
                     "Error detected", false);
    }
    // A scenario that cannot be read is left out of both lists: one index addresses the entry
    // and its folder, and a gap would shift every later entry onto another folder's scenario.
    std::map<std::string, std::string> errors;
    std::vector<std::string> items;
    for (const std::string &name : folders) {
      // The fallback entry, kept when the scenario supplies no display name.
      std::string entry = formatNameForDisplay(name);
      if (!name.empty()) {
        try {
          // A local record, so that scanning the folders leaves the member scenarioInfo alone.
          ScenarioInfo info;
          loadScenarioInfo(Scenario::getScenarioPath(dirList, name), &info);
          if (!info.displayName.empty()) entry = info.displayName;
        } catch (const std::exception &e) {
          errors[name] = errorDetected(__func__, __LINE__, e.what());
          // Skips both push_back calls. If the second of three folders fails, the lists hold the
          // first and third, and index 1 means the third in both.
          continue;
        }
      }
      scenarioFiles.push_back(name);
      items.push_back(entry);
    }
    listBoxScenario.setItems(items);
    // Reads the initial selection into scenarioInfo, without which launchGame would have no
    // scenario data until the user picked another entry.
    if (listBoxScenario.getItemCount() > 0 && selectionInList()) loadSelectedScenarioInfo();
    GraphicComponent::loadAllCustomProperties(containerName);
    if (!errors.empty()) {
      std::string text = "Error loading scenario(s): ";
      for (const auto &[name, error] : errors) {
        // The shortened error starts with the source position that errorDetected puts in front, so
        // that prefix uses up part of the allowed length.
        text += "scenario: " + name + " error text: " + error.substr(0, maxErrorTextShown) + "\n";
      }
      mainMessageBoxState = 1;
      showMessageBox(text, "Error detected", false);
    }
  } catch (const std::exception &e) {
    showError(__func__, __LINE__, e.what());
  }
}

// Gives back a preview that is still showing; after launchGame the pointer is already null and
// nothing is released twice.
MenuStateScenario::~MenuStateScenario() {
  cleanupPreviewTexture();
}

// Used by the constructor and by reloadUI, so the caption follows the mode after a change of
// language too.
std::string MenuStateScenario::listCaption() const {
  return Lang::getInstance().get(isTutorialMode ? "Tutorial" : "Scenario");
}

// The log receives the source position, while the box shows only the plain text. State 1 lets a
// click on the box leave the screen when the list is empty.
void MenuStateScenario::showError(const char *function, int line, const std::string &text) {
  errorDetected(function, line, text);
  mainMessageBoxState = 1;
  showMessageBox("Error: " + text, "Error detected", false);
}

// Reads the file before touching the preview: if the read throws, the current picture and its
// timer stay as they were. On success the old picture goes at once and the delay starts anew.
void MenuStateScenario::loadScenarioInfo(const std::string &file, ScenarioInfo *info) {
  Scenario::loadScenarioInfo(file, info, Scenario::isTutorialPath(file));
  cleanupPreviewTexture();
  previewLoadDelayTimer = now();
  needToLoadTextures = true;
}

// Checks against scenarioFiles, the vector that the index is about to address, and so also covers
// an empty list and a negative index.
bool MenuStateScenario::selectionInList() const {
  const int index = listBoxScenario.getSelectedItemIndex();
  return index >= 0 && index < static_cast<int>(scenarioFiles.size());
}

void MenuStateScenario::loadSelectedScenarioInfo() {
  if (!selectionInList()) return;
  const int index = listBoxScenario.getSelectedItemIndex();
  loadScenarioInfo(
      Scenario::getScenarioPath(dirList, scenarioFiles[static_cast<std::size_t>(index)]),
      &scenarioInfo);
  // Fitted with labelInfo's own font, so the label must have its fonts before this runs.
  labelInfo.setText(textFittingScreenWidth(labelInfo, scenarioInfo.description));
}

// An index outside the list is ignored and the current selection stays.
void MenuStateScenario::setSelectedItemIndex(int index) {
  if (index < 0 || index >= listBoxScenario.getItemCount()) return;
  listBoxScenario.setSelectedItemIndex(index);
  loadSelectedScenarioInfo();
}

void MenuStateScenario::showMessageBox(const std::string &text, const std::string &header,
                                       bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateScenario::update() {
  try {
    // Under the automatic test the driver has the whole step: autoload, preview and console are
    // not updated here.
    if (Config::getInstance().getBool("AutoTest", "false")) {
      AutoTest::getInstance().updateScenario(this);
      return;
    }
    if (!autoloadScenarioName.empty()) {
      autoloadScenario();
      return;
    }
    // With a selection made at second 100, an update at 101 does nothing and one at 102 loads the
    // picture. Clearing the flag afterwards keeps later updates from loading it again.
    if (needToLoadTextures &&
        std::difftime(now(), previewLoadDelayTimer) >= previewLoadDelaySeconds) {
      loadScenarioPreviewTexture();
      needToLoadTextures = false;
    }
    console.update();
  } catch (const std::exception &e) {
    showError(__func__, __LINE__, e.what());
  }
}

void MenuStateScenario::autoloadScenario() {
  // Copied and cleared before anything can fail, so the start is tried once and a missing scenario
  // does not bring its message back at every update.
  const std::string wanted = autoloadScenarioName;
  autoloadScenarioName.clear();
  // The folder name first: a translated name seldom is its folder's display form.
  const std::vector<std::string> &items = getItems();
  auto found = std::find(scenarioFiles.begin(), scenarioFiles.end(), wanted);
  int index = static_cast<int>(found - scenarioFiles.begin());
  const std::string displayForm = formatNameForDisplay(wanted);
  if (found == scenarioFiles.end()) {
    // A failed search yields the list's size. With three entries, a name found in neither list
    // gives index 3, which the check below catches.
    index = static_cast<int>(std::find(items.begin(), items.end(), displayForm) - items.begin());
  }
  if (index >= static_cast<int>(items.size())) {
    mainMessageBoxState = 1;
    showMessageBox("Could not find scenario name: " + displayForm, "Scenario Missing", false);
    return;
  }
  // Must come before launchGame, which reads scenarioInfo and the selected index.
  setSelectedItemIndex(index);
  playClickSound(CoreData::getInstance().getClickSoundC());
  launchGame();
}

// Combines the caller's info with the folder name at the current index. An index out of range
// throws here, before it can address scenarioFiles.
void MenuStateScenario::loadGameSettings(const ScenarioInfo *info, GameSettings *gameSettings) {
  char buffer[256];
  const int index = listBoxScenario.getSelectedItemIndex();
  if (index < 0) {
    std::snprintf(buffer, sizeof buffer, "listBoxScenario.getSelectedItemIndex() < 0, = %d", index);
    throw korvane_runtime_error(buffer);
  }
  if (index >= static_cast<int>(scenarioFiles.size())) {
    std::snprintf(buffer, sizeof buffer,
                  "listBoxScenario.getSelectedItemIndex() >= scenarioFiles.size(), = [%d][%d]",
                  index, static_cast<int>(scenarioFiles.size()));
    throw korvane_runtime_error(buffer);
  }
  Scenario::fillGameSettings(dirList, info, gameSettings,
                             formatNameForDisplay(scenarioFiles[static_cast<std::size_t>(index)]));
}

void MenuStateScenario::launchGame() {
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " scenarioInfo.file [%s] [%s][%s][%s]\n",
                KORVANE_LOCATION_ARGS, scenarioInfo.file.c_str(), scenarioInfo.tilesetName.c_str(),
                scenarioInfo.mapName.c_str(), scenarioInfo.techTreeName.c_str());
  }
  // An incomplete scenario starts nothing and shows no message; the screen simply stays.
  if (scenarioInfo.file.empty() || scenarioInfo.tilesetName.empty() ||
      scenarioInfo.mapName.empty() || scenarioInfo.techTreeName.empty()) {
    return;
  }
  GameSettings gameSettings;
  // Done while the screen is still intact: if this throws, the preview has not been released yet.
  loadGameSettings(&scenarioInfo, &gameSettings);
  // The match's loading screen takes the same picture from the renderer's cache: the preview
  // goes first, so that this screen, which goes later, cannot free the picture under the match.
  cleanupPreviewTexture();
  // Cancels a pending preview. If Play is pressed one second after a selection, a later update
  // would otherwise fetch the picture again.
  needToLoadTextures = false;
  leaveMainMenu(program, mainMenu, new Game(program, gameSettings, false));
}

// Finds the picture by building the settings a match would get. A scenario without a logo file
// leaves the pointer null, and render then draws no background picture.
void MenuStateScenario::loadScenarioPreviewTexture() {
  if (!enableScenarioTexturePreview || listBoxScenario.getItemCount() == 0 || !selectionInList()) {
    return;
  }
  GameSettings gameSettings;
  loadGameSettings(&scenarioInfo, &gameSettings);
  std::string scenarioLogo;
  bool loadingImageUsed = false;
  Game::extractScenarioLogoFile(&gameSettings, scenarioLogo, loadingImageUsed, nullptr,
                                "loading_screen*.*");
  // Releases the held texture before the pointer is overwritten, since that pointer is the
  // screen's only handle for giving it back.
  cleanupPreviewTexture();
  if (!scenarioLogo.empty()) scenarioLogoTexture = Renderer::findTexture(scenarioLogo);
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " scenarioLogo [%s]\n", KORVANE_LOCATION_ARGS,
                scenarioLogo.c_str());
  }
}

void MenuStateScenario::cleanupPreviewTexture() {
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " scenarioLogoTexture [%p]\n", KORVANE_LOCATION_ARGS,
                static_cast<void *>(scenarioLogoTexture));
  }
  if (scenarioLogoTexture != nullptr) {
    Renderer::getInstance().endTexture(Shared::Graphics::rsGlobal, scenarioLogoTexture);
  }
  // Makes repeated calls harmless: launchGame, a new selection and the destructor can each call
  // this without a second release.
  scenarioLogoTexture = nullptr;
}

void MenuStateScenario::render() {
  if (RuntimeFlags::headless) return;
  Renderer &renderer = Renderer::getInstance();
  // Drawn first, so that the widgets or the message box lie on top of the picture.
  if (scenarioLogoTexture != nullptr) renderer.renderBackground(scenarioLogoTexture);
  if (mainMessageBox.getVisible()) {
    renderer.renderMessageBox(&mainMessageBox);
  } else {
    renderer.renderLabel(&labelInfo);
    renderer.renderLabel(&labelScenario);
    renderer.renderListBox(&listBoxScenario);
    renderer.renderButton(&buttonReturn);
    renderer.renderButton(&buttonPlayNow);
  }
  renderer.renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

void MenuStateScenario::mouseClick(int x, int y, int /*mouseButton*/) {
  try {
    CoreData &coreData = CoreData::getInstance();
    // A visible box takes every click, including those that miss it, so nothing behind it can be
    // pressed.
    if (mainMessageBox.getVisible()) {
      int button = -1;
      if (mainMessageBox.mouseClick(x, y, button)) {
        playClickSound(coreData.getClickSoundA());
        if (button == 0) mainMessageBox.setVisible(false);
        // With nothing to choose from, the box was the whole screen.
        if (scenarioFiles.empty() && mainMessageBoxState == 1) returnToNewGame(program, mainMenu);
      }
      return;
    }
    if (buttonReturn.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundA());
      // Returns straight after the change of state, without using this screen's widgets again.
      returnToNewGame(program, mainMenu);
      return;
    }
    if (buttonPlayNow.mouseClick(x, y)) {
      playClickSound(coreData.getClickSoundC());
      launchGame();
      return;
    }
    // Remembered so that a click that leaves the selection unchanged neither rereads the scenario
    // nor restarts the preview delay.
    const int before = listBoxScenario.getSelectedItemIndex();
    if (listBoxScenario.mouseClick(x, y) && listBoxScenario.getSelectedItemIndex() != before &&
        listBoxScenario.getItemCount() > 0 && selectionInList()) {
      loadSelectedScenarioInfo();
    }
  } catch (const std::exception &e) {
    showError(__func__, __LINE__, e.what());
  }
}

void MenuStateScenario::mouseMove(int x, int y,
                                  const Shared::Platform::MouseState * /*mouseState*/) {
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  listBoxScenario.mouseMove(x, y);
  buttonReturn.mouseMove(x, y);
  buttonPlayNow.mouseMove(x, y);
}

void MenuStateScenario::keyDown(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(containerName, key);
}

// Renews the translated captions and fonts in place; the list entries, the selection and the
// preview stay as they are.
void MenuStateScenario::reloadUI() {
  Lang &lang = Lang::getInstance();
  console.resetFonts();
  mainMessageBox.init(lang.get("Ok"));
  CoreData &coreData = CoreData::getInstance();
  buttonReturn.setText(lang.get("Return"));
  buttonPlayNow.setText(lang.get("PlayNow"));
  labelScenario.setText(listCaption());
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  // The registry gave every widget its default fonts again; the description keeps its own.
  labelInfo.setFont(coreData.getMenuFontNormal());
  labelInfo.setFont3D(coreData.getMenuFontNormal3D());
}

}  // namespace Game
}  // namespace Vrell
