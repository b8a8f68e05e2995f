// The host lobby's update cycle and Play Now against the project's own server and a scripted
// wire client on loopback: the net status of a seated client, the headless lobby opening its
// slots, and the launch refusals with what they leave behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include "global/core_data.h"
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
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/recording_sound_renderer.h"
#include "support/set_wall_clock.h"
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

// Generous for a loaded machine: only a failing test waits that long.
template <typename Condition>
bool eventually(Condition condition, int milliseconds = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

class HostLobbyLaunchTest : public testing::Test {
 protected:
  HostLobbyLaunchTest() : port(firstPort + portBlock++) {}

  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    KorvaneTest::useLoopbackHostSettings(port);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"},
                                       {"InitialMap", "Split Estuary"},
                                       {"InitialTechTree", "tarnholm"}});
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
    KorvaneTest::closeHeadlessMenu();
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
    client = connectClient(slot);
  }
  // One more client, in the slot whose control is network already.
  std::unique_ptr<WireClient> connectClient(int slot, const KorvaneTest::WireIntro &intro = {}) {
    // The host accepts and introduces itself while the client waits for it.
    std::atomic<bool> introduced{false};
    std::thread host([&] {
      while (!introduced) {
        server->update();
        std::this_thread::sleep_for(5ms);
      }
    });
    auto joined = std::make_unique<WireClient>(port);
    joined->introduce(intro);
    introduced = true;
    host.join();
    EXPECT_TRUE(serveUntil([&] {
      ConnectionSlot *connection = server->getSlot(slot);
      return connection != nullptr && connection->isConnected() && connection->getGotIntro();
    }));
    return joined;
  }
  // Whether a message of the kind reaches the client within the wait; the others are dropped.
  static bool arrives(WireClient &wire, int8_t type, int waitMilliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (std::chrono::steady_clock::now() < end) {
      const int8_t next = wire.peekType(50);
      if (next == nmtInvalid) continue;
      std::unique_ptr<NetworkMessage> message = WireClient::makeMessage(next);
      if (message == nullptr || !wire.receive(*message, next, false)) return false;
      if (next == type) return true;
    }
    return false;
  }
  // The chat lines that reach the client within the wait.
  static std::vector<std::string> chatLines(WireClient &wire, int waitMilliseconds = 500) {
    std::vector<std::string> lines;
    NetworkMessageText line;
    while (wire.receive(line, nmtText, true, waitMilliseconds)) lines.push_back(line.getText());
    return lines;
  }
  std::string randomItem() { return formatNameForDisplay(MenuStateCustomGame::randomFaction); }
  std::string lastSettingsPath() {
    return content.userDataRoot + MenuStateCustomGame::lastGameSettingsFile;
  }

  const int port;
  KorvaneTest::SilentRenderer renderer;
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
  // The first frame in open() made the periodic broadcast due, but the task runs only every
  // 200 ms: on a slow machine its turn comes after the client is seated, and the client would
  // get the record from before it came.
  host.setBroadcastSettingsPending(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  // The update hands the record it assembled to the task, which sends it when a broadcast is
  // due.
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

// Within the map an unassigned slot is a network slot again with the update's record; beyond
// it it stays unassigned, and locked like everything there.
TEST_F(HostLobbyLaunchTest, SlotsBeyondTheMapAreLockedAndAFreeNetworkSlotStaysTheHosts) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  const int players = host.getMapInfo().players;
  ASSERT_GT(players, 2);
  host.getControlList(1).setSelectedItemIndex(ctNetworkUnassigned);
  host.getControlList(2).setSelectedItemIndex(ctNetwork);
  host.getControlList(players).setSelectedItemIndex(ctNetworkUnassigned);
  host.update();
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(host.getControlList(players).getSelectedItemIndex(), ctNetworkUnassigned);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    SCOPED_TRACE(i);
    const bool locked = i >= players;
    EXPECT_EQ(host.getControlList(i).getEditable(), !locked);
    EXPECT_EQ(host.getControlList(i).getEnabled(), !locked);
  }
}

TEST_F(HostLobbyLaunchTest, AClientsRowShowsTheStatusItSendsInItsColour) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  using Shared::Graphics::Vec3f;
  const Vec3f red(1.0f, 0.0f, 0.0f);
  struct Case {
    int status;
    const char *key;
    Vec3f colour;
  } cases[] = {
      {2, "PlayerStatusBeRightBack", Vec3f(1.0f, 0.8f, 0.0f)},
      {3, "PlayerStatusReady", Vec3f(0.0f, 1.0f, 0.0f)},
      {1, "PlayerStatusSetup", red},
      // A status the row does not know reads as setting up.
      {4, "PlayerStatusSetup", red},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    SwitchSetupRequest request("", 1, -1, -1, "wire", c.status, 0, "english");
    client->send(request);
    ASSERT_TRUE(
        serveUntil([&] { return server->getSlot(1)->getNetworkPlayerStatus() == c.status; }));
    host.update();
    EXPECT_EQ(host.getPlayerStatusLabel(1).getText(), Lang::getInstance().get(c.key));
    const Vec3f &shown = host.getPlayerStatusLabel(1).getTextColor();
    EXPECT_FLOAT_EQ(shown.x, c.colour.x);
    EXPECT_FLOAT_EQ(shown.y, c.colour.y);
    EXPECT_FLOAT_EQ(shown.z, c.colour.z);
    // The slot goes by the name its row shows.
    EXPECT_EQ(server->getSlot(1)->getName(), host.getPlayerNameLabel(1).getText());
  }
}

TEST_F(HostLobbyLaunchTest, ATechTreeMismatchGoesToTheChatOncePieceByPiece) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  NetworkInterface::setAllowGameDataSynchCheck(true);
  ConnectionSlot *slot = server->getSlot(1);
  slot->setDataSynchCheckOkMap(true);
  slot->setDataSynchCheckOkTileset(true);
  slot->setDataSynchCheckOkTech(false);
  client->drain();
  const std::string version = slot->getVersionString();
  for (int report = 0; report < 2; ++report) {
    SCOPED_TRACE(report);
    // The same report twice: announced the first time only.
    slot->setTechMismatchReport("units/a.xml\n\nunits/b.xml");
    slot->setReceivedDataSynchCheck(true);
    host.update();
    EXPECT_EQ(host.getNetStatusLabel(1).getText(), version + " -synch mismatch: techtree");
    EXPECT_FALSE(slot->getReceivedDataSynchCheck());
    const std::vector<std::string> lines = chatLines(*client);
    if (report == 0) {
      EXPECT_EQ(lines, (std::vector<std::string>{"techtree CRC mismatch", "units/a.xml", "",
                                                 "units/b.xml"}));
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
}

TEST_F(HostLobbyLaunchTest, WithoutNetworkSlotsOrJoinsThePublishBoxIsUntickedAndLocked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    host.getControlList(i).setSelectedItemIndex(i == 0 ? ctHuman : ctCpu);
  }
  for (const bool joins : {false, true}) {
    SCOPED_TRACE(joins);
    host.getAllowInGameJoinPlayerBox().setValue(joins);
    host.getPublishServerBox().setValue(true);
    host.getFallbackCpuMultiplierList().setSelectedItemIndex(2);
    host.update();
    EXPECT_EQ(host.getPublishServerBox().getValue(), joins);
    EXPECT_EQ(host.getPublishServerBox().getEditable(), joins);
    EXPECT_EQ(host.getFallbackCpuMultiplierList().getEditable(), joins);
    EXPECT_EQ(host.getFallbackCpuMultiplierList().getSelectedItemIndex(), joins ? 2 : 5);
    if (!joins) {
      EXPECT_EQ(host.getFallbackCpuMultiplierList().getSelectedItem(), "1.0");
    }
  }
}

TEST_F(HostLobbyLaunchTest, EachNewHandshakeSoundsTheAttentionOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::RecordingSoundRenderer sound;
  MenuStateCustomGame &host = open(false);
  const Shared::Sound::StaticSound *attention = CoreData::getInstance().getAttentionSound();
  const auto attentions = [&] {
    return std::count(sound.played.begin(), sound.played.end(), attention);
  };
  // The lobby's updates until the count is reached (a loaded machine may take a while), then
  // a few more, which must not sound it again.
  const auto updatesSound = [&](long expected) {
    EXPECT_TRUE(eventually([&] {
      host.update();
      return attentions() >= expected;
    }));
    for (int i = 0; i < 3; ++i) host.update();
    return attentions();
  };
  host.getControlList(2).setSelectedItemIndex(ctNetwork);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  EXPECT_EQ(updatesSound(1), 1);
  host.getControlList(2).setSelectedItemIndex(ctNetwork);
  host.updateNetworkSlots();
  std::unique_ptr<WireClient> second = connectClient(2);
  EXPECT_EQ(updatesSound(2), 2);
  // One leaves: the count falls silently, and the same client back sounds again.
  second.reset();
  ASSERT_TRUE(serveUntil([&] { return !server->getSlot(2)->isConnected(); }));
  for (int i = 0; i < 3; ++i) host.update();
  EXPECT_EQ(attentions(), 2);
  second = connectClient(2);
  EXPECT_EQ(updatesSound(3), 3);
}

// The lobby's intervals on the wall clock the test sets: the settings push 4 s after a change,
// the broadcast every 4 s, the map and tileset hold of 5 s and the republish every 6 s.
TEST_F(HostLobbyLaunchTest, TheSettingsPushBroadcastAndRepublishKeepTheirIntervals) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::MasterServer master(KorvaneTest::scratchDir());
  Config::getInstance().setString("Masterserver", master.baseUrl(), true);
  const auto publishes = [&] {
    std::size_t count = 0;
    for (const std::string &line : KorvaneTest::tableLines(master.logPath())) {
      if (line.find("/addServerInfo.php?") != std::string::npos) ++count;
    }
    return count;
  };
  NetworkInterface::setAllowGameDataSynchCheck(true);
  KorvaneTest::SetWallClock::install();
  struct ClockScope {
    ~ClockScope() { KorvaneTest::SetWallClock::uninstall(); }
  } clockScope;
  const int64_t t0 = KorvaneTest::SetWallClock::start;
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  host.getPublishServerBox().setValue(true);
  const auto pushedJoins = [&] {
    return (server->getGameSettings()->getFlagTypes1() & GameSettings::ft1AllowInGameJoinPlayer) !=
           0;
  };
  const auto pushedTileset = [&] { return server->getGameSettings()->getTileset(); };
  const std::string tilesetBefore = pushedTileset();

  struct Second {
    int at;
    const char *click;  // "joins", "tileset" or none
    bool broadcast;
    bool published;
  };
  // Stamps start at 0: the first frame broadcasts and publishes at once.
  const Second seconds[] = {
      {0, nullptr, true, true},
      // A change reaches the server 4 s later, with the broadcast that its stamp held back; it
      // republishes at once.
      {1, "joins", false, true},
      {4, nullptr, false, false},
      {5, nullptr, true, false},
      {6, nullptr, false, true},
      {8, nullptr, false, false},
      // Nothing changed: broadcast all the same.
      {9, nullptr, true, false},
      {12, nullptr, false, true},
      {13, nullptr, true, false},
      // A tileset change holds everything back for 5 s, and its push 4 s after that.
      {14, "tileset", false, true},
      {17, nullptr, false, false},
      {18, nullptr, false, true},
      {19, nullptr, false, false},
      {22, nullptr, false, false},
      {23, nullptr, true, false},
  };
  for (const Second &s : seconds) {
    SCOPED_TRACE(s.at);
    KorvaneTest::SetWallClock::set(t0 + s.at);
    const std::size_t publishedBefore = publishes();
    if (s.click != nullptr) {
      const GraphicComponent &target =
          std::string(s.click) == "joins"
              ? static_cast<const GraphicComponent &>(host.getAllowInGameJoinPlayerBox())
              : static_cast<const GraphicComponent &>(host.getTilesetList().getButton2());
      host.mouseClick(target.getX() + target.getW() / 2, target.getY() + target.getH() / 2, 1);
    }
    host.update();
    EXPECT_FALSE(host.isGeneralErrorPending()) << host.getGeneralErrorText();
    EXPECT_EQ(arrives(*client, nmtBroadCastSetup, s.broadcast ? 3000 : 700), s.broadcast);
    if (s.published) {
      EXPECT_TRUE(eventually([&] { return publishes() > publishedBefore; }));
    } else {
      EXPECT_EQ(publishes(), publishedBefore);
    }
    if (s.at == 4) {
      EXPECT_FALSE(pushedJoins()) << "not yet on the server";
    }
    if (s.at == 5) {
      EXPECT_TRUE(pushedJoins());
    }
    if (s.at == 22) {
      EXPECT_EQ(pushedTileset(), tilesetBefore);
    }
    if (s.at == 23) {
      EXPECT_NE(pushedTileset(), tilesetBefore);
    }
  }
}

TEST_F(HostLobbyLaunchTest, ALastingWrongRouterRefusalIsShownTranslatedAndUnticksPublishing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::MasterServer master(KorvaneTest::scratchDir(),
                                   {"--publish-reply=Port test failed: wrong router setup"});
  Config::getInstance().setString("Masterserver", master.baseUrl(), true);
  KorvaneTest::SetWallClock::install();
  struct ClockScope {
    ~ClockScope() { KorvaneTest::SetWallClock::uninstall(); }
  } clockScope;
  const int64_t t0 = KorvaneTest::SetWallClock::start;
  MenuStateCustomGame &host = open(false);
  host.getControlList(1).setSelectedItemIndex(ctNetwork);
  host.updateNetworkSlots();
  host.getPublishServerBox().setValue(true);
  // The first refusal starts the grace; one after it has passed is lasting.
  host.update();
  ASSERT_TRUE(eventually([&] { return host.getMasterServerFirstErrorTime() == t0; }));
  KorvaneTest::SetWallClock::set(t0 + 16);
  host.update();
  ASSERT_TRUE(eventually([&] { return host.isMasterServerErrorPending(); }));
  EXPECT_FALSE(host.getMessageBox().getEnabled());
  host.update();
  Lang &lang = Lang::getInstance();
  EXPECT_EQ(host.getMessageBox().getText(), lang.get("WrongRouterSetup") + " (disabling publish)");
  EXPECT_EQ(host.getMessageBox().getHeader(), lang.get("ErrorFromMasterserver"));
  EXPECT_FALSE(host.getPublishServerBox().getValue());
  EXPECT_FALSE(host.isMasterServerErrorPending());
}

// --- Play Now ---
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
  EXPECT_TRUE(host.isOwningNetworkServer());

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

TEST_F(HostLobbyLaunchTest, ARecordWithoutAMapIsRefusedAsAMissingMapAndTheLobbyStays) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false);
  host.getControlList(0).setSelectedItemIndex(ctHuman);
  host.getMapListBox().setItems({});
  host.PlayNow(false);
  EXPECT_TRUE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMessageBox().getText(), "Map not found []");
  EXPECT_TRUE(host.isOwningNetworkServer()) << "the lobby stays the host of its server";
}

// Two clients of two languages; the second language has its own texts for both refusals.
TEST_F(HostLobbyLaunchTest, TheRefusalsReachEachPlayerOnceInItsLanguageAndKeepTheServer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string language = "tidespeak" + std::to_string(port);
  KorvaneTest::writeFile(content.dataRoot + "data/lang/" + language + ".lng",
                         "NetworkSlotUnassignedError=Kein Platz\n"
                         "NetworkSlotNoHumanError=Niemand spielt\n");
  MenuStateCustomGame &host = open(false);
  ASSERT_NO_FATAL_FAILURE(seatClient(1));
  host.getControlList(2).setSelectedItemIndex(ctNetwork);
  host.updateNetworkSlots();
  KorvaneTest::WireIntro intro;
  intro.name = "other";
  intro.language = language;
  intro.playerUUID = "other-uuid";
  std::unique_ptr<WireClient> other = connectClient(2, intro);
  // The languages reach the server's record with the first frame's broadcast.
  host.update();
  ASSERT_TRUE(eventually([&] {
    return server->getGameSettings()->getUniqueNetworkPlayerLanguages() ==
           std::vector<std::string>{"english", language};
  }));
  client->drain();
  other->drain();

  Lang &lang = Lang::getInstance();
  struct Case {
    const char *what;
    int slot1Control;
    std::string shown;
    std::string english;
    std::string theirs;
  } cases[] = {
      {"unassigned", ctNetworkUnassigned,
       "Cannot start game.\nSome player(s) are not in a network game slot!",
       "Cannot start game, some player(s) are not in a network game slot!", "Kein Platz"},
      {"no human", ctNetwork, lang.get("NetworkSlotNoHumanErrorUI"),
       lang.get("NetworkSlotNoHumanError", "english"), "Niemand spielt"},
  };
  host.getControlList(0).setSelectedItemIndex(ctCpu);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host.getControlList(1).setSelectedItemIndex(c.slot1Control);
    host.PlayNow(false);
    EXPECT_EQ(host.getMessageBox().getText(), c.shown);
    EXPECT_EQ(host.getMessageBox().getHeader(), "");
    EXPECT_EQ(chatLines(*client), std::vector<std::string>{c.english});
    EXPECT_EQ(chatLines(*other), std::vector<std::string>{c.theirs});
    EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), c.slot1Control);
    EXPECT_TRUE(host.isOwningNetworkServer()) << "a refused launch leaves the server the lobby's";
  }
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
