// A person uses the program in a window: every event goes through SDL's queue into the window's
// event pump, and the shell runs its frames as the main loop does; what the screen shows is read
// back from the frame buffer. Each match test names the match it plays.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "facilities/graphic_component.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "graphics/renderer.h"
#include "main/main_window.h"
#include "main/program.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "support/core_data_fixture.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/sdl_key_event.h"
#include "support/test_support.h"
#include "vrell_game/main/window_shell.h"

namespace PlayWindow {

using namespace Vrell::Game;

constexpr int screenW = 1000;
constexpr int screenH = 750;

// The match's only peer on this machine: the orders it is asked for run at the next frame, as
// the host runs its own.
class LocalPeer : public KorvaneTest::FakeEndpoint {
 public:
  LocalPeer() : KorvaneTest::FakeEndpoint(&mutex) {}
  void sendTextMessage(const std::string &text, int, bool, const std::string &) override {
    sent.push_back(text);
  }
  void quitGame(bool) override { ++quits; }
  void updateKeyframe(int) override {
    Shared::Platform::ScopedMutexLock lock(getRequestedCommandsMutex());
    for (const NetworkCommand &command : requestedCommands) getPendingCommands().push_back(command);
    requestedCommands.clear();
  }
  Shared::Platform::Mutex mutex;
  std::vector<std::string> sent;
  int quits = 0;
};

// The program in its window over the repository's data, at the state its normal start gives.
class ProgramWindowTest : public KorvaneTest::WindowShellTest {
 protected:
  ProgramWindowTest() : WindowShellTest("") {}
  // The name of the test's content folders.
  std::string contentRootName() const override = 0;

  // The menu scene without its rain, which moves pixels between any two frames: the tests
  // compare what they read back exactly.
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"RainEffectMenu", "false"}});
    WindowShellTest::SetUp();
    if (HasFatalFailure()) return;
    program->initNormal(window.get());
    KorvaneTest::keepGlDriverLoaded();
  }
  void TearDown() override {
    WindowShellTest::TearDown();
    KorvaneTest::overrideGameSettings({{"RainEffectMenu", ""}});
  }

  void stepFrames(int frames) {
    for (int i = 0; i < frames; ++i) step();
  }
  // Loops until the screen's update has run at least `updates` times: the program updates on a
  // clock of its own (40 a second), so a few quick loops may run none. False when an update
  // does not come within a minute.
  bool stepUpdates(int updates) {
    for (int i = 0; i < updates; ++i) {
      const float before = Vrell::Game::GraphicComponent::getAnim();
      if (!stepUntil([before] { return Vrell::Game::GraphicComponent::getAnim() != before; })) {
        return false;
      }
    }
    return true;
  }

  // Events at real window pixels, y downwards, as SDL reports them.
  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }
  static void moveTo(int x, int y, Uint8 state = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    event.motion.state = state;
    push(event);
  }
  static void button(int x, int y, Uint8 which, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.button = which;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    push(event);
  }
  void click(int x, int y, Uint8 which) {
    moveTo(x, y);
    step();
    button(x, y, which, true);
    step();
    button(x, y, which, false);
    step();
  }
  static void key(SDLKey sym, bool down) {
    push(KorvaneTest::sdlKeyEvent(sym, static_cast<Uint16>(sym), down));
  }
  // A key as the keyboard sends it, with its character and the modifiers held.
  void type(SDLKey sym, Uint16 unicode, int mod = KMOD_NONE) {
    SDL_SetModState(static_cast<SDLMod>(mod));
    push(KorvaneTest::sdlKeyEvent(sym, unicode));
    step();
    SDL_SetModState(KMOD_NONE);
  }
  // A click at a virtual-screen point (y upwards).
  void clickAt(int x, int y, Uint8 which = SDL_BUTTON_LEFT) { click(x, screenH - y, which); }
  void press(SDLKey sym) {
    key(sym, true);
    step();
    key(sym, false);
    step();
  }

  // The RGB bytes of a rectangle of the frame shown last, in virtual pixels (y upwards).
  // Where the window's frame lives in a framebuffer object of the SDL layer's (its stand-in for
  // the window, which it blits on each swap), that object is read as it stands: it holds the frame
  // shown last, and asking it for GL_FRONT is an invalid operation left pending for the game's
  // next error check to report as its own.
  static std::vector<unsigned char> pixels(int x, int y, int w, int h) {
    std::vector<unsigned char> out(static_cast<std::size_t>(w * h * 3));
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    if (readFramebuffer == 0) glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static double differingShare(const std::vector<unsigned char> &a,
                               const std::vector<unsigned char> &b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++differing;
    }
    return static_cast<double>(differing) / static_cast<double>(a.size() / 3);
  }
};

// A person plays the match that the test names.
class PlayWindowTest : public ProgramWindowTest {
 protected:
  virtual GameSettings matchSettings() = 0;

  // The match draws no weather: the tileset draws rain at random for each match, and its
  // streaks would cross what the tests read back in some frames and not in others.
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"RainEffect", "false"}});
    ProgramWindowTest::SetUp();
    NetworkManager::getInstance().end();
    auto ownPeer = std::make_unique<LocalPeer>();
    peer = ownPeer.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(ownPeer));
    game = new Game(program, matchSettings());
    program->setState(game);
  }
  void TearDown() override {
    ProgramWindowTest::TearDown();
    KorvaneTest::overrideGameSettings({{"RainEffect", ""}});
  }

  Game *game = nullptr;  // owned by the shell
  LocalPeer *peer = nullptr;
};

}  // namespace PlayWindow
