// The main window's pointer key on a display: it swaps the system pointer for the game's own
// and back, and a key typed into text is no hot key.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "main/main_window.h"
#include "support/game_settings_fixture.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;

namespace {

// A screen that may be taking typed text.
class TypingState : public FakeState {
 public:
  using FakeState::FakeState;
  bool isTextInputActive() override { return typing; }
  bool typing = false;
};

class MainWindowPointer : public ShellTest {
 protected:
  // The shell fixture and the key bindings come first, because the window takes over the fixture's
  // program and pointerKey() looks its key up in those bindings. A failed ASSERT leaves SetUp at
  // once and the test body is skipped.
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ShellTest::SetUp();
    registeredKeyBindings();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = std::make_unique<Vrell::Game::MainWindow>(program.release());
    state = new TypingState(window->getProgram(), log, "t");
    window->getProgram()->setState(state);
  }
  // Undoes SetUp in reverse: the window goes while SDL's video subsystem is still up, and the
  // shell fixture is torn down last.
  void TearDown() override {
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ShellTest::TearDown();
  }
  SDL_KeyboardEvent pointerKey() {
    return keyEvent(
        static_cast<SDLKey>(registeredKeyBindings().getSDLKey("HotKeyToggleOSMouseEnabled")));
  }
  std::unique_ptr<Vrell::Game::MainWindow> window;
  TypingState *state = nullptr;
};

TEST_F(MainWindowPointer, ThePointerKeySwapsTheSystemPointerAndTheGamesOwn) {
  // The pointer state belongs to SDL, not to the window, so it is set to hidden first; the first
  // press must then show it and the second hide it.
  SDL_ShowCursor(SDL_DISABLE);
  window->eventKeyPress(pointerKey());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_TRUE(renderer.getNo2DMouseRendering());
  EXPECT_EQ(Shared::Platform::Window::getLastShowMouseState(), SDL_ENABLE);
  window->eventKeyPress(pointerKey());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_FALSE(renderer.getNo2DMouseRendering());
  EXPECT_EQ(Shared::Platform::Window::getLastShowMouseState(), SDL_DISABLE);

  state->typing = true;
  window->eventKeyPress(pointerKey());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "a typed key is no hot key";
  // Three counts the two presses that swapped the pointer and the typed one: the screen receives
  // the key whether or not it acted as a hot key.
  EXPECT_EQ(log.count("t.keyPress " + std::to_string(pointerKey().keysym.sym)), 3);
}

}  // namespace
