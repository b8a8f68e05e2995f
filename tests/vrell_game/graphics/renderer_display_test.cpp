// The renderer with a window under Xvfb and Mesa: its whole lifecycle with objects in every scope,
// the fixed OpenGL states, rendering into a texture, the shared drawing routines and screenshots.
#include <GL/glew.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/camera.h"
#include "graphics/font_manager.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/model.h"
#include "graphics/model_manager.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "graphics/pixmap.h"
#include "graphics/quaternion.h"
#include "graphics/texture_manager.h"
#include "platform/common/base_thread.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window_gl.h"
#include "renderer_test_support.h"
#include "shared_lib/graphics/gl/render_test_support.h"
#include "shared_lib/platform/thread_test_support.h"
#include "support/game_context_fakes.h"
#include "support/gl_driver.h"
#include "support/tileset_fixture.h"
#include "types/type_loading.h"
#include "util/checksum.h"
#include "util/system_flags.h"

using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using RendererTest::FakeDriver;
using RendererTest::RendererDisplayFixture;
using RendererTest::SwappedSettings;
using Shared::Graphics::Pixmap2D;
using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::rsMenu;
using Shared::Graphics::Vec3f;
using Shared::Util::SystemFlags;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::StartsWith;
using Vrell::Game::Renderer;

namespace {

// The lifecycle test fills its texture list in this order and then indexes it by scope, so the
// order has to match the enumerators' values.
constexpr Shared::Graphics::ResourceScope allScopes[] = {rsGlobal, rsMenu, rsGame};

// Opens the window only. Each test makes its renderer itself, so that settings can be put in place
// beforehand. The helpers read the frame back, which is how most tests judge what was drawn.
class RendererDisplay : public RendererDisplayFixture {
 protected:
  static constexpr int width = 1000;
  static constexpr int height = 750;

  void SetUp() override { openWindow(width, height, "Korvane renderer test"); }

  static void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Row 0 is the bottom of the window, as glReadPixels counts. The alpha value is read but left
  // out of the result.
  static std::vector<int> pixel(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The lit columns (red or green above 100) of the frame: leftmost and rightmost, or -1.
  static std::pair<int, int> inkColumns() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int left = -1;
    int right = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Four bytes per pixel, rows one after another: pixel (3, 2) starts at byte (2 * 1000 + 3)
        // * 4 = 8012.
        const unsigned char *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        if (p[0] < 100 && p[1] < 100) continue;
        if (left < 0 || x < left) left = x;
        if (x > right) right = x;
      }
    }
    return {left, right};
  }

  // A square of 2 x 2 world units facing +z (the model renderer's front faces are
  // counter-clockwise), with the quadrant image as its texture.
  std::string writeQuadModel(const std::string &name) {
    KorvaneTest::writeQuadrantImage(scratchDir() + "quadrants.bmp");
    std::vector<KorvaneTest::V3dMesh> meshes{
        KorvaneTest::quadMesh(-1.0f, -1.0f, 1.0f, 1.0f, false, "quadrants.bmp")};
    return KorvaneTest::writeFile(scratchDir() + name + ".v3d", KorvaneTest::v3dFile(4, meshes));
  }

 private:
};

// The counts of what a scope holds: models, textures, fonts, particle systems.
std::vector<std::size_t> held(const RendererTest::TestRenderer &renderer,
                              Shared::Graphics::ResourceScope scope) {
  return {renderer.getModelManager(scope)->getModelCount(),
          renderer.getTextureManager(scope)->getTextureCount(),
          renderer.getFontManager(scope)->getFontCount(),
          static_cast<std::size_t>(renderer.getParticleManager(scope)->getParticleSystemCount())};
}

// Reads from the texture bound at the moment, so the caller has to bind the one it means first.
int textureParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Walks one renderer through every stage in order: objects made before init, then menu, two
// scenarios, a game ended twice, the end, a second end, and a restart. After each stage the counts
// of a scope show whether its objects were kept or freed, and the textures' inited flags show when
// they were made.
TEST_F(RendererDisplay, TheWholeLifecycleWithObjectsInEveryScope) {
  // Starts from a user file that marks a first run, so init has to choose the settings and write
  // them back; the file is read again below.
  SwappedSettings settings("lifecycle", {}, "FirstTime=true\n");
  makeRenderer(false);
  ASSERT_NE(renderer->getSaveScreenShotThread(), nullptr);
  // Has to come before the textures are loaded, as it also writes the image they read.
  const std::string modelFile = writeQuadModel("lifecycle-quad");
  const std::string image = scratchDir() + "quadrants.bmp";
  std::vector<Shared::Graphics::Texture2D *> textures;
  for (auto scope : allScopes) {
    Shared::Graphics::Texture2D *texture = renderer->newTexture2D(scope);
    ASSERT_NE(texture, nullptr);
    texture->load(image);
    textures.push_back(texture);
    renderer->newModel(scope)->load(modelFile);
    ASSERT_NE(renderer->newFont(scope), nullptr);
    ASSERT_NE(renderer->newFont3D(scope), nullptr);
    // The test never deletes the particle system: the scope's manager takes it over and drops it
    // when the scope ends.
    renderer->manageParticleSystem(new Shared::Graphics::FireParticleSystem(1), scope);
    // The image named by the model adds no entry of its own: the count of textures stays at the
    // one made above.
    EXPECT_EQ(held(*renderer, scope), (std::vector<std::size_t>{1, 1, 2, 1})) << scope;
  }

  renderer->init();
  EXPECT_TRUE(textures[rsGlobal]->getInited());
  EXPECT_FALSE(textures[rsMenu]->getInited()) << "a scope's objects are made when it starts";
  // The first run chose the driver's settings and saved them.
  const std::string saved = readFile(settings.userPath);
  EXPECT_THAT(saved, HasSubstr("FirstTime=0"));
  EXPECT_THAT(saved, HasSubstr("Filter=Bilinear"));
  EXPECT_THAT(saved, HasSubstr("Shadows="));

  renderer->initMenu(nullptr);
  EXPECT_TRUE(textures[rsMenu]->getInited());
  renderer->endMenu();
  // Ending the menu empties its scope at once, whereas the game's objects outlive a scenario, as
  // shown below.
  EXPECT_EQ(held(*renderer, rsMenu), (std::vector<std::size_t>{0, 0, 0, 0}));

  // The shadow map of both kinds of shadows.
  Vrell::Game::Config &config = Vrell::Game::Config::getInstance();
  struct ShadowCase {
    const char *mode;
    int internalFormat;
  };
  for (const ShadowCase c :
       {ShadowCase{"Projected", GL_RGB8}, ShadowCase{"ShadowMapping", GL_DEPTH_COMPONENT24}}) {
    SCOPED_TRACE(c.mode);
    config.setString("Shadows", c.mode, true);
    // Has the renderer take over the mode just set, before initGame makes a shadow map to suit it.
    renderer->loadConfig();
    renderer->initGame(nullptr, nullptr);
    EXPECT_TRUE(textures[rsGame]->getInited());
    // Kept in a local because endScenario sets the renderer's handle to 0, and the old name is
    // still needed to ask OpenGL whether the texture is gone.
    const unsigned int shadowMap = renderer->getShadowMapHandle();
    ASSERT_NE(shadowMap, 0u);
    EXPECT_EQ(renderer->getShadowMapFrame(), -1);
    // The queries below address the bound texture, so they would describe another one without
    // this.
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    GLint format = 0;
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size);
    EXPECT_EQ(format, c.internalFormat);
    EXPECT_EQ(size, 512);
    // Comparison applies to depth textures only, so the colour map of projected shadows is not
    // asked for it.
    if (c.internalFormat == GL_DEPTH_COMPONENT24) {
      EXPECT_EQ(textureParameter(GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
      EXPECT_EQ(textureParameter(GL_TEXTURE_COMPARE_MODE), GL_NONE);
    }
    auto *models =
        dynamic_cast<Shared::Graphics::Gl::ModelRendererGl *>(renderer->getModelRenderer());
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->getSecondaryTexCoordUnit(), 2);

    renderer->endScenario();
    EXPECT_EQ(renderer->getShadowMapHandle(), 0u);
    // A handle of 0 only shows that the renderer forgot the texture; this shows that it was really
    // deleted.
    EXPECT_EQ(glIsTexture(shadowMap), GL_FALSE);
    EXPECT_EQ(held(*renderer, rsGame), (std::vector<std::size_t>{1, 1, 2, 1}))
        << "a restarted scenario keeps the game's objects";
  }

  renderer->initGame(nullptr, nullptr);
  // With false the shadow map goes but the scope's objects stay; the following call with true
  // empties the scope as well.
  renderer->endGame(false);
  EXPECT_EQ(renderer->getShadowMapHandle(), 0u);
  EXPECT_EQ(held(*renderer, rsGame), (std::vector<std::size_t>{1, 1, 2, 1}));
  renderer->endGame(true);
  EXPECT_EQ(held(*renderer, rsGame), (std::vector<std::size_t>{0, 0, 0, 0}));
  config.setString("Shadows", "", true);

  renderer->end();
  EXPECT_TRUE(Renderer::isEnded());
  EXPECT_EQ(renderer->getSaveScreenShotThread(), nullptr);
  EXPECT_EQ(held(*renderer, rsGlobal), (std::vector<std::size_t>{0, 0, 0, 0}));
  // Added after the end as a probe: were the second end to run its cleanup, the count would fall
  // from 1 to 0. The probe is freed by the last end, after the restart.
  renderer->manageParticleSystem(new Shared::Graphics::FireParticleSystem(1), rsGlobal);
  renderer->end();
  EXPECT_EQ(renderer->getParticleManager(rsGlobal)->getParticleSystemCount(), 1)
      << "the second end does nothing";

  // Started again, as for a later window of the process: its end frees what it holds again.
  renderer->init();
  EXPECT_FALSE(Renderer::isEnded());
  EXPECT_NE(renderer->getSaveScreenShotThread(), nullptr);
  Shared::Graphics::Texture2D *again = renderer->newTexture2D(rsGlobal);
  ASSERT_NE(again, nullptr);
  again->load(image);
  renderer->end();
  EXPECT_TRUE(Renderer::isEnded());
  EXPECT_EQ(held(*renderer, rsGlobal), (std::vector<std::size_t>{0, 0, 0, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The same setup call runs twice, first with the real driver and then with one that reports no
// glActiveTexture, so only that answer can cause the error.
TEST_F(RendererDisplay, MesaPassesTheChecksAndTheInterfaceStateNeedsGlActiveTexture) {
  makeRenderer(false);
  EXPECT_NO_THROW(renderer->checkGlCaps());
  EXPECT_NO_THROW(renderer->render2dMenuSetup());
  FakeDriver driver;
  driver.activeTexture = false;
  const std::string error =
      RendererTest::withoutTrace(KorvaneTest::errorOf([&] { renderer->render2dMenuSetup(); }));
  // The message is checked in two pieces because the line number between them changes with any
  // edit of the renderer's source.
  EXPECT_THAT(error, StartsWith("In [renderer_states.cpp::Vrell::Game::Renderer::"
                                "render2dMenuSetup] Line: "));
  EXPECT_THAT(error, HasSubstr("\nglActiveTexture == NULL\nglActiveTexture is only supported if "
                               "the GL version is 1.3 or greater,\nor if the ARB_multitexture "
                               "extension is supported!"));
}

// The fixed states: everything is first set the other way, then the routine runs.
class RendererStates : public RendererDisplay {
 protected:
  void SetUp() override {
    RendererDisplay::SetUp();
    makeRenderer(false);
    // The loop ends on unit 0, and unit 1 is then made active, so a routine relying on unit 0
    // without selecting it would change the wrong unit.
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTexture(unit);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glActiveTexture(GL_TEXTURE1);
    for (GLenum capability : {GL_BLEND, GL_LIGHTING, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                              GL_FOG, GL_CULL_FACE, GL_LIGHT0, GL_COLOR_MATERIAL}) {
      glEnable(capability);
    }
    // A viewport unlike the window's, so the full 1000 x 750 found later must come from the
    // routine.
    glViewport(1, 2, 30, 40);
    glFrontFace(GL_CW);
    glBlendFunc(GL_ONE, GL_ONE);
    glAlphaFunc(GL_LESS, 0.7f);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The offsets in both matrices remain visible in the results if a routine multiplies onto the
    // old matrix without loading the identity first.
    glTranslatef(5, 5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(7, 7, 7);
    // Leaves the texture matrix selected, so a routine that does not choose its matrix mode would
    // write to the wrong one.
    glMatrixMode(GL_TEXTURE);
    // Tells the routines apart: some set the single colour, others do not touch this and so keep
    // the separate one.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  }

  static bool on(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }
  static int integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  }
  static std::vector<float> floats(GLenum name, int count) {
    // OpenGL writes as many values as the state has, up to 16 for a matrix, so the buffer has room
    // for all of them and is cut to count afterwards.
    std::vector<float> values(16, 0.0f);
    glGetFloatv(name, values.data());
    values.resize(count);
    return values;
  }
  static std::vector<float> material(GLenum name) {
    std::vector<float> values(4, 0.0f);
    glGetMaterialfv(GL_FRONT, name, values.data());
    return values;
  }
  // Answers for the active texture unit only, so callers select the unit first.
  static int textureEnvMode() {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    return value;
  }
  static void expectScreenViewport() {
    EXPECT_EQ(floats(GL_VIEWPORT, 4), (std::vector<float>{0, 0, width, height}));
  }
  // The interface state: the virtual 1000 x 750 screen, nothing tested, lit, fogged or blended,
  // texture unit 0 active, untextured and modulating, white.
  void expect2dState() {
    expectScreenViewport();
    const std::vector<float> projection = floats(GL_PROJECTION_MATRIX, 16);
    // The scale 2 / 1000 with the offset -1 maps x = 0 to -1 and x = 1000 to 1; y does the same
    // over 750. The depth terms -2 and -1 belong to a range from 0 to 1.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 1000.0f);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 750.0f);
    EXPECT_FLOAT_EQ(projection[10], -2.0f);
    EXPECT_FLOAT_EQ(projection[12], -1.0f);
    EXPECT_FLOAT_EQ(projection[13], -1.0f);
    EXPECT_FLOAT_EQ(projection[14], -1.0f);
    // The identity shows that the offset of 7 from SetUp is gone.
    EXPECT_EQ(floats(GL_MODELVIEW_MATRIX, 16),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    for (GLenum capability : {GL_BLEND, GL_LIGHTING, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                              GL_FOG, GL_CULL_FACE, GL_TEXTURE_2D}) {
      EXPECT_FALSE(on(capability)) << std::hex << capability;
    }
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(textureEnvMode(), GL_MODULATE);
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(floats(GL_CURRENT_COLOR, 4), (std::vector<float>{1, 1, 1, 1}));
  }
  // What the game's and the menus' 3D states share.
  void expectCommon3dState(float clear) {
    expectScreenViewport();
    EXPECT_EQ(floats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<float>{clear, clear, clear, 1}));
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
    EXPECT_TRUE(on(GL_CULL_FACE));
    EXPECT_TRUE(on(GL_TEXTURE_2D));
    EXPECT_EQ(textureEnvMode(), GL_MODULATE);
    EXPECT_EQ(material(GL_SPECULAR), (std::vector<float>{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(material(GL_AMBIENT), (std::vector<float>{0.7f, 0.7f, 0.7f, 1}));
    // Colour material ties the diffuse part to the current colour, so this white follows from the
    // white set as the current colour.
    EXPECT_EQ(material(GL_DIFFUSE), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_TRUE(on(GL_COLOR_MATERIAL));
    EXPECT_EQ(integer(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    EXPECT_EQ(integer(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    EXPECT_EQ(floats(GL_CURRENT_COLOR, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_FALSE(on(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(on(GL_ALPHA_TEST));
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    // With the test GL_GREATER, a reference of 0 drops only wholly transparent fragments.
    EXPECT_EQ(floats(GL_ALPHA_TEST_REF, 1), (std::vector<float>{0}));
    EXPECT_TRUE(on(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(on(GL_LIGHTING));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(on(GL_STENCIL_TEST));
  }
  // A perspective of 60 degrees over the real screen's aspect, from 1 to far.
  static void expectPerspective(float farPlane) {
    const std::vector<float> projection = floats(GL_PROJECTION_MATRIX, 16);
    const float focal = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(projection[5], focal, 1e-5);
    EXPECT_NEAR(projection[0], focal * height / width, 1e-5);
    EXPECT_NEAR(projection[14], -2.0f * farPlane / (farPlane - 1.0f), 1e-3);
  }
};

TEST_F(RendererStates, TheInterfaceState) {
  renderer->reset2d();
  expect2dState();
  EXPECT_EQ(integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);
  // Selecting a unit changes the state that expect2dState reads, so this comes after it.
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glActiveTexture(unit);
    EXPECT_TRUE(on(GL_TEXTURE_2D)) << "the other units are left alone";
  }
  // Sets every state the wrong way again, as otherwise the second routine could pass on what the
  // first one left behind.
  SetUp();
  renderer->render2dMenuSetup();
  expect2dState();
  EXPECT_EQ(integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Covers the game's 3D state in two parts: first what a full reset sets up without a game, then
// how the far plane follows the static setting and photo mode.
TEST_F(RendererStates, TheGameState) {
  glFogf(GL_FOG_DENSITY, 0.25f);
  renderer->reset3d();
  expectCommon3dState(0.0f);
  expectPerspective(1000000.0f);
  EXPECT_TRUE(on(GL_LIGHT0));
  EXPECT_EQ(integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
  // Asked before the loop below, which itself changes the active unit.
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glActiveTexture(unit);
    EXPECT_FALSE(on(GL_TEXTURE_2D));
    EXPECT_EQ(textureEnvMode(), GL_MODULATE);
  }
  EXPECT_TRUE(on(GL_FOG)) << "without a game the fog is left as it was";
  EXPECT_EQ(floats(GL_FOG_DENSITY, 1), (std::vector<float>{0.25f}));
  EXPECT_EQ(renderer->getTriangleCount(), 0);
  EXPECT_EQ(renderer->getPointCount(), 0);

  // The far plane is the game's setting, 100 times farther in photo mode; a near far plane
  // tells the two apart.
  const float gameFarPlane = Renderer::perspFarPlane;
  Renderer::perspFarPlane = 10.0f;
  renderer->render3dSetup();
  expectPerspective(10.0f);
  // Photo mode multiplies the setting by 100, so 10 becomes the 1000 expected below. It takes
  // effect after loadConfig has read it.
  Vrell::Game::Config::getInstance().setString("PhotoMode", "true", true);
  renderer->loadConfig();
  renderer->render3dSetup();
  expectPerspective(1000.0f);
  Renderer::perspFarPlane = gameFarPlane;
  Vrell::Game::Config::getInstance().setString("PhotoMode", "", true);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererStates, TheGameStateTakesTheFogOfTheGamesTileset) {
  // The meadow tileset's fog: mode 2, density 0.025, colour (0.5, 0.6, 0.75).
  Shared::Platform::RuntimeFlags::headless = true;
  KorvaneTest::FakeGame match;
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  Vrell::Game::LoadedFileList files;
  match.getWorld()->getTileset()->load(KorvaneTest::writeMeadowTileset(scratchDir() + "fog/"),
                                       &checksum, &tilesetChecksum, files);
  Shared::Platform::RuntimeFlags::headless = false;
  // SetUp had switched the fog on; off, it can only come back through the tileset.
  glDisable(GL_FOG);
  renderer->initGame(&match, nullptr);
  EXPECT_EQ(renderer->getGame(), &match);
  EXPECT_TRUE(on(GL_FOG));
  EXPECT_EQ(integer(GL_FOG_MODE), GL_EXP2);
  EXPECT_EQ(floats(GL_FOG_DENSITY, 1), (std::vector<float>{0.025f}));
  EXPECT_EQ(floats(GL_FOG_COLOR, 4), (std::vector<float>{0.5f, 0.6f, 0.75f, 1.0f}));
  // Ends the game while match still exists, and the renderer is then expected to hold no pointer
  // to it.
  renderer->endGame(true);
  EXPECT_EQ(renderer->getGame(), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Far plane and photo mode are both changed before the reset. If either counted here, the depth
// term would be about -2.222 or -2.002 and not the near -2 of the fixed plane.
TEST_F(RendererStates, TheMenuState) {
  // Switched off in advance, so finding it still off shows that the menus do not enable it as the
  // game does.
  glDisable(GL_LIGHT0);
  // The menus' far plane is fixed: neither the game's setting nor photo mode moves it.
  const float gameFarPlane = Renderer::perspFarPlane;
  Renderer::perspFarPlane = 10.0f;
  Vrell::Game::Config::getInstance().setString("PhotoMode", "true", true);
  renderer->loadConfig();
  renderer->reset3dMenu();
  Renderer::perspFarPlane = gameFarPlane;
  Vrell::Game::Config::getInstance().setString("PhotoMode", "", true);
  expectCommon3dState(0.4f);
  expectPerspective(1000000.0f);
  EXPECT_FALSE(on(GL_LIGHT0)) << "light 0 is not touched";
  EXPECT_EQ(integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);
  EXPECT_TRUE(on(GL_FOG)) << "without a menu the fog is left as it was";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererStates, TheVideoStateIsTheInterfaceOnABlackClearedScreen) {
  // White first, then a grey clear colour: a centre pixel of 128 proves that the routine cleared
  // the screen, and did so before it set the clear colour to black. In the other order the pixel
  // would be 0.
  clearTo(1, 1, 1);
  glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
  renderer->setupRenderForVideo();
  expect2dState();
  EXPECT_EQ(floats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<float>{0, 0, 0, 1}));
  for (int channel : pixel(width / 2, height / 2)) {
    EXPECT_NEAR(channel, 128, 1) << "cleared with the clear colour it found";
  }
  EXPECT_EQ(integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The view matrix is the inverse of the camera's placement. Its rotation is therefore compared
// with the conjugate of the orientation, and its translation is checked by sending the camera's
// position through the whole matrix.
TEST_F(RendererStates, AMenuCameraLooksFromItsPositionAlongItsOrientation) {
  Shared::Graphics::Camera camera;
  camera.setPosition(Vec3f(1.0f, 2.0f, 3.0f));
  // A quarter turn about the vertical axis.
  camera.setOrientation(Shared::Graphics::Quaternion(0.70710677f, Vec3f(0.0f, 0.70710677f, 0.0f)));
  renderer->loadCameraMatrix(&camera);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
  const std::vector<float> m = floats(GL_MODELVIEW_MATRIX, 16);
  const Shared::Graphics::Matrix4f rotation = camera.getOrientation().conjugate().toMatrix4();
  // These nine indices are the rotation part of a matrix stored by columns; 12 to 14 hold the
  // translation.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(m[i], rotation.ptr()[i], 1e-6) << i;
  // The camera's own position is the eye.
  for (int row = 0; row < 3; ++row) {
    // Computes one row of the matrix times (1, 2, 3, 1). The eye has to land on the origin, so
    // each row gives 0.
    EXPECT_NEAR(m[row] * 1.0f + m[4 + row] * 2.0f + m[8 + row] * 3.0f + m[12 + row], 0.0f, 1e-5)
        << row;
  }
}

TEST_F(RendererStates, ProjectiveTexturingTakesTheShadowMatrixRowByRow) {
  glMatrixMode(GL_MODELVIEW);
  // OpenGL multiplies an eye plane by the inverse of the current modelview matrix when it is set.
  // With the offset left by SetUp the planes read back would differ from the rows.
  glLoadIdentity();
  std::array<float, 16> &matrix = renderer->getShadowMapMatrix();
  // Sixteen different values make a swapped row or column visible: row 0 has to be 1, 2, 3, 4 and
  // row 1 has to be 5, 6, 7, 8.
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i + 1);
  renderer->enableProjectiveTexturing();
  const GLenum coordinates[] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum generators[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                               GL_TEXTURE_GEN_Q};
  for (int row = 0; row < 4; ++row) {
    std::vector<float> plane(4, 0.0f);
    glGetTexGenfv(coordinates[row], GL_EYE_PLANE, plane.data());
    EXPECT_EQ(plane, (std::vector<float>(matrix.begin() + 4 * row, matrix.begin() + 4 * row + 4)))
        << row;
    EXPECT_TRUE(on(generators[row])) << row;
  }
}

// Paints the screen black and the texture blue with a red left half, so reading both back shows
// that neither drawing reached the other. A second part copies a small piece of the screen.
TEST_F(RendererDisplay, RenderingIntoATextureKeepsWhatWasDrawn) {
  makeRenderer(false);
  renderer->reset2d();
  clearTo(0, 0, 0);
  Shared::Graphics::Texture2D *picture = nullptr;
  // The pointer goes in as null and is set by the call; the test then owns the texture.
  renderer->beginRenderToTexture(picture);
  ASSERT_NE(picture, nullptr) << "Mesa has frame buffers";
  std::unique_ptr<Shared::Graphics::Texture2D> owned(picture);
  clearTo(0, 0, 1);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  // The interface state has 1000 virtual units across, so 500 is the middle: x = 250 falls into
  // the red half and x = 750 into the blue.
  glVertex2i(500, 0);
  glVertex2i(500, 750);
  glVertex2i(0, 750);
  glEnd();
  renderer->endRenderToTexture(picture);
  EXPECT_EQ(pixel(250, 375), (std::vector<int>{0, 0, 0})) << "the screen stays as it was";

  auto *texture = dynamic_cast<Shared::Graphics::Gl::Texture2DGl *>(picture);
  ASSERT_NE(texture, nullptr);
  std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture->getHandle());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int x, int y) {
    const unsigned char *p = &texels[(static_cast<std::size_t>(y) * width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(texel(250, 375), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(texel(750, 375), (std::vector<int>{0, 0, 255}));
  owned->end();

  // A rectangle of the screen copied into a texture's image.
  clearTo(0, 1, 0);
  std::unique_ptr<Shared::Graphics::Texture2D> copy(Renderer::saveScreenToTexture(10, 20, 5, 3));
  ASSERT_NE(copy, nullptr);
  const Pixmap2D *copied = copy->getPixmap();
  ASSERT_EQ(copied->getW(), 5);
  ASSERT_EQ(copied->getH(), 3);
  uint8_t last[3] = {};
  // The last pixel of a 5 x 3 image, so a copy that stopped short would be noticed.
  copied->getPixel(4, 2, last);
  EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{0, 255, 0}));
  copy->end();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererDisplay, TheFrameOfAnEditedTextTakesTheEditWidthWhenOneIsGiven) {
  makeRenderer(false);
  struct Case {
    int maxEditWidth;
    int maxEditRenderWidth;
    int width;
  };
  // The render width goes first, then the edit width, then the text's own 50. Negative means not
  // given, while 0 counts as given: {30, 7} yields 7, {10, -1} yields 10 and {0, -1} yields a
  // frame of no width.
  for (const Case c :
       {Case{-1, -1, 50}, Case{10, -1, 10}, Case{30, 7, 7}, Case{-1, 7, 7}, Case{0, -1, 0}}) {
    SCOPED_TRACE(std::to_string(c.maxEditWidth) + " " + std::to_string(c.maxEditRenderWidth));
    renderer->reset2d();
    clearTo(0, 0, 0);
    renderer->renderTextBoundingBox(100, 200, 50, 20, c.maxEditWidth, c.maxEditRenderWidth);
    // Measures the frame by its outermost lit columns, with one pixel of tolerance for how lines
    // are rasterised.
    const auto [left, right] = inkColumns();
    EXPECT_NEAR(left, 100, 1);
    EXPECT_NEAR(right - left, c.width, 1);
  }
}

TEST_F(RendererDisplay, TheIntroRowShowsOnlyWithinThreeUnitsOfItsTarget) {
  makeRenderer(false);
  Shared::Graphics::Model *quad = renderer->newModel(rsGame);
  quad->load(writeQuadModel("intro-quad"));
  // The renderer's init is not run here, so the scope's textures have to be made by hand before
  // the model can be drawn with its image.
  renderer->getTextureManager(rsGame)->init();
  Shared::Graphics::Camera camera;
  camera.setPosition(Vec3f(0.0f, 0.0f, 0.0f));
  Vrell::Game::IntroModelScene scene;
  scene.camera = &camera;
  scene.fade = 1.0f;
  // Only the third place holds a model; the null entries before it have to be passed over.
  scene.models = {nullptr, nullptr, quad};
  struct Case {
    float distance;
    bool drawn;
  };
  // The limit is exclusive: at 2.9 the model still shows, at exactly 3.0 it no longer does.
  for (const Case c : {Case{0.0f, true}, Case{2.9f, true}, Case{3.0f, false}, Case{4.0f, false}}) {
    SCOPED_TRACE(c.distance);
    scene.targetPosition = Vec3f(0.0f, c.distance, 0.0f);
    renderer->reset3dMenu();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer->renderIntroModels(scene);
    EXPECT_EQ(inkColumns().first >= 0, c.drawn);
    // Matters for the measurement too: the menus' clear value of 0.4 is about 102 per channel,
    // which inkColumns would take for lit pixels over the whole frame.
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{0, 0, 0})) << "the scene is cleared to black";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Screenshots are files under the scratch folder, written by the renderer's thread.
class RendererScreenshots : public RendererDisplay {
 protected:
  void SetUp() override {
    RendererDisplay::SetUp();
    makeRenderer(false);
    renderer->reset2d();
    folder = scratchDir() + "screens/";
    std::filesystem::create_directories(folder);
  }

  // Until the files are there and the thread has finished writing them.
  bool waitForFiles(const std::vector<std::string> &paths) {
    Shared::PlatformCommon::SimpleTaskThread *thread = renderer->getSaveScreenShotThread();
    return KorvaneTest::waitUntil([&] {
      for (const std::string &path : paths) {
        if (!std::filesystem::exists(path)) return false;
      }
      return renderer->getSaveScreenQueueSize() == 0 && !thread->getExecutingTask();
    });
  }
  // Takes the pixel in the middle of the image, which is enough as each picture has a single
  // colour. The sizes are filled in only where a pointer is given.
  static std::vector<int> firstPixel(const std::string &path, int *w = nullptr, int *h = nullptr) {
    Pixmap2D image;
    image.load(path);
    if (w != nullptr) *w = image.getW();
    if (h != nullptr) *h = image.getH();
    uint8_t p[4] = {};
    image.getPixel(image.getW() / 2, image.getH() / 2, p);
    return {p[0], p[1], p[2]};
  }

  std::string folder;
};

TEST_F(RendererScreenshots, ThreeInOneFrameAreWrittenInOrderEachWithItsOwnPicture) {
  const std::string systemLog = scratchDir() + "screenshot-order.log";
  auto &system = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
  system.enabled = true;
  system.logFileName = systemLog;
  const std::vector<std::string> paths{folder + "screen0.png", folder + "screen1.bmp",
                                       folder + "screen2.tga"};
  const std::vector<std::vector<int>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    clearTo(colours[i][0] / 255.0f, colours[i][1] / 255.0f, colours[i][2] / 255.0f);
    // The next pass overwrites the frame straight away, so the picture has to be taken during the
    // call and cannot wait for the thread. Sizes of 0 keep the window's own 1000 x 750.
    renderer->saveScreen(paths[i], 0, 0);
  }
  // An upper bound only, as the thread may already have taken some of the three.
  EXPECT_LE(renderer->getSaveScreenQueueSize(), 3);
  ASSERT_TRUE(waitForFiles(paths));
  EXPECT_EQ(renderer->getSaveScreenQueueSize(), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    int w = 0;
    int h = 0;
    EXPECT_EQ(firstPixel(paths[i], &w, &h), colours[i]) << paths[i];
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }
  EXPECT_LT(std::filesystem::last_write_time(paths[0]), std::filesystem::last_write_time(paths[1]));
  EXPECT_LT(std::filesystem::last_write_time(paths[1]), std::filesystem::last_write_time(paths[2]));

  // The thread's traces write "Line" without a colon.
  SystemFlags::Close();
  const std::string log = readFile(systemLog);
  const std::string location =
      "In \\[renderer_screenshots\\.cpp::Vrell::Game::Renderer::[A-Za-z]+ Line [0-9]+\\] ";
  EXPECT_THAT(log, ContainsRegex(location + "saveScreenQueue\\.size\\(\\) = [1-3]\n"));
  EXPECT_THAT(log, ContainsRegex(location + "about to save \\[[^]]+screen0\\.png\\]\n"));
  std::size_t previous = 0;
  for (const std::string &path : paths) {
    const std::size_t at = log.find(" about to save [" + path + "]\n");
    // Positions in the log have to grow from path to path, which shows the order in which the
    // writing began; the file times above show the order in which it finished.
    ASSERT_NE(at, std::string::npos) << path;
    EXPECT_GT(at, previous) << "written in order: " << path;
    previous = at;
  }
}

// 800 x 600 keeps the window's ratio of 4 to 3. The JPEG is recognised by its first bytes and not
// by its colour, since its compression does not keep exact values.
TEST_F(RendererScreenshots, ScaledToThumbnailsAndWrittenByTheExtensionInAnyLetterCase) {
  clearTo(1, 1, 0);
  const std::string thumbnail = folder + "save.png";
  const std::string upper = folder + "shot.JPG";
  renderer->saveScreen(thumbnail, 800, 600);
  renderer->saveScreen(upper, 0, 0);
  ASSERT_TRUE(waitForFiles({thumbnail, upper}));
  int w = 0;
  int h = 0;
  EXPECT_EQ(firstPixel(thumbnail, &w, &h), (std::vector<int>{255, 255, 0}));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_THAT(readFile(upper), StartsWith("\xFF\xD8\xFF")) << "a JPEG file";
}

// The good image is queued last and images are written in order, so once it is there both refused
// ones have been dealt with. It also shows that the thread went on after the two errors. The
// extension jpg is known, but jpeg is not.
TEST_F(RendererScreenshots, AnUnknownExtensionLosesOnlyItsOwnImage) {
  const std::string errorLog = scratchDir() + "screenshot-errors.log";
  auto &errors = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  errors.enabled = true;
  errors.logFileName = errorLog;
  clearTo(0, 1, 1);
  const std::string after = folder + "after.bmp";
  renderer->saveScreen(folder + "refused.gif", 0, 0);
  renderer->saveScreen(folder + "refused.jpeg", 0, 0);
  renderer->saveScreen(after, 0, 0);
  ASSERT_TRUE(waitForFiles({after}));
  EXPECT_EQ(firstPixel(after), (std::vector<int>{0, 255, 255}));
  EXPECT_FALSE(std::filesystem::exists(folder + "refused.gif"));
  EXPECT_FALSE(std::filesystem::exists(folder + "refused.jpeg"));
  SystemFlags::Close();
  const std::string log = readFile(errorLog);
  EXPECT_THAT(log, HasSubstr("Unknown pixmap extension: gif"));
  EXPECT_THAT(log, HasSubstr("Unknown pixmap extension: jpeg"));
}

TEST_F(RendererScreenshots, WhatIsStillQueuedAtShutdownIsWritten) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    clearTo(0, 0, 1);
    paths.push_back(folder + "late" + std::to_string(i) + ".png");
    renderer->saveScreen(paths.back(), 0, 0);
  }
  // No waiting comes before or after this: the end itself has to finish the queue, or the files
  // would be missing in the checks below.
  renderer->end();
  for (const std::string &path : paths) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(firstPixel(path), (std::vector<int>{0, 0, 255})) << path;
  }
  EXPECT_EQ(renderer->getSaveScreenQueueSize(), 0);
}

// Blocks the thread on one image, leaves two more in the queue and then forces the cleanup. The
// steps depend on their order: the thread must be stuck before the others are queued, and let go
// only after the cleanup.
TEST_F(RendererScreenshots, ImagesAreDroppedOnlyWhenTheThreadCannotBeStopped) {
  const std::string systemLog = scratchDir() + "screenshot-system.log";
  auto &system = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
  system.enabled = true;
  system.logFileName = systemLog;
  // A pipe without a reader holds the thread inside its write.
  const std::string pipe = folder + "held.bmp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Kept because the renderer gives null after the cleanup, while the end of this thread is still
  // to be waited for.
  Shared::PlatformCommon::SimpleTaskThread *thread = renderer->getSaveScreenShotThread();
  renderer->saveScreen(pipe, 0, 0);
  // Waits until the pipe's image has left the queue, so that exactly the two images below remain
  // in it, as the log states at the end.
  ASSERT_TRUE(KorvaneTest::waitUntil(
      [&] { return thread->getExecutingTask() && renderer->getSaveScreenQueueSize() == 0; }));
  renderer->saveScreen(folder + "dropped0.png", 0, 0);
  renderer->saveScreen(folder + "dropped1.png", 0, 0);
  {
    // The clock moves on with each reading from this thread, so the cleanup's waiting time runs
    // out without a real delay. The block ends its life before the real waiting further down.
    KorvaneTest::FakeWallClock clock;
    clock.tickOnReadsFromThisThread();
    renderer->cleanupScreenshotThread();
  }
  EXPECT_EQ(renderer->getSaveScreenQueueSize(), 0);
  EXPECT_EQ(renderer->getSaveScreenShotThread(), nullptr);

  // Opening the reading side releases the thread from its write; the loop then takes in all data
  // until the writer closes its end.
  const int reader = open(pipe.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char buffer[65536];
  while (read(reader, buffer, sizeof(buffer)) > 0) {
  }
  close(reader);
  // The thread may be gone by now, so its pointer is only handed over for the question and not
  // used to reach the object.
  EXPECT_TRUE(KorvaneTest::waitUntil(
      [&] { return Shared::PlatformCommon::BaseThread::isThreadDeleted(thread); }));
  // Checked after the thread has ended, when nothing could write the two images any more.
  EXPECT_FALSE(std::filesystem::exists(folder + "dropped0.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "dropped1.png"));
  SystemFlags::Close();
  EXPECT_THAT(readFile(systemLog),
              ContainsRegex("In \\[renderer_screenshots\\.cpp::Vrell::Game::Renderer::"
                            "cleanupScreenshotThread Line [0-9]+\\] FORCING MEMORY CLEANUP and NOT "
                            "SAVING screenshots, saveScreenQueue\\.size\\(\\) = 2\n"));
}

}  // namespace
