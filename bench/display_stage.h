// What the display benchmarks share: a window under a display (xvfb-run with Mesa's llvmpipe),
// the game's renderer replaced by the benchmark's own, a program and the renderer tests' world
// scene, made once for the program. Without a display there is no stage and each benchmark says
// so and measures nothing.
#pragma once

#include <GL/glew.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "global/config.h"
#include "global/metrics.h"
#include "graphics/gl/context_gl.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"
#include "util/properties.h"
#include "vrell_game/graphics/world_scene_support.h"

namespace KorvaneBench {

// The view both display benchmarks measure: 800 x 600 over 64 x 64 surface cells, which are
// 128 x 128 map cells.
constexpr int stageWidth = 800;
constexpr int stageHeight = 600;
constexpr int stageSurfaceCells = 64;

// The stage hands the scene the renderer's texture manager, which the game keeps protected.
class StageRenderer : public Vrell::Game::Renderer {
 public:
  using Renderer::getTextureManager;
};

// The window, renderer and scene of a display benchmark. Stage is the benchmark's class derived
// from this one, whose constructor fills the scene; RendererType derives from the game's renderer.
template <class Stage, class RendererType>
class DisplayStage {
 public:
  struct Options {
    std::string name;  // of the scratch folder
    std::string title;
    int width = stageWidth;
    int height = stageHeight;
    int surfaceCells = stageSurfaceCells;
    // Settings lines of the benchmark's own, added to the shared ones.
    std::string settings;
  };

  // The one stage of the program, or none without a display.
  static Stage *get() {
    static std::unique_ptr<Stage> stage = [] {
      std::unique_ptr<Stage> made;
      if (std::getenv("DISPLAY") != nullptr) made.reset(new Stage());
      return made;
    }();
    return stage.get();
  }
  // False, with the benchmark marked skipped, when there is no display.
  static bool ready(benchmark::State &state) {
    if (get() != nullptr) return true;
    state.SkipWithError("needs a display: run under xvfb-run");
    return false;
  }

  virtual ~DisplayStage() {
    renderer->endGame(true);
    scene.reset();
    program.reset();
    Vrell::Game::Renderer::replaceInstance(nullptr);
    renderer.reset();
    window.reset();
    SDL_Quit();
  }
  DisplayStage(const DisplayStage &) = delete;
  DisplayStage &operator=(const DisplayStage &) = delete;

  // The match's and the renderer's frame rates at 60, so that no frame is drawn in its reduced
  // form while the benchmark measures.
  void goodFrameRate() {
    scene->lastRenderFps = 60;
    for (int i = 0; i < 60; ++i) renderer->setLastRenderFps(60);
  }

  // Made once the settings they read exist.
  std::unique_ptr<RendererType> renderer;
  std::unique_ptr<WorldSceneTest::WorldScene> scene;

 protected:
  explicit DisplayStage(const Options &options) : folder(options.name) {
    writeSettings(options);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    Shared::Platform::RuntimeFlags::headless = false;
    Shared::PlatformCommon::setFullScreenFlag(false);
    Vrell::Game::Metrics::reload(options.width, options.height);
    window = std::make_unique<Window>();
    window->setText(options.title);
    window->setSize(options.width, options.height);
    window->create();
    window->initGl(32, 24, 8, false, false, 0.0f);
    window->makeCurrentGl();

    renderer = std::make_unique<RendererType>();
    Vrell::Game::Renderer::replaceInstance(renderer.get());
    program = std::make_unique<Vrell::Game::Program>();
    renderer->setProgram(program.get());
    renderer->init();
    scene = std::make_unique<WorldSceneTest::WorldScene>(
        *renderer, renderer->getTextureManager(Shared::Graphics::rsGame),
        folder.file("scene") + "/", options.surfaceCells, options.surfaceCells);
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
  }

  ScratchDir folder;

 private:
  class Window : public Shared::Platform::WindowGl {
   public:
    Window() : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()) {}
  };

  // The settings file of the benchmark's user folder, loaded into the game's configuration.
  void writeSettings(const Options &options) {
    const std::string root = folder.file("settings") + "/";
    std::filesystem::create_directories(root + "user");
    std::ofstream(root + "vrell.ini")
        << "UserData_Root=" << root << "user/\n"
        << "ScreenWidth=" << options.width << "\nScreenHeight=" << options.height << "\n"
        << "FactorySound=None\nSoundStaticBuffers=8\nSoundStreamingBuffers=4\n"
        << "SoundVolumeFx=80\nSoundVolumeMusic=90\nSoundVolumeAmbient=80\n"
        << worldSettings
        // The scene's tileset is loaded without its water texture: the water is flat.
        << "FactoryGraphics=OpenGL\nConsoleMaxLines=10\nConsoleMaxLinesStored=200\n"
           "ConsoleTimeout=20\nMaxLights=4\n"
           "FocusArrows=true\nTextures3D=false\nShadows=Disabled\nFilter=Bilinear\n"
           "FilterMaxAnisotropy=1\nCheckGlCaps=false\nFirstTime=false\n"
        << options.settings;
    Shared::Util::Properties::setApplicationPath(root + "korvane");
    Vrell::Game::Config::getInstance();
    Shared::Util::Properties::setApplicationPath("");
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<Vrell::Game::Program> program;
};

}  // namespace KorvaneBench
