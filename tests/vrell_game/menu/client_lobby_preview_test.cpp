// The client lobby's preview of the local slot's faction over the lobby content: which video or
// picture it picks, the menu music around a video, and video names that lead outside the folder.
#include <gtest/gtest.h>

#include <string>

#include "global/config.h"
#include "global/core_data.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "sound/sound.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/watched_port.h"
#include "vrell_game/menu/client_lobby_admin_fixture.h"

namespace {

using namespace Vrell::Game;

class ClientLobbyPreviewTest : public KorvaneTest::ClientLobbyAdminFixture {
 protected:
  void TearDown() override {
    Shared::Graphics::VideoPlayer::setDisabled(false);
    ClientLobbyAdminFixture::TearDown();
  }
  // The preview for the faction of the local slot, as the settings code starts it.
  void show(const std::string &faction) {
    GameSettings settings = hostSettings(adminKey, faction);
    client->setGameSettings(&settings);
    lobby->factionPreviewFactionName = faction;
    lobby->playFactionPreview(client->getGameSettings());
  }
  // How many starts the player tried, each saying it cannot play (there is no window).
  int startsTried(const std::string &faction) {
    testing::internal::CaptureStdout();
    show(faction);
    const std::string out = testing::internal::GetCapturedStdout();
    int count = 0;
    for (std::size_t at = out.find("cannot be played"); at != std::string::npos;
         at = out.find("cannot be played", at + 1)) {
      ++count;
    }
    return count;
  }
  std::string folder(const std::string &faction) {
    return content.factionFolder("tideforge", faction);
  }
};

TEST_F(ClientLobbyPreviewTest, AVideoSilencesTheMusicAndAFactionWithoutRestoresItAndShowsItsImage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::ContentPackGraphics graphics;
  Shared::Graphics::VideoPlayer::setDisabled(true);
  MenuStateConnectedGame &screen = openWith(hostSettings());
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  const float configured =
      static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f;
  ASSERT_GT(configured, 0.0f);
  const std::string treePicture = content.dataRoot + "techs/tideforge/loading_screen.png";
  struct Case {
    const char *faction;
    bool video;
    std::string picture;
  };
  const Case cases[] = {
      {"brinefolk", true, folder("brinefolk") + "preview_screen.png"},
      {"reefguard", false, treePicture},
      {"emberkin", true, treePicture},
      {"*Random*", false, treePicture},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.faction);
    music->setVolume(0.3f);  // what the player set meanwhile is replaced
    if (c.video) music->setVolume(configured);
    show(c.faction);
    EXPECT_EQ(screen.factionVideoMutedMusic, c.video);
    EXPECT_EQ(music->getVolume(), c.video ? 0.0f : configured);
    EXPECT_EQ(screen.factionPreviewVideo, nullptr);
    EXPECT_EQ(screen.factionPreviewLogoFile, c.picture);
    ASSERT_NE(screen.factionPreviewTexture, nullptr);
    EXPECT_EQ(KorvaneTest::normalisedPath(screen.factionPreviewTexture->getPath()),
              KorvaneTest::normalisedPath(c.picture));
  }
}

// With a video back end and no window to draw in, the player is made but plays nothing.
TEST_F(ClientLobbyPreviewTest, TheNamedVideoPlaysWithTheOtherAsFallbackAndIsNotRestarted) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::ContentPackGraphics graphics;
  Shared::Platform::RuntimeFlags::headless = false;
  MenuStateConnectedGame &screen = openWith(hostSettings());
  EXPECT_EQ(startsTried("brinefolk"), 2) << "intro_tide.ogv, then preview_video.ogv";
  const Shared::Graphics::VideoPlayer *first = screen.factionPreviewVideo.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(screen.factionPreviewLogoFile, folder("brinefolk") + "intro_tide.ogv");
  EXPECT_FALSE(screen.isVideoPlaying());
  EXPECT_EQ(startsTried("brinefolk"), 0);
  EXPECT_EQ(screen.factionPreviewVideo.get(), first) << "the same video is not restarted";

  // "*Random*" plays nothing even where the slot's folder has a video.
  EXPECT_EQ(startsTried("*Random*"), 0);
  EXPECT_EQ(screen.factionPreviewVideo, nullptr);
  EXPECT_FALSE(screen.factionVideoMutedMusic);
}

TEST_F(ClientLobbyPreviewTest, WithoutFactionPreviewNoImageIsLoaded) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::ContentPackGraphics graphics;
  const std::string picture = content.dataRoot + "techs/tideforge/loading_screen.png";
  for (const char *setting : {"true", "false"}) {
    SCOPED_TRACE(setting);
    KorvaneTest::overrideGameSettings({{"FactionPreview", setting}});
    MenuStateConnectedGame &screen = openWith(hostSettings());
    screen.factionPreviewTexture = nullptr;
    screen.loadFactionTexture(picture);
    EXPECT_EQ(screen.factionPreviewTexture != nullptr, setting == std::string("true"));
    lobby.reset();
    NetworkManager::getInstance().end();
    host.reset();
  }
}

// A video named outside the faction's folder opens nothing, with a video back end at hand.
TEST_F(ClientLobbyPreviewTest, AVideoNameLeadingOutOfTheFolderPlaysNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int watchedPort = 62988;
  const KorvaneTest::WatchedPort watched(watchedPort);
  ASSERT_TRUE(watched.isListening());

  Shared::Platform::RuntimeFlags::headless = false;
  MenuStateConnectedGame &screen = openWith(hostSettings());
  const std::string reefguard = folder("reefguard") + "reefguard.xml";
  const std::string values[] = {
      "http://127.0.0.1:" + std::to_string(watchedPort) + "/x",
      "x://y",
      folder("brinefolk") + "intro_tide.ogv",
      "../x.y4m",
      "clips/../../emberkin/preview_video.ogv",
  };
  for (const std::string &value : values) {
    SCOPED_TRACE(value);
    KorvaneTest::writeFactionDefinition(reefguard, value);
    show("reefguard");
    EXPECT_EQ(screen.factionPreviewVideo, nullptr);
    EXPECT_FALSE(screen.factionVideoMutedMusic);
  }
  EXPECT_FALSE(watched.anyoneConnected());
}

}  // namespace
