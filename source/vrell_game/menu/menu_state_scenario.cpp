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
#include "network/network_manager.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// Longest part of one scenario's error that the summary box shows.
constexpr std::size_t maxErrorTextShown = 400;

std::string errorDetected(const char *function, int line, const std::string &text) {
  char buffer[8096];
  std::snprintf(buffer, sizeof buffer, "In [%s::%s %d] Error detected:\n%s\n",
                Shared::Util::sourceFileName(__FILE__), function, line, text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", buffer);
  return buffer;
}

}  // namespace

MenuStateScenario::MenuStateScenario(Program *program, MainMenu *mainMenu, bool isTutorialMode,
                                     const std::vector<std::string> &dirList,
                                     const std::string &autoloadScenarioName)
    : MenuState(program, mainMenu, "scenario"),
      mainMessageBox("Scenario", "mainMessageBox"),
      dirList(dirList),
      autoloadScenarioName(autoloadScenarioName),
      isTutorialMode(isTutorialMode) {
  // The scenario plays as a local match of which this program is the host.
  Config::getInstance().setBool("EnableFTPServer", false, true);
  NetworkManager::getInstance().init(nrServer, false);
  mainMessageBox.init(Lang::getInstance().get("Ok"));
  mainMessageBox.setVisible(false);
  try {
    Shared::PlatformCommon::findDirsInPathList(dirList, scenarioFiles);
    if (scenarioFiles.empty()) {
      mainMessageBoxState = 1;
      showMessageBox(isTutorialMode ? "Error: There are no tutorials found to load"
                                    : "Error: There are no scenarios found to load",
                     "Error detected");
    }
    std::map<std::string, std::string> errors;
    for (const std::string &name : scenarioFiles) {
      std::string entry = formatNameForDisplay(name);
      if (!name.empty()) {
        try {
          ScenarioInfo info;
          loadScenarioInfo(Scenario::getScenarioPath(dirList, name), &info);
          if (!info.displayName.empty()) entry = info.displayName;
        } catch (const std::exception &e) {
          errors[name] = errorDetected(__func__, __LINE__, e.what());
        }
      }
      items.push_back(entry);
    }
    if (!items.empty()) {
      selectedIndex = 0;
      // A first scenario that could not be read is told of below with the others.
      if (errors.count(scenarioFiles[0]) == 0) loadSelectedScenarioInfo();
    }
    if (!errors.empty()) {
      std::string text = "Error loading scenario(s): ";
      for (const auto &[name, error] : errors) {
        text += "scenario: " + name + " error text: " + error.substr(0, maxErrorTextShown) + "\n";
      }
      mainMessageBoxState = 1;
      showMessageBox(text, "Error detected");
    }
  } catch (const std::exception &e) {
    errorDetected(__func__, __LINE__, e.what());
    mainMessageBoxState = 1;
    showMessageBox(std::string("Error: ") + e.what(), "Error detected");
  }
}

void MenuStateScenario::loadScenarioInfo(const std::string &file, ScenarioInfo *info) {
  Scenario::loadScenarioInfo(file, info, Scenario::isTutorialPath(file));
}

void MenuStateScenario::loadSelectedScenarioInfo() {
  if (selectedIndex < 0 || selectedIndex >= static_cast<int>(scenarioFiles.size())) return;
  loadScenarioInfo(Scenario::getScenarioPath(dirList, scenarioFiles[selectedIndex]), &scenarioInfo);
}

void MenuStateScenario::setSelectedItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  selectedIndex = index;
  loadSelectedScenarioInfo();
}

void MenuStateScenario::showMessageBox(const std::string &text, const std::string &header) {
  mainMessageBox.setText(text);
  mainMessageBox.setHeader(header);
  mainMessageBox.setVisible(true);
}

void MenuStateScenario::closeMessageBox() {
  mainMessageBox.setVisible(false);
  if (mainMessageBoxState == 0) return;
  // With no list drawn yet there is nothing else to choose here: the main menu takes over.
  mainMenu->setState(nullptr);
}

void MenuStateScenario::update() {
  try {
    if (Config::getInstance().getBool("AutoTest", "false")) {
      AutoTest::getInstance().updateScenario(this);
      return;
    }
    if (!autoloadScenarioName.empty()) autoloadScenario();
  } catch (const std::exception &e) {
    errorDetected(__func__, __LINE__, e.what());
    mainMessageBoxState = 1;
    showMessageBox(std::string("Error: ") + e.what(), "Error detected");
  }
}

void MenuStateScenario::autoloadScenario() {
  const std::string wanted = autoloadScenarioName;
  autoloadScenarioName.clear();
  // The folder name first: a translated name seldom is its folder's display form.
  auto found = std::find(scenarioFiles.begin(), scenarioFiles.end(), wanted);
  int index = static_cast<int>(found - scenarioFiles.begin());
  const std::string displayForm = formatNameForDisplay(wanted);
  if (found == scenarioFiles.end()) {
    index = static_cast<int>(std::find(items.begin(), items.end(), displayForm) - items.begin());
  }
  if (index >= static_cast<int>(items.size())) {
    mainMessageBoxState = 1;
    showMessageBox("Could not find scenario name: " + displayForm, "Scenario Missing");
    return;
  }
  setSelectedItemIndex(index);
  SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundC());
  launchGame();
}

void MenuStateScenario::loadGameSettings(const ScenarioInfo *info, GameSettings *gameSettings) {
  char buffer[256];
  if (selectedIndex < 0) {
    std::snprintf(buffer, sizeof buffer, "listBoxScenario.getSelectedItemIndex() < 0, = %d",
                  selectedIndex);
    throw korvane_runtime_error(buffer);
  }
  if (selectedIndex >= static_cast<int>(scenarioFiles.size())) {
    std::snprintf(buffer, sizeof buffer,
                  "listBoxScenario.getSelectedItemIndex() >= scenarioFiles.size(), = [%d][%d]",
                  selectedIndex, static_cast<int>(scenarioFiles.size()));
    throw korvane_runtime_error(buffer);
  }
  Scenario::fillGameSettings(dirList, info, gameSettings,
                             formatNameForDisplay(scenarioFiles[selectedIndex]));
}

void MenuStateScenario::launchGame() {
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " scenarioInfo.file [%s] [%s][%s][%s]\n",
                KORVANE_LOCATION_ARGS, scenarioInfo.file.c_str(), scenarioInfo.tilesetName.c_str(),
                scenarioInfo.mapName.c_str(), scenarioInfo.techTreeName.c_str());
  }
  if (scenarioInfo.file.empty() || scenarioInfo.tilesetName.empty() ||
      scenarioInfo.mapName.empty() || scenarioInfo.techTreeName.empty()) {
    return;
  }
  GameSettings gameSettings;
  loadGameSettings(&scenarioInfo, &gameSettings);
  leaveMainMenu(program, mainMenu, new Game(program, gameSettings, false));
}

void MenuStateScenario::render() {
  if (Shared::Platform::RuntimeFlags::headless) return;
  // The main menu draws its scene under this box and presents the frame.
  if (mainMessageBox.getVisible()) Renderer::getInstance().renderMessageBox(&mainMessageBox);
  program->renderMessageBoxAndPopup();
}

void MenuStateScenario::mouseClick(int x, int y, int /*mouseButton*/) {
  int button = -1;
  if (mainMessageBox.getVisible() && mainMessageBox.mouseClick(x, y, button)) {
    SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundA());
    if (button == 0) closeMessageBox();
  }
}

void MenuStateScenario::mouseMove(int x, int y,
                                  const Shared::Platform::MouseState * /*mouseState*/) {
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
}

void MenuStateScenario::keyDown(SDL_KeyboardEvent key) {
  if (!mainMessageBox.getVisible()) return;
  if (Shared::Platform::isKeyPressed(SDLK_ESCAPE, key, true) ||
      Shared::Platform::isKeyPressed(SDLK_RETURN, key, true)) {
    closeMessageBox();
  }
}

}  // namespace Game
}  // namespace Vrell
