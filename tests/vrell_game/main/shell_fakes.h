// Stand-ins for the shell's tests: a clock the test moves by hand, recording renderer, core data,
// sound renderer and network manager put in place of the game's, and program states that log
// what the shell does with them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "global/config.h"
#include "global/core_data.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "main/program_state.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "support/fake_ticks.h"
#include "support/game_settings_fixture.h"

namespace KorvaneTest {

// One ordered log that every stand-in and fake state writes to.
class CallLog {
 public:
  void add(const std::string &entry) {
    Shared::Platform::ScopedMutexLock lock(&mutex);
    entries.push_back(entry);
  }
  std::vector<std::string> take() {
    Shared::Platform::ScopedMutexLock lock(&mutex);
    std::vector<std::string> result;
    result.swap(entries);
    return result;
  }
  int count(const std::string &entry) {
    Shared::Platform::ScopedMutexLock lock(&mutex);
    int n = 0;
    for (const std::string &e : entries) n += e == entry ? 1 : 0;
    return n;
  }

 private:
  Shared::Platform::Mutex mutex;
  std::vector<std::string> entries;
};

class RecordingRenderer : public Vrell::Game::Renderer {
 public:
  explicit RecordingRenderer(CallLog &log) : Renderer(StandIn{}), log(log) {}
  void init() override { log.add("renderer.init"); }
  void end() override { log.add("renderer.end"); }
  void clearBuffers() override { log.add("renderer.clearBuffers"); }
  void clearZBuffer() override { log.add("renderer.clearZBuffer"); }
  void reset2d() override { log.add("renderer.reset2d"); }
  void renderMessageBox(const Vrell::Game::GraphicMessageBox *box) override {
    log.add(std::string("renderer.renderMessageBox ") + (box->getVisible() ? "shown" : "hidden"));
  }
  void renderMouse2d(int x, int y, int anim, float) override {
    log.add("renderer.renderMouse2d " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(anim));
  }
  void swapBuffers() override { log.add("renderer.swapBuffers"); }

 private:
  CallLog &log;
};

class RecordingCoreData : public Vrell::Game::CoreData {
 public:
  explicit RecordingCoreData(CallLog &log) : log(log) {}
  void load() override { log.add("coreData.load"); }
  void cleanup() override { log.add("coreData.cleanup"); }

 private:
  CallLog &log;
};

// Named apart from the recording sound renderer of support/, which shares its namespace and may
// share a program with it.
class CallLogSoundRenderer : public Vrell::Game::SoundRenderer {
 public:
  explicit CallLogSoundRenderer(CallLog &log) : log(log) {}
  bool init(Shared::Platform::Window *) override {
    log.add("sound.init");
    return initResult;
  }
  void update() override { log.add("sound.update"); }
  void simpleTask(Shared::PlatformCommon::BaseThread *) override {
    if (task) task();
    log.add("sound.task");
  }

  bool initResult = true;
  // Runs on the sound thread before each pass is logged.
  std::function<void()> task;

 private:
  CallLog &log;
};

class RecordingNetworkManager : public Vrell::Game::NetworkManager {
 public:
  explicit RecordingNetworkManager(CallLog &log) : log(log) {}
  void update() override { log.add("network.update"); }

 private:
  CallLog &log;
};

// A screen that logs every call the shell makes, under its name.
class FakeState : public Vrell::Game::ProgramState {
 public:
  FakeState(Vrell::Game::Program *program, CallLog &log, std::string name)
      : ProgramState(program), log(log), name(std::move(name)) {}
  ~FakeState() override {
    log.add(name + ".deleted");
    if (owned) delete owned;
  }

  void render() override {
    log.add(name + ".render");
    if (baseRender) ProgramState::render();
  }
  void update() override {
    ProgramState::update();
    ++updates;
    log.add(name + ".update");
    if (onUpdate) onUpdate(updates);
  }
  void updateCamera() override { log.add(name + ".camera"); }
  void tick() override {
    ProgramState::tick();
    log.add(name + ".tick");
  }
  void load() override {
    log.add(name + ".load");
    if (failLoad) throw Shared::Platform::korvane_runtime_error(name + " failed to load", true);
  }
  void init() override {
    log.add(name + ".init");
    if (failInit) throw std::runtime_error(name + " failed to init");
  }
  void mouseDownLeft(int x, int y) override { mouse("mouseDownLeft", x, y); }
  void mouseDownCenter(int x, int y) override { mouse("mouseDownCenter", x, y); }
  void mouseDownRight(int x, int y) override { mouse("mouseDownRight", x, y); }
  void mouseUpLeft(int x, int y) override { mouse("mouseUpLeft", x, y); }
  void mouseUpCenter(int x, int y) override { mouse("mouseUpCenter", x, y); }
  void mouseUpRight(int x, int y) override { mouse("mouseUpRight", x, y); }
  void mouseDoubleClickLeft(int x, int y) override { mouse("mouseDoubleClickLeft", x, y); }
  void mouseDoubleClickCenter(int x, int y) override { mouse("mouseDoubleClickCenter", x, y); }
  void mouseDoubleClickRight(int x, int y) override { mouse("mouseDoubleClickRight", x, y); }
  void eventMouseWheel(int x, int y, int zDelta) override {
    log.add(name + ".wheel " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(zDelta));
  }
  void mouseMove(int x, int y, const Shared::Platform::MouseState *state) override {
    ProgramState::mouseMove(x, y, state);
    mouse("mouseMove", x, y);
  }
  void keyDown(SDL_KeyboardEvent key) override { keyEvent("keyDown", key); }
  void keyUp(SDL_KeyboardEvent key) override { keyEvent("keyUp", key); }
  void keyPress(SDL_KeyboardEvent key) override { keyEvent("keyPress", key); }
  bool isQuitRequested() override { return quit; }

  bool baseRender = false;
  bool quit = false;
  bool failLoad = false;
  bool failInit = false;
  int updates = 0;
  std::function<void(int)> onUpdate;
  // A state this one owns, as a screen that is handed the previous one owns it.
  Vrell::Game::ProgramState *owned = nullptr;

 private:
  void mouse(const char *what, int x, int y) {
    log.add(name + "." + what + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void keyEvent(const char *what, const SDL_KeyboardEvent &key) {
    log.add(name + "." + what + " " + std::to_string(static_cast<int>(key.keysym.sym)));
  }

  CallLog &log;
  std::string name;
};

inline SDL_KeyboardEvent keyEvent(SDLKey sym, int mod = KMOD_NONE) {
  SDL_KeyboardEvent key{};
  key.type = SDL_KEYDOWN;
  key.keysym.sym = sym;
  key.keysym.mod = static_cast<SDLMod>(mod);
  key.keysym.unicode = (sym < 128 && mod == KMOD_NONE) ? static_cast<Uint16>(sym) : 0;
  return key;
}

// The settings and stand-ins every shell test runs with: a real screen of 2000 x 1500 pixels,
// so that a virtual pixel is two real ones; the window keys the shell reads; the game's
// singletons replaced by recording ones; the clock in the test's hand.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::overrideWindowSettings("2000", "1500");
    KorvaneTest::overrideGameSettings(
        {{"No2DMouseRendering", "true"}, {"RenderFPSCap", "500"}, {"RenderFPSCapHeadless", "250"}});
    Shared::Platform::RuntimeFlags::headless = false;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    Vrell::Game::Renderer::replaceInstance(&renderer);
    Vrell::Game::CoreData::replaceInstance(&coreData);
    Vrell::Game::SoundRenderer::replaceInstance(&sound);
    Vrell::Game::NetworkManager::replaceInstance(&network);
    program = std::make_unique<Vrell::Game::Program>();
  }
  void TearDown() override {
    program.reset();
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Vrell::Game::CoreData::replaceInstance(nullptr);
    Vrell::Game::SoundRenderer::replaceInstance(nullptr);
    Vrell::Game::NetworkManager::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
  }

  FakeState *newState(const std::string &name) { return new FakeState(program.get(), log, name); }

  // Entries of the log that begin with prefix, in order.
  std::vector<std::string> entries(const std::string &prefix) {
    std::vector<std::string> result;
    for (const std::string &e : log.take()) {
      if (e.rfind(prefix, 0) == 0) result.push_back(e);
    }
    return result;
  }

  // First: the stand-ins read the settings when they are built.
  Vrell::Game::Config &config = registeredGameSettings();
  FakeTicks ticks;
  CallLog log;
  RecordingRenderer renderer{log};
  RecordingCoreData coreData{log};
  CallLogSoundRenderer sound{log};
  RecordingNetworkManager network{log};
  std::unique_ptr<Vrell::Game::Program> program;
};

}  // namespace KorvaneTest
