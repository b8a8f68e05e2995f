#include "main/program_state.h"

#include "game/stats.h"
#include "global/config.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {
// The pointer animation cycles through this many steps, one per world update.
constexpr int mouseAnimSteps = 100;
}  // namespace

ProgramState::ProgramState(Program *program) : program(program) {}

bool ProgramState::canRender(bool sleepIfCannotRender) {
  const Config &config = Config::getInstance();
  const int cap = RuntimeFlags::headless ? config.getInt("RenderFPSCapHeadless", "250")
                                         : config.getInt("RenderFPSCap", "500");
  if (sleepIfCannotRender) {
    const uint32_t pause = pacer.pauseBeforeFrame(Shared::Platform::getTicks(), cap);
    if (pause > 0) Shared::Platform::sleep(static_cast<int>(pause));
  }
  return lastFps <= cap;
}

void ProgramState::render() {
  canRender(true);
  incrementFps();
  if (RuntimeFlags::headless) return;

  Renderer &renderer = Renderer::getInstance();
  renderer.clearBuffers();
  renderer.reset2d();
  if (program != nullptr) renderer.renderMessageBox(&program->getMsgBox());
  renderer.renderMouse2d(mouseX, mouseY, mouse2dAnim, 0.0f);
  renderer.swapBuffers();
}

void ProgramState::update() {
  mouse2dAnim = (mouse2dAnim + 1) % mouseAnimSteps;
}

Stats ProgramState::quitAndCollectStats() {
  return Stats();
}

void ProgramState::tick() {
  lastFps = fps;
  fps = 0;
}

void ProgramState::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  mouseX = x;
  mouseY = y;
  if (program != nullptr) program->getMsgBox().mouseMove(x, y);
}

void ProgramState::setStartXY(int x, int y) {
  startX = x;
  startY = y;
}

void ProgramState::restoreToStartXY() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_WarpMouse(static_cast<Uint16>(startX), static_cast<Uint16>(startY));
}

}  // namespace Game
}  // namespace Vrell
