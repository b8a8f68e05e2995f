// A runtime error once the first screen is up: the shell shows it in its message box and keeps
// drawing frames until the user closes the box with Escape, and only then is the shell deleted.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "global/process_state.h"
#include "graphics/renderer.h"
#include "main/exception_handler.h"
#include "main/main_window.h"
#include "main/program.h"
#include "main/program_state.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/test_support.h"

using namespace KorvaneTest;

namespace {

// What the screen saw while the error was shown; it outlives the screen, which the error path
// deletes.
struct Seen {
  int frames = 0;
  int framesUnderTheBox = 0;
  bool forcedMouseRender = false;
  std::string boxText;
};

// Draws the frame of every screen; in its third frame under the error it presses Escape, which
// the next pump of the window's events delivers.
class ScreenUnderError : public Vrell::Game::ProgramState {
 public:
  ScreenUnderError(Vrell::Game::Program *program, Seen &seen) : ProgramState(program), seen(seen) {}
  void render() override {
    ProgramState::render();
    ++seen.frames;
    seen.forcedMouseRender = getForceMouseRender();
    if (program->isMessageShowing()) {
      ++seen.framesUnderTheBox;
      seen.boxText = program->getMsgBox().getText();
    }
    if (seen.frames == 3) {
      SDL_Event escape{};
      escape.type = SDL_KEYDOWN;
      escape.key.type = SDL_KEYDOWN;
      escape.key.state = SDL_PRESSED;
      escape.key.keysym.sym = SDLK_ESCAPE;
      escape.key.keysym.unicode = SDLK_ESCAPE;
      SDL_PushEvent(&escape);
    }
  }

 private:
  Seen &seen;
};

TEST(ErrorInTheShell, TheBoxShowsTheErrorAndFramesRunUntilEscapeClosesIt) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  overrideWindowSettings("320", "240");
  overrideGameSettings({{"ThreadedSoundStream", "false"}});
  // As the main routine loads them: the window compares the Escape key with the hot keys.
  registeredKeyBindings();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
  Shared::Platform::RuntimeFlags::headless = false;
  setPathCache("logs", scratchDir());
  // The shell loads the pack's core data.
  setPathCache("data", contentRoot());
  overrideCoreFontSettings();

  Seen seen;
  {
    auto *program = new Vrell::Game::Program();
    // As the main routine hands it over.
    Vrell::Game::Renderer::getInstance().setProgram(program);
    Vrell::Game::MainWindow window(program);
    program->initNormal(&window);
    keepGlDriverLoaded();
    program->setState(new ScreenUnderError(program, seen));
    Vrell::Game::mainProgram = program;
    Vrell::Game::gameInitialized = true;

    std::string thrown;
    try {
      Vrell::Game::ExceptionHandler::handleRuntimeError("the match could not load", false);
    } catch (const std::string &text) {
      thrown = text;
    }
    EXPECT_EQ(thrown, "the match could not load");
    EXPECT_EQ(seen.framesUnderTheBox, 3) << "the frames ran until Escape closed the box";
    EXPECT_EQ(seen.frames, 4) << "the step whose pump closed the box draws its frame, and no more";
    EXPECT_TRUE(seen.forcedMouseRender) << "the pointer is drawn over the error";
    EXPECT_EQ(seen.boxText, "the match could not load");
    EXPECT_EQ(Vrell::Game::mainProgram, nullptr);
    EXPECT_EQ(window.getProgram(), nullptr) << "the window's shell is deleted, and only once";
    Vrell::Game::gameInitialized = false;
  }
  setPathCache("logs", "");
  setPathCache("data", "");
  SDL_Quit();
}

}  // namespace
