// The first screen of the main menu and the one the others return to: the game's logo with the
// extra logos of the core data, the version label and the buttons that lead to a new game, a
// saved game, the mods, the options and the about screen, or end the program. The exit key asks
// before ending; errors of a click stay on this screen in a box of their own.
#pragma once

#include <string>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateRoot : public MenuState {
 public:
  MenuStateRoot(Program *program, MainMenu *mainMenu);

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  bool isHeadlessMenu() override;
  void reloadUI() override;

  // With toggle, a box already shown is hidden instead.
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);
  void showErrorMessageBox(const std::string &text, const std::string &header, bool toggle);

  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  const GraphicMessageBox &getErrorMessageBox() const { return errorMessageBox; }
  const GraphicLabel &getVersionLabel() const { return labelVersion; }

  // The version label of a version text: a development one ("-dev" at its end) names the build's
  // date and revision and stands further left.
  static std::string versionLabelText(const std::string &version);
  static int versionLabelX(const std::string &version);

 private:
  void setCaptions();
  void buildVersionLabel(bool placeIt);
  void handleClick(int x, int y);
  void renderLogos();

  GraphicButton buttonNewGame;
  GraphicButton buttonLoadGame;
  GraphicButton buttonMods;
  GraphicButton buttonOptions;
  GraphicButton buttonAbout;
  GraphicButton buttonExit;
  GraphicLabel labelVersion;
  GraphicMessageBox mainMessageBox;
  GraphicMessageBox errorMessageBox;
};

}  // namespace Game
}  // namespace Vrell
