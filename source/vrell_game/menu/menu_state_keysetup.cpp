#include "menu/menu_state_keysetup.h"

#include "global/core_data.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"

namespace Vrell {
namespace Game {

MenuStateKeysetup::MenuStateKeysetup(Program *program, MainMenu *mainMenu,
                                     std::unique_ptr<ProgramState> *ownerField)
    : MenuState(program, mainMenu, "config"), ownerField(ownerField) {
  widgetContainer = "KeySetup";
}

void MenuStateKeysetup::render() {
  Renderer &renderer = Renderer::getInstance();
  if (!renderer.canRenderFlat()) return;
  const Metrics &metrics = Metrics::getInstance();
  if (Shared::Graphics::Font2D *font = CoreData::getInstance().getMenuFontBig()) {
    renderer.renderText(Lang::getInstance().get("Keyboardsetup"), font,
                        Shared::Graphics::Vec3f(1, 1, 1), metrics.getVirtualWidth() / 2,
                        metrics.getVirtualHeight() / 2, true);
  }
  renderer.renderConsole(&console, false, true, -1);
}

void MenuStateKeysetup::keyDown(SDL_KeyboardEvent key) {
  if (key.keysym.sym != SDLK_ESCAPE || ownerField == nullptr) return;
  std::unique_ptr<ProgramState> *field = ownerField;
  ownerField = nullptr;
  MainMenu::retire(std::move(*field));
}

}  // namespace Game
}  // namespace Vrell
