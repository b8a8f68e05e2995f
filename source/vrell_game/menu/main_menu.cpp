#include "menu/main_menu.h"

namespace Vrell {
namespace Game {

namespace {

std::unique_ptr<ProgramState> &retiredMenu() {
  static std::unique_ptr<ProgramState> menu;
  return menu;
}

}  // namespace

void MainMenu::retire(std::unique_ptr<ProgramState> menu) {
  retiredMenu() = std::move(menu);
}

void MainMenu::releaseRetired() {
  retiredMenu().reset();
}

MainMenu::MainMenu(Program *program) : ProgramState(program) {}

MainMenu::~MainMenu() = default;

void MainMenu::setState(std::unique_ptr<MenuState> value) {
  retired = std::move(state);
  state = std::move(value);
}

void MainMenu::render() {
  canRender();
  incrementFps();
  if (state != nullptr) state->render();
}

void MainMenu::update() {
  ProgramState::update();
  if (state != nullptr) state->update();
  retired.reset();
}

void MainMenu::mouseDownLeft(int x, int y) {
  if (state != nullptr) state->mouseClick(x, y);
}

void MainMenu::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  ProgramState::mouseMove(x, y, mouseState);
  if (state != nullptr) state->mouseMove(x, y);
}

void MainMenu::keyDown(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyDown(key);
}

void MainMenu::keyPress(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyPress(key);
}

void MainMenu::keyUp(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyUp(key);
}

}  // namespace Game
}  // namespace Vrell
