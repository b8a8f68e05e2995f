// The program state that hosts one menu screen at a time. Until the menus themselves exist it
// holds the screen, hands it every call of a program state and draws it; the match opens one over
// itself for the key set-up. Holding no screen it stands in for the menus on the road of a start:
// the first such menu of the process starts the default match at its first update, a later one
// (after the match) ends the program. Under the automatic test its driver's menu road does
// instead.
#pragma once

#include <memory>

#include "main/program_state.h"

namespace Vrell {
namespace Game {

class MenuState;

class MainMenu : public ProgramState {
 public:
  explicit MainMenu(Program *program);
  ~MainMenu() override;

  // Replaces the shown screen; the old one is deleted.
  void setState(std::unique_ptr<MenuState> state);
  MenuState *getState() const { return state.get(); }

  // A menu that ends itself from inside one of its own calls waits here until its owner next
  // runs releaseRetired: deleting it at once would pull the object from under the running call.
  static void retire(std::unique_ptr<ProgramState> menu);
  static void releaseRetired();

  void render() override;
  void update() override;
  void mouseDownLeft(int x, int y) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;

  // The match the stand-in starts, below the user's data or the data folder.
  static constexpr const char *defaultGameSetupFile = "data/defaultGameSetup.kvg";
  // Whether a stand-in of this process has started the default match; a test's reset.
  static void resetPlaceholderRoad(bool taken = false) { placeholderRoadTaken = taken; }

 private:
  void startDefaultMatch();

  static bool placeholderRoadTaken;
  // This menu has taken its step on the road.
  bool startedPlaceholderRoad = false;
  std::unique_ptr<MenuState> state;
  // A screen that ends itself from inside one of its calls is deleted after that call.
  std::unique_ptr<MenuState> retired;
};

// One screen of the main menu.
class MenuState {
 public:
  MenuState(Program *program, MainMenu *mainMenu) : program(program), mainMenu(mainMenu) {}
  virtual ~MenuState() = default;
  MenuState(const MenuState &) = delete;
  MenuState &operator=(const MenuState &) = delete;

  virtual void render() {}
  virtual void update() {}
  virtual void mouseClick(int /*x*/, int /*y*/) {}
  virtual void mouseMove(int /*x*/, int /*y*/) {}
  virtual void keyDown(SDL_KeyboardEvent /*key*/) {}
  virtual void keyPress(SDL_KeyboardEvent /*key*/) {}
  virtual void keyUp(SDL_KeyboardEvent /*key*/) {}

 protected:
  Program *program;
  MainMenu *mainMenu;
};

}  // namespace Game
}  // namespace Vrell
