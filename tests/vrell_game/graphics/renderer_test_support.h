// What the renderer's tests share: a renderer built as the game builds its own, with its members
// in reach; a stand-in for the OpenGL driver's answers; the game settings swapped for a pair of
// files of the test's own; and the program shell the renderer's settings reader asks for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/metrics.h"
#include "graphics/gl/context_gl.h"
#include "graphics/gl/driver_queries.h"
#include "graphics/graphics_interface.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window_gl.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/test_support.h"

namespace RendererTest {

// An error's text without the stack trace that the program's errors carry.
inline std::string withoutTrace(const std::string &text) {
  return text.substr(0, text.find("\nStack Trace:"));
}

// A core data whose water-splash texture is the test's.
class SplashCoreData : public KorvaneTest::TestCoreData {
 public:
  explicit SplashCoreData(Shared::Graphics::Texture2D *splash) {
    waterSplashTexture = splash;
    replaceInstance(this);
  }
  ~SplashCoreData() override { replaceInstance(nullptr); }
};

class TestRenderer : public Vrell::Game::Renderer {
 public:
  TestRenderer() = default;

  using Renderer::getFontManager;
  using Renderer::getModelManager;
  using Renderer::getModelRenderer;
  using Renderer::getParticleManager;
  using Renderer::getSaveScreenShotThread;
  using Renderer::getShadowMapFrame;
  using Renderer::getShadowMapHandle;
  using Renderer::getShadowMapMatrix;
  using Renderer::getShadows;
  using Renderer::getTextureManager;
};

// Answers as a driver of the test's choosing; installed for its lifetime. Extensions keep the
// driver's table with its forced answers (setGlExtensionSupportOverride).
class FakeDriver : public Shared::Graphics::Gl::DriverQueries {
 public:
  FakeDriver() { DriverQueries::replaceInstance(this); }
  ~FakeDriver() override { DriverQueries::replaceInstance(nullptr); }

  bool hasActiveTexture() const override { return activeTexture; }
  bool isVersionSupported(const char *name) const override { return versions.count(name) != 0; }
  const char *getVersion() const override { return version; }
  const char *getRenderer() const override { return renderer; }
  const char *getVendor() const override { return vendor; }
  const char *getExtensions() const override { return extensions; }
  const char *getPlatformExtensions() const override { return platformExtensions; }
  int getMaxLights() const override { return maxLights; }
  int getMaxTextureSize() const override { return maxTextureSize; }
  int getMaxTextureUnits() const override { return textureUnits; }
  int getModelviewStackDepth() const override { return modelviewStack; }
  int getProjectionStackDepth() const override { return projectionStack; }

  bool activeTexture = true;
  std::set<std::string> versions{"GL_VERSION_1_3", "GL_VERSION_1_4"};
  const char *version = "2.1 Fake";
  const char *renderer = "Fake Rasteriser";
  const char *vendor = "Fake Vendor";
  const char *extensions = "GL_ARB_multitexture";
  const char *platformExtensions = "";
  int maxLights = 8;
  int maxTextureSize = 4096;
  int textureUnits = 4;
  int modelviewStack = 32;
  int projectionStack = 4;
};

// The registered game settings replaced, for one test, by a fresh pair of files under the
// scratch folder: the renderer's settings without the keys left out, then the extra lines. The
// registered files come back at the end; the temporary overrides stay as they are throughout.
class SwappedSettings {
 public:
  explicit SwappedSettings(const std::string &name, const std::set<std::string> &without = {},
                           const std::string &extra = "")
      : registered(KorvaneTest::registeredGameSettings()), saved(registered) {
    const std::string folder = KorvaneTest::scratchDir() + "settings/" + name + "/";
    std::string lines = "UserData_Root=" + folder + "user/\n";
    std::istringstream renderer(KorvaneTest::rendererSettings() + extra);
    std::set<std::string> given;
    std::vector<std::string> all;
    for (std::string line; std::getline(renderer, line);) all.push_back(line);
    // The later of two lines for a key wins: the extra lines replace the renderer's.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      const std::string key = it->substr(0, it->find('='));
      if (without.count(key) != 0 || !given.insert(key).second) continue;
      lines = *it + "\n" + lines;
    }
    mainPath = KorvaneTest::writeFile(folder + "vrell.ini", lines);
    userPath = folder + "user/vrelluser.ini";
    KorvaneTest::writeFile(userPath, "");
    registered = Vrell::Game::Config({Vrell::Game::cfgMainGame, Vrell::Game::cfgUserGame},
                                     {mainPath, "vrelluser.ini"}, {true, false});
  }
  ~SwappedSettings() { registered = saved; }
  SwappedSettings(const SwappedSettings &) = delete;
  SwappedSettings &operator=(const SwappedSettings &) = delete;

  std::string mainPath;
  std::string userPath;

 private:
  Vrell::Game::Config &registered;
  Vrell::Game::Config saved;
};

// A renderer of the test's, installed as the game's for the test, with the program shell that
// its settings reader needs; the shell is deleted while the test's renderer is still installed,
// since it ends the renderer on its way.
class RendererFixture : public testing::Test {
 protected:
  // The real screen, in pixels.
  void useScreen(int width, int height) {
    Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
    config.setInt("ScreenWidth", width, true);
    config.setInt("ScreenHeight", height, true);
    Vrell::Game::Metrics::reload(width, height);
  }
  void SetUp() override { useScreen(1000, 750); }
  void makeRenderer(bool headless) {
    Shared::Platform::RuntimeFlags::headless = headless;
    renderer = std::make_unique<TestRenderer>();
    Vrell::Game::Renderer::replaceInstance(renderer.get());
    program = std::make_unique<Vrell::Game::Program>();
    renderer->setProgram(program.get());
  }
  void TearDown() override {
    program.reset();
    Vrell::Game::Renderer::replaceInstance(nullptr);
    renderer.reset();
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
  }

  std::unique_ptr<TestRenderer> renderer;
  std::unique_ptr<Vrell::Game::Program> program;
};

// A window of the real screen's size with its OpenGL context, made before the renderer, as the
// program makes them; for the tests that run under a display.
class RendererDisplayFixture : public RendererFixture {
 protected:
  void openWindow(int width, int height, const char *title) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    useScreen(width, height);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
    Shared::Platform::RuntimeFlags::headless = false;
    Shared::PlatformCommon::setFullScreenFlag(false);
    window = std::make_unique<TestWindow>();
    window->setText(title);
    window->setSize(width, height);
    window->create();
    window->initGl(32, 24, 8, false, false, 0.0f);
    window->makeCurrentGl();
    KorvaneTest::keepGlDriverLoaded();
  }
  void TearDown() override {
    RendererFixture::TearDown();
    window.reset();
    SDL_Quit();
  }

  class TestWindow : public Shared::Platform::WindowGl {
   public:
    TestWindow() : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()) {}
  };
  std::unique_ptr<TestWindow> window;
};

}  // namespace RendererTest
