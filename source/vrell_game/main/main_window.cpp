#include "main/main_window.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "global/config.h"
#include "global/game_constants.h"
#include "global/metrics.h"
#include "global/process_state.h"
#include "graphics/gl/context_gl.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "main/program_state.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::MouseButton;

namespace {

void requireProgram(const Program *program, const char *text) {
  if (program == nullptr) throw korvane_runtime_error(text);
}

using ButtonHandler = void (ProgramState::*)(int x, int y);

// Buttons other than the three reach no handler.
void passButton(ProgramState &state, MouseButton button, int vx, int vy, ButtonHandler left,
                ButtonHandler center, ButtonHandler right) {
  switch (button) {
    case Shared::Platform::mbLeft:
      (state.*left)(vx, vy);
      break;
    case Shared::Platform::mbCenter:
      (state.*center)(vx, vy);
      break;
    case Shared::Platform::mbRight:
      (state.*right)(vx, vy);
      break;
    default:
      break;
  }
}

}  // namespace

MainWindow::MainWindow(Program *program)
    : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()), program(program) {}

MainWindow::~MainWindow() {
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
  releaseProgram();
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
}

void MainWindow::releaseProgram() {
  // The error paths find the shell through the process-wide pointer: it must never outlive it.
  if (mainProgram == program) mainProgram = nullptr;
  delete program;
  program = nullptr;
}

bool MainWindow::toVirtual(int x, int y, int &vx, int &vy) const {
  const Metrics &metrics = Metrics::getInstance();
  if (metrics.getScreenW() <= 0 || metrics.getScreenH() <= 0) return false;
  vx = metrics.toVirtualX(x);
  vy = metrics.toVirtualY(getHeight() - y);
  return true;
}

void MainWindow::eventMouseDown(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseDown] ERROR, program == NULL!");
  int vx = 0, vy = 0;
  if (!toVirtual(x, y, vx, vy)) return;
  if (button == Shared::Platform::mbLeft) program->messageBoxClick(vx, vy);
  ProgramState *state = program->getState();
  if (state == nullptr) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseDownLeft, &ProgramState::mouseDownCenter,
             &ProgramState::mouseDownRight);
}

void MainWindow::eventMouseUp(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseUp] ERROR, program == NULL!");
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state == nullptr || !toVirtual(x, y, vx, vy)) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseUpLeft, &ProgramState::mouseUpCenter,
             &ProgramState::mouseUpRight);
}

void MainWindow::eventMouseDoubleClick(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseDoubleClick] ERROR, program == NULL!");
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state == nullptr || !toVirtual(x, y, vx, vy)) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseDoubleClickLeft,
             &ProgramState::mouseDoubleClickCenter, &ProgramState::mouseDoubleClickRight);
}

void MainWindow::eventMouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  requireProgram(program, "In [MainWindow::eventMouseMove] ERROR, program == NULL!");
  int vx = 0, vy = 0;
  if (!toVirtual(x, y, vx, vy)) return;
  program->mouseMove(vx, vy, mouseState);
  if (ProgramState *state = program->getState()) state->mouseMove(vx, vy, mouseState);
}

void MainWindow::eventMouseWheel(int x, int y, int zDelta) {
  requireProgram(program, "In [MainWindow::eventMouseWheel] ERROR, program == NULL!");
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state != nullptr && toVirtual(x, y, vx, vy)) state->eventMouseWheel(vx, vy, zDelta);
}

void MainWindow::eventKeyDown(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyDown] ERROR, program == NULL!");
  program->keyDown(key);
  // A key typed into a chat line or a text field is no hot key.
  ProgramState *state = program->getState();
  if (state != nullptr && state->isTextInputActive()) return;

  const Config &keys =
      Config::getInstance({cfgMainKeys, cfgUserKeys},
                          {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
  // Ctrl still rules the key out; Alt is what picks the level over the switch, so it may be held.
  static const std::vector<int> ctrlOnly = {KMOD_LCTRL, KMOD_RCTRL};
  if (Shared::Platform::isKeyPressed(keys.getSDLKey("HotKeyShowDebug"), key, ctrlOnly)) {
    Renderer &renderer = Renderer::getInstance();
    if ((key.keysym.mod & Shared::Platform::keyModAlt) != 0) {
      renderer.cycleDebugDisplayLevels();
    } else {
      renderer.setDebugDisplayOn(!renderer.getDebugDisplayOn());
    }
  }
}

void MainWindow::eventKeyUp(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyUp] ERROR, program == NULL!");
  program->keyUp(key);
}

void MainWindow::eventKeyPress(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyPress] ERROR, program == NULL!");
  program->keyPress(key);
}

void MainWindow::eventResize(int /*sizeState*/) {
  requireProgram(program, "In [MainWindow::eventResize] ERROR, program == NULL!");
}

}  // namespace Game
}  // namespace Vrell
