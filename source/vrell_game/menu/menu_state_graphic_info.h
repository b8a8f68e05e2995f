// A read-only page of what the OpenGL driver reports and of the process-wide font and rendering
// switches; its one button leads back to a new graphics tab.
#pragma once

#include <string>

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

class MenuStateGraphicInfo : public MenuState {
 public:
  static constexpr const char *containerName = "GraphicInfo";

  MenuStateGraphicInfo(Program *program, MainMenu *mainMenu);
  ~MenuStateGraphicInfo() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  // The switches as they stand now, one "name: value" a line.
  static std::string switchReport();

 private:
  void readTexts();

  GraphicButton buttonReturn;
  GraphicLabel labelInfo;
  GraphicLabel labelMoreInfo;
  GraphicLabel labelInternalInfo;
};

}  // namespace Game
}  // namespace Vrell
