// The renderer without a display: headless construction and resources, its settings, the
// conversions of its setting texts, the frame-rate bookkeeping, the sun and moon, and what it
// makes of the OpenGL driver's answers.
#include "graphics/renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "global/lang.h"
#include "graphics/context.h"
#include "graphics/font_manager.h"
#include "graphics/game_particle.h"
#include "graphics/gl/opengl.h"
#include "graphics/model_manager.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "graphics/text_renderer.h"
#include "graphics/texture_manager.h"
#include "renderer_test_support.h"
#include "util/properties.h"

using RendererTest::FakeDriver;
using RendererTest::RendererFixture;
using RendererTest::SwappedSettings;
using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::rsMenu;
using Shared::Platform::RuntimeFlags;
using testing::HasSubstr;
using testing::StartsWith;
using Vrell::Game::GraphicMessageBox;
using Vrell::Game::Renderer;

namespace {

// The text of any error the action raises (the settings store raises std::runtime_error), or
// "(no error)".
std::string errorText(const std::function<void()> &action) {
  // The action's error becomes a plain text, so tables of cases can hold success and failure in
  // one column. Only errors derived from std::exception are caught; others pass through.
  try {
    action();
  } catch (const std::exception &e) {
    return RendererTest::withoutTrace(e.what());
  }
  return "(no error)";
}

constexpr Shared::Graphics::ResourceScope allScopes[] = {rsGlobal, rsMenu, rsGame};

// Without a font the renderer reports a shown message box on standard error, once per showing.
class BoxRenderer : public Renderer {
 public:
  // The StandIn tag picks a constructor that takes no program, so the message box path can be
  // tested without the rest of the renderer's set-up.
  BoxRenderer() : Renderer(StandIn{}) {}
};

class RendererBox : public testing::Test {
 protected:
  void SetUp() override {
    Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
    config.setString("ScreenWidth", "1000", true);
    config.setString("ScreenHeight", "750", true);
    // The flag is global and the report depends on it, so it is set here and put back after each
    // test, one of which turns it on.
    RuntimeFlags::headless = false;
    box.init("Ok");
    box.setText("Sound System could not be initialized!");
  }
  void TearDown() override { RuntimeFlags::headless = false; }

  // One frame that draws the box (or not) and presents; what it wrote to standard error.
  std::string frame(bool drawBox) {
    // The capture spans both drawing and presenting, so text written by either is returned.
    // Reading it ends the capture, and each frame starts with an empty one.
    testing::internal::CaptureStderr();
    if (drawBox) renderer.renderMessageBox(&box);
    // Presenting closes the frame. This is how the renderer can tell a box drawn in successive
    // frames, which is one showing, from a box that was left out for a frame.
    renderer.swapBuffers();
    return testing::internal::GetCapturedStderr();
  }

  BoxRenderer renderer;
  GraphicMessageBox box;
};

TEST_F(RendererBox, AShownBoxIsReportedOncePerShowingAndAgainWhenItsTextChanges) {
  const std::string text = "Sound System could not be initialized!\n";
  box.setVisible(false);
  // A hidden box must not count as a showing either, or the first visible frame below would stay
  // silent.
  EXPECT_EQ(frame(true), "") << "a hidden box is not drawn";
  box.setVisible(true);
  EXPECT_EQ(frame(true), text);
  EXPECT_EQ(frame(true), "");
  EXPECT_EQ(frame(true), "");
  // This frame leaves the box out and so ends the showing; the next drawing reports the unchanged
  // text again.
  EXPECT_EQ(frame(false), "");
  EXPECT_EQ(frame(true), text) << "shown again after a frame without it";
  // A change during a showing is reported at once and in full, with the header on a line of its
  // own before the text.
  box.setHeader("Warning");
  EXPECT_EQ(frame(true), "Warning\n" + text);
  box.setText("another text");
  EXPECT_EQ(frame(true), "Warning\nanother text\n");
}

TEST_F(RendererBox, HeadlessNothingIsReported) {
  // The box is visible and has a new text, so only the headless flag can keep it silent.
  RuntimeFlags::headless = true;
  box.setVisible(true);
  box.setText("headless text");
  EXPECT_EQ(frame(true), "");
}

class HeadlessRenderer : public RendererFixture {};

// Counts presented frames and does nothing else, so a test can make it the current context without
// a window.
class SwapCountingContext : public Shared::Graphics::Context {
 public:
  void init() override {}
  void end() override {}
  void reset() override {}
  void makeCurrent() override {}
  void swapBuffers() override { ++swaps; }
  int swaps = 0;
};

TEST_F(HeadlessRenderer, HasThreeParticleManagersAndNothingElse) {
  makeRenderer(true);
  EXPECT_FALSE(Renderer::isEnded());
  EXPECT_EQ(renderer->getModelRenderer(), nullptr);
  EXPECT_EQ(renderer->getSaveScreenShotThread(), nullptr) << "no screenshot thread";
  for (auto scope : allScopes) {
    SCOPED_TRACE(scope);
    EXPECT_EQ(renderer->getModelManager(scope), nullptr);
    EXPECT_EQ(renderer->getTextureManager(scope), nullptr);
    EXPECT_EQ(renderer->getFontManager(scope), nullptr);
    // The particle managers are the one kind of manager that exists without graphics; the tests
    // below manage and end particle systems through them.
    EXPECT_NE(renderer->getParticleManager(scope), nullptr);
    EXPECT_EQ(renderer->newTexture2D(scope), nullptr);
    EXPECT_EQ(renderer->newTexture3D(scope), nullptr);
    EXPECT_EQ(renderer->newModel(scope), nullptr);
    EXPECT_EQ(renderer->newFont(scope), nullptr);
    EXPECT_EQ(renderer->newFont3D(scope), nullptr);
  }
  // Neither touches OpenGL, which a headless program has not set up: not even a context that
  // is current presents a frame.
  SwapCountingContext context;
  Shared::Graphics::GraphicsInterface::getInstance().setCurrentContext(&context);
  renderer->swapBuffers();
  // The same renderer presents once the flag is off, so the flag is read at each call and not
  // fixed when the renderer is made.
  RuntimeFlags::headless = false;
  renderer->swapBuffers();
  RuntimeFlags::headless = true;
  // The context is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  Shared::Graphics::GraphicsInterface::getInstance().setCurrentContext(nullptr);
  EXPECT_EQ(context.swaps, 1) << "only the frame presented with graphics";
  renderer->renderParticleManager(rsGame);
  renderer->reset2d();
  renderer->reset3d();
  EXPECT_EQ(renderer->getGlInfo(), "");
  EXPECT_EQ(renderer->getGlMoreInfo(), "");
}

TEST_F(HeadlessRenderer, InitReadsTheSettingsAndStopsAndEndRunsOnce) {
  // The two keys are taken out of the settings. As neither has a default, reading one would raise
  // an error, so a quiet init shows that it stops before the driver checks when headless.
  SwappedSettings settings("headless-init", {"CheckGlCaps", "FirstTime"}, "Shadows=Projected\n");
  makeRenderer(true);
  renderer->init();
  EXPECT_EQ(renderer->getShadows(), Renderer::sProjected);

  renderer->end();
  EXPECT_TRUE(Renderer::isEnded());
  // This system is added after the first end. If the second end did its work again, the system
  // would be gone from its manager afterwards.
  auto *late = new Shared::Graphics::FireParticleSystem(1);
  renderer->manageParticleSystem(late, rsGlobal);
  renderer->end();
  EXPECT_TRUE(renderer->validateParticleSystemStillExists(late, rsGlobal))
      << "a second end does the work of the first no more";
}

// What the particle managers of the scopes hold beyond their own tests: unit systems cleaned up
// on request, and every system of a scope ended with it.
TEST_F(HeadlessRenderer, ParticleSystemsEndWithTheirScopes) {
  makeRenderer(true);
  auto *menuSystem = new Shared::Graphics::FireParticleSystem(1);
  auto *kept = new Shared::Graphics::FireParticleSystem(1);
  auto *unitSystem = new Shared::Graphics::UnitParticleSystem(1);
  renderer->manageParticleSystem(menuSystem, rsMenu);
  renderer->manageParticleSystem(kept, rsGame);
  renderer->manageParticleSystem(unitSystem, rsGame);
  std::vector<Shared::Graphics::UnitParticleSystem *> units{unitSystem};
  // The list is passed by reference and emptied, so the caller keeps no pointers to systems that
  // have been cleaned up.
  renderer->cleanupUnitParticleSystems(units, rsGame);
  EXPECT_TRUE(units.empty());
  EXPECT_FALSE(renderer->validateParticleSystemStillExists(unitSystem, rsGame));

  // Only the menu's systems end here. The one in the game scope is still found after the next
  // step.
  renderer->endMenu();
  EXPECT_EQ(renderer->getParticleManager(rsMenu)->getParticleSystemCount(), 0);
  // The argument decides: false keeps the game's particle systems, true ends them as well.
  renderer->endGame(false);
  EXPECT_TRUE(renderer->validateParticleSystemStillExists(kept, rsGame)) << "kept for a restart";
  renderer->endGame(true);
  EXPECT_EQ(renderer->getParticleManager(rsGame)->getParticleSystemCount(), 0);
}

// Every renderer setting without a built-in default, with the operation that reads it; a key
// missing from both files stops that operation with the settings store's error.
class RendererSettings : public RendererFixture {};

TEST_F(RendererSettings, EachKeyWithoutADefaultMustBeThere) {
  struct Case {
    const char *key;
    // Further settings lines that bring the operation to the point where it reads the key. The
    // shadow keys, for example, are read only when Shadows names a mode that uses them.
    const char *extra;
    // False for the keys that are read only after the headless stop in init.
    bool headless;
  };
  const Case cases[] = {
      {"ConsoleMaxLines", "", true},
      {"FactoryGraphics", "", true},
      {"MaxLights", "", true},
      {"PhotoMode", "", true},
      {"FocusArrows", "", true},
      {"Textures3D", "", true},
      {"Shadows", "", true},
      {"Filter", "", true},
      {"FilterMaxAnisotropy", "", true},
      {"ShadowTextureSize", "Shadows=Projected\n", true},
      {"ShadowFrameSkip", "Shadows=ShadowMapping\n", true},
      {"ShadowAlpha", "Shadows=Projected\n", true},
      // Read only with graphics; the driver's answers pass the check before FirstTime.
      {"CheckGlCaps", "", false},
      {"FirstTime", "CheckGlCaps=false\n", false},
  };
  // Made once before the loop, so it is there for the cases that run with graphics and outlives
  // each of their renderers.
  FakeDriver driver;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // The settings are swapped before the renderer is made, because its construction may already
    // read some of the keys.
    SwappedSettings settings(std::string("missing-") + c.key, {c.key}, c.extra);
    // Construction and init share one action, so the error is caught whichever of them reads the
    // missing key.
    const std::string error = errorText([&] {
      makeRenderer(c.headless);
      renderer->init();
    });
    EXPECT_THAT(error, HasSubstr(std::string("Value not found in propertyMap: ") + c.key +
                                 ", loaded from: " + settings.mainPath));
    // Called by hand so that each case starts without a renderer, and while this case's settings
    // are still in force. The test framework calls it once more at the end, so the fixture's
    // TearDown has to bear being run twice.
    TearDown();
  }
}

TEST_F(RendererSettings, ShadowSettingsAreReadOnlyForProjectedAndMappedShadows) {
  // The mode is matched exactly: a lower-case "projected" and an empty text both count as
  // disabled, so the three missing keys are never asked for.
  for (const char *mode : {"Disabled", "projected", ""}) {
    SCOPED_TRACE(mode);
    SwappedSettings settings("no-shadow-keys",
                             {"ShadowTextureSize", "ShadowFrameSkip", "ShadowAlpha"},
                             std::string("Shadows=") + mode + "\n");
    makeRenderer(true);
    EXPECT_EQ(errorText([&] { renderer->loadConfig(); }), "(no error)");
    EXPECT_EQ(renderer->getShadows(), Renderer::sDisabled);
    TearDown();
  }
}

TEST_F(RendererSettings, TheSettingsReaderNeedsTheProgramAndAKnownFilter) {
  makeRenderer(true);
  // Loading the settings refuses to start without a program. The program is put back right after,
  // or the filter check below would meet the same error.
  renderer->setProgram(nullptr);
  EXPECT_EQ(errorText([&] { renderer->loadConfig(); }), "this->program == NULL");
  renderer->setProgram(program.get());

  // Both settings sit in the same file, and the bad filter is refused before the shadow mode is
  // taken over. That is why the mode is still disabled although the file asks for Projected.
  SwappedSettings settings("bad-filter", {}, "Filter=bilinear\nShadows=Projected\n");
  EXPECT_EQ(errorText([&] { renderer->loadConfig(); }),
            "Error converting from string to FilterType, found: bilinear");
  EXPECT_EQ(renderer->getShadows(), Renderer::sDisabled) << "a refused setting changes nothing";
}

TEST_F(RendererSettings, TheShippedSettingsHoldEveryKeyWithoutADefault) {
  // The shipped file is read on its own and not through the program's settings, so no other file
  // can fill a gap in it.
  Shared::Util::Properties shipped;
  shipped.load(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini", true);
  // These are the same fourteen keys as in the table of missing keys above; a key added to one
  // belongs in the other.
  for (const char *key :
       {"ConsoleMaxLines", "FactoryGraphics", "MaxLights", "PhotoMode", "FocusArrows", "Textures3D",
        "Shadows", "ShadowTextureSize", "ShadowFrameSkip", "ShadowAlpha", "Filter",
        "FilterMaxAnisotropy", "CheckGlCaps", "FirstTime"}) {
    EXPECT_TRUE(shipped.hasString(key)) << key;
  }
  // An unknown spelling would become sDisabled and come back as "Disabled", so getting the same
  // text back proves that the shipped mode is spelled exactly right.
  EXPECT_EQ(Renderer::shadowsToStr(Renderer::strToShadows(shipped.getString("Shadows"))),
            shipped.getString("Shadows"));
  EXPECT_EQ(errorText([&] { Renderer::strToTextureFilter(shipped.getString("Filter")); }),
            "(no error)");
}

TEST(RendererSettingTexts, ShadowModesAndTextureFilters) {
  struct ShadowCase {
    const char *text;
    Renderer::Shadows mode;
  };
  // Case and a trailing space matter, and any text that does not match means disabled without an
  // error.
  for (const ShadowCase &c :
       {ShadowCase{"Disabled", Renderer::sDisabled}, ShadowCase{"Projected", Renderer::sProjected},
        ShadowCase{"ShadowMapping", Renderer::sShadowMapping},
        ShadowCase{"projected", Renderer::sDisabled}, ShadowCase{"", Renderer::sDisabled},
        ShadowCase{"Projected ", Renderer::sDisabled}}) {
    EXPECT_EQ(Renderer::strToShadows(c.text), c.mode) << c.text;
  }
  EXPECT_EQ(Renderer::shadowsToStr(0), "Disabled");
  EXPECT_EQ(Renderer::shadowsToStr(1), "Projected");
  EXPECT_EQ(Renderer::shadowsToStr(2), "ShadowMapping");
  // Numbers outside 0 to 2 give an empty text and not an error.
  EXPECT_EQ(Renderer::shadowsToStr(3), "");
  EXPECT_EQ(Renderer::shadowsToStr(-1), "");

  EXPECT_EQ(Renderer::strToTextureFilter("Bilinear"), Shared::Graphics::Texture::filterBilinear);
  EXPECT_EQ(Renderer::strToTextureFilter("Trilinear"), Shared::Graphics::Texture::filterTrilinear);
  // Unlike a shadow mode, an unknown filter is refused: there is no filter to fall back to, and
  // the message repeats the text that was found.
  for (const char *text : {"trilinear", "", "Anisotropic"}) {
    EXPECT_EQ(errorText([&] { Renderer::strToTextureFilter(text); }),
              std::string("Error converting from string to FilterType, found: ") + text);
  }
}

// Records the calls of a text renderer.
class RecordingTextRenderer : public Shared::Graphics::TextRenderer2D {
 public:
  // Only the order of calls is kept. The arguments are ignored, which is why the tests can pass a
  // null font.
  void begin(Shared::Graphics::Font2D *) override { calls.push_back("begin"); }
  void render(const std::string &, float, float, bool, const Shared::Graphics::Vec3f *) override {
    calls.push_back("render");
  }
  void end() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

TEST(TextRendererBracket, EndsItsRendererOnceWhenEndedOrLeftAndAlsoOnAnError) {
  RecordingTextRenderer text;
  {
    // The bracket calls begin when it is made, so the first recorded call comes from this line.
    Vrell::Game::TextRendererBracket bracket(&text, nullptr);
    text.render("a", 0, 0, false, nullptr);
    // The bracket is ended by hand and then leaves its scope. Its destructor must notice this,
    // since a second "end" would show up in the list below.
    bracket.end();
  }
  EXPECT_EQ(text.calls, (std::vector<std::string>{"begin", "render", "end"}));
  text.calls.clear();
  // The error unwinds the block, so the bracket's destructor runs before the error is caught and
  // still records the end.
  EXPECT_THROW(
      {
        Vrell::Game::TextRendererBracket bracket(&text, nullptr);
        throw std::runtime_error("while drawing");
      },
      std::runtime_error);
  EXPECT_EQ(text.calls, (std::vector<std::string>{"begin", "end"}));
  {
    // A bracket around no renderer must neither begin nor end anything. The cast gives the null a
    // type, so that the constructor for a 2D renderer is chosen.
    Vrell::Game::TextRendererBracket none(static_cast<Shared::Graphics::TextRenderer2D *>(nullptr),
                                          nullptr);
  }
}

class StandInRenderer : public Renderer {
 public:
  // Made without a program or display, which is enough here because the frame-rate bookkeeping
  // lives in the object itself.
  StandInRenderer() : Renderer(StandIn{}) {}
};

// The smoothed rate is (smoothed × 15 + fps) / 16, so a first rate of 16 × r smooths to r.
TEST(RendererFrameRate, ShadowsGoOffAtOrBelow15AndComeBackAtOrAbove25) {
  struct Bound {
    int first;
    // A negative value means that no second rate is given.
    int second;
    float smoothed;
    bool off;
  };
  // From 15 (shadows off): (225 + 175) / 16 = 25 brings them back, (225 + 159) / 16 = 24 not.
  for (const Bound b : {Bound{240, -1, 15.0f, true}, Bound{256, -1, 16.0f, false},
                        Bound{240, 175, 25.0f, false}, Bound{240, 159, 24.0f, true}}) {
    StandInRenderer renderer;
    // The last rate starts at 15 before any frame, while the smoothed one starts at 0: only then
    // does a first rate of 240 give (0 × 15 + 240) / 16 = 15.
    EXPECT_EQ(renderer.getLastRenderFps(), 15);
    renderer.setLastRenderFps(b.first);
    if (b.second >= 0) renderer.setLastRenderFps(b.second);
    // These values can be compared exactly, because dividing small whole numbers by 16 leaves no
    // rounding error in a float.
    EXPECT_EQ(renderer.getSmoothedRenderFps(), b.smoothed);
    // The two bounds differ on purpose of the rule under test: between them the earlier state
    // holds. After 240 the shadows are off, and a smoothed 24 keeps them off, while 256 alone
    // gives 16 and never turns them off.
    EXPECT_EQ(renderer.getShadowsOffDueToMinRender(), b.off) << b.first << " " << b.second;
  }

  // A steady 20 leaves the state as it is, whichever way it came.
  StandInRenderer renderer;
  auto settle = [&](int fps) {
    // Each call leaves 15/16 of the distance to the target, so after 400 calls practically nothing
    // of the previous rate remains and the order of the steps does not blur the result.
    for (int i = 0; i < 400; ++i) renderer.setLastRenderFps(fps);
  };
  struct Step {
    int fps;
    bool off;
  };
  // The first step climbs from 0, so the shadows go off on the way and return once the smoothed
  // rate reaches 25. The steady 20 then follows once from the shadows being on, once from off and
  // once more from on, and keeps each state.
  for (const Step s : {Step{30, false}, Step{20, false}, Step{10, true}, Step{20, true},
                       Step{30, false}, Step{20, false}}) {
    settle(s.fps);
    EXPECT_EQ(renderer.getShadowsOffDueToMinRender(), s.off) << s.fps;
  }
  EXPECT_EQ(renderer.getLastRenderFps(), 20);
}

TEST(RendererSunAndMoon, AnglesOfTheTimeOfDay) {
  // The angles are held between these two bounds, so neither sun nor moon comes closer to the
  // horizon than pi/8.
  const float lower = 0.39269906f;  // pi/8
  const float upper = 2.7488935f;   // 7 pi/8
  const float half = 1.5707963f;    // pi/2, of pi = 3.1415925
  const float quarter = 0.78539813f;
  struct Case {
    float time;
    float sun;
    float moon;
  };
  // The sun's values follow (time - 6) / 12 × pi within the bounds: 9 gives pi/4, 12 gives pi/2,
  // and 6 gives 0, raised to pi/8. The moon sinks through the night: 21 gives 3 pi/4, 0 gives
  // pi/2, 3 gives pi/4 and 5.9 the lower bound. At 6 it jumps to the upper bound, where it is at
  // 9, 12 and 18 as well.
  for (const Case c :
       {Case{12.0f, half, upper}, Case{3.0f, lower, quarter}, Case{21.0f, upper, 2.3561945f},
        Case{0.0f, lower, half}, Case{18.0f, upper, upper}, Case{6.0f, lower, upper},
        Case{5.9f, lower, lower}, Case{9.0f, quarter, upper}}) {
    EXPECT_EQ(Renderer::computeSunAngle(c.time), c.sun) << c.time;
    EXPECT_EQ(Renderer::computeMoonAngle(c.time), c.moon) << c.time;
  }
}

// What the renderer makes of a driver's answers.
class RendererCapabilities : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    makeRenderer(false);
    // The overrides replace the driver's answer for one extension. All three start as unsupported,
    // so a test that relies on one has to grant it, and the result does not hang on the machine.
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_ARB_texture_env_crossbar", false);
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_ARB_shadow", false);
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_EXT_texture3D", false);
  }

  // As a member it exists before SetUp runs, so the renderer made there already meets the fake
  // driver.
  FakeDriver driver;
};

TEST_F(RendererCapabilities, TheVersionChecks) {
  // The start of two of the expected errors; the quoted version is the driver's own text.
  const std::string versionLine = "Your system supports OpenGL version \"1.2 Fake\"\n";
  driver.version = "1.2 Fake";
  struct Case {
    bool activeTexture;
    std::set<std::string> versions;
    bool crossbar;
    std::string error;
  };
  // Version 1.4 makes up for a missing crossbar extension, while 1.3 alone needs it. Without 1.3
  // the version itself is refused, and without glActiveTexture even a driver that claims 1.4 is.
  const Case cases[] = {
      {true, {"GL_VERSION_1_3", "GL_VERSION_1_4"}, false, "(no error)"},
      {true, {"GL_VERSION_1_3"}, true, "(no error)"},
      {true,
       {"GL_VERSION_1_3"},
       false,
       "OpenGL extension not supported: GL_ARB_texture_env_crossbar, required for Korvane"},
      {true,
       {},
       true,
       versionLine +
           "Korvane needs at least version 1.3 to work\nYou may solve this problem by installing "
           "your latest video card drivers"},
      {false,
       {"GL_VERSION_1_3", "GL_VERSION_1_4"},
       true,
       versionLine + "Korvane needs a version that supports\nglActiveTexture (OpenGL 1.3) or the "
                     "ARB_multitexture extension."},
  };
  // One renderer serves all cases, so the check has to ask the driver again at each call; a
  // remembered answer would repeat the first result.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    driver.activeTexture = c.activeTexture;
    driver.versions = c.versions;
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_ARB_texture_env_crossbar", c.crossbar);
    EXPECT_EQ(errorText([&] { renderer->checkGlCaps(); }), c.error);
  }
  // A driver may return no version text at all, and a question mark then takes its place. Only the
  // first line is compared, because the driver still lacks glActiveTexture from the last case and
  // either error could follow it.
  driver.version = nullptr;
  driver.versions = {};
  EXPECT_THAT(errorText([&] { renderer->checkGlCaps(); }),
              StartsWith("Your system supports OpenGL version \"?\"\n"));

  // The driver would still fail the check at this point, so the missing error shows that nothing
  // is asked when headless.
  RuntimeFlags::headless = true;
  EXPECT_EQ(errorText([&] { renderer->checkGlCaps(); }), "(no error)") << "nothing headless";
}

TEST_F(RendererCapabilities, InitRefusesADriverWithoutGlActiveTexture) {
  // The general capability check is switched off, so the error must come from init's own look at
  // glActiveTexture.
  SwappedSettings settings("no-active-texture", {}, "CheckGlCaps=false\n");
  driver.activeTexture = false;
  EXPECT_EQ(errorText([&] { renderer->init(); }),
            "Error: glActiveTexture == NULL\nglActiveTexture is only supported if the GL version "
            "is 1.3 or greater,\nor if the ARB_multitexture extension is supported!");
}

TEST_F(RendererCapabilities, TheShadowChecksAtGameStart) {
  struct Case {
    const char *shadows;
    int textureUnits;
    bool shadowExtension;
    std::string error;
  };
  const std::string units = "Your system doesn't support 3 texture units, required for shadows";
  // Both shadow modes need three texture units, but only ShadowMapping also needs the extension.
  // With shadows disabled even a driver with no units passes.
  const Case cases[] = {
      {"Projected", 2, true, units},
      {"ShadowMapping", 2, true, units},
      {"Disabled", 0, false, "(no error)"},
      {"Projected", 3, false, "(no error)"},
      {"ShadowMapping", 3, false,
       "OpenGL extension not supported: GL_ARB_shadow, required for Shadow Mapping"},
      {"ShadowMapping", 4, true, "(no error)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.shadows) + " " + std::to_string(c.textureUnits));
    SwappedSettings settings("optional-caps", {}, std::string("Shadows=") + c.shadows + "\n");
    // Loading the settings stores the shadow mode that the check below goes by, so it has to come
    // first in each case.
    renderer->loadConfig();
    driver.textureUnits = c.textureUnits;
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_ARB_shadow", c.shadowExtension);
    EXPECT_EQ(errorText([&] { renderer->checkGlOptionalCaps(); }), c.error);
  }
}

TEST_F(RendererCapabilities, FirstRunSettingsThatSuitTheDriver) {
  struct Case {
    const char *vendor;
    bool shadowExtension;
    bool textures3D;
    int textureUnits;
    const char *shadows;
    int maxLights;
  };
  // "ati" anywhere in the lower-cased vendor: NVIDIA's "Corporation" holds it too.
  const Case cases[] = {
      {"NVIDIA Corporation", true, true, 4, "ShadowMapping", 1},
      {"NVIDIA", true, false, 4, "ShadowMapping", 4},
      {"NVIDIA", false, true, 4, "Projected", 4},
      {"NVIDIA", true, true, 2, "Disabled", 4},
      {"ATI Technologies Inc.", true, true, 8, "Projected", 1},
      {"Mesa", false, false, 8, "Projected", 4},
      {"Mesa", true, true, 2, "Disabled", 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.textureUnits));
    // Both values are set beforehand so that a change shows: the filter must turn from Trilinear
    // to Bilinear, while the shadow texture size must stay.
    SwappedSettings settings("auto-config", {}, "Filter=Trilinear\nShadowTextureSize=1024\n");
    driver.vendor = c.vendor;
    driver.textureUnits = c.textureUnits;
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_ARB_shadow", c.shadowExtension);
    Shared::Graphics::Gl::setGlExtensionSupportOverride("GL_EXT_texture3D", c.textures3D);
    renderer->autoConfig();
    // The renderer writes its choices into the program's shared settings, so they are read back
    // from there and not from the renderer.
    const Vrell::Game::Config &config = Vrell::Game::Config::getInstance();
    EXPECT_EQ(config.getString("Shadows"), c.shadows);
    EXPECT_EQ(config.getInt("MaxLights"), c.maxLights);
    EXPECT_EQ(config.getBool("Textures3D"), c.textures3D);
    EXPECT_EQ(config.getString("Filter"), "Bilinear");
    EXPECT_EQ(config.getInt("ShadowTextureSize"), 1024) << "left as it was";
  }
}

class RendererInformation : public RendererCapabilities {
 protected:
  void SetUp() override {
    RendererCapabilities::SetUp();
    // The language files are looked up under the data path, so the path has to be set before the
    // language is loaded.
    KorvaneTest::setPathCache("data", std::string(KORVANE_SOURCE_DIR) + "/");
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
  }
  void TearDown() override {
    // One test switches to German. English is loaded again for the tests that follow, and this
    // must happen before the data path is cleared.
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    KorvaneTest::setPathCache("data", "");
    RendererCapabilities::TearDown();
  }
};

TEST_F(RendererInformation, TheDriverLineByLineWithAQuestionMarkForAMissingText) {
  // The driver returns no text for this one entry, which must neither stop the report nor drop its
  // line.
  driver.renderer = nullptr;
  EXPECT_EQ(renderer->getGlInfo(),
            "OpenGL information:\n"
            "   Version: 2.1 Fake\n"
            "   Renderer: ?\n"
            "   Vendor: Fake Vendor\n"
            "   Max lights: 8\n"
            "   Max texture size: 4096\n"
            "   Max texture units: 4\n"
            "   Model-view stack depth: 32\n"
            "   Projection stack depth: 4\n");
  EXPECT_EQ(renderer->getGlMoreInfo(),
            "OpenGL extensions:\n   GL_ARB_multitexture\n\nPlatform extensions:\n   ");

  // The labels are looked up at each call, so the same renderer answers in the new language. What
  // the driver says is left untranslated.
  Vrell::Game::Lang::getInstance().loadLanguage("deutsch", false);
  EXPECT_THAT(renderer->getGlInfo(), StartsWith("OpenGL-Informationen:\n   Version: 2.1 Fake\n"
                                                "   Renderer: ?\n   Hersteller: Fake Vendor\n"));
  EXPECT_THAT(renderer->getGlMoreInfo(), StartsWith("OpenGL-Erweiterungen:\n"));
}

TEST_F(RendererInformation, LongExtensionListsBreakAtTheFirstSpaceAfter120Characters) {
  struct Case {
    std::string list;
    std::string wrapped;
  };
  // A line breaks only at a space, so the 300 characters without one stay whole and break at the
  // first space after them. The new line starts with the three-space indent of the list.
  const std::string a120(120, 'a');
  const std::string b300(300, 'b');
  const Case cases[] = {
      // As the 121st character a space does not break the line; as the 122nd it does, and it
      // stays at the end of the line.
      {a120 + " x y", a120 + " x \n   y"},
      {a120 + "a b", a120 + "a \n   b"},
      {b300, b300},
      {b300 + " c", b300 + " \n   c"},
      {"", ""},
  };
  for (const Case &c : cases) {
    // The driver is given a pointer into the case's own string, which stays valid because the
    // table outlives the loop.
    driver.extensions = c.list.c_str();
    EXPECT_EQ(renderer->getGlMoreInfo(),
              "OpenGL extensions:\n   " + c.wrapped + "\n\nPlatform extensions:\n   ")
        << c.list.size();
  }
  // A missing list gives a question mark, unlike an empty one, which in the last case above gave
  // nothing after the indent.
  driver.extensions = nullptr;
  driver.platformExtensions = nullptr;
  EXPECT_EQ(renderer->getGlMoreInfo(), "OpenGL extensions:\n   ?\n\nPlatform extensions:\n   ?");
}

}  // namespace
