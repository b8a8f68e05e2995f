// A menu screen of the tests' own: it logs what the main menu hands it, under its name, and holds
// two editable labels; a left click focuses "other" when it hits it and "label" otherwise, a right
// click ends the editing, as the screens with typed text do.
#pragma once

#include <SDL/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"

namespace MenuTest {

class TestScreen : public Vrell::Game::MenuState {
 public:
  TestScreen(Vrell::Game::Program *program, Vrell::Game::MainMenu *mainMenu,
             std::vector<std::string> &log, std::string name, const std::string &camera = "test")
      : MenuState(program, mainMenu, camera), log(log), name(std::move(name)) {
    widgetContainer = "TestScreen";
    label.registerGraphicComponent(widgetContainer, "labelName");
    label.init(100, 100, 200, 20);
    other.registerGraphicComponent(widgetContainer, "labelOther");
    other.init(100, 200, 200, 20);
  }
  ~TestScreen() override { log.push_back(name + ".deleted"); }

  void mouseClick(int x, int y, int button) override {
    add("mouseClick", x, y, button);
    if (onClick) onClick();
    if (button == SDL_BUTTON_LEFT) {
      if (other.mouseClick(x, y)) {
        switchTextInputLabel(&other, &focused);
      } else {
        switchTextInputLabel(&label, &focused);
      }
    }
    if (button == SDL_BUTTON_RIGHT) switchTextInputLabel(nullptr, &focused);
  }
  void mouseUp(int x, int y, int button) override { add("mouseUp", x, y, button); }
  void mouseMove(int x, int y, const Shared::Platform::MouseState *) override {
    add("mouseMove", x, y, 0);
  }
  void render() override {
    log.push_back(name + ".render");
    if (onRender) onRender();
  }
  void update() override { ++updates; }
  void keyDown(SDL_KeyboardEvent key) override {
    const bool consumed = handleTextInputKeyDown(key, focused);
    log.push_back(name + ".keyDown " + std::to_string(key.keysym.sym) + (consumed ? " text" : ""));
  }
  void keyPress(SDL_KeyboardEvent key) override {
    const bool consumed = handleTextInputKeyPress(key, &focused);
    log.push_back(name + ".keyPress " + std::to_string(key.keysym.sym) + (consumed ? " text" : ""));
  }
  void keyUp(SDL_KeyboardEvent key) override {
    log.push_back(name + ".keyUp " + std::to_string(key.keysym.sym));
  }
  bool isHeadlessMenu() override { return headlessMenu; }
  bool isTextInputActive() override { return focused != nullptr; }
  void reloadUI() override {
    log.push_back(name + ".reloadUI");
    MenuState::reloadUI();
  }

  std::vector<std::string> &log;
  // The screen's own fields, read after it switched away inside its handler.
  std::string name;
  Vrell::Game::GraphicLabel label;
  Vrell::Game::GraphicLabel other;
  Vrell::Game::GraphicLabel *focused = nullptr;
  bool headlessMenu = false;
  int updates = 0;
  std::function<void()> onClick;
  std::function<void()> onRender;
  using MenuState::switchTextInputLabel;

 private:
  void add(const char *what, int x, int y, int button) {
    log.push_back(name + "." + what + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(button));
  }
};

}  // namespace MenuTest
