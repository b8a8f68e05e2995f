// The program state that is current whenever the user is outside a match: one menu screen at a
// time over the animated scene (or a background video), with the input routed to the screen.
// The match also opens a private one over itself for the key set-up. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "game/console.h"
#include "graphics/camera.h"
#include "main/program_state.h"
#include "menu/menu_background.h"

namespace Shared {
namespace Graphics {
class VideoPlayer;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class GraphicLabel;
class MenuState;

class MainMenu : public ProgramState {
 public:
  // The scene reads the menu file, whose errors leave here; then the first screen is shown.
  explicit MainMenu(Program *program);
  // Deletes the shown and the waiting screen and gives the menu text its white back.
  ~MainMenu() override;

  // Shows newState, which the menu then owns. The replaced screen waits until the following
  // switch, so a screen may switch from inside its own handler and finish that handler.
  void setState(MenuState *newState);
  MenuState *getState() const { return state.get(); }
  // The screen that the last switch replaced, if it still waits.
  static MenuState *getReplacedState() { return replacedState.get(); }

  // A menu that ends itself from inside one of its own calls waits here until its owner next
  // runs releaseRetired: deleting it at once would pull the object from under the running call.
  static void retire(std::unique_ptr<ProgramState> menu);
  static void releaseRetired();

  const MenuBackground *getScene() const { return &scene; }
  MenuBackground *getScene() { return &scene; }
  const Shared::Graphics::VideoPlayer *getBackgroundVideo() const { return backgroundVideo.get(); }
  int getPointerX() const { return pointerX; }
  int getPointerY() const { return pointerY; }
  int getCursorAnim() const { return cursorAnim; }

  void render() override;
  void update() override;
  void init() override;
  void mouseDownLeft(int x, int y) override;
  void mouseUpLeft(int x, int y) override;
  void mouseDownRight(int x, int y) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyUp(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override;
  void consoleAddLine(std::string line) override;
  void reloadUI() override;

  // Clicks reach a new screen once the widgets' fade has risen this far.
  static constexpr float clickFade = 0.2f;

 private:
  void startBackgroundVideo();
  static bool clicksReachScreen();

  MenuBackground scene;
  std::unique_ptr<Shared::Graphics::VideoPlayer> backgroundVideo;
  std::unique_ptr<MenuState> state;
  // In virtual-screen units.
  int pointerX = 100;
  int pointerY = 100;
  int cursorAnim = 0;  // 0 to 99

  // One slot for the process: the screen the last switch replaced.
  static std::unique_ptr<MenuState> replacedState;
};

// One screen of the main menu: its console, the camera from which the scene is seen while it is
// shown, and the registry container of its widgets.
class MenuState {
 public:
  // cameraName names the "<cameraName>-position" and "-rotation" children of the menu file's
  // "camera" node; a missing one raises the XML layer's error. Sets the menu music's volume.
  MenuState(Program *program, MainMenu *mainMenu, const std::string &cameraName);
  // The screen's widgets take their registrations under the container with them.
  virtual ~MenuState();
  MenuState(const MenuState &) = delete;
  MenuState &operator=(const MenuState &) = delete;

  // Coordinates are virtual-screen units, y upwards; button 1 left, 2 centre, 3 right.
  virtual void mouseClick(int x, int y, int button) = 0;
  virtual void mouseUp(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) = 0;
  virtual void render() = 0;
  virtual void update() {}
  virtual void keyDown(SDL_KeyboardEvent /*key*/) {}
  virtual void keyPress(SDL_KeyboardEvent /*key*/) {}
  virtual void keyUp(SDL_KeyboardEvent /*key*/) {}
  virtual bool isHeadlessMenu() { return false; }
  virtual bool isTextInputActive() { return false; }
  // A white line that reaches the stored history too.
  virtual void consoleAddLine(const std::string &line);
  virtual void reloadUI();
  virtual bool isVideoPlaying() { return false; }

  const Shared::Graphics::Camera *getCamera() const { return &camera; }
  const Console *getConsole() const { return &console; }
  const char *getWidgetContainer() const { return widgetContainer; }

 protected:
  // Typed text in a label: focusing one appends the cursor "_", characters go in before it as
  // UTF-8 and Backspace takes the last one out. focusedLabel is the screen's own reference.
  void switchTextInputLabel(GraphicLabel *newLabel, GraphicLabel **focusedLabel);
  // True when the key was Backspace on a focused label with text.
  bool handleTextInputKeyDown(SDL_KeyboardEvent key, GraphicLabel *focusedLabel);
  // True when the key ended the editing or put a character in.
  bool handleTextInputKeyPress(SDL_KeyboardEvent key, GraphicLabel **focusedLabel);

  Program *program;
  MainMenu *mainMenu;
  Shared::Graphics::Camera camera;
  const char *widgetContainer = "";
  Console console;
};

}  // namespace Game
}  // namespace Vrell
