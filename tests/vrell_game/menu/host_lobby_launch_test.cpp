// The host lobby's update cycle and Play Now against the project's own server and a scripted
// wire client on loopback: the net status of a seated client, the headless lobby opening its
// slots, and the launch refusals with what they leave behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_interface.h"
#include "network/network_manager.h"
#include "network/network_message_launch.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"

namespace {

using namespace Vrell::Game;
using namespace std::chrono_literals;
using KorvaneTest::LobbyContent;
using KorvaneTest::WireClient;
using testing::HasSubstr;

// Apart from the other menu tests' ports; each test takes one from here on.
constexpr int firstPort = 64700;

class SilentRenderer : public Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

class HostLobbyLaunchTest : public testing::Test {
 protected:
  HostLobbyLaunchTest() : port(firstPort + portBlock++) {}

  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
    KorvaneTest::useLoopbackHostSettings(port);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"},
                                       {"InitialMap", "Split Estuary"},
                                       {"InitialTechTree", "tarnholm"}});
    Lang::getInstance().loadLanguage("english", false);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    content = KorvaneTest::writeLobbyContent(KorvaneTest::scratchDir() + "launch/" + name + "/");
    KorvaneTest::useLobbyContent(content);
    // A headless lobby ticks publishing, and its task would fail on a missing master-server key
    // whenever it ran before a test's check; nothing listens here, and a refusal is shown only
    // after a grace far longer than a test.
    KorvaneTest::overrideGameSettings({{"Masterserver", "http://127.0.0.1:9/"}});
  }
  void TearDown() override {
    client.reset();
    lobby.reset();
    NetworkManager::getInstance().end();
    NetworkInterface::setAllowGameDataSynchCheck(false);
    NetworkInterface::setAllowDownloadDataSynch(false);
    KorvaneTest::restoreLobbyContent();
    KorvaneTest::overrideGameSettings(
        {{"InitialMap", ""}, {"NetPlayerName", ""}, {"InitialTechTree", ""}});
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    KorvaneTest::setPathCache("data", "");
  }

  // The lobby starts its own server.
  MenuStateCustomGame &open(bool headless) {
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, false, lpmNewGame, false,
                                                  nullptr, headless);
    server = NetworkManager::getInstance().getServerInterface();
    // A headless lobby's first frame takes over the record its construction handed to the
    // server, as it takes over an administrator's: the tests change the widgets after that.
    if (headless) lobby->update();
    return *lobby;
  }
  bool serveUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      server->update();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
  // A wire client seated in the network slot, its introduction done; every other slot closed.
  void seatClient(int slot) {
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      if (i == slot) {
        lobby->getControlList(i).setSelectedItemIndex(ctNetwork);
      } else if (lobby->getControlList(i).getSelectedItemIndex() == ctNetwork) {
        lobby->getControlList(i).setSelectedItemIndex(ctClosed);
      }
    }
    lobby->updateNetworkSlots();
    // The host accepts and introduces itself while the client waits for it.
    std::atomic<bool> introduced{false};
    std::thread host([&] {
      while (!introduced) {
        server->update();
        std::this_thread::sleep_for(5ms);
      }
    });
    client = std::make_unique<WireClient>(port);
    client->introduce();
    introduced = true;
    host.join();
    ASSERT_TRUE(serveUntil([&] {
      ConnectionSlot *connection = server->getSlot(slot);
      return connection != nullptr && connection->isConnected() && connection->getGotIntro();
    }));
  }
  std::string randomItem() { return formatNameForDisplay(MenuStateCustomGame::randomFaction); }
  std::string lastSettingsPath() {
    return content.userDataRoot + MenuStateCustomGame::lastGameSettingsFile;
  }

  const int port;
  SilentRenderer renderer;
  LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
  ServerInterface *server = nullptr;
  std::unique_ptr<WireClient> client;

 private:
  static inline int portBlock = 0;
};

// --- The update cycle ---

TEST_F(HostLobbyLaunchTest, AHeadlessLobbyWithoutClientsOpensTheMapSlotsAndLocksTheRest) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true);
  const int players = host.getMapInfo().players;
  ASSERT_GT(players, 1);
  ASSERT_LT(players, MenuStateCustomGame::slotCount);
  // No network slot is left open for anyone to join.
  host.getControlList(0).setSelectedItemIndex(ctCpu);
  host.update();
  EXPECT_FALSE(host.isGeneralErrorPending()) << host.getGeneralErrorText();
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    SCOPED_TRACE(i);
    if (i < players) {
      EXPECT_EQ(host.getControlList(i).getSelectedItemIndex(), ctNetwork);
    } else {
      EXPECT_FALSE(host.getControlList(i).getEditable());
    }
  }
  // The next frame finds the open slots and shows them waiting on the game port.
  host.update();
  EXPECT_EQ(host.getNetStatusLabel(0).getText(), "--- (" + std::to_string(port) + ")");
  EXPECT_TRUE(host.getPublishServerBox().getValue());
}

TEST_F(HostLobbyLaunchTest, ASeatedClientsNetStatusFollowsTheSynchSettings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  const std::string version = server->getSlot(1)->getVersionString();
  struct Case {
    bool download;
    bool check;
    std::string suffix;
  } cases[] = {
      {false, false, ""},
      {true, true, " -waiting to synch: map tile techtree"},
      {false, true, " -synch mismatch: map tile techtree"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.suffix);
    NetworkInterface::setAllowDownloadDataSynch(c.download);
    NetworkInterface::setAllowGameDataSynchCheck(c.check);
    host.update();
    EXPECT_FALSE(host.isGeneralErrorPending()) << host.getGeneralErrorText();
    EXPECT_EQ(host.getNetStatusLabel(1).getText(), version + c.suffix);
    // A connected client's slot is not the host's to change.
    EXPECT_FALSE(host.getControlList(1).getEditable());
  }
  server->getSlot(1)->setDataSynchCheckOkMap(true);
  server->getSlot(1)->setDataSynchCheckOkTileset(true);
  server->getSlot(1)->setDataSynchCheckOkTech(true);
  NetworkInterface::setAllowDownloadDataSynch(true);
  host.update();
  EXPECT_EQ(host.getNetStatusLabel(1).getText(), version + " - data synch is ok");
}

TEST_F(HostLobbyLaunchTest, TheUpdateHandsItsSettingsToTheTaskWhichBroadcastsThem) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  // The update hands the record it assembled to the task, which sends it when a broadcast is
  // due (the first frame in open() already ran the periodic one, before the client came).
  host.update();
  host.setBroadcastSettingsPending(true);
  NetworkMessageLaunch setup;
  ASSERT_TRUE(client->receive(setup, nmtBroadCastSetup));
  GameSettings received;
  ASSERT_TRUE(setup.buildGameSettings(&received));
  EXPECT_EQ(received.getMap(), host.getCurrentMapFile());
  // The client's slot is the only one taken.
  EXPECT_EQ(received.getFactionCount(), 1);
  EXPECT_EQ(received.getFactionControl(0), ctNetwork);
  EXPECT_EQ(received.getStartLocationIndex(0), 1);
}

// --- Play Now ---

TEST_F(HostLobbyLaunchTest, RandomSlotsDrawDistinctFactionsThenTheFirstAndNoHumanRefuses) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  const std::vector<std::string> items = host.getFactionList(0).getItems();
  for (int i = 0; i < 3; ++i) {
    host.getControlList(i).setSelectedItemIndex(ctCpu);
    host.getFactionList(i).setSelectedItem(randomItem());
  }
  ASSERT_FALSE(std::filesystem::exists(lastSettingsPath()));
  host.PlayNow(false);

  EXPECT_EQ(host.getMessageBox().getText(), Lang::getInstance().get("NetworkSlotNoHumanErrorUI"));
  EXPECT_EQ(host.getMessageBox().getHeader(), "");
  const std::set<std::string> firstTwo = {host.getFactionList(0).getSelectedItem(),
                                          host.getFactionList(1).getSelectedItem()};
  // tarnholm has two real factions: the first two slots take both, the third the first.
  EXPECT_EQ(firstTwo, (std::set<std::string>{items[0], items[1]}));
  EXPECT_EQ(host.getFactionList(2).getSelectedItem(), items[0]);
  EXPECT_FALSE(std::filesystem::exists(lastSettingsPath()));

  // The last settings keep whether the advanced options were open.
  host.getAdvancedBox().setValue(true);
  host.PlayNow(true);
  EXPECT_THAT(KorvaneTest::readFile(lastSettingsPath()), testing::HasSubstr("AdvancedIndex=1"));
}

TEST_F(HostLobbyLaunchTest, ARandomSlotWithoutARealFactionRefusesWithAPendingError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  host.getFactionList(0).setItems({randomItem()});
  host.PlayNow(false);
  ASSERT_TRUE(host.isGeneralErrorPending());
  EXPECT_EQ(host.getGeneralErrorText(), "[#2] There are no factions for the tech tree [tarnholm]");
}

TEST_F(HostLobbyLaunchTest, APlayerInAnUnassignedSlotRefusesTheStart) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  host.getControlList(1).setSelectedItemIndex(ctNetworkUnassigned);
  host.PlayNow(false);
  EXPECT_EQ(host.getMessageBox().getText(),
            "Cannot start game.\nSome player(s) are not in a network game slot!");
  EXPECT_EQ(host.getMessageBox().getHeader(), "");
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctNetworkUnassigned);
}

TEST_F(HostLobbyLaunchTest, AClientLackingTheContentRefusesOnlyWithASynchSetting) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  // No human either: where the content does not count, that refusal comes instead.
  host.getControlList(0).setSelectedItemIndex(ctCpu);
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    NetworkInterface::setAllowGameDataSynchCheck(check);
    host.PlayNow(false);
    EXPECT_EQ(host.getMessageBox().getHeader(), check ? "Data Mismatch Error" : "");
    EXPECT_EQ(host.getMessageBox().getText(),
              check ? "You cannot start the game because\none or more clients do not have the "
                      "same game data!"
                    : Lang::getInstance().get("NetworkSlotNoHumanErrorUI"));
  }
}

}  // namespace
