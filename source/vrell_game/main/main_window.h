// The game's one top-level window. It turns the window positions of mouse events into
// virtual-screen pixels (y from the bottom), gives its language menu the first chance at them,
// handles the window-level hot keys (debug display, language, settings reload, screenshot,
// system pointer, the texture reload after Alt+Enter) and passes every event through the shell
// to the current program state. It owns the shell. Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "platform/sdl/window_gl.h"

namespace Vrell {
namespace Game {

class Program;

class MainWindow : public Shared::Platform::WindowGl {
 public:
  // Takes over program.
  explicit MainWindow(Program *program);
  ~MainWindow() override;

  // Each handler throws korvane_runtime_error when there is no program.
  void eventMouseDown(int x, int y, Shared::Platform::MouseButton button) override;
  void eventMouseUp(int x, int y, Shared::Platform::MouseButton button) override;
  void eventMouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void eventMouseLeave() override;
  void eventMouseDoubleClick(int x, int y, Shared::Platform::MouseButton button) override;
  void eventMouseWheel(int x, int y, int zDelta) override;
  void eventKeyDown(SDL_KeyboardEvent key) override;
  void eventKeyUp(SDL_KeyboardEvent key) override;
  void eventKeyPress(SDL_KeyboardEvent key) override;
  void eventResize(int sizeState) override;

  // Deletes the program now.
  void releaseProgram();
  Program *getProgram() { return program; }

  // The language menu: the languages found, then "Exit", which changes nothing.
  void showLanguages();
  // A picked language, or with an empty name the one after the current language; the main loop
  // calls it while a choice waits.
  void applyLanguageChoice(std::string language);
  bool getLanguageChosen() const { return languageChosen; }
  const std::string &getChosenLanguage() const { return chosenLanguage; }
  // The language menu, when it is shown.
  virtual void render();
  const PopupMenu &getPopupMenu() const { return popupMenu; }

  // The language names of the "data/lang/*.lng" files: the user's core-data folder's first,
  // then the data folder's; throws "No files found in: <pattern>" when the data folder has none.
  static std::vector<std::string> findLanguages();
  // The free name "screen<n>.<type>" in the screenshots folder for the next screenshot, n
  // counting on from the screenshots still queued; "" when the folder cannot be made or 5000
  // names are taken.
  static std::string nextScreenshotPath();
  // The console line of a saved screenshot: the translation of "ScreenshotSavedTo" with its
  // "%s" filled by the path as text.
  static std::string screenshotMessage(const std::string &path);

 private:
  void closePopup();
  void takeScreenshot();

  // The window position on the virtual screen; the window's y grows downwards, the virtual
  // screen's upwards. False when the screen has no width or height: no position maps then, and
  // the event is dropped rather than divided by a zero size.
  bool toVirtual(int x, int y, int &vx, int &vy) const;

  Program *program;
  PopupMenu popupMenu;
  // The index of the menu's "Exit" item.
  int exitItemIndex = -1;
  bool languageChosen = false;
  // The last left press closed the shell's message box: its release goes nowhere.
  bool leftReleaseAnswersBox = false;
  // Empty: the language after the current one.
  std::string chosenLanguage;
};

}  // namespace Game
}  // namespace Vrell
