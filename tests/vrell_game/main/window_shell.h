// The shell in a window of its own, as the main routine runs it: the game's settings for a
// quiet window test, the program with its main window, and the main loop's passes. Events go
// through SDL's queue into the window's event pump.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "content/content_fixture.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "main/main_window.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace KorvaneTest {

class WindowShellTest : public testing::Test {
 protected:
  static constexpr int screenW = 1000;
  static constexpr int screenH = 750;

  // rootName: the name of the test's content folders.
  explicit WindowShellTest(std::string rootName) : rootName(std::move(rootName)) {}
  // The name of the test's content folders.
  virtual std::string contentRootName() const { return rootName; }

  // The program and its window exist; no start operation has run.
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ContentTest::enterContentRoot(contentRootName());
    overrideWindowSettings(std::to_string(screenW).c_str(), std::to_string(screenH).c_str());
    // Clicks convert with this window's size, whatever window an earlier test opened.
    Vrell::Game::Metrics::reload();
    overrideGameSettings({{"ThreadedSoundStream", "false"},
                          {"EnableAIWorkerThreads", "false"},
                          {"EnableFTPServer", "false"},
                          {"MouseMoveScrollsWorld", "false"},
                          {"DayTime", "1000"}});
    registeredKeyBindings();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
    Shared::Platform::RuntimeFlags::headless = false;
    setPathCache("logs", scratchDir());
    overrideCoreFontSettings();
    program = new Vrell::Game::Program();
    Vrell::Game::Renderer::getInstance().setProgram(program);
    window = std::make_unique<Vrell::Game::MainWindow>(program);
  }
  void TearDown() override {
    window.reset();
    Vrell::Game::NetworkManager::getInstance().end();
    overrideGameSettings({{"ThreadedSoundStream", ""},
                          {"EnableAIWorkerThreads", ""},
                          {"EnableFTPServer", ""},
                          {"MouseMoveScrollsWorld", ""},
                          {"DayTime", ""}});
    setPathCache("logs", "");
    ContentTest::leaveContentRoot();
    SDL_Quit();
  }

  // One pass of the main loop; false once the window is gone.
  bool step() {
    if (!Shared::Platform::Window::handleEvent()) return false;
    program->loop();
    return true;
  }
  bool stepUntil(const std::function<bool()> &condition, int milliseconds = 60000) {
    const uint32_t end = Shared::Platform::getTicks() + static_cast<uint32_t>(milliseconds);
    while (!condition()) {
      if (static_cast<int32_t>(end - Shared::Platform::getTicks()) <= 0) return false;
      if (!step()) return condition();
    }
    return true;
  }
  template <typename T>
  T *current() {
    return dynamic_cast<T *>(program->getState());
  }

  // The window deletes its shell.
  Vrell::Game::Program *program = nullptr;
  std::unique_ptr<Vrell::Game::MainWindow> window;

 private:
  std::string rootName;
};

}  // namespace KorvaneTest
