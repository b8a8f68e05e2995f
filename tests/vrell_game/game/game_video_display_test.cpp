// The videos a scenario script starts in a running match, played by the machine's libvlc into
// a real window under Xvfb from raw YUV4MPEG2 clips made here: a static video pauses the match
// until it ends, and a second video while one plays is ignored.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "network/network_manager.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "support/core_data_fixture.h"
#include "support/fake_endpoint.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "vrell_game/game/pause_commander.h"

namespace {

using MatchEndTest::PauseCommander;

// libvlc keeps some plug-in memory in globals that the leak check would find unreachable once
// its last instance went: one instance is held for the whole run.
libvlc_instance_t *vlcPluginKeeper = nullptr;

// A grey clip of the given number of 4:2:0 frames, 10 a second.
std::string greyClip(int frames) {
  constexpr int w = 64;
  constexpr int h = 48;
  std::string clip = "YUV4MPEG2 W64 H48 F10:1 Ip A1:1 C420jpeg\n";
  for (int i = 0; i < frames; ++i) {
    clip += "FRAME\n";
    clip.append(w * h, static_cast<char>(128));
    clip.append(w * h / 2, static_cast<char>(128));
  }
  return clip;
}

class VideoGame : public KorvaneTest::FakeGame {
 public:
  VideoGame() {
    auto own = std::make_unique<PauseCommander>(world.get());
    pauses = own.get();
    commander = std::move(own);
  }
  PauseCommander *pauses;
};

// The loading progress of a video is drawn with the core data's fonts, which this window has not
// loaded: it is counted instead.
class VideoRenderer : public KorvaneTest::RecordingRenderer {
 public:
  void renderVideoLoading(int) override { ++loadingFrames; }
  int loadingFrames = 0;
};

class GameVideoTest : public KorvaneTest::GlTestWindow {
 protected:
  static void SetUpTestSuite() {
    const char *const options[] = {"--intf=dummy", "--ignore-config"};
    if (vlcPluginKeeper == nullptr) vlcPluginKeeper = libvlc_new(2, options);
  }
  void SetUp() override {
    GlTestWindow::SetUp();
    KorvaneTest::registeredGameSettings();
    KorvaneTest::overrideWindowSettings("320", "240");
    Vrell::Game::Renderer::replaceInstance(&renderer);
    // The core data an earlier test's program loaded names pictures its renderer has freed; the
    // match's loading screens draw the empty one's.
    Vrell::Game::CoreData::replaceInstance(&coreData);
    Vrell::Game::NetworkManager::getInstance().adoptGameNetworkInterface(
        Vrell::Game::nrServer, std::make_unique<KorvaneTest::FakeEndpoint>());
    // Long enough to be playing through the test, whatever the machine's load.
    clip = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "scene.y4m", greyClip(600));
    other = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "other.y4m", greyClip(600));
  }
  void TearDown() override {
    Vrell::Game::NetworkManager::getInstance().end();
    Vrell::Game::CoreData::replaceInstance(nullptr);
    Vrell::Game::Renderer::replaceInstance(nullptr);
    GlTestWindow::TearDown();
  }

  VideoRenderer renderer;
  KorvaneTest::TestCoreData coreData;
  std::string clip;
  std::string other;
};

TEST_F(GameVideoTest, AStaticVideoPausesTheMatchUntilItIsStoppedAndASecondVideoIsIgnored) {
  ASSERT_TRUE(Shared::Graphics::VideoPlayer::isBackendAvailable());
  VideoGame game;
  game.playStaticVideo(clip);
  EXPECT_EQ(game.pauses->calls, std::vector<std::string>{"pause"});
  EXPECT_TRUE(game.getPlayingStaticVideo());
  const Shared::Graphics::VideoPlayer *playing = game.getVideoPlayer();
  ASSERT_NE(playing, nullptr);
  ASSERT_TRUE(playing->isPlaying());
  // The pause record comes back and runs.
  game.setPaused(true, true, false, false);

  game.playStreamingVideo(other);
  EXPECT_EQ(game.getVideoPlayer(), playing) << "the first video plays on";
  game.update();
  EXPECT_TRUE(game.getPlayingStaticVideo());
  EXPECT_EQ(game.pauses->calls, std::vector<std::string>{"pause"});

  game.stopAllVideo();
  EXPECT_FALSE(playing->isPlaying());
  game.update();
  EXPECT_FALSE(game.getPlayingStaticVideo());
  // Alone the match resumes at once, without a record.
  EXPECT_FALSE(game.getPaused());
  EXPECT_EQ(game.pauses->calls, std::vector<std::string>{"pause"});
}

}  // namespace
