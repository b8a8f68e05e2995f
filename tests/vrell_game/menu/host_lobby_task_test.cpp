// The host lobby's task against the project's master server and loopback clients: the publish
// request byte for byte, the judgement of the replies over a clock the test moves, the locks
// around the request and the teardown during one, and the settings pushes and pings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "network/network_manager.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/simple_threads.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/set_wall_clock.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/format.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::MasterServer;
using KorvaneTest::SetWallClock;
using KorvaneTest::WireClient;
using testing::HasSubstr;

constexpr int gamePort = 62510;

// Percent-encodes every byte but the unreserved ones, as a query value must be sent.
std::string escaped(const std::string &value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Waits up to the limit for the condition, checking every 10 ms.
template <typename Condition>
bool within(int milliseconds, Condition condition) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (condition()) return true;
    Shared::Platform::sleep(10);
  }
  return condition();
}

class HostLobbyTaskTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    content = KorvaneTest::writeLobbyContent(KorvaneTest::testScratchFolder("lobby_task"));
    KorvaneTest::useLobbyContent(content);
    KorvaneTest::overrideGameSettings({{"InitialMap", "Split Estuary"},
                                       {"InitialTechTree", "Tideforge"},
                                       {"PortServer", "62510"},
                                       {"PortExternal", ""},
                                       {"ServerAdminPort", "62519"},
                                       {"EnableFTPServer", "false"},
                                       {"EnableNewThreadManager", "false"},
                                       {"PlayerId", "player-7"},
                                       {"PrivacyPlease", "false"},
                                       {"Masterserver", ""}});
  }
  void TearDown() override {
    lobby.reset();
    NetworkManager::getInstance().end();
    SetWallClock::uninstall();
    KorvaneTest::restoreLobbyContent();
    KorvaneTest::overrideGameSettings({{"InitialMap", ""},
                                       {"InitialTechTree", ""},
                                       {"PortServer", ""},
                                       {"PortExternal", ""},
                                       {"ServerAdminPort", ""},
                                       {"PlayerId", ""},
                                       {"PrivacyPlease", ""},
                                       {"Masterserver", ""}});
    KorvaneTest::closeHeadlessMenu();
  }

  // The lobby does not start its own server yet: the test's stands in its place. The tests that
  // read the error log run without one, as the log's closing must not meet the server's thread.
  static void hostServer() { NetworkManager::getInstance().init(nrServer, false); }
  MenuStateCustomGame &open(bool headless = false) {
    lobby.reset();
    // No network slots of the lobby's own: the tests seat their clients in the slots they name.
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, false, lpmNewGame, false,
                                                  nullptr, headless);
    return *lobby;
  }
  static ServerInterface &server() { return *NetworkManager::getInstance().getServerInterface(); }
  static void useMasterServer(const MasterServer &master) {
    Config::getInstance().setString("Masterserver", master.baseUrl(), true);
  }
  static std::vector<std::string> publishLines(const MasterServer &master) {
    std::vector<std::string> lines;
    for (const std::string &line : KorvaneTest::tableLines(master.logPath())) {
      if (line.find("/addServerInfo.php?") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The update's part: a fresh table and the request flag; then waits until the task has taken
  // and judged it (the flag is raised again only by a refusal).
  void publishOnce(MenuStateCustomGame &host) {
    host.publishToMasterserver();
    host.setRepublishPending(true);
    ASSERT_TRUE(within(5000, [&] { return host.getPublishInfo().empty(); }));
    // The table is taken before the request; the judgement follows the reply.
    ASSERT_TRUE(within(5000, [&] {
      Shared::Platform::ScopedMutexLock lock(host.getLobbyMutex());
      return !host.getTaskThread()->getExecutingTask();
    }));
  }

  KorvaneTest::SilentRenderer renderer;
  KorvaneTest::LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
};

TEST_F(HostLobbyTaskTest, PublishesTheMatchAsTheMasterServerLogsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  hostServer();
  MasterServer master(KorvaneTest::scratchDir());
  useMasterServer(master);
  MenuStateCustomGame &host = open();
  ASSERT_EQ(host.getMapInfo().players, 4);
  // A human, two connected clients and one network slot open.
  const int controls[] = {ctHuman, ctNetwork, ctNetwork, ctNetworkUnassigned};
  for (int i = 0; i < 4; ++i) host.getControlList(i).setSelectedItemIndex(controls[i]);
  std::vector<std::unique_ptr<WireClient>> clients;
  for (int i : {1, 2}) clients.push_back(KorvaneTest::seatWireClient(server(), gamePort, i));
  server().addSlot(3);
  host.getGameNameLabel().setText("Ann's game");
  host.getTilesetList().setSelectedItemIndex(0);
  const std::string tileset = host.getTilesetFiles()[0];
  const std::string tech = host.getTechTreeFiles()[static_cast<std::size_t>(
      host.getTechTreeList().getSelectedItemIndex())];

  publishOnce(host);
  std::vector<std::string> lines = publishLines(master);
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected =
      "127.0.0.1 GET /addServerInfo.php?activeSlots=4&binaryCompileDate=" +
      escaped(getBuildDateTime()) +
      "&connectedClients=3&externalconnectport=62510&gameStatus=0&map=split_estuary"
      "&networkSlots=4&platform=" +
      escaped(getPlatformName() + "-" + getRevisionString()) +
      "&privacyPlease=0&serverTitle=Ann%27s%20game&tech=" + escaped(tech) +
      "&tileset=" + escaped(tileset) + "&uuid=player-7&vrellVersion=" + escaped(getGameVersion()) +
      " HTTP/1.1";
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(host.getMasterServerFirstErrorTime(), 0) << "the master server accepted it";

  // The open slot taken: the lobby is full. Then the port's fallbacks and the privacy wish.
  clients.push_back(KorvaneTest::seatWireClient(server(), gamePort, 3));
  struct Case {
    const char *portExternal;
    const char *portServer;
    const char *privacy;
    std::vector<std::string> pairs;
  };
  const Case cases[] = {
      {"",
       "62510",
       "false",
       {"connectedClients=4&", "gameStatus=1&", "externalconnectport=62510&", "privacyPlease=0&"}},
      {"7001", "7002", "true", {"externalconnectport=7001&", "privacyPlease=1&"}},
      {"", "7002", "false", {"externalconnectport=7002&"}},
      {"", "", "false", {"externalconnectport=61357&"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.portExternal) + "/" + c.portServer);
    KorvaneTest::overrideGameSettings({{"PortExternal", c.portExternal},
                                       {"PortServer", c.portServer},
                                       {"PrivacyPlease", c.privacy}});
    publishOnce(host);
    lines = publishLines(master);
    ASSERT_FALSE(lines.empty());
    for (const std::string &pair : c.pairs) EXPECT_THAT(lines.back(), HasSubstr(pair));
    EXPECT_THAT(lines.back(), testing::Not(HasSubstr("& "))) << "no \"&\" after the last pair";
  }
}

TEST_F(HostLobbyTaskTest, JudgesTheRepliesOverTheGraceOfFifteenSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string replyFile = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "reply.txt", "");
  MasterServer master(KorvaneTest::scratchDir(), {"--publish-reply=@" + replyFile});
  useMasterServer(master);
  SetWallClock::install();
  MenuStateCustomGame &host = open();
  const int64_t t0 = SetWallClock::start + 100;

  struct Step {
    int64_t at;
    const char *reply;
    bool logged;         // the refusal line of the error log
    bool repeated;       // raised again for the next run
    int64_t firstError;  // the grace's start afterwards; 0 for none
    bool lasting;        // the pending error for the update
    const char *shown;
  };
  const Step steps[] = {
      {t0, "OK", false, false, 0, false, "---"},
      {t0 + 1, "fine OK", false, false, 0, false, "---"},
      {t0 + 2, "refused", true, true, t0 + 2, false, "---"},
      // Accepted in between: the grace starts afresh at the next refusal.
      {t0 + 12, "OK", false, false, 0, false, "---"},
      {t0 + 22, "refused", true, true, t0 + 22, false, "---"},
      {t0 + 37, "refused", true, true, t0 + 22, false, "---"},
      {t0 + 38, "refused again", false, false, t0 + 22, true, "refused again"},
      {t0 + 39, "", false, false, t0 + 22, true, "No Reply"},
  };
  std::size_t requests = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.at - t0);
    SetWallClock::set(s.at);
    KorvaneTest::writeFile(replyFile, s.reply);
    const std::string log = KorvaneTest::errorLogWhile([&] { publishOnce(host); });
    EXPECT_EQ(publishLines(master).size(), ++requests);
    EXPECT_EQ(log.find("error checking response from masterserver elapsed seconds = ") !=
                  std::string::npos,
              s.logged)
        << log;
    if (s.logged) {
      EXPECT_THAT(log, HasSubstr(Shared::Util::formatText("= %.2f / 15\nResponse:\n%s\n",
                                                          static_cast<double>(s.at - s.firstError),
                                                          s.reply)));
    }
    EXPECT_EQ(host.isRepublishPending(), s.repeated);
    EXPECT_EQ(host.getMasterServerFirstErrorTime(), s.firstError);
    EXPECT_EQ(host.isMasterServerErrorPending(), s.lasting);
    EXPECT_EQ(host.getMasterServerErrorText(), s.shown);
    host.setRepublishPending(false);
  }
}

TEST_F(HostLobbyTaskTest, AMissingMasterServerSettingIsReportedAndAnEmptyOneSendsNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MasterServer master(KorvaneTest::scratchDir(), {"--publish-reply=refused"});
  MenuStateCustomGame &host = open();

  // What the construction left: "---", as every scenario of the content reads.
  const std::string constructionError = host.getGeneralErrorText();

  // Missing: the store's own error, with the file it looked in, for the update to show.
  Config::getInstance().setString("Masterserver", notFoundValue, true);
  const std::string log = KorvaneTest::errorLogWhile([&] { publishOnce(host); });
  EXPECT_THAT(log, testing::ContainsRegex("In \\[menu_state_custom_game_task\\.cpp::Vrell::Game::"
                                          "MenuStateCustomGame::simpleTask [0-9]+\\]\nError "
                                          "detected:\nValue not found in propertyMap: "
                                          "Masterserver"));
  EXPECT_TRUE(host.isGeneralErrorPending());
  EXPECT_THAT(host.getGeneralErrorText(),
              testing::StartsWith("Value not found in propertyMap: Masterserver"));
  EXPECT_THAT(host.getGeneralErrorText(), HasSubstr("vrell.ini"));
  EXPECT_TRUE(publishLines(master).empty());

  // Empty, as shipped (an empty override counts as none, so the test's settings file takes it
  // and keeps it, as the shipped file has it): nothing is sent and nothing counts as refused.
  Config::getInstance().setString("Masterserver", "", false);
  const std::string reported = host.getGeneralErrorText();
  publishOnce(host);
  EXPECT_TRUE(publishLines(master).empty());
  EXPECT_FALSE(host.isRepublishPending());
  EXPECT_EQ(host.getMasterServerFirstErrorTime(), 0);
  EXPECT_EQ(host.getGeneralErrorText(), reported);
  EXPECT_NE(reported, constructionError);

  // The task runs on.
  useMasterServer(master);
  publishOnce(host);
  EXPECT_EQ(publishLines(master).size(), 1u);
}

TEST_F(HostLobbyTaskTest, TheLobbyLockIsFreeWhileTheRequestWaits) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MasterServer master(KorvaneTest::scratchDir(), {"--delay=2"});
  useMasterServer(master);
  MenuStateCustomGame &host = open();
  host.publishToMasterserver();
  host.setRepublishPending(true);
  ASSERT_TRUE(within(3000, [&] { return publishLines(master).size() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  {
    Shared::Platform::ScopedMutexLock lock(host.getLobbyMutex());
    // Taken while the reply is still two seconds away.
    EXPECT_TRUE(host.getTaskThread()->getExecutingTask());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// The lobby goes while its task waits for the master server, and the thread outlives it: the
// run must touch nothing of the lobby when the reply comes, accepted or refused, and the thread
// releases its handle.
TEST_F(HostLobbyTaskTest, ATeardownDuringTheRequestLeavesTheThreadToEndAlone) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string replyFile = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "reply.txt", "");
  MasterServer master(KorvaneTest::scratchDir(), {"--delay=2", "--publish-reply=@" + replyFile});
  useMasterServer(master);
  SetWallClock::install();
  std::size_t requests = 0;
  for (const char *reply : {"OK", "refused"}) {
    SCOPED_TRACE(reply);
    KorvaneTest::writeFile(replyFile, reply);
    MenuStateCustomGame &host = open();
    host.publishToMasterserver();
    host.setRepublishPending(true);
    ++requests;
    ASSERT_TRUE(within(3000, [&] { return publishLines(master).size() == requests; }));
    Shared::PlatformCommon::SimpleTaskThread *thread = host.getTaskThread();

    // The teardown waits 15 s of wall clock for the run; the clock runs 20 s every 100 ms, so
    // that the wait ends well inside the request, however late the teardown begins.
    std::atomic<bool> tearingDown{true};
    std::thread clock([&] {
      while (tearingDown) {
        Shared::Platform::sleep(100);
        SetWallClock::set(Shared::Platform::wallClockSeconds() + 20);
      }
    });
    bool ended = false;
    const std::string log = KorvaneTest::errorLogWhile([&] {
      lobby.reset();
      tearingDown = false;
      ended =
          within(8000, [&] { return Shared::PlatformCommon::BaseThread::isThreadDeleted(thread); });
    });
    clock.join();
    EXPECT_THAT(log,
                testing::ContainsRegex("In \\[menu_state_custom_game_task\\.cpp::stopLobbyTask "
                                       "[0-9]+\\] Error cannot shutdown "
                                       "publishToMasterserverThread\n"));
    EXPECT_TRUE(ended) << "the thread ends and deletes itself once the reply is in";
  }
}

TEST_F(HostLobbyTaskTest, TheHandleIsReleasedOnce) {
  // A thread without a task ends at once, so that its destructor does not wait for it.
  Shared::PlatformCommon::SimpleTaskThread thread(nullptr, 1);
  thread.start();
  ASSERT_TRUE(within(3000, [&] { return !thread.getRunningStatus(); }));
  MenuStateCustomGame::setupTaskStatic(&thread);
  ASSERT_NE(thread.getGenericData(), nullptr);
  MenuStateCustomGame::shutdownTaskStatic(&thread);
  EXPECT_EQ(thread.getGenericData(), nullptr);
  // A second release finds nothing to free (the address sanitizer would see a double one).
  MenuStateCustomGame::shutdownTaskStatic(&thread);
  EXPECT_EQ(thread.getGenericData(), nullptr);
}

TEST_F(HostLobbyTaskTest, PushesAndPingsReachTheClients) {
  KORVANE_REQUIRE_OWN_NETWORK();
  hostServer();
  MasterServer master(KorvaneTest::scratchDir(), {"--publish-reply=refused"});
  useMasterServer(master);
  SetWallClock::install();
  MenuStateCustomGame &host = open();
  // A refusal raises the request again, but with the publish box unticked the update builds no
  // new table: nothing more is published while pushes and pings go on.
  host.getPublishServerBox().setValue(false);
  publishOnce(host);
  ASSERT_EQ(publishLines(master).size(), 1u);
  ASSERT_TRUE(host.isRepublishPending());

  const auto record = [&](const std::string &map) {
    GameSettings settings;
    host.loadGameSettings(&settings, false);
    settings.setMap(map);
    return settings;
  };
  const auto push = [&](const GameSettings &settings) {
    const int before = host.getLastAppliedSettingsUpdateCount();
    host.storeSettingsForPush(settings);
    host.setBroadcastSettingsPending(true);
    return within(3000, [&] { return host.getLastAppliedSettingsUpdateCount() != before; });
  };

  // No client yet: the server takes the settings, nothing is broadcast.
  ASSERT_TRUE(push(record("three_fords")));
  EXPECT_EQ(server().getGameSettings()->getMap(), "three_fords");
  EXPECT_EQ(host.getLastAppliedSettingsUpdateCount(), server().getGameSettingsUpdateCount());

  std::vector<std::unique_ptr<WireClient>> clients;
  for (int i : {1, 2}) clients.push_back(KorvaneTest::seatWireClient(server(), gamePort, i));
  for (auto &client : clients) client->drain(300);

  for (int i : {1, 2}) ASSERT_TRUE(server().isClientConnected(i));
  ASSERT_TRUE(push(record("duel_strait")));
  EXPECT_EQ(host.getLastAppliedSettingsUpdateCount(), server().getGameSettingsUpdateCount());
  for (auto &client : clients) {
    NetworkMessageLaunch launch;
    ASSERT_TRUE(client->receive(launch, nmtBroadCastSetup));
    EXPECT_EQ(launch.getMessageType(), nmtBroadCastSetup);
    GameSettings received;
    ASSERT_TRUE(launch.buildGameSettings(&received));
    EXPECT_EQ(received.getMap(), "duel_strait");
  }

  // Pings: the clock stands, then moves 4 s (none due), then 5 s (one due).
  const auto pingsWithin = [&](int milliseconds, int64_t expectedTime) {
    std::vector<int> counts;
    for (auto &client : clients) {
      int count = 0;
      for (int waited = 0; waited < milliseconds; waited += 50) {
        server().update();
        NetworkMessagePing ping;
        if (client->receive(ping, nmtPing, true, 50)) {
          ++count;
          EXPECT_EQ(ping.getPingFrequency(), 5);
          EXPECT_EQ(ping.getPingTime(), expectedTime);
        }
      }
      counts.push_back(count);
    }
    return counts;
  };
  // The first ping went with the first run; over a second of runs the standing clock sends none.
  pingsWithin(400, SetWallClock::start);
  EXPECT_EQ(pingsWithin(1000, SetWallClock::start), (std::vector<int>{0, 0}));
  SetWallClock::set(SetWallClock::start + 4);
  EXPECT_EQ(pingsWithin(800, SetWallClock::start), (std::vector<int>{0, 0}));
  SetWallClock::set(SetWallClock::start + 5);
  const std::vector<int> counts = pingsWithin(800, SetWallClock::start + 5);
  EXPECT_EQ(counts[0] + counts[1], 2) << "one ping for each client";
  EXPECT_EQ(publishLines(master).size(), 1u);
}

TEST_F(HostLobbyTaskTest, AHeadlessHostKeepsTheAdminsSettingsUntilTheUpdateTookThem) {
  KORVANE_REQUIRE_OWN_NETWORK();
  hostServer();
  MenuStateCustomGame &host = open(true);
  // Nothing newer from the admin yet: the lobby's own settings go through.
  GameSettings lobbys;
  host.loadGameSettings(&lobbys, false);
  lobbys.setMap("duel_strait");
  host.storeSettingsForPush(lobbys);
  host.setBroadcastSettingsPending(true);
  ASSERT_TRUE(within(3000, [&] { return server().getGameSettings()->getMap() == "duel_strait"; }));
  EXPECT_EQ(host.getLastAppliedSettingsUpdateCount(), server().getGameSettingsUpdateCount());

  // The admin's record is made from the lobby's: assembling one now would take what the server
  // holds into the widgets, which is the update's part.
  GameSettings admins = lobbys;
  admins.setMap("three_fords");
  // What the admin's slot does with the settings it received.
  server().broadcastGameSetup(&admins, true);
  const int applied = host.getLastAppliedSettingsUpdateCount();
  ASSERT_GT(server().getGameSettingsUpdateCount(), applied);

  host.storeSettingsForPush(lobbys);
  for (int i = 0; i < 5; ++i) {
    host.setBroadcastSettingsPending(true);
    Shared::Platform::sleep(250);
  }
  EXPECT_EQ(server().getGameSettings()->getMap(), "three_fords");
  EXPECT_EQ(host.getLastAppliedSettingsUpdateCount(), applied);
}

// The push hands over the update's record: the frame loop reads the widgets that assembling a
// record writes, without the lock, beside 200 pushes (a race the thread sanitizer would see).
// The runs come from a second thread as fast as they go, beside the task's own.
TEST_F(HostLobbyTaskTest, PushesTouchNoWidgetTheFrameLoopReads) {
  KORVANE_REQUIRE_OWN_NETWORK();
  hostServer();
  MenuStateCustomGame &host = open();
  GameSettings settings;
  host.loadGameSettings(&settings, false);
  host.storeSettingsForPush(settings);
  const int before = host.getLastAppliedSettingsUpdateCount();
  std::atomic<bool> pushing{true};
  std::atomic<bool> reading{false};
  std::thread runs([&] {
    // On a loaded machine all 200 could be done before the frame loop had read once.
    while (!reading) std::this_thread::yield();
    for (int push = 0; push < 200; ++push) {
      host.setBroadcastSettingsPending(true);
      host.simpleTask(host.getTaskThread());
    }
    pushing = false;
  });
  std::size_t shown = 0;
  do {
    reading = true;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      shown +=
          host.getFactionList(i).getItems().size() + host.getPlayerNameLabel(i).getText().size();
    }
    host.render();
  } while (pushing);
  runs.join();
  EXPECT_GE(host.getLastAppliedSettingsUpdateCount() - before, 200);
  EXPECT_GT(shown, 0u);
}

}  // namespace
