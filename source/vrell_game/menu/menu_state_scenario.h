// The scenario screen of the main menu, until the menu screens themselves exist: it lists the
// scenarios (or tutorials) of a list of folders, each under its translated name or the display
// form of its folder name, and starts the selected one as a local match. The start-up code opens
// it with a scenario name to start at its first update; the automatic test draws one. It draws
// no list of its own yet, only its message box over a cleared screen.
#pragma once

#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "game/scenario.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class GameSettings;

class MenuStateScenario : public MenuState {
 public:
  // autoloadScenarioName: a folder name, or the display form of an entry; empty for none.
  MenuStateScenario(Program *program, MainMenu *mainMenu, bool isTutorialMode,
                    const std::vector<std::string> &dirList,
                    const std::string &autoloadScenarioName = "");

  void render() override;
  void update() override;
  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;

  // Starts the selected scenario; nothing when its file, map, tileset or tech tree is unknown.
  void launchGame();

  // The list's entries and the folder name behind each, in list order.
  const std::vector<std::string> &getItems() const { return items; }
  const std::vector<std::string> &getScenarioFiles() const { return scenarioFiles; }
  int getSelectedItemIndex() const { return selectedIndex; }
  // Selects the entry and reads its scenario.
  void setSelectedItemIndex(int index);
  const ScenarioInfo &getScenarioInfo() const { return scenarioInfo; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }

 private:
  void loadScenarioInfo(const std::string &file, ScenarioInfo *info);
  void loadSelectedScenarioInfo();
  void loadGameSettings(const ScenarioInfo *info, GameSettings *gameSettings);
  void showMessageBox(const std::string &text, const std::string &header);
  // Closing the box of an error hands the road back to the main menu.
  void closeMessageBox();
  void autoloadScenario();

  GraphicMessageBox mainMessageBox;
  int mainMessageBoxState = 0;
  std::vector<std::string> scenarioFiles;
  std::vector<std::string> items;
  int selectedIndex = -1;
  ScenarioInfo scenarioInfo;
  std::vector<std::string> dirList;
  std::string autoloadScenarioName;
  bool isTutorialMode;
};

}  // namespace Game
}  // namespace Vrell
