// The client lobby's faction preview in the program's window: a YUV4MPEG2 clip made here plays
// for a faction that names it, and a faction without one shows its picture in the upper right
// corner, read back as pixels.
#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <memory>
#include <string>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "graphics/pixmap.h"
#include "graphics/video_player.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "sound/sound.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using Pixels = std::vector<unsigned char>;

// libvlc unloads its plug-ins with its last instance: one is held for the whole run.
libvlc_instance_t *vlcPluginKeeper = nullptr;

// A grey clip of 4:2:0 frames, 10 a second.
std::string greyClip(int frames) {
  std::string clip = "YUV4MPEG2 W64 H48 F10:1 Ip A1:1 C420jpeg\n";
  for (int i = 0; i < frames; ++i) {
    clip += "FRAME\n";
    clip.append(64 * 48 * 3 / 2, static_cast<char>(128));
  }
  return clip;
}

class ClientLobbyPreviewDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "client-lobby-preview"; }
  static void SetUpTestSuite() {
    const char *const options[] = {"--intf=dummy", "--ignore-config"};
    if (vlcPluginKeeper == nullptr) vlcPluginKeeper = libvlc_new(2, options);
  }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Tester"},
                                       {"EnableFTPXfer", "false"},
                                       {"EnableNewThreadManager", "false"}});
    MenuScreenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // A tech tree of the user-data root: "glider" names a clip, "stonecut" has only a picture.
    const std::string tree =
        KorvaneTest::scratchDir() + "client-lobby-preview-user/techs/skyreach/";
    const std::string glider = tree + "factions/glider/";
    KorvaneTest::writeFactionDefinition(glider + "glider.xml", "intro.y4m");
    KorvaneTest::writeFile(glider + "intro.y4m", greyClip(600));
    KorvaneTest::writePicture(glider + "preview_screen.png");
    const std::string stonecut = tree + "factions/stonecut/";
    KorvaneTest::writeFactionDefinition(stonecut + "stonecut.xml", "");
    Shared::Graphics::Pixmap2D red;
    red.init(8, 8, 3);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) red.setPixel(x, y, Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
    }
    red.savePng(stonecut + "preview_screen.png");
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    host.reset();
    KorvaneTest::overrideGameSettings(
        {{"NetPlayerName", ""}, {"EnableFTPXfer", ""}, {"EnableNewThreadManager", ""}});
  }

  MenuStateConnectedGame *openLobby() {
    // A port of the system's: a fixed one can still be held by the last run's closing connection.
    host = std::make_unique<KorvaneTest::ScriptedHost>();
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), host->port());
    EXPECT_TRUE(host->accept());
    host->introduce();
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
    return open(new MenuStateConnectedGame(program, menu, 0));
  }
  void show(MenuStateConnectedGame *lobby, const std::string &faction) {
    GameSettings settings;
    settings.setMap("eight_shoals");
    settings.setTileset("reedmere");
    settings.setTech("skyreach");
    settings.setFactionCount(1);
    settings.setThisFactionIndex(0);
    settings.setFactionControl(0, ctNetwork);
    settings.setFactionTypeName(0, faction);
    settings.setNetworkPlayerName(0, "Tester");
    settings.setNetworkPlayerLanguages(0, "english");
    client->setGameSettings(&settings);
    lobby->setupUIFromGameSettings(client->getGameSettings(), false);
  }

  std::unique_ptr<KorvaneTest::ScriptedHost> host;
  ClientInterface *client = nullptr;  // the network manager's
};

TEST_F(ClientLobbyPreviewDisplayTest, TheNamedClipPlaysAndAFactionWithoutShowsItsPicture) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ASSERT_TRUE(Shared::Graphics::VideoPlayer::isBackendAvailable());
  MenuStateConnectedGame *lobby = openLobby();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  music->setVolume(0.5f);

  show(lobby, "glider");
  ASSERT_NE(lobby->factionPreviewVideo, nullptr);
  EXPECT_TRUE(stepUntil([&] { return lobby->isVideoPlaying(); }, 20000));
  EXPECT_EQ(music->getVolume(), 0.0f);
  EXPECT_EQ(menu->getBackgroundVideo(), nullptr) << "the menu's own video stays off meanwhile";
  const Shared::Graphics::VideoPlayer *playing = lobby->factionPreviewVideo.get();
  show(lobby, "glider");
  EXPECT_EQ(lobby->factionPreviewVideo.get(), playing);

  // A video that stopped gives way to the picture, and is not started again by the frame.
  lobby->factionPreviewVideo->setStop();
  stepFrames(2);
  EXPECT_EQ(lobby->factionPreviewVideo, nullptr);
  EXPECT_EQ(lobby->factionPreviewLogoFile,
            KorvaneTest::scratchDir() +
                "client-lobby-preview-user/techs/skyreach/factions/glider/" + "preview_screen.png");
  EXPECT_NE(lobby->factionPreviewTexture, nullptr);
  EXPECT_EQ(music->getVolume(), 0.0f) << "the music stays silent";

  show(lobby, "stonecut");
  EXPECT_EQ(lobby->factionPreviewVideo, nullptr);
  EXPECT_FALSE(lobby->isVideoPlaying());
  const float configured =
      static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f;
  EXPECT_EQ(music->getVolume(), configured);
  ASSERT_NE(lobby->factionPreviewTexture, nullptr);
  stepFrames(3);
  // The picture fills 200 x 150 at (800, 600); its inner part is red, the strip left of it not.
  const Pixels inside = pixels(810, 610, 180, 130);
  int red = 0;
  for (std::size_t i = 0; i + 2 < inside.size(); i += 3) {
    if (inside[i] > 200 && inside[i + 1] < 60 && inside[i + 2] < 60) ++red;
  }
  EXPECT_GT(red, static_cast<int>(inside.size() / 3) * 9 / 10);
  const Pixels left = pixels(780, 610, 15, 130);
  int redLeft = 0;
  for (std::size_t i = 0; i + 2 < left.size(); i += 3) {
    if (left[i] > 200 && left[i + 1] < 60 && left[i + 2] < 60) ++redLeft;
  }
  EXPECT_LT(redLeft, static_cast<int>(left.size() / 3) / 10);
}

}  // namespace
