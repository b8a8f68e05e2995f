// The game's one top-level window. It turns the window positions of mouse events into
// virtual-screen pixels (y from the bottom) and passes every event through the shell to the
// current program state. It owns the shell. Main thread only.
#pragma once

#include <SDL/SDL.h>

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
  void eventMouseDoubleClick(int x, int y, Shared::Platform::MouseButton button) override;
  void eventMouseWheel(int x, int y, int zDelta) override;
  void eventKeyDown(SDL_KeyboardEvent key) override;
  void eventKeyUp(SDL_KeyboardEvent key) override;
  void eventKeyPress(SDL_KeyboardEvent key) override;
  void eventResize(int sizeState) override;

  // Deletes the program now.
  void releaseProgram();
  Program *getProgram() { return program; }

 private:
  // The window position on the virtual screen; the window's y grows downwards, the virtual
  // screen's upwards. False when the screen has no width or height: no position maps then, and
  // the event is dropped rather than divided by a zero size.
  bool toVirtual(int x, int y, int &vx, int &vy) const;

  Program *program;
};

}  // namespace Game
}  // namespace Vrell
