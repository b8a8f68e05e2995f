// The host lobby opens with a server of its own for each of its callers, closes it or leaves it
// to the next screen, and saves and restores the settings of the last match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using namespace Vrell::Game;

class SilentRenderer : public Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

class HostLobbyOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    KorvaneTest::overrideGameSettings(
        {{"NetPlayerName", "Host"}, {"InitialMap", "Split Estuary"}, {"EnableFTPServer", "false"}});
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Lang::getInstance().loadLanguage("english", false);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    content = KorvaneTest::writeLobbyContent(KorvaneTest::scratchDir() + "lobbyopen/" + name + "/");
    KorvaneTest::useLobbyContent(content);
  }
  void TearDown() override {
    lobby.reset();
    NetworkManager::getInstance().end();
    KorvaneTest::restoreLobbyContent();
    KorvaneTest::overrideGameSettings({{"InitialMap", ""},
                                       {"NetPlayerName", ""},
                                       {"EnableFTPServer", ""},
                                       {"EnableNetworkCpu", ""}});
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    KorvaneTest::setPathCache("data", "");
  }
  MenuStateCustomGame &open(bool openSlots, LobbyParentMenu parent, bool headless = false) {
    lobby.reset();
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, openSlots, parent, false,
                                                  nullptr, headless);
    return *lobby;
  }
  static std::vector<int> controls(MenuStateCustomGame &host) {
    std::vector<int> result;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      result.push_back(host.getControlList(i).getSelectedItemIndex());
    }
    return result;
  }
  std::string lastSettingsPath() const {
    return content.userDataRoot + MenuStateCustomGame::lastGameSettingsFile;
  }
  static std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }

  SilentRenderer renderer;
  KorvaneTest::LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
};

TEST_F(HostLobbyOpenTest, EachCallerGetsItsSlotsPublishingAndServer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *caller;
    bool openSlots;
    LobbyParentMenu parent;
    bool headless;
    std::vector<int> controls;
    bool published;
    const char *title;
  };
  const std::vector<Case> cases{
      {"new-game menu",
       false,
       lpmNewGame,
       false,
       {ctHuman, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Host's game"},
      {"LAN join menu",
       true,
       lpmLanGame,
       false,
       {ctHuman, ctNetwork, ctNetwork, ctNetwork, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Host's game"},
      {"server browser",
       true,
       lpmMasterServer,
       false,
       {ctHuman, ctNetwork, ctNetwork, ctNetwork, ctClosed, ctClosed, ctClosed, ctClosed},
       true,
       "Host's game"},
      {"headless",
       false,
       lpmNewGame,
       true,
       // The title starts as "headless (Host)"; the record handed to the server names the
       // administrator in it, and without a client that is the host.
       {ctNetwork, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       true,
       "Headless: Host"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caller);
    testing::internal::CaptureStdout();
    MenuStateCustomGame &host = open(c.openSlots, c.parent, c.headless);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        printed.find("Waiting for players to join and start a game...\n") != std::string::npos,
        c.headless);
    ASSERT_EQ(host.getMapInfo().players, 4);
    EXPECT_EQ(controls(host), c.controls);
    EXPECT_EQ(host.getPublishServerBox().getValue(), c.published);
    EXPECT_EQ(host.getGameNameLabel().getText(), c.title);
    EXPECT_FALSE(host.isServerInitFailed());
    const int factions = host.getFactionList(0).getItemCount();
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      EXPECT_EQ(host.getTeamList(i).getSelectedItemIndex(), i) << i;
      EXPECT_EQ(host.getFactionList(i).getSelectedItemIndex(), i % factions) << i;
      EXPECT_EQ(host.getMultiplierList(i).getSelectedItem(), "1.0") << i;
      EXPECT_EQ(host.getControlList(i).getItemCount(), 8) << i;
    }
    if (!c.headless) {
      EXPECT_EQ(host.getPlayerNameLabel(0).getText(), "Host");
    }
    // The record of the widgets went to the lobby's own server.
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->getGameSettings(), nullptr);
    EXPECT_EQ(server->getGameSettings()->getMap(), "split_estuary");
    EXPECT_EQ(server->getGameSettings()->getFactionControl(1), c.controls[1]);
  }
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "true"}});
  EXPECT_EQ(open(false, lpmNewGame).getControlList(3).getItemCount(), 12);
}

TEST_F(HostLobbyOpenTest, TheAddressLineNamesBothPorts) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string lanIp = Lang::getInstance().get("LanIP");
  struct Case {
    const char *external;
    const char *ending;
  };
  for (const Case &c : {Case{"", "  ( 61357 / 61357 )"}, Case{"4000", "  ( 61357 / 4000 )"}}) {
    SCOPED_TRACE(c.external);
    KorvaneTest::overrideGameSettings({{"PortServer", "61357"}, {"PortExternal", c.external}});
    const std::string text = open(false, lpmNewGame).getLocalIPLabel().getText();
    EXPECT_EQ(text.rfind(lanIp, 0), 0u) << text;
    ASSERT_GE(text.size(), std::string(c.ending).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending);
    // Inside the test's own network the machine has no address but loopback.
    EXPECT_EQ(text.substr(lanIp.size(), 4), "none") << text;
  }
  KorvaneTest::overrideGameSettings({{"PortServer", ""}, {"PortExternal", ""}});
}

TEST_F(HostLobbyOpenTest, ClosingEndsTheServerOnlyWhileTheLobbyOwnsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true, lpmLanGame);
  ASSERT_NE(NetworkManager::getInstance().getServerInterface(false), nullptr);
  EXPECT_TRUE(host.isOwningNetworkServer());
  host.cleanup();
  host.cleanup();
  EXPECT_EQ(host.getTaskThread(), nullptr);
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr)
      << "program exit ends the server";
  lobby.reset();
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr);
}

TEST_F(HostLobbyOpenTest, TheDefaultNetworkSetupIsAppliedToALobbyWithOpenSlots) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &first = open(false, lpmNewGame);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    first.getControlList(i).setSelectedItemIndex(i < 4 ? ctNetwork : ctClosed);
  }
  first.getControlList(0).setSelectedItemIndex(ctHuman);
  first.getTeamList(2).setSelectedItemIndex(5);
  first.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  const std::string setup = read(lastSettingsPath());
  ASSERT_FALSE(setup.empty());
  write(content.dataRoot + MenuStateCustomGame::defaultNetworkGameSetupFile, setup);

  EXPECT_EQ(open(false, lpmNewGame).getTeamList(2).getSelectedItemIndex(), 2)
      << "a lobby without open slots reads the other file, which is not there";
  MenuStateCustomGame &host = open(true, lpmMasterServer);
  EXPECT_EQ(host.getTeamList(2).getSelectedItemIndex(), 5);
  EXPECT_TRUE(host.isRepublishPending()) << "published at once with the set-up";
  EXPECT_TRUE(host.isSettingsChangePending());
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface()->getGameSettings()->getTeam(2), 5);
}

TEST_F(HostLobbyOpenTest, TheLastSettingsComeBackAsTheyWereSaved) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false, lpmNewGame);
  host.getControlList(1).setSelectedItemIndex(ctCpuUltra);
  host.getControlList(2).setSelectedItemIndex(ctCpuEasy);
  host.getTeamList(1).setSelectedItemIndex(3);
  host.getMultiplierList(1).setSelectedItem("2.0");
  GameSettings saved;
  host.loadGameSettings(&saved);
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);

  host.getControlList(1).setSelectedItemIndex(ctClosed);
  host.getTeamList(1).setSelectedItemIndex(0);
  host.RestoreLastGameSettings();
  GameSettings restored;
  host.loadGameSettings(&restored);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(restored.getFactionControl(i), saved.getFactionControl(i)) << i;
    EXPECT_EQ(restored.getTeam(i), saved.getTeam(i)) << i;
    EXPECT_EQ(restored.getResourceMultiplierIndex(i), saved.getResourceMultiplierIndex(i)) << i;
    EXPECT_EQ(restored.getFactionTypeName(i), saved.getFactionTypeName(i)) << i;
  }
  EXPECT_EQ(restored.getMap(), saved.getMap());
  EXPECT_FALSE(host.isRepublishPending()) << "the publish box is not ticked";
  EXPECT_FALSE(host.isSettingsChangePending()) << "no network slot";

  // A headless host restoring the file offers the human's slot to the network.
  MenuStateCustomGame &headless = open(false, lpmNewGame, true);
  headless.RestoreLastGameSettings();
  EXPECT_EQ(headless.getControlList(0).getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(headless.getControlList(1).getSelectedItemIndex(), ctCpuUltra);
  EXPECT_TRUE(headless.isRepublishPending());
}

TEST_F(HostLobbyOpenTest, AFileThatIsRefusedOrMissingLeavesTheWidgets) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false, lpmNewGame);
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  std::string text = read(lastSettingsPath());
  const std::string team = "FactionTeamForIndex1=1";
  ASSERT_NE(text.find(team), std::string::npos);
  text.replace(text.find(team), team.size(), "FactionTeamForIndex1=9");
  write(lastSettingsPath(), text);

  host.getControlList(3).setSelectedItemIndex(ctCpuMega);
  GameSettings before;
  host.loadGameSettings(&before);
  host.RestoreLastGameSettings();
  EXPECT_TRUE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMessageBox().getHeader(), "Error");
  EXPECT_EQ(controls(host)[3], ctCpuMega);
  EXPECT_EQ(host.getTeamList(1).getSelectedItemIndex(), 1);
  const GameSettings *served =
      NetworkManager::getInstance().getServerInterface()->getGameSettings();
  EXPECT_EQ(served->getFactionCount(), 3) << "the unchanged record reached the server";

  // No file: nothing closes, and the server still gets the widgets' record.
  std::filesystem::remove(lastSettingsPath());
  host.getControlList(4).setSelectedItemIndex(ctCpu);
  host.RestoreLastGameSettings();
  EXPECT_EQ(controls(host)[4], ctCpu);
  EXPECT_EQ(controls(host)[0], ctHuman);
  served = NetworkManager::getInstance().getServerInterface()->getGameSettings();
  EXPECT_EQ(served->getFactionCount(), 4);

  // A file naming no map keeps the lobby's map.
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  text = read(lastSettingsPath());
  const std::size_t map = text.find("\nMap=");
  ASSERT_NE(map, std::string::npos);
  text.erase(map + 5, text.find('\n', map + 1) - map - 5);
  write(lastSettingsPath(), text);
  host.RestoreLastGameSettings();
  EXPECT_EQ(host.getCurrentMapFile(), "split_estuary");
  served = NetworkManager::getInstance().getServerInterface()->getGameSettings();
  EXPECT_EQ(served->getMap(), "split_estuary");
}

}  // namespace
