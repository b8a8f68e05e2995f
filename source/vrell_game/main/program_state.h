// The base of every top-level screen. The shell holds one current state and drives it: render
// once per frame, update at the world rate, updateCamera at the camera rate, tick once a second,
// load and init when it becomes current, and every input event the main window receives. The
// base gives each operation a neutral default, counts the frames of each second and throttles
// rendering with a frame-rate gate. Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <string>

#include "main/frame_pacer.h"
#include "platform/sdl/window.h"

namespace Vrell {
namespace Game {

class Program;
class Stats;

class ProgramState {
 public:
  explicit ProgramState(Program *program);
  virtual ~ProgramState() = default;
  ProgramState(const ProgramState &) = delete;
  ProgramState &operator=(const ProgramState &) = delete;

  // The frame-rate gate, at the cap "RenderFPSCap" (default 500; headless "RenderFPSCapHeadless",
  // default 250). With sleeping allowed, a frame that comes before its share of the second is
  // over (1000 / cap ms) first sleeps the rest of that share, so that the rate holds at the cap.
  // The answer is whether the last whole second rendered no more frames than the cap. Every
  // render calls it with sleeping allowed and draws anyway: the gate throttles by sleeping, it
  // never skips a frame.
  virtual bool canRender(bool sleepIfCannotRender = true);
  // The frame of a state without a picture of its own: the program's message box and the
  // pointer on a cleared screen; headless only the frame count.
  virtual void render();
  // Advances the pointer animation, 0 to 99.
  virtual void update();
  virtual void updateCamera() {}
  // Once a second: the frames of the second just ended become lastFps.
  virtual void tick();
  virtual void init() {}
  virtual void load() {}
  // The hook for a state to release what it holds before it is replaced; the shell never calls
  // it.
  virtual void end() {}

  // Positions are virtual-screen pixels.
  virtual void mouseDownLeft(int /*x*/, int /*y*/) {}
  virtual void mouseUpLeft(int /*x*/, int /*y*/) {}
  virtual void mouseUpRight(int /*x*/, int /*y*/) {}
  virtual void mouseUpCenter(int /*x*/, int /*y*/) {}
  virtual void mouseDownRight(int /*x*/, int /*y*/) {}
  virtual void mouseDownCenter(int /*x*/, int /*y*/) {}
  virtual void mouseDoubleClickLeft(int /*x*/, int /*y*/) {}
  virtual void mouseDoubleClickRight(int /*x*/, int /*y*/) {}
  virtual void mouseDoubleClickCenter(int /*x*/, int /*y*/) {}
  virtual void eventMouseWheel(int /*x*/, int /*y*/, int /*zDelta*/) {}
  // Remembers the position and hands it to the program's message box, shown or not.
  virtual void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState);
  // The pointer left the window; what follows the pointer's position stops there.
  virtual void mouseLeave() {}
  virtual void keyDown(SDL_KeyboardEvent /*key*/) {}
  virtual void keyUp(SDL_KeyboardEvent /*key*/) {}
  virtual void keyPress(SDL_KeyboardEvent /*key*/) {}

  virtual void setStartXY(int x, int y);
  // Moves the system pointer back to the remembered position (nothing without a video display).
  virtual void restoreToStartXY();
  // Whether typed keys belong to a text field of the state (the main window then passes on its
  // hot keys).
  virtual bool isTextInputActive() { return false; }
  // Whether the state asks the shell to leave it, and leaving it with the statistics it gathered
  // (none for a state without a match).
  virtual bool isQuitRequested() { return false; }
  virtual Stats quitAndCollectStats();

  virtual const Program *getProgram() const { return program; }
  virtual Program *getProgram() { return program; }
  virtual void setForcedMouseRender(bool value) { forceMouseRender = value; }
  // The targets of the shell's operations of the same names.
  virtual void consoleAddLine(std::string /*line*/) {}
  virtual void reloadUI() {}
  virtual void incrementFps() { ++fps; }

  int getMouseX() const { return mouseX; }
  int getMouseY() const { return mouseY; }
  int getMouse2dAnim() const { return mouse2dAnim; }
  int getStartX() const { return startX; }
  int getStartY() const { return startY; }
  bool getForceMouseRender() const { return forceMouseRender; }
  int getFps() const { return fps; }
  int getLastFps() const { return lastFps; }

 protected:
  Program *program;
  int mouseX = 0;
  int mouseY = 0;
  int mouse2dAnim = 0;  // 0 to 99
  int startX = 0;
  int startY = 0;
  bool forceMouseRender = false;
  int fps = 0;      // frames rendered since the last tick
  int lastFps = 0;  // frames rendered in the last whole second

 private:
  FramePacer pacer;
};

}  // namespace Game
}  // namespace Vrell
