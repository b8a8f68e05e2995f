// The host lobby's stand-in holds the host's network role while it is shown.
#include "main/host_lobby_placeholder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "network/network_manager.h"
#include "network/server_interface.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using Vrell::Game::HostLobbyPlaceholder;
using Vrell::Game::NetworkManager;

class HostLobbyPlaceholderTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    // The overrides are in place before a test makes its screen, so init() runs under them.
    // TearDown sets the same three keys again, so a key added here needs its entry there too.
    KorvaneTest::overrideGameSettings(
        {{"EnableFTPServer", "false"}, {"PortServer", "62900"}, {"ServerAdminPort", "62909"}});
  }
  void TearDown() override {
    KorvaneTest::overrideGameSettings(
        {{"EnableFTPServer", ""}, {"PortServer", ""}, {"ServerAdminPort", ""}});
    KorvaneTest::setPathCache("data", "");
  }
};

TEST_F(HostLobbyPlaceholderTest, ItHostsWithNoSlotsUntilItGoes) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  // Construction alone must not take the role. The check before init() shows that showing the
  // screen is what makes this process the host.
  auto screen = std::make_unique<HostLobbyPlaceholder>(nullptr, true, true);
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
  screen->init();
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrServer);
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface()->getSlotCount(), 0);
  // The network manager is a singleton that outlives the screen, so the destructor has to give
  // back the role and the server interface. Anything left would carry over into later tests in the
  // same process.
  screen.reset();
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
  EXPECT_EQ(NetworkManager::getInstance().getGameNetworkInterface(false), nullptr);
}

TEST_F(HostLobbyPlaceholderTest, AHostWithoutContentFailsToShowAndHoldsNoRole) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The folder exists but holds nothing, so the start fails for want of maps and not for want of a
  // path.
  const std::string empty = KorvaneTest::scratchDir() + "no_content/";
  std::filesystem::create_directories(empty);
  KorvaneTest::setPathCache("data", empty);
  auto screen = std::make_unique<HostLobbyPlaceholder>(nullptr, true, true);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { screen->init(); }), "No maps were found!");
  // The role is checked while the failed screen still exists, so the failure itself must leave
  // none behind. The second check covers the destructor, which also runs for a screen whose init()
  // threw.
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
  screen.reset();
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
}

}  // namespace
