// The core data and the renderer's textures with a window under Xvfb and Mesa: the pack's core
// textures become OpenGL textures at the renderer's start, the fonts of the active family exist,
// and after a change of video mode, which gives a new context, a reload shows the textures again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/video_player.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window_gl.h"
#include "renderer_test_support.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/gl_driver.h"

using Shared::Graphics::Texture2D;
using Vrell::Game::CoreData;
using Vrell::Game::Renderer;

namespace {

class CoreDataDisplay : public RendererTest::RendererDisplayFixture {
 protected:
  static constexpr int width = 320;
  static constexpr int height = 240;

  void SetUp() override {
    openWindow(width, height, "Korvane core data test");
    if (HasFatalFailure()) return;

    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    KorvaneTest::overrideCoreFontSettings();
    useScreen(width, height);
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    Shared::Graphics::VideoPlayer::setDisabled(true);
    makeRenderer(false);
    CoreData::replaceInstance(&coreData);
    // As the program starts: the core data first, then the renderer makes their textures.
    coreData.load();
    renderer->init();
  }
  void TearDown() override {
    CoreData::replaceInstance(nullptr);
    Shared::Graphics::VideoPlayer::setDisabled(false);
    KorvaneTest::setPathCache("data", "");
    RendererDisplayFixture::TearDown();
  }

  // The texture drawn over the whole window; the centre pixel's red, green and blue summed.
  static int drawnBrightness(Texture2D *texture) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D,
                  dynamic_cast<Shared::Graphics::Gl::TextureGl *>(texture)->getHandle());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] + p[1] + p[2];
  }

  KorvaneTest::TestCoreData coreData;
};

TEST_F(CoreDataDisplay, TheCoreTexturesBecomeDriverTexturesAndOneFontFamilyExists) {
  for (int id = 1; id < CoreData::tsyst_COUNT; ++id) {
    Texture2D *texture = coreData.getTextureBySystemId(id);
    ASSERT_NE(texture, nullptr) << id;
    EXPECT_TRUE(texture->getInited()) << id;
    EXPECT_EQ(texture->getTextureId(), id);
  }
  EXPECT_EQ(coreData.getTextureBySystemId(2), coreData.getBackgroundTexture());
  for (int id : {0, 19, -1}) EXPECT_EQ(coreData.getTextureBySystemId(id), nullptr) << id;
  EXPECT_EQ(coreData.getIntroTextureCount(), 2u);

  const bool threeD = Renderer::renderText3DEnabled;
  EXPECT_EQ(coreData.getMenuFontBig3D() != nullptr, threeD);
  EXPECT_EQ(coreData.getConsoleFont3D() != nullptr, threeD);
  EXPECT_EQ(coreData.getMenuFontBig() != nullptr, !threeD);
  EXPECT_EQ(coreData.getConsoleFont() != nullptr, !threeD);
}

// As a program ends, the renderer's end deletes the fonts: the core data must not name them for
// the next program's load to end, by addresses that may by then be those of its own new fonts.
TEST_F(CoreDataDisplay, AfterTheRendererEndsTheCoreDataNamesNoFontAndTheNextLoadSizesEachSlot) {
  const auto fonts = [this] {
    return std::vector<const void *>{
        coreData.getDisplayFont(),       coreData.getDisplayFontSmall(),
        coreData.getMenuFontNormal(),    coreData.getMenuFontBig(),
        coreData.getMenuFontVeryBig(),   coreData.getConsoleFont(),
        coreData.getDisplayFont3D(),     coreData.getDisplayFontSmall3D(),
        coreData.getMenuFontNormal3D(),  coreData.getMenuFontBig3D(),
        coreData.getMenuFontVeryBig3D(), coreData.getConsoleFont3D()};
  };
  // The program's end ends the renderer and cleans the core data up.
  renderer->setProgram(nullptr);
  program.reset();
  for (const void *font : fonts()) EXPECT_EQ(font, nullptr);

  coreData.load();
  std::set<const void *> made;
  for (const void *font : fonts()) {
    if (font != nullptr) {
      EXPECT_TRUE(made.insert(font).second) << "one font in two slots";
    }
  }
  EXPECT_EQ(made.size(), 6u);
  const bool threeD = Renderer::renderText3DEnabled;
  const auto sizeOf = [threeD](Shared::Graphics::Font2D *font2D, Shared::Graphics::Font3D *font3D) {
    return threeD ? font3D->getSize() : font2D->getSize();
  };
  EXPECT_LT(sizeOf(coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D()),
            sizeOf(coreData.getMenuFontBig(), coreData.getMenuFontBig3D()));
}

TEST_F(CoreDataDisplay, AfterANewVideoModeAReloadShowsTheTexturesAgain) {
  Texture2D *background = coreData.getBackgroundTexture();
  const int before = drawnBrightness(background);
  ASSERT_GT(before, 0);

  ASSERT_TRUE(window->ChangeVideoMode(false, width, height, true, 32, 24, 8, false, false, 0.0f));
  renderer->reloadResources();
  EXPECT_TRUE(background->getInited());
  EXPECT_EQ(drawnBrightness(background), before);
  // A texture of the file-name cache is in the global scope and comes back alike.
  Texture2D *logo =
      Renderer::findTexture(KorvaneTest::contentRoot() + "data/core/menu/textures/logo.tga");
  ASSERT_NE(logo, nullptr);
  const int logoBefore = drawnBrightness(logo);
  ASSERT_TRUE(window->ChangeVideoMode(false, width, height, true, 32, 24, 8, false, false, 0.0f));
  renderer->reloadResources();
  EXPECT_EQ(drawnBrightness(logo), logoBefore);
}

}  // namespace
