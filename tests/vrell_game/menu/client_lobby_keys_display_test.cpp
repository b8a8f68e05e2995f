// The client lobby's keys in the program's window, pushed through the window's event pump: the
// name editor, the chat line and the three hot keys, and the full console read back as pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;

class ClientLobbyKeysDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "client-lobby"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Tester"},
                                       {"EnableFTPXfer", "false"},
                                       {"EnableNewThreadManager", "false"},
                                       {"SoundVolumeMusic", "80"}});
    MenuScreenWindowTest::SetUp();
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    scripted.reset();
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"EnableFTPXfer", ""},
                                       {"EnableNewThreadManager", ""},
                                       {"SoundVolumeMusic", ""}});
  }
  MenuStateConnectedGame *openLobby() {
    scripted = std::make_unique<KorvaneTest::ScriptedHost>();
    const int port = scripted->port();
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    EXPECT_TRUE(scripted->accept());
    scripted->introduce(KorvaneTest::HostIntro());
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
    MenuStateConnectedGame *lobby = open(new MenuStateConnectedGame(program, menu, 0));
    EXPECT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    return lobby;
  }
  static std::string newestLine(const MenuStateConnectedGame *lobby) {
    return lobby->getConsole()->getLine(0).text;
  }

  std::unique_ptr<KorvaneTest::ScriptedHost> scripted;
  ClientInterface *client = nullptr;  // the network manager's
};

TEST_F(ClientLobbyKeysDisplayTest, WhileTheNameIsEditedKeysOnlyEditItAndMarkItChanged) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  GraphicLabel &name = lobby->labelPlayerNames[0];
  const struct {
    const char *before;
    const char *after;
  } cases[] = {{"Tester_", "Teste_"}, {"_", "_"}};
  for (const auto &c : cases) {
    name.setText(c.before);
    // One byte per character, as focusing the label records them.
    name.setTextCharLength(std::vector<int>(std::string(c.before).size(), 1));
    lobby->activeEditLabel = &name;
    lobby->switchSetupRequestFlags = 0;
    press(SDLK_BACKSPACE);
    EXPECT_EQ(lobby->switchSetupRequestFlags, 0x10) << c.before;
    EXPECT_EQ(name.getText(), c.after);
  }
  // The full-console key is a character here: typed into the name, no hot key, no chat.
  lobby->switchSetupRequestFlags = 0;
  type(SDLK_c, 'c');
  EXPECT_EQ(name.getText(), "c_");
  EXPECT_EQ(lobby->switchSetupRequestFlags, 0x10);
  EXPECT_FALSE(lobby->showFullConsole);
  EXPECT_FALSE(lobby->chatManager.getEditEnabled());
  lobby->activeEditLabel = nullptr;
}

TEST_F(ClientLobbyKeysDisplayTest, TheFullConsoleShowsWhileItsKeyIsHeldAndNotWithShift) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  // The lobby draws its console once the host's first settings are in.
  GameSettings settings = MenuTest::lobbySettings();
  client->setGameSettings(&settings);
  lobby->setupUIFromGameSettings(client->getGameSettings(), true);
  ASSERT_TRUE(lobby->initialSettingsReceived);
  for (int i = 0; i < 30; ++i) lobby->consoleAddLine("history line " + std::to_string(i));
  settle();
  const auto shown = pixels(0, 0, screenW, screenH);

  type(SDLK_c, 'C', KMOD_LSHIFT);
  EXPECT_FALSE(lobby->showFullConsole);

  key(SDLK_c, true);
  step();
  EXPECT_TRUE(lobby->showFullConsole);
  stepFrames(2);
  // The lobby's own flashing goes on meanwhile, over a few tenths of a percent of the screen;
  // the history, a percent and a half.
  EXPECT_GT(MenuTest::changedShare(shown, pixels(0, 0, screenW, screenH)), 0.008)
      << "the history shows: " << lobby->getConsole()->getStoredLineCount() << " lines stored";
  key(SDLK_c, false);
  step();
  EXPECT_FALSE(lobby->showFullConsole);

  // Released while chatting, the key goes to the chat line and the full console stays.
  key(SDLK_c, true);
  step();
  press(SDLK_RETURN);
  ASSERT_TRUE(lobby->chatManager.getEditEnabled());
  key(SDLK_c, false);
  step();
  EXPECT_TRUE(lobby->showFullConsole);
  press(SDLK_ESCAPE);
}

TEST_F(ClientLobbyKeysDisplayTest, TheMusicKeyTogglesTheMenuMusicAndTheLayoutKeySavesTheLayout) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  music->setVolume(0.5f);
  Lang &lang = Lang::getInstance();
  press(SDLK_m);
  EXPECT_EQ(music->getVolume(), 0.0f);
  EXPECT_EQ(newestLine(lobby), lang.get("GameMusic") + " " + lang.get("Off"));
  press(SDLK_m);
  EXPECT_FLOAT_EQ(music->getVolume(), 0.8f);
  EXPECT_EQ(newestLine(lobby), lang.get("GameMusic"));

  press(SDLK_F11);
  EXPECT_EQ(newestLine(lobby), lang.get("GUILayoutSaved") + " [" + lang.get("Yes") + "]");

  // A settings file that cannot be written (a folder in its place): the layout is not saved.
  const std::string userFile = Config::getInstance().getFilePath(true);
  const std::string kept = KorvaneTest::readFile(userFile);
  std::filesystem::remove(userFile);
  std::filesystem::create_directories(userFile);
  press(SDLK_F11);
  const std::string line = newestLine(lobby);
  std::filesystem::remove_all(userFile);
  KorvaneTest::writeFile(userFile, kept);
  EXPECT_EQ(line, lang.get("GUILayoutSaved") + " [" + lang.get("No") + "]");
}

}  // namespace
