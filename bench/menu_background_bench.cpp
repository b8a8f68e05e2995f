// The main menu's scene over the repository's menu data: its step per world update, which must
// stay under 20 us and allocate nothing, and a whole menu frame (scene, screen, cursor and the
// buffer swap) on the display against the scene drawn alone, whose ratio should stay within 1.3.
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "allocation_counter.h"
#include "bench_compare.h"
#include "bench_support.h"
#include "global/config.h"
#include "global/metrics.h"
#include "graphics/camera.h"
#include "graphics/gl/context_gl.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_background.h"
#include "platform/common/object_cache.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"
#include "util/properties.h"

namespace {

using Shared::Graphics::rsMenu;

constexpr int frameWidth = 800;
constexpr int frameHeight = 600;

// The settings a menu reads, in the benchmark's own folder, and the repository as data root.
const KorvaneBench::ScratchDir &menuSettings() {
  static const KorvaneBench::ScratchDir scratch("menu-background");
  static const bool written = [] {
    std::ofstream(scratch.file("vrell.ini"))
        << "UserData_Root=" << scratch.file("user/") << "\n"
        << KorvaneBench::headlessRendererSettings << "ScreenWidth=" << frameWidth
        << "\nScreenHeight=" << frameHeight << "\n"
        << "FactorySound=None\nSoundStaticBuffers=8\nSoundStreamingBuffers=4\n"
           "SoundVolumeFx=80\nSoundVolumeMusic=90\nSoundVolumeAmbient=80\n"
           "MaxLights=4\nPhotoMode=false\nFocusArrows=true\nTextures3D=false\n"
           "Shadows=Disabled\nFilter=Bilinear\nFilterMaxAnisotropy=1\nCheckGlCaps=false\n"
           "FirstTime=false\nRainEffectMenu=true\n"
           // The frame-rate gate would sleep between the frames measured.
           "RenderFPSCap=1000000\n";
    Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
    Vrell::Game::Config::getInstance();
    Shared::Util::Properties::setApplicationPath("");
    (*Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
        "pathCache_"))["data"] = KORVANE_SOURCE_DIR "/";
    return true;
  }();
  static_cast<void>(written);
  return scratch;
}

class NullRenderer : public Vrell::Game::Renderer {
 public:
  NullRenderer() : Renderer(StandIn{}) {}
};

// The game's renderer, whose constructor the game keeps to its own instance.
class FrameRenderer : public Vrell::Game::Renderer {};

// One update of a raining scene whose camera glides between two screens' viewpoints.
void BM_MenuBackgroundUpdate(benchmark::State &state) {
  menuSettings();
  Shared::Platform::RuntimeFlags::headless = true;
  NullRenderer renderer;
  Vrell::Game::Renderer::replaceInstance(&renderer);
  {
    Vrell::Game::MenuBackground scene;
    // The file's rain is off and the setting on: the first update starts the rain.
    scene.update();
    Shared::Graphics::Camera there;
    there.setPosition(Shared::Graphics::Vec3f(15, 3.5f, 9));
    long long allocations = 0;
    long long updates = 0;
    for (auto _ : state) {
      if (scene.getTransitionTarget() == nullptr) scene.startCameraTransition(&there);
      allocations += KorvaneBench::countAllocations([&] { scene.update(); });
      ++updates;
    }
    state.counters["allocations_per_update"] =
        static_cast<double>(allocations) / static_cast<double>(updates);
    state.counters["goal_us"] = 20;
    if (allocations != 0) state.SkipWithError("the scene's update allocated");
  }
  Vrell::Game::Renderer::replaceInstance(nullptr);
  Shared::Platform::RuntimeFlags::headless = false;
}
BENCHMARK(BM_MenuBackgroundUpdate)->Unit(benchmark::kMicrosecond);

// A screen that draws nothing of its own: the frame is the main menu's.
class EmptyScreen : public Vrell::Game::MenuState {
 public:
  EmptyScreen(Vrell::Game::Program *program, Vrell::Game::MainMenu *mainMenu)
      : MenuState(program, mainMenu, "root") {}
  void mouseClick(int, int, int) override {}
  void mouseMove(int, int, const Shared::Platform::MouseState *) override {}
  void render() override {}
};

class Window : public Shared::Platform::WindowGl {
 public:
  Window() : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()) {}
};

// The main menu's frame, with the scene's rain falling, against the renderer drawing only the
// scene from the same camera: clear, 3D set-up, scene, particles and swap.
void BM_MenuFrameAgainstSceneAlone(benchmark::State &state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  menuSettings();
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
  Shared::Platform::RuntimeFlags::headless = false;
  Shared::PlatformCommon::setFullScreenFlag(false);
  Vrell::Game::Metrics::reload(frameWidth, frameHeight);
  auto window = std::make_unique<Window>();
  window->setText("menu frame");
  window->setSize(frameWidth, frameHeight);
  window->create();
  window->initGl(32, 24, 8, false, false, 0.0f);
  window->makeCurrentGl();
  auto renderer = std::make_unique<FrameRenderer>();
  Vrell::Game::Renderer::replaceInstance(renderer.get());
  {
    Vrell::Game::Program program;
    renderer->setProgram(&program);
    renderer->init();
    auto menu = std::make_unique<Vrell::Game::MainMenu>(&program);
    menu->init();
    menu->setState(new EmptyScreen(&program, menu.get()));
    for (int i = 0; i < 100; ++i) menu->update();
    const Vrell::Game::MenuBackground *scene = menu->getScene();
    KorvaneBench::compareInterleaved(
        state, 20, [&] { menu->render(); },
        [&] {
          renderer->clearBuffers();
          renderer->reset3dMenu();
          renderer->clearZBuffer();
          renderer->loadCameraMatrix(scene->getCamera());
          renderer->renderMenuBackground(scene);
          renderer->renderParticleManager(rsMenu);
          renderer->swapBuffers();
        });
    menu.reset();
    renderer->end();
  }
  Vrell::Game::Renderer::replaceInstance(nullptr);
  renderer.reset();
  window.reset();
  SDL_Quit();
}
BENCHMARK(BM_MenuFrameAgainstSceneAlone)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
