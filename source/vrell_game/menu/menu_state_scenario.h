// The scenario screen of the main menu: it lists the scenarios (or tutorials) of a list of
// folders, each under its translated name or the display form of its folder name, shows the
// selected one's description and, two seconds after the selection settles, its loading picture
// behind the screen, and starts it as a local match. The start-up code opens it with a scenario
// name to start at its first update; the automatic test draws one.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/scenario.h"
#include "menu/main_menu.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class GameSettings;

class MenuStateScenario : public MenuState {
 public:
  // The preview waits this long after the last change of selection, so that stepping through
  // the list loads no picture on the way.
  static constexpr double previewLoadDelaySeconds = 2.0;
  // Longest part of one scenario's error that the summary box shows.
  static constexpr std::size_t maxErrorTextShown = 400;

  // Wall-clock seconds; a test may put its own clock in the place of the system's.
  using WallClock = std::function<std::time_t()>;
  // Null restores the system clock.
  static void setWallClock(WallClock clock);

  // autoloadScenarioName: a folder name, or the display form of an entry; empty for none.
  MenuStateScenario(Program *program, MainMenu *mainMenu, bool isTutorialMode,
                    const std::vector<std::string> &dirList,
                    const std::string &autoloadScenarioName = "");
  // Releases the preview, then the widgets go.
  ~MenuStateScenario() override;

  void render() override;
  void update() override;
  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  // Starts the selected scenario; nothing when its file, map, tileset or tech tree is unknown.
  void launchGame();

  // The list's entries and the folder name behind each, in list order.
  const std::vector<std::string> &getItems() const { return listBoxScenario.getItems(); }
  const std::vector<std::string> &getScenarioFiles() const { return scenarioFiles; }
  int getSelectedItemIndex() const { return listBoxScenario.getSelectedItemIndex(); }
  // Selects the entry and reads its scenario.
  void setSelectedItemIndex(int index);
  const ScenarioInfo &getScenarioInfo() const { return scenarioInfo; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  // The automatic test driver steps the list itself.
  GraphicListBox &getListBox() { return listBoxScenario; }
  const GraphicLabel &getInfoLabel() const { return labelInfo; }
  const GraphicLabel &getScenarioLabel() const { return labelScenario; }
  const GraphicButton &getReturnButton() const { return buttonReturn; }
  const GraphicButton &getPlayNowButton() const { return buttonPlayNow; }
  const Shared::Graphics::Texture2D *getPreviewTexture() const { return scenarioLogoTexture; }

 private:
  void loadScenarioInfo(const std::string &file, ScenarioInfo *info);
  // Reads the selected scenario into scenarioInfo and shows its description.
  void loadSelectedScenarioInfo();
  bool selectionInList() const;
  void loadGameSettings(const ScenarioInfo *info, GameSettings *gameSettings);
  void loadScenarioPreviewTexture();
  void cleanupPreviewTexture();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void showError(const char *function, int line, const std::string &text);
  void autoloadScenario();
  std::string listCaption() const;
  static std::time_t now();

  GraphicButton buttonReturn;
  GraphicButton buttonPlayNow;
  GraphicLabel labelInfo;
  GraphicLabel labelScenario;
  GraphicListBox listBoxScenario;
  GraphicMessageBox mainMessageBox;
  int mainMessageBoxState = 0;
  std::vector<std::string> scenarioFiles;
  ScenarioInfo scenarioInfo;
  std::vector<std::string> dirList;
  std::string autoloadScenarioName;
  bool isTutorialMode;
  bool enableScenarioTexturePreview = true;
  // Owned through the renderer's texture cache.
  Shared::Graphics::Texture2D *scenarioLogoTexture = nullptr;
  std::time_t previewLoadDelayTimer = 0;
  bool needToLoadTextures = true;

  static WallClock wallClock;
};

}  // namespace Game
}  // namespace Vrell
