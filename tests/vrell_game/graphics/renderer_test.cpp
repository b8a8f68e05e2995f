// Without a font the renderer reports a shown message box on standard error, once per showing.
#include "graphics/renderer.h"

#include <gtest/gtest.h>

#include "facilities/graphic_message_box.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_settings_fixture.h"

using Vrell::Game::GraphicMessageBox;
using Vrell::Game::Renderer;

namespace {

class RendererBox : public testing::Test {
 protected:
  void SetUp() override {
    Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
    config.setString("ScreenWidth", "1000", true);
    config.setString("ScreenHeight", "750", true);
    Shared::Platform::RuntimeFlags::headless = false;
    box.init("Ok");
    box.setText("Sound System could not be initialzed!");
  }
  void TearDown() override { Shared::Platform::RuntimeFlags::headless = false; }

  // One frame that draws the box (or not) and presents; what it wrote to standard error.
  std::string frame(bool drawBox) {
    testing::internal::CaptureStderr();
    if (drawBox) renderer.renderMessageBox(&box);
    renderer.swapBuffers();
    return testing::internal::GetCapturedStderr();
  }

  Renderer &renderer = Renderer::getInstance();
  GraphicMessageBox box;
};

TEST_F(RendererBox, AShownBoxIsReportedOncePerShowingAndAgainWhenItsTextChanges) {
  const std::string text = "Sound System could not be initialzed!\n";
  box.setVisible(false);
  EXPECT_EQ(frame(true), "") << "a hidden box is not drawn";
  box.setVisible(true);
  EXPECT_EQ(frame(true), text);
  EXPECT_EQ(frame(true), "");
  EXPECT_EQ(frame(true), "");
  EXPECT_EQ(frame(false), "");
  EXPECT_EQ(frame(true), text) << "shown again after a frame without it";
  box.setHeader("Warning");
  EXPECT_EQ(frame(true), "Warning\n" + text);
  box.setText("another text");
  EXPECT_EQ(frame(true), "Warning\nanother text\n");
}

TEST_F(RendererBox, HeadlessNothingIsReported) {
  Shared::Platform::RuntimeFlags::headless = true;
  box.setVisible(true);
  box.setText("headless text");
  EXPECT_EQ(frame(true), "");
}

}  // namespace

namespace {

// Content loaders ask the renderer for textures and models; it makes none until it draws
// content, as a headless program makes none.
TEST(RendererResources, NoScopeGetsTexturesOrModelsYet) {
  Shared::Graphics::RendererInterface &renderer = Renderer::getInstance();
  for (auto scope :
       {Shared::Graphics::rsGlobal, Shared::Graphics::rsMenu, Shared::Graphics::rsGame}) {
    EXPECT_EQ(renderer.newTexture2D(scope), nullptr) << scope;
    EXPECT_EQ(renderer.newModel(scope), nullptr) << scope;
  }
}

}  // namespace
